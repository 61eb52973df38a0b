// SPDX-License-Identifier: GPL-3.0-or-later
// The overdue sweep of every start-up, the overdue CD list and the overdue book box.

#include "backup/backup.h"
#include "main/boundgrid.h"
#include "main/mainfrm.h"
#include "platform/messageboxes.h"
#include "store/connection.h"
#include "store/datacontrol.h"
#include "store/dates.h"
#include "store/error.h"
#include "store/query.h"
#include "store/sweep.h"
#include "store/tables.h"
#include "store/upgrade.h"
#include "support/testdesk.h"
#include "ui_mainfrm.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <optional>
#include <sqlite3.h>

namespace {

// The day on which the desk's clock stands in these tests. Due dates are mostly given as offsets
// from it.
const QDate kToday(2026, 12, 22);
// Half past nine, so that a book due today at 08:00 is already past by the clock. It must still
// not count as overdue, because whole days are compared.
const QDateTime kNow(kToday, QTime(9, 30));

// dayAt(-1, 12) is 2026-12-21 12:00; a negative count goes back from kToday.
QDateTime dayAt(int days, int hour)
{
    return QDateTime(kToday.addDays(days), QTime(hour, 0));
}

// The values follow the CD table's column order, with the due date at index 6 and the flag at 7. A
// null QVariant is stored as Null. The borrower's fields stay filled even when due is null, so
// such a row differs from a truly returned CD.
QVariantList cdRow(const QString& number, const QVariant& due, const QVariant& flag,
                   const QString& borrower = QStringLiteral("王小明"))
{
    return {number,
            QStringLiteral("光盘") + number,
            QStringLiteral("M01"),
            borrower,
            dayAt(-30, 0),
            QStringLiteral("13800000000"),
            due,
            flag};
}

// The book table has another order than the CD table: due date and flag come before the borrower's
// contact, not after it. Swapping the two helpers would put values in the wrong columns.
QVariantList bookRow(const QString& number, const QVariant& due, const QVariant& flag,
                     const QString& borrower = QStringLiteral("王小明"))
{
    return {
        number, QStringLiteral("图书") + number, QStringLiteral("M01"), borrower, dayAt(-30, 0), due,
        flag,   QStringLiteral("13800000000"),
    };
}

// A row as the test desk reads it back: dates as stored text.
QVariantList stored(QVariantList row)
{
    for (QVariant& value : row) {
        // Only QDateTime values are turned into stored text. A due date given as a string passes
        // through untouched, so the tests expect such a string back letter for letter.
        if (value.typeId() == QMetaType::QDateTime)
            value = TestDesk::storedDate(value.toDateTime());
    }
    return row;
}

QStringList comboEntries(const QComboBox* combo)
{
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    return entries;
}

// Used to compare whole files before and after a start. A file that cannot be read ends the run
// through qFatal, because QVERIFY can only return from a void function.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// The start-up is expected to fail: its error.
std::optional<store::Error> failedStart(TestDesk& desk)
{
    // Only store::Error is caught; another exception would go on to the test itself. An empty
    // result means the start succeeded, so callers check it before they look inside.
    try {
        desk.startMain();
    } catch (const store::Error& error) {
        return error;
    }
    return std::nullopt;
}

// The sweep's indexes gone from both files, as from files made before there were any: the
// passes read every record.
void dropSweepIndexes(TestDesk& desk)
{
    for (const store::TableDescriptor* table : store::databaseTables()) {
        // Each table is matched to its file by the descriptor's file name, since CDs and books
        // live in separate databases.
        const QString path = table->fileName == store::cdTable().fileName ? desk.cdPath() : desk.bookPath();
        // Both index names begin with the table's name, so one pattern serves both tables.
        desk.exec(path,
                  QStringLiteral("DROP INDEX \"%1_是否超时\"; DROP INDEX \"%1_归还日期_其他格式\"").arg(table->name));
        // A failed check here returns only from this helper. The test is marked as failed, but the
        // caller runs on.
        const auto connection = store::Connection::open(path);
        QVERIFY(!store::hasSweepIndexes(*connection, *table));
    }
}

// A second program's connection holding the file's write lock until it goes.
struct ForeignLock {
    sqlite3* db = nullptr;
    explicit ForeignLock(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the
        // first write. Other connections can still read the file, so start-up gets as far as its
        // first save.
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("cannot lock %s", qPrintable(path));
    }
    ~ForeignLock()
    {
        // Nothing was written under the lock, so the rollback only releases it.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
};

} // namespace

// The tests fill a desk, call startMain(), which runs the sweep, and then compare the files and
// the two overdue views: MSFlexGrid2 for CDs and Combo1 for books. Failing starts are caught by
// failedStart() and judged by the error and by the file's bytes.
class OverdueSweepTest : public QObject {
    Q_OBJECT

private slots:
    void cdFlag_data();
    void cdFlag();
    void bookFlag_data();
    void bookFlag();
    void viewsAfterStart();
    void overdueListKeepsWhatStartUpFound();
    void viewsKeepWhatTheSweepFoundThroughTheDeskAndARestore();
    void shellWritesAreSweptRight();
    void fileOfTheVersionBeforeGetsTheIndexesOnce();
    void passOverManyPagesFlagsEveryRecord();
    void nextStartWritesNothing();
    void emptyTables();
    void choosingShowsBorrowerReadAfresh_data();
    void choosingShowsBorrowerReadAfresh();
    void choosingByMouse();
    void choiceStoreFailureKeepsWindowUsable();
    void failedPassLeavesFileUntouched_data();
    void failedPassLeavesFileUntouched();
    void failedPassNamesTheFirstRecordToFlag_data();
    void failedPassNamesTheFirstRecordToFlag();
    void lockedFileEndsStartUp();
    void fullDiskRollsBackThePass();
};

// The rule for CDs goes one way: a due day before today sets the flag to yes, and in other cases
// the flag stays as it is. A CD flagged yes but due in five days therefore stays yes, unlike a
// book.
void OverdueSweepTest::cdFlag_data()
{
    QTest::addColumn<bool>("indexes");
    QTest::addColumn<QVariant>("due");
    QTest::addColumn<QVariant>("flagBefore");
    QTest::addColumn<QVariant>("flagAfter");

    const QVariant null;
    const QVariant yes = store::kOverdueYes;
    const QVariant no = store::kOverdueNo;
    // Each case on a file with the sweep's indexes, and on one without them (read whole).
    const auto add = [](const char* name, const QVariant& due, const QVariant& before, const QVariant& after) {
        for (const bool indexes : {true, false})
            QTest::addRow("%s, %s", name, indexes ? "indexed" : "read whole") << indexes << due << before << after;
    };
    // Noon yesterday is 21.5 hours before the clock's 09:30 and 23:00 only 10.5, yet both are
    // overdue. The calendar day decides, not a span of 24 hours.
    add("due yesterday at 12:00", dayAt(-1, 12), null, yes);
    add("due yesterday at 23:00", dayAt(-1, 23), null, yes);
    add("due years ago", QDateTime(QDate(1999, 1, 1), QTime(0, 0)), null, yes);
    add("due in the year 100", QStringLiteral("0100-01-01 00:00:00"), null, yes);
    // The boundary: midnight today lies before 09:30, but the day is not over, so the flag stays
    // Null.
    add("due today at midnight", dayAt(0, 0), null, null);
    add("due today at 12:00", dayAt(0, 12), null, null);
    add("due tomorrow", dayAt(1, 0), null, null);
    add("returned: due Null", null, null, null);
    add("already overdue, due in the future", dayAt(5, 0), yes, yes);
    add("already overdue, due yesterday", dayAt(-1, 0), yes, yes);
    // Flags only a hand can write: a CD keeps what it has unless it is overdue.
    add("flagged no, due yesterday", dayAt(-1, 0), no, yes);
    add("flagged no, due tomorrow", dayAt(1, 0), no, no);
    add("flagged empty, due yesterday", dayAt(-1, 0), QStringLiteral(""), yes);
    add("flagged other, due tomorrow", dayAt(1, 0), QStringLiteral("x"), QStringLiteral("x"));
    add("flagged other, due yesterday", dayAt(-1, 0), QStringLiteral("x"), yes);
    // Without a due date there is nothing to judge, and a flag already there is kept.
    add("flagged yes, no due date", null, yes, yes);
    add("stored date without a time, yesterday", QStringLiteral("2026-12-21"), null, yes);
    add("stored date without a time, today", QStringLiteral("2026-12-22"), null, null);
    // Written with the sqlite3 shell in the form the program shows, or in another it reads: read
    // as a typed date is, though as text it sorts elsewhere.
    add("shown form, yesterday", QStringLiteral("2026/12/21"), null, yes);
    // In text order a slash comes after a hyphen, so 2026/12/21 sorts behind 2026-12-22 although
    // it is the day before. Comparing the stored text alone would miss it.
    add("shown form, today at 18:00", QStringLiteral("2026/12/22 18:00"), null, null);
    add("ISO form with T, yesterday", QStringLiteral("2026-12-21T08:00:00"), null, yes);
    // A space sorts before the digits, so as text even a date of tomorrow with a leading space
    // would stand before today.
    add("stored form after a space, yesterday", QStringLiteral(" 2026-12-21 08:00:00"), null, yes);
    add("stored form after a space, tomorrow, flagged yes", QStringLiteral(" 2026-12-23 08:00:00"), yes, yes);
}

void OverdueSweepTest::cdFlag()
{
    QFETCH(bool, indexes);
    QFETCH(QVariant, due);
    QFETCH(QVariant, flagBefore);
    QFETCH(QVariant, flagAfter);

    TestDesk desk(kNow);
    // The indexes go before the record is written, so the start meets a file that never had
    // entries for it.
    if (!indexes)
        dropSweepIndexes(desk);
    const QVariantList row = cdRow(QStringLiteral("C1"), due, flagBefore);
    desk.insertCd(row);
    // Another record whose flag holds, before and after it.
    desk.insertCd(cdRow(QStringLiteral("C0"), dayAt(-9, 0), store::kOverdueYes));
    const auto window = desk.startMain();

    // The whole row is compared with only the flag replaced, which also shows that the sweep left
    // the other fields alone.
    QVariantList expected = stored(row);
    expected[store::cd::Overdue] = flagAfter;
    // C1 was inserted first, so it is the first row although C0 has the lower number. Rows come
    // back in table order.
    QCOMPARE(desk.cdRows().first(), expected);
    QCOMPARE(desk.cdRows().last().at(store::cd::Overdue), QVariant(store::kOverdueYes));

    const BoundGrid* grid = window->ui().MSFlexGrid2;
    // The CD list goes by the flag alone: a CD flagged yes with no due date is listed too.
    const bool listed = flagAfter == QVariant(store::kOverdueYes);
    // Three rows are the header, C1 and C0; if C1 is not listed, the header and C0 remain.
    QCOMPARE(grid->rows(), listed ? 3 : 2);
    if (listed)
        QCOMPARE(grid->textMatrix(1, 0), QStringLiteral("C1"));
    QCOMPARE(grid->textMatrix(listed ? 2 : 1, 0), QStringLiteral("C0"));
    QVERIFY(desk.boxes().shown.isEmpty());
}

// Books are judged anew at each start: a due day before today gives yes, today or later gives no,
// and only a book without a due date keeps its flag. Yes with a due date five days ahead thus
// turns into no, where a CD would keep it.
void OverdueSweepTest::bookFlag_data()
{
    QTest::addColumn<bool>("indexes");
    QTest::addColumn<QVariant>("due");
    QTest::addColumn<QVariant>("flagBefore");
    QTest::addColumn<QVariant>("flagAfter");

    const QVariant null;
    const QVariant yes = store::kOverdueYes;
    const QVariant no = store::kOverdueNo;
    const auto add = [](const char* name, const QVariant& due, const QVariant& before, const QVariant& after) {
        for (const bool indexes : {true, false})
            QTest::addRow("%s, %s", name, indexes ? "indexed" : "read whole") << indexes << due << before << after;
    };
    add("due yesterday at 12:00", dayAt(-1, 12), null, yes);
    add("due today at midnight", dayAt(0, 0), null, no);
    add("due today at 12:00", dayAt(0, 12), null, no);
    add("due tomorrow", dayAt(1, 0), null, no);
    // A Null due date leaves a Null flag Null; it does not become no.
    add("returned: due Null", null, null, null);
    add("already overdue, due in the future", dayAt(5, 0), yes, no);
    add("already overdue, due yesterday", dayAt(-1, 0), yes, yes);
    add("not overdue before, due yesterday", dayAt(-1, 0), no, yes);
    add("not overdue before, due tomorrow", dayAt(1, 0), no, no);
    add("flagged empty, due tomorrow", dayAt(1, 0), QStringLiteral(""), no);
    add("flagged other, due yesterday", dayAt(-1, 0), QStringLiteral("x"), yes);
    // The flag stays yes, but the book is not offered in Combo1, as the check on due.isValid() in
    // bookFlag() expects.
    add("flagged yes, no due date", null, yes, yes);
    add("flagged no, no due date", null, no, no);
    add("due in the year 100", QStringLiteral("0100-01-01 00:00:00"), no, yes);
    add("stored date without a time, yesterday", QStringLiteral("2026-12-21"), null, yes);
    add("stored date without a time, today, flagged yes", QStringLiteral("2026-12-22"), yes, no);
    add("shown form, yesterday at 18:00", QStringLiteral("2026/12/21 18:00"), null, yes);
    add("shown form, yesterday, flagged no", QStringLiteral("2026/12/21"), no, yes);
    // Spaces on both sides of the date do not keep it from being read as today.
    add("shown form, today", QStringLiteral(" 2026/12/22 "), null, no);
    add("shown form, tomorrow, flagged yes", QStringLiteral("2026/12/23"), yes, no);
    add("ISO form with T, tomorrow, flagged yes", QStringLiteral("2026-12-23T00:00:00"), yes, no);
}

void OverdueSweepTest::bookFlag()
{
    QFETCH(bool, indexes);
    QFETCH(QVariant, due);
    QFETCH(QVariant, flagBefore);
    QFETCH(QVariant, flagAfter);

    TestDesk desk(kNow);
    if (!indexes)
        dropSweepIndexes(desk);
    const QVariantList row = bookRow(QStringLiteral("B1"), due, flagBefore);
    desk.insertBook(row);
    desk.insertBook(bookRow(QStringLiteral("B0"), dayAt(-9, 0), store::kOverdueYes));
    const auto window = desk.startMain();

    // Only the flag may differ from what was inserted; borrower, dates and contact must come back
    // as written.
    QVariantList expected = stored(row);
    expected[store::book::Overdue] = flagAfter;
    QCOMPARE(desk.bookRows().first(), expected);
    QCOMPARE(desk.bookRows().last().at(store::book::Overdue), QVariant(store::kOverdueYes));

    const QComboBox* combo = window->ui().Combo1;
    // Combo1 holds what the book pass itself found overdue, so a yes without a due date does not
    // count. In cdFlag() the flag alone is enough.
    const bool listed = flagAfter == QVariant(store::kOverdueYes) && due.isValid();
    QCOMPARE(comboEntries(combo),
             listed ? (QStringList{QStringLiteral("B1"), QStringLiteral("B0")}) : QStringList{QStringLiteral("B0")});
    QVERIFY(desk.boxes().shown.isEmpty());
}

void OverdueSweepTest::viewsAfterStart()
{
    TestDesk desk(kNow);
    desk.insertCd(cdRow(QStringLiteral("C1"), dayAt(3, 0), {}));
    desk.insertCd(cdRow(QStringLiteral("C2"), dayAt(-2, 18), {}, QStringLiteral("李四")));
    desk.insertCd(QStringLiteral("C3"), QStringLiteral("未借出"));
    // Due nine days from now but flagged already: the CD pass does not take the flag back, so C4
    // is listed.
    desk.insertCd(cdRow(QStringLiteral("C4"), dayAt(9, 0), store::kOverdueYes));
    desk.insertBook(bookRow(QStringLiteral("B9"), dayAt(-4, 0), {}));
    // Due at 08:00 today, an hour and a half before the clock, and flagged yes. The book pass must
    // turn this back to no.
    desk.insertBook(bookRow(QStringLiteral("B1"), dayAt(0, 8), store::kOverdueYes));
    desk.insertBook(QStringLiteral("B5"), QStringLiteral("未借出"));
    desk.insertBook(bookRow(QStringLiteral("B3"), dayAt(-1, 12), {}));
    // Flagged by hand, with no due date: the passes leave them alone; the CD list shows the
    // flag, Combo1 lists only what the book pass found overdue.
    desk.insertCd(cdRow(QStringLiteral("C5"), {}, store::kOverdueYes));
    desk.insertBook(bookRow(QStringLiteral("B4"), {}, store::kOverdueYes));
    const auto window = desk.startMain();
    Ui::mainfrm& ui = window->ui();

    // The overdue CD list: every column of every overdue CD, in table order, no leading column.
    const BoundGrid* grid = ui.MSFlexGrid2;
    QCOMPARE(grid->fixedCols(), 0);
    QCOMPARE(grid->cols(), 8);
    // The header plus C2, C4 and C5. C1 is due later and C3 was never lent.
    QCOMPARE(grid->rows(), 4);
    QCOMPARE(grid->textMatrix(3, 0), QStringLiteral("C5"));
    // With no leading column, a grid column has the same index as the table column, so the headers
    // can be compared one to one.
    for (int col = 0; col < 8; ++col)
        QCOMPARE(grid->textMatrix(0, col), store::cdTable().columns[col]);
    QCOMPARE(grid->textMatrix(1, 0), QStringLiteral("C2"));
    QCOMPARE(grid->textMatrix(1, 3), QStringLiteral("李四"));
    QCOMPARE(grid->textMatrix(1, 6), store::displayText(dayAt(-2, 18)));
    QCOMPARE(grid->textMatrix(1, 7), store::kOverdueYes);
    QCOMPARE(grid->textMatrix(2, 0), QStringLiteral("C4"));
    QCOMPARE(grid->viewport()->palette().color(QPalette::Base), QColor(0xE0, 0xE0, 0xE0));

    // The overdue book box: choose only, the numbers in the order met, nothing chosen yet.
    const QComboBox* combo = ui.Combo1;
    QVERIFY(!combo->isEditable());
    // B9 comes before B3 because it was inserted first; the box is not sorted. B1 has gone back to
    // no and B4 has no due date, so neither appears.
    QCOMPARE(comboEntries(combo), (QStringList{QStringLiteral("B9"), QStringLiteral("B3")}));
    QCOMPARE(combo->currentIndex(), -1);
    QVERIFY(ui.Text17->text().isEmpty());

    // The lists open after the sweep and show the flags it left.
    QCOMPARE(ui.MSFlexGrid1->textMatrix(2, 1), QStringLiteral("C2"));
    // The leading column of MSFlexGrid1 moves the flag from index 7 to 8.
    QCOMPARE(ui.MSFlexGrid1->textMatrix(2, 8), store::kOverdueYes);
    // C1 is not overdue, and its flag remains Null, shown as empty text; a book in the same state
    // would show no.
    QCOMPARE(ui.MSFlexGrid1->textMatrix(1, 8), QString());
    QCOMPARE(ui.MSFlexGrid3->textMatrix(2, 1), QStringLiteral("B1"));
    QCOMPARE(ui.MSFlexGrid3->textMatrix(2, 7), store::kOverdueNo);
    // Row 4 is B3, since the books stand in the order B9, B1, B5, B3, B4.
    QCOMPARE(ui.MSFlexGrid3->textMatrix(4, 7), store::kOverdueYes);
    QVERIFY(desk.boxes().shown.isEmpty());
}

void OverdueSweepTest::overdueListKeepsWhatStartUpFound()
{
    TestDesk desk(kNow);
    // More overdue CDs than the list has room for: the rows further down count as well.
    for (int i = 1; i <= 40; ++i)
        desk.insertCd(cdRow(QStringLiteral("C%1").arg(i), dayAt(-2, 0), {}, QStringLiteral("借者%1").arg(i)));
    desk.insertCd(cdRow(QStringLiteral("C41"), dayAt(3, 0), {}));
    const auto window = desk.startMain();
    const BoundGrid* grid = window->ui().MSFlexGrid2;
    // Forty overdue CDs and the header; C41 is due in three days and left out.
    QCOMPARE(grid->rows(), 41);

    // Saves after start-up through a data control of this program, as the dialogs make them:
    // C2 returned, C39 deleted, C41 flagged by hand.
    store::DataControl control(QStringLiteral("Data1"));
    control.setDatabaseName(desk.cdPath());
    // The control works on the record its query finds, so the source is set first and refresh()
    // then runs the query, before edit() or deleteCurrent().
    const auto open = [&](const QString& number) {
        control.setRecordSource(store::Query::oneCd(number));
        control.refresh();
    };
    open(QStringLiteral("C2"));
    control.edit();
    // Clears every column from the member number to the flag, as a return does. The loop relies on
    // those column constants following each other without a gap.
    for (int column = store::cd::MemberNumber; column <= store::cd::Overdue; ++column)
        control.setField(column, QVariant());
    control.update();
    open(QStringLiteral("C39"));
    control.deleteCurrent();
    open(QStringLiteral("C41"));
    control.edit();
    control.setField(store::cd::Overdue, store::kOverdueYes);
    control.update();

    // None of the three saves may show here. C2 keeps its borrower, C39 keeps its row and C41 does
    // not join, so the count stays at 41.
    QCOMPARE(grid->rows(), 41);
    QCOMPARE(grid->textMatrix(2, 0), QStringLiteral("C2"));
    QCOMPARE(grid->textMatrix(2, 3), QStringLiteral("借者2"));
    QCOMPARE(grid->textMatrix(2, 7), store::kOverdueYes);
    QCOMPARE(grid->textMatrix(39, 0), QStringLiteral("C39"));
    QCOMPARE(grid->textMatrix(39, 3), QStringLiteral("借者39"));
    // C40 is still in row 40, so the deleted C39 above it did not move the rows up.
    QCOMPARE(grid->textMatrix(40, 0), QStringLiteral("C40"));
    // The model counts records only, while rows() adds the header, hence 40 against 41.
    QCOMPARE(grid->model()->rowCount(), 40);
}

namespace {

// Every cell of a grid, the header row first, one line per row.
QStringList gridCells(const BoundGrid* grid)
{
    // Cells are joined with a bar, so a row can be recognised by its start, as in C1 followed by a
    // bar.
    QStringList rows;
    for (int row = 0; row < grid->rows(); ++row) {
        QStringList cells;
        for (int col = 0; col < grid->cols(); ++col)
            cells << grid->textMatrix(row, col);
        rows << cells.join(u'|');
    }
    return rows;
}

// Opens a dialog by its button on the main window, as the operator does.
template <typename Dialog> Dialog* openByButton(mainfrm& window, QPushButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
    // The cast gives null if no dialog opened or if it is of another class. Asking for QWidget
    // accepts whichever dialog the button opens.
    auto* dialog = qobject_cast<Dialog*>(window.openDialog());
    if (!dialog)
        qFatal("the button opened no dialog of the kind expected");
    return dialog;
}

// Posted deferred deletions are carried out at once, without waiting for the event loop, so a
// closed dialog does not linger into the next step. The pointer must not be used after this call.
void closeDialog(QWidget* dialog)
{
    dialog->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Finds a control by object name and type. A wrong name ends the run with a message, so callers
// can use the result without testing it for null.
template <typename T> T* child(QWidget* window, const char* name)
{
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

void typeInto(QWidget* window, const char* box, const QString& text)
{
    typeText(child<QLineEdit>(window, box), text);
}

// Looked up as QAbstractButton, so the same helper clicks push buttons and option buttons.
void click(QWidget* window, const char* name)
{
    QTest::mouseClick(child<QAbstractButton>(window, name), Qt::LeftButton);
}

} // namespace

// Start-up fills the overdue views once. This test then changes the tables through the dialogs and
// swaps the files underneath, and compares the views each time with the copies taken right after
// the start.
void OverdueSweepTest::viewsKeepWhatTheSweepFoundThroughTheDeskAndARestore()
{
    TestDesk desk(kNow);
    // A backup of older files: other records in the same places.
    for (int i = 1; i <= 2; ++i) {
        desk.insertCd(
            cdRow(QStringLiteral("X%1").arg(i), dayAt(-9, 0), store::kOverdueYes, QStringLiteral("旧%1").arg(i)));
        desk.insertBook(
            bookRow(QStringLiteral("Y%1").arg(i), dayAt(-9, 0), store::kOverdueYes, QStringLiteral("旧%1").arg(i)));
    }
    // X3 and X4 are not lent, so that X4 can be lent once these files are restored.
    for (int i = 3; i <= 4; ++i) {
        desk.insertCd(QStringLiteral("X%1").arg(i), QStringLiteral("旧的"));
        desk.insertBook(QStringLiteral("Y%1").arg(i), QStringLiteral("旧的"));
    }
    const QString backups = QDir(desk.directory()).filePath(QStringLiteral("备份"));
    // The returned path is kept because restoreBackup() needs it later. The tables are emptied
    // only after this, so the backup holds the X and Y records and the live files do not.
    const QString older = backup::makeBackup(desk.directory(), backups);
    desk.exec(desk.cdPath(), QStringLiteral("DELETE FROM \"光盘管理\""));
    desk.exec(desk.bookPath(), QStringLiteral("DELETE FROM \"图书\""));

    desk.insertCd(cdRow(QStringLiteral("C1"), dayAt(-3, 0), {}, QStringLiteral("甲")));
    desk.insertCd(cdRow(QStringLiteral("C2"), dayAt(-2, 0), {}, QStringLiteral("乙")));
    desk.insertCd(cdRow(QStringLiteral("C3"), dayAt(-1, 0), {}, QStringLiteral("丙")));
    desk.insertCd(QStringLiteral("C4"), QStringLiteral("未借出"));
    desk.insertBook(bookRow(QStringLiteral("B1"), dayAt(-3, 0), {}, QStringLiteral("丁")));
    desk.insertBook(bookRow(QStringLiteral("B2"), dayAt(-2, 0), {}, QStringLiteral("戊")));
    desk.insertBook(bookRow(QStringLiteral("B3"), dayAt(-1, 0), {}, QStringLiteral("己")));
    const auto window = desk.startMain();
    Ui::mainfrm& ui = window->ui();
    // Copies taken straight after the start; later comparisons go back to these two lists.
    const QStringList overdueCds = gridCells(ui.MSFlexGrid2);
    // The header and the three overdue CDs; C4 was never lent.
    QCOMPARE(overdueCds.size(), 4);
    QVERIFY(overdueCds[1].startsWith(QStringLiteral("C1|")) && overdueCds[1].contains(QStringLiteral("甲")));
    const QStringList overdueBooks = comboEntries(ui.Combo1);
    QCOMPARE(overdueBooks, (QStringList{QStringLiteral("B1"), QStringLiteral("B2"), QStringLiteral("B3")}));

    // What the operator does in a dialog the button opens: boxes typed into and controls
    // clicked (no text), in order, the questions answered as given; then the dialog closed.
    using Steps = QList<std::pair<const char*, QString>>;
    using platform::Answer;
    int unanswered = 0;
    // One visit to a dialog: answers are queued before it opens, because a message box may come up
    // in the middle of a click and needs its answer waiting.
    const auto atTheDesk = [&](QPushButton* button, const Steps& steps, const QList<Answer>& answers) {
        desk.boxes().clear();
        for (const Answer answer : answers)
            desk.boxes().queue(answer);
        auto* dialog = openByButton<QWidget>(*window, button);
        for (const auto& [name, text] : steps) {
            // A step written with empty braces has a null QString and means a click; other text is
            // typed into the named box.
            if (text.isNull())
                click(dialog, name);
            else
                typeInto(dialog, name, text);
        }
        closeDialog(dialog);
        // Added up over the visits, because the boxes are cleared at the start of each one.
        unanswered += desk.boxes().unanswered;
    };
    const auto lendCd = [&](const QString& number, const QString& borrower) {
        atTheDesk(ui.Command1,
                  {{"Text1", number},
                   {"Text2", borrower},
                   {"Text3", QStringLiteral("M09")},
                   {"Text4", QStringLiteral("139")},
                   {"Text5", QStringLiteral("3")},
                   {"Command2", {}}},
                  {Answer::Yes});
    };

    // At the desk: C1 returned and lent to another member, C2 deleted, C5 added; the same for
    // the books.
    atTheDesk(ui.Command2, {{"Option1", {}}, {"Text1", QStringLiteral("C1")}, {"Command2", {}}}, {Answer::Yes});
    // C1 now has a new borrower in the file, while the overdue list must go on naming the one
    // found at start-up.
    lendCd(QStringLiteral("C1"), QStringLiteral("庚"));
    // One visit both deletes C2 and adds C5, and each of the two asks for its own Yes.
    atTheDesk(ui.Command3,
              {{"Option1", {}},
               {"Text1", QStringLiteral("C2")},
               {"Command1", {}},
               {"Text2", QStringLiteral("C5")},
               {"Text3", QStringLiteral("新来的")},
               {"Command2", {}}},
              {Answer::Yes, Answer::Yes});
    atTheDesk(ui.Command6, {{"Option1", {}}, {"Text1", QStringLiteral("B1")}, {"Command1", {}}}, {Answer::Yes});
    // B1 is lent again to another member. No answer is queued, so a question raised here would be
    // counted as unanswered.
    atTheDesk(ui.Command5,
              {{"Text1", QStringLiteral("B1")},
               {"Text2", QStringLiteral("M09")},
               {"Text3", QStringLiteral("庚")},
               {"Text4", QStringLiteral("139")},
               {"Text6", QStringLiteral("3")},
               {"Command1", {}}},
              {});
    atTheDesk(ui.Command7,
              {{"Option1", {}},
               {"Text1", QStringLiteral("B2")},
               {"Command2", {}},
               {"Option2", {}},
               {"Text2", QStringLiteral("B4")},
               {"Text3", QStringLiteral("新书")},
               {"Command4", {}}},
              {Answer::Ok, Answer::Ok, Answer::Ok});
    // Zero means that no message box came up without an answer ready for it.
    QCOMPARE(unanswered, 0);

    const QList<QVariantList> cds = desk.cdRows();
    // C1, C3, C4 and C5 remain. These checks prove that the desk's work reached the files;
    // otherwise unchanged views would show nothing.
    QCOMPARE(cds.size(), 4);
    QCOMPARE(cds[0].at(store::cd::MemberName), QVariant(QStringLiteral("庚")));
    QCOMPARE(cds[1].at(store::cd::Number), QVariant(QStringLiteral("C3")));
    const QList<QVariantList> books = desk.bookRows();
    // B1, B3 and B4: B2 was deleted and B4 added.
    QCOMPARE(books.size(), 3);
    QCOMPARE(books[0].at(store::book::MemberName), QVariant(QStringLiteral("庚")));
    QCOMPARE(gridCells(ui.MSFlexGrid2), overdueCds);
    QCOMPARE(comboEntries(ui.Combo1), overdueBooks);

    // The older files restored in their place; the desk reaches them at its next save.
    backup::restoreBackup({.backup = older, .dataFolder = desk.directory(), .saveInto = backups});
    // X4 exists only in the restored file, so lending it works only if the dialog has reached that
    // file.
    lendCd(QStringLiteral("X4"), QStringLiteral("辛"));
    QCOMPARE(unanswered, 0);
    // The full CD list has moved on to the restored records, with X4 in row 4 and its new
    // borrower.
    QCOMPARE(ui.MSFlexGrid1->textMatrix(4, 1), QStringLiteral("X4"));
    QCOMPARE(ui.MSFlexGrid1->textMatrix(4, 4), QStringLiteral("辛"));
    // The overdue views still name the C and B records of the start, though the files now hold X
    // and Y ones.
    QCOMPARE(gridCells(ui.MSFlexGrid2), overdueCds);
    QCOMPARE(comboEntries(ui.Combo1), overdueBooks);
}

namespace {

// The stock sqlite3 shell run on a file with the statements given: what it printed, and
// whether it ran them all.
QString runShell(const QString& path, const QString& statements, bool* ok)
{
    QProcess shell;
    // With -bail the shell stops at the first statement that fails and exits with an error code,
    // so a zero exit code means that all of them ran.
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), path});
    shell.write(statements.toUtf8());
    // Closing the input tells the shell that no more statements follow. Without it the shell would
    // wait for more until the time-out.
    shell.closeWriteChannel();
    *ok = shell.waitForFinished(30000) && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
    // Both output streams are returned, so an error message reaches the test's failure text.
    // Trimming leaves a bare ok from an integrity check.
    return QString::fromUtf8(shell.readAllStandardOutput() + shell.readAllStandardError()).trimmed();
}

} // namespace

