// SPDX-License-Identifier: GPL-3.0-or-later
// Faults of the overdue sweep at start-up, and the real program ended by them or killed in the
// middle of a sweep over 100,000 records.

#include "faultdesk.h"
#include "store/connection.h"
#include "store/error.h"
#include "store/paths.h"
#include "store/tables.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <future>
#include <optional>
#include <sqlite3.h>

using namespace faults;

namespace {

enum class Fault { ReadOnly, ReadOnlyMount, Locked, PageLimit, DiskFull };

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

// Loans for the sweep to flag: every CD due before the desk's today, every book lent.
void insertLoans(TestDesk& desk, int count)
{
    const QString rows =
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO %2 SELECT 'N' || i, '名称' || i, 'M' || i, '会员' || i, '2026-12-01 00:00:00', %3 FROM n")
            .arg(count);
    desk.exec(desk.cdPath(),
              rows.arg(QStringLiteral("光盘管理"), QStringLiteral("'电话' || i, '2026-12-08 00:00:00', NULL")));
    desk.exec(desk.bookPath(),
              rows.arg(QStringLiteral("图书"), QStringLiteral("'2026-12-30 00:00:00', NULL, '电话' || i")));
}

QProcessEnvironment offscreen()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    return environment;
}

// The program as built, copied into a folder: its application directory is where it lies.
QString installProgram(const QString& folder)
{
    const QString program = QDir(folder).filePath(QStringLiteral("borvik"));
    QFile::remove(program);
    if (!QFile::copy(QStringLiteral(BORVIK_BINARY), program))
        qFatal("cannot copy the program into %s", qPrintable(folder));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return program;
}

// The overdue flags of one table in row order, as a digest: the sweep writes no other column,
// and the integrity check vouches for the rest of the file.
QByteArray flagsDigest(sqlite3* db, const store::TableDescriptor& table)
{
    const QString sql = QStringLiteral("SELECT count(*), group_concat(coalesce(flag, '-'), '') FROM "
                                       "(SELECT %1 AS flag FROM %2 ORDER BY rowid)")
                            .arg(store::quoted(store::kOverdue), store::quoted(table.name));
    sqlite3_stmt* statement = nullptr;
    QByteArray digest = "unreadable";
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        const QByteArrayView flags(static_cast<const char*>(sqlite3_column_blob(statement, 1)),
                                   sqlite3_column_bytes(statement, 1));
        digest = QCryptographicHash::hash(flags, QCryptographicHash::Sha1).toHex() + '/' +
                 QByteArray::number(sqlite3_column_int(statement, 0));
    }
    sqlite3_finalize(statement);
    return digest;
}

// PRAGMA integrity_check through a fresh connection (which first rolls back what a killed
// program left half done), then what the table holds.
struct FileState {
    QString integrity;
    QByteArray flags;
};

FileState inspect(const QString& path, const store::TableDescriptor& table)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // The whole file in memory: the check reads every page of the table and of its indexes.
    sqlite3_exec(db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    sqlite3_stmt* statement = nullptr;
    QStringList result;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            result << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    } else {
        result << QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_finalize(statement);
    FileState state{result.join(u'\n'), flagsDigest(db, table)};
    sqlite3_close(db);
    return state;
}

// Both files of an application directory, inspected side by side.
struct Tables {
    FileState cd;
    FileState book;
    static Tables read(const QString& folder)
    {
        auto cd = std::async(std::launch::async, inspect, QDir(folder).filePath(store::kCdFileName),
                             std::cref(store::cdTable()));
        FileState book = inspect(QDir(folder).filePath(store::kBookFileName), store::bookTable());
        return {cd.get(), book};
    }
};

// Puts the untouched files into the folder, with no journal left from an earlier run.
void restoreFiles(const QString& from, const QString& folder)
{
    for (const QString& name : {store::kCdFileName, store::kBookFileName}) {
        const QString target = QDir(folder).filePath(name);
        QFile::remove(target);
        QFile::remove(target + QStringLiteral("-journal"));
        if (!QFile::copy(QDir(from).filePath(name), target))
            qFatal("cannot copy %s", qPrintable(name));
    }
}

bool anyJournal(const QString& folder)
{
    return QFile::exists(QDir(folder).filePath(store::kCdFileName + QStringLiteral("-journal"))) ||
           QFile::exists(QDir(folder).filePath(store::kBookFileName + QStringLiteral("-journal")));
}

