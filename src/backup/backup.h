#pragma once

#include <QString>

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

} // namespace backup
