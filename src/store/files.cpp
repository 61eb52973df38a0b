// SPDX-License-Identifier: GPL-3.0-or-later

#include "files.h"

#include "error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

// Does small file-system steps, largely through direct system calls: it tells a database by its
// first bytes, moves a file to a free name, makes a chain of folders and syncs a folder's entries.
// placeWithoutReplacing() reports through errno, makeFolder() through a returned text and
// syncFolder() by throwing.
bool hasDatabaseHeader(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3\0", 16);
}

bool placeWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // These three mean that the kernel or the file system cannot do such a rename; another error,
    // such as EEXIST, is already the answer.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return true;
    }
    if (errno == EEXIST)
        return false;
    struct stat info {};
    // rename() would silently replace a file, so the name is looked up first; lstat() also finds a
    // dangling link.
    if (::lstat(target.constData(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(source.constData(), target.constData()) == 0;
}

QString makeFolder(const QString& folder, QStringList* made)
{
    // Absolute and clean, so that climbing from parent to parent ends at the root.
    const QString wanted = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    QStringList missing;
    QString at = wanted;
    while (!QFileInfo::exists(at)) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString& step : std::as_const(missing)) {
        // EEXIST is passed over, as another process may have made the folder meanwhile; a plain
        // file of that name is caught by isDir() below.
        if (::mkdir(QFile::encodeName(step).constData(), 0777) == 0) {
            if (made)
                *made << step;
        } else if (errno != EEXIST) {
            const int error = errno;
            const QString reason =
                step == wanted ? systemErrorText(error)
                               : QStringLiteral("不能生成文件夹%1（%2）").arg(quotedPath(step), systemErrorText(error));
            return QStringLiteral("文件夹%1不能生成：%2。").arg(quotedPath(wanted), reason);
        }
    }
    if (!QFileInfo(wanted).isDir())
        return QStringLiteral("文件夹%1不能生成：那里已经有一个同名的文件。").arg(quotedPath(wanted));
    return QString();
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw Error(Error::Kind::Engine,
                    QStringLiteral("不能打开文件夹%1：%2。").arg(quotedPath(folder), systemErrorText(errno)));
    const int rc = ::fsync(fd);
    // Kept before close(), which may change errno.
    const int error = errno;
    ::close(fd);
    if (rc != 0 && error != EINVAL && error != ENOTSUP)
        throw Error(error == ENOSPC || error == EDQUOT ? Error::Kind::Full : Error::Kind::Engine,
                    QStringLiteral("不能写入文件夹%1：%2。").arg(quotedPath(folder), systemErrorText(error)));
}

} // namespace store
