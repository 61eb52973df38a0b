// Faults that stop start-up: a file missing, a file that is no database of this program, a table
// or column missing or out of order, and a sweep that cannot save. Start-up must name the file
// (and the table and column where one is at fault), end, and leave both files as they were.

#include "faultdesk.h"
#include "store/connection.h"
#include "store/error.h"
#include "store/paths.h"
#include "store/tables.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <optional>
#include <sqlite3.h>

using namespace faults;

namespace {

// Runs the load step of a fresh main window; the error it stops with, if any.
std::optional<store::Error> failedStart()
{
    mainfrm window;
    try {
        window.load();
    } catch (const store::Error& error) {
        return error;
    }
    return std::nullopt;
}

// A database file holding only what the statements make.
void makeDatabase(const QString& path, const QString& sql)
{
    QFile::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char* message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK)
        qFatal("cannot make %s: %s", qPrintable(path), message);
    sqlite3_close(db);
}

// The create statement of a table with the columns given, all of them text.
QString createTable(const QString& table, const QStringList& columns)
{
    QStringList quoted;
    for (const QString& column : columns)
        quoted << store::quoted(column) + QStringLiteral(" TEXT");
    return QStringLiteral("CREATE TABLE %1 (%2); INSERT INTO %1 (%3) VALUES ('X1', 'x');")
        .arg(store::quoted(table), quoted.join(QLatin1String(", ")),
             store::quoted(columns.first()) + QLatin1String(", ") + store::quoted(columns.at(1)));
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(20261222);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// The first page of an Access file: the engine's signature at offset 4, then its own data.
QByteArray accessHeader(const char* signature)
{
    QByteArray bytes = randomBytes(4096);
    const QByteArray head = QByteArray::fromHex("00010000") + QByteArray(signature) + '\0';
    bytes.replace(0, head.size(), head);
    return bytes;
}

} // namespace