// A virtual X display for the runs that must answer the program's own message box.
class VirtualDisplay {
public:
    bool start(QString* why)
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            *why = QStringLiteral("Xvfb and xdotool are needed to answer the program's own message box");
            return false;
        }
        m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
        QElapsedTimer timer;
        timer.start();
        while (!m_server.canReadLine() && timer.elapsed() < 10000)
            m_server.waitForReadyRead(100);
        const QByteArray number = m_server.readLine().trimmed();
        if (number.isEmpty()) {
            *why = QStringLiteral("Xvfb did not start");
            return false;
        }
        m_display = QStringLiteral(":") + QString::fromLatin1(number);
        return true;
    }
    ~VirtualDisplay()
    {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
        // Built with the sanitizers, the program would stop in the system's X libraries
        // (libxkbcommon-x11 hands strndup an unterminated string, libdbus leaves a block).
        if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
            environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        return environment;
    }
    // Runs xdotool on this display; its output.
    QString xdotool(const QStringList& arguments, int timeoutMs = 10000) const
    {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(timeoutMs);
        return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    }

private:
    QProcess m_server;
    QString m_display;
};

} // namespace

// Puts another file at the book file's name at a chosen moment of the sweep, through hooks on the
// program's own connections: while the book pass reads its table (the first statement on the book
// file once the CD pass has committed), or as its transaction begins to write.
class BookFileReplacement {
public:
    enum class Moment { AfterTheRead, InTheTransaction };

    BookFileReplacement(const TestDesk& desk, Moment moment)
        : m_target(QFile::encodeName(desk.bookPath())), m_moment(moment), m_cd(store::Connection::open(desk.cdPath())),
          m_book(store::Connection::open(desk.bookPath()))
    {
        // The replacement: the file as it is now, before any flag is written.
        m_with = m_target + ".other";
        QFile::remove(QString::fromLocal8Bit(m_with));
        if (!QFile::copy(desk.bookPath(), QString::fromLocal8Bit(m_with)))
            qFatal("cannot copy the book file");
        replacementBytes = fileBytes(QString::fromLocal8Bit(m_with));
        sqlite3_commit_hook(m_cd->handle(), &BookFileReplacement::onCdCommit, this);
        if (moment == Moment::AfterTheRead)
            sqlite3_progress_handler(m_book->handle(), 1, &BookFileReplacement::onStep, this);
        else
            sqlite3_trace_v2(m_book->handle(), SQLITE_TRACE_STMT, &BookFileReplacement::onStatement, this);
    }
    ~BookFileReplacement()
    {
        if (m_cd->handle())
            sqlite3_commit_hook(m_cd->handle(), nullptr, nullptr);
    }
    BookFileReplacement(const BookFileReplacement&) = delete;
    BookFileReplacement& operator=(const BookFileReplacement&) = delete;

    bool replaced = false;
    QByteArray replacementBytes;

private:
    void replace()
    {
        if (!replaced && m_cdCommitted)
            replaced = ::rename(m_with.constData(), m_target.constData()) == 0;
    }
    static int onCdCommit(void* self)
    {
        static_cast<BookFileReplacement*>(self)->m_cdCommitted = true;
        return 0;
    }
    static int onStep(void* self)
    {
        static_cast<BookFileReplacement*>(self)->replace();
        return 0;
    }
    static int onStatement(unsigned, void* self, void* statement, void*)
    {
        // The first statement that writes the file, inside the pass's transaction.
        auto* replacement = static_cast<BookFileReplacement*>(self);
        auto* prepared = static_cast<sqlite3_stmt*>(statement);
        if (!sqlite3_stmt_readonly(prepared) && !sqlite3_get_autocommit(sqlite3_db_handle(prepared)))
            replacement->replace();
        return 0;
    }

    QByteArray m_target;
    QByteArray m_with;
    Moment m_moment;
    std::shared_ptr<store::Connection> m_cd;
    std::shared_ptr<store::Connection> m_book;
    bool m_cdCommitted = false;
};

