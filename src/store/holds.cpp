// SPDX-License-Identifier: GPL-3.0-or-later

#include "holds.h"

#include "attachment.h"
#include "datacontrol.h"
#include "dates.h"
#include "filewrite.h"
#include "holdtables.h"
#include "query.h"
#include "statementvalues.h"
#include "upgrade.h"

#include <QHash>
#include <algorithm>
#include <sqlite3.h>

namespace store {

namespace {

const TableDescriptor& tableOf(bool book)
{
    return book ? bookTable() : cdTable();
}

QString kindName(bool book)
{
    return book ? QStringLiteral("图书") : QStringLiteral("光盘");
}

// A Null or text that fromStorageText can't read gives an invalid QDate, which the callers treat
// as "no day". Of a readable value only the day is kept.
QDate dayAt(sqlite3_stmt* statement, int index)
{
    const std::optional<QDateTime> value = fromStorageText(textAt(statement, index));
    return value ? value->date() : QDate();
}

// The columns of a hold the writes compare with what was shown, in Hold::stored's order.
const QString kStoredColumns = QStringLiteral("number, member_number, member_name, contact, placed_on, position, "
                                              "notified_on, lent_at");
// Must equal the number of columns in kStoredColumns. read() takes this many values from its own
// query, storedNow() selects the columns by name, and the two lists are compared whole, so a
// column added to one alone would make every hold look changed.
constexpr int kStoredCount = 8;

// A statement with values bound as ?1, ?2, ...
sqlite3_stmt* prepared(Connection& connection, const QString& sql, const QVariantList& values)
{
    sqlite3_stmt* statement = connection.prepare(sql);
    // The list counts from 0 and the parameters from 1: values[0] goes to ?1.
    for (int i = 0; i < values.size(); ++i)
        Connection::bind(statement, i + 1, values[i]);
    return statement;
}

// Every row of a query, its values invalid for Null, else as text.
QList<QVariantList> rows(Connection& connection, const QString& sql, const QVariantList& values)
{
    sqlite3_stmt* statement = prepared(connection, sql, values);
    const Finished done(statement);
    QList<QVariantList> result;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        result << valuesAt(statement, 0, sqlite3_column_count(statement));
    // The loop ends on anything but a row, so an error halfway throws here instead of passing a
    // cut-off list for the whole.
    if (rc != SQLITE_DONE)
        connection.fail(rc, QString());
    return result;
}

Error changed(const Connection& connection)
{
    return Error(Error::Kind::Changed,
                 QStringLiteral("它在显示之后有了改动（数据库文件“%1”）。请刷新后再看。").arg(connection.path()));
}

// The hold as it is in the file now: its row, empty when it is gone. table: the holds' table of
// its file on the connection (schema and name).
QVariantList storedNow(Connection& connection, const QString& table, qint64 id)
{
    const QList<QVariantList> found =
        rows(connection, QStringLiteral("SELECT %1 FROM %2 WHERE id = ?1").arg(kStoredColumns, table), {id});
    // value(0) of an empty result is an empty list, which never equals the eight values read()
    // keeps. A hold deleted meanwhile is therefore refused like a changed one.
    return found.value(0);
}

// Compares every stored column, position included, so a hold that only moved in its queue counts
// as changed too. Call it inside the write, before the first statement that alters the row.
void requireUnchanged(Connection& connection, const Hold& hold, const QString& table = holds::kHolds)
{
    if (storedNow(connection, table, hold.key.id) != hold.stored)
        throw changed(connection);
}

// The waiting holds of a number, in queue order.
QList<qint64> queueOf(Connection& connection, const QString& number)
{
    // NOCASE folds the letters A to Z only, so "ab1" and "AB1" share one queue. Holds with equal
    // positions fall back to the order of their ids, which keeps the result the same from call to
    // call.
    QList<qint64> ids;
    for (const QVariantList& row :
         rows(connection,
              QStringLiteral("SELECT id FROM %1 WHERE %2 AND number = ?1 COLLATE NOCASE ORDER BY position, id")
                  .arg(holds::kHolds, holds::waitingCondition()),
              {number}))
        ids << row.value(0).toLongLong();
    return ids;
}

// Gives the queue's holds the places 1, 2, ... in the order given.
void renumber(Connection& connection, const QList<qint64>& queue)
{
    // Positions 1, 3, 4 become 1, 2, 3: the first row is left alone and the other two are written.
    // IS NOT, unlike <>, also matches a Null position, so such a row gets its place as well.
    for (int i = 0; i < queue.size(); ++i)
        connection.run(
            QStringLiteral("UPDATE %1 SET position = ?1 WHERE id = ?2 AND position IS NOT ?1").arg(holds::kHolds),
            {i + 1, queue[i]});
}

// The holds of one file with their items, in the list's order; with ?1, those of one member.
QString listSql(const TableDescriptor& table, bool oneMember)
{
    // The waiting condition is part of the partition, so the waiting holds of a number are
    // numbered and counted apart from its ended ones. Without it, two ended holds would push the
    // first waiting one towards place 3.
    const QString queue = QStringLiteral("PARTITION BY number COLLATE NOCASE, %1").arg(holds::waitingCondition());
    // Result columns, which read() takes by index: 0 id, 1 to 8 those of kStoredColumns, 9 place,
    // 10 queue length, 11 title, 12 to 14 the record's member number, name and due date, 15 the
    // due date through kDateFunction, 16 whether a record was found. The member filter stands
    // outside the inner query, so someone third of five still reads 3 of 5. Joining on the lowest
    // matching rowid gives one row per hold even when several records share the number.
    return QStringLiteral("SELECT h.id, %1, h.place, h.queue, r.%2, r.%3, r.%4, r.%5, %6(r.%5), r.rowid IS NOT NULL "
                          "FROM (SELECT *, (SELECT rowid FROM %7 WHERE %8 = %9.number COLLATE NOCASE ORDER BY rowid "
                          "LIMIT 1) AS item, CASE WHEN %10 THEN row_number() OVER (%11 ORDER BY position, id) END AS "
                          "place, CASE WHEN %10 THEN count(*) OVER (%11) END AS queue FROM %9) AS h LEFT JOIN %7 AS r "
                          "ON r.rowid = h.item %12 ORDER BY h.number COLLATE NOCASE, h.lent_at IS NOT NULL, "
                          "h.place, h.lent_at, h.id")
        .arg(QStringLiteral("h.number, h.member_number, h.member_name, h.contact, h.placed_on, h.position, "
                            "h.notified_on, h.lent_at"),
             quoted(table.columns[1]), quoted(kMemberNumber), quoted(kMemberName), quoted(kDueOn),
             QLatin1String(kDateFunction), quoted(table.name), quoted(table.columns[0]), holds::kHolds)
        .arg(holds::waitingCondition(), queue, oneMember ? QStringLiteral("WHERE h.member_number = ?1") : QString());
}

// The order of the tests decides. An ended hold is Lent whatever became of its item, and an item
// out on loan hides an earlier notification. Place 1 makes a hold Ready only when the item is
// there, not lent, and nobody was notified for this hold.
HoldState stateOf(const Hold& hold, bool found, bool lent)
{
    if (!hold.waiting())
        return HoldState::Lent;
    if (!found)
        return HoldState::NoItem;
    if (lent)
        return HoldState::OnLoan;
    if (hold.notifiedOn.isValid())
        return HoldState::Notified;
    return hold.place == 1 ? HoldState::Ready : HoldState::Waiting;
}

} // namespace

QString holdLabel(const Hold& hold)
{
    const QString member = hold.memberName.isEmpty()
                               ? QStringLiteral("会员“%1”").arg(hold.memberNumber)
                               : QStringLiteral("会员“%1”（%2）").arg(hold.memberNumber, hold.memberName);
    return QStringLiteral("%1对%2“%3”的预约").arg(member, kindName(hold.key.book), hold.number);
}

HoldStore::HoldStore(const QString& cdPath, const QString& bookPath, Access access)
    : m_cdPath(cdPath), m_bookPath(bookPath)
{
    // The setting is static, not one connection's, and is made before the two opens below.
    if (access == Access::ReadOnly)
        Connection::setReadOnly(true);
    m_cd = Connection::open(cdPath, cdTable());
    m_book = Connection::open(bookPath, bookTable());
    if (access == Access::ReadWrite) {
        // Only a writable store upgrades its files; a read-only one takes them as they are, which
        // is why the reads ask hasTable() first.
        upgradeFile(*m_cd, cdTable());
        upgradeFile(*m_book, bookTable());
    }
    // The book file is attached to the CD file's connection, so that markNotified() can write to
    // both in one transaction.
    m_books = Attachment::open(m_cd, m_book, "borvik_hold_books");
}

HoldStore::~HoldStore() = default;

const QString& HoldStore::pathOf(bool book) const
{
    return book ? m_bookPath : m_cdPath;
}

void HoldStore::requireFiles()
{
    for (bool book : {false, true}) {
        Connection& connection = connectionOf(book);
        connection.requireFile();
        connection.requireTable(tableOf(book));
    }
}

// Asked of the file at each call and not remembered, so the answer follows the file as it is now.
bool HoldStore::hasTable(bool book) const
{
    return !rows(connectionOf(book), QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1"),
                 {holds::kHolds})
                .isEmpty();
}

std::vector<Hold> HoldStore::read(bool book, const QString& memberNumber)
{
    Connection& connection = connectionOf(book);
    std::vector<Hold> result;
    // A file made before that could only be read has no holds yet.
    if (!hasTable(book))
        return result;
    // Null means every member, while an empty string that isn't Null filters for an empty member
    // number. Callers must keep the two apart.
    const bool oneMember = !memberNumber.isNull();
    sqlite3_stmt* statement = prepared(connection, listSql(tableOf(book), oneMember),
                                       oneMember ? QVariantList{memberNumber} : QVariantList{});
    const Finished done(statement);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        Hold hold;
        hold.key = {sqlite3_column_int64(statement, 0), book};
        // Kept as raw values, not the parsed fields below, so that the later comparison sees
        // exactly what the file held.
        hold.stored = valuesAt(statement, 1, kStoredCount);
        hold.generation = connection.generation();
        hold.number = textAt(statement, 1);
        hold.memberNumber = textAt(statement, 2);
        hold.memberName = textAt(statement, 3);
        hold.contact = textAt(statement, 4);
        hold.placedOn = dayAt(statement, 5);
        hold.notifiedOn = dayAt(statement, 7);
        // Taken from the column's being Null or not, not from the parsed time: a lent_at that
        // can't be read still ends the hold.
        hold.ended = sqlite3_column_type(statement, 8) != SQLITE_NULL;
        if (const auto lent = fromStorageText(textAt(statement, 8)))
            hold.lentAt = *lent;
        // Place and queue length are Null for a hold that isn't waiting and read as 0 here; real
        // places begin at 1.
        hold.place = sqlite3_column_int(statement, 9);
        hold.queueLength = sqlite3_column_int(statement, 10);
        const bool found = sqlite3_column_int(statement, 16) != 0;
        if (found)
            hold.title = textAt(statement, 11);
        // A record is lent when its member number isn't Null, so even an empty text counts. With
        // no record joined the column is Null, and the hold is not lent.
        const bool lent = sqlite3_column_type(statement, 12) != SQLITE_NULL;
        if (lent)
            hold.dueOn = dateAt(statement, 14, 15);
        // Comes after the fields above because stateOf() reads the place and the notification day
        // from the hold.
        hold.state = stateOf(hold, found, lent);
        result.push_back(std::move(hold));
    }
    if (rc != SQLITE_DONE)
        connection.fail(rc, QString());
    return result;
}

