#include "datacontrol.h"

#include "dates.h"

#include <QStringList>
#include <limits>
#include <sqlite3.h>

namespace store {

namespace {

constexpr int kBlockSize = 64;
// Rowids read at once when a result in the table's order is read further: few at first (most
// results are looked at near their start only), more and more for a pass over every record.
constexpr int kLargestRead = 4096;
// The rows a pass over the records reads at once, with the columns it reads.
constexpr int kPassBlockSize = 256;

Error noCurrentRecord()
{
    return Error(Error::Kind::NoCurrentRecord, QStringLiteral("没有当前记录。"));
}

} // namespace

DataControl::DataControl(const QString& name, QObject* parent) : QObject(parent), m_name(name) {}

DataControl::~DataControl() = default;

void DataControl::setDatabaseName(const QString& path)
{
    m_databaseName = path;
}

void DataControl::setRecordSource(const Query& source)
{
    m_source = source;
    m_readTable = nullptr;
    m_readSql.clear();
    m_readSqlByColumns.clear();
    m_passColumns = 0;
    m_firstReadSql.clear();
}

void DataControl::setFirstRead(int rows)
{
    m_firstRead = std::clamp(rows, 1, kBlockSize);
}

const TableDescriptor& DataControl::requireTable() const
{
    if (!m_source)
        throw Error(Error::Kind::Engine, QStringLiteral("数据控件%1没有记录源。").arg(m_name));
    return m_source->table();
}

void DataControl::refresh()
{
    if (m_databaseName.isEmpty())
        throw Error(Error::Kind::Engine, QStringLiteral("数据控件%1没有设置数据库文件。").arg(m_name));
    const TableDescriptor& table = requireTable();
    cancelUpdate();

    if (!m_connection || m_connection->path() != m_databaseName) {
        m_connection = Connection::open(m_databaseName);
        m_updateStatement = nullptr;
    }
    m_connection->requireFile();
    m_connection->requireTable(table);

    if (m_source->isOrdered()) {
        // Sorted by a column: every record is found now.
        sqlite3_stmt* statement = m_connection->prepare(m_source->rowidSql());
        const QVariantList& values = m_source->values();
        for (int i = 0; i < values.size(); ++i)
            Connection::bind(statement, i + 1, values[i]);
        std::vector<qint64> rowids;
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            rowids.push_back(sqlite3_column_int64(statement, 0));
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE)
            m_connection->fail(rc, QString());
        m_rows.assign(std::move(rowids));
    } else {
        // In the table's order: the records are read as they are reached, up to the table's last
        // row at this moment. The first few come now, whole, with that bound.
        if (m_firstReadSql.isEmpty())
            m_firstReadSql = m_source->firstReadSql(everyColumnList());
        sqlite3_stmt* statement = m_connection->prepare(m_firstReadSql);
        const QVariantList& values = m_source->values();
        for (int i = 0; i < values.size(); ++i)
            Connection::bind(statement, i + 1, values[i]);
        sqlite3_bind_int(statement, int(values.size()) + 1, m_firstRead);
        m_rows.assign({});
        m_generation = m_connection->generation();
        m_block = Block();
        keepNewRows(statement, 0, m_firstRead, 1, false, everyColumn());
    }
    m_position = 0;
    m_currentDeleted = false;
    m_open = true;
    m_passColumns = 0;
    m_generation = m_connection->generation();
    if (m_source->isOrdered())
        m_block = Block();
    emit refreshed();
    emit currentChanged();
}

