#include "overdue.h"

#include "boundgrid.h"
#include "platform/messageboxes.h"
#include "platform/text.h"
#include "store/datacontrol.h"
#include "store/error.h"
#include "store/query.h"
#include "store/tables.h"
#include "store/tablepass.h"
#include "ui_mainfrm.h"

#include <QStringListModel>

namespace {

// Wall-clock comparison: a due date is overdue when it lies strictly before the start of today.
// Comparing date and time directly keeps the time zone out of a loop over every record.
bool dueBefore(const QDateTime& due, const QDateTime& today)
{
    const QDate dueDate = due.date();
    const QDate todayDate = today.date();
    return dueDate < todayDate || (dueDate == todayDate && due.time() < today.time());
}

// The saves of one pass: one transaction on the control's connection, begun at the first save
// (a pass with nothing to save writes nothing, so a read-only file is fine then), committed at
// the end, rolled back when the pass is left by an error. Every save writes the flag of the
// record the pass stands on, through one prepared statement.
class FlagWriter {
public:
    FlagWriter(store::TablePass& pass, const store::TableDescriptor& table, const QString& numberColumn)
        : m_pass(pass), m_table(table), m_numberColumn(numberColumn)
    {
    }

    void save(const QString& flag)
    {
        try {
            m_pass.save(flag);
        } catch (const store::Error& error) {
            throw store::Error(error.kind(), error.description() + QLatin1Char('\n') + recordNote());
        }
    }

private:
    QString recordNote() const
    {
        const int ordinal = m_pass.ordinal();
        QString record = QStringLiteral("第%1条记录").arg(ordinal);
        try {
            const QVariant number = m_pass.number();
            if (number.isValid())
                record = QStringLiteral("%1为“%2”的记录（第%3条）").arg(m_numberColumn, number.toString()).arg(ordinal);
        } catch (const store::Error&) {
            // The record cannot be read either: its place in the table names it.
        }
        return QStringLiteral("表“%1”中%2的“%3”不能保存。").arg(m_table.name, record, store::kOverdue);
    }

    store::TablePass& m_pass;
    const store::TableDescriptor& m_table;
    QString m_numberColumn;
};

// One pass over the whole table (the control holds it meanwhile): visit(pass, writer) for every
// record, then the commit. A failure once the pass has begun rolls it back, and the message
// says so.
template <typename Visit>
void runPass(store::DataControl& control, const store::TableDescriptor& table, const QString& numberColumn,
             int dueColumn, int overdueColumn, store::TablePass::Number number, Visit visit)
{
    control.setRecordSource(store::Query::wholeTable(table));
    control.refresh();
    if (control.isEmpty())
        return;
    try {
        store::TablePass pass(control, dueColumn, overdueColumn, number);
        FlagWriter writer(pass, table, numberColumn);
        while (pass.next())
            visit(pass, writer);
        pass.commit();
    } catch (const store::Error& error) {
        throw store::Error(error.kind(), error.description() + QLatin1Char('\n') +
                                             QStringLiteral("表“%1”中的记录都保持原样。").arg(table.name));
    }
}

} // namespace

OverdueViews::OverdueViews(Ui::mainfrm& ui, store::DataControl& data2, store::DataControl& data6, QObject* parent)
    : QObject(parent), m_ui(ui), m_data2(data2), m_data6(data6)
{
    // The operator only chooses among the numbers the sweep found.
    m_ui.Combo1->setEditable(false);
    // The box keeps its place and size: never measure every entry for a size hint.
    m_ui.Combo1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Its entries are texts only: a list of strings holds a hundred thousand of them in a few
    // megabytes, where the box's own items take several times that.
    m_combo1Entries = new QStringListModel(m_ui.Combo1);
    m_ui.Combo1->setModel(m_combo1Entries);
    connect(m_ui.Combo1, &QComboBox::activated, this, &OverdueViews::onCombo1Activated);
}

void OverdueViews::sweep(const QDateTime& today)
{
    m_ui.Combo1->clear();
    m_ui.Text17->clear();

    cdPass(today);
    const QStringList overdueBooks = bookPass(today);

    // The whole list at once, in the order the pass met the records; nothing chosen.
    m_combo1Entries->setStringList(overdueBooks);
    m_ui.Combo1->setCurrentIndex(-1);
}

void OverdueViews::cdPass(const QDateTime& today)
{
    // The list shows the table only once the pass is done.
    m_ui.MSFlexGrid2->setKeepsRefreshedRows(false);
    // The CD pass names a record only when a save of it fails.
    runPass(m_data2, store::cdTable(), store::kCdNumber, store::cd::DueOn, store::cd::Overdue,
            store::TablePass::Number::WhenAsked, [&](store::TablePass& pass, FlagWriter& writer) {
        const QVariant due = pass.readValue();
        // Never "否", and a "是" is never taken back: only a past due date is written.
        if (due.isValid() && dueBefore(due.toDateTime(), today))
            writer.save(store::kOverdueYes);
    });
    m_data2.setRecordSource(store::Query::overdueCds());
    m_data2.refresh();
    // The overdue CDs as this start-up found them: later saves do not change the list. A
    // failure to read them ends start-up like a failure of the pass.
    m_ui.MSFlexGrid2->setKeepsRefreshedRows(true);
}

QStringList OverdueViews::bookPass(const QDateTime& today)
{
    QStringList overdue;
    // The book pass lists the number of every overdue book.
    runPass(m_data6, store::bookTable(), store::kBookNumber, store::book::DueOn, store::book::Overdue,
            store::TablePass::Number::WithEveryRecord, [&](store::TablePass& pass, FlagWriter& writer) {
        const QVariant due = pass.readValue();
        if (!due.isValid())
            return;
        if (dueBefore(due.toDateTime(), today)) {
            writer.save(store::kOverdueYes);
            overdue << pass.number().toString();
        } else {
            writer.save(store::kOverdueNo);
        }
    });
    m_data6.setRecordSource(store::Query::overdueBooks());
    m_data6.refresh();
    return overdue;
}

void OverdueViews::onCombo1Activated(int index)
{
    const QString number = platform::trimmed(m_ui.Combo1->itemText(index));
    try {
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
    } catch (const store::Error& error) {
        // The name shown belonged to an earlier choice: do not leave it beside this one.
        m_ui.Text17->clear();
        platform::reportFailure(error.description());
    }
}
