// SPDX-License-Identifier: GPL-3.0-or-later
// The report on the screen it opens on. test_report runs these on the offscreen platform's own
// screen, and again on screens of 1000 × 650 and 1024 × 600 (tests/CMakeLists.txt).

#include "reportdesk.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolTip>

using report::View;

namespace {

const QString kLongTitle = QStringLiteral("贝多芬第九交响曲（合唱）——柏林爱乐乐团与合唱团一九六二年录音全集");
const QString kLongContact = QStringLiteral("北京市海淀区中关村大街二十七号院三号楼 138 0000 0000");

// A dozen loans, overdue and not, one with a long title and a long contact.
void addLoans(ReportDesk& report)
{
    report.addLoan(false, QStringLiteral("CD001"), kLongTitle, QStringLiteral("M1001"), QStringLiteral("王小明"),
                   kLongContact, at(11, 1), at(12, 1));
    for (int i = 2; i <= 14; ++i)
        report.addLoan(i % 2 == 0, QStringLiteral("N%1").arg(i), QStringLiteral("书名%1").arg(i),
                       QStringLiteral("M10%1").arg(i % 5), QStringLiteral("借用人%1").arg(i % 5),
                       QStringLiteral("139 0000 %1").arg(i, 4, 10, QLatin1Char('0')), at(12, 1),
                       i % 3 == 0 ? at(12, 30) : at(12, i));
}

// The loan grid of a tab, its members chosen on the members tab.
QTableView* loanGrid(ReportDesk& report, View view)
{
    report.window().showView(view);
    if (view != View::Members)
        return report.view(view == View::Overdue ? "overdueView" : "loansView");
    QTableView* members = report.view("membersView");
    members->selectAll();
    QApplication::processEvents();
    return report.view("memberLoansView");
}

// The part of a row the grid cuts at its foot.
int cut(const QTableView* grid)
{
    return grid->viewport()->height() % grid->verticalHeader()->defaultSectionSize();
}

QString tooltipAt(QTableView* grid, int row, int column)
{
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
        return QStringLiteral("(a tooltip stays up)");
    const QPoint place = grid->visualRect(grid->model()->index(row, column)).center();
    QHelpEvent help(QEvent::ToolTip, place, grid->viewport()->mapToGlobal(place));
    QApplication::sendEvent(grid->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

class ScreenCheck : public QObject {
    Q_OBJECT

private slots:
    // The window opens within the screen's room, every command, tab and the status line in it.
    void theWindowFitsTheScreen_data()
    {
        QTest::addColumn<View>("first");
        QTest::newRow("超时未还") << View::Overdue;
        QTest::newRow("全部借出") << View::Loans;
        QTest::newRow("按会员") << View::Members;
        QTest::newRow("预约") << View::Holds;
    }
    void theWindowFitsTheScreen()
    {
        QFETCH(View, first);
        ReportDesk report;
        addLoans(report);
        report::ReportWindow& window = report.open(first);
        const QRect room = window.screen()->availableGeometry();
        QVERIFY2(window.width() <= room.width() && window.height() <= room.height(),
                 qPrintable(QStringLiteral("%1×%2 on %3×%4")
                                .arg(window.width())
                                .arg(window.height())
                                .arg(room.width())
                                .arg(room.height())));
        // As large as the form where the screen has room for it.
        if (room.width() >= 1300 && room.height() >= 820)
            QCOMPARE(window.width(), 1200);
        QList<QWidget*> shown = {window.findChild<QLabel*>(QStringLiteral("statusLabel")),
                                 window.findChild<QTabWidget*>(QStringLiteral("tabs"))};
        for (QPushButton* button : window.findChildren<QPushButton*>()) {
            if (button->isVisible())
                shown << button;
        }
        for (QWidget* widget : shown) {
            const QRect place(widget->mapTo(&window, QPoint(0, 0)), widget->size());
            QVERIFY2(window.rect().contains(place), qPrintable(widget->objectName()));
        }
    }

    // At the first size no grid cuts a row in half: every grid of one tab (they share the room), and
    // the two grids of the members tab, whose split may be moved.
    void noRowIsCut()
    {
        ReportDesk report;
        addLoans(report);
        report::ReportWindow& window = report.open(View::Members);
        for (View view : {View::Overdue, View::Loans}) {
            QTableView* grid = loanGrid(report, view);
            QCOMPARE(cut(grid), 0);
        }
        for (const char* name : {"membersView", "memberLoansView"}) {
            loanGrid(report, View::Members);
            QTRY_COMPARE(cut(report.view(name)), 0);
        }
        // The split moved: the grids keep whole rows when the window is resized.
        auto* splitter = window.findChild<QSplitter*>(QStringLiteral("membersSplitter"));
        QList<int> sizes = splitter->sizes();
        sizes[0] += 7;
        sizes[2] -= 7;
        splitter->setSizes(sizes);
        window.resize(window.width(), window.height() - 11);
        for (const char* name : {"membersView", "memberLoansView"})
            QTRY_COMPARE(cut(report.view(name)), 0);
    }

    // From 1000 pixels wide, every column of each loan grid is in sight without scrolling sideways,
    // the days overdue whole: the title and the contact give way first, every other column keeps
    // its width, and a text cut short shows whole in its tooltip.
    void everyLoanColumnIsInSight_data()
    {
        QTest::addColumn<View>("view");
        QTest::newRow("超时未还") << View::Overdue;
        QTest::newRow("全部借出") << View::Loans;
        QTest::newRow("按会员") << View::Members;
    }
    void everyLoanColumnIsInSight()
    {
        QFETCH(View, view);
        if (QGuiApplication::primaryScreen()->availableGeometry().width() < 1000)
            QSKIP("the screen is narrower than 1000 pixels");
        ReportDesk report;
        addLoans(report);
        report::ReportWindow& window = report.open(view);
        const QSize first = window.size();
        // The widths the columns have when there is room for all.
        window.resize(3000, first.height());
        QTableView* grid = loanGrid(report, view);
        QApplication::processEvents();
        QHeaderView* header = grid->horizontalHeader();
        QList<int> roomy;
        for (int c = 0; c < header->count(); ++c)
            roomy << header->sectionSize(c);

        window.resize(first);
        QApplication::processEvents();
        QVERIFY(!grid->horizontalScrollBar()->isVisible());
        QVERIFY2(header->length() <= grid->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(header->length()).arg(grid->viewport()->width())));
        const int days = int(store::LoanColumn::DaysOverdue);
        QVERIFY(header->sectionViewportPosition(days) + header->sectionSize(days) <= grid->viewport()->width());
        QVERIFY(header->sectionSize(days) >= header->fontMetrics().horizontalAdvance(QStringLiteral("超期天数")));
        const QList<int> givingWay = {int(store::LoanColumn::Title), int(store::LoanColumn::Contact)};
        for (int c = 0; c + 1 < header->count(); ++c) {
            if (givingWay.contains(c))
                QVERIFY2(header->sectionSize(c) <= roomy[c], qPrintable(QString::number(c)));
            else
                QCOMPARE(header->sectionSize(c), roomy[c]);
        }

        // The long title and contact are cut short, and whole in the tooltip; a short one has none.
        const QStringList titles = ReportDesk::column(grid->model(), int(store::LoanColumn::Title));
        const int row = int(titles.indexOf(kLongTitle));
        QVERIFY(row >= 0);
        QCOMPARE(tooltipAt(grid, row, int(store::LoanColumn::Title)), kLongTitle);
        QCOMPARE(tooltipAt(grid, row, int(store::LoanColumn::Contact)), kLongContact);
        QCOMPARE(tooltipAt(grid, row == 0 ? 1 : 0, int(store::LoanColumn::Title)), QString());
    }

    // The reminder's fields are listed in lines of the label's width, never one split over two.
    void noFieldIsSplit_data()
    {
        QTest::addColumn<int>("narrower"); // pixels taken off the window's first width
        QTest::newRow("first size") << 0;
        QTest::newRow("narrower") << 150;
    }
    void noFieldIsSplit()
    {
        QFETCH(int, narrower);
        ReportDesk report;
        report::ReportWindow& window = report.open(View::Members);
        window.resize(std::max(window.minimumSizeHint().width(), window.width() - narrower), window.height());
        QApplication::processEvents();
        auto* label = window.findChild<QLabel*>(QStringLiteral("fieldsLabel"));
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        QStringList fields;
        for (const QString& line : lines) {
            QVERIFY2(label->fontMetrics().horizontalAdvance(line) <= label->contentsRect().width() ||
                         !line.contains(QLatin1Char(' ')),
                     qPrintable(line));
            for (QString field : line.split(QLatin1Char(' ')))
                fields << field.remove(QStringLiteral("可用："));
        }
        QCOMPARE(fields,
                 QStringList({QStringLiteral("{姓名}"), QStringLiteral("{会员号}"), QStringLiteral("{联系方式}"),
                              QStringLiteral("{物品}"), QStringLiteral("{件数}"), QStringLiteral("{超期件数}"),
                              QStringLiteral("{超期天数}"), QStringLiteral("{今天}")}));
    }
};

BORVIK_TEST(ScreenCheck)
#include "screencheck.moc"
