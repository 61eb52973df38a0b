// SPDX-License-Identifier: GPL-3.0-or-later

#include "reportwindow.h"

#include "backup/backup.h"
#include "csv.h"
#include "failure.h"
#include "historymodel.h"
#include "historypages.h"
#include "holdspage.h"
#include "holdtexts.h"
#include "loanmodel.h"
#include "membermodel.h"
#include "noticedialog.h"
#include "platform/messageboxes.h"
#include "platform/services.h"
#include "printing.h"
#include "reminder.h"
#include "renewdialog.h"
#include "savedfile.h"
#include "screenfit.h"
#include "store/dates.h"
#include "ui_reportwindow.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSettings>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStyle>

namespace report {

namespace {

// Runs the report window: the tab shown, the filter text and the reader's day decide what is read,
// and the models' resets bring the status line up to date. Reading goes through loadView(), which
// skips a list already read with the same filter unless told to read again; a renewal, a change on
// the history's pages and the refresh command end in reloadAfterWrite(), which reads the loaded
// lists anew. CSV, printing and PDF take the tab that is current when they run. load() has to come
// first, since it sets the day and reads the first tab. Work that may fail is mostly wrapped in
// attempt(), whose false result ends the command.
const QString kTemplateKey = QStringLiteral("reminder/template");
// Counted from the last keystroke, as onFilterChanged() starts the timer afresh each time.
constexpr int kFilterDelayMs = 300;

// Column widths in average characters of the font, for the grids and the printed pages.
const QList<int> kLoanWidths{6, 11, 24, 9, 8, 19, 12, 17, 9};
// Widths pair with headings by position, nine for loanHeaders() and six for memberHeaders(). A new
// column needs an entry here and in the alignRight lists of printView().
const QList<int> kMemberWidths{10, 10, 22, 9, 9, 12};

// The rowids of several members' loans as one JSON array.
QByteArray joinedRows(const QList<QByteArray>& arrays)
{
    // Cuts the outer brackets off each array and joins what is left with commas: [1,2], [] and [7]
    // become [1,2,7].
    QByteArray inner;
    for (const QByteArray& array : arrays) {
        const QByteArray items = array.mid(1, array.size() - 2);
        // A member with loans of one kind only has [] for the other; without this skip it would
        // leave a stray comma and break the JSON.
        if (items.isEmpty())
            continue;
        if (!inner.isEmpty())
            inner += ',';
        inner += items;
    }
    return '[' + inner + ']';
}

} // namespace

// The order of the steps matters. setupUi() makes the widgets that the pages, models and
// connections below refer to, the views get their models before their selection models are used,
// and the signals are connected after the first texts are set, so that filling the form doesn't
// set off the slots.
ReportWindow::ReportWindow(store::LoanReader& reader, store::HistoryStore& history, store::HoldStore& holds,
                           QSettings& settings, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::ReportWindow>()), m_reader(reader), m_history(history),
      m_holdStore(holds), m_settings(settings),
      m_renewer(std::make_unique<store::LoanRenewer>(reader.cdPath(), reader.bookPath())),
      m_overdue(new LoanTableModel(reader, this)), m_loans(new LoanTableModel(reader, this)),
      m_members(new MemberTableModel(reader, this)), m_memberLoans(new LoanTableModel(reader, this))
{
    m_ui->setupUi(this);
    m_pages = new HistoryPages(*m_ui, history, this);
    // 预约, after the history's tabs.
    m_holds = new HoldsPage(holds, settings, m_ui->tabs);
    // currentView() casts the tab's index to View, so this tab has to land where View::Holds
    // stands in the enum, at index 7 after the seven others.
    m_ui->tabs->addTab(m_holds, viewName(View::Holds));
    // 续借… beside the tabs it acts on (the row of commands above has no room left on a small
    // screen).
    m_renewButton = new QPushButton(QStringLiteral("续借…"), m_ui->tabs);
    m_renewButton->setObjectName(QStringLiteral("renewButton"));
    m_renewButton->setToolTip(QStringLiteral("把所选的借出续借：新的归还日期（Ctrl+R）"));
    m_ui->tabs->setCornerWidget(m_renewButton, Qt::TopRightCorner);
    // The lambda reads both stores when it is called, so the page gets the members as they are
    // then and not as they were when the window was made. Those with loans are inserted after
    // those with holds.
    m_holds->setKnownMembers([this] {
        HoldsPage::KnownMembers known;
        for (const store::Hold& hold : m_holdStore.holds())
            known.insert(hold.memberNumber, {hold.memberName, hold.contact});
        for (const store::MemberLoans& member : m_reader.members({}))
            known.insert(member.number, {member.name, member.contact});
        return known;
    });

    m_ui->overdueView->setModel(m_overdue);
    m_ui->loansView->setModel(m_loans);
    m_ui->membersView->setModel(m_members);
    m_ui->memberLoansView->setModel(m_memberLoans);
    // Names and contacts give way first on a narrow screen, the days overdue stay in sight.
    const QList<int> loansGiving{int(store::LoanColumn::Title), int(store::LoanColumn::Contact)};
    setUpGrid(m_ui->overdueView, kLoanWidths, int(store::LoanColumn::DaysOverdue), loansGiving);
    setUpGrid(m_ui->loansView, kLoanWidths, int(store::LoanColumn::DaysOverdue), loansGiving);
    setUpGrid(m_ui->membersView, kMemberWidths, int(store::MemberColumn::MostDaysOverdue),
              {int(store::MemberColumn::Contact)});
    setUpGrid(m_ui->memberLoansView, kLoanWidths, int(store::LoanColumn::DaysOverdue), loansGiving);
    new WholeRows(m_ui->membersSplitter);
    QStringList fields;
    for (const QString& field : reminderFields())
        fields << QLatin1Char('{') + field + QLatin1Char('}');
    // The label's lead goes into the first field's text, so that the two stay one piece. first()
    // needs a list that isn't empty, so reminderFields() must name at least one field.
    fields.first().prepend(QStringLiteral("可用："));
    new WordLines(m_ui->fieldsLabel, fields);
    m_ui->membersView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_ui->membersSplitter->setStretchFactor(0, 3);
    m_ui->membersSplitter->setStretchFactor(1, 2);
    m_ui->membersSplitter->setStretchFactor(2, 2);

    // An invalid value means that no template was ever stored, and only then is the default used.
    // A template the operator has emptied is stored as an empty text and stays empty at the next
    // start.
    const QVariant stored = m_settings.value(kTemplateKey);
    m_ui->templateEdit->setPlainText(stored.isValid() ? stored.toString() : defaultReminderTemplate());
    m_ui->copyButton->setEnabled(false);

    m_filterTimer.setSingleShot(true);
    m_filterTimer.setInterval(kFilterDelayMs);

    connect(m_ui->filterEdit, &QLineEdit::textChanged, this, &ReportWindow::onFilterChanged);
    connect(m_ui->filterEdit, &QLineEdit::returnPressed, this, &ReportWindow::applyFilter);
    connect(&m_filterTimer, &QTimer::timeout, this, &ReportWindow::applyFilter);
    connect(m_ui->tabs, &QTabWidget::currentChanged, this, &ReportWindow::onTabChanged);
    // The selection model connected here is the one setModel() made above. Another call of
    // setModel() on this view would replace it and leave this connection on the old one.
    connect(m_ui->membersView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ReportWindow::onMembersChosen);
    // A model reset drops the selection without a selectionChanged signal. Without this connection
    // the loans and reminders of members no longer chosen would stay on the screen.
    connect(m_members, &QAbstractItemModel::modelReset, this, &ReportWindow::onMembersChosen);
    connect(m_ui->templateEdit, &QPlainTextEdit::textChanged, this, &ReportWindow::onTemplateChanged);
    connect(m_ui->resetTemplateButton, &QPushButton::clicked, this, &ReportWindow::onResetTemplateClicked);
    connect(m_ui->copyButton, &QPushButton::clicked, this, &ReportWindow::onCopyClicked);
    connect(m_ui->refreshButton, &QPushButton::clicked, this, &ReportWindow::refresh);
    connect(m_ui->csvButton, &QPushButton::clicked, this, &ReportWindow::onCsvClicked);
    connect(m_ui->printButton, &QPushButton::clicked, this, &ReportWindow::onPrintClicked);
    connect(m_ui->pdfButton, &QPushButton::clicked, this, &ReportWindow::onPdfClicked);
    connect(m_ui->backupButton, &QPushButton::clicked, this, &ReportWindow::makeBackup);
    for (LoanTableModel* model : {m_overdue, m_loans, m_memberLoans}) {
        connect(model, &LoanTableModel::failed, this, &showFailure);
        connect(model, &QAbstractItemModel::modelReset, this, &ReportWindow::updateStatus);
    }
    connect(m_members, &MemberTableModel::failed, this, &showFailure);
    connect(m_members, &QAbstractItemModel::modelReset, this, &ReportWindow::updateStatus);
    connect(m_pages, &HistoryPages::failed, this, &showFailure);
    for (QAbstractItemModel* model : std::initializer_list<QAbstractItemModel*>{
             m_pages->historyModel(), m_pages->deletedModel(), m_pages->returnsModel(), m_pages->monthsModel()})
        connect(model, &QAbstractItemModel::modelReset, this, &ReportWindow::updateStatus);
    connect(m_pages, &HistoryPages::changed, this, &ReportWindow::reloadAfterWrite);
    connect(m_pages, &HistoryPages::done, m_ui->statusLabel, &QLabel::setText);
    connect(m_ui->figurePages, &QTabWidget::currentChanged, this, &ReportWindow::updateStatus);
    connect(m_holds, &HoldsPage::failed, this, &showFailure);
    connect(m_holds, &HoldsPage::done, m_ui->statusLabel, &QLabel::setText);
    connect(m_holds->model(), &QAbstractItemModel::modelReset, this, &ReportWindow::updateStatus);
    connect(m_renewButton, &QPushButton::clicked, this, &ReportWindow::renewChosen);
    connect(m_ui->noticePrintButton, &QPushButton::clicked, this, &ReportWindow::onNoticePrintClicked);
    connect(m_ui->noticePdfButton, &QPushButton::clicked, this, &ReportWindow::onNoticePdfClicked);
    connect(m_ui->tabs, &QTabWidget::currentChanged, this, &ReportWindow::updateCommands);

    // The keyboard reaches every command.
    m_ui->refreshButton->setShortcut(QKeySequence::Refresh);
    m_ui->csvButton->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    m_ui->printButton->setShortcut(QKeySequence::Print);
    m_ui->pdfButton->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    m_ui->backupButton->setShortcut(QKeySequence(QStringLiteral("Ctrl+B")));
    m_ui->copyButton->setShortcut(QKeySequence(QStringLiteral("Alt+C")));
    m_renewButton->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        m_ui->filterEdit->setFocus(Qt::ShortcutFocusReason);
        m_ui->filterEdit->selectAll();
    });
    // Runs after 预约 has been added, so that it gets a key too: with eight tabs, Ctrl+1 to Ctrl+8.
    // The limit of 9 is there because the key codes after Key_9 are no digits.
    for (int i = 0; i < m_ui->tabs->count() && i < 9; ++i) {
        auto* tab = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)), this);
        connect(tab, &QShortcut::activated, this, [this, i] { m_ui->tabs->setCurrentIndex(i); });
    }
}

