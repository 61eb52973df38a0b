// SPDX-License-Identifier: GPL-3.0-or-later

#include "handoff.h"

#include "pictures.h"
#include "twips.h"

#include <QCloseEvent>
#include <QWindow>

namespace platform {

namespace {

// Gives the dialog's command buttons the desk cursor whenever it is shown, so that every
// dialog has it without a line of its own and whatever its own show handling does.
class ButtonCursors : public QObject {
public:
    explicit ButtonCursors(QWidget* dialog) : QObject(dialog) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            giveButtonsDeskCursor(static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

HandOff::HandOff(QWidget* mainWindow) : m_main(mainWindow) {}

void HandOff::open(QWidget* dialog)
{
    m_dialog = dialog;
    dialog->winId();
    if (dialog->windowHandle() && m_main->windowHandle())
        dialog->windowHandle()->setTransientParent(m_main->windowHandle());
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // Disabling the main window takes the focus from its controls; remember where it was.
    m_returnFocus = m_main->focusWidget();
    m_main->setEnabled(false);
}

void HandOff::enableMain()
{
    m_main->setEnabled(true);
    if (m_returnFocus && m_returnFocus->isVisible() && m_returnFocus->isEnabled())
        m_returnFocus->setFocus(Qt::OtherFocusReason);
    // The keys go back to the main window even where no window manager hands them over.
    if (m_main->isVisible())
        m_main->activateWindow();
}

bool HandOff::dialogOpen() const
{
    return m_dialog && m_dialog->isVisible();
}

DeskDialog::DeskDialog(HandOff* handOff, QWidget* parent) : QDialog(parent), m_handOff(handOff)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(false);
    installEventFilter(new ButtonCursors(this));
}

void DeskDialog::reject()
{
    close();
}

void DeskDialog::closeEvent(QCloseEvent* event)
{
    // The unload step. QDialog's own close handling would go through reject() again.
    if (m_handOff)
        m_handOff->enableMain();
    event->accept();
}

void DeskDialog::closeFromButton()
{
    HandOff* handOff = m_handOff;
    close();
    if (handOff)
        handOff->enableMain();
}

void DeskDialog::setTwipsGeometry(int width, int height)
{
    setFixedSize(twipsSize(width, height));
}

void DeskDialog::setTwipsPlace(int left, int top)
{
    move(pixels(left), pixels(top));
}

} // namespace platform
