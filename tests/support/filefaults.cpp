// Preloaded into borvik-import (and borvik-backup) by the tests, it causes these faults for real:
// - BORVIK_KILL_AT=N ends the process with SIGKILL just before its Nth call that changes a file
//   or a folder or makes a change last, so that an import can be cut short at each such moment
//   in turn. With 0 (or unset) it only counts, and writes the count into the file named by
//   BORVIK_KILL_COUNT when the process exits.
// - BORVIK_CRASH_AT_ROW=N crashes mdbtools' library (SIGSEGV) as it reads the Nth row of a table,
//   as a damaged page can make it do.
// - BORVIK_FAIL_FOLDER_SYNC=1 makes every fsync() of a folder fail with EIO, as a failing disk
//   does: what was renamed in it may not last.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

long calls = 0;

long killAt()
{
    static const long at = [] {
        const char* value = std::getenv("BORVIK_KILL_AT");
        return value ? std::atol(value) : 0L;
    }();
    return at;
}

void step()
{
    if (++calls == killAt())
        ::kill(::getpid(), SIGKILL);
}

long crashAtRow()
{
    static const long at = [] {
        const char* value = std::getenv("BORVIK_CRASH_AT_ROW");
        return value ? std::atol(value) : 0L;
    }();
    return at;
}

bool failFolderSync()
{
    static const bool fail = std::getenv("BORVIK_FAIL_FOLDER_SYNC") != nullptr;
    return fail;
}

template <typename Function> Function real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

struct Report {
    ~Report()
    {
        const char* file = std::getenv("BORVIK_KILL_COUNT");
        if (!file || killAt() > 0)
            return;
        if (FILE* out = std::fopen(file, "w")) {
            std::fprintf(out, "%ld\n", calls);
            std::fclose(out);
        }
    }
} report;

} // namespace

// Each call that changes a file or a folder, or makes a change last, counts as a step and is
// then passed on to the C library.
#define BORVIK_PASS(name, signature, ...)                                                                              \
    {                                                                                                                  \
        step();                                                                                                        \
        static const auto next = real<int(*) signature>(#name);                                                        \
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

int fsync(int fd)
{
    step();
    struct stat info {};
    if (failFolderSync() && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = EIO;
        return -1;
    }
    static const auto next = real<int (*)(int)>("fsync");
    return next(fd);
}

// clang-format off
int rename(const char* from, const char* to) BORVIK_PASS(rename, (const char*, const char*), from, to)
int renameat(int fromDir, const char* from, int toDir, const char* to)
    BORVIK_PASS(renameat, (int, const char*, int, const char*), fromDir, from, toDir, to)
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
    BORVIK_PASS(renameat2, (int, const char*, int, const char*, unsigned), fromDir, from, toDir, to, flags)
int link(const char* from, const char* to) BORVIK_PASS(link, (const char*, const char*), from, to)
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
    BORVIK_PASS(linkat, (int, const char*, int, const char*, int), fromDir, from, toDir, to, flags)
int unlink(const char* path) BORVIK_PASS(unlink, (const char*), path)
int unlinkat(int dir, const char* path, int flags) BORVIK_PASS(unlinkat, (int, const char*, int), dir, path, flags)
int mkdir(const char* path, mode_t mode) BORVIK_PASS(mkdir, (const char*, mode_t), path, mode)
int rmdir(const char* path) BORVIK_PASS(rmdir, (const char*), path)
int fdatasync(int fd) BORVIK_PASS(fdatasync, (int), fd)
int ftruncate(int fd, off_t length) BORVIK_PASS(ftruncate, (int, off_t), fd, length)
// clang-format on
}
