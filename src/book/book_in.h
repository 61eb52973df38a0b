// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/handoff.h"
#include "store/datacontrol.h"

#include <memory>

namespace Ui {
class book_in;
}

// Takes a book back: empties its six loan columns once the return is confirmed.
class book_in : public platform::DeskDialog {
    Q_OBJECT

public:
    // bookList is the main window's book list (Data4), refreshed after every change.
    book_in(platform::HandOff* handOff, store::DataControl* bookList, QWidget* parent = nullptr);
    ~book_in() override;

    // The dialog's own data control; the main window points it at the book database at start-up.
    store::DataControl& data1() { return m_data1; }

private slots:
    void onOption1Clicked();
    void onCommand1Clicked();
    void onCommand2Clicked();

private:
    void giveBack();

    std::unique_ptr<Ui::book_in> m_ui;
    store::DataControl* m_bookList;
    store::DataControl m_data1{QStringLiteral("Data1")};
};
