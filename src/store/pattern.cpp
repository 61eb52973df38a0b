// SPDX-License-Identifier: GPL-3.0-or-later

#include "pattern.h"

#include <QChar>
#include <QHash>
#include <QList>
#include <QString>
#include <algorithm>
#include <array>

namespace store {

namespace {

// Decodes one UTF-8 sequence; malformed bytes come back as U+FFFD, one byte each.
char32_t nextCodePoint(std::string_view s, size_t& i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        if (i + size_t(k) >= s.size() || (byte(i + size_t(k)) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (byte(i + size_t(k)) & 0x3F);
    }
    // Overlong forms (a "*" or "[" in disguise), surrogates and values past U+10FFFF are
    // malformed too.
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        ++i;
        return 0xFFFD;
    }
    i += size_t(extra) + 1;
    return cp;
}

std::u32string toCodePoints(const QString& text)
{
    std::u32string out;
    const QList<uint> ucs4 = text.toUcs4();
    out.reserve(size_t(ucs4.size()));
    for (uint c : ucs4)
        out.push_back(char32_t(c));
    return out;
}

std::u32string rawCodePoints(std::string_view utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();)
        out.push_back(nextCodePoint(utf8, i));
    return out;
}

// Qt's folding of every character of the basic plane (it never leaves that plane), looked up
// once: a search folds every character of every name it scans.
const std::vector<char16_t>& basicPlaneFolding()
{
    static const std::vector<char16_t> table = [] {
        std::vector<char16_t> folded(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c)
            folded[c] = char16_t(QChar::toCaseFolded(c));
        return folded;
    }();
    return table;
}

} // namespace

char32_t foldCase(char32_t c)
{
    if (c < 0x80) {
        if (c >= 'A' && c <= 'Z')
            return c + ('a' - 'A');
        return c;
    }
    if (c < 0x10000)
        return basicPlaneFolding()[c];
    return QChar::toCaseFolded(c);
}

std::u32string foldedCodePoints(std::string_view utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();)
        out.push_back(foldCase(nextCodePoint(utf8, i)));
    return out;
}

namespace {

// Every character by its folding, for the foldings that more than one character has (a few
// hundred; every other character is alone in its folding).
const QHash<char32_t, std::u32string>& caseOrbits()
{
    static const QHash<char32_t, std::u32string> orbits = [] {
        QHash<char32_t, std::u32string> shared;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            const char32_t folded = foldCase(c);
            if (folded == c)
                continue;
            std::u32string& orbit = shared[folded];
            if (orbit.empty())
                orbit.push_back(folded);
            orbit.push_back(c);
        }
        return shared;
    }();
    return orbits;
}

// How the index tells the characters a search takes as one apart: A to Z fold there too.
char32_t indexKey(char32_t c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// The ASCII characters the index spells one way only (all but k and s, which the Kelvin sign
// and the long s share), worked out once: most numbers are nothing else.
const std::array<bool, 0x80>& asciiOfOneSpelling()
{
    static const std::array<bool, 0x80> alone = [] {
        std::array<bool, 0x80> table{};
        for (char32_t c = 0; c < 0x80; ++c) {
            const auto orbit = caseOrbits().constFind(foldCase(c));
            table[c] = orbit == caseOrbits().cend() || std::all_of(orbit->begin(), orbit->end(), [c](char32_t member) {
                           return indexKey(member) == indexKey(c);
                       });
        }
        return table;
    }();
    return alone;
}

// The most texts a search looks up at once; past it the keys stop before the character.
constexpr size_t kMostKeys = 16;

} // namespace

NameKeys nameKeys(const std::u32string& literal, bool whole)
{
    std::vector<std::u32string> keys{std::u32string()};
    bool complete = true;
    std::u32string spellings;
    for (const char32_t c : literal) {
        // A malformed byte of a stored name reads as U+FFFD, which its bytes do not spell; and
        // the index's NOCASE compares no further than a NUL.
        if (c == 0xFFFD || c == 0) {
            complete = false;
            break;
        }
        if (c < 0x80 && asciiOfOneSpelling()[c]) {
            for (std::u32string& key : keys)
                key.push_back(indexKey(c));
            continue;
        }
        spellings.clear();
        const auto orbit = caseOrbits().constFind(foldCase(c));
        if (orbit == caseOrbits().cend()) {
            spellings.push_back(indexKey(c));
        } else {
            for (const char32_t member : *orbit) {
                const char32_t key = indexKey(member);
                if (spellings.find(key) == std::u32string::npos)
                    spellings.push_back(key);
            }
        }
        if (keys.size() * spellings.size() > kMostKeys) {
            complete = false;
            break;
        }
        // Most characters have one spelling in the index: the keys grow by it where they are.
        if (spellings.size() == 1) {
            for (std::u32string& key : keys)
                key.push_back(spellings.front());
            continue;
        }
        std::vector<std::u32string> longer;
        longer.reserve(keys.size() * spellings.size());
        for (const std::u32string& key : keys)
            for (const char32_t spelling : spellings)
                longer.push_back(key + spelling);
        keys = std::move(longer);
    }
    NameKeys result;
    result.whole = whole && complete;
    // A start of nothing narrows nothing.
    if (!result.whole && keys.front().empty())
        return result;
    for (const std::u32string& key : keys)
        result.texts << QString::fromUcs4(key.data(), qsizetype(key.size()));
    return result;
}

