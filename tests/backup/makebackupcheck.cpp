// SPDX-License-Identifier: GPL-3.0-or-later

#include "backup/backup.h"
#include "fixture.h"
#include "store/error.h"
#include "store/paths.h"
#include "store/tables.h"
#include "support/testdesk.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace backupfixture;

namespace {
// Checks backup::makeBackup by calling it directly on sample databases in a temporary folder. One
// test compares a finished backup with its sources row by row; the other harms one source file per
// data row and expects a store::Error and no folder left behind. Qt Test calls the slot ending in
// _data first, then runs its partner once for each row, so every case starts from newly made
// databases.
const QString kCd = QStringLiteral("光盘管理");
const QString kBook = QStringLiteral("图书");
} // namespace

class MakeBackupCheck : public QObject {
    Q_OBJECT

private slots:
    void copiesBothFilesIntoAFolderNamedForItsTime()
    {
        QTemporaryDir data;
        makeDatabases(data.path(), {QStringLiteral("--sample")});
        const QString cd = QDir(data.path()).filePath(store::kCdFileName);
        const QString book = QDir(data.path()).filePath(store::kBookFileName);
        // Null and the empty text, quotes and a new line must come back as they were.
        execute(cd, QStringLiteral(
                        "INSERT INTO 光盘管理 (光盘编号, 光盘名称, 借用人会员号) VALUES ('Q1', 'a''b\"\nc', '')"));
        const QString folder = backup::defaultBackupFolder(data.path());
        QCOMPARE(folder, QDir(data.path()).filePath(QStringLiteral("备份")));

        // The bounds are a second wide on each side of the call, so a clock tick during it does
        // not matter.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const QString made = backup::makeBackup(data.path(), folder);
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);

        QCOMPARE(QFileInfo(made).absolutePath(), QFileInfo(folder).absoluteFilePath());
        const QRegularExpressionMatch name =
            QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d{6}$")).match(QFileInfo(made).fileName());
        QVERIFY2(name.hasMatch(), qPrintable(made));
        const QDateTime madeAt = QDateTime::fromString(QFileInfo(made).fileName(), QStringLiteral("yyyy-MM-dd_HHmmss"));
        // The folder name holds whole seconds, so the lower bound drops its milliseconds too:
        // 12:00:04.700 becomes 12:00:04.000, while a backup made at 12:00:05.900 reads back as
        // 12:00:05.000.
        QVERIFY(madeAt >= before.addMSecs(-before.time().msec()) && madeAt <= after);
        // Hidden entries are listed as well, so a stray file beside the two databases fails the
        // comparison. The expected list is written in sorted order.
        QStringList entries = QDir(made).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        entries.sort();
        QCOMPARE(entries, QStringList({store::kCdFileName, store::kBookFileName}));
        QCOMPARE(rows(QDir(made).filePath(store::kCdFileName), kCd), rows(cd, kCd));
        QCOMPARE(rows(QDir(made).filePath(store::kBookFileName), kBook), rows(book, kBook));
        // The comparison above shows the copy equals its source; this pins what the source row
        // holds. The three inserted values come first, the empty text as "text:", then the five
        // columns left out as "null".
        QVERIFY(rows(cd, kCd).contains(QStringLiteral("text:Q1|text:a'b\"\nc|text:|null|null|null|null|null")));
        // Nothing else in the backup folder: the work folder is gone.
        QCOMPARE(subfolders(folder), QStringList{QFileInfo(made).fileName()});
        backup::checkBackup(made);
    }

    // The damage column is "remove", "garbage", "page N" or otherwise an SQL statement run on the
    // file. The message column is a fragment the error text must contain.
    void aFailureLeavesNoFolder_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("book file missing") << "remove" << store::kBookFileName << "找不到数据库文件";
        QTest::newRow("not a database") << "garbage" << store::kCdFileName << "不是 Borvik 的数据库文件";
        QTest::newRow("column renamed") << "ALTER TABLE 图书 RENAME COLUMN 借用人姓名 TO 姓名" << store::kBookFileName
                                        << "缺少列“借用人姓名”";
        QTest::newRow("table dropped") << "DROP TABLE 光盘管理" << store::kCdFileName << "中没有表“光盘管理”";
        // An inner page: the first page, and with it the tables and columns, still reads. The
        // check finds the table's page damaged, and cannot read the number index's at all.
        QTest::newRow("the table's page damaged") << "page 2" << store::kBookFileName << "没有通过完整性检查";
        QTest::newRow("an index page damaged") << "page 3" << store::kBookFileName << "没有通过完整性检查";
    }

    void aFailureLeavesNoFolder()
    {
        QFETCH(QString, damage);
        QFETCH(QString, file);
        QFETCH(QString, message);
        QTemporaryDir data;
        makeDatabases(data.path(), {QStringLiteral("--sample")});
        const QString path = QDir(data.path()).filePath(file);
        // For "page N" the offset is 4096 * (N - 1) + 8, so "page 2" overwrites 200 bytes from
        // 4104 and "page 3" from 8200. This counts on 4096-byte pages. The replacement is as long
        // as what it replaces, so the file keeps its size.
        if (damage == QLatin1String("remove"))
            QFile::remove(path);
        else if (damage == QLatin1String("garbage"))
            writeBytes(path, QByteArray(8192, 'x'));
        else if (damage.startsWith(QLatin1String("page ")))
            writeBytes(path, bytes(path).replace(4096 * (damage.mid(5).toInt() - 1) + 8, 200, QByteArray(200, '\xff')));
        else
            execute(path, damage);
        const QString folder = backup::defaultBackupFolder(data.path());
        try {
            backup::makeBackup(data.path(), folder);
            // Reached only if makeBackup returns without throwing.
            QFAIL("a backup was made");
        } catch (const store::Error& error) {
            QVERIFY2(error.description().contains(message), qPrintable(error.description()));
            // The error must name the source file that was harmed, not just the kind of damage.
            QVERIFY2(error.description().contains(path), qPrintable(error.description()));
        }
        // Holds whether the backup folder was never created or was left empty; a remaining work
        // folder, even a hidden one, would fail it.
        QCOMPARE(subfolders(folder), QStringList());
    }
};

BORVIK_TEST(MakeBackupCheck)
#include "makebackupcheck.moc"
