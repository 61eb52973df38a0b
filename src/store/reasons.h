// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class QFileDevice;

// Why something failed, in the operator's words: what the system (errno) and the engine (its
// result codes) report, put in Chinese. Every program of the desk names a reason through these,
// so that one fault reads the same wherever it is met.
namespace store {

// Why a call of the system failed (its errno): the common reasons in words, any other by its
// symbolic name (系统错误 EBADF).
QString systemErrorText(int error);

// What an engine result code says (an extended code says more than its primary one); the errno
// behind an I/O or open failure (sqlite3_system_errno), when there is one, says what the disk did:
// a sync that found the disk full is told as 磁盘已满, not as a read or write fault.
QString engineErrorText(int code, int systemError = 0);

// Why an operation on a Qt file failed: the errno it left, read at once (call it straight after the
// failed call), else what the file's error() says.
QString fileErrorText(const QFileDevice& file);

// The folder or file named for the operator, in Chinese quotation marks, with the platform's
// separators: “/club/光盘借用管理.mdb”.
QString quotedPath(const QString& path);

} // namespace store