// Defined here, where ui_reportwindow.h has made Ui::ReportWindow a complete type, as
// std::unique_ptr needs in order to delete it.
ReportWindow::~ReportWindow() = default;

// A disabled button doesn't answer its shortcut either, so this switches Ctrl+R along with the
// button. load() calls it directly because the tab signals are blocked there.
void ReportWindow::updateCommands()
{
    m_renewButton->setEnabled(isLoanView(currentView()));
}

void ReportWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The fitting is done once, so a size the operator has chosen survives hiding and showing the
    // window. Without a screen the flag stays unset and the next show tries again.
    if (m_fitted || !screen())
        return;
    m_fitted = true;
    // The size of the form, within the screen's room for a window and its frame (the title bar the
    // window system adds is not known before the window is shown).
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // A title bar of 30 pixels gives a frame of 8 by 38, which firstSizeOn() is handed along with
    // the form's size and its minimum.
    const QSize frame(2 * 4, titleBar + 2 * 4);
    resize(firstSizeOn(*screen(), size(), minimumSizeHint(), frame));
    // Applies the new size to the child widgets at once; otherwise cutRow() below would measure
    // the grid at its old height.
    layout()->activate();
    // The tabs of one grid would cut its last row: the window is that much lower. They all have the
    // room of the first, measured there (shown for it, unread) when another tab is shown.
    int cut = 0;
    {
        // With its signals on, the change to the first tab would run onTabChanged() and read that
        // list. The tab shown before is put back while the signals are still blocked.
        const QSignalBlocker quiet(m_ui->tabs);
        const int shown = m_ui->tabs->currentIndex();
        m_ui->tabs->setCurrentWidget(m_ui->overdueTab);
        cut = cutRow(*m_ui->overdueView);
        m_ui->tabs->setCurrentIndex(shown);
    }
    // The window shrinks only if it stays at or above its minimum: at a height of 700 with 12
    // pixels cut and a minimum of 600 it becomes 688, while with a minimum of 695 it keeps its 700
    // and the cut row.
    if (cut > 0 && height() - cut >= minimumSizeHint().height()) {
        resize(width(), height() - cut);
        layout()->activate();
    }
}

