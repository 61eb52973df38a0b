// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile text in every text box of every window: quotes, SQL, wildcards of either engine, very
// long text, characters beyond the basic plane, right-to-left text, control characters,
// surrounding spaces, and numbers of days in every form but the plain one. Nothing may crash,
// no other record may change, and each value is stored exactly (trimmed of spaces only) or
// refused with the window's own message.

#include "faultdesk.h"
#include "main/boundgrid.h"
#include "store/dates.h"
#include "store/tables.h"
#include "ui_mainfrm.h"

#include <QRegularExpression>
#include <QTest>

using namespace faults;

namespace {

// What a days box makes of the input: a number of days, or a refusal.
const QString kNotNumeric = QStringLiteral("not numeric");
// Both refusals are strings so that one QVariant column can carry either a number of days or a
// refusal. The checks ask for a double first and compare with these afterwards.
const QString kOutOfRange = QStringLiteral("out of range");

// Midnight, although the desk in the test is given 09:30 of the same day: lending dates, and due
// dates a whole number of days on, are expected without a time of day.
const QDateTime kToday(QDate(2026, 12, 22), QTime(0, 0));

QString stamp(const QDateTime& value)
{
    return TestDesk::storedDate(value);
}

// A record that is not on loan: number, name and six nulls. It serves both tables, since each has
// eight columns and begins with these two.
QVariantList plain(const QString& number, const QString& name)
{
    return {number, name, {}, {}, {}, {}, {}, {}};
}

// The records the presses work on, and in each table one record whose number and name are the
// hostile text itself (as stored), so that lookups and searches by it have something to find.
void insertRecords(TestDesk& desk, const QString& stored)
{
    // The CDs take C1 to C6 and the books below B1 to B8, which leaves C7 and B9 free for the
    // records added at the end of each desk's check.
    const QStringList cds = {"天鹅湖", "卡门", "茶花女", "蝴蝶夫人", "图兰朵", "魔笛"};
    for (int i = 0; i < cds.size(); ++i)
        desk.insertCd(plain(QStringLiteral("C%1").arg(i + 1), cds[i]));
    desk.insertCd(plain(stored, stored));
    const QStringList books = {"红楼梦", "水浒传", "西游记", "三国演义", "聊斋", "儒林外史", "镜花缘", "封神演义"};
    for (int i = 0; i < books.size(); ++i)
        desk.insertBook(plain(QStringLiteral("B%1").arg(i + 1), books[i]));
    desk.insertBook(plain(stored, stored));
}

// Stops the whole test program when the number is missing, so callers can index with the result
// unchecked. If a number occurred twice, the first row would be taken.
int rowOf(const QList<QVariantList>& rows, const QString& number)
{
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].value(0).toString() == number)
            return i;
    }
    qFatal("no record %s", qPrintable(number));
}

// How the hostile text gets into a box.
struct Entry {
    QString text;
    bool pasted;

    // Typing adds to what a box already holds, so that way in clears the box first. The two ways
    // also differ in what the window sees: typing changes the text key by key, pasting brings it
    // in at once.
    void into(QLineEdit* box) const
    {
        if (pasted) {
            paste(box, text);
        } else {
            box->clear();
            typeText(box, text);
        }
    }
};

// A press of a dialog: its boxes as the operator fills them (one of them hostile).
struct Fill {
    const char* name;
    QString text; // ignored for the hostile box
};

// Boxes are filled in the order of the list, which matters where one box follows from another, as
// the due date of a book follows from the days. Boxes not listed keep their text, and an empty
// hostile name matches none, so that all of them get their plain text.
void fillBoxes(QWidget* dialog, const QList<Fill>& boxes, const char* hostile, const Entry& entry)
{
    for (const Fill& fill : boxes) {
        QLineEdit* target = box(dialog, fill.name);
        if (qstrcmp(fill.name, hostile) == 0) {
            entry.into(target);
        } else {
            target->clear();
            typeText(target, fill.text);
        }
    }
}

// True for an empty list too, so callers that expect a message must check for one themselves. The
// anchors take the whole text; a message with anything after it, even a line break, does not pass.
bool onlyFoundMessages(const QList<ShownBox>& boxes)
{
    static const QRegularExpression found(QStringLiteral("\\A找到[0-9]+个记录！\\z"));
    for (const ShownBox& shown : boxes) {
        if (!found.match(shown.text).hasMatch())
            return false;
    }
    return true;
}

} // namespace

