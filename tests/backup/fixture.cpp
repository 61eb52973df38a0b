// SPDX-License-Identifier: GPL-3.0-or-later

#include "fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <sqlite3.h>

namespace backupfixture {

namespace {
// Drives the backup tools as child processes and reads or edits database files through SQLite, so
// a test can compare what is really on disk. Every database helper opens a connection of its own
// and closes it before returning, so no lock is held between calls. Broken setup stops the whole
// test program through qFatal, while run, scalar and bytes report failure in what they return.
sqlite3* openFile(const QString& path)
{
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error here, not a new empty database.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        qFatal("cannot open %s", qPrintable(path));
    // A lock held by another connection is waited for up to 10 seconds before a statement fails.
    sqlite3_busy_timeout(db, 10000);
    return db;
}
} // namespace

Run run(const QString& program, const QStringList& args, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, args);
    Run result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        // kill does not wait, so this lets the process end before its QProcess is destroyed;
        // exitCode keeps its default of -1.
        process.waitForFinished();
        result.err = QStringLiteral("timed out");
        return result;
    }
    // The exit code of a crashed program means nothing, so a crash becomes -1 and cannot pass for
    // success.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

Run backupCommand(const QStringList& args, const QProcessEnvironment& environment)
{
    return run(QStringLiteral(BORVIK_BACKUP), args, environment);
}

QString madeFolder(const Run& run)
{
    const QString mark = QStringLiteral("备份已保存在：");
    for (const QString& line : run.out.split(QLatin1Char('\n')))
        if (line.startsWith(mark))
            return line.mid(mark.size());
    return QString();
}

QString cdFile(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("光盘借用管理.mdb"));
}

QString bookFile(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("图书借用.mdb"));
}

void makeDatabases(const QString& dir, const QStringList& options)
{
    const Run made = run(QStringLiteral(BORVIK_MKDB), QStringList{dir} + options);
    if (made.exitCode != 0)
        qFatal("borvik-mkdb failed: %s", qPrintable(made.err));
}

QStringList rows(const QString& path, const QString& table)
{
    sqlite3* db = openFile(path);
    sqlite3_stmt* statement = nullptr;
    const QString sql = QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table);
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        qFatal("cannot read %s: %s", qPrintable(path), sqlite3_errmsg(db));
    QStringList result;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList values;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            // Indexed by SQLite's type codes, 1 for integer to 5 for null, so slot 0 is never
            // used.
            static const char* const types[] = {"", "integer", "real", "text", "blob", "null"};
            // Must come before sqlite3_column_text, which may convert the value and leave its type
            // undefined. The text 'a' becomes "text:a", the empty text "text:".
            const int type = sqlite3_column_type(statement, i);
            const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
            values << (type == SQLITE_NULL ? QStringLiteral("null") : QString::fromLatin1(types[type]) + u':' + text);
        }
        result << values.join(QLatin1Char('|'));
    }
    // An unfinalized statement would make sqlite3_close refuse with SQLITE_BUSY.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

void execute(const QString& path, const QString& sql)
{
    sqlite3* db = openFile(path);
    char* message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK)
        qFatal("%s on %s: %s", qPrintable(sql), qPrintable(path), message);
    sqlite3_close(db);
}

QString scalar(const QString& path, const QString& sql)
{
    sqlite3* db = openFile(path);
    sqlite3_stmt* statement = nullptr;
    QString value;
    // A query without rows takes the error branch too; a null value comes back as an empty string.
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    else
        value = QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

QByteArray bytes(const QString& path)
{
    QFile file(path);
    // A missing file and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

QStringList subfolders(const QString& folder)
{
    // Hidden folders count, so a dot-named leftover shows up; a folder that does not exist gives
    // an empty list.
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace backupfixture
