// SPDX-License-Identifier: GPL-3.0-or-later

#include "history.h"

#include "attachment.h"
#include "dates.h"
#include "historytables.h"
#include "query.h"
#include "statementvalues.h"
#include "upgrade.h"

#include <QFileInfo>
#include <algorithm>
#include <sqlite3.h>

namespace store {

namespace {

// Reads the lending history of two database files, one for CDs and one for books, as though it
// were one list. The constructor opens both and attaches the book file to the CD connection, so
// the list queries are prepared on m_cd and tell the files apart by schema. The SQL builders give
// both tables the same column names, which lets one UNION ALL statement search and sort across
// them. A loan is known by its id together with its file: keys() lists such pairs in order, read()
// turns some of them into loans, and forEach() hands the rows on one by one.
const char* schemaOf(bool book)
{
    return HistoryStore::schemaOf(book);
}

// A column of borvik_loans as the lists name it.
QString loanColumnSql(int kind, const QString& name)
{
    const auto date = [](const char* column) {
        return QStringLiteral("%1(%2)").arg(QLatin1String(kDateFunction), QLatin1String(column));
    };
    // A constant in each branch, 0 for the CD file and 1 for the book file. It is how a row of the
    // combined list still tells which file it came from.
    if (name == QLatin1String("kind"))
        return QString::number(kind);
    if (name == QLatin1String("member"))
        return QStringLiteral("member_number");
    if (name == QLatin1String("person"))
        return QStringLiteral("member_name");
    if (name == QLatin1String("lent_raw"))
        return QStringLiteral("lent_on");
    if (name == QLatin1String("due_raw"))
        return QStringLiteral("due_on");
    if (name == QLatin1String("lent"))
        return date("lent_on");
    if (name == QLatin1String("due"))
        return date("due_on");
    if (name == QLatin1String("before_raw"))
        return QStringLiteral("due_before");
    if (name == QLatin1String("before"))
        return date("due_before");
    if (name == QLatin1String("returned"))
        return QStringLiteral("returned_at");
    if (name == QLatin1String("gone"))
        return QStringLiteral("deleted_id IS NOT NULL");
    if (name == QLatin1String("undone"))
        return QStringLiteral("undone_at");
    // id, number, title, contact, renewals are the table's own.
    return name;
}

// The columns loanFrom reads, in its order.
const QStringList kRowColumns{
    QStringLiteral("kind"),     QStringLiteral("id"),         QStringLiteral("number"),  QStringLiteral("title"),
    QStringLiteral("member"),   QStringLiteral("person"),     QStringLiteral("contact"), QStringLiteral("lent_raw"),
    QStringLiteral("due_raw"),  QStringLiteral("lent"),       QStringLiteral("due"),     QStringLiteral("returned"),
    QStringLiteral("renewals"), QStringLiteral("before_raw"), QStringLiteral("before"),  QStringLiteral("gone"),
    QStringLiteral("undone"),
};

// Builds the SELECT for one file. The aliases make both branches offer the same names, which the
// ORDER BY of the combined statement needs; the conditions are written with the table's own column
// names instead. For the CD file, the name "member" becomes "member_number AS member".
QString branchSql(bool book, const QStringList& names, const QStringList& conditions)
{
    QStringList columns;
    for (const QString& name : names)
        columns << loanColumnSql(book ? 1 : 0, name) + QLatin1String(" AS ") + name;
    QString sql = QStringLiteral("SELECT %1 FROM %2.%3")
                      .arg(columns.join(QLatin1String(", ")), QLatin1String(schemaOf(book)), history::kLoans);
    if (!conditions.isEmpty())
        sql += QLatin1String(" WHERE ") + conditions.join(QLatin1String(" AND "));
    return sql;
}

// Gives the sort term as an alias from loanColumnSql(), since a compound statement can be ordered
// only by its result columns. A column added here must therefore also be returned by
// sortColumns(), unless it is one that historySql() puts in regardless. NOCASE makes ASCII letters
// equal in either case and leaves other letters as they are.
QString sortSql(HistoryColumn column)
{
    switch (column) {
    case HistoryColumn::Kind:
        return QStringLiteral("kind");
    case HistoryColumn::Number:
        return QStringLiteral("number COLLATE NOCASE");
    case HistoryColumn::Title:
        return QStringLiteral("title COLLATE NOCASE");
    case HistoryColumn::MemberNumber:
        return QStringLiteral("member COLLATE NOCASE");
    case HistoryColumn::MemberName:
        return QStringLiteral("person COLLATE NOCASE");
    case HistoryColumn::Contact:
        return QStringLiteral("contact COLLATE NOCASE");
    // Leaves the switch for the return below it, which also serves a value that no case names.
    case HistoryColumn::LentOn:
        break;
    case HistoryColumn::DueOn:
        return QStringLiteral("due_raw");
    case HistoryColumn::ReturnedAt:
        return QStringLiteral("returned");
    case HistoryColumn::Renewals:
        return QStringLiteral("renewals");
    }
    // The stored text, in the order of the index on it: a stored date sorts as the date.
    return QStringLiteral("lent_raw");
}

// The columns an order reads besides those always in it (lent_raw, id, kind).
QStringList sortColumns(HistoryColumn column)
{
    switch (column) {
    case HistoryColumn::Number:
        return {QStringLiteral("number")};
    case HistoryColumn::Title:
        return {QStringLiteral("title")};
    case HistoryColumn::MemberNumber:
        return {QStringLiteral("member")};
    case HistoryColumn::MemberName:
        return {QStringLiteral("person")};
    case HistoryColumn::Contact:
        return {QStringLiteral("contact")};
    case HistoryColumn::DueOn:
        return {QStringLiteral("due_raw")};
    case HistoryColumn::ReturnedAt:
        return {QStringLiteral("returned")};
    case HistoryColumn::Renewals:
        return {QStringLiteral("renewals")};
    default:
        return {};
    }
}

// Reads by position, so it must change together with kRowColumns. Where two positions are given to
// dateAt(), the first is the stored text and the second the date function's result: for the
// lending date 7 is lent_raw and 9 is lent. The return and undo times have a single column, which
// is passed twice.
HistoryLoan loanFrom(sqlite3_stmt* statement)
{
    HistoryLoan loan;
    loan.key = {sqlite3_column_int64(statement, 1), sqlite3_column_int(statement, 0) == 1};
    loan.number = textAt(statement, 2);
    loan.title = textAt(statement, 3);
    loan.memberNumber = textAt(statement, 4);
    loan.memberName = textAt(statement, 5);
    loan.contact = textAt(statement, 6);
    loan.lentOn = dateAt(statement, 7, 9);
    loan.dueOn = dateAt(statement, 8, 10);
    loan.returnedAt = dateAt(statement, 11, 11);
    loan.renewals = sqlite3_column_int(statement, 12);
    loan.dueBefore = dateAt(statement, 13, 14);
    loan.recordDeleted = sqlite3_column_int(statement, 15) != 0;
    loan.undoneAt = dateAt(statement, 16, 16);
    return loan;
}

// The text condition on a statement's columns, bound as :text.
QString textCondition(const QStringList& columns)
{
    // Two columns give "(instr(lower(number), :text) OR instr(lower(title), :text))". The brackets
    // keep the OR together when branchSql() joins conditions with AND. Only the column is lowered
    // here, so the caller must bind a text already put through foldedText(). A Null column gives
    // Null and so does not match by itself.
    QStringList any;
    for (const QString& column : columns)
        any << QStringLiteral("instr(lower(%1), :text)").arg(column);
    return QLatin1Char('(') + any.join(QLatin1String(" OR ")) + QLatin1Char(')');
}

} // namespace

HistoryStore::HistoryStore(const QString& cdPath, const QString& bookPath, Access access)
    : m_cdPath(cdPath), m_bookPath(bookPath)
{
    // Set on Connection itself before the first open, so that it is in place for both files.
    if (access == Access::ReadOnly)
        Connection::setReadOnly(true);
    m_cd = Connection::open(cdPath, cdTable());
    m_book = Connection::open(bookPath, bookTable());
    for (bool book : {false, true}) {
        Connection& connection = connectionOf(book);
        const TableDescriptor& table = book ? bookTable() : cdTable();
        if (access == Access::ReadWrite) {
            // Adding what the history needs comes before the book file is attached and before any
            // history query is prepared. Read-only access cannot add it, so the rest of the loop
            // only looks for the loans table and refuses the file without it.
            upgradeFile(connection, table);
            continue;
        }
        sqlite3_stmt* statement =
            connection.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1"));
        const Finished done(statement);
        Connection::bind(statement, 1, history::kLoans);
        const int rc = sqlite3_step(statement);
        // count(*) gives one row even when nothing matches, so another result code is a failure
        // and not an absent table.
        if (rc != SQLITE_ROW)
            connection.fail(rc, QString());
        if (sqlite3_column_int(statement, 0) == 0)
            throw Error(Error::Kind::BadSchema,
                        QStringLiteral("数据库文件“%1”中还没有借阅历史：它是以前的 Borvik 生成的，这一版的 Borvik "
                                       "或借阅管理窗口第一次打开它时才加上。")
                            .arg(connection.path()));
    }
    // Comes last, when both files are open and known to have the loans table. From here a
    // statement on m_cd can read the books through this schema name.
    m_books = Attachment::open(m_cd, m_book, schemaOf(true));
}

HistoryStore::~HistoryStore() = default;

// Checks each file before its table, and the attachment after both files, because the combined
// queries need all of these. The first check that fails by throwing ends the sequence.
void HistoryStore::requireFiles()
{
    for (bool book : {false, true}) {
        Connection& connection = connectionOf(book);
        connection.requireFile();
        connection.requireTable(book ? bookTable() : cdTable());
    }
    m_books->require();
}

// Does not return, and the callers count on that: after a failed step they have no other way out,
// and no partly filled result reaches their caller.
void HistoryStore::fail(int code) const
{
    // One statement reads both files: when the book file is at fault, it is named.
    throw m_books->failure(code);
}

// Builds the one statement behind keys() and forEach(), so that both give the same loans in the
// same order for the same selection. It holds named parameters, which bindSelection() must fill
// before the first step.
QString HistoryStore::historySql(const HistorySelection& selection, const QStringList& columns) const
{
    const auto conditions = [&](bool book) {
        QStringList list;
        // An item number belongs to one of the files. With selection.book true, the CD branch gets
        // "WHERE 0" and yields no rows, while the statement keeps its two branches. A member's
        // number is looked for in both files.
        if (selection.only == HistorySelection::Only::Item)
            list << (selection.book == book ? QStringLiteral("number = :number") : QStringLiteral("0"));
        else if (selection.only == HistorySelection::Only::Member)
            list << QStringLiteral("member_number = :member");
        if (!foldedText(selection.text).isEmpty())
            list << textCondition({QStringLiteral("number"), QStringLiteral("title"), QStringLiteral("member_number"),
                                   QStringLiteral("member_name")});
        return list;
    };
    // The columns asked for first, in their order; then those the order reads.
    QStringList names = columns;
    names << QStringLiteral("lent_raw") << QStringLiteral("id") << QStringLiteral("kind")
          << sortColumns(selection.sortColumn);
    // The first of equal names stays, so the columns asked for keep the positions the callers
    // read. For keys() sorted by title the list becomes kind, id, lent_raw, title.
    names.removeDuplicates();
    const QString direction = selection.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    // Empty values go to the end in both directions: sorted by return time, the loans still out
    // follow the returned ones whether ascending or descending.
    QStringList order{sortSql(selection.sortColumn) + direction + QStringLiteral(" NULLS LAST")};
    if (selection.sortColumn != HistoryColumn::LentOn)
        order << QStringLiteral("lent_raw DESC");
    // Ids are unique within one file only, so a CD loan and a book loan may share one. The kind
    // settles that tie and makes the order complete, with the CD loan first.
    order << QStringLiteral("id DESC") << QStringLiteral("kind");
    // A compound statement ordered by its own columns: the engine merges the two branches, each
    // read in the order of an index when there is one (the lending date's, by default).
    return QStringLiteral("%1 UNION ALL %2 ORDER BY %3")
        .arg(branchSql(false, names, conditions(false)), branchSql(true, names, conditions(true)),
             order.join(QLatin1String(", ")));
}

// Binds the three names whether or not the statement holds them, so bindNamed() has to accept a
// name that is absent. The item number is trimmed because it is compared for equality; the member
// number is compared just as given.
void HistoryStore::bindSelection(sqlite3_stmt* statement, const HistorySelection& selection) const
{
    bindNamed(statement, ":text", foldedText(selection.text).toUtf8());
    bindNamed(statement, ":number", selection.number.trimmed().toUtf8());
    bindNamed(statement, ":member", selection.member.toUtf8());
}

// Fetches only what identifies a loan, so a long list can be held cheaply and its details fetched
// through read() as they are needed.
std::vector<HistoryKey> HistoryStore::keys(const HistorySelection& selection)
{
    sqlite3_stmt* statement = m_cd->prepare(historySql(selection, {QStringLiteral("kind"), QStringLiteral("id")}));
    const Finished done(statement);
    bindSelection(statement, selection);
    std::vector<HistoryKey> result;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        result.push_back({sqlite3_column_int64(statement, 1), sqlite3_column_int(statement, 0) == 1});
    // The loop also ends on an error, and without this check a list cut short would pass for the
    // whole.
    if (rc != SQLITE_DONE)
        fail(rc);
    return result;
}

// Gives exactly one loan per key, in the order of the keys, so result[i] belongs to keys[i];
// undoableReturns() pairs its rows by that index. One statement per file is prepared and then used
// again for the keys of that file.
std::vector<HistoryLoan> HistoryStore::read(const HistoryKey* keys, int count)
{
    sqlite3_stmt* cds = m_cd->prepare(branchSql(false, kRowColumns, {QStringLiteral("id = :id")}));
    const Finished cdsDone(cds);
    sqlite3_stmt* books = m_cd->prepare(branchSql(true, kRowColumns, {QStringLiteral("id = :id")}));
    const Finished booksDone(books);
    std::vector<HistoryLoan> result;
    result.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        sqlite3_stmt* statement = keys[i].book ? books : cds;
        // SQLite refuses to bind to a statement that has been stepped and not reset, which is the
        // case from the second key of the same file on.
        sqlite3_reset(statement);
        bindNamed(statement, ":id", keys[i].id);
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            result.push_back(loanFrom(statement));
        } else if (rc == SQLITE_DONE) {
            // A loan that has gone since its key was listed still takes its place, marked as not
            // found; leaving it out would shift the loans after it.
            HistoryLoan gone;
            gone.key = keys[i];
            gone.found = false;
            result.push_back(gone);
        } else {
            fail(rc);
        }
    }
    return result;
}