std::vector<Hold> HoldStore::holds()
{
    std::vector<Hold> result = read(false, QString());
    std::vector<Hold> books = read(true, QString());
    result.insert(result.end(), std::make_move_iterator(books.begin()), std::make_move_iterator(books.end()));
    return result;
}

std::vector<Hold> HoldStore::holdsOf(const QString& memberNumber)
{
    // A Null number would make read() return everybody's holds. The empty literal isn't Null, so
    // it keeps the filter on.
    const QString number = memberNumber.isNull() ? QStringLiteral("") : memberNumber;
    std::vector<Hold> result = read(false, number);
    std::vector<Hold> books = read(true, number);
    result.insert(result.end(), std::make_move_iterator(books.begin()), std::make_move_iterator(books.end()));
    return result;
}

// A blank or unknown number is no error here: the result comes back with found unset, and add()
// turns that into its refusal.
HoldItem HoldStore::item(bool book, const QString& number)
{
    HoldItem item;
    const QString trimmed = number.trimmed();
    if (trimmed.isEmpty())
        return item;
    // The desk's own lookup by number: the first record of it in the table's order.
    DataControl lookup(QStringLiteral("hold"));
    lookup.setDatabaseName(pathOf(book));
    lookup.setRecordSource(book ? Query::oneBook(trimmed) : Query::oneCd(trimmed));
    lookup.refresh();
    if (lookup.isEmpty())
        return item;
    item.found = true;
    item.number = lookup.field(0).toString();
    item.title = lookup.field(1).toString();
    item.lent = lookup.field(kMemberNumber).isValid();
    item.memberNumber = lookup.field(kMemberNumber).toString();
    item.memberName = lookup.field(kMemberName).toString();
    item.dueOn = lookup.field(kDueOn);
    // Counts by the number as the record spells it, not as it was typed. Without the holds' table
    // the count stays at its initial value.
    if (hasTable(book))
        item.waiting = int(queueOf(connectionOf(book), item.number).size());
    return item;
}