void ReportWindow::load(View first)
{
    // The day is asked of the platform once and the pages get it from the reader, so that the
    // lists and the status line count from the same day even if midnight passes in between.
    m_reader.setToday(platform::today().date());
    m_pages->setToday(m_reader.today());
    m_holds->setToday(m_reader.today());
    // Shown first, read then: the change of tab must not read it once more.
    const QSignalBlocker quiet(m_ui->tabs);
    showView(first);
    updateCommands();
    // Goes past ensureLoaded() and its attempt(), so an exception from the first read reaches the
    // caller of load() and is not shown here.
    loadView(first, false);
    updateStatus();
}

View ReportWindow::currentView() const
{
    // The index is the enumerator's value, so the tabs must stand in the order of View. Moving a
    // tab in the form alone would make the window read and export the wrong list.
    return View(m_ui->tabs->currentIndex());
}

void ReportWindow::showView(View view)
{
    m_ui->tabs->setCurrentIndex(int(view));
}

// Gives nullptr for every view but the two plain loan lists, for 按会员 as well, whose lower grid
// uses m_memberLoans. Callers use the result unchecked, so they have to deal with the other views
// first.
LoanTableModel* ReportWindow::loanModel(View view) const
{
    switch (view) {
    case View::Overdue:
        return m_overdue;
    case View::Loans:
        return m_loans;
    default:
        break;
    }
    return nullptr;
}

