// SPDX-License-Identifier: GPL-3.0-or-later
// Faults met while the program runs: the file removed, read-only, locked by another program,
// the disk full, the disk failing to write or to sync. Each is caused for real; the operator must get one clear
// message, the dialog must stay open and usable, and the files must hold exactly what they held before.

#include "faultdesk.h"
#include "store/connection.h"
#include "store/paths.h"
#include "store/reasons.h"
#include "support/filefaults.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <cerrno>
#include <sqlite3.h>

using namespace faults;

namespace {

enum class Fault {
    Removed,       // the file deleted while the program runs
    ReadOnly,      // opened read-only (root ignores file permissions)
    ReadOnlyMount, // the application directory on a read-only mount
    Locked,        // another program holds BEGIN EXCLUSIVE
    PageLimit,     // SQLITE_FULL: the program's own connection may not grow the file
    DiskFull,      // SQLITE_FULL: a small tmpfs with no byte left
    // A failing disk (EIO), through the fault library linked into this program: the first write
    // into the file or its journal, or the first sync of either, fails, or every one from then on.
    WriteFailsOnce,
    WritesFail,
    SyncFailsOnce,
    SyncsFail,
};

bool failingDisk(Fault fault)
{
    return fault == Fault::WriteFailsOnce || fault == Fault::WritesFail || fault == Fault::SyncFailsOnce ||
           fault == Fault::SyncsFail;
}

// The failing disk's calls, on the file and its journal, from now on.
void armFailingDisk(Fault fault, const QString& path)
{
    const bool writes = fault == Fault::WriteFailsOnce || fault == Fault::WritesFail;
    const bool once = fault == Fault::WriteFailsOnce || fault == Fault::SyncFailsOnce;
    filefaults::arm(writes ? filefaults::Write : filefaults::FileSync, QFile::encodeName(path).toStdString() + "*", 1,
                    once, EIO);
}

QString keyword(Fault fault)
{
    switch (fault) {
    case Fault::Removed:
        return QStringLiteral("找不到");
    case Fault::ReadOnly:
    case Fault::ReadOnlyMount:
        return QStringLiteral("只读");
    case Fault::Locked:
        return QStringLiteral("锁定");
    case Fault::PageLimit:
    case Fault::DiskFull:
        return QStringLiteral("磁盘已满");
    case Fault::WriteFailsOnce:
    case Fault::WritesFail:
    case Fault::SyncFailsOnce:
    case Fault::SyncsFail:
        return store::systemErrorText(EIO);
    }
    return QString();
}

bool needsMount(Fault fault)
{
    return fault == Fault::ReadOnlyMount || fault == Fault::DiskFull;
}

// The application directory moved onto a mount, as the fault asks; empty why when not needed.
std::unique_ptr<Mount> mountFor(Fault fault, const TestDesk& desk, QString* why)
{
    if (fault == Fault::ReadOnlyMount) {
        auto mount = Mount::readOnlyView(desk.directory(), desk.directory() + QStringLiteral("/view"), why);
        if (mount)
            store::setDataDirectory(mount->folder());
        return mount;
    }
    if (fault == Fault::DiskFull) {
        auto mount = Mount::tmpfs(desk.directory() + QStringLiteral("/disk"), 1 << 20, why);
        if (!mount)
            return nullptr;
        const QString cd = desk.cdPath();
        const QString book = desk.bookPath();
        store::setDataDirectory(mount->folder());
        if (!QFile::copy(cd, desk.cdPath()) || !QFile::copy(book, desk.bookPath()))
            qFatal("cannot copy the files onto the tmpfs");
        return mount;
    }
    return nullptr;
}

void setPageLimit(const QString& path, qint64 pages)
{
    // The program's own connection to the file: the registry hands out the one it uses.
    const auto connection = store::Connection::open(path);
    const QByteArray sql = "PRAGMA max_page_count = " + QByteArray::number(pages);
    if (sqlite3_exec(connection->handle(), sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("cannot limit the pages of %s", qPrintable(path));
}

// A contact long enough that saving it must grow the file by several pages.
const QString kLongContact = QString(20000, QLatin1Char('7'));

} // namespace

class SaveFaults : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { store::Connection::setReadOnly(false); }

    void saveMeetsFault_data()
    {
        QTest::addColumn<int>("faultRow");
        QTest::addColumn<int>("saveRow");
        const Save all[] = {Save::CdLend,   Save::CdReturn,   Save::CdAdd,   Save::CdDelete,
                            Save::BookLend, Save::BookReturn, Save::BookAdd, Save::BookDelete};
        for (Save save : all)
            QTest::addRow("file removed, %s", saveName(save)) << int(Fault::Removed) << int(save);
        for (Save save : all)
            QTest::addRow("read-only, %s", saveName(save)) << int(Fault::ReadOnly) << int(save);
        for (Save save : {Save::CdAdd, Save::BookLend})
            QTest::addRow("read-only mount, %s", saveName(save)) << int(Fault::ReadOnlyMount) << int(save);
        // Slow: each waits out the busy timeout.
        for (Save save : {Save::CdReturn, Save::BookReturn})
            QTest::addRow("locked, %s", saveName(save)) << int(Fault::Locked) << int(save);
        for (Save save : {Save::CdLend, Save::BookLend}) {
            QTest::addRow("page limit, %s", saveName(save)) << int(Fault::PageLimit) << int(save);
            QTest::addRow("disk full, %s", saveName(save)) << int(Fault::DiskFull) << int(save);
        }
        for (Save save : all) {
            QTest::addRow("a write fails once, %s", saveName(save)) << int(Fault::WriteFailsOnce) << int(save);
            QTest::addRow("writes fail, %s", saveName(save)) << int(Fault::WritesFail) << int(save);
            QTest::addRow("a sync fails once, %s", saveName(save)) << int(Fault::SyncFailsOnce) << int(save);
            QTest::addRow("syncs fail, %s", saveName(save)) << int(Fault::SyncsFail) << int(save);
        }
    }

    void saveMeetsFault()
    {
        QFETCH(int, faultRow);
        QFETCH(int, saveRow);
        const auto fault = Fault(faultRow);
        const auto save = Save(saveRow);

        TestDesk desk;
        insertFixture(desk);
        QString why;
        const std::unique_ptr<Mount> mount = mountFor(fault, desk, &why);
        if (needsMount(fault) && !mount)
            QSKIP(qPrintable(why));
        if (fault == Fault::ReadOnly)
            store::Connection::setReadOnly(true);
        auto main = desk.startMain();
        QVERIFY(desk.boxes().shown.isEmpty());

        const QString path = inBookFile(save) ? desk.bookPath() : desk.cdPath();
        const Files before = Files::read(desk);
        const QList<QVariantList> rowsBefore = inBookFile(save) ? desk.bookRows() : desk.cdRows();
        QPointer<QWidget> dialog = open(*main, save);
        QVERIFY(desk.boxes().shown.isEmpty());

        // The fault, caused just before the press or, for the lock, while its question is up
        // (after the lookup, so that the save itself meets the lock).
        std::unique_ptr<ExclusiveLock> lock;
        QElapsedTimer sinceLocked;
        QString filler;
        QString contact = QStringLiteral("139");
        switch (fault) {
        case Fault::Removed:
            QVERIFY(QFile::remove(path));
            break;
        case Fault::Locked:
            desk.boxes().onShow = [&](const ShownBox& shown) {
                if (!lock && shown.buttons != platform::Buttons::Ok) {
                    lock = std::make_unique<ExclusiveLock>(path);
                    sinceLocked.start();
                }
            };
            break;
        case Fault::PageLimit:
            setPageLimit(path, 1);
            contact = kLongContact;
            break;
        case Fault::DiskFull:
            filler = fillUp(mount->folder());
            break;
        case Fault::WriteFailsOnce:
        case Fault::WritesFail:
        case Fault::SyncFailsOnce:
        case Fault::SyncsFail:
            armFailingDisk(fault, path);
            break;
        case Fault::ReadOnly:
        case Fault::ReadOnlyMount:
            break;
        }
        const auto healed = qScopeGuard([] { filefaults::disarm(); });

        press(*main, desk, save, contact);
        const qint64 waited = sinceLocked.isValid() ? sinceLocked.elapsed() : 0;
        desk.boxes().onShow = {};
        if (failingDisk(fault)) {
            QVERIFY2(filefaults::chosen() > 0, "the save met no failing call");
            filefaults::disarm();
        }

        // One report, naming the file and the fault; nothing else but the question.
        QList<ShownBox> reports;
        for (const ShownBox& shown : desk.boxes().shown) {
            if (shown.buttons == platform::Buttons::Ok)
                reports << shown;
        }
        QCOMPARE(reports.size(), 1);
        const ShownBox& report = reports.first();
        QVERIFY2(isReportOf(save, report), qPrintable(report.text));
        QVERIFY2(report.text.contains(path), qPrintable(report.text));
        QVERIFY2(report.text.contains(keyword(fault)), qPrintable(report.text));
        if (fault == Fault::Locked)
            QVERIFY2(waited >= 2900, qPrintable(QStringLiteral("reported after %1 ms").arg(waited)));

        // The dialog stays open, the main window waits for it, and the boxes are as promised.
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(!main->isEnabled());
        QVERIFY(boxesAfterFailure(save, dialog));

        // Nothing written, nothing made. A disk that failed as the engine put a save back may
        // leave its journal: the file, read through a connection of the test's own, holds the
        // whole save or none of it.
        lock.reset();
        if (failingDisk(fault)) {
            QCOMPARE(desk.select(path, QStringLiteral("PRAGMA integrity_check")),
                     QList<QVariantList>{{QStringLiteral("ok")}});
            const QList<QVariantList> rowsNow = inBookFile(save) ? desk.bookRows() : desk.cdRows();
            QVERIFY2(rowsNow == rowsBefore || saved(desk, save), qPrintable(storedRows(rowsNow).join(u'\n')));
        } else if (fault == Fault::Removed) {
            QVERIFY(!QFile::exists(path));
            QVERIFY(inBookFile(save) ? fileBytes(desk.cdPath()) == before.cd
                                     : fileBytes(desk.bookPath()) == before.book);
        } else {
            QVERIFY(Files::read(desk) == before);
        }
        if (!failingDisk(fault))
            QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));