class StartFaults : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { store::Connection::setReadOnly(false); }

    void fileMissing_data()
    {
        QTest::addColumn<bool>("bookFile");
        QTest::newRow("CD file") << false;
        QTest::newRow("book file") << true;
    }

    void fileMissing()
    {
        QFETCH(bool, bookFile);
        TestDesk desk;
        insertFixture(desk);
        const QString path = bookFile ? desk.bookPath() : desk.cdPath();
        const QString other = bookFile ? desk.cdPath() : desk.bookPath();
        QVERIFY(QFile::remove(path));
        const QByteArray otherBefore = fileBytes(other);

        const auto error = failedStart();
        QVERIFY(error);
        QCOMPARE(error->kind(), store::Error::Kind::Missing);
        const QString text = mainfrm::startupFailureText(*error);
        QVERIFY2(text.contains(path), qPrintable(text));
        QVERIFY(desk.boxes().shown.isEmpty());
        QVERIFY(!QFile::exists(path)); // not made
        QCOMPARE(fileBytes(other), otherBefore);
    }

    void notThisProgramsDatabase_data()
    {
        QTest::addColumn<bool>("bookFile");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("says");

        const QByteArray random = randomBytes(8192);
        const QByteArray jet = accessHeader("Standard Jet DB");
        const QByteArray ace = accessHeader("Standard ACE DB");
        const QByteArray text = QByteArrayLiteral("光盘编号,光盘名称\nC1,天鹅湖\n");
        for (bool bookFile : {false, true}) {
            const char* file = bookFile ? "book file" : "CD file";
            QTest::addRow("%s: random bytes", file)
                << bookFile << random << int(store::Error::Kind::NotADatabase) << QStringLiteral("不是");
            QTest::addRow("%s: Access 97/2000 file", file)
                << bookFile << jet << int(store::Error::Kind::AccessFile) << QStringLiteral("Access");
            QTest::addRow("%s: Access 2007 file", file)
                << bookFile << ace << int(store::Error::Kind::AccessFile) << QStringLiteral("Access");
            QTest::addRow("%s: a text file", file)
                << bookFile << text << int(store::Error::Kind::NotADatabase) << QStringLiteral("不是");
        }
        // SQLite takes an empty file for an empty database: it lacks the table.
        QTest::newRow("CD file: empty") << false << QByteArray() << int(store::Error::Kind::BadSchema)
                                        << QStringLiteral("光盘管理");
    }

    void notThisProgramsDatabase()
    {
        QFETCH(bool, bookFile);
        QFETCH(QByteArray, bytes);
        QFETCH(int, kind);
        QFETCH(QString, says);

        TestDesk desk;
        insertFixture(desk);
        const QString path = bookFile ? desk.bookPath() : desk.cdPath();
        QVERIFY(writeBytes(path, bytes));
        const Files before = Files::read(desk);

        const auto error = failedStart();
        QVERIFY(error);
        QCOMPARE(int(error->kind()), kind);
        const QString text = mainfrm::startupFailureText(*error);
        QVERIFY2(text.contains(path) && text.contains(says), qPrintable(text));
        QVERIFY(Files::read(desk) == before);
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    }

    void damagedDatabase()
    {
        // A database cut short (a copy that stopped midway): its first pages are sound, the
        // rest is gone. The pass that reads it meets the damage.
        TestDesk desk;
        desk.exec(desk.cdPath(),
                  QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                 "INSERT INTO 光盘管理 (光盘编号, 光盘名称, 归还日期) "
                                 "SELECT 'C' || i, '唱片' || i, '2026-12-01 00:00:00' FROM n"));
        QByteArray bytes = fileBytes(desk.cdPath());
        QVERIFY(bytes.size() > 16 * 4096);
        bytes.truncate(bytes.size() / 2);
        QVERIFY(writeBytes(desk.cdPath(), bytes));
        const Files before = Files::read(desk);

        const auto error = failedStart();
        QVERIFY(error);
        const QString text = mainfrm::startupFailureText(*error);
        QVERIFY2(text.contains(desk.cdPath()) && text.contains(QStringLiteral("损坏")), qPrintable(text));
        QVERIFY(Files::read(desk) == before);
    }

    void tableNotAsItShouldBe_data()
    {
        QTest::addColumn<bool>("bookFile");
        QTest::addColumn<QStringList>("columns"); // empty: no such table, another one instead
        QTest::addColumn<QStringList>("named");   // what the message must name besides the file

        const QStringList cd = store::cdTable().columns;
        const QStringList book = store::bookTable().columns;
        QTest::newRow("CD table missing") << false << QStringList() << QStringList{"“光盘管理”"};
        QTest::newRow("book table missing") << true << QStringList() << QStringList{"“图书”"};

        QStringList noContact = book;
        noContact.removeAll(store::kContact);
        QTest::newRow("book column missing") << true << noContact << QStringList{"“图书”", "“借用人联系方式”"};
        QStringList renamed = cd;
        renamed[store::cd::MemberName] = QStringLiteral("借阅人姓名");
        QTest::newRow("CD column renamed") << false << renamed << QStringList{"“光盘管理”", "“借用人姓名”"};

        QStringList swapped = cd;
        swapped.swapItemsAt(store::cd::Contact, store::cd::DueOn);
        QTest::newRow("CD columns out of order") << false << swapped << QStringList{"“光盘管理”", "“借用人联系方式”"};
        // The book table laid out in the CD table's order: the same eight columns, the last three moved.
        QStringList cdOrder = book;
        cdOrder[store::cd::Contact] = store::kContact;
        cdOrder[store::cd::DueOn] = store::kDueOn;
        cdOrder[store::cd::Overdue] = store::kOverdue;
        QTest::newRow("book columns in the CD order") << true << cdOrder << QStringList{"“图书”", "“归还日期”"};

        QStringList extra = cd;
        extra << QStringLiteral("备注");
        QTest::newRow("CD table with a column more") << false << extra << QStringList{"“光盘管理”"};
    }

    void tableNotAsItShouldBe()
    {
        QFETCH(bool, bookFile);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, named);

        TestDesk desk;
        const QString path = bookFile ? desk.bookPath() : desk.cdPath();
        const store::TableDescriptor& table = bookFile ? store::bookTable() : store::cdTable();
        if (columns.isEmpty())
            makeDatabase(path, createTable(table.name + QStringLiteral("表"), table.columns));
        else
            makeDatabase(path, createTable(table.name, columns));
        const Files before = Files::read(desk);

        const auto error = failedStart();
        QVERIFY(error);
        QCOMPARE(error->kind(), store::Error::Kind::BadSchema);
        const QString text = mainfrm::startupFailureText(*error);
        QVERIFY2(text.contains(path), qPrintable(text));
        for (const QString& name : named)
            QVERIFY2(text.contains(name), qPrintable(text));
        QVERIFY(Files::read(desk) == before);
    }
};

BORVIK_TEST(StartFaults)
#include "startfaults.moc"
