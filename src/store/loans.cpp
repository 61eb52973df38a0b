// SPDX-License-Identifier: GPL-3.0-or-later

#include "loans.h"

#include "attachment.h"
#include "dates.h"
#include "loanlists.h"
#include "query.h"
#include "statementvalues.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace store {

namespace {

// The schema name of the book file on the CD file's connection.
constexpr const char* kBookSchema = "borvik_books";

// A loan column of one table as the report names it.
QString columnSql(const TableDescriptor& table, int kind, const QString& name)
{
    // The date function gives the stored form, or Null for a text it cannot read; the _raw columns
    // keep the stored text for that case.
    const auto date = [](const QString& column) {
        return QStringLiteral("%1(%2)").arg(QLatin1String(kDateFunction), quoted(column));
    };
    if (name == QLatin1String("kind"))
        return QString::number(kind);
    if (name == QLatin1String("id"))
        return QStringLiteral("rowid");
    // Number and title are taken by position: each table descriptor must list them as its first
    // two columns.
    if (name == QLatin1String("number"))
        return quoted(table.columns[0]);
    if (name == QLatin1String("title"))
        return quoted(table.columns[1]);
    if (name == QLatin1String("member"))
        return quoted(kMemberNumber);
    if (name == QLatin1String("person"))
        return quoted(kMemberName);
    if (name == QLatin1String("contact"))
        return quoted(kContact);
    if (name == QLatin1String("lent_raw"))
        return quoted(kLentOn);
    if (name == QLatin1String("due_raw"))
        return quoted(kDueOn);
    if (name == QLatin1String("lent"))
        return date(kLentOn);
    if (name == QLatin1String("due"))
        return date(kDueOn);
    // 1 or 0 for the row. LoanReader::read needs it, because it fetches by rowid and may meet an
    // item returned in the meantime.
    if (name == QLatin1String("on_loan"))
        return quoted(kMemberNumber) + QLatin1String(" IS NOT NULL");
    // Whole calendar days from the due date to today when it lies before the start of today;
    // Null otherwise (due today or later, or no date).
    Q_ASSERT(name == QLatin1String("days"));
    // A due date of 2024-03-01 gives 3 when today is 2024-03-04. Only its first ten characters are
    // counted from, so a time of day cannot leave a fraction; the comparison with :today works as
    // text because both sides have the same fixed form.
    return QStringLiteral("CASE WHEN %1 < :today THEN CAST(julianday(:day) - julianday(substr(%1, 1, 10)) AS INTEGER) "
                          "END")
        .arg(date(kDueOn));
}

// The loans of one table: the named columns, where the conditions hold. Only the columns a
// statement uses are read: the engine computes every column of each branch of a union.
QString branchSql(const TableDescriptor& table, const char* schema, int kind, const QStringList& names,
                  const QStringList& conditions)
{
    QStringList columns;
    // Both tables' columns get the same names here, so the outer query and its ORDER BY can treat
    // the union as one table.
    for (const QString& name : names)
        columns << columnSql(table, kind, name) + QLatin1String(" AS ") + name;
    QString sql = QStringLiteral("SELECT %1 FROM %2.%3")
                      .arg(columns.join(QLatin1String(", ")), QLatin1String(schema), quoted(table.name));
    if (!conditions.isEmpty())
        sql += QLatin1String(" WHERE ") + conditions.join(QLatin1String(" AND "));
    return sql;
}

// The condition of an overdue loan, for a table's branch.
QString overdueCondition()
{
    // :today is midnight, so a loan due today is not below it. A due date that is Null or
    // unreadable makes the condition Null, and the row is left out.
    return QStringLiteral("%1(%2) < :today").arg(QLatin1String(kDateFunction), quoted(kDueOn));
}

// The columns loanFrom reads, in its order.
const QStringList kLoanColumns{
    QStringLiteral("kind"),    QStringLiteral("id"),     QStringLiteral("number"),  QStringLiteral("title"),
    QStringLiteral("member"),  QStringLiteral("person"), QStringLiteral("contact"), QStringLiteral("lent_raw"),
    QStringLiteral("due_raw"), QStringLiteral("lent"),   QStringLiteral("due"),     QStringLiteral("days"),
    QStringLiteral("on_loan"),
};

// The columns an order reads besides the ones always in it (days, kind, number, id).
QStringList sortColumns(LoanColumn sortColumn)
{
    // The ORDER BY stands outside the union and sees only what the branches select, so a sort
    // column missing here would make the statement fail to prepare.
    switch (sortColumn) {
    case LoanColumn::Title:
        return {QStringLiteral("title")};
    case LoanColumn::MemberNumber:
        return {QStringLiteral("member")};
    case LoanColumn::MemberName:
        return {QStringLiteral("person")};
    case LoanColumn::Contact:
        return {QStringLiteral("contact")};
    case LoanColumn::LentOn:
        return {QStringLiteral("lent"), QStringLiteral("lent_raw")};
    case LoanColumn::DueOn:
        return {QStringLiteral("due"), QStringLiteral("due_raw")};
    // Kind, number and days overdue need nothing more: loanSql adds them to each ordered list.
    default:
        return {};
    }
}

QString sortSql(LoanColumn sortColumn)
{
    switch (sortColumn) {
    case LoanColumn::Kind:
        return QStringLiteral("kind");
    case LoanColumn::Number:
        return QStringLiteral("number COLLATE NOCASE");
    case LoanColumn::Title:
        return QStringLiteral("title COLLATE NOCASE");
    case LoanColumn::MemberNumber:
        return QStringLiteral("member COLLATE NOCASE");
    case LoanColumn::MemberName:
        return QStringLiteral("person COLLATE NOCASE");
    case LoanColumn::Contact:
        return QStringLiteral("contact COLLATE NOCASE");
    case LoanColumn::LentOn:
        // A date as a date; a stored text that is no date after every date.
        return QStringLiteral("lent %1, lent_raw");
    // The %1 marks a key of two parts; orderSql puts the direction after each of them.
    case LoanColumn::DueOn:
        return QStringLiteral("due %1, due_raw");
    case LoanColumn::DaysOverdue:
        break;
    }
    // Also the order for days overdue, whose case leaves the switch to arrive here.
    return QStringLiteral("days");
}

QString orderSql(const QString& key, bool descending)
{
    // Empty cells last in either direction, as a spreadsheet sorts them.
    const QString direction = descending ? QStringLiteral("DESC NULLS LAST") : QStringLiteral("ASC NULLS LAST");
    // Without this the direction would reach only the last part. "due %1, due_raw" descending
    // becomes "due DESC NULLS LAST, due_raw DESC NULLS LAST": real dates first, then texts that
    // are no date, then empty cells.
    if (key.contains(QLatin1String("%1")))
        return key.arg(direction) + QLatin1Char(' ') + direction;
    return key + QLatin1Char(' ') + direction;
}

QByteArray jsonArray(sqlite3_stmt* statement, int index)
{
    QByteArray array("[");
    // group_concat gives Null when the member has no loan of that kind, and the array is then
    // "[]", still valid JSON.
    if (sqlite3_column_type(statement, index) != SQLITE_NULL)
        array.append(reinterpret_cast<const char*>(sqlite3_column_text(statement, index)),
                     sqlite3_column_bytes(statement, index));
    array.append(']');
    return array;
}

// A save the desk could not finish (the program stopped in the middle of it) leaves its journal
// beside the file, and the file is to be put back as it was before it is read. Only a
// connection that may write can do that: to one that only reads, the engine says the file is
// read-only, which would send the operator looking for the wrong fault.
Error unfinishedSave(const Error& error, const QString& path)
{
    const QString journal = path + QStringLiteral("-journal");
    // Both signs are needed: the engine's read-only error and a journal beside the file. Any other
    // error passes on unchanged.
    if (error.kind() != Error::Kind::ReadOnly || !QFileInfo::exists(journal))
        return error;
    return Error(Error::Kind::ReadOnly,
                 QStringLiteral("数据库文件“%1”有一次保存没有做完（程序在保存时中断了，旁边留下了“%2”）。报表只读取"
                                "文件，不能把它恢复原样：请先启动一次 Borvik，再打开报表。")
                     .arg(path, journal));
}

// Runs a step that reads the file at path, a failure said as unfinishedSave says it.
template <typename Step> auto reading(const QString& path, Step step)
{
    // Hands back what the step returns. Only the store's Error is caught; other exceptions go
    // through untouched.
    try {
        return step();
    } catch (const Error& error) {
        throw unfinishedSave(error, path);
    }
}

} // namespace

