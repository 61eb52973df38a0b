#include "store/datacontrol.h"
#include "store/pattern.h"
#include "support/testdesk.h"

#include <QTest>

using store::DataControl;
using store::Query;

namespace {

// Names that fold alike in ways the index (A to Z only) does not see, and names that sort
// next to the bounds of a looked-up start.
const QStringList kNames = {
    QStringLiteral("Kind of Blue"),
    QStringLiteral("KIND OF BLUE"),
    QStringLiteral("\u212Aind of blue"),
    QStringLiteral("Symphony"),
    QStringLiteral("\u017Fymphony"),
    QStringLiteral("sYMPHONY no. 9"),
    QStringLiteral("Ärger"),
    QStringLiteral("ärger"),
    QStringLiteral("Arger"),
    QStringLiteral("straße"),
    QStringLiteral("STRA\u1E9EE"),
    QStringLiteral("STRASSE"),
    QStringLiteral("ΣΟΦΙΑ"),
    QStringLiteral("σοφια"),
    QStringLiteral("\u03C2οφια"),
    QStringLiteral("天鹅湖"),
    QStringLiteral("天鹅湖2"),
    QStringLiteral("天鹅"),
    QStringLiteral("az"),
    QStringLiteral("aZ"),
    QStringLiteral("a{"),
    QStringLiteral("a@"),
    QStringLiteral("aA"),
    QStringLiteral("a["),
    QString(QLatin1String("")),
    QStringLiteral(" 天鹅湖"),
};

// Numbers of the records a query finds, in result order.
QStringList found(const QString& path, const Query& query)
{
    DataControl control(QStringLiteral("Data3"));
    control.setDatabaseName(path);
    control.setRecordSource(query);
    control.refresh();
    QStringList numbers;
    for (; !control.eof(); control.moveNext())
        numbers << control.field(0).toString();
    return numbers;
}

} // namespace

// The name searches read their candidates from the index that folds A to Z; what they find
// must be what the matcher finds over every name, with or without that index.
class SearchIndexCheck : public QObject {
    Q_OBJECT

private slots:
    void sameAsTheMatcherWithAndWithoutIndex_data()
    {
        QTest::addColumn<QString>("text");
        for (const char* text :
             {"kind of blue", "KIND*",  "k*",      "\u212A*",     "symphony", "S*",    "\u017F*", "?ymphony*",
              "ärger",        "ÄRGER",  "Ä*",      "a*",          "A?",       "a[",    "a@",      "az",
              "a{",           "straße", "STRASSE", "stra\u1E9Ee", "σοφια",    "Σ*",    "天鹅湖",  "天鹅*",
              "天鹅湖#",      "*湖",    "",        " 天鹅湖",     "*",        "[!a]*", "[k]ind*", "kind of blue*"})
            QTest::newRow(text) << QString::fromUtf8(text);
    }

    void sameAsTheMatcherWithAndWithoutIndex()
    {
        QFETCH(QString, text);
        TestDesk desk;
        QStringList byPattern;
        QStringList byName;
        const store::Pattern pattern(text);
        const QByteArray typed = text.toUtf8();
        for (int i = 0; i < kNames.size(); ++i) {
            const QString number = QStringLiteral("N%1").arg(i, 2, 10, QLatin1Char('0'));
            desk.insertCd(number, kNames[i]);
            desk.insertBook(number, kNames[i]);
            if (pattern.matches(kNames[i]))
                byPattern << number;
            const QByteArray stored = kNames[i].toUtf8();
            if (store::sameTextIgnoringCase(std::string_view(typed.constData(), size_t(typed.size())),
                                            std::string_view(stored.constData(), size_t(stored.size()))))
                byName << number;
        }
        QCOMPARE(found(desk.cdPath(), Query::cdNamePattern(text)), byPattern);
        QCOMPARE(found(desk.bookPath(), Query::bookName(text)), byName);
        // Files made elsewhere may have no index on the names.
        desk.exec(desk.cdPath(), QStringLiteral("DROP INDEX \"光盘管理_光盘名称\""));
        desk.exec(desk.bookPath(), QStringLiteral("DROP INDEX \"图书_图书名称\""));
        QCOMPARE(found(desk.cdPath(), Query::cdNamePattern(text)), byPattern);
        QCOMPARE(found(desk.bookPath(), Query::bookName(text)), byName);
    }

    void malformedStoredNameIsFoundAsTheMatcherReadsIt()
    {
        // A file written elsewhere may hold bytes that are no UTF-8; the matcher reads each as
        // U+FFFD, which the index cannot look up.
        TestDesk desk;
        desk.exec(desk.bookPath(), QStringLiteral("INSERT INTO \"图书\" (\"图书编号\", \"图书名称\") "
                                                  "VALUES ('B1', CAST(x'41C042' AS TEXT))"));
        desk.exec(desk.cdPath(), QStringLiteral("INSERT INTO \"光盘管理\" (\"光盘编号\", \"光盘名称\") "
                                                "VALUES ('C1', CAST(x'41C042' AS TEXT))"));
        QCOMPARE(found(desk.bookPath(), Query::bookName(QStringLiteral("a\uFFFDb"))), QStringList{"B1"});
        QCOMPARE(found(desk.cdPath(), Query::cdNamePattern(QStringLiteral("A\uFFFD*"))), QStringList{"C1"});
        QCOMPARE(found(desk.cdPath(), Query::cdNamePattern(QStringLiteral("a?b"))), QStringList{"C1"});
    }
};

BORVIK_TEST(SearchIndexCheck)
#include "searchindexcheck.moc"
