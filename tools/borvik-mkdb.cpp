// SPDX-License-Identifier: GPL-3.0-or-later
// borvik-mkdb [DIR] [--sample | --records N]: makes the database files of the lending desk that
// are missing in the data folder: DIR, or the folder the desk's rule chooses (src/store/paths.h),
// made when it is not there. A file that is there is never touched; one that cannot be the desk's
// (empty, or without its table) is named, and the run fails.

#include "command/commandline.h"
#include "sample.h"
#include "store/error.h"
#include "store/files.h"
#include "store/paths.h"
#include "store/schema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <algorithm>
#include <optional>
#include <sqlite3.h>
#include <thread>

int main(int argc, char* argv[])
{
    // The engine's allocation statistics cost a lock per allocation; nothing here reads them.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

    QString directory;
    bool sample = false;
    qint64 records = -1;
    command::CommandLine commandLine(QStringLiteral("borvik-mkdb"),
                                     QStringLiteral("有文件没能生成，或者文件夹不能生成、不能写入"));
    commandLine.addUsage(QStringLiteral("[文件夹] [--sample | --records 条数]"),
                         QStringLiteral("在文件夹中生成缺少的数据库文件“%1”和“%2”（文件夹不在时先生成它）；\n"
                                        "已有的文件保持原样。")
                             .arg(store::kCdFileName, store::kBookFileName));
    commandLine.addOperand(QStringLiteral("文件夹"),
                           QStringLiteral("默认：Borvik 的数据文件夹，即环境变量 %1 指定的文件夹，或者已有数据库\n"
                                          "文件的程序文件夹，否则是你自己的数据文件夹（%2）")
                               .arg(QLatin1String(store::kDataFolderVariable), store::userDataFolder()),
                           &directory);
    commandLine.addFlag(QStringLiteral("--sample"),
                        QStringLiteral("生成的文件里放约 30 张光盘和 30 本图书，日期从今天算起"), &sample);
    const auto takeRecords = [&](const QString& value) {
        bool ok = false;
        records = value.toLongLong(&ok);
        return ok && records >= 0 ? QString()
                                  : QStringLiteral("--records 后面要写一个不小于 0 的整数，而不是“%1”。").arg(value);
    };
    commandLine.addValue(QStringLiteral("--records"), QStringLiteral("条数"),
                         QStringLiteral("生成的文件里各放这么多条合成的记录（30% 借出，其中三分之一超时）"),
                         takeRecords);
    if (const std::optional<int> status = commandLine.parse(argc, argv))
        return *status;
    if (sample && records >= 0)
        return commandLine.wrong(QStringLiteral("--sample 和 --records 不能一起用。"));

    QCoreApplication app(argc, argv);
    QTextStream& out = command::out();

    const QString folder = store::chooseDataFolder(directory).path;
    struct File {
        const store::TableDescriptor* table;
        QString path;
        bool there = false;
        QString problem; // of the file there, or of making it
    };
    std::vector<File> files;
    for (const auto* table : {&store::cdTable(), &store::bookTable()}) {
        File file{table, QDir::toNativeSeparators(QDir(folder).filePath(table->fileName)), false, QString()};
        const QFileInfo info(file.path);
        file.there = info.exists() || info.isSymLink();
        // A file there that cannot be the desk's (empty, say, or without its table, as a run that
        // failed midway used to leave) is not kept as made: it is named, and left as it is.
        if (file.there) {
            const QString problem = store::existingFileProblem(file.path, *table);
            if (!problem.isEmpty())
                file.problem =
                    store::asSentence(problem) + QStringLiteral("它保持原样，没有生成新的文件。请先看看它是什么："
                                                                "没有要留的记录就把它删掉或移走，再运行 borvik-mkdb；"
                                                                "否则用 borvik-backup --restore 换回一份备份。");
        }
        files.push_back(file);
    }
    const bool missing = std::any_of(files.begin(), files.end(), [](const File& file) { return !file.there; });
    if (missing) {
        const bool folderThere = QFileInfo(folder).isDir();
        QString problem = store::folderWriteProblem(folder);
        if (problem.isEmpty())
            problem = store::makeFolder(folder);
        if (!problem.isEmpty())
            return command::fail(problem + QStringLiteral("数据库文件不能在那里生成。"));
        if (!folderThere)
            out << "已生成文件夹：" << QDir::toNativeSeparators(folder) << "\n";
    }

    // Each missing file appears under its name only whole: made beside it, then renamed.
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    const auto make = [&](File& file) {
        std::optional<store::BulkInserter> inserter;
        try {
            inserter.emplace(file.path, *file.table);
            if (sample && file.table == &store::cdTable())
                writeSampleCds(*inserter, today);
            else if (sample)
                writeSampleBooks(*inserter, today);
            else if (records > 0)
                writeSyntheticRecords(*inserter, *file.table, today, records);
            inserter->commit();
        } catch (const store::Error& error) {
            file.problem = inserter && inserter->placed()
                               ? QStringLiteral("已生成%1，但%2断电时它可能丢失。")
                                     .arg(QStringLiteral("“%1”").arg(file.path), store::asSentence(error.description()))
                               : error.description();
        }
    };
    if (records > 0) {
        // The two files have nothing in common: each is filled on a thread of its own.
        std::vector<std::thread> threads;
        for (File& file : files) {
            if (!file.there)
                threads.emplace_back(make, std::ref(file));
        }
        for (std::thread& thread : threads)
            thread.join();
    } else {
        for (File& file : files) {
            if (!file.there)
                make(file);
        }
    }

    bool failed = false;
    for (const File& file : files) {
        if (!file.problem.isEmpty()) {
            command::fail(file.problem);
            failed = true;
        } else {
            out << (file.there ? "已经有了，保持原样：" : "已生成：") << file.path << "\n";
        }
    }
    return failed ? command::kFailed : command::kDone;
}
