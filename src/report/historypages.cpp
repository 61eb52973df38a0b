// SPDX-License-Identifier: GPL-3.0-or-later

#include "historypages.h"

#include "csv.h"
#include "failure.h"
#include "historymodel.h"
#include "listmodel.h"
#include "monthchart.h"
#include "platform/messageboxes.h"
#include "store/dates.h"
#include "ui_reportwindow.h"

#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QShortcut>

namespace report {

namespace {

// Column widths in average characters of the font, for the grids and the printed pages.
const QList<int> kHistoryWidths{6, 11, 22, 9, 8, 14, 12, 12, 19, 5, 16};
// One width for each cell that setDeleted() builds, in the same order.
const QList<int> kDeletedWidths{6, 11, 24, 20, 9, 8, 12, 12};
const QList<int> kReturnWidths{6, 11, 24, 9, 8, 12, 12, 20};
const QList<int> kMonthWidths{9, 9, 9, 9};
const QList<int> kMostLentWidths{5, 6, 50, 9};
const QList<int> kNotLentWidths{6, 11, 30, 12, 9, 12};

// How many records that are rarely lent the window lists (the CSV writes them all).
constexpr int kRarelyLentShown = 1000;

// The indexes in right must be below columns: alignedRight(4, {1, 2, 3}) gives false, true, true,
// true.
QList<bool> alignedRight(int columns, const QList<int>& right)
{
    QList<bool> aligned(columns, false);
    for (int column : right)
        aligned[column] = true;
    return aligned;
}

// The label of a record for the boxes and the status line: 光盘“CD017”（天鹅湖）.
QString recordLabel(bool book, const QString& number, const QString& title)
{
    QString label = QStringLiteral("%1“%2”").arg(kindName(book), number);
    if (!title.isEmpty())
        label += QStringLiteral("（%1）").arg(title);
    return label;
}

// A loan can lack a member number; the label then speaks of a borrower without one, and still adds
// the name if there is one.
QString memberLabel(const QString& number, const QString& name)
{
    QString label = number.isEmpty() ? QStringLiteral("没有会员号的借用人") : QStringLiteral("会员“%1”").arg(number);
    if (!name.isEmpty())
        label += QStringLiteral("（%1）").arg(name);
    return label;
}

// A value to sort by: a date as a date, anything else as its text.
QVariant sortKey(const QVariant& value)
{
    return value.isValid() ? value : QVariant();
}

} // namespace

// The models are children of this object, and this object is a child of window, so Qt deletes them
// along with the window. No list is read here; load() does that when a view is asked for.
HistoryPages::HistoryPages(Ui::ReportWindow& ui, store::HistoryStore& history, QWidget* window)
    : QObject(window), m_ui(ui), m_store(history), m_window(window), m_today(QDate::currentDate()),
      m_history(new HistoryTableModel(history, this)), m_itemHistory(new HistoryTableModel(history, this)),
      m_memberHistory(new HistoryTableModel(history, this)), m_deleted(new RowsModel(deletedGridHeaders(), {}, this)),
      m_returns(new RowsModel(returnHeaders(), {}, this)),
      m_monthRows(new RowsModel(monthHeaders(), alignedRight(4, {1, 2, 3}), this)),
      m_mostLent(new RowsModel(mostLentHeaders(), alignedRight(4, {0, 3}), this)),
      m_notLent(new RowsModel(notLentHeaders(), alignedRight(6, {4}), this))
{
    const int lentOn = int(store::HistoryColumn::LentOn);
    m_ui.historyView->setModel(m_history);
    m_ui.itemHistoryView->setModel(m_itemHistory);
    m_ui.memberHistoryView->setModel(m_memberHistory);
    // The grid has one column more than the store's kHistoryColumnCount, so that constant is also
    // the index of the last grid column.
    for (QTableView* view : {m_ui.historyView, m_ui.itemHistoryView, m_ui.memberHistoryView})
        setUpGrid(view, kHistoryWidths, lentOn,
                  {int(store::HistoryColumn::Title), int(store::HistoryColumn::Contact), store::kHistoryColumnCount});
    // Who had the item and when; what the member borrowed and when.
    for (int column : {0, 1, 2, 5, 7})
        m_ui.itemHistoryView->hideColumn(column);
    // These numbers, like those in the loop above, are positions in historyGridHeaders(); a column
    // inserted there shifts them.
    for (int column : {3, 4, 5, 7, 9})
        m_ui.memberHistoryView->hideColumn(column);
    // Of the space gained when the splitter grows, the main list takes three parts and the details
    // two.
    m_ui.historySplitter->setStretchFactor(0, 3);
    m_ui.historySplitter->setStretchFactor(1, 2);

    m_ui.deletedView->setModel(m_deleted);
    setUpGrid(m_ui.deletedView, kDeletedWidths, 3, {2});
    m_ui.returnsView->setModel(m_returns);
    setUpGrid(m_ui.returnsView, kReturnWidths, 7, {2});
    m_ui.monthsView->setModel(m_monthRows);
    setUpGrid(m_ui.monthsView, kMonthWidths, 0, {}, Qt::AscendingOrder);
    m_ui.mostLentView->setModel(m_mostLent);
    setUpGrid(m_ui.mostLentView, kMostLentWidths, 0, {2}, Qt::AscendingOrder);
    m_ui.notLentView->setModel(m_notLent);
    // In the order given: never lent first, then the longest not lent.
    setUpGrid(m_ui.notLentView, kNotLentWidths, -1, {2});
    // Restoring and undoing work on one record at a time, so these lists let one row be selected.
    for (QTableView* view : {m_ui.deletedView, m_ui.returnsView})
        view->setSelectionMode(QAbstractItemView::SingleSelection);
    // The four columns of 9 characters make 36; the limit of 44 plus 40 pixels leaves a margin and
    // keeps the grid from taking more width.
    m_ui.monthsView->setMaximumWidth(m_ui.monthsView->fontMetrics().averageCharWidth() * 44 + 40);

    // setModel() gives a view a new selection model, so this connection has to come after the
    // models are set above.
    connect(m_ui.historyView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &HistoryPages::onHistoryChosen);
    connect(m_ui.purgeButton, &QPushButton::clicked, this, &HistoryPages::onPurgeClicked);
    connect(m_ui.restoreButton, &QPushButton::clicked, this, &HistoryPages::restoreChosen);
    connect(m_ui.undoReturnButton, &QPushButton::clicked, this, &HistoryPages::undoChosenReturn);
    // activated comes from the operator's choice and not from setCurrentIndex(), so refilling the
    // box does not start another read.
    connect(m_ui.periodBox, &QComboBox::activated, this, &HistoryPages::onPeriodChosen);
    // A history grid reads rows while it is being shown, outside any step run here, so a model
    // reports trouble by signal and this object passes it on. The list type is spelled out because
    // the pointers are of two different classes.
    for (ReportListModel* model : std::initializer_list<ReportListModel*>{
             m_history, m_itemHistory, m_memberHistory, m_deleted, m_returns, m_monthRows, m_mostLent, m_notLent})
        connect(model, &ReportListModel::failed, this, &HistoryPages::failed);
    m_ui.restoreButton->setShortcut(QKeySequence(QStringLiteral("Alt+R")));
    m_ui.undoReturnButton->setShortcut(QKeySequence(QStringLiteral("Alt+U")));
}

HistoryPages::~HistoryPages() = default;

bool HistoryPages::isLoaded(View view) const
{
    switch (view) {
    case View::History:
        return m_history->isLoaded();
    case View::Deleted:
        return m_deleted->isLoaded();
    case View::Returns:
        return m_returns->isLoaded();
    // The figures are spread over several models, so they have a flag of their own.
    case View::Figures:
        return m_figuresLoaded;
    default:
        return false;
    }
}

// Reads a view only when it has to: when again is set, when it was not loaded yet, or when the
// filter text differs from the one last read. A failure of the main read goes on to the caller.
void HistoryPages::load(View view, const QString& text, bool again)
{
    const Waiting waiting;
    switch (view) {
    case View::History:
        if (again || !m_history->isLoaded() || m_history->selection().text != text) {
            // Starting from the present selection changes the text and keeps the rest of it, such
            // as the order.
            store::HistorySelection selection = m_history->selection();
            selection.text = text;
            m_history->load(selection);
            // The loans shown have been replaced, so the two detail lists must follow the new
            // current row or be emptied.
            onHistoryChosen();
        }
        break;
    case View::Deleted:
        if (again || !m_deleted->isLoaded() || m_deletedText != text) {
            setDeleted(m_store.deleted(text));
            // Remembered only after the read succeeded. If it throws, the old text stays and the
            // next call with the new text reads again.
            m_deletedText = text;
        }
        break;
    case View::Returns:
        if (again || !m_returns->isLoaded() || m_returnsText != text) {
            setReturns(m_store.undoableReturns(text, kUndoableReturns));
            m_returnsText = text;
        }
        break;
    case View::Figures:
        // The filter text plays no part here, since the figures are not filtered by it.
        if (again || !m_figuresLoaded)
            loadFigures();
        break;
    default:
        break;
    }
}

// Builds for each record the cells as shown and, in the same column order, the values to sort by.
// The two lists must stay in step, because RowsModel looks up both by column number.
void HistoryPages::setDeleted(std::vector<store::DeletedRecord> records)
{
    // Position 0 is the CD table and 1 the book table, to suit the index made from record.book.
    const store::TableDescriptor* tables[] = {&store::cdTable(), &store::bookTable()};
    std::vector<RowsModel::Row> rows;
    for (const store::DeletedRecord& record : records) {
        const store::TableDescriptor& table = *tables[record.book ? 1 : 0];
        // A deleted record holds its values by position in its own table, so a column name is
        // first looked up in that table's descriptor.
        const auto value = [&](const QString& column) { return record.values.value(table.columnIndex(column)); };
        // Text that parses becomes a date and sorts as one. Text that does not parse is kept as it
        // stands, and a missing value stays invalid and sorts last.
        const auto date = [&](const QString& column) {
            const QVariant stored = value(column);
            const auto read = stored.isValid() ? store::parseDateText(stored.toString()) : std::nullopt;
            return read ? QVariant(*read) : stored;
        };
        RowsModel::Row row;
        row.cells << kindName(record.book) << record.number() << record.title() << store::displayValue(record.deletedAt)
                  << value(store::kMemberNumber).toString() << value(store::kMemberName).toString()
                  << store::displayValue(date(store::kLentOn)) << store::displayValue(date(store::kDueOn));
        row.keys << int(record.book) << record.number() << record.title() << record.deletedAt
                 << sortKey(value(store::kMemberNumber)) << sortKey(value(store::kMemberName)) << date(store::kLentOn)
                 << date(store::kDueOn);
        rows.push_back(std::move(row));
    }
    // Moved only now that the loop has read them. Each row's source is an index into this vector,
    // so the records and the rows have to be replaced together.
    m_deletedRecords = std::move(records);
    m_deleted->setRows(std::move(rows));
}

void HistoryPages::setReturns(std::vector<store::UndoableReturn> returns)
{
    std::vector<RowsModel::Row> rows;
    for (const store::UndoableReturn& undoable : returns) {
        const store::HistoryLoan& loan = undoable.loan;
        RowsModel::Row row;
        row.cells << kindName(loan.key.book) << loan.number << loan.title << loan.memberNumber << loan.memberName
                  << store::displayValue(loan.lentOn) << store::displayValue(loan.dueOn)
                  << store::displayValue(loan.returnedAt);
        // The kind sorts as a number, CDs (0) before books (1), and the dates sort as values, not
        // by their displayed form.
        row.keys << int(loan.key.book) << loan.number << loan.title << loan.memberNumber << loan.memberName
                 << loan.lentOn << loan.dueOn << loan.returnedAt;
        rows.push_back(std::move(row));
    }
    // Keeps the order that source refers to; undoChosenReturn() finds its return here.
    m_undoable = std::move(returns);
    m_returns->setRows(std::move(rows));
}

// Rebuilds the box: this year, the last twelve months, the earlier years back to the first one
// with lending, then everything. Each entry carries its first and last day as data, which period()
// reads.
void HistoryPages::fillPeriods()
{
    const int chosen = m_ui.periodBox->currentIndex();
    // Clearing and filling move the current index; the blocker hides those steps from anything
    // listening to the box.
    const QSignalBlocker quiet(m_ui.periodBox);
    m_ui.periodBox->clear();
    const int year = m_today.year();
    const auto add = [&](const QString& name, const QDate& first, const QDate& last) {
        m_ui.periodBox->addItem(name, QVariantList{first, last});
    };
    add(QStringLiteral("今年（%1年）").arg(year), QDate(year, 1, 1), QDate(year, 12, 31));
    // On 15 May 2024 this runs from 16 May 2023 to 15 May 2024, so the same calendar day is not
    // counted in two years.
    add(QStringLiteral("最近十二个月"), m_today.addYears(-1).addDays(1), m_today);
    // The earlier of the history's start and the first lending decides, and neither can push the
    // result past this year. In 2024, with a history begun in 2022 and a first lending in 2020,
    // the loop below adds 2023, 2022, 2021 and 2020.
    int began = m_began.isValid() ? std::min(m_began.date().year(), year) : year;
    if (m_firstLending.isValid())
        began = std::min(began, m_firstLending.year());
    for (int earlier = year - 1; earlier >= began; --earlier)
        add(QStringLiteral("%1年").arg(earlier), QDate(earlier, 1, 1), QDate(earlier, 12, 31));
    // Years 100 to 9999 are the same range that platform::addDays() accepts.
    add(QStringLiteral("全部"), QDate(100, 1, 1), QDate(9999, 12, 31));
    // The choice is kept by position. Without an earlier choice, or when the list has become too
    // short for it, this year is selected.
    m_ui.periodBox->setCurrentIndex(chosen >= 0 && chosen < m_ui.periodBox->count() ? chosen : 0);
}

std::pair<QDate, QDate> HistoryPages::period() const
{
    const QVariantList range = m_ui.periodBox->currentData().toList();
    // The box is empty until loadFigures() has run, yet exportCsv() asks for the period for every
    // view; the current year then serves.
    if (range.size() != 2)
        return {QDate(m_today.year(), 1, 1), QDate(m_today.year(), 12, 31)};
    return {range[0].toDate(), range[1].toDate()};
}

QString HistoryPages::periodName() const
{
    const QString name = m_ui.periodBox->currentText();
    return name.isEmpty() ? QStringLiteral("今年") : name;
}

// The order matters: fillPeriods() needs the two start dates read first, and period() needs the
// filled box. The whole set is read before any grid is changed, so a failing read leaves the grids
// as they were.
void HistoryPages::loadFigures()
{
    m_began = m_store.historyBegan();
    m_firstLending = m_store.firstLending();
    fillPeriods();
    const auto [first, last] = period();
    m_months = m_store.months(m_today);
    m_titles = m_store.mostLent(first, last, kMostLentCount);
    m_borrowers = m_store.borrowers(first, last);
    // The list stops at kRarelyLentShown, while the total goes into m_rarelyLentTotal for the text
    // below.
    m_rarelyLent = m_store.notLentSince(rarelyLentSince(m_today), kRarelyLentShown, &m_rarelyLentTotal);
    // Set after the last read, so a first load that fails is tried again the next time the view is
    // opened.
    m_figuresLoaded = true;

    m_ui.monthChart->setMonths(m_months);
    std::vector<RowsModel::Row> months;
    // The second list holds the counts as numbers: as text, 10 would sort before 9.
    for (const store::MonthFigures& month : m_months)
        months.push_back(
            {{month.month, QString::number(month.cds), QString::number(month.books), QString::number(month.members)},
             {month.month, month.cds, month.books, month.members}});
    m_monthRows->setRows(std::move(months));
    std::vector<RowsModel::Row> rarely;
    // An item without an arrival date is shown as older than the history, but its sort value stays
    // invalid, so it comes last when sorted by that column.
    for (const store::ItemFigures& item : m_rarelyLent)
        rarely.push_back({{kindName(item.book), item.number, item.title,
                           item.cameOn.isValid() ? store::displayValue(item.cameOn) : QStringLiteral("历史开始前"),
                           QString::number(item.loans), store::displayValue(item.lastLent)},
                          {int(item.book), item.number, item.title, item.cameOn, item.loans, item.lastLent}});
    m_notLent->setRows(std::move(rarely));

    showPeriodFigures();
    QString rarelyText = QStringLiteral("来了以后没有借出过，或者一年来（%1 以来）没有借出的物品：共 %L2 件。")
                             .arg(store::displayDate(rarelyLentSince(m_today)))
                             .arg(m_rarelyLentTotal);
    // Without this sentence the operator could take the 1000 rows shown for the full list.
    if (m_rarelyLentTotal > kRarelyLentShown)
        rarelyText += QStringLiteral("下面列出最久没有借出的 %L1 件，导出 CSV 得到全部。").arg(kRarelyLentShown);
    if (m_began.isValid())
        rarelyText += QStringLiteral("借阅历史从 %1 开始记录，此前就有的物品从那时算起。")
                          .arg(store::displayDate(m_began.date()));
    m_ui.notLentLabel->setText(rarelyText);
}

// The figures of the period chosen: the titles lent most and the count of borrowers.
void HistoryPages::showPeriodFigures()
{
    std::vector<RowsModel::Row> titles;
    int rank = 0;
    for (const store::TitleFigures& title : m_titles) {
        ++rank;
        // The rank is also a sort value, so a click on its header brings back the store's order.
        titles.push_back({{QString::number(rank), kindName(title.book), title.title, QString::number(title.loans)},
                          {rank, int(title.book), title.title, title.loans}});
    }
    m_mostLent->setRows(std::move(titles));
    m_ui.borrowersLabel->setText(QStringLiteral("%1借阅的会员：%L2 位").arg(periodName()).arg(m_borrowers));
}

// Reads again only the two figures that depend on the period; the months and the rarely lent items
// are counted from m_today and stay.
void HistoryPages::onPeriodChosen()
{
    const bool read = attempt([&] {
        const Waiting waiting;
        const auto [first, last] = period();
        m_titles = m_store.mostLent(first, last, kMostLentCount);
        m_borrowers = m_store.borrowers(first, last);
    });
    // attempt() has already shown the failure; the grid and the label keep the figures of the
    // period shown before.
    if (!read)
        return;
    showPeriodFigures();
}

// Follows the current row of the main list: one detail list gets every lending of the same item,
// the other every lending to the same member. Runs on each change of row and after load().
void HistoryPages::onHistoryChosen()
{
    const QModelIndex current = m_ui.historyView->selectionModel()->currentIndex();
    // With no current row the details are emptied and the labels explain what would appear there.
    if (!current.isValid()) {
        m_itemHistory->clear();
        m_memberHistory->clear();
        m_ui.itemHistoryLabel->setText(
            QStringLiteral("在上面选中一次借出，这里列出那件物品的每一次借出：谁借过、何时。"));
        m_ui.memberHistoryLabel->setText(QStringLiteral("这里列出那位会员借过的每一件物品。"));
        return;
    }
    const store::HistoryLoan loan = m_history->loanAt(current.row());
    // The kind belongs to the selection as well as the number, because a CD and a book are kept in
    // separate tables and may share a number.
    store::HistorySelection item;
    item.only = store::HistorySelection::Only::Item;
    item.book = loan.key.book;
    item.number = loan.number;
    store::HistorySelection member;
    member.only = store::HistorySelection::Only::Member;
    member.member = loan.memberNumber;
    const bool read = attempt([&] {
        const Waiting waiting;
        m_itemHistory->load(item);
        m_memberHistory->load(member);
    });
    // The labels are left alone after a failure, since their counts come from lists that may not
    // have been read.
    if (!read)
        return;
    m_ui.itemHistoryLabel->setText(QStringLiteral("%1的每一次借出（%L2 次）：")
                                       .arg(recordLabel(loan.key.book, loan.number, loan.title))
                                       .arg(m_itemHistory->rowCount()));
    m_ui.memberHistoryLabel->setText(QStringLiteral("%1借过的物品（%L2 次）：")
                                         .arg(memberLabel(loan.memberNumber, loan.memberName))
                                         .arg(m_memberHistory->rowCount()));
}

// Gives the row that a button acts on. An empty list shows the text none and gives -1; a filled
// list without a current row gives 0, its first row. name is the view's object name in the form.
int HistoryPages::chosenRow(const char* name, const QString& none) const
{
    auto* view = m_window->findChild<QTableView*>(QLatin1String(name));
    if (!view || view->model()->rowCount() == 0) {
        platform::message(none, platform::Buttons::Ok, platform::Icon::Information, kWindowTitle);
        return -1;
    }
    const QModelIndex current = view->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : 0;
}

// Looks for a clash of numbers before writing. A taken number stops a book, while for a CD the
// operator may accept two with the same number. True means that the record was restored.
bool HistoryPages::restoreChosen()
{
    const int row = chosenRow("deletedView", QStringLiteral("没有已删除的记录。"));
    if (row < 0)
        return false;
    // The grid may be sorted, so the row goes through source: row 0 on screen may be record 7. The
    // copy stays valid if the lists are read again while a box is open.
    const store::DeletedRecord record = m_deletedRecords[size_t(m_deleted->row(row).source)];
    const QString label = recordLabel(record.book, record.number(), record.title());
    bool taken = false;
    // A check that fails ends the attempt; going on would treat an unknown answer as a free
    // number.
    if (!attempt([&] { taken = m_store.numberTaken(record); }))
        return false;
    bool evenIfTaken = false;
    if (taken) {
        if (record.book) {
            platform::message(QStringLiteral("%1不能恢复：数据库文件“%2”中已经有编号为“%3”的图书，同一个编号不能有"
                                             "两本图书。")
                                  .arg(label, m_store.pathOf(true), record.number()),
                              platform::Buttons::Ok, platform::Icon::Warning, kWindowTitle);
            return false;
        }
        const platform::Answer answer = platform::message(
            QStringLiteral("另一张光盘现在的编号也是“%1”。仍然恢复%2吗？恢复后会有两张编号相同的光盘。")
                .arg(record.number(), label),
            platform::Buttons::YesNo, platform::Icon::Question, kWindowTitle);
        if (answer != platform::Answer::Yes)
            return false;
        // Stays false when the number was free at the check, so the store is told of a duplicate
        // only after the operator agreed to one.
        evenIfTaken = true;
    }
    return write([&] { m_store.restore(record, evenIfTaken); }, QStringLiteral("已恢复%1。").arg(label));
}

// The shared last step of restoring, undoing and purging. changed() goes out before done(), so a
// direct handler of changed() has finished before the success text is sent.
bool HistoryPages::write(const std::function<void()>& step, const QString& doneText)
{
    const bool written = attempt(step);
    // What was shown no longer holds, written or not: every list is read again.
    emit changed();
    if (written)
        emit done(doneText);
    return written;
}

// Asks first, naming the item, the time of return and the borrower, then has the store take the
// return back. Declining gives false without touching the store.
bool HistoryPages::undoChosenReturn()
{
    const int row = chosenRow("returnsView", QStringLiteral("没有可以撤销的归还。"));
    if (row < 0)
        return false;
    // Found through source and copied, as in restoreChosen().
    const store::UndoableReturn undoable = m_undoable[size_t(m_returns->row(row).source)];
    const store::HistoryLoan& loan = undoable.loan;
    const QString label = recordLabel(loan.key.book, loan.number, loan.title);
    QString question =
        QStringLiteral("撤销%1在 %2 的归还吗？\n撤销后它又是借给%3的，")
            .arg(label, store::displayValue(loan.returnedAt), memberLabel(loan.memberNumber, loan.memberName));
    // A loan may have been made without a due date, and the question then says so.
    question += loan.dueOn.isValid() ? QStringLiteral("应还日期 %1。").arg(store::displayValue(loan.dueOn))
                                     : QStringLiteral("没有应还日期。");
    if (platform::message(question, platform::Buttons::YesNo, platform::Icon::Question, kWindowTitle) !=
        platform::Answer::Yes)
        return false;
    return write([&] { m_store.undoReturn(undoable); }, QStringLiteral("已撤销%1的归还。").arg(label));
}

// Only asks for the day; purge() does the counting, the confirmation and the deleting. The dialog
// lives on the stack and owns its widgets, so they all go when this method returns.
void HistoryPages::onPurgeClicked()
{
    QDialog dialog(m_window);
    dialog.setObjectName(QStringLiteral("purgeDialog"));
    dialog.setWindowTitle(QStringLiteral("清除历史"));
    auto* layout = new QFormLayout(&dialog);
    auto* date = new QDateEdit(m_today.addYears(-1), &dialog);
    date->setObjectName(QStringLiteral("purgeDate"));
    date->setCalendarPopup(true);
    // Today is the latest day that can be picked; loans returned today are then still kept, as the
    // purge takes those before the day.
    date->setMaximumDate(m_today);
    // A short format with a two-digit year, such as d/M/yy, does not show the century, which
    // matters when deleting by date; yyyy-MM-dd is used instead.
    date->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat).contains(QLatin1String("yyyy"))
                               ? QLocale().dateFormat(QLocale::ShortFormat)
                               : QStringLiteral("yyyy-MM-dd"));
    auto* explanation = new QLabel(QStringLiteral("清除这一天以前归还的借阅记录。正在借出的借阅不会清除。"), &dialog);
    explanation->setWordWrap(true);
    layout->addRow(explanation);
    layout->addRow(QStringLiteral("日期(&D)："), date);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("下一步…"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // exec() has ended but the dialog still exists, so its date field can be read.
    if (dialog.exec() == QDialog::Accepted)
        purge(date->date());
}