void ReportWindow::loadView(View view, bool again)
{
    // Trimmed before it is compared, so a blank typed at the end of the filter doesn't cause
    // another read.
    const QString text = m_ui->filterEdit->text().trimmed();
    if (isHistoryView(view)) {
        m_pages->load(view, text, again);
        return;
    }
    if (view == View::Holds) {
        const Waiting waiting;
        m_holds->load(text, again);
        return;
    }
    if (view == View::Members) {
        // Changing tabs and pressing Enter come here without a new filter as well; a list already
        // read with this text is kept, and with it the rows chosen in it.
        if (!again && m_members->isLoaded() && m_members->selection().text == text)
            return;
        const Waiting waiting;
        store::MemberSelection selection = m_members->selection();
        selection.text = text;
        m_members->load(selection);
        return;
    }
    LoanTableModel* model = loanModel(view);
    if (!again && model->isLoaded() && model->selection().text == text)
        return;
    const Waiting waiting;
    // Starts from the model's last selection and changes just these fields, so the rest of it
    // carries over to the new read.
    store::LoanSelection selection = model->selection();
    // Both loan tabs use the same model class; this flag is what makes one of them the overdue
    // list.
    selection.overdueOnly = view == View::Overdue;
    selection.text = text;
    model->load(selection);
}

// Returns false if the read failed. For callers in a slot this is the form to use, as an exception
// must not leave a slot for Qt's event loop.
bool ReportWindow::ensureLoaded(View view, bool again)
{
    return attempt([&] { loadView(view, again); });
}

void ReportWindow::onFilterChanged()
{
    // start() on a running timer begins the wait again, so a word typed quickly is read once, 300
    // ms after its last letter.
    m_filterTimer.start();
}

void ReportWindow::applyFilter()
{
    // Enter gets here before the timer has run out; stopping it keeps the same filter from being
    // applied a second time.
    m_filterTimer.stop();
    ensureLoaded(currentView());
}

void ReportWindow::onTabChanged(int)
{
    // The read below already uses the text in the filter box, so a pending timer has nothing left
    // to do.
    m_filterTimer.stop();
    ensureLoaded(currentView());
    // A list that was already loaded isn't reset, so no signal would change the status line from
    // the previous tab's text.
    updateStatus();
}

void ReportWindow::refresh()
{
    // The files are checked before anything is changed: if one can't be found, the lists on screen
    // and the day they were counted from stay as they are.
    const bool found = attempt([&] {
        const Waiting waiting;
        m_reader.requireFiles();
        m_history.requireFiles();
        m_holdStore.requireFiles();
    });
    if (!found)
        return;
    // The day is taken anew as well, since a window left open overnight would otherwise go on
    // counting from yesterday.
    m_reader.setToday(platform::today().date());
    m_pages->setToday(m_reader.today());
    m_holds->setToday(m_reader.today());
    reloadAfterWrite();
}

void ReportWindow::reloadAfterWrite()
{
    // Every list read before, and the one shown, read again: one write changes several.
    for (int index = 0; index < m_ui->tabs->count(); ++index) {
        const auto view = View(index);
        bool loaded = false;
        if (isHistoryView(view))
            loaded = m_pages->isLoaded(view);
        else if (view == View::Holds)
            loaded = m_holds->isLoaded();
        else
            loaded = view == View::Members ? m_members->isLoaded() : loanModel(view)->isLoaded();
        // The current tab is read even if it was never loaded, which gives one whose first read
        // failed another chance. Tabs not yet opened are left until they are shown.
        if (loaded || view == currentView())
            ensureLoaded(view, true);
    }
    updateStatus();
}

