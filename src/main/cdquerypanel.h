// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

class QLineEdit;

namespace Ui {
class mainfrm;
}
namespace store {
class DataControl;
}

// The CD query panel (Frame1): a pattern search on every change of Text2, Enter reports on the
// last result, Command8 / Command9 browse it. Reads through Data3, never writes.
class CdQueryPanel : public QObject {
    Q_OBJECT

public:
    CdQueryPanel(Ui::mainfrm& ui, store::DataControl& data3, QObject* parent = nullptr);

protected:
    // Enter in Text2: the report; the key goes on to the box.
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onText2Changed();
    void onCommand8Clicked();
    void onCommand9Clicked();

private:
    enum class Result { None, Empty, Records };
    enum class Fill { Search, Browse };
    enum class Step { Previous, Next };

    void onText2Enter();
    void move(Step step);
    void showFoundMessage();
    // The current record of Data3 in Text1 and Text3 to Text8.
    void display(Fill fill);
    void setBrowseEnabled(bool enabled);

    Ui::mainfrm& m_ui;
    store::DataControl& m_data3;
    // What the last search left: nothing before the first one (or after one that failed).
    Result m_result = Result::None;
};
