// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "report/reportwindow.h"
#include "store/holds.h"
#include "store/loans.h"
#include "support/testdesk.h"

#include <QSettings>
#include <QTemporaryDir>
#include <memory>

class QAbstractItemModel;
class QTableView;

// A test desk with the report on its files: loans written through a connection of the test's
// own, the report window opened on them as the program opens it (today fixed), with settings of
// its own in a temporary folder.
class ReportDesk {
public:
    explicit ReportDesk(const QDateTime& now = QDateTime(QDate(2026, 12, 22), QTime(9, 30)));
    ~ReportDesk();

    TestDesk& desk() { return m_desk; }
    QString settingsPath() const { return m_settingsDir.filePath(QStringLiteral("borvik-report.ini")); }

    // A record of either table; loan values: invalid QVariant for Null, QDateTime for a date,
    // else the text stored as it is.
    void addLoan(bool book, const QString& number, const QString& title, const QVariant& member,
                 const QVariant& name = QStringLiteral("王小明"), const QVariant& contact = QStringLiteral("138 0000"),
                 const QVariant& lentOn = QDateTime(QDate(2026, 12, 1), QTime(0, 0)),
                 const QVariant& dueOn = QDateTime(QDate(2026, 12, 30), QTime(0, 0)),
                 const QVariant& flag = QVariant());

    report::ReportWindow& open(report::View first = report::View::Overdue);
    report::ReportWindow& window() { return *m_window; }
    store::HistoryStore& history() { return *m_history; }
    store::HoldStore& holds() { return *m_holds; }
    void close();

    QTableView* view(const char* name) const;
    // Every row of a grid's model, its cells joined by "|".
    static QStringList rows(const QAbstractItemModel* model);
    // One column of every row.
    static QStringList column(const QAbstractItemModel* model, int column);

    // The filter box as the operator uses it: typed, then Enter.
    void filter(const QString& text);

private:
    TestDesk m_desk;
    QTemporaryDir m_settingsDir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<store::HistoryStore> m_history;
    std::unique_ptr<store::LoanReader> m_reader;
    std::unique_ptr<store::HoldStore> m_holds;
    std::unique_ptr<report::ReportWindow> m_window;
};

QDateTime at(int month, int day, int hour = 0, int minute = 0);

// A run of the real borvik-report, without a window system.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};
Run runReport(const QStringList& args);
