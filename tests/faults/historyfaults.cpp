// SPDX-License-Identifier: GPL-3.0-or-later
// The history at the desk: each of the six dialogs' saves writes its history with it (and a save
// that fails writes none: the fault runs find both files byte for byte as they were), and files
// made before get their history at the desk's first start, whole or not at all.

#include "faultdesk.h"
#include "store/paths.h"
#include "store/schema.h"
#include "store/sweep.h"
#include "store/tables.h"
#include "store/upgrade.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using namespace faults;

namespace {

const QString kC2Running = QStringLiteral("C2|M2|李四|137|∅|∅|0|∅|running");
const QString kB2Running = QStringLiteral("B2|M2|李四|137|∅|∅|0|∅|running");

// A file as the desk's tools made it before there was a history, with the records given.
void makeFileOfBefore(const QString& path, const store::TableDescriptor& table, const QString& records)
{
    QFile::remove(path);
    sqlite3* db = nullptr;
    const QByteArray sql = (table.createSql() + QStringLiteral(";") + store::indexSql(table) + records).toUtf8();
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK ||
        sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("cannot make %s", qPrintable(path));
    sqlite3_close(db);
}

// Both files as made before, a loan running in each (the CD one with an empty contact), due
// long after any day the tests run on, so that the sweep writes nothing.
void makeFilesOfBefore()
{
    makeFileOfBefore(store::cdDatabasePath(), store::cdTable(),
                     QStringLiteral("INSERT INTO 光盘管理 VALUES ('C1', '天鹅湖', NULL, NULL, NULL, NULL, NULL, NULL), "
                                    "('C2', '卡门', 'M2', '李四', '2026-12-01 00:00:00', '', '2099-12-30 00:00:00', "
                                    "NULL);"));
    makeFileOfBefore(store::bookDatabasePath(), store::bookTable(),
                     QStringLiteral("INSERT INTO 图书 VALUES ('B1', '红楼梦', 'M3', '王五', '2026-12-02 00:00:00', "
                                    "'2099-12-09 00:00:00', '否', '139');"));
}

const QStringList kFirstLoans{
    QStringLiteral("C2|M2|李四||2026-12-01 00:00:00|2099-12-30 00:00:00|0|∅|running"),
    QStringLiteral("B1|M3|王五|139|2026-12-02 00:00:00|2099-12-09 00:00:00|0|∅|running"),
};

} // namespace

class HistoryFaults : public QObject {
    Q_OBJECT

private slots:
    void dialogSaveWritesItsHistory_data()
    {
        QTest::addColumn<int>("saveRow");
        QTest::addColumn<QStringList>("history");
        const QStringList cds{kC2Running, QStringLiteral("added C1"), QStringLiteral("added C2"),
                              QStringLiteral("added C3")};
        const QStringList books{kB2Running, QStringLiteral("added B1"), QStringLiteral("added B2"),
                                QStringLiteral("added B3")};
        const auto with = [](QStringList lines, int at, const QString& line) {
            lines.insert(at, line);
            return lines;
        };
        const auto replaced = [](QStringList lines, const QString& line) {
            lines[0] = line;
            return lines;
        };
        QTest::newRow("CD lent")
            << int(Save::CdLend)
            << with(cds, 1, QStringLiteral("C1|M9|王五|139|2026-12-22 00:00:00|2026-12-29 00:00:00|0|∅|running"));
        QTest::newRow("CD returned") << int(Save::CdReturn)
                                     << replaced(cds, QStringLiteral("C2|M2|李四|137|∅|∅|0|∅|returned ∅"));
        QTest::newRow("CD added") << int(Save::CdAdd) << with(cds, 4, QStringLiteral("added C9"));
        QTest::newRow("CD deleted") << int(Save::CdDelete) << with(cds, 1, QStringLiteral("deleted C1"));
        QTest::newRow("book lent")
            << int(Save::BookLend)
            << with(books, 1, QStringLiteral("B1|M9|王五|139|2026-12-22 00:00:00|2026-12-29 00:00:00|0|∅|running"));
        QTest::newRow("book returned") << int(Save::BookReturn)
                                       << replaced(books, QStringLiteral("B2|M2|李四|137|∅|∅|0|∅|returned ∅"));
        QTest::newRow("book added") << int(Save::BookAdd) << with(books, 4, QStringLiteral("added B9"));
        QTest::newRow("book deleted") << int(Save::BookDelete) << with(books, 1, QStringLiteral("deleted B1"));
    }

    void dialogSaveWritesItsHistory()
    {
        QFETCH(int, saveRow);
        QFETCH(QStringList, history);
        const auto save = Save(saveRow);
        TestDesk desk;
        insertFixture(desk);
        auto main = desk.startMain();
        QWidget* dialog = press(*main, desk, save);
        QVERIFY(saved(desk, save));
        QCOMPARE(desk.history(inBookFile(save) ? desk.bookPath() : desk.cdPath()), history);
        // The other file is not touched.
        QCOMPARE(desk.history(inBookFile(save) ? desk.cdPath() : desk.bookPath()).size(), 4);
        dialog->close();
        deleteClosedWindows();
    }