// Counts first, shows the numbers in the question, and deletes only after OK. False covers a
// failed count, nothing to purge, a refusal and a failed write.
bool HistoryPages::purge(const QDate& before)
{
    store::PurgeCount count;
    const bool counted = attempt([&] {
        const Waiting waiting;
        // Part of the same step as the count, so a failure here is shown in the box and the
        // question is not reached.
        m_store.requireFiles();
        count = m_store.purgeable(before);
    });
    if (!counted)
        return false;
    const QString day = store::displayDate(before);
    // Nothing to delete ends here, without a question or a write, so changed() is not sent.
    if (count.total() == 0) {
        platform::message(QStringLiteral("借阅历史中没有 %1 以前归还的借阅，没有要清除的。").arg(day),
                          platform::Buttons::Ok, platform::Icon::Information, kWindowTitle);
        return false;
    }
    const QString question =
        QStringLiteral(
            "将从借阅历史中清除 %1 以前归还的 %L2 次借阅（光盘 %L3 次，图书 %L4 次）。正在借出的借阅不会清除。\n"
            "清除后不能撤销（备份中的除外）。确定清除吗？")
            .arg(day)
            .arg(count.total())
            .arg(count.cds)
            .arg(count.books);
    if (platform::message(question, platform::Buttons::OkCancel, platform::Icon::Warning, kWindowTitle) !=
        platform::Answer::Ok)
        return false;
    // Made after the question is answered, and kept until write() returns, the handlers of
    // changed() included.
    const Waiting waiting;
    // The store gets the count the operator agreed to along with the day.
    return write([&] { m_store.purge(before, count); },
                 QStringLiteral("已从借阅历史中清除 %L1 次借阅。").arg(count.total()));
}