class SweepFaults : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { store::Connection::setReadOnly(false); }

    void sweepMeetsFault_data()
    {
        QTest::addColumn<int>("faultRow");
        QTest::addColumn<QString>("says");
        QTest::newRow("read-only") << int(Fault::ReadOnly) << QStringLiteral("只读");
        QTest::newRow("read-only mount") << int(Fault::ReadOnlyMount) << QStringLiteral("只读");
        QTest::newRow("locked") << int(Fault::Locked) << QStringLiteral("锁定");
        QTest::newRow("page limit") << int(Fault::PageLimit) << QStringLiteral("磁盘已满");
        QTest::newRow("disk full") << int(Fault::DiskFull) << QStringLiteral("磁盘已满");
    }

    void sweepMeetsFault()
    {
        QFETCH(int, faultRow);
        QFETCH(QString, says);
        const auto fault = Fault(faultRow);

        TestDesk desk;
        insertLoans(desk, 400);
        QString why;
        std::unique_ptr<Mount> mount;
        if (fault == Fault::ReadOnlyMount) {
            mount = Mount::readOnlyView(desk.directory(), desk.directory() + QStringLiteral("/view"), &why);
            if (!mount)
                QSKIP(qPrintable(why));
            store::setDataDirectory(mount->folder());
        } else if (fault == Fault::DiskFull) {
            mount = Mount::tmpfs(desk.directory() + QStringLiteral("/disk"), 4 << 20, &why);
            if (!mount)
                QSKIP(qPrintable(why));
            const QString cd = desk.cdPath();
            const QString book = desk.bookPath();
            store::setDataDirectory(mount->folder());
            QVERIFY(QFile::copy(cd, desk.cdPath()) && QFile::copy(book, desk.bookPath()));
            fillUp(mount->folder());
        } else if (fault == Fault::ReadOnly) {
            store::Connection::setReadOnly(true);
        }
        const Files before = Files::read(desk);

        std::unique_ptr<ExclusiveLock> lock;
        std::shared_ptr<store::Connection> held;
        if (fault == Fault::Locked) {
            lock = std::make_unique<ExclusiveLock>(desk.cdPath());
        } else if (fault == Fault::PageLimit) {
            // The connection the program will use, kept open here so that its limit holds.
            held = store::Connection::open(desk.cdPath());
            QCOMPARE(sqlite3_exec(held->handle(), "PRAGMA max_page_count = 1", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        QElapsedTimer timer;
        timer.start();
        const auto error = failedStart();
        const qint64 waited = timer.elapsed();
        lock.reset();
        held.reset();

        QVERIFY(error);
        const QString text = mainfrm::startupFailureText(*error);
        QVERIFY2(text.contains(desk.cdPath()) && text.contains(says), qPrintable(text));
        if (fault != Fault::Locked)
            QVERIFY2(text.contains(QStringLiteral("“光盘管理”")), qPrintable(text));
        else
            QVERIFY2(waited >= 2900, qPrintable(QStringLiteral("gave up after %1 ms").arg(waited)));
        QVERIFY(desk.boxes().shown.isEmpty());
        // The CD pass failed: neither table has changed.
        QVERIFY(Files::read(desk) == before);
        QVERIFY(!QFile::exists(desk.cdPath() + QStringLiteral("-journal")));
    }

    // The book file replaced by another between the pass's read of it and its write: start-up
    // stops with the replaced file's message, and the file now at the name gets no flag.
    void replacedBetweenReadAndWrite_data()
    {
        QTest::addColumn<int>("moment");
        QTest::addColumn<QString>("says");
        QTest::newRow("after the read") << int(BookFileReplacement::Moment::AfterTheRead)
                                        << QStringLiteral("在读出这条记录之后被换掉了");
        QTest::newRow("in the transaction")
            << int(BookFileReplacement::Moment::InTheTransaction) << QStringLiteral("在保存的过程中被换掉了");
    }

    void replacedBetweenReadAndWrite()
    {
        QFETCH(int, moment);
        QFETCH(QString, says);
        TestDesk desk;
        insertLoans(desk, 50);
        std::optional<store::Error> error;
        QByteArray expected;
        {
            BookFileReplacement replacement(desk, BookFileReplacement::Moment(moment));
            error = failedStart();
            QVERIFY(replacement.replaced);
            expected = replacement.replacementBytes;
        }
        QVERIFY(error);
        const QString text = mainfrm::startupFailureText(*error);
        QVERIFY2(text.contains(desk.bookPath()) && text.contains(says), qPrintable(text));
        QCOMPARE(fileBytes(desk.bookPath()), expected);
        QVERIFY(!QFile::exists(desk.bookPath() + QStringLiteral("-journal")));
    }

    void failedStartEndsTheProgramWithStatusOne()
    {
        // The program itself, with the book file missing: one message box, then status 1.
        VirtualDisplay display;
        QString why;
        if (!display.start(&why))
            QSKIP(qPrintable(why));
        QTemporaryDir folder;
        QProcess mkdb;
        mkdb.start(QStringLiteral(BORVIK_MKDB), {folder.path()});
        QVERIFY(mkdb.waitForFinished(30000) && mkdb.exitCode() == 0);
        const QString book = QDir(folder.path()).filePath(store::kBookFileName);
        QVERIFY(QFile::remove(book));
        const QByteArray cdBefore = fileBytes(QDir(folder.path()).filePath(store::kCdFileName));

        QProcess program;
        program.setProcessEnvironment(display.environment());
        program.start(installProgram(folder.path()), {});
        QVERIFY(program.waitForStarted());
        const QString box =
            display.xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--name"), QStringLiteral("^Borvik$")});
        QVERIFY2(!box.isEmpty(), "no message box came up");
        const QString window = box.split(u'\n').first();
        display.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        display.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QVERIFY(!QFile::exists(book));
        QCOMPARE(fileBytes(QDir(folder.path()).filePath(store::kCdFileName)), cdBefore);
    }

    void killedDuringTheSweep()
    {
        // 100,000 records in each file, 30% of them lent and a third of those overdue: both
        // passes write thousands of flags, each pass in one transaction.
        QTemporaryDir base;
        QProcess mkdb;
        mkdb.start(QStringLiteral(BORVIK_MKDB), {base.path(), QStringLiteral("--records"), QStringLiteral("100000")});
        QVERIFY(mkdb.waitForFinished(120000) && mkdb.exitCode() == 0);
        const Tables untouched = Tables::read(base.path());

        QTemporaryDir run;
        const QString program = installProgram(run.path());
        const auto start = [&](QProcess& process) {
            restoreFiles(base.path(), run.path());
            process.setProcessEnvironment(offscreen());
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process.start(program, {});
            return process.waitForStarted();
        };
        const auto waitForJournal = [&](QProcess& process, QElapsedTimer& timer) {
            while (!anyJournal(run.path()) && process.state() == QProcess::Running && timer.elapsed() < 60000)
                QThread::usleep(300);
            return anyJournal(run.path());
        };

        // A whole run first: how long the sweep takes from its first save to its last commit,
        // and what it leaves.
        qint64 span = 0;
        Tables swept;
        {
            QProcess process;
            QVERIFY(start(process));
            QElapsedTimer timer;
            timer.start();
            QVERIFY(waitForJournal(process, timer));
            const qint64 first = timer.elapsed();
            qint64 last = first;
            // Each pass opens a journal on its file with its first save and drops it when it
            // commits: the CD file's first, then the book file's.
            const QString journals[] = {QDir(run.path()).filePath(store::kCdFileName + QStringLiteral("-journal")),
                                        QDir(run.path()).filePath(store::kBookFileName + QStringLiteral("-journal"))};
            bool seen[] = {false, false};
            int committed = 0;
            while (committed < 2 && process.state() == QProcess::Running && timer.elapsed() < 120000) {
                committed = 0;
                for (int pass = 0; pass < 2; ++pass) {
                    const bool open = QFile::exists(journals[pass]);
                    seen[pass] = seen[pass] || open;
                    if (seen[pass] && !open)
                        ++committed;
                }
                last = timer.elapsed();
                QThread::usleep(300);
            }
            QCOMPARE(committed, 2);
            span = last - first;
            QThread::msleep(100);
            process.kill();
            process.waitForFinished();
            swept = Tables::read(run.path());
            QCOMPARE(swept.cd.integrity, QStringLiteral("ok"));
            QCOMPARE(swept.book.integrity, QStringLiteral("ok"));
            QVERIFY(swept.cd.flags != untouched.cd.flags && swept.book.flags != untouched.book.flags);
        }

        // Then 20 runs killed at moments spread evenly over the sweep, from its first save to its
        // last commit (the runs go a little faster or slower than the whole one, so the last
        // points fall around and after that commit).
        constexpr int kPoints = 20;
        QStringList outcomes;
        for (int point = 0; point < kPoints; ++point) {
            QProcess process;
            QVERIFY(start(process));
            QElapsedTimer timer;
            timer.start();
            QVERIFY(waitForJournal(process, timer));
            const qint64 delay = span * (2 * point + 1) / (2 * kPoints);
            QThread::usleep(quint64(delay) * 1000);
            const bool midway = anyJournal(run.path());
            process.kill();
            QVERIFY(process.waitForFinished());
            QCOMPARE(process.exitStatus(), QProcess::CrashExit);

            const Tables found = Tables::read(run.path());
            const QByteArray where = QByteArray::number(point);
            QVERIFY2(found.cd.integrity == QStringLiteral("ok"), where + ": " + found.cd.integrity.toUtf8());
            QVERIFY2(found.book.integrity == QStringLiteral("ok"), where + ": " + found.book.integrity.toUtf8());
            QVERIFY2(found.cd.flags == untouched.cd.flags || found.cd.flags == swept.cd.flags, where);
            QVERIFY2(found.book.flags == untouched.book.flags || found.book.flags == swept.book.flags, where);
            outcomes << QStringLiteral("%1 ms%2: CD %3, books %4")
                            .arg(delay)
                            .arg(midway ? QStringLiteral(" (in a pass)") : QString())
                            .arg(found.cd.flags == swept.cd.flags ? QStringLiteral("swept")
                                                                  : QStringLiteral("untouched"))
                            .arg(found.book.flags == swept.book.flags ? QStringLiteral("swept")
                                                                      : QStringLiteral("untouched"));
        }
        qInfo("sweep span %lld ms; killed at:\n  %s", span, qPrintable(outcomes.join(QStringLiteral("\n  "))));
    }
};

BORVIK_TEST(SweepFaults)
#include "sweepfaults.moc"
