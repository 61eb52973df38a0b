// borvik-mkdb [DIR] [--sample | --records N]: makes the database files of the lending desk that
// are missing in the data folder: DIR, or the folder the desk's rule chooses (src/store/paths.h),
// made when it is not there. A file that is there is never touched; one that cannot be the desk's
// (empty, or without its table) is named, and the run fails.

#include "sample.h"
#include "store/error.h"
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

namespace {

int usage(QTextStream& err)
{
    err << "用法：borvik-mkdb [文件夹] [--sample | --records N]\n"
           "  在文件夹中生成缺少的数据库文件“光盘借用管理.mdb”和“图书借用.mdb”；已有的文件保持原样。\n"
           "  不给文件夹时用 Borvik 的数据文件夹：环境变量 BORVIK_DATA 指定的文件夹，或者已有数据库文件的\n"
           "  程序文件夹，否则是你自己的数据文件夹（"
        << store::userDataFolder()
        << "）。\n"
           "  --sample     生成的文件里放约 30 张光盘和 30 本图书，日期从今天算起\n"
           "  --records N  生成的文件里各放 N 条合成的记录（30% 借出，其中三分之一超时）\n";
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    // The engine's allocation statistics cost a lock per allocation; nothing here reads them.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QString directory;
    bool sample = false;
    qint64 records = -1;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--sample")) {
            sample = true;
        } else if (arg == QLatin1String("--records")) {
            bool ok = false;
            records = i + 1 < args.size() ? args[++i].toLongLong(&ok) : -1;
            if (!ok || records < 0)
                return usage(err);
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help"))
            return usage(err), 0;
        else if (arg.startsWith(QLatin1String("--")) || !directory.isEmpty())
            return usage(err);
        else
            directory = arg;
    }
    if (sample && records >= 0)
        return usage(err);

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
        const QString problem = store::folderWriteProblem(folder);
        if (!problem.isEmpty() || !QDir().mkpath(folder)) {
            err << "borvik-mkdb: "
                << (problem.isEmpty() ? QStringLiteral("文件夹“%1”不能生成。").arg(QDir::toNativeSeparators(folder))
                                      : problem)
                << "数据库文件不能在那里生成。\n";
            return 1;
        }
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
            err << "borvik-mkdb: " << file.problem << "\n";
            failed = true;
        } else {
            out << (file.there ? "已经有了，保持原样：" : "已生成：") << file.path << "\n";
        }
    }
    return failed ? 1 : 0;
}
