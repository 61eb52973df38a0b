#include "query.h"

#include "pattern.h"

namespace store {

Query::Query(const TableDescriptor& table, QString condition, QVariantList values, QString order)
    : m_table(&table), m_condition(std::move(condition)), m_values(std::move(values)), m_order(std::move(order))
{
}

Query Query::wholeTable(const TableDescriptor& table)
{
    return Query(table, {}, {}, {});
}

Query Query::oneCd(const QString& number)
{
    return Query(cdTable(), quoted(kCdNumber) + QLatin1String(" = ?1"), {number}, {});
}

Query Query::oneBook(const QString& number)
{
    return Query(bookTable(), quoted(kBookNumber) + QLatin1String(" = ?1"), {number}, {});
}

namespace {

// The keys of a name search as a condition the engine can answer from an index of the names
// that folds A to Z (NOCASE), their values appended to values. Without such an index the
// engine reads every name, as it would without the condition.
QString keyCondition(const QString& column, const NameKeys& keys, QVariantList& values)
{
    if (keys.texts.isEmpty())
        return QString();
    const QString name = quoted(column) + QLatin1String(" COLLATE NOCASE");
    QStringList parts;
    if (keys.whole) {
        QStringList marks;
        for (const QString& text : keys.texts) {
            values << text;
            marks << QStringLiteral("?%1").arg(values.size());
        }
        return QStringLiteral("%1 IN (%2)").arg(name, marks.join(QLatin1String(", ")));
    }
    for (const QString& text : keys.texts) {
        // Every text that starts with the key sorts from it up to the key with its last byte
        // raised (the keys have A to Z folded already, as the index folds them).
        QByteArray above = text.toUtf8();
        above.back() = char(above.back() + 1);
        values << text;
        const int from = int(values.size());
        values << QString::fromUtf8(above);
        parts << QStringLiteral("(%1 >= ?%2 AND %1 < ?%3)").arg(name).arg(from).arg(from + 1);
    }
    return QLatin1Char('(') + parts.join(QLatin1String(" OR ")) + QLatin1Char(')');
}

// The search's condition: the lookup, and the matcher over what it finds. Whole names that
// fold alike only in A to Z are matched by the lookup itself: equal but for the case of A to
// Z is then exactly equal but for letter case.
QString matchedBy(const QString& lookup, const NameKeys& keys, const QString& matcher)
{
    if (lookup.isEmpty())
        return matcher;
    if (keys.whole)
        return lookup;
    return lookup + QLatin1String(" AND ") + matcher;
}

} // namespace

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
        matchedBy(lookup, keys, QStringLiteral("%1(?1, %2)").arg(QLatin1String(kLikeFunction), quoted(kCdName))),
        values, quoted(kCdNumber));
}

Query Query::bookName(const QString& name)
{
    QVariantList values{name};
    const QList<uint> ucs4 = name.toUcs4();
    const std::u32string literal(ucs4.begin(), ucs4.end());
    const NameKeys keys = nameKeys(literal, true);
    const QString lookup = keyCondition(kBookName, keys, values);
    return Query(
        bookTable(),
        matchedBy(lookup, keys, QStringLiteral("%1(%2, ?1)").arg(QLatin1String(kSameTextFunction), quoted(kBookName))),
        values, quoted(kBookNumber));
}

Query Query::overdueCds()
{
    return Query(cdTable(), quoted(kOverdue) + QLatin1String(" = ?1"), {kOverdueYes}, {});
}

Query Query::overdueBooks()
{
    return Query(bookTable(), quoted(kOverdue) + QLatin1String(" = ?1"), {kOverdueYes}, {});
}

QString Query::rowidSql() const
{
    // Without an order of its own a result keeps the table's order (rowid), whatever index
    // the engine picks; ties of an ordered result keep it too.
    QString sql = QLatin1String("SELECT rowid FROM ") + quoted(m_table->name);
    if (!m_condition.isEmpty())
        sql += QLatin1String(" WHERE ") + m_condition;
    sql += QLatin1String(" ORDER BY ");
    if (!m_order.isEmpty()) {
        // Find the records first (by the index of the condition's column, or a scan of the
        // table), then sort just those: "+" keeps the engine from walking the order column's
        // index instead, which would read every row of the table in index order.
        sql += QLatin1Char('+') + m_order + QLatin1String(", ");
    }
    sql += QLatin1String("rowid");
    return sql;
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
