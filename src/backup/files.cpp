// SPDX-License-Identifier: GPL-3.0-or-later

#include "files.h"

#include "store/files.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace backup::files {

// Moves and creates folders so that a name already in use is never taken over, and reports
// failures through errno or a stored text. A WorkFolder owns its directory from construction, and
// its destructor deletes the contents unless keep() was called.
bool renameWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Just these two codes lead to the fallback; others, such as EEXIST for a taken name, go to
    // the caller in errno.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: claim the name with an empty folder (which fails when it is
    // taken), then move onto it; rename replaces an empty folder.
    if (::mkdir(target.constData(), 0700) != 0)
        return false;
    if (::rename(source.constData(), target.constData()) == 0)
        return true;
    // The cleanup may overwrite errno, which callers read to tell a taken name from a real
    // failure.
    const int failed = errno;
    ::rmdir(target.constData());
    errno = failed;
    return false;
}

WorkFolder::WorkFolder(const QString& parent, const QString& prefix)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = prefix;
        // sizeof counts the terminating null, so 63 - 1 = 62 and bounded() gives 0 to 61.
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
        const QString path = QDir(parent).absoluteFilePath(name);
        if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0) {
            m_path = path;
            return;
        }
        if (errno != EEXIST)
            break;
    }
    m_error = store::systemErrorText(errno);
}

WorkFolder::~WorkFolder()
{
    // QDir takes an empty path as the current directory, so a failed construction must not reach
    // the removal.
    if (!m_path.isEmpty() && !m_keep)
        QDir(m_path).removeRecursively();
}

QString WorkFolder::filePath(const QString& name) const
{
    return QDir(m_path).filePath(name);
}

} // namespace backup::files