void OverdueSweepTest::shellWritesAreSweptRight()
{
    TestDesk desk(kNow);
    desk.insertCd(cdRow(QStringLiteral("C1"), dayAt(3, 0), {}));
    desk.insertBook(bookRow(QStringLiteral("B1"), dayAt(3, 0), {}));
    // A first start sweeps both files: B1 gets the flag no and C1 stays Null. Resetting the
    // pointer ends that window before the shell writes.
    desk.startMain().reset();

    // The shell knows none of the program's functions: it writes what the files hold through
    // their indexes, and finds them whole.
    bool ok = false;
    QString said =
        runShell(desk.cdPath(),
                 QStringLiteral("UPDATE 光盘管理 SET 归还日期 = '2026-12-01 00:00:00' WHERE 光盘编号 = 'C1';\n"
                                "INSERT INTO 光盘管理 VALUES ('C2', 'n', 'M', '甲', '2026-12-01', '1', "
                                "'2026/12/20', NULL);\n"
                                "INSERT INTO 光盘管理 VALUES ('C3', 'n', 'M', '乙', '2026-12-01', '1', "
                                "'2026-12-30 00:00:00', '是');\n"
                                "PRAGMA integrity_check;\n"),
                 &ok);
    // The integrity check prints ok only if the indexes agree with the table, so the comparison
    // below covers the index entries that the shell wrote.
    QVERIFY2(ok, qPrintable(said));
    QCOMPARE(said, QStringLiteral("ok"));
    // B1 moves to yesterday and must turn from no to yes; B2 is flagged yes but due on the 25th
    // and must turn to no. B3 is added and removed again, so its index entries have to come and go
    // as well.
    said = runShell(
        desk.bookPath(),
        QStringLiteral("UPDATE 图书 SET 归还日期 = '2026-12-21 18:00:00' WHERE 图书编号 = 'B1';\n"
                       "INSERT INTO 图书 VALUES ('B2', 'n', 'M', '丙', '2026-12-01', '2026/12/25', '是', '1');\n"
                       "INSERT INTO 图书 VALUES ('B3', 'n', 'M', '丁', '2026-12-01', '20261201', NULL, '1');\n"
                       "DELETE FROM 图书 WHERE 图书编号 = 'B3';\n"
                       "PRAGMA integrity_check;\n"),
        &ok);
    QVERIFY2(ok, qPrintable(said));
    QCOMPARE(said, QStringLiteral("ok"));

    const auto window = desk.startMain();
    QVERIFY(desk.boxes().shown.isEmpty());
    QStringList cdFlags;
    for (const QVariantList& row : desk.cdRows())
        cdFlags << row[store::cd::Number].toString() + QLatin1Char('=') + row[store::cd::Overdue].toString();
    // C1 and C2 are overdue by their dates. C3 is due on the 30th and keeps the yes the shell gave
    // it, since the CD pass does not take flags back.
    QCOMPARE(cdFlags, (QStringList{QStringLiteral("C1=是"), QStringLiteral("C2=是"), QStringLiteral("C3=是")}));
    QStringList bookFlags;
    for (const QVariantList& row : desk.bookRows())
        bookFlags << row[store::book::Number].toString() + QLatin1Char('=') + row[store::book::Overdue].toString();
    QCOMPARE(bookFlags, (QStringList{QStringLiteral("B1=是"), QStringLiteral("B2=否")}));
    QCOMPARE(comboEntries(window->ui().Combo1), QStringList{QStringLiteral("B1")});
    // The header and all three CDs.
    QCOMPARE(window->ui().MSFlexGrid2->rows(), 4);

    // And after the program's own writes, the shell still reads and writes the files.
    said = runShell(desk.bookPath(), QStringLiteral("UPDATE 图书 SET 是否超时 = NULL; PRAGMA integrity_check;\n"), &ok);
    QVERIFY2(ok, qPrintable(said));
    QCOMPARE(said, QStringLiteral("ok"));
}

