// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// The LIKE rules of the CD name search: * any run, ? any one character, # any one digit,
// [abc] / [a-c] one of those, [!abc] one not of those; all else stands for itself. Letter
// case does not matter, for every letter. A pattern that cannot be read (an unclosed [,
// a backwards range) matches nothing.
class Pattern {
public:
    explicit Pattern(std::string_view utf8);
    explicit Pattern(const QString& pattern);

    bool isValid() const { return m_valid; }
    // Whether the pattern has no wildcard (it then matches the names equal to it, case aside).
    bool isLiteral() const { return m_valid && m_literalOnly; }
    // The characters before its first wildcard, folded.
    std::u32string literalStart() const;
    bool matches(std::string_view utf8) const;
    bool matches(const QString& text) const;

private:
    struct Range {
        char32_t first;
        char32_t last;
    };
    enum class Kind { Literal, AnyOne, AnyRun, Digit, Set };
    struct Token {
        Kind kind;
        char32_t literal = 0;
        bool negated = false;
        std::vector<Range> ranges;
        bool accepts(char32_t c) const;
    };

    void compile(const std::u32string& pattern);
    bool matchFolded(const char32_t* text, size_t length) const;

    std::vector<Token> m_tokens;
    bool m_valid = true;
    bool m_literalOnly = true;
    std::u32string m_literal; // the whole pattern, folded, when it has no wildcard
};

// What a name search looks up in an index of names that folds the letters A to Z only (the
// engine's NOCASE): every name the search can find is one of the texts (whole) or starts with
// one (not whole), letters A to Z in either case. With no texts the search reads every name.
struct NameKeys {
    QStringList texts;
    bool whole = false;
};
// literal: what every match starts with, or is when whole, letter case aside (any letter).
NameKeys nameKeys(const std::u32string& literal, bool whole);

// Case folding as the searches use it.
char32_t foldCase(char32_t c);
std::u32string foldedCodePoints(std::string_view utf8);
bool sameTextIgnoringCase(std::string_view a, std::string_view b);
// Appends the text with letter case folded for every letter, in UTF-8 (a malformed byte as
// U+FFFD): texts that are the same letter case aside get the same bytes, and the bytes sort as
// the folded code points do.
void appendFolded(std::string& out, std::string_view utf8);

} // namespace store
