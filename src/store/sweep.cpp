#include "sweep.h"

#include "connection.h"
#include "datacontrol.h"
#include "dates.h"
#include "query.h"

#include <QStringList>
#include <memory>
#include <optional>
#include <sqlite3.h>

namespace store {

namespace {

// What a pass's statements tell from inside: the first record whose flag must change, the
// record they flag last, and the record whose due date no form reads.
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

// borvik_unreadable(rowid, text): ends the statement over a due date that no form reads.
void unreadableFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    auto* report = static_cast<PassReport*>(sqlite3_user_data(context));
    report->unreadable = sqlite3_value_int64(args[0]);
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[1]));
    report->unreadableText = QString::fromUtf8(text, sqlite3_value_bytes(args[1]));
    sqlite3_result_error(context, "unreadable date", -1);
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
        rc = sqlite3_create_function_v2(db, "borvik_unreadable", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, report,
                                        unreadableFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "borvik_mark", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, report, markFunction,
                                        nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        connection.fail(rc, QString());
    return report;
}

struct PassRules {
    const TableDescriptor& table;
    int dueColumn;
    int overdueColumn;
    bool writesNo;                // a book not overdue gets "否"; a CD keeps its flag
    const TableDescriptor& found; // what the pass keeps afterwards, of the records flagged "是"
    QStringList foundColumns;
};

// Runs a statement with its values bound as ?1, ?2, ... to its end.
void run(Connection& connection, const QString& sql, const QVariantList& values = {})
{
    sqlite3_stmt* statement = connection.prepare(sql);
    for (int i = 0; i < values.size(); ++i)
        Connection::bind(statement, i + 1, values[i]);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE)
        connection.fail(rc, QString());
}

class Pass {
public:
    Pass(DataControl& control, const PassRules& rules, const QDateTime& today)
        : m_control(control), m_rules(rules), m_today(toStorageText(today))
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
            // One read of the table keeps what the pass will have found, as long as every record
            // holds the flag the pass gives it: a start-up on files swept before ends there,
            // having written nothing (a read-only file is fine then). The first record to flag
            // ends that read.
            try {
                keepFound(connection, true);
            } catch (const Error&) {
                if (m_report->firstToChange == 0 || m_report->unreadable != 0)
                    throw;
            }
            m_firstToFlag = m_report->firstToChange;
            if (m_firstToFlag == 0) {
                sqlite3_db_release_memory(connection.handle());
                return;
            }
            Transaction transaction(m_control);
            // Beginning opened the file anew (it had been replaced): these records are not its.
            if (connection.generation() != generation)
                throw Error(Error::Kind::Missing,
                            QStringLiteral("数据库文件“%1”在读出这条记录之后被换掉了，记录没有保存。请再试一次。")
                                .arg(m_control.databaseName()));
            ::store::run(connection,
                         QStringLiteral("UPDATE %1 SET %2 = borvik_flagging(rowid, %3) WHERE %4")
                             .arg(quoted(m_rules.table.name), overdueColumn(), newFlag(), mustChange()),
                         flagValues());
            // Inside the transaction: exactly what the file holds now.
            keepFound(connection, false);
            transaction.commit();
            // The pages the pass read and wrote are of no further use.
            sqlite3_db_release_memory(connection.handle());
        } catch (const Error& error) {
            throw Error(error.kind() == Error::Kind::Engine && m_report->unreadable ? Error::Kind::BadDate
                                                                                    : error.kind(),
                        describe(connection, error) + QLatin1Char('\n') +
                            QStringLiteral("表“%1”中的记录都保持原样。").arg(m_rules.table.name));
        }
    }

