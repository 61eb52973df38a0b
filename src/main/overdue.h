// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/datacontrol.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

namespace Ui {
class mainfrm;
}

// The overdue sweep of every start-up and its two views: the overdue CD list (MSFlexGrid2 on
// Data2) and the overdue book box (Combo1, Text17, through Data6).
class OverdueViews : public QObject {
    Q_OBJECT

public:
    OverdueViews(Ui::mainfrm& ui, store::DataControl& data2, store::DataControl& data6, QObject* parent = nullptr);
    ~OverdueViews() override;

    // The CD pass, then the book pass. Throws store::Error; a failed pass leaves its table as it was.
    void sweep(const QDateTime& today);

private slots:
    void onCombo1Activated(int index);

private:
    class FoundNumbers;

    Ui::mainfrm& m_ui;
    store::DataControl& m_data2;
    store::DataControl& m_data6;
    // What the book pass kept of the overdue books, which Combo1 lists.
    store::DataControl m_foundBooks;
    QPointer<FoundNumbers> m_combo1Entries; // owned by Combo1
};
