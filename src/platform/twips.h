// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QRect>
#include <QSize>
#include <cmath>

namespace platform {

// Places and sizes come in twips; the screen has 15 twips to a pixel (Qt scales for high DPI).
inline constexpr int kTwipsPerPixel = 15;

inline int pixels(int twips)
{
    return int(std::lround(double(twips) / kTwipsPerPixel));
}

inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(pixels(left), pixels(top), pixels(width), pixels(height));
}

inline QSize twipsSize(int width, int height)
{
    return QSize(pixels(width), pixels(height));
}

} // namespace platform
