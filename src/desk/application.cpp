// SPDX-License-Identifier: GPL-3.0-or-later

#include "application.h"

#include "command/commandline.h"
#include "failure.h"
#include "platform/messageboxes.h"
#include "platform/services.h"

#include <exception>

namespace desk {

// QApplication keeps the reference to argc, so argc and argv must outlive this object.
Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

// Replaces both settings at once: leaving out the reader clears one set earlier.
void Application::setFailures(const FailureBox& box, FailureReader reader)
{
    m_box = box;
    m_reader = std::move(reader);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const store::Error& error) {
        showFailure(error, m_box);
    } catch (const std::exception& error) {
        // Calling an empty std::function throws, so the reader is tested first; with no reader, or
        // no description from it, the exception ends the program as a fault.
        if (const std::optional<QString> failure = m_reader ? m_reader(error) : std::nullopt)
            showFailure(*failure, m_box);
        else
            endForFault(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        endForFault(QStringLiteral("未知的异常"));
    }
    // Handled: the failure has been told.
    return true;
}

void Application::endForFault(const QString& what)
{
    const QString text = QStringLiteral("程序内部出错（%1），必须退出。"
                                        "已保存的记录都完整地留在数据库文件中；请重新启动程序。")
                             .arg(what);
    // Written before the box opens, so standard error has the text even if showing the box fails.
    command::warn(text);
    platform::message(text, platform::Buttons::Ok, platform::Icon::Warning, platform::kApplicationTitle);
    platform::endProgram(kFaultStatus);
}

} // namespace desk
