// SPDX-License-Identifier: GPL-3.0-or-later
// Causes faults of the system for real. Preloaded into the companion programs (borvik-import,
// borvik-backup, borvik-mkdb) by the tests, it is set by these variables:
// - BORVIK_KILL_AT=N ends the process with SIGKILL just before its Nth call that changes a file
//   or a folder or makes a change last, so that an import can be cut short at each such moment
//   in turn. With 0 (or unset) it only counts, and writes the count into the file named by
//   BORVIK_KILL_COUNT when the process exits.
// - BORVIK_CRASH_AT_ROW=N crashes mdbtools' library (SIGSEGV) as it reads the Nth row of a table,
//   as a damaged page can make it do.
// - BORVIK_FAIL_FOLDER_SYNC=1 makes every fsync() of a folder fail with EIO, as a failing disk
//   does: what was renamed in it may not last. BORVIK_FAIL_FILE_SYNC=1 does the same to every
//   sync of a file.
// - BORVIK_FAIL_AT=N makes the Nth of the chosen calls fail, and with BORVIK_FAIL_ONCE=1 only that
//   one, else every chosen call from then on, as a disk that dies does. The calls chosen are those
//   of the kinds in BORVIK_FAIL_CALLS (a list of write, filesync, foldersync, rename, unlink,
//   mkdir; all of them when unset) on paths that BORVIK_FAIL_PATH matches (a shell pattern, in
//   which * and ? match no /; any path when unset); writes count only into files. A file made
//   without a name (O_TMPFILE) goes by its folder: "FOLDER/#INODE (deleted)". They fail with BORVIK_FAIL_ERRNO (EIO or
//   ENOSPC; EIO when unset). BORVIK_FAIL_COUNT names a file that gets the number of chosen calls at the exit.
// - BORVIK_CHANGE_FILE=PATH appends a byte to that file, as another program writing into it would,
//   just before the first call that renames, removes, makes or syncs a path that begins with
//   BORVIK_CHANGE_BEFORE.
//
// Linked into a test program instead (the desk's own saves), the same faults are set from the
// test with filefaults::arm() and taken away with filefaults::disarm().

#include "filefaults.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

std::atomic<long> calls{0};
std::atomic<long> chosenCalls{0};

long numberFrom(const char* variable)
{
    const char* value = std::getenv(variable);
    return value ? std::atol(value) : 0L;
}

long killAt()
{
    static const long at = numberFrom("BORVIK_KILL_AT");
    return at;
}

void step()
{
    if (++calls == killAt())
        ::kill(::getpid(), SIGKILL);
}

long crashAtRow()
{
    static const long at = numberFrom("BORVIK_CRASH_AT_ROW");
    return at;
}

template <typename Function> Function real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The faults in force: read from the environment at the first call, or set by arm().
struct Plan {
    bool failFolderSync = false;
    bool failFileSync = false;
    long failAt = 0;
    bool once = false;
    unsigned kinds = ~0u;
    std::string path; // the pattern of the paths chosen
    int error = EIO;
};

Plan planFromEnvironment()
{
    Plan plan;
    plan.failFolderSync = std::getenv("BORVIK_FAIL_FOLDER_SYNC") != nullptr;
    plan.failFileSync = std::getenv("BORVIK_FAIL_FILE_SYNC") != nullptr;
    plan.failAt = numberFrom("BORVIK_FAIL_AT");
    plan.once = numberFrom("BORVIK_FAIL_ONCE") != 0;
    if (const char* path = std::getenv("BORVIK_FAIL_PATH"))
        plan.path = path;
    if (const char* error = std::getenv("BORVIK_FAIL_ERRNO"))
        plan.error = std::strcmp(error, "ENOSPC") == 0 ? ENOSPC : EIO;
    if (const char* list = std::getenv("BORVIK_FAIL_CALLS")) {
        plan.kinds = 0;
        const std::string kinds = std::string(",") + list + ",";
        for (auto kind : {filefaults::Write, filefaults::FileSync, filefaults::FolderSync, filefaults::Rename,
                          filefaults::Unlink, filefaults::MakeFolder}) {
            if (kinds.find(std::string(",") + filefaults::kindName(kind) + ",") != std::string::npos)
                plan.kinds |= kind;
        }
    }
    return plan;
}

