// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Backups of the desk's two database files: consistent copies made while the desk runs, each
// checked as the desk checks its files at start, in folders of their own that are never
// overwritten. Failures throw store::Error with a description for the operator (Chinese).
namespace backup {

// The folder backups go to by default: 备份 inside the data folder.
QString defaultBackupFolder(const QString& dataFolder);

// Copies both database files of dataFolder into a new folder backupFolder/YYYY-MM-DD_HHMMSS
// (a suffix when the name is taken), checks each copy and returns the folder made.
// Failures throw store::Error with a description for the operator (Chinese).
QString makeBackup(const QString& dataFolder, const QString& backupFolder);

// Checks both files of a backup folder: each is there, passes the engine's integrity check and
// holds its table with the columns the desk requires. Throws store::Error naming the file.
void checkBackup(const QString& folder);

// One folder of the backup folder whose name is one a backup gets (YYYY-MM-DD_HHMMSS, or with
// a suffix -N), as the checks find it.
struct BackupEntry {
    QString path;
    QDateTime madeAt; // from the name
    int suffix = 1;   // 1 for a name without a suffix
    bool good = false;
    QString problem; // why it is not good (for the operator)
    qint64 cdRecords = -1;
    qint64 bookRecords = -1;
};

// Every backup in backupFolder, oldest first, each checked; none when the folder is not there.
// A folder that cannot be read throws store::Error.
QList<BackupEntry> listBackups(const QString& backupFolder);

// Removes the oldest of the folders this program made in backupFolder beyond keep (at least 1),
// never the folder newest (the one just made), and returns the folders removed. A folder counts
// as made here when its name is one a backup gets and it holds the two database files as plain
// files and nothing else; any other folder is left alone and not counted.
QStringList removeOldBackups(const QString& backupFolder, int keep, const QString& newest);

struct RestoreResult {
    // Where the files were saved before they were replaced; empty when there was none to save.
    QString savedAs;
    // True when the saved copy is a checked backup (restoring it undoes the restore); false when
    // a current file was missing or failed its check, and the files were saved byte for byte.
    bool savedAsBackup = false;
    QString notABackupBecause;
};

// The three folders of a restore, by name: three paths in a row would restore the wrong way
// round at a swap.
struct Restore {
    QString backup;     // the backup whose two files are put in place
    QString dataFolder; // whose two files they replace
    QString saveInto;   // the folder of backups where the current files are saved first
};

// Puts the two files of the backup in place of those of the data folder. Checks both copies
// first; refuses, changing nothing, when one fails its check or a current file is held by
// another program's transaction. Saves the current files into saveInto first, then replaces
// each file by a rename of a checked copy written beside it.
RestoreResult restoreBackup(const Restore& restore);

} // namespace backup
