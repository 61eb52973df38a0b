// SPDX-License-Identifier: GPL-3.0-or-later

#include "fixture.h"
#include "support/testdesk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <sqlite3.h>
#include <thread>

using namespace backupfixture;

namespace {

const QString kCd = QStringLiteral("光盘管理");
const QString kBook = QStringLiteral("图书");
// Kills spread over one run.
constexpr int kKills = 12;
// Records in each file: enough that a copy takes many steps of the engine's backup.
constexpr int kRecords = 50000;

// Starts borvik-backup and kills it (SIGKILL) after the given time, or lets it end.
void runAndKill(const QStringList& args, std::chrono::microseconds after)
{
    QProcess process;
    process.start(QStringLiteral(BORVIK_BACKUP), args);
    QVERIFY(process.waitForStarted());
    std::this_thread::sleep_for(after);
    process.kill();
    process.waitForFinished();
}

// How long one whole run takes, to spread the kills over.
std::chrono::microseconds timeOfOneRun(const QStringList& args)
{
    QElapsedTimer timer;
    timer.start();
    const Run result = backupCommand(args);
    if (result.exitCode != 0)
        qFatal("borvik-backup failed: %s", qPrintable(result.err));
    return std::chrono::microseconds(timer.nsecsElapsed() / 1000);
}

// Every folder --list names, with what it says of it.
QStringList listedLines(const QString& data)
{
    const Run list = backupCommand({QStringLiteral("--dir"), data, QStringLiteral("--list")});
    QStringList lines = list.out.split(QLatin1Char('\n'));
    return lines.filter(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d{6}")));
}

} // namespace

class CrashCheck : public QObject {
    Q_OBJECT

    QTemporaryDir m_model;

    // Files large enough that a backup takes many steps of the engine's copy.
    QString freshData(QTemporaryDir& dir)
    {
        for (const QString& name : {QStringLiteral("光盘借用管理.mdb"), QStringLiteral("图书借用.mdb")})
            if (!QFile::copy(QDir(m_model.path()).filePath(name), dir.filePath(name)))
                qFatal("cannot copy the model files");
        return dir.path();
    }

private slots:
    void initTestCase() { makeDatabases(m_model.path(), {QStringLiteral("--records"), QString::number(kRecords)}); }