bool DataControl::learn(int index) const
{
    if (index < m_rows.size() || m_rows.complete())
        return index < m_rows.size();
    if (!m_connection || m_connection->generation() != m_generation) {
        // The file was replaced since the refresh: its rows are not this result's.
        m_rows.finish();
        return false;
    }
    // A pass over the records reads the next block with the columns it read of the last one:
    // one statement finds the records and reads them.
    if (index == m_rows.size() && index % kBlockSize == 0) {
        rememberPassColumns(index);
        if (m_passColumns != 0) {
            readNewRows(index, kPassBlockSize, m_passColumns);
            return index < m_rows.size();
        }
    }
    if (m_readSql.isEmpty())
        m_readSql = m_source->readSql(QString());
    const QVariantList& values = m_source->values();
    const int after = int(values.size()) + 1;
    while (index >= m_rows.size() && !m_rows.complete()) {
        sqlite3_stmt* statement = m_connection->prepare(m_readSql);
        for (int i = 0; i < values.size(); ++i)
            Connection::bind(statement, i + 1, values[i]);
        // Reads end on a block's end, where a pass reads on with its columns.
        int want = std::clamp(std::max(index + 1 - m_rows.size(), m_rows.size()), kBlockSize, kLargestRead);
        want += (kBlockSize - (m_rows.size() + want) % kBlockSize) % kBlockSize;
        sqlite3_bind_int64(statement, after, m_rows.readTo());
        sqlite3_bind_int64(statement, after + 1, m_rows.bound());
        sqlite3_bind_int(statement, after + 2, want);
        int found = 0;
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            m_rows.append(sqlite3_column_int64(statement, 0));
            ++found;
        }
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE)
            m_connection->fail(rc, QString());
        if (found < want)
            m_rows.finish();
    }
    return index < m_rows.size();
}

int DataControl::recordCount() const
{
    learn(std::numeric_limits<int>::max() - 1);
    return m_rows.size();
}

bool DataControl::isEmpty() const
{
    return !learn(0);
}

bool DataControl::bof() const
{
    return m_position < 0 || isEmpty();
}

bool DataControl::eof() const
{
    return isEmpty() || (m_position >= 0 && !learn(m_position));
}

bool DataControl::hasCurrentRecord() const
{
    return m_open && m_position >= 0 && learn(m_position) && !m_currentDeleted;
}

void DataControl::requireCurrent(const char*) const
{
    if (!hasCurrentRecord())
        throw noCurrentRecord();
}

void DataControl::moveFirst()
{
    if (isEmpty())
        throw noCurrentRecord();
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
    --m_position;
    m_currentDeleted = false;
    emit currentChanged();
}

int DataControl::columnPosition(const QString& column) const
{
    // A pass asks for the same column by the same name record after record.
    if (m_source && m_lastColumnTable == &m_source->table() && column.constData() == m_lastColumn.constData() &&
        column.size() == m_lastColumn.size())
        return m_lastColumnPosition;
    const int position = requireTable().columnIndex(column);
    if (position >= 0) {
        m_lastColumn = column;
        m_lastColumnPosition = position;
        m_lastColumnTable = &requireTable();
    }
    if (position < 0)
        throw Error(Error::Kind::Engine, QStringLiteral("表“%1”中没有列“%2”。").arg(requireTable().name, column));
    return position;
}

void DataControl::prepareTableStatements() const
{
    const TableDescriptor& table = requireTable();
    if (m_readTable == &table)
        return;
    // The statements that read columns of a run of rows, made when first used for the record
    // source: a record is read only while it meets the source's condition.
    const int reads = 2 * table.columnCount() + 1;
    m_rangeSql = QStringList(reads);
    m_rowSql = QStringList(reads);
    m_readTable = &table;
}

const QString& DataControl::readStatement(bool ranged, int statementIndex) const
{
    QString& sql = (ranged ? m_rangeSql : m_rowSql)[statementIndex];
    if (!sql.isEmpty())
        return sql;
    // Entry 2p reads column p alone, entry 2p + 1 reads column 0 with it: the number that names
    // a record is wanted with nearly every first read of a block, and costs little more. The
    // last entry reads every column, for the rows a grid shows.
    const TableDescriptor& table = requireTable();
    QString columns;
    if (statementIndex == 2 * table.columnCount()) {
        columns = everyColumnList();
    } else {
        columns = quoted(table.columns[statementIndex / 2]);
        if (statementIndex % 2 == 1)
            columns = quoted(table.columns.first()) + QLatin1String(", ") + columns;
    }
    sql = ranged ? m_source->rangeSql(columns) : m_source->rowSql(columns);
    return sql;
}

