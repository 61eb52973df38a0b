// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "notices.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace report {

// What a printing of notices asks first: the club's name and address (kept in the report's
// settings for the next time), the paper (A4 or A5), and whom: the members chosen on the 按会员
// tab, or every member with an overdue loan.
class NoticeDialog : public QDialog {
    Q_OBJECT

public:
    // chosen: how many members are chosen (0: the choice is every member with an overdue loan).
    NoticeDialog(const NoticeSettings& settings, int chosen, const QString& action, QWidget* parent = nullptr);

    NoticeSettings settings() const;
    bool chosenOnly() const;

private:
    NoticeSettings m_settings;
    QLineEdit* m_club;
    QPlainTextEdit* m_address;
    QComboBox* m_paper;
    QRadioButton* m_chosen;
    QRadioButton* m_overdue;
};

} // namespace report
