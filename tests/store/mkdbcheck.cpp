// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/connection.h"
#include "store/paths.h"
#include "store/sweep.h"
#include "store/tables.h"
#include "support/testdesk.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// One run of the tool: how it ended and what it said.
struct Outcome {
    // The exit code, or -1 for a run that crashed. The tests that use this struct expect 0 or 1,
    // so a crash matches neither.
    int code = -1;
    QString out;
    QString err;
};

// The environment of a run: no data folder named, and HOME a folder of the test's own.
QProcessEnvironment environmentWithHome(const QString& home)
{
    // Starts from the real environment, so that the tool still finds its libraries and locale.
    // XDG_DATA_HOME has to go as well, because where it is set it takes the place of .local/share
    // under HOME.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QString::fromLatin1(store::kDataFolderVariable));
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    environment.insert(QStringLiteral("HOME"), home);
    return environment;
}

// Runs a program to its end and collects both of its streams as UTF-8. Without a folder it works
// in the test's own current folder, which matters only for a relative DIR; with a user it is
// started through that user instead of the account running the tests.
Outcome runTool(const QStringList& args, const QProcessEnvironment& environment,
                const QString& program = QStringLiteral(BORVIK_MKDB), const QString& folder = QString(),
                const OrdinaryUser* user = nullptr)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    if (user)
        user->start(process, program, args);
    else
        process.start(program, args);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// A file that is missing or cannot be opened gives an empty array, the same as an empty file.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The short form for tests that need no environment of their own: the tool inherits the test's,
// and its error text is decoded only when the caller asks for it.
int run(const QStringList& args, QString* errors = nullptr)
{
    QProcess process;
    process.start(QStringLiteral(BORVIK_MKDB), args);
    process.waitForFinished(60000);
    if (errors)
        *errors = QString::fromUtf8(process.readAllStandardError());
    return process.exitCode();
}

// Lists a table's columns in their order, each as "name type". An unknown table gives no rows and
// so an empty list, which fails the comparison in the caller.
QStringList columns(const QString& path, const QString& table)
{
    sqlite3* db = nullptr;
    // Opened for reading only, so that looking at a missing file does not create it.
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info(?1)", -1, &statement, nullptr);
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(statement, 1, name.constData(), -1, SQLITE_TRANSIENT);
    QStringList result;
    while (sqlite3_step(statement) == SQLITE_ROW)
        result << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) +
                      QLatin1Char(' ') +
                      QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
    // The statement goes first: sqlite3_close refuses a connection that still has one open.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

