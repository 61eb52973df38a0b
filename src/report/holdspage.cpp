// SPDX-License-Identifier: GPL-3.0-or-later

#include "holdspage.h"

#include "failure.h"
#include "holddialog.h"
#include "platform/messageboxes.h"
#include "reporttexts.h"
#include "screenfit.h"
#include "store/dates.h"
#include "store/error.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

namespace report {

namespace {

const QString kTemplateKey = QStringLiteral("holds/template");
const QString kChooseHolds = QStringLiteral("在上面选择预约（可多选），这里显示给每位会员的通知。");
const QString kNoneReady = QStringLiteral("所选预约的物品还不能来借：只有物品已归还、排在第一位的预约才有通知。");

QPushButton* button(const QString& text, const QString& tip, QWidget* parent, const char* name)
{
    auto* made = new QPushButton(text, parent);
    made->setToolTip(tip);
    made->setObjectName(QLatin1String(name));
    return made;
}

} // namespace

// Until setToday is called the page works with the date on which it was built; it does not move on
// at midnight by itself.
HoldsPage::HoldsPage(store::HoldStore& holds, QSettings& settings, QWidget* parent)
    : QWidget(parent), m_store(holds), m_settings(settings), m_today(QDate::currentDate()),
      m_model(new HoldTableModel(holds, this))
{
    auto* layout = new QVBoxLayout(this);
    auto* commands = new QHBoxLayout;
    m_add = button(QStringLiteral("添加预约(&A)…"), QStringLiteral("为一位会员预约一件物品，排在它的队尾"), this,
                   "addHoldButton");
    m_remove = button(QStringLiteral("删除预约(&R)"), QStringLiteral("删除所选的预约，后面的往前移"), this,
                      "removeHoldButton");
    m_up = button(QStringLiteral("上移(&U)"), QStringLiteral("所选的预约在它的队里往前移一位"), this, "holdUpButton");
    m_down =
        button(QStringLiteral("下移(&W)"), QStringLiteral("所选的预约在它的队里往后移一位"), this, "holdDownButton");
    m_notified = button(QStringLiteral("标记为已通知(&N)"), QStringLiteral("记下今天已经通知了所选的会员"), this,
                        "notifiedButton");
    for (QPushButton* command : {m_add, m_remove, m_up, m_down, m_notified})
        commands->addWidget(command);
    commands->addStretch(1);
    layout->addLayout(commands);

    auto* split = new QSplitter(Qt::Vertical, this);
    m_view = new QTableView(split);
    m_view->setObjectName(QStringLiteral("holdsView"));
    m_view->setAccessibleName(QStringLiteral("预约：每件物品的队按顺序"));
    // The view gets its selection model here, so this must come before the connection to
    // selectionModel() further down.
    m_view->setModel(m_model);
    // Titles, names and contacts give way first on a narrow screen; the state stays in sight.
    setUpGrid(m_view, {5, 9, 20, 6, 9, 8, 14, 10, 20}, int(HoldColumn::Number),
              {int(HoldColumn::Title), int(HoldColumn::MemberName), int(HoldColumn::Contact)}, Qt::AscendingOrder);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);

