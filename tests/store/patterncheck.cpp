// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/pattern.h"
#include "support/testdesk.h"

#include <QTest>

// Checks the wildcard matching of store::Pattern and the comparison store::sameTextIgnoringCase.
// Qt Test runs the private slots as tests: a slot ending in _data fills a table, and the slot of
// the same name then runs once for each row. Well-formed patterns and texts go in as QString,
// malformed ones as raw UTF-8 bytes in a string_view, because a QString made from them would no
// longer hold those bytes. The slots share no state; they build their patterns themselves.
class PatternCheck : public QObject {
    Q_OBJECT

private slots:
    void matches_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("match");
        // clang-format off
        QTest::newRow("plain equal") << "天鹅湖" << "天鹅湖" << true;
        QTest::newRow("plain is whole name") << "天鹅" << "天鹅湖" << false;
        QTest::newRow("ascii case") << "jazz" << "JAZZ" << true;
        // ß does not equal SS: the other letters fold alike, but folding does not turn one
        // character into two.
        QTest::newRow("non-ascii case") << "ÄÖÜ straße" << "äöü STRASSE" << false;
        QTest::newRow("greek case") << "ΑΒΓ" << "αβγ" << true;
        QTest::newRow("cyrillic case") << "мир*" << "МИР ВАМ" << true;
        QTest::newRow("trailing star") << "英语*" << "英语听力训练（一）" << true;
        QTest::newRow("star matches empty") << "卡门*" << "卡门" << true;
        QTest::newRow("leading star") << "*协奏曲" << "梁祝小提琴协奏曲" << true;
        // The first star takes "xx" and the second "yy"; the next row lacks the final c, so no
        // split between the stars can succeed.
        QTest::newRow("inner star backtracks") << "a*b*c" << "axxbyyc" << true;
        QTest::newRow("inner star fails") << "a*b*c" << "axxbyy" << false;
        QTest::newRow("question one char") << "卡?" << "卡门" << true;
        QTest::newRow("question not two") << "卡?" << "卡门门" << false;
        // The emoji is four bytes in UTF-8 and two units in a QString, yet it counts as one
        // character.
        QTest::newRow("question 4-byte") << "?" << "😀" << true;
        QTest::newRow("hash digit") << "CD#" << "CD7" << true;
        QTest::newRow("hash not letter") << "CD#" << "CDx" << false;
        QTest::newRow("set") << "[abc]x" << "bx" << true;
        QTest::newRow("set miss") << "[abc]x" << "dx" << false;
        QTest::newRow("range") << "[a-c]" << "B" << true;
        QTest::newRow("range miss") << "[a-c]" << "d" << false;
        QTest::newRow("negated") << "[!a]" << "b" << true;
        // Case is ignored inside a negated set too: A counts as a, so [!a] refuses it.
        QTest::newRow("negated miss") << "[!a]" << "A" << false;
        QTest::newRow("bracket literal star") << "[*]" << "*" << true;
        QTest::newRow("star literal in set only") << "[*]" << "x" << false;
        QTest::newRow("percent is literal") << "100%" << "100%" << true;
        // Under SQL's LIKE this pattern would match "123".
        QTest::newRow("percent not wildcard") << "1%" << "123" << false;
        QTest::newRow("underscore is literal") << "a_c" << "abc" << false;
        QTest::newRow("quote is literal") << "it's" << "IT'S" << true;
        // A set without its closing bracket does not even match its own spelling.
        QTest::newRow("unclosed bracket") << "[abc" << "[abc" << false;
        QTest::newRow("backwards range") << "[z-a]" << "m" << false;
        QTest::newRow("empty pattern") << "" << "" << true;
        QTest::newRow("empty pattern non-empty text") << "" << "x" << false;
        // clang-format on
    }
    void matches()
    {
        // The names here must be those of the columns added in matches_data, with the same types.
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(bool, match);
        QCOMPARE(store::Pattern(pattern).matches(text), match);
    }

    // # is a digit 0 to 9, and not the characters beside them in the table ('/' and ':').
    void hashIsEachDigitAndNothingBesideThem()
    {
        const store::Pattern pattern(QStringLiteral("A#"));
        for (char16_t c = u' '; c <= u'~'; ++c) {
            const QString text = QStringLiteral("A") + QChar(c);
            QVERIFY2(pattern.matches(text) == (c >= u'0' && c <= u'9'), qPrintable(text));
        }
        QVERIFY(!pattern.matches(QStringLiteral("A")));
        QVERIFY(!pattern.matches(QStringLiteral("A12")));
    }

    void longTextsAndPatterns()
    {
        const QString longText = QString(10000, QLatin1Char('x')) + QStringLiteral("😀");
        QVERIFY(store::Pattern(QStringLiteral("*😀")).matches(longText));
        QVERIFY(!store::Pattern(QStringLiteral("*y*")).matches(longText));
        // U+4E2D takes three bytes in UTF-8, so 300 question marks must cover 900 bytes.
        QVERIFY(store::Pattern(QString(300, QLatin1Char('?'))).matches(QString(300, QChar(0x4E2D))));
    }

    void malformedUtf8DoesNotCrash()
    {
        // The array has no terminating NUL, so its length is passed along. It ends inside a
        // four-byte sequence, where a decoder trusting the lead byte would read past the end.
        const char bytes[] = {'\xE4', '\xB8', 'a', '\xFF', '\xF0', '\x9F'};
        store::Pattern any(std::string_view("*"));
        QVERIFY(any.matches(std::string_view(bytes, sizeof bytes)));
        QVERIFY(!store::Pattern(std::string_view("a")).matches(std::string_view(bytes, sizeof bytes)));
    }

    // A malformed sequence is one replacement character per byte, whatever it would spell.
    void malformedSequences_data()
    {
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("match");
        // Decoded without a check for overlong forms, C0 AA would give 0x2A, the star, and the
        // pattern would match "abc".
        QTest::newRow("overlong star is no wildcard") << QByteArray("\xC0\xAA") << QByteArray("abc") << false;
        QTest::newRow("overlong letter is no letter") << QByteArray("a") << QByteArray("\xC1\x81") << false;
        QTest::newRow("overlong letter is two characters") << QByteArray("??") << QByteArray("\xC1\x81") << true;
        QTest::newRow("surrogate is three characters") << QByteArray("???") << QByteArray("\xED\xA0\x80") << true;
        // These bytes would spell U+110000, one past the last code point.
        QTest::newRow("past U+10FFFF is four characters")
            << QByteArray("????") << QByteArray("\xF4\x90\x80\x80") << true;
        QTest::newRow("U+10FFFF is one character") << QByteArray("?") << QByteArray("\xF4\x8F\xBF\xBF") << true;
    }
    void malformedSequences()
    {
        QFETCH(QByteArray, pattern);
        QFETCH(QByteArray, text);
        QFETCH(bool, match);
        const store::Pattern compiled(std::string_view(pattern.constData(), size_t(pattern.size())));
        QCOMPARE(compiled.matches(std::string_view(text.constData(), size_t(text.size()))), match);
    }

    void sameTextIgnoringCase()
    {
        QVERIFY(store::sameTextIgnoringCase("Hello", "hELLO"));
        QVERIFY(store::sameTextIgnoringCase("ΣΟΦΙΑ", "σοφια"));
        QVERIFY(!store::sameTextIgnoringCase("红楼梦", "红楼"));
        QVERIFY(store::sameTextIgnoringCase("", ""));
        // The comparison keeps the matcher's rule: C1 81 would spell A, but is not taken for a
        // letter.
        QVERIFY(!store::sameTextIgnoringCase("\xC1\x81", "a"));
    }
};

BORVIK_TEST(PatternCheck)
#include "patterncheck.moc"
