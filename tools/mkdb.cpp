// borvik-mkdb DIR [--sample | --records N]: makes the two database files of the lending desk in DIR.

#include "sample.h"
#include "store/datacontrol.h"
#include "store/schema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <optional>
#include <sqlite3.h>
#include <thread>

namespace {

int usage(QTextStream& err)
{
    err << "usage: borvik-mkdb DIR [--sample | --records N]\n"
           "  writes \"光盘借用管理.mdb\" and \"图书借用.mdb\" into DIR; never overwrites.\n"
           "  --sample     fills about 30 CDs and 30 books, with dates counted from today\n"
           "  --records N  fills N synthetic records into each file (30% lent, a third of those overdue)\n";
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
    if (directory.isEmpty() || (sample && records >= 0))
        return usage(err);
    if (!QFileInfo(directory).isDir()) {
        err << "borvik-mkdb: " << directory << " is not a folder\n";
        return 1;
    }

    const store::TableDescriptor* tables[] = {&store::cdTable(), &store::bookTable()};
    QStringList paths;
    for (const auto* table : tables) {
        const QString path = QDir(directory).filePath(table->fileName);
        if (QFileInfo::exists(path)) {
            err << "borvik-mkdb: " << path << " already exists; nothing was written\n";
            return 1;
        }
        paths << path;
    }
    try {
        for (int i = 0; i < 2; ++i)
            store::createDatabaseFile(paths[i], *tables[i]);
        if (sample) {
            fill(paths[0], store::cdTable(), writeSampleCds);
            fill(paths[1], store::bookTable(), writeSampleBooks);
        }
        if (records > 0) {
            // The two files have nothing in common: the book file is made beside the CD file.
            const QDateTime today(QDate::currentDate(), QTime(0, 0));
            std::optional<store::Error> bookFailure;
            std::thread books([&] {
                try {
                    writeSyntheticRecords(paths[1], store::bookTable(), today, records);
                } catch (const store::Error& error) {
                    bookFailure = error;
                }
            });
            try {
                writeSyntheticRecords(paths[0], store::cdTable(), today, records);
            } catch (const store::Error&) {
                books.join();
                throw;
            }
            books.join();
            if (bookFailure)
                throw *bookFailure;
        }
    } catch (const store::Error& error) {
        err << "borvik-mkdb: " << error.description() << "\n";
        return 1;
    }
    for (const QString& path : paths)
        out << path << "\n";
    return 0;
}
