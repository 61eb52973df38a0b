// SPDX-License-Identifier: GPL-3.0-or-later

#include "commandline.h"

#include <algorithm>
#include <cstdio>

namespace command {

namespace {

QString& nameOfProgram()
{
    // Made on first use and shared by the whole program. It is empty until a CommandLine is
    // constructed, and a second CommandLine would replace the name for everyone.
    static QString name;
    return name;
}

QTextStream& errorStream()
{
    static QTextStream stream(stderr);
    return stream;
}

// The columns a text takes in a terminal: the wide characters of Chinese take two.
int columnsOf(const QString& text)
{
    int columns = 0;
    // Everything from U+1100 up counts as two columns, so "选项 A" takes 2 + 2 + 1 + 1 = 6. The help
    // pads by this count, since padding by the number of characters would leave Chinese rows out
    // of line.
    for (const QChar c : text)
        columns += c.unicode() >= 0x1100 ? 2 : 1;
    return columns;
}

// The window system's own arguments, which Qt takes out of argv when the application object is
// made: those followed by a value, and those that stand alone. "--name" is read as "-name".
const QStringList& windowSystemValueArguments()
{
    static const QStringList names = {
        // clang-format off
        QStringLiteral("platform"),     QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"),       QStringLiteral("qwindowgeometry"),    QStringLiteral("geometry"),
        QStringLiteral("qwindowtitle"), QStringLiteral("title"),              QStringLiteral("qwindowicon"),
        QStringLiteral("icon"),         QStringLiteral("session"),            QStringLiteral("display"),
        QStringLiteral("name"),         QStringLiteral("style"),              QStringLiteral("stylesheet"),
        // clang-format on
    };
    return names;
}

const QStringList& windowSystemFlags()
{
    static const QStringList names = {QStringLiteral("reverse"), QStringLiteral("testability"),
                                      QStringLiteral("nograb"),  QStringLiteral("dograb"),
                                      QStringLiteral("sync"),    QStringLiteral("widgetcount")};
    return names;
}

void print(QTextStream& stream, const QString& text)
{
    // Only the first line carries the program name; further lines follow bare. Splitting an empty
    // text still gives one empty line, so first() has something to return.
    const QStringList lines = text.split(QLatin1Char('\n'));
    stream << nameOfProgram() << ": " << lines.first() << '\n';
    for (qsizetype i = 1; i < lines.size(); ++i)
        stream << lines[i] << '\n';
    stream.flush();
}

} // namespace

CommandLine::CommandLine(const QString& program, const QString& failures) : m_program(program), m_failures(failures)
{
    // fail() and warn() are free functions without access to this object, so the name is also kept
    // where they can reach it.
    nameOfProgram() = program;
}

void CommandLine::addUsage(const QString& arguments, const QString& explanation)
{
    m_usages.push_back({arguments, explanation});
}

void CommandLine::addFlag(const QString& name, const QString& help, bool* seen)
{
    // The empty value name is what marks a flag, both in help() and in read(). seen may be null;
    // read() only ever sets it to true, so the caller must start it at false.
    m_options.push_back({name, QString(), help, nullptr, seen});
}

void CommandLine::addValue(const QString& name, const QString& valueName, const QString& help,
                           std::function<QString(const QString&)> take)
{
    // read() calls take with the value and goes on if it returns an empty text; otherwise the text
    // is printed as the problem. valueName must not be empty, or the option would be read as a
    // flag and take would not be called.
    m_options.push_back({name, valueName, help, std::move(take)});
}

void CommandLine::addValue(const QString& name, const QString& valueName, const QString& help, QString* into)
{
    // The pointer is kept in the lambda, so its target must still exist when the arguments are
    // read.
    addValue(name, valueName, help, [into](const QString& value) {
        *into = value;
        return QString();
    });
}

void CommandLine::addOperand(const QString& valueName, const QString& help, QString* into)
{
    m_operandName = valueName;
    m_operandHelp = help;
    // There is room for one operand: a second call replaces the first. A null pointer here means
    // that the program takes no operand, and read() then refuses any.
    m_operand = into;
}

void CommandLine::addNote(const QString& text)
{
    m_notes << text;
}

void CommandLine::addExitStatus(int status, const QString& meaning)
{
    m_exitStatuses.emplace_back(status, meaning);
}

void CommandLine::leaveWindowSystemArguments()
{
    m_windowSystem = true;
}

QString CommandLine::help() const
{
    QString text = QStringLiteral("用法：\n");
    for (const Usage& usage : m_usages) {
        text += QStringLiteral("  ") + (m_program + QLatin1Char(' ') + usage.arguments).trimmed() + QLatin1Char('\n');
        for (const QString& line : usage.explanation.split(QLatin1Char('\n')))
            text += QStringLiteral("      ") + line + QLatin1Char('\n');
    }

    struct Row {
        QString left;
        QString help;
    };
    // The rows are gathered before any is written, because the padding depends on the widest left
    // column.
    std::vector<Row> rows;
    if (m_operand)
        rows.push_back({m_operandName, m_operandHelp});
    for (const Option& option : m_options)
        rows.push_back({option.valueName.isEmpty() ? option.name : option.name + QLatin1Char(' ') + option.valueName,
                        option.help});
    rows.push_back({QStringLiteral("-h, --help"), QStringLiteral("显示这段说明")});
    rows.push_back({QStringLiteral("--version"), QStringLiteral("显示版本")});
    int width = 0;
    for (const Row& row : rows)
        width = std::max(width, columnsOf(row.left));
    text += QStringLiteral("\n选项：\n");
    for (const Row& row : rows) {
        const QStringList lines = row.help.split(QLatin1Char('\n'));
        // With a widest column of 10, "--version" (9 columns) gets 10 - 9 + 2 = 3 spaces. Its help
        // starts at column 2 + 10 + 2 = 14, which is the width + 4 that indents the continuation
        // lines below.
        text += QStringLiteral("  ") + row.left + QString(width - columnsOf(row.left) + 2, QLatin1Char(' ')) +
                lines.first() + QLatin1Char('\n');
        for (qsizetype i = 1; i < lines.size(); ++i)
            text += QString(width + 4, QLatin1Char(' ')) + lines[i] + QLatin1Char('\n');
    }
    for (const QString& note : m_notes)
        text += QLatin1Char('\n') + note + QLatin1Char('\n');
    text += QStringLiteral("\n退出状态：\n  0  完成\n  1  %1\n  2  命令行有错（不认识的参数，或者缺少参数的值）\n")
                .arg(m_failures);
    for (const auto& [status, meaning] : m_exitStatuses)
        text += QStringLiteral("  %1  %2\n").arg(status).arg(meaning);
    return text;
}

int CommandLine::wrong(const QString& problem) const
{
    print(errorStream(), problem);
    errorStream() << '\n' << help();
    errorStream().flush();
    // Returning the status lets read() end with a plain "return wrong(...)".
    return kUsage;
}

CommandLine::Option* CommandLine::find(const QString& name)
{
    // The pointer leads into m_options, so it must not be kept across a later addFlag or addValue.
    const auto it = std::find_if(m_options.begin(), m_options.end(), [&](const Option& o) { return o.name == name; });
    return it == m_options.end() ? nullptr : &*it;
}

std::optional<int> CommandLine::parse(int argc, char* argv[])
{
    // argv is only read, not changed, so Qt still finds its own arguments there afterwards. Index
    // 0, the program's name, is skipped.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return read(arguments);
}

std::optional<int> CommandLine::read(const QStringList& arguments)
{
    // Help and version win over any mistake beside them.
    for (const QString& argument : arguments) {
        // What follows "--" is an operand, so "-- --help" does not ask for the help.
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            out() << help();
            out().flush();
            return kDone;
        }
        if (argument == QLatin1String("--version")) {
            out() << m_program << " (Borvik) " << version() << '\n';
            out().flush();
            return kDone;
        }
    }