LoanReader::LoanReader(const QString& cdPath, const QString& bookPath, Access access)
    : m_cdPath(cdPath), m_bookPath(bookPath)
{
    // A static setting and not one of a single connection, so it has to be made before the two
    // opens below.
    if (access == Access::ReadOnly)
        Connection::setReadOnly(true);
    // Each file is opened under its own path, so that a failure looks for the journal beside the
    // right file.
    m_cd = reading(cdPath, [&] { return Connection::open(cdPath, cdTable()); });
    m_book = reading(bookPath, [&] { return Connection::open(bookPath, bookTable()); });
    // Asks the engine itself how the file was opened: 1 means read-only, 0 writable and -1 an
    // unknown schema, and the last two are both refused.
    for (const Connection* connection : {m_cd.get(), m_book.get()})
        if (access == Access::ReadOnly && sqlite3_db_readonly(connection->handle(), "main") != 1)
            throw Error(Error::Kind::Engine,
                        QStringLiteral("数据库文件“%1”没有以只读方式打开，报表不读它。").arg(connection->path()));
    // Taken once here, and used for the lists and the statements alike, so a reader kept open past
    // midnight goes on counting from the same day.
    m_today = QDate::currentDate();
    // Comes last because it joins the two connections opened above; from then on the statements
    // run on the CD file's connection and reach the books through kBookSchema.
    m_books = Attachment::open(m_cd, m_book, kBookSchema);
}

