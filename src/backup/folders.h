// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/reasons.h"

#include <QDateTime>
#include <QString>
#include <memory>

namespace backup::files {
class WorkFolder;
}

// The names of backup folders, and how a finished folder gets one.
namespace backup {

// The name of a backup made at madeAt: YYYY-MM-DD_HHMMSS.
QString backupName(const QDateTime& madeAt);
// Reads a backup's name (YYYY-MM-DD_HHMMSS, or with a suffix -N from 2 up); false for any other.
bool readBackupName(const QString& name, QDateTime* madeAt, int* suffix);

// A new folder in backupFolder (made when missing) to write a backup in, under a hidden name
// that no backup has; throws store::Error when it cannot be made.
std::unique_ptr<files::WorkFolder> startFolder(const QString& backupFolder);
// Makes the finished folder durable and moves it into backupFolder as name, or name-2, name-3, …
// when that is taken, never replacing anything; returns the folder's path.
QString finishFolder(files::WorkFolder& work, const QString& backupFolder, const QString& name);

using store::quotedPath;

} // namespace backup
