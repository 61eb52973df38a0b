// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/connection.h"
#include "store/datacontrol.h"
#include "store/pattern.h"
#include "support/testdesk.h"

#include <QTest>
#include <sqlite3.h>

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
    // Characters beyond the basic plane, some ending in the byte 0xBF, the one after 💿 (📀),
    // the last before the surrogates and the last of all, and letters that fold there (Deseret).
    QStringLiteral("💿 Jazz Night"),
    QStringLiteral("💿"),
    QStringLiteral("📀 Live"),
    QStringLiteral("🍿 爆米花"),
    QStringLiteral("𠀿文"),
    QStringLiteral("\uD7FF终"),
    QStringLiteral("\U0010FFFF"),
    QStringLiteral("\U00010400bc"),
    QStringLiteral("\U00010428BC"),
    // A NUL, where the engine's NOCASE stops comparing (pasted into a box, or written elsewhere).
    QStringLiteral("天鹅\0湖"),
    QStringLiteral("天鹅\0湖2"),
    QStringLiteral("天鹅\0河"),
};

// Numbers (or another column) of the records a query finds, in result order.
QStringList found(const QString& path, const Query& query, int position = 0)
{
    DataControl control(QStringLiteral("Data3"));
    control.setDatabaseName(path);
    control.setRecordSource(query);
    control.refresh();
    QStringList values;
    for (; !control.eof(); control.moveNext())
        values << control.field(position).toString();
    return values;
}

bool sameIgnoringCase(const QString& a, const QString& b)
{
    const QByteArray left = a.toUtf8();
    const QByteArray right = b.toUtf8();
    return store::sameTextIgnoringCase(std::string_view(left.constData(), size_t(left.size())),
                                       std::string_view(right.constData(), size_t(right.size())));
}

// Numbers that fold alike in A to Z, beyond it (Ä, the Kelvin sign, long s, final sigma, Deseret)
// and that start alike.
const QStringList kNumbers = {
    QStringLiteral("CD001"),        QStringLiteral("cd001"),    QStringLiteral("Cd001"), QStringLiteral("CD0010"),
    QStringLiteral("CD00"),         QStringLiteral("Ä1"),       QStringLiteral("ä1"),    QStringLiteral("A1"),
    QStringLiteral("K1"),           QStringLiteral("\u212A1"),  QStringLiteral("sk1"),   QStringLiteral("\u017FK1"),
    QStringLiteral("Σ1"),           QStringLiteral("ς1"),       QStringLiteral("σ1"),    QStringLiteral("\U00010400-1"),
    QStringLiteral("\U00010428-1"), QString(QLatin1String("")),
};

// The statements a control runs for the query, each with the query plan the engine chose.
QStringList plans(const QString& path, const Query& query)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    store::registerFunctions(db);
    const QString number = store::quoted(query.table().columns.first());
    const QStringList statements = query.isOrdered()
                                       ? QStringList{query.rowidSql()}
                                       : QStringList{query.firstReadSql(number), query.readSql(QString())};
    QStringList result;
    for (const QString& sql : statements) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).toUtf8().constData(), -1, &statement, nullptr) !=
            SQLITE_OK)
            qFatal("cannot prepare %s: %s", qPrintable(sql), sqlite3_errmsg(db));
        QString plan = sql;
        while (sqlite3_step(statement) == SQLITE_ROW)
            plan += QLatin1String("\n  ") +
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)));
        sqlite3_finalize(statement);
        result << plan;
    }
    sqlite3_close(db);
    return result;
}

enum Shape { OneCd, OneBook, CdName, BookName };

