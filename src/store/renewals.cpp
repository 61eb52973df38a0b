// SPDX-License-Identifier: GPL-3.0-or-later

#include "renewals.h"

#include "attachment.h"
#include "dates.h"
#include "query.h"
#include "statementvalues.h"
#include "sweep.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <sqlite3.h>

namespace store {

namespace {

// The schema name the book file is attached under on the CD file's connection, when no reader
// of the process has attached it already.
constexpr const char* kBookSchema = "borvik_renewed_books";

const TableDescriptor& tableOf(bool book)
{
    return book ? bookTable() : cdTable();
}

// The loan a record holds now, read as the loans report reads it, in the comparison's terms:
// whether it is lent, its number, member number, lending and due date.
struct LoanNow {
    bool found = false;
    bool lent = false;
    QString number;
    QString memberNumber;
    QVariant lentOn;
    QVariant dueOn;
};

// Reads the row afresh through the CD file's connection, whichever file it is in. A rowid that no
// longer exists is no failure: found stays false, and unchanged() then says no.
LoanNow loanNow(Connection& connection, const QString& schema, bool book, qint64 rowid)
{
    const TableDescriptor& table = tableOf(book);
    // Each date column is read twice, as stored and through the date function: results 2 and 3
    // make the lending date, 4 and 5 the due date. Reordering the SELECT means renumbering the
    // reads below.
    sqlite3_stmt* statement =
        connection.prepare(QStringLiteral("SELECT %1, %2, %3, %4(%3), %5, %4(%5) FROM %6.%7 WHERE rowid = ?1")
                               .arg(quoted(table.columns[0]), quoted(kMemberNumber), quoted(kLentOn),
                                    QLatin1String(kDateFunction), quoted(kDueOn), schema, quoted(table.name)));
    sqlite3_bind_int64(statement, 1, rowid);
    LoanNow now;
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        now.found = true;
        now.number = textAt(statement, 0);
        // Any member number but Null counts as lent, even an empty text.
        now.lent = sqlite3_column_type(statement, 1) != SQLITE_NULL;
        now.memberNumber = textAt(statement, 1);
        now.lentOn = dateAt(statement, 2, 3);
        now.dueOn = dateAt(statement, 4, 5);
    }
    // Reset before the code is judged, since a throw from fail() would otherwise leave the
    // statement unfinished.
    sqlite3_reset(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        connection.fail(rc, QString());
    return now;
}

// The member's name is not compared, so a corrected name alone does not stop a renewal.
bool unchanged(const Loan& shown, const LoanNow& now)
{
    return now.found && now.lent && now.number == shown.number && now.memberNumber == shown.memberNumber &&
           now.lentOn == shown.lentOn && now.dueOn == shown.dueOn;
}

} // namespace

QString loanLabel(const Loan& loan)
{
    const QString member = loan.memberName.isEmpty()
                               ? QStringLiteral("会员“%1”").arg(loan.memberNumber)
                               : QStringLiteral("会员“%1” %2").arg(loan.memberNumber, loan.memberName);
    // All three go in by one arg() call, so a %2 inside a loan's number stays as text.
    return QStringLiteral("%1“%2”（%3）")
        .arg(loan.key.book ? QStringLiteral("图书") : QStringLiteral("光盘"), loan.number, member);
}

LoanRenewer::LoanRenewer(const QString& cdPath, const QString& bookPath)
{
    m_cd = Connection::open(cdPath, cdTable());
    m_book = Connection::open(bookPath, bookTable());
    m_books = Attachment::open(m_cd, m_book, kBookSchema);
}

QString LoanRenewer::schemaOf(bool book) const
{
    return book ? m_books->schema() : QStringLiteral("main");
}

LoanRenewer::~LoanRenewer() = default;

std::vector<int> LoanRenewer::renew(const std::vector<Renewal>& renewals, const QDate& today)
{
    std::vector<int> changed;
    if (renewals.empty())
        return changed;
    QStringList labels;
    for (const Renewal& renewal : renewals)
        labels << loanLabel(renewal.loan);
    const QString failed = labels.join(QStringLiteral("、")) +
                           (labels.size() == 1 ? QStringLiteral("没有续借。") : QStringLiteral("都没有续借。"));
    // Comparisons and updates share one transaction, so no other program can change a loan between
    // the two.
    m_books->transaction(failed, [&] {
        // CDs at 0, books at 1: the two files number their rows independently, so rowids may
        // coincide.
        QJsonArray rowids[2];
        for (int i = 0; i < int(renewals.size()); ++i) {
            const Renewal& renewal = renewals[size_t(i)];
            const bool book = renewal.loan.key.book;
            // The loop goes on after a changed loan so that the caller learns of all of them. With
            // three renewals and the second changed, 0 and 2 are updated and changed is {1}; the
            // false below then undoes both. The read sees this transaction's own updates, so a
            // loan listed twice with a new due date is reported at its second place.
            if (!unchanged(renewal.loan, loanNow(*m_cd, schemaOf(book), book, renewal.loan.key.rowid))) {
                changed.push_back(i);
                continue;
            }
            if (!renewal.dueOn.isValid() || !inStorableRange(renewal.dueOn))
                throw Error(Error::Kind::BadDate,
                            QStringLiteral("%1的新归还日期不在 100 年到 9999 年之间。").arg(loanLabel(renewal.loan)));
            // On the file of the loan, through the connection that has it attached: a failure
            // names that file.
            m_cd->run(QStringLiteral("UPDATE %1.%2 SET %3 = ?1 WHERE rowid = ?2")
                          .arg(schemaOf(book), quoted(tableOf(book).name), quoted(kDueOn)),
                      {toStorageText(renewal.dueOn), renewal.loan.key.rowid}, book ? m_book->path() : m_cd->path());
            rowids[book ? 1 : 0].append(renewal.loan.key.rowid);
        }
        if (!changed.empty())
            return false;
        // Reached only when every loan was updated, so the flags are worked out from the new due
        // dates. Each file with renewals gets one call, its rowids as JSON text such as [3,8].
        for (bool book : {false, true})
            if (!rowids[book ? 1 : 0].isEmpty())
                reflagRenewed(*m_cd, schemaOf(book), tableOf(book),
                              QJsonDocument(rowids[book ? 1 : 0]).toJson(QJsonDocument::Compact),
                              QDateTime(today, QTime(0, 0)));
        return true;
    });
    return changed;
}

} // namespace store