LoanReader::~LoanReader() = default;

// Checks each file and its table under its own path, then the attachment, which rests on both
// connections. The first failure throws, so the later checks can count on the earlier ones.
void LoanReader::requireFiles()
{
    reading(m_cdPath, [&] {
        m_cd->requireFile();
        m_cd->requireTable(cdTable());
        return 0;
    });
    reading(m_bookPath, [&] {
        m_book->requireFile();
        m_book->requireTable(bookTable());
        return 0;
    });
    m_books->require();
}

// Never returns normally. The loops that call it after a step rely on that and have no handling of
// their own behind it.
void LoanReader::fail(int code) const
{
    // One statement reads both files: when the book file is at fault, it is named.
    QString path;
    // The call also fills in the path of the file at fault, which the next line needs to look for
    // that file's journal.
    const Error error = m_books->failure(code, &path);
    throw unfinishedSave(error, path);
}

// Builds the text only; the values are bound later by name. With Match::Loans the result is
// ordered, with Match::Members it has no order and serves as a subquery for members().
QString LoanReader::loanSql(const LoanSelection& selection, const QStringList& columns, Match match) const
{
    const QString text = foldedText(selection.text);
    // Made once per table, since the number and title columns differ and each table has its own
    // parameter for the listed rows.
    const auto conditions = [&](const TableDescriptor& table, const char* rows) {
        QStringList list{quoted(kMemberNumber) + QLatin1String(" IS NOT NULL")};
        if (selection.overdueOnly)
            list << overdueCondition();
        // The rows arrive as a JSON array in one parameter, so the statement's text is the same
        // for any number of them; an empty array selects nothing.
        if (selection.onlyRows)
            list << QStringLiteral("rowid IN (SELECT value FROM json_each(%1))").arg(QLatin1String(rows));
        if (!text.isEmpty()) {
            // A search among members looks at number and name only; a search among loans also at
            // the item's number and title.
            QStringList names{kMemberNumber, kMemberName};
            if (match == Match::Loans)
                names << table.columns[0] << table.columns[1];
            QStringList any;
            // instr looks for the text literally, so a % or _ typed by the operator is no wildcard
            // as it would be with LIKE.
            for (const QString& name : names)
                any << QStringLiteral("instr(lower(%1), :text)").arg(quoted(name));
            // The brackets hold the ORs together; without them AND would bind tighter, and the
            // first conditions would apply to the first name only.
            list << QLatin1Char('(') + any.join(QLatin1String(" OR ")) + QLatin1Char(')');
        }
        return list;
    };
    QStringList names = columns;
    if (match == Match::Loans)
        names << QStringLiteral("days") << QStringLiteral("kind") << QStringLiteral("number") << QStringLiteral("id")
              << sortColumns(selection.sortColumn);
    // keys() asks for kind and id, which were just added again for the order; a name given twice
    // in a branch would be ambiguous outside.
    names.removeDuplicates();
    // The outer list has only the columns asked for. Those added for sorting stay inside, so the
    // callers' column indexes do not shift with the order chosen.
    QString sql = QStringLiteral("SELECT %1 FROM (%2 UNION ALL %3)")
                      .arg(columns.join(QLatin1String(", ")),
                           branchSql(cdTable(), "main", 0, names, conditions(cdTable(), ":cds")),
                           branchSql(bookTable(), kBookSchema, 1, names, conditions(bookTable(), ":books")));
    if (match == Match::Members)
        return sql;
    QStringList order{orderSql(sortSql(selection.sortColumn), selection.descending)};
    // Ties fall back to days overdue, kind and number, skipping the one that is already the main
    // key.
    if (selection.sortColumn != LoanColumn::DaysOverdue)
        order << QStringLiteral("days DESC NULLS LAST");
    if (selection.sortColumn != LoanColumn::Kind)
        order << QStringLiteral("kind");
    if (selection.sortColumn != LoanColumn::Number)
        order << QStringLiteral("number COLLATE NOCASE");
    // Ends each order with values unique to a row, so equal cells never change places between two
    // runs. The default order in full is days, kind, number without case, number, kind, id, which
    // listedLoans repeats in its comparison.
    order << QStringLiteral("number, kind, id");
    return sql + QLatin1String(" ORDER BY ") + order.join(QLatin1String(", "));
}