// One data row is one hostile text, carried on a single desk through the query panels, the CD
// dialogs and then the book dialogs. The two desk checks keep a copy of the table, make in it by
// hand the change each press should cause, and compare the whole table, so a change to any other
// record shows as well.
class HostileInput : public QObject {
    Q_OBJECT

private slots:
    void everyBoxOfEveryWindow_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("stored"); // in a text column: trimmed of spaces, nothing else
        QTest::addColumn<QVariant>("days");  // a days box: the number, or how it is refused
        QTest::addColumn<int>("cdHits");     // CDs the name search finds (seven CDs in all)

        // The column is declared as QVariant and Qt Test insists on exactly that type in each row,
        // so the strings are wrapped here before they are streamed in.
        const QVariant notNumeric = kNotNumeric;
        const QVariant outOfRange = kOutOfRange;
        QTest::newRow("quotes") << "O'Brien \"唱片\"" << false << "O'Brien \"唱片\"" << notNumeric << 1;
        QTest::newRow("SQL") << "' OR 1=1 --" << false << "' OR 1=1 --" << notNumeric << 1;
        // Spliced into a statement, this would close a list of values and drop the CD table. Bound
        // as a value it is a name like any other, found once.
        QTest::newRow("SQL, statement") << "x'); DROP TABLE 光盘管理; --" << false << "x'); DROP TABLE 光盘管理; --"
                                        << notNumeric << 1;
        // In SQL's LIKE this and the underscore below are wildcards. One hit out of seven shows
        // that the name search takes them literally.
        QTest::newRow("percent") << "%" << false << "%" << notNumeric << 1;
        QTest::newRow("underscore") << "_" << false << "_" << notNumeric << 1;
        // The star is a wildcard of the name search: it finds the six plain CDs and the one named
        // with the star itself.
        QTest::newRow("star") << "*" << false << "*" << notNumeric << 7;
        // A bracket that is never closed matches nothing, not even the CD whose name is that
        // bracket. This is the one row where the CD search must come back empty.
        QTest::newRow("open bracket") << "[" << false << "[" << notNumeric << 0;
        // Any first character but "a", then anything: the six Chinese names match, and so does the
        // hostile name, which begins with a bracket.
        QTest::newRow("brackets") << "[!a]*" << false << "[!a]*" << notNumeric << 7;
        // Pasted, not typed: a box lays its whole text out again at every key, so ten thousand
        // keys take minutes (and a search box would search ten thousand times).
        const QString longText = QStringLiteral("借阅Ab1").repeated(2000);
        // Five characters repeated 2000 times.
        QTest::newRow("10,000 characters") << longText << true << longText << notNumeric << 1;
        // Each of the three characters takes two UTF-16 units, so cutting or changing text between
        // the units of a pair would show in the exact comparison.
        const QString astral = QString::fromUcs4(U"𠀀𝄞😀");
        QTest::newRow("4-byte characters") << astral << false << astral << notNumeric << 1;
        QTest::newRow("right-to-left") << "שלום عربي" << false << "שלום عربي" << notNumeric << 1;
        // The two direction marks are invisible but part of the value, and must come back from the
        // file with it.
        QTest::newRow("direction override") << "\u202Eabc\u202C" << false << "\u202Eabc\u202C" << notNumeric << 1;
        // A keyboard types no control character: the box takes the rest.
        QTest::newRow("control characters, typed") << "\tA\u0001B\n" << false << "AB" << notNumeric << 1;
        // A paste does bring control characters in, and they are stored: the tab in front and the
        // line break at the end stay, because trimming takes spaces and no other white space.
        QTest::newRow("control characters, pasted") << "\tA\u0001B\u007F\n"
                                                    << true << "\tA\u0001B\u007F\n"
                                                    << notNumeric << 1;
        // The space between the words stays; the two at either end go.
        QTest::newRow("spaces around") << "  前后 空格  " << false << "前后 空格" << notNumeric << 1;
        // Stored as an empty text, so there is a record with an empty number and name, and the
        // searches must find that one instead of all the records.
        QTest::newRow("spaces only") << "   " << false << "" << notNumeric << 1;
        // The ideographic space and the no-break space are kept. QString::trimmed() would take
        // both away, so it cannot stand in for the trimming expected here.
        QTest::newRow("other spaces") << "\u3000全角\u3000\u00A0" << false << "\u3000全角\u3000\u00A0" << notNumeric
                                      << 1;
        // Day counts in forms the numeric test does not take, and some it does.
        QTest::newRow("1e308") << "1e308" << false << "1e308" << notNumeric << 1;
        QTest::newRow("NaN") << "NaN" << false << "NaN" << notNumeric << 1;
        QTest::newRow("inf") << "inf" << false << "inf" << notNumeric << 1;
        // These are digits to Unicode, but the numeric test must refuse them.
        QTest::newRow("full-width digits") << "１２" << false << "１２" << notNumeric << 1;
        QTest::newRow("hexadecimal") << "0x10" << false << "0x10" << notNumeric << 1;
        QTest::newRow("decimal comma") << "1,5" << false << "1,5" << notNumeric << 1;
        // The days must be given as doubles. The checks recognise a number by the type
        // QMetaType::Double, so an int here would be treated as a refusal.
        QTest::newRow("plus sign") << "+3" << false << "+3" << QVariant(3.0) << 1;
        QTest::newRow("spaced number") << " 7 " << false << "7" << QVariant(7.0) << 1;
        QTest::newRow("fraction") << "1.5" << false << "1.5" << QVariant(1.5) << 1;
        // A negative count is a number like any other: three days before 2026-12-22 makes the loan
        // due on 2026-12-19.
        QTest::newRow("negative") << "-3" << false << "-3" << QVariant(-3.0) << 1;
        // About 1e20, which a double holds easily, but no calendar date lies that many days ahead;
        // hence out of range and not "not numeric".
        QTest::newRow("twenty digits") << "99999999999999999999" << false << "99999999999999999999" << outOfRange << 1;
        // A one and 400 zeros, past the largest double of about 1.8e308. It is still to be refused
        // for its size, not its form.
        const QString huge = QStringLiteral("1") + QString(400, QLatin1Char('0'));
        QTest::newRow("beyond a double") << huge << true << huge << outOfRange << 1;
    }

    void everyBoxOfEveryWindow()
    {
        QFETCH(QString, input);
        QFETCH(bool, pasted);
        QFETCH(QString, stored);
        QFETCH(QVariant, days);
        QFETCH(int, cdHits);
        const Entry entry{input, pasted};

        TestDesk desk(QDateTime(kToday.date(), QTime(9, 30)));
        insertRecords(desk, stored);
        auto main = desk.startMain();
        Ui::mainfrm& ui = main->ui();
        // Read after the start, so that whatever the start itself writes does not count as a
        // change made by the boxes.
        const Files atStart = Files::read(desk);
        auto& boxes = desk.boxes();

        // The CD query panel: a pattern search at every change.
        entry.into(ui.Text2);
        // Typed text is searched for at each key, so there may be several messages, one for each
        // beginning of the text that finds something. No other message may appear among them.
        QVERIFY(onlyFoundMessages(boxes.shown));
        // Just the last message belongs to the whole text; earlier ones count the hits of its
        // beginnings. With no hits expected there need not be any message at this point.
        if (cdHits > 0) {
            QVERIFY(!boxes.shown.isEmpty());
            QCOMPARE(boxes.shown.last().text, QStringLiteral("找到%1个记录！").arg(cdHits));
            // With several hits the detail box could show any of them, so the record is checked
            // only where a single one can be meant.
            if (cdHits == 1)
                QCOMPARE(ui.Text1->text(), stored);
        }
        QCOMPARE(ui.Command8->isEnabled(), cdHits > 0);
        boxes.clear();
        // Enter must answer even when nothing is found, where the search during typing may stay
        // silent.
        pressEnter(ui.Text2);
        QCOMPARE(boxes.texts(), QStringList{cdHits > 0 ? QStringLiteral("找到%1个记录！").arg(cdHits)
                                                       : QStringLiteral("对不起，没有该记录！")});

        // The book query panel: the name searched for by equality.
        boxes.clear();
        entry.into(ui.Text10);
        QVERIFY(onlyFoundMessages(boxes.shown));
        QVERIFY(!boxes.shown.isEmpty());
        // Equality has no wildcards: the star and the lone bracket, with seven hits and none among
        // the CDs, find exactly one book here.
        QCOMPARE(boxes.shown.last().text, QStringLiteral("找到1个记录！"));
        QCOMPARE(ui.Text9->text(), stored);
        // Compared with the text in the box and not with the stored form: a text of spaces is
        // stored as empty but still fills the box.
        QCOMPARE(ui.Command10->isEnabled(), !ui.Text10->text().isEmpty());
        boxes.clear();
        pressEnter(ui.Text10);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("找到1个记录！")});

        // The detail boxes and the borrower box take the text and do nothing with it.
        boxes.clear();
        // Text2 and Text10 are left out because they are the two search boxes already tried above.
        for (const char* name : {"Text1", "Text3", "Text4", "Text5", "Text6", "Text7", "Text8", "Text9", "Text11",
                                 "Text12", "Text13", "Text14", "Text15", "Text16", "Text17"})
            entry.into(box(main.get(), name));
        QVERIFY(boxes.shown.isEmpty());
        // Covers the searches as well as the detail boxes: up to here nothing may have been
        // written. It has to come before the dialogs, which do change the files.
        QVERIFY(Files::read(desk) == atStart);

        checkCdDesk(desk, *main, entry, stored, days);
        // A failed check inside checkCdDesk returns from that function alone, so the failure has
        // to be asked for here before the book desk is tried.
        if (QTest::currentTestFailed())
            return;
        checkBookDesk(desk, *main, entry, stored, days);
    }

