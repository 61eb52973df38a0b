// SPDX-License-Identifier: GPL-3.0-or-later
// The real borvik-backup on a disk that fails: every write, sync, rename, removal and folder made
// from the Nth call on fails (or only the Nth), for each N in turn. Whatever the moment, the desk's
// files are whole, what the command says agrees with what --list then shows, and a restore that
// could not first save the current, sound files as a backup replaces nothing.

#include "backup/backup.h"
#include "fixture.h"
#include "support/testdesk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace backupfixture;

namespace {

const QString kCd = QStringLiteral("光盘管理");
const QString kBook = QStringLiteral("图书");

// How many calls the fault library chooses in a run of the command on a sound disk.
int callsOf(const QStringList& args, const QString& countFile)
{
    const Run counted = backupCommand(args, faultEnvironment({{QStringLiteral("BORVIK_FAIL_AT"), "1000000"},
                                                              {QStringLiteral("BORVIK_FAIL_COUNT"), countFile}}));
    if (counted.exitCode != 0)
        qFatal("borvik-backup failed on a sound disk: %s", qPrintable(counted.err));
    return bytes(countFile).trimmed().toInt();
}

QProcessEnvironment failingFrom(int at, bool once)
{
    return faultEnvironment({{QStringLiteral("BORVIK_FAIL_AT"), QString::number(at)},
                             {QStringLiteral("BORVIK_FAIL_ONCE"), once ? "1" : "0"}});
}

// The backups --list shows as good, by folder name.
QStringList goodBackups(const QString& backupFolder)
{
    QStringList names;
    for (const backup::BackupEntry& entry : backup::listBackups(backupFolder))
        if (entry.good)
            names << QFileInfo(entry.path).fileName();
    return names;
}

// The folders with a backup's name that --list shows as not good.
QStringList badBackups(const QString& backupFolder)
{
    QStringList names;
    for (const backup::BackupEntry& entry : backup::listBackups(backupFolder))
        if (!entry.good)
            names << entry.path;
    return names;
}

// A copy of a folder and all it holds (the files of a run made once, for every run).
void copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir())
            copyFolder(entry.filePath(), target);
        else if (!QFile::copy(entry.filePath(), target))
            qFatal("cannot copy %s", qPrintable(entry.filePath()));
    }
}

} // namespace

class DiskCheck : public QObject {
    Q_OBJECT

private slots:
    void backupOnAFailingDisk_data()
    {
        QTest::addColumn<bool>("once");
        QTest::newRow("from then on") << false;
        QTest::newRow("once") << true;
    }

    void backupOnAFailingDisk()
    {
        QFETCH(bool, once);
        QTemporaryDir base;
        const QString sample = base.filePath(QStringLiteral("sample"));
        makeDatabases(sample, {QStringLiteral("--sample")});
        const int calls = [&] {
            const QString data = base.filePath(QStringLiteral("counted"));
            copyFolder(sample, data);
            return callsOf({QStringLiteral("--dir"), data}, base.filePath(QStringLiteral("count")));
        }();
        QVERIFY2(calls > 10, qPrintable(QString::number(calls)));

        for (int at = 1; at <= calls; ++at) {
            const QString data = base.filePath(QStringLiteral("data%1").arg(at));
            copyFolder(sample, data);
            const QByteArray cd = bytes(cdFile(data));
            const QByteArray book = bytes(bookFile(data));
            const QString folder = QDir(data).filePath(QStringLiteral("备份"));

            const Run result = backupCommand({QStringLiteral("--dir"), data}, failingFrom(at, once));
            const QString said = QStringLiteral("failing from call %1: %2%3").arg(at).arg(result.out, result.err);
            QCOMPARE(bytes(cdFile(data)), cd);
            QCOMPARE(bytes(bookFile(data)), book);
            QVERIFY2(gluedSentence(result.err).isEmpty(), qPrintable(said));
            const QStringList good = goodBackups(folder);
            if (result.exitCode == 0) {
                QCOMPARE(good, QStringList{QFileInfo(madeFolder(result)).fileName()});
            } else if (result.err.contains(QStringLiteral("备份已保存在"))) {
                // Made, but the disk did not flush the folder: there, as the list shows it.
                QCOMPARE(result.exitCode, 1);
                QCOMPARE(good.size(), 1);
                QVERIFY2(result.err.contains(QDir(folder).filePath(good[0])) &&
                             result.err.contains(QStringLiteral("断电时这个备份可能丢失")),
                         qPrintable(said));
            } else {
                QCOMPARE(result.exitCode, 1);
                QVERIFY2(result.err.contains(QStringLiteral("没有做备份")), qPrintable(said));
                QVERIFY2(good.isEmpty(), qPrintable(said + good.join(u' ')));
            }
            // A folder with a backup's name that is not whole is named, with what to do.
            for (const QString& bad : badBackups(folder))
                QVERIFY2(result.err.contains(bad) && result.err.contains(QStringLiteral("删掉")), qPrintable(said));
        }
    }

    void restoreOnAFailingDisk_data()
    {
        QTest::addColumn<bool>("once");
        QTest::newRow("from then on") << false;
        QTest::newRow("once") << true;
    }

