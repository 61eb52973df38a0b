// SPDX-License-Identifier: GPL-3.0-or-later
// Why something failed, as the operator reads it: the system's errno and the engine's result codes
// in words of the operator's language.

#include "store/reasons.h"
#include "support/testdesk.h"

#include <QRegularExpression>
#include <QTest>
#include <cerrno>
#include <sqlite3.h>

class ReasonsCheck : public QObject {
    Q_OBJECT

private slots:
    void systemReasons_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("ENOSPC") << ENOSPC << QStringLiteral("磁盘已满");
        QTest::newRow("EIO") << EIO << QStringLiteral("磁盘读写出错");
        QTest::newRow("EACCES") << EACCES << QStringLiteral("没有权限");
        QTest::newRow("EROFS") << EROFS << QStringLiteral("只读的文件系统");
        QTest::newRow("ENOENT") << ENOENT << QStringLiteral("找不到它");
        QTest::newRow("EBADF, by its name") << EBADF << QStringLiteral("系统错误 EBADF");
    }
    void systemReasons()
    {
        QFETCH(int, error);
        QFETCH(QString, text);
        QCOMPARE(store::systemErrorText(error), text);
    }

    // The errno behind an engine's failure says what the disk did; without one, the engine's step.
    void engineReasons_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("a sync, the disk full") << SQLITE_IOERR_FSYNC << ENOSPC << QStringLiteral("磁盘已满");
        QTest::newRow("a write, the file system read-only")
            << SQLITE_IOERR_WRITE << EROFS << QStringLiteral("只读的文件系统");
        QTest::newRow("a read, the disk failing")
            << SQLITE_IOERR_READ << EIO << QStringLiteral("读取文件时磁盘出错：磁盘读写出错");
        QTest::newRow("a write, the file too big")
            << SQLITE_IOERR_WRITE << EFBIG << QStringLiteral("写入文件时磁盘出错：文件太大");
        QTest::newRow("a sync") << SQLITE_IOERR_FSYNC << 0 << QStringLiteral("把更改写到磁盘上时出错");
        QTest::newRow("an open, no right") << SQLITE_CANTOPEN << EACCES << QStringLiteral("没有权限");
        QTest::newRow("the disk full") << SQLITE_FULL << 0 << QStringLiteral("磁盘已满");
        QTest::newRow("a number twice") << SQLITE_CONSTRAINT_UNIQUE << 0 << QStringLiteral("与已有的记录重复");
        QTest::newRow("a code unknown") << 200 << 0 << QStringLiteral("数据库引擎出错（代码 200）");
    }
    void engineReasons()
    {
        QFETCH(int, code);
        QFETCH(int, error);
        QFETCH(QString, text);
        QCOMPARE(store::engineErrorText(code, error), text);
    }

    // Whatever the system or the engine reports, the reason holds no English word.
    void noReasonIsInEnglish()
    {
        const QRegularExpression word(QStringLiteral("[a-z]{2,}"));
        for (int error = 1; error < 134; ++error)
            QVERIFY2(!store::systemErrorText(error).contains(word), qPrintable(store::systemErrorText(error)));
        // Every primary code and every extended one (the primary code and up to 63 << 8).
        for (int code = 1; code < 0x4000; ++code) {
            const QString text = store::engineErrorText(code, 0);
            QVERIFY2(!text.contains(word), qPrintable(QString::number(code) + QLatin1Char(' ') + text));
        }
    }
};

BORVIK_TEST(ReasonsCheck)
#include "reasonscheck.moc"