private:
    // Each press changes exactly the records it is meant to, nothing else.
    static void compareRows(const QList<QVariantList>& found, const QList<QVariantList>& expected)
    {
        const QStringList foundLines = storedRows(found);
        const QStringList expectedLines = storedRows(expected);
        if (foundLines == expectedLines)
            return;
        // Runs to the end of the longer list; value() gives an empty line where the other has
        // none, so missing and surplus records are reported too. The cut at 200 characters keeps
        // the 10,000-character row readable.
        for (int i = 0; i < qMax(foundLines.size(), expectedLines.size()); ++i) {
            if (foundLines.value(i) != expectedLines.value(i))
                qWarning("row %d: found %s, expected %s", i, qPrintable(foundLines.value(i).left(200)),
                         qPrintable(expectedLines.value(i).left(200)));
        }
        // Leaves this function only. The presses that follow in the caller still run, and their
        // comparisons may report the same difference again.
        QFAIL("the table is not as the presses should have left it");
    }

    static void checkCdDesk(TestDesk& desk, mainfrm& main, const Entry& entry, const QString& stored,
                            const QVariant& days)
    {
        namespace cd = store::cd;
        auto& boxes = desk.boxes();
        // The table as it should be. It starts as a copy of the file and is changed by hand
        // alongside the presses; it is never read again, so an unwanted change cannot slip into
        // the expectation.
        QList<QVariantList> expected = desk.cdRows();
        const QString today = stamp(kToday);
        // Messages are cleared after the filling so that only those of the press count, and the
        // answer is queued before the click because the question comes up while the click is being
        // handled. The dialog is returned so that a refused lending can be looked at afterwards.
        const auto lend = [&](const QString& number, const char* hostile, const QString& name, const QString& member,
                              const QString& contact, const QString& dayText) {
            QWidget* dialog = open(main, Save::CdLend);
            fillBoxes(dialog,
                      {{"Text1", number}, {"Text2", name}, {"Text3", member}, {"Text4", contact}, {"Text5", dayText}},
                      hostile, entry);
            boxes.clear();
            boxes.queue(platform::Answer::Yes);
            QTest::mouseClick(button(dialog, "Command2"), Qt::LeftButton);
            return dialog;
        };
        // Sets the five columns a lending writes. The name, number or contact passed in is the
        // stored form where that box was the hostile one.
        const auto expectLoan = [&](const QString& number, const QString& name, const QString& member,
                                    const QString& contact, const QDateTime& due) {
            QVariantList& row = expected[rowOf(expected, number)];
            row[cd::MemberName] = name;
            row[cd::MemberNumber] = member;
            row[cd::Contact] = contact;
            row[cd::LentOn] = today;
            row[cd::DueOn] = stamp(due);
        };

        // Lending, one hostile box at a time.
        lend({}, "Text1", QStringLiteral("王五"), QStringLiteral("M9"), QStringLiteral("139"), QStringLiteral("7"));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("真的要借出吗？")});
        // The hostile text was the number this time, so the loan belongs to the record inserted
        // under its stored form.
        expectLoan(stored, QStringLiteral("王五"), QStringLiteral("M9"), QStringLiteral("139"), kToday.addDays(7));
        compareRows(desk.cdRows(), expected);

        lend(QStringLiteral("C1"), "Text2", {}, QStringLiteral("M1"), QStringLiteral("131"), QStringLiteral("7"));
        expectLoan(QStringLiteral("C1"), stored, QStringLiteral("M1"), QStringLiteral("131"), kToday.addDays(7));
        compareRows(desk.cdRows(), expected);

        lend(QStringLiteral("C3"), "Text3", QStringLiteral("赵六"), {}, QStringLiteral("133"), QStringLiteral("7"));
        expectLoan(QStringLiteral("C3"), QStringLiteral("赵六"), stored, QStringLiteral("133"), kToday.addDays(7));
        compareRows(desk.cdRows(), expected);

        lend(QStringLiteral("C4"), "Text4", QStringLiteral("钱七"), QStringLiteral("M4"), {}, QStringLiteral("7"));
        expectLoan(QStringLiteral("C4"), QStringLiteral("钱七"), QStringLiteral("M4"), stored, kToday.addDays(7));
        compareRows(desk.cdRows(), expected);

        QWidget* dialog = lend(QStringLiteral("C5"), "Text5", QStringLiteral("孙八"), QStringLiteral("M5"),
                               QStringLiteral("135"), {});
        // Fractions count to the second: 1.5 days are 129600 seconds, so the loan is due on
        // 2026-12-23 at 12:00. In the two refusals the expected table is left alone, and the
        // comparison after them proves that C5 was not lent.
        if (days.typeId() == QMetaType::Double) {
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("真的要借出吗？")});
            expectLoan(QStringLiteral("C5"), QStringLiteral("孙八"), QStringLiteral("M5"), QStringLiteral("135"),
                       kToday.addSecs(qint64(days.toDouble() * 86400)));
        } else if (days == kNotNumeric) {
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("借用天数必须是日期！！")});
            QCOMPARE(box(dialog, "Text1")->text(), QStringLiteral("C5")); // nothing cleared
        } else {
            // A number too large has a message of its own in this dialog, recognised by a part of
            // its text, and it too leaves the boxes filled.
            QCOMPARE(boxes.shown.size(), 1);
            QVERIFY2(boxes.shown[0].text.contains(QStringLiteral("超出范围")), qPrintable(boxes.shown[0].text));
            QCOMPARE(box(dialog, "Text1")->text(), QStringLiteral("C5"));
        }
        compareRows(desk.cdRows(), expected);
        dialog->close();
        deleteClosedWindows();

        // Returning the CD lent under the hostile number.
        dialog = open(main, Save::CdReturn);
        QTest::mouseClick(option(dialog, "Option1"), Qt::LeftButton);
        entry.into(box(dialog, "Text1"));
        boxes.clear();
        boxes.queue(platform::Answer::Yes);
        QTest::mouseClick(button(dialog, "Command2"), Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("现在归还吗？")});
        // A return keeps number and name and empties the loan. The loop relies on the columns from
        // MemberNumber to Overdue standing next to each other.
        QVariantList& returned = expected[rowOf(expected, stored)];
        for (int position = cd::MemberNumber; position <= cd::Overdue; ++position)
            returned[position] = QVariant();
        compareRows(desk.cdRows(), expected);
        dialog->close();
        deleteClosedWindows();

        // Deleting it, then adding records with the hostile number and name.
        dialog = open(main, Save::CdDelete);
        QTest::mouseClick(option(dialog, "Option1"), Qt::LeftButton);
        entry.into(box(dialog, "Text1"));
        boxes.clear();
        boxes.queue(platform::Answer::Yes);
        QTest::mouseClick(button(dialog, "Command1"), Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("确定要删除吗？")});
        // Taking the record out frees the hostile number, so the first adding below can use it
        // again.
        expected.removeAt(rowOf(expected, stored));
        compareRows(desk.cdRows(), expected);

        fillBoxes(dialog, {{"Text2", {}}, {"Text3", QStringLiteral("新唱片")}}, "Text2", entry);
        boxes.clear();
        boxes.queue(platform::Answer::Yes);
        QTest::mouseClick(button(dialog, "Command2"), Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("确定要添加吗？")});
        // New records go to the end of the expected list; the comparison goes by position, so the
        // two addings must be noted in the order they are made.
        expected << plain(stored, QStringLiteral("新唱片"));
        fillBoxes(dialog, {{"Text2", QStringLiteral("C7")}, {"Text3", {}}}, "Text3", entry);
        boxes.queue(platform::Answer::Yes);
        QTest::mouseClick(button(dialog, "Command2"), Qt::LeftButton);
        expected << plain(QStringLiteral("C7"), stored);
        compareRows(desk.cdRows(), expected);
        dialog->close();
        deleteClosedWindows();
    }

    static void checkBookDesk(TestDesk& desk, mainfrm& main, const Entry& entry, const QString& stored,
                              const QVariant& days)
    {
        namespace book = store::book;
        auto& boxes = desk.boxes();
        QList<QVariantList> expected = desk.bookRows();
        const QString today = stamp(kToday);
        const QString todayText = store::displayDate(kToday.date());
        QWidget* dialog = open(main, Save::BookLend);
        // Unlike the CD version this works on one dialog that stays open for all the lendings, and
        // it queues no answer, because lending a book asks no question. Text7, the due date, is
        // not filled in: it follows from the days.
        const auto lend = [&](const QString& number, const char* hostile, const QString& member, const QString& name,
                              const QString& contact, const QString& lentOn, const QString& dayText) {
            // Text2 is the member's number and Text3 the name, the other way round from the CD
            // dialog.
            fillBoxes(dialog,
                      {{"Text1", number},
                       {"Text2", member},
                       {"Text3", name},
                       {"Text4", contact},
                       {"Text5", lentOn},
                       {"Text6", dayText}},
                      hostile, entry);
            boxes.clear();
            QTest::mouseClick(button(dialog, "Command1"), Qt::LeftButton);
        };
        const auto expectLoan = [&](const QString& number, const QString& member, const QString& name,
                                    const QString& contact, const QString& due) {
            QVariantList& row = expected[rowOf(expected, number)];
            row[book::MemberNumber] = member;
            row[book::MemberName] = name;
            row[book::Contact] = contact;
            row[book::LentOn] = today;
            row[book::DueOn] = due;
        };
        const QString inAWeek = stamp(kToday.addDays(7));
        // In contrast to the CD dialog, a refusal here empties the boxes, which is why each later
        // attempt fills them anew. The dialog is captured by reference, so this may be called only
        // while the variable still holds the lending dialog.
        const auto refusedAsFormat = [&] {
            QCOMPARE(boxes.shown.size(), 1);
            QVERIFY2(boxes.shown[0].text.startsWith(QStringLiteral("输入格式错误！")) &&
                         boxes.shown[0].icon == platform::Icon::Warning,
                     qPrintable(boxes.shown[0].text.left(200)));
            QVERIFY(box(dialog, "Text1")->text().isEmpty());
        };

        lend({}, "Text1", QStringLiteral("M9"), QStringLiteral("王五"), QStringLiteral("139"), todayText,
             QStringLiteral("7"));
        QVERIFY(boxes.shown.isEmpty());
        expectLoan(stored, QStringLiteral("M9"), QStringLiteral("王五"), QStringLiteral("139"), inAWeek);
        compareRows(desk.bookRows(), expected);

        lend(QStringLiteral("B1"), "Text2", {}, QStringLiteral("李一"), QStringLiteral("131"), todayText,
             QStringLiteral("7"));
        QVERIFY(boxes.shown.isEmpty());
        expectLoan(QStringLiteral("B1"), stored, QStringLiteral("李一"), QStringLiteral("131"), inAWeek);
        compareRows(desk.bookRows(), expected);

        lend(QStringLiteral("B3"), "Text3", QStringLiteral("M3"), {}, QStringLiteral("133"), todayText,
             QStringLiteral("7"));
        expectLoan(QStringLiteral("B3"), QStringLiteral("M3"), stored, QStringLiteral("133"), inAWeek);
        compareRows(desk.bookRows(), expected);

        lend(QStringLiteral("B4"), "Text4", QStringLiteral("M4"), QStringLiteral("李四"), {}, todayText,
             QStringLiteral("7"));
        expectLoan(QStringLiteral("B4"), QStringLiteral("M4"), QStringLiteral("李四"), stored, inAWeek);
        compareRows(desk.bookRows(), expected);

        // No hostile text is a date: the lending date and the due date boxes refuse it.
        lend(QStringLiteral("B5"), "Text5", QStringLiteral("M5"), QStringLiteral("李五"), QStringLiteral("135"), {},
             QStringLiteral("7"));
        // The days were valid, so the lending date alone causes this refusal, and B5 must stay as
        // it was.
        refusedAsFormat();
        compareRows(desk.bookRows(), expected);
        // Text7 has to come last: entering the days writes a due date into it, which the hostile
        // text must then replace.
        fillBoxes(dialog,
                  {{"Text1", QStringLiteral("B8")},
                   {"Text2", QStringLiteral("M8")},
                   {"Text3", QStringLiteral("李八")},
                   {"Text5", todayText},
                   {"Text6", QStringLiteral("7")},
                   {"Text7", {}}},
                  "Text7", entry);
        boxes.clear();
        QTest::mouseClick(button(dialog, "Command1"), Qt::LeftButton);
        refusedAsFormat();
        compareRows(desk.bookRows(), expected);

        // The days box, the whole text at once: the due date follows it or it is refused.
        boxes.clear();
        // The empty name marks no box as hostile, so these four get plain text. The days are
        // pasted separately below, whatever the row says, so that the dialog judges the text once
        // as a whole and not key by key.
        fillBoxes(dialog,
                  {{"Text1", QStringLiteral("B6")},
                   {"Text2", QStringLiteral("M6")},
                   {"Text3", QStringLiteral("李六")},
                   {"Text5", todayText}},
                  "", entry);
        paste(box(dialog, "Text6"), entry.text);
        QLineEdit* due = box(dialog, "Text7");
        if (days.typeId() == QMetaType::Double) {
            // The same reckoning as at the CD desk; here the result must appear in the due date
            // box before the save and in the file after it.
            const QDateTime dueOn = kToday.addSecs(qint64(days.toDouble() * 86400));
            QVERIFY(boxes.shown.isEmpty());
            QCOMPARE(due->text(), store::displayText(dueOn));
            QTest::mouseClick(button(dialog, "Command1"), Qt::LeftButton);
            QVERIFY(boxes.shown.isEmpty());
            expectLoan(QStringLiteral("B6"), QStringLiteral("M6"), QStringLiteral("李六"), QString(), stamp(dueOn));
        } else if (stored.isEmpty()) {
            // Spaces only: no number, no warning, no due date; the save cannot convert it.
            QVERIFY(boxes.shown.isEmpty());
            QVERIFY(due->text().isEmpty());
            QTest::mouseClick(button(dialog, "Command1"), Qt::LeftButton);
            refusedAsFormat();
        } else {
            // Numbers out of range end up here too: this dialog gives them the same warning as
            // text that is no number.
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("你找死啊！请输入数字！")});
            QVERIFY(box(dialog, "Text6")->text().isEmpty() && due->text().isEmpty());
            QTest::mouseClick(button(dialog, "Command1"), Qt::LeftButton);
            // The list still holds the earlier warning, so the last entry is the one the press
            // added: with the days emptied, the form counts as incomplete.
            QCOMPARE(boxes.texts().last(), QStringLiteral("资料不全！"));
        }
        compareRows(desk.bookRows(), expected);

        // The days box key by key: after every key the due date is that of the number in the
        // box, or empty with the box emptied after the warning; what is saved is what is shown.
        boxes.clear();
        // Text refused as a whole may still leave a number when typed. If the box is emptied at
        // "0x" of "0x10", the keys that remain make 10, and that is saved. The expectations below
        // are therefore taken from the boxes and not from the row's days.
        fillBoxes(dialog,
                  {{"Text1", QStringLiteral("B7")},
                   {"Text2", QStringLiteral("M7")},
                   {"Text3", QStringLiteral("李七")},
                   {"Text5", todayText},
                   {"Text6", {}}},
                  "Text6", entry);
        for (const ShownBox& shown : std::as_const(boxes.shown))
            QCOMPARE(shown.text, QStringLiteral("你找死啊！请输入数字！"));
        // Both are read before the press, since a save may empty the boxes.
        const QString daysLeft = box(dialog, "Text6")->text();
        const QString dueShown = due->text();
        boxes.clear();
        QTest::mouseClick(button(dialog, "Command1"), Qt::LeftButton);
        // Three endings: no days left means incomplete data; days without a due date, as with
        // spaces only, cannot be converted; otherwise the loan is saved.
        if (daysLeft.isEmpty()) {
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("资料不全！")});
        } else if (dueShown.isEmpty()) {
            refusedAsFormat();
        } else {
            QVERIFY(boxes.shown.isEmpty());
            // Turned back from the text on the screen, so the file is held to the date the
            // operator saw.
            const auto dueOn = store::parseDateText(dueShown);
            QVERIFY(dueOn);
            expectLoan(QStringLiteral("B7"), QStringLiteral("M7"), QStringLiteral("李七"), QString(), stamp(*dueOn));
        }
        compareRows(desk.bookRows(), expected);
        dialog->close();
        deleteClosedWindows();

        // Returning the book lent under the hostile number, deleting it, adding new ones.
        dialog = open(main, Save::BookReturn);
        QTest::mouseClick(option(dialog, "Option1"), Qt::LeftButton);
        entry.into(box(dialog, "Text1"));
        boxes.clear();
        boxes.queue(platform::Answer::Yes);
        QTest::mouseClick(button(dialog, "Command1"), Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("现在归还吗？")});
        // Again the six columns after number and name, but the book table has the contact last,
        // where the CD table has the overdue mark.
        QVariantList& returned = expected[rowOf(expected, stored)];
        for (int position = book::MemberNumber; position <= book::Contact; ++position)
            returned[position] = QVariant();
        compareRows(desk.bookRows(), expected);
        dialog->close();
        deleteClosedWindows();

        dialog = open(main, Save::BookDelete);
        QTest::mouseClick(option(dialog, "Option1"), Qt::LeftButton);
        entry.into(box(dialog, "Text1"));
        boxes.clear();
        // Deleting and adding a book are confirmed with Ok, where the CD dialog takes Yes. The
        // buttons differ as well: Command2 deletes and Command4 adds here, against Command1 and
        // Command2 there.
        boxes.queue(platform::Answer::Ok);
        QTest::mouseClick(button(dialog, "Command2"), Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("确定要删除吗？")});
        expected.removeAt(rowOf(expected, stored));
        compareRows(desk.bookRows(), expected);

        // The adding part is chosen with Option2 before its boxes are filled, a step the CD check
        // does not have.
        QTest::mouseClick(option(dialog, "Option2"), Qt::LeftButton);
        fillBoxes(dialog, {{"Text2", {}}, {"Text3", QStringLiteral("新书")}}, "Text2", entry);
        boxes.clear();
        boxes.queue(platform::Answer::Ok);
        QTest::mouseClick(button(dialog, "Command4"), Qt::LeftButton);
        // After the question a second box reports the record as added; the CD dialog shows the
        // question alone.
        QCOMPARE(boxes.texts(), QStringList({"确定要添加吗？", "记录已添加！"}));
        expected << plain(stored, QStringLiteral("新书"));
        fillBoxes(dialog, {{"Text2", QStringLiteral("B9")}, {"Text3", {}}}, "Text3", entry);
        boxes.queue(platform::Answer::Ok);
        QTest::mouseClick(button(dialog, "Command4"), Qt::LeftButton);
        expected << plain(QStringLiteral("B9"), stored);
        // One comparison for both addings: the hostile number with a plain name, then B9 with the
        // hostile name.
        compareRows(desk.bookRows(), expected);
        dialog->close();
        deleteClosedWindows();
    }
};

BORVIK_TEST(HostileInput)
#include "hostileinput.moc"
