// borvik-report [--dir DIR] [--csv FILE [--view overdue|loans|members]]: the loans report.
// With --csv it writes the CSV of one view and opens no window.

#include "csv.h"
#include "platform/fonts.h"
#include "platform/messageboxes.h"
#include "platform/services.h"
#include "reportwindow.h"
#include "store/paths.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QLocale>
#include <QSettings>
#include <QTextStream>
#include <memory>
#include <optional>

namespace {

constexpr int kUsage = 2;

struct Options {
    QString dir;
    QString csv; // empty: the window
    report::View view = report::View::Overdue;
};

const char* const kUsageText = "用法：\n"
                               "  borvik-report [--dir 数据目录] [--view 页]\n"
                               "      打开借出报表窗口。报表只读取两个数据库文件，从不写入它们。\n"
                               "  borvik-report --csv 文件 [--view 页] [--dir 数据目录]\n"
                               "      不打开窗口（不需要图形界面），把一页写成 CSV 文件。\n"
                               "\n"
                               "  --view 页         overdue：超时未还（默认）；loans：全部借出；members：按会员\n"
                               "  --dir 数据目录    两个数据库文件所在的文件夹（默认：与 borvik 相同的规则，\n"
                               "                    也可以用环境变量 BORVIK_DATA 指定）\n"
                               "\n"
                               "退出状态：0 完成；1 文件不能读取或 CSV 文件不能写入；2 用法错误。\n";

// Reads the arguments (without the program's name and those the window system took); false for
// a wrong one, the reason on stderr.
bool parse(const QStringList& arguments, Options* options)
{
    const auto wrong = [](const QString& problem) {
        QTextStream(stderr) << "borvik-report: " << problem << "\n\n" << kUsageText;
        return false;
    };
    const QString views = QStringLiteral("overdue、loans 或 members");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString name = arguments[i];
        std::optional<QString> value;
        // --name=value as well as --name value.
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        if (name.startsWith(QLatin1String("--")) && equals > 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
        }
        const auto take = [&]() -> std::optional<QString> {
            if (!value && i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--")))
                value = arguments[++i];
            if (!value || value->isEmpty())
                return std::nullopt;
            return value;
        };
        if (name == QLatin1String("--dir")) {
            const auto dir = take();
            if (!dir)
                return wrong(QStringLiteral("--dir 后面要写数据目录。"));
            options->dir = *dir;
        } else if (name == QLatin1String("--csv")) {
            const auto file = take();
            if (!file)
                return wrong(QStringLiteral("--csv 后面要写 CSV 文件的名字。"));
            options->csv = *file;
        } else if (name == QLatin1String("--view")) {
            const auto view = take();
            if (!view)
                return wrong(QStringLiteral("--view 后面要写 %1。").arg(views));
            bool known = false;
            for (report::View candidate : {report::View::Overdue, report::View::Loans, report::View::Members}) {
                if (*view == report::viewArgument(candidate)) {
                    options->view = candidate;
                    known = true;
                }
            }
            if (!known)
                return wrong(QStringLiteral("不认识的页“%1”：--view 后面要写 %2。").arg(*view, views));
        } else {
            return wrong(QStringLiteral("不认识的参数“%1”。").arg(arguments[i]));
        }
    }
    return true;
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
    // The help and the CSV need no window system: look for them before one is asked for. In the
    // window, Qt takes its own arguments (-platform and the like) before ours are read.
    bool csv = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            QTextStream(stdout) << kUsageText;
            return 0;
        }
        csv = csv || arg == QLatin1String("--csv") || arg.startsWith(QLatin1String("--csv="));
    }
    std::unique_ptr<QCoreApplication> app;
    if (csv)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Borvik"));
    QCoreApplication::setApplicationName(QStringLiteral("borvik-report"));
    if (!csv)
        QGuiApplication::setDesktopFileName(QStringLiteral("com.velmara.Borvik.Report"));

    Options options;
    if (!parse(QCoreApplication::arguments().mid(1), &options))
        return kUsage;
    useDataFolder(options);
    return csv ? writeCsv(options) : showWindow(options);
}
