#pragma once

#include <QString>

// File-system steps that a backup and a restore rely on to survive a crash.
namespace backup::files {

// Makes the entries of folder (files made, renamed or removed in it) durable.
void syncFolder(const QString& folder);

// Renames the folder from to to, never replacing anything already at to. False (errno set) when
// it could not; EEXIST or ENOTEMPTY when to is taken.
bool renameWithoutReplacing(const QString& from, const QString& to);

} // namespace backup::files
