// SPDX-License-Identifier: GPL-3.0-or-later

#include "sweep.h"

#include "connection.h"
#include "datacontrol.h"
#include "dates.h"
#include "query.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace store {

namespace {

// What a pass's statements tell from inside: the first record whose flag must change, the
// record they flag last, and the record whose due date cannot be read as a date.
struct PassReport {
    qint64 firstToChange = 0;
    qint64 flagging = 0;
    qint64 unreadable = 0;
    QString unreadableText;
};

// borvik_mark(rowid, differs): 1 while the records read hold the flags the pass gives them; at
// the first that does not, notes it and ends the statement: the pass has to write.
void markFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_int(args[1]) == 0) {
        sqlite3_result_int(context, 1);
        return;
    }
    static_cast<PassReport*>(sqlite3_user_data(context))->firstToChange = sqlite3_value_int64(args[0]);
    sqlite3_result_error(context, "a flag to change", -1);
}

// borvik_flagging(rowid, flag): the flag, noting the record it is written into.
void flaggingFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    static_cast<PassReport*>(sqlite3_user_data(context))->flagging = sqlite3_value_int64(args[0]);
    sqlite3_result_value(context, args[1]);
}

// borvik_due_before(rowid, due, today): 1 when the due date, read as the program reads a stored
// date, lies before today (in the stored form), 0 when not, Null for Null. The stored form is
// compared as it is; any other text is read by the date reader, and one it cannot read ends
// the statement.
void dueBeforeFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[1]));
    const int length = sqlite3_value_bytes(args[1]);
    const auto* today = reinterpret_cast<const char*>(sqlite3_value_text(args[2]));
    const int todayLength = sqlite3_value_bytes(args[2]);
    if (!text || !today) {
        sqlite3_result_error_nomem(context);
        return;
    }
    const auto before = [&](const char* date, int size) {
        const int order = std::memcmp(date, today, size_t(std::min(size, todayLength)));
        return order < 0 || (order == 0 && size < todayLength);
    };
    if (isWholeStorageText(std::string_view(text, size_t(length)))) {
        sqlite3_result_int(context, before(text, length) ? 1 : 0);
        return;
    }
    const std::optional<QDateTime> value = parseDateText(QString::fromUtf8(text, length));
    if (!value) {
        auto* report = static_cast<PassReport*>(sqlite3_user_data(context));
        report->unreadable = sqlite3_value_int64(args[0]);
        report->unreadableText = QString::fromUtf8(text, length);
        sqlite3_result_error(context, "unreadable date", -1);
        return;
    }
    const QByteArray stored = toStorageText(*value).toUtf8();
    sqlite3_result_int(context, before(stored.constData(), int(stored.size())) ? 1 : 0);
}

// The pass's functions on the connection, with a report of their own. Registering them again
// for the next pass lets SQLite drop the last report.
PassReport* registerPassFunctions(Connection& connection)
{
    sqlite3* db = connection.handle();
    auto* report = new PassReport;
    const auto destroy = [](void* p) { delete static_cast<PassReport*>(p); };
    // The first owns the report (SQLite drops it at once if the registration fails); the
    // others share it.
    int rc = sqlite3_create_function_v2(db, "borvik_flagging", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, report,
                                        flaggingFunction, nullptr, nullptr, destroy);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "borvik_due_before", 3, SQLITE_UTF8 | SQLITE_DIRECTONLY, report,
                                        dueBeforeFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "borvik_mark", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, report, markFunction,
                                        nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        connection.fail(rc, QString());
    return report;
}

// The sweep's indexes of a table, by name and statement (as the file keeps it).
struct SweepIndex {
    QString name;
    QString sql;
};

QString dueOf(const TableDescriptor& table)
{
    return quoted(table.columns[table.columnIndex(kDueOn)]);
}

QString flagOf(const TableDescriptor& table)
{
    return quoted(table.columns[table.columnIndex(kOverdue)]);
}

// The records the flag index holds: a due date or a flag.
QString flaggedOrDue(const TableDescriptor& table)
{
    return QStringLiteral("%1 IS NOT NULL OR %2 IS NOT NULL").arg(dueOf(table), flagOf(table));
}