QString HistoryPages::status(View view) const
{
    switch (view) {
    case View::History:
        return QStringLiteral("共 %L1 次借出").arg(m_history->rowCount());
    case View::Deleted:
        return QStringLiteral("共 %L1 条已删除的记录").arg(m_deleted->rowCount());
    case View::Returns: {
        QString text = QStringLiteral("共 %L1 次归还可以撤销").arg(m_returns->rowCount());
        // At 500 rows the list has reached its limit and there may be older returns, so the text
        // says that these are the most recent.
        if (m_returns->rowCount() >= kUndoableReturns)
            text += QStringLiteral("（列出最近的 %L1 次）").arg(kUndoableReturns);
        return text;
    }
    case View::Figures:
        return m_began.isValid() ? QStringLiteral("借阅历史从 %1 开始记录").arg(store::displayDate(m_began.date()))
                                 : QString();
    default:
        return QString();
    }
}

// Names the sheet behind a view for both the CSV and the printout. The figures have several pages,
// and the one in front decides.
Sheet HistoryPages::sheet(View view) const
{
    switch (view) {
    case View::History:
        return Sheet::History;
    case View::Deleted:
        return Sheet::Deleted;
    case View::Returns:
        return Sheet::Returns;
    default:
        break;
    }
    switch (m_ui.figurePages->currentIndex()) {
    case 1:
        return Sheet::MostLent;
    case 2:
        return Sheet::NotLent;
    // Page 0, and any view not handled above, gives the months unless one of the other two pages
    // is in front.
    default:
        return Sheet::Months;
    }
}