void OverdueSweepTest::fileOfTheVersionBeforeGetsTheIndexesOnce()
{
    // Files as the version before the sweep's indexes made them: the history, not the indexes
    // (version 2; the later steps find their objects there and keep them).
    TestDesk desk(kNow);
    dropSweepIndexes(desk);
    // The schema version is kept in user_version, so setting it back makes the next start run the
    // upgrade steps again.
    for (const QString& path : {desk.cdPath(), desk.bookPath()})
        desk.exec(path, QStringLiteral("PRAGMA user_version = 2"));
    desk.insertCd(cdRow(QStringLiteral("C1"), dayAt(-1, 0), {}));
    desk.insertBook(bookRow(QStringLiteral("B1"), dayAt(1, 0), {}));

    const auto window = desk.startMain();
    QVERIFY(desk.boxes().shown.isEmpty());
    for (const store::TableDescriptor* table : store::databaseTables()) {
        // The path is chosen by the descriptor's address, which works because databaseTables()
        // hands out the same object as cdTable().
        const auto connection = store::Connection::open(table == &store::cdTable() ? desk.cdPath() : desk.bookPath());
        QVERIFY(store::hasSweepIndexes(*connection, *table));
        // The upgrade must leave the file at the current version, so that it is not repeated at
        // the next start.
        QCOMPARE(store::schemaVersion(*connection), store::currentSchemaVersion());
    }
    // The records were inserted before the upgrade, and the sweep of that same start still flags
    // them.
    QCOMPARE(desk.cdRows().first().at(store::cd::Overdue), QVariant(store::kOverdueYes));
    QCOMPARE(desk.bookRows().first().at(store::book::Overdue), QVariant(store::kOverdueNo));
    QCOMPARE(window->ui().MSFlexGrid2->rows(), 2);
}