void ReportWindow::makeBackup()
{
    const QString dataFolder = QFileInfo(m_reader.cdPath()).absolutePath();
    // Declared outside the lambda because the message needs it afterwards. The message itself
    // comes after attempt(), when the Waiting object is gone.
    QString made;
    const bool backedUp = attempt([&] {
        const Waiting waiting;
        made = backup::makeBackup(dataFolder, backup::defaultBackupFolder(dataFolder));
    });
    if (!backedUp)
        return;
    platform::message(QStringLiteral("两个数据库文件已备份到“%1”。").arg(QDir::toNativeSeparators(made)),
                      platform::Buttons::Ok, platform::Icon::Information, kWindowTitle);
}

void ReportWindow::onMembersChosen()
{
    QModelIndexList rows = m_ui->membersView->selectionModel()->selectedRows();
    // selectedRows() promises no order, so the rows are sorted and the reminders follow the list
    // from top to bottom, however the members were clicked.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QList<QByteArray> cds;
    QList<QByteArray> books;
    for (const QModelIndex& index : rows) {
        cds << m_members->member(index.row()).cdRows;
        books << m_members->member(index.row()).bookRows;
    }
    store::LoanSelection selection = m_memberLoans->selection();
    // Limits the lower grid to the rowids named. With no member chosen both arrays are [], and the
    // grid is loaded with no rows named.
    selection.onlyRows = true;
    selection.cdRows = joinedRows(cds);
    selection.bookRows = joinedRows(books);

    // Emptied before the read, so that a failure can't leave the previous members' reminders
    // standing. If the third of five members fails, the two already read are kept and shown.
    m_chosenMembers.clear();
    attempt([&] {
        const Waiting waiting;
        m_memberLoans->load(selection);
        for (const QModelIndex& index : rows) {
            const store::MemberLoans& member = m_members->member(index.row());
            // The grid has the loans of the chosen members in one list, but a reminder needs them
            // apart, so each member's loans are read once more with a selection of their own.
            store::LoanSelection own;
            own.onlyRows = true;
            own.cdRows = member.cdRows;
            own.bookRows = member.bookRows;
            const std::vector<store::LoanKey> keys = m_reader.keys(own);
            m_chosenMembers.emplace_back(member, m_reader.read(keys.data(), int(keys.size())));
        }
    });
    showReminders();
}

void ReportWindow::showReminders()
{
    // Works from m_chosenMembers alone and touches no file, which is why it can run at each
    // keystroke in the template. Several reminders are parted by an empty line.
    const QString reminderTemplate = m_ui->templateEdit->toPlainText();
    QStringList texts;
    for (const auto& [member, loans] : m_chosenMembers)
        texts << reminderText(reminderTemplate, member, loans, m_reader.today());
    m_reminders = texts.join(QStringLiteral("\n\n"));
    m_ui->reminderView->setPlainText(m_reminders);
    m_ui->copyButton->setEnabled(!texts.isEmpty());
}

QString ReportWindow::reminderTexts() const
{
    return m_reminders;
}

void ReportWindow::onTemplateChanged()
{
    m_settings.setValue(kTemplateKey, m_ui->templateEdit->toPlainText());
    // A keystroke in the template reads nothing again: the loans are those read when chosen.
    showReminders();
}

void ReportWindow::onResetTemplateClicked()
{
    // Setting the text sends textChanged, and onTemplateChanged() then stores it and redraws the
    // reminders, so nothing more is needed here.
    m_ui->templateEdit->setPlainText(defaultReminderTemplate());
}

void ReportWindow::onCopyClicked()
{
    // The button is enabled by the number of members, not by the text: if the reminder comes out
    // empty, the clipboard keeps what it had.
    if (m_reminders.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(m_reminders);
    m_ui->statusLabel->setText(QStringLiteral("已把 %1 位会员的提醒复制到剪贴板。")
                                   .arg(m_ui->membersView->selectionModel()->selectedRows().size()));
}

void ReportWindow::updateStatus()
{
    const View view = currentView();
    QString text;
    QString filter;
    if (isHistoryView(view)) {
        // Each branch leaves the label alone while its list isn't loaded, so a count of 0 is not
        // shown for a list that was never read.
        if (!m_pages->isLoaded(view))
            return;
        text = m_pages->status(view);
        if (view != View::Figures)
            filter = m_ui->filterEdit->text().trimmed();
    } else if (view == View::Holds) {
        if (!m_holds->isLoaded())
            return;
        text = m_holds->status();
        // Taken from the model and not from the filter box: while the operator is still typing,
        // the line names the filter that the rows shown were read with.
        filter = m_holds->model()->selection().text;
    } else if (view == View::Members) {
        if (!m_members->isLoaded())
            return;
        text = QStringLiteral("共 %L1 位借用人").arg(m_members->rowCount());
        filter = m_members->selection().text;
    } else {
        const LoanTableModel* model = loanModel(view);
        if (!model->isLoaded())
            return;
        text = QStringLiteral("共 %L1 条").arg(model->rowCount());
        filter = model->selection().text;
    }
    if (!filter.isEmpty())
        text += QStringLiteral("（筛选：%1）").arg(filter);
    text += QStringLiteral("    今天：%1").arg(store::displayDate(m_reader.today()));
    m_ui->statusLabel->setText(text);
}

QString ReportWindow::suggestedPath(const QString& suffix) const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // writableLocation() may name a folder that doesn't exist, so it is checked before it is
    // offered; the home folder is the fallback.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    // The ISO form of the date has no slashes, which a file name can't hold, and sorts by day.
    const QString name =
        QStringLiteral("借出报表-%1-%2.%3").arg(pageName(), m_reader.today().toString(Qt::ISODate), suffix);
    return QDir(folder).filePath(name);
}

