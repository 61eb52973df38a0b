#include "files.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace backup::files {

void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool renameWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: claim the name with an empty folder (which fails when it is
    // taken), then move onto it; rename replaces an empty folder.
    if (::mkdir(target.constData(), 0700) != 0)
        return false;
    if (::rename(source.constData(), target.constData()) == 0)
        return true;
    const int failed = errno;
    ::rmdir(target.constData());
    errno = failed;
    return false;
}

} // namespace backup::files