void OverdueSweepTest::passOverManyPagesFlagsEveryRecord()
{
    // Thousands of lent records whose flags start out Null: every save makes its record longer,
    // so pages split while the pass reads on. Every record must be met once and flagged.
    TestDesk desk(kNow);
    constexpr int kRecords = 3000;
    // A recursive query that counts from 1 to 3000. Both inserts begin with it, so each table is
    // filled by a single statement.
    const QString numbers =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ").arg(kRecords);
    // Odd numbers are overdue, even ones due in January.
    desk.exec(desk.cdPath(),
              numbers +
                  QStringLiteral("INSERT INTO \"光盘管理\" SELECT 'C' || i, '光盘' || i, 'M' || i, '借者' || i, "
                                 "'2026-11-01 00:00:00', '13800000000', CASE WHEN i % 2 THEN '2026-12-01 00:00:00' "
                                 "ELSE '2027-01-01 00:00:00' END, NULL FROM n"));
    // In the book table the flag comes before the contact, so the Null stands one place earlier
    // than in the CD insert.
    desk.exec(desk.bookPath(),
              numbers + QStringLiteral("INSERT INTO \"图书\" SELECT 'B' || i, '图书' || i, 'M' || i, '借者' || i, "
                                       "'2026-11-01 00:00:00', CASE WHEN i % 2 THEN '2026-12-01 00:00:00' "
                                       "ELSE '2027-01-01 00:00:00' END, NULL, '13800000000' FROM n"));
    const auto window = desk.startMain();

    const QList<QVariantList> cds = desk.cdRows();
    const QList<QVariantList> books = desk.bookRows();
    QCOMPARE(cds.size(), kRecords);
    QCOMPARE(books.size(), kRecords);
    QStringList overdueBooks;
    for (int i = 1; i <= kRecords; ++i) {
        const bool overdue = i % 2 == 1;
        // Records come back in the order they were inserted, so entry i - 1 must be number i; a
        // lost or repeated record would shift the rest.
        QCOMPARE(cds[i - 1][store::cd::Number].toString(), QStringLiteral("C%1").arg(i));
        // An even CD stays Null while an even book gets an explicit no.
        QCOMPARE(cds[i - 1][store::cd::Overdue], overdue ? QVariant(store::kOverdueYes) : QVariant());
        QCOMPARE(books[i - 1][store::book::Overdue].toString(), overdue ? store::kOverdueYes : store::kOverdueNo);
        if (overdue)
            overdueBooks << QStringLiteral("B%1").arg(i);
    }
    QCOMPARE(comboEntries(window->ui().Combo1), overdueBooks);
    // Half of 3000 are odd and overdue, and the header adds one: 1501 rows.
    QCOMPARE(window->ui().MSFlexGrid2->rows(), kRecords / 2 + 1);
    // The last row, 1500, holds the highest odd number, C2999.
    QCOMPARE(window->ui().MSFlexGrid2->textMatrix(kRecords / 2, 0), QStringLiteral("C%1").arg(kRecords - 1));
}