Hold HoldStore::add(const NewHold& hold, const QDate& today)
{
    Connection& connection = connectionOf(hold.book);
    Hold made;
    made.key.book = hold.book;
    made.number = hold.number.trimmed();
    made.memberNumber = hold.memberNumber.trimmed();
    made.memberName = hold.memberName.trimmed();
    made.contact = hold.contact.trimmed();
    const QString kind = kindName(hold.book);
    // No generation is passed, since a new hold rests on nothing shown earlier. The label is built
    // before the body runs, so a failure names the number as it was typed.
    writeFile(connection, std::nullopt, holdLabel(made) + QStringLiteral("没有保存。"), [&] {
        if (made.memberNumber.isEmpty())
            throw Error(Error::Kind::Changed, QStringLiteral("预约要写上会员号。"));
        const HoldItem found = item(hold.book, made.number);
        if (!found.found)
            throw Error(
                Error::Kind::Changed,
                QStringLiteral("数据库文件“%1”中没有编号为“%2”的%3。").arg(connection.path(), made.number, kind));
        // From here on the record's own spelling is used, and it is what gets stored.
        made.number = found.number;
        // Only a loan to the same member is refused; an item lent to somebody else can be held.
        // The member numbers are compared exactly, letter case included.
        if (found.lent && found.memberNumber == made.memberNumber)
            throw Error(
                Error::Kind::Changed,
                QStringLiteral("%1“%2”现在就借给了会员“%3”，不必预约。").arg(kind, found.number, made.memberNumber));
        // Read before the insert, so it holds only those already waiting. It serves the message's
        // place, the renumbering and the new position.
        const QList<qint64> queue = queueOf(connection, found.number);
        const QList<QVariantList> already =
            rows(connection,
                 QStringLiteral("SELECT id FROM %1 WHERE %2 AND number = ?1 COLLATE NOCASE AND member_number = ?2")
                     .arg(holds::kHolds, holds::waitingCondition()),
                 {found.number, made.memberNumber});
        // The place is counted from the queue, not read from position: with ids 4, 9, 12 waiting
        // and 9 the member's own, indexOf gives 1 and the message says 2.
        if (!already.isEmpty())
            throw Error(Error::Kind::Changed, QStringLiteral("会员“%1”已经在预约%2“%3”了（排在第%4位）。")
                                                  .arg(made.memberNumber, kind, found.number)
                                                  .arg(queue.indexOf(already.first().value(0).toLongLong()) + 1));
        // Closes gaps first, so that size + 1 is surely last. Positions 1, 3, 7 become 1, 2, 3 and
        // the new hold gets 4; left as they were, 4 would put it ahead of the one at 7.
        renumber(connection, queue);
        connection.run(
            QStringLiteral("INSERT INTO %1 (number, member_number, member_name, contact, placed_on, position) VALUES "
                           "(?1, ?2, ?3, ?4, ?5, ?6)")
                .arg(holds::kHolds),
            {found.number, made.memberNumber, made.memberName, made.contact,
             toStorageText(QDateTime(today, QTime(0, 0))), int(queue.size()) + 1});
        // Must follow the insert directly: another insert on this connection would replace the
        // value.
        made.key.id = sqlite3_last_insert_rowid(connection.handle());
    });
    // Read back for what only the file's list gives: the stored values, generation, place and
    // state. If the hold isn't found any more, the caller gets the entered values and the key
    // alone.
    for (const Hold& fresh : read(made.key.book, made.memberNumber))
        if (fresh.key == made.key)
            return fresh;
    return made;
}

