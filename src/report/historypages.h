// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "printing.h"
#include "reporttexts.h"
#include "store/history.h"

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace Ui {
class ReportWindow;
}

namespace report {

class HistoryTableModel;
class RowsModel;

// The window's tabs of the history: every loan (and the chosen item's and member's), the deleted
// records and their restore, the returns that can be undone, the year's figures, and the purge
// of old closed loans. Its writes go through the store; each failure or refusal is shown in a
// box and the list read again.
class HistoryPages : public QObject {
    Q_OBJECT

public:
    HistoryPages(Ui::ReportWindow& ui, store::HistoryStore& history, QWidget* window);
    ~HistoryPages() override;

    // Reads the tab's list when it has not been read, or not with the filter as it stands
    // (again: in any case); failures throw store::Error.
    void load(View view, const QString& text, bool again);
    bool isLoaded(View view) const;
    // The tab's status line.
    QString status(View view) const;
    // What 统计 shows on its current page, and the sheet a CSV of the tab writes.
    Sheet sheet(View view) const;
    void setToday(const QDate& today) { m_today = today; }

    // The CSV of the tab's list with its filter and order; the rows written. Failures throw
    // store::Error or FileError.
    qint64 exportCsv(View view, const QString& path);
    // The tab as printed pages.
    PrintedTable printed(View view) const;

    HistoryTableModel* historyModel() const { return m_history; }
    HistoryTableModel* itemModel() const { return m_itemHistory; }
    HistoryTableModel* memberModel() const { return m_memberHistory; }
    RowsModel* deletedModel() const { return m_deleted; }
    RowsModel* returnsModel() const { return m_returns; }
    RowsModel* monthsModel() const { return m_monthRows; }
    RowsModel* mostLentModel() const { return m_mostLent; }
    RowsModel* notLentModel() const { return m_notLent; }

    // The commands behind the buttons, on the chosen row (the first when none is chosen): each
    // asks what the operator must be asked, reports a failure in a box and returns false.
    bool restoreChosen();
    bool undoChosenReturn();
    // Removes the closed loans returned before the day, after saying how many.
    bool purge(const QDate& before);

signals:
    // The files were written: every list read before is to be read again.
    void changed();
    // A read failed (the description names the file).
    void failed(const QString& description);
    // A short word of what was done, for the status line.
    void done(const QString& text);

private slots:
    void onHistoryChosen();
    void onPurgeClicked();
    void onPeriodChosen();

private:
    // Runs a write of the store: done and every list read again, or the failure shown (the lists
    // read again too: what was shown has changed).
    bool write(const std::function<void()>& step, const QString& doneText);
    void loadFigures();
    void showPeriodFigures();
    void fillPeriods();
    // The row chosen in the view (the first when none is), or -1 when it has none: then said so.
    int chosenRow(const char* view, const QString& none) const;
    // The rows of deleted records and returns, as held by their models.
    void setDeleted(std::vector<store::DeletedRecord> records);
    void setReturns(std::vector<store::UndoableReturn> returns);
    std::pair<QDate, QDate> period() const;
    QString periodName() const;

    Ui::ReportWindow& m_ui;
    store::HistoryStore& m_store;
    QWidget* m_window;
    QDate m_today;
    HistoryTableModel* m_history;
    HistoryTableModel* m_itemHistory;
    HistoryTableModel* m_memberHistory;
    RowsModel* m_deleted;
    RowsModel* m_returns;
    RowsModel* m_monthRows;
    RowsModel* m_mostLent;
    RowsModel* m_notLent;
    std::vector<store::DeletedRecord> m_deletedRecords;
    QString m_deletedText;
    std::vector<store::UndoableReturn> m_undoable;
    QString m_returnsText;
    bool m_figuresLoaded = false;
    std::vector<store::MonthFigures> m_months;
    std::vector<store::TitleFigures> m_titles;
    std::vector<store::ItemFigures> m_rarelyLent;
    qint64 m_rarelyLentTotal = 0;
    int m_borrowers = 0;
    QDateTime m_began;
    QDate m_firstLending;
};

} // namespace report
