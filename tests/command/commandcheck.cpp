// SPDX-License-Identifier: GPL-3.0-or-later
// The five programs of the desk on their command line, run for real with no display at all (as
// over SSH): --help, --version, a wrong argument, a data folder that is not there. What one
// does the others do the same way.

#include "store/paths.h"
#include "support/testdesk.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Starts the built programs as child processes and judges them by exit status, standard output and
// standard error, which run() gathers into a Run. Most tests begin from withoutDisplay() and add
// only the variables their case needs, such as a temporary HOME, a data folder or the offscreen
// platform. messageOf() cuts away what Qt printed before the program's own message. Tests that
// must leave the disk untouched look into their temporary folder after the runs.
struct Run {
    int status = -1; // -1: ended by a signal, or did not end
    QString out;
    QString err;
};

// BORVIK_PROGRAMS has to be a string literal at compile time, since it is joined to the slash by
// placing the two side by side.
QString programPath(const QString& program)
{
    return QStringLiteral(BORVIK_PROGRAMS "/") + program;
}

// No display, no platform named, no data folder named: what a terminal over SSH has.
QProcessEnvironment withoutDisplay()
{
    // Starts from a copy of the test's own environment, so the rest of it, such as PATH, still
    // reaches the child.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A value left over from the session running the tests would hand the child a display or a
    // data folder and change the outcome.
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "BORVIK_DATA"})
        environment.remove(QString::fromLatin1(variable));
    return environment;
}

// Blocks until the program ends. The default environment is built anew at each call, so callers
// cannot disturb one another.
Run run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment = withoutDisplay())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(programPath(program), arguments);
    // False means that the program did not start or was still running after 60 seconds. The second
    // wait lets a killed child be collected before the QProcess goes away.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        // The defaults of Run give status -1 and no text, which matches none of the expected 0, 1
        // or 2.
        return {};
    }
    // An exit code has meaning only after a normal exit, so a crash becomes -1. QProcess keeps
    // taking in the output while it waits, so a long help text cannot block the child on a full
    // pipe.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// What the program said on the standard error, from its first line that begins with its name (Qt
// may have warned before it: no XDG_RUNTIME_DIR, say).
QString messageOf(const Run& run)
{
    // The multiline option lets ^ match after any line break. The pattern takes "borvik: " as well
    // as "borvik-mkdb: ", and the result runs from there to the end of the text.
    const qsizetype at =
        run.err.indexOf(QRegularExpression(QStringLiteral("^borvik[a-z-]*: "), QRegularExpression::MultilineOption));
    // With no such line the result is empty, and a startsWith() check on it fails.
    return at < 0 ? QString() : run.err.mid(at);
}

// Built on the first call and kept, so the reference stays valid. A program added here gets the
// version check and the unknown option row; its help needs a row of its own.
const QStringList& programs()
{
    static const QStringList names = {QStringLiteral("borvik"), QStringLiteral("borvik-mkdb"),
                                      QStringLiteral("borvik-backup"), QStringLiteral("borvik-import"),
                                      QStringLiteral("borvik-report")};
    return names;
}

} // namespace