void DataControl::keepCell(Block& block, int columns, sqlite3_stmt* statement, int slot, int resultColumn,
                           int cellColumn)
{
    Cell& cell = block.cells[size_t(slot) * size_t(columns) + size_t(cellColumn)];
    if (sqlite3_column_type(statement, resultColumn) == SQLITE_NULL) {
        cell.length = -1;
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, resultColumn));
    cell.length = sqlite3_column_bytes(statement, resultColumn);
    cell.offset = int(block.arena.size());
    block.arena.append(text ? text : "", size_t(cell.length));
}

void DataControl::startBlock(int index, Columns columns) const
{
    const TableDescriptor& table = requireTable();
    prepareTableStatements();
    const int first = index - index % kBlockSize;
    rememberPassColumns(first);
    if (m_rows.reading() && !m_rows.complete()) {
        // The records not read yet of a grid's rows come with all their columns at once.
        if (columns == Columns::All && m_rows.size() == first) {
            readNewRows(first, kBlockSize, everyColumn());
            return;
        }
        learn(first + kBlockSize - 1);
    }
    Block block;
    block.first = first;
    block.count = std::max(0, std::min(kBlockSize, m_rows.size() - block.first));
    if (!m_rows.reading() && columns == Columns::One) {
        // A sorted result (a search) is read a record at a time, whole: its current record is
        // what is looked at, and moves go to the next one at the operator's pace.
        block.first = index;
        block.count = 1;
    }
    block.stamp = m_connection->changeStamp();
    block.cells.assign(size_t(block.count) * size_t(table.columnCount()), Cell());
    block.missing.assign(size_t(block.count), true);
    block.loaded.assign(size_t(table.columnCount()), false);
    if (block.count > 0) {
        // A run of rising rowids close together is read by one range query, matched against the result.
        const qint64 low = m_rows.at(block.first);
        const qint64 high = m_rows.at(block.first + block.count - 1);
        bool ascending = true;
        for (int i = 1; i < block.count && ascending; ++i)
            ascending = m_rows.at(block.first + i) > m_rows.at(block.first + i - 1);
        block.ranged = ascending && high - low < qint64(block.count) * 8;
    }
    m_block = std::move(block);
}

QString DataControl::everyColumnList() const
{
    QStringList everyColumn;
    for (const QString& column : requireTable().columns)
        everyColumn << quoted(column);
    return everyColumn.join(QLatin1String(", "));
}

void DataControl::readNewRows(int first, int count, quint64 columnSet) const
{
    // The next records of a result in the table's order, found and read by one statement with
    // the columns of the set (every column for a grid). Whole rows that follow on a block of
    // whole rows in memory join it.
    const TableDescriptor& table = requireTable();
    const quint64 every = (quint64(1) << table.columnCount()) - 1;
    QString& sql = m_readSqlByColumns[columnSet];
    if (sql.isEmpty()) {
        QStringList chosen;
        for (int c = 0; c < table.columnCount(); ++c)
            if (columnSet & (quint64(1) << c))
                chosen << quoted(table.columns[c]);
        sql = m_source->readSql(chosen.join(QLatin1String(", ")));
    }
    const QVariantList& values = m_source->values();
    const int after = int(values.size()) + 1;
    sqlite3_stmt* statement = m_connection->prepare(sql);
    for (int i = 0; i < values.size(); ++i)
        Connection::bind(statement, i + 1, values[i]);
    sqlite3_bind_int64(statement, after, m_rows.readTo());
    sqlite3_bind_int64(statement, after + 1, m_rows.bound());
    sqlite3_bind_int(statement, after + 2, count);
    // Only rows of the block's own span join it: a block never grows past its 64 records.
    const bool joins = columnSet == every && m_block.first >= 0 && m_block.first + m_block.count == first &&
                       m_block.first / kBlockSize == first / kBlockSize && m_block.anyLoaded &&
                       first % kBlockSize + count <= kBlockSize &&
                       m_block.stamp == m_connection->changeStamp() &&
                       std::all_of(m_block.loaded.begin(), m_block.loaded.end(), [](bool loaded) { return loaded; });
    keepNewRows(statement, first, count, 0, joins, columnSet);
}

