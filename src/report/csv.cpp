// SPDX-License-Identifier: GPL-3.0-or-later

#include "csv.h"

#include "store/dates.h"
#include "store/reasons.h"

#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <limits>
#include <unistd.h>

namespace report {

namespace {

// Turns loans, members and history figures into CSV files. writeCsv and writeHistoryCsv open a
// CsvFile, add a header record, add one record per row as the store delivers it, and end with
// commit(). Records collect in a memory buffer that goes to a QSaveFile in blocks. Quoting works
// on UTF-8 bytes, which is sound because comma, quote, CR and LF are ASCII and do not occur inside
// a multi-byte character. A failed write cancels the file and throws a FileError.
void appendField(QByteArray& record, std::string_view field)
{
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        record.append(field.data(), qsizetype(field.size()));
        return;
    }
    record += '"';
    for (const char c : field) {
        if (c == '"')
            record += '"';
        record += c;
    }
    record += '"';
}

// A date in the stored form without its time of day when that is midnight.
std::string_view csvDateText(std::string_view stored, bool isDate)
{
    // Nineteen characters is the length of a full date and time: "2024-03-01 00:00:00" becomes
    // "2024-03-01", while "2024-03-01 09:30:00" stays whole. The result points into stored and
    // lives no longer than it.
    if (isDate && stored.size() == 19 && stored.substr(10) == " 00:00:00")
        return stored.substr(0, 10);
    return stored;
}

} // namespace

QByteArray csvRecord(const QStringList& fields)
{
    QByteArray record;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            record += ',';
        const QByteArray field = fields[i].toUtf8();
        appendField(record, std::string_view(field.constData(), size_t(field.size())));
    }
    record += "\r\n";
    return record;
}

namespace {

// With a block written at 256 KiB, the memory used does not grow with the number of rows.
constexpr qsizetype kChunkBytes = qsizetype(256) * 1024;

// Construct, add records, then commit. When it is destroyed without commit(), for instance because
// the store threw half way, QSaveFile drops its temporary file.
class CsvFile {
public:
    explicit CsvFile(const QString& path) : m_file(path), m_path(path)
    {
        // A folder that cannot take the temporary file (a device, a read-only folder with a
        // writable file) is written in place.
        m_file.setDirectWriteFallback(true);
        // Throwing here means that a constructed object has an open file.
        if (!m_file.open(QIODevice::WriteOnly))
            fail();
        // The extra 4096 bytes leave room for the record that crosses the threshold, since the
        // size is tested after appending.
        m_buffer.reserve(kChunkBytes + 4096);
        m_buffer += "\xEF\xBB\xBF";
    }

    void add(const QStringList& fields)
    {
        m_buffer += csvRecord(fields);
        flushWhenFull();
    }

    // The record of a loan, made in place.
    void add(const store::LoanText& loan)
    {
        // Converted once and kept for later rows. The name is appended without appendField, so it
        // must hold nothing that needs quotes.
        static const QByteArray cd = kindName(false).toUtf8();
        static const QByteArray book = kindName(true).toUtf8();
        m_buffer += loan.book ? book : cd;
        for (std::string_view field :
             {loan.number, loan.title, loan.memberNumber, loan.memberName, loan.contact,
              csvDateText(loan.lentOn, loan.lentIsDate), csvDateText(loan.dueOn, loan.dueIsDate)}) {
            m_buffer += ',';
            appendField(m_buffer, field);
        }
        // The comma is written even when nothing is overdue, so every loan record has the same
        // number of fields.
        m_buffer += ',';
        if (loan.daysOverdue > 0)
            m_buffer += QByteArray::number(loan.daysOverdue);
        m_buffer += "\r\n";
        flushWhenFull();
    }

    // The record of a loan of the history, made in place.
    void add(const store::HistoryText& loan)
    {
        static const QByteArray cd = kindName(false).toUtf8();
        static const QByteArray book = kindName(true).toUtf8();
        m_buffer += loan.book ? book : cd;
        for (std::string_view field :
             {loan.number, loan.title, loan.memberNumber, loan.memberName, loan.contact,
              csvDateText(loan.lentOn, loan.lentIsDate), csvDateText(loan.dueOn, loan.dueIsDate), loan.returnedAt}) {
            m_buffer += ',';
            appendField(m_buffer, field);
        }
        m_buffer += ',';
        // Zero renewals is written as 0, not left empty.
        m_buffer += QByteArray::number(loan.renewals);
        m_buffer += "\r\n";
        flushWhenFull();
    }

    // Has to be the last call: until then the tail of the records is still in the buffer and the
    // file does not have its final name.
    void commit()
    {
        flush();
        // QSaveFile syncs before it renames but passes over a sync that fails (a disk that filled
        // up under the writes): the export would be called made and then be lost.
        if (!m_file.flush())
            fail();
        // EINVAL and ENOTSUP mean that the target cannot be synced at all, as with some devices
        // reached by the direct write, so they do not count as failures.
        if (::fsync(m_file.handle()) != 0 && errno != EINVAL && errno != ENOTSUP)
            fail(store::systemErrorText(errno));
        if (!m_file.commit())
            fail();
    }

private:
    void flushWhenFull()
    {
        if (m_buffer.size() >= kChunkBytes)
            flush();
    }

