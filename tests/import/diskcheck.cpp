// SPDX-License-Identifier: GPL-3.0-or-later
// The real borvik-import on a disk that fails (every write, sync, rename, removal and folder made
// from the Nth call on, or only the Nth, for each N in turn), with syncs that always fail, and
// with an old file changed behind its back: what it says is how it ended, the old files are whole,
// and the next run on a sound disk brings the import to its end.

#include "importdesk.h"
#include "legacy/importer.h"
#include "store/paths.h"
#include "support/testdesk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace importdesk;

namespace {

struct Folders {
    QString from;
    QString to;
    QStringList arguments;
};

// The old files of the fixture in a folder of root, and where the new files go.
Folders setUp(const QString& root, bool inPlace)
{
    Folders folders;
    folders.from = QDir(root).filePath(QStringLiteral("old"));
    folders.to = inPlace ? folders.from : QDir(root).filePath(QStringLiteral("new"));
    copyOldFiles(kAccess2000, folders.from);
    QDir().mkpath(folders.to);
    folders.arguments = {QStringLiteral("--from"), folders.from, QStringLiteral("--to"), folders.to};
    return folders;
}

// The old files, byte for byte, where the operator left them; no new file in their place.
bool oldFilesAsTheyWere(const Folders& at)
{
    for (const QString& name : {store::kCdFileName, store::kBookFileName}) {
        if (bytesOf(QDir(at.from).filePath(name)) != bytesOf(fixtureFile(kAccess2000, name)))
            return false;
        if (at.to != at.from && QFile::exists(QDir(at.to).filePath(name)))
            return false;
    }
    return true;
}

const QString kResumed = QStringLiteral("上一次导入在最后一步被中断了");

} // namespace

