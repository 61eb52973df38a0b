// SPDX-License-Identifier: GPL-3.0-or-later
// The year's figures from the history of both files: loans by month, the titles lent most, the
// borrowers, and every record with its loans.

#include "dates.h"
#include "history.h"
#include "historytables.h"
#include "query.h"
#include "statementvalues.h"

#include <sqlite3.h>

namespace store {

namespace {

const char* schemaOf(bool book)
{
    return HistoryStore::schemaOf(book);
}

// The loans of both files lent between two years' texts (the index on the lending date finds
// them; see yearsOf), with the columns given, the lending date read as a date as "lent".
QString lentLoansSql(const QString& columns)
{
    QString branches;
    for (bool book : {false, true}) {
        if (book)
            branches += QLatin1String(" UNION ALL ");
        branches += QStringLiteral("SELECT %1 AS kind, %2(lent_on) AS lent, %3 FROM %4.%5 WHERE lent_on >= :from AND "
                                   "lent_on < :to")
                        .arg(book ? 1 : 0)
                        .arg(QLatin1String(kDateFunction), columns, QLatin1String(schemaOf(book)), history::kLoans);
    }
    return branches;
}

// Every date the stored form holds between first and last begins with a year from the first's
// to the last's: those texts are the candidates, read through the index on the lending date.
QByteArray storedDay(const QDate& day)
{
    return toStorageText(QDateTime(day, QTime(0, 0))).toUtf8();
}

// The days from first to last (both included): their years as :from and :to (the year after),
// the stored texts of first and of the day after last as :first and :after.
void bindPeriod(sqlite3_stmt* statement, const QDate& first, const QDate& last)
{
    bindNamed(statement, ":from", QByteArray::number(first.year()).rightJustified(4, '0'));
    bindNamed(statement, ":to", QByteArray::number(last.year() + 1).rightJustified(4, '0'));
    bindNamed(statement, ":first", storedDay(first));
    bindNamed(statement, ":after", storedDay(last.addDays(1)));
}

// Every record of one table with its loans and when it came: kind, number, title, loans, the last
// lending as stored and as a date, when it was added.
QString itemBranchSql(bool book)
{
    const TableDescriptor& table = book ? bookTable() : cdTable();
    const QString schema = QLatin1String(schemaOf(book));
    const QString number = QStringLiteral("t.") + quoted(table.columns[0]);
    return QStringLiteral("SELECT %1 AS kind, %2 AS number, t.%3 AS title, coalesce(l.n, 0) AS loans, l.last AS "
                          "last_raw, %4(l.last) AS last, a.came AS came FROM %5.%6 AS t LEFT JOIN (SELECT number AS "
                          "key, count(*) AS n, max(lent_on) AS last FROM %5.%7 GROUP BY number COLLATE NOCASE) AS l "
                          "ON l.key = %2 COLLATE NOCASE LEFT JOIN (SELECT number AS key, max(added_at) AS came FROM "
                          "%5.%8 GROUP BY number COLLATE NOCASE) AS a ON a.key = %2 COLLATE NOCASE")
        .arg(book ? 1 : 0)
        .arg(number, quoted(table.columns[1]), QLatin1String(kDateFunction), schema, quoted(table.name),
             history::kLoans, history::kAdded);
}

ItemFigures itemFrom(sqlite3_stmt* statement)
{
    ItemFigures item;
    item.book = sqlite3_column_int(statement, 0) == 1;
    item.number = textAt(statement, 1);
    item.title = textAt(statement, 2);
    item.loans = sqlite3_column_int(statement, 3);
    item.lastLent = dateAt(statement, 4, 5);
    item.cameOn = dateAt(statement, 6, 6);
    return item;
}

} // namespace

std::vector<MonthFigures> HistoryStore::months(const QDate& today)
{
    const QDate first(today.addMonths(-11).year(), today.addMonths(-11).month(), 1);
    std::vector<MonthFigures> result;
    result.reserve(12);
    for (int i = 0; i < 12; ++i)
        result.push_back({first.addMonths(i).toString(QStringLiteral("yyyy-MM")), 0, 0, 0});
    sqlite3_stmt* statement =
        m_cd->prepare(QStringLiteral("SELECT substr(lent, 1, 7) AS month, sum(kind = 0), sum(kind = 1), "
                                     "count(DISTINCT member) FROM (%1) WHERE lent >= :first AND lent < :after GROUP BY "
                                     "month ORDER BY month")
                          .arg(lentLoansSql(QStringLiteral("nullif(member_number, '') AS member"))));
    const Finished done(statement);
    // The twelve months up to today's, whole.
    bindPeriod(statement, first, first.addMonths(12).addDays(-1));
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const QString month = textAt(statement, 0);
        for (MonthFigures& figures : result) {
            if (figures.month == month) {
                figures.cds = sqlite3_column_int(statement, 1);
                figures.books = sqlite3_column_int(statement, 2);
                figures.members = sqlite3_column_int(statement, 3);
            }
        }
    }
    if (rc != SQLITE_DONE)
        fail(rc);
    return result;
}

