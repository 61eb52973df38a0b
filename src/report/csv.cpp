#include "csv.h"

#include <QFileInfo>
#include <QSaveFile>

namespace report {

QByteArray csvRecord(const QStringList& fields)
{
    QByteArray record;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            record += ',';
        const QByteArray field = fields[i].toUtf8();
        const bool quote = field.contains(',') || field.contains('"') || field.contains('\r') || field.contains('\n');
        if (!quote) {
            record += field;
            continue;
        }
        record += '"';
        for (const char c : field) {
            if (c == '"')
                record += '"';
            record += c;
        }
        record += '"';
    }
    record += "\r\n";
    return record;
}

namespace {

constexpr qsizetype kChunkBytes = 256 * 1024;

class CsvFile {
public:
    explicit CsvFile(const QString& path) : m_file(path), m_path(path)
    {
        // A folder that cannot take the temporary file (a device, a read-only folder with a
        // writable file) is written in place.
        m_file.setDirectWriteFallback(true);
        if (!m_file.open(QIODevice::WriteOnly))
            fail();
        m_buffer.reserve(kChunkBytes + 4096);
        m_buffer += "\xEF\xBB\xBF";
    }

    void add(const QStringList& fields)
    {
        m_buffer += csvRecord(fields);
        if (m_buffer.size() >= kChunkBytes)
            flush();
    }

    void commit()
    {
        flush();
        if (!m_file.commit())
            fail();
    }

private:
    void flush()
    {
        if (m_file.write(m_buffer) != m_buffer.size())
            fail();
        m_buffer.clear();
    }

    [[noreturn]] void fail()
    {
        const QString reason = m_file.errorString();
        m_file.cancelWriting();
        throw FileError(QStringLiteral("不能写入文件“%1”：%2").arg(QFileInfo(m_path).absoluteFilePath(), reason));
    }

    QSaveFile m_file;
    QString m_path;
    QByteArray m_buffer;
};

} // namespace

qint64 writeCsv(store::LoanReader& reader, const CsvRequest& request, const QString& path)
{
    CsvFile file(path);
    qint64 rows = 0;
    QStringList fields;
    if (request.view == View::Members) {
        file.add(memberHeaders());
        for (const store::MemberLoans& member : reader.members(request.members)) {
            fields.clear();
            for (int c = 0; c < store::kMemberColumnCount; ++c)
                fields << memberCell(member, store::MemberColumn(c));
            file.add(fields);
            ++rows;
        }
    } else {
        store::LoanSelection selection = request.loans;
        selection.overdueOnly = request.view == View::Overdue;
        file.add(loanHeaders());
        reader.forEach(selection, [&](const store::Loan& loan) {
            fields.clear();
            for (int c = 0; c < store::kLoanColumnCount; ++c)
                fields << loanCell(loan, store::LoanColumn(c), DateForm::Csv);
            file.add(fields);
            ++rows;
        });
    }
    file.commit();
    return rows;
}

} // namespace report
