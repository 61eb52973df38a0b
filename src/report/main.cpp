// borvik-report [--dir DIR] [--csv FILE [--view overdue|loans|members]]: the loans report.
// With --csv it writes the CSV of one view and opens no window.

#include "csv.h"
#include "platform/fonts.h"
#include "platform/messageboxes.h"
#include "platform/services.h"
#include "reportwindow.h"
#include "store/paths.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QIcon>
#include <QLocale>
#include <QSettings>
#include <QTextStream>
#include <cstring>
#include <memory>
#include <optional>

namespace {

struct Options {
    QString dir;
    QString csv;
    report::View view = report::View::Overdue;
};

QString usage()
{
    return QStringLiteral(
        "usage: borvik-report [--dir DIR] [--csv FILE [--view overdue|loans|members]]\n"
        "  shows the loans report of the two database files (read only, never written)\n"
        "  --dir DIR    the folder of the two files (else BORVIK_DATA, the program's folder, ~/.local/share/Borvik)\n"
        "  --csv FILE   writes the CSV of one view to FILE instead of opening the window\n"
        "  --view V     overdue (the default): 超时未还; loans: 全部借出; members: 按会员\n");
}

// Reads the arguments; nullopt with the reason in error for a wrong one.
std::optional<Options> parse(const QStringList& arguments, QString* error)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption dir(QStringLiteral("dir"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption csv(QStringLiteral("csv"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption view(QStringLiteral("view"), QString(), QStringLiteral("VIEW"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({dir, csv, view, help});
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    if (parser.isSet(help))
        return std::nullopt;
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first());
        return std::nullopt;
    }
    Options options;
    options.dir = parser.value(dir);
    options.csv = parser.value(csv);
    if (parser.isSet(csv) && options.csv.isEmpty()) {
        *error = QStringLiteral("--csv needs a file");
        return std::nullopt;
    }
    if (parser.isSet(view)) {
        const QString name = parser.value(view);
        bool known = false;
        for (report::View candidate : {report::View::Overdue, report::View::Loans, report::View::Members}) {
            if (name == report::viewArgument(candidate)) {
                options.view = candidate;
                known = true;
            }
        }
        if (!known) {
            *error = QStringLiteral("unknown view %1").arg(name);
            return std::nullopt;
        }
    }
    return options;
}

void useDataFolder(const Options& options)
{
    store::setDataDirectory(store::chooseDataFolder(options.dir).path);
    // A machine without a locale of its own gets Chinese dates, as the desk does.
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

// One line, so that a script can show it as it is.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

int writeCsv(const Options& options)
{
    QTextStream err(stderr);
    try {
        store::LoanReader reader(store::cdDatabasePath(), store::bookDatabasePath());
        reader.setToday(platform::today().date());
        report::CsvRequest request;
        request.view = options.view;
        report::writeCsv(reader, request, options.csv);
        return 0;
    } catch (const store::Error& error) {
        err << "borvik-report: " << oneLine(error.description()) << "\n";
    } catch (const report::FileError& error) {
        err << "borvik-report: " << oneLine(error.description()) << "\n";
    }
    return 1;
}

int showWindow(const Options& options)
{
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/borvik-report/borvik-report.svg")));
    platform::installFonts();
    QSettings settings;
    std::unique_ptr<store::LoanReader> reader;
    try {
        reader = std::make_unique<store::LoanReader>(store::cdDatabasePath(), store::bookDatabasePath());
    } catch (const store::Error& error) {
        platform::message(error.description(), platform::Buttons::Ok, platform::Icon::Warning, report::kWindowTitle);
        return 1;
    }
    report::ReportWindow window(*reader, settings);
    try {
        window.load(options.view);
    } catch (const store::Error& error) {
        platform::message(error.description(), platform::Buttons::Ok, platform::Icon::Warning, report::kWindowTitle);
        return 1;
    }
    window.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char* argv[])
{
    // The report's pictures are compiled into its static library.
    Q_INIT_RESOURCE(report);
    // The CSV needs no window system: look for --csv before making the application.
    bool csv = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--csv") == 0 || std::strncmp(argv[i], "--csv=", 6) == 0)
            csv = true;
    std::unique_ptr<QCoreApplication> app;
    if (csv)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Borvik"));
    QCoreApplication::setApplicationName(QStringLiteral("borvik-report"));
    QGuiApplication* gui = qobject_cast<QGuiApplication*>(app.get());
    if (gui)
        QGuiApplication::setDesktopFileName(QStringLiteral("com.velmara.Borvik.Report"));

    QString error;
    const std::optional<Options> options = parse(QCoreApplication::arguments(), &error);
    if (!options) {
        if (error.isEmpty()) {
            QTextStream(stdout) << usage();
            return 0;
        }
        QTextStream(stderr) << "borvik-report: " << error << "\n" << usage();
        return 2;
    }
    useDataFolder(*options);
    return csv ? writeCsv(*options) : showWindow(*options);
}