// A due date not in the whole stored form, told with built-in SQL as isWholeStorageText tells it:
// the engine's datetime() gives back the stored form of a valid date and time unchanged, and
// anything else (another form, a day past the month's end, a number) changed or not at all.
QString otherForm(const TableDescriptor& table)
{
    return QStringLiteral("%1 IS NOT NULL AND NOT (datetime(%1, '+0 seconds') IS %1 AND %1 >= '0100')")
        .arg(dueOf(table));
}

std::array<SweepIndex, 2> sweepIndexes(const TableDescriptor& table)
{
    const QString flags = table.name + QStringLiteral("_是否超时");
    const QString forms = table.name + QStringLiteral("_归还日期_其他格式");
    return {SweepIndex{flags,
                       QStringLiteral("CREATE INDEX %1 ON %2 (%3, %4) WHERE %5")
                           .arg(quoted(flags), quoted(table.name), flagOf(table), dueOf(table), flaggedOrDue(table))},
            SweepIndex{forms, QStringLiteral("CREATE INDEX %1 ON %2 (%3) WHERE %4")
                                  .arg(quoted(forms), quoted(table.name), dueOf(table), otherForm(table))}};
}

// What a pass writes into the flag of a lent record that is not overdue: a CD keeps what its flag
// holds (a "是" is never taken back), a book gets "否".
enum class NotOverdue { KeepsFlag, GetsNo };

struct PassRules {
    const TableDescriptor& table;
    int dueColumn;
    int overdueColumn;
    NotOverdue notOverdue;
    bool writesNo() const { return notOverdue == NotOverdue::GetsNo; }
    // What the pass shows afterwards: a view of these columns of the records it found.
    const TableDescriptor& found;
};

// The first column of every row of a statement, as rowids.
std::vector<qint64> rowidsOf(Connection& connection, const QString& sql, const QVariantList& values)
{
    sqlite3_stmt* statement = connection.prepare(sql);
    for (int i = 0; i < values.size(); ++i)
        Connection::bind(statement, i + 1, values[i]);
    std::vector<qint64> rowids;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        rowids.push_back(sqlite3_column_int64(statement, 0));
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE)
        connection.fail(rc, QString());
    return rowids;
}

// The pass's rules as SQL on its table, with the values ?1 today, ?2 "是", ?3 "否" (flagValues).
// The pass and a renewal (reflagRenewed) flag by the same statements.
class FlagRule {
public:
    FlagRule(const PassRules& rules, QString today) : m_rules(rules), m_today(std::move(today)) {}

    QString tableName() const { return quoted(m_rules.table.name); }
    QString dueColumn() const { return quoted(m_rules.table.columns[m_rules.dueColumn]); }
    QString overdueColumn() const { return quoted(m_rules.table.columns[m_rules.overdueColumn]); }

    // Whether the stored due date lies before today, as the program reads it (Null is not a
    // date here: the records without one are left out first); a text that cannot be read as a
    // date ends the statement.
    QString dueBefore() const { return QStringLiteral("borvik_due_before(rowid, %1, ?1)").arg(dueColumn()); }

    // ?1 today, ?2 "是", ?3 "否" (which the index's ranges name in either table).
    QVariantList flagValues() const { return {m_today, kOverdueYes, kOverdueNo}; }

    QString newFlag() const
    {
        if (!m_rules.writesNo())
            return QStringLiteral("?2");
        return QStringLiteral("CASE WHEN %1 THEN ?2 ELSE ?3 END").arg(dueBefore());
    }

    // The records whose flag must change, of those read. Every lent record's due date is read,
    // also where the flag already holds: a due date that cannot be read as a date stops the
    // start-up wherever it is.
    QString mustChange() const
    {
        if (!m_rules.writesNo())
            return QStringLiteral("%1 IS NOT NULL AND %2 AND %3 IS NOT ?2")
                .arg(dueColumn(), dueBefore(), overdueColumn());
        return QStringLiteral("%1 IS NOT NULL AND %2 IS NOT %3").arg(dueColumn(), overdueColumn(), newFlag());
    }

protected:
    const PassRules& m_rules;
    QString m_today;
};

