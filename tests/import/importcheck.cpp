// SPDX-License-Identifier: GPL-3.0-or-later
// borvik-import, the real program, on copies of the fixtures: what it brings across, what it
// keeps, and what it refuses.

#include "importdesk.h"
#include "legacy/importer.h"
#include "main/boundgrid.h"
#include "main/mainfrm.h"
#include "store/datacontrol.h"
#include "store/error.h"
#include "store/paths.h"
#include "store/tables.h"
#include "support/testdesk.h"
#include "ui_mainfrm.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <functional>

using namespace importdesk;

namespace {

const QString kCd = store::kCdFileName;
const QString kBook = store::kBookFileName;

int lentCount(const QList<QVariantList>& rows, bool cds)
{
    int lent = 0;
    for (const QVariantList& row : rows) {
        const QVariant& member = row[store::cd::MemberNumber];
        lent += member.isValid() && (cds || !member.toString().isEmpty());
    }
    return lent;
}

int overdueCount(const QList<QVariantList>& rows, int dueColumn)
{
    const QString midnight = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    int overdue = 0;
    for (const QVariantList& row : rows)
        overdue += row[dueColumn].isValid() && row[dueColumn].toString() < midnight;
    return overdue;
}

void patchFile(const QString& path, const std::function<void(QByteArray&)>& patch)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    patch(bytes);
    QVERIFY(file.resize(0));
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray utf16(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

QByteArray doubleBytes(double value)
{
    QByteArray bytes(8, '\0');
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

using Damage = std::function<void(const QString& folder)>;

} // namespace

Q_DECLARE_METATYPE(Damage)

class ImportCheck : public QObject {
    Q_OBJECT

private slots:
    // Every record of both fixtures, read back through a fresh connection, is the record as
    // written: Null as Null, the empty text as the empty text, spaces and dates as they were.
    void bringsEveryRecordAcross_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<bool>("toThere"); // the folder of the new files is there before
        for (const QString& format : {kAccess2000, kAccess2003}) {
            QTest::addRow("%s, in place", qPrintable(format)) << format << true << true;
            QTest::addRow("%s, into another folder", qPrintable(format)) << format << false << true;
            QTest::addRow("%s, into a folder it makes", qPrintable(format)) << format << false << false;
        }
    }
    void bringsEveryRecordAcross()
    {
        QFETCH(QString, format);
        QFETCH(bool, inPlace);
        QFETCH(bool, toThere);
        QTemporaryDir root;
        const QString from = root.filePath(QStringLiteral("旧 文件"));
        const QString to =
            inPlace ? from : root.filePath(toThere ? QStringLiteral("new") : QStringLiteral("新/俱乐部"));
        copyOldFiles(format, from);
        if (toThere)
            QDir().mkpath(to);
        QStringList arguments{QStringLiteral("--from"), from};
        if (!inPlace)
            arguments << QStringLiteral("--to") << to;

        const Run run = runImport(arguments);
        QVERIFY2(run.status == 0 && !run.killed, qPrintable(run.err));
        QCOMPARE(run.out.contains(QStringLiteral("已生成文件夹：") + to + QLatin1Char('\n')), !toThere);
        checkImported(to, format);
        if (QTest::currentTestFailed())
            return;

        // The old files, byte for byte: moved into 旧数据库 in place, else left where they were.
        const QString kept = QDir(from).filePath(legacy::kKeptFolderName);
        for (const QString& name : {kCd, kBook}) {
            QCOMPARE(bytesOf(QDir(inPlace ? kept : from).filePath(name)), bytesOf(fixtureFile(format, name)));
        }
        // Nothing else left behind.
        QStringList expectedFrom{kCd, kBook};
        if (inPlace)
            expectedFrom << legacy::kKeptFolderName;
        expectedFrom.sort();
        QCOMPARE(QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 expectedFrom);
        if (!inPlace)
            QCOMPARE(QDir(to).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                     QStringList({kCd, kBook}));

        // The summary: records, loans by each desk's rule, loans overdue today.
        const QList<QVariantList> cds = expectedRows(format, store::cdTable().name);
        const QList<QVariantList> books = expectedRows(format, store::bookTable().name);
        const QString line = QStringLiteral("%1 条记录，借出 %2 条，今天超时 %3 条");
        QVERIFY2(
            run.out.contains(line.arg(cds.size()).arg(lentCount(cds, true)).arg(overdueCount(cds, store::cd::DueOn))),
            qPrintable(run.out));
        QVERIFY2(run.out.contains(
                     line.arg(books.size()).arg(lentCount(books, false)).arg(overdueCount(books, store::book::DueOn))),
                 qPrintable(run.out));
    }

    // The desk starts on what was brought across and its lists show the records.
    void borvikStartsOnTheImportedFiles()
    {
        TestDesk desk;
        QFile::remove(desk.cdPath());
        QFile::remove(desk.bookPath());
        copyOldFiles(kAccess2000, desk.directory());
        const Run run = runImport({QStringLiteral("--from"), desk.directory()});
        QVERIFY2(run.status == 0, qPrintable(run.err));

        auto window = desk.startMain();
        QVERIFY2(desk.boxes().shown.isEmpty(), qPrintable(desk.boxes().texts().join(QLatin1Char('\n'))));
        const QList<QVariantList> cds = expectedRows(kAccess2000, store::cdTable().name);
        const QList<QVariantList> books = expectedRows(kAccess2000, store::bookTable().name);
        QCOMPARE(window->Data1().recordCount(), cds.size());
        QCOMPARE(window->Data4().recordCount(), books.size());
        BoundGrid* cdList = window->ui().MSFlexGrid1;
        BoundGrid* bookList = window->ui().MSFlexGrid3;
        QCOMPARE(cdList->rows(), cds.size() + 1);
        QCOMPARE(cdList->textMatrix(1, 1), cds[0][store::cd::Number].toString());
        QCOMPARE(cdList->textMatrix(4, 2), cds[3][store::cd::Name].toString());
        QCOMPARE(bookList->rows(), books.size() + 1);
        QCOMPARE(bookList->textMatrix(int(books.size()), 1), books.last()[store::book::Number].toString());
    }

    // The start-up message for an old file names the command that brings it across.
    void startUpOnAnOldFileNamesTheImport()
    {
        TestDesk desk;
        QFile::remove(desk.cdPath());
        QFile::remove(desk.bookPath());
        copyOldFiles(kAccess2000, desk.directory());
        mainfrm window;
        try {
            window.load();
            QFAIL("start-up went on with an Access file");
        } catch (const store::Error& error) {
            QCOMPARE(error.kind(), store::Error::Kind::AccessFile);
            const QString text = mainfrm::startupFailureText(error);
            QVERIFY2(text.contains(QStringLiteral("borvik-import")) &&
                         text.contains(QDir::toNativeSeparators(desk.directory())),
                     qPrintable(text));
        }
        QCOMPARE(bytesOf(desk.cdPath()), bytesOf(fixtureFile(kAccess2000, kCd)));
    }

    // A Borvik file, or any file where a new one or a kept old one would go, is never
    // overwritten: the import is refused and every file stays as it was.
    void neverOverwrites_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<Damage>("prepare"); // given the folder of the old files and the target
        QTest::addColumn<QString>("said");
        QTest::newRow("a second run in place") << true << Damage([](const QString& from) {
            QCOMPARE(runImport({QStringLiteral("--from"), from}).status, 0);
        }) << QStringLiteral("已经是 Borvik 的数据库文件");
        QTest::newRow("the files of another desk at the target") << false << Damage([](const QString& to) {
            QProcess mkdb;
            mkdb.start(QStringLiteral(BORVIK_MKDB), {to, QStringLiteral("--sample")});
            QVERIFY(mkdb.waitForFinished(60000) && mkdb.exitCode() == 0);
        }) << QStringLiteral("已经存在，不会覆盖它");
        QTest::newRow("any file of that name at the target") << false << Damage([](const QString& to) {
            QFile file(QDir(to).filePath(kBook));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("notes\n");
        }) << QStringLiteral("已经存在，不会覆盖它");
        QTest::newRow("an old file already kept") << true << Damage([](const QString& from) {
            QDir().mkpath(QDir(from).filePath(legacy::kKeptFolderName));
            QVERIFY(QFile::copy(fixtureFile(kAccess2003, kCd),
                                QDir(from).filePath(legacy::kKeptFolderName + QLatin1Char('/') + kCd)));
        }) << QStringLiteral("不会覆盖它");
    }
    void neverOverwrites()
    {
        QFETCH(bool, inPlace);
        QFETCH(Damage, prepare);
        QFETCH(QString, said);
        QTemporaryDir root;
        const QString from = root.filePath(QStringLiteral("old"));
        const QString to = inPlace ? from : root.filePath(QStringLiteral("new"));
        copyOldFiles(kAccess2000, from);
        QDir().mkpath(to);
        prepare(to);
        if (QTest::currentTestFailed())
            return;
        const auto before = snapshot(root.path());

        QStringList arguments{QStringLiteral("--from"), from, QStringLiteral("--to"), to};
        const Run run = runImport(arguments);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
        QCOMPARE(snapshot(root.path()), before);
    }

