// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

struct sqlite3;

namespace store {

// A database file this process still has open after another took its place at its path (a
// restored backup renamed over it), opened again for reading as it is: through the process's
// own descriptor of it (/proc/self/fd), taken as a file nothing changes, so that no lock is
// taken on it and no journal looked for (one beside the path belongs to the new file, and
// must never be played into this one). Null when there is no such descriptor (or no /proc).
// Close it with sqlite3_close.
sqlite3* openReplacedFile(quint64 device, quint64 inode);

} // namespace store
