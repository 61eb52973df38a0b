// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cerrno>
#include <string>

// The faults of the system that support/filefaults.cpp causes, for a test program it is linked
// into: the chosen calls of the process itself fail while they are armed.
namespace filefaults {

enum Kind : unsigned {
    Write = 1,      // write(), pwrite(), writev(), ftruncate() into a file
    FileSync = 2,   // fsync() or fdatasync() of a file
    FolderSync = 4, // the same of a folder
    Rename = 8,     // rename() and link() onto a path
    Unlink = 16,    // unlink() and rmdir()
    MakeFolder = 32,
};
const char* kindName(Kind kind);

// From now on the failAt-th call of the kinds given on a path that the pattern matches (as the
// shell matches a path; empty: any) fails with error, and with once only that one, else every
// such call from then on.
void arm(unsigned kinds, const std::string& pattern, long failAt, bool once, int error = EIO);
void disarm();
// How many calls the plan armed last has chosen so far (failed or not).
long chosen();

} // namespace filefaults