    void flush()
    {
        // A partial write fails here just as an error result of -1 does.
        if (m_file.write(m_buffer) != m_buffer.size())
            fail();
        m_buffer.clear();
    }

    // Does not return. The file's own error is read before cancelWriting(), which can change it.
    [[noreturn]] void fail(QString reason = QString())
    {
        if (reason.isEmpty())
            reason = store::fileErrorText(m_file);
        m_file.cancelWriting();
        throw FileError(QStringLiteral("不能写入文件“%1”：%2").arg(QFileInfo(m_path).absoluteFilePath(), reason));
    }

    QSaveFile m_file;
    QString m_path;
    QByteArray m_buffer;
};

} // namespace

// The file is opened before the reader is asked for rows, so an unwritable path fails early. The
// header is not counted in the result.
qint64 writeCsv(store::LoanReader& reader, const CsvRequest& request, const QString& path)
{
    CsvFile file(path);
    qint64 rows = 0;
    QStringList fields;
    if (request.view == View::Members) {
        file.add(memberHeaders());
        for (const store::MemberLoans& member : reader.members(request.members)) {
            fields.clear();
            // The column numbers serve as enum values, so their order has to match
            // memberHeaders().
            for (int c = 0; c < store::kMemberColumnCount; ++c)
                fields << memberCell(member, store::MemberColumn(c));
            file.add(fields);
            ++rows;
        }
    } else {
        store::LoanSelection selection = request.loans;
        // Replaces whatever the caller set in overdueOnly.
        selection.overdueOnly = request.view == View::Overdue;
        file.add(loanHeaders());
        reader.forEach(selection, [&](const store::LoanText& loan) {
            file.add(loan);
            ++rows;
        });
    }
    file.commit();
    return rows;
}

namespace {

// A date of the figures as the CSV writes dates; a stored text that is no date as it is.
QString csvDate(const QVariant& value)
{
    // An invalid value ends here too and gives an empty field.
    if (value.typeId() != QMetaType::QDateTime)
        return value.toString();
    QString stored = store::toStorageText(value.toDateTime());
    // The suffix with its leading space is nine characters long.
    if (stored.endsWith(QLatin1String(" 00:00:00")))
        stored.chop(9);
    return stored;
}

// withCameOn must agree with the header record already written, since it adds a field in the
// middle.
QStringList itemFields(const store::ItemFigures& item, bool withCameOn)
{
    QStringList fields{kindName(item.book), item.number, item.title};
    if (withCameOn)
        fields << csvDate(item.cameOn);
    return fields << QString::number(item.loans) << csvDate(item.lastLent);
}

} // namespace

QDate rarelyLentSince(const QDate& today)
{
    // From 29 February 2024 this gives 28 February 2023, as addYears falls back to the month's
    // last day.
    return today.addYears(-1);
}

qint64 writeHistoryCsv(store::HistoryStore& history, const HistoryCsvRequest& request, const QString& path)
{
    CsvFile file(path);
    qint64 rows = 0;
    // For rows given as string lists; headers go straight to file.add() and so stay out of the
    // count.
    const auto add = [&](const QStringList& fields) {
        file.add(fields);
        ++rows;
    };
    switch (request.sheet) {
    case Sheet::History:
        file.add(historyHeaders());
        history.forEach(request.history, [&](const store::HistoryText& loan) {
            file.add(loan);
            ++rows;
        });
        break;
    case Sheet::Deleted:
        file.add(deletedHeaders());
        for (const store::DeletedRecord& record : history.deleted(request.text))
            add({kindName(record.book), record.number(), record.title(), csvDate(record.deletedAt)});
        break;
    case Sheet::Returns:
        file.add(returnHeaders());
        for (const store::UndoableReturn& undoable : history.undoableReturns(request.text, kUndoableReturns)) {
            const store::HistoryLoan& loan = undoable.loan;
            add({kindName(loan.key.book), loan.number, loan.title, loan.memberNumber, loan.memberName,
                 csvDate(loan.lentOn), csvDate(loan.dueOn), csvDate(loan.returnedAt)});
        }
        break;
    case Sheet::Months:
        file.add(monthHeaders());
        for (const store::MonthFigures& month : history.months(request.today))
            add({month.month, QString::number(month.cds), QString::number(month.books),
                 QString::number(month.members)});
        break;
    case Sheet::MostLent: {
        file.add(mostLentHeaders());
        // Ranks count from 1 in the order the store returns the titles.
        int rank = 0;
        for (const store::TitleFigures& title : history.mostLent(request.first, request.last, kMostLentCount))
            add({QString::number(++rank), kindName(title.book), title.title, QString::number(title.loans)});
        break;
    }
    case Sheet::NotLent:
        file.add(notLentHeaders());
        // The largest int stands for no limit, and no total is asked for because the rows are
        // counted here.
        for (const store::ItemFigures& item :
             history.notLentSince(rarelyLentSince(request.today), std::numeric_limits<int>::max(), nullptr))
            add(itemFields(item, true));
        break;
    case Sheet::Items:
        file.add(itemHeaders());
        history.forEachItem([&](const store::ItemFigures& item) { add(itemFields(item, false)); });
        break;
    case Sheet::Overdue:
    case Sheet::Loans:
    case Sheet::Members:
    case Sheet::Holds:
        break;
    }
    file.commit();
    return rows;
}

} // namespace report
