// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "reporttexts.h"
#include "store/loans.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace report {

// A file that could not be written; the description names it (Chinese).
class FileError : public std::runtime_error {
public:
    explicit FileError(const QString& description)
        : std::runtime_error(description.toStdString()), m_description(description)
    {
    }
    const QString& description() const { return m_description; }

private:
    QString m_description;
};

// One CSV record in UTF-8, ended by CR LF. A field holding a comma, a quote, a CR or a LF is
// put in quotes with its quotes doubled (RFC 4180); every other field stays as it is.
QByteArray csvRecord(const QStringList& fields);

// Writes a view to path: UTF-8 with a byte-order mark (so that spreadsheet programs read the
// Chinese), the column names as the header row, then one record per row in the view's order.
// The rows are read and written as they come, never all held; the file appears only once it
// is whole (an existing file is replaced then, and kept when anything fails). Returns the rows
// written. A failure of the files read is a store::Error, of the file written a FileError.
struct CsvRequest {
    View view = View::Overdue;
    store::LoanSelection loans;     // Overdue and Loans (overdueOnly is set from the view)
    store::MemberSelection members; // Members
};
qint64 writeCsv(store::LoanReader& reader, const CsvRequest& request, const QString& path);

// The history's sheets and the year's figures, written as writeCsv writes its views: History in
// the selection's order, Deleted and Returns kept by their filter text, Months up to today's
// month, MostLent for the time from first to last, NotLent since a year before today, Items.
// Dates as YYYY-MM-DD, or YYYY-MM-DD HH:MM:SS with a time of day.
struct HistoryCsvRequest {
    Sheet sheet = Sheet::History;
    store::HistorySelection history;
    QString text;
    QDate today;
    QDate first;
    QDate last;
};
qint64 writeHistoryCsv(store::HistoryStore& history, const HistoryCsvRequest& request, const QString& path);

// How far the figures of the time before today look: the titles not lent since this day count
// as rarely lent, and 借出最多 lists this many.
QDate rarelyLentSince(const QDate& today);
inline constexpr int kMostLentCount = 20;
// How many returns, the most recent, 撤销归还 lists at most.
inline constexpr int kUndoableReturns = 500;

} // namespace report
