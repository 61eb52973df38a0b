/*
 * Walks a table in rowid order with one prepared SELECT and writes back through one prepared
 * UPDATE aimed at the rowid read last. The constructor prepares both; next() copies the stored
 * text of a record into m_values, and readValue() and number() turn that copy into typed values.
 * save() needs a record that next() has reached, and begins the transaction at its first call.
 * Both statements come from the connection, so the pass resets them but never finalizes them, and
 * drops its pointers once the connection's generation changes.
 */
#include "tablepass.h"

#include "dates.h"

#include <sqlite3.h>

namespace store {

TablePass::TablePass(DataControl& control, int readColumn, int savedColumn, Number number)
    : m_control(control), m_table(*control.table()), m_connection(control.connection()), m_readColumn(readColumn),
      m_number(number)
{
    if (!m_connection)
        throw Error(Error::Kind::Engine, QStringLiteral("数据控件%1还没有打开数据库。").arg(control.name()));
    QString columns = quoted(m_table.columns[readColumn]);
    if (number == Number::WithEveryRecord)
        columns += QLatin1String(", ") + quoted(m_table.columns.first());
    // Result column 0 is the rowid, 1 the read column and 2, if selected, the number; so
    // m_values[slot] is filled from result column slot + 1.
    m_read = m_connection->prepare(
        QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid").arg(columns, quoted(m_table.name)));
    m_update = m_connection->prepare(QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE rowid = ?2")
                                         .arg(quoted(m_table.name), quoted(m_table.columns[savedColumn])));
}

TablePass::~TablePass()
{
    // The read ends before the transaction, if one is left, rolls back.
    finishReading();
}

// The null pointer is what makes later calls of next() return false, and it lets this run again
// harmlessly from commit() and the destructor.
void TablePass::finishReading() noexcept
{
    if (m_read)
        sqlite3_reset(m_read);
    m_read = nullptr;
}

bool TablePass::next()
{
    if (!m_read)
        return false;
    const int rc = sqlite3_step(m_read);
    if (rc == SQLITE_DONE) {
        finishReading();
        return false;
    }
    if (rc != SQLITE_ROW) {
        finishReading();
        m_connection->fail(rc, QString());
    }
    m_rowid = sqlite3_column_int64(m_read, 0);
    ++m_ordinal;
    // Set afresh for each record, so that a number read on demand for the record before is not
    // taken for this one's.
    m_numberRead = m_number == Number::WithEveryRecord;
    for (int slot = 0; slot < (m_numberRead ? 2 : 1); ++slot) {
        // SQLite's pointer lasts only until the next step or reset, hence the copy. The byte count
        // is asked after the text, so it counts UTF-8 bytes. An SQL NULL gives a null pointer, an
        // empty text a valid one with 0 bytes.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_read, slot + 1));
        m_null[slot] = !text;
        if (text)
            m_values[slot].assign(text, size_t(sqlite3_column_bytes(m_read, slot + 1)));
    }
    return true;
}

void TablePass::readNumber() const
{
    if (m_numberRead)
        return;
    sqlite3_stmt* statement = m_connection->prepare(
        QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1").arg(quoted(m_table.columns.first()), quoted(m_table.name)));
    sqlite3_bind_int64(statement, 1, m_rowid);
    const int rc = sqlite3_step(statement);
    const auto* text = rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)) : nullptr;
    m_null[1] = !text;
    if (text)
        m_values[1].assign(text, size_t(sqlite3_column_bytes(statement, 0)));
    sqlite3_reset(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        m_connection->fail(rc, QString());
    // Reached only when the look-up worked; a record no longer there counts as read, with a Null
    // number.
    m_numberRead = true;
}

// Runs while another error is being described, so a failing look-up must not replace that error. A
// third record numbered A12 is named by A12; with a Null number it is named as record 3.
QString TablePass::recordLabel() const
{
    try {
        readNumber();
    } catch (const Error&) {
        // The record's place in the table names it.
    }
    if (m_numberRead && !m_null[1])
        return QStringLiteral("编号为“%1”的记录").arg(QString::fromStdString(m_values[1]));
    return QStringLiteral("第%1条记录").arg(m_ordinal);
}

// The slot picks the stored text, the position tells whether that column holds dates: number()
// passes 1 and 0, readValue() 0 and m_readColumn.
QVariant TablePass::typed(int slot, int position) const
{
    if (m_null[slot])
        return QVariant();
    const std::string& stored = m_values[slot];
    if (m_table.isDate(position)) {
        // A date written by another program in a form the operator could have typed is read
        // as the typed one is.
        auto date = fromStorageText(stored.data(), int(stored.size()));
        if (!date)
            date = parseDateText(QString::fromStdString(stored));
        if (!date)
            throw Error(Error::Kind::BadDate,
                        QStringLiteral("数据库文件“%1”的表“%2”中，%3的“%4”不是可读的日期：“%5”。")
                            .arg(m_control.databaseName(), m_table.name, recordLabel(), m_table.columns[position],
                                 QString::fromStdString(stored)));
        return *date;
    }
    return QString::fromStdString(stored);
}

QVariant TablePass::number() const
{
    readNumber();
    return typed(1, 0);
}

QVariant TablePass::readValue() const
{
    return typed(0, m_readColumn);
}

void TablePass::save(const QString& value)
{
    if (!m_transaction) {
        const qint64 generation = m_connection->generation();
        // When the path names another file by now, beginning opens that one: the statements of
        // this pass went with the old file, and its records are not these.
        const auto forgetOldFile = [&] {
            if (m_connection->generation() == generation)
                return false;
            // Dropped without a reset, because the statements no longer exist and finishReading()
            // would otherwise touch them.
            m_read = nullptr;
            m_update = nullptr;
            return true;
        };
        try {
            m_transaction.emplace(m_control);
        } catch (const Error&) {
            // Beginning can fail after the file was changed, so the pointers are checked on this
            // path too.
            forgetOldFile();
            throw;
        }
        if (forgetOldFile())
            throw Error(Error::Kind::Missing,
                        QStringLiteral("数据库文件“%1”在读出这条记录之后被换掉了，记录没有保存。请再试一次。")
                            .arg(m_control.databaseName()));
    }
    // After a change of file m_transaction stays set, so a further save skips the block above and
    // is stopped here.
    if (!m_update)
        throw Error(Error::Kind::Engine, QStringLiteral("这一遍的记录已不能保存。"));
    // SQLITE_STATIC makes SQLite use these bytes without copying them; the member keeps them alive
    // through the step, and the bindings are cleared afterwards.
    m_savedUtf8 = value.toUtf8();
    sqlite3_bind_text(m_update, 1, m_savedUtf8.constData(), int(m_savedUtf8.size()), SQLITE_STATIC);
    sqlite3_bind_int64(m_update, 2, m_rowid);
    const int rc = sqlite3_step(m_update);
    sqlite3_reset(m_update);
    sqlite3_clear_bindings(m_update);
    if (rc != SQLITE_DONE)
        m_connection->fail(rc, QString());
    // An UPDATE that matches no rowid still ends with SQLITE_DONE; only the count of changed rows
    // shows that the record is gone.
    if (sqlite3_changes(m_connection->handle()) == 0)
        throw Error(Error::Kind::Engine,
                    QStringLiteral("数据库文件“%1”中的这条记录已被删除，不能保存。").arg(m_control.databaseName()));
}

void TablePass::commit()
{
    // A read still open would keep its lock on the file after the commit.
    finishReading();
    if (m_transaction)
        m_transaction->commit();
}

} // namespace store