class Pass : private FlagRule {
public:
    Pass(DataControl& control, const PassRules& rules, const QDateTime& today)
        : FlagRule(rules, toStorageText(today)), m_control(control)
    {
    }

    void run()
    {
        m_control.setRecordSource(Query::wholeTable(m_rules.table));
        m_control.refresh();
        Connection& connection = *m_control.connection();
        m_report = registerPassFunctions(connection);
        const qint64 generation = connection.generation();
        try {
            m_indexed = hasSweepIndexes(connection, m_rules.table);
            std::vector<qint64> found;
            // One read tells whether any flag must change; as long as none must, it also finds
            // what the pass will have found, and a start-up on files swept before ends there,
            // having written nothing (a read-only file is fine then).
            {
                ReadTransaction snapshot(connection);
                if (m_indexed) {
                    m_firstToFlag = firstToChange(connection);
                    if (m_firstToFlag == 0)
                        found = foundRowids(connection, Flags::AsTheyAre);
                } else {
                    // The first record to flag ends that read.
                    try {
                        found = foundRowids(connection, Flags::ToBeChecked);
                    } catch (const Error&) {
                        if (m_report->firstToChange == 0 || m_report->unreadable != 0)
                            throw;
                    }
                    m_firstToFlag = m_report->firstToChange;
                }
            }
            if (m_firstToFlag != 0) {
                Transaction transaction(m_control);
                // Beginning opened the file anew (it had been replaced): these records are not its.
                if (connection.generation() != generation)
                    throw Error(Error::Kind::Missing,
                                QStringLiteral("数据库文件“%1”在读出这条记录之后被换掉了，记录没有保存。请再试一次。")
                                    .arg(m_control.databaseName()));
                connection.run(QStringLiteral("UPDATE %1 SET %2 = borvik_flagging(rowid, %3) WHERE %4")
                                   .arg(tableName(), overdueColumn(), newFlag(), toChange()),
                               flagValues());
                // Inside the transaction: exactly what the file holds now.
                found = foundRowids(connection, Flags::AsTheyAre);
                transaction.commit();
            }
            show(connection, std::move(found));
            // The pages the pass read and wrote are of no further use.
            sqlite3_db_release_memory(connection.handle());
        } catch (const Error& error) {
            // Opened anew (the file was replaced), the connection has dropped the pass's
            // functions, and their report with them: the failure is the replacement.
            if (connection.generation() != generation)
                throw Error(error.kind(), error.description() + QLatin1Char('\n') +
                                              QStringLiteral("表“%1”中的记录都保持原样。").arg(m_rules.table.name));
            throw Error(error.kind() == Error::Kind::Engine && m_report->unreadable ? Error::Kind::BadDate
                                                                                    : error.kind(),
                        describe(connection, error) + QLatin1Char('\n') +
                            QStringLiteral("表“%1”中的记录都保持原样。").arg(m_rules.table.name));
        }
    }

private:
    // The records whose flag may have to change, found by the indexes: range look-ups of the
    // flag index, whose due dates compare as dates where they are in the stored form, and
    // every due date in another form, read by the date reader. "否" sorts before "是". Each
    // look-up also holds the condition also (on rowid), when one is given.
    QString candidates(const QString& also = QString()) const
    {
        const std::array<SweepIndex, 2> indexes = sweepIndexes(m_rules.table);
        const QString flag = overdueColumn();
        const QString due = dueColumn();
        const QString byFlag = QStringLiteral("SELECT rowid FROM %1 INDEXED BY %2 WHERE (%3) AND ")
                                   .arg(tableName(), quoted(indexes[0].name), flaggedOrDue(m_rules.table));
        QStringList ranges;
        if (m_rules.writesNo()) {
            // A lent book without a flag gets one, whatever its date.
            ranges << flag + QLatin1String(" IS NULL");
            ranges << QStringLiteral("%1 = ?3 AND %2 < ?1").arg(flag, due);
            ranges << QStringLiteral("%1 = ?2 AND %2 >= ?1").arg(flag, due);
        } else {
            ranges << QStringLiteral("%1 IS NULL AND %2 < ?1").arg(flag, due);
            ranges << QStringLiteral("%1 = ?3 AND %2 < ?1").arg(flag, due);
        }
        // A flag that is neither: rare, every one of them.
        ranges << QStringLiteral("%1 < ?3").arg(flag) << QStringLiteral("%1 > ?3 AND %1 < ?2").arg(flag)
               << QStringLiteral("%1 > ?2").arg(flag);
        const QString extra = also.isEmpty() ? QString() : QStringLiteral(" AND ") + also;
        QStringList selects;
        for (const QString& range : std::as_const(ranges))
            selects << byFlag + range + extra;
        selects << QStringLiteral("SELECT rowid FROM %1 INDEXED BY %2 WHERE %3%4")
                       .arg(tableName(), quoted(indexes[1].name), otherForm(m_rules.table), extra);
        return selects.join(QLatin1String(" UNION ALL "));
    }

