// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "holdmodel.h"
#include "store/holds.h"

#include <QDate>
#include <QHash>
#include <QWidget>
#include <functional>
#include <utility>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSettings;
class QTableView;

namespace report {

// The 预约 tab: every hold with its item's state, in each item's queue order; a hold added,
// removed, moved up or down its queue, marked as notified; and the notice for the chosen holds
// from a template of its own (kept in the report's settings), copied to the clipboard. Its writes
// go through the store; each failure or refusal is shown in a box and the list read again.
class HoldsPage : public QWidget {
    Q_OBJECT

public:
    using KnownMembers = QHash<QString, std::pair<QString, QString>>;
    HoldsPage(store::HoldStore& holds, QSettings& settings, QWidget* parent = nullptr);
    ~HoldsPage() override;

    void setToday(const QDate& today) { m_today = today; }
    // The members the add dialog fills in by number: name and contact.
    void setKnownMembers(std::function<KnownMembers()> known) { m_known = std::move(known); }

    // Reads the list when it has not been read, or not with the filter as it stands (again: in
    // any case), keeping the chosen holds chosen; failures throw store::Error.
    void load(const QString& text, bool again);
    bool isLoaded() const { return m_model->isLoaded(); }
    QString status() const;
    HoldTableModel* model() const { return m_model; }
    QTableView* view() const { return m_view; }

    // The commands behind the buttons, on the chosen holds: each reports a failure or a refusal
    // in a box and returns false.
    bool addHold();
    bool removeChosen();
    bool moveChosen(int step); // -1 up, +1 down
    bool markChosenNotified();
    // The notices of the chosen holds, as shown and as "复制" copies them.
    QString noticeTexts() const { return m_notices; }
    std::vector<store::Hold> chosen() const;

signals:
    // A read failed (the description names the file).
    void failed(const QString& description);
    // A short word of what was done, for the status line.
    void done(const QString& text);

private slots:
    void onChosen();
    void onTemplateChanged();

private:
    // Runs a write of the store: the list read again either way, the failure shown.
    bool write(const std::function<void()>& step, const QString& doneText, const QList<store::HoldKey>& keep);
    void choose(const QList<store::HoldKey>& keys);

    store::HoldStore& m_store;
    QSettings& m_settings;
    QDate m_today;
    std::function<KnownMembers()> m_known;
    HoldTableModel* m_model;
    QTableView* m_view;
    QPushButton* m_add;
    QPushButton* m_remove;
    QPushButton* m_up;
    QPushButton* m_down;
    QPushButton* m_notified;
    QPushButton* m_copy;
    QPlainTextEdit* m_template;
    QPlainTextEdit* m_preview;
    QString m_notices;
};

} // namespace report
