// SPDX-License-Identifier: GPL-3.0-or-later

#include "fixture.h"
#include "support/testdesk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace backupfixture;

namespace {

const QString kCd = QStringLiteral("光盘管理");
const QString kBook = QStringLiteral("图书");

QString backupFolderOf(const QString& data)
{
    return QDir(data).filePath(QStringLiteral("备份"));
}

// What a folder holds besides the two files and the backup folder: files a restore left.
QStringList strays(const QString& data)
{
    QStringList names = QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    names.removeOne(QStringLiteral("光盘借用管理.mdb"));
    names.removeOne(QStringLiteral("图书借用.mdb"));
    names.removeOne(QStringLiteral("备份"));
    return names;
}

Run restore(const QString& data, const QString& from)
{
    return backupCommand({QStringLiteral("--dir"), data, QStringLiteral("--restore"), from});
}

QString savedFolder(const Run& run)
{
    for (const QString& mark : {QStringLiteral("恢复前的文件已另存为备份："), QStringLiteral("已原样保存在：")}) {
        const qsizetype at = run.out.indexOf(mark);
        if (at >= 0)
            return run.out.mid(at + mark.size()).section(QLatin1Char('\n'), 0, 0);
    }
    return QString();
}

} // namespace

class RestoreCheck : public QObject {
    Q_OBJECT

private slots:
    void roundTripGivesBackEveryRow()
    {
        QTemporaryDir data;
        makeDatabases(data.path(), {QStringLiteral("--sample")});
        const QString cd = cdFile(data.path());
        const QString book = bookFile(data.path());
        // Null beside the empty text, a time of day, quotes, a new line, a character outside the basic plane.
        execute(cd, QStringLiteral("INSERT INTO 光盘管理 VALUES ('E1', '', '', NULL, '2026-12-01 13:45:00', "
                                   "'a\"b''c\nd', NULL, '是'), ('E2', '𠀀', NULL, '', NULL, '', '', NULL)"));
        execute(book, QStringLiteral("INSERT INTO 图书 VALUES ('E1', ' 空格 ', '', '', NULL, '2026-12-01 00:00:00', "
                                     "NULL, '')"));
        const QStringList cdRows = rows(cd, kCd);
        const QStringList bookRows = rows(book, kBook);
        // The history is in the files: a backup carries it, a restore brings it back.
        const QStringList cdLoans = rows(cd, QStringLiteral("borvik_loans"));
        const QStringList bookLoans = rows(book, QStringLiteral("borvik_loans"));
        const QString made = madeFolder(backupCommand({QStringLiteral("--dir"), data.path()}));
        QVERIFY(!made.isEmpty());

        execute(cd,
                QStringLiteral("DELETE FROM 光盘管理 WHERE rowid % 2 = 0; UPDATE 光盘管理 SET 借用人会员号 = NULL"));
        execute(book, QStringLiteral("UPDATE 图书 SET 借用人联系方式 = '' WHERE 借用人联系方式 IS NULL; "
                                     "INSERT INTO 图书 (图书编号) VALUES ('new')"));
        QVERIFY(::chmod(QFile::encodeName(cd).constData(), 0640) == 0);
        const QStringList changedCdRows = rows(cd, kCd);
        const QStringList changedBookRows = rows(book, kBook);

        // A bare name is a backup of the backup folder.
        const Run result = restore(data.path(), QFileInfo(made).fileName());
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(rows(cd, kCd), cdRows);
        QCOMPARE(rows(book, kBook), bookRows);
        QCOMPARE(rows(cd, QStringLiteral("borvik_loans")), cdLoans);
        QCOMPARE(rows(book, QStringLiteral("borvik_loans")), bookLoans);
        QCOMPARE(rows(cd, QStringLiteral("borvik_deleted")), QStringList());
        QCOMPARE(scalar(cd, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(cd).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, 0640u);
        QCOMPARE(strays(data.path()), QStringList());

        // The files replaced were saved as a backup of their own: restoring it undoes the restore.
        const QString saved = savedFolder(result);
        QVERIFY2(QFileInfo(saved).isDir(), qPrintable(result.out));
        QVERIFY2(result.out.contains(QStringLiteral("--restore \"%1\"").arg(saved)), qPrintable(result.out));
        QCOMPARE(restore(data.path(), saved).exitCode, 0);
        QCOMPARE(rows(cd, kCd), changedCdRows);
        QCOMPARE(rows(book, kBook), changedBookRows);
    }

    // The command printed to undo a restore works pasted into a shell as it is: folders with
    // characters the shell reads itself, and a backup folder other than the default. It names the
    // program as the operator can run it: by its name when the shell finds it on the PATH (as an
    // installed one is), else by the path it was started from.
    void theUndoCommandWorksInAShell_data()
    {
        QTest::addColumn<bool>("onPath");
        QTest::newRow("on the PATH") << true;
        QTest::newRow("started by its path") << false;
    }

    void theUndoCommandWorksInAShell()
    {
        QFETCH(bool, onPath);
        QTemporaryDir root;
        const QString data = QDir(root.path()).filePath(QStringLiteral("俱乐部 \"甲\" $HOME `id` \\ 数据"));
        const QString backups = QDir(root.path()).filePath(QStringLiteral("备份 $1"));
        QVERIFY(QDir().mkpath(data));
        makeDatabases(data, {QStringLiteral("--sample")});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (onPath)
            environment.insert(QStringLiteral("PATH"), QFileInfo(QStringLiteral(BORVIK_BACKUP)).path() +
                                                           QLatin1Char(':') +
                                                           environment.value(QStringLiteral("PATH")));
        const QString made =
            madeFolder(backupCommand({QStringLiteral("--dir"), data, QStringLiteral("--to"), backups}));
        QVERIFY(!made.isEmpty());
        execute(cdFile(data), QStringLiteral("DELETE FROM 光盘管理 WHERE rowid % 2 = 0"));
        const QStringList changedRows = rows(cdFile(data), kCd);

        const Run restored = backupCommand({QStringLiteral("--dir"), data, QStringLiteral("--to"), backups,
                                            QStringLiteral("--restore"), QFileInfo(made).fileName()},
                                           environment);
        QCOMPARE(restored.exitCode, 0);
        QVERIFY(rows(cdFile(data), kCd) != changedRows);
        // The command on a line of its own, after the line that says what it does.
        const QString undo =
            restored.out.section(QStringLiteral("要撤销这次恢复，运行：\n  "), 1).section(QLatin1Char('\n'), 0, 0);
        const QString program = onPath ? QStringLiteral("borvik-backup ") : QStringLiteral(BORVIK_BACKUP " ");
        QVERIFY2(undo.startsWith(program), qPrintable(restored.out));

        QProcess shell;
        shell.setProcessEnvironment(environment);
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), undo});
        QVERIFY(shell.waitForFinished(60000));
        QVERIFY2(shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0,
                 qPrintable(undo + QLatin1Char('\n') + QString::fromUtf8(shell.readAllStandardError())));
        QCOMPARE(rows(cdFile(data), kCd), changedRows);
        // The files the undo replaced went where the restore's went: the backup made, the files
        // before the restore, the files before the undo.
        QCOMPARE(subfolders(backups).size(), 3);
        QVERIFY(!QFileInfo::exists(backupFolderOf(data)));
    }

    void aDamagedBackupIsRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("says");
        QTest::newRow("bytes changed") << "光盘借用管理.mdb"
                                       << "bytes"
                                       << "已损坏";
        QTest::newRow("cut short") << "图书借用.mdb"
                                   << "cut"
                                   << "已损坏";
        QTest::newRow("not a database") << "图书借用.mdb"
                                        << "text"
                                        << "不是 Borvik 的数据库文件";
        QTest::newRow("table dropped") << "图书借用.mdb"
                                       << "DROP TABLE 图书"
                                       << "中没有表“图书”";
        QTest::newRow("column renamed") << "光盘借用管理.mdb"
                                        << "ALTER TABLE 光盘管理 RENAME COLUMN 归还日期 TO 还书日期"
                                        << "缺少列“归还日期”";
        QTest::newRow("file missing") << "光盘借用管理.mdb"
                                      << "remove"
                                      << "找不到数据库文件";
    }

    void aDamagedBackupIsRefused()
    {
        QFETCH(QString, file);
        QFETCH(QString, damage);
        QFETCH(QString, says);
        QTemporaryDir data;
        makeDatabases(data.path(), {QStringLiteral("--sample")});
        const QString made = madeFolder(backupCommand({QStringLiteral("--dir"), data.path()}));
        const QString damaged = QDir(made).filePath(file);
        QByteArray content = bytes(damaged);
        if (damage == QLatin1String("bytes")) {
            // Inside the table's page, where its records are.
            for (int i = 2 * 4096 - 300; i < 2 * 4096 - 100; ++i)
                content[i] = char(content[i] ^ 0x5a);
            writeBytes(damaged, content);
        } else if (damage == QLatin1String("cut")) {
            writeBytes(damaged, content.left(content.size() / 2));
        } else if (damage == QLatin1String("text")) {
            writeBytes(damaged, QByteArray("光盘编号,光盘名称\n1,a\n").repeated(200));
        } else if (damage == QLatin1String("remove")) {
            QVERIFY(QFile::remove(damaged));
        } else {
            execute(damaged, damage);
        }
        execute(cdFile(data.path()), QStringLiteral("DELETE FROM 光盘管理 WHERE rowid < 5"));
        const QByteArray cdBefore = bytes(cdFile(data.path()));
        const QByteArray bookBefore = bytes(bookFile(data.path()));

        const Run result = restore(data.path(), made);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(says) && result.err.contains(damaged), qPrintable(result.err));
        QVERIFY(result.err.contains(QStringLiteral("没有替换任何文件")));
        QCOMPARE(bytes(cdFile(data.path())), cdBefore);
        QCOMPARE(bytes(bookFile(data.path())), bookBefore);
        QCOMPARE(subfolders(backupFolderOf(data.path())), QStringList{QFileInfo(made).fileName()});
        QCOMPARE(strays(data.path()), QStringList());
    }

    // A save of the desk in progress: the restore takes the file's write lock or changes nothing.
    void aFileHeldByATransactionIsRefused()
    {
        QTemporaryDir data;
        makeDatabases(data.path(), {QStringLiteral("--sample")});
        const QString made = madeFolder(backupCommand({QStringLiteral("--dir"), data.path()}));
        const QByteArray cdBefore = bytes(cdFile(data.path()));
        const QByteArray bookBefore = bytes(bookFile(data.path()));
        sqlite3* desk = nullptr;
        QCOMPARE(sqlite3_open_v2(bookFile(data.path()).toUtf8().constData(), &desk, SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
        QCOMPARE(
            sqlite3_exec(desk, "BEGIN IMMEDIATE; UPDATE 图书 SET 借用人姓名 = '存了一半'", nullptr, nullptr, nullptr),
            SQLITE_OK);

        const Run refused = restore(data.path(), made);
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("数据库文件“%1”正被另一个程序写入").arg(bookFile(data.path()))),
                 qPrintable(refused.err));
        QVERIFY(refused.err.contains(QStringLiteral("没有替换任何文件")));
        QCOMPARE(bytes(cdFile(data.path())), cdBefore);
        QCOMPARE(bytes(bookFile(data.path())), bookBefore);
        QCOMPARE(subfolders(backupFolderOf(data.path())), QStringList{QFileInfo(made).fileName()});

        // Once the save is done, the restore goes ahead and keeps it in the files it saves first.
        QCOMPARE(sqlite3_exec(desk, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(desk);
        const Run done = restore(data.path(), made);
        QCOMPARE(done.exitCode, 0);
        QCOMPARE(scalar(bookFile(savedFolder(done)), QStringLiteral("SELECT DISTINCT 借用人姓名 FROM 图书")),
                 QStringLiteral("存了一半"));
        QCOMPARE(rows(bookFile(data.path()), kBook), rows(bookFile(made), kBook));
    }

    // Current files that cannot be saved as a checked backup are kept byte for byte; a journal
    // left by a crashed save is never played into the file put in its place.
    void currentFilesInAnyStateAreKept_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("asBackup");
        QTest::newRow("damaged, with the journal of a crashed save") << "damaged" << false;
        QTest::newRow("one file missing") << "missing" << false;
        QTest::newRow("a save cut off by a crash") << "crashed" << true;
        // Its tables still read, but a backup of it fails its check.
        QTest::newRow("damaged on an inner page") << "inner page" << false;
    }

    void currentFilesInAnyStateAreKept()
    {
        QFETCH(QString, state);
        QFETCH(bool, asBackup);
        QTemporaryDir data;
        makeDatabases(data.path(), {QStringLiteral("--records"), QStringLiteral("3000")});
        const QString cd = cdFile(data.path());
        const QString journal = cd + QStringLiteral("-journal");
        const QString made = madeFolder(backupCommand({QStringLiteral("--dir"), data.path()}));
        const QStringList backupRows = rows(cdFile(made), kCd);
        execute(cd, QStringLiteral("DELETE FROM 光盘管理 WHERE rowid % 3 = 0"));
        const QStringList currentRows = rows(cd, kCd);

        QByteArray cdBytes;
        QByteArray journalBytes;
        if (state == QLatin1String("missing")) {
            QVERIFY(QFile::remove(cd));
        } else if (state == QLatin1String("inner page")) {
            cdBytes = bytes(cd).replace(4096 + 8, 200, QByteArray(200, '\xff'));
            writeBytes(cd, cdBytes);
        } else {
            // The file and its journal as a save left them when it was killed: pages of the save
            // already written into the file, the old pages in the journal.
            sqlite3* desk = nullptr;
            sqlite3_open_v2(cd.toUtf8().constData(), &desk, SQLITE_OPEN_READWRITE, nullptr);
            QCOMPARE(sqlite3_exec(desk, "PRAGMA cache_size = 2; BEGIN; UPDATE 光盘管理 SET 光盘名称 = '一半'", nullptr,
                                  nullptr, nullptr),
                     SQLITE_OK);
            cdBytes = bytes(cd);
            journalBytes = bytes(journal);
            sqlite3_exec(desk, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(desk);
            QVERIFY(!journalBytes.isEmpty());
            // And then the file's first page damaged as well.
            if (state == QLatin1String("damaged"))
                cdBytes.replace(0, 100, QByteArray(100, '\x7f'));
            writeBytes(cd, cdBytes);
            writeBytes(journal, journalBytes);
        }
        const QByteArray bookBytes = bytes(bookFile(data.path()));
        const QStringList bookRows = rows(bookFile(data.path()), kBook);

        const Run result = restore(data.path(), made);
        QCOMPARE(result.exitCode, 0);
        // Before the engine opens the file: it would play that journal into it.
        QVERIFY(!QFileInfo::exists(journal));
        QCOMPARE(strays(data.path()), QStringList());
        QCOMPARE(rows(cd, kCd), backupRows);
        QCOMPARE(scalar(cd, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));

        const QString saved = savedFolder(result);
        QVERIFY2(QFileInfo(saved).isDir(), qPrintable(result.out));
        if (asBackup) {
            // The crashed save was rolled back: the saved backup holds the file as committed.
            QCOMPARE(rows(cdFile(saved), kCd), currentRows);
            QCOMPARE(rows(bookFile(saved), kBook), bookRows);
            return;
        }
        QCOMPARE(bytes(bookFile(saved)), bookBytes);
        QVERIFY2(saved.endsWith(QStringLiteral("_恢复前原样")), qPrintable(saved));
        QVERIFY(result.out.contains(QStringLiteral("不能存为备份")));
        QCOMPARE(QFileInfo::exists(cdFile(saved)), !cdBytes.isEmpty());
        QCOMPARE(bytes(cdFile(saved)), cdBytes);
        QCOMPARE(bytes(cdFile(saved) + QStringLiteral("-journal")), journalBytes);
        QCOMPARE(QFileInfo::exists(cdFile(saved) + QStringLiteral("-journal")), !journalBytes.isEmpty());
        // Kept, but no backup: neither listed nor counted by --keep.
        const Run list = backupCommand({QStringLiteral("--dir"), data.path(), QStringLiteral("--list")});
        QVERIFY(!list.out.contains(QFileInfo(saved).fileName()));
        QCOMPARE(backupCommand({QStringLiteral("--dir"), data.path(), QStringLiteral("--keep"), QStringLiteral("1")})
                     .exitCode,
                 0);
        QVERIFY(QFileInfo(saved).isDir());
    }
};

BORVIK_TEST(RestoreCheck)
#include "restorecheck.moc"
