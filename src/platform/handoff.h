// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>
#include <QPointer>

namespace platform {

// The dialog hand-off: a dialog is shown modeless and the main window disabled until the
// dialog closes, whichever way it closes.
class HandOff {
public:
    explicit HandOff(QWidget* mainWindow);

    void open(QWidget* dialog);
    // Setting the main window's Enabled back to true.
    void enableMain();
    bool dialogOpen() const;

private:
    QWidget* m_main;
    QPointer<QWidget> m_dialog;
    // The control that had the keys when the dialog opened; it gets them back afterwards.
    QPointer<QWidget> m_returnFocus;
};

// What the six dialogs share: fixed border, no minimize or maximize box, destroyed when closed;
// Esc, the close box and the close button all take the one close path.
class DeskDialog : public QDialog {
    Q_OBJECT

public:
    DeskDialog(HandOff* handOff, QWidget* parent = nullptr);

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // The close button: unload the dialog, then enable the main window.
    void closeFromButton();
    // Client area and, when given, the place of the window's top-left corner on the screen.
    void setTwipsGeometry(int width, int height);
    void setTwipsPlace(int left, int top);

private:
    HandOff* m_handOff;
};

} // namespace platform
