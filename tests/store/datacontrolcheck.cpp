// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/connection.h"
#include "store/datacontrol.h"
#include "store/error.h"
#include "support/testdesk.h"

#include <QFile>
#include <QTest>
#include <sqlite3.h>

using store::DataControl;
using store::Error;
using store::Query;

namespace {

// A control on the CD table, refreshed.
std::unique_ptr<DataControl> openCds(TestDesk& desk, const Query& query = Query::wholeTable(store::cdTable()))
{
    // The name, path and query must be set before refresh, which opens the file and runs the
    // query. An error thrown by refresh leaves this function, which badFiles relies on.
    auto control = std::make_unique<DataControl>(QStringLiteral("Data1"));
    control->setDatabaseName(desk.cdPath());
    control->setRecordSource(query);
    control->refresh();
    return control;
}

// Runs the action and returns the kind of the store::Error it throws. If nothing is thrown, qFatal
// ends the whole test program, so use this only where an error must come; qFatal does not return,
// which is why no value follows it.
Error::Kind kindOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& error) {
        return error.kind();
    }
    qFatal("expected a store error");
}

// Like kindOf, but an action that throws nothing gives a null QString. The callers' contains
// checks on the description then fail as ordinary test failures instead of stopping the program.
QString descriptionOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& error) {
        return error.description();
    }
    return QString();
}

// Reads the whole file, so a test can take its bytes before and after an operation and show that
// nothing was written to it.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot ending in _data supplies the
// rows for the slot of the same name. Each test builds its own TestDesk, then compares what a
// control reports with the rows read straight from the table through cdRows or bookRows.
class DataControlCheck : public QObject {
    Q_OBJECT

private slots:
    // With no rows, the position is before the first and past the last record at once. Reading,
    // editing and even moveFirst then throw NoCurrentRecord, so callers have to test eof before
    // any of them.
    void emptyResultIsBofAndEof()
    {
        TestDesk desk;
        auto control = openCds(desk);
        QCOMPARE(control->recordCount(), 0);
        QVERIFY(control->bof());
        QVERIFY(control->eof());
        QCOMPARE(kindOf([&] { control->field(0); }), Error::Kind::NoCurrentRecord);
        QCOMPARE(kindOf([&] { control->moveFirst(); }), Error::Kind::NoCurrentRecord);
        QCOMPARE(kindOf([&] { control->edit(); }), Error::Kind::NoCurrentRecord);
    }

    // Walks off both ends of a two-record result. The position may go one step beyond either end
    // without an error; only reading there would need a current record.
    void movesAndFields()
    {
        TestDesk desk;
        const QDateTime due(QDate(2026, 12, 23), QTime(12, 0));
        // The values follow the column order of the table. The closing empty value leaves the last
        // column, the overdue mark, Null.
        desk.insertCd({"CD1", "天鹅湖", "M1", "王小明", desk.today(), "138", due, {}});
        desk.insertCd("CD2", "卡门");
        auto control = openCds(desk);
        QCOMPARE(control->recordCount(), 2);
        QCOMPARE(control->field(store::kCdName).toString(), QStringLiteral("天鹅湖"));
        // A field can be asked for by its k constant or by its column position; the store::cd
        // constants are positions and also index the rows from cdRows.
        QCOMPARE(control->field(store::cd::DueOn).toDateTime(), due);
        QCOMPARE(control->field(store::kLentOn).toDateTime(), desk.today());
        control->moveNext();
        QCOMPARE(control->field(0).toString(), QStringLiteral("CD2"));
        // The two-value insertCd leaves the other columns Null, and a Null field reads as an
        // invalid QVariant.
        QVERIFY(!control->field(store::kMemberNumber).isValid());
        control->moveNext();
        QVERIFY(control->eof() && !control->bof());
        // From past the end, moveLast goes to CD2, the first movePrevious to CD1 and the second to
        // before the first record, where bof becomes true.
        control->moveLast();
        control->movePrevious();
        control->movePrevious();
        QVERIFY(control->bof());
        control->moveFirst();
        QCOMPARE(control->field(0).toString(), QStringLiteral("CD1"));
    }

