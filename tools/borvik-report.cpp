// SPDX-License-Identifier: GPL-3.0-or-later
// borvik-report [--dir DIR] [--csv FILE [--view overdue|loans|members|history|deleted|months|items|holds]]
// [--pdf FILE [--view notices] [--paper A4|A5]]: the loans report and the history of the files. With
// --csv it writes the CSV of one view, with --pdf the notices, reading the files only, and opens no
// window.

#include "command/commandline.h"
#include "desk/application.h"
#include "platform/look.h"
#include "platform/services.h"
#include "report/csv.h"
#include "report/failure.h"
#include "report/holdtexts.h"
#include "report/notices.h"
#include "report/reportwindow.h"
#include "store/paths.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace {

// Runs the report in one of three ways: a CSV file, a PDF of notices, or the window. The parser
// callbacks set up by describe fill one Options, and main refuses combinations that do not fit
// before creating an application object. That object's kind follows the way chosen, and the
// environment variables Qt reads at start must be set before it. The application names and the
// data folder come next, since the settings and the database paths depend on them. Then control
// passes to writeCsv, writeNotices or showWindow, each turning failures into an exit status.
struct Options {
    QString dir;
    QString csv; // empty: the window
    report::Sheet sheet = report::Sheet::Overdue;
    QString pdf;          // the notices, without a window
    bool notices = false; // --view notices
    bool viewGiven = false;
    QString paper; // A4 or A5; empty: as the report's settings have it
};

// Only registers the options; the values arrive later, during parse. The callbacks keep the
// options pointer, so the struct must outlive the parse, as it does in main.
void describe(command::CommandLine& commandLine, Options* options)
{
    commandLine.addUsage(QStringLiteral("[--dir 数据文件夹] [--view 页]"),
                         QStringLiteral("打开借阅管理窗口：借出、借阅历史和统计；在窗口中可以恢复删除的记录、撤销归还、"
                                        "清除旧的借阅历史。"));
    commandLine.addUsage(QStringLiteral("--csv 文件 [--view 页] [--dir 数据文件夹]"),
                         QStringLiteral("不打开窗口（不需要图形界面），把一页写成 CSV 文件；只读取数据库文件。"));
    commandLine.addUsage(
        QStringLiteral("--pdf 文件 [--view notices] [--paper A4|A5] [--dir 数据文件夹]"),
        QStringLiteral("不打开窗口（不需要图形界面），把每位有超时未还物品的会员的通知单写成 PDF 文件；\n"
                       "俱乐部的名称和地址、提醒的模板取自报表的设置。"));
    const QList<report::Sheet> sheets = report::sheetsWithArgument();
    // named holds the help lines and choices the bare words for the error message. Both get their
    // entries in the same order, with notices added by hand because it is not a report::Sheet.
    QStringList named;
    QStringList choices;
    for (report::Sheet sheet : sheets) {
        named << QStringLiteral("%1：%2").arg(report::sheetArgument(sheet), report::sheetName(sheet));
        choices << report::sheetArgument(sheet);
    }
    named << QStringLiteral("notices：通知单（只用于 --pdf）");
    choices << QStringLiteral("notices");
    // Three to a line.
    QStringList lines;
    // mid() stops at the end of the list, so the last line may be shorter: ten names would give
    // lines of 3, 3, 3 and 1.
    for (qsizetype i = 0; i < named.size(); i += 3)
        lines << named.mid(i, 3).join(QStringLiteral("；"));
    // The help calls the first choice the default, while the value really used is the initial one
    // in Options, Sheet::Overdue. Whoever reorders sheetsWithArgument() or changes that initial
    // value must keep the two in step.
    commandLine.addValue(QStringLiteral("--view"), QStringLiteral("页"),
                         lines.join(QStringLiteral("；\n")) + QStringLiteral("（默认：%1）").arg(choices.first()),
                         [options, sheets, choices](const QString& value) {
                             // Noted separately because sheet cannot tell an explicit --view
                             // overdue from no --view at all, and main treats the two differently
                             // with --pdf.
                             options->viewGiven = true;
                             if (value == QLatin1String("notices")) {
                                 options->notices = true;
                                 return QString();
                             }
                             for (report::Sheet sheet : sheets) {
                                 if (value == report::sheetArgument(sheet)) {
                                     options->sheet = sheet;
                                     return QString();
                                 }
                             }
                             return QStringLiteral("不认识的页“%1”：--view 后面要写 %2。")
                                 .arg(value, choices.join(QStringLiteral("、")));
                         });
    commandLine.addValue(QStringLiteral("--csv"), QStringLiteral("文件"), QStringLiteral("写成 CSV 的文件"),
                         &options->csv);
    commandLine.addValue(QStringLiteral("--pdf"), QStringLiteral("文件"),
                         QStringLiteral("写成 PDF 的通知单：每位有超时未还物品的会员一页（或几页）"), &options->pdf);
    commandLine.addValue(QStringLiteral("--paper"), QStringLiteral("纸张"),
                         QStringLiteral("通知单的纸张：A4 或 A5（默认：报表设置中的，没有时为 A4）"),
                         [options](const QString& value) {
                             for (QPageSize::PageSizeId paper : report::noticePapers()) {
                                 if (value.compare(report::paperName(paper), Qt::CaseInsensitive) == 0) {
                                     // The report's own spelling is stored, not the operator's, so
                                     // a typed "a5" still matches the exact comparison in
                                     // writeNotices.
                                     options->paper = report::paperName(paper);
                                     return QString();
                                 }
                             }
                             return QStringLiteral("不认识的纸张“%1”：--paper 后面要写 A4 或 A5。").arg(value);
                         });
    commandLine.addValue(QStringLiteral("--dir"), QStringLiteral("数据文件夹"),
                         QStringLiteral("两个数据库文件所在的文件夹（默认：与 borvik 相同的规则，\n"
                                        "也可以用环境变量 %1 指定）")
                             .arg(QLatin1String(store::kDataFolderVariable)),
                         &options->dir);
}

