// SPDX-License-Identifier: GPL-3.0-or-later

#include "replacedfile.h"

#include <QByteArray>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

// A file read through a descriptor of its own, never written, never locked: the engine's
// system layer opens names with O_NOFOLLOW, which refuses the entries of /proc/self/fd.
struct DescriptorFile {
    // Must stay the first member: the engine passes sqlite3_file pointers, and the functions below
    // cast them to DescriptorFile.
    sqlite3_file base;
    int fd;
};

int descriptorClose(sqlite3_file* file)
{
    ::close(reinterpret_cast<DescriptorFile*>(file)->fd);
    return SQLITE_OK;
}

// Loops because pread may return less than was asked. For 4096 bytes at offset 8192 of a file of
// 8292 bytes, the first call gives 100 and the next 0; the remaining 3996 are zeroed and the short
// read is reported, which the engine tells apart from a real read error.
int descriptorRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    auto* bytes = static_cast<char*>(buffer);
    int done = 0;
    while (done < amount) {
        const ssize_t got = ::pread(reinterpret_cast<DescriptorFile*>(file)->fd, bytes + done, size_t(amount - done),
                                    off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return SQLITE_IOERR_READ;
        if (got == 0)
            break;
        done += int(got);
    }
    if (done < amount) {
        // The engine expects the rest zeroed.
        std::memset(bytes + done, 0, size_t(amount - done));
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}

int descriptorRefuse(sqlite3_file*, const void*, int, sqlite3_int64)
{
    return SQLITE_READONLY;
}

int descriptorTruncate(sqlite3_file*, sqlite3_int64)
{
    return SQLITE_READONLY;
}

int descriptorSync(sqlite3_file*, int)
{
    return SQLITE_OK;
}

int descriptorSize(sqlite3_file* file, sqlite3_int64* size)
{
    struct stat status {};
    if (::fstat(reinterpret_cast<DescriptorFile*>(file)->fd, &status) != 0)
        return SQLITE_IOERR_FSTAT;
    *size = status.st_size;
    return SQLITE_OK;
}

// Serves as both xLock and xUnlock, which have the same signature; success is reported with no
// lock taken.
int descriptorLock(sqlite3_file*, int)
{
    return SQLITE_OK;
}

int descriptorReserved(sqlite3_file*, int* reserved)
{
    *reserved = 0;
    return SQLITE_OK;
}

int descriptorControl(sqlite3_file*, int, void*)
{
    // Tells the engine that the request is not handled here, so it falls back on its own
    // behaviour.
    return SQLITE_NOTFOUND;
}

int descriptorSectorSize(sqlite3_file*)
{
    return 4096;
}

int descriptorCharacteristics(sqlite3_file*)
{
    // Promises the engine that the content cannot change while it is open.
    return SQLITE_IOCAP_IMMUTABLE;
}

// Version 1 ends at the device characteristics, so the shared memory and mapping methods after
// them are not called and may be null.
const sqlite3_io_methods kDescriptorMethods = {
    1,
    descriptorClose,
    descriptorRead,
    descriptorRefuse,
    descriptorTruncate,
    descriptorSync,
    descriptorSize,
    descriptorLock,
    descriptorLock,
    descriptorReserved,
    descriptorControl,
    descriptorSectorSize,
    descriptorCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Opens the main database only (a file nothing changes has no journal), read-only.
int descriptorOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    // The engine calls xClose after a failed open only if pMethods is set. Null until the
    // descriptor is stored, it keeps descriptorClose from closing an unset number.
    file->pMethods = nullptr;
    // The engine passes a null name for temporary files.
    if (!name || !(flags & SQLITE_OPEN_MAIN_DB))
        return SQLITE_CANTOPEN;
    // Following the /proc entry opens the same inode anew, although its old name is gone. The new
    // descriptor belongs to this connection, and closing it leaves the process's first one open.
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return SQLITE_CANTOPEN;
    auto* opened = reinterpret_cast<DescriptorFile*>(file);
    opened->fd = fd;
    file->pMethods = &kDescriptorMethods;
    if (outFlags)
        *outFlags = SQLITE_OPEN_READONLY;
    return SQLITE_OK;
}

int descriptorDelete(sqlite3_vfs*, const char*, int)
{
    return SQLITE_OK;
}

// Answers that no file exists, so a search for a journal beside the name finds none.
int descriptorAccess(sqlite3_vfs*, const char*, int, int* result)
{
    *result = 0;
    return SQLITE_OK;
}

// Copies the name untouched: resolving the /proc link would give the old path, where another file
// now is. The terminator must fit too, so a size of 512 takes at most 511 bytes.
int descriptorFullName(sqlite3_vfs*, const char* name, int size, char* out)
{
    const size_t length = std::strlen(name);
    if (length >= size_t(size))
        return SQLITE_CANTOPEN;
    std::memcpy(out, name, length + 1);
    return SQLITE_OK;
}

const char* descriptorVfs()
{
    static const char* const name = [] {
        // Static because the engine keeps the pointer after registration. Starting from the
        // default system layer keeps its time, sleep and randomness functions.
        static sqlite3_vfs vfs = *sqlite3_vfs_find(nullptr);
        vfs.iVersion = 1;
        // The engine allocates this many bytes for each open file, so it must cover the descriptor
        // as well as the base.
        vfs.szOsFile = int(sizeof(DescriptorFile));
        vfs.pNext = nullptr;
        vfs.zName = "borvik-replaced-file";
        vfs.xOpen = descriptorOpen;
        vfs.xDelete = descriptorDelete;
        vfs.xAccess = descriptorAccess;
        vfs.xFullPathname = descriptorFullName;
        // The 0 leaves the default layer in place for all other connections. A failed registration
        // is remembered as null.
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? vfs.zName : nullptr;
    }();
    return name;
}

// The entry of /proc/self/fd that is the file; empty when there is none. Its target names no
// file any more, so a listing of files would leave it out: the entries are read as they are.
QByteArray descriptorOf(quint64 device, quint64 inode)
{
    QByteArray found;
    DIR* descriptors = ::opendir("/proc/self/fd");
    if (!descriptors)
        return found;
    while (const dirent* entry = ::readdir(descriptors)) {
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray path = QByteArrayLiteral("/proc/self/fd/") + entry->d_name;
        struct stat file {};
        // stat follows the entry to the open file itself; device and inode together identify it,
        // as an inode number alone may recur on another device.
        if (::stat(path.constData(), &file) == 0 && quint64(file.st_dev) == device && quint64(file.st_ino) == inode) {
            found = path;
            break;
        }
    }
    ::closedir(descriptors);
    return found;
}

} // namespace

sqlite3* openReplacedFile(quint64 device, quint64 inode)
{
    if (inode == 0 || !descriptorVfs())
        return nullptr;
    const QByteArray path = descriptorOf(device, inode);
    if (path.isEmpty())
        return nullptr;
    sqlite3* db = nullptr;
    const QByteArray uri = QByteArrayLiteral("file:") + path + QByteArrayLiteral("?immutable=1");
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                        descriptorVfs()) != SQLITE_OK) {
        // A failed open usually still leaves a handle that must be released; closing null does
        // nothing.
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

} // namespace store
