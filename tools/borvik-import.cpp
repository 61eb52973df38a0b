// SPDX-License-Identifier: GPL-3.0-or-later
// borvik-import [--from DIR] [--to DIR] [--charset NAME]: brings the desk's two old Access files
// across into Borvik's two database files.

#include "command/commandline.h"
#include "legacy/importer.h"
#include "store/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Turns the command line into one legacy::ImportOptions, hands it to legacy::importOldFiles and
// prints the result it returns. Arguments are judged while parsing, before a QCoreApplication
// exists, so a refused one ends the run before a folder is looked for. The folders are settled
// next, the source first because the destination falls back to it. After the import, the result's
// fields decide which lines are printed, and a flush problem turns a finished import into a
// failing exit status.
QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The code pages an Access 97 file of a club is likely to keep its texts in, for a --charset the
// C library does not know; it takes any name `iconv -l` lists.
QString usualCharsets()
{
    return QStringLiteral("CP936（即 GBK，简体中文，默认）、GB18030、GB2312、BIG5、CP950（繁体中文）、BIG5-HKSCS、"
                          "CP932（日文）、CP949（韩文）、CP1252（西欧）");
}

} // namespace

int main(int argc, char* argv[])
{
    // Empty means the option was not given. The default code page is filled in only when the
    // options are built, so charset still tells later whether the operator asked for one.
    QString from;
    QString to;
    QString charset;
    command::CommandLine commandLine(QStringLiteral("borvik-import"),
                                     QStringLiteral("被拒绝或失败（原因写在标准错误上）；什么都没有覆盖"));
    commandLine.addUsage(QStringLiteral("[--from 文件夹] [--to 文件夹] [--charset 代码页]"),
                         QStringLiteral("把旧的 Access 文件“%1”和“%2”转成 Borvik 的数据库文件。\n"
                                        "已有的 Borvik 数据库文件不会被覆盖。")
                             .arg(store::kCdFileName, store::kBookFileName));
    commandLine.addValue(QStringLiteral("--from"), QStringLiteral("文件夹"),
                         QStringLiteral("旧文件所在的文件夹（默认：Borvik 的数据文件夹）"), &from);
    commandLine.addValue(QStringLiteral("--to"), QStringLiteral("文件夹"),
                         QStringLiteral("新文件放在哪个文件夹，不在时生成它（默认：与 --from 相同；相同时\n"
                                        "旧文件先移到其中的“%1”文件夹）")
                             .arg(legacy::kKeptFolderName),
                         &to);
    commandLine.addValue(QStringLiteral("--charset"), QStringLiteral("代码页"),
                         QStringLiteral("Access 97 文件中文字的代码页（默认：%1）；以后的 Access 文件的文字\n"
                                        "是 Unicode，用不着它")
                             .arg(legacy::kDefaultCharset),
                         [&](const QString& value) {
                             // A returned text refuses the value and an empty string accepts it.
                             // The name is checked before it is stored, so charset never holds one
                             // that knownCharset turned down.
                             if (!legacy::knownCharset(value))
                                 return QStringLiteral(
                                            "不认识代码页“%1”。可以用的代码页有 %2，以及 iconv -l 列出的其他名字。")
                                     .arg(value, usualCharsets());
                             charset = value;
                             return QString();
                         });
    if (const std::optional<int> status = commandLine.parse(argc, argv))
        return *status;
    QCoreApplication app(argc, argv);
    QTextStream& out = command::out();

    legacy::ImportOptions options;
    // Borvik's own folder is looked up, and its absence reported, only without --from. A folder
    // given by the operator goes to the importer as typed.
    if (from.isEmpty()) {
        const store::DataFolder folder = store::chooseDataFolder();
        const QString missing = store::missingDataFolderText(folder);
        if (!missing.isEmpty())
            return command::fail(missing);
        from = folder.path;
    }
    options.from = from;
    // Needs options.from to be settled already: with only --from /a, both become /a, the case
    // where the old files move into the kept folder.
    options.to = to.isEmpty() ? options.from : to;
    options.charset = charset.isEmpty() ? legacy::kDefaultCharset : charset;
    options.today = QDate::currentDate();

    legacy::ImportResult result;
    try {
        result = legacy::importOldFiles(options);
    } catch (const legacy::ImportError& error) {
        return command::fail(error.description());
    }

    if (!result.madeFolder.isEmpty())
        out << "已生成文件夹：" << shown(result.madeFolder) << "\n";
    out << (result.resumed ? "上一次导入在最后一步被中断了，现在已经完成：\n" : "旧文件已转成 Borvik 的数据库文件：\n");
    for (const legacy::TableSummary& table : result.tables) {
        out << "  " << shown(table.path) << "（表“" << table.table << "”";
        if (!table.format.isEmpty())
            out << "，原为 " << table.format << " 文件";
        out << "）：" << table.records << " 条记录，借出 " << table.lent << " 条，今天超时 " << table.overdue
            << " 条\n";
        // The join supplies only the inner quotes, the text around it the outer ones: columns A
        // and B print as “A”、“B”.
        if (!table.otherColumns.isEmpty())
            out << "  表“" << table.table << "”的列“" << table.otherColumns.join(QStringLiteral("”、“"))
                << "”不是 Borvik 的列，没有导入（它们仍在旧文件中）。\n";
    }
    // An import that was resumed and not in place gets neither sentence: nothing is said about
    // where its old files are.
    if (result.inPlace)
        out << "旧文件原样保存在“" << shown(result.keptFolder) << "”中。\n";
    else if (!result.resumed)
        out << "旧文件仍在“" << shown(QDir::cleanPath(QFileInfo(options.from).absoluteFilePath()))
            << "”中，没有改动。\n";
    // A code page asked for where the file keeps Unicode did nothing: say so, rather than let the
    // operator think it was used.
    if (!charset.isEmpty()) {
        // This tests charset, not options.charset, which is filled with the default when the
        // operator gave none. A table with an empty format is passed over.
        for (const legacy::TableSummary& table : result.tables) {
            if (!table.format.isEmpty() && !legacy::keepsTextsInCodePage(table.format))
                command::warn(QStringLiteral("用不着 --charset %1：旧文件“%2”是 %3 文件，文字本来就是 Unicode。")
                                  .arg(charset, table.oldPath, table.format));
        }
    }
    // Comes last so that the full report is printed first: the records are across, yet the exit
    // status must still tell a script that they may not survive a power cut.
    if (!result.notFlushed.isEmpty())
        return command::fail(QStringLiteral("导入已经完成，但%1断电时这次导入可能丢失。").arg(result.notFlushed));
    return command::kDone;
}
