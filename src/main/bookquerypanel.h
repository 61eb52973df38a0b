// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

namespace Ui {
class mainfrm;
}
namespace store {
class DataControl;
}

// The book query panel (Frame3, Frame6): a search by name on every change of Text10, Enter
// searches again, Command10 / Command11 browse with a beep at either end. Reads through Data5.
class BookQueryPanel : public QObject {
    Q_OBJECT

public:
    BookQueryPanel(Ui::mainfrm& ui, store::DataControl& data5, QObject* parent = nullptr);

protected:
    // Enter in Text10: the query again; the key goes on to the box.
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onText10Changed();
    void onCommand10Clicked();
    void onCommand11Clicked();

private:
    enum class Fill { Search, Browse };
    enum class Step { Previous, Next };

    void onText10Enter();
    // Runs the book name query for the trimmed search box; false (after telling the operator)
    // when the engine failed, and the panel then holds no result.
    bool runQuery();
    bool hasRecords() const;
    void showFoundMessage();
    void startOver();
    void move(Step step);
    // The current record of Data5 in Text9 and Text11 to Text16.
    void display(Fill fill);

    Ui::mainfrm& m_ui;
    store::DataControl& m_data5;
    // Whether Data5 holds the result of the last query (not so after a failed one).
    bool m_resultValid = true;
};