bool sameTextIgnoringCase(std::string_view a, std::string_view b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const unsigned char ca = static_cast<unsigned char>(a[i]);
        const unsigned char cb = static_cast<unsigned char>(b[j]);
        if (ca < 0x80 && cb < 0x80) {
            if (foldCase(ca) != foldCase(cb))
                return false;
            ++i;
            ++j;
            continue;
        }
        if (foldCase(nextCodePoint(a, i)) != foldCase(nextCodePoint(b, j)))
            return false;
    }
    return i == a.size() && j == b.size();
}

void appendFolded(std::string& out, std::string_view utf8)
{
    // Most numbers are ASCII to the end: A to Z lowered, byte by byte, until a byte is not.
    size_t i = 0;
    for (; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x80)
            break;
        out.push_back(char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
    }
    while (i < utf8.size()) {
        const char32_t c = foldCase(nextCodePoint(utf8, i));
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
}

std::u32string Pattern::literalStart() const
{
    std::u32string start;
    for (const Token& token : m_tokens) {
        if (token.kind != Kind::Literal)
            break;
        start.push_back(token.literal);
    }
    return start;
}

bool Pattern::Token::accepts(char32_t c) const
{
    switch (kind) {
    case Kind::Literal:
        return c == literal;
    case Kind::AnyOne:
        return true;
    case Kind::Digit:
        return c >= '0' && c <= '9';
    case Kind::Set: {
        bool inSet = false;
        for (const Range& r : ranges) {
            if (c >= r.first && c <= r.last) {
                inSet = true;
                break;
            }
        }
        return inSet != negated;
    }
    case Kind::AnyRun:
        return false;
    }
    return false;
}

Pattern::Pattern(std::string_view utf8)
{
    compile(rawCodePoints(utf8));
}

Pattern::Pattern(const QString& pattern)
{
    compile(toCodePoints(pattern));
}

void Pattern::compile(const std::u32string& p)
{
    for (size_t i = 0; i < p.size(); ++i) {
        const char32_t c = p[i];
        Token token{Kind::Literal, 0, false, {}};
        if (c == '*') {
            // Runs of * are one run.
            if (!m_tokens.empty() && m_tokens.back().kind == Kind::AnyRun)
                continue;
            token.kind = Kind::AnyRun;
        } else if (c == '?') {
            token.kind = Kind::AnyOne;
        } else if (c == '#') {
            token.kind = Kind::Digit;
        } else if (c == '[') {
            size_t j = i + 1;
            token.kind = Kind::Set;
            if (j < p.size() && p[j] == '!') {
                token.negated = true;
                ++j;
            }
            bool closed = false;
            while (j < p.size()) {
                if (p[j] == ']') {
                    closed = true;
                    break;
                }
                const char32_t first = foldCase(p[j]);
                if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
                    const char32_t last = foldCase(p[j + 2]);
                    if (last < first) {
                        m_valid = false;
                        return;
                    }
                    token.ranges.push_back({first, last});
                    j += 3;
                } else {
                    token.ranges.push_back({first, first});
                    ++j;
                }
            }
            if (!closed) {
                m_valid = false;
                return;
            }
            i = j;
        } else {
            token.literal = foldCase(c);
        }
        if (token.kind != Kind::Literal)
            m_literalOnly = false;
        m_tokens.push_back(std::move(token));
    }
    if (m_literalOnly)
        for (const Token& t : m_tokens)
            m_literal.push_back(t.literal);
}

bool Pattern::matchFolded(const char32_t* text, size_t n) const
{
    const size_t m = m_tokens.size();
    size_t ti = 0, pi = 0;
    size_t starP = SIZE_MAX, starT = 0;
    while (ti < n) {
        if (pi < m && m_tokens[pi].kind == Kind::AnyRun) {
            starP = pi++;
            starT = ti;
        } else if (pi < m && m_tokens[pi].accepts(text[ti])) {
            ++pi;
            ++ti;
        } else if (starP != SIZE_MAX) {
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    while (pi < m && m_tokens[pi].kind == Kind::AnyRun)
        ++pi;
    return pi == m;
}

bool Pattern::matches(std::string_view utf8) const
{
    if (!m_valid)
        return false;
    if (m_literalOnly) {
        // The whole name must equal the pattern: stop at the first character that differs.
        size_t k = 0;
        for (size_t i = 0; i < utf8.size(); ++k) {
            if (k == m_literal.size() || foldCase(nextCodePoint(utf8, i)) != m_literal[k])
                return false;
        }
        return k == m_literal.size();
    }
    char32_t local[256];
    size_t n = 0;
    if (utf8.size() <= 256) {
        for (size_t i = 0; i < utf8.size();)
            local[n++] = foldCase(nextCodePoint(utf8, i));
        return matchFolded(local, n);
    }
    const std::u32string folded = foldedCodePoints(utf8);
    return matchFolded(folded.data(), folded.size());
}

bool Pattern::matches(const QString& text) const
{
    const QByteArray utf8 = text.toUtf8();
    return matches(std::string_view(utf8.constData(), size_t(utf8.size())));
}

} // namespace store