// The older files' number index, which compares exactly.
void makeExactNumberIndex(const TestDesk& desk, const QString& path, const store::TableDescriptor& table)
{
    const QString index = store::quoted(table.name + QLatin1Char('_') + table.columns.first());
    desk.exec(path, QStringLiteral("DROP INDEX %1; CREATE INDEX %1 ON %2 (%3)")
                        .arg(index, store::quoted(table.name), store::quoted(table.columns.first())));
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
             {"kind of blue", "KIND*",  "k*",      "\u212A*",     "symphony", "S*",      "\u017F*",     "?ymphony*",
              "ärger",        "ÄRGER",  "Ä*",      "a*",          "A?",       "a[",      "a@",          "az",
              "a{",           "straße", "STRASSE", "stra\u1E9Ee", "σοφια",    "Σ*",      "天鹅湖",      "天鹅*",
              "天鹅湖#",      "*湖",    "",        " 天鹅湖",     "*",        "[!a]*",   "[k]ind*",     "kind of blue*",
              "💿*",           "💿",      "📀*",      "🍿*",       "𠀿*",      "\uD7FF*", "\U0010FFFF*", "\U00010428*",
              "\U00010400BC"})
            QTest::newRow(text) << QString::fromUtf8(text);
        QTest::newRow("天鹅<NUL>湖") << QStringLiteral("天鹅\0湖");
        QTest::newRow("天鹅<NUL>湖*") << QStringLiteral("天鹅\0湖*");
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

    void numberLookupsIgnoreLetterCase_data()
    {
        QTest::addColumn<QString>("typed");
        for (const char* typed : {"cd001", "CD001", "cD00", "ä1", "Ä1", "a1", "k1", "\u212A1", "SK1", "\u017Fk1", "σ1",
                                  "ς1", "\U00010428-1", "", "cd0011"})
            QTest::newRow(typed) << QString::fromUtf8(typed);
    }

    void numberLookupsIgnoreLetterCase()
    {
        // Every lookup by number finds the records whose number is the typed one letter case
        // aside, in the table's order, whatever index the file has on its numbers.
        QFETCH(QString, typed);
        TestDesk desk;
        QStringList expected;
        for (int i = 0; i < kNumbers.size(); ++i) {
            const QString name = QStringLiteral("R%1").arg(i);
            desk.insertCd(kNumbers[i], name);
            desk.insertBook(kNumbers[i], name);
            if (sameIgnoringCase(typed, kNumbers[i]))
                expected << name;
        }
        const auto check = [&](const char* files) {
            QVERIFY2(found(desk.cdPath(), Query::oneCd(typed), store::cd::Name) == expected, files);
            QVERIFY2(found(desk.bookPath(), Query::oneBook(typed), store::book::Name) == expected, files);
        };
        check("made now");
        makeExactNumberIndex(desk, desk.cdPath(), store::cdTable());
        makeExactNumberIndex(desk, desk.bookPath(), store::bookTable());
        check("older number index");
        desk.exec(desk.cdPath(), QStringLiteral("DROP INDEX \"光盘管理_光盘编号\""));
        desk.exec(desk.bookPath(), QStringLiteral("DROP INDEX \"图书_图书编号\""));
        check("no number index");
    }

    void lookupsAndSearchesReadTheirIndex_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("index");
        const QString cdNumber = QStringLiteral("光盘管理_光盘编号");
        const QString cdName = QStringLiteral("光盘管理_光盘名称");
        QTest::newRow("CD number") << int(OneCd) << "cd001" << cdNumber;
        QTest::newRow("CD number of several spellings") << int(OneCd) << "sk1" << cdNumber;
        QTest::newRow("CD number beyond the basic plane") << int(OneCd) << "💿1" << cdNumber;
        QTest::newRow("book number") << int(OneBook) << "ts-0001"
                                     << "图书_图书编号";
        QTest::newRow("CD name start") << int(CdName) << "jazz*" << cdName;
        QTest::newRow("CD name start beyond the basic plane") << int(CdName) << "💿*" << cdName;
        QTest::newRow("CD name") << int(CdName) << "天鹅湖" << cdName;
        QTest::newRow("book name") << int(BookName) << "the hobbit"
                                   << "图书_图书名称";
    }

    void lookupsAndSearchesReadTheirIndex()
    {
        // A lookup that reads the whole table costs milliseconds a keystroke on a big file.
        QFETCH(int, shape);
        QFETCH(QString, text);
        QFETCH(QString, index);
        const Query query = shape == OneCd     ? Query::oneCd(text)
                            : shape == OneBook ? Query::oneBook(text)
                            : shape == CdName  ? Query::cdNamePattern(text)
                                               : Query::bookName(text);
        TestDesk desk;
        const QString path = &query.table() == &store::cdTable() ? desk.cdPath() : desk.bookPath();
        for (const QString& plan : plans(path, query))
            QVERIFY2(plan.contains(QStringLiteral("INDEX ") + index + QLatin1Char(' ')), qPrintable(plan));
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