    QString toChange() const
    {
        if (!m_indexed)
            return mustChange();
        return QStringLiteral("rowid IN (%1) AND %2").arg(candidates(), mustChange());
    }

    // The first record whose flag must change, or 0: the candidates are tried in rising order of
    // rowid up to the first that must change (a due date that cannot be read, met before it, ends
    // the read). The whole statement of toChange() would gather every candidate before it tried
    // the first; here the lowest candidate (above the one tried last) is found within the
    // indexes and tried alone. Most often the first one tried must change, or there is none (a
    // file swept before); after a few that need not, the whole statement goes on from there.
    qint64 firstToChange(Connection& connection) const
    {
        const QVariantList values = flagValues();
        const QString lowest = QStringLiteral("WITH candidate(id) AS (%1) SELECT min(id) FROM candidate");
        std::optional<qint64> tried = rowidAt(connection, connection.prepare(lowest.arg(candidates())), values);
        for (int probe = 0; tried; ++probe) {
            if (probe == 4) {
                sqlite3_stmt* whole = connection.prepare(
                    QStringLiteral("SELECT rowid FROM %1 WHERE rowid > ?4 AND %2 ORDER BY rowid LIMIT 1")
                        .arg(tableName(), toChange()));
                return rowidAt(connection, whole, values, tried).value_or(0);
            }
            sqlite3_stmt* changes = connection.prepare(
                QStringLiteral("SELECT rowid FROM %1 WHERE rowid = ?4 AND %2").arg(tableName(), mustChange()));
            if (rowidAt(connection, changes, values, tried))
                return *tried;
            tried = rowidAt(connection, connection.prepare(lowest.arg(candidates(QStringLiteral("rowid > ?4")))),
                            values, tried);
        }
        return 0;
    }