void OverdueSweepTest::nextStartWritesNothing()
{
    TestDesk desk(kNow);
    desk.insertCd(cdRow(QStringLiteral("C1"), dayAt(-2, 0), {}));
    desk.insertCd(cdRow(QStringLiteral("C2"), dayAt(2, 0), {}));
    desk.insertBook(bookRow(QStringLiteral("B1"), dayAt(-2, 0), {}));
    desk.insertBook(bookRow(QStringLiteral("B2"), dayAt(2, 0), {}));
    // This start does the writing: C1 and B1 become yes, B2 becomes no. The bytes read afterwards
    // are the state that the second start must leave alone.
    desk.startMain().reset();
    const QByteArray cdSwept = fileBytes(desk.cdPath());
    const QByteArray bookSwept = fileBytes(desk.bookPath());

    // Every flag holds already: not a write is tried, so even a read-only file starts.
    store::Connection::setReadOnly(true);
    const auto window = desk.startMain();
    // The setting is static and so applies beyond this window; it is put back before anything else
    // needs to write.
    store::Connection::setReadOnly(false);
    QVERIFY(desk.boxes().shown.isEmpty());
    QCOMPARE(fileBytes(desk.cdPath()), cdSwept);
    QCOMPARE(fileBytes(desk.bookPath()), bookSwept);
    // The overdue CD is listed although nothing was saved this time, so the views do not depend on
    // a flag having just been written.
    QCOMPARE(window->ui().MSFlexGrid2->rows(), 2);
    QCOMPARE(window->ui().MSFlexGrid2->textMatrix(1, 0), QStringLiteral("C1"));
    QCOMPARE(comboEntries(window->ui().Combo1), QStringList{QStringLiteral("B1")});
}

