// SPDX-License-Identifier: GPL-3.0-or-later
// The report's writes: a deleted record put back, a return undone, closed loans removed. Each is
// one transaction begun as the desk's saves begin theirs (waiting for the lock), which first
// checks that what the operator was shown still holds; the file's triggers record the change as
// they record any other, and the write then sets the history straight (a record put back is no
// new record, an undone return no new loan).

#include "datacontrol.h"
#include "dates.h"
#include "filewrite.h"
#include "history.h"
#include "historytables.h"
#include "statementvalues.h"

#include <sqlite3.h>

namespace store {

namespace {

QString kindName(bool book)
{
    return book ? QStringLiteral("图书") : QStringLiteral("光盘");
}

const TableDescriptor& tableOf(bool book)
{
    return book ? bookTable() : cdTable();
}

using Values = QList<std::pair<const char*, QVariant>>;

// A statement of the connection with its values bound by name.
sqlite3_stmt* prepared(Connection& connection, const QString& sql, const Values& values)
{
    sqlite3_stmt* statement = connection.prepare(sql);
    for (const auto& [name, value] : values) {
        const int index = sqlite3_bind_parameter_index(statement, name);
        if (index > 0)
            Connection::bind(statement, index, value);
    }
    return statement;
}

// A statement run to its end; the rows it changed.
int run(Connection& connection, const QString& sql, const Values& values = {})
{
    sqlite3_stmt* statement = prepared(connection, sql, values);
    const Finished done(statement);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        connection.fail(rc, QString());
    return sqlite3_changes(connection.handle());
}

// The first row of a query: its values (invalid for Null, else text), empty when it has none.
QVariantList firstRow(Connection& connection, const QString& sql, const Values& values)
{
    sqlite3_stmt* statement = prepared(connection, sql, values);
    const Finished done(statement);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE)
        return {};
    if (rc != SQLITE_ROW)
        connection.fail(rc, QString());
    return valuesAt(statement, 0, sqlite3_column_count(statement));
}

qint64 lastId(Connection& connection, const QString& table)
{
    return firstRow(connection, QStringLiteral("SELECT coalesce(max(id), 0) FROM %1").arg(table), {})
        .value(0)
        .toLongLong();
}

Error changed(const QString& text)
{
    return Error(Error::Kind::Changed, text);
}

} // namespace

bool HistoryStore::numberTaken(const DeletedRecord& record)
{
    // The desk's own lookup by number, letter case aside for every letter.
    DataControl lookup(QStringLiteral("restore"));
    lookup.setDatabaseName(pathOf(record.book));
    lookup.setRecordSource(record.book ? Query::oneBook(record.number()) : Query::oneCd(record.number()));
    lookup.refresh();
    return !lookup.isEmpty();
}

void HistoryStore::restore(const DeletedRecord& record, bool evenIfNumberTaken)
{
    Connection& connection = connectionOf(record.book);
    const TableDescriptor& table = tableOf(record.book);
    const QString label = QStringLiteral("%1“%2”").arg(kindName(record.book), record.number());
    const QString file = connection.path();
    writeFile(connection, record.generation, QStringLiteral("%1没有恢复。").arg(label), [&] {
        const QVariantList state =
            firstRow(connection, QStringLiteral("SELECT restored_at FROM %1 WHERE id = :id").arg(history::kDeleted),
                     {{":id", record.id}});
        if (state.isEmpty())
            throw changed(QStringLiteral("它已不在数据库文件“%1”的已删除记录中。请刷新后再看。").arg(file));
        if (state.value(0).isValid())
            throw changed(QStringLiteral("它在显示之后已经恢复了（数据库文件“%1”）。请刷新后再看。").arg(file));
        if (numberTaken(record) && (record.book || !evenIfNumberTaken))
            throw changed(record.book
                              ? QStringLiteral("数据库文件“%1”中已经有编号为“%2”的图书，同一个编号不能有两本图书。")
                                    .arg(file, record.number())
                              : QStringLiteral("数据库文件“%1”中在显示之后有了编号为“%2”的光盘。请刷新后再试。")
                                    .arg(file, record.number()));

        // Back as it was: every value copied from the record kept, none made anew.
        const qint64 loansBefore = lastId(connection, history::kLoans);
        const qint64 addedBefore = lastId(connection, history::kAdded);
        QStringList columns;
        for (const QString& column : table.columns)
            columns << quoted(column);
        run(connection,
            QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 WHERE id = :id")
                .arg(quoted(table.name), columns.join(QLatin1String(", ")), history::kDeleted),
            {{":id", record.id}});
        const qint64 rowid = sqlite3_last_insert_rowid(connection.handle());
        // The loan that ran when it was deleted runs again; the triggers took the record for a
        // new one, lent anew.
        const int reopened = run(connection,
                                 QStringLiteral("UPDATE %1 SET deleted_id = NULL, item = :rowid WHERE deleted_id = :id")
                                     .arg(history::kLoans),
                                 {{":rowid", rowid}, {":id", record.id}});
        if (reopened > 0)
            run(connection, QStringLiteral("DELETE FROM %1 WHERE id > :id").arg(history::kLoans),
                {{":id", loansBefore}});
        run(connection, QStringLiteral("DELETE FROM %1 WHERE id > :id").arg(history::kAdded), {{":id", addedBefore}});
        run(connection,
            QStringLiteral("UPDATE %1 SET restored_at = datetime('now', 'localtime') WHERE id = :id")
                .arg(history::kDeleted),
            {{":id", record.id}});
    });
}

