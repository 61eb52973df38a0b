// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// What every program of the desk does with its command line, the same in all five: --help to the
// standard output, --version, a wrong argument named on one line and then the usage on the
// standard error; all of it read from argv before any application object or window system is
// made, so it works with no display. And the one form of the messages they print:
// "borvik-mkdb: …", the reason on the first line, a suggested command on a line of its own.
namespace command {

// The exit statuses every program shares.
inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

class CommandLine {
public:
    // program: the program's name ("borvik-mkdb"); every message begins with it.
    // failures: what exit status 1 means for this program.
    CommandLine(const QString& program, const QString& failures);

    // One way to run the program: its arguments, and what it then does (one or more lines).
    void addUsage(const QString& arguments, const QString& explanation);
    // An option without a value; seen is set when it is given.
    void addFlag(const QString& name, const QString& help, bool* seen);
    // An option with a value. take() gets the value and returns why it is wrong, empty when right.
    void addValue(const QString& name, const QString& valueName, const QString& help,
                  std::function<QString(const QString&)> take);
    void addValue(const QString& name, const QString& valueName, const QString& help, QString* into);
    // The one argument without a name the program takes (a folder, say).
    void addOperand(const QString& valueName, const QString& help, QString* into);
    // An exit status beyond the three every program shares, and what it means.
    void addExitStatus(int status, const QString& meaning);
    // A paragraph after the options: the environment, what the program never touches.
    void addNote(const QString& text);
    // For a program with a window: the window system's own arguments (-platform, -display, …) are
    // left for Qt, which takes them from argv when the application object is made.
    void leaveWindowSystemArguments();

    // Reads the arguments. Empty: go on. Else the program ends with that status, having printed
    // what was asked for (--help, --version) or what was wrong.
    std::optional<int> parse(int argc, char* argv[]);

    // A mistake only seen once everything is read (two options that do not go together): named on
    // one line, then the usage, on the standard error. Returns kUsage.
    int wrong(const QString& problem) const;

    QString help() const;

    // For a program with a window: empty when a window system can be reached (a display, or a
    // platform named with -platform or QT_QPA_PLATFORM); else why the window cannot open, for the
    // operator at a terminal with no display (over SSH), before Qt would abort on it.
    QString noDisplayProblem() const;

private:
    struct Option {
        QString name;      // "--dir"
        QString valueName; // empty for a flag
        QString help;
        std::function<QString(const QString&)> take;
        bool* seen = nullptr;
        bool given = false;
    };
    struct Usage {
        QString arguments;
        QString explanation;
    };

    Option* find(const QString& name);
    std::optional<int> read(const QStringList& arguments);

    QString m_program;
    QString m_failures;
    std::vector<Usage> m_usages;
    std::vector<Option> m_options;
    QString m_operandName;
    QString m_operandHelp;
    QString* m_operand = nullptr;
    QStringList m_notes;
    std::vector<std::pair<int, QString>> m_exitStatuses;
    bool m_windowSystem = false;
    bool m_platformGiven = false;
};

// The program's name, as the CommandLine made last gave it (empty before).
QString programName();
// The version every program of the desk prints.
QString version();

// The standard output, for what the program did.
QTextStream& out();
// A message on the standard error, its first line begun with the program's name: a failure (returns
// kFailed, for `return command::fail(…)`) or a warning the run goes on after.
int fail(const QString& text);
void warn(const QString& text);

} // namespace command
