// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/handoff.h"
#include "store/datacontrol.h"

#include <memory>

namespace Ui {
class book_out;
}

// Lends a book: the book number, the borrower, the lending date and the days of the loan; the
// due date follows the days while they are typed.
class book_out : public platform::DeskDialog {
    Q_OBJECT

public:
    // bookList is the main window's book list (Data4), refreshed after every change.
    book_out(platform::HandOff* handOff, store::DataControl* bookList, QWidget* parent = nullptr);
    ~book_out() override;

    // The dialog's own data control; the main window points it at the book database at start-up.
    store::DataControl& data1() { return m_data1; }

private slots:
    void onText6Changed(const QString& text);
    void onCommand1Clicked();
    void onCommand2Clicked();

private:
    void lend();

    std::unique_ptr<Ui::book_out> m_ui;
    store::DataControl* m_bookList;
    store::DataControl m_data1{QStringLiteral("Data1")};
};
