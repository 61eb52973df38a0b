// borvik-import [--from DIR] [--to DIR] [--charset NAME]: brings the desk's two old Access files
// across into Borvik's two database files.

#include "legacy/importer.h"
#include "store/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

namespace {

// Reads its arguments in a loop of its own, runs legacy::importOldFiles once and prints the
// outcome. Wrong arguments go through usage, which writes the help to the given stream and returns
// 2, so a caller can print and leave in one statement. A failed import ends with 1, as does a
// finished one that may not survive a power cut. The report goes to standard output and problems
// to standard error.
int usage(QTextStream& err)
{
    err << "用法：borvik-import [--from 文件夹] [--to 文件夹] [--charset 代码页]\n"
           "  把旧的 Access 文件“"
        << store::kCdFileName << "”和“" << store::kBookFileName
        << "”转成 Borvik 的数据库文件。\n"
           "  --from     旧文件所在的文件夹（默认：Borvik 的数据文件夹）\n"
           "  --to       新文件放在哪个文件夹（默认：与 --from 相同；相同时旧文件先移到其中的“"
        << legacy::kKeptFolderName
        << "”文件夹）\n"
           "  --charset  Access 97 文件中文字的代码页（默认："
        << legacy::kDefaultCharset
        << "）\n"
           "  已有的 Borvik 数据库文件不会被覆盖。\n";
    return 2;
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QString from;
    QString to;
    // Starts at the default, so the check after the loop covers it as well as a name from the
    // operator. The two folders start empty, which means not given.
    QString charset = legacy::kDefaultCharset;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Points to the variable the next argument belongs in, or is null when the argument takes
        // no value.
        QString* value = arg == QLatin1String("--from")      ? &from
                         : arg == QLatin1String("--to")      ? &to
                         : arg == QLatin1String("--charset") ? &charset
                                                             : nullptr;
        if (value) {
            // The bound is tested first, so args[i + 1] is never read past the end. An accepted
            // value is skipped by the ++i below: in "--from a --to b", i goes from 0 to 1, and the
            // loop moves on to 2.
            if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
                err << "borvik-import: " << arg << " 后面要写"
                    << (arg == QLatin1String("--charset") ? "代码页" : "文件夹") << "。\n";
                return usage(err);
            }
            *value = args[++i];
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            // The help asked for is the same text, but usage's 2 is dropped, since asking is no
            // error.
            usage(err);
            return 0;
        } else {
            err << "borvik-import: 不认识的参数“" << arg << "”。\n";
            return usage(err);
        }
    }
    // Checked after the loop, so when --charset is repeated only the last name counts.
    if (!legacy::knownCharset(charset)) {
        err << "borvik-import: 不认识代码页“" << charset << "”。\n";
        return 2;
    }

    legacy::ImportOptions options;
    options.from = from.isEmpty() ? store::chooseDataFolder().path : from;
    // Uses options.from, so it must follow the line above: without --to both folders are the same.
    options.to = to.isEmpty() ? options.from : to;
    options.charset = charset;
    options.today = QDate::currentDate();

    legacy::ImportResult result;
    try {
        result = legacy::importOldFiles(options);
    } catch (const legacy::ImportError& error) {
        err << "borvik-import: " << error.description() << "\n";
        return 1;
    }

    out << (result.resumed ? "上一次导入在最后一步被中断了，现在已经完成：\n" : "旧文件已转成 Borvik 的数据库文件：\n");
    for (const legacy::TableSummary& table : result.tables) {
        out << "  " << shown(table.path) << "（表“" << table.table << "”";
        if (!table.format.isEmpty())
            out << "，原为 " << table.format << " 文件";
        out << "）：" << table.records << " 条记录，借出 " << table.lent << " 条，今天超时 " << table.overdue
            << " 条\n";
        if (!table.otherColumns.isEmpty())
            out << "  表“" << table.table << "”的列“" << table.otherColumns.join(QStringLiteral("”、“"))
                << "”不是 Borvik 的列，没有导入（它们仍在旧文件中）。\n";
    }
    // After a resumed import that was not in place, neither sentence is printed.
    if (result.inPlace)
        out << "旧文件原样保存在“" << shown(result.keptFolder) << "”中。\n";
    else if (!result.resumed)
        out << "旧文件仍在“" << shown(QDir::cleanPath(QFileInfo(options.from).absoluteFilePath()))
            << "”中，没有改动。\n";
    if (!result.notFlushed.isEmpty()) {
        // The two streams buffer separately, and err, declared later, is destroyed first. Without
        // this flush the warning could appear ahead of the report it refers to.
        out.flush();
        err << "borvik-import: 导入已经完成，但" << result.notFlushed << "断电时这次导入可能丢失。\n";
        return 1;
    }
    return 0;
}
