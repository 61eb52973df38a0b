// SPDX-License-Identifier: GPL-3.0-or-later

#include "reasons.h"

#include <QDir>
#include <QFileDevice>
#include <cerrno>
#include <cstring>
#include <sqlite3.h>

namespace store {

// Turns the failure codes of the operating system, SQLite and Qt's file classes into short Chinese
// phrases for messages. There are two ways in besides the plain errno table: engineErrorText()
// takes an SQLite result code with the errno that went with it, and fileErrorText() takes a
// QFileDevice whose operation has just failed. Both fall back on this errno table when the
// system's own reason says more than the library's. The phrases have no closing punctuation, so
// that they can be put inside a longer sentence. Nothing is kept between calls, but
// fileErrorText() depends on the thread's current errno.
QString systemErrorText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("没有权限");
    case EROFS:
        return QStringLiteral("只读的文件系统");
    case ENOSPC:
        return QStringLiteral("磁盘已满");
    case EDQUOT:
        return QStringLiteral("磁盘已满（用完了这个用户的磁盘配额）");
    case ENOENT:
        return QStringLiteral("找不到它");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    case EEXIST:
        return QStringLiteral("已经有同名的文件或文件夹");
    case ENOTDIR:
        return QStringLiteral("路径中的一项不是文件夹");
    case EISDIR:
        return QStringLiteral("这是一个文件夹");
    case ENOTEMPTY:
        return QStringLiteral("文件夹不是空的");
    case EXDEV:
        return QStringLiteral("不能在两个文件系统之间改名");
    case ENAMETOOLONG:
        return QStringLiteral("名字太长");
    case ELOOP:
        return QStringLiteral("符号链接套得太多层");
    case EMLINK:
        return QStringLiteral("链接太多");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("正被使用");
    case EFBIG:
        return QStringLiteral("文件太大");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件太多");
    case ENOMEM:
        return QStringLiteral("内存不够");
    // On Linux ENOTSUP and EOPNOTSUPP are the same number, so this covers both; a second label for
    // the other name would not compile there.
    case ENOTSUP:
        return QStringLiteral("文件系统不支持这个操作");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("设备不存在");
    case ESTALE:
        return QStringLiteral("网络文件系统上的文件已失效");
    case ENOLCK:
        return QStringLiteral("没有可用的文件锁");
    case EINTR:
        return QStringLiteral("操作被中断");
    // EWOULDBLOCK has the same value on Linux and ends here too.
    case EAGAIN:
        return QStringLiteral("暂时不能进行，请再试一次");
    case ETIMEDOUT:
        return QStringLiteral("超时");
    case EINVAL:
        return QStringLiteral("无效的参数");
    default:
        break;
    }
    // strerrorname_np() is a glibc extension that gives the symbolic name, so EPIPE, which has no
    // phrase above, reads "系统错误 EPIPE". It returns null for a number it does not know, and then
    // the number itself is shown.
    const char* name = strerrorname_np(error);
    return name ? QStringLiteral("系统错误 %1").arg(QLatin1String(name)) : QStringLiteral("系统错误 %1").arg(error);
}

