// SPDX-License-Identifier: GPL-3.0-or-later

#include "found.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <sqlite3.h>

namespace store {

void FoundRecords::assign(const TableDescriptor& table, std::vector<qint64> rowids)
{
    m_table = &table;
    m_rowids = std::move(rowids);
    m_rowids.shrink_to_fit();
}

void FoundRecords::clear()
{
    m_table = nullptr;
    m_rowids = {};
}

bool FoundRecords::contains(const TableDescriptor& table, qint64 rowid) const
{
    return m_table == &table && std::binary_search(m_rowids.begin(), m_rowids.end(), rowid);
}

QString FoundRecords::keptTableName() const
{
    return QStringLiteral("borvik_kept");
}

QString FoundRecords::createKeptSql() const
{
    QStringList columns{QStringLiteral("borvik_rowid INTEGER PRIMARY KEY")};
    for (const QString& column : m_table->columns)
        columns << quoted(column);
    return QStringLiteral("CREATE TEMP TABLE %1 (%2)").arg(keptTableName(), columns.join(QLatin1String(", ")));
}

QString FoundRecords::keptColumnsSql() const
{
    QStringList columns{QStringLiteral("rowid")};
    for (const QString& column : m_table->columns)
        columns << quoted(column);
    return columns.join(QLatin1String(", "));
}

QString FoundRecords::keepSql() const
{
    return QStringLiteral("INSERT OR IGNORE INTO temp.%1 SELECT %2 FROM main.%3 WHERE rowid = ?1")
        .arg(keptTableName(), keptColumnsSql(), quoted(m_table->name));
}

QString FoundRecords::viewSql(const QString& viewName, const QStringList& columns) const
{
    // The kept record where there is one, else the file's: each column chosen by whether the
    // record was kept, so that a Null kept is shown as Null.
    // The rowid comes last, after the columns a reader checks by position.
    QStringList chosen;
    for (const QString& column : columns)
        chosen << QStringLiteral("CASE WHEN k.borvik_rowid IS NULL THEN t.%1 ELSE k.%1 END AS %1").arg(quoted(column));
    chosen << QStringLiteral("f.rowid AS rowid");
    return QStringLiteral("CREATE TEMP VIEW %1 AS SELECT %2 FROM borvik_found f LEFT JOIN temp.%3 k ON "
                          "k.borvik_rowid = f.rowid LEFT JOIN main.%4 t ON t.rowid = f.rowid")
        .arg(quoted(viewName), chosen.join(QLatin1String(", ")), keptTableName(), quoted(m_table->name));
}

namespace {

// borvik_found: one row per found rowid, in rising order; its one column is the rowid.
struct FoundTable {
    sqlite3_vtab base{};
    const FoundRecords* found = nullptr;
};

struct FoundCursor {
    sqlite3_vtab_cursor base{};
    const std::vector<qint64>* rowids = nullptr;
    // The rowids between low (included) and high (not), walked up or down; step counts from 0.
    size_t low = 0;
    size_t high = 0;
    size_t step = 0;
    bool descending = false;
    bool atEnd() const { return step >= high - low; }
    qint64 current() const { return (*rowids)[descending ? high - 1 - step : low + step]; }
};

// How a plan's constraints are handed to xFilter: which are there, in this order.
enum PlanBits {
    kEquals = 1,
    kAbove = 2,      // rowid > value
    kFromValue = 4,  // rowid >= value
    kBelow = 8,      // rowid < value
    kUpToValue = 16, // rowid <= value
    kDescending = 32,
};

int foundConnect(sqlite3* db, void* clientData, int, const char* const*, sqlite3_vtab** table, char**)
{
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(id INTEGER)");
    if (rc != SQLITE_OK)
        return rc;
    // It reads nothing but what this program found: safe anywhere, views included.
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    auto* found = new FoundTable;
    found->found = static_cast<const FoundRecords*>(clientData);
    *table = &found->base;
    return SQLITE_OK;
}

int foundDisconnect(sqlite3_vtab* table)
{
    delete reinterpret_cast<FoundTable*>(table);
    return SQLITE_OK;
}

int foundBestIndex(sqlite3_vtab* table, sqlite3_index_info* info)
{
    int used[5] = {-1, -1, -1, -1, -1}; // by bit: equals, above, from, below, up to
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        if (!constraint.usable || (constraint.iColumn != 0 && constraint.iColumn != -1))
            continue;
        switch (constraint.op) {
        case SQLITE_INDEX_CONSTRAINT_EQ:
            used[0] = i;
            break;
        case SQLITE_INDEX_CONSTRAINT_GT:
            used[1] = i;
            used[2] = -1;
            break;
        case SQLITE_INDEX_CONSTRAINT_GE:
            if (used[1] < 0)
                used[2] = i;
            break;
        case SQLITE_INDEX_CONSTRAINT_LT:
            used[3] = i;
            used[4] = -1;
            break;
        case SQLITE_INDEX_CONSTRAINT_LE:
            if (used[3] < 0)
                used[4] = i;
            break;
        default:
            break;
        }
    }
    if (used[0] >= 0)
        used[1] = used[2] = used[3] = used[4] = -1;
    int plan = 0;
    int argument = 0;
    for (int bit = 0; bit < 5; ++bit) {
        if (used[bit] < 0)
            continue;
        plan |= 1 << bit;
        info->aConstraintUsage[used[bit]].argvIndex = ++argument;
        info->aConstraintUsage[used[bit]].omit = 1;
    }
    if (info->nOrderBy == 1 && (info->aOrderBy[0].iColumn == 0 || info->aOrderBy[0].iColumn == -1)) {
        info->orderByConsumed = 1;
        if (info->aOrderBy[0].desc)
            plan |= kDescending;
    }
    const double rows = double(std::max<size_t>(1, reinterpret_cast<FoundTable*>(table)->found->rowids().size()));
    if (plan & kEquals) {
        info->estimatedCost = 1;
        info->estimatedRows = 1;
        info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
    } else {
        const int bounds = ((plan & (kAbove | kFromValue)) ? 1 : 0) + ((plan & (kBelow | kUpToValue)) ? 1 : 0);
        info->estimatedRows = sqlite3_int64(rows / (bounds == 2 ? 16 : bounds == 1 ? 4 : 1));
        info->estimatedCost = double(info->estimatedRows) + std::log2(rows);
    }
    info->idxNum = plan;
    return SQLITE_OK;
}

int foundOpen(sqlite3_vtab* table, sqlite3_vtab_cursor** cursor)
{
    auto* found = new FoundCursor;
    found->rowids = &reinterpret_cast<FoundTable*>(table)->found->rowids();
    *cursor = &found->base;
    return SQLITE_OK;
}

int foundClose(sqlite3_vtab_cursor* cursor)
{
    delete reinterpret_cast<FoundCursor*>(cursor);
    return SQLITE_OK;
}

// The rowids a constraint keeps, as the least rowid it lets through (lower) or the greatest
// (upper), compared as SQLite compares a rowid with the value: Null keeps none, a text that is
// no number lies above every rowid. False: it keeps none.
enum class Side { Lower, Upper };
bool boundOf(sqlite3_value* value, bool strict, Side side, qint64& bound)
{
    constexpr qint64 kLeast = std::numeric_limits<qint64>::min();
    constexpr qint64 kGreatest = std::numeric_limits<qint64>::max();
    switch (sqlite3_value_numeric_type(value)) {
    case SQLITE_INTEGER: {
        const qint64 number = sqlite3_value_int64(value);
        if (!strict) {
            bound = number;
            return true;
        }
        if (side == Side::Lower ? number == kGreatest : number == kLeast)
            return false;
        bound = side == Side::Lower ? number + 1 : number - 1;
        return true;
    }
    case SQLITE_FLOAT: {
        const double number = sqlite3_value_double(value);
        if (std::isnan(number))
            return false;
        // Whole rowids on the kept side of the number.
        double whole = side == Side::Lower ? std::ceil(number) : std::floor(number);
        if (strict && whole == number)
            whole += side == Side::Lower ? 1 : -1;
        if (whole >= 9.2e18)
            return side == Side::Upper ? (bound = kGreatest, true) : false;
        if (whole <= -9.2e18)
            return side == Side::Lower ? (bound = kLeast, true) : false;
        bound = qint64(whole);
        return true;
    }
    case SQLITE_NULL:
        return false;
    default:
        // A text or a blob: above every number.
        if (side == Side::Lower)
            return false;
        bound = kGreatest;
        return true;
    }
}

int foundFilter(sqlite3_vtab_cursor* cursor, int plan, const char*, int argc, sqlite3_value** argv)
{
    auto* found = reinterpret_cast<FoundCursor*>(cursor);
    const std::vector<qint64>& rowids = *found->rowids;
    auto first = rowids.begin();
    auto last = rowids.end();
    int argument = 0;
    bool kept = true;
    const auto limit = [&](bool strict, Side side) {
        qint64 bound = 0;
        if (argument >= argc || !boundOf(argv[argument++], strict, side, bound)) {
            kept = false;
            return;
        }
        if (side == Side::Lower)
            first = std::lower_bound(first, last, bound);
        else
            last = std::upper_bound(first, last, bound);
    };
    if (plan & kEquals) {
        limit(false, Side::Lower);
        --argument;
        limit(false, Side::Upper);
    }
    if (plan & (kAbove | kFromValue))
        limit((plan & kAbove) != 0, Side::Lower);
    if (plan & (kBelow | kUpToValue))
        limit((plan & kBelow) != 0, Side::Upper);
    if (!kept || last < first)
        last = first;
    found->low = size_t(first - rowids.begin());
    found->high = size_t(last - rowids.begin());
    found->step = 0;
    found->descending = (plan & kDescending) != 0;
    return SQLITE_OK;
}

int foundNext(sqlite3_vtab_cursor* cursor)
{
    ++reinterpret_cast<FoundCursor*>(cursor)->step;
    return SQLITE_OK;
}

int foundEof(sqlite3_vtab_cursor* cursor)
{
    return reinterpret_cast<FoundCursor*>(cursor)->atEnd() ? 1 : 0;
}

int foundColumn(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int)
{
    sqlite3_result_int64(context, reinterpret_cast<FoundCursor*>(cursor)->current());
    return SQLITE_OK;
}

int foundRowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid)
{
    *rowid = reinterpret_cast<FoundCursor*>(cursor)->current();
    return SQLITE_OK;
}

sqlite3_module foundModule()
{
    sqlite3_module module{};
    module.iVersion = 0;
    // No xCreate: the table exists on every connection it is registered on, by its name alone.
    module.xConnect = foundConnect;
    module.xBestIndex = foundBestIndex;
    module.xDisconnect = foundDisconnect;
    module.xOpen = foundOpen;
    module.xClose = foundClose;
    module.xFilter = foundFilter;
    module.xNext = foundNext;
    module.xEof = foundEof;
    module.xColumn = foundColumn;
    module.xRowid = foundRowid;
    return module;
}

} // namespace

void registerFoundTable(sqlite3* db, const FoundRecords* found)
{
    static const sqlite3_module module = foundModule();
    sqlite3_create_module_v2(db, "borvik_found", &module, const_cast<FoundRecords*>(found), nullptr);
}

} // namespace store