void OverdueSweepTest::emptyTables()
{
    TestDesk desk(kNow);
    const QByteArray cdBefore = fileBytes(desk.cdPath());
    const QByteArray bookBefore = fileBytes(desk.bookPath());
    const auto window = desk.startMain();

    QVERIFY(window->isVisible());
    // An empty table still gives the header row.
    QCOMPARE(window->ui().MSFlexGrid2->rows(), 1);
    QCOMPARE(window->ui().MSFlexGrid2->textMatrix(0, 0), store::kCdNumber);
    QCOMPARE(window->ui().Combo1->count(), 0);
    QVERIFY(window->ui().Text17->text().isEmpty());
    QVERIFY(desk.boxes().shown.isEmpty());
    // With nothing to flag, not a byte of either file may change.
    QCOMPARE(fileBytes(desk.cdPath()), cdBefore);
    QCOMPARE(fileBytes(desk.bookPath()), bookBefore);
}

void OverdueSweepTest::choosingShowsBorrowerReadAfresh_data()
{
    // What happens to the table after start-up, which entry is then chosen, the borrower shown.
    QTest::addColumn<QString>("changeAfterStart");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("shown");

    QTest::newRow("first of two sharing a number") << QString() << 0 << QStringLiteral("张三");
    // The second entry stands for the record of 李四, but the look-up goes by number and the first
    // record with B1 answers, so 张三 is shown.
    QTest::newRow("second of two sharing a number") << QString() << 1 << QStringLiteral("张三");
    QTest::newRow("another book") << QString() << 2 << QStringLiteral("赵六");
    // The same number in another letter case is the same number: the first record still answers.
    QTest::newRow("first of two, its number since written in lower case")
        << QStringLiteral("UPDATE \"图书\" SET \"图书编号\" = 'b1' WHERE \"借用人姓名\" = '张三'") << 1
        << QStringLiteral("张三");
    // The book's record is still found, but its borrower is Null by now, so the box is left empty.
    QTest::newRow("returned after start-up")
        << QStringLiteral("UPDATE \"图书\" SET \"借用人会员号\" = NULL, \"借用人姓名\" = NULL, \"借用日期\" = NULL, "
                          "\"归还日期\" = NULL, \"是否超时\" = NULL, \"借用人联系方式\" = NULL "
                          "WHERE \"图书编号\" = 'B7'")
        << 2 << QString();
    QTest::newRow("deleted after start-up")
        << QStringLiteral("DELETE FROM \"图书\" WHERE \"图书编号\" = 'B7'") << 2 << QString();
}

void OverdueSweepTest::choosingShowsBorrowerReadAfresh()
{
    QFETCH(QString, changeAfterStart);
    QFETCH(int, entry);
    QFETCH(QString, shown);

    TestDesk desk(kNow);
    desk.insertBook(bookRow(QStringLiteral("B1"), dayAt(-3, 0), {}, QStringLiteral("张三")));
    // B2 is not overdue and stands between the listed books, so an entry's place in the box is not
    // its row in the table.
    desk.insertBook(bookRow(QStringLiteral("B2"), dayAt(4, 0), {}, QStringLiteral("王五")));
    desk.insertBook(bookRow(QStringLiteral("B1"), dayAt(-6, 0), {}, QStringLiteral("李四")));
    desk.insertBook(bookRow(QStringLiteral("B7"), dayAt(-1, 12), {}, QStringLiteral("赵六")));
    const auto window = desk.startMain();
    Ui::mainfrm& ui = window->ui();
    QCOMPARE(comboEntries(ui.Combo1), (QStringList{QStringLiteral("B1"), QStringLiteral("B1"), QStringLiteral("B7")}));

    // Something shown from an earlier choice must not survive a choice that finds no borrower.
    ui.Text17->setText(QStringLiteral("旧的"));
    if (!changeAfterStart.isEmpty())
        desk.exec(desk.bookPath(), changeAfterStart);

    // Choose by keyboard: each Down moves to the next entry and counts as a choice.
    ui.SSTab1->setCurrentIndex(1);
    // Only a visible control can take the focus, which is why the books tab is brought forward
    // first.
    ui.Combo1->setFocus();
    // The box starts at -1 with nothing chosen, so reaching entry 2 takes three presses. The
    // entries passed on the way are chosen and looked up as well.
    for (int i = 0; i <= entry; ++i)
        pressKey(ui.Combo1, Qt::Key_Down);
    QCOMPARE(ui.Combo1->currentIndex(), entry);
    QCOMPARE(ui.Text17->text(), shown);
    QVERIFY(desk.boxes().shown.isEmpty());
}

