#include "loanmodel.h"

#include "reporttexts.h"

#include <QBrush>
#include <QGuiApplication>
#include <QPalette>

namespace report {

namespace {
constexpr int kBlockRows = 128;
constexpr int kKeptBlocks = 16;
} // namespace

LoanTableModel::LoanTableModel(store::LoanReader& reader, QObject* parent)
    : SelectedListModel(loanHeaders(), parent), m_reader(reader)
{
}

void LoanTableModel::load(const store::LoanSelection& selection)
{
    std::vector<store::LoanKey> keys = m_reader.keys(selection);
    beginResetModel();
    m_selection = selection;
    m_keys = std::move(keys);
    m_blocks.clear();
    m_blockOrder.clear();
    m_loaded = true;
    m_failing = false;
    endResetModel();
}

const std::vector<store::Loan>* LoanTableModel::block(int index) const
{
    const auto found = m_blocks.constFind(index);
    if (found != m_blocks.constEnd())
        return &*found;
    const int first = index * kBlockRows;
    const int count = std::min(kBlockRows, int(m_keys.size()) - first);
    try {
        std::vector<store::Loan> rows = m_reader.read(m_keys.data() + first, count);
        if (m_blockOrder.size() >= size_t(kKeptBlocks)) {
            m_blocks.remove(m_blockOrder.front());
            m_blockOrder.pop_front();
        }
        m_blockOrder.push_back(index);
        m_failing = false;
        return &*m_blocks.insert(index, std::move(rows));
    } catch (const store::Error& error) {
        // Every cell of the block asks again: say it once, until a read succeeds.
        if (!m_failing) {
            m_failing = true;
            QMetaObject::invokeMethod(
                const_cast<LoanTableModel*>(this), [this, text = error.description()] { emit failed(text); },
                Qt::QueuedConnection);
        }
        return nullptr;
    }
}

store::Loan LoanTableModel::loanAt(int row) const
{
    if (row < 0 || row >= int(m_keys.size()))
        return {};
    const std::vector<store::Loan>* rows = block(row / kBlockRows);
    if (!rows) {
        store::Loan empty;
        empty.key = m_keys[size_t(row)];
        empty.lent = false;
        return empty;
    }
    return (*rows)[size_t(row % kBlockRows)];
}

int LoanTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_keys.size());
}

QVariant LoanTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_keys.size()))
        return {};
    const auto column = store::LoanColumn(index.column());
    if (role == Qt::TextAlignmentRole)
        return column == store::LoanColumn::DaysOverdue ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::ForegroundRole && role != Qt::ToolTipRole)
        return {};
    const std::vector<store::Loan>* rows = block(index.row() / kBlockRows);
    if (!rows)
        return {};
    const store::Loan& loan = (*rows)[size_t(index.row() % kBlockRows)];
    switch (role) {
    case Qt::DisplayRole:
        return loanCell(loan, column);
    case Qt::ForegroundRole:
        return loan.lent ? QVariant() : QVariant(QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text));
    default:
        return loan.lent ? QVariant() : QVariant(QStringLiteral("列出之后已归还或删除；按“刷新”重新列出。"));
    }
}

} // namespace report