// The data folder, or why there is none to read.
QString useDataFolder(const Options& options)
{
    // Sets the folder for the whole run, even one found missing, and leaves it to main what to do
    // with the text returned; an empty text means the folder can be read. Call it before opening a
    // store, since the database path functions take no folder.
    const store::DataFolder folder = store::chooseDataFolder(options.dir);
    store::setDataFolder(folder);
    // A machine without a locale of its own gets Chinese dates, as the desk does.
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    return store::missingDataFolderText(folder);
}

// Picks the store by sheet: holds, then history, then the loans for the rest. The stores for holds
// and history are opened read-only.
int writeCsv(const Options& options)
{
    try {
        // Holds are recognised by their sheet, before viewOf is asked, and so never reach the
        // comparison of views below.
        if (options.sheet == report::Sheet::Holds) {
            store::HoldStore holds(store::cdDatabasePath(), store::bookDatabasePath(),
                                   store::HoldStore::Access::ReadOnly);
            report::writeHoldsCsv(holds, options.csv);
            return command::kDone;
        }
        // Relies on the order of report::View: History and the values after it are read from the
        // history store, those before it from the loan reader. A new view must be put on the right
        // side of History.
        if (report::viewOf(options.sheet) >= report::View::History) {
            store::HistoryStore history(store::cdDatabasePath(), store::bookDatabasePath(),
                                        store::HistoryStore::Access::ReadOnly);
            report::HistoryCsvRequest request;
            request.sheet = options.sheet;
            request.today = platform::today().date();
            report::writeHistoryCsv(history, request, options.csv);
            return 0;
        }
        store::LoanReader reader(store::cdDatabasePath(), store::bookDatabasePath());
        // The reader must know the day before the CSV is written, as being overdue depends on it.
        reader.setToday(platform::today().date());
        report::CsvRequest request;
        request.view = report::viewOf(options.sheet);
        report::writeCsv(reader, request, options.csv);
        return command::kDone;
    } catch (const store::Error& error) {
        return command::fail(error.description());
    } catch (const report::FileError& error) {
        return command::fail(error.description());
    }
}

// Writes the notices of the members with overdue loans. The reader that finds those members also
// supplies the date handed to the PDF, so the choice and the printed pages go by the same day.
int writeNotices(const Options& options)
{
    try {
        store::LoanReader reader(store::cdDatabasePath(), store::bookDatabasePath());
        reader.setToday(platform::today().date());
        store::HoldStore holds(store::cdDatabasePath(), store::bookDatabasePath(), store::HoldStore::Access::ReadOnly);
        // A QSettings made without arguments finds its place from the organization and application
        // names, so main must have set both before this runs.
        const QSettings settings;
        report::NoticeSettings notice = report::NoticeSettings::read(settings);
        // --paper replaces the stored paper for this run only; the settings are const here and
        // nothing is written back. The parser let only names from noticePapers() through, so what
        // is not A5 is taken as A4.
        if (!options.paper.isEmpty())
            notice.paper = options.paper == QLatin1String("A5") ? QPageSize::A5 : QPageSize::A4;
        report::writeNoticesPdf(
            options.pdf,
            report::notices(reader, &holds, report::membersWithOverdueLoans(reader), notice.reminderTemplate), notice,
            reader.today());
        return command::kDone;
    } catch (const store::Error& error) {
        return command::fail(error.description());
    } catch (const report::FileError& error) {
        return command::fail(error.description());
    }
}

