// SPDX-License-Identifier: GPL-3.0-or-later
// borvik [--dir DIR]: the lending desk. DIR is the data folder (src/store/paths.h has the rule
// that chooses it when none is given).

#include "command/commandline.h"
#include "desk/application.h"
#include "main/mainfrm.h"
#include "platform/look.h"
#include "platform/messageboxes.h"
#include "platform/pictures.h"
#include "store/error.h"
#include "store/paths.h"

#include <QLocale>
#include <QTimer>

namespace {

// Tests that run the installed program set this to have it quit once its main window is shown,
// and to have a failed start-up written to the standard error in place of the box.
constexpr const char* kQuitWhenShownVariable = "BORVIK_TEST_QUIT_WHEN_SHOWN";

} // namespace

int main(int argc, char* argv[])
{
    // Read before any window system is asked for: the help, a wrong argument and the lack of a
    // display are told on the terminal.
    QString given;
    command::CommandLine commandLine(QStringLiteral("borvik"),
                                     QStringLiteral("不能启动（原因显示在提示框中；没有图形界面时写在标准错误上）"));
    commandLine.addUsage(QStringLiteral("[--dir 文件夹]"),
                         QStringLiteral("打开 Borvik 的借还窗口。启动时标出借出超时的光盘和图书。"));
    commandLine.addValue(QStringLiteral("--dir"), QStringLiteral("文件夹"),
                         QStringLiteral("数据库文件所在的文件夹（也可以用环境变量 %1 指定；默认：已有数据库文件的\n"
                                        "程序文件夹，否则是你自己的数据文件夹 %2）")
                             .arg(QLatin1String(store::kDataFolderVariable), store::userDataFolder()),
                         &given);
    commandLine.addNote(QStringLiteral("数据库文件不在时，用 borvik-mkdb 生成它们。"));
    commandLine.addExitStatus(desk::kFaultStatus,
                              QStringLiteral("程序内部出错而退出（原因显示在提示框中，也写在标准错误上）"));
    commandLine.leaveWindowSystemArguments();
    if (const std::optional<int> status = commandLine.parse(argc, argv))
        return *status;
    if (const QString problem = commandLine.noDisplayProblem(); !problem.isEmpty())
        return command::fail(problem);

    desk::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Borvik"));
    QApplication::setDesktopFileName(QStringLiteral("com.velmara.Borvik"));
    // Chosen once: every file of this run is in the one folder.
    store::setDataFolder(store::chooseDataFolder(given));

    QApplication::setWindowIcon(platform::windowIcon());
    // Every text of the desk is Chinese: a machine without a locale of its own gets Chinese dates.
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    platform::installLook();

    const bool quitWhenShown = !qEnvironmentVariableIsEmpty(kQuitWhenShownVariable);
    mainfrm window;
    try {
        window.load();
    } catch (const store::Error& error) {
        const QString text = mainfrm::startupFailureText(error);
        if (quitWhenShown)
            command::fail(text);
        else
            platform::message(text, platform::Buttons::Ok, platform::Icon::Warning, platform::kApplicationTitle);
        return 1;
    }
    window.show();
    if (quitWhenShown)
        QTimer::singleShot(0, &window, &QWidget::close);
    return app.exec();
}