// The first column of the first row, as text.
QString scalar(const QString& path, const QString& sql)
{
    // Numbers come back as text, so callers compare with "0" or "6000". A query that fails or
    // finds no row gives empty text, which no expected count equals.
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr);
    QString value;
    if (sqlite3_step(statement) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

// What a file at a database's name holds, as far as the checks go: the engine's check, the
// schema, and the number of records; empty when nothing is there.
QString wholeness(const QString& path, const store::TableDescriptor& table)
{
    // Empty text has to mean "no file", so this is settled first. A file that is no database fails
    // all three queries below and gives two spaces, which is neither empty nor equal to the text
    // of a whole file.
    if (!QFileInfo::exists(path))
        return QString();
    // For a sound file this reads "ok", the names in the schema and the count. The names are
    // sorted, so the order in which tables and indexes were made does not matter.
    return scalar(path, QStringLiteral("PRAGMA integrity_check")) + QLatin1Char(' ') +
           scalar(path, QStringLiteral("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                                       "ORDER BY name)")) +
           QLatin1Char(' ') + scalar(path, QStringLiteral("SELECT count(*) FROM %1").arg(store::quoted(table.name)));
}

// The hidden files beside the database files, such as a scratch file left behind.
QStringList othersIn(const QString& folder)
{
    // Hidden is needed for names that begin with a dot. Whatever is left after taking out the two
    // database names is returned, journals included; a folder that does not exist gives an empty
    // list.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll(store::kCdFileName);
    names.removeAll(store::kBookFileName);
    return names;
}

} // namespace

// Runs the tool as a process of its own and judges it from outside: by its exit code, by what it
// prints and by the files it leaves. Code 0 means both files are there, made now or kept; 1 means
// a file or folder could not be made or used; 2 means the arguments were wrong. A function ending
// in _data lists the rows for the test of the same name, which Qt runs once for each row. Every
// test works in temporary folders of its own.
class MkdbCheck : public QObject {
    Q_OBJECT

private slots:
    void makesBothFilesWithTheirColumns()
    {
        QTemporaryDir dir;
        QCOMPARE(run({dir.path()}), 0);
        // The order counts, and the two tables differ in it: 借用人联系方式 is sixth for the CDs but last
        // for the books, so a position in one table does not carry over to the other.
        QCOMPARE(columns(dir.filePath(store::kCdFileName), store::cdTable().name),
                 QStringList({"光盘编号 TEXT", "光盘名称 TEXT", "借用人会员号 TEXT", "借用人姓名 TEXT",
                              "借用日期 DATETIME", "借用人联系方式 TEXT", "归还日期 DATETIME", "是否超时 TEXT"}));
        QCOMPARE(columns(dir.filePath(store::kBookFileName), store::bookTable().name),
                 QStringList({"图书编号 TEXT", "图书名称 TEXT", "借用人会员号 TEXT", "借用人姓名 TEXT",
                              "借用日期 DATETIME", "归还日期 DATETIME", "是否超时 TEXT", "借用人联系方式 TEXT"}));
    }

    void recordsAsTheBenchmarksNeedThem()
    {
        QTemporaryDir dir;
        QCOMPARE(run({dir.path(), QStringLiteral("--records"), QStringLiteral("6000")}), 0);
        // Midnight today in the form the dates are stored in. With the year first and a fixed
        // width, comparing as text is comparing by time, so a loan due today is not yet overdue.
        const QString today = QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(" 00:00:00");
        for (const store::TableDescriptor* table : {&store::cdTable(), &store::bookTable()}) {
            const QString path = dir.filePath(table->fileName);
            // Neither file may leave a .part file beside it once the run has ended.
            QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
            const QString from = QStringLiteral(" FROM \"%1\"").arg(table->name);
            // Every record, 30% lent, a third of those overdue, nothing flagged yet.
            QCOMPARE(scalar(path, QStringLiteral("SELECT count(*)") + from), QStringLiteral("6000"));
            // count() of a column passes over NULL, so this also shows that the 4200 records not
            // lent hold NULL there and not empty text. 30% of 6000 is 1800, and a third of that is
            // the 600 below.
            QCOMPARE(scalar(path, QStringLiteral("SELECT count(\"借用人会员号\")") + from), QStringLiteral("1800"));
            QCOMPARE(scalar(path, QStringLiteral("SELECT count(*)") + from +
                                      QStringLiteral(" WHERE \"归还日期\" < '%1'").arg(today)),
                     QStringLiteral("600"));
            // Zero means NULL in each record; an empty text would be counted.
            QCOMPARE(scalar(path, QStringLiteral("SELECT count(\"是否超时\")") + from), QStringLiteral("0"));
            // Names repeat in runs of 1 to 100.
            QCOMPARE(scalar(path, QStringLiteral("SELECT min(n) || ' ' || max(n) FROM (SELECT count(*) AS n") + from +
                                      QStringLiteral(" GROUP BY \"%1\")").arg(table->columns[1])),
                     QStringLiteral("1 100"));
            // A whole file with its indexes, whose collations and functions any SQLite knows, and a
            // history that begins with every loan running.
            QCOMPARE(scalar(path, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
            QCOMPARE(scalar(path, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND "
                                                 "tbl_name = '%1'")
                                      .arg(table->name)),
                     QStringLiteral("4"));
            // One open loan for each of the 1800 lent records.
            QCOMPARE(scalar(path, QStringLiteral("SELECT count(*) FROM borvik_loans WHERE returned_at IS NULL")),
                     QStringLiteral("1800"));
            // The table has to exist and be empty: if it were missing, the query would give empty
            // text and not "0".
            QCOMPARE(scalar(path, QStringLiteral("SELECT count(*) FROM borvik_added")), QStringLiteral("0"));
        }
    }

    // However a file is made, it holds the indexes the overdue sweep asks.
    void everyNewFileHoldsTheSweepIndexes_data()
    {
        // What follows the folder on the command line; the three rows are the three ways the tool
        // fills a new file.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("empty") << QStringList();
        QTest::newRow("sample") << QStringList{QStringLiteral("--sample")};
        QTest::newRow("records") << QStringList{QStringLiteral("--records"), QStringLiteral("300")};
    }

    void everyNewFileHoldsTheSweepIndexes()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir dir;
        QCOMPARE(run(QStringList{dir.path()} + arguments), 0);
        for (const store::TableDescriptor* table : store::databaseTables()) {
            // Goes through the store's own connection, unlike scalar(), because hasSweepIndexes()
            // takes one.
            const auto connection = store::Connection::open(dir.filePath(table->fileName));
            QVERIFY(store::hasSweepIndexes(*connection, *table));
        }
    }

    void makesWhatIsMissingAndLeavesTheRest_data()
    {
        // All four cases of one file or the other being there beforehand.
        QTest::addColumn<bool>("cdThere");
        QTest::addColumn<bool>("bookThere");
        QTest::newRow("neither there") << false << false;
        QTest::newRow("CD file there") << true << false;
        QTest::newRow("book file there") << false << true;
        QTest::newRow("both there") << true << true;
    }

    void makesWhatIsMissingAndLeavesTheRest()
    {
        QFETCH(bool, cdThere);
        QFETCH(bool, bookThere);
        QTemporaryDir dir;
        QTemporaryDir home;
        const QString cd = dir.filePath(store::kCdFileName);
        const QString book = dir.filePath(store::kBookFileName);
        // A file that is there holds records of its own, which must come through as they were.
        QCOMPARE(runTool({dir.path(), QStringLiteral("--sample")}, environmentWithHome(home.path())).code, 0);
        if (!cdThere)
            QVERIFY(QFile::remove(cd));
        if (!bookThere)
            QVERIFY(QFile::remove(book));
        // Read after the removal, so a removed file gives an empty array here; that value is not
        // used below.
        const QByteArray cdBefore = bytesOf(cd);
        const QByteArray bookBefore = bytesOf(book);

        // No --sample this time: a file made now is empty, while one that was kept still has its
        // sample records. The two cannot be mistaken for each other.
        const Outcome outcome = runTool({dir.path()}, environmentWithHome(home.path()));
        QCOMPARE(outcome.code, 0);
        // Keeping a file is no error and is reported on the standard output only.
        QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));
        const QString made = QStringLiteral("已生成：");
        const QString kept = QStringLiteral("已经有了，保持原样：");
        // Message and path are looked for as one string, so a "made" for one file cannot stand in
        // for a "kept" of the other.
        QVERIFY2(outcome.out.contains((cdThere ? kept : made) + cd), qPrintable(outcome.out));
        QVERIFY2(outcome.out.contains((bookThere ? kept : made) + book), qPrintable(outcome.out));
        if (cdThere)
            QCOMPARE(bytesOf(cd), cdBefore);
        else
            QCOMPARE(scalar(cd, QStringLiteral("SELECT count(*) FROM 光盘管理")), QStringLiteral("0"));
        if (bookThere)
            QCOMPARE(bytesOf(book), bookBefore);
        else
            QCOMPARE(scalar(book, QStringLiteral("SELECT count(*) FROM 图书")), QStringLiteral("0"));
    }

    // A disk that fails every write, sync, rename or unlink from the Nth on (or only the Nth),
    // for each N in turn: at a database's name there is afterwards nothing or the whole file,
    // what could not be removed is named, and the next run on a sound disk ends with both files
    // whole.
    void aFailingDiskLeavesNoBrokenFile_data()
    {
        // The error the failing calls report, and whether only the Nth call fails or that one and
        // all after it. A single failure is a case of its own, because the tool's cleaning up then
        // works again.
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("once");
        QTest::newRow("EIO from then on") << QStringLiteral("EIO") << false;
        QTest::newRow("ENOSPC from then on") << QStringLiteral("ENOSPC") << false;
        QTest::newRow("EIO once") << QStringLiteral("EIO") << true;
    }

    void aFailingDiskLeavesNoBrokenFile()
    {
        QFETCH(QString, error);
        QFETCH(bool, once);
        QTemporaryDir base;
        const QString reference = base.filePath(QStringLiteral("reference"));
        const QString countFile = base.filePath(QStringLiteral("count"));
        // A first run with the failure set at call 1000000, far beyond what the tool makes, so
        // that it succeeds. It yields the number of calls to go through and the whole files to
        // compare with.
        const Outcome counted = runTool({reference, QStringLiteral("--sample")},
                                        faultEnvironment({{QStringLiteral("BORVIK_FAIL_AT"), QStringLiteral("1000000")},
                                                          {QStringLiteral("BORVIK_FAIL_COUNT"), countFile}}));
        QCOMPARE(counted.code, 0);
        const int calls = bytesOf(countFile).trimmed().toInt();
        // If the calls were not counted, the number would be 0, the loop below would not run once
        // and the test would pass without checking anything.
        QVERIFY2(calls > 8, qPrintable(QString::number(calls)));
        QMap<QString, QString> whole;
        for (const store::TableDescriptor* table : store::databaseTables())
            whole[table->fileName] = wholeness(QDir(reference).filePath(table->fileName), *table);

        for (int at = 1; at <= calls; ++at) {
            // A new folder for each N, so that nothing left by one failure can help or hinder the
            // next.
            const QString folder = base.filePath(QStringLiteral("data%1").arg(at));
            const QString moment = QStringLiteral("failing from call %1: ").arg(at);
            const Outcome failed = runTool({folder, QStringLiteral("--sample")},
                                           faultEnvironment({{QStringLiteral("BORVIK_FAIL_AT"), QString::number(at)},
                                                             {QStringLiteral("BORVIK_FAIL_ONCE"), once ? "1" : "0"},
                                                             {QStringLiteral("BORVIK_FAIL_ERRNO"), error}}));
            // Each failure has to show in the exit code, even one in the last call, when the files
            // may already be whole.
            QVERIFY2(failed.code == 1, qPrintable(moment + failed.out + failed.err));
            for (const store::TableDescriptor* table : store::databaseTables()) {
                // Either no file or one equal to the reference; a half-written file gives some
                // other text and is printed with the call that caused it.
                const QString there = wholeness(QDir(folder).filePath(table->fileName), *table);
                QVERIFY2(there.isEmpty() || there == whole[table->fileName], qPrintable(moment + there));
            }
            // Something may be left behind when removing it failed too, but then the message must
            // give its full path and tell the operator to delete it (删掉).
            for (const QString& left : othersIn(folder))
                QVERIFY2(failed.err.contains(QDir(folder).filePath(left)) &&
                             failed.err.contains(QStringLiteral("删掉")),
                         qPrintable(moment + left + QLatin1Char(' ') + failed.err));

            // The same folder again with no failures set, as an operator would retry. It has to
            // end with both files whole and nothing beside them, so whatever the failed run left
            // must be gone as well.
            const Outcome again =
                runTool({folder, QStringLiteral("--sample")}, QProcessEnvironment::systemEnvironment());
            QVERIFY2(again.code == 0, qPrintable(moment + again.err));
            for (const store::TableDescriptor* table : store::databaseTables())
                QCOMPARE(wholeness(QDir(folder).filePath(table->fileName), *table), whole[table->fileName]);
            QVERIFY2(othersIn(folder).isEmpty(), qPrintable(moment + othersIn(folder).join(u' ')));
        }
    }

    // A file at a database's name that cannot be the desk's is not taken for one: it is named,
    // left byte for byte as it is (with what is beside it), and the run fails; the missing file
    // beside it is made.
    void aFileThatCannotBeTheDesksIsNamed_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // the file at the CD file's name; "-": a database of another table
        QTest::addColumn<bool>("journal");     // with a journal beside it
        QTest::addColumn<QString>("says");
        // Opening an empty file with SQLite succeeds, as a database without tables, so this case
        // needs an answer of its own.
        QTest::newRow("empty") << QByteArray() << false << QStringLiteral("是空的");
        QTest::newRow("empty, a journal beside it") << QByteArray() << true << QStringLiteral("是空的");
        QTest::newRow("a database without the table")
            << QByteArray("-") << false << QStringLiteral("中没有表“光盘管理”");
        QTest::newRow("no database") << QByteArray(4096, 'x') << false << QStringLiteral("不是 Borvik 的数据库文件");
        // The zero bytes are added as arrays because a string literal would end at the first of
        // them. For such a file the message has to point to the import tool.
        QTest::newRow("an Access file") << (QByteArray(4, '\0') + QByteArray("Standard Jet DB") +
                                            QByteArray(2048, '\0'))
                                        << false << QStringLiteral("borvik-import");
    }

    void aFileThatCannotBeTheDesksIsNamed()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, journal);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString cd = dir.filePath(store::kCdFileName);
        // A real database, but holding only a table named "other": it opens without error, and
        // just the missing table gives it away.
        if (bytes == "-") {
            sqlite3* db = nullptr;
            sqlite3_open(QFile::encodeName(cd).constData(), &db);
            sqlite3_exec(db, "CREATE TABLE other (a)", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        } else {
            // Opening for writing creates the file even when there are no bytes to write, which
            // makes the empty row. The end of the block closes it, so the bytes are on disk before
            // the tool starts.
            QFile file(cd);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        }
        const QString journalPath = cd + QStringLiteral("-journal");
        // SQLite takes a -journal file as left by a crash and may roll it back or delete it when
        // it opens the database. Its bytes, checked below, show whether the tool kept away from
        // it.
        if (journal) {
            QFile file(journalPath);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(512, 'j')) == 512);
        }
        const QByteArray before = bytesOf(cd);

        // Twice, because the first run makes the book file and the second finds it there. The CD
        // file must be named and left alone both times, and the exit code stays 1 even though the
        // book file is fine.
        for (int run = 0; run < 2; ++run) {
            const Outcome outcome = runTool({dir.path()}, QProcessEnvironment::systemEnvironment());
            QCOMPARE(outcome.code, 1);
            QVERIFY2(outcome.err.contains(QStringLiteral("“%1”").arg(cd)) && outcome.err.contains(says) &&
                         outcome.err.contains(QStringLiteral("保持原样")),
                     qPrintable(outcome.err));
            // The standard output lists what was made or kept as a database, so this path must not
            // appear there.
            QVERIFY2(!outcome.out.contains(cd), qPrintable(outcome.out));
            QCOMPARE(bytesOf(cd), before);
            if (journal)
                QCOMPARE(bytesOf(journalPath), QByteArray(512, 'j'));
            QVERIFY2(
                outcome.out.contains((run == 0 ? QStringLiteral("已生成：") : QStringLiteral("已经有了，保持原样：")) +
                                     dir.filePath(store::kBookFileName)),
                qPrintable(outcome.out));
        }
    }

    void withoutAFolderUsesTheDataFolder_data()
    {
        // Each row sets up one place or two that compete, and names the one that has to win: a DIR
        // goes before BORVIK_DATA, that goes before the program's own folder, and the folder under
        // HOME comes last.
        QTest::addColumn<QString>("variable"); // BORVIK_DATA, relative to the test's folder
        QTest::addColumn<bool>("beside");      // the tool in a folder that holds the CD file
        QTest::addColumn<QString>("argument"); // a relative DIR, from the test's folder
        QTest::addColumn<QString>("expected"); // where the files land, relative to the test's folder
        QTest::newRow("the operator's own data folder, made")
            << QString() << false << QString() << QStringLiteral("home/.local/share/Borvik");
        QTest::newRow("BORVIK_DATA, made")
            << QStringLiteral("shared/club") << false << QString() << QStringLiteral("shared/club");
        QTest::newRow("the program folder with one file in it")
            << QString() << true << QString() << QStringLiteral("program");
        QTest::newRow("BORVIK_DATA before the program folder")
            << QStringLiteral("shared") << true << QString() << QStringLiteral("shared");
        QTest::newRow("a relative DIR before BORVIK_DATA")
            << QStringLiteral("shared") << false << QStringLiteral("here/there") << QStringLiteral("here/there");
    }

    void withoutAFolderUsesTheDataFolder()
    {
        QFETCH(QString, variable);
        QFETCH(bool, beside);
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        QTemporaryDir base;
        const QDir root(base.path());
        // HOME is inside the test's folder, so even the row that falls back to it does not touch
        // the data of whoever runs the tests.
        QProcessEnvironment environment = environmentWithHome(root.filePath(QStringLiteral("home")));
        if (!variable.isEmpty())
            environment.insert(QString::fromLatin1(store::kDataFolderVariable), root.filePath(variable));
        QString program = QStringLiteral(BORVIK_MKDB);
        if (beside) {
            // The tool as installed in a portable folder that has lost its book file.
            QVERIFY(root.mkpath(QStringLiteral("program")));
            program = root.filePath(QStringLiteral("program/borvik-mkdb"));
            // QFile::copy takes the permissions along, so the copy can be run. It has to be a
            // copy, since the folder the program lies in is what this row is about.
            QVERIFY(QFile::copy(QStringLiteral(BORVIK_MKDB), program));
            // Makes both files there by naming the folder; then the book file is removed, leaving
            // a folder that one file alone has to mark as the data folder.
            QCOMPARE(runTool({root.filePath(QStringLiteral("program"))}, environment).code, 0);
            QVERIFY(QFile::remove(root.filePath(QStringLiteral("program/") + store::kBookFileName)));
        }

        // The test's folder is the working folder, which is what a relative DIR such as here/there
        // is resolved against. An empty argument means no argument at all, not an empty one.
        const Outcome outcome =
            runTool(argument.isEmpty() ? QStringList() : QStringList{argument}, environment, program, base.path());
        QCOMPARE(outcome.code, 0);
        const QString folder = root.filePath(expected);
        // The book file is the one to look for, because it is missing beforehand in each row; the
        // CD file is already there in the row for the program folder.
        QVERIFY2(outcome.out.contains(QStringLiteral("已生成：") + folder + QLatin1Char('/') + store::kBookFileName),
                 qPrintable(outcome.out));
        QVERIFY(QFile::exists(QDir(folder).filePath(store::kCdFileName)));
        QVERIFY(QFile::exists(QDir(folder).filePath(store::kBookFileName)));
    }

    void folderItCannotWriteIsNamed_data()
    {
        // The last row expects success and so has no message: with both files in place there is
        // nothing to write, and a folder closed to writing is no obstacle.
        QTest::addColumn<QString>("target"); // relative to a folder the user may not write
        QTest::addColumn<bool>("filesThere");
        QTest::addColumn<QString>("says");
        QTest::newRow("the folder") << QString() << false << QStringLiteral("不能写入");
        QTest::newRow("a folder to make in it") << QStringLiteral("new") << false << QStringLiteral("不能生成");
        QTest::newRow("both files there already") << QString() << true << QString();
    }

    void folderItCannotWriteIsNamed()
    {
        QFETCH(QString, target);
        QFETCH(bool, filesThere);
        QFETCH(QString, says);
        OrdinaryUser user;
        QString why;
        // Root may write whatever the permission bits say, so the tool has to run as an ordinary
        // user. Where none can be had, the test is skipped with the reason.
        if (!user.find(&why))
            QSKIP(qPrintable(why));
        QTemporaryDir base;
        // A QTemporaryDir is open to its owner only. Others need the right to pass through it, or
        // the user would fail here and not at the locked folder.
        QVERIFY(QFile::setPermissions(base.path(), QFile::permissions(base.path()) | QFile::ExeOther));
        const QString locked = base.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(locked));
        // Made by the account running the tests and before the folder is locked, since afterwards
        // the user could not make them.
        if (filesThere)
            QCOMPARE(runTool({locked}, QProcessEnvironment::systemEnvironment()).code, 0);
        // Readable and searchable, not writable, by anyone but root.
        QVERIFY(::chmod(QFile::encodeName(locked).constData(), 0555) == 0);
        const QString folder = target.isEmpty() ? locked : QDir(locked).filePath(target);

        const Outcome outcome =
            runTool({folder}, environmentWithHome(base.path()), QStringLiteral(BORVIK_MKDB), QString(), &user);
        ::chmod(QFile::encodeName(locked).constData(), 0755);
        if (filesThere) {
            QCOMPARE(outcome.code, 0);
            // Twice, once for each file: both were found and neither was made anew.
            QVERIFY2(outcome.out.count(QStringLiteral("保持原样")) == 2, qPrintable(outcome.out));
            return;
        }
        QCOMPARE(outcome.code, 1);
        // The message must name the folder that was asked for, which in the second row is the new
        // one and not the locked folder above it.
        QVERIFY2(outcome.err.contains(QStringLiteral("文件夹“%1”").arg(folder)) && outcome.err.contains(says),
                 qPrintable(outcome.err));
        QVERIFY(!QFile::exists(QDir(folder).filePath(store::kCdFileName)));
        QVERIFY(!QFile::exists(QDir(folder).filePath(store::kBookFileName)));
    }

    void sampleHasTheLoansTheDeskNeeds()
    {
        QTemporaryDir dir;
        QCOMPARE(run({dir.path(), QStringLiteral("--sample")}), 0);
        sqlite3* db = nullptr;
        sqlite3_open_v2(dir.filePath(store::kCdFileName).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        // Takes db by reference, so the same lambda serves the book file after db is opened again
        // below.
        const auto count = [&](const char* sql) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
            sqlite3_step(statement);
            const int n = sqlite3_column_int(statement, 0);
            sqlite3_finalize(statement);
            return n;
        };
        QVERIFY(count("SELECT count(*) FROM 光盘管理") >= 25);
        // Compared as text, "2024-05-10 00:00:00" is greater than "2024-05-10", so a loan due
        // today is not counted here; the check for today is separate.
        QVERIFY(count("SELECT count(*) FROM 光盘管理 WHERE 归还日期 < date('now')") >= 3);
        // Midnight today less 12 hours is noon yesterday: exactly one loan is due at an hour other
        // than midnight.
        QCOMPARE(count("SELECT count(*) FROM 光盘管理 WHERE 归还日期 = datetime(date('now'), '-12 hours')"), 1);
        QVERIFY(count("SELECT count(*) FROM 光盘管理 WHERE date(归还日期) = date('now')") >= 1);
        // Exactly one record has an empty text as its member number. NULL does not equal '', so
        // records without a number are not counted.
        QCOMPARE(count("SELECT count(*) FROM 光盘管理 WHERE 借用人会员号 = ''"), 1);
        sqlite3_close(db);
        sqlite3_open_v2(dir.filePath(store::kBookFileName).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        QVERIFY(count("SELECT count(*) FROM 图书") >= 25);
        // Exactly one book number stands on two records, so the number alone does not identify a
        // record.
        QCOMPARE(count("SELECT count(*) FROM (SELECT 图书编号 FROM 图书 GROUP BY 图书编号 HAVING count(*) = 2)"), 1);
        QVERIFY(count("SELECT count(*) FROM 图书 WHERE 归还日期 < date('now')") >= 3);
        sqlite3_close(db);
    }

    void refusesBadArguments()
    {
        QTemporaryDir dir;
        // Three ways to get the arguments wrong, each ending in 2: two kinds of filling at once,
        // an option that does not exist, and a second folder.
        QCOMPARE(run({dir.path(), QStringLiteral("--sample"), QStringLiteral("--records"), QStringLiteral("5")}), 2);
        QCOMPARE(run({dir.path(), QStringLiteral("--bogus")}), 2);
        QCOMPARE(run({dir.path(), dir.path()}), 2);
        // Under a file no folder can be made, not even by root.
        const QString file = dir.filePath(QStringLiteral("file"));
        QVERIFY(QFile(file).open(QIODevice::WriteOnly));
        QString errors;
        // Ends in 1 and not 2, because the arguments are well formed and only the folder cannot be
        // made. The message has to name the file that is in the way, not the whole path asked for.
        QCOMPARE(run({file + QStringLiteral("/data")}, &errors), 1);
        QVERIFY2(errors.contains(QStringLiteral("“%1”不是文件夹").arg(file)), qPrintable(errors));
        // Comes last so that it covers all four runs: none of them may have put a database file
        // into the folder.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files) == QStringList{QStringLiteral("file")});
    }
};

BORVIK_TEST(MkdbCheck)
#include "mkdbcheck.moc"
