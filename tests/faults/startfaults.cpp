// SPDX-License-Identifier: GPL-3.0-or-later
// Faults that stop start-up: a file missing, a file or folder out of the operator's reach, a file
// that is no database of this program, a table or column missing or out of order, and a sweep
// that cannot save. Start-up must name the file (and the table and column where one is at fault),
// end, and leave both files as they were.

#include "faultdesk.h"
#include "store/connection.h"
#include "store/error.h"
#include "store/paths.h"
#include "store/schema.h"
#include "store/tables.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace faults;

namespace {

// Runs the load step of a fresh main window; the error it stops with, if any.
std::optional<store::Error> failedStart()
{
    // The window is local to this call and never shown, so it is already destroyed when the caller
    // reads the error or compares the files on disk.
    mainfrm window;
    try {
        window.load();
    } catch (const store::Error& error) {
        // Returned by value, because the caught exception ends with its handler. An exception of
        // another type is not caught here and would fail the test that called.
        return error;
    }
    // An empty result means load() ran to its end. Callers check for an error before they look
    // into it, since dereferencing an empty optional is undefined.
    return std::nullopt;
}

// A database file holding only what the statements make.
void makeDatabase(const QString& path, const QString& sql)
{
    // SQLITE_OPEN_CREATE opens a file that is already there as it stands, and a CREATE TABLE would
    // then clash with the tables in it. With the old file gone, the statements start from nothing.
    QFile::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char* message = nullptr;
    // sqlite3_exec runs every statement in the text in turn, so a CREATE and an INSERT parted by a
    // semicolon can come in one string. A failure ends the whole test program, as a half-made file
    // would prove nothing.
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK)
        qFatal("cannot make %s: %s", qPrintable(path), message);
    sqlite3_close(db);
}

// The create statement of a table with the columns given, all of them text.
QString createTable(const QString& table, const QStringList& columns)
{
    // The list needs at least two columns, since the INSERT fills the first and the second; the
    // others stay NULL. For columns A, B, C, the row made is 'X1', 'x', NULL.
    QStringList quoted;
    for (const QString& column : columns)
        quoted << store::quoted(column) + QStringLiteral(" TEXT");
    return QStringLiteral("CREATE TABLE %1 (%2); INSERT INTO %1 (%3) VALUES ('X1', 'x');")
        .arg(store::quoted(table), quoted.join(QLatin1String(", ")),
             store::quoted(columns.first()) + QLatin1String(", ") + store::quoted(columns.at(1)));
}

// The seed is fixed, so each call yields the same sequence: a failing row can be repeated, and a
// shorter result is the beginning of a longer one. The array may start uninitialized because the
// loop sets each byte, to a value from 0 to 255.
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
    // The signature replaces random bytes rather than being put before them, so the page stays
    // 4096 bytes long. A signature of 15 characters gives a head of 4 + 15 + 1 = 20 bytes. The
    // closing zero is added by hand because QByteArray built from a C string leaves it out.
    QByteArray bytes = randomBytes(4096);
    const QByteArray head = QByteArray::fromHex("00010000") + QByteArray(signature) + '\0';
    bytes.replace(0, head.size(), head);
    return bytes;
}

} // namespace