    bool operandsOnly = false;
    bool operandGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!operandsOnly && argument == QLatin1String("--")) {
            operandsOnly = true;
            continue;
        }
        // A lone "-" counts as an operand, and so does an empty argument, which is then refused
        // below.
        const bool looksLikeOption = !operandsOnly && argument.startsWith(QLatin1Char('-')) && argument.size() > 1;
        if (!looksLikeOption) {
            if (!m_operand)
                return wrong(QStringLiteral("多余的参数“%1”。").arg(argument));
            if (operandGiven)
                return wrong(QStringLiteral("多余的参数“%1”：%2只能给一个。").arg(argument, m_operandName));
            if (argument.isEmpty())
                return wrong(QStringLiteral("%1不能是空的。").arg(m_operandName));
            *m_operand = argument;
            operandGiven = true;
            continue;
        }
        QString name = argument;
        std::optional<QString> value;
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        // Only the first equals sign splits: "--name=a=b" gives the name "--name" and the value
        // "a=b". An argument with a single dash is not split here.
        if (argument.startsWith(QLatin1String("--")) && equals > 2) {
            name = argument.left(equals);
            value = argument.mid(equals + 1);
        }
        if (m_windowSystem) {
            // -platform offscreen, --platform=offscreen, -reverse: Qt's to take.
            QString bare = name.mid(name.startsWith(QLatin1String("--")) ? 2 : 1);
            // "-platform=offscreen" was not split above, so its value is cut off here; at > 0 then
            // records that the value came along with the name.
            const qsizetype at = bare.indexOf(QLatin1Char('='));
            if (at > 0)
                bare.truncate(at);
            if (windowSystemFlags().contains(bare))
                continue;
            if (windowSystemValueArguments().contains(bare)) {
                // noDisplayProblem() relies on this: a platform named on the command line may need
                // no display.
                m_platformGiven = m_platformGiven || bare == QLatin1String("platform");
                if (!value && at < 0) {
                    if (i + 1 >= arguments.size())
                        return wrong(QStringLiteral("%1 后面要写它的值。").arg(argument));
                    // The value is stepped over whatever it looks like; otherwise "offscreen"
                    // after "-platform" would be taken for an operand.
                    ++i;
                }
                continue;
            }
        }
        Option* option = find(name);
        if (!option)
            return wrong(QStringLiteral("不认识的参数“%1”。").arg(argument));
        if (option->valueName.isEmpty()) {
            if (value)
                return wrong(QStringLiteral("%1 后面不带值。").arg(name));
            // Flags may be repeated without harm, while an option with a value is refused the
            // second time.
            option->given = true;
            if (option->seen)
                *option->seen = true;
            continue;
        }
        if (option->given)
            return wrong(QStringLiteral("%1 只能给一次。").arg(name));
        // The next argument is the value, unless it is the next option.
        if (!value && i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--")))
            value = arguments[++i];
        // Reached with nothing for "--name" at the end or before another "--" argument, and with
        // an empty text for "--name=". A value such as "-5" is accepted as the next argument, but
        // one that starts with two dashes must be written "--name=--value".
        if (!value || value->isEmpty())
            return wrong(QStringLiteral("%1 后面要写%2。").arg(name, option->valueName));
        option->given = true;
        // Values are handed over as they are read. If a later argument is wrong, the earlier
        // targets have already been set, so the caller may use them only when read() returns
        // nullopt.
        const QString problem = option->take(*value);
        if (!problem.isEmpty())
            return wrong(problem);
    }
    return std::nullopt;
}

