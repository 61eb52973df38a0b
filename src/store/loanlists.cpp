// SPDX-License-Identifier: GPL-3.0-or-later

#include "loanlists.h"

#include "dates.h"
#include "tables.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <unordered_map>

namespace store {

namespace {

// A value as the engine orders it: Null first, then texts, then blobs.
struct Value {
    // The order of these names is the sort order: compareValues compares kinds with <, and
    // listedMembers writes the kind as a digit into its grouping key.
    enum Kind : quint8 { Null, Text, Blob };
    Kind kind = Null;
    // Not owned. From valueAt the view points into the statement's own memory and ends with the
    // next step, so what must outlive the row is copied.
    std::string_view bytes;
};

// A number stored in the column goes through the default branch and comes back as its text, so a
// Value is never numeric.
Value valueAt(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
        // The engine gives a null pointer for a blob of no bytes; the empty literal keeps the
        // view's pointer usable.
        return {Value::Blob, std::string_view(bytes ? bytes : "", size_t(sqlite3_column_bytes(statement, column)))};
    }
    default: {
        // The text is asked for before its length: this call may convert the value, and the byte
        // count is then that of the converted text.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return {Value::Text, std::string_view(text ? text : "", size_t(sqlite3_column_bytes(statement, column)))};
    }
    }
}

