// SPDX-License-Identifier: GPL-3.0-or-later
// Lending one item and taking it back, through the real dialogs (offscreen, the operator's
// answers scripted), against two indexed UPDATEs by number, and the same dialogs on the same files
// without the history (what the history costs a save).

#include "benchfiles.h"
#include "book/book_in.h"
#include "book/book_out.h"
#include "cd/cd_in.h"
#include "cd/cd_out.h"
#include "rows.h"
#include "store/datacontrol.h"
#include "store/paths.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>

namespace bench {

namespace {

// Times one lend followed by one return of the same item, so that each pass leaves the record free
// for the next. A Desk restores the work files and points the program's data folder and message
// boxes at its own; the dialogs are then created on its hand-off and list, so it must outlive
// them. type() fills their boxes by object name while the clock is paused, and press() clicks
// while it runs. raw() does the same work with two prepared UPDATEs and no Desk. The short
// wrappers fix the flags, and registerLendReturn enters them for each size.
void type(QWidget* dialog, const char* box, const QString& text)
{
    auto* edit = dialog->findChild<QLineEdit*>(QLatin1String(box));
    if (!edit)
        throw std::runtime_error(QStringLiteral("no box %1").arg(QLatin1String(box)).toStdString());
    edit->setText(text);
}

// A button name the dialog does not have throws instead of timing nothing. click() emits its
// signal before it returns, so slots called directly run inside the timed part.
void press(QWidget* dialog, const char* button)
{
    auto* control = dialog->findChild<QAbstractButton*>(QLatin1String(button));
    if (!control)
        throw std::runtime_error(QStringLiteral("no button %1").arg(QLatin1String(button)).toStdString());
    control->click();
}

// The dialogs of one kind, their main-window list and the operator's answers.
struct Desk {
    // The order matters: the files are replaced before anything here opens them, and the data
    // folder and message boxes are set before the list is loaded.
    Desk(const SizeFiles& files, const QString& listPath, const store::TableDescriptor& table, bool history)
        : handOff(&window)
    {
        if (history)
            restoreWorkFiles(files);
        else
            restoreWorkFilesFrom(files, files.historyFreeDirectory());
        store::setDataDirectory(files.workDirectory);
        platform::setMessageBoxes(&boxes);
        list.setDatabaseName(listPath);
        list.setRecordSource(store::Query::wholeTable(table));
        list.refresh();
    }
    // The program holds a pointer to boxes, a member of this object, so it is taken back here,
    // before the members are destroyed.
    ~Desk()
    {
        platform::setMessageBoxes(nullptr);
        store::setDataDirectory(QString());
    }

    // Only the two confirmation questions may have been asked since the last check.
    void expectQuestions(const QStringList& questions)
    {
        // Order and number count as well, so a question that was not asked also throws. Clearing
        // afterwards makes each check cover one pass only.
        if (boxes.shown != questions)
            throw std::runtime_error(
                (QStringLiteral("unexpected message: ") + boxes.shown.join(QLatin1String(" / "))).toStdString());
        boxes.shown.clear();
    }

