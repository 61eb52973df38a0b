// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "connection.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace store {

class Attachment;

// The history both files keep (historytables.h), read together for the report, and the report's
// writes: a deleted record put back, a return undone, old closed loans removed. Every write is
// one transaction that waits for the lock as the desk's saves do, checks first that what the
// operator was shown still holds, and names the file and the record when it fails or refuses.

enum class HistoryColumn {
    Kind,
    Number,
    Title,
    MemberNumber,
    MemberName,
    Contact,
    LentOn,
    DueOn,
    ReturnedAt,
    Renewals
};
inline constexpr int kHistoryColumnCount = 10;

// One loan of the history: which file (false: CD, true: book) and its id there.
struct HistoryKey {
    qint64 id = 0;
    bool book = false;
    bool operator==(const HistoryKey&) const = default;
};

// A stored value as the report shows it: a QDateTime when it reads as a date, the stored text
// when it does not, invalid for Null.
struct HistoryLoan {
    HistoryKey key;
    QString number; // Null stays a null QString
    QString title;
    QString memberNumber;
    QString memberName;
    QString contact;
    QVariant lentOn;
    QVariant dueOn;
    QVariant returnedAt; // invalid while the loan runs, and for a record deleted while lent
    int renewals = 0;
    QVariant dueBefore;
    bool recordDeleted = false; // the record was deleted while lent
    QVariant undoneAt;          // when a return of it was last undone
    bool found = true;          // false when the loan is no longer in the history
    bool running() const { return found && !recordDeleted && !returnedAt.isValid(); }
};

// A loan as the engine gives it, for the CSV: UTF-8 texts that hold during the callback only.
// Dates in the stored form when they read as dates, else as stored.
struct HistoryText {
    bool book = false;
    std::string_view number;
    std::string_view title;
    std::string_view memberNumber;
    std::string_view memberName;
    std::string_view contact;
    std::string_view lentOn;
    std::string_view dueOn;
    std::string_view returnedAt; // empty while the loan runs
    bool lentIsDate = false;
    bool dueIsDate = false;
    int renewals = 0;
};

// What a list of the history holds and in which order.
struct HistorySelection {
    // Kept when the number, title, member number or member name holds it (letter case of A to Z
    // aside); empty: every loan.
    QString text;
    // All loans, those of one item (its kind and number, exactly as the loans hold it: a record's
    // loans hold its number as the record does), or those of one member number.
    enum class Only { All, Item, Member };
    Only only = Only::All;
    bool book = false;
    QString number;
    QString member;
    // Ties: the most recent lending first, then the loan begun last.
    HistoryColumn sortColumn = HistoryColumn::LentOn;
    bool descending = true;
};

// A record as it was when it was deleted.
struct DeletedRecord {
    bool book = false;
    qint64 id = 0;         // its row in borvik_deleted
    QVariantList values;   // the table's columns in order: invalid for Null, else the value as text
    QVariant deletedAt;    // a QDateTime
    qint64 generation = 0; // the opening of the file it was read from (Connection::generation)
    QString number() const { return values.value(0).toString(); }
    QString title() const { return values.value(1).toString(); }
};

// The last return of a record that has not been lent since, which can be undone.
struct UndoableReturn {
    HistoryLoan loan;
    qint64 rowid = 0;      // the record's rowid in its table
    QVariantList record;   // the record as it stood when listed (invalid for Null)
    qint64 generation = 0; // the opening of the file it was read from (Connection::generation)
};

struct MonthFigures {
    QString month; // YYYY-MM
    int cds = 0;
    int books = 0;
    int members = 0; // different member numbers that borrowed that month (CDs and books together)
};

struct TitleFigures {
    bool book = false;
    QString title;
    int loans = 0;
};

// A record of either table with its loans in the history.
struct ItemFigures {
    bool book = false;
    QString number;
    QString title;
    int loans = 0;
    QVariant lastLent; // invalid when never lent
    QVariant cameOn;   // when it was added; invalid when it was there when the history began
};

