// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <array>

namespace store {

// One table of one database file: its name, its columns in position order and which of
// them hold dates. Files are made from these and checked against them at open.
struct TableDescriptor {
    QString fileName;
    QString name;
    QStringList columns;
    QList<bool> dateColumns;
    // A view of what a connection keeps in its temporary store, not a table of the file: its
    // records stay the same when the file is replaced.
    bool temporary = false;

    int columnCount() const { return int(columns.size()); }
    int columnIndex(const QString& column) const { return int(columns.indexOf(column)); }
    bool isDate(int position) const { return dateColumns.value(position); }
    QString createSql() const;
};

const TableDescriptor& cdTable();
const TableDescriptor& bookTable();
// Both tables, CD first, each with the file that holds it.
std::array<const TableDescriptor*, 2> databaseTables();

// The table a database file holds, found by the file's name; nullptr for any other name.
const TableDescriptor* tableForFile(const QString& path);

// Column positions of the CD table 光盘管理.
namespace cd {
inline constexpr int Number = 0;
inline constexpr int Name = 1;
inline constexpr int MemberNumber = 2;
inline constexpr int MemberName = 3;
inline constexpr int LentOn = 4;
inline constexpr int Contact = 5;
inline constexpr int DueOn = 6;
inline constexpr int Overdue = 7;
} // namespace cd

// Column positions of the book table 图书: the last three differ from the CD table.
namespace book {
inline constexpr int Number = 0;
inline constexpr int Name = 1;
inline constexpr int MemberNumber = 2;
inline constexpr int MemberName = 3;
inline constexpr int LentOn = 4;
inline constexpr int DueOn = 5;
inline constexpr int Overdue = 6;
inline constexpr int Contact = 7;
} // namespace book

// Column names used by name in the windows.
inline const QString kCdNumber = QStringLiteral("光盘编号");
inline const QString kCdName = QStringLiteral("光盘名称");
inline const QString kBookNumber = QStringLiteral("图书编号");
inline const QString kBookName = QStringLiteral("图书名称");
inline const QString kMemberNumber = QStringLiteral("借用人会员号");
inline const QString kMemberName = QStringLiteral("借用人姓名");
inline const QString kLentOn = QStringLiteral("借用日期");
inline const QString kContact = QStringLiteral("借用人联系方式");
inline const QString kDueOn = QStringLiteral("归还日期");
inline const QString kOverdue = QStringLiteral("是否超时");

inline const QString kOverdueYes = QStringLiteral("是");
inline const QString kOverdueNo = QStringLiteral("否");

// An SQL identifier in double quotes, inner quotes doubled.
QString quoted(const QString& identifier);

} // namespace store
