// SPDX-License-Identifier: GPL-3.0-or-later

#include "holddialog.h"

#include "failure.h"
#include "platform/messageboxes.h"
#include "reporttexts.h"
#include "store/dates.h"
#include "store/error.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace report {

// Lets the operator enter a hold on an item and adds it to the store. Each change of kind or
// number looks the item up again, shows its state in the label and records whether it was found.
// That result and the member number together decide whether Ok can be pressed. A member number
// found in the known list fills in blank name and contact fields. Ok writes the hold, and the
// dialog closes only once the write has succeeded.
AddHoldDialog::AddHoldDialog(store::HoldStore& holds, const QDate& today,
                             QHash<QString, std::pair<QString, QString>> known, QWidget* parent)
    : QDialog(parent), m_holds(holds), m_today(today), m_known(std::move(known))
{
    setWindowTitle(QStringLiteral("添加预约"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_kind = new QComboBox(this);
    // The order matters: index 1 is read as "book" both in the lookup and when the hold is added.
    m_kind->addItems({kindName(false), kindName(true)});
    m_number = new QLineEdit(this);
    m_item = new QLabel(this);
    m_item->setWordWrap(true);
    m_item->setMinimumWidth(400);
    // Room for the usual two lines, so that typing a number does not move the boxes below.
    m_item->setMinimumHeight(2 * m_item->fontMetrics().lineSpacing());
    m_item->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_memberNumber = new QLineEdit(this);
    m_memberName = new QLineEdit(this);
    m_contact = new QLineEdit(this);
    m_kind->setObjectName(QStringLiteral("kindBox"));
    m_number->setObjectName(QStringLiteral("numberEdit"));
    m_item->setObjectName(QStringLiteral("itemLabel"));
    m_memberNumber->setObjectName(QStringLiteral("memberNumberEdit"));
    m_memberName->setObjectName(QStringLiteral("memberNameEdit"));
    m_contact->setObjectName(QStringLiteral("contactEdit"));
    form->addRow(QStringLiteral("类别(&K)："), m_kind);
    form->addRow(QStringLiteral("编号(&N)："), m_number);
    form->addRow(QString(), m_item);
    form->addRow(QStringLiteral("会员号(&M)："), m_memberNumber);
    form->addRow(QStringLiteral("借用人(&A)："), m_memberName);
    form->addRow(QStringLiteral("联系方式(&C)："), m_contact);
    layout->addLayout(form);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(m_buttons);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &AddHoldDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &AddHoldDialog::reject);
    connect(m_kind, &QComboBox::activated, this, &AddHoldDialog::onNumberChanged);
    connect(m_number, &QLineEdit::textChanged, this, &AddHoldDialog::onNumberChanged);
    // textEdited fires for the operator's own edits and not for setText, while textChanged below
    // covers both, so Ok follows the field however its text is set.
    connect(m_memberNumber, &QLineEdit::textEdited, this, &AddHoldDialog::onMemberNumberEdited);
    connect(m_memberNumber, &QLineEdit::textChanged, this, &AddHoldDialog::updateOk);
    // With the number still empty this finds nothing, so the dialog opens with Ok disabled.
    onNumberChanged();
}

void AddHoldDialog::onNumberChanged()
{
    const bool book = m_kind->currentIndex() == 1;
    const QString number = m_number->text().trimmed();
    QString text;
    bool found = false;
    // An empty number is not looked up: the label is cleared and the item counts as not found.
    if (!number.isEmpty()) {
        // Runs as a slot, and an exception must not escape into Qt's event loop, so the error is
        // shown in the label instead. A lookup that throws leaves found false.
        try {
            const store::HoldItem item = m_holds.item(book, number);
            found = item.found;
            if (!item.found) {
                // Both values go into one arg call, so a "%2" typed in the number is not taken for
                // a placeholder.
                text = QStringLiteral("没有编号为“%1”的%2。").arg(number, kindName(book));
            } else {
                text = QStringLiteral("《%1》：").arg(item.title);
                // For an item lent to member 7 with no name stored and two people waiting, the
                // label gives 7 as the borrower, then the due date, then 已有 2 人预约.
                text += item.lent ? QStringLiteral("借出中（%1，归还日期 %2）")
                                        .arg(item.memberName.isEmpty() ? item.memberNumber : item.memberName,
                                             store::displayValue(item.dueOn))
                                  : QStringLiteral("在库");
                text += item.waiting > 0 ? QStringLiteral("，已有 %1 人预约").arg(item.waiting)
                                         : QStringLiteral("，还没有人预约");
            }
        } catch (const store::Error& error) {
            text = error.description();
        }
    }
    m_item->setText(text);
    // A wrapped label does not make its dialog taller by itself: grow it when the text needs more lines.
    if (isVisible() && m_item->heightForWidth(m_item->width()) > m_item->height())
        adjustSize();
    m_itemFound = found;
    updateOk();
}

void AddHoldDialog::updateOk()
{
    // Name and contact may stay blank; spaces alone do not count as a member number.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(m_itemFound && !m_memberNumber->text().trimmed().isEmpty());
}

void AddHoldDialog::onMemberNumberEdited()
{
    const auto it = m_known.constFind(m_memberNumber->text().trimmed());
    if (it == m_known.constEnd())
        return;
    // Name and contact are checked separately: a name already typed is kept while a blank contact
    // is still filled.
    if (m_memberName->text().trimmed().isEmpty())
        m_memberName->setText(it->first);
    if (m_contact->text().trimmed().isEmpty())
        m_contact->setText(it->second);
}

void AddHoldDialog::accept()
{
    store::NewHold hold;
    hold.book = m_kind->currentIndex() == 1;
    hold.number = m_number->text();
    hold.memberNumber = m_memberNumber->text();
    hold.memberName = m_memberName->text();
    hold.contact = m_contact->text();
    // On failure the dialog stays open with its entries, and the item is looked up again so that
    // the label and Ok match what the store now says.
    if (!attempt([&] { m_added = m_holds.add(hold, m_today); })) {
        onNumberChanged();
        return;
    }
    // The base class's accept closes the dialog with the Accepted result; an unqualified call
    // would enter this method again.
    QDialog::accept();
}

} // namespace report
