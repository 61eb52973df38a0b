// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What every benchmark row shares: the cached database files of each size, work copies that a
// row may change, the raw SQLite side, and a message-box service that answers like an operator.

#include "platform/messageboxes.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace bench {

// The folder that holds one folder per size ("0", "10000", ...), each with both database files
// as borvik-mkdb made them and a file "made-on" holding the day they were made (YYYY-MM-DD).
QString dataDirectory();
// The sizes whose files are there, in rising order (0 is the empty pair).
std::vector<int> availableSizes();

// The state a pair of files is in when a row starts.
enum class FileState {
    Fresh,   // as borvik-mkdb made them: no flag written yet (a first start)
    Swept,   // as a start-up left them: every flag what the sweep writes (most mornings)
    Morning, // swept, then a day on: 1% of the lent records have a flag to change
};

struct SizeFiles {
    int records = 0;
    QString pristineDirectory; // never written
    QString workDirectory;     // a copy that rows may change
    QString pristineCd() const;
    QString pristineBook() const;
    QString workCd() const;
    QString workBook() const;
    // The pristine pair without the indexes of the sweep (as files made before them are), made
    // once beside it: raw SQLite's side reads these, so that its figure is not slowed by them.
    QString indexFreeDirectory() const;
    QString indexFreeCd() const;
    QString indexFreeBook() const;
    // The pristine pair without the history (its triggers and tables dropped, as in a file made
    // before there was one), made once beside it: the rows that weigh what the history costs
    // read these.
    QString historyFreeDirectory() const;
    // The pristine pair with as many closed loans in its history as the size has records, half in
    // each file, lent over the ten years before the day the files were made; made once beside it.
    QString longHistoryDirectory() const;
    // The day the files were made: loans count their dates from it, so the sweep runs with it
    // as today and finds the same loans overdue whatever day the benchmark runs.
    QDate madeOn;
    QDateTime today() const { return QDateTime(madeOn, QTime(0, 0)); }
};

SizeFiles filesFor(int records);

// Copies the pristine pair (or the index-free one) in the state asked over the work pair and
// makes the copies durable, so the row timed next does not pay for writing the copy back. The
// swept and the morning pairs are made from the pristine one once, beside it.
void restoreWorkFiles(const SizeFiles& files, FileState state = FileState::Fresh, bool indexFree = false);
// Copies the pair of a folder (historyFreeDirectory(), say) over the work pair, as above.
void restoreWorkFilesFrom(const SizeFiles& files, const QString& directory);
// Drops the work pair's pages from the system's cache: the next row reads them from the disk.
void dropWorkFilesFromCache(const SizeFiles& files);
// The raw side of the sweep: one UPDATE per table, on the files of a folder.
void rawSweep(const SizeFiles& files, const QString& directory);

// Resident set size of this process, in bytes.
qint64 residentBytes();

// A raw SQLite connection for the side-by-side figures: no Borvik code in between.
class RawDatabase {
public:
    explicit RawDatabase(const QString& path);
    ~RawDatabase();
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    sqlite3* handle() const { return m_db; }
    // A statement prepared once for the connection's life; reset before it is handed out.
    sqlite3_stmt* statement(const std::string& sql);
    void execute(const std::string& sql);
    // The first column of the first row as text (empty when there is no row).
    std::string scalarText(const std::string& sql);

private:
    sqlite3* m_db = nullptr;
    std::vector<std::pair<std::string, sqlite3_stmt*>> m_statements;
};

void bindText(sqlite3_stmt* statement, int index, const std::string& text);
// Steps a statement to its end, touching every column of every row as text; returns the rows.
int stepAll(sqlite3_stmt* statement);

// Says Yes to every question and OK to every note; keeps the texts so a row can check that
// nothing unexpected was reported.
class OperatorBoxes : public platform::MessageBoxes {
public:
    platform::Answer show(const QString& text, platform::Buttons buttons, platform::Icon icon,
                          const QString& title) override;
    QStringList shown;
};

// A number and a name of the middle of a table, for the rows that look one item up.
struct Probe {
    std::string number;    // of a record that is not lent
    std::string latinName; // a name with Latin letters, as stored
    QString typedName;     // the same name in another letter case, as an operator may type it
};
Probe probeFor(const QString& path, const QString& table, const QString& numberColumn, const QString& nameColumn,
               const QString& latinStart);

} // namespace bench
