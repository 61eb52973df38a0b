// SPDX-License-Identifier: GPL-3.0-or-later

#include "datacontrol.h"

#include "dates.h"

#include <QLocale>

#include <limits>
#include <sqlite3.h>

namespace store {

namespace {

Error noCurrentRecord()
{
    return Error(Error::Kind::NoCurrentRecord, QStringLiteral("没有当前记录。"));
}

} // namespace

DataControl::DataControl(const QString& name, QObject* parent) : QObject(parent), m_name(name) {}

DataControl::~DataControl() = default;

// Takes effect at the next refresh, which compares this path with the open connection's; until
// then the open result stays on its old file.
void DataControl::setDatabaseName(const QString& path)
{
    m_databaseName = path;
}

// Replaces the statements without touching the open result. Saves and deletes take their SQL from
// the result's own statements, so the new source runs with the next refresh.
void DataControl::setRecordSource(const Query& source)
{
    m_statements = std::make_shared<TableStatements>(source);
}

// Counts below 1 become 1 and counts above one block become RowBlock::kSize. The number is handed
// to the result at the next refresh.
void DataControl::setFirstRead(int rows)
{
    m_firstRead = std::clamp(rows, 1, RowBlock::kSize);
}

const TableDescriptor& DataControl::requireTable() const
{
    if (!m_statements)
        throw Error(Error::Kind::Engine, QStringLiteral("数据控件%1没有记录源。").arg(m_name));
    return m_statements->table();
}

// A missing path or record source throws before anything changes. A failure to open or check the
// file drops the staged changes but leaves m_open and the position as they were.
void DataControl::refresh()
{
    if (m_databaseName.isEmpty())
        throw Error(Error::Kind::Engine, QStringLiteral("数据控件%1没有设置数据库文件。").arg(m_name));
    const TableDescriptor& table = requireTable();
    cancelUpdate();
    if (!m_connection || m_connection->path() != m_databaseName)
        m_connection = Connection::open(m_databaseName);
    m_connection->requireFile();
    // The file's table is checked once per file opened.
    if (m_checkedTable != &table || m_checkedSerial != m_connection->serial()) {
        m_connection->requireTable(table);
        // Recorded after the check has returned: if it throws, the next refresh checks the table
        // again.
        m_checkedTable = &table;
        m_checkedSerial = m_connection->serial();
    }

    // Closed while the result is being replaced: if open throws, readUpTo answers false and the
    // control counts as empty, with no current record.
    m_open = false;
    m_result.open(*m_connection, m_statements, m_firstRead);
    m_position = 0;
    m_currentDeleted = false;
    m_open = true;
    // Position and flags are final before either signal, so a slot may read the control at once.
    // Grids reload first, then hear of the current record.
    emit refreshed();
    emit currentChanged();
}

// Asks for an index no result reaches, which makes the result read to its end; the answer is
// ignored and the known count is then exact. One below the maximum keeps index + 1 within int.
int DataControl::recordCount() const
{
    readUpTo(std::numeric_limits<int>::max() - 1);
    return m_result.knownCount();
}

// Needs no more than the first record. A control that is not open counts as empty too.
bool DataControl::isEmpty() const
{
    return !readUpTo(0);
}

// With three records the positions are 0 to 2; movePrevious from 0 gives -1, which is bof, and
// moveNext from 2 gives 3, which is eof. An empty result is both at once.
bool DataControl::bof() const
{
    return m_position < 0 || isEmpty();
}

bool DataControl::eof() const
{
    return isEmpty() || (m_position >= 0 && !readUpTo(m_position));
}

// After a delete the position may already hold the next record, but m_currentDeleted keeps it from
// being current until a move.
bool DataControl::hasCurrentRecord() const
{
    return m_open && m_position >= 0 && readUpTo(m_position) && !m_currentDeleted;
}

void DataControl::requireCurrent() const
{
    if (!hasCurrentRecord())
        throw noCurrentRecord();
}

void DataControl::moveFirst()
{
    if (isEmpty())
        throw noCurrentRecord();
    // Comes after the check, so a refused move keeps the staged changes while a successful one
    // drops them.
    cancelUpdate();
    m_position = 0;
    m_currentDeleted = false;
    emit currentChanged();
}

void DataControl::moveLast()
{
    if (isEmpty())
        throw noCurrentRecord();
    cancelUpdate();
    // Reads a result in the table's order to its end, which can take long on a large table.
    m_position = recordCount() - 1;
    m_currentDeleted = false;
    emit currentChanged();
}

void DataControl::moveNext()
{
    if (eof())
        throw noCurrentRecord();
    cancelUpdate();
    // After a delete the next record already stands at the position.
    if (!m_currentDeleted)
        ++m_position;
    m_currentDeleted = false;
    emit currentChanged();
}

void DataControl::movePrevious()
{
    if (bof())
        throw noCurrentRecord();
    cancelUpdate();
    // Right after a delete as well, since the record before the deleted one has kept its index.
    // From 0 it goes to -1, the bof position.
    --m_position;
    m_currentDeleted = false;
    emit currentChanged();
}

int DataControl::columnPosition(const QString& column) const
{
    const int position = requireTable().columnIndex(column);
    if (position < 0)
        throw Error(Error::Kind::Engine, QStringLiteral("表“%1”中没有列“%2”。").arg(requireTable().name, column));
    return position;
}

// Names a record for an error message by the text in its first column, or by its place counted
// from 1 when that is Null: index 4 becomes record 5.
QString DataControl::recordLabel(int index) const
{
    const auto number = storedValue(index, 0);
    if (number)
        return QStringLiteral("编号为“%1”的记录").arg(QString::fromUtf8(number->data(), qsizetype(number->size())));
    return QStringLiteral("第%1条记录").arg(index + 1);
}

QVariant DataControl::typedValue(int index, int position) const
{
    const TableDescriptor& table = requireTable();
    // Checked first because isDate and table.columns are used with this position below.
    if (position < 0 || position >= table.columnCount())
        throw Error(Error::Kind::Engine, QStringLiteral("表“%1”中没有第%2列。").arg(table.name).arg(position));
    const auto stored = storedValue(index, position);
    if (!stored)
        return QVariant();
    if (table.isDate(position)) {
        const auto date = readStoredDate(stored->data(), int(stored->size()));
        if (!date)
            throw Error(Error::Kind::BadDate,
                        QStringLiteral("数据库文件“%1”的表“%2”中，%3的“%4”不是可读的日期：“%5”。")
                            .arg(m_databaseName, table.name, recordLabel(index), table.columns[position],
                                 QString::fromUtf8(stored->data(), qsizetype(stored->size()))));
        return *date;
    }
    return QString::fromUtf8(stored->data(), qsizetype(stored->size()));
}

QVariant DataControl::field(int position) const
{
    requireCurrent();
    // Staged values show through in Edit mode alone; during AddNew the current record's stored
    // values are still returned. An empty optional is an untouched column and falls through to the
    // stored value, while an invalid QVariant is a staged Null.
    if (m_mode == Mode::Edit && position >= 0 && size_t(position) < m_staged.size() && m_staged[size_t(position)]) {
        const QVariant& staged = *m_staged[size_t(position)];
        // storableValue staged the date as storage text; it is turned back so that callers get a
        // QDateTime before and after the save.
        if (staged.isValid() && requireTable().isDate(position))
            return fromStorageText(QStringView(staged.toString())).value_or(QDateTime());
        return staged;
    }
    return typedValue(m_position, position);
}

QVariant DataControl::field(const QString& column) const
{
    return field(columnPosition(column));
}

QString DataControl::displayText(int row, int position) const
{
    if (!m_open || row < 0 || !m_statements)
        return QString();
    const TableDescriptor& table = m_statements->table();
    if (position < 0 || position >= table.columnCount())
        return QString();
    // A grid asks for each cell of its rows at every paint: once made, a text is handed out as
    // long as its record is held (a date's while the locale is the one it was made in).
    if (const QString* shown = m_result.shownNow(row, position);
        shown && (!table.isDate(position) || m_result.blockOf(row)->locale() == QLocale()))
        return *shown;
    try {
        // A row of a view not known yet, at the start of a run, is found and read by one statement.
        const bool next = row - row % RowBlock::kSize == m_result.knownCount();
        // The first row of the block right after the known rows skips this read, as blockOf
        // fetches that block itself. If blocks held 64 rows and 128 were known, row 128 would skip
        // it and row 130 would not.
        if (!next && !readUpTo(row))
            return QString();
        const RowBlock* block = m_result.blockOf(row);
        if (!block || block->gone(row))
            return QString();
        // Made once per record read; a date as shown in the locale of now.
        const bool date = table.isDate(position);
        if (const QString* shown = block->shown(row, position); shown && (!date || block->locale() == QLocale()))
            return *shown;
        const auto stored = block->cell(row, position);
        QString text;
        if (stored) {
            // A date that cannot be read is shown as its raw text, where typedValue throws. A Null
            // leaves the text empty.
            const auto value = date ? readStoredDate(stored->data(), int(stored->size())) : std::nullopt;
            text = value ? store::displayText(*value) : QString::fromUtf8(stored->data(), qsizetype(stored->size()));
        }
        // Empty texts are kept as well, so a Null cell is not worked out again at each paint.
        block->keepShown(row, position, text);
        return text;
    } catch (const Error&) {
        return QString();
    }
}

void DataControl::edit()
{
    requireCurrent();
    m_mode = Mode::Edit;
    // One empty slot per column, meaning untouched; update writes the filled ones.
    m_staged.assign(size_t(requireTable().columnCount()), std::nullopt);
}

// Needs an open result but no current record, so it works on an empty one. The position does not
// move.
void DataControl::addNew()
{
    if (!m_open)
        throw Error(Error::Kind::Engine, QStringLiteral("数据控件%1还没有打开记录。").arg(m_name));
    m_mode = Mode::AddNew;
    m_staged.assign(size_t(requireTable().columnCount()), std::nullopt);
}

// Turns a value into what is bound on save: Null, plain text, or storage text for a date. A QDate
// of 5 March 2024 becomes "2024-03-05 00:00:00". An empty text in a date column is refused as
// BadDate; Null is the way to clear it.
QVariant DataControl::storableValue(int position, const QVariant& value) const
{
    const TableDescriptor& table = requireTable();
    if (!value.isValid() || value.isNull())
        return QVariant();
    if (!table.isDate(position))
        return value.toString();

    std::optional<QDateTime> date;
    if (value.typeId() == QMetaType::QDateTime)
        date = value.toDateTime();
    else if (value.typeId() == QMetaType::QDate)
        date = QDateTime(value.toDate(), QTime(0, 0));
    else
        date = parseDateText(value.toString());
    if (!date || !date->isValid())
        throw Error(Error::Kind::BadDate,
                    QStringLiteral("“%1”不能转换为日期（列“%2”）。").arg(value.toString(), table.columns[position]));
    if (!inStorableRange(*date))
        throw Error(
            Error::Kind::BadDate,
            QStringLiteral("日期超出了可以保存的范围（公元100年至9999年），列“%1”。").arg(table.columns[position]));
    return toStorageText(*date);
}

void DataControl::setField(int position, const QVariant& value)
{
    if (m_mode == Mode::None)
        throw Error(Error::Kind::Engine, QStringLiteral("没有先调用 Edit 或 AddNew 就写入了字段。"));
    if (position < 0 || position >= requireTable().columnCount())
        throw Error(Error::Kind::Engine, QStringLiteral("表“%1”中没有第%2列。").arg(requireTable().name).arg(position));
    // The conversion runs before the assignment, so a refused value leaves what was staged earlier
    // in place.
    m_staged[size_t(position)] = storableValue(position, value);
}

void DataControl::setField(const QString& column, const QVariant& value)
{
    setField(columnPosition(column), value);
}

void DataControl::cancelUpdate()
{
    m_mode = Mode::None;
    m_staged.clear();
}

void DataControl::update()
{
    if (m_mode == Mode::None)
        throw Error(Error::Kind::Engine, QStringLiteral("没有先调用 Edit 或 AddNew 就保存了记录。"));
    // The file check is left out inside a transaction, so a run of many saves does not repeat it
    // for each record.
    if (!m_connection->inTransaction())
        m_connection->requireFile();
    // Bit i stands for column i: with columns 0 and 2 staged the mask is 1 + 4 = 5. The SQL is
    // chosen by this mask, so it must match the values runSave binds.
    quint64 columns = 0;
    for (size_t i = 0; i < m_staged.size(); ++i)
        columns |= m_staged[i] ? quint64(1) << i : 0;
    if (m_mode == Mode::Edit) {
        requireCurrent();
        requireSameFile();
        // An edit that staged nothing writes nothing, yet still ends and signals like a save. An
        // AddNew without values does run its insert.
        if (columns != 0) {
            const qint64 rowid = m_result.rowid(m_position);
            // What the sweep found stays as it found it.
            m_connection->aboutToChange(requireTable(), rowid);
            runSave(m_result.statements().updateSql(columns), rowid);
        }
    } else {
        runSave(m_result.statements().insertSql(columns), std::nullopt);
    }
    // Reached when the save went through; an exception above keeps the mode and the staged values,
    // so the caller can correct a field and call update again.
    cancelUpdate();
    emit currentChanged();
}

void DataControl::runSave(const QString& sql, std::optional<qint64> rowid)
{
    // The staged values in position order; a Null is an invalid QVariant, an empty text a value
    // like any other.
    sqlite3_stmt* statement = m_connection->prepare(sql);
    int parameter = 0;
    for (const std::optional<QVariant>& value : m_staged) {
        // The parameter number counts staged values, not columns: with columns 0 and 2 staged they
        // are parameters 1 and 2, and the rowid of an edit is 3.
        if (value)
            Connection::bind(statement, ++parameter, *value);
    }
    if (rowid)
        sqlite3_bind_int64(statement, parameter + 1, *rowid);
    const int rc = sqlite3_step(statement);
    // Reset before rc is looked at, so the kept statement is ready for its next use after a
    // failure too.
    sqlite3_reset(statement);
    // Nothing of this save may stay bound to the statement the connection keeps.
    sqlite3_clear_bindings(statement);
    if (rc != SQLITE_DONE)
        m_connection->fail(rc, QString());
    // SQLite counts the rows an UPDATE matched, even when the values were the same, so zero means
    // that no row has this rowid any more.
    if (rowid && sqlite3_changes(m_connection->handle()) == 0)
        throw Error(Error::Kind::Engine,
                    QStringLiteral("数据库文件“%1”中的这条记录已被删除，不能保存。").arg(m_databaseName));
}

// A rowid means something in the file it was read from; in a replacement it could name a different
// record.
void DataControl::requireSameFile() const
{
    if (!m_result.sameFile())
        throw Error(
            Error::Kind::Missing,
            QStringLiteral("数据库文件“%1”在读出这条记录之后被换掉了，记录没有保存。请再试一次。").arg(m_databaseName));
}

void DataControl::deleteCurrent()
{
    requireCurrent();
    cancelUpdate();
    m_connection->requireFile();
    requireSameFile();
    // Taken before erase, after which this position no longer stands for the deleted record.
    const qint64 rowid = m_result.rowid(m_position);
    m_connection->aboutToChange(requireTable(), rowid);
    sqlite3_stmt* statement = m_connection->prepare(m_result.statements().deleteSql());
    sqlite3_bind_int64(statement, 1, rowid);
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE)
        m_connection->fail(rc, QString());
    // Follows the engine's success, so a failed delete leaves the record in the result and
    // current.
    m_result.erase(m_position);
    m_currentDeleted = true;
    emit currentChanged();
}

// Asks for the record at count - 1, so 50 reads up to index 49. The number returned can be below
// count at the end of the result or after an error, and above it when more was already known.
int DataControl::loadRows(int count)
{
    if (!m_open || count <= 0 || !m_statements)
        return knownCount();
    try {
        readUpTo(count - 1);
    } catch (const Error&) {
        // A bound view shows what could be read.
    }
    return knownCount();
}

} // namespace store
