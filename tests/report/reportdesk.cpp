// SPDX-License-Identifier: GPL-3.0-or-later

#include "reportdesk.h"

#include "store/paths.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTest>

// Runs the program at the path in BORVIK_REPORT and waits up to 60 seconds. A program that does
// not start or finish in that time gives the default Run: exit code -1 and no output.
Run runReport(const QStringList& args)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The command needs no window system at all.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    // A data setting in the tester's environment must not reach the program; callers name the
    // folder in args instead.
    environment.remove(QStringLiteral("BORVIK_DATA"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(BORVIK_REPORT), args);
    if (!process.waitForFinished(60000))
        return {};
    // After a crash the process has no valid exit code, so -1 is reported, but whatever it printed
    // is kept to help explain the failure.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// The year is fixed to 2026 to match the desk's default today, so days overdue can be worked out
// from month and day alone.
QDateTime at(int month, int day, int hour, int minute)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute));
}

// The settings file lies in m_settingsDir, which must exist by now. The stores and the window wait
// for open().
ReportDesk::ReportDesk(const QDateTime& now) : m_desk(now)
{
    m_settings = std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat);
}

ReportDesk::~ReportDesk()
{
    close();
}

// The two tables take their values in different orders: contact comes last for a book but before
// the due date for a CD. The lists are positional, so keep each in its own order.
void ReportDesk::addLoan(bool book, const QString& number, const QString& title, const QVariant& member,
                         const QVariant& name, const QVariant& contact, const QVariant& lentOn, const QVariant& dueOn,
                         const QVariant& flag)
{
    if (book)
        m_desk.insertBook({number, title, member, name, lentOn, dueOn, flag, contact});
    else
        m_desk.insertCd({number, title, member, name, lentOn, contact, dueOn, flag});
}

// Any earlier window is closed first, so references from a previous open() become invalid. The
// window is handed the stores and settings by reference, so they are made before it.
report::ReportWindow& ReportDesk::open(report::View first)
{
    close();
    m_history = std::make_unique<store::HistoryStore>(store::cdDatabasePath(), store::bookDatabasePath(),
                                                      store::HistoryStore::Access::ReadWrite);
    m_reader = std::make_unique<store::LoanReader>(store::cdDatabasePath(), store::bookDatabasePath(),
                                                   store::LoanReader::Access::ReadWrite);
    m_holds = std::make_unique<store::HoldStore>(store::cdDatabasePath(), store::bookDatabasePath(),
                                                 store::HoldStore::Access::ReadWrite);
    m_window = std::make_unique<report::ReportWindow>(*m_reader, *m_history, *m_holds, *m_settings);
    m_window->load(first);
    m_window->show();
    // Only a warning: the test goes on, and its own checks decide.
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        qWarning("the report window was not shown");
    return *m_window;
}

// Takes down the window before the stores it uses. Harmless when nothing is open, and m_settings
// stays for the next open().
void ReportDesk::close()
{
    m_window.reset();
    m_holds.reset();
    m_reader.reset();
    m_history.reset();
    m_settings->sync();
}

// Needs an open window; a name that matches no table view gives null.
QTableView* ReportDesk::view(const char* name) const
{
    return m_window->findChild<QTableView*>(QLatin1String(name));
}

// Cells "M1" and "李华" become "M1|李华"; a model without rows gives an empty list.
QStringList ReportDesk::rows(const QAbstractItemModel* model)
{
    QStringList result;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        result << cells.join(QLatin1Char('|'));
    }
    return result;
}

QStringList ReportDesk::column(const QAbstractItemModel* model, int column)
{
    QStringList result;
    for (int r = 0; r < model->rowCount(); ++r)
        result << model->index(r, column).data().toString();
    return result;
}

void ReportDesk::filter(const QString& text)
{
    auto* box = m_window->findChild<QLineEdit*>(QStringLiteral("filterEdit"));
    // Old text is selected and deleted by key, so the new text replaces it instead of being added
    // to it.
    box->selectAll();
    pressKey(box, Qt::Key_Backspace);
    typeText(box, text);
    pressEnter(box);
}