    auto* notice = new QWidget(split);
    auto* noticeLayout = new QHBoxLayout(notice);
    noticeLayout->setContentsMargins(0, 0, 0, 0);
    auto* templateColumn = new QVBoxLayout;
    auto* templateLabel = new QLabel(QStringLiteral("通知模板(&T)："), notice);
    m_template = new QPlainTextEdit(notice);
    m_template->setObjectName(QStringLiteral("holdTemplateEdit"));
    // Tab moves on to the next control instead of putting a tab character into the template.
    m_template->setTabChangesFocus(true);
    templateLabel->setBuddy(m_template);
    // An invalid value means no template was ever stored. One the user has emptied is valid and
    // stays empty; only the first case gets the default. The text is set before textChanged is
    // connected, so opening the page writes nothing to the settings.
    const QVariant stored = m_settings.value(kTemplateKey);
    m_template->setPlainText(stored.isValid() ? stored.toString() : defaultHoldNoticeTemplate());
    auto* fields = new QLabel(notice);
    fields->setWordWrap(true);
    QStringList words;
    for (const QString& field : holdNoticeFields())
        words << QLatin1Char('{') + field + QLatin1Char('}');
    // The lead-in becomes part of the first word, "可用：{姓名}", and not a word of its own. This needs
    // holdNoticeFields to give at least one field.
    words.first().prepend(QStringLiteral("可用："));
    new WordLines(fields, words);
    auto* reset = button(QStringLiteral("恢复默认模板"), QString(), notice, "resetHoldTemplateButton");
    auto* templateButtons = new QHBoxLayout;
    templateButtons->addWidget(fields, 1);
    templateButtons->addWidget(reset);
    templateColumn->addWidget(templateLabel);
    templateColumn->addWidget(m_template, 1);
    templateColumn->addLayout(templateButtons);
    auto* previewColumn = new QVBoxLayout;
    auto* previewLabel = new QLabel(QStringLiteral("通知内容(&M)："), notice);
    m_preview = new QPlainTextEdit(notice);
    m_preview->setObjectName(QStringLiteral("holdNoticeView"));
    m_preview->setReadOnly(true);
    m_preview->setPlaceholderText(kChooseHolds);
    previewLabel->setBuddy(m_preview);
    m_copy = button(QStringLiteral("复制(&C)"), QStringLiteral("把所选预约的通知复制到剪贴板"), notice,
                    "copyHoldNoticeButton");
    auto* previewButtons = new QHBoxLayout;
    previewButtons->addStretch(1);
    previewButtons->addWidget(m_copy);
    previewColumn->addWidget(previewLabel);
    previewColumn->addWidget(m_preview, 1);
    previewColumn->addLayout(previewButtons);
    noticeLayout->addLayout(templateColumn, 1);
    noticeLayout->addLayout(previewColumn, 1);
    split->addWidget(m_view);
    split->addWidget(notice);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    new WholeRows(split);
    layout->addWidget(split, 1);

    connect(m_add, &QPushButton::clicked, this, &HoldsPage::addHold);
    connect(m_remove, &QPushButton::clicked, this, &HoldsPage::removeChosen);
    connect(m_up, &QPushButton::clicked, this, [this] { moveChosen(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveChosen(1); });
    connect(m_notified, &QPushButton::clicked, this, &HoldsPage::markChosenNotified);
    connect(m_copy, &QPushButton::clicked, this, [this] {
        if (m_notices.isEmpty())
            return;
        QGuiApplication::clipboard()->setText(m_notices);
        emit done(QStringLiteral("已把 %1 个预约的通知复制到剪贴板。").arg(chosen().size()));
    });
    // Setting the text emits textChanged, so onTemplateChanged stores the default and renews the
    // preview without more being done here.
    connect(reset, &QPushButton::clicked, this, [this] { m_template->setPlainText(defaultHoldNoticeTemplate()); });
    connect(m_template, &QPlainTextEdit::textChanged, this, &HoldsPage::onTemplateChanged);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &HoldsPage::onChosen);
    // On a reset the selection model empties itself without emitting selectionChanged, so the
    // buttons and the notice would stay as they were for the old rows if this signal were not
    // followed too.
    connect(m_model, &QAbstractItemModel::modelReset, this, &HoldsPage::onChosen);
    connect(m_model, &HoldTableModel::failed, this, &HoldsPage::failed);
    // Nothing is chosen yet: this first call disables the buttons that need a chosen hold.
    onChosen();
}

HoldsPage::~HoldsPage() = default;

void HoldsPage::load(const QString& text, bool again)
{
    if (!again && m_model->isLoaded() && m_model->selection().text == text)
        return;
    // Taken before the model loads, since its reset drops the selection; keys are kept because row
    // numbers may mean other holds afterwards.
    QList<store::HoldKey> keep;
    for (const store::Hold& hold : chosen())
        keep << hold.key;
    // Starting from the model's present selection keeps the sort column and direction; only the
    // filter text is replaced.
    HoldSelection selection = m_model->selection();
    selection.text = text;
    m_model->load(selection);
    choose(keep);
}

