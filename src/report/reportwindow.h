#pragma once

#include "reporttexts.h"
#include "store/history.h"
#include "store/loans.h"

#include <QTimer>
#include <QWidget>
#include <memory>

class QPrinter;
class QSettings;
class QTableView;

namespace Ui {
class ReportWindow;
}

namespace report {

class HistoryPages;
class LoanTableModel;
class MemberTableModel;

// The report: overdue loans, every current loan and the borrowers, each in a tab, with a filter,
// CSV and print export, and reminders to the chosen members; and the history of both files (every
// loan, the deleted records and their restore, the returns that can be undone, the year's
// figures, HistoryPages), whose writes go through the store.
class ReportWindow : public QWidget {
    Q_OBJECT

public:
    // The reminder template is kept in settings (the report's own, never the database files).
    ReportWindow(store::LoanReader& reader, store::HistoryStore& history, QSettings& settings,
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

    // What a CSV, a print or the filter of the view works on.
    LoanTableModel* loanModel(View view) const;
    MemberTableModel* memberModel() const { return m_members; }
    HistoryPages* historyPages() const { return m_pages; }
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
    void onResetTemplateClicked();
    void onCopyClicked();
    void onCsvClicked();
    void onPrintClicked();
    void onPdfClicked();
    void showFailure(const QString& description);
    void reloadAfterWrite();

private:
    // Reads the view when it has not been read, or not with the filter as it stands now
    // (again: in any case); failures throw store::Error.
    void loadView(View view, bool again);
    // The same, a failure shown in a message box.
    bool ensureLoaded(View view, bool again = false);
    void updateStatus();
    QString suggestedPath(const QString& suffix) const;
    bool printView(QPrinter& printer);
    // The tab's name, and the page of 统计 shown.
    QString pageName() const;
    static bool isHistoryView(View view) { return view >= View::History; }

    std::unique_ptr<Ui::ReportWindow> m_ui;
    store::LoanReader& m_reader;
    store::HistoryStore& m_history;
    QSettings& m_settings;
    LoanTableModel* m_overdue;
    LoanTableModel* m_loans;
    MemberTableModel* m_members;
    LoanTableModel* m_memberLoans;
    HistoryPages* m_pages;
    QTimer m_filterTimer;
    bool m_fitted = false;
    QString m_reminders;
};

} // namespace report