void OverdueSweepTest::choosingByMouse()
{
    TestDesk desk(kNow);
    desk.insertBook(bookRow(QStringLiteral("B1"), dayAt(-3, 0), {}, QStringLiteral("张三")));
    desk.insertBook(bookRow(QStringLiteral("B7"), dayAt(-1, 12), {}, QStringLiteral("赵六")));
    const auto window = desk.startMain();
    Ui::mainfrm& ui = window->ui();
    ui.SSTab1->setCurrentIndex(1);

    const auto chooseByMouse = [&](int row) {
        ui.Combo1->showPopup();
        QAbstractItemView* view = ui.Combo1->view();
        // Inside a lambda a failed check leaves only the lambda, so the checks after each call
        // must notice a choice that did not happen.
        QVERIFY(QTest::qWaitForWindowExposed(view->window()));
        // The popup ignores a release that comes sooner than a double click after it opened.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        // visualRect() is given in the viewport's coordinates, so the click goes to the viewport
        // and not to the view.
        const QRect entry = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, entry.center());
        QTRY_VERIFY(!view->window()->isVisible());
    };
    chooseByMouse(1);
    QCOMPARE(ui.Combo1->currentIndex(), 1);
    QCOMPARE(ui.Text17->text(), QStringLiteral("赵六"));

    // Choosing the entry already chosen is a choice too, and reads the table again.
    desk.exec(desk.bookPath(), QStringLiteral("UPDATE \"图书\" SET \"借用人姓名\" = '钱七' WHERE \"图书编号\" = 'B7'"));
    // The current index stays at 1, so a signal that reports only changes of index would say
    // nothing. The window has to react to the choice itself.
    chooseByMouse(1);
    QCOMPARE(ui.Text17->text(), QStringLiteral("钱七"));
}

void OverdueSweepTest::choiceStoreFailureKeepsWindowUsable()
{
    TestDesk desk(kNow);
    desk.insertBook(bookRow(QStringLiteral("B1"), dayAt(-3, 0), {}, QStringLiteral("张三")));
    desk.insertBook(bookRow(QStringLiteral("B2"), dayAt(-3, 0), {}, QStringLiteral("李四")));
    const auto window = desk.startMain();
    Ui::mainfrm& ui = window->ui();
    ui.SSTab1->setCurrentIndex(1);
    pressKey(ui.Combo1, Qt::Key_Down);
    QCOMPARE(ui.Text17->text(), QStringLiteral("张三"));

    const QString moved = desk.bookPath() + QStringLiteral(".away");
    // The file disappears while the window is open, so the next look-up fails long after start-up
    // succeeded.
    QVERIFY(QFile::rename(desk.bookPath(), moved));
    pressKey(ui.Combo1, Qt::Key_Down);
    QCOMPARE(desk.boxes().shown.size(), 1);
    const ShownBox box = desk.boxes().shown.first();
    QVERIFY2(box.text.contains(desk.bookPath()), qPrintable(box.text));
    QCOMPARE(box.icon, platform::Icon::Warning);
    QCOMPARE(box.title, QStringLiteral("提示"));
    // The name from the earlier choice must be cleared, or 张三 would seem to be the borrower of the
    // book chosen now.
    QVERIFY(ui.Text17->text().isEmpty());
    QVERIFY(window->isVisible());
    QVERIFY(window->isEnabled());

    // With the file back, the next choice reads it again.
    QVERIFY(QFile::rename(moved, desk.bookPath()));
    // Up goes back from the second entry to the first, which is a new choice and so a new look-up.
    pressKey(ui.Combo1, Qt::Key_Up);
    QCOMPARE(ui.Text17->text(), QStringLiteral("张三"));
    // Still the one box from before: the look-up that worked raised no further message.
    QCOMPARE(desk.boxes().shown.size(), 1);
}

void OverdueSweepTest::failedPassLeavesFileUntouched_data()
{
    // Which file the failure is in; how it is made; the record the message must name; whether
    // the file has the sweep's indexes.
    QTest::addColumn<bool>("indexes");
    QTest::addColumn<bool>("inBookTable");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("badDate");
    QTest::addColumn<QString>("record");
    QTest::addColumn<int>("kind");
    // The flag at which a trigger refuses the save (0: none). It ends only that statement and
    // leaves the transaction open: the pass must roll back what it saved before.
    QTest::addColumn<int>("abortAt");

    // Seven cases, each with and without the indexes, give fourteen rows.
    for (const bool indexes : {true, false}) {
        const auto row = [&](const char* name) -> QTestData* {
            // Only the first column is filled here; the caller streams the other six through the
            // returned pointer, in the order in which the columns were added.
            return &(QTest::addRow("%s, %s", name, indexes ? "indexed" : "read whole") << indexes);
        };
        *row("CD file read-only") << false << true << QString() << QStringLiteral("C2")
                                  << int(store::Error::Kind::ReadOnly) << 0;
        *row("book file read-only, no CD to flag")
            << true << true << QString() << QStringLiteral("B2") << int(store::Error::Kind::ReadOnly) << 0;
        *row("CD due date unreadable") << false << false << QStringLiteral("2026-13-45") << QStringLiteral("C9")
                                       << int(store::Error::Kind::BadDate) << 0;
        *row("CD due date in the stored form, no such day")
            << false << false << QStringLiteral("2026-02-30 00:00:00") << QStringLiteral("C9")
            << int(store::Error::Kind::BadDate) << 0;
        *row("book due date unreadable") << true << false << QStringLiteral("下周一") << QStringLiteral("B9")
                                         << int(store::Error::Kind::BadDate) << 0;
        *row("CD flag refused by a trigger")
            << false << false << QString() << QStringLiteral("C3") << int(store::Error::Kind::Engine) << 2;
        *row("book flag refused by a trigger")
            << true << false << QString() << QStringLiteral("B3") << int(store::Error::Kind::Engine) << 2;
    }
}