char folded(char c)
{
    // Bytes of UTF-8 sequences lie outside A to Z and pass unchanged, so only ASCII letters fold.
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// The engine's orders of two texts: NOCASE folds A to Z only, then the shorter first; BINARY
// compares the bytes.
int compareNoCase(std::string_view a, std::string_view b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        // Compared as unsigned bytes, so that UTF-8 bytes above 127 sort after ASCII even where
        // char is signed.
        const auto x = static_cast<unsigned char>(folded(a[i]));
        const auto y = static_cast<unsigned char>(folded(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one text begins the other, length decides: "CD1" comes before "cd10", while "CD1" and
    // "cd1" are equal here and need compareBinary to part them.
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

int compareBinary(std::string_view a, std::string_view b)
{
    const int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (order != 0)
        return order < 0 ? -1 : 1;
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// Ascending as the engine orders values under a collation (NOCASE for texts only).
int compareValues(const Value& a, const Value& b, bool noCase)
{
    // Values of different kinds never have their bytes compared; the kind alone decides.
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    if (a.kind == Value::Null)
        return 0;
    return noCase && a.kind == Value::Text ? compareNoCase(a.bytes, b.bytes) : compareBinary(a.bytes, b.bytes);
}

// The whole stored form's date, as a day number.
qint64 storedDay(std::string_view text)
{
    // Reads digits at fixed places with no check of its own, so the text must have passed
    // isWholeStorageText first. "2024-03-01 00:00:00" gives 2024 from place 0, 3 from place 5 and
    // 1 from place 8.
    const auto digits = [&](size_t at, size_t count) {
        int value = 0;
        for (size_t i = at; i < at + count; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    return QDate(digits(0, 4), digits(5, 2), digits(8, 2)).toJulianDay();
}

// A stored date as the program reads it (borvik_date): its day number, none when it is Null
// or cannot be read as a date.
std::optional<qint64> dayOf(const Value& value)
{
    if (value.kind == Value::Null)
        return std::nullopt;
    // Texts in the usual form skip the general parser, which matters when this runs once per loan;
    // other forms fall through to readStoredDate.
    if (isWholeStorageText(value.bytes))
        return storedDay(value.bytes);
    const auto date = readStoredDate(value.bytes.data(), int(value.bytes.size()));
    if (!date)
        return std::nullopt;
    // The time of day is dropped here, so differences between two results are whole calendar days.
    return date->date().toJulianDay();
}

// Whole days from a due date to today when it lies before today; -1 when it does not (due
// today or later, no date, a text that cannot be read as a date).
int daysOverdue(const Value& due, qint64 today)
{
    const std::optional<qint64> day = dayOf(due);
    // A loan due on the 10th gives 3 on the 13th and -1 on the 10th itself. The result is
    // therefore -1 or at least 1, never 0, and callers test the sign.
    return day && *day < today ? int(today - *day) : -1;
}

// The two tables, CDs first, as the statements of the CD file's connection name them.
struct Source {
    // 0 for CDs, 1 for books: the same numbers as the kind column of LoanReader's statements, and
    // the index into Borrower::rows.
    int kind;
    QString table;
};

std::array<Source, 2> sources(const char* bookSchema)
{
    // The CD file is the connection's own database, hence main; the book table is reached through
    // the schema name it was attached under.
    return {Source{0, QStringLiteral("main.") + quoted(cdTable().name)},
            Source{1, QLatin1String(bookSchema) + QLatin1Char('.') + quoted(bookTable().name)}};
}

// Steps a statement of every loan of a table through the callback; the engine's code when it
// fails.
template <typename Each> int eachLoan(sqlite3* db, const QString& sql, Each each)
{
    // The statement lives only for this call, so values the callback takes from it must be copied
    // before it returns.
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &statement, nullptr);
    if (rc != SQLITE_OK) {
        // A failed prepare leaves the pointer null, and finalizing null does nothing.
        sqlite3_finalize(statement);
        return rc;
    }
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        each(statement);
    sqlite3_finalize(statement);
    // Running out of rows is the normal end and is turned into SQLITE_OK; any other code, such as
    // a busy or damaged file in mid-read, goes back to the caller as it is.
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Reads made while it lives share one read transaction: one picture of both files.
class Snapshot {
public:
    // With autocommit off a transaction is already open; m_db then stays null, and the destructor
    // leaves that transaction to whoever began it.
    explicit Snapshot(sqlite3* db) : m_db(sqlite3_get_autocommit(db) ? db : nullptr)
    {
        // When BEGIN fails there is nothing to end later, so the pointer is cleared and the reads
        // go on without a shared transaction.
        if (m_db && sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
            m_db = nullptr;
    }
    // The engine may have rolled back by itself after an error, which turns autocommit on again; a
    // COMMIT would then fail. When COMMIT itself fails, ROLLBACK keeps the connection from staying
    // inside the transaction.
    ~Snapshot()
    {
        if (m_db && !sqlite3_get_autocommit(m_db) &&
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    // A copy would try to end the same transaction a second time.
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

private:
    sqlite3* m_db;
};

QString lentCondition()
{
    return quoted(kMemberNumber) + QLatin1String(" IS NOT NULL");
}

} // namespace

// Copies each loan into a small fixed-size entry, sorts the entries once both tables are read, and
// keeps only the keys. The comparison must stay in step with the ORDER BY that LoanReader::loanSql
// builds for the same selection.
std::optional<std::vector<LoanKey>> listedLoans(sqlite3* db, const char* bookSchema, const LoanSelection& selection,
                                                const QDate& today, const std::function<void(int)>& fail)
{
    // Only the default order without a text or a list of rows is made here. A text of blanks
    // counts as none.
    if (selection.onlyRows || !selection.text.trimmed().isEmpty() || selection.sortColumn != LoanColumn::DaysOverdue ||
        !selection.descending)
        return std::nullopt;
    struct Entry {
        qint64 rowid;
        int days;
        int kind;
        Value::Kind numberKind;
        // An offset rather than a view, because the buffer moves in memory as it grows while the
        // rows are read.
        quint32 offset; // of the number's bytes in the buffer
        quint32 length;
        quint64 prefix; // its first eight bytes, A to Z folded, to tell most numbers apart at once
    };
    std::vector<Entry> entries;
    std::string numbers;
    const qint64 day = today.toJulianDay();
    {
        // The block ends the transaction before the sort starts, so the files are not held for
        // longer than the reading takes.
        const Snapshot snapshot(db);
        for (const Source& source : sources(bookSchema)) {
            const QString sql = QStringLiteral("SELECT rowid, %1, %2 FROM %3 WHERE %4")
                                    .arg(quoted(kDueOn), quoted(source.kind == 0 ? kCdNumber : kBookNumber),
                                         source.table, lentCondition());
            const int rc = eachLoan(db, sql, [&](sqlite3_stmt* statement) {
                const int days = daysOverdue(valueAt(statement, 1), day);
                // Left out before its number is copied, so a loan that is not overdue costs no
                // room in the buffer.
                if (selection.overdueOnly && days < 0)
                    return;
                const Value number = valueAt(statement, 2);
                // The buffer's present size is where this number's bytes will start, so the entry
                // is filled in before they are appended.
                Entry entry{sqlite3_column_int64(statement, 0), days, source.kind, number.kind, quint32(numbers.size()),
                            quint32(number.bytes.size()),       0};
                // The first byte ends up highest, so comparing two prefixes as integers compares
                // the texts from the left. "CD1" becomes 0x6364310000000000; places past the end
                // are zero, which puts it before "CD10".
                for (size_t i = 0; i < 8; ++i)
                    entry.prefix = (entry.prefix << 8) |
                                   (i < number.bytes.size()
                                        ? static_cast<unsigned char>(
                                              number.kind == Value::Text ? folded(number.bytes[i]) : number.bytes[i])
                                        : 0u);
                numbers.append(number.bytes);
                entries.push_back(entry);
            });
            // The callback is expected to throw; should it return, the caller gets nullopt and not
            // a partial list.
            if (rc != SQLITE_OK) {
                fail(rc);
                return std::nullopt;
            }
        }
    }
    // Makes views into the buffer, which must not change from here on.
    const auto numberOf = [&](const Entry& entry) {
        return Value{entry.numberKind, std::string_view(numbers.data() + entry.offset, entry.length)};
    };
    // 超期天数 descending, the loans not overdue last; 类别; 编号 letter case of A to Z aside, then
    // as stored; the record's place.
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        // Loans not overdue carry -1 and so fall behind the overdue ones, whose count is at least
        // 1.
        if (a.days != b.days)
            return a.days > b.days;
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (a.numberKind != b.numberKind)
            return a.numberKind < b.numberKind;
        // Different prefixes settle the order as the folded texts would. Equal ones prove nothing,
        // since "CD000001" and "CD0000012" share all eight bytes, so the whole numbers are
        // compared next.
        if (a.prefix != b.prefix && a.numberKind == Value::Text)
            return a.prefix < b.prefix;
        const Value x = numberOf(a);
        const Value y = numberOf(b);
        if (const int order = compareValues(x, y, true))
            return order < 0;
        // Reached when the numbers differ at most in letter case: "CD1" then precedes "cd1", by
        // byte value.
        if (const int order = compareValues(x, y, false))
            return order < 0;
        // A rowid is unique within its table and the kinds are equal here, so no two entries tie
        // and the order is the same on each run.
        return a.rowid < b.rowid;
    });
    std::vector<LoanKey> keys;
    keys.reserve(entries.size());
    for (const Entry& entry : entries)
        keys.push_back({entry.rowid, entry.kind == 1});
    return keys;
}

// Groups the loans of both tables by member number and name while reading, then sorts the groups.
// It gives what the GROUP BY statement in LoanReader::members gives, so a change to either must be
// made in both.
std::optional<std::vector<MemberLoans>> listedMembers(sqlite3* db, const char* bookSchema,
                                                      const MemberSelection& selection, const QDate& today,
                                                      const std::function<void(int)>& fail)
{
    if (!selection.text.trimmed().isEmpty())
        return std::nullopt;
    struct Borrower {
        Value::Kind nameKind;
        std::string number;
        std::string name;
        // The last contact given, by lending date: its date (the stored form, or zeros for none)
        // and the contact after it, compared whole as the engine compares texts.
        std::string contact;
        int lent = 0;
        int overdue = 0;
        int mostDays = -1;
        // The rowids of the borrower's loans, joined by commas: CDs at 0, books at 1.
        std::array<std::string, 2> rows;
    };
    std::vector<Borrower> borrowers;
    // From grouping key to a place in borrowers; an index stays right when the vector grows and
    // moves its elements.
    std::unordered_map<std::string, size_t> found;
    const qint64 day = today.toJulianDay();
    {
        const Snapshot snapshot(db);
        std::string key;
        for (const Source& source : sources(bookSchema)) {
            const QString sql = QStringLiteral("SELECT rowid, %1, %2, %3, %4, %5 FROM %6 WHERE %1 IS NOT NULL")
                                    .arg(quoted(kMemberNumber), quoted(kMemberName), quoted(kContact), quoted(kLentOn),
                                         quoted(kDueOn), source.table);
            const int rc = eachLoan(db, sql, [&](sqlite3_stmt* statement) {
                const Value number = valueAt(statement, 1);
                const Value name = valueAt(statement, 2);
                // The key is the number, a zero byte, the kind of the name and its bytes. The kind
                // keeps a Null name ("0") apart from an empty one ("1"), as GROUP BY does.
                key.assign(number.bytes);
                key.push_back('\0');
                key.push_back(char('0' + name.kind));
                key.append(name.bytes);
                // The size is the index a new borrower will take; for a key already known the
                // stored index stays and is returned.
                const auto [at, added] = found.try_emplace(key, borrowers.size());
                if (added)
                    borrowers.push_back(
                        {name.kind, std::string(number.bytes), std::string(name.bytes), std::string(), 0, 0, -1, {}});
                Borrower& borrower = borrowers[at->second];
                ++borrower.lent;
                const int days = daysOverdue(valueAt(statement, 5), day);
                if (days >= 0) {
                    ++borrower.overdue;
                    borrower.mostDays = std::max(borrower.mostDays, days);
                }
                const Value contact = valueAt(statement, 3);
                // An empty contact never displaces one given earlier.
                if (contact.kind != Value::Null && !contact.bytes.empty()) {
                    const Value lentOn = valueAt(statement, 4);
                    std::string given;
                    // The date is brought to the 19-character stored form in each case, or the
                    // comparison as text below would not follow time. A missing or unreadable date
                    // becomes zeros, which sort before real dates.
                    if (lentOn.kind != Value::Null && isWholeStorageText(lentOn.bytes))
                        given.assign(lentOn.bytes);
                    else if (const auto date = lentOn.kind == Value::Null
                                                   ? std::nullopt
                                                   : readStoredDate(lentOn.bytes.data(), int(lentOn.bytes.size())))
                        given = toStorageText(*date).toStdString();
                    else
                        given = "0000-00-00 00:00:00";
                    given.append(contact.bytes);
                    // The greatest text wins, so the latest lending supplies the contact; on the
                    // same date the greater contact does, as with max() in the statement. The
                    // outcome does not depend on the order of the rows.
                    if (borrower.contact.empty() || compareBinary(given, borrower.contact) > 0)
                        borrower.contact = std::move(given);
                }
                std::string& rows = borrower.rows[source.kind];
                if (!rows.empty())
                    rows.push_back(',');
                rows.append(std::to_string(sqlite3_column_int64(statement, 0)));
            });
            if (rc != SQLITE_OK) {
                fail(rc);
                return std::nullopt;
            }
        }
    }
    // The column asked for (empty cells last either way), then 会员号 and 姓名 letter case of A
    // to Z aside, then as they are.
    const auto numberOf = [](const Borrower& b) { return Value{Value::Text, b.number}; };
    const auto nameOf = [](const Borrower& b) { return Value{b.nameKind, b.name}; };
    const auto contactOf = [](const Borrower& b) {
        // Drops the 19 characters of the date in front. No contact gives a Null value, which the
        // sort treats as an empty cell.
        return b.contact.empty() ? Value{} : Value{Value::Text, std::string_view(b.contact).substr(19)};
    };
    // Compares ascending with -1, 0 or 1; 2 and -2 mean that just one of the two cells is empty, a
    // result the caller must not reverse.
    const auto byColumn = [&](const Borrower& a, const Borrower& b) {
        switch (selection.sortColumn) {
        case MemberColumn::Number:
            return compareValues(numberOf(a), numberOf(b), true);
        case MemberColumn::Name:
        case MemberColumn::Contact: {
            const Value x = selection.sortColumn == MemberColumn::Name ? nameOf(a) : contactOf(a);
            const Value y = selection.sortColumn == MemberColumn::Name ? nameOf(b) : contactOf(b);
            // Null last in either direction.
            if ((x.kind == Value::Null) != (y.kind == Value::Null))
                return x.kind == Value::Null ? 2 : -2;
            return compareValues(x, y, true);
        }
        case MemberColumn::Lent:
            return a.lent == b.lent ? 0 : a.lent < b.lent ? -1 : 1;
        case MemberColumn::Overdue:
            return a.overdue == b.overdue ? 0 : a.overdue < b.overdue ? -1 : 1;
        case MemberColumn::MostDaysOverdue:
            // Without an overdue loan mostDays is -1, and the cell counts as empty and not as the
            // smallest number.
            if ((a.mostDays < 0) != (b.mostDays < 0))
                return a.mostDays < 0 ? 2 : -2;
            return a.mostDays == b.mostDays ? 0 : a.mostDays < b.mostDays ? -1 : 1;
        }
        return 0;
    };
    std::sort(borrowers.begin(), borrowers.end(), [&](const Borrower& a, const Borrower& b) {
        if (const int order = byColumn(a, b)) {
            // 2: an empty cell, last whichever the direction.
            if (order == 2 || order == -2)
                return order < 0;
            // Only the chosen column follows the direction; the tie-breaks below are ascending
            // either way.
            return selection.descending ? order > 0 : order < 0;
        }
        if (const int order = compareValues(numberOf(a), numberOf(b), true))
            return order < 0;
        if (const int order = compareValues(nameOf(a), nameOf(b), true))
            return order < 0;
        if (const int order = compareValues(numberOf(a), numberOf(b), false))
            return order < 0;
        // Number and name together make the grouping key, so this last comparison leaves no two
        // borrowers tied.
        return compareValues(nameOf(a), nameOf(b), false) < 0;
    });
    const auto text = [](std::string_view bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); };
    std::vector<MemberLoans> members;
    members.reserve(borrowers.size());
    for (const Borrower& borrower : borrowers) {
        MemberLoans member;
        member.number = text(borrower.number);
        // A Null name stays a null QString, distinct from a name stored empty.
        if (borrower.nameKind != Value::Null)
            member.name = text(borrower.name);
        if (!borrower.contact.empty())
            member.contact = text(std::string_view(borrower.contact).substr(19));
        member.lent = borrower.lent;
        member.overdue = borrower.overdue;
        // The -1 that marks no overdue loan is only for sorting; the result shows 0, which is also
        // what the statement's Null reads as.
        member.mostDaysOverdue = std::max(0, borrower.mostDays);
        // Rowids 3 and 17 become "[3,17]" and no loans "[]", the JSON form that the row conditions
        // of LoanReader::loanSql read with json_each.
        member.cdRows = QByteArray("[") + QByteArray::fromStdString(borrower.rows[0]) + QByteArray("]");
        member.bookRows = QByteArray("[") + QByteArray::fromStdString(borrower.rows[1]) + QByteArray("]");
        members.push_back(std::move(member));
    }
    return members;
}

} // namespace store