// Writes what the window shows: the selection and filter texts are those the lists were last read
// with. Failures pass to the caller.
qint64 HistoryPages::exportCsv(View view, const QString& path)
{
    HistoryCsvRequest request;
    request.sheet = sheet(view);
    request.history = m_history->selection();
    // writeHistoryCsv() uses the text for Deleted and Returns alone, so its value does not matter
    // for other sheets.
    request.text = view == View::Deleted ? m_deletedText : m_returnsText;
    request.today = m_today;
    std::tie(request.first, request.last) = period();
    // Called before writeHistoryCsv() opens the target, so a failure here leaves that file
    // untouched.
    m_store.requireFiles();
    return writeHistoryCsv(m_store, request, path);
}

// Describes a view as a table for printing. table.row fetches rows on request from the model
// itself, not from a copy, so the model must outlive the table and keep its rows until printing is
// done.
PrintedTable HistoryPages::printed(View view) const
{
    PrintedTable table;
    const auto fromRows = [&](const RowsModel* model, const QStringList& headers, const QList<int>& widths,
                              const QList<bool>& right) {
        table.headers = headers;
        table.widths = widths;
        table.alignRight = right;
        table.rowCount = model->rowCount();
        // Rows come in the order now on screen, sorted by a header if one was clicked.
        table.row = [model](int row) { return model->row(row).cells; };
    };
    switch (sheet(view)) {
    case Sheet::History: {
        table.headers = historyGridHeaders();
        table.widths = kHistoryWidths;
        table.alignRight = alignedRight(11, {9});
        table.rowCount = m_history->rowCount();
        const HistoryTableModel* model = m_history;
        table.row = [model](int row) {
            const store::HistoryLoan loan = model->loanAt(row);
            QStringList cells;
            // Runs up to and including kHistoryColumnCount, to fill the extra last column; that
            // makes 11 cells for the 11 widths.
            for (int c = 0; c <= store::kHistoryColumnCount; ++c)
                cells << historyCell(loan, c);
            return cells;
        };
        table.summary = status(view);
        break;
    }
    case Sheet::Deleted:
        fromRows(m_deleted, deletedGridHeaders(), kDeletedWidths, {});
        table.summary = status(view);
        break;
    case Sheet::Returns:
        fromRows(m_returns, returnHeaders(), kReturnWidths, {});
        table.summary = status(view);
        break;
    case Sheet::Months: {
        fromRows(m_monthRows, monthHeaders(), kMonthWidths, alignedRight(4, {1, 2, 3}));
        table.summary = QStringLiteral("最近十二个月每月借出的光盘和图书");
        // The picture may be drawn later, so it keeps its own copy: loadFigures() replaces
        // m_months.
        const std::vector<store::MonthFigures> months = m_months;
        table.picture = [months](QPainter& painter, const QRectF& area) { drawMonthChart(painter, area, months); };
        break;
    }
    case Sheet::MostLent:
        fromRows(m_mostLent, mostLentHeaders(), kMostLentWidths, alignedRight(4, {0, 3}));
        // The text spells out twenty, which has to agree with kMostLentCount.
        table.summary = QStringLiteral("%1借出最多的二十种；%2").arg(periodName(), m_ui.borrowersLabel->text());
        break;
    case Sheet::NotLent:
        fromRows(m_notLent, notLentHeaders(), kNotLentWidths, alignedRight(6, {4}));
        // Takes the label's text as it stands, including its note when the list was cut at
        // kRarelyLentShown; the printout has the rows of the grid, not the full list of the CSV.
        table.summary = m_ui.notLentLabel->text();
        break;
    default:
        break;
    }
    return table;
}

} // namespace report