QString CommandLine::noDisplayProblem() const
{
    // Known only after parse(), and only if leaveWindowSystemArguments() was called before it. An
    // empty result means that no problem was found.
    if (m_platformGiven)
        return QString();
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        // A variable that is set but empty counts as missing; any one of the three with a value is
        // enough.
        if (!qEnvironmentVariableIsEmpty(variable))
            return QString();
    }
    return QStringLiteral("没有可以打开窗口的图形界面（环境变量 DISPLAY 和 WAYLAND_DISPLAY 都没有设置，例如在 SSH "
                          "连接中）。\n请在桌面上运行 %1，或者用 ssh -X 连接。")
        .arg(m_program);
}

QString programName()
{
    return nameOfProgram();
}

QString version()
{
    // BORVIK_VERSION has to be a string literal, since QStringLiteral builds the text at compile
    // time.
    return QStringLiteral(BORVIK_VERSION);
}

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

int fail(const QString& text)
{
    // Normal output is buffered in a stream of its own; flushing it first keeps it ahead of the
    // error when both go to the same terminal.
    out().flush();
    print(errorStream(), text);
    return kFailed;
}

void warn(const QString& text)
{
    // Same order as in fail(), but with no status to return: the caller carries on.
    out().flush();
    print(errorStream(), text);
}

} // namespace command