    void deskStartGivesFilesMadeBeforeTheirHistory()
    {
        TestDesk desk;
        makeFilesOfBefore();
        auto main = desk.startMain();
        QVERIFY(desk.boxes().shown.isEmpty());
        QCOMPARE(desk.history(desk.cdPath()), QStringList{kFirstLoans[0]});
        QCOMPARE(desk.history(desk.bookPath()), QStringList{kFirstLoans[1]});
        // The desk's records as they were, and the history goes on with the next save.
        QCOMPARE(desk.cdRows().size(), 2);
        QWidget* dialog = press(*main, desk, Save::CdLend);
        QCOMPARE(desk.history(desk.cdPath()).size(), 2);
        dialog->close();
        deleteClosedWindows();
    }

    void killedFirstStartLeavesFilesAsTheyWereOrWithTheirHistory()
    {
        // The real program, killed just before each call that changes a file during its first
        // start on files made before: each file holds its history whole (and its loans) or is
        // still as it was, and the next start finishes the job.
        QTemporaryDir folder;
        store::setDataDirectory(folder.path());
        makeFilesOfBefore();
        const QString pristine = folder.filePath(QStringLiteral("pristine"));
        QVERIFY(QDir().mkpath(pristine));
        for (const auto* table : store::databaseTables())
            QVERIFY(QFile::copy(folder.filePath(table->fileName), QDir(pristine).filePath(table->fileName)));
        const auto start = [&](int killAt) {
            QProcess program;
            QProcessEnvironment environment =
                faultEnvironment({{QStringLiteral("BORVIK_KILL_AT"), QString::number(killAt)},
                                  {QStringLiteral("BORVIK_KILL_COUNT"), folder.filePath(QStringLiteral("count"))},
                                  {QStringLiteral("BORVIK_TEST_QUIT_WHEN_SHOWN"), QStringLiteral("1")},
                                  {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}});
            environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
            program.setProcessEnvironment(environment);
            program.start(QStringLiteral(BORVIK_BINARY), {QStringLiteral("--dir"), folder.path()});
            if (!program.waitForFinished(60000))
                qFatal("the desk did not quit");
            return program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
        };
        const auto restore = [&] {
            for (const auto* table : store::databaseTables()) {
                const QString path = folder.filePath(table->fileName);
                QFile::remove(path);
                QFile::remove(path + QStringLiteral("-journal"));
                QVERIFY(QFile::copy(QDir(pristine).filePath(table->fileName), path));
            }
        };
        QVERIFY(start(0));
        QFile count(folder.filePath(QStringLiteral("count")));
        QVERIFY(count.open(QIODevice::ReadOnly));
        const int steps = count.readAll().trimmed().toInt();
        QVERIFY(steps >= 4);

        TestDesk reader;
        QList<int> seen(3); // how often no file, one, both held their history after the kill
        for (int killAt = 1; killAt <= steps; ++killAt) {
            restore();
            QVERIFY(!start(killAt));
            int upgraded = 0;
            for (int i = 0; i < 2; ++i) {
                const auto* table = store::databaseTables()[size_t(i)];
                const QString path = folder.filePath(table->fileName);
                // As the next program finds it: a journal left behind played back first.
                const QString version =
                    reader.select(path, QStringLiteral("PRAGMA user_version")).value(0).value(0).toString();
                if (version == QString::number(store::currentSchemaVersion())) {
                    QCOMPARE(reader.history(path), QStringList{kFirstLoans[i]});
                    QVERIFY(store::hasSweepIndexes(*store::Connection::open(path), *table));
                    ++upgraded;
                } else {
                    QCOMPARE(version, QStringLiteral("0"));
                    QCOMPARE(reader.select(
                                 path, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name LIKE "
                                                      "'borvik%' OR name LIKE '%是否超时' OR name LIKE '%其他格式'")),
                             (QList<QVariantList>{{QStringLiteral("0")}}));
                }
                QCOMPARE(reader.select(path, QStringLiteral("PRAGMA integrity_check")),
                         (QList<QVariantList>{{QStringLiteral("ok")}}));
            }
            ++seen[upgraded];
            QVERIFY(start(-1));
            for (int i = 0; i < 2; ++i)
                QCOMPARE(reader.history(folder.filePath(store::databaseTables()[size_t(i)]->fileName)),
                         QStringList{kFirstLoans[i]});
        }
        // The last call of the start is the one that ends the book file's upgrade.
        QVERIFY2(seen[0] > 0 && seen[1] > 0,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(seen[0]).arg(seen[1]).arg(seen[2])));
        store::setDataDirectory(QString());
    }
};

BORVIK_TEST(HistoryFaults)
#include "historyfaults.moc"
