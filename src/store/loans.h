// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "connection.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace store {

class Attachment;

// The loans running on the items of both files, read together for the loans report. A loan is
// a record whose 借用人会员号 is not Null (an empty member number counts as lent, as the CD
// desk counts it). It is overdue when its due date lies before the start of today, whatever
// the stored flag says. Both files are only read.

enum class LoanColumn { Kind, Number, Title, MemberNumber, MemberName, Contact, LentOn, DueOn, DaysOverdue };
inline constexpr int kLoanColumnCount = 9;

enum class MemberColumn { Number, Name, Contact, Lent, Overdue, MostDaysOverdue };
inline constexpr int kMemberColumnCount = 6;

// One record of a list: which table (false: CD, true: book) and its rowid.
struct LoanKey {
    qint64 rowid = 0;
    bool book = false;
    bool operator==(const LoanKey&) const = default;
};

struct Loan {
    LoanKey key;
    // Null stays a null QString.
    QString number;
    QString title;
    QString memberNumber;
    QString memberName;
    QString contact;
    // A QDateTime when the stored value reads as a date, the stored text when it does not,
    // invalid for Null.
    QVariant lentOn;
    QVariant dueOn;
    // Whole calendar days from the due date to today; 0 when not overdue.
    int daysOverdue = 0;
    // False when the record has gone or is no longer lent since the list was read.
    bool lent = true;
};

// A loan as the engine gives it, for writing many of them: UTF-8 texts that hold during the
// callback only. Null is an empty text.
struct LoanText {
    bool book = false;
    std::string_view number;
    std::string_view title;
    std::string_view memberNumber;
    std::string_view memberName;
    std::string_view contact;
    // The stored form "YYYY-MM-DD HH:MM:SS" when the value reads as a date, else the text as
    // stored.
    std::string_view lentOn;
    std::string_view dueOn;
    bool lentIsDate = false;
    bool dueIsDate = false;
    int daysOverdue = 0;
};

// One borrower: a member number together with a name. Two people given the same number (or a
// number typed with two spellings of the name) stay two rows, each with their own loans.
struct MemberLoans {
    QString number;
    QString name;
    QString contact; // the last non-empty contact given, by lending date
    int lent = 0;
    int overdue = 0;
    int mostDaysOverdue = 0; // 0 when nothing is overdue
    // The rowids of the member's loans in each file, as JSON arrays.
    QByteArray cdRows;
    QByteArray bookRows;
};

// What a list of loans holds and in which order.
struct LoanSelection {
    bool overdueOnly = false;
    // Kept when the number, title, member number or member name holds it (letter case of A to
    // Z aside); empty: every loan.
    QString text;
    // When set, only these records (JSON arrays of rowids, as MemberLoans gives them).
    bool onlyRows = false;
    QByteArray cdRows;
    QByteArray bookRows;

    // Ties are broken by the default order: 超期天数 descending, 类别 (CDs first), 编号.
    LoanColumn sortColumn = LoanColumn::DaysOverdue;
    bool descending = true;
};

struct MemberSelection {
    QString text; // kept when the member number or name holds it
    MemberColumn sortColumn = MemberColumn::MostDaysOverdue;
    bool descending = true; // ties: member number, then name
};

class LoanReader {
public:
    // Opens both files, read-only unless told otherwise (every later connection of the process
    // is read-only then too: the CSV never writes). Fails with the store's Error naming the file
    // that is missing or is no Borvik database. Either way the reader only reads.
    enum class Access { ReadOnly, ReadWrite };
    LoanReader(const QString& cdPath, const QString& bookPath, Access access = Access::ReadOnly);
    ~LoanReader();
    LoanReader(const LoanReader&) = delete;
    LoanReader& operator=(const LoanReader&) = delete;

    const QString& cdPath() const { return m_cdPath; }
    const QString& bookPath() const { return m_bookPath; }

    // The day the days overdue are counted to.
    void setToday(const QDate& today) { m_today = today; }
    QDate today() const { return m_today; }

    // Checks both files again before a new read: one removed is an Error, one replaced (a
    // restored backup) is opened anew.
    void requireFiles();

    // The records of a list in its order. Only the keys: the rows are read as they are shown.
    std::vector<LoanKey> keys(const LoanSelection& selection);
    // The rows of keys as they stand now.
    std::vector<Loan> read(const LoanKey* keys, int count);
    // Every row of a list in its order, read by one statement (a consistent picture of both
    // files); each is handed to the callback as soon as it is read. The desk's saves wait while
    // it runs: the callback should be quick.
    void forEach(const LoanSelection& selection, const std::function<void(const LoanText&)>& callback);

    std::vector<MemberLoans> members(const MemberSelection& selection);

    // The lists every tab opens with (every loan or the overdue ones in the default order, every
    // borrower) are made from one read of the loans (loanlists.h); with statements set, by the
    // statements every other list is read with, as a check that the two agree.
    static void setListedByStatements(bool statements);

private:
    // Loans: the text is looked for in the item's number and title too, and the list is ordered;
    // Members: in the member number and name only, unordered.
    enum class Match { Loans, Members };
    QString loanSql(const LoanSelection& selection, const QStringList& columns, Match match = Match::Loans) const;
    void bindSelection(sqlite3_stmt* statement, const LoanSelection& selection) const;
    void bindToday(sqlite3_stmt* statement) const;
    Loan loanFrom(sqlite3_stmt* statement, int first) const;
    [[noreturn]] void fail(int code) const;

    QString m_cdPath;
    QString m_bookPath;
    std::shared_ptr<Connection> m_cd;
    std::shared_ptr<Connection> m_book;
    std::shared_ptr<Attachment> m_books; // the book file on the CD file's connection
    QDate m_today;
};

} // namespace store