    // The first row's rowid of a statement of ?1 to ?3 (flagValues) and ?4 (a rowid, when
    // given); none when it has no row or gives Null.
    static std::optional<qint64> rowidAt(Connection& connection, sqlite3_stmt* statement, const QVariantList& values,
                                         std::optional<qint64> rowid = std::nullopt)
    {
        for (int i = 0; i < values.size(); ++i)
            Connection::bind(statement, i + 1, values[i]);
        if (rowid)
            sqlite3_bind_int64(statement, 4, *rowid);
        const int rc = sqlite3_step(statement);
        std::optional<qint64> found;
        if (rc == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL)
            found = sqlite3_column_int64(statement, 0);
        sqlite3_reset(statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            connection.fail(rc, QString());
        return found;
    }

    // The records flagged "是" once the pass is done, in rising order: while the flags are still
    // to be checked (a file without the indexes, read whole) from their due dates, else from
    // the flags.
    enum class Flags { AsTheyAre, ToBeChecked };
    std::vector<qint64> foundRowids(Connection& connection, Flags flags) const
    {
        const bool checking = flags == Flags::ToBeChecked;
        const QString due = dueColumn();
        const QString flag = overdueColumn();
        QString condition;
        if (checking && m_rules.writesNo())
            condition = QStringLiteral("%1 IS NOT NULL AND CASE WHEN %2 THEN borvik_mark(rowid, %3 IS NOT ?2) "
                                       "ELSE NOT borvik_mark(rowid, %3 IS NOT ?3) END")
                            .arg(due, dueBefore(), flag);
        else if (checking)
            condition = QStringLiteral("CASE WHEN %1 IS NOT NULL AND %2 THEN borvik_mark(rowid, %3 IS NOT ?2) "
                                       "ELSE %3 = ?2 END")
                            .arg(due, dueBefore(), flag);
        else if (m_rules.writesNo())
            condition = QStringLiteral("%1 = ?2 AND %2 IS NOT NULL").arg(flag, due);
        else
            condition = QStringLiteral("%1 = ?2").arg(flag);
        QString source = tableName();
        if (!checking && m_indexed) {
            source += QStringLiteral(" INDEXED BY ") + quoted(sweepIndexes(m_rules.table)[0].name);
            condition = QStringLiteral("(%1) AND %2").arg(flaggedOrDue(m_rules.table), condition);
        }
        std::vector<qint64> rowids =
            rowidsOf(connection, QStringLiteral("SELECT rowid FROM %1 WHERE %2").arg(source, condition), flagValues());
        // The index gives them by due date.
        std::sort(rowids.begin(), rowids.end());
        return rowids;
    }

    // The found records become the connection's, shown through the view of the found table.
    void show(Connection& connection, std::vector<qint64> rowids) const
    {
        FoundRecords& found = connection.found();
        found.assign(m_rules.table, std::move(rowids));
        const QString view = quoted(m_rules.found.name);
        const QString sql = QStringLiteral("DROP VIEW IF EXISTS temp.%1; DROP TABLE IF EXISTS temp.%2; %3; %4;")
                                .arg(view, found.keptTableName(), found.createKeptSql(),
                                     found.viewSql(m_rules.found.name, m_rules.found.columns));
        const int rc = sqlite3_exec(connection.handle(), sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            found.clear();
            connection.fail(rc, QString());
        }
    }

    // A record as the messages name it: by its number and its place in the table.
    struct Named {
        QVariant number;
        qint64 place = 0;
    };
    std::optional<Named> named(Connection& connection, qint64 rowid) const
    {
        sqlite3_stmt* statement =
            connection.prepare(QStringLiteral("SELECT %1, (SELECT count(*) FROM %2 WHERE rowid <= ?1) FROM %2 "
                                              "WHERE rowid = ?1")
                                   .arg(quoted(m_rules.table.columns.first()), tableName()));
        sqlite3_bind_int64(statement, 1, rowid);
        std::optional<Named> found;
        if (sqlite3_step(statement) == SQLITE_ROW) {
            found = Named();
            if (const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)))
                found->number = QString::fromUtf8(text, sqlite3_column_bytes(statement, 0));
            found->place = sqlite3_column_int64(statement, 1);
        }
        sqlite3_reset(statement);
        return found;
    }

    QString describe(Connection& connection, const Error& error) const
    {
        const TableDescriptor& table = m_rules.table;
        if (m_report->unreadable) {
            const auto record = named(connection, m_report->unreadable);
            const QString label = record && record->number.isValid()
                                      ? QStringLiteral("编号为“%1”的记录").arg(record->number.toString())
                                      : QStringLiteral("第%1条记录").arg(record ? record->place : 0);
            return QStringLiteral("数据库文件“%1”的表“%2”中，%3的“%4”不是可读的日期：“%5”。")
                .arg(m_control.databaseName(), table.name, label, table.columns[m_rules.dueColumn],
                     m_report->unreadableText);
        }
        // The record being flagged when the save failed, else the first one the pass had to flag.
        const qint64 rowid = m_report->flagging ? m_report->flagging : m_firstToFlag;
        const auto record = rowid ? named(connection, rowid) : std::nullopt;
        if (!record)
            return error.description();
        const QString label = record->number.isValid() ? QStringLiteral("%1为“%2”的记录（第%3条）")
                                                             .arg(table.columns.first(), record->number.toString())
                                                             .arg(record->place)
                                                       : QStringLiteral("第%1条记录").arg(record->place);
        return error.description() + QLatin1Char('\n') +
               QStringLiteral("表“%1”中%2的“%3”不能保存。")
                   .arg(table.name, label, table.columns[m_rules.overdueColumn]);
    }

    DataControl& m_control;
    PassReport* m_report = nullptr; // owned by the connection's functions
    bool m_indexed = false;
    qint64 m_firstToFlag = 0;
};

