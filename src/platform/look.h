// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What every program with a window sets up before its first window, so that the desk looks and
// speaks the same in every locale: the fonts (platform/fonts.h), and Qt's own texts (file, print
// and colour dialogs, context menus, standard buttons) in Chinese, whatever the locale.
namespace platform {

void installLook();

// Qt's Chinese translations (qtbase_zh_CN.qm, package qt6-translations-l10n); false when they
// are not installed, and Qt then speaks English.
bool installQtTranslations();

} // namespace platform
