// SPDX-License-Identifier: GPL-3.0-or-later
// Files as other programs leave them: a column added after the eight with the sqlite3 shell, and
// numbers stored in another letter case than the operator types (the desk's old engine compared
// them without regard to case, so its files never relied on it). Every saving press must work
// on them as on the files borvik-mkdb makes, and leave what is not its own alone.

#include "faultdesk.h"
#include "store/tables.h"

#include <QTest>

using namespace faults;

namespace {

const QString kNote = QStringLiteral("备注");

// Adds the column to both tables, as the shell's ALTER TABLE does, and gives every record a
// note of its own.
void addNoteColumn(const TestDesk& desk)
{
    for (const store::TableDescriptor* table : {&store::cdTable(), &store::bookTable()}) {
        const QString path = table == &store::cdTable() ? desk.cdPath() : desk.bookPath();
        desk.exec(path,
                  QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT DEFAULT '无'; UPDATE %1 SET %2 = '备' || %3")
                      .arg(store::quoted(table->name), store::quoted(kNote), store::quoted(table->columns.first())));
    }
}

// The records' notes as they should stand: their own, or the default for a record the press added.
bool notesKept(const QList<QVariantList>& rows, const QStringList& fixture)
{
    for (const QVariantList& row : rows) {
        const QString number = row.value(0).toString();
        const QVariant note = fixture.contains(number) ? QVariant(QStringLiteral("备") + number) : QStringLiteral("无");
        if (row.size() != 9 || row.value(8) != note) {
            qWarning() << "record" << row;
            return false;
        }
    }
    return true;
}

void everySave()
{
    QTest::addColumn<int>("saveRow");
    for (Save save : {Save::CdLend, Save::CdReturn, Save::CdAdd, Save::CdDelete, Save::BookLend, Save::BookReturn,
                      Save::BookAdd, Save::BookDelete})
        QTest::newRow(saveName(save)) << int(save);
}

} // namespace

class EditedFiles : public QObject {
    Q_OBJECT

private slots:
    void columnAfterTheEightIsLeftAlone_data() { everySave(); }

    void columnAfterTheEightIsLeftAlone()
    {
        QFETCH(int, saveRow);
        const auto save = Save(saveRow);
        TestDesk desk;
        insertFixture(desk);
        addNoteColumn(desk);

        auto main = desk.startMain();
        QVERIFY2(desk.boxes().shown.isEmpty(), qPrintable(desk.boxes().texts().join(u'\n')));
        press(*main, desk, save);
        QVERIFY2(saved(desk, save), qPrintable(desk.boxes().texts().join(u'\n')));
        QVERIFY(notesKept(desk.cdRows(), {"C1", "C2", "C3"}));
        QVERIFY(notesKept(desk.bookRows(), {"B1", "B2", "B3"}));
    }

    void numberInAnotherLetterCase_data()
    {
        QTest::addColumn<int>("saveRow");
        for (Save save :
             {Save::CdLend, Save::CdReturn, Save::CdDelete, Save::BookLend, Save::BookReturn, Save::BookDelete})
            QTest::newRow(saveName(save)) << int(save);
    }

    void numberInAnotherLetterCase()
    {
        // Stored "c1", typed "C1": the press finds the record as if typed alike.
        QFETCH(int, saveRow);
        const auto save = Save(saveRow);
        TestDesk desk;
        insertFixture(desk);
        const QString cdNumber = store::quoted(store::kCdNumber);
        const QString bookNumber = store::quoted(store::kBookNumber);
        const QString cds = store::quoted(store::cdTable().name);
        const QString books = store::quoted(store::bookTable().name);
        desk.exec(desk.cdPath(), QStringLiteral("UPDATE %1 SET %2 = lower(%2)").arg(cds, cdNumber));
        desk.exec(desk.bookPath(), QStringLiteral("UPDATE %1 SET %2 = lower(%2)").arg(books, bookNumber));

        auto main = desk.startMain();
        press(*main, desk, save);
        // Back as the fixture had them, to read what the press did.
        desk.exec(desk.cdPath(), QStringLiteral("UPDATE %1 SET %2 = upper(%2)").arg(cds, cdNumber));
        desk.exec(desk.bookPath(), QStringLiteral("UPDATE %1 SET %2 = upper(%2)").arg(books, bookNumber));
        QVERIFY2(saved(desk, save), qPrintable(desk.boxes().texts().join(u'\n')));
    }
};

BORVIK_TEST(EditedFiles)
#include "editedfiles.moc"
