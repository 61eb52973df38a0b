// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "notices.h"
#include "reporttexts.h"
#include "store/history.h"
#include "store/holds.h"
#include "store/loans.h"
#include "store/renewals.h"

#include <QTimer>
#include <QWidget>
#include <memory>

class QPagedPaintDevice;
class QPushButton;
class QPrinter;
class QSettings;
class QTableView;

namespace Ui {
class ReportWindow;
}

namespace report {

class HistoryPages;
class HoldsPage;
class LoanTableModel;
class MemberTableModel;

// The report: overdue loans, every current loan and the borrowers, each in a tab, with a filter,
// CSV and print export, reminders to the chosen members and their notices on paper, and renewals
// of the loans chosen; the history of both files (every loan, the deleted records and their
// restore, the returns that can be undone, the year's figures, HistoryPages); and the holds
// (HoldsPage). Every write goes through the store.
class ReportWindow : public QWidget {
    Q_OBJECT

public:
    // The reminder template is kept in settings (the report's own, never the database files).
    ReportWindow(store::LoanReader& reader, store::HistoryStore& history, store::HoldStore& holds, QSettings& settings,
                 QWidget* parent = nullptr);
    ~ReportWindow() override;

    // Reads the view shown first; failures throw store::Error.
    void load(View first = View::Overdue);

    View currentView() const;
    void showView(View view);

    // The commands behind the buttons, once a file is chosen. Each reports a failure in a
    // message box and returns false; the window stays as it was.
    bool exportCsv(const QString& path);
    bool exportPdf(const QString& path);
    bool print(QPrinter& printer);
    void refresh();
    // The same backup as borvik-backup makes: both files into 备份 in the data folder; says
    // where it went.
    void makeBackup();
    // The reminders of the chosen members, as shown and as "复制" copies them.
    QString reminderTexts() const;

    // 续借…: the loans chosen in the tab shown (on 按会员, those chosen among the chosen members'
    // loans, else all of them), renewed through the renewal dialog; the lists read again.
    std::vector<store::Loan> chosenLoans() const;
    bool renewChosen();
    // The notices of the members chosen on 按会员 (chosenOnly) or of every member with an
    // overdue loan, printed or written as a PDF; the settings kept for the next time.
    bool printNotices(QPrinter& printer, const NoticeSettings& settings, bool chosenOnly);
    bool exportNoticesPdf(const QString& path, const NoticeSettings& settings, bool chosenOnly);
    // What the notices take: the report's settings, with the reminder template as it stands.
    NoticeSettings noticeSettings() const;
    // What a CSV, a print or the filter of the view works on.
    LoanTableModel* loanModel(View view) const;
    MemberTableModel* memberModel() const { return m_members; }
    HistoryPages* historyPages() const { return m_pages; }
    HoldsPage* holdsPage() const { return m_holds; }
    LoanTableModel* memberLoanModel() const { return m_memberLoans; }

protected:
    // The first show fits the window to the screen it opens on.
    void showEvent(QShowEvent* event) override;

private slots:
    void onFilterChanged();
    void applyFilter();
    void onTabChanged(int index);
    void onMembersChosen();
    void onTemplateChanged();
    // The reminders of the members chosen, from their loans as read when they were chosen and
    // the template as it stands.
    void showReminders();
    void onResetTemplateClicked();
    void onCopyClicked();
    void onCsvClicked();
    void onPrintClicked();
    void onPdfClicked();
    void reloadAfterWrite();
    void onNoticePrintClicked();
    void onNoticePdfClicked();
    void updateCommands();

private:
    // Reads the view when it has not been read, or not with the filter as it stands now
    // (again: in any case); failures throw store::Error.
    void loadView(View view, bool again);
    // The same, a failure shown in a message box.
    bool ensureLoaded(View view, bool again = false);
    void updateStatus();
    QString suggestedPath(const QString& suffix) const;
    bool printView(QPagedPaintDevice& printer);
    // The tab's name, and the page of 统计 shown.
    QString pageName() const;
    static bool isHistoryView(View view) { return view >= View::History && view <= View::Figures; }
    static bool isLoanView(View view) { return view <= View::Members; }
    // The notices of the members, made with the reminder template as it stands.
    std::vector<Notice> noticesOf(bool chosenOnly);
    std::vector<store::MemberLoans> chosenMembers() const;

    std::unique_ptr<Ui::ReportWindow> m_ui;
    store::LoanReader& m_reader;
    store::HistoryStore& m_history;
    store::HoldStore& m_holdStore;
    QSettings& m_settings;
    std::unique_ptr<store::LoanRenewer> m_renewer;
    LoanTableModel* m_overdue;
    LoanTableModel* m_loans;
    MemberTableModel* m_members;
    LoanTableModel* m_memberLoans;
    HistoryPages* m_pages;
    HoldsPage* m_holds;
    QPushButton* m_renewButton;
    QTimer m_filterTimer;
    bool m_fitted = false;
    QString m_reminders;
    // The members chosen on 按会员, each with their loans.
    std::vector<std::pair<store::MemberLoans, std::vector<store::Loan>>> m_chosenMembers;
};

} // namespace report
