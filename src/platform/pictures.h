// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>

class QWidget;

namespace platform {

// The program's own pictures, drawn from the SVG sources in src/resources.
QIcon windowIcon();
// The main window's background, the size of its client area.
QPixmap backgroundPicture();
// The picture of the about tab, 128 × 128.
QPixmap aboutPicture();
QCursor deskCursor();

// The picture of a browse button of the book panel: a 32 × 16 bitmap holding a hand in colour
// (left half) and the same hand in grey (right half); the icon shows the colour hand while the
// button is enabled and the grey one while it is disabled.
QPixmap handBitmap(bool pointsRight);
QIcon handIcon(bool pointsRight);

// Paints the background picture behind every child of the window, stretched to its size.
void showBackgroundPicture(QWidget* window);
// Gives every command button inside root the desk cursor.
void giveButtonsDeskCursor(QWidget* root);

} // namespace platform