    // Declared before handOff, which is given its address during construction.
    QWidget window;
    platform::HandOff handOff;
    OperatorBoxes boxes;
    store::DataControl list{QStringLiteral("list")};
};

void cdDialogs(benchmark::State& state, int records, bool history)
{
    guarded(state, [&] {
        const SizeFiles files = filesFor(records);
        Desk desk(files, files.workCd(), store::cdTable(), history);
        // Probed after the Desk has restored the files, so the number belongs to a record that is
        // free in the copy the dialogs use.
        const QString number = QString::fromStdString(
            probeFor(files.workCd(), store::cdTable().name, store::kCdNumber, store::kCdName, QStringLiteral("J"))
                .number);
        // Created after the Desk and so destroyed before it, while the hand-off and list they were
        // given still exist.
        std::unique_ptr<cd_out> lend(new cd_out(&desk.handOff, &desk.list));
        std::unique_ptr<cd_in> giveBack(new cd_in(&desk.handOff, &desk.list));
        giveBack->findChild<QAbstractButton*>(QStringLiteral("Option1"))->click();
        for (auto _ : state) {
            // What the operator types is not the dialogs' work.
            state.PauseTiming();
            type(lend.get(), "Text1", number);
            type(lend.get(), "Text2", QStringLiteral("王小明"));
            type(lend.get(), "Text3", QStringLiteral("M1001"));
            type(lend.get(), "Text4", QStringLiteral("138 0013 4521"));
            type(lend.get(), "Text5", QStringLiteral("7"));
            state.ResumeTiming();
            press(lend.get(), "Command2");
            state.PauseTiming();
            type(giveBack.get(), "Text1", number);
            state.ResumeTiming();
            press(giveBack.get(), "Command2");
            state.PauseTiming();
            // Both steps ask for a CD, lending first; any other message, such as an error, ends
            // the run.
            desk.expectQuestions({QStringLiteral("真的要借出吗？"), QStringLiteral("现在归还吗？")});
            state.ResumeTiming();
        }
    });
}

void bookDialogs(benchmark::State& state, int records, bool history)
{
    guarded(state, [&] {
        const SizeFiles files = filesFor(records);
        Desk desk(files, files.workBook(), store::bookTable(), history);
        const QString number =
            QString::fromStdString(probeFor(files.workBook(), store::bookTable().name, store::kBookNumber,
                                            store::kBookName, QStringLiteral("T"))
                                       .number);
        std::unique_ptr<book_out> lend(new book_out(&desk.handOff, &desk.list));
        std::unique_ptr<book_in> giveBack(new book_in(&desk.handOff, &desk.list));
        lend->data1().setDatabaseName(files.workBook());
        giveBack->data1().setDatabaseName(files.workBook());
        giveBack->findChild<QAbstractButton*>(QStringLiteral("Option1"))->click();
        // Filled once and left as it is for all passes, unlike the CD dialog's Text5, which is
        // typed again in each.
        type(lend.get(), "Text6", QStringLiteral("7"));
        for (auto _ : state) {
            state.PauseTiming();
            type(lend.get(), "Text1", number);
            // Here Text2 takes the member number and Text3 the name, the other way round from the
            // CD dialog.
            type(lend.get(), "Text2", QStringLiteral("M1001"));
            type(lend.get(), "Text3", QStringLiteral("王小明"));
            type(lend.get(), "Text4", QStringLiteral("138 0013 4521"));
            state.ResumeTiming();
            press(lend.get(), "Command1");
            state.PauseTiming();
            type(giveBack.get(), "Text1", number);
            state.ResumeTiming();
            press(giveBack.get(), "Command1");
            state.PauseTiming();
            // Only the return asks for a book, so a question while lending would fail this check.
            desk.expectQuestions({QStringLiteral("现在归还吗？")});
            state.ResumeTiming();
        }
    });
}

// The limit: the same columns written by number, then cleared, one statement each.
void raw(benchmark::State& state, int records, bool cds)
{
    guarded(state, [&] {
        const SizeFiles files = filesFor(records);
        // On files without the sweep's indexes, as every raw figure is taken.
        restoreWorkFiles(files, FileState::Fresh, true);
        const QString path = cds ? files.workCd() : files.workBook();
        const store::TableDescriptor& table = cds ? store::cdTable() : store::bookTable();
        // The start letter affects only the probe's names, which are not used here, so one letter
        // serves both tables.
        const std::string number =
            probeFor(path, table.name, table.columns[0], table.columns[1], QStringLiteral("J")).number;
        RawDatabase db(path);
        // Numbers are looked up letter case aside, through the number index that folds A to Z.
        const QString where = QStringLiteral(" WHERE %1 = ?1 COLLATE NOCASE").arg(store::quoted(table.columns[0]));
        const std::string lend =
            (QStringLiteral("UPDATE %1 SET \"借用人会员号\" = ?2, \"借用人姓名\" = ?3, \"借用人联系方式\" = ?4, "
                            "\"借用日期\" = ?5, \"归还日期\" = ?6")
                 .arg(store::quoted(table.name)) +
             where)
                .toStdString();
        // Clears the overdue flag besides the five columns that lending writes, so the record is
        // as free as before.
        const std::string giveBack =
            (QStringLiteral("UPDATE %1 SET \"借用人会员号\" = NULL, \"借用人姓名\" = NULL, \"借用日期\" = NULL, "
                            "\"借用人联系方式\" = NULL, \"归还日期\" = NULL, \"是否超时\" = NULL")
                 .arg(store::quoted(table.name)) +
             where)
                .toStdString();
        // Lent at midnight of the day the files were made and due seven days later, the same 7
        // that is typed into the dialogs.
        const std::string lentOn = files.today().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
        const std::string dueOn =
            files.today().addDays(7).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
        // No transaction is opened, so each UPDATE commits on its own and a pass pays for two
        // commits. The SQL is compiled in the first pass and reused after it.
        for (auto _ : state) {
            sqlite3_stmt* out = db.statement(lend);
            bindText(out, 1, number);
            bindText(out, 2, "M1001");
            bindText(out, 3, "王小明");
            bindText(out, 4, "138 0013 4521");
            bindText(out, 5, lentOn);
            bindText(out, 6, dueOn);
            // Exactly one changed record is required: 0 would mean the number was not found, and
            // more would mean it is not unique.
            if (sqlite3_step(out) != SQLITE_DONE || sqlite3_changes(db.handle()) != 1)
                throw std::runtime_error("lend failed");
            sqlite3_reset(out);
            sqlite3_stmt* in = db.statement(giveBack);
            bindText(in, 1, number);
            if (sqlite3_step(in) != SQLITE_DONE)
                throw std::runtime_error("return failed");
            sqlite3_reset(in);
        }
    });
}

// The wrappers leave the record count as the one extra argument to pass at registration.
void cdOurs(benchmark::State& state, int records)
{
    cdDialogs(state, records, true);
}

void cdWithoutHistory(benchmark::State& state, int records)
{
    cdDialogs(state, records, false);
}

void bookOurs(benchmark::State& state, int records)
{
    bookDialogs(state, records, true);
}

void bookWithoutHistory(benchmark::State& state, int records)
{
    bookDialogs(state, records, false);
}

void cdRaw(benchmark::State& state, int records)
{
    raw(state, records, true);
}

void bookRaw(benchmark::State& state, int records)
{
    raw(state, records, false);
}

} // namespace

// Rows of one kind and size differ only in the middle part of the name, "ours", "raw" or
// "nohistory", so their figures can be set side by side. An empty list of sizes registers nothing.
void registerLendReturn(const std::vector<int>& sizes)
{
    for (int records : sizes) {
        timed(benchmark::RegisterBenchmark(benchName("cd-lend-return", "ours", records).c_str(), cdOurs, records),
              records);
        timed(benchmark::RegisterBenchmark(benchName("cd-lend-return", "raw", records).c_str(), cdRaw, records),
              records);
        timed(benchmark::RegisterBenchmark(benchName("book-lend-return", "ours", records).c_str(), bookOurs, records),
              records);
        timed(benchmark::RegisterBenchmark(benchName("book-lend-return", "raw", records).c_str(), bookRaw, records),
              records);
        timed(benchmark::RegisterBenchmark(benchName("cd-lend-return", "nohistory", records).c_str(), cdWithoutHistory,
                                           records),
              records);
        timed(benchmark::RegisterBenchmark(benchName("book-lend-return", "nohistory", records).c_str(),
                                           bookWithoutHistory, records),
              records);
    }
}

} // namespace bench