void HoldStore::remove(const Hold& hold)
{
    Connection& connection = connectionOf(hold.key.book);
    writeFile(connection, hold.generation, holdLabel(hold) + QStringLiteral("没有删除。"), [&] {
        requireUnchanged(connection, hold);
        connection.run(QStringLiteral("DELETE FROM %1 WHERE id = ?1").arg(holds::kHolds), {hold.key.id});
        // An ended hold has no place in the queue, so its removal leaves no gap. After a waiting
        // one goes, those behind it move up: of 1, 2, 3 without the second, 3 becomes 2.
        if (hold.waiting())
            renumber(connection, queueOf(connection, hold.number));
    });
}

void HoldStore::swapPlaces(const Hold& hold, const Hold& neighbour)
{
    Connection& connection = connectionOf(hold.key.book);
    writeFile(connection, hold.generation, holdLabel(hold) + QStringLiteral("的次序没有改变。"), [&] {
        // writeFile is given only the first hold's generation, so the neighbour's has to be
        // matched here. Ids from different files or generations must not meet in one queue.
        if (neighbour.key.book != hold.key.book || neighbour.generation != hold.generation)
            throw changed(connection);
        requireUnchanged(connection, hold);
        requireUnchanged(connection, neighbour);
        // The queue is that of the first hold's number; a neighbour holding another number isn't
        // in it, gets index -1 and is refused below.
        QList<qint64> queue = queueOf(connection, hold.number);
        const qsizetype at = queue.indexOf(hold.key.id);
        const qsizetype other = queue.indexOf(neighbour.key.id);
        // Both wait for the item, next to each other.
        if (at < 0 || other < 0 || std::abs(at - other) != 1)
            throw changed(connection);
        queue.swapItemsAt(at, other);
        // Rewrites the whole queue instead of exchanging two positions, so ties and gaps go too:
        // ids 5, 8, 11 at 1, 2, 4 with the last two swapped end as 5, 11, 8 at 1, 2, 3.
        renumber(connection, queue);
    });
}