class ImportDiskCheck : public QObject {
    Q_OBJECT

private slots:
    void importOnAFailingDisk_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<bool>("once");
        QTest::newRow("in place, from then on") << true << false;
        QTest::newRow("in place, once") << true << true;
        QTest::newRow("into another folder, from then on") << false << false;
        QTest::newRow("into another folder, once") << false << true;
    }

    void importOnAFailingDisk()
    {
        QFETCH(bool, inPlace);
        QFETCH(bool, once);
        QTemporaryDir base;
        int calls = 0;
        {
            const Folders at = setUp(base.filePath(QStringLiteral("counted")), inPlace);
            const QString countFile = base.filePath(QStringLiteral("count"));
            const Run counted =
                runImport(at.arguments, faultEnvironment({{QStringLiteral("BORVIK_FAIL_AT"), "1000000"},
                                                          {QStringLiteral("BORVIK_FAIL_COUNT"), countFile}}));
            QVERIFY2(counted.status == 0, qPrintable(counted.err));
            calls = bytesOf(countFile).trimmed().toInt();
            QVERIFY2(calls > 10, qPrintable(QString::number(calls)));
        }

        for (int call = 1; call <= calls; ++call) {
            const Folders at = setUp(base.filePath(QStringLiteral("run%1").arg(call)), inPlace);
            const Run failed =
                runImport(at.arguments, faultEnvironment({{QStringLiteral("BORVIK_FAIL_AT"), QString::number(call)},
                                                          {QStringLiteral("BORVIK_FAIL_ONCE"), once ? "1" : "0"}}));
            const QString said = QStringLiteral("failing from call %1: %2").arg(call).arg(failed.err);
            QVERIFY2(!failed.killed && gluedSentence(failed.err).isEmpty(), qPrintable(said));

            // What it says, and so what the next run must do: nothing more (complete), finish the
            // import it began, or make it from the start.
            bool complete = false;
            bool resumes = false;
            if (failed.status == 0) {
                complete = true;
            } else if (failed.err.contains(QStringLiteral("导入已经完成"))) {
                QVERIFY2(failed.err.contains(QStringLiteral("断电时这次导入可能丢失")), qPrintable(said));
                complete = true;
            } else if (failed.err.contains(QStringLiteral("没有写入任何文件"))) {
                QVERIFY2(oldFilesAsTheyWere(at), qPrintable(said));
                resumes = failed.err.contains(QStringLiteral("会完成这次导入"));
            } else {
                QVERIFY2(failed.err.contains(QStringLiteral("再运行一次即可完成：\n  ")), qPrintable(said));
                resumes = true;
            }
            QVERIFY2(failed.status == 0 || failed.status == 1, qPrintable(said));
            if (complete)
                checkImported(at.to, kAccess2000);

            const Run again = runImport(at.arguments);
            QVERIFY2(again.status == (complete ? 1 : 0), qPrintable(said + QStringLiteral(" / again: ") + again.err));
            QVERIFY2(again.out.contains(kResumed) == resumes,
                     qPrintable(said + QStringLiteral(" / again: ") + again.out));
            checkImported(at.to, kAccess2000);
            if (QTest::currentTestFailed())
                return;
            for (const QString& name : {store::kCdFileName, store::kBookFileName}) {
                const QString old = inPlace ? QDir(at.from).filePath(legacy::kKeptFolderName + u'/' + name)
                                            : QDir(at.from).filePath(name);
                QVERIFY2(bytesOf(old) == bytesOf(fixtureFile(kAccess2000, name)), qPrintable(said));
            }
            QVERIFY2(!QFile::exists(QDir(at.to).filePath(legacy::kWorkFolderName)), qPrintable(said));
        }
    }

    // Syncs the disk cannot make, of every file or of every folder: nothing is written, and the
    // old files stay as they were.
    void syncsThatFailWriteNothing_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("a file's, in place") << QStringLiteral("BORVIK_FAIL_FILE_SYNC") << true;
        QTest::newRow("a file's, into another folder") << QStringLiteral("BORVIK_FAIL_FILE_SYNC") << false;
        QTest::newRow("a folder's, in place") << QStringLiteral("BORVIK_FAIL_FOLDER_SYNC") << true;
        QTest::newRow("a folder's, into another folder") << QStringLiteral("BORVIK_FAIL_FOLDER_SYNC") << false;
    }

    void syncsThatFailWriteNothing()
    {
        QFETCH(QString, variable);
        QFETCH(bool, inPlace);
        QTemporaryDir root;
        const Folders at = setUp(root.path(), inPlace);
        const QMap<QString, QByteArray> before = snapshot(root.path());
        const Run run = runImport(at.arguments, faultEnvironment({{variable, QStringLiteral("1")}}));
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QStringLiteral("磁盘读写出错")) &&
                     run.err.contains(QStringLiteral("没有写入任何文件")),
                 qPrintable(run.err));
        QCOMPARE(snapshot(root.path()), before);
    }

    // An old file written by another program after it was read and before the last step: the
    // import refuses, writes nothing and leaves no work folder.
    void anOldFileChangedBeforeTheLastStepIsRefused_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("in place") << true;
        QTest::newRow("into another folder") << false;
    }

    void anOldFileChangedBeforeTheLastStepIsRefused()
    {
        QFETCH(bool, inPlace);
        QTemporaryDir root;
        const Folders at = setUp(root.path(), inPlace);
        const QString old = QDir(at.from).filePath(store::kBookFileName);
        QMap<QString, QByteArray> expected = snapshot(root.path());
        expected[QDir(root.path()).relativeFilePath(old)] += '\0';
        // The moment: the first thing the import does in its work folder, once both are read.
        const Run run = runImport(at.arguments, faultEnvironment({{QStringLiteral("BORVIK_CHANGE_FILE"), old},
                                                                  {QStringLiteral("BORVIK_CHANGE_BEFORE"),
                                                                   QDir(at.to).filePath(legacy::kWorkFolderName)}}));
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QStringLiteral("旧文件“%1”在导入的过程中被改动了").arg(old)) &&
                     run.err.contains(QStringLiteral("没有写入任何文件")),
                 qPrintable(run.err));
        QCOMPARE(snapshot(root.path()), expected);
    }
};

BORVIK_TEST(ImportDiskCheck)
#include "diskcheck.moc"