// Counts the listed rows, so a filter lowers all three numbers. The last one goes by the state
// Ready alone: a hold in state Notified is not counted in it.
QString HoldsPage::status() const
{
    int waiting = 0;
    int ready = 0;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const store::Hold& hold = m_model->hold(row);
        waiting += hold.waiting() ? 1 : 0;
        ready += hold.state == store::HoldState::Ready ? 1 : 0;
    }
    return QStringLiteral("共 %L1 个预约，等候中 %L2 个，可以通知 %L3 个")
        .arg(m_model->rowCount())
        .arg(waiting)
        .arg(ready);
}

// Gives copies, not references into the model, so the commands can go on using them after the list
// has been read again.
std::vector<store::Hold> HoldsPage::chosen() const
{
    QModelIndexList rows = m_view->selectionModel()->selectedRows();
    // The selection model gives the rows in no promised order; sorted, the notices, labels and
    // removals follow the list as seen.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<store::Hold> holds;
    for (const QModelIndex& index : rows)
        holds.push_back(m_model->hold(index.row()));
    return holds;
}

void HoldsPage::choose(const QList<store::HoldKey>& keys)
{
    QItemSelection selection;
    for (const store::HoldKey& key : keys) {
        // A hold that has gone, or that the filter now hides, gives -1 and is left out of the new
        // selection.
        const int row = m_model->rowOf(key);
        // All columns are selected because selectedRows(), which chosen() relies on, counts a row
        // only when the whole of it is selected.
        if (row >= 0)
            selection.select(m_model->index(row, 0), m_model->index(row, m_model->columnCount() - 1));
    }
    // With no key found the selection is empty, and this simply clears what was chosen.
    m_view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current cell, from which the keyboard goes on, without touching the
    // selection just made.
    if (!selection.isEmpty())
        m_view->selectionModel()->setCurrentIndex(selection.indexes().first(), QItemSelectionModel::NoUpdate);
}

// The one place that brings buttons and notice in line with the selection; it runs on a change of
// selection, on a reset of the model and on each edit of the template.
void HoldsPage::onChosen()
{
    const std::vector<store::Hold> holds = chosen();
    const bool one = holds.size() == 1;
    m_remove->setEnabled(!holds.empty());
    // Moving needs a single waiting hold with room on that side: in a queue of three, place 1 can
    // only go down, place 2 both ways and place 3 only up.
    m_up->setEnabled(one && holds.front().waiting() && holds.front().place > 1);
    m_down->setEnabled(one && holds.front().waiting() && holds.front().place < holds.front().queueLength);
    // all_of is true for an empty list, hence the separate test that something is chosen.
    m_notified->setEnabled(!holds.empty() && std::all_of(holds.begin(), holds.end(),
                                                         [](const store::Hold& hold) { return hold.waiting(); }));
    // The notice tells a member the item can be fetched: only for a hold whose item is back and
    // first for them (told already or not), as the notices on paper have it.
    std::vector<store::Hold> ready;
    std::copy_if(holds.begin(), holds.end(), std::back_inserter(ready),
                 [](const store::Hold& hold) { return hold.ready(); });
    m_notices = ready.empty() ? QString() : holdNoticeTexts(m_template->toPlainText(), ready, m_today);
    // The placeholder shows only while the preview is empty. The "none ready" text is for holds
    // chosen of which none is ready; with nothing chosen the user is told to choose.
    m_preview->setPlaceholderText(holds.empty() || !ready.empty() ? kChooseHolds : kNoneReady);
    m_preview->setPlainText(m_notices);
    m_copy->setEnabled(!m_notices.isEmpty());
}

void HoldsPage::onTemplateChanged()
{
    // Stored at each change, so there is no save step; onChosen then fills the new template for
    // the chosen holds.
    m_settings.setValue(kTemplateKey, m_template->toPlainText());
    onChosen();
}