std::mutex planLock;
// Whether any fault is planned: most calls of a test program meet none and pass at once.
std::atomic<bool> planned{false};

bool anyFault(const Plan& plan)
{
    return plan.failFolderSync || plan.failFileSync || plan.failAt > 0;
}

Plan& plan()
{
    static Plan current = [] {
        Plan fromEnvironment = planFromEnvironment();
        planned = anyFault(fromEnvironment);
        return fromEnvironment;
    }();
    return current;
}

Plan currentPlan()
{
    const std::lock_guard<std::mutex> hold(planLock);
    return plan();
}

// The environment's plan is read as the library is loaded, before any call asks for it.
const bool environmentRead = [] {
    currentPlan();
    return true;
}();

bool startsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

std::string pathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    return length > 0 ? std::string(target, size_t(length)) : std::string();
}

// Whether this call, of the kind given, on the path given (fd: the file's; dirFd and name: a name
// in a folder), is made to fail; errno is then set.
bool failsNow(unsigned kind, const std::string& path)
{
    const Plan now = currentPlan();
    if (now.failAt <= 0 || !(now.kinds & kind) ||
        (!now.path.empty() && ::fnmatch(now.path.c_str(), path.c_str(), FNM_PATHNAME) != 0))
        return false;
    const long number = ++chosenCalls;
    if (number < now.failAt || (now.once && number > now.failAt))
        return false;
    errno = now.error;
    return true;
}

std::string pathAt(int dirFd, const char* name)
{
    if (!name)
        return std::string();
    std::string path(name);
    if (path.empty() || path[0] == '/')
        return path;
    if (dirFd == AT_FDCWD) {
        char here[4096];
        return ::getcwd(here, sizeof here) ? std::string(here) + "/" + path : path;
    }
    return pathOf(dirFd) + "/" + path;
}

