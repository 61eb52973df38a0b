// SPDX-License-Identifier: GPL-3.0-or-later
// The real borvik-import killed (SIGKILL) just before each call in turn that changes a file or a
// folder or makes a change last: whatever the moment, the old files are whole where the operator
// finds them, no new file is in place unless the import had reached its last step, and the next
// run brings the import to its end.

#include "importdesk.h"
#include "legacy/importer.h"
#include "store/paths.h"
#include "store/tables.h"
#include "support/testdesk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace importdesk;

class KillCheck : public QObject {
    Q_OBJECT

private slots:
    void killedAtEachStep_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("in place") << true;
        QTest::newRow("into another folder") << false;
    }
    void killedAtEachStep()
    {
        QFETCH(bool, inPlace);
        const QString format = kAccess2000;
        const auto setUp = [&](const QTemporaryDir& root, QString& from, QString& to) {
            from = root.filePath(QStringLiteral("old"));
            to = inPlace ? from : root.filePath(QStringLiteral("new"));
            copyOldFiles(format, from);
            QDir().mkpath(to);
            return QStringList{QStringLiteral("--from"), from, QStringLiteral("--to"), to};
        };

        // How many such calls a whole import makes.
        int steps = 0;
        {
            QTemporaryDir root;
            QString from, to;
            const QStringList arguments = setUp(root, from, to);
            const QString countFile = root.filePath(QStringLiteral("count"));
            const Run run =
                runImport(arguments, faultEnvironment({{QStringLiteral("BORVIK_KILL_AT"), QStringLiteral("0")},
                                                       {QStringLiteral("BORVIK_KILL_COUNT"), countFile}}));
            QVERIFY2(run.status == 0, qPrintable(run.err));
            steps = bytesOf(countFile).trimmed().toInt();
            QVERIFY2(steps > 10, qPrintable(QString::number(steps)));
        }

        int beforeLastStep = 0;
        int inLastStep = 0;
        int afterLastStep = 0;
        for (int step = 1; step <= steps; ++step) {
            const QByteArray at = "killed before call " + QByteArray::number(step);
            QTemporaryDir root;
            QString from, to;
            const QStringList arguments = setUp(root, from, to);
            const Run killed =
                runImport(arguments, faultEnvironment({{QStringLiteral("BORVIK_KILL_AT"), QString::number(step)}}));
            QVERIFY2(killed.killed, at.constData());

            const QString kept = QDir(from).filePath(legacy::kKeptFolderName);
            const bool lastStep =
                QFile::exists(QDir(to).filePath(legacy::kWorkFolderName + QStringLiteral("/journal")));
            bool complete = true;
            for (const QString& name : {store::kCdFileName, store::kBookFileName}) {
                const QByteArray old = bytesOf(fixtureFile(format, name));
                const QByteArray there = bytesOf(QDir(from).filePath(name));
                // Whole, beside the program or in the kept folder.
                QVERIFY2(there == old || bytesOf(QDir(kept).filePath(name)) == old, at.constData());
                complete = complete && bytesOf(QDir(to).filePath(name)).startsWith("SQLite format 3");
            }
            if (!lastStep && !complete) {
                // Nothing done yet: every old file where it was, no new file in place or kept.
                for (const QString& name : {store::kCdFileName, store::kBookFileName}) {
                    QVERIFY2(bytesOf(QDir(from).filePath(name)) == bytesOf(fixtureFile(format, name)), at.constData());
                    QVERIFY2(!QFile::exists(QDir(kept).filePath(name)), at.constData());
                    if (!inPlace)
                        QVERIFY2(!QFile::exists(QDir(to).filePath(name)), at.constData());
                }
            }
            ++(lastStep ? inLastStep : complete ? afterLastStep : beforeLastStep);

            // The next run finishes an import killed in its last step, makes one killed before
            // it, and refuses to overwrite what a complete one made.
            const Run again = runImport(arguments);
            QVERIFY2(again.status == (complete && !lastStep ? 1 : 0),
                     qPrintable(QString::fromLatin1(at) + QLatin1Char(' ') + again.err));
            QCOMPARE(again.out.contains(QStringLiteral("上一次导入在最后一步被中断了")), lastStep);
            checkImported(to, format);
            if (QTest::currentTestFailed())
                return;
            for (const QString& name : {store::kCdFileName, store::kBookFileName}) {
                const QString old = inPlace ? QDir(kept).filePath(name) : QDir(from).filePath(name);
                QVERIFY2(bytesOf(old) == bytesOf(fixtureFile(format, name)), at.constData());
            }
            QVERIFY2(!QFile::exists(QDir(to).filePath(legacy::kWorkFolderName)), at.constData());
        }
        qInfo("%d steps: killed %d times before the last step, %d times in it, %d times after it", steps,
              beforeLastStep, inLastStep, afterLastStep);
        QVERIFY(beforeLastStep > 0);
        QVERIFY(inLastStep > 0);
    }
};

BORVIK_TEST(KillCheck)
#include "killcheck.moc"