bool ReportWindow::exportCsv(const QString& path)
{
    qint64 rows = 0;
    const bool written = attempt([&] {
        const Waiting waiting;
        if (isHistoryView(currentView())) {
            rows = m_pages->exportCsv(currentView(), path);
        } else if (currentView() == View::Holds) {
            // Holds are written from the rows in the model, so the CSV has what the grid shows.
            // Loans and members take the other way below: only their selection is passed on, and
            // the reader fetches the rows.
            std::vector<store::Hold> holds;
            for (int row = 0; row < m_holds->model()->rowCount(); ++row)
                holds.push_back(m_holds->model()->hold(row));
            rows = writeHoldsCsv(holds, path);
        } else {
            CsvRequest request;
            request.view = currentView();
            if (request.view == View::Members)
                request.members = m_members->selection();
            else
                request.loans = loanModel(request.view)->selection();
            // From the files as they are now: one removed is said so, one replaced is read anew.
            m_reader.requireFiles();
            rows = writeCsv(m_reader, request, path);
        }
    });
    if (!written)
        return false;
    // The path is filled in last, so a %1 or %2 in a file's name is not taken for a placeholder.
    m_ui->statusLabel->setText(
        QStringLiteral("已把 %L1 条记录导出到“%2”。").arg(rows).arg(QDir::toNativeSeparators(path)));
    return true;
}

void ReportWindow::onCsvClicked()
{
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("导出 CSV"), suggestedPath(QStringLiteral("csv")), QStringLiteral("CSV 文件 (*.csv)"));
    if (!path.isEmpty())
        exportCsv(path);
}

bool ReportWindow::printView(QPagedPaintDevice& printer)
{
    const View view = currentView();
    // Each branch describes its list as headings, widths, a row count and a function that makes
    // the cells of one row when asked. The functions hold pointers to the models, so the table
    // must not outlive this call or a reload.
    PrintedTable table;
    if (isHistoryView(view)) {
        table = m_pages->printed(view);
    } else if (view == View::Holds) {
        const HoldTableModel* model = m_holds->model();
        table.headers = holdHeaders();
        table.widths = {6, 11, 24, 9, 8, 16, 12, 24};
        table.rowCount = model->rowCount();
        table.summary = m_holds->status();
        table.row = [model](int row) { return holdCsvCells(model->hold(row)); };
    } else if (view == View::Members) {
        table.headers = memberHeaders();
        table.widths = kMemberWidths;
        // The last three columns are numbers and line up on the right.
        table.alignRight = {false, false, false, true, true, true};
        table.rowCount = m_members->rowCount();
        table.summary = QStringLiteral("共 %L1 位借用人").arg(table.rowCount);
        table.row = [this](int row) {
            QStringList cells;
            for (int c = 0; c < store::kMemberColumnCount; ++c)
                cells << memberCell(m_members->member(row), store::MemberColumn(c));
            return cells;
        };
    } else {
        const LoanTableModel* model = loanModel(view);
        table.headers = loanHeaders();
        table.widths = kLoanWidths;
        // Only the ninth column, the days overdue, is a number to line up on the right.
        table.alignRight = {false, false, false, false, false, false, false, false, true};
        table.rowCount = model->rowCount();
        table.summary = QStringLiteral("共 %L1 条").arg(table.rowCount);
        table.row = [model](int row) {
            // The loan is fetched once for a row and its cells are made from that copy.
            const store::Loan loan = model->loanAt(row);
            QStringList cells;
            for (int c = 0; c < store::kLoanColumnCount; ++c)
                cells << loanCell(loan, store::LoanColumn(c));
            return cells;
        };
    }
    table.title = kWindowTitle + QStringLiteral(" — ") + pageName();
    table.date = QStringLiteral("日期：%1").arg(store::displayDate(m_reader.today()));
    const Waiting waiting;
    return printTable(printer, table);
}

