// SPDX-License-Identifier: GPL-3.0-or-later
// The report and the two files: the command's CSV and its failures, and that the report only
// ever reads (nothing written, no journal, no lock kept from the desk, a replaced file read anew).

#include "report/loanmodel.h"
#include "report/membermodel.h"
#include "reportdesk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using report::View;

namespace {

struct FileState {
    QByteArray bytes;
    QDateTime modified;
    bool operator==(const FileState&) const = default;
};

FileState stateOf(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return {file.readAll(), QFileInfo(path).lastModified()};
}

// Sets a file's time of change back an hour, so that any write shows.
void ageFile(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
}

// A change through a connection of the desk's kind that waits for no lock.
int saveNow(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 0);
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc;
}

// The first column of every row a statement finds.
QStringList firstNumbers(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    QStringList values;
    while (statement && sqlite3_step(statement) == SQLITE_ROW)
        values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return values;
}

void addLoans(ReportDesk& report)
{
    report.addLoan(false, QStringLiteral("C1"), QStringLiteral("梁祝"), QStringLiteral("M1"), QStringLiteral("王小明"),
                   QStringLiteral("138"), at(12, 1), at(12, 12));
    report.addLoan(true, QStringLiteral("B1"), QStringLiteral("活着"), QStringLiteral("M2"), QStringLiteral("李华"),
                   QStringLiteral("139"), at(12, 1), at(12, 30));
}

} // namespace

