// SPDX-License-Identifier: GPL-3.0-or-later

#include "importdesk.h"

#include "store/paths.h"
#include "store/tables.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

namespace importdesk {

namespace {

// Puts the fixtures' old files in place, runs the real import program on them and reads the
// results back for comparison. The expected records come from a tab-separated file, the stored
// ones from SQLite through a read-only connection, and both become lists of QVariant rows so that
// they compare cell by cell. The expected schema is not written down anywhere: borvik-mkdb makes
// reference files, and their statements are compared with those of the imported files. Problems in
// reading mostly come back as marker texts or empty lists, which then fail the comparison in the
// test.
QString unescaped(const QString& field)
{
    QString text;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // A backslash that ends the field has nothing after it to escape, so it is kept as text.
        if (field[i] != QLatin1Char('\\') || i + 1 == field.size()) {
            text += field[i];
            continue;
        }
        const QChar next = field[++i];
        // Any other escaped character stands for itself, so two backslashes give one.
        text += next == QLatin1Char('t') ? QChar(u'\t') : next == QLatin1Char('n') ? QChar(u'\n') : next;
    }
    return text;
}

QStringList mkdbSchema(const QString& fileName)
{
    // Made once per process and kept until it exits. It must come before ok, whose initializer
    // uses its path.
    static QTemporaryDir made;
    static const bool ok = [] {
        QProcess mkdb;
        mkdb.start(QStringLiteral(BORVIK_MKDB), {made.path()});
        return mkdb.waitForFinished(60000) && mkdb.exitCode() == 0;
    }();
    // The message takes the place of a schema, so the comparison fails and shows it.
    if (!ok)
        return {QStringLiteral("borvik-mkdb failed")};
    return schemaOf(QDir(made.path()).filePath(fileName));
}

// A file that cannot be opened or a statement that cannot be prepared gives no rows, not an error.
template <typename Read> void eachRow(const QString& path, const QString& sql, Read read)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                read(statement);
        }
        sqlite3_finalize(statement);
    }
    // SQLite can hand out a connection even when opening fails, so the close stands outside the
    // check. The statement has to be finalized first, or the close is refused.
    sqlite3_close(db);
}

QString columnText(sqlite3_stmt* statement, int column)
{
    // The explicit length keeps any zero bytes inside the text. A Null column gives an empty
    // string here.
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

} // namespace

QString fixtureFile(const QString& format, const QString& fileName)
{
    return QStringLiteral(BORVIK_LEGACY_DATA "/%1/%2").arg(format, fileName);
}

void copyOldFiles(const QString& format, const QString& folder)
{
    QDir().mkpath(folder);
    for (const QString& name : {store::kCdFileName, store::kBookFileName}) {
        const QString target = QDir(folder).filePath(name);
        // QFile::copy does not overwrite, so a file from an earlier copy has to go first.
        QFile::remove(target);
        if (!QFile::copy(fixtureFile(format, name), target))
            qFatal("cannot copy %s into %s", qPrintable(name), qPrintable(folder));
        // The copy takes over the fixture's permissions, which may be read-only.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    // Keeps a missing file distinct from an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("(no file)");
    return file.readAll();
}

Run runImport(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(BORVIK_IMPORT), arguments);
    Run run;
    // Also false when the program could not be started. The run then keeps status -1 and killed
    // false, so it passes neither for a success nor for a crash.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("(borvik-import did not finish)");
        return run;
    }
    run.killed = process.exitStatus() == QProcess::CrashExit;
    run.status = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QList<QVariantList> expectedRows(const QString& format, const QString& table)
{
    QFile file(fixtureFile(format, QStringLiteral("expected.tsv")));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the expected records of %s", qPrintable(format));
    QList<QVariantList> rows;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
        // Skips the other table's records and the empty piece after a final newline.
        if (fields.size() < 2 || fields[0] != table)
            continue;
        QVariantList row;
        // Null is recognised before unescaping, which would turn \N into a plain N.
        for (qsizetype i = 1; i < fields.size(); ++i)
            row << (fields[i] == QLatin1String("\\N") ? QVariant() : QVariant(unescaped(fields[i])));
        rows << row;
    }
    return rows;
}

QList<QVariantList> storedRows(const QString& path, const QString& table)
{
    QList<QVariantList> rows;
    // Records are compared by position, so the order has to be fixed.
    eachRow(path, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(store::quoted(table)),
            [&](sqlite3_stmt* statement) {
                QVariantList row;
                for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                    // A number stored where text belongs must not pass: an integer 7 becomes
                    // "(stored as type 1)", not "7".
                    const int type = sqlite3_column_type(statement, i);
                    if (type == SQLITE_NULL)
                        row << QVariant();
                    else if (type == SQLITE_TEXT)
                        row << QVariant(columnText(statement, i));
                    else
                        row << QVariant(QStringLiteral("(stored as type %1)").arg(type));
                }
                rows << row;
            });
    return rows;
}

QStringList schemaOf(const QString& path)
{
    QStringList statements;
    // Sorted by name, so the order of creation does not matter.
    eachRow(path, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name"),
            [&](sqlite3_stmt* statement) {
                QStringList parts;
                for (int i = 0; i < 4; ++i)
                    parts << columnText(statement, i);
                statements << parts.join(QLatin1Char('|'));
            });
    return statements;
}

QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // Hidden entries and folders are listed too, so a leftover dot file or empty folder shows up.
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path),
                     it.fileInfo().isDir() ? QByteArray("(folder)") : bytesOf(path));
    }
    return files;
}

void checkImported(const QString& folder, const QString& format)
{
    for (const store::TableDescriptor* table : {&store::cdTable(), &store::bookTable()}) {
        const QString path = QDir(folder).filePath(table->fileName);
        const QList<QVariantList> expected = expectedRows(format, table->name);
        const QList<QVariantList> stored = storedRows(path, table->name);
        // A failure returns from this function only, so a caller that goes on must ask
        // QTest::currentTestFailed(). Equal sizes also keep stored[i] in range below.
        QCOMPARE(stored.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            // Null and the empty text differ here: an invalid QVariant is not an empty string's.
            for (qsizetype c = 0; c < expected[i].size(); ++c) {
                const QVariant& want = expected[i][c];
                // value() gives an invalid QVariant when the stored row is shorter, which reads as
                // Null.
                const QVariant& got = stored[i].value(c);
                QVERIFY2(want.isValid() == got.isValid() && want == got,
                         qPrintable(QStringLiteral("%1 record %2 column %3: stored %4, expected %5")
                                        .arg(table->name)
                                        .arg(i + 1)
                                        .arg(table->columns[int(c)],
                                             got.isValid() ? QLatin1Char('"') + got.toString() + QLatin1Char('"')
                                                           : QStringLiteral("Null"),
                                             want.isValid() ? QLatin1Char('"') + want.toString() + QLatin1Char('"')
                                                            : QStringLiteral("Null"))));
            }
        }
        QCOMPARE(schemaOf(path), mkdbSchema(table->fileName));
    }
}

} // namespace importdesk