void OverdueSweepTest::failedPassLeavesFileUntouched()
{
    QFETCH(bool, indexes);
    QFETCH(bool, inBookTable);
    QFETCH(bool, readOnly);
    QFETCH(QString, badDate);
    QFETCH(QString, record);
    QFETCH(int, kind);
    QFETCH(int, abortAt);

    TestDesk desk(kNow);
    if (!indexes)
        dropSweepIndexes(desk);
    if (inBookTable) {
        // Due in two days, so the CD pass has nothing to save. Even with the files read-only, it
        // is the book pass that fails.
        desk.insertCd(cdRow(QStringLiteral("C1"), dayAt(2, 0), {}));
        // No due date, so the pass skips B1 and the first record it has to save is B2.
        desk.insertBook(bookRow(QStringLiteral("B1"), {}, {}));
        desk.insertBook(bookRow(QStringLiteral("B2"), dayAt(-1, 0), {}));
        desk.insertBook(bookRow(QStringLiteral("B3"), dayAt(1, 0), {}));
        if (!badDate.isEmpty())
            desk.insertBook(bookRow(QStringLiteral("B9"), badDate, {}));
    } else {
        // C1 needs no flag either, which is why the read-only case must name C2 and not simply the
        // first record.
        desk.insertCd(cdRow(QStringLiteral("C1"), {}, {}));
        desk.insertCd(cdRow(QStringLiteral("C2"), dayAt(-1, 0), {}));
        desk.insertCd(cdRow(QStringLiteral("C3"), dayAt(-5, 0), {}));
        if (!badDate.isEmpty())
            desk.insertCd(cdRow(QStringLiteral("C9"), badDate, {}));
    }
    const QString path = inBookTable ? desk.bookPath() : desk.cdPath();
    const QString table = inBookTable ? store::bookTable().name : store::cdTable().name;
    // The trigger counts the flags in a table of the same file and refuses once the count reaches
    // abortAt. With 2, the save of C2 brings the count to 1 and passes; C3 brings it to 2 and is
    // refused. C2's flag has then to be rolled back, along with the count.
    if (abortAt > 0) {
        desk.exec(path, QStringLiteral("CREATE TABLE flags_saved(n INTEGER)"));
        desk.exec(path, QStringLiteral("INSERT INTO flags_saved VALUES (0)"));
        desk.exec(path, QStringLiteral("CREATE TRIGGER refuse_flag BEFORE UPDATE OF \"是否超时\" ON \"%1\" BEGIN "
                                       "UPDATE flags_saved SET n = n + 1; "
                                       "SELECT RAISE(ABORT, 'flag refused') FROM flags_saved WHERE n >= %2; END")
                            .arg(table)
                            .arg(abortAt));
    }
    // Read after the records and the trigger are in place, so that any later difference comes from
    // the failed start.
    const QByteArray before = fileBytes(path);
    store::Connection::setReadOnly(readOnly);

    const std::optional<store::Error> error = failedStart(desk);
    // Checked first, because the lines below look inside the optional.
    QVERIFY(error);
    QCOMPARE(int(error->kind()), kind);
    const QString text = error->description();
    QVERIFY2(text.contains(path), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("“%1”").arg(table)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("“%1”").arg(record)), qPrintable(text));
    // An unreadable date is blamed on the due-date column; the other failures come from saving and
    // name the flag column.
    const QString column = kind == int(store::Error::Kind::BadDate) ? store::kDueOn : store::kOverdue;
    QVERIFY2(text.contains(QStringLiteral("“%1”").arg(column)), qPrintable(text));
    // The message promises that the table's records are as they were; the comparison of bytes
    // below holds it to that.
    QVERIFY2(text.contains(QStringLiteral("表“%1”中的记录都保持原样").arg(table)), qPrintable(text));
    QVERIFY(desk.boxes().shown.isEmpty());
    QCOMPARE(fileBytes(path), before);
    // SQLite keeps its rollback journal beside the database under this suffix. One left behind
    // would mean that the transaction had not been ended properly.
    QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
}

void OverdueSweepTest::failedPassNamesTheFirstRecordToFlag_data()
{
    // Records of lower rowid that the look-ups find but whose flag stays (due later, in another
    // form or with a flag of another's); whether the record to flag first sits at a negative rowid.
    QTest::addColumn<int>("staying");
    QTest::addColumn<bool>("negative");
    QTest::newRow("none before") << 0 << false;
    QTest::newRow("two before") << 2 << false;
    QTest::newRow("many before") << 9 << false;
    QTest::newRow("at a negative rowid") << 9 << true;
}

void OverdueSweepTest::failedPassNamesTheFirstRecordToFlag()
{
    QFETCH(int, staying);
    QFETCH(bool, negative);
    TestDesk desk(kNow);
    // Even numbers get a date without a time and no flag, odd ones a stored date and the flag x.
    // S0, for example, is due on 2026-12-25. With nine records that makes five of the first kind
    // and four of the second, none of them to be changed.
    for (int i = 0; i < staying; ++i) {
        const QString number = QStringLiteral("S%1").arg(i);
        if (i % 2 == 0)
            desk.insertCd(cdRow(number, kToday.addDays(3 + i).toString(Qt::ISODate), {}));
        else
            desk.insertCd(cdRow(number, dayAt(3 + i, 0), QStringLiteral("x")));
    }
    // C5 goes in before C6 and has the lower rowid, though C6 has been overdue for longer. Order
    // by rowid, not by due date, decides which one is named.
    desk.insertCd(cdRow(QStringLiteral("C5"), dayAt(-1, 0), {}));
    desk.insertCd(cdRow(QStringLiteral("C6"), dayAt(-2, 0), {}));
    // Rowids may be negative. At -7, C6 comes before C5 and before all the S records, so it
    // becomes the first to flag.
    if (negative)
        desk.exec(desk.cdPath(), QStringLiteral("UPDATE \"%1\" SET rowid = -7 WHERE \"%2\" = 'C6'")
                                     .arg(store::cdTable().name, store::cdTable().columns.first()));
    const QByteArray before = fileBytes(desk.cdPath());
    // With writing forbidden the very first save fails, so the error names the record the pass
    // tried first.
    store::Connection::setReadOnly(true);

    const std::optional<store::Error> error = failedStart(desk);
    QVERIFY(error);
    QCOMPARE(error->kind(), store::Error::Kind::ReadOnly);
    const QString text = error->description();
    const QString named = negative ? QStringLiteral("C6") : QStringLiteral("C5");
    QVERIFY2(text.contains(QStringLiteral("“%1”").arg(named)), qPrintable(text));
    QCOMPARE(fileBytes(desk.cdPath()), before);
}

void OverdueSweepTest::lockedFileEndsStartUp()
{
    TestDesk desk(kNow);
    desk.insertCd(cdRow(QStringLiteral("C1"), dayAt(-1, 0), {}));
    // Due in two days with a Null flag, so the book pass must write a no here. That makes B1, not
    // the overdue B2, the first save to meet the lock.
    desk.insertBook(bookRow(QStringLiteral("B1"), dayAt(2, 0), {}));
    desk.insertBook(bookRow(QStringLiteral("B2"), dayAt(-2, 0), {}));
    const QList<QVariantList> booksBefore = desk.bookRows();

    // Declared outside the block so that it outlives the lock, which is released before the books
    // are read again.
    std::optional<store::Error> error;
    {
        // Another program writes to the book file all through start-up: it may be read, not saved.
        const ForeignLock lock(desk.bookPath());
        error = failedStart(desk);
    }
    QVERIFY(error);
    // The lock is reported as Busy, distinct from a read-only or a full file.
    QCOMPARE(error->kind(), store::Error::Kind::Busy);
    const QString text = error->description();
    QVERIFY2(text.contains(desk.bookPath()), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("“图书”")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("“B1”")), qPrintable(text));
    // Neither the no for B1 nor the yes for B2 may have been stored.
    QCOMPARE(desk.bookRows(), booksBefore);
    // The CD pass had finished and keeps its work.
    QCOMPARE(desk.cdRows().first().at(store::cd::Overdue), QVariant(store::kOverdueYes));
}

void OverdueSweepTest::fullDiskRollsBackThePass()
{
    TestDesk desk(kNow);
    // Enough flags to write that the table must grow by a page.
    for (int i = 0; i < 400; ++i)
        desk.insertCd(cdRow(QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0')), dayAt(-1, 0), {}));
    // The state before the pass, with all 400 flags still Null.
    const QByteArray before = fileBytes(desk.cdPath());

    std::optional<store::Error> error;
    {
        // The program's own connection to the file, held here so that the file cannot grow.
        const auto connection = store::Connection::open(desk.cdPath());
        // SQLite does not lower this limit below the file's present size, so a value of 1 freezes
        // the file as it is. The limit belongs to the connection and holds for the sweep only
        // because start-up works through this same one.
        QCOMPARE(sqlite3_exec(connection->handle(), "PRAGMA max_page_count = 1", nullptr, nullptr, nullptr), SQLITE_OK);
        error = failedStart(desk);
    }
    QVERIFY(error);
    // Running out of pages is reported just as a full disk is.
    QCOMPARE(error->kind(), store::Error::Kind::Full);
    const QString text = error->description();
    QVERIFY2(text.contains(desk.cdPath()), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("“光盘管理”")), qPrintable(text));
    QCOMPARE(fileBytes(desk.cdPath()), before);
    // Flags saved before the space ran out must be gone too, so each of the records is looked at.
    for (const QVariantList& row : desk.cdRows())
        QVERIFY(!row.at(store::cd::Overdue).isValid());
}

BORVIK_TEST(OverdueSweepTest)
#include "overduesweep.moc"
