// SPDX-License-Identifier: GPL-3.0-or-later
// Reading an old file in a child process of its own: mdbtools' library trusts what it reads, and
// a damaged page can make it crash or loop. The child streams the records through a pipe; how
// far it got is kept in memory shared with the parent, so that a crash still names the last
// record read.

#include "accesstable.h"
#include "store/files.h"

#include <QtEndian>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace legacy {

namespace {

// A child that reads nothing for this long is taken to be caught in a damaged file.
constexpr int kStallSeconds = 30;

// Kind byte that opens each frame. A frame carries no length of its own, so FrameReader must take
// the fields in exactly the order PipeSink writes them.
enum Frame : char { Facts = 'F', Record = 'R', Failure = 'E', End = 'Z' };
// Stands where a text's length would, so that a null value stays distinct from an empty text,
// whose length is 0.
constexpr quint32 kNull = 0xFFFFFFFFu;

// The child writes these while it reads; the parent only loads them. They are atomic because two
// processes use the same memory at once.
struct Progress {
    std::atomic<bool> opened{false}; // the table found and its columns read
    std::atomic<int> records{0};
    std::atomic<quint32> page{0};
    std::atomic<quint32> row{0};
};

void putNumber(std::string& out, quint32 value)
{
    // Four bytes, lowest first: 258 goes out as 02 01 00 00.
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void putText(std::string& out, std::string_view text)
{
    putNumber(out, quint32(text.size()));
    out.append(text);
}

bool writeAll(int fd, const char* data, size_t size)
{
    // A pipe may take only part of a block, so the rest is offered again until nothing is left.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

// The child's side: frames into the pipe, a block at a time.
class PipeSink : public RecordSink {
public:
    PipeSink(int fd, int columns, Progress* progress) : m_fd(fd), m_columns(columns), m_progress(progress) {}

    void facts(const TableFacts& facts) override
    {
        m_buffer.push_back(Facts);
        putText(m_buffer, facts.format.toStdString());
        putNumber(m_buffer, facts.declaredRows);
        putNumber(m_buffer, quint32(facts.otherColumns.size()));
        for (const QString& column : facts.otherColumns)
            putText(m_buffer, column.toStdString());
        // Set once the facts are in the buffer, not once they are sent: a crash before the first
        // flush still counts as a table that was opened.
        m_progress->opened.store(true, std::memory_order_release);
    }
    void record(const std::optional<std::string_view>* values, const Place& place) override
    {
        m_buffer.push_back(Record);
        putNumber(m_buffer, place.page);
        putNumber(m_buffer, place.row);
        // The frame does not say how many values it holds; both sides take the count from the same
        // table descriptor.
        for (int i = 0; i < m_columns; ++i) {
            if (values[i])
                putText(m_buffer, *values[i]);
            else
                putNumber(m_buffer, kNull);
        }
        m_progress->page.store(place.page, std::memory_order_relaxed);
        m_progress->row.store(place.row, std::memory_order_relaxed);
        // The count goes up last, with release order, so that whoever loads it with acquire also
        // sees the page and row of that record or of a later one.
        m_progress->records.fetch_add(1, std::memory_order_release);
        // Up to about 64 KiB of records can be lost with a crashing child. The shared progress has
        // already counted them, which is why the parent takes the last place from there and not
        // from the frames.
        if (m_buffer.size() >= 1 << 16)
            flush();
    }
    void failure(const QString& description)
    {
        m_buffer.push_back(Failure);
        putText(m_buffer, description.toStdString());
    }
    void end() { m_buffer.push_back(End); }
    bool flush()
    {
        const bool ok = writeAll(m_fd, m_buffer.data(), m_buffer.size());
        m_buffer.clear();
        return ok;
    }

private:
    int m_fd;
    int m_columns;
    Progress* m_progress;
    std::string m_buffer;
};

// Runs in the forked copy and must not return into the parent's code. Exit status 0 means
// everything was read and sent; 1 a failure described in a frame, 3 any other exception, 4 a
// parent already gone, 5 a last block that could not be written.
[[noreturn]] void runChild(int fd, const QString& path, const store::TableDescriptor& table, const QString& charset,
                           Progress* progress)
{
    // A parent killed (SIGKILL included) takes its reader with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal comes only for a parent that dies after the prctl call. This catches a
    // child that was handed to process 1 before it.
    if (getppid() == 1)
        _exit(4);
    PipeSink sink(fd, table.columnCount(), progress);
    int status = 0;
    try {
        readAccessTable(path, table, charset, sink);
        sink.end();
    } catch (const ImportError& error) {
        sink.failure(error.description());
        status = 1;
    } catch (...) {
        // No frame tells of this one; the parent words its message from the shared progress.
        status = 3;
    }
    if (!sink.flush())
        status = 5;
    // Unlike exit, this skips the exit handlers and static destructors copied from the parent.
    _exit(status);
}

// The parent's side: reads the frames back.
class FrameReader {
public:
    // Keeps a reference, and the views that text() hands out point into the same string: it must
    // outlive them and stay unchanged.
    explicit FrameReader(const std::string& bytes) : m_bytes(bytes) {}
    bool atEnd() const { return m_at >= m_bytes.size(); }
    bool frame(char& kind)
    {
        if (atEnd())
            return false;
        kind = m_bytes[m_at++];
        return true;
    }
    bool number(quint32& value)
    {
        // m_at never passes the end, so the subtraction cannot wrap. With 10 bytes and m_at at 8,
        // 2 are left and the number is refused as cut off.
        if (m_bytes.size() - m_at < 4)
            return false;
        value = qFromLittleEndian<quint32>(m_bytes.data() + m_at);
        m_at += 4;
        return true;
    }
    bool text(std::optional<std::string_view>& value)
    {
        quint32 size = 0;
        if (!number(size))
            return false;
        if (size == kNull) {
            value.reset();
            return true;
        }
        if (m_bytes.size() - m_at < size)
            return false;
        value = std::string_view(m_bytes.data() + m_at, size);
        m_at += size;
        return true;
    }
    // For fields that are never null: a null marker here counts as a broken frame.
    bool text(QString& value)
    {
        std::optional<std::string_view> view;
        if (!text(view) || !view)
            return false;
        value = QString::fromUtf8(view->data(), qsizetype(view->size()));
        return true;
    }

private:
    const std::string& m_bytes;
    size_t m_at = 0;
};

class SharedProgress {
public:
    SharedProgress()
    {
        // Must be mapped before the fork. MAP_SHARED lets the parent see what the child stores; a
        // private mapping would give each its own copy.
        void* memory = mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            throw ImportError(QStringLiteral("内存不足，不能读取旧文件。"));
        m_progress = new (memory) Progress;
    }
    ~SharedProgress() { munmap(m_progress, sizeof(Progress)); }
    SharedProgress(const SharedProgress&) = delete;
    SharedProgress& operator=(const SharedProgress&) = delete;
    Progress* get() const { return m_progress; }

private:
    Progress* m_progress = nullptr;
};

// The child, waited for on every way out.
class Child {
public:
    explicit Child(pid_t pid) : m_pid(pid) {}
    ~Child()
    {
        // Killed first, since waiting for a child caught in a loop would never end. This covers
        // exceptions thrown before wait() was called.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    void kill() { ::kill(m_pid, SIGKILL); }
    int wait()
    {
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Once waited for, the number may go to another process; -1 keeps the destructor from
        // signalling that one.
        m_pid = -1;
        return status;
    }

private:
    pid_t m_pid;
};

} // namespace

OldTable readInChildProcess(const QString& path, const store::TableDescriptor& table, const QString& charset)
{
    // Declared before the Child, so it is destroyed after it: the mapping outlasts the process
    // that writes to it.
    SharedProgress progress;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw ImportError(QStringLiteral("不能启动读取旧文件的进程：%1").arg(store::systemErrorText(errno)));
    // Output still waiting in stdio buffers would be copied into the child and could appear twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        // Saved because close may change errno.
        const int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        throw ImportError(QStringLiteral("不能启动读取旧文件的进程：%1").arg(store::systemErrorText(error)));
    }
    if (pid == 0) {
        ::close(fds[0]);
        runChild(fds[1], path, table, charset, progress.get());
    }
    ::close(fds[1]);
    Child child(pid);

    std::string bytes;
    bool stalled = false;
    int lastRecords = 0;
    int quietSeconds = 0;
    char chunk[1 << 16];
    for (;;) {
        pollfd watch{fds[0], POLLIN, 0};
        const int ready = poll(&watch, 1, 1000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            const int records = progress.get()->records.load(std::memory_order_acquire);
            // Only a second with neither bytes nor a new record counts as quiet. A child filling
            // its buffer with small records sends nothing for a while, but its count moves and
            // starts the tally again at 0.
            quietSeconds = records == lastRecords ? quietSeconds + 1 : 0;
            lastRecords = records;
            if (quietSeconds >= kStallSeconds) {
                stalled = true;
                child.kill();
                break;
            }
            continue;
        }
        const ssize_t got = ::read(fds[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means that no write end is open any more. That is why the parent closed its own
        // right after the fork; otherwise this end would never come.
        if (got <= 0)
            break;
        bytes.append(chunk, size_t(got));
        quietSeconds = 0;
    }
    ::close(fds[0]);
    // The frames are decoded only after the child is gone, so its status and progress are final
    // from here on.
    const int status = child.wait();

    OldTable result{{}, RecordSet(table.columnCount())};
    FrameReader reader(bytes);
    std::vector<std::optional<std::string_view>> values(size_t(table.columnCount()));
    bool ended = false;
    // Turns false at the first frame that is cut short or makes no sense; nothing after it is
    // read.
    bool whole = true;
    char kind = 0;
    while (whole && !ended && reader.frame(kind)) {
        switch (kind) {
        case Facts: {
            quint32 others = 0;
            whole =
                reader.text(result.facts.format) && reader.number(result.facts.declaredRows) && reader.number(others);
            // The count comes from the pipe, but a missing name ends the loop, so it cannot run
            // past the bytes received.
            for (quint32 i = 0; whole && i < others; ++i) {
                QString column;
                whole = reader.text(column);
                result.facts.otherColumns << column;
            }
            break;
        }
        case Record: {
            Place place;
            whole = reader.number(place.page) && reader.number(place.row);
            for (auto& value : values)
                whole = whole && reader.text(value);
            // Values are added only when the whole record has arrived, so a cut frame leaves no
            // half record.
            if (whole) {
                for (const auto& value : values)
                    result.records.addValue(value);
                result.records.endRecord(place);
            }
            break;
        }
        case Failure: {
            QString description;
            // The child's own description is passed on unchanged, ahead of any look at its exit
            // status.
            if (reader.text(description))
                throw ImportError(description);
            whole = false;
            break;
        }
        case End:
            ended = true;
            break;
        default:
            whole = false;
        }
    }
    // The End frame alone is not enough: a child that was killed or left with another status has
    // its records thrown away, however many came through.
    if (ended && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return result;

    // The child crashed, stalled or gave up: the damage lies past the last record it read.
    if (!progress.get()->opened.load(std::memory_order_acquire))
        throw ImportError(QStringLiteral("文件“%1”已损坏，读不出其中的表“%2”。").arg(path, table.name));
    const int records = progress.get()->records.load(std::memory_order_acquire);
    const Place last{progress.get()->page.load(), progress.get()->row.load()};
    QString description = damagedAfterText(path, table.name, records, last);
    description += stalled ? QStringLiteral("读取停在那里，没有进展。") : QStringLiteral("读取在那里中断了。");
    throw ImportError(description);
}

} // namespace legacy
