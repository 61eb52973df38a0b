// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/handoff.h"
#include "store/datacontrol.h"

#include <memory>

namespace Ui {
class book_record;
}
class QRadioButton;

// The book catalogue: deletes a book by its number, or adds a new book with its number and
// name. One option in each frame chooses which of the two can be used.
class book_record : public platform::DeskDialog {
    Q_OBJECT

public:
    // bookList is the main window's book list (Data4), refreshed after every change.
    book_record(platform::HandOff* handOff, store::DataControl* bookList, QWidget* parent = nullptr);
    ~book_record() override;

    // The dialog's own data control; the main window points it at the book database at start-up.
    store::DataControl& data1() { return m_data1; }

private slots:
    void onOption1Clicked();
    void onOption2Clicked();
    void onCommand1Clicked();
    void onCommand2Clicked();
    void onCommand3Clicked();
    void onCommand4Clicked();

private:
    void deleteBook();
    void addBook();

    std::unique_ptr<Ui::book_record> m_ui;
    store::DataControl* m_bookList;
    store::DataControl m_data1{QStringLiteral("Data1")};
};