void DataControl::keepNewRows(sqlite3_stmt* statement, int first, int count, int firstResult, bool joins,
                              quint64 columnSet) const
{
    const int columns = requireTable().columnCount();
    if (!joins) {
        Block fresh;
        fresh.first = first;
        fresh.stamp = m_connection->changeStamp();
        fresh.loaded.assign(size_t(columns), false);
        for (int c = 0; c < columns; ++c)
            fresh.loaded[size_t(c)] = columnSet & (quint64(1) << c);
        fresh.anyLoaded = true;
        fresh.ranged = true;
        m_block = std::move(fresh);
    }
    Block& block = m_block;
    const int start = block.count;
    block.cells.resize(size_t(start + count) * size_t(columns));
    int slot = start;
    int rc = SQLITE_DONE;
    while (slot < start + count && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
        // The first read of a refresh brings the bound with every row.
        if (firstResult > 0 && slot == 0)
            m_rows.startReading(sqlite3_column_int64(statement, 0));
        m_rows.append(sqlite3_column_int64(statement, firstResult));
        int result = firstResult + 1;
        for (int c = 0; c < columns; ++c)
            if (columnSet & (quint64(1) << c))
                keepCell(block, columns, statement, slot, result++, c);
        ++slot;
    }
    if (rc == SQLITE_ROW)
        rc = SQLITE_DONE;
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE) {
        m_block = Block();
        m_connection->fail(rc, QString());
    }
    if (slot < start + count)
        m_rows.finish();
    block.count = slot;
    block.cells.resize(size_t(slot) * size_t(columns));
    block.missing.resize(size_t(slot), false);
    // A run of rowids with gaps is read row by row when columns are added to the block.
    if (slot > 0)
        block.ranged = m_rows.at(first + slot - 1) - m_rows.at(block.first) < qint64(slot) * 8;
}

void DataControl::loadColumn(int position) const
{
    // Columns are read when first asked for: a pass over every record that reads one or two
    // columns does not read the others. A position of -1 reads every column not read yet.
    Block& block = m_block;
    const int columns = requireTable().columnCount();
    const bool firstRead = !block.anyLoaded;
    const bool all = position < 0;
    const bool withNumber = !all && position != 0 && !block.loaded[0];
    const int statementIndex = all ? 2 * columns : 2 * position + (withNumber ? 1 : 0);
    const auto keepRow = [&](sqlite3_stmt* statement, int slot, int firstResult) {
        if (firstRead)
            block.missing[size_t(slot)] = false;
        else if (block.missing[size_t(slot)])
            return;
        if (all) {
            for (int c = 0; c < columns; ++c)
                if (!block.loaded[size_t(c)])
                    keepCell(block, columns, statement, slot, firstResult + c, c);
            return;
        }
        if (withNumber)
            keepCell(block, columns, statement, slot, firstResult++, 0);
        keepCell(block, columns, statement, slot, firstResult, position);
    };

    const QVariantList& values = m_source->values();
    const int rowidParameter = int(values.size()) + 1;
    const auto prepare = [&](const QString& sql) {
        sqlite3_stmt* statement = m_connection->prepare(sql);
        for (int i = 0; i < values.size(); ++i)
            Connection::bind(statement, i + 1, values[i]);
        return statement;
    };
    int rc = SQLITE_DONE;
    if (block.ranged) {
        sqlite3_stmt* statement = prepare(readStatement(true, statementIndex));
        sqlite3_bind_int64(statement, rowidParameter, m_rows.at(block.first));
        sqlite3_bind_int64(statement, rowidParameter + 1, m_rows.at(block.first + block.count - 1));
        int slot = 0;
        while (slot < block.count && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
            const qint64 rowid = sqlite3_column_int64(statement, 0);
            while (slot < block.count && m_rows.at(block.first + slot) < rowid)
                ++slot;
            if (slot < block.count && m_rows.at(block.first + slot) == rowid)
                keepRow(statement, slot++, 1);
        }
        if (rc == SQLITE_ROW)
            rc = SQLITE_DONE;
        sqlite3_reset(statement);
    } else {
        sqlite3_stmt* statement = prepare(readStatement(false, statementIndex));
        for (int slot = 0; slot < block.count; ++slot) {
            sqlite3_reset(statement);
            sqlite3_bind_int64(statement, rowidParameter, m_rows.at(block.first + slot));
            rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW) {
                keepRow(statement, slot, 0);
                rc = SQLITE_DONE;
            } else if (rc != SQLITE_DONE) {
                break;
            }
        }
        sqlite3_reset(statement);
    }
    if (rc != SQLITE_DONE) {
        m_block = Block();
        m_connection->fail(rc, QString());
    }
    if (all)
        block.loaded.assign(size_t(columns), true);
    else
        block.loaded[size_t(position)] = true;
    if (withNumber)
        block.loaded[0] = true;
    block.anyLoaded = true;
}

