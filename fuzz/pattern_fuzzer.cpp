// SPDX-License-Identifier: GPL-3.0-or-later
// The name-search pattern matcher on arbitrary bytes: input is "pattern\ntext" (no newline: the
// input is matched against itself). Checks the matcher against a plain table-driven reading of
// the same rules, its UTF-8 and QString entries against each other, and the case-blind
// comparison against the folded code points. Then the store's own statements over a small CD
// table in memory, with the indexes borvik-mkdb makes: the name search narrowed by the index
// and the lookup by number must find exactly the records the matcher and the comparison take
// (no fewer, no more), the search in the order of the folded numbers.

#include "fuzzsetup.h"
#include "store/connection.h"
#include "store/pattern.h"
#include "store/query.h"
#include "store/schema.h"
#include "store/tables.h"

#include <QChar>
#include <QList>
#include <QString>
#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool isValidUtf8(std::string_view bytes)
{
    const QByteArray raw(bytes.data(), qsizetype(bytes.size()));
    return QString::fromUtf8(raw).toUtf8() == raw;
}

// Code points as the matcher sees them: Qt's own decoder for valid UTF-8 (independent of the
// matcher's), the matcher's reading for anything else.
std::u32string codePoints(std::string_view bytes, bool valid)
{
    if (!valid)
        return store::foldedCodePoints(bytes);
    std::u32string out;
    for (uint c : QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toUcs4())
        out.push_back(char32_t(c));
    return out;
}

char32_t fold(char32_t c)
{
    return QChar::toCaseFolded(c);
}

struct Element {
    size_t start;
    size_t end; // one past the element in the pattern
};

// Splits the pattern into its elements; empty when a [ is unclosed or holds a backwards range.
std::optional<std::vector<Element>> elementsOf(const std::u32string& p)
{
    std::vector<Element> out;
    for (size_t i = 0; i < p.size();) {
        if (p[i] != '[') {
            out.push_back({i, i + 1});
            ++i;
            continue;
        }
        size_t j = i + 1;
        if (j < p.size() && p[j] == '!')
            ++j;
        while (j < p.size() && p[j] != ']') {
            if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
                if (fold(p[j + 2]) < fold(p[j]))
                    return std::nullopt;
                j += 3;
            } else {
                ++j;
            }
        }
        if (j == p.size())
            return std::nullopt;
        out.push_back({i, j + 1});
        i = j + 1;
    }
    return out;
}

bool accepts(const std::u32string& p, const Element& e, char32_t c)
{
    const char32_t head = p[e.start];
    if (head == '?')
        return true;
    if (head == '#')
        return c >= '0' && c <= '9';
    if (head != '[')
        return fold(head) == fold(c);
    size_t j = e.start + 1;
    const bool negated = p[j] == '!';
    if (negated)
        ++j;
    bool inSet = false;
    const char32_t folded = fold(c);
    while (p[j] != ']') {
        if (p[j + 1] == '-' && p[j + 2] != ']') {
            inSet = inSet || (folded >= fold(p[j]) && folded <= fold(p[j + 2]));
            j += 3;
        } else {
            inSet = inSet || folded == fold(p[j]);
            ++j;
        }
    }
    return inSet != negated;
}

// rest[t]: the elements from e on match the text from t on; built from the last element back.
bool referenceMatch(const std::u32string& p, const std::vector<Element>& elements, const std::u32string& text)
{
    const size_t n = text.size();
    std::vector<char> rest(n + 1, 0), before(n + 1, 0);
    rest[n] = 1;
    for (size_t e = elements.size(); e-- > 0;) {
        const bool star = p[elements[e].start] == '*';
        before[n] = star ? rest[n] : 0;
        for (size_t t = n; t-- > 0;) {
            if (star)
                before[t] = rest[t] || before[t + 1];
            else
                before[t] = accepts(p, elements[e], text[t]) && rest[t + 1];
        }
        rest.swap(before);
    }
    return rest[0] != 0;
}

