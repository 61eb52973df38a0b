// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/handoff.h"
#include "store/datacontrol.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace Ui {
class mainfrm;
}
namespace store {
class Error;
}
class book_in;
class book_out;
class book_record;
class CdQueryPanel;
class BookQueryPanel;
class OverdueViews;

// The main window: start-up, the three tabs with the CD list and the book list, the six
// dialog buttons, the overdue views and the two query panels.
class mainfrm : public QWidget {
    Q_OBJECT

public:
    explicit mainfrm(QWidget* parent = nullptr);
    ~mainfrm() override;

    // The load step. Throws store::Error when start-up cannot go on.
    void load();

    Ui::mainfrm& ui() { return *m_ui; }
    store::DataControl& Data1() { return m_data1; }
    store::DataControl& Data2() { return m_data2; }
    store::DataControl& Data3() { return m_data3; }
    store::DataControl& Data4() { return m_data4; }
    store::DataControl& Data5() { return m_data5; }
    store::DataControl& Data6() { return m_data6; }
    platform::HandOff& handOff() { return m_handOff; }
    book_in* bookIn() const;
    book_out* bookOut() const;
    book_record* bookRecord() const;
    // The dialog opened last, while it lives.
    QWidget* openDialog() const { return m_dialog; }

    // What the operator is told when start-up fails.
    static QString startupFailureText(const store::Error& error);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void onCommand1Clicked();
    void onCommand2Clicked();
    void onCommand3Clicked();
    void onCommand4Clicked();
    void onCommand5Clicked();
    void onCommand6Clicked();
    void onCommand7Clicked();

private:
    void placeTabPages();
    // A book dialog, made when there is none: at start-up, and after it was closed (closing
    // destroys a dialog).
    book_in& getOrMakeBookIn();
    book_out& getOrMakeBookOut();
    book_record& getOrMakeBookRecord();
    void openDialogWindow(QWidget* dialog);

    std::unique_ptr<Ui::mainfrm> m_ui;
    platform::HandOff m_handOff;
    store::DataControl m_data1{QStringLiteral("Data1")};
    store::DataControl m_data2{QStringLiteral("Data2")};
    store::DataControl m_data3{QStringLiteral("Data3")};
    store::DataControl m_data4{QStringLiteral("Data4")};
    store::DataControl m_data5{QStringLiteral("Data5")};
    store::DataControl m_data6{QStringLiteral("Data6")};
    QPointer<book_in> m_bookIn;
    QPointer<book_out> m_bookOut;
    QPointer<book_record> m_bookRecord;
    QPointer<QWidget> m_dialog;
    std::unique_ptr<CdQueryPanel> m_cdQuery;
    std::unique_ptr<BookQueryPanel> m_bookQuery;
    std::unique_ptr<OverdueViews> m_overdue;
    bool m_pagesPlaced = false;
};