void LoanReader::bindToday(sqlite3_stmt* statement) const
{
    // Two forms of one day: midnight in the stored form for comparing with due dates, and the bare
    // date for julianday().
    bindNamed(statement, ":today", toStorageText(QDateTime(m_today, QTime(0, 0))).toUtf8());
    bindNamed(statement, ":day", m_today.toString(Qt::ISODate).toUtf8());
}

// Binds each name whatever the selection, though loanSql writes :text, :cds and :books only when
// they are wanted, so it relies on bindNamed accepting a name the statement lacks.
void LoanReader::bindSelection(sqlite3_stmt* statement, const LoanSelection& selection) const
{
    bindToday(statement);
    bindNamed(statement, ":text", foldedText(selection.text).toUtf8());
    // json_each reports malformed JSON for an empty text, so no rows must be passed as "[]".
    bindNamed(statement, ":cds", selection.cdRows.isEmpty() ? QByteArray("[]") : selection.cdRows);
    bindNamed(statement, ":books", selection.bookRows.isEmpty() ? QByteArray("[]") : selection.bookRows);
}

namespace {

bool& listedByStatements()
{
    // One flag for the whole process, shared by all readers and false until set.
    static bool statements = false;
    return statements;
}

} // namespace

// With true, keys() and members() go straight to their SQL statements and skip listedLoans and
// listedMembers; both ways are meant to give the same lists.
void LoanReader::setListedByStatements(bool statements)
{
    listedByStatements() = statements;
}

// Returns only the keys of the loans in their order; read() then fetches full records for the
// stretch that is wanted.
std::vector<LoanKey> LoanReader::keys(const LoanSelection& selection)
{
    if (!listedByStatements()) {
        // No list here means a selection listedLoans does not take. A failed read does not lead on
        // to the statement, because fail throws out of the call.
        if (auto listed = listedLoans(m_cd->handle(), kBookSchema, selection, m_today, [this](int rc) { fail(rc); }))
            return std::move(*listed);
    }
    sqlite3_stmt* statement = m_cd->prepare(loanSql(selection, {QStringLiteral("kind"), QStringLiteral("id")}));
    const Finished done(statement);
    bindSelection(statement, selection);
    std::vector<LoanKey> result;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        result.push_back({sqlite3_column_int64(statement, 1), sqlite3_column_int(statement, 0) == 1});
    // A scan broken off by an error throws, so a shortened list is never taken for the whole.
    if (rc != SQLITE_DONE)
        fail(rc);
    return result;
}

