// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/holds.h"

#include <QDate>
#include <QDialog>
#include <QHash>
#include <utility>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace report {

// 添加预约: an item by number (its title and state shown as the number is typed) and a member
// (number, name and contact; a member number the report knows fills the other two when they are
// empty). 确定 puts the member at the end of the item's queue; a refusal (no such item, the member
// waits for it already or has it) is said and the dialog stays open.
class AddHoldDialog : public QDialog {
    Q_OBJECT

public:
    // known: the name and contact of the member numbers the report has met.
    AddHoldDialog(store::HoldStore& holds, const QDate& today, QHash<QString, std::pair<QString, QString>> known,
                  QWidget* parent = nullptr);

    // The hold made (after the dialog has been accepted).
    const store::Hold& added() const { return m_added; }

public slots:
    void accept() override;

private slots:
    void onNumberChanged();
    void onMemberNumberEdited();
    // 确定 once the item is found and a member number given.
    void updateOk();

private:
    store::HoldStore& m_holds;
    QDate m_today;
    QHash<QString, std::pair<QString, QString>> m_known;
    store::Hold m_added;
    bool m_itemFound = false;

    QComboBox* m_kind;
    QLineEdit* m_number;
    QLabel* m_item;
    QLineEdit* m_memberNumber;
    QLineEdit* m_memberName;
    QLineEdit* m_contact;
    QDialogButtonBox* m_buttons;
};

} // namespace report