std::optional<std::string_view> DataControl::storedValue(int index, int position, Columns columns) const
{
    if (m_block.first < 0 || index < m_block.first || index >= m_block.first + m_block.count ||
        m_block.stamp != m_connection->changeStamp())
        startBlock(index, columns);
    if (index < m_block.first || index >= m_block.first + m_block.count)
        return std::nullopt;
    if (!m_block.loaded[size_t(position)])
        loadColumn(columns == Columns::All || !m_rows.reading() ? -1 : position);
    if (columns == Columns::One)
        m_block.byField = true;
    const int slot = index - m_block.first;
    if (m_block.missing[size_t(slot)])
        return std::nullopt;
    const Cell& cell = m_block.cells[size_t(slot) * size_t(requireTable().columnCount()) + size_t(position)];
    if (cell.length < 0)
        return std::nullopt;
    return std::string_view(m_block.arena.data() + cell.offset, size_t(cell.length));
}

bool DataControl::recordGone(int index) const
{
    storedValue(index, 0);
    return m_block.missing[size_t(index - m_block.first)];
}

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
    if (position < 0 || position >= table.columnCount())
        throw Error(Error::Kind::Engine, QStringLiteral("表“%1”中没有第%2列。").arg(table.name).arg(position));
    const auto stored = storedValue(index, position);
    if (!stored)
        return QVariant();
    if (table.isDate(position)) {
        const auto date = fromStorageText(stored->data(), int(stored->size()));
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
    requireCurrent("field");
    if (m_mode == Mode::Edit && position >= 0 && size_t(position) < m_staged.size() && m_staged[size_t(position)]) {
        const QVariant& staged = *m_staged[size_t(position)];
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

void DataControl::edit()
{
    requireCurrent("edit");
    m_mode = Mode::Edit;
    m_staged.assign(size_t(requireTable().columnCount()), std::nullopt);
}

void DataControl::addNew()
{
    if (!m_open)
        throw Error(Error::Kind::Engine, QStringLiteral("数据控件%1还没有打开记录。").arg(m_name));
    m_mode = Mode::AddNew;
    m_staged.assign(size_t(requireTable().columnCount()), std::nullopt);
}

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
    const TableDescriptor& table = requireTable();
    if (!m_connection->inTransaction())
        m_connection->requireFile();

    // The staged values as the engine takes them, kept until the save is done: bound without a
    // copy. A Null is an invalid QVariant; an empty text is a value like any other.
    quint64 stagedColumns = 0;
    int staged = 0;
    for (int i = 0; i < table.columnCount(); ++i) {
        const std::optional<QVariant>& value = m_staged[size_t(i)];
        if (!value)
            continue;
        stagedColumns |= quint64(1) << i;
        if (size_t(staged) == m_stagedUtf8.size()) {
            m_stagedUtf8.emplace_back();
            m_stagedNull.push_back(false);
        }
        m_stagedNull[size_t(staged)] = !value->isValid();
        m_stagedUtf8[size_t(staged)] = value->isValid() ? value->toString().toUtf8() : QByteArray();
        ++staged;
    }

    if (m_mode == Mode::Edit) {
        requireCurrent("update");
        requireSameFile();
        if (staged == 0) {
            cancelUpdate();
            return;
        }
        // Saving the same columns again (a pass over many records) reuses the statement.
        if (m_updateTable != &table || m_updateColumns != stagedColumns) {
            QStringList assignments;
            for (int i = 0; i < table.columnCount(); ++i) {
                if (m_staged[size_t(i)])
                    assignments << QStringLiteral("%1 = ?%2").arg(quoted(table.columns[i])).arg(assignments.size() + 1);
            }
            m_updateSql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                              .arg(quoted(table.name), assignments.join(QLatin1String(", ")))
                              .arg(assignments.size() + 1);
            m_updateTable = &table;
            m_updateColumns = stagedColumns;
            m_updateStatement = nullptr;
        }
        // The statement stays valid while the connection keeps the file it was prepared on.
        if (!m_updateStatement || m_updateGeneration != m_connection->generation()) {
            m_updateStatement = m_connection->prepare(m_updateSql);
            m_updateGeneration = m_connection->generation();
        }
        sqlite3_stmt* statement = m_updateStatement;
        // Every parameter is bound afresh: no bindings of an earlier save are left.
        bindStaged(statement, staged);
        sqlite3_bind_int64(statement, staged + 1, m_rows.at(m_position));
        const qint64 stampBefore = m_connection->changeStamp();
        const int rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE) {
            // Nothing of this save may stay bound to the statement kept for the next one.
            sqlite3_clear_bindings(statement);
            m_connection->fail(rc, QString());
        }
        if (sqlite3_changes(m_connection->handle()) == 0)
            throw Error(Error::Kind::Engine,
                        QStringLiteral("数据库文件“%1”中的这条记录已被删除，不能保存。").arg(m_databaseName));
        patchBlockAfterUpdate(stampBefore);
    } else {
        QStringList columns;
        for (int i = 0; i < table.columnCount(); ++i) {
            if (m_staged[size_t(i)])
                columns << quoted(table.columns[i]);
        }
        QString sql;
        if (columns.isEmpty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(table.name));
        } else {
            QStringList marks;
            for (int i = 0; i < columns.size(); ++i)
                marks << QStringLiteral("?%1").arg(i + 1);
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quoted(table.name), columns.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
        }
        sqlite3_stmt* statement = m_connection->prepare(sql);
        bindStaged(statement, staged);
        const int rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (rc != SQLITE_DONE)
            m_connection->fail(rc, QString());
    }
    cancelUpdate();
    emit currentChanged();
}