std::vector<TitleFigures> HistoryStore::mostLent(const QDate& first, const QDate& last, int count)
{
    sqlite3_stmt* statement =
        m_cd->prepare(QStringLiteral("SELECT kind, title, count(*) AS n FROM (%1) WHERE lent >= :first AND lent < "
                                     ":after GROUP BY kind, title ORDER BY n DESC, kind, title COLLATE NOCASE, title "
                                     "LIMIT :count")
                          .arg(lentLoansSql(QStringLiteral("title"))));
    const Finished done(statement);
    bindPeriod(statement, first, last);
    bindNamed(statement, ":count", qint64(count));
    std::vector<TitleFigures> result;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        result.push_back(
            {sqlite3_column_int(statement, 0) == 1, textAt(statement, 1), sqlite3_column_int(statement, 2)});
    if (rc != SQLITE_DONE)
        fail(rc);
    return result;
}

int HistoryStore::borrowers(const QDate& first, const QDate& last)
{
    sqlite3_stmt* statement =
        m_cd->prepare(QStringLiteral("SELECT count(DISTINCT member) FROM (%1) WHERE lent >= :first AND lent < :after")
                          .arg(lentLoansSql(QStringLiteral("nullif(member_number, '') AS member"))));
    const Finished done(statement);
    bindPeriod(statement, first, last);
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW)
        fail(rc);
    return sqlite3_column_int(statement, 0);
}

void HistoryStore::forEachItem(const std::function<void(const ItemFigures&)>& callback)
{
    sqlite3_stmt* statement =
        m_cd->prepare(QStringLiteral("%1 UNION ALL %2 ORDER BY loans DESC, kind, number COLLATE NOCASE, number")
                          .arg(itemBranchSql(false), itemBranchSql(true)));
    const Finished done(statement);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        callback(itemFrom(statement));
    if (rc != SQLITE_DONE)
        fail(rc);
}

std::vector<ItemFigures> HistoryStore::notLentSince(const QDate& since, int limit, qint64* total)
{
    sqlite3_stmt* statement = m_cd->prepare(
        QStringLiteral("SELECT * FROM (%1 UNION ALL %2) WHERE loans = 0 OR last < :since OR last IS NULL ORDER BY "
                       "loans > 0, last, came, kind, number COLLATE NOCASE, number")
            .arg(itemBranchSql(false), itemBranchSql(true)));
    const Finished done(statement);
    bindNamed(statement, ":since", storedDay(since));
    std::vector<ItemFigures> result;
    qint64 count = 0;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (count++ < limit)
            result.push_back(itemFrom(statement));
    }
    if (rc != SQLITE_DONE)
        fail(rc);
    if (total)
        *total = count;
    return result;
}

QDateTime HistoryStore::historyBegan()
{
    sqlite3_stmt* statement = m_cd->prepare(
        QStringLiteral("SELECT min(value) FROM (SELECT value FROM main.%1 WHERE name = :name UNION ALL SELECT value "
                       "FROM %2.%1 WHERE name = :name)")
            .arg(history::kMeta, QLatin1String(schemaOf(true))));
    const Finished done(statement);
    bindNamed(statement, ":name", history::kBeganKey.toUtf8());
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW)
        fail(rc);
    return dateAt(statement, 0, 0).toDateTime();
}

QDate HistoryStore::firstLending()
{
    // The least of the stored texts, through the index on the lending date: a stored date sorts
    // as the date.
    sqlite3_stmt* statement =
        m_cd->prepare(QStringLiteral("SELECT min(first) FROM (SELECT min(lent_on) AS first FROM main.%1 UNION ALL "
                                     "SELECT min(lent_on) FROM %2.%1)")
                          .arg(history::kLoans, QLatin1String(schemaOf(true))));
    const Finished done(statement);
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW)
        fail(rc);
    const QString text = textAt(statement, 0);
    const auto date = text.isNull() ? std::nullopt : parseDateText(text);
    return date ? date->date() : QDate();
}

} // namespace store