// Reads by position from first on, in the order of kLoanColumns: adding or moving a name there
// shifts the numbers here and in forEach().
Loan LoanReader::loanFrom(sqlite3_stmt* statement, int first) const
{
    Loan loan;
    loan.key = {sqlite3_column_int64(statement, first + 1), sqlite3_column_int(statement, first) == 1};
    loan.number = textAt(statement, first + 2);
    loan.title = textAt(statement, first + 3);
    loan.memberNumber = textAt(statement, first + 4);
    loan.memberName = textAt(statement, first + 5);
    loan.contact = textAt(statement, first + 6);
    // Takes the stored text and the converted date together, lent_raw at 7 with lent at 9; the due
    // date below pairs 8 with 10.
    loan.lentOn = dateAt(statement, first + 7, first + 9);
    loan.dueOn = dateAt(statement, first + 8, first + 10);
    // Null, for a loan not overdue, reads as 0.
    loan.daysOverdue = sqlite3_column_int(statement, first + 11);
    loan.lent = sqlite3_column_int(statement, first + 12) != 0;
    return loan;
}

// Gives one loan per key in the keys' order, so result[i] belongs to keys[i]. The condition is the
// rowid alone: an item returned since the list was made still comes back, with lent false.
std::vector<Loan> LoanReader::read(const LoanKey* keys, int count)
{
    const auto rowSql = [](const TableDescriptor& table, const char* schema, int kind) {
        return branchSql(table, schema, kind, kLoanColumns, {QStringLiteral("rowid = :id")});
    };
    // One statement per table, prepared once and run again for each key.
    sqlite3_stmt* cds = m_cd->prepare(rowSql(cdTable(), "main", 0));
    const Finished cdsDone(cds);
    sqlite3_stmt* books = m_cd->prepare(rowSql(bookTable(), kBookSchema, 1));
    const Finished booksDone(books);
    bindToday(cds);
    bindToday(books);
    std::vector<Loan> result;
    result.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        sqlite3_stmt* statement = keys[i].book ? books : cds;
        // The engine refuses to bind to a statement that has been stepped and not reset. A reset
        // keeps the bindings, so today's date need not be bound again.
        sqlite3_reset(statement);
        bindNamed(statement, ":id", keys[i].rowid);
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            result.push_back(loanFrom(statement, 0));
        } else if (rc == SQLITE_DONE) {
            // The record was deleted after the keys were listed. An entry with only its key holds
            // the place; leaving it out would shift the loans after it.
            Loan gone;
            gone.key = keys[i];
            gone.lent = false;
            result.push_back(gone);
        } else {
            fail(rc);
        }
    }
    return result;
}

// Hands over one loan at a time without collecting them, so memory does not grow with the length
// of the list.
void LoanReader::forEach(const LoanSelection& selection, const std::function<void(const LoanText&)>& callback)
{
    sqlite3_stmt* statement = m_cd->prepare(loanSql(selection, kLoanColumns));
    const Finished done(statement);
    bindSelection(statement, selection);
    // The views point into the statement's current row. They end with the next step, so a callback
    // that keeps a text must copy it.
    const auto text = [statement](int index) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
        return bytes ? std::string_view(bytes, size_t(sqlite3_column_bytes(statement, index))) : std::string_view();
    };
    LoanText loan;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        loan.book = sqlite3_column_int(statement, 0) == 1;
        loan.number = text(2);
        loan.title = text(3);
        loan.memberNumber = text(4);
        loan.memberName = text(5);
        loan.contact = text(6);
        // A Null in the converted column means no date could be read, and the text is then taken
        // from the raw column, 7 in place of 9. The due date does the same with 8 and 10.
        loan.lentIsDate = sqlite3_column_type(statement, 9) != SQLITE_NULL;
        loan.lentOn = text(loan.lentIsDate ? 9 : 7);
        loan.dueIsDate = sqlite3_column_type(statement, 10) != SQLITE_NULL;
        loan.dueOn = text(loan.dueIsDate ? 10 : 8);
        loan.daysOverdue = sqlite3_column_int(statement, 11);
        callback(loan);
    }
    if (rc != SQLITE_DONE)
        fail(rc);
}