void DataControl::bindStaged(sqlite3_stmt* statement, int count) const
{
    for (int i = 0; i < count; ++i) {
        if (m_stagedNull[size_t(i)])
            sqlite3_bind_null(statement, i + 1);
        else
            sqlite3_bind_text(statement, i + 1, m_stagedUtf8[size_t(i)].constData(),
                              int(m_stagedUtf8[size_t(i)].size()), SQLITE_STATIC);
    }
}

void DataControl::patchBlockAfterUpdate(qint64 stampBefore)
{
    // The cached row was fresh before this save: write the saved values into it rather than
    // reading the block again, so a pass over many records reads each block once.
    const int slot = m_position - m_block.first;
    if (m_block.stamp != stampBefore || slot < 0 || slot >= m_block.count || m_block.missing[size_t(slot)]) {
        m_block = Block();
        return;
    }
    const int columns = requireTable().columnCount();
    size_t saved = 0;
    for (int c = 0; c < columns; ++c) {
        if (!m_staged[size_t(c)])
            continue;
        Cell& cell = m_block.cells[size_t(slot) * size_t(columns) + size_t(c)];
        const QByteArray& utf8 = m_stagedUtf8[saved++];
        if (!m_staged[size_t(c)]->isValid()) {
            cell.length = -1;
            continue;
        }
        cell.offset = int(m_block.arena.size());
        cell.length = int(utf8.size());
        m_block.arena.append(utf8.constData(), size_t(utf8.size()));
    }
    m_block.stamp = m_connection->changeStamp();
}

void DataControl::requireSameFile() const
{
    if (m_connection->generation() != m_generation)
        throw Error(
            Error::Kind::Missing,
            QStringLiteral("数据库文件“%1”在读出这条记录之后被换掉了，记录没有保存。请再试一次。").arg(m_databaseName));
}

void DataControl::deleteCurrent()
{
    requireCurrent("delete");
    cancelUpdate();
    const TableDescriptor& table = requireTable();
    m_connection->requireFile();
    requireSameFile();
    sqlite3_stmt* statement =
        m_connection->prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(quoted(table.name)));
    sqlite3_bind_int64(statement, 1, m_rows.at(m_position));
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE)
        m_connection->fail(rc, QString());
    m_rows.erase(m_position);
    m_currentDeleted = true;
    m_block = Block();
    emit currentChanged();
}

