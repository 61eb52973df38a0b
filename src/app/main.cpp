#include "main/mainfrm.h"
#include "platform/fonts.h"
#include "platform/messageboxes.h"
#include "platform/pictures.h"
#include "store/error.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Borvik"));
    QApplication::setDesktopFileName(QStringLiteral("com.velmara.Borvik"));
    QApplication::setWindowIcon(platform::windowIcon());
    // Every text of the desk is Chinese: a machine without a locale of its own gets Chinese dates.
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    platform::installFonts();

    mainfrm window;
    try {
        window.load();
    } catch (const store::Error& error) {
        platform::message(mainfrm::startupFailureText(error), platform::Buttons::Ok, platform::Icon::Warning,
                          platform::kApplicationTitle);
        return 1;
    }
    window.show();
    return app.exec();
}
