// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/holds.h"
#include "store/loans.h"

#include <QDate>
#include <QPageSize>
#include <QString>
#include <vector>

class QPagedPaintDevice;
class QSettings;

namespace report {

// Notices on paper: one letter per member, each on pages of its own (a member whose loans do not
// fit one page goes on over the next, the name repeated), with the club's name and address, the
// date, the member's name, number and contact, a table of the member's loans with due dates and
// days overdue, the reminder made from the template, and the member's holds that are ready.

// What the notices take from the report's settings (never from the database files).
struct NoticeSettings {
    QString club;
    QString address; // lines
    QString reminderTemplate;
    QPageSize::PageSizeId paper = QPageSize::A4;

    static NoticeSettings read(const QSettings& settings);
    void write(QSettings& settings) const;
};
// The paper sizes a notice is printed on, and their names (A4, A5).
QList<QPageSize::PageSizeId> noticePapers();
QString paperName(QPageSize::PageSizeId paper);

struct Notice {
    store::MemberLoans member;
    std::vector<store::Loan> loans;      // in the report's order: most days overdue first
    std::vector<store::Hold> readyHolds; // back and first in their queue, told or not
    QString reminder;                    // the template filled in for the member
};

// The notices of the members given, in their order; holds may be null (a file made before that
// could only be read has none).
std::vector<Notice> notices(store::LoanReader& reader, store::HoldStore* holds,
                            const std::vector<store::MemberLoans>& members, const QString& reminderTemplate);
// Every member with an overdue loan, by member number and name.
std::vector<store::MemberLoans> membersWithOverdueLoans(store::LoanReader& reader);

// Draws the notices on the device, which is set to the settings' paper; false when it cannot
// begin (a printer that refuses). An empty list prints one page that says so.
bool printNotices(QPagedPaintDevice& device, const std::vector<Notice>& notices, const NoticeSettings& settings,
                  const QDate& today);

// Writes the notices as a PDF file that appears only whole (an earlier file is kept when
// anything fails); a failure throws FileError naming the file.
void writeNoticesPdf(const QString& path, const std::vector<Notice>& notices, const NoticeSettings& settings,
                     const QDate& today);

} // namespace report