std::vector<MemberLoans> LoanReader::members(const MemberSelection& selection)
{
    if (!listedByStatements()) {
        if (auto listed = listedMembers(m_cd->handle(), kBookSchema, selection, m_today, [this](int rc) { fail(rc); }))
            return std::move(*listed);
    }
    // Only the text is carried over; the other fields keep the defaults of LoanSelection.
    LoanSelection every;
    every.text = selection.text;
    // The contact is found by putting the 19-character lending date before it, taking the greatest
    // and cutting from character 20. count(days) counts only overdue loans, since days is Null for
    // the rest, and each group_concat gathers the rowids of one kind.
    QString sql =
        QStringLiteral("SELECT member AS m_number, person AS m_name, substr(max(CASE WHEN coalesce(contact, '') "
                       "<> '' THEN coalesce(lent, '0000-00-00 00:00:00') || contact END), 20) AS m_contact, "
                       "count(*) AS m_lent, count(days) AS m_overdue, max(days) AS m_days, "
                       "group_concat(CASE WHEN kind = 0 THEN id END), "
                       "group_concat(CASE WHEN kind = 1 THEN id END) FROM (%1)")
            .arg(loanSql(every,
                         {QStringLiteral("kind"), QStringLiteral("id"), QStringLiteral("member"),
                          QStringLiteral("person"), QStringLiteral("contact"), QStringLiteral("lent"),
                          QStringLiteral("days")},
                         Match::Members));
    // A member number with two spellings of the name makes two rows, and loans without a name form
    // a group of their own.
    sql += QStringLiteral(" GROUP BY member, person ORDER BY ");
    QString key;
    switch (selection.sortColumn) {
    case MemberColumn::Number:
        key = QStringLiteral("m_number COLLATE NOCASE");
        break;
    case MemberColumn::Name:
        key = QStringLiteral("m_name COLLATE NOCASE");
        break;
    case MemberColumn::Contact:
        key = QStringLiteral("m_contact COLLATE NOCASE");
        break;
    case MemberColumn::Lent:
        key = QStringLiteral("m_lent");
        break;
    case MemberColumn::Overdue:
        key = QStringLiteral("m_overdue");
        break;
    case MemberColumn::MostDaysOverdue:
        key = QStringLiteral("m_days");
        break;
    }
    // The chosen column takes the direction; the tie-breaks are ascending in either case and are
    // the ones listedMembers sorts by.
    sql += orderSql(key, selection.descending) +
           QLatin1String(", m_number COLLATE NOCASE, m_name COLLATE NOCASE, m_number, m_name");

    sqlite3_stmt* statement = m_cd->prepare(sql);
    const Finished done(statement);
    bindToday(statement);
    // The row parameters are not bound here, because this selection leaves onlyRows alone and
    // binds just the day and the text.
    bindNamed(statement, ":text", foldedText(selection.text).toUtf8());
    std::vector<MemberLoans> result;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        MemberLoans member;
        member.number = textAt(statement, 0);
        member.name = textAt(statement, 1);
        member.contact = textAt(statement, 2);
        member.lent = sqlite3_column_int(statement, 3);
        member.overdue = sqlite3_column_int(statement, 4);
        // max(days) is Null for a member with nothing overdue and reads as 0, the value
        // listedMembers gives too.
        member.mostDaysOverdue = sqlite3_column_int(statement, 5);
        member.cdRows = jsonArray(statement, 6);
        member.bookRows = jsonArray(statement, 7);
        result.push_back(std::move(member));
    }
    if (rc != SQLITE_DONE)
        fail(rc);
    return result;
}

} // namespace store