// All the holds are marked or none: one that has changed throws out of the transaction, and the
// failure text names them all.
void HoldStore::markNotified(const std::vector<Hold>& holds, const QDate& today)
{
    if (holds.empty())
        return;
    QStringList labels;
    for (const Hold& hold : holds)
        labels << holdLabel(hold);
    const QString failed =
        labels.join(QStringLiteral("、")) +
        (labels.size() == 1 ? QStringLiteral("没有标记为已通知。") : QStringLiteral("都没有标记为已通知。"));
    // Both files in one transaction of the CD file's connection, the book file attached to it.
    m_books->transaction(failed, [&] {
        for (const Hold& hold : holds) {
            // The holds' table has the same name in both files, so on the shared connection the
            // schema must say which is meant: main is the CD file, the attachment's schema the
            // book file.
            const QString table =
                (hold.key.book ? m_books->schema() : QStringLiteral("main")) + QLatin1Char('.') + holds::kHolds;
            // The file's own connection serves only for its generation and its path in messages;
            // the reads and writes below go through the CD file's connection, inside the
            // transaction.
            Connection& file = connectionOf(hold.key.book);
            if (hold.generation != file.generation())
                throw Error(Error::Kind::Changed,
                            QStringLiteral("数据库文件“%1”在显示之后被换掉了。请刷新后再试。").arg(file.path()));
            try {
                if (storedNow(*m_cd, table, hold.key.id) != hold.stored || !hold.waiting())
                    throw changed(file);
            } catch (const Error& error) {
                // With a single hold the failure text already says which one it is. With several,
                // the error is thrown again under the same kind with the label of the hold that
                // stopped it in front.
                if (holds.size() == 1)
                    throw;
                throw Error(error.kind(), holdLabel(hold) + QStringLiteral("：") + error.description());
            }
            m_cd->run(QStringLiteral("UPDATE %1 SET notified_on = ?1 WHERE id = ?2").arg(table),
                      {toStorageText(QDateTime(today, QTime(0, 0))), hold.key.id});
        }
        return true;
    });
}

} // namespace store
