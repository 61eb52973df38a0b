// Files as other programs leave them: numbers stored in another letter case than the operator
// types (the desk's old engine compared them without regard to case, so its files never relied
// on it). Every saving press must work on them as on the files borvik-mkdb makes.

#include "faultdesk.h"
#include "store/tables.h"

#include <QTest>

using namespace faults;

class EditedFiles : public QObject {
    Q_OBJECT

private slots:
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
