// SPDX-License-Identifier: GPL-3.0-or-later

#include "fixture.h"
#include "support/testdesk.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace backupfixture;

namespace {

// Copies a made backup's two files into a new folder of the backup folder.
void copyBackup(const QString& made, const QString& folder)
{
    // QFile::copy does not overwrite, so the folder must not hold these files yet. A failed
    // QVERIFY returns only from this helper, and the calling test goes on with its failure
    // recorded.
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(cdFile(made), cdFile(folder)));
    QVERIFY(QFile::copy(bookFile(made), bookFile(folder)));
}

} // namespace

// Each test runs the backup command as a process of its own on databases in a new temporary
// folder, then compares the exit code and the printed text with what is on the disk afterwards.
// The printed text is Chinese and matched literally, so a reworded message in the command fails
// here.
class BackupCommandCheck : public QObject {
    Q_OBJECT

private slots:
    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "用法";
        // exitCodes() looks for this row's tag, "backup", to know which run has to leave a backup
        // folder. Renaming the row breaks that check.
        QTest::newRow("backup") << QStringList{} << 0 << "备份已保存在：";
        QTest::newRow("list") << QStringList{"--list"} << 0 << "还没有备份";
        QTest::newRow("unknown option") << QStringList{"--all"} << 2 << "不认识的参数“--all”";
        QTest::newRow("--dir without a folder") << QStringList{"--dir"} << 2 << "--dir 后面";
        QTest::newRow("--keep without a number") << QStringList{"--keep"} << 2 << "--keep 后面";
        QTest::newRow("--keep 0") << QStringList{"--keep", "0"} << 2 << "--keep 后面";
        QTest::newRow("--keep not a number") << QStringList{"--keep", "2x"} << 2 << "--keep 后面";
        QTest::newRow("--keep with --list") << QStringList{"--list", "--keep", "2"} << 2 << "--keep 只用于做备份";
        QTest::newRow("--list with --restore") << QStringList{"--list", "--restore", "x"} << 2 << "不能一起用";
        QTest::newRow("--restore without a backup") << QStringList{"--restore"} << 2 << "--restore 后面";
        // Exit code 2 stands for arguments the command cannot accept. Here they are well formed
        // and the work itself fails, which gives 1.
        QTest::newRow("restore of no backup")
            << QStringList{"--restore", "2020-01-01_000000"} << 1 << "找不到备份文件夹";
        // EMPTY is a placeholder: the temporary folder does not exist yet when the rows are built,
        // so exitCodes() puts its path in.
        QTest::newRow("no database files") << QStringList{"--dir", "EMPTY"} << 1 << "找不到数据库文件";
        // Listing needs no database files: the same folder that fails a backup with 1 gives an
        // empty list and 0.
        QTest::newRow("list of no database files") << QStringList{"--dir", "EMPTY", "--list"} << 0 << "还没有备份";
    }

    void exitCodes()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        QTemporaryDir data;
        QTemporaryDir empty;
        makeDatabases(data.path());
        args.replaceInStrings(QStringLiteral("EMPTY"), empty.path());
        // The row that ends in a bare --dir must stay as it is, since a path added here would
        // complete it. A bare --keep becomes "--keep --dir <path>", so that row also checks that
        // an option is not taken for the number.
        if (!args.contains(QStringLiteral("--dir")))
            args << QStringLiteral("--dir") << data.path();
        const Run result = backupCommand(args);
        QCOMPARE(result.exitCode, exitCode);
        // Successful runs are searched on standard output and failed ones on standard error, so a
        // message on the wrong stream fails even if its words are right.
        QVERIFY2((exitCode == 0 ? result.out : result.err).contains(says), qPrintable(result.out + result.err));
        // A refusal makes no backup folder; only a backup does.
        QCOMPARE(QFileInfo::exists(QDir(data.path()).filePath(QStringLiteral("备份"))),
                 QByteArray(QTest::currentDataTag()) == "backup");
        QVERIFY(!QFileInfo::exists(QDir(empty.path()).filePath(QStringLiteral("备份"))));
    }

    // Two backups in one second, and a name already taken: each gets a folder of its own, and
    // no folder that was there is written into.
    void aNameTakenGetsASuffix()
    {
        QTemporaryDir data;
        makeDatabases(data.path(), {QStringLiteral("--sample")});
        const QDir folder(QDir(data.path()).filePath(QStringLiteral("备份")));
        // Whatever second the runs fall in, its name is taken.
        const QDateTime now = QDateTime::currentDateTime();
        QSet<QString> taken;
        // With the clock at 12:00:00 this takes the seven names from 11:59:59 to 12:00:05. Both
        // runs below have to pick their names within that span for the clash to be certain.
        for (int second = -1; second <= 5; ++second) {
            const QString name = now.addSecs(second).toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
            QVERIFY(folder.mkpath(name));
            // The note marks the folder as someone else's; the last loop finds it alone if nothing
            // was written beside it.
            writeBytes(QDir(folder.filePath(name)).filePath(QStringLiteral("note.txt")), "mine");
            taken << folder.filePath(name);
        }
        const QString first = madeFolder(backupCommand({QStringLiteral("--dir"), data.path()}));
        const QString second = madeFolder(backupCommand({QStringLiteral("--dir"), data.path()}));
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        QVERIFY(first != second);
        QVERIFY(!taken.contains(first) && !taken.contains(second));
        // The plain name is taken, so the first free suffix is -2. The second folder's exact name
        // is left open because it depends on whether the clock moved to another second between the
        // runs.
        QVERIFY2(first.endsWith(QStringLiteral("-2")), qPrintable(first));
        for (const QString& made : {first, second})
            QCOMPARE(rows(cdFile(made), QStringLiteral("光盘管理")),
                     rows(cdFile(data.path()), QStringLiteral("光盘管理")));
        for (const QString& name : taken)
            QCOMPARE(QDir(name).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("note.txt")});
    }

    void keepRemovesOnlyItsOwnOldest_data()
    {
        QTest::addColumn<int>("keep");
        QTest::addColumn<bool>("future");
        QTest::addColumn<QStringList>("removed");
        // Suffixes count as numbers: -10 is newer than -2.
        QTest::newRow("keep 2") << 2 << false
                                << QStringList{"2020-01-01_000000", "2020-01-02_000000", "2020-01-02_000000-2"};
        // Four old backups and the one just made are five. Keeping three leaves the new one, -10
        // and -2, so the two oldest go.
        QTest::newRow("keep 3") << 3 << false << QStringList{"2020-01-01_000000", "2020-01-02_000000"};
        QTest::newRow("keep more than there are") << 9 << false << QStringList{};
        // A clock set back: the backup just made is older by name than one there, and stays.
        QTest::newRow("a newer name from another clock")
            << 1 << true
            << QStringList{"2020-01-01_000000", "2020-01-02_000000", "2020-01-02_000000-2", "2020-01-02_000000-10",
                           "2099-01-01_000000"};
    }

    void keepRemovesOnlyItsOwnOldest()
    {
        QFETCH(int, keep);
        QFETCH(bool, future);
        QFETCH(QStringList, removed);
        QTemporaryDir data;
        makeDatabases(data.path(), {QStringLiteral("--sample")});
        // A backup made by the command itself serves as the pattern, so the old ones hold what a
        // real one holds and differ only in name.
        const QString model = madeFolder(backupCommand({QStringLiteral("--dir"), data.path()}));
        QVERIFY(!model.isEmpty());
        const QDir folder(QFileInfo(model).path());
        QStringList ours{"2020-01-01_000000", "2020-01-02_000000", "2020-01-02_000000-2", "2020-01-02_000000-10"};
        if (future)
            ours << QStringLiteral("2099-01-01_000000");
        for (const QString& name : ours)
            copyBackup(model, folder.filePath(name));
        // The pattern must go before the run with --keep. Left in place it would count as one more
        // backup: with keep 2, it and the new one would be the two kept, and -10 would be deleted
        // too.
        QVERIFY(QDir(model).removeRecursively());

        // Not made here: other names, other contents, a link.
        const QStringList foreign{"2019-01-01_000000", "2018-01-01_000000", "2017-13-01_000000",
                                  "旧的备份",          "2016-01-01_000000", ".未完成的备份-abcdef"};
        // Each of these fails to be an own backup in one way. 2017-13 has no such month, and two
        // have names of another form. 2019 and 2018 start as full copies and are spoiled just
        // below, one by an extra file and one by a missing file. 2016 is left out here because it
        // becomes a link.
        for (const QString& name : foreign)
            if (name != QLatin1String("2016-01-01_000000"))
                copyBackup(data.path(), folder.filePath(name));
        writeBytes(QDir(folder.filePath(QStringLiteral("2019-01-01_000000"))).filePath(QStringLiteral("说明.txt")),
                   "kept by hand");
        QVERIFY(QFile::remove(bookFile(folder.filePath(QStringLiteral("2018-01-01_000000")))));
        // The link points at the oldest backup, which is deleted in every row but the one that
        // keeps nine. The link itself must remain even when its target is gone.
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("2020-01-01_000000")),
                            folder.filePath(QStringLiteral("2016-01-01_000000"))));

        const Run result =
            backupCommand({QStringLiteral("--dir"), data.path(), QStringLiteral("--keep"), QString::number(keep)});
        QCOMPARE(result.exitCode, 0);
        const QString made = madeFolder(result);
        QVERIFY(QFileInfo(made).isDir());
        QStringList expected = ours + foreign + QStringList{QFileInfo(made).fileName()};
        for (const QString& name : removed) {
            expected.removeOne(name);
            QVERIFY2(result.out.contains(QStringLiteral("已删除较早的备份：") + folder.filePath(name)),
                     qPrintable(result.out));
        }
        // Together with the loop above, this shows that no deletion is announced beyond the
        // expected ones.
        QCOMPARE(result.out.count(QStringLiteral("已删除")), removed.size());
        // QDir::System is needed to list a link whose target was deleted, and QDir::Hidden to list
        // the name that starts with a dot. Without them these entries would be missing from the
        // comparison.
        QStringList left =
            QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        left.sort();
        expected.sort();
        QCOMPARE(left, expected);
        // The folder's name being left is not enough: the file added by hand must still be in it.
        QVERIFY(QFileInfo::exists(
            QDir(folder.filePath(QStringLiteral("2019-01-01_000000"))).filePath(QStringLiteral("说明.txt"))));
    }

    void listShowsEachBackupWithItsCountsAndWhetherItIsWhole()
    {
        QTemporaryDir data;
        makeDatabases(data.path());
        // The changes between the runs give each backup its own counts: 3 and 0, then 3 and 2. The
        // third is damaged in its copy, not in the data folder, so the first two stay good.
        execute(cdFile(data.path()), QStringLiteral("INSERT INTO 光盘管理 (光盘编号) VALUES ('1'), ('2'), ('3')"));
        const QString first = madeFolder(backupCommand({QStringLiteral("--dir"), data.path()}));
        execute(bookFile(data.path()), QStringLiteral("INSERT INTO 图书 (图书编号) VALUES ('1'), ('2')"));
        const QString second = madeFolder(backupCommand({QStringLiteral("--dir"), data.path()}));
        const QString third = madeFolder(backupCommand({QStringLiteral("--dir"), data.path()}));
        execute(bookFile(third), QStringLiteral("DROP TABLE 图书"));
        // Neither a folder being written nor one of another name is a backup.
        const QDir folder(QFileInfo(first).path());
        copyBackup(first, folder.filePath(QStringLiteral(".未完成的备份-abcdef")));
        copyBackup(first, folder.filePath(QStringLiteral("别的")));

        const Run result = backupCommand({QStringLiteral("--dir"), data.path(), QStringLiteral("--list")});
        QCOMPARE(result.exitCode, 0);
        const QStringList lines = result.out.trimmed().split(QLatin1Char('\n'));
        // One heading, three backups and one summary. The output is trimmed first, as its final
        // line break would otherwise give an empty sixth line.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], QStringLiteral("备份文件夹：") + folder.path());
        // The first 17 characters are the date and time. Runs within one second get a suffix,
        // which belongs to the name but not to the time: 2020-01-02_000000-2 is shown with
        // 2020-01-02 00:00:00.
        const auto line = [](const QString& made, const QString& rest) {
            const QDateTime at =
                QDateTime::fromString(QFileInfo(made).fileName().left(17), QStringLiteral("yyyy-MM-dd_HHmmss"));
            return QFileInfo(made).fileName() + QStringLiteral("  ") +
                   at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("  ") + rest;
        };
        QCOMPARE(lines[1], line(first, QStringLiteral("光盘 3 条，图书 0 条")));
        QCOMPARE(lines[2], line(second, QStringLiteral("光盘 3 条，图书 2 条")));
        QCOMPARE(lines[3], line(third, QStringLiteral("不能用：数据库文件“%1”中没有表“图书”。").arg(bookFile(third))));
        // The damaged backup is part of the total as well as of the unusable ones.
        QCOMPARE(lines[4], QStringLiteral("共 3 个备份，其中 1 个不能用。"));
    }

    // A backup folder this user may not read: its backups are not said to be none.
    void anUnreadableBackupFolderIsNotAnEmptyOne()
    {
        // Root can read a folder whatever its mode, so the listing has to run as an ordinary user.
        // Where none is found, the test is skipped.
        OrdinaryUser user;
        QString why;
        if (!user.find(&why))
            QSKIP(qPrintable(why));
        QTemporaryDir data;
        makeDatabases(data.path());
        QVERIFY(!madeFolder(backupCommand({QStringLiteral("--dir"), data.path()})).isEmpty());
        const QString folder = QDir(data.path()).filePath(QStringLiteral("备份"));
        user.own(data.path());
        user.own(folder);
        // Mode 0300 lets the owner enter the folder and write to it but not list it. The command
        // can tell that the folder is there, yet not what it holds.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0300) == 0);
        QProcess process;
        user.start(process, QStringLiteral(BORVIK_BACKUP),
                   {QStringLiteral("--dir"), data.path(), QStringLiteral("--list")});
        QVERIFY(process.waitForFinished(60000));
        // The mode is put back before the output is checked, because a failed check leaves the
        // function and QTemporaryDir must list the folder to delete it.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(err.contains(QStringLiteral("不能读取备份文件夹“%1”").arg(folder)), qPrintable(err));
        QVERIFY(!process.readAllStandardOutput().contains("还没有备份"));
    }

    // A disk that cannot make a folder's entries last (its sync fails): a backup whose name may
    // be lost is not a backup, and a restore that could not first save the current files that
    // way replaces nothing.
    void aFolderTheDiskCannotSyncIsAFailure_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("backup") << false;
        QTest::newRow("restore") << true;
    }

    void aFolderTheDiskCannotSyncIsAFailure()
    {
        QFETCH(bool, restore);
        QTemporaryDir data;
        makeDatabases(data.path(), {QStringLiteral("--sample")});
        const QString folder = QDir(data.path()).filePath(QStringLiteral("备份"));
        QStringList args{QStringLiteral("--dir"), data.path()};
        QStringList before;
        // The restore row needs a backup made without the fault. Deleting half of the records then
        // makes the current file differ from it, so a replacement would show in the byte
        // comparison below. In the backup row, before stays empty.
        if (restore) {
            const QString made = madeFolder(backupCommand(args));
            QVERIFY(!made.isEmpty());
            execute(cdFile(data.path()), QStringLiteral("DELETE FROM 光盘管理 WHERE rowid % 2 = 0"));
            args << QStringLiteral("--restore") << QFileInfo(made).fileName();
            before = subfolders(folder);
        }
        const QByteArray cd = bytes(cdFile(data.path()));
        const QByteArray book = bytes(bookFile(data.path()));

        // The fault is set in this run's environment only, so the preparing backup above is not
        // affected.
        const Run result =
            backupCommand(args, faultEnvironment({{QStringLiteral("BORVIK_FAIL_FOLDER_SYNC"), QStringLiteral("1")}}));
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(QStringLiteral("不能写入文件夹")), qPrintable(result.err));
        QVERIFY2(result.err.contains(restore ? QStringLiteral("没有替换任何文件") : QStringLiteral("没有做备份")),
                 qPrintable(result.err));
        QVERIFY(!result.out.contains(QStringLiteral("备份已保存在")));
        // No new folder may remain: neither the failed backup nor, in the restore row, the attempt
        // to save the current files.
        QCOMPARE(subfolders(folder), before);
        QCOMPARE(bytes(cdFile(data.path())), cd);
        QCOMPARE(bytes(bookFile(data.path())), book);
    }

    // Another program holds the file locked: the backup waits a bounded time, then says so.
    void aLockedFileFailsClearly()
    {
        QTemporaryDir data;
        makeDatabases(data.path(), {QStringLiteral("--sample")});
        sqlite3* holder = nullptr;
        QCOMPARE(sqlite3_open_v2(bookFile(data.path()).toUtf8().constData(), &holder, SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
        // An exclusive transaction keeps other connections from reading a database with a rollback
        // journal, so the command cannot even start to copy this file.
        QCOMPARE(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        const Run result = backupCommand({QStringLiteral("--dir"), data.path()});
        // The lock is released before the first check, since a failed check returns at once and
        // would leave the connection open.
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(
                     QStringLiteral("数据库文件“%1”正被另一个程序使用（已锁定）").arg(bookFile(data.path()))),
                 qPrintable(result.err));
        QVERIFY(result.err.contains(QStringLiteral("没有做备份")));
        // Only the book file was locked, so the other one could be copied. Half a backup must not
        // stay behind.
        QCOMPARE(subfolders(QDir(data.path()).filePath(QStringLiteral("备份"))), QStringList());
    }
};

BORVIK_TEST(BackupCommandCheck)
#include "commandcheck.moc"
