// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLabel>
#include <algorithm>

namespace cdform {

// An auto-sized label shows the whole of its text: where its text needs more room than the
// form gives it, it grows about its middle (a left-aligned label keeps its left edge).
inline void fitToText(QLabel* label)
{
    const QSize hint = label->sizeHint();
    QRect box = label->geometry();
    const int growHeight = std::max(0, hint.height() - box.height());
    const int growWidth = std::max(0, hint.width() - box.width());
    box.setTop(box.top() - growHeight / 2);
    box.setHeight(box.height() + growHeight);
    if (label->alignment() & Qt::AlignHCenter)
        box.setLeft(box.left() - growWidth / 2);
    box.setWidth(box.width() + growWidth);
    label->setGeometry(box);
}

} // namespace cdform
