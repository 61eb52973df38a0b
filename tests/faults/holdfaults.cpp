// SPDX-License-Identifier: GPL-3.0-or-later
// Holds at the desk: the lending dialogs end the hold of the member they lend to, through the
// trigger in the file, in the same save; the desk's other saves leave the queues as they are.

#include "faultdesk.h"
#include "store/holds.h"

#include <QTest>

using namespace faults;

// Puts holds on one CD and one book, makes one of the desk's saves through its dialog, then reads
// the holds straight from both files and compares them with the expected lines. Each data row
// pairs a save with the four lines it should leave, so a save in one file is also checked against
// the queue in the other. The order matters: fixture and holds go in before the main window
// starts, and the holds are read once saved() has confirmed the save.
class HoldFaults : public QObject {
    Q_OBJECT

private slots:
    void deskLendingEndsTheHold_data()
    {
        QTest::addColumn<int>("saveRow");
        QTest::addColumn<QStringList>("holds");
        // Three members wait for C1, so a lending to the second shows both effects: M9's hold ends
        // and M7 moves up from 3 to 2, while M8 keeps place 1.
        const QStringList untouched{QStringLiteral("C1 M8 1"), QStringLiteral("C1 M9 2"), QStringLiteral("C1 M7 3"),
                                    QStringLiteral("B1 M9 1")};
        // The press lends C1 and B1 to M9.
        QTest::newRow("CD lent") << int(Save::CdLend)
                                 << QStringList{QStringLiteral("C1 M8 1"), QStringLiteral("C1 M9 ended"),
                                                QStringLiteral("C1 M7 2"), QStringLiteral("B1 M9 1")};
        QTest::newRow("book lent") << int(Save::BookLend)
                                   << QStringList{QStringLiteral("C1 M8 1"), QStringLiteral("C1 M9 2"),
                                                  QStringLiteral("C1 M7 3"), QStringLiteral("B1 M9 ended")};
        QTest::newRow("CD returned") << int(Save::CdReturn) << untouched;
        QTest::newRow("CD deleted") << int(Save::CdDelete) << untouched;
        QTest::newRow("book returned") << int(Save::BookReturn) << untouched;
    }
    void deskLendingEndsTheHold()
    {
        QFETCH(int, saveRow);
        QFETCH(QStringList, holds);
        const auto save = Save(saveRow);
        TestDesk desk;
        insertFixture(desk);
        {
            // The block closes this store before the desk starts. The order of the calls sets the
            // queue: M8, M9, M7 become 1, 2, 3.
            store::HoldStore store(desk.cdPath(), desk.bookPath(), store::HoldStore::Access::ReadWrite);
            for (const char* member : {"M8", "M9", "M7"})
                store.add({false, QStringLiteral("C1"), QLatin1String(member), QStringLiteral("王五"), {}},
                          QDate(2026, 12, 20));
            store.add({true, QStringLiteral("B1"), QStringLiteral("M9"), QStringLiteral("王五"), {}},
                      QDate(2026, 12, 20));
        }
        auto main = desk.startMain();
        QWidget* dialog = press(*main, desk, save);
        QVERIFY(saved(desk, save));
        QStringList found;
        // A hold without a position reads "ended" only if its loan is to the same member and still
        // running; otherwise the third part stays empty and the comparison fails.
        for (const QString& path : {desk.cdPath(), desk.bookPath()})
            for (const QVariantList& row :
                 desk.select(path, QStringLiteral("SELECT h.number, h.member_number, coalesce(h.position, CASE WHEN "
                                                  "l.member_number = h.member_number AND l.returned_at IS NULL THEN "
                                                  "'ended' END) FROM borvik_holds AS h LEFT JOIN borvik_loans AS l ON "
                                                  "l.id = h.loan_id ORDER BY h.id")))
                found << QStringLiteral("%1 %2 %3").arg(row[0].toString(), row[1].toString(), row[2].toString());
        QCOMPARE(found, holds);
        dialog->close();
        deleteClosedWindows();
    }
};

BORVIK_TEST(HoldFaults)
#include "holdfaults.moc"
