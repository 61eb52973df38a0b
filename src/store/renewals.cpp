#include "renewals.h"

#include "dates.h"
#include "query.h"
#include "sweep.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <sqlite3.h>

namespace store {

namespace {

// The schema name of the book file on the CD file's connection while a renewal writes both.
constexpr const char* kBookSchema = "borvik_renewed_books";

const TableDescriptor& tableOf(bool book)
{
    return book ? bookTable() : cdTable();
}

const char* schemaOf(bool book)
{
    return book ? kBookSchema : "main";
}

QString textAt(sqlite3_stmt* statement, int index)
{
    if (sqlite3_column_type(statement, index) == SQLITE_NULL)
        return QString();
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    return QString::fromUtf8(text ? text : "", sqlite3_column_bytes(statement, index));
}

// A date column as the loans report reads it: a QDateTime when it reads as a date, the stored
// text when it does not, invalid for Null.
QVariant dateAt(sqlite3_stmt* statement, int raw, int stored)
{
    if (sqlite3_column_type(statement, stored) != SQLITE_NULL) {
        if (const auto value = fromStorageText(textAt(statement, stored)))
            return *value;
    }
    if (sqlite3_column_type(statement, raw) == SQLITE_NULL)
        return QVariant();
    return textAt(statement, raw);
}

// The book file attached to the CD file's connection while it lives, so that one transaction
// writes both.
class BooksAttached {
public:
    BooksAttached(Connection& cd, const Connection& book) : m_cd(cd)
    {
        sqlite3_stmt* attach = cd.prepare(QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(QLatin1String(kBookSchema)));
        // Made absolute, the path is never read as a URI.
        Connection::bind(attach, 1, QFileInfo(book.path()).absoluteFilePath());
        const int rc = sqlite3_step(attach);
        sqlite3_reset(attach);
        if (rc != SQLITE_DONE)
            throw engineError(rc, book.path(), cd.handle());
    }
    ~BooksAttached()
    {
        sqlite3_exec(m_cd.handle(), QByteArray("DETACH DATABASE ").append(kBookSchema).constData(), nullptr, nullptr,
                     nullptr);
    }
    BooksAttached(const BooksAttached&) = delete;
    BooksAttached& operator=(const BooksAttached&) = delete;

private:
    Connection& m_cd;
};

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

LoanNow loanNow(Connection& connection, bool book, qint64 rowid)
{
    const TableDescriptor& table = tableOf(book);
    sqlite3_stmt* statement = connection.prepare(
        QStringLiteral("SELECT %1, %2, %3, %4(%3), %5, %4(%5) FROM %6.%7 WHERE rowid = ?1")
            .arg(quoted(table.columns[0]), quoted(kMemberNumber), quoted(kLentOn), QLatin1String(kDateFunction),
                 quoted(kDueOn), QLatin1String(schemaOf(book)), quoted(table.name)));
    sqlite3_bind_int64(statement, 1, rowid);
    LoanNow now;
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        now.found = true;
        now.number = textAt(statement, 0);
        now.lent = sqlite3_column_type(statement, 1) != SQLITE_NULL;
        now.memberNumber = textAt(statement, 1);
        now.lentOn = dateAt(statement, 2, 3);
        now.dueOn = dateAt(statement, 4, 5);
    }
    sqlite3_reset(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        connection.fail(rc, QString());
    return now;
}

bool unchanged(const Loan& shown, const LoanNow& now)
{
    return now.found && now.lent && now.number == shown.number && now.memberNumber == shown.memberNumber &&
           now.lentOn == shown.lentOn && now.dueOn == shown.dueOn;
}

// A statement on the file at path, through the connection that has it attached: a failure names
// that file.
void run(Connection& connection, const QString& path, const QString& sql, const QVariantList& values)
{
    sqlite3_stmt* statement = connection.prepare(sql);
    for (int i = 0; i < values.size(); ++i)
        Connection::bind(statement, i + 1, values[i]);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE)
        throw engineError(rc, path, connection.handle());
}

} // namespace

QString loanLabel(const Loan& loan)
{
    const QString member = loan.memberName.isEmpty()
                               ? QStringLiteral("会员“%1”").arg(loan.memberNumber)
                               : QStringLiteral("会员“%1” %2").arg(loan.memberNumber, loan.memberName);
    return QStringLiteral("%1“%2”（%3）")
        .arg(loan.key.book ? QStringLiteral("图书") : QStringLiteral("光盘"), loan.number, member);
}

LoanRenewer::LoanRenewer(const QString& cdPath, const QString& bookPath)
{
    m_cd = Connection::open(cdPath);
    m_cd->requireTable(cdTable());
    m_book = Connection::open(bookPath);
    m_book->requireTable(bookTable());
}

LoanRenewer::~LoanRenewer() = default;

void LoanRenewer::begin()
{
    try {
        m_cd->begin();
    } catch (const Error& error) {
        // Beginning takes the lock of both files: the one held by another program is named, the
        // book file's found by beginning on its own connection.
        if (error.kind() != Error::Kind::Busy)
            throw;
        m_book->begin();
        m_book->rollback();
        throw;
    }
}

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
    try {
        // Both files as they are at their paths now (one put in place of another is opened anew).
        m_book->requireFile();
        m_cd->requireFile();
        const BooksAttached attached(*m_cd, *m_book);
        // A file that can only be read is named before anything is begun (the engine's own
        // refusal would name the connection's file, the CD file, for either).
        for (bool book : {false, true})
            if (sqlite3_db_readonly(m_cd->handle(), schemaOf(book)) == 1)
                throw engineError(SQLITE_READONLY, book ? m_book->path() : m_cd->path());
        begin();
        try {
            QJsonArray rowids[2];
            for (int i = 0; i < int(renewals.size()); ++i) {
                const Renewal& renewal = renewals[size_t(i)];
                const bool book = renewal.loan.key.book;
                if (!unchanged(renewal.loan, loanNow(*m_cd, book, renewal.loan.key.rowid))) {
                    changed.push_back(i);
                    continue;
                }
                if (!renewal.dueOn.isValid() || !inStorableRange(renewal.dueOn))
                    throw Error(
                        Error::Kind::BadDate,
                        QStringLiteral("%1的新归还日期不在 100 年到 9999 年之间。").arg(loanLabel(renewal.loan)));
                run(*m_cd, book ? m_book->path() : m_cd->path(),
                    QStringLiteral("UPDATE %1.%2 SET %3 = ?1 WHERE rowid = ?2")
                        .arg(QLatin1String(schemaOf(book)), quoted(tableOf(book).name), quoted(kDueOn)),
                    {toStorageText(renewal.dueOn), renewal.loan.key.rowid});
                rowids[book ? 1 : 0].append(renewal.loan.key.rowid);
            }
            if (!changed.empty()) {
                m_cd->rollback();
                return changed;
            }
            for (bool book : {false, true})
                if (!rowids[book ? 1 : 0].isEmpty())
                    reflagRenewed(*m_cd, QLatin1String(schemaOf(book)), tableOf(book),
                                  QJsonDocument(rowids[book ? 1 : 0]).toJson(QJsonDocument::Compact),
                                  QDateTime(today, QTime(0, 0)));
            m_cd->commit();
        } catch (const Error&) {
            m_cd->rollback();
            throw;
        }
    } catch (const Error& error) {
        throw Error(error.kind(), failed + QLatin1Char('\n') + error.description());
    }
    return changed;
}

} // namespace store