bool isFile(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

bool isFolder(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

// The file another program changes, once, and the path whose first use is the moment.
const char* const changedFile = std::getenv("BORVIK_CHANGE_FILE");
const char* const changeMoment = std::getenv("BORVIK_CHANGE_BEFORE");
std::atomic<bool> changed{false};

void changeBefore(const std::string& path)
{
    if (!startsWith(path, changeMoment) || changed.exchange(true))
        return;
    const char* file = changedFile;
    if (FILE* out = std::fopen(file, "a")) {
        std::fputc(0, out);
        std::fclose(out);
    }
}

bool writeFails(int fd)
{
    return planned && currentPlan().failAt > 0 && isFile(fd) && failsNow(filefaults::Write, pathOf(fd));
}

bool syncFails(int fd)
{
    if (changedFile && changeMoment)
        changeBefore(pathOf(fd));
    if (!planned)
        return false;
    const Plan now = currentPlan();
    const bool folder = isFolder(fd);
    if ((folder && now.failFolderSync) || (!folder && now.failFileSync)) {
        errno = EIO;
        return true;
    }
    return now.failAt > 0 && failsNow(folder ? filefaults::FolderSync : filefaults::FileSync, pathOf(fd));
}

bool nameFails(unsigned kind, int dirFd, const char* name)
{
    if (changedFile && changeMoment)
        changeBefore(pathAt(dirFd, name));
    return planned && currentPlan().failAt > 0 && failsNow(kind, pathAt(dirFd, name));
}

struct Report {
    ~Report()
    {
        const auto write = [](const char* variable, long count) {
            if (const char* file = std::getenv(variable)) {
                if (FILE* out = std::fopen(file, "w")) {
                    std::fprintf(out, "%ld\n", count);
                    std::fclose(out);
                }
            }
        };
        if (killAt() == 0)
            write("BORVIK_KILL_COUNT", calls);
        write("BORVIK_FAIL_COUNT", chosenCalls);
    }
} report;

} // namespace

namespace filefaults {

const char* kindName(Kind kind)
{
    switch (kind) {
    case Write:
        return "write";
    case FileSync:
        return "filesync";
    case FolderSync:
        return "foldersync";
    case Rename:
        return "rename";
    case Unlink:
        return "unlink";
    case MakeFolder:
        return "mkdir";
    }
    return "";
}

void arm(unsigned kinds, const std::string& pattern, long failAt, bool once, int error)
{
    const std::lock_guard<std::mutex> hold(planLock);
    Plan& current = plan();
    current = Plan();
    current.kinds = kinds;
    current.path = pattern;
    current.failAt = failAt;
    current.once = once;
    current.error = error;
    planned = anyFault(current);
    chosenCalls = 0;
}

void disarm()
{
    const std::lock_guard<std::mutex> hold(planLock);
    plan() = Plan();
    planned = false;
    chosenCalls = 0;
}

long chosen()
{
    return chosenCalls;
}

} // namespace filefaults

// Each call that changes a file or a folder, or makes a change last, counts as a step, fails when
// the plan says so, and is else passed on to the C library.
#define BORVIK_PASS(name, signature, fails, ...)                                                                       \
    {                                                                                                                  \
        step();                                                                                                        \
        if (fails)                                                                                                     \
            return -1;                                                                                                 \
        static const auto next = real<int(*) signature>(#name);                                                        \
        return next(__VA_ARGS__);                                                                                      \
    }
// A write: not a step (there are very many), but it fails when the plan says so.
#define BORVIK_WRITE(name, signature, fd, ...)                                                                         \
    {                                                                                                                  \
        if (writeFails(fd))                                                                                            \
            return -1;                                                                                                 \
        static const auto next = real<ssize_t(*) signature>(#name);                                                    \
        return next(__VA_ARGS__);                                                                                      \
    }

extern "C" {

int mdb_fetch_row(void* table)
{
    static long rows = 0;
    if (++rows == crashAtRow()) {
        // Past any handler the sanitizers put in, as a real crash of the reader is.
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
    }
    static const auto next = real<int (*)(void*)>("mdb_fetch_row");
    return next(table);
}

// clang-format off
int fsync(int fd) BORVIK_PASS(fsync, (int), syncFails(fd), fd)
int fdatasync(int fd) BORVIK_PASS(fdatasync, (int), syncFails(fd), fd)
int rename(const char* from, const char* to)
    BORVIK_PASS(rename, (const char*, const char*), nameFails(filefaults::Rename, AT_FDCWD, to), from, to)
int renameat(int fromDir, const char* from, int toDir, const char* to)
    BORVIK_PASS(renameat, (int, const char*, int, const char*), nameFails(filefaults::Rename, toDir, to),
                fromDir, from, toDir, to)
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
    BORVIK_PASS(renameat2, (int, const char*, int, const char*, unsigned), nameFails(filefaults::Rename, toDir, to),
                fromDir, from, toDir, to, flags)
int link(const char* from, const char* to)
    BORVIK_PASS(link, (const char*, const char*), nameFails(filefaults::Rename, AT_FDCWD, to), from, to)
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
    BORVIK_PASS(linkat, (int, const char*, int, const char*, int), nameFails(filefaults::Rename, toDir, to),
                fromDir, from, toDir, to, flags)
int unlink(const char* path) BORVIK_PASS(unlink, (const char*), nameFails(filefaults::Unlink, AT_FDCWD, path), path)
int unlinkat(int dir, const char* path, int flags)
    BORVIK_PASS(unlinkat, (int, const char*, int), nameFails(filefaults::Unlink, dir, path), dir, path, flags)
int mkdir(const char* path, mode_t mode)
    BORVIK_PASS(mkdir, (const char*, mode_t), nameFails(filefaults::MakeFolder, AT_FDCWD, path), path, mode)
int rmdir(const char* path) BORVIK_PASS(rmdir, (const char*), nameFails(filefaults::Unlink, AT_FDCWD, path), path)
int ftruncate(int fd, off_t length) BORVIK_PASS(ftruncate, (int, off_t), writeFails(fd), fd, length)
ssize_t write(int fd, const void* data, size_t size) BORVIK_WRITE(write, (int, const void*, size_t), fd, fd, data, size)
ssize_t pwrite(int fd, const void* data, size_t size, off_t at)
    BORVIK_WRITE(pwrite, (int, const void*, size_t, off_t), fd, fd, data, size, at)
ssize_t pwrite64(int fd, const void* data, size_t size, off64_t at)
    BORVIK_WRITE(pwrite64, (int, const void*, size_t, off64_t), fd, fd, data, size, at)
ssize_t writev(int fd, const struct iovec* parts, int count)
    BORVIK_WRITE(writev, (int, const struct iovec*, int), fd, fd, parts, count)
// clang-format on
}
