// SPDX-License-Identifier: GPL-3.0-or-later

#include "fonts.h"

#include <QApplication>
#include <QFontDatabase>

namespace platform {

void installFonts()
{
    // Where the original fonts are installed they are found by name and these are not needed.
    // Otherwise the Kai title takes the first Kai font there is, and the calligraphic title the
    // handwritten LXGW WenKai (package fonts-arphic-ukai, fonts-lxgw-wenkai), or a Kai font.
    // The last resort in both lists still has every Chinese glyph.
    const QStringList kai = {QStringLiteral("KaiTi_GB2312"),  QStringLiteral("KaiTi"),
                             QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL KaitiM GB"),
                             QStringLiteral("AR PL UKai TW"), QStringLiteral("AR PL UKai HK"),
                             QStringLiteral("LXGW WenKai"),   QStringLiteral("WenQuanYi Micro Hei")};
    const QStringList calligraphic = {QStringLiteral("FZShuTi"),
                                      QStringLiteral("STXingkai"),
                                      QStringLiteral("LXGW WenKai"),
                                      QStringLiteral("AR PL UKai CN"),
                                      QStringLiteral("AR PL KaitiM GB"),
                                      QStringLiteral("AR PL UKai TW"),
                                      QStringLiteral("WenQuanYi Micro Hei")};
    QFont::insertSubstitutions(kKaiFamily, kai);
    QFont::insertSubstitutions(kShuFamily, calligraphic);

    // Found by any of its names: fontconfig lists a family under the name in the locale's language
    // (文泉驿微米黑 under zh_CN), and the list of families misses the Latin one there. Qt knows the
    // other names once it has read the fonts, which hasFamily() alone does not make it do.
    QFontDatabase::families();
    for (const QString& family : {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("AR PL UMing CN")}) {
        if (QFontDatabase::hasFamily(family)) {
            QFont font = QApplication::font();
            font.setFamilies({family});
            font.setPointSize(9);
            QApplication::setFont(font);
            break;
        }
    }
}

QFont titleFont(const QString& family, double pointSize, bool bold)
{
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace platform