    void restoreOnAFailingDisk()
    {
        QFETCH(bool, once);
        QTemporaryDir base;
        // The data folder with a backup, then records deleted: the restore has work to do.
        const QString sample = base.filePath(QStringLiteral("sample"));
        makeDatabases(sample, {QStringLiteral("--sample")});
        const QString backupName = QFileInfo(madeFolder(backupCommand({QStringLiteral("--dir"), sample}))).fileName();
        execute(cdFile(sample), QStringLiteral("DELETE FROM 光盘管理 WHERE rowid % 2 = 0"));
        execute(bookFile(sample), QStringLiteral("DELETE FROM 图书 WHERE rowid % 3 = 0"));
        const auto prepare = [&](const QString& data) {
            copyFolder(sample, data);
            return QDir(data).filePath(QStringLiteral("备份/") + backupName);
        };
        const int calls = [&] {
            const QString data = base.filePath(QStringLiteral("counted"));
            const QString made = prepare(data);
            return callsOf({QStringLiteral("--dir"), data, QStringLiteral("--restore"), made},
                           base.filePath(QStringLiteral("count")));
        }();
        QVERIFY2(calls > 10, qPrintable(QString::number(calls)));

        for (int at = 1; at <= calls; ++at) {
            const QString data = base.filePath(QStringLiteral("data%1").arg(at));
            const QString made = prepare(data);
            const QString folder = QDir(data).filePath(QStringLiteral("备份"));
            const QByteArray cd = bytes(cdFile(data));
            const QByteArray book = bytes(bookFile(data));
            const QStringList cdBefore = rows(cdFile(data), kCd);
            const QStringList bookBefore = rows(bookFile(data), kBook);

            const Run result = backupCommand({QStringLiteral("--dir"), data, QStringLiteral("--restore"), made},
                                             failingFrom(at, once));
            const QString said = QStringLiteral("failing from call %1: %2%3").arg(at).arg(result.out, result.err);
            QVERIFY2(gluedSentence(result.err).isEmpty(), qPrintable(said));
            // The current files are sound: they are saved as a checked backup, never byte for byte.
            for (const QString& name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                QVERIFY2(!name.endsWith(QStringLiteral("_恢复前原样")), qPrintable(said));
            QStringList good = goodBackups(folder);
            good.removeOne(QFileInfo(made).fileName());
            if (result.exitCode == 0) {
                QCOMPARE(rows(cdFile(data), kCd), rows(cdFile(made), kCd));
                QCOMPARE(rows(bookFile(data), kBook), rows(bookFile(made), kBook));
                QVERIFY2(result.out.contains(QStringLiteral("要撤销这次恢复")), qPrintable(said));
                QCOMPARE(good.size(), 1);
                QCOMPARE(rows(cdFile(QDir(folder).filePath(good[0])), kCd), cdBefore);
                continue;
            }
            QCOMPARE(result.exitCode, 1);
            // A backup of the current files the list shows is one the message names.
            for (const QString& saved : good)
                QVERIFY2(result.err.contains(QDir(folder).filePath(saved)), qPrintable(said));
            if (result.err.contains(QStringLiteral("没有替换任何文件"))) {
                QCOMPARE(bytes(cdFile(data)), cd);
                QCOMPARE(bytes(bookFile(data)), book);
                continue;
            }
            // Stopped between the renames or at the folder's flush: each file as before or as the
            // backup has it, and said.
            QVERIFY2(result.err.contains(QStringLiteral("已换成备份中的文件")), qPrintable(said));
            QCOMPARE(rows(cdFile(data), kCd), rows(cdFile(made), kCd));
            const QStringList bookNow = rows(bookFile(data), kBook);
            QVERIFY2(bookNow == bookBefore || bookNow == rows(bookFile(made), kBook), qPrintable(said));
            QCOMPARE(scalar(bookFile(data), QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        }
    }

    // The copy of the backup's file beside the current one cannot be flushed to the disk: the
    // restore replaces nothing, says so, and leaves no copy behind.
    void aReplacementTheDiskCannotFlushReplacesNothing()
    {
        QTemporaryDir data;
        makeDatabases(data.path(), {QStringLiteral("--sample")});
        const QString made = madeFolder(backupCommand({QStringLiteral("--dir"), data.path()}));
        execute(cdFile(data.path()), QStringLiteral("DELETE FROM 光盘管理 WHERE rowid % 2 = 0"));
        const QByteArray cd = bytes(cdFile(data.path()));
        const QByteArray book = bytes(bookFile(data.path()));

        const Run result = backupCommand(
            {QStringLiteral("--dir"), data.path(), QStringLiteral("--restore"), made},
            faultEnvironment({{QStringLiteral("BORVIK_FAIL_AT"), QStringLiteral("1")},
                              {QStringLiteral("BORVIK_FAIL_CALLS"), QStringLiteral("filesync")},
                              {QStringLiteral("BORVIK_FAIL_PATH"), QDir(data.path()).filePath(QStringLiteral("*"))}}));
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(QStringLiteral("磁盘读写出错")) &&
                     result.err.contains(QStringLiteral("没有替换任何文件")),
                 qPrintable(result.err));
        QCOMPARE(bytes(cdFile(data.path())), cd);
        QCOMPARE(bytes(bookFile(data.path())), book);
        QCOMPARE(QDir(data.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral("光盘借用管理.mdb"), QStringLiteral("图书借用.mdb")}));
    }
};

BORVIK_TEST(DiskCheck)
#include "diskcheck.moc"
