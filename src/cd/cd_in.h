// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/handoff.h"
#include "store/datacontrol.h"

#include <memory>

namespace Ui {
class cd_in;
}

// Takes a CD back: the six loan columns of its record become Null.
class cd_in : public platform::DeskDialog {
    Q_OBJECT

public:
    // cdList is the main window's CD list (Data1), refreshed after every change.
    cd_in(platform::HandOff* handOff, store::DataControl* cdList, QWidget* parent = nullptr);
    ~cd_in() override;

    Ui::cd_in& ui() { return *m_ui; }
    const store::DataControl& Data1() const { return m_data1; }

private slots:
    void onCommand2Clicked();
    void onCommand1Clicked();

private:
    std::unique_ptr<Ui::cd_in> m_ui;
    store::DataControl* m_cdList;
    store::DataControl m_data1{QStringLiteral("Data1")};
};