QString DataControl::displayText(int row, int position) const
{
    if (!m_open || row < 0 || !m_source || position < 0 || position >= m_source->table().columnCount())
        return QString();
    try {
        if (!learnForView(row))
            return QString();
        const auto stored = storedValue(row, position, Columns::All);
        if (!stored)
            return QString();
        if (m_source->table().isDate(position)) {
            if (const auto date = fromStorageText(stored->data(), int(stored->size())))
                return store::displayText(*date);
        }
        return QString::fromUtf8(stored->data(), qsizetype(stored->size()));
    } catch (const Error&) {
        return QString();
    }
}

quint64 DataControl::everyColumn() const
{
    return (quint64(1) << requireTable().columnCount()) - 1;
}

void DataControl::rememberPassColumns(int nextFirst) const
{
    // The block left for the one after it, read by moves and fields: a pass over the records,
    // which wants the same columns of the next block.
    if (m_block.first >= 0 && m_block.count > 0 && nextFirst == m_block.first + m_block.count && m_block.byField) {
        quint64 columns = 0;
        for (size_t c = 0; c < m_block.loaded.size(); ++c)
            if (m_block.loaded[c])
                columns |= quint64(1) << c;
        m_passColumns = columns;
    } else if (nextFirst != m_block.first) {
        m_passColumns = 0;
    }
}

bool DataControl::learnForView(int row) const
{
    // The first unread rows a grid shows come whole with their rowids (see startBlock).
    if (row == m_rows.size() && m_rows.reading() && !m_rows.complete() && row % kBlockSize == 0) {
        startBlock(row, Columns::All);
        return row < m_rows.size();
    }
    return learn(row);
}

int DataControl::loadRows(int count)
{
    if (!m_open || count <= 0 || !m_source)
        return knownCount();
    try {
        if (m_rows.reading() && !m_rows.complete() && m_rows.size() < count) {
            // The first rows of a grid: read whole, after those the refresh read.
            const int known = m_rows.size();
            if (count <= kBlockSize && m_generation == m_connection->generation())
                readNewRows(known, count - known, everyColumn());
            else
                learn(count - 1);
        }
    } catch (const Error&) {
        // A bound view shows what could be read.
    }
    return knownCount();
}

void DataControl::loadNextWholeRows()
{
    if (!m_open || !m_source || !m_rows.reading() || m_rows.complete())
        return;
    if (!m_connection || m_connection->generation() != m_generation) {
        m_rows.finish();
        return;
    }
    const int known = m_rows.size();
    readNewRows(known, kBlockSize - known % kBlockSize, everyColumn());
}

namespace {

// While a transaction runs, the pages it changes stay in memory up to this size (KiB) rather
// than being written to the file midway (each such spill syncs the journal first).
constexpr int kTransactionCacheKiB = 256 * 1024;

int cacheSize(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    int size = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA cache_size", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        size = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return size;
}

void setCacheSize(sqlite3* db, int size) noexcept
{
    sqlite3_exec(db, QByteArray("PRAGMA cache_size = " + QByteArray::number(size)).constData(), nullptr, nullptr,
                 nullptr);
}

} // namespace

Transaction::Transaction(DataControl& control) : m_connection(control.connection())
{
    if (!m_connection)
        throw Error(Error::Kind::Engine, QStringLiteral("数据控件%1还没有打开数据库。").arg(control.name()));
    m_connection->begin();
    m_cacheSize = cacheSize(m_connection->handle());
    if (m_cacheSize != 0)
        setCacheSize(m_connection->handle(), -kTransactionCacheKiB);
}

Transaction::~Transaction()
{
    if (!m_done)
        m_connection->rollback();
    restoreCache();
}

void Transaction::commit()
{
    m_done = true;
    m_connection->commit();
    restoreCache();
}

void Transaction::restoreCache() noexcept
{
    // Back to the usual size, which also lets the pages kept for the transaction go.
    if (m_cacheSize != 0)
        setCacheSize(m_connection->handle(), m_cacheSize);
    m_cacheSize = 0;
}

} // namespace store
