// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "connection.h"
#include "loans.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

namespace store {

class Attachment;

// Renewals from the report: new due dates for loans of either file, written in one transaction
// of both files, begun as the desk's saves begin theirs (the lock waited for). The history's
// triggers count each renewal and keep the due date before; the overdue flag of each renewed
// loan is set again at once, by the start-up sweep's rules (sweep.h), so the desk's lists show it
// at their next refresh.

struct Renewal {
    Loan loan;       // as the operator was shown it
    QDateTime dueOn; // the new due date
};

class LoanRenewer {
public:
    // Opens both files to write them. Fails with the store's Error naming the file that is
    // missing or is no Borvik database.
    LoanRenewer(const QString& cdPath, const QString& bookPath);
    ~LoanRenewer();
    LoanRenewer(const LoanRenewer&) = delete;
    LoanRenewer& operator=(const LoanRenewer&) = delete;

    // Renews every loan of the list in one transaction, unless one of them has changed at the
    // desk since it was shown (returned, lent again, to another member, its due date changed):
    // then nothing is written and their places in the list are returned. Empty when all were
    // renewed. A failure (a file locked, read-only, removed) throws Error naming the file and
    // the loans; nothing is written then.
    std::vector<int> renew(const std::vector<Renewal>& renewals, const QDate& today);

private:
    // The schema of a file on the CD file's connection.
    QString schemaOf(bool book) const;

    std::shared_ptr<Connection> m_cd;
    std::shared_ptr<Connection> m_book;
    std::shared_ptr<Attachment> m_books; // the book file on the CD file's connection
};

// A loan as the messages name it: 光盘“CD001”（会员“M1” 张三）.
QString loanLabel(const Loan& loan);

} // namespace store