// Closed loans that a purge removes, by file.
struct PurgeCount {
    qint64 cds = 0;
    qint64 books = 0;
    qint64 total() const { return cds + books; }
    bool operator==(const PurgeCount&) const = default;
};

class HistoryStore {
public:
    enum class Access { ReadOnly, ReadWrite };
    // Opens both files (read-write: files made before get their history now, as at the desk's
    // start). Fails with the store's Error naming the file that is missing, is no Borvik
    // database, or (read-only) has no history yet.
    HistoryStore(const QString& cdPath, const QString& bookPath, Access access);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    const QString& cdPath() const { return m_cdPath; }
    const QString& bookPath() const { return m_bookPath; }
    const QString& pathOf(bool book) const { return book ? m_bookPath : m_cdPath; }
    // The schema name of a file on the CD file's connection, which reads both (the book file
    // attached to it).
    static const char* schemaOf(bool book) { return book ? "borvik_books" : "main"; }

    // Checks both files again before a new read: one removed is an Error, one replaced (a
    // restored backup) is opened anew.
    void requireFiles();

    // The loans of a list in its order (only their keys), their rows as they stand now, and
    // every row of a list read by one statement, each handed to the callback as it is read.
    std::vector<HistoryKey> keys(const HistorySelection& selection);
    std::vector<HistoryLoan> read(const HistoryKey* keys, int count);
    void forEach(const HistorySelection& selection, const std::function<void(const HistoryText&)>& callback);

    // The records deleted and not put back, the most recently deleted first; with text, those
    // whose number or title holds it.
    std::vector<DeletedRecord> deleted(const QString& text);
    // The returns that can be undone, the most recent first, at most limit of them.
    std::vector<UndoableReturn> undoableReturns(const QString& text, int limit);

    // Loans by their lending date: the twelve months up to today's, oldest first.
    std::vector<MonthFigures> months(const QDate& today);
    // The titles lent most from the first day to the last (both included), most first.
    std::vector<TitleFigures> mostLent(const QDate& first, const QDate& last, int count);
    // How many different member numbers borrowed in that time.
    int borrowers(const QDate& first, const QDate& last);
    // Every record of both tables with its loans, the most lent first (ties: CDs first, by
    // number); each handed to the callback as it is read.
    void forEachItem(const std::function<void(const ItemFigures&)>& callback);
    // The records not lent since they came, or not lent since the day given; those never lent
    // first, then the longest not lent. At most limit of them; total gets how many there are.
    std::vector<ItemFigures> notLentSince(const QDate& since, int limit, qint64* total);
    // When the history began in the files (the earlier of the two), and the earliest lending date
    // it holds (a loan of before may have been entered); invalid when there is none.
    QDateTime historyBegan();
    QDate firstLending();

    // A deleted record's number taken by another record now (letter case aside, as the desk
    // compares numbers).
    bool numberTaken(const DeletedRecord& record);
    // Puts the record back as it was, its loans with it. Refused when it has been put back
    // already, and when its number is taken unless evenIfNumberTaken (a book never: the desk
    // keeps book numbers apart).
    void restore(const DeletedRecord& record, bool evenIfNumberTaken);
    // Gives the record its loan back, as it was before the return. Refused when the record or
    // the loan has changed since it was listed.
    void undoReturn(const UndoableReturn& undoable);
    // The closed loans returned before the day, and their removal: refused when there are not
    // as many as the operator was told.
    PurgeCount purgeable(const QDate& before);
    void purge(const QDate& before, const PurgeCount& told);

private:
    QString historySql(const HistorySelection& selection, const QStringList& columns) const;
    void bindSelection(sqlite3_stmt* statement, const HistorySelection& selection) const;
    Connection& connectionOf(bool book) const { return book ? *m_book : *m_cd; }
    [[noreturn]] void fail(int code) const;

    QString m_cdPath;
    QString m_bookPath;
    std::shared_ptr<Connection> m_cd;
    std::shared_ptr<Connection> m_book;
    std::shared_ptr<Attachment> m_books; // the book file on the CD file's connection
};

} // namespace store
