#pragma once

#include "reporttexts.h"
#include "store/loans.h"

#include <QByteArray>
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

} // namespace report