    // The copy is one committed state while another connection commits again and again: every
    // record the writer touches carries the same round, and the rest is as it was.
    void aBackupWhileAnotherConnectionWrites()
    {
        QTemporaryDir dir;
        const QString data = freshData(dir);
        const QString cd = cdFile(data);
        std::atomic<bool> stop = false;
        std::atomic<int> rounds = 0;
        std::thread writer([&] {
            sqlite3* db = nullptr;
            sqlite3_open_v2(cd.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
            sqlite3_busy_timeout(db, 20000);
            while (!stop) {
                const QByteArray sql = QStringLiteral("UPDATE 光盘管理 SET 借用人姓名 = 'r%1' WHERE rowid % 97 = 0")
                                           .arg(rounds + 1)
                                           .toUtf8();
                if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
                    ++rounds;
            }
            sqlite3_close(db);
        });
        // The copies are made once the writer has committed: a copy of the files before its first
        // round holds the records' own names, not a round.
        QElapsedTimer waiting;
        waiting.start();
        while (rounds == 0 && waiting.elapsed() < 30000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (rounds == 0) {
            stop = true;
            writer.join();
            QFAIL("the writer committed nothing");
        }
        QStringList made;
        int roundsBefore = 0;
        int roundsAfter = 0;
        for (int run = 0; run < 2; ++run) {
            const int before = rounds;
            const Run result = backupCommand({QStringLiteral("--dir"), data});
            if (result.exitCode != 0) {
                stop = true;
                writer.join();
                QFAIL(qPrintable(result.err));
            }
            made << madeFolder(result);
            roundsBefore = before;
            roundsAfter = rounds;
        }
        stop = true;
        writer.join();
        // The writer committed while the last copy was made.
        QVERIFY2(roundsAfter > roundsBefore, qPrintable(QStringLiteral("%1 %2").arg(roundsBefore).arg(roundsAfter)));
        const QString distinctRounds =
            QStringLiteral("SELECT count(DISTINCT 借用人姓名) FROM 光盘管理 WHERE rowid % 97 = 0");
        const QString othersTouched =
            QStringLiteral("SELECT count(*) FROM 光盘管理 WHERE rowid % 97 != 0 AND 借用人姓名 GLOB 'r[0-9]*'");
        for (const QString& folder : made) {
            const QString copy = cdFile(folder);
            QCOMPARE(scalar(copy, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
            QCOMPARE(scalar(copy, QStringLiteral("SELECT count(*) FROM 光盘管理")), QString::number(kRecords));
            QCOMPARE(scalar(copy, distinctRounds), QStringLiteral("1"));
            QCOMPARE(scalar(copy, othersTouched), QStringLiteral("0"));
            const int round =
                scalar(copy, QStringLiteral("SELECT 借用人姓名 FROM 光盘管理 WHERE rowid = 97")).mid(1).toInt();
            QVERIFY(round >= 1 && round <= rounds);
        }
    }

    // Killed at any moment, a backup leaves the desk's files as they were and no folder that
    // --list shows as a good backup unless it is one.
    void aKillDuringABackup()
    {
        QTemporaryDir dir;
        const QString data = freshData(dir);
        const QStringList cdRows = rows(cdFile(data), kCd);
        const QStringList bookRows = rows(bookFile(data), kBook);
        const QStringList args{QStringLiteral("--dir"), data};
        const auto whole = timeOfOneRun(args);
        QVERIFY(QDir(QDir(data).filePath(QStringLiteral("备份"))).removeRecursively());

        for (int kill = 0; kill < kKills; ++kill)
            runAndKill(args, whole * kill / kKills);

        for (const QString& path : {cdFile(data), bookFile(data)}) {
            QCOMPARE(scalar(path, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
            QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
        }
        QCOMPARE(rows(cdFile(data), kCd), cdRows);
        QCOMPARE(rows(bookFile(data), kBook), bookRows);

        const QString folder = QDir(data).filePath(QStringLiteral("备份"));
        const QStringList listed = listedLines(data);
        int unfinished = 0;
        for (const QString& name : subfolders(folder)) {
            if (name.startsWith(QLatin1Char('.'))) {
                ++unfinished;
                continue;
            }
            // Only a finished backup has a backup's name, and it holds both files whole.
            const QString counts = QStringLiteral("  .*光盘 %1 条，图书 %1 条$").arg(kRecords);
            QVERIFY2(listed.filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(name) + counts))
                             .size() == 1,
                     qPrintable(name + QLatin1Char('\n') + listed.join(QLatin1Char('\n'))));
            QCOMPARE(rows(cdFile(QDir(folder).filePath(name)), kCd), cdRows);
            QCOMPARE(rows(bookFile(QDir(folder).filePath(name)), kBook), bookRows);
        }
        QCOMPARE(listed.size(), subfolders(folder).size() - unfinished);
        // Not a test that no kill came in time.
        QVERIFY2(unfinished > 0, qPrintable(subfolders(folder).join(u' ')));
    }

    // Killed at any moment, a restore leaves each of the desk's files whole: as it was before,
    // or as the backup has it, never a mix.
    void aKillDuringARestore()
    {
        QTemporaryDir dir;
        const QString data = freshData(dir);
        const QString made = madeFolder(backupCommand({QStringLiteral("--dir"), data}));
        QVERIFY(!made.isEmpty());
        const QStringList backupCd = rows(cdFile(made), kCd);
        const QStringList backupBook = rows(bookFile(made), kBook);
        // The files as the desk has them now: other records, other loans.
        execute(cdFile(data), QStringLiteral("DELETE FROM 光盘管理 WHERE rowid % 7 = 0; "
                                             "UPDATE 光盘管理 SET 借用人姓名 = '现在' WHERE rowid % 5 = 0"));
        execute(bookFile(data), QStringLiteral("UPDATE 图书 SET 借用人联系方式 = '现在' WHERE rowid % 3 = 0"));
        const QStringList currentCd = rows(cdFile(data), kCd);
        const QStringList currentBook = rows(bookFile(data), kBook);
        const QByteArray currentCdBytes = bytes(cdFile(data));
        const QByteArray currentBookBytes = bytes(bookFile(data));
        const QStringList args{QStringLiteral("--dir"), data, QStringLiteral("--restore"), made};
        const auto whole = timeOfOneRun(args);

        int restored = 0;
        for (int kill = 1; kill <= kKills; ++kill) {
            writeBytes(cdFile(data), currentCdBytes);
            writeBytes(bookFile(data), currentBookBytes);
            runAndKill(args, whole * kill / kKills);
            const QStringList cd = rows(cdFile(data), kCd);
            const QStringList book = rows(bookFile(data), kBook);
            QVERIFY2(cd == currentCd || cd == backupCd, qPrintable(QString::number(kill)));
            QVERIFY2(book == currentBook || book == backupBook, qPrintable(QString::number(kill)));
            for (const QString& path : {cdFile(data), bookFile(data)})
                QCOMPARE(scalar(path, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
            restored += (cd == backupCd) + (book == backupBook);
        }
        qInfo("%d of %d files restored before the kill", restored, 2 * kKills);

        // What the killed runs saved first is either a whole backup of the current files or
        // not shown as one.
        const QString folder = QFileInfo(made).path();
        for (const QString& line : listedLines(data)) {
            const QString name = line.section(QStringLiteral("  "), 0, 0);
            QVERIFY2(
                line.endsWith(QStringLiteral("光盘 %1 条，图书 %1 条").arg(kRecords)) ||
                    line.endsWith(QStringLiteral("光盘 %1 条，图书 %2 条").arg(kRecords - kRecords / 7).arg(kRecords)),
                qPrintable(line));
            const QString saved = QDir(folder).filePath(name);
            if (saved == made)
                continue;
            QCOMPARE(rows(cdFile(saved), kCd), currentCd);
            QCOMPARE(rows(bookFile(saved), kBook), currentBook);
        }
    }
};

BORVIK_TEST(CrashCheck)
#include "crashcheck.moc"