// Most tests here spoil the files of a TestDesk, take a snapshot, run failedStart() in this
// process and then check the kind of error, the text for the operator and that the files equal the
// snapshot. outOfTheOperatorsReach() instead starts the real program under another user and reads
// its exit code and standard error. The data directory and the read-only switch belong to the
// process and outlive a test, so cleanup() puts them back.
class StartFaults : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each data row, also after one that a failed check ended early, so a
    // folder set by one row cannot reach the next.
    void cleanup()
    {
        store::Connection::setReadOnly(false);
        store::setDataDirectory(QString());
    }

    void fileMissing_data()
    {
        QTest::addColumn<bool>("cdFile");
        QTest::addColumn<bool>("bookFile");
        QTest::addColumn<bool>("ownFolder"); // the operator's own data folder, not one given
        QTest::addColumn<QString>("absent");
        // Two folder sources times three sets of absent files give six rows. In the data, false
        // means that the test removes the file, and both files present is no row because nothing
        // would be missing.
        for (bool ownFolder : {false, true}) {
            const char* folder = ownFolder ? "own data folder" : "folder given";
            QTest::addRow("%s: CD file", folder)
                << false << true << ownFolder << QStringLiteral("其中“光盘借用管理.mdb”不在那里");
            QTest::addRow("%s: book file", folder)
                << true << false << ownFolder << QStringLiteral("其中“图书借用.mdb”不在那里");
            QTest::addRow("%s: both files", folder)
                << false << false << ownFolder << QStringLiteral("这两个文件都不在那里");
        }
    }

    void fileMissing()
    {
        QFETCH(bool, cdFile);
        QFETCH(bool, bookFile);
        QFETCH(bool, ownFolder);
        QFETCH(QString, absent);
        TestDesk desk;
        insertFixture(desk);
        // The directory stays the same and only its recorded source changes, so the rows of this
        // kind differ from the others just in the command they expect.
        if (ownFolder)
            store::setDataFolder({desk.directory(), store::DataFolder::Source::UserData});
        if (!cdFile)
            QVERIFY(QFile::remove(desk.cdPath()));
        if (!bookFile)
            QVERIFY(QFile::remove(desk.bookPath()));
        // Taken after the removals, so the last comparison is with the state that start-up found,
        // absent files included.
        const Files before = Files::read(desk);

        const auto error = failedStart();
        QVERIFY(error);
        QCOMPARE(error->kind(), store::Error::Kind::Missing);
        // When both files are absent the text must name the CD file; the book file is expected
        // only when the CD file is there.
        const QString text = mainfrm::startupFailureText(*error);
        // The file, the folder looked in, which files are not there, and the command for that folder.
        QVERIFY2(text.contains(cdFile ? desk.bookPath() : desk.cdPath()), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("文件夹“%1”").arg(desk.directory())) && text.contains(absent),
                 qPrintable(text));
        // The line breaks on both sides are part of the match. For the operator's own folder the
        // command must therefore stand without an argument, and a command followed by a folder
        // would fail the check.
        const QString command = ownFolder ? QStringLiteral("\n  borvik-mkdb\n")
                                          : QStringLiteral("\n  borvik-mkdb \"%1\"\n").arg(desk.directory());
        QVERIFY2(text.contains(command), qPrintable(text));
        QVERIFY(desk.boxes().shown.isEmpty());
        QCOMPARE(QFile::exists(desk.cdPath()), cdFile); // nothing made
        QCOMPARE(QFile::exists(desk.bookPath()), bookFile);
        QVERIFY(Files::read(desk) == before);
    }

    void commandQuotesTheFolderForTheShell()
    {
        TestDesk desk;
        // The name holds what a shell still interprets inside double quotes: a quote, a dollar
        // sign, backquotes and a backslash. The backslash comes last, where it would escape the
        // closing quote if it were written unescaped.
        const QString folder = desk.directory() + QStringLiteral("/俱乐部 \"A\" $HOME `x` \\");
        QVERIFY(QDir().mkpath(folder));
        // The new folder is empty, so start-up stops at a missing file, which is the failure whose
        // text carries the command.
        store::setDataDirectory(folder);
        const auto error = failedStart();
        QVERIFY(error);
        const QString text = mainfrm::startupFailureText(*error);
        // Pasted into a shell, the command names that folder and runs nothing else.
        const QString line = text.section(QStringLiteral("\n  "), 1).section(u'\n', 0, 0);
        QProcess shell;
        // mid(12) drops "borvik-mkdb " (eleven characters and a space) and leaves the quoted
        // argument. "set --" makes it $1 without running the tool, and printf writes it back with
        // no line break, so the output can be compared exactly with the folder.
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("set -- ") + line.mid(12) +
                                                                     QStringLiteral("; printf %s \"$1\"")});
        QVERIFY(shell.waitForFinished(10000));
        // This also confirms that the twelve characters cut off above were the command and its
        // space.
        QVERIFY2(line.startsWith(QStringLiteral("borvik-mkdb \"")), qPrintable(line));
        QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), folder);
    }

    void outOfTheOperatorsReach_data()
    {
        // The fault is a phrase that the test matches to choose its set-up, and code is the exit
        // code expected. The texts use %book, %cd and %folder because the real paths exist only
        // once the test has made its temporary folder.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("says");
        // The control row: the same user, copy and environment with no fault must start, so a
        // failure in another row comes from its fault and not from the set-up.
        QTest::newRow("all in reach: the desk starts") << QString() << 0 << QStringList();
        QTest::newRow("book file not readable")
            << QStringLiteral("unreadable file") << 1
            << QStringList{QStringLiteral("不能打开数据库文件“%book”：没有读取这个文件的权限"),
                           QStringLiteral("请检查这个文件的权限")};
        QTest::newRow("folder not searchable")
            << QStringLiteral("closed folder") << 1
            << QStringList{QStringLiteral("不能打开数据库文件“%cd”：没有进入它所在的文件夹“%folder”的权限"),
                           QStringLiteral("请检查这个文件的权限")};
        QTest::newRow("files absent, folder not writable")
            << QStringLiteral("absent in a locked folder") << 1
            << QStringList{QStringLiteral("找不到数据库文件“%cd”"),
                           QStringLiteral("文件夹“%folder”不能写入（没有写入它的权限）"),
                           QStringLiteral("请检查这个文件夹的权限")};
        QTest::newRow("read-only file: the desk starts") << QStringLiteral("read-only file") << 0 << QStringList();
        // The file mode is the same as in the row before; only the content differs. Here start-up
        // has something to add to the file, so being read-only stops it.
        QTest::newRow("read-only file made before, which must get its history")
            << QStringLiteral("read-only file made before") << 1
            << QStringList{QStringLiteral("数据库文件“%cd”是只读的"), QStringLiteral("借阅历史")};
        QTest::newRow("folder not writable, the sweep has a flag to save")
            << QStringLiteral("locked folder") << 1
            << QStringList{QStringLiteral("数据库文件“%cd”所在的文件夹“%folder”不能写入"),
                           QStringLiteral("“光盘管理”")};
    }

    void outOfTheOperatorsReach()
    {
        // The real program, as a user who is not root (root ignores file modes), with the data
        // folder given; the test's switch has it quit once shown and write a failed start-up
        // to the standard error in place of its box.
        QFETCH(QString, fault);
        QFETCH(int, code);
        QFETCH(QStringList, says);
        OrdinaryUser user;
        QString why;
        if (!user.find(&why))
            QSKIP(qPrintable(why));
        QTemporaryDir base;
        user.own(base.path());
        // The copy lies in the folder given to the ordinary user, so starting it does not depend
        // on that user being able to enter the build directory.
        const QString program = QDir(base.path()).filePath(QStringLiteral("borvik"));
        QVERIFY(QFile::copy(QStringLiteral(BORVIK_BINARY), program));
        QVERIFY(::chmod(QFile::encodeName(program).constData(), 0755) == 0);
        const QString folder = QDir(base.path()).filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(folder));
        // Set in this process so that the store's path functions point into the folder; the
        // program started below is told the same folder through --dir.
        store::setDataDirectory(folder);
        store::createDatabaseFile(store::cdDatabasePath(), store::cdTable());
        store::createDatabaseFile(store::bookDatabasePath(), store::bookTable());
        if (fault == QLatin1String("locked folder")) {
            // A loan due before today, which the sweep must flag.
            sqlite3* db = nullptr;
            sqlite3_open_v2(store::cdDatabasePath().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
            // The last column is NULL and the due date is long past, so the sweep has a change to
            // save. The file itself stays writable: it is the folder's mode that stops the save,
            // because SQLite must create its journal beside the file.
            sqlite3_exec(db,
                         "INSERT INTO 光盘管理 VALUES ('C1', '天鹅湖', 'M1', '李明', '2000-01-01 00:00:00', '139', "
                         "'2000-01-08 00:00:00', NULL)",
                         nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        // Replaces the file with one that has just the table and its index. It must come before
        // the loop that hands over ownership, as the new file belongs to the user running the
        // test.
        if (fault.endsWith(QLatin1String("made before")))
            makeDatabase(store::cdDatabasePath(),
                         store::cdTable().createSql() + QStringLiteral(";") + store::indexSql(store::cdTable()));
        if (fault == QLatin1String("absent in a locked folder")) {
            QVERIFY(QFile::remove(store::cdDatabasePath()) && QFile::remove(store::bookDatabasePath()));
        }
        for (const QString& path : {folder, store::cdDatabasePath(), store::bookDatabasePath()}) {
            if (QFile::exists(path))
                user.own(path);
        }
        const QByteArray cdBefore = fileBytes(store::cdDatabasePath());
        const QByteArray bookBefore = fileBytes(store::bookDatabasePath());
        const auto mode = [](const QString& path, mode_t bits) {
            return ::chmod(QFile::encodeName(path).constData(), bits) == 0;
        };
        // The phrases overlap on purpose: "locked folder" and "absent in a locked folder" both get
        // 0555, and both read-only rows get 0444. Mode 0600 on the folder takes away the search
        // bit, so no path through it can be opened, while 0555 lets files be opened but none be
        // created.
        if (fault == QLatin1String("unreadable file"))
            QVERIFY(mode(store::bookDatabasePath(), 0));
        else if (fault == QLatin1String("closed folder"))
            QVERIFY(mode(folder, 0600));
        else if (fault.contains(QLatin1String("locked")))
            QVERIFY(mode(folder, 0555));
        else if (fault.startsWith(QLatin1String("read-only file")))
            QVERIFY(mode(store::cdDatabasePath(), 0444));

        QProcess desk;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
        // The runtime directory belongs to the user running the test, and HOME is pointed at the
        // temporary folder, so the program does not work in the directories of another account.
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("HOME"), base.path());
        environment.insert(QStringLiteral("BORVIK_TEST_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
        desk.setProcessEnvironment(environment);
        user.start(desk, program, {QStringLiteral("--dir"), folder});
        // The result is kept and checked only after the modes are restored. A check that failed
        // here would return at once and leave a folder that the clean-up of the temporary
        // directory might not be able to empty.
        const bool finished = desk.waitForFinished(60000);
        // The folder comes first: while it lacks its search bit, the two files inside cannot be
        // reached by path to change their modes. The results are ignored because in one row the
        // files do not exist.
        mode(folder, 0755);
        mode(store::bookDatabasePath(), 0644);
        mode(store::cdDatabasePath(), 0644);
        QVERIFY2(finished, "the desk did not quit after start-up");
        const QString errors = QString::fromUtf8(desk.readAllStandardError());
        // Checked apart from the exit code, which means nothing after a crash.
        QCOMPARE(desk.exitStatus(), QProcess::NormalExit);
        QVERIFY2(desk.exitCode() == code, qPrintable(errors));
        // Each text is a copy, since replace() changes it in place. "“%cd”" becomes the full path
        // of the CD file, still between its quotation marks.
        for (QString text : says) {
            text.replace(QStringLiteral("%book"), store::bookDatabasePath())
                .replace(QStringLiteral("%cd"), store::cdDatabasePath())
                .replace(QStringLiteral("%folder"), folder);
            QVERIFY2(errors.contains(text), qPrintable(errors));
        }
        // A file that is there is never to be made again: no advice to make one.
        if (!fault.startsWith(QLatin1String("absent")))
            QVERIFY2(!errors.contains(QStringLiteral("borvik-mkdb")), qPrintable(errors));
        if (code != 0)
            QVERIFY2(errors.contains(QStringLiteral("程序无法启动。")), qPrintable(errors));
        else
            QVERIFY2(!errors.contains(QStringLiteral("程序无法启动。")), qPrintable(errors));
        QCOMPARE(fileBytes(store::cdDatabasePath()), cdBefore);
        QCOMPARE(fileBytes(store::bookDatabasePath()), bookBefore);
        QVERIFY(!QFile::exists(store::cdDatabasePath() + QStringLiteral("-journal")));
        store::setDataDirectory(QString());
    }

    void notThisProgramsDatabase_data()
    {
        QTest::addColumn<bool>("bookFile");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("says");

        // Both Access pages are filled from the same sequence, so beyond their 20-byte head they
        // repeat the start of this file. Only the head and the length set them apart, yet another
        // kind of error is expected.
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
        // The recursion yields 1 to 2000, so the rows run from C1 to C2000 and fill many pages.
        // Columns not named in the INSERT stay NULL.
        desk.exec(desk.cdPath(),
                  QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                 "INSERT INTO 光盘管理 (光盘编号, 光盘名称, 归还日期) "
                                 "SELECT 'C' || i, '唱片' || i, '2026-12-01 00:00:00' FROM n"));
        QByteArray bytes = fileBytes(desk.cdPath());
        // Makes sure the cut is a real one: from more than 65536 bytes, over 32768 remain. The
        // start of the file, with SQLite's header and the schema, survives, so the damage shows
        // only when the rows are read.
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
        // The expected names include their quotation marks, so a longer name that merely begins
        // the same way does not match. The table made in place of the missing one has such a name.
        QTest::newRow("CD table missing") << false << QStringList() << QStringList{"“光盘管理”"};
        QTest::newRow("book table missing") << true << QStringList() << QStringList{"“图书”"};

        QStringList noContact = book;
        noContact.removeAll(store::kContact);
        QTest::newRow("book column missing") << true << noContact << QStringList{"“图书”", "“借用人联系方式”"};
        QStringList renamed = cd;
        renamed[store::cd::MemberName] = QStringLiteral("借阅人姓名");
        QTest::newRow("CD column renamed") << false << renamed << QStringList{"“光盘管理”", "“借用人姓名”"};

        QStringList swapped = cd;
        // The Contact place now holds the due date's name. It is the first place that differs, and
        // the message must name the column that belongs there, not the one found.
        swapped.swapItemsAt(store::cd::Contact, store::cd::DueOn);
        QTest::newRow("CD columns out of order") << false << swapped << QStringList{"“光盘管理”", "“借用人联系方式”"};
        // The book table laid out in the CD table's order: the same eight columns, the last three moved.
        QStringList cdOrder = book;
        // The CD table's positions are used as indexes into the book table's list. At the first of
        // them the book table should have “归还日期”, which is why that column is the one expected in
        // the message.
        cdOrder[store::cd::Contact] = store::kContact;
        cdOrder[store::cd::DueOn] = store::kDueOn;
        cdOrder[store::cd::Overdue] = store::kOverdue;
        QTest::newRow("book columns in the CD order") << true << cdOrder << QStringList{"“图书”", "“归还日期”"};

        // A column more is the file's own only after the eight: among them it moves the rest.
        QStringList extra = cd;
        // The insertion pushes Contact and the columns after it one place on, giving nine. The
        // message must name both the column that belongs at that place and the one found there.
        extra.insert(store::cd::Contact, QStringLiteral("备注"));
        QTest::newRow("CD table with a column more among the eight")
            << false << extra << QStringList{"“光盘管理”", "“借用人联系方式”", "“备注”"};
    }

    void tableNotAsItShouldBe()
    {
        QFETCH(bool, bookFile);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, named);

        // No fixture is inserted, because makeDatabase() replaces the file under test; the other
        // file stays as the desk made it.
        TestDesk desk;
        const QString path = bookFile ? desk.bookPath() : desk.cdPath();
        const store::TableDescriptor& table = bookFile ? store::bookTable() : store::cdTable();
        // An empty list stands for a missing table: the file gets the right columns under the
        // table's name with 表 added, so it is a sound database that lacks only the table looked
        // for.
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