const PassRules& cdRules()
{
    static const PassRules rules{cdTable(), cd::DueOn, cd::Overdue, NotOverdue::KeepsFlag, overdueCds()};
    return rules;
}

const PassRules& bookRules()
{
    static const PassRules rules{bookTable(), book::DueOn, book::Overdue, NotOverdue::GetsNo, overdueBookNumbers()};
    return rules;
}

TableDescriptor foundView(const TableDescriptor& table, const QString& name, const QStringList& columns)
{
    TableDescriptor found{table.fileName, name, columns, {}, true};
    for (const QString& column : columns)
        found.dateColumns << table.isDate(table.columnIndex(column));
    return found;
}

} // namespace

const TableDescriptor& overdueCds()
{
    static const TableDescriptor table = foundView(cdTable(), QStringLiteral("borvik_overdue_cds"), cdTable().columns);
    return table;
}

const TableDescriptor& overdueBookNumbers()
{
    static const TableDescriptor table =
        foundView(bookTable(), QStringLiteral("borvik_overdue_books"), {bookTable().columns.first()});
    return table;
}

QString sweepIndexSql(const TableDescriptor& table)
{
    // The file keeps each statement without its IF NOT EXISTS, as hasSweepIndexes reads it.
    QString sql;
    for (const SweepIndex& index : sweepIndexes(table))
        sql += QString(index.sql).replace(0, 12, QStringLiteral("CREATE INDEX IF NOT EXISTS")) + QStringLiteral(";\n");
    return sql;
}

bool hasSweepIndexes(Connection& connection, const TableDescriptor& table)
{
    const std::array<SweepIndex, 2> indexes = sweepIndexes(table);
    sqlite3_stmt* statement = connection.prepare(
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND "
                       "((name = ?2 AND sql = ?3) OR (name = ?4 AND sql = ?5))"));
    const QVariantList values{table.name, indexes[0].name, indexes[0].sql, indexes[1].name, indexes[1].sql};
    for (int i = 0; i < values.size(); ++i)
        Connection::bind(statement, i + 1, values[i]);
    const int rc = sqlite3_step(statement);
    const int found = rc == SQLITE_ROW ? sqlite3_column_int(statement, 0) : 0;
    sqlite3_reset(statement);
    if (rc != SQLITE_ROW)
        connection.fail(rc, QString());
    return found == 2;
}

void sweepCds(DataControl& control, const QDateTime& today)
{
    Pass(control, cdRules(), today).run();
}

void sweepBooks(DataControl& control, const QDateTime& today)
{
    Pass(control, bookRules(), today).run();
}

void reflagRenewed(Connection& connection, const QString& schema, const TableDescriptor& table,
                   const QByteArray& rowids, const QDateTime& today)
{
    const FlagRule rule(&table == &bookTable() ? bookRules() : cdRules(), toStorageText(today));
    registerPassFunctions(connection);
    const QString target = schema + QLatin1Char('.') + quoted(table.name);
    const QString renewed = QStringLiteral("rowid IN (SELECT value FROM json_each(?%1))");
    // The flag the loan's last due date earned goes: a CD's "是" would otherwise stay for good.
    connection.run(QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %3").arg(target, rule.overdueColumn(), renewed.arg(1)),
                   {QString::fromUtf8(rowids)});
    QVariantList values = rule.flagValues();
    values << QString::fromUtf8(rowids);
    connection.run(
        QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %4 AND %5")
            .arg(target, rule.overdueColumn(), rule.newFlag(), renewed.arg(values.size()), rule.mustChange()),
        values);
}

} // namespace store
