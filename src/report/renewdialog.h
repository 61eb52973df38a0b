// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "renewal.h"
#include "store/loans.h"
#include "store/renewals.h"

#include <QDate>
#include <QDialog>
#include <vector>

class QComboBox;
class QDateEdit;
class QDialogButtonBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace report {

// 续借: new due dates for the loans chosen, counted from each loan's due date or from today (by
// default each loan's own length, from its due date) or given as a date, each loan listed with
// its due date before and after. 确定 saves them in one transaction; a loan changed at the desk
// since it was shown is named, and the others are saved only if the operator still wants them.
class RenewDialog : public QDialog {
    Q_OBJECT

public:
    RenewDialog(std::vector<store::Loan> loans, store::LoanRenewer& renewer, const QDate& today,
                QWidget* parent = nullptr);

    // How many loans were renewed (after the dialog has been accepted).
    int renewed() const { return m_renewed; }
    // Whether 续借 was pressed (and the files read), renewed or not.
    bool attempted() const { return m_attempted; }

    RenewalTerm term() const;

public slots:
    void accept() override;

private slots:
    void updateDues();

private:
    std::vector<store::Loan> m_loans;
    store::LoanRenewer& m_renewer;
    QDate m_today;
    std::vector<RenewedDue> m_dues;
    int m_renewed = 0;
    bool m_attempted = false;

    QRadioButton* m_ownLength;
    QRadioButton* m_byDays;
    QRadioButton* m_toDate;
    QSpinBox* m_days;
    QComboBox* m_from;
    QDateEdit* m_date;
    QTableWidget* m_table;
    QLabel* m_problem;
    QDialogButtonBox* m_buttons;
};

} // namespace report