        // Usable: once the fault is gone the same dialog saves; a fault that stays is reported again.
        desk.boxes().clear();
        switch (fault) {
        case Fault::Removed:
            QVERIFY(writeBytes(path, inBookFile(save) ? before.book : before.cd));
            break;
        case Fault::PageLimit:
            setPageLimit(path, 1 << 30);
            break;
        case Fault::DiskFull:
            QVERIFY(QFile::remove(filler));
            break;
        case Fault::Locked:
        case Fault::ReadOnly:
        case Fault::ReadOnlyMount:
        case Fault::WriteFailsOnce:
        case Fault::WritesFail:
        case Fault::SyncFailsOnce:
        case Fault::SyncsFail:
            break;
        }
        press(*main, desk, save, contact);
        QVERIFY(dialog && dialog->isVisible());
        if (fault == Fault::ReadOnly || fault == Fault::ReadOnlyMount) {
            QCOMPARE(desk.boxes().shown.last().text, report.text);
            QVERIFY(Files::read(desk) == before);
        } else {
            for (const ShownBox& shown : desk.boxes().shown)
                QVERIFY2(!shown.text.contains(path), qPrintable(shown.text));
            QVERIFY2(
                saved(desk, save),
                qPrintable(storedRows(inBookFile(save) ? desk.bookRows() : desk.cdRows()).join(QLatin1Char('\n'))));
        }
        dialog->close();
        deleteClosedWindows();
        QVERIFY(main->isEnabled());
    }

    void fileReplacedWhileAsking()
    {
        // The file is swapped for another copy while the return question is up: the record
        // looked up belongs to the file that went, so nothing is written to the new one.
        TestDesk desk;
        insertFixture(desk);
        auto main = desk.startMain();
        QPointer<QWidget> dialog = open(*main, Save::CdReturn);
        const QString path = desk.cdPath();
        // The same CDs in another order (C2, C3, C1): C2's row id there is C1's here.
        QList<QVariantList> rows = desk.cdRows();
        rows.move(0, rows.size() - 1);
        const QString copy = desk.directory() + QStringLiteral("/copy.mdb");
        QVERIFY(QFile::copy(path, copy));
        desk.exec(copy, QStringLiteral("DELETE FROM 光盘管理"));
        for (const QVariantList& row : std::as_const(rows)) {
            QStringList values;
            for (const QVariant& value : row)
                values << (value.isValid() ? QStringLiteral("'%1'").arg(value.toString()) : QStringLiteral("NULL"));
            desk.exec(copy, QStringLiteral("INSERT INTO 光盘管理 VALUES (%1)").arg(values.join(u',')));
        }
        desk.boxes().onShow = [&](const ShownBox& shown) {
            if (shown.buttons == platform::Buttons::YesNo)
                QVERIFY(QFile::remove(path) && QFile::rename(copy, path));
        };
        press(*main, desk, Save::CdReturn);
        desk.boxes().onShow = {};
        const QByteArray replaced = fileBytes(path);

        QCOMPARE(desk.boxes().shown.size(), 2);
        const ShownBox& report = desk.boxes().shown.last();
        QVERIFY2(isReportOf(Save::CdReturn, report) && report.text.contains(path) &&
                     report.text.contains(QStringLiteral("换掉")),
                 qPrintable(report.text));
        QVERIFY(dialog && dialog->isVisible());

        // The next press reads the file now there, and saves into it.
        desk.boxes().clear();
        press(*main, desk, Save::CdReturn);
        QCOMPARE(desk.boxes().shown.size(), 1);
        QVERIFY(fileBytes(path) != replaced);
        QVERIFY(saved(desk, Save::CdReturn));
        QCOMPARE(desk.cdRows().size(), rows.size());
        dialog->close();
    }
};

BORVIK_TEST(SaveFaults)
#include "savefaults.moc"