    // Two controls hold separate results from one file. A save through one reaches the table at
    // once, and the other picks it up when its refresh runs the query again.
    void saveIsSeenByAnotherControlAtItsNextRefresh()
    {
        TestDesk desk;
        desk.insertCd("CD1", "天鹅湖");
        auto list = openCds(desk);
        auto dialog = openCds(desk, Query::oneCd(QStringLiteral("CD1")));
        dialog->edit();
        dialog->setField(store::kMemberName, QStringLiteral("李华"));
        dialog->setField(store::kMemberNumber, QString(QLatin1String("")));
        dialog->setField(store::kDueOn, QDateTime(QDate(2026, 12, 29), QTime(0, 0)));
        dialog->update();
        list->refresh();
        QCOMPARE(list->field(store::kMemberName).toString(), QStringLiteral("李华"));
        // The empty text stays the empty text, not Null.
        QVERIFY(list->field(store::kMemberNumber).isValid());
        // Qt treats a null QString as equal to an empty one, so this comparison alone could not
        // tell Null from empty text. The isValid check before it does that.
        QCOMPARE(list->field(store::kMemberNumber).toString(), QString());
        // Read from the table itself, the date is text with dashes and a full time of day, even at
        // midnight.
        QCOMPARE(desk.cdRows()[0][store::cd::DueOn].toString(), QStringLiteral("2026-12-29 00:00:00"));

        // The record is still current after update, so a second edit needs no refresh or move.
        dialog->edit();
        // Positions 2 to 7 are all the columns after the number and the name. An invalid QVariant
        // is the way to write Null to any of them, the dates included.
        for (int position = 2; position <= 7; ++position)
            dialog->setField(position, QVariant());
        dialog->update();
        const QVariantList row = desk.cdRows()[0];
        for (int position = 2; position <= 7; ++position)
            QVERIFY(!row[position].isValid());
    }

    void addNewStoresOnlyWhatIsWritten()
    {
        TestDesk desk;
        auto control = openCds(desk);
        // The table is empty here, so addNew works without a current record, where edit would
        // throw.
        control->addNew();
        control->setField(store::kCdNumber, QStringLiteral("CD9"));
        control->setField(store::kCdName, QString(QLatin1String("")));
        control->update();
        QCOMPARE(control->recordCount(), 0); // not in the result until the next refresh
        control->refresh();
        QCOMPARE(control->recordCount(), 1);
        const QVariantList row = desk.cdRows()[0];
        QCOMPARE(row[0].toString(), QStringLiteral("CD9"));
        QVERIFY(row[1].isValid() && row[1].toString().isEmpty());
        for (int position = 2; position <= 7; ++position)
            QVERIFY(!row[position].isValid());

        // This record is begun but never updated, so the table must still hold just CD9 after the
        // refresh.
        control->addNew();
        control->setField(store::kCdNumber, QStringLiteral("dropped"));
        control->refresh(); // unsaved changes are dropped
        QCOMPARE(desk.cdRows().size(), 1);
    }

    // Deleting takes the row out of both the table and the loaded result, so the count drops to 1
    // without a refresh. It leaves no current record: field throws until a move is made, and
    // moveNext then lands on CD2, the record after the deleted one, without skipping it.
    void deleteRemovesTheCurrentRecord()
    {
        TestDesk desk;
        desk.insertCd("CD1", "a");
        desk.insertCd("CD2", "b");
        auto control = openCds(desk);
        control->deleteCurrent();
        QCOMPARE(control->recordCount(), 1);
        QVERIFY(!control->hasCurrentRecord());
        QCOMPARE(kindOf([&] { control->field(0); }), Error::Kind::NoCurrentRecord);
        control->moveNext();
        QCOMPARE(control->field(0).toString(), QStringLiteral("CD2"));
        QCOMPARE(desk.cdRows().size(), 1);
    }

