// SPDX-License-Identifier: GPL-3.0-or-later

#include "query.h"

#include "pattern.h"

#include <algorithm>
#include <optional>
#include <sqlite3.h>
#include <string>

namespace store {

Query::Query(const TableDescriptor& table, QString condition, QVariantList values, QString order)
    : m_table(&table), m_condition(std::move(condition)), m_values(std::move(values)), m_order(std::move(order))
{
}

Query Query::wholeTable(const TableDescriptor& table)
{
    return Query(table, {}, {}, {});
}

namespace {

// The least text above every text that starts with key, in the engine's order of UTF-8 bytes,
// which is the order of code points: the key with its last character raised by one (past the
// surrogates, which no text holds). A last character with none above it (U+10FFFF) goes and
// the one before it is raised; a key of nothing but those has no bound.
std::optional<QString> aboveEveryStart(const QString& key)
{
    const QList<uint> ucs4 = key.toUcs4();
    std::u32string points(ucs4.begin(), ucs4.end());
    while (!points.empty()) {
        const char32_t last = points.back();
        points.pop_back();
        if (last < 0x10FFFF) {
            points.push_back(last + 1 == 0xD800 ? 0xE000 : last + 1);
            return QString::fromUcs4(points.data(), qsizetype(points.size()));
        }
    }
    return std::nullopt;
}

// The keys of a search by name or number as a condition the engine can answer from an index of
// the column that folds A to Z (NOCASE), their values appended to values. Without such an index
// the engine reads every record, as it would without the condition.
QString keyCondition(const QString& column, const NameKeys& keys, QVariantList& values)
{
    if (keys.texts.isEmpty())
        return QString();
    const QString name = quoted(column) + QLatin1String(" COLLATE NOCASE");
    QStringList parts;
    if (keys.whole) {
        // Built by hand: every lookup by number comes here.
        QString condition = name + QLatin1String(" IN (");
        for (const QString& text : keys.texts) {
            if (&text != &keys.texts.front())
                condition += QLatin1String(", ");
            values << text;
            condition += QLatin1Char('?') + QString::number(values.size());
        }
        return condition + QLatin1Char(')');
    }
    for (const QString& text : keys.texts) {
        // Every text that starts with the key sorts from it up to the bound (the keys have A to Z
        // folded already, as the index folds them).
        values << text;
        const int from = int(values.size());
        const std::optional<QString> above = aboveEveryStart(text);
        if (!above) {
            parts << QStringLiteral("%1 >= ?%2").arg(name).arg(from);
            continue;
        }
        values << *above;
        parts << QStringLiteral("(%1 >= ?%2 AND %1 < ?%3)").arg(name).arg(from).arg(from + 1);
    }
    return QLatin1Char('(') + parts.join(QLatin1String(" OR ")) + QLatin1Char(')');
}

// The search's condition: the lookup, and the matcher over what it finds. Whole names that
// fold alike only in A to Z are matched by the lookup itself: equal but for the case of A to
// Z is then exactly equal but for letter case.
template <typename Matcher> QString matchedBy(const QString& lookup, const NameKeys& keys, Matcher matcher)
{
    if (lookup.isEmpty())
        return matcher();
    if (keys.whole)
        return lookup;
    return lookup + QLatin1String(" AND ") + matcher();
}

// The condition that the column equals the text, letter case aside for every letter; the text
// is the first of the values.
QString equalsIgnoringCase(const QString& column, const QString& text, QVariantList& values)
{
    values << text;
    const QList<uint> ucs4 = text.toUcs4();
    const std::u32string literal(ucs4.begin(), ucs4.end());
    const NameKeys keys = nameKeys(literal, true);
    const QString lookup = keyCondition(column, keys, values);
    return matchedBy(lookup, keys, [&] {
        return QStringLiteral("%1(%2, ?1)").arg(QLatin1String(kSameTextFunction), quoted(column));
    });
}

} // namespace

Query Query::oneCd(const QString& number)
{
    QVariantList values;
    QString condition = equalsIgnoringCase(kCdNumber, number, values);
    return Query(cdTable(), std::move(condition), std::move(values), {});
}

Query Query::oneBook(const QString& number)
{
    QVariantList values;
    QString condition = equalsIgnoringCase(kBookNumber, number, values);
    return Query(bookTable(), std::move(condition), std::move(values), {});
}

Query Query::cdNamePattern(const QString& pattern)
{
    const Pattern compiled(pattern);
    // A pattern the matcher cannot read matches nothing.
    if (!compiled.isValid())
        return Query(cdTable(), QStringLiteral("0"), {}, quoted(kCdNumber));
    QVariantList values{pattern};
    const NameKeys keys = nameKeys(compiled.literalStart(), compiled.isLiteral());
    const QString lookup = keyCondition(kCdName, keys, values);
    return Query(
        cdTable(),
        matchedBy(lookup, keys,
                  [] { return QStringLiteral("%1(?1, %2)").arg(QLatin1String(kLikeFunction), quoted(kCdName)); }),
        values, quoted(kCdNumber));
}

Query Query::bookName(const QString& name)
{
    QVariantList values;
    QString condition = equalsIgnoringCase(kBookName, name, values);
    return Query(bookTable(), std::move(condition), std::move(values), quoted(kBookNumber));
}

// The flagged records in the table's order. The flag is compared as "+flag", which the engine
// answers by walking the table in its order, never by the sweep's index of flags: read a few
// at a time, the table's first records hold the first flagged ones, where the index holds them
// by due date and would have to be read and sorted whole for each.
Query Query::overdueCds()
{
    return Query(cdTable(), QLatin1Char('+') + quoted(kOverdue) + QLatin1String(" = ?1"), {kOverdueYes}, {});
}

Query Query::overdueBooks()
{
    return Query(bookTable(), QLatin1Char('+') + quoted(kOverdue) + QLatin1String(" = ?1"), {kOverdueYes}, {});
}

QString Query::rowidSql() const
{
    if (!m_order.isEmpty()) {
        // The records are found by the index of the condition's column, or a scan of the table,
        // and sorted by sortedRowids(): the engine's sorter knows no order that folds every
        // letter, and walking the order column's index would read every row of the table.
        QString sql = QLatin1String("SELECT rowid, ") + m_order + QLatin1String(" FROM ") + quoted(m_table->name);
        if (!m_condition.isEmpty())
            sql += QLatin1String(" WHERE ") + m_condition;
        return sql;
    }
    // Without an order of its own a result keeps the table's order (rowid), whatever index the
    // engine picks.
    QString sql = QLatin1String("SELECT rowid FROM ") + quoted(m_table->name);
    if (!m_condition.isEmpty())
        sql += QLatin1String(" WHERE ") + m_condition;
    return sql + QLatin1String(" ORDER BY rowid");
}

int Query::orderColumn() const
{
    for (int i = 0; i < m_table->columnCount(); ++i)
        if (!m_order.isEmpty() && m_order == quoted(m_table->columns[i]))
            return i;
    return -1;
}

quint32 orderIdentity(const char* text, int bytes)
{
    // FNV-1a over the stored bytes; Null apart from every text.
    if (!text)
        return 0;
    quint32 hash = 2166136261u;
    for (int i = 0; i < bytes; ++i)
        hash = (hash ^ static_cast<unsigned char>(text[i])) * 16777619u;
    return hash | 1u;
}

quint32 orderIdentity(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return orderIdentity(text, sqlite3_column_bytes(statement, column));
}

std::vector<qint64> orderedRowids(sqlite3_stmt* statement, int* rc, std::vector<quint32>* identities)
{
    // Each record's folded order text in one buffer: a search may find a million records.
    struct Found {
        qint64 rowid;
        quint32 offset;
        qint32 length; // -1: Null
        quint32 identity;
    };
    std::vector<Found> found;
    std::string keys;
    while ((*rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        const int bytes = sqlite3_column_bytes(statement, 1);
        const size_t offset = keys.size();
        if (text)
            appendFolded(keys, std::string_view(text, size_t(bytes)));
        found.push_back({sqlite3_column_int64(statement, 0), quint32(offset), text ? qint32(keys.size() - offset) : -1,
                         identities ? orderIdentity(text, bytes) : 0});
    }
    const std::string_view all(keys);
    std::sort(found.begin(), found.end(), [all](const Found& a, const Found& b) {
        if ((a.length < 0) != (b.length < 0))
            return a.length < 0;
        const int order = all.substr(a.offset, size_t(std::max(a.length, 0)))
                              .compare(all.substr(b.offset, size_t(std::max(b.length, 0))));
        return order != 0 ? order < 0 : a.rowid < b.rowid;
    });
    std::vector<qint64> rowids;
    rowids.reserve(found.size());
    for (const Found& record : found)
        rowids.push_back(record.rowid);
    if (identities) {
        identities->clear();
        identities->reserve(found.size());
        for (const Found& record : found)
            identities->push_back(record.identity);
    }
    return rowids;
}

QString Query::readSql(const QString& columns) const
{
    const int after = int(m_values.size()) + 1;
    QString sql = QLatin1String("SELECT rowid");
    if (!columns.isEmpty())
        sql += QLatin1String(", ") + columns;
    sql += QStringLiteral(" FROM %1 WHERE rowid > ?%2 AND rowid <= ?%3")
               .arg(quoted(m_table->name))
               .arg(after)
               .arg(after + 1);
    if (!m_condition.isEmpty())
        sql += QLatin1String(" AND (") + m_condition + QLatin1Char(')');
    sql += QStringLiteral(" ORDER BY rowid LIMIT ?%1").arg(after + 2);
    return sql;
}

QString Query::firstReadSql(const QString& columns) const
{
    const QString bound = QLatin1String("(SELECT max(rowid) FROM ") + quoted(m_table->name) + QLatin1Char(')');
    QString sql =
        QStringLiteral("SELECT %1, rowid, %2 FROM %3 WHERE rowid <= %1").arg(bound, columns, quoted(m_table->name));
    if (!m_condition.isEmpty())
        sql += QLatin1String(" AND (") + m_condition + QLatin1Char(')');
    sql += QStringLiteral(" ORDER BY rowid LIMIT ?%1").arg(m_values.size() + 1);
    return sql;
}

QString Query::rowSql(const QString& columns) const
{
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?%3")
                      .arg(columns, quoted(m_table->name))
                      .arg(m_values.size() + 1);
    if (!m_condition.isEmpty())
        sql += QLatin1String(" AND (") + m_condition + QLatin1Char(')');
    return sql;
}

QString Query::rangeSql(const QString& columns) const
{
    const int after = int(m_values.size()) + 1;
    QString sql = QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid BETWEEN ?%3 AND ?%4")
                      .arg(columns, quoted(m_table->name))
                      .arg(after)
                      .arg(after + 1);
    if (!m_condition.isEmpty())
        sql += QLatin1String(" AND (") + m_condition + QLatin1Char(')');
    return sql + QLatin1String(" ORDER BY rowid");
}

} // namespace store