    // A damaged or unsuitable old file is refused with one message that names the file, the table
    // and, where one is at fault, the record and the column; nothing is written and the old files
    // stay where they were.
    void refusesWhatItCannotBringAcross_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<QStringList>("said");
        const auto cdFile = [](const QString& folder) { return QDir(folder).filePath(kCd); };
        QTest::newRow("a data page zeroed") << Damage([=](const QString& folder) {
            patchFile(cdFile(folder),
                      [](QByteArray& bytes) { bytes.replace(28 * 4096, 4096, QByteArray(4096, '\0')); });
        }) << QStringList{kCd, QStringLiteral("表“光盘管理”第57条记录（第29页第1行）已损坏")};
        QTest::newRow("the table's definition garbled") << Damage([=](const QString& folder) {
            patchFile(cdFile(folder), [](QByteArray& bytes) { bytes.replace(24 * 4096, 4096, QByteArray(4096, 'D')); });
        }) << QStringList{kCd, QStringLiteral("已损坏"), QStringLiteral("表“光盘管理”的定义读不出来")};
        QTest::newRow("a page count short of the records") << Damage([=](const QString& folder) {
            patchFile(cdFile(folder), [](QByteArray& bytes) { bytes[26 * 4096 + 21] = '\xff'; });
        }) << QStringList{kCd, QStringLiteral("表“光盘管理”中应有205条记录")};
        QTest::newRow("cut in half") << Damage([=](const QString& folder) {
            patchFile(cdFile(folder), [](QByteArray& bytes) { bytes.truncate(bytes.size() / 2); });
        }) << QStringList{kCd, QStringLiteral("已损坏")};
        QTest::newRow("not an Access file") << Damage([=](const QString& folder) {
            patchFile(cdFile(folder), [](QByteArray& bytes) { bytes = QByteArray(4096, 'x'); });
        }) << QStringList{kCd, QStringLiteral("不是 Access 数据库")};
        QTest::newRow("the table missing") << Damage([](const QString& folder) {
            QFile::remove(QDir(folder).filePath(kBook));
            QVERIFY(QFile::copy(QDir(folder).filePath(kCd), QDir(folder).filePath(kBook)));
        }) << QStringList{kBook, QStringLiteral("中没有表“图书”")};
        QTest::newRow("a column missing") << Damage([=](const QString& folder) {
            patchFile(cdFile(folder), [](QByteArray& bytes) {
                QCOMPARE(bytes.count(utf16(store::kMemberName)), 1);
                bytes.replace(utf16(store::kMemberName), utf16(QStringLiteral("借用人名字")));
            });
        }) << QStringList{kCd, QStringLiteral("表“光盘管理”缺少列“借用人姓名”")};
        QTest::newRow("a date beyond the year 9999")
            << Damage([=](const QString& folder) {
                   // 1999-12-31 23:59:59, the lending date of the fourth CD only.
                   patchFile(cdFile(folder), [](QByteArray& bytes) {
                       QVERIFY(bytes.contains(QByteArray::fromHex("37bae7ffbfd5e140")));
                       bytes.replace(QByteArray::fromHex("37bae7ffbfd5e140"), doubleBytes(1e7));
                   });
               })
            << QStringList{kCd, QStringLiteral("表“光盘管理”第4条记录（第26页第4行）的列“借用日期”"),
                           QStringLiteral("不在100年到9999年之间")};
        QTest::newRow("an old file missing")
            << Damage([](const QString& folder) { QFile::remove(QDir(folder).filePath(kBook)); })
            << QStringList{kBook, QStringLiteral("找不到旧文件")};
    }
    void refusesWhatItCannotBringAcross()
    {
        QFETCH(Damage, damage);
        QFETCH(QStringList, said);
        QTemporaryDir root;
        const QString from = root.filePath(QStringLiteral("old"));
        copyOldFiles(kAccess2000, from);
        damage(from);
        if (QTest::currentTestFailed())
            return;
        const auto before = snapshot(root.path());

        const Run run = runImport({QStringLiteral("--from"), from});
        QCOMPARE(run.status, 1);
        QVERIFY2(!run.killed, qPrintable(run.err));
        for (const QString& part : said)
            QVERIFY2(run.err.contains(part), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("没有写入任何文件")), qPrintable(run.err));
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1); // one message
        QCOMPARE(snapshot(root.path()), before);
    }

    // mdbtools' library can crash on a damaged page: the reading ends with it, the import is
    // refused naming the last record read, and the program goes on to say so.
    void aCrashOfTheReaderIsADamagedFile()
    {
        QTemporaryDir root;
        const QString from = root.filePath(QStringLiteral("old"));
        copyOldFiles(kAccess2000, from);
        const auto before = snapshot(root.path());
        // The 58th row the library reads, counted from the first of its catalogue of tables: the
        // one after the 37th record of the CD table.
        const Run run = runImport({QStringLiteral("--from"), from},
                                  faultEnvironment({{QStringLiteral("BORVIK_CRASH_AT_ROW"), QStringLiteral("58")}}));
        QCOMPARE(run.status, 1);
        QVERIFY2(!run.killed, qPrintable(run.err));
        QVERIFY2(run.err.contains(
                     QStringLiteral("表“光盘管理”第37条记录（第26页第37行）后面的记录读不出来。读取在那里中断了。")),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains(kCd) && run.err.contains(QStringLiteral("没有写入任何文件")), qPrintable(run.err));
        QCOMPARE(snapshot(root.path()), before);
    }

    // A code page asked for where the old files keep Unicode is named as not needed, and the
    // import goes on as without it.
    void aCodePageNotNeededIsSaidToBe()
    {
        QTemporaryDir root;
        copyOldFiles(kAccess2003, root.path());
        const Run run =
            runImport({QStringLiteral("--from"), root.path(), QStringLiteral("--charset"), QStringLiteral("BIG5")});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        for (const QString& name : {kCd, kBook})
            QVERIFY2(
                run.err.contains(QStringLiteral("borvik-import: 用不着 --charset BIG5：旧文件“%1”是 Access 2000–2003 "
                                                "文件，文字本来就是 Unicode。")
                                     .arg(QDir(root.path()).filePath(name))),
                qPrintable(run.err));
        checkImported(root.path(), kAccess2003);
    }

    // Folders it cannot use: an old folder that is not there; a new folder that cannot be made
    // (under a file) gives the system's reason; a new folder made for an import that is then
    // refused (no old files) is taken away again. Nothing is left behind.
    void foldersItCannotUse_data()
    {
        QTest::addColumn<QString>("from"); // relative to the test's folder
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("said");
        QTest::newRow("no old folder") << QStringLiteral("missing") << QString()
                                       << QStringLiteral("找不到文件夹“%1/missing”");
        QTest::newRow("a new folder under a file")
            << QStringLiteral("old") << QStringLiteral("old/光盘借用管理.mdb/new")
            << QStringLiteral("文件夹“%1/old/光盘借用管理.mdb/new”不能生成：路径中的一项不是文件夹。");
        QTest::newRow("a new folder, no old files") << QStringLiteral("empty") << QStringLiteral("a/b")
                                                    << QStringLiteral("找不到旧文件“%1/empty/光盘借用管理.mdb”");
    }
    void foldersItCannotUse()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, said);
        QTemporaryDir root;
        copyOldFiles(kAccess2000, root.filePath(QStringLiteral("old")));
        QDir(root.path()).mkpath(QStringLiteral("empty"));
        const auto before = snapshot(root.path());
        const QStringList folders = QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QStringList arguments{QStringLiteral("--from"), root.filePath(from)};
        if (!to.isEmpty())
            arguments << QStringLiteral("--to") << root.filePath(to);
        const Run run = runImport(arguments);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.startsWith(QStringLiteral("borvik-import: ") + said.arg(root.path())), qPrintable(run.err));
        QCOMPARE(snapshot(root.path()), before);
        QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), folders);
    }
};

BORVIK_TEST(ImportCheck)
#include "importcheck.moc"
