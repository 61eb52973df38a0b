// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFont>
#include <QString>

namespace platform {

inline const QString kKaiFamily = QStringLiteral("楷体_GB2312");
inline const QString kShuFamily = QStringLiteral("方正舒体");

// Maps the two title fonts onto the Kai and calligraphic fonts installed here, and gives the
// application a font with Chinese glyphs.
void installFonts();

QFont titleFont(const QString& family, double pointSize, bool bold);

} // namespace platform