private:
    QString dueColumn() const { return quoted(m_rules.table.columns[m_rules.dueColumn]); }
    QString overdueColumn() const { return quoted(m_rules.table.columns[m_rules.overdueColumn]); }

    // The stored due date as the program reads it (Null is not a date here: the records
    // without one are left out first); a text no form reads ends the statement.
    QString dueDate() const
    {
        return QStringLiteral("coalesce(%1(%2), borvik_unreadable(rowid, %2))")
            .arg(QLatin1String(kDateFunction), dueColumn());
    }

    // ?1 today, ?2 "是", ?3 "否".
    QVariantList flagValues() const
    {
        QVariantList values{m_today, kOverdueYes};
        if (m_rules.writesNo)
            values << kOverdueNo;
        return values;
    }

    QString newFlag() const
    {
        if (!m_rules.writesNo)
            return QStringLiteral("?2");
        return QStringLiteral("CASE WHEN %1 < ?1 THEN ?2 ELSE ?3 END").arg(dueDate());
    }

    // The records whose flag must change. Every lent record's due date is read, also where the
    // flag already holds: a date that no form reads stops the start-up wherever it is.
    QString mustChange() const
    {
        if (!m_rules.writesNo)
            return QStringLiteral("%1 IS NOT NULL AND %2 < ?1 AND %3 IS NOT ?2")
                .arg(dueColumn(), dueDate(), overdueColumn());
        return QStringLiteral("%1 IS NOT NULL AND %2 IS NOT %3").arg(dueColumn(), overdueColumn(), newFlag());
    }

    // The records flagged "是" once the pass is done: read from their due dates while the flags
    // are still to be checked, else from the flags.
    QString found(bool checking) const
    {
        if (!checking)
            return m_rules.writesNo ? QStringLiteral("%1 IS NOT NULL AND %2 = ?2").arg(dueColumn(), overdueColumn())
                                    : QStringLiteral("%1 = ?2").arg(overdueColumn());
        if (m_rules.writesNo)
            return QStringLiteral("%1 IS NOT NULL AND CASE WHEN %2 < ?1 THEN borvik_mark(rowid, %3 IS NOT ?2) "
                                  "ELSE NOT borvik_mark(rowid, %3 IS NOT ?3) END")
                .arg(dueColumn(), dueDate(), overdueColumn());
        return QStringLiteral("CASE WHEN %1 IS NOT NULL AND %2 < ?1 THEN borvik_mark(rowid, %3 IS NOT ?2) "
                              "ELSE %3 = ?2 END")
            .arg(dueColumn(), dueDate(), overdueColumn());
    }

    void keepFound(Connection& connection, bool checking) const
    {
        QStringList columns;
        QStringList declared;
        for (const QString& column : m_rules.foundColumns) {
            columns << quoted(column);
            declared << quoted(column) + QLatin1String(" TEXT");
        }
        const QString name = quoted(m_rules.found.name);
        ::store::run(connection, QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(name));
        ::store::run(connection,
                     QStringLiteral("CREATE TEMP TABLE %1 (%2)").arg(name, declared.join(QLatin1String(", "))));
        ::store::run(connection,
                     QStringLiteral("INSERT INTO temp.%1 SELECT %2 FROM main.%3 WHERE %4 ORDER BY rowid")
                         .arg(name, columns.join(QLatin1String(", ")), quoted(m_rules.table.name), found(checking)),
                     flagValues());
    }

    // A record as the messages name it: by its number and its place in the table.
    struct Named {
        QVariant number;
        qint64 place = 0;
    };
    std::optional<Named> named(Connection& connection, qint64 rowid) const
    {
        const QString table = quoted(m_rules.table.name);
        sqlite3_stmt* statement =
            connection.prepare(QStringLiteral("SELECT %1, (SELECT count(*) FROM %2 WHERE rowid <= ?1) FROM %2 "
                                              "WHERE rowid = ?1")
                                   .arg(quoted(m_rules.table.columns.first()), table));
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
    const PassRules& m_rules;
    QString m_today;
    PassReport* m_report = nullptr; // owned by the connection's functions
    qint64 m_firstToFlag = 0;
};

TableDescriptor foundTable(const TableDescriptor& table, const QString& name, const QStringList& columns)
{
    TableDescriptor found{table.fileName, name, columns, {}};
    for (const QString& column : columns)
        found.dateColumns << table.isDate(table.columnIndex(column));
    return found;
}

} // namespace

const TableDescriptor& overdueCds()
{
    static const TableDescriptor table = foundTable(cdTable(), QStringLiteral("borvik_overdue_cds"), cdTable().columns);
    return table;
}

const TableDescriptor& overdueBookNumbers()
{
    static const TableDescriptor table =
        foundTable(bookTable(), QStringLiteral("borvik_overdue_books"), {bookTable().columns.first()});
    return table;
}

void sweepCds(DataControl& control, const QDateTime& today)
{
    static const PassRules rules{cdTable(), cd::DueOn, cd::Overdue, false, overdueCds(), cdTable().columns};
    Pass(control, rules, today).run();
}

void sweepBooks(DataControl& control, const QDateTime& today)
{
    static const PassRules rules{bookTable(), book::DueOn, book::Overdue, true, overdueBookNumbers(), {kBookNumber}};
    Pass(control, rules, today).run();
}

} // namespace store