// Walks the whole selection without gathering it in memory. The same loan object is refilled for
// each row, so a callback must copy whatever it wants to keep after it returns.
void HistoryStore::forEach(const HistorySelection& selection, const std::function<void(const HistoryText&)>& callback)
{
    sqlite3_stmt* statement = m_cd->prepare(historySql(selection, kRowColumns));
    const Finished done(statement);
    bindSelection(statement, selection);
    HistoryText loan;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        loan.book = sqlite3_column_int(statement, 0) == 1;
        loan.number = textViewAt(statement, 2);
        loan.title = textViewAt(statement, 3);
        loan.memberNumber = textViewAt(statement, 4);
        loan.memberName = textViewAt(statement, 5);
        loan.contact = textViewAt(statement, 6);
        // Column 9 is Null when the date function made no date of the stored text. The text in
        // column 7 is then handed on as it stands, with lentIsDate false to say so; the due date
        // does the same with columns 10 and 8.
        loan.lentIsDate = sqlite3_column_type(statement, 9) != SQLITE_NULL;
        loan.lentOn = textViewAt(statement, loan.lentIsDate ? 9 : 7);
        loan.dueIsDate = sqlite3_column_type(statement, 10) != SQLITE_NULL;
        loan.dueOn = textViewAt(statement, loan.dueIsDate ? 10 : 8);
        loan.returnedAt = textViewAt(statement, 11);
        loan.renewals = sqlite3_column_int(statement, 12);
        callback(loan);
    }
    if (rc != SQLITE_DONE)
        fail(rc);
}

