// The name-search pattern matcher on arbitrary bytes: input is "pattern\ntext" (no newline: the
// input is matched against itself). Checks the matcher against a plain table-driven reading of
// the same rules, its UTF-8 and QString entries against each other, and the case-blind
// comparison against the folded code points.

#include "fuzzsetup.h"
#include "store/pattern.h"

#include <QChar>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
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

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::pinSetting();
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
    return 0;
}