bool ReportWindow::print(QPrinter& printer)
{
    if (printView(printer))
        return true;
    // A file name is set when the operator prints to a file, and the message then names that file,
    // not the printer.
    showFailure(QStringLiteral("不能打印到“%1”。")
                    .arg(printer.outputFileName().isEmpty() ? printer.printerName()
                                                            : QDir::toNativeSeparators(printer.outputFileName())));
    return false;
}

bool ReportWindow::exportPdf(const QString& path)
{
    // Written beside its name and put in place whole, as a CSV is.
    const bool written = attempt([&] {
        SavedFile file(path);
        {
            // The block ends the writer's life before commit(), so that nothing can still be
            // written to the device when the file is put in place.
            QPdfWriter writer(&file.device());
            writer.setResolution(600);
            // A4 lying down is 297 by 210 mm; margins of 10 mm leave 277 by 190 mm for the table.
            writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                             QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
            writer.setTitle(kWindowTitle + QStringLiteral(" — ") + pageName());
            writer.setCreator(kWindowTitle);
            if (!printView(writer))
                file.fail(QStringLiteral("不能生成 PDF。"));
        }
        file.commit();
    });
    if (!written)
        return false;
    m_ui->statusLabel->setText(QStringLiteral("已导出 PDF 文件“%1”。").arg(QDir::toNativeSeparators(path)));
    return true;
}

void ReportWindow::onPrintClicked()
{
    QPrinter printer(QPrinter::HighResolution);
    // Set before the dialog opens, so that it starts out with landscape pages and the operator can
    // still change them.
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(kWindowTitle + QStringLiteral(" — ") + pageName());
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("打印"));
    if (dialog.exec() == QDialog::Accepted)
        print(printer);
}

void ReportWindow::onPdfClicked()
{
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("导出 PDF"), suggestedPath(QStringLiteral("pdf")), QStringLiteral("PDF 文件 (*.pdf)"));
    if (!path.isEmpty())
        exportPdf(path);
}

std::vector<store::Loan> ReportWindow::chosenLoans() const
{
    const View view = currentView();
    std::vector<store::Loan> loans;
    if (!isLoanView(view))
        return loans;
    // The grid here and the model below must be chosen by the same conditions, as the row numbers
    // of the one are used in the other.
    QTableView* grid = view == View::Overdue ? m_ui->overdueView
                       : view == View::Loans ? m_ui->loansView
                                             : m_ui->memberLoansView;
    const LoanTableModel* model = view == View::Overdue ? m_overdue : view == View::Loans ? m_loans : m_memberLoans;
    QList<int> rows;
    for (const QModelIndex& index : grid->selectionModel()->selectedRows())
        rows << index.row();
    // A member's pile: every loan of the members chosen, when none of them is chosen.
    if (rows.isEmpty() && view == View::Members)
        for (int row = 0; row < model->rowCount(); ++row)
            rows << row;
    // Puts the loans in the order of the list, whatever the order in which the rows were selected.
    std::sort(rows.begin(), rows.end());
    for (int row : std::as_const(rows)) {
        store::Loan loan = model->loanAt(row);
        // Rows whose loan isn't marked as lent are left out, so the result can be shorter than the
        // selection, or empty; renewChosen() then asks the operator to choose.
        if (loan.lent)
            loans.push_back(std::move(loan));
    }
    return loans;
}

bool ReportWindow::renewChosen()
{
    if (!isLoanView(currentView()))
        return false;
    const std::vector<store::Loan> loans = chosenLoans();
    if (loans.empty()) {
        platform::message(currentView() == View::Members
                              ? QStringLiteral("请先在上面选择会员，或在他们的借出中选择要续借的几件。")
                              : QStringLiteral("请先选择要续借的借出（按住 Ctrl 或 Shift 可以选几件）。"),
                          platform::Buttons::Ok, platform::Icon::Information, kWindowTitle);
        return false;
    }
    RenewDialog dialog(loans, *m_renewer, m_reader.today(), this);
    const bool renewed = dialog.exec() == QDialog::Accepted;
    // Closing the dialog without trying leaves the lists unread. After a try they are read again
    // even if nothing was renewed, since what they show may be out of date.
    if (!renewed && !dialog.attempted())
        return false;
    // The due dates changed, or the desk changed what was shown: every list read again.
    reloadAfterWrite();
    // Set after the reload, whose updateStatus() would otherwise write over it.
    if (renewed)
        m_ui->statusLabel->setText(QStringLiteral("已续借 %1 件。").arg(dialog.renewed()));
    return renewed;
}

std::vector<store::MemberLoans> ReportWindow::chosenMembers() const
{
    QModelIndexList rows = m_ui->membersView->selectionModel()->selectedRows();
    // The same order as in onMembersChosen(), so notices follow the list on the screen.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<store::MemberLoans> members;
    for (const QModelIndex& index : rows)
        members.push_back(m_members->member(index.row()));
    return members;
}