// Takes the missing folder's text, where the other two ways fail in main, because here the
// operator is told in a box. That needs the QApplication, and the look is installed first so that
// the box has it too.
int showWindow(const Options& options, const QString& missingFolder)
{
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/borvik-report/borvik-report.svg")));
    platform::installLook();
    if (!missingFolder.isEmpty()) {
        report::showFailure(missingFolder);
        return command::kFailed;
    }
    QSettings settings;
    // Declared outside the lambda so that they outlive it. The window is given references to the
    // objects, and being declared after them it is destroyed before them.
    std::unique_ptr<store::HistoryStore> history;
    std::unique_ptr<store::LoanReader> reader;
    std::unique_ptr<store::HoldStore> holds;
    const bool opened = report::attempt([&] {
        // The window writes (a record put back, a return undone): files made before get their
        // history first, as at the desk's start.
        history = std::make_unique<store::HistoryStore>(store::cdDatabasePath(), store::bookDatabasePath(),
                                                        store::HistoryStore::Access::ReadWrite);
        reader = std::make_unique<store::LoanReader>(store::cdDatabasePath(), store::bookDatabasePath(),
                                                     store::LoanReader::Access::ReadWrite);
        holds = std::make_unique<store::HoldStore>(store::cdDatabasePath(), store::bookDatabasePath(),
                                                   store::HoldStore::Access::ReadWrite);
    });
    if (!opened)
        return command::kFailed;
    report::ReportWindow window(*reader, *history, *holds, settings);
    // The window is filled before it is shown, so a failed load ends the run without an empty
    // window appearing.
    if (!report::attempt([&] { window.load(report::viewOf(options.sheet)); }))
        return command::kFailed;
    window.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char* argv[])
{
    // The report's pictures are compiled into its static library.
    Q_INIT_RESOURCE(report);
    // Read before any window system is asked for: the help, a wrong argument and the CSV need none.
    Options options;
    command::CommandLine commandLine(QStringLiteral("borvik-report"),
                                     QStringLiteral("数据库文件不能读取，或者 CSV、PDF 文件不能写入"));
    describe(commandLine, &options);
    commandLine.addExitStatus(desk::kFaultStatus,
                              QStringLiteral("程序内部出错而退出（原因显示在提示框中，也写在标准错误上）"));
    // QApplication takes options of its own, such as -platform, out of argv, but it is created
    // only after this parse, so they are still among the arguments here.
    commandLine.leaveWindowSystemArguments();
    if (const std::optional<int> status = commandLine.parse(argc, argv))
        return *status;
    // From here on an empty file name means the option was not used; with both empty the window is
    // opened.
    const bool csv = !options.csv.isEmpty();
    const bool pdf = !options.pdf.isEmpty();
    if (csv && pdf)
        return commandLine.wrong(QStringLiteral("--csv 和 --pdf 只能用一个。"));
    if (options.notices && !pdf)
        return commandLine.wrong(QStringLiteral("通知单只能写成 PDF：--view notices 要与 --pdf 一起用。"));
    // --pdf alone passes, since viewGiven is false, and so does --pdf with --view notices. --pdf
    // with --view loans stops here, rather than writing notices nobody asked for.
    if (pdf && options.viewGiven && !options.notices)
        return commandLine.wrong(QStringLiteral("--pdf 只写通知单：--view 后面要写 notices。"));
    if (!options.paper.isEmpty() && !pdf)
        return commandLine.wrong(QStringLiteral("--paper 只用于 --pdf 写的通知单。"));
    // Only the window needs a display, so the CSV and the PDF also work where there is none.
    if (!csv && !pdf) {
        if (const QString problem = commandLine.noDisplayProblem(); !problem.isEmpty())
            return command::fail(problem);
    }

    // Run from a script (cron) there is no session's runtime folder, and Qt would say so on the
    // standard error at every run: a private one for the run.
    std::optional<QTemporaryDir> runtime;
    // The variable must be set before the QApplication below is created. If the folder cannot be
    // made, it stays unset and the run goes on. runtime is declared before app, so the folder is
    // removed only after the application object is gone.
    if (pdf && qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtime.emplace();
        if (runtime->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    }
    // Held by the base class so that one variable serves all three kinds; the object must live
    // until main returns.
    std::unique_ptr<QCoreApplication> app;
    if (csv) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else if (pdf) {
        // The pages are drawn with the window's fonts, which need no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt chooses its platform plugin while this object is constructed, so setting the variable
        // afterwards would have no effect.
        app = std::make_unique<QApplication>(argc, argv);
        platform::installLook();
    } else {
        // The window's own failures shown in its box, a fault ending the program with its status.
        auto window = std::make_unique<desk::Application>(argc, argv);
        report::useFailureBox(*window);
        app = std::move(window);
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Borvik"));
    QCoreApplication::setApplicationName(QStringLiteral("borvik-report"));
    if (!csv && !pdf)
        QGuiApplication::setDesktopFileName(QStringLiteral("com.velmara.Borvik.Report"));

    const QString missing = useDataFolder(options);
    // The two ways without a window report a missing folder through command::fail; showWindow gets
    // the text and shows it itself.
    if (csv)
        return missing.isEmpty() ? writeCsv(options) : command::fail(missing);
    if (pdf)
        return missing.isEmpty() ? writeNotices(options) : command::fail(missing);
    return showWindow(options, missing);
}