namespace {

// Names the step that failed, for codes whose low byte is SQLITE_IOERR. It needs the whole
// extended code: SQLITE_IOERR_READ is 266, that is 10 + (1 << 8), and the low byte 10 alone would
// not tell a read from a write. The plain code, and any step without a phrase here, get the
// general text of the default.
QString ioErrorText(int code)
{
    switch (code) {
    case SQLITE_IOERR_READ:
        return QStringLiteral("读取文件时磁盘出错");
    case SQLITE_IOERR_SHORT_READ:
        return QStringLiteral("文件比它应有的短");
    case SQLITE_IOERR_WRITE:
        return QStringLiteral("写入文件时磁盘出错");
    case SQLITE_IOERR_FSYNC:
    case SQLITE_IOERR_DIR_FSYNC:
        return QStringLiteral("把更改写到磁盘上时出错");
    case SQLITE_IOERR_TRUNCATE:
        return QStringLiteral("截短文件时出错");
    case SQLITE_IOERR_FSTAT:
    case SQLITE_IOERR_ACCESS:
        return QStringLiteral("读取文件的信息时出错");
    case SQLITE_IOERR_UNLOCK:
    case SQLITE_IOERR_RDLOCK:
    case SQLITE_IOERR_LOCK:
    case SQLITE_IOERR_CHECKRESERVEDLOCK:
        return QStringLiteral("给文件加锁或解锁时出错");
    case SQLITE_IOERR_DELETE:
    case SQLITE_IOERR_DELETE_NOENT:
        return QStringLiteral("删除日志文件时出错");
    case SQLITE_IOERR_NOMEM:
        return QStringLiteral("内存不够");
    case SQLITE_IOERR_CLOSE:
    case SQLITE_IOERR_DIR_CLOSE:
        return QStringLiteral("关闭文件时出错");
    case SQLITE_IOERR_SHMOPEN:
    case SQLITE_IOERR_SHMSIZE:
    case SQLITE_IOERR_SHMLOCK:
    case SQLITE_IOERR_SHMMAP:
        return QStringLiteral("共享内存出错");
    case SQLITE_IOERR_GETTEMPPATH:
        return QStringLiteral("找不到存放临时文件的文件夹");
    case SQLITE_IOERR_DATA:
        return QStringLiteral("文件中的数据与校验和不符");
    case SQLITE_IOERR_CORRUPTFS:
        return QStringLiteral("文件系统已损坏");
    default:
        return QStringLiteral("磁盘读写出错");
    }
}

// Looks for the most exact phrase first, then a general one. SQLite keeps the primary code in the
// low byte of an extended code, so SQLITE_BUSY_RECOVERY (261) is caught by the first switch, while
// SQLITE_BUSY_SNAPSHOT (517) is not listed there and gets the text of SQLITE_BUSY, since 517 &
// 0xFF is 5.
QString codeText(int code)
{
    switch (code) {
    case SQLITE_READONLY_DIRECTORY:
        return QStringLiteral("文件所在的文件夹不能写入");
    case SQLITE_READONLY_DBMOVED:
        return QStringLiteral("文件已被移走或删除");
    case SQLITE_READONLY_ROLLBACK:
        return QStringLiteral("有一个没有完成的保存要撤回，但是文件是只读的");
    case SQLITE_READONLY_CANTLOCK:
        return QStringLiteral("只读的文件不能加锁");
    case SQLITE_BUSY_RECOVERY:
        return QStringLiteral("另一个程序正在修复这个文件");
    case SQLITE_CANTOPEN_ISDIR:
        return QStringLiteral("这是一个文件夹，不是文件");
    case SQLITE_CANTOPEN_NOTEMPDIR:
        return QStringLiteral("找不到存放临时文件的文件夹");
    case SQLITE_CANTOPEN_FULLPATH:
        return QStringLiteral("不能得到文件的完整路径");
    case SQLITE_CANTOPEN_SYMLINK:
        return QStringLiteral("这是一个符号链接");
    case SQLITE_CORRUPT_INDEX:
        return QStringLiteral("文件中的索引已损坏");
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return QStringLiteral("与已有的记录重复");
    case SQLITE_CONSTRAINT_NOTNULL:
        return QStringLiteral("缺少必须填写的值");
    case SQLITE_CONSTRAINT_CHECK:
        return QStringLiteral("不符合文件中的检查条件");
    case SQLITE_CONSTRAINT_TRIGGER:
        return QStringLiteral("文件中的触发器拒绝了这次更改");
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return QStringLiteral("违反了外键约束");
    case SQLITE_ABORT_ROLLBACK:
        return QStringLiteral("保存已被撤回");
    // An extended code without a phrase of its own is no error here; the second switch answers by
    // its primary code.
    default:
        break;
    }
    switch (code & 0xFF) {
    case SQLITE_ERROR:
        return QStringLiteral("数据库引擎报告了错误");
    case SQLITE_INTERNAL:
        return QStringLiteral("数据库引擎内部出错");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("没有权限");
    case SQLITE_ABORT:
        return QStringLiteral("操作被中止");
    case SQLITE_BUSY:
        return QStringLiteral("正被另一个程序使用（已锁定）");
    case SQLITE_LOCKED:
        return QStringLiteral("正被本程序的另一个连接锁定");
    case SQLITE_NOMEM:
        return QStringLiteral("内存不够");
    case SQLITE_READONLY:
        return QStringLiteral("文件是只读的");
    case SQLITE_INTERRUPT:
        return QStringLiteral("操作被中断");
    case SQLITE_IOERR:
        return ioErrorText(code);
    case SQLITE_CORRUPT:
        return QStringLiteral("文件已损坏");
    case SQLITE_FULL:
        return QStringLiteral("磁盘已满");
    case SQLITE_CANTOPEN:
        return QStringLiteral("打不开文件");
    case SQLITE_PROTOCOL:
        return QStringLiteral("给文件加锁时出错（另一个程序在不停地改动它）");
    case SQLITE_SCHEMA:
        return QStringLiteral("文件的结构在读取时变了");
    case SQLITE_TOOBIG:
        return QStringLiteral("文字或数据太长");
    case SQLITE_CONSTRAINT:
        return QStringLiteral("违反了文件中的约束条件");
    case SQLITE_MISMATCH:
        return QStringLiteral("数据类型不符");
    case SQLITE_MISUSE:
    case SQLITE_RANGE:
        return QStringLiteral("程序内部出错（数据库引擎的接口用错了）");
    case SQLITE_NOLFS:
        return QStringLiteral("系统不支持这么大的文件");
    case SQLITE_NOTADB:
        return QStringLiteral("不是数据库文件");
    // The number shown is the full code, not the masked one, so the extended part is not lost.
    default:
        return QStringLiteral("数据库引擎出错（代码 %1）").arg(code);
    }
}

} // namespace

