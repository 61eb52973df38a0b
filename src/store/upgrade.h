// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tables.h"

#include <QString>

namespace store {

class Connection;

// What a current database file holds beside its table, as a list of steps in the order they
// came to the files (see upgrade.cpp). A file keeps the number of the last step it has in its
// header (PRAGMA user_version): a file made now gets every step, a file made before gets the
// steps it lacks once, at its first start.

// The schema version of a current file: the number of its last step.
int currentSchemaVersion();

// The statements that bring a file holding table from version to the current one (every step
// after version, then the new version), for a transaction of the caller's. From 0: what a new
// file gets right after its table (borvik-mkdb, borvik-import).
QString schemaSql(const TableDescriptor& table, int version = 0);

// The version the file holds.
int schemaVersion(Connection& connection);

// At a program's start: brings a file made before to the current version in one transaction of
// its own (the lock waited for as for any save), a file another program brought there meanwhile
// left as it is. A current file is only read, so a read-only one starts. A file that cannot be
// written, or a step that fails, leaves the file as it was and throws Error naming the file.
void upgradeFile(Connection& connection, const TableDescriptor& table);

} // namespace store
