// borvik [--dir DIR]: the lending desk. DIR is the data folder (src/store/paths.h has the rule
// that chooses it when none is given).

#include "main/mainfrm.h"
#include "platform/fonts.h"
#include "platform/messageboxes.h"
#include "platform/pictures.h"
#include "store/error.h"
#include "store/paths.h"

#include <QApplication>
#include <QLocale>
#include <QTimer>
#include <cstdio>

namespace {

// Tests that run the installed program set this to have it quit once its main window is shown,
// and to have a failed start-up written to the standard error in place of the box.
constexpr const char* kQuitWhenShownVariable = "BORVIK_TEST_QUIT_WHEN_SHOWN";

int usage(const char* problem)
{
    if (problem)
        std::fprintf(stderr, "borvik: %s\n", problem);
    std::fputs("用法：borvik [--dir 文件夹]\n"
               "  --dir 文件夹  数据库文件所在的文件夹（也可以用环境变量 BORVIK_DATA 指定）\n",
               problem ? stderr : stdout);
    return problem ? 2 : 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Borvik"));
    QApplication::setDesktopFileName(QStringLiteral("com.velmara.Borvik"));

    // Qt has taken the arguments it knows (-platform and the like); what is left is ours.
    QString given;
    const QStringList args = QApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help"))
            return usage(nullptr);
        if (arg == QLatin1String("--dir"))
            given = i + 1 < args.size() ? args[++i] : QString();
        else if (arg.startsWith(QLatin1String("--dir=")))
            given = arg.mid(6);
        else
            return usage(qPrintable(QStringLiteral("不认识的参数“%1”").arg(arg)));
        if (given.isEmpty())
            return usage("--dir 后面应当是一个文件夹");
    }
    // Chosen once: every file of this run is in the one folder.
    store::setDataFolder(store::chooseDataFolder(given));

    QApplication::setWindowIcon(platform::windowIcon());
    // Every text of the desk is Chinese: a machine without a locale of its own gets Chinese dates.
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    platform::installFonts();

    const bool quitWhenShown = !qEnvironmentVariableIsEmpty(kQuitWhenShownVariable);
    mainfrm window;
    try {
        window.load();
    } catch (const store::Error& error) {
        const QString text = mainfrm::startupFailureText(error);
        if (quitWhenShown)
            std::fprintf(stderr, "%s\n", qPrintable(text));
        else
            platform::message(text, platform::Buttons::Ok, platform::Icon::Warning, platform::kApplicationTitle);
        return 1;
    }
    window.show();
    if (quitWhenShown)
        QTimer::singleShot(0, &window, &QWidget::close);
    return app.exec();
}