// Common path of the commands: run the step, read the list again with the same filter and order,
// choose the holds in keep, then emit done if the step succeeded. The result is that of the step
// alone; a failed second read does not turn it into false.
bool HoldsPage::write(const std::function<void()>& step, const QString& doneText, const QList<store::HoldKey>& keep)
{
    const bool written = attempt(step);
    // What was shown has changed either way.
    attempt([&] {
        m_store.requireFiles();
        HoldSelection selection = m_model->selection();
        m_model->load(selection);
        choose(keep);
    });
    if (written)
        emit done(doneText);
    return written;
}

bool HoldsPage::addHold()
{
    // Without a function from setKnownMembers the dialog gets an empty table; calling an empty
    // std::function would throw.
    AddHoldDialog dialog(m_store, m_today, m_known ? m_known() : KnownMembers(), window());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const store::Hold added = dialog.added();
    // The dialog has already made the hold when it is accepted, so the step is empty: write serves
    // to read the list again, choose the new hold and say what was done. If the filter hides it,
    // nothing is chosen.
    return write([] {}, QStringLiteral("已添加%1，排在第 %2 位。").arg(store::holdLabel(added)).arg(added.place),
                 {added.key});
}

bool HoldsPage::removeChosen()
{
    const std::vector<store::Hold> holds = chosen();
    if (holds.empty())
        return false;
    QStringList labels;
    for (const store::Hold& hold : holds)
        labels << store::holdLabel(hold);
    if (platform::message(
            QStringLiteral("要删除下面 %1 个预约吗？\n%2").arg(holds.size()).arg(labels.join(QLatin1Char('\n'))),
            platform::Buttons::YesNo, platform::Icon::Question, kWindowTitle) != platform::Answer::Yes)
        return false;
    // Holds are removed one by one, and the first exception ends the loop, leaving the later ones
    // untried. The read in write then shows what the store holds. No keys are kept, so nothing is
    // chosen afterwards.
    return write(
        [&] {
            for (const store::Hold& hold : holds)
                m_store.remove(hold);
        },
        QStringLiteral("已删除 %1 个预约。").arg(holds.size()), {});
}

bool HoldsPage::moveChosen(int step)
{
    const std::vector<store::Hold> holds = chosen();
    // The same conditions as for the buttons, tested again since the method is public and can be
    // called without them.
    if (holds.size() != 1 || !holds.front().waiting())
        return false;
    const store::Hold& hold = holds.front();
    // Its neighbour in the queue: the holds come in each item's queue order.
    std::vector<store::Hold> all;
    // Read afresh from the store, because the model's rows may be filtered or sorted by another
    // column, where the row above or below need not be the neighbour in the queue.
    if (!attempt([&] { all = m_store.holds(); }))
        return false;
    const auto at =
        std::find_if(all.begin(), all.end(), [&](const store::Hold& other) { return other.key == hold.key; });
    // Checked before at + step is formed, so that the iterator never leaves the list nor is end()
    // dereferenced.
    if (at == all.end() || (step < 0 && at == all.begin()) || (step > 0 && at + 1 == all.end()))
        return false;
    const auto neighbour = at + step;
    // The place shows whether the queue goes on: below the last of three, the next item's queue
    // begins again at 1, not 4, and the move is refused without a write.
    if (!neighbour->waiting() || neighbour->key.book != hold.key.book || neighbour->place != at->place + step)
        return false;
    return write([&] { m_store.swapPlaces(hold, *neighbour); },
                 QStringLiteral("%1排到了第 %2 位。").arg(store::holdLabel(hold)).arg(hold.place + step), {hold.key});
}

bool HoldsPage::markChosenNotified()
{
    const std::vector<store::Hold> holds = chosen();
    if (holds.empty())
        return false;
    // The keys let write choose the same holds again after the reset, so their notices come back
    // into the preview.
    QList<store::HoldKey> keys;
    for (const store::Hold& hold : holds)
        keys << hold.key;
    return write(
        [&] { m_store.markNotified(holds, m_today); },
        QStringLiteral("已把 %1 个预约标记为已通知（%2）。").arg(holds.size()).arg(store::displayDate(m_today)), keys);
}

} // namespace report