class FilesCheck : public QObject {
    Q_OBJECT

private slots:
    void csvCommand_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("args"); // after --dir DIR; OUT is the output file
        QTest::addColumn<int>("exitCode");
        // The file the error names (cd, book, out), the lines written, or the reason a wrong argument is refused.
        QTest::addColumn<QString>("named");
        QTest::newRow("overdue") << QString() << QStringList{"--csv", "OUT"} << 0 << "2";
        QTest::newRow("loans") << QString() << QStringList{"--csv", "OUT", "--view", "loans"} << 0 << "3";
        QTest::newRow("members") << QString() << QStringList{"--csv", "OUT", "--view", "members"} << 0 << "3";
        QTest::newRow("CD file missing") << "remove cd" << QStringList{"--csv", "OUT"} << 1 << "cd";
        QTest::newRow("book file missing")
            << "remove book" << QStringList{"--csv", "OUT", "--view", "loans"} << 1 << "book";
        QTest::newRow("book file of text") << "text book" << QStringList{"--csv", "OUT"} << 1 << "book";
        QTest::newRow("CD file empty") << "empty cd" << QStringList{"--csv", "OUT"} << 1 << "cd";
        QTest::newRow("folder of the CSV missing") << QString() << QStringList{"--csv", "NOWHERE"} << 1 << "out";
        // Wrong arguments; with --csv no window system is asked for. Without it the window
        // system's own arguments are its, not wrong ones.
        QTest::newRow("unknown view") << QString() << QStringList{"--csv", "OUT", "--view", "books"} << 2
                                      << "不认识的页“books”";
        QTest::newRow("unknown option") << QString() << QStringList{"--csv", "OUT", "--all"} << 2
                                        << "不认识的参数“--all”";
        QTest::newRow("--csv without a file") << QString() << QStringList{"--csv"} << 2 << "--csv 后面";
        QTest::newRow("--view without a view")
            << QString() << QStringList{"--csv", "OUT", "--view"} << 2 << "--view 后面";
        QTest::newRow("unknown option beside the window system's")
            << QString() << QStringList{"-platform", "offscreen", "--all"} << 2 << "不认识的参数“--all”";
    }

    void csvCommand()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, named);
        // The command counts from the real today.
        ReportDesk report;
        const QDateTime today(QDate::currentDate(), QTime(0, 0));
        report.addLoan(false, QStringLiteral("C1"), QStringLiteral("梁祝"), QStringLiteral("M1"),
                       QStringLiteral("王小明"), QStringLiteral("138"), today.addDays(-20), today.addDays(-10));
        report.addLoan(true, QStringLiteral("B1"), QStringLiteral("活着"), QStringLiteral("M2"), QStringLiteral("李华"),
                       QStringLiteral("139"), today.addDays(-2), today.addDays(8));
        TestDesk& desk = report.desk();
        const QString out = desk.directory() + QStringLiteral("/报表 1.csv");
        const QString nowhere = desk.directory() + QStringLiteral("/没有的文件夹/报表.csv");
        const QString target = fault.endsWith(QLatin1String("cd")) ? desk.cdPath() : desk.bookPath();
        if (fault.startsWith(QLatin1String("remove")))
            QVERIFY(QFile::remove(target));
        if (fault.startsWith(QLatin1String("text")) || fault.startsWith(QLatin1String("empty"))) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            if (fault.startsWith(QLatin1String("text")))
                file.write(QByteArray("这不是数据库，只是一段文字。\n").repeated(40));
        }
        QStringList command{QStringLiteral("--dir"), desk.directory()};
        for (const QString& arg : args)
            command << (arg == QLatin1String("OUT") ? out : arg == QLatin1String("NOWHERE") ? nowhere : arg);
        const Run run = runReport(command);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.out, QString());
        if (exitCode == 0) {
            QCOMPARE(run.err, QString());
            QFile csv(out);
            QVERIFY(csv.open(QIODevice::ReadOnly));
            const QByteArray bytes = csv.readAll();
            QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
            QCOMPARE(bytes.count('\n'), named.toInt()); // the header and a line for each loan or member
            return;
        }
        QVERIFY(!QFile::exists(out) && !QFile::exists(nowhere));
        if (exitCode == 2) {
            // (The window system may say something of its own first.)
            QVERIFY2(run.err.contains(QStringLiteral("borvik-report: ") + named), qPrintable(run.err));
            QVERIFY2(run.err.contains(QStringLiteral("\n用法：")), qPrintable(run.err));
            return;
        }
        // One line that names the file.
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
        QVERIFY(run.err.startsWith(QStringLiteral("borvik-report: ")));
        const QString file = named == QLatin1String("cd")     ? desk.cdPath()
                             : named == QLatin1String("book") ? desk.bookPath()
                                                              : nowhere;
        QVERIFY2(run.err.contains(QStringLiteral("“%1”").arg(file)), qPrintable(run.err));
    }

    void helpNeedsNoWindow()
    {
        const Run run = runReport({QStringLiteral("--help")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith(QStringLiteral("用法：")), qPrintable(run.out));
        QCOMPARE(run.err, QString());
    }

    // The desk stopped in the middle of a save: the CSV, which only reads and may not put the file
    // back as it was, says so and what to do, rather than that the file is read-only, and nothing
    // changes; the window, which writes, puts it back as the desk would at its start.
    void unfinishedSaveOfTheDesk()
    {
        ReportDesk report;
        addLoans(report);
        TestDesk& desk = report.desk();
        QProcess writer;
        writer.start(QStringLiteral("sqlite3"), {desk.cdPath()});
        QVERIFY(writer.waitForStarted());
        // More pages than its cache holds, so that the save writes to the file before its end.
        writer.write("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                     "INSERT INTO 光盘管理 (光盘编号, 光盘名称) SELECT 'N' || i, printf('%.200c', 'x') FROM n;\n"
                     "PRAGMA cache_size = 1;\nBEGIN;\nUPDATE 光盘管理 SET 光盘名称 = 'y';\nSELECT 'saving';\n");
        QVERIFY(writer.waitForReadyRead(30000));
        QCOMPARE(writer.readAllStandardOutput(), QByteArray("saving\n"));
        const QString journal = desk.cdPath() + QStringLiteral("-journal");
        writer.kill();
        QVERIFY(writer.waitForFinished());
        QVERIFY(QFile::exists(journal));
        const FileState cd = stateOf(desk.cdPath());

        const QString expected =
            QStringLiteral("数据库文件“%1”有一次保存没有做完（程序在保存时中断了，旁边留下了“%2”）。"
                           "报表只读取文件，不能把它恢复原样：请先启动一次 Borvik，再打开报表。")
                .arg(desk.cdPath(), journal);
        const Run run = runReport({QStringLiteral("--dir"), desk.directory(), QStringLiteral("--csv"),
                                   desk.directory() + QStringLiteral("/out.csv")});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, QStringLiteral("borvik-report: ") + expected + QLatin1Char('\n'));
        QVERIFY(stateOf(desk.cdPath()) == cd);
        QVERIFY(QFile::exists(journal));
        const QList<QVariantList> before = [&] {
            // What the file held before the save, as the engine reads it back.
            QTemporaryDir copy;
            for (const QString& path : {desk.cdPath(), journal})
                QFile::copy(path, copy.filePath(QFileInfo(path).fileName()));
            return desk.select(copy.filePath(QFileInfo(desk.cdPath()).fileName()),
                               QStringLiteral("SELECT count(*), count(DISTINCT 光盘名称) FROM 光盘管理"));
        }();
        report.open();
        QVERIFY(!QFile::exists(journal));
        QCOMPARE(desk.select(desk.cdPath(), QStringLiteral("SELECT count(*), count(DISTINCT 光盘名称) FROM 光盘管理")),
                 before);
    }

    // Whatever the operator reads, exports and prints in the window, and whatever the command
    // writes, the two files keep their bytes and their time, and no journal is left beside them.
    void neverWritesTheFiles()
    {
        ReportDesk report;
        addLoans(report);
        TestDesk& desk = report.desk();
        for (const QString& path : {desk.cdPath(), desk.bookPath()})
            ageFile(path);
        const FileState cd = stateOf(desk.cdPath());
        const FileState book = stateOf(desk.bookPath());

        report::ReportWindow& window = report.open();
        QVERIFY(QDir().mkpath(desk.directory() + QStringLiteral("/out")));
        for (View view :
             {View::Overdue, View::Loans, View::Members, View::History, View::Deleted, View::Returns, View::Figures}) {
            window.showView(view);
            QVERIFY(window.exportCsv(desk.directory() + QStringLiteral("/out/%1.csv").arg(int(view))));
            QVERIFY(window.exportPdf(desk.directory() + QStringLiteral("/out/%1.pdf").arg(int(view))));
        }
        report.filter(QStringLiteral("王"));
        report.view("loansView")->sortByColumn(2, Qt::AscendingOrder);
        report.view("membersView")->selectAll();
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("copyButton")), Qt::LeftButton);
        window.refresh();
        report.close();
        for (const char* view : {"overdue", "loans", "members", "history", "deleted", "months", "items"})
            QCOMPARE(runReport({QStringLiteral("--dir"), desk.directory(), QStringLiteral("--csv"),
                                desk.directory() + QStringLiteral("/out/command.csv"), QStringLiteral("--view"),
                                QLatin1String(view)})
                         .exitCode,
                     0);

        QVERIFY(stateOf(desk.cdPath()) == cd);
        QVERIFY(stateOf(desk.bookPath()) == book);
        QCOMPARE(QDir(desk.directory()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral("光盘借用管理.mdb"), QStringLiteral("图书借用.mdb")}));
        QVERIFY(desk.boxes().shown.isEmpty());
    }

    // While the report is open, with every tab read and members chosen, the desk saves to
    // either file at once: the report keeps no lock between its reads.
    void deskSavesWhileTheReportIsOpen()
    {
        ReportDesk report;
        addLoans(report);
        TestDesk& desk = report.desk();
        report::ReportWindow& window = report.open();
        window.showView(View::Loans);
        window.showView(View::Members);
        report.view("membersView")->selectAll();
        QCOMPARE(saveNow(desk.cdPath(), "UPDATE 光盘管理 SET 借用人姓名 = '王大明'"), SQLITE_OK);
        QCOMPARE(saveNow(desk.bookPath(), "UPDATE 图书 SET 归还日期 = '2026-12-02 00:00:00'"), SQLITE_OK);
        window.showView(View::Overdue);
        window.refresh();
        QCOMPARE(ReportDesk::column(window.loanModel(View::Overdue), 4), QStringList({"李华", "王大明"}));
    }

    // "备份" makes the backup borvik-backup makes, says where it went, and leaves the files as
    // they were; a backup that cannot be made is said so, and the window goes on.
    void backupButton()
    {
        ReportDesk report;
        addLoans(report);
        TestDesk& desk = report.desk();
        for (const QString& path : {desk.cdPath(), desk.bookPath()})
            ageFile(path);
        const FileState cd = stateOf(desk.cdPath());
        report::ReportWindow& window = report.open();
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("backupButton")), Qt::LeftButton);

        const QStringList made =
            QDir(desk.directory() + QStringLiteral("/备份")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(made.size(), 1);
        const QString folder = desk.directory() + QStringLiteral("/备份/") + made[0];
        QCOMPARE(desk.boxes().shown.size(), 1);
        QCOMPARE(desk.boxes().shown[0].text, QStringLiteral("两个数据库文件已备份到“%1”。").arg(folder));
        QCOMPARE(desk.boxes().shown[0].icon, platform::Icon::Information);
        QCOMPARE(firstNumbers(folder + QStringLiteral("/光盘借用管理.mdb"), "SELECT 光盘编号 FROM 光盘管理"),
                 QStringList{"C1"});
        QCOMPARE(firstNumbers(folder + QStringLiteral("/图书借用.mdb"), "SELECT 图书编号 FROM 图书"),
                 QStringList{"B1"});
        QVERIFY(stateOf(desk.cdPath()) == cd);

        // A file where the backup folder belongs.
        QVERIFY(QDir(desk.directory() + QStringLiteral("/备份")).removeRecursively());
        QFile blocker(desk.directory() + QStringLiteral("/备份"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        desk.boxes().clear();
        window.makeBackup();
        QCOMPARE(desk.boxes().shown.size(), 1);
        QCOMPARE(desk.boxes().shown[0].icon, platform::Icon::Warning);
        QVERIFY2(desk.boxes().shown[0].text.contains(desk.directory() + QStringLiteral("/备份")),
                 qPrintable(desk.boxes().shown[0].text));
        window.refresh();
        QCOMPARE(ReportDesk::column(window.loanModel(View::Overdue), 1), QStringList{"C1"});
    }

    // A file put in place of another (a backup restored) while the report is open is read at
    // the next refresh.
    void refreshReadsAReplacedFile()
    {
        ReportDesk report;
        addLoans(report);
        TestDesk& desk = report.desk();
        report::ReportWindow& window = report.open();
        QCOMPARE(ReportDesk::column(window.loanModel(View::Overdue), 1), QStringList{"C1"});

        for (const QString& path : {desk.cdPath(), desk.bookPath()}) {
            const QString copy = path + QStringLiteral(".new");
            QVERIFY(QFile::copy(path, copy));
            const char* sql = path == desk.cdPath()
                                  ? "UPDATE 光盘管理 SET 光盘编号 = 'C9'"
                                  : "UPDATE 图书 SET 图书编号 = 'B9', 归还日期 = '2026-12-01 00:00:00'";
            QCOMPARE(saveNow(copy, sql), SQLITE_OK);
            QVERIFY(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()) == 0);
            window.refresh();
        }
        QCOMPARE(ReportDesk::column(window.loanModel(View::Overdue), 1), QStringList({"B9", "C9"}));
        QVERIFY(desk.boxes().shown.isEmpty());
    }
};

BORVIK_TEST(FilesCheck)
#include "filescheck.moc"