// Lists the deleted records that have not been restored. Each file is queried by itself, since the
// two tables have their own columns and cannot share one UNION; the results are then merged by
// time.
std::vector<DeletedRecord> HistoryStore::deleted(const QString& text)
{
    std::vector<DeletedRecord> result;
    for (bool book : {false, true}) {
        const TableDescriptor& table = book ? bookTable() : cdTable();
        QStringList columns;
        for (const QString& column : table.columns)
            columns << quoted(column);
        QString sql = QStringLiteral("SELECT id, deleted_at, %1 FROM %2.%3 WHERE restored_at IS NULL")
                          .arg(columns.join(QLatin1String(", ")), QLatin1String(schemaOf(book)), history::kDeleted);
        // The search covers the first two columns of the table descriptor, so their order there
        // matters.
        if (!foldedText(text).isEmpty())
            sql += QLatin1String(" AND ") + textCondition({columns[0], columns[1]});
        sqlite3_stmt* statement = m_cd->prepare(sql + QStringLiteral(" ORDER BY id DESC"));
        const Finished done(statement);
        bindNamed(statement, ":text", foldedText(text).toUtf8());
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            DeletedRecord record;
            record.book = book;
            record.id = sqlite3_column_int64(statement, 0);
            record.deletedAt = dateAt(statement, 1, 1);
            // The record's own columns start at 2, after id and deleted_at, in the descriptor's
            // order.
            record.values = valuesAt(statement, 2, table.columnCount());
            // Marks which opening of the file the record was read from, so that a later write can
            // tell whether the file was replaced, as writeFile() does.
            record.generation = connectionOf(book).generation();
            result.push_back(std::move(record));
        }
        if (rc != SQLITE_DONE)
            fail(rc);
    }
    // Both files' records by the time they went, the most recent first.
    std::stable_sort(result.begin(), result.end(), [](const DeletedRecord& a, const DeletedRecord& b) {
        // Equal times keep the order of reading: CDs before books, and within a file the higher id
        // first.
        return a.deletedAt.toDateTime() > b.deletedAt.toDateTime();
    });
    return result;
}