void HistoryStore::undoReturn(const UndoableReturn& undoable)
{
    const bool book = undoable.loan.key.book;
    Connection& connection = connectionOf(book);
    const TableDescriptor& table = tableOf(book);
    const QString label = QStringLiteral("%1“%2”").arg(kindName(book), undoable.loan.number);
    const QString file = connection.path();
    const QString refused = QStringLiteral("它在显示之后有了改动（数据库文件“%1”）。请刷新后再看。").arg(file);
    writeFile(connection, undoable.generation, QStringLiteral("%1的归还没有撤销。").arg(label), [&] {
        // The loan still the record's last return, returned as shown; the record as shown.
        const qint64 id = undoable.loan.key.id;
        const QVariantList loan = firstRow(
            connection,
            QStringLiteral("SELECT returned_at, deleted_id IS NULL, (SELECT count(*) FROM %1 AS later WHERE "
                           "later.number = l.number AND (later.returned_at > l.returned_at OR later.returned_at = "
                           "l.returned_at AND later.id > l.id)) FROM %1 AS l WHERE id = "
                           ":id")
                .arg(history::kLoans),
            {{":id", id}});
        const QString shownReturn =
            undoable.loan.returnedAt.isValid() ? toStorageText(undoable.loan.returnedAt.toDateTime()) : QString();
        if (loan.isEmpty() || loan.value(0).toString() != shownReturn || loan.value(1).toInt() != 1 ||
            loan.value(2).toInt() != 0)
            throw changed(refused);
        QStringList columns;
        for (const QString& column : table.columns)
            columns << quoted(column);
        const QVariantList record = firstRow(connection,
                                             QStringLiteral("SELECT %1 FROM %2 WHERE rowid = :rowid")
                                                 .arg(columns.join(QLatin1String(", ")), quoted(table.name)),
                                             {{":rowid", undoable.rowid}});
        if (record != undoable.record)
            throw changed(refused);

        // The loan's columns as they were before the return; the triggers took that for a lending.
        const qint64 loansBefore = lastId(connection, history::kLoans);
        const auto from = [&](const char* column) {
            return QStringLiteral("(SELECT %1 FROM %2 WHERE id = :id)").arg(QLatin1String(column), history::kLoans);
        };
        run(connection,
            QStringLiteral(
                "UPDATE %1 SET %2 = %3, %4 = %5, %6 = %7, %8 = %9, %10 = %11, %12 = %13 WHERE rowid = :rowid")
                .arg(quoted(table.name), quoted(kMemberNumber), from("member_number"), quoted(kMemberName),
                     from("member_name"), quoted(kContact), from("contact"), quoted(kLentOn), from("lent_on"))
                .arg(quoted(kDueOn), from("due_on"), quoted(kOverdue), from("flag_at_return")),
            {{":id", id}, {":rowid", undoable.rowid}});
        run(connection, QStringLiteral("DELETE FROM %1 WHERE id > :id").arg(history::kLoans), {{":id", loansBefore}});
        run(connection,
            QStringLiteral("UPDATE %1 SET returned_at = NULL, flag_at_return = NULL, undone_at = datetime('now', "
                           "'localtime'), item = :rowid WHERE id = :id")
                .arg(history::kLoans),
            {{":id", id}, {":rowid", undoable.rowid}});
    });
}

PurgeCount HistoryStore::purgeable(const QDate& before)
{
    PurgeCount count;
    for (bool book : {false, true}) {
        sqlite3_stmt* statement =
            m_cd->prepare(QStringLiteral("SELECT count(*) FROM %1.%2 WHERE returned_at IS NOT NULL AND returned_at < "
                                         ":before")
                              .arg(QLatin1String(schemaOf(book)), history::kLoans));
        const Finished done(statement);
        bindNamed(statement, ":before", toStorageText(QDateTime(before, QTime(0, 0))).toUtf8());
        const int rc = sqlite3_step(statement);
        if (rc != SQLITE_ROW)
            fail(rc);
        (book ? count.books : count.cds) = sqlite3_column_int64(statement, 0);
    }
    return count;
}

void HistoryStore::purge(const QDate& before, const PurgeCount& told)
{
    // Both files in one transaction of the CD file's connection, the book file attached to it: the
    // engine commits the two together or neither.
    requireFiles();
    const QString failed = QStringLiteral("借阅历史没有清除。");
    writeFile(*m_cd, m_cd->generation(), failed, [&] {
        const PurgeCount now = purgeable(before);
        if (now != told)
            throw changed(
                QStringLiteral("在显示之后，%1以前归还的借阅记录从 %2 条变成了 %3 条（数据库文件“%4”和“%5”）。"
                               "请再试一次。")
                    .arg(displayDate(before))
                    .arg(told.total())
                    .arg(now.total())
                    .arg(m_cdPath, m_bookPath));
        for (bool book : {false, true})
            run(*m_cd,
                QStringLiteral("DELETE FROM %1.%2 WHERE returned_at IS NOT NULL AND returned_at < :before")
                    .arg(QLatin1String(schemaOf(book)), history::kLoans),
                {{":before", toStorageText(QDateTime(before, QTime(0, 0)))}});
    });
}

} // namespace store
