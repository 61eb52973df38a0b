// SPDX-License-Identifier: GPL-3.0-or-later

#include "tables.h"

#include "paths.h"

#include <QFileInfo>

namespace store {

// For example, a"b becomes "a""b"; undoubled, the inner quote would end the identifier early.
QString quoted(const QString& identifier)
{
    QString inner = identifier;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// A position beyond the end of dateColumns counts as no date and becomes TEXT. For the CD table,
// positions 4 and 6 become DATETIME.
QString TableDescriptor::createSql() const
{
    QStringList parts;
    for (int i = 0; i < columnCount(); ++i)
        parts << quoted(columns[i]) + (isDate(i) ? QLatin1String(" DATETIME") : QLatin1String(" TEXT"));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(name), parts.join(QLatin1String(", ")));
}

const TableDescriptor& cdTable()
{
    // Names and date flags must keep the order of the cd:: positions, which index both lists:
    // cd::DueOn is 6, and flag 6 is true. tableForFile() hands out this object's address.
    static const TableDescriptor table{
        kCdFileName,
        QStringLiteral("光盘管理"),
        {kCdNumber, kCdName, kMemberNumber, kMemberName, kLentOn, kContact, kDueOn, kOverdue},
        {false, false, false, false, true, false, true, false},
    };
    return table;
}

// Here the due date is at position 5, as book::DueOn says, so the flags differ from the CD
// table's.
const TableDescriptor& bookTable()
{
    static const TableDescriptor table{
        kBookFileName,
        QStringLiteral("图书"),
        {kBookNumber, kBookName, kMemberNumber, kMemberName, kLentOn, kDueOn, kOverdue, kContact},
        {false, false, false, false, true, true, false, false},
    };
    return table;
}

std::array<const TableDescriptor*, 2> databaseTables()
{
    return {&cdTable(), &bookTable()};
}

const TableDescriptor* tableForFile(const QString& path)
{
    // Only the last part of the path counts, compared with case.
    const QString name = QFileInfo(path).fileName();
    if (name == cdTable().fileName)
        return &cdTable();
    if (name == bookTable().fileName)
        return &bookTable();
    return nullptr;
}

} // namespace store