NoticeSettings ReportWindow::noticeSettings() const
{
    NoticeSettings settings = NoticeSettings::read(m_settings);
    // The template in the edit box takes the place of the one just read, so the dialog works with
    // the text the operator sees.
    settings.reminderTemplate = m_ui->templateEdit->toPlainText();
    return settings;
}

// Call it inside attempt(), as the callers here do, since requireFiles() reports a missing file by
// failing. Without chosenOnly the selection is ignored and the members with overdue loans are
// used.
std::vector<Notice> ReportWindow::noticesOf(bool chosenOnly)
{
    m_reader.requireFiles();
    m_holdStore.requireFiles();
    const std::vector<store::MemberLoans> members = chosenOnly ? chosenMembers() : membersWithOverdueLoans(m_reader);
    return notices(m_reader, &m_holdStore, members, m_ui->templateEdit->toPlainText());
}

bool ReportWindow::printNotices(QPrinter& printer, const NoticeSettings& settings, bool chosenOnly)
{
    // Stored before anything is printed, so the operator's choices are kept even if the printing
    // fails.
    settings.write(m_settings);
    // Two outcomes are kept apart: read is false if the data couldn't be had, which attempt() has
    // dealt with, while printed is false if the printer failed, which is reported below.
    bool printed = false;
    const bool read = attempt([&] {
        const Waiting waiting;
        // The report:: is needed because the member function of the same name hides the free one.
        printed = report::printNotices(printer, noticesOf(chosenOnly), settings, m_reader.today());
    });
    if (!read)
        return false;
    if (printed)
        return true;
    showFailure(QStringLiteral("不能打印到“%1”。")
                    .arg(printer.outputFileName().isEmpty() ? printer.printerName()
                                                            : QDir::toNativeSeparators(printer.outputFileName())));
    return false;
}

bool ReportWindow::exportNoticesPdf(const QString& path, const NoticeSettings& settings, bool chosenOnly)
{
    settings.write(m_settings);
    qsizetype count = 0;
    const bool written = attempt([&] {
        const Waiting waiting;
        // The notices are complete before the PDF is begun, so a failed read never gets as far as
        // writing to the path.
        const std::vector<Notice> made = noticesOf(chosenOnly);
        count = qsizetype(made.size());
        writeNoticesPdf(path, made, settings, m_reader.today());
    });
    if (!written)
        return false;
    m_ui->statusLabel->setText(
        QStringLiteral("已把 %1 位会员的通知单导出到“%2”。").arg(count).arg(QDir::toNativeSeparators(path)));
    return true;
}

void ReportWindow::onNoticePrintClicked()
{
    NoticeDialog ask(noticeSettings(), int(chosenMembers().size()), QStringLiteral("打印…"), this);
    if (ask.exec() != QDialog::Accepted)
        return;
    const NoticeSettings settings = ask.settings();
    QPrinter printer(QPrinter::HighResolution);
    // Set ahead of the print dialog, so that it opens with the paper chosen for the notices. On A4
    // the 15 mm margins leave 180 by 267 mm.
    printer.setPageLayout(QPageLayout(QPageSize(settings.paper), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                      QPageLayout::Millimeter));
    printer.setDocName(QStringLiteral("通知单"));
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("打印通知单"));
    if (dialog.exec() == QDialog::Accepted)
        printNotices(printer, settings, ask.chosenOnly());
}

void ReportWindow::onNoticePdfClicked()
{
    NoticeDialog ask(noticeSettings(), int(chosenMembers().size()), QStringLiteral("保存…"), this);
    if (ask.exec() != QDialog::Accepted)
        return;
    // The same fallback as in suggestedPath(), but with a name of its own, as the notices don't
    // depend on the tab shown.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    const QString suggested =
        QDir(folder).filePath(QStringLiteral("通知单-%1.pdf").arg(m_reader.today().toString(Qt::ISODate)));
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("通知单 PDF"), suggested, QStringLiteral("PDF 文件 (*.pdf)"));
    // An empty path means the operator cancelled. The dialog's settings are then not stored,
    // because exportNoticesPdf() is what writes them.
    if (!path.isEmpty())
        exportNoticesPdf(path, ask.settings(), ask.chosenOnly());
}

// The figures share a tab, so the page shown is added, as in 统计 — 每月借出; otherwise titles and
// suggested file names couldn't tell them apart.
QString ReportWindow::pageName() const
{
    const View view = currentView();
    return view == View::Figures ? viewName(view) + QStringLiteral(" — ") + sheetName(m_pages->sheet(view))
                                 : viewName(view);
}

} // namespace report
