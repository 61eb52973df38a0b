// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/handoff.h"
#include "store/datacontrol.h"

#include <memory>

class QButtonGroup;
namespace Ui {
class cd_record;
}

// The CD catalogue: adds a CD record with a number and a name, deletes the record of a number.
class cd_record : public platform::DeskDialog {
    Q_OBJECT

public:
    // cdList is the main window's CD list (Data1), refreshed after every change.
    cd_record(platform::HandOff* handOff, store::DataControl* cdList, QWidget* parent = nullptr);
    ~cd_record() override;

    Ui::cd_record& ui() { return *m_ui; }
    const store::DataControl& Data1() const { return m_data1; }
    const store::DataControl& Data2() const { return m_data2; }

private slots:
    void onCommand1Clicked();
    void onCommand2Clicked();
    void onCommand3Clicked();
    void onCommand4Clicked();

private:
    // Data1 holds the whole CD table open for adding.
    void openForAdding();
    void refreshCdList();

    std::unique_ptr<Ui::cd_record> m_ui;
    store::DataControl* m_cdList;
    store::DataControl m_data1{QStringLiteral("Data1")};
    store::DataControl m_data2{QStringLiteral("Data2")};
    QButtonGroup* m_option1Group = nullptr;
};
