// borvik-mkdb [DIR] [--sample | --records N]: makes the database files of the lending desk that
// are missing in the data folder: DIR, or the folder the desk's rule chooses (src/store/paths.h),
// made when it is not there. A file that is there is never touched.

#include "sample.h"
#include "store/datacontrol.h"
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

void fill(const QString& path, const store::TableDescriptor& table,
          void (*write)(store::DataControl&, const QDateTime&))
{
    store::DataControl control(QStringLiteral("sample"));
    control.setDatabaseName(path);
    control.setRecordSource(store::Query::wholeTable(table));
    control.refresh();
    store::Transaction transaction(control);
    write(control, QDateTime(QDate::currentDate(), QTime(0, 0)));
    transaction.commit();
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
        std::optional<store::Error> failure;
    };
    std::vector<File> files;
    for (const auto* table : {&store::cdTable(), &store::bookTable()}) {
        const QString path = QDir::toNativeSeparators(QDir(folder).filePath(table->fileName));
        files.push_back({table, path, QFileInfo::exists(path), std::nullopt});
    }
    if (std::all_of(files.begin(), files.end(), [](const File& file) { return file.there; })) {
        for (const File& file : files)
            out << "已经有了，保持原样：" << file.path << "\n";
        return 0;
    }
    const QString problem = store::folderWriteProblem(folder);
    if (!problem.isEmpty() || !QDir().mkpath(folder)) {
        err << "borvik-mkdb: "
            << (problem.isEmpty() ? QStringLiteral("文件夹“%1”不能生成。").arg(QDir::toNativeSeparators(folder))
                                  : problem)
            << "数据库文件不能在那里生成。\n";
        return 1;
    }

    // Each missing file is made whole or not at all: one that fails midway is taken away again
    // (it did not exist before, so nothing of the club's is lost).
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    const auto make = [&](File& file) {
        try {
            store::createDatabaseFile(file.path, *file.table);
            if (sample)
                fill(file.path, *file.table, file.table == &store::cdTable() ? writeSampleCds : writeSampleBooks);
            else if (records > 0)
                writeSyntheticRecords(file.path, *file.table, today, records);
        } catch (const store::Error& error) {
            file.failure = error;
            QFile::remove(file.path);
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
        if (file.there) {
            out << "已经有了，保持原样：" << file.path << "\n";
        } else if (file.failure) {
            err << "borvik-mkdb: " << file.failure->description() << "\n";
            failed = true;
        } else {
            out << "已生成：" << file.path << "\n";
        }
    }
    return failed ? 1 : 0;
}
