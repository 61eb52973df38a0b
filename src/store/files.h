// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "reasons.h"

#include <QString>
#include <QStringList>

// The file steps the companion programs take beside the engine's own reading and writing: what a
// backup, a restore and an import rely on to tell a database file and to survive a power cut.
namespace store {

// True when the file begins as every SQLite database does. The engine is not asked: it would play
// a journal it finds beside the file into it.
bool hasDatabaseHeader(const QString& path);

// Gives the file at from the name to, never replacing what is there: false, with errno set, when
// it cannot (EEXIST when the name is taken). A file system without such a rename gets a second
// name (a hard link) and loses the first; one without either, a rename when nothing is there.
bool placeWithoutReplacing(const QString& from, const QString& to);

// Makes the folder and every folder above it that is missing, as `mkdir -p` does. Empty when the
// folder is there (made or not); else why it cannot be made, naming the folder and the system's
// reason: 文件夹“/a/b”不能生成：没有权限。 made, when given, gets the folders it made, the
// outermost first.
QString makeFolder(const QString& folder, QStringList* made = nullptr);

// Makes the entries of folder (files made, renamed or removed in it) last across a power cut.
// Throws Error naming the folder when the system cannot; a file system that cannot sync a folder
// at all (some network shares) keeps what it keeps.
void syncFolder(const QString& folder);

} // namespace store
