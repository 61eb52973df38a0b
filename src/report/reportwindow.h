#pragma once

#include "reporttexts.h"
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

class LoanTableModel;
class MemberTableModel;

// The loans report: overdue loans, every current loan and the borrowers, each in a tab, with a
// filter, CSV and print export, and reminders to the chosen members. It only reads the files.
class ReportWindow : public QWidget {
    Q_OBJECT

public:
    // The reminder template is kept in settings (the report's own, never the database files).
    ReportWindow(store::LoanReader& reader, QSettings& settings, QWidget* parent = nullptr);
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

private:
    // widths in average characters of the font; givingWay: the columns that narrow first when the
    // grid is narrower than the columns (screenfit.h).
    void setUpView(QTableView* view, const QList<int>& widths, int sortColumn, const QList<int>& givingWay = {});
    // Reads the view when it has not been read, or not with the filter as it stands now
    // (again: in any case); failures throw store::Error.
    void loadView(View view, bool again);
    // The same, a failure shown in a message box.
    bool ensureLoaded(View view, bool again = false);
    void updateStatus();
    QString suggestedPath(const QString& suffix) const;
    bool printView(QPrinter& printer);

    std::unique_ptr<Ui::ReportWindow> m_ui;
    store::LoanReader& m_reader;
    QSettings& m_settings;
    LoanTableModel* m_overdue;
    LoanTableModel* m_loans;
    MemberTableModel* m_members;
    LoanTableModel* m_memberLoans;
    QTimer m_filterTimer;
    bool m_fitted = false;
    QString m_reminders;
};

} // namespace report
