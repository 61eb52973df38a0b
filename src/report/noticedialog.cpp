// SPDX-License-Identifier: GPL-3.0-or-later

#include "noticedialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace report {

// Asks for the letterhead, the paper and the receivers of the notices before they are made. The
// constructor fills the fields from the settings given; once the dialog is accepted, settings()
// and chosenOnly() give the answers. It stores nothing itself: the settings given stay as they
// were, and the changed ones come back as a copy.
NoticeDialog::NoticeDialog(const NoticeSettings& settings, int chosen, const QString& action, QWidget* parent)
    : QDialog(parent), m_settings(settings)
{
    setWindowTitle(QStringLiteral("通知单"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_club = new QLineEdit(settings.club, this);
    m_address = new QPlainTextEdit(settings.address, this);
    // Otherwise Tab would put a tab character into the address instead of going to the next field.
    m_address->setTabChangesFocus(true);
    m_address->setFixedHeight(m_address->fontMetrics().height() * 4 + 12);
    m_paper = new QComboBox(this);
    for (QPageSize::PageSizeId paper : noticePapers()) {
        // The paper's number is the item's data, which settings() reads back; a paper not in the
        // list leaves the first one chosen.
        m_paper->addItem(paperName(paper), int(paper));
        if (paper == settings.paper)
            m_paper->setCurrentIndex(m_paper->count() - 1);
    }
    m_chosen = new QRadioButton(QStringLiteral("所选的 %1 位会员(&S)").arg(chosen), this);
    m_overdue = new QRadioButton(QStringLiteral("每一位有超时未还物品的会员(&O)"), this);
    // With nobody chosen this choice is off and the overdue one is checked, so chosenOnly() is
    // then false.
    m_chosen->setEnabled(chosen > 0);
    (chosen > 0 ? m_chosen : m_overdue)->setChecked(true);
    form->addRow(QStringLiteral("俱乐部名称(&N)："), m_club);
    form->addRow(QStringLiteral("地址(&A)："), m_address);
    form->addRow(QStringLiteral("纸张(&P)："), m_paper);
    form->addRow(QStringLiteral("给："), m_chosen);
    form->addRow(QString(), m_overdue);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(action);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(460, sizeHint().height());
}

NoticeSettings NoticeDialog::settings() const
{
    // Starts from the settings given, so that what has no field here, such as the reminder's
    // template, comes back unchanged.
    NoticeSettings settings = m_settings;
    settings.club = m_club->text().trimmed();
    settings.address = m_address->toPlainText();
    settings.paper = QPageSize::PageSizeId(m_paper->currentData().toInt());
    return settings;
}

bool NoticeDialog::chosenOnly() const
{
    return m_chosen->isChecked();
}

} // namespace report
