#include "store/paths.h"
#include "store/tables.h"
#include "support/testdesk.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

namespace {

int run(const QStringList& args, QString* errors = nullptr)
{
    QProcess process;
    process.start(QStringLiteral(BORVIK_MKDB), args);
    process.waitForFinished(60000);
    if (errors)
        *errors = QString::fromUtf8(process.readAllStandardError());
    return process.exitCode();
}

QStringList columns(const QString& path, const QString& table)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info(?1)", -1, &statement, nullptr);
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(statement, 1, name.constData(), -1, SQLITE_TRANSIENT);
    QStringList result;
    while (sqlite3_step(statement) == SQLITE_ROW)
        result << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) +
                      QLatin1Char(' ') +
                      QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

// The first column of the first row, as text.
QString scalar(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr);
    QString value;
    if (sqlite3_step(statement) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

} // namespace

class MkdbCheck : public QObject {
    Q_OBJECT

private slots:
    void makesBothFilesWithTheirColumns()
    {
        QTemporaryDir dir;
        QCOMPARE(run({dir.path()}), 0);
        QCOMPARE(columns(dir.filePath(store::kCdFileName), store::cdTable().name),
                 QStringList({"光盘编号 TEXT", "光盘名称 TEXT", "借用人会员号 TEXT", "借用人姓名 TEXT",
                              "借用日期 DATETIME", "借用人联系方式 TEXT", "归还日期 DATETIME", "是否超时 TEXT"}));
        QCOMPARE(columns(dir.filePath(store::kBookFileName), store::bookTable().name),
                 QStringList({"图书编号 TEXT", "图书名称 TEXT", "借用人会员号 TEXT", "借用人姓名 TEXT",
                              "借用日期 DATETIME", "归还日期 DATETIME", "是否超时 TEXT", "借用人联系方式 TEXT"}));
    }

    void recordsAsTheBenchmarksNeedThem()
    {
        QTemporaryDir dir;
        QCOMPARE(run({dir.path(), QStringLiteral("--records"), QStringLiteral("6000")}), 0);
        const QString today = QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(" 00:00:00");
        for (const store::TableDescriptor* table : {&store::cdTable(), &store::bookTable()}) {
            const QString path = dir.filePath(table->fileName);
            QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
            const QString from = QStringLiteral(" FROM \"%1\"").arg(table->name);
            // Every record, 30% lent, a third of those overdue, nothing flagged yet.
            QCOMPARE(scalar(path, QStringLiteral("SELECT count(*)") + from), QStringLiteral("6000"));
            QCOMPARE(scalar(path, QStringLiteral("SELECT count(\"借用人会员号\")") + from), QStringLiteral("1800"));
            QCOMPARE(scalar(path, QStringLiteral("SELECT count(*)") + from +
                                      QStringLiteral(" WHERE \"归还日期\" < '%1'").arg(today)),
                     QStringLiteral("600"));
            QCOMPARE(scalar(path, QStringLiteral("SELECT count(\"是否超时\")") + from), QStringLiteral("0"));
            // Names repeat in runs of 1 to 100.
            QCOMPARE(scalar(path, QStringLiteral("SELECT min(n) || ' ' || max(n) FROM (SELECT count(*) AS n") + from +
                                      QStringLiteral(" GROUP BY \"%1\")").arg(table->columns[1])),
                     QStringLiteral("1 100"));
            // A whole file with both indexes, whose collations any SQLite knows.
            QCOMPARE(scalar(path, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
            QCOMPARE(scalar(path, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index'")),
                     QStringLiteral("2"));
        }
    }

    void neverOverwrites()
    {
        QTemporaryDir dir;
        QCOMPARE(run({dir.path(), QStringLiteral("--sample")}), 0);
        QFile cd(dir.filePath(store::kCdFileName));
        const qint64 size = cd.size();
        QString errors;
        QCOMPARE(run({dir.path()}, &errors), 1);
        QVERIFY(errors.contains(QStringLiteral("already exists")));
        QCOMPARE(cd.size(), size);
    }

    void sampleHasTheLoansTheDeskNeeds()
    {
        QTemporaryDir dir;
        QCOMPARE(run({dir.path(), QStringLiteral("--sample")}), 0);
        sqlite3* db = nullptr;
        sqlite3_open_v2(dir.filePath(store::kCdFileName).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        const auto count = [&](const char* sql) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
            sqlite3_step(statement);
            const int n = sqlite3_column_int(statement, 0);
            sqlite3_finalize(statement);
            return n;
        };
        QVERIFY(count("SELECT count(*) FROM 光盘管理") >= 25);
        QVERIFY(count("SELECT count(*) FROM 光盘管理 WHERE 归还日期 < date('now')") >= 3);
        QCOMPARE(count("SELECT count(*) FROM 光盘管理 WHERE 归还日期 = datetime(date('now'), '-12 hours')"), 1);
        QVERIFY(count("SELECT count(*) FROM 光盘管理 WHERE date(归还日期) = date('now')") >= 1);
        QCOMPARE(count("SELECT count(*) FROM 光盘管理 WHERE 借用人会员号 = ''"), 1);
        sqlite3_close(db);
        sqlite3_open_v2(dir.filePath(store::kBookFileName).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        QVERIFY(count("SELECT count(*) FROM 图书") >= 25);
        QCOMPARE(count("SELECT count(*) FROM (SELECT 图书编号 FROM 图书 GROUP BY 图书编号 HAVING count(*) = 2)"), 1);
        QVERIFY(count("SELECT count(*) FROM 图书 WHERE 归还日期 < date('now')") >= 3);
        sqlite3_close(db);
    }

    void refusesBadArguments()
    {
        QCOMPARE(run({}), 2);
        QCOMPARE(run({QStringLiteral("/no/such/folder")}), 1);
    }
};

BORVIK_TEST(MkdbCheck)
#include "mkdbcheck.moc"