std::string_view view(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

// Names every input meets: letters that fold beyond A to Z, starts next to a lookup's bounds,
// characters beyond the basic plane (some ending in the byte 0xBF) and malformed bytes.
const char* const kFixedNames[] = {
    "Kind of Blue",
    "\u212Aind",
    "\u017Fymphony",
    "SYMPHONY",
    "Ärger",
    "ärger",
    "straße",
    "STRA\u1E9EE",
    "ΣΟΦΙΑ",
    "\u03C2οφια",
    "天鹅湖",
    "天鹅",
    "a@",
    "aA",
    "a[",
    "a{",
    "",
    "💿 Jazz",
    "📀",
    "🍿",
    "𠀿文",
    "\uD7FF",
    "\uE000",
    "\U0010FFFF",
    "\U00010400x",
    "\U00010428X",
    "A\xC0\x42",
    "\xFF",
    "CD001",
    "cd001",
};

// The CD table, number and name alike in each record: the fixed names, then those of one input.
struct Table {
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* dropInputs = nullptr;
    qint64 fixedRows = 0;

    Table()
    {
        const store::TableDescriptor& cds = store::cdTable();
        sqlite3_open(":memory:", &db);
        store::registerFunctions(db);
        const QByteArray schema = (cds.createSql() + QStringLiteral("; ") + store::newFileSql(cds)).toUtf8();
        fuzz::require(sqlite3_exec(db, schema.constData(), nullptr, nullptr, nullptr) == SQLITE_OK, "table made");
        const QByteArray insertSql =
            QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?1, ?1)")
                .arg(store::quoted(cds.name), store::quoted(store::kCdNumber), store::quoted(store::kCdName))
                .toUtf8();
        sqlite3_prepare_v2(db, insertSql.constData(), -1, &insert, nullptr);
        const QByteArray drop = QStringLiteral("DELETE FROM %1 WHERE rowid > ?1").arg(store::quoted(cds.name)).toUtf8();
        sqlite3_prepare_v2(db, drop.constData(), -1, &dropInputs, nullptr);
        for (const char* name : kFixedNames)
            add(name);
        fixedRows = qint64(std::size(kFixedNames));
    }
    ~Table()
    {
        sqlite3_finalize(insert);
        sqlite3_finalize(dropInputs);
        sqlite3_close(db);
    }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    void add(std::string_view bytes)
    {
        sqlite3_bind_text(insert, 1, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        fuzz::require(sqlite3_step(insert) == SQLITE_DONE, "record added");
        sqlite3_reset(insert);
    }

    void dropInputRows()
    {
        sqlite3_bind_int64(dropInputs, 1, fixedRows);
        sqlite3_step(dropInputs);
        sqlite3_reset(dropInputs);
    }

    // Every record: rowid and stored bytes.
    std::vector<std::pair<qint64, std::string>> records() const
    {
        std::vector<std::pair<qint64, std::string>> out;
        sqlite3_stmt* all = nullptr;
        sqlite3_prepare_v2(db, "SELECT rowid, \"光盘编号\" FROM \"光盘管理\" ORDER BY rowid", -1, &all, nullptr);
        while (sqlite3_step(all) == SQLITE_ROW)
            out.emplace_back(sqlite3_column_int64(all, 0),
                             std::string(reinterpret_cast<const char*>(sqlite3_column_text(all, 1)),
                                         size_t(sqlite3_column_bytes(all, 1))));
        sqlite3_finalize(all);
        return out;
    }

    // The rowids the statement finds, in its order; extra bound to the values after the query's.
    std::vector<qint64> run(const QString& sql, const store::Query& query, const std::vector<int>& extra = {}) const
    {
        sqlite3_stmt* statement = nullptr;
        fuzz::require(sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK,
                      "the store's statement prepares");
        const QVariantList& values = query.values();
        for (int i = 0; i < values.size(); ++i)
            store::Connection::bind(statement, i + 1, values[i]);
        for (size_t i = 0; i < extra.size(); ++i)
            sqlite3_bind_int(statement, int(values.size() + qsizetype(i)) + 1, extra[i]);
        std::vector<qint64> rowids;
        int rc;
        if (query.isOrdered()) {
            rowids = store::orderedRowids(statement, &rc);
        } else {
            // The first read starts with the table's highest rowid, then the record's own.
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
                rowids.push_back(sqlite3_column_int64(statement, 1));
        }
        fuzz::require(rc == SQLITE_DONE, "the store's statement runs");
        sqlite3_finalize(statement);
        return rowids;
    }
};

Table& table()
{
    static Table instance;
    return instance;
}

// The name search and the lookup by number over the table, against the matcher and the
// comparison on every record.
void checkStatements(std::string_view patternBytes, std::string_view textBytes)
{
    Table& cds = table();
    cds.dropInputRows();
    const QString typed = QString::fromUtf8(patternBytes.data(), qsizetype(patternBytes.size()));
    const QString text = QString::fromUtf8(textBytes.data(), qsizetype(textBytes.size()));
    cds.add(patternBytes);
    cds.add(textBytes);
    cds.add(view(text.toUpper().toUtf8()));
    cds.add(view(text.toLower().toUtf8()));
    // What the pattern starts with, then the text; and that start with its last character raised,
    // which sorts just past every name the start begins.
    const store::Pattern pattern(typed);
    std::u32string start = pattern.literalStart();
    const QByteArray startBytes = QString::fromUcs4(start.data(), qsizetype(start.size())).toUtf8();
    cds.add(view(startBytes + QByteArray(textBytes.data(), qsizetype(textBytes.size()))));
    if (!start.empty() && start.back() < 0x10FFFF) {
        ++start.back();
        cds.add(view(QString::fromUcs4(start.data(), qsizetype(start.size())).toUtf8()));
    }

    const auto records = cds.records();
    const QByteArray typedUtf8 = typed.toUtf8();

    const store::Query search = store::Query::cdNamePattern(typed);
    std::vector<std::pair<std::u32string, qint64>> matching;
    for (const auto& [rowid, name] : records) {
        if (pattern.matches(std::string_view(name)))
            matching.emplace_back(store::foldedCodePoints(name), rowid);
    }
    std::stable_sort(matching.begin(), matching.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<qint64> expected;
    for (const auto& entry : matching)
        expected.push_back(entry.second);
    fuzz::require(cds.run(search.rowidSql(), search) == expected,
                  "the name search finds what the matcher takes, ordered by number");

    const store::Query lookup = store::Query::oneCd(typed);
    expected.clear();
    for (const auto& [rowid, number] : records) {
        if (store::sameTextIgnoringCase(view(typedUtf8), number))
            expected.push_back(rowid);
    }
    const int everyRecord = int(records.size()) + 1;
    fuzz::require(cds.run(lookup.firstReadSql(store::quoted(store::kCdNumber)), lookup, {everyRecord}) == expected,
                  "the lookup by number finds the numbers equal letter case aside");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::pinSetting();
    table();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string_view patternBytes = newline == std::string_view::npos ? input : input.substr(0, newline);
    const std::string_view textBytes = newline == std::string_view::npos ? input : input.substr(newline + 1);

    const store::Pattern pattern(patternBytes);
    const bool matched = pattern.matches(textBytes);

    const bool validPattern = isValidUtf8(patternBytes);
    const bool validText = isValidUtf8(textBytes);
    const std::u32string p = codePoints(patternBytes, validPattern);
    const std::u32string t = codePoints(textBytes, validText);
    const auto elements = elementsOf(p);
    fuzz::require(pattern.isValid() == elements.has_value(), "a pattern is readable exactly when its sets are");
    if (elements && elements->size() * t.size() <= (size_t(1) << 22))
        fuzz::require(matched == referenceMatch(p, *elements, t), "the matcher agrees with the plain reading");
    if (!elements)
        fuzz::require(!matched, "an unreadable pattern matches nothing");

    if (validPattern && validText) {
        const QString qPattern = QString::fromUtf8(patternBytes.data(), qsizetype(patternBytes.size()));
        const QString qText = QString::fromUtf8(textBytes.data(), qsizetype(textBytes.size()));
        fuzz::require(store::Pattern(qPattern).matches(qText) == matched, "QString and UTF-8 entries agree");
    }

    const bool same = store::sameTextIgnoringCase(patternBytes, textBytes);
    fuzz::require(same == (store::foldedCodePoints(patternBytes) == store::foldedCodePoints(textBytes)),
                  "case-blind comparison is equality of the folded code points");
    fuzz::require(same == store::sameTextIgnoringCase(textBytes, patternBytes), "case-blind comparison is symmetric");
    fuzz::require(store::sameTextIgnoringCase(patternBytes, patternBytes), "a text is the same as itself");
    if (patternBytes.find_first_of("*?#[") == std::string_view::npos)
        fuzz::require(matched == same, "a pattern without wildcards is a case-blind comparison");
    const std::u32string foldedPattern = store::foldedCodePoints(patternBytes);
    const std::u32string foldedText = store::foldedCodePoints(textBytes);
    std::string patternKey;
    std::string textKey;
    store::appendFolded(patternKey, patternBytes);
    store::appendFolded(textKey, textBytes);
    fuzz::require((patternKey < textKey) == (foldedPattern < foldedText) && (patternKey == textKey) == same,
                  "the folded bytes sort as the folded code points and are equal exactly for the same text");

    checkStatements(patternBytes, textBytes);
    return 0;
}