    // The table does not force numbers to be unique, so a query for one CD can return several
    // records. The one inserted first is current after refresh, and deleteCurrent removes that
    // record alone, not all that share its number: "second" is still found afterwards.
    void repeatedNumberFindsTheFirstRecord()
    {
        TestDesk desk;
        desk.insertCd("CD1", "first");
        desk.insertCd("CD1", "second");
        auto control = openCds(desk, Query::oneCd(QStringLiteral("CD1")));
        QCOMPARE(control->recordCount(), 2);
        QCOMPARE(control->field(store::kCdName).toString(), QStringLiteral("first"));
        control->deleteCurrent();
        control->refresh();
        QCOMPARE(control->field(store::kCdName).toString(), QStringLiteral("second"));
    }

    // An invalid QVariant in the stored column marks a text that must be refused.
    void dateTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("short date") << "2026/12/29" << QVariant(QStringLiteral("2026-12-29 00:00:00"));
        QTest::newRow("date and time") << "2026/12/23 12:00" << QVariant(QStringLiteral("2026-12-23 12:00:00"));
        QTest::newRow("empty") << "" << QVariant();
        QTest::newRow("spaces") << "  " << QVariant();
        QTest::newRow("words") << "下周一" << QVariant();
        QTest::newRow("year 10000") << "10000/1/1" << QVariant();
    }
    // Sets typed text on a date field of a book and checks the text that reaches the table. The
    // "2026/12/23 12:00" row, for one, is stored as "2026-12-23 12:00:00".
    void dateTexts()
    {
        QFETCH(QString, text);
        QFETCH(QVariant, stored);
        TestDesk desk;
        desk.insertBook("B1", "红楼梦");
        DataControl control(QStringLiteral("Data1"));
        control.setDatabaseName(desk.bookPath());
        control.setRecordSource(Query::oneBook(QStringLiteral("B1")));
        control.refresh();
        control.edit();
        // Refusal comes from setField, before any update. Blank text counts as a bad date too and
        // is not taken as a request for Null.
        if (!stored.isValid()) {
            QCOMPARE(kindOf([&] { control.setField(store::book::DueOn, text); }), Error::Kind::BadDate);
            return;
        }
        control.setField(store::book::DueOn, text);
        control.update();
        QCOMPARE(desk.bookRows()[0][store::book::DueOn], stored);
    }

    // A QDateTime needs no parsing but still has its year checked. Both values lie one day outside
    // the range: the first day of year 10000 and the last day of year 99.
    void datesOutsideTheStorableYearsAreRefused()
    {
        TestDesk desk;
        desk.insertCd("CD1", "a");
        auto control = openCds(desk);
        control->edit();
        QCOMPARE(kindOf([&] { control->setField(store::kDueOn, QDateTime(QDate(10000, 1, 1), QTime(0, 0))); }),
                 Error::Kind::BadDate);
        QCOMPARE(kindOf([&] { control->setField(store::kDueOn, QDateTime(QDate(99, 12, 31), QTime(0, 0))); }),
                 Error::Kind::BadDate);
    }

    // A date that cannot be read does not stop refresh; the error comes when the field is read.
    // Its description gives the file, the table, the record's number and the text found, so the
    // operator can locate the record.
    void unreadableStoredDateNamesTheRecord()
    {
        TestDesk desk;
        desk.insertCd({"CD7", "a", "M1", "n", {}, {}, "明天", {}});
        auto control = openCds(desk);
        const QString description = descriptionOf([&] { control->field(store::kDueOn); });
        QVERIFY2(description.contains(desk.cdPath()) && description.contains(QStringLiteral("光盘管理")) &&
                     description.contains(QStringLiteral("CD7")) && description.contains(QStringLiteral("明天")),
                 qPrintable(description));
        // displayText falls back to the stored text instead of throwing, so a list can still show
        // the record.
        QCOMPARE(control->displayText(0, store::cd::DueOn), QStringLiteral("明天"));
    }

    // Each text holds something that SQL, a pattern match or a text conversion could treat
    // specially. The quotes and semicolons would change a statement they were pasted into; % and _
    // are wildcards of LIKE.
    void hostileTextsAreValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("quote") << "it's";
        QTest::newRow("injection") << "' OR 1=1 --";
        QTest::newRow("double quote") << "\"; DROP TABLE 光盘管理; --";
        QTest::newRow("percent") << "%";
        QTest::newRow("underscore") << "_";
        QTest::newRow("semicolon") << ";";
        QTest::newRow("long") << QString(10000, QChar(0x4E66));
        // These characters lie outside the 16-bit range: each is two QChars in memory and four
        // bytes in UTF-8, so lengths differ between the two.
        QTest::newRow("4-byte") << "𠀀😀";
        QTest::newRow("right to left") << "שלום";
        QTest::newRow("control") << QString::fromUtf8("a\tb\x01");
    }
    void hostileTextsAreValues()
    {
        QFETCH(QString, text);
        TestDesk desk;
        desk.insertCd("CD1", "a");
        // The only record is CD1. Were the text "' OR 1=1 --" part of the statement, the condition
        // would hold for every row and the count would be 1.
        auto control = openCds(desk, Query::oneCd(text));
        QCOMPARE(control->recordCount(), 0);
        // The only name is "a", which LIKE would match with either % or _. A count of 0 shows that
        // the pattern takes both as plain characters.
        control->setRecordSource(Query::cdNamePattern(text));
        control->refresh();
        QCOMPARE(control->recordCount(), 0);

        // A new record source takes effect at the next refresh, so each change of query in this
        // test is followed by one.
        control->setRecordSource(Query::wholeTable(store::cdTable()));
        control->refresh();
        control->addNew();
        control->setField(store::kCdNumber, text);
        control->setField(store::kCdName, text);
        control->update();
        // Two rows prove that the save added a record and that the table with its first record is
        // still there.
        QCOMPARE(desk.cdRows().size(), 2);
        QCOMPARE(desk.cdRows()[1][0].toString(), text);
        // The same text that found nothing before must now find its own record, so saving and
        // searching treat it alike.
        control->setRecordSource(Query::oneCd(text));
        control->refresh();
        QCOMPARE(control->recordCount(), 1);
        QCOMPARE(control->field(store::kCdName).toString(), text);
    }

    // The star stands for any run of characters, so "英语*" takes CD3, CD1 and CD0 but not CD2. They
    // were inserted in another order than the one expected, so the sorting has to come from the
    // query.
    void namePatternIsOrderedByNumber()
    {
        TestDesk desk;
        desk.insertCd("CD3", "英语听力（三）");
        desk.insertCd("CD1", "英语听力（一）");
        desk.insertCd("CD2", "古琴曲集");
        desk.insertCd("CD0", "英语听力");
        auto control = openCds(desk, Query::cdNamePattern(QStringLiteral("英语*")));
        QStringList numbers;
        for (; !control->eof(); control->moveNext())
            numbers << control->field(0).toString();
        QCOMPARE(numbers, QStringList({"CD0", "CD1", "CD3"}));
    }

    void bothSearchesOrderByNumberLetterCaseAside()
    {
        // Numbers that fold alike keep the table's order; É and é sort together, after F; a record
        // without a number comes first, as it always has.
        TestDesk desk;
        // a1 goes in before A1, and that alone decides their order in the result. The accented
        // pair goes in as É5 then é0 and comes out reversed, because 0 sorts before 5 once the
        // letters count as equal.
        for (const char* number : {"B2", "a1", "a3", "É5", "A1", "b4", "é0", "F6"}) {
            desk.insertCd(QString::fromUtf8(number), QStringLiteral("同名"));
            desk.insertBook(QString::fromUtf8(number), QStringLiteral("同名"));
        }
        // A Null number reads as an invalid QVariant, whose toString gives the empty text at the
        // head of the expected list.
        desk.insertCd({QVariant(), QStringLiteral("同名"), {}, {}, {}, {}, {}, {}});
        desk.insertBook({QVariant(), QStringLiteral("同名"), {}, {}, {}, {}, {}, {}});
        const QStringList expected{"", "a1", "A1", "a3", "B2", "b4", "F6", "é0", "É5"};
        // Reads from the current record to the end and leaves the control at eof, so it needs a
        // freshly refreshed control.
        const auto numbers = [](DataControl& control) {
            QStringList found;
            for (; !control.eof(); control.moveNext())
                found << control.field(0).toString();
            return found;
        };
        // The name is searched once exactly and once with a star, since both kinds of pattern must
        // give the same order.
        for (const QString& pattern : {QStringLiteral("同名"), QStringLiteral("同*")}) {
            auto cds = openCds(desk, Query::cdNamePattern(pattern));
            QCOMPARE(numbers(*cds), expected);
        }
        DataControl books(QStringLiteral("Data5"));
        books.setDatabaseName(desk.bookPath());
        books.setRecordSource(Query::bookName(QStringLiteral("同名")));
        books.refresh();
        QCOMPARE(numbers(books), expected);
    }

    // The whole name must match apart from case, so "The Little" is left out. B1 comes first
    // although B2 was inserted before it, because the result is ordered by number.
    void bookNameIgnoresLetterCase()
    {
        TestDesk desk;
        desk.insertBook("B2", "The Little Prince");
        desk.insertBook("B1", "the little prince");
        desk.insertBook("B3", "The Little");
        DataControl control(QStringLiteral("Data5"));
        control.setDatabaseName(desk.bookPath());
        control.setRecordSource(Query::bookName(QStringLiteral("THE LITTLE PRINCE")));
        control.refresh();
        QCOMPARE(control.recordCount(), 2);
        QCOMPARE(control.field(0).toString(), QStringLiteral("B1"));
    }

    // The inner block matters: the transaction is never committed, so its destructor rolls back
    // all three saves when the block ends.
    void transactionRollsBackEverySave()
    {
        TestDesk desk;
        for (int i = 0; i < 3; ++i)
            desk.insertCd(QStringLiteral("CD%1").arg(i), QStringLiteral("n"));
        auto control = openCds(desk);
        {
            store::Transaction transaction(*control);
            // update keeps the position, so each pass can go on with moveNext after saving.
            for (; !control->eof(); control->moveNext()) {
                control->edit();
                control->setField(store::kOverdue, store::kOverdueYes);
                control->update();
            }
            // The control is at eof by now; displayText takes a row index and needs no current
            // record.
            QCOMPARE(control->displayText(0, store::cd::Overdue), QStringLiteral("是"));
            // A search inside the transaction reads what it holds, and leaves it open.
            auto search = openCds(desk, Query::cdNamePattern(QStringLiteral("n")));
            QCOMPARE(search->recordCount(), 3);
            QCOMPARE(search->field(store::kOverdue).toString(), QStringLiteral("是"));
        }
        for (const QVariantList& row : desk.cdRows())
            QVERIFY(!row[store::cd::Overdue].isValid());
        // Rows cached inside the transaction are not shown afterwards.
        QCOMPARE(control->displayText(0, store::cd::Overdue), QString());
    }

    // The control can still open, load and even edit a record. Only update writes to the file, so
    // that is where the refusal comes.
    void readOnlyFileRefusesSavesAndStaysUnchanged()
    {
        TestDesk desk;
        desk.insertCd("CD1", "a");
        const QByteArray before = fileBytes(desk.cdPath());
        store::Connection::setReadOnly(true);
        auto control = openCds(desk);
        control->edit();
        control->setField(store::kMemberName, QStringLiteral("x"));
        QCOMPARE(kindOf([&] { control->update(); }), Error::Kind::ReadOnly);
        QCOMPARE(fileBytes(desk.cdPath()), before);
    }

    // The control loads its record before the lock is taken. edit and setField then work in
    // memory, and the save is the first step to meet the lock.
    void lockedFileReportsBusy()
    {
        TestDesk desk;
        desk.insertCd("CD1", "a");
        auto control = openCds(desk);
        sqlite3* other = nullptr;
        sqlite3_open(desk.cdPath().toUtf8().constData(), &other);
        // A second connection, opened directly through SQLite, holds the exclusive lock, as
        // another program using the file would.
        sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        control->edit();
        control->setField(store::kMemberName, QStringLiteral("x"));
        QCOMPARE(kindOf([&] { control->update(); }), Error::Kind::Busy);
        // The lock has to go before the rows are read back; they then show that the failed save
        // left nothing behind.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QVERIFY(!desk.cdRows()[0][store::cd::MemberName].isValid());
    }

    // The file disappears while the control is in use. refresh is called twice and has to fail
    // both times, so the first call must not have created a new, empty file at the path.
    void removedFileIsReportedMissing()
    {
        TestDesk desk;
        auto control = openCds(desk);
        QVERIFY(QFile::remove(desk.cdPath()));
        const QString description = descriptionOf([&] { control->refresh(); });
        QVERIFY(description.contains(desk.cdPath()));
        QCOMPARE(kindOf([&] { control->refresh(); }), Error::Kind::Missing);
    }

    // A row fills either sql, to build a database with the wrong tables, or bytes, to be written
    // as they are. The kind is kept as an int, which test data can hold without registering the
    // enum, and named is text the error has to mention.
    void badFiles_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("named");
        // The length is given because the literal contains zero bytes, which would otherwise end
        // it: 4 bytes, 15 letters and spaces and 1 closing zero make 20. The padding brings the
        // file to 2020 bytes.
        const QByteArray jet = QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(2000, '\0');
        QTest::newRow("random bytes") << QByteArray() << QByteArray(4096, '\x5a') << int(Error::Kind::NotADatabase)
                                      << "";
        QTest::newRow("access file") << QByteArray() << jet << int(Error::Kind::AccessFile) << "Access";
        QTest::newRow("no table") << QByteArray("CREATE TABLE other (x)") << QByteArray() << int(Error::Kind::BadSchema)
                                  << "光盘管理";
        QTest::newRow("column missing") << QByteArray("CREATE TABLE 光盘管理 (光盘编号, 光盘名称, 借用人会员号, "
                                                      "借用人姓名, 借用日期, 借用人联系方式, 归还日期)")
                                        << QByteArray() << int(Error::Kind::BadSchema) << "是否超时";
        // All eight columns are present, but the sixth has moved to the end. Columns are addressed
        // by position, so a different order is refused like a missing column.
        QTest::newRow("out of order")
            << QByteArray(
                   "CREATE TABLE 光盘管理 (光盘编号, 光盘名称, 借用人会员号, 借用人姓名, 借用日期, 归还日期, 是否超时, "
                   "借用人联系方式)")
            << QByteArray() << int(Error::Kind::BadSchema) << "借用人联系方式";
    }
    void badFiles()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QByteArray, bytes);
        QFETCH(int, kind);
        QFETCH(QString, named);
        TestDesk desk;
        // Clears the path so that the file under test is built from nothing.
        QFile::remove(desk.cdPath());
        if (!sql.isEmpty()) {
            sqlite3* db = nullptr;
            sqlite3_open(desk.cdPath().toUtf8().constData(), &db);
            sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
            sqlite3_close(db);
        } else {
            // The file is closed, and its buffer written out, when this block ends, before its
            // bytes are read below.
            QFile file(desk.cdPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        const QByteArray before = fileBytes(desk.cdPath());
        QString description;
        // Stays -1 if openCds throws nothing, so a file that is wrongly accepted fails the
        // comparison with the expected kind.
        int caught = -1;
        try {
            openCds(desk);
        } catch (const Error& error) {
            caught = int(error.kind());
            description = error.description();
        }
        QCOMPARE(caught, kind);
        QVERIFY2(description.contains(desk.cdPath()) && description.contains(named), qPrintable(description));
        // Refusing a file must not alter it, so the bytes are compared once more after the error.
        QCOMPARE(fileBytes(desk.cdPath()), before);
    }
};

BORVIK_TEST(DataControlCheck)
#include "datacontrolcheck.moc"