// Finds the returns that can still be taken back, newest first. The rowid alone would not prove
// that it is the same record, so its number must match the loan's as well. Of two loans of one
// number returned at the same moment, with ids 12 and 15, only 15 counts as the last. Each match
// is then completed with its full loan through read().
std::vector<UndoableReturn> HistoryStore::undoableReturns(const QString& text, int limit)
{
    std::vector<UndoableReturn> result;
    for (bool book : {false, true}) {
        const TableDescriptor& table = book ? bookTable() : cdTable();
        const QString schema = QLatin1String(schemaOf(book));
        QStringList recordColumns;
        // Both joined tables may have a column of the same name, so the record's columns carry the
        // prefix t.
        for (const QString& column : table.columns)
            recordColumns << QStringLiteral("t.") + quoted(column);
        // The record's last return, and the record not lent since: the same record (its rowid and
        // number), not lent now, and no loan of its number returned later.
        QString sql =
            QStringLiteral("SELECT l.id, t.rowid, %1 FROM %2.%3 AS l JOIN %2.%4 AS t ON t.rowid = l.item WHERE "
                           "l.returned_at IS NOT NULL AND l.deleted_id IS NULL AND %5 IS l.number AND %6 IS NULL AND "
                           "NOT EXISTS (SELECT 1 FROM %2.%3 AS later WHERE later.number = l.number AND "
                           "(later.returned_at > l.returned_at OR later.returned_at = "
                           "l.returned_at AND later.id > l.id))")
                .arg(recordColumns.join(QLatin1String(", ")), schema, history::kLoans, quoted(table.name),
                     recordColumns[0], QStringLiteral("t.") + quoted(kMemberNumber));
        if (!foldedText(text).isEmpty())
            sql += QLatin1String(" AND ") +
                   textCondition({QStringLiteral("l.number"), QStringLiteral("l.title"),
                                  QStringLiteral("l.member_number"), QStringLiteral("l.member_name")});
        // The limit holds per file, which is enough: the newest 20 overall can include at most 20
        // from either. Up to 40 are then sorted together and cut to 20 at the end.
        sqlite3_stmt* statement = m_cd->prepare(sql + QStringLiteral(" ORDER BY l.returned_at DESC LIMIT :limit"));
        const Finished done(statement);
        bindNamed(statement, ":text", foldedText(text).toUtf8());
        bindNamed(statement, ":limit", qint64(limit));
        // Filled in step with found, so that one index serves both lists and the loans read from
        // these keys.
        std::vector<HistoryKey> keys;
        std::vector<UndoableReturn> found;
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            keys.push_back({sqlite3_column_int64(statement, 0), book});
            UndoableReturn undoable;
            undoable.rowid = sqlite3_column_int64(statement, 1);
            undoable.record = valuesAt(statement, 2, table.columnCount());
            found.push_back(std::move(undoable));
        }
        if (rc != SQLITE_DONE)
            fail(rc);
        const std::vector<HistoryLoan> loans = read(keys.data(), int(keys.size()));
        for (size_t i = 0; i < found.size(); ++i) {
            found[i].loan = loans[i];
            found[i].generation = connectionOf(book).generation();
            result.push_back(std::move(found[i]));
        }
    }
    std::stable_sort(result.begin(), result.end(), [](const UndoableReturn& a, const UndoableReturn& b) {
        return a.loan.returnedAt.toDateTime() > b.loan.returnedAt.toDateTime();
    });
    // Cut only after sorting, or the books, which are added last, would be dropped first whatever
    // their times.
    if (result.size() > size_t(limit))
        result.resize(size_t(limit));
    return result;
}

} // namespace store