// The tests share one scheme of exit statuses: 0 for work done, 1 for a missing folder, a failed
// disk or no display, 2 for a wrong argument.
class CommandCheck : public QObject {
    Q_OBJECT

private slots:
    // The help goes to the standard output and names every option and every exit status.
    void helpNamesEveryOptionAndStatus_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("options");
        // Options are written as the help prints them, with the placeholder for their value, so
        // rewording a placeholder in a program means changing it here.
        QTest::newRow("borvik") << QStringLiteral("borvik") << QStringList{QStringLiteral("--dir 文件夹")};
        QTest::newRow("borvik-mkdb") << QStringLiteral("borvik-mkdb")
                                     << QStringList{QStringLiteral("文件夹"), QStringLiteral("--sample"),
                                                    QStringLiteral("--records 条数")};
        QTest::newRow("borvik-backup") << QStringLiteral("borvik-backup")
                                       << QStringList{QStringLiteral("--dir 数据文件夹"),
                                                      QStringLiteral("--to 备份文件夹"), QStringLiteral("--keep 个数"),
                                                      QStringLiteral("--list"), QStringLiteral("--restore 备份")};
        QTest::newRow("borvik-import") << QStringLiteral("borvik-import")
                                       << QStringList{QStringLiteral("--from 文件夹"), QStringLiteral("--to 文件夹"),
                                                      QStringLiteral("--charset 代码页")};
        QTest::newRow("borvik-report") << QStringLiteral("borvik-report")
                                       << QStringList{QStringLiteral("--dir 数据文件夹"), QStringLiteral("--csv 文件"),
                                                      QStringLiteral("--view 页")};
    }
    void helpNamesEveryOptionAndStatus()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, options);
        for (const QString& asked : {QStringLiteral("--help"), QStringLiteral("-h")}) {
            const Run help = run(program, {asked});
            QCOMPARE(help.status, 0);
            QVERIFY2(help.err.isEmpty(), qPrintable(help.err));
            QVERIFY2(help.out.startsWith(QStringLiteral("用法：\n  ") + program), qPrintable(help.out));
            // The line break and indent before an option and the two spaces after it make the
            // match cover the whole entry. "--list" buried in a sentence, or followed by a
            // placeholder, would not count.
            for (const QString& option :
                 options + QStringList{QStringLiteral("-h, --help"), QStringLiteral("--version")})
                QVERIFY2(help.out.contains(QStringLiteral("\n  ") + option + QStringLiteral("  ")),
                         qPrintable(option + QLatin1Char('\n') + help.out));
            // Everything after the heading, or an empty string if the heading is missing, which
            // fails the checks below. The heading's own line break is used up as separator, so
            // status 0 is looked for without one and 1 and 2 with one.
            const QString statuses = help.out.section(QStringLiteral("\n退出状态：\n"), 1);
            for (const QString& status :
                 {QStringLiteral("  0  "), QStringLiteral("\n  1  "), QStringLiteral("\n  2  ")})
                QVERIFY2(statuses.contains(status), qPrintable(help.out));
        }
        // The help wins over a mistake beside it.
        QCOMPARE(run(program, {QStringLiteral("--bogus"), QStringLiteral("--help")}).status, 0);
    }

    // The whole output is compared, down to the final line break: "borvik-mkdb (Borvik) 1.0.0" and
    // nothing more. A new version number has to be entered here as well.
    void versionIsPrinted()
    {
        for (const QString& program : programs()) {
            const Run version = run(program, {QStringLiteral("--version")});
            QCOMPARE(version.status, 0);
            QCOMPARE(version.out, program + QStringLiteral(" (Borvik) 1.0.0\n"));
            QVERIFY2(version.err.isEmpty(), qPrintable(version.err));
        }
    }

    // A wrong argument is named on the first line of the standard error, after the program's name,
    // then the usage follows; status 2, nothing on the standard output, nothing done.
    void aWrongArgumentIsNamedThenTheUsage_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        for (const QString& program : programs())
            QTest::addRow("%s, an unknown option", qPrintable(program))
                << program << QStringList{QStringLiteral("--bogus")} << QStringLiteral("不认识的参数“--bogus”。");
        QTest::newRow("borvik, a folder missing") << QStringLiteral("borvik") << QStringList{QStringLiteral("--dir")}
                                                  << QStringLiteral("--dir 后面要写文件夹。");
        QTest::newRow("borvik, a word of its own")
            << QStringLiteral("borvik") << QStringList{QStringLiteral("here")} << QStringLiteral("多余的参数“here”。");
        // The arguments before --bogus must all be accepted for it to be the one named: Qt's own
        // -platform with its value, -reverse, and --dir in its form with an equals sign.
        QTest::newRow("borvik, after the window system's own")
            << QStringLiteral("borvik")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-reverse"),
                           QStringLiteral("--dir=/x"), QStringLiteral("--bogus")}
            << QStringLiteral("不认识的参数“--bogus”。");
        QTest::newRow("borvik-mkdb, two folders")
            << QStringLiteral("borvik-mkdb") << QStringList{QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b")}
            << QStringLiteral("多余的参数“/tmp/b”：文件夹只能给一个。");
        // The lower limit is part of the message: 0 is allowed for --records, while --keep further
        // down starts at 1.
        QTest::newRow("borvik-mkdb, not a number")
            << QStringLiteral("borvik-mkdb") << QStringList{QStringLiteral("--records"), QStringLiteral("many")}
            << QStringLiteral("--records 后面要写一个不小于 0 的整数，而不是“many”。");
        QTest::newRow("borvik-mkdb, sample and records")
            << QStringLiteral("borvik-mkdb")
            << QStringList{QStringLiteral("--sample"), QStringLiteral("--records"), QStringLiteral("5")}
            << QStringLiteral("--sample 和 --records 不能一起用。");
        QTest::newRow("borvik-mkdb, a flag with a value")
            << QStringLiteral("borvik-mkdb") << QStringList{QStringLiteral("--sample=yes")}
            << QStringLiteral("--sample 后面不带值。");
        // --list must be seen as the next option and not swallowed as the folder's name.
        QTest::newRow("borvik-backup, the next option for a folder")
            << QStringLiteral("borvik-backup") << QStringList{QStringLiteral("--dir"), QStringLiteral("--list")}
            << QStringLiteral("--dir 后面要写数据文件夹。");
        QTest::newRow("borvik-backup, keep nothing")
            << QStringLiteral("borvik-backup") << QStringList{QStringLiteral("--keep"), QStringLiteral("0")}
            << QStringLiteral("--keep 后面要写一个不小于 1 的整数，而不是“0”。");
        QTest::newRow("borvik-backup, list and restore")
            << QStringLiteral("borvik-backup")
            << QStringList{QStringLiteral("--list"), QStringLiteral("--restore"), QStringLiteral("x")}
            << QStringLiteral("--list 和 --restore 不能一起用。");
        // The two spellings, with a space and with an equals sign, count as the same option.
        QTest::newRow("borvik-backup, a folder twice")
            << QStringLiteral("borvik-backup")
            << QStringList{QStringLiteral("--dir"), QStringLiteral("/a"), QStringLiteral("--dir=/b")}
            << QStringLiteral("--dir 只能给一次。");
        // The pieces are joined into a single line before the comparison, so the space at the end
        // of a piece belongs to the message.
        QTest::newRow("borvik-import, an unknown code page")
            << QStringLiteral("borvik-import") << QStringList{QStringLiteral("--charset"), QStringLiteral("NO-SUCH")}
            << QStringLiteral(
                   "不认识代码页“NO-SUCH”。可以用的代码页有 CP936（即 GBK，简体中文，默认）、GB18030、GB2312、"
                   "BIG5、CP950（繁体中文）、BIG5-HKSCS、CP932（日文）、CP949（韩文）、CP1252（西欧），以及 "
                   "iconv -l 列出的其他名字。");
        QTest::newRow("borvik-import, a folder missing")
            << QStringLiteral("borvik-import") << QStringList{QStringLiteral("--to")}
            << QStringLiteral("--to 后面要写文件夹。");
        // --csv is complete here, so only the view's name is wrong. The message lists the accepted
        // names in order, and a new view changes this text.
        QTest::newRow("borvik-report, an unknown view")
            << QStringLiteral("borvik-report")
            << QStringList{QStringLiteral("--csv"), QStringLiteral("x.csv"), QStringLiteral("--view=late")}
            << QStringLiteral("不认识的页“late”：--view 后面要写 "
                              "overdue、loans、members、history、deleted、months、items、holds、notices。");
        QTest::newRow("borvik-report, a file missing")
            << QStringLiteral("borvik-report") << QStringList{QStringLiteral("--csv")}
            << QStringLiteral("--csv 后面要写文件。");
    }
    void aWrongArgumentIsNamedThenTheUsage()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        QTemporaryDir folder;
        QProcessEnvironment environment = withoutDisplay();
        // A program that made files in the home folder in spite of the mistake would leave them
        // here, where the last check finds them.
        environment.insert(QStringLiteral("HOME"), folder.path());
        const Run wrong = run(program, arguments, environment);
        QCOMPARE(wrong.status, 2);
        QVERIFY2(wrong.out.isEmpty(), qPrintable(wrong.out));
        // section() with 0, 0 gives the first line without its line break.
        QCOMPARE(wrong.err.section(QLatin1Char('\n'), 0, 0), program + QStringLiteral(": ") + said);
        // The rest must be an empty line and then the help, word for word. For "borvik: X", an
        // empty line and the help, the part from section 1 on starts with the second line break.
        // The help is fetched from the program, so its text is not repeated here.
        QCOMPARE(wrong.err.section(QLatin1Char('\n'), 1),
                 QStringLiteral("\n") + run(program, {QStringLiteral("--help")}, environment).out);
        // Hidden is needed to see names that begin with a dot, such as a settings folder.
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // A data folder that is not there is said to be missing, by every program that reads one,
    // and how it was chosen; status 1, nothing made.
    void aMissingDataFolderIsSaidToBeMissing_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments"); // %1: the folder
        QTest::addColumn<bool>("given");            // with --dir, else in BORVIK_DATA
        QTest::newRow("borvik") << QStringLiteral("borvik")
                                << QStringList{QStringLiteral("--dir"), QStringLiteral("%1")} << true;
        QTest::newRow("borvik-backup") << QStringLiteral("borvik-backup")
                                       << QStringList{QStringLiteral("--dir"), QStringLiteral("%1")} << true;
        QTest::newRow("borvik-backup --list")
            << QStringLiteral("borvik-backup")
            << QStringList{QStringLiteral("--list"), QStringLiteral("--dir"), QStringLiteral("%1")} << true;
        // The backup named here does not exist either; the missing data folder has to be the one
        // reported.
        QTest::newRow("borvik-backup --restore")
            << QStringLiteral("borvik-backup")
            << QStringList{QStringLiteral("--restore"), QStringLiteral("2026-12-22_093000")} << false;
        QTest::newRow("borvik-import") << QStringLiteral("borvik-import") << QStringList() << false;
        // The CSV would stand beside the data folder, in a parent that is missing too, so creating
        // any of it would show in the base folder.
        QTest::newRow("borvik-report --csv") << QStringLiteral("borvik-report")
                                             << QStringList{QStringLiteral("--csv"), QStringLiteral("%1.csv"),
                                                            QStringLiteral("--dir"), QStringLiteral("%1")}
                                             << true;
    }
    void aMissingDataFolderIsSaidToBeMissing()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(bool, given);
        QTemporaryDir base;
        // Two levels are missing, so making just the outer one would be noticed. The Chinese names
        // also have to come through the arguments, the environment and the message unharmed.
        const QString folder = base.filePath(QStringLiteral("俱乐部/数据"));
        // Changes each entry in place; for the empty list of borvik-import it does nothing.
        arguments.replaceInStrings(QStringLiteral("%1"), folder);
        QProcessEnvironment environment = withoutDisplay();
        if (!given)
            environment.insert(QString::fromLatin1(store::kDataFolderVariable), folder);
        if (program == QLatin1String("borvik")) {
            // The desk's box, written to the standard error.
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            // The desk has to end by itself: if it stayed open, run() would kill it after 60
            // seconds and report -1 instead of 1.
            environment.insert(QStringLiteral("BORVIK_TEST_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
        }
        const Run missing = run(program, arguments, environment);
        QCOMPARE(missing.status, 1);
        // arg() with three texts fills the places in one pass, so a percent sign inside the
        // folder's path is not taken for another place.
        const QString said =
            QStringLiteral("%1: 找不到数据文件夹“%2”（%3）。")
                .arg(program, folder,
                     given ? QStringLiteral("由 --dir 指定") : QStringLiteral("由环境变量 BORVIK_DATA 指定"));
        QVERIFY2(messageOf(missing).startsWith(said), qPrintable(missing.err));
        // Looks at the base folder and not at the data folder, so a parent made along the way is
        // found as well.
        QCOMPARE(QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // The desk at start-up names the command that makes the folder, as it can be run from where
    // the operator is: by the path the desk was started from, not on the PATH.
    void theDeskNamesTheCommandThatMakesTheFolder()
    {
        QTemporaryDir base;
        // The space makes the quotes around the folder in the printed command matter: without them
        // the shell would pass two arguments.
        const QString folder = base.filePath(QStringLiteral("新 文件夹"));
        QProcessEnvironment environment = withoutDisplay();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("BORVIK_TEST_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
        const Run missing = run(QStringLiteral("borvik"), {QStringLiteral("--dir"), folder}, environment);
        QCOMPARE(missing.status, 1);
        // The command must have a line to itself, indented by two spaces, with the full path of
        // borvik-mkdb.
        const QString command =
            QStringLiteral("\n  %1 \"%2\"\n").arg(programPath(QStringLiteral("borvik-mkdb")), folder);
        QVERIFY2(missing.err.contains(command), qPrintable(missing.err));

        // Pasted into a shell, it makes the folder and the files, and the desk then starts.
        QProcess shell;
        // Trimming takes off the indent and the line breaks. The shell then splits the line and
        // removes the quotes as it would for the operator.
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command.trimmed()});
        QVERIFY(shell.waitForFinished(60000));
        QCOMPARE(shell.exitCode(), 0);
        // The same arguments and environment that gave 1 before must give 0 now, so the only
        // difference is the folder just made.
        QCOMPARE(run(QStringLiteral("borvik"), {QStringLiteral("--dir"), folder}, environment).status, 0);
    }

    // What the disk reports reaches the operator in words: a sync that finds the disk full says
    // the disk is full, a failing disk that the disk failed, never the engine's English. Each
    // program that writes, on a disk whose syncs fail (the fault library preloaded).
    void aSyncThatFailsIsToldInWords_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments"); // %1: the data folder, with the desk's files
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("said");
        const QString full = QStringLiteral("磁盘已满");
        const QString failing = QStringLiteral("磁盘读写出错");
        QTest::newRow("a backup, disk full")
            << QStringLiteral("borvik-backup") << QStringList{QStringLiteral("--dir"), QStringLiteral("%1")}
            << QStringLiteral("ENOSPC") << full;
        QTest::newRow("a backup, disk failing")
            << QStringLiteral("borvik-backup") << QStringList{QStringLiteral("--dir"), QStringLiteral("%1")}
            << QStringLiteral("EIO") << failing;
        // The new folder lies inside the existing data folder, so it goes away with the temporary
        // one.
        QTest::newRow("new files, disk full") << QStringLiteral("borvik-mkdb") << QStringList{QStringLiteral("%1/新")}
                                              << QStringLiteral("ENOSPC") << full;
        QTest::newRow("new files, disk failing")
            << QStringLiteral("borvik-mkdb") << QStringList{QStringLiteral("%1/新")} << QStringLiteral("EIO")
            << failing;
        QTest::newRow("a CSV, disk full") << QStringLiteral("borvik-report")
                                          << QStringList{QStringLiteral("--dir"), QStringLiteral("%1"),
                                                         QStringLiteral("--csv"), QStringLiteral("%1/超时.csv")}
                                          << QStringLiteral("ENOSPC") << full;
    }
    void aSyncThatFailsIsToldInWords()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, fault);
        QFETCH(QString, said);
        QTemporaryDir folder;
        // The sample files are made without the fault, so the failure can only come from the
        // program under test.
        QCOMPARE(run(QStringLiteral("borvik-mkdb"), {folder.path(), QStringLiteral("--sample")}).status, 0);
        arguments.replaceInStrings(QStringLiteral("%1"), folder.path());
        QProcessEnvironment environment =
            faultEnvironment({{QStringLiteral("BORVIK_FAIL_CALLS"), QStringLiteral("filesync")},
                              {QStringLiteral("BORVIK_FAIL_AT"), QStringLiteral("1")},
                              {QStringLiteral("BORVIK_FAIL_ERRNO"), fault}});
        // faultEnvironment() supplies this environment in place of withoutDisplay(), so the
        // display variables are taken out again here.
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(variable));
        const Run failed = run(program, arguments, environment);
        QCOMPARE(failed.status, 1);
        const QString message = messageOf(failed);
        // The message must both start with the program's name and hold the words for this fault,
        // so a different failure with status 1 does not pass.
        QVERIFY2(message.startsWith(program + QStringLiteral(": ")) && message.contains(said), qPrintable(failed.err));
        // Words of the operator's language only: the folder, the file names and the programs aside.
        QString words = message;
        // Takes out what may be in Latin letters: anything between Chinese quotation marks, up to
        // the first closing one, and the programs' names. "borvik-backup: 磁盘已满" leaves ": 磁盘已满".
        words.remove(QRegularExpression(QStringLiteral("“[^”]*”|borvik[a-z-]*|Borvik")));
        // Two Latin letters in a row count as a foreign word; a single letter is let through.
        QVERIFY2(!words.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}"))), qPrintable(message));
    }

    // A window needs a display: with none the program says so in words, rather than Qt aborting.
    void aWindowWithoutADisplayIsRefusedInWords()
    {
        // The folder exists but is empty, so the missing display has to be reported ahead of any
        // complaint about the files.
        QTemporaryDir folder;
        // borvik-report is run without --csv here, the case in which it needs a window.
        for (const QString& program : {QStringLiteral("borvik"), QStringLiteral("borvik-report")}) {
            const Run window = run(program, {QStringLiteral("--dir"), folder.path()});
            // An abort inside Qt would end the program by a signal and show as -1, so 1 proves
            // that it left by its own exit.
            QCOMPARE(window.status, 1);
            QVERIFY2(messageOf(window).startsWith(program + QStringLiteral(": 没有可以打开窗口的图形界面")),
                     qPrintable(window.err));
        }
    }
};

BORVIK_TEST(CommandCheck)
#include "commandcheck.moc"
