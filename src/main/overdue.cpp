// SPDX-License-Identifier: GPL-3.0-or-later

#include "overdue.h"

#include "boundgrid.h"
#include "desk/failure.h"
#include "platform/text.h"
#include "store/datacontrol.h"
#include "store/query.h"
#include "store/sweep.h"
#include "store/tables.h"
#include "ui_mainfrm.h"

#include <QAbstractListModel>

// Combo1's entries: the numbers the book pass found overdue, read from what it kept as the box
// shows them (a few at a time), never all held at once.
class OverdueViews::FoundNumbers : public QAbstractListModel {
public:
    explicit FoundNumbers(QObject* parent) : QAbstractListModel(parent) {}

    // The numbers of the pass just run (as many as it found), or none.
    void show(store::DataControl* found, int count = 0)
    {
        beginResetModel();
        m_found = found;
        m_count = found ? count : 0;
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_count; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!m_found || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return QVariant();
        return m_found->displayText(index.row(), 0);
    }

private:
    store::DataControl* m_found = nullptr;
    int m_count = 0;
};

OverdueViews::OverdueViews(Ui::mainfrm& ui, store::DataControl& data2, store::DataControl& data6, QObject* parent)
    : QObject(parent), m_ui(ui), m_data2(data2), m_data6(data6), m_foundBooks(QStringLiteral("Combo1"))
{
    // The operator only chooses among the numbers the sweep found.
    m_ui.Combo1->setEditable(false);
    // The box keeps its place and size: never measure every entry for a size hint.
    m_ui.Combo1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo1Entries = new FoundNumbers(m_ui.Combo1);
    m_ui.Combo1->setModel(m_combo1Entries);
    connect(m_ui.Combo1, &QComboBox::activated, this, &OverdueViews::onCombo1Activated);
}

OverdueViews::~OverdueViews()
{
    // Combo1 may outlive the views: its entries go with them.
    if (m_combo1Entries)
        m_combo1Entries->show(nullptr);
}

void OverdueViews::sweep(const QDateTime& today)
{
    m_combo1Entries->show(nullptr);
    m_ui.Text17->clear();

    // The CD pass; the overdue CD list shows the CDs it left flagged, as it found them.
    store::sweepCds(m_data2, today);
    m_data2.setRecordSource(store::Query::wholeTable(store::overdueCds()));
    m_data2.refresh();

    // The book pass; Combo1 lists the numbers of the books it found overdue, in the order met.
    store::sweepBooks(m_data6, today);
    m_data6.setRecordSource(store::Query::overdueBooks());
    m_data6.refresh();
    m_foundBooks.setDatabaseName(m_data6.databaseName());
    m_foundBooks.setRecordSource(store::Query::wholeTable(store::overdueBookNumbers()));
    m_foundBooks.refresh();
    m_combo1Entries->show(&m_foundBooks, m_foundBooks.connection()->found().count());
    // Nothing chosen.
    m_ui.Combo1->setCurrentIndex(-1);
}

void OverdueViews::onCombo1Activated(int index)
{
    const QString number = platform::trimmed(m_ui.Combo1->itemText(index));
    const bool lookedUp = desk::attempt([&] {
        m_data6.setRecordSource(store::Query::oneBook(number));
        m_data6.refresh();
        if (m_data6.recordCount() > 0) {
            const QVariant borrower = m_data6.field(store::book::MemberName);
            if (borrower.isValid()) {
                m_ui.Text17->setText(borrower.toString());
                return;
            }
        }
        m_ui.Text17->clear();
    });
    // The name shown belonged to an earlier choice: do not leave it beside this one.
    if (!lookedUp)
        m_ui.Text17->clear();
}
