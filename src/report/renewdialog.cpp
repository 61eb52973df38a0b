// SPDX-License-Identifier: GPL-3.0-or-later

#include "renewdialog.h"

#include "failure.h"
#include "platform/messageboxes.h"
#include "reporttexts.h"
#include "store/dates.h"
#include "store/error.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace report {

namespace {

// Shows the chosen loans with their old and new due dates, recomputes the new ones whenever the
// term changes, and on acceptance passes them to the renewer. Loans, computed dues and table rows
// share one index, so none of them may be reordered alone. The widgets feed term(), updateDues()
// stores the results and enables the OK button, and accept() reads those stored results instead of
// computing again. The column order here must match the header labels and the order in which the
// cells are filled.
enum Column { Kind, Number, Title, Member, DueBefore, DueAfter, ColumnCount };

} // namespace

RenewDialog::RenewDialog(std::vector<store::Loan> loans, store::LoanRenewer& renewer, const QDate& today,
                         QWidget* parent)
    : QDialog(parent), m_loans(std::move(loans)), m_renewer(renewer), m_today(today)
{
    setWindowTitle(QStringLiteral("续借"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("续借所选的 %1 件：").arg(m_loans.size()), this));

    auto* terms = new QGroupBox(QStringLiteral("新的归还日期"), this);
    auto* grid = new QGridLayout(terms);
    m_ownLength = new QRadioButton(QStringLiteral("按各自的借期，从原归还日期起再借同样长(&L)"), terms);
    m_byDays = new QRadioButton(QStringLiteral("延长(&D)"), terms);
    m_days = new QSpinBox(terms);
    m_days->setRange(1, 3650);
    m_days->setValue(14);
    m_days->setSuffix(QStringLiteral(" 天"));
    m_from = new QComboBox(terms);
    m_from->addItems({QStringLiteral("从原归还日期算起"), QStringLiteral("从今天算起")});
    m_toDate = new QRadioButton(QStringLiteral("改为(&T)"), terms);
    m_date = new QDateEdit(QDate(today.addDays(14)), terms);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(store::shownDateFormat());
    // The same limits as the year check in renewedDue, so a date picked here does not fail it.
    m_date->setDateRange(QDate(100, 1, 1), QDate(9999, 12, 31));
    grid->addWidget(m_ownLength, 0, 0, 1, 4);
    grid->addWidget(m_byDays, 1, 0);
    grid->addWidget(m_days, 1, 1);
    grid->addWidget(m_from, 1, 2);
    grid->addWidget(m_toDate, 2, 0);
    grid->addWidget(m_date, 2, 1, 1, 2);
    grid->setColumnStretch(3, 1);
    // Checked before the signals are connected: updateDues needs the table, the problem label and
    // the buttons, which do not exist yet.
    m_ownLength->setChecked(true);
    layout->addWidget(terms);

    m_table = new QTableWidget(int(m_loans.size()), ColumnCount, this);
    m_table->setHorizontalHeaderLabels({QStringLiteral("类别"), QStringLiteral("编号"), QStringLiteral("名称"),
                                        QStringLiteral("借用人"), QStringLiteral("原归还日期"),
                                        QStringLiteral("新归还日期")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setTabKeyNavigation(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < int(m_loans.size()); ++row) {
        const store::Loan& loan = m_loans[size_t(row)];
        const QString member = loan.memberName.isEmpty()
                                   ? loan.memberNumber
                                   : QStringLiteral("%1（%2）").arg(loan.memberName, loan.memberNumber);
        const QStringList cells{kindName(loan.key.book), loan.number, loan.title, member,
                                store::displayValue(loan.dueOn)};
        // Fills the columns from Kind to DueBefore, in the order of the enum.
        for (int column = 0; column < cells.size(); ++column)
            m_table->setItem(row, column, new QTableWidgetItem(cells[column]));
        // An empty item has to be there, since updateDues sets its text without testing for null.
        m_table->setItem(row, DueAfter, new QTableWidgetItem);
    }
    m_table->resizeColumnsToContents();
    layout->addWidget(m_table, 1);

    m_problem = new QLabel(this);
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #a00000"));
    layout->addWidget(m_problem);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("续借"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(m_buttons);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &RenewDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &RenewDialog::reject);
    // Switching options toggles two buttons and so recomputes twice; this does no harm because
    // updateDues rebuilds everything from scratch.
    for (QRadioButton* option : {m_ownLength, m_byDays, m_toDate})
        connect(option, &QRadioButton::toggled, this, &RenewDialog::updateDues);
    // Changing the number also selects its option. The explicit update is needed because checking
    // a button that is already checked emits no signal.
    connect(m_days, &QSpinBox::valueChanged, this, [this] {
        m_byDays->setChecked(true);
        updateDues();
    });
    // Unlike a change of index, activated also fires when the user picks the entry already shown,
    // so that too selects this option.
    connect(m_from, &QComboBox::activated, this, [this] {
        m_byDays->setChecked(true);
        updateDues();
    });
    connect(m_date, &QDateEdit::dateChanged, this, [this] {
        m_toDate->setChecked(true);
        updateDues();
    });
    // Fills the new due dates for the starting option and sets the state of the OK button.
    updateDues();
    resize(720, 420);
}

// With neither of the other two options checked, the term keeps its defaults, which mean the
// loan's own length.
RenewalTerm RenewDialog::term() const
{
    RenewalTerm term;
    if (m_byDays->isChecked()) {
        term.from = m_from->currentIndex() == 0 ? RenewalTerm::From::DueDate : RenewalTerm::From::Today;
        term.days = m_days->value();
    } else if (m_toDate->isChecked()) {
        term.from = RenewalTerm::From::Date;
        term.date = m_date->date();
    }
    return term;
}

void RenewDialog::updateDues()
{
    const RenewalTerm chosen = term();
    // Rebuilt in the order of the loans, as accept() pairs the two lists by index.
    m_dues.clear();
    QStringList problems;
    for (int row = 0; row < int(m_loans.size()); ++row) {
        const RenewedDue due = renewedDue(m_loans[size_t(row)], chosen, m_today);
        m_dues.push_back(due);
        m_table->item(row, DueAfter)->setText(due.ok() ? store::displayText(due.due) : QStringLiteral("不能续借"));
        if (!due.ok())
            problems << QStringLiteral("%1：%2").arg(store::loanLabel(m_loans[size_t(row)]), due.problem);
    }
    m_problem->setText(problems.isEmpty() ? QString()
                                          : problems.join(QLatin1Char('\n')) +
                                                QStringLiteral("\n请换一种算法（从今天算起，或改为某一天）。"));
    m_problem->setVisible(!problems.isEmpty());
    // One loan without a new date blocks the whole renewal; the user has to choose a term that
    // works for all of them.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(problems.isEmpty() && !m_loans.empty());
}

// Tries the renewal until the renewer reports no changed loans, leaving out the changed ones after
// each round if the user agrees. Each round ends in success, in a return or in a smaller pile, so
// the loop cannot run forever.
void RenewDialog::accept()
{
    std::vector<store::Renewal> pile;
    for (size_t i = 0; i < m_loans.size(); ++i) {
        if (!m_dues[i].ok())
            return;
        pile.push_back({m_loans[i], m_dues[i].due});
    }
    // Set before the first call, so it stays true even if that call fails or the user then
    // declines.
    m_attempted = true;
    while (!pile.empty()) {
        std::vector<int> changed;
        // On failure the dialog stays open with its settings, since neither base class accept nor
        // reject is called.
        if (!attempt([&] { changed = m_renewer.renew(pile, m_today); }))
            return;
        // No changed loans means the pile was renewed as it stands. Otherwise the remaining loans
        // are passed in again in the next round.
        if (changed.empty())
            break;
        QStringList labels;
        // The indexes refer to the current pile, not to m_loans; the two differ once loans have
        // been removed.
        for (int index : changed)
            labels << store::loanLabel(pile[size_t(index)].loan);
        // The labels are put in last, so a percent sign in a title is not taken for a placeholder.
        QString text =
            QStringLiteral("下面 %1 件在显示之后在借还台有了改动（已归还、又借出或借给了别人），不能续借：\n%2")
                .arg(changed.size())
                .arg(labels.join(QLatin1Char('\n')));
        // With nothing left to offer there is no question to ask, and the dialog closes as
        // cancelled.
        const size_t others = pile.size() - changed.size();
        if (others == 0) {
            platform::message(text + QStringLiteral("\n什么都没有保存。请刷新后再看。"), platform::Buttons::Ok,
                              platform::Icon::Warning, kWindowTitle);
            QDialog::reject();
            return;
        }
        text += QStringLiteral("\n\n其余 %1 件还要续借吗？").arg(others);
        if (platform::message(text, platform::Buttons::YesNo, platform::Icon::Question, kWindowTitle) !=
            platform::Answer::Yes) {
            QDialog::reject();
            return;
        }
        // Erases from the back so that the smaller indexes stay valid, which relies on the list
        // being ascending. With changed loans 1 and 3 out of four, 3 goes first; removing 1 first
        // would leave only three loans and put index 3 past the end.
        for (auto it = changed.rbegin(); it != changed.rend(); ++it)
            pile.erase(pile.begin() + *it);
    }
    // Counts what was really renewed, which may be fewer than the loans shown.
    m_renewed = int(pile.size());
    // The base version closes the dialog; calling accept() unqualified would start this method
    // again.
    QDialog::accept();
}

} // namespace report
