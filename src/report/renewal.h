// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/loans.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace report {

// How the renewal dialog counts a loan's new due date.
struct RenewalTerm {
    enum class From {
        OwnLength, // the loan's own length (due date minus lending date), from its due date
        DueDate,   // days from its due date
        Today,     // days from today
        Date,      // a date
    };
    From from = From::OwnLength;
    double days = 14; // DueDate and Today; a fraction gives a time of day
    QDate date;       // Date
};

// The new due date of the loan by the term, or, when there is none, why (the loan's dates are
// not dates, its length is not positive, the result falls outside the years 100 to 9999).
struct RenewedDue {
    QDateTime due;
    QString problem;
    bool ok() const { return problem.isEmpty(); }
};
RenewedDue renewedDue(const store::Loan& loan, const RenewalTerm& term, const QDate& today);

} // namespace report