// systemError is the errno that belongs to the failure, 0 when there is none. It counts only for
// the primary codes that come from file access; for others, such as SQLITE_CONSTRAINT, it is
// ignored and the engine's phrase stands alone.
QString engineErrorText(int code, int systemError)
{
    const int primary = code & 0xFF;
    if (systemError != 0 && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_FULL)) {
        // What the disk itself said outweighs the engine's step: a full disk, a read-only one, no right.
        switch (systemError) {
        // These reasons are complete by themselves: SQLITE_IOERR_WRITE with EROFS gives just
        // "只读的文件系统", without the step.
        case ENOSPC:
        case EDQUOT:
        case EROFS:
        case EACCES:
        case EPERM:
        case ENOENT:
            return systemErrorText(systemError);
        default:
            // The primary code is compared for SQLITE_CANTOPEN but the full code for SQLITE_IOERR:
            // a bare SQLITE_IOERR names no step, and with EIO both halves would be the same words.
            // SQLITE_IOERR_FSYNC with EIO goes on to the joined form, "把更改写到磁盘上时出错：磁盘读写出错".
            if (primary == SQLITE_CANTOPEN || code == SQLITE_IOERR)
                return systemErrorText(systemError);
            // Callers put a reason in brackets: the step and what the disk said are joined, not nested.
            return QStringLiteral("%1：%2").arg(codeText(code), systemErrorText(systemError));
        }
    }
    return codeText(code);
}

// Call it straight after the failed operation, on the same thread: another system or library call
// in between may change errno, and the phrase would then be about something else.
QString fileErrorText(const QFileDevice& file)
{
    // Copied before anything else runs, as later calls may overwrite errno.
    const int error = errno;
    if (error != 0 && file.error() != QFileDevice::NoError)
        return systemErrorText(error);
    // Reached when errno is 0 or the device reports no error; in the second case the default's
    // general phrase is the result.
    switch (file.error()) {
    case QFileDevice::ReadError:
        return QStringLiteral("读取时出错");
    case QFileDevice::WriteError:
        return QStringLiteral("写入时出错");
    case QFileDevice::ResourceError:
        return QStringLiteral("系统资源不够（磁盘已满或打开的文件太多）");
    case QFileDevice::PermissionsError:
        return QStringLiteral("没有权限");
    case QFileDevice::RenameError:
        return QStringLiteral("不能改名");
    case QFileDevice::RemoveError:
        return QStringLiteral("不能删除");
    case QFileDevice::CopyError:
        return QStringLiteral("不能复制");
    case QFileDevice::OpenError:
        return QStringLiteral("打不开");
    default:
        return QStringLiteral("文件操作出错");
    }
}

// Puts the path between Chinese quotation marks, with the platform's own separators; on Linux the
// path is unchanged. A "%1" inside the path stays as it is, because arg() replaces only the
// markers of the format string.
QString quotedPath(const QString& path)
{
    return QStringLiteral("“%1”").arg(QDir::toNativeSeparators(path));
}

} // namespace store
