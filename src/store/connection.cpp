// SPDX-License-Identifier: GPL-3.0-or-later

#include "connection.h"

#include "dates.h"
#include "paths.h"
#include "pattern.h"
#include "query.h"
#include "reasons.h"
#include "replacedfile.h"
#include "statementvalues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sqlite3.h>
#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace store {

namespace {

constexpr int kBusyTimeoutMs = 3000;

bool& readOnlyFlag()
{
    static bool flag = false;
    return flag;
}

QHash<QString, std::weak_ptr<Connection>>& registry()
{
    static QHash<QString, std::weak_ptr<Connection>> connections;
    return connections;
}

std::string_view textArgument(sqlite3_value* value)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text ? std::string_view(text, size_t(sqlite3_value_bytes(value))) : std::string_view();
}

// borvik_like(pattern, text): the pattern is compiled once per statement run.
void likeFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    auto* pattern = static_cast<Pattern*>(sqlite3_get_auxdata(context, 0));
    if (!pattern) {
        pattern = new Pattern(textArgument(args[0]));
        sqlite3_set_auxdata(context, 0, pattern, [](void* p) { delete static_cast<Pattern*>(p); });
        // SQLite may drop the auxiliary data at once; fetch it again to know who owns it.
        pattern = static_cast<Pattern*>(sqlite3_get_auxdata(context, 0));
        if (!pattern) {
            const Pattern once(textArgument(args[0]));
            sqlite3_result_int(context, once.matches(textArgument(args[1])) ? 1 : 0);
            return;
        }
    }
    sqlite3_result_int(context, pattern->matches(textArgument(args[1])) ? 1 : 0);
}

// borvik_same(a, b): equal texts, letter case aside for every letter; Null equals nothing.
void sameTextFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_int(context, sameTextIgnoringCase(textArgument(args[0]), textArgument(args[1])) ? 1 : 0);
}

// borvik_date(value): the value read as a date by the program's own date reader (the stored form,
// or a date text the operator could have typed), in the stored form; Null for Null and for a text
// that is no date. Not deterministic: a typed form follows the locale.
void dateFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const std::string_view text = textArgument(args[0]);
    if (isWholeStorageText(text)) {
        sqlite3_result_value(context, args[0]);
        return;
    }
    const std::optional<QDateTime> value = parseDateText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    if (!value) {
        sqlite3_result_null(context);
        return;
    }
    const QByteArray stored = toStorageText(*value).toUtf8();
    sqlite3_result_text(context, stored.constData(), int(stored.size()), SQLITE_TRANSIENT);
}

bool looksLikeAccessFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(32);
    return head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB";
}

} // namespace

QString accessFileProblem(const QString& path)
{
    if (!looksLikeAccessFile(path))
        return QString();
    // The command that brings the desk's old files across, the folder quoted for the shell.
    return QStringLiteral("文件%1是 Access（Jet）数据库，Borvik 不能读取这种格式。可以用 borvik-import "
                          "把这个文件夹中的两个旧文件转成 Borvik 的数据库文件（旧文件原样保存在其中的"
                          "“旧数据库”文件夹里）：\n  %2 --from %3")
        .arg(quotedPath(path), programCommand(QStringLiteral("borvik-import")),
             shellQuoted(QFileInfo(path).absolutePath()));
}

void registerFunctions(sqlite3* db)
{
    constexpr int textFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function(db, kLikeFunction, 2, textFlags, nullptr, likeFunction, nullptr, nullptr);
    sqlite3_create_function(db, kSameTextFunction, 2, textFlags, nullptr, sameTextFunction, nullptr, nullptr);
    sqlite3_create_function(db, kDateFunction, 1, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, dateFunction, nullptr,
                            nullptr);
}

int engineSystemError(sqlite3* db, int code)
{
    const int left = errno;
    const int kept = db ? sqlite3_system_errno(db) : 0;
    if (kept != 0 || (code & 0xFF) != SQLITE_IOERR)
        return kept;
    // Only what a disk does: an errno left by some earlier call that failed harmlessly says nothing.
    return left == ENOSPC || left == EDQUOT || left == EIO || left == EROFS ? left : 0;
}

Error engineError(int code, const QString& path, sqlite3* db)
{
    const int systemError = engineSystemError(db, code);
    const QString file = quotedPath(path);
    // The connection's own extended code, when it is the same fault as the one reported.
    if (db && (sqlite3_extended_errcode(db) & 0xFF) == (code & 0xFF))
        code = sqlite3_extended_errcode(db);
    const QString reason = engineErrorText(code, systemError);
    const bool diskFull = (code & 0xFF) == SQLITE_FULL || systemError == ENOSPC || systemError == EDQUOT;
    if (diskFull && ((code & 0xFF) == SQLITE_FULL || (code & 0xFF) == SQLITE_IOERR))
        return Error(Error::Kind::Full, QStringLiteral("磁盘已满，数据库文件%1不能保存更改。").arg(file));
    switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Error(Error::Kind::Busy,
                     QStringLiteral("数据库文件%1正被另一个程序使用（已锁定），请稍后再试。").arg(file));
    case SQLITE_READONLY:
        // The file was renamed or removed while open (another put in its place): the engine
        // refuses to write the one it has.
        if (code == SQLITE_READONLY_DBMOVED)
            return Error(Error::Kind::Missing,
                         QStringLiteral("数据库文件%1在保存的过程中被换掉了，更改没有保存。").arg(file));
        // The engine writes its journal beside the file: the folder, not the file, refuses.
        if (code == SQLITE_READONLY_DIRECTORY)
            return Error(Error::Kind::ReadOnly,
                         QStringLiteral("数据库文件%1所在的文件夹%2不能写入，不能保存更改。请检查这个文件夹的权限。")
                             .arg(file, quotedPath(QFileInfo(path).absolutePath())));
        return Error(Error::Kind::ReadOnly, QStringLiteral("数据库文件%1是只读的，不能保存更改。").arg(file));
    case SQLITE_CORRUPT:
        return Error(Error::Kind::Corrupt, QStringLiteral("数据库文件%1已损坏。").arg(file));
    case SQLITE_NOTADB:
        return Error(Error::Kind::NotADatabase, QStringLiteral("文件%1不是 Borvik 的数据库文件。").arg(file));
    case SQLITE_CANTOPEN:
        return Error(Error::Kind::CannotOpen, QStringLiteral("不能打开数据库文件%1（%2）。").arg(file, reason));
    case SQLITE_IOERR:
        if (systemError == EROFS)
            return Error(Error::Kind::ReadOnly,
                         QStringLiteral("数据库文件%1在只读的文件系统上，不能保存更改。").arg(file));
        return Error(Error::Kind::Engine, QStringLiteral("读写数据库文件%1时出错（%2）。").arg(file, reason));
    case SQLITE_CONSTRAINT:
        // A trigger's RAISE gives the file's own words.
        if (code == SQLITE_CONSTRAINT_TRIGGER && db)
            return Error(Error::Kind::Engine, QStringLiteral("数据库文件%1出错：%2：“%3”。")
                                                  .arg(file, reason, QString::fromUtf8(sqlite3_errmsg(db))));
        break;
    default:
        break;
    }
    return Error(Error::Kind::Engine, QStringLiteral("数据库文件%1出错：%2。").arg(file, reason));
}

void Connection::setReadOnly(bool readOnly)
{
    readOnlyFlag() = readOnly;
}

std::shared_ptr<Connection> Connection::open(const QString& path)
{
    const QString key = QFileInfo(path).absoluteFilePath();
    if (auto existing = registry().value(key).lock())
        return existing;
    std::shared_ptr<Connection> connection(new Connection(path));
    connection->openFile();
    registry().insert(key, connection);
    return connection;
}

std::shared_ptr<Connection> Connection::open(const QString& path, const TableDescriptor& table)
{
    std::shared_ptr<Connection> connection = open(path);
    connection->requireTable(table);
    return connection;
}

Connection::Connection(QString path) : m_path(std::move(path)) {}

Connection::~Connection()
{
    for (sqlite3_stmt* statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    if (m_db) {
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    const QString key = QFileInfo(m_path).absoluteFilePath();
    auto it = registry().find(key);
    if (it != registry().end() && it->expired())
        registry().erase(it);
}

void Connection::openFile()
{
    // Nothing there, or there but out of this user's reach: the operator must be told apart, for
    // only the first is mended by making the file.
    const QFileInfo info(m_path);
    if (!info.exists()) {
        const QFileInfo folder(info.absolutePath());
        if (folder.exists() && !folder.isExecutable())
            throw Error(Error::Kind::CannotOpen,
                        QStringLiteral("不能打开数据库文件%1：没有进入它所在的文件夹“%2”的权限。")
                            .arg(quotedPath(m_path), QDir::toNativeSeparators(folder.absoluteFilePath())));
        throw Error(Error::Kind::Missing, QStringLiteral("找不到数据库文件%1。").arg(quotedPath(m_path)));
    }
    if (!info.isFile())
        throw Error(Error::Kind::NotADatabase, QStringLiteral("%1不是文件。").arg(quotedPath(m_path)));
    if (!info.isReadable())
        throw Error(Error::Kind::CannotOpen,
                    QStringLiteral("不能打开数据库文件%1：没有读取这个文件的权限。").arg(quotedPath(m_path)));
    const QString access = accessFileProblem(m_path);
    if (!access.isEmpty())
        throw Error(Error::Kind::AccessFile, access);

    // The engine's allocation statistics take a global lock on every allocation and nothing reads
    // them; they can only be turned off before the engine's first use in the process.
    static const int statistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(statistics);

    const int flags = (readOnlyFlag() ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    const QByteArray utf8 = m_path.toUtf8();
    int rc = sqlite3_open_v2(utf8.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const Error error = engineError(rc, m_path, m_db);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw error;
    }
    static quint64 openings = 0;
    m_serial = ++openings;
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);

    // A file that is no database fails only at its first statement.
    rc = sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, QString());

    registerFunctions(m_db);
    registerFoundTable(m_db, &m_found);

    // The file the engine has open, to find it again once another has taken its place.
    struct stat opened {};
    int moved = 1;
    if (::stat(QFile::encodeName(m_path).constData(), &opened) == 0 &&
        sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && !moved) {
        m_device = quint64(opened.st_dev);
        m_inode = quint64(opened.st_ino);
    } else {
        m_device = m_inode = 0;
    }
}

void Connection::fail(int code, const QString& action) const
{
    const Error error = engineError(code, m_path, m_db);
    if (action.isEmpty())
        throw error;
    throw Error(error.kind(), action + QStringLiteral("：") + error.description());
}

void Connection::requireFile()
{
    // The engine tells whether the path still names the file it has open (a file removed, or
    // another one put in its place, has moved).
    int moved = 0;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK)
        moved = QFileInfo::exists(m_path) ? 0 : 1;
    if (!moved)
        return;
    if (!QFileInfo::exists(m_path))
        throw Error(Error::Kind::Missing, QStringLiteral("找不到数据库文件%1。").arg(quotedPath(m_path)));
    // The engine would go on with the file it has open, which is no longer at the path, and
    // refuse every save to it as read-only.
    if (inTransaction())
        throw Error(Error::Kind::Missing,
                    QStringLiteral("数据库文件%1在保存的过程中被换掉了，更改没有保存。").arg(quotedPath(m_path)));
    reopen();
}

void Connection::reopen()
{
    sqlite3* previous = std::exchange(m_db, nullptr);
    QHash<QString, sqlite3_stmt*> statements = std::exchange(m_statements, {});
    const quint64 device = m_device;
    const quint64 inode = m_inode;
    try {
        openFile();
    } catch (const Error&) {
        // Not a file this program can open: keep the one open, so that reading goes on.
        if (m_db)
            sqlite3_close(m_db);
        m_db = previous;
        m_statements = std::move(statements);
        m_device = device;
        m_inode = inode;
        throw;
    }
    // What the program keeps in the temporary store (what the sweep found) stays with it, and
    // the records found are kept as the replaced file holds them: the rowids name other records
    // in this one.
    if (sqlite3_backup* copy = sqlite3_backup_init(m_db, "temp", previous, "temp")) {
        sqlite3_backup_step(copy, -1);
        sqlite3_backup_finish(copy);
    }
    if (m_found.count() > 0)
        keepFoundFrom(device, inode);
    for (sqlite3_stmt* statement : std::as_const(statements))
        sqlite3_finalize(statement);
    sqlite3_close(previous);
    m_checkedTables.clear();
    ++m_generation;
    // Rows cached from the other file no longer hold.
    ++m_rollbacks;
}

void Connection::keepFoundFrom(quint64 device, quint64 inode)
{
    // The replaced file is still open, by the old handle only, whose next read would take a
    // journal now beside the path for its own: it is read again as it is (openReplacedFile).
    // When it cannot be, nothing is kept, and the views show the new file's records at the
    // rowids found.
    sqlite3* old = openReplacedFile(device, inode);
    if (!old)
        return;
    // Nothing here may fail the opening of the new file: a record that cannot be copied is
    // left to show what the new file holds.
    const FoundRecords& found = m_found;
    const auto prepared = [](sqlite3* db, const QString& sql) {
        sqlite3_stmt* statement = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            return static_cast<sqlite3_stmt*>(nullptr);
        }
        return statement;
    };
    QStringList marks;
    for (int i = 0; i <= found.table()->columnCount(); ++i)
        marks << QStringLiteral("?%1").arg(i + 1);
    // A record kept already stays as it was kept.
    sqlite3_stmt* insert = prepared(m_db, QStringLiteral("INSERT OR IGNORE INTO temp.%1 VALUES (%2)")
                                              .arg(found.keptTableName(), marks.join(QLatin1String(", "))));
    sqlite3_stmt* read = prepared(old, QStringLiteral("SELECT %1 FROM main.%2 WHERE rowid = ?1")
                                           .arg(found.keptColumnsSql(), quoted(found.table()->name)));
    if (insert && read && sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {
        for (const qint64 rowid : found.rowids()) {
            sqlite3_bind_int64(read, 1, rowid);
            if (sqlite3_step(read) == SQLITE_ROW) {
                for (int i = 0; i <= found.table()->columnCount(); ++i)
                    sqlite3_bind_value(insert, i + 1, sqlite3_column_value(read, i));
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
            sqlite3_reset(read);
        }
        if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(read);
    sqlite3_close(old);
}

void Connection::aboutToChange(const TableDescriptor& table, qint64 rowid)
{
    if (!m_found.contains(table, rowid))
        return;
    sqlite3_stmt* keep = prepare(m_found.keepSql());
    sqlite3_bind_int64(keep, 1, rowid);
    const int rc = sqlite3_step(keep);
    sqlite3_reset(keep);
    if (rc != SQLITE_DONE)
        fail(rc, QString());
}

void Connection::requireTable(const TableDescriptor& table)
{
    if (m_checkedTables.contains(table.name))
        return;
    sqlite3_stmt* info = prepare(QStringLiteral("SELECT name FROM pragma_table_info(?1)"));
    bind(info, 1, table.name);
    const QStringList found = firstColumn(info);

    const QString file = quotedPath(m_path);
    if (found.isEmpty())
        throw Error(Error::Kind::BadSchema, QStringLiteral("数据库文件%1中没有表“%2”。").arg(file, table.name));
    for (int i = 0; i < table.columnCount(); ++i) {
        const QString& expected = table.columns[i];
        if (!found.contains(expected))
            throw Error(Error::Kind::BadSchema,
                        QStringLiteral("数据库文件%1的表“%2”缺少列“%3”。").arg(file, table.name, expected));
        if (found.value(i) != expected)
            throw Error(Error::Kind::BadSchema,
                        QStringLiteral("数据库文件%1的表“%2”列的次序不对：第%3列应为“%4”，却是“%5”。")
                            .arg(file, table.name)
                            .arg(i + 1)
                            .arg(expected, found.value(i)));
    }
    // Columns after the eight are the file's own (added with the sqlite3 shell, say): the store
    // names every column it reads or writes, so a new record leaves them at their defaults.
    m_checkedTables.insert(table.name);
}

void Connection::run(const QString& sql, const QVariantList& values, const QString& file)
{
    sqlite3_stmt* statement = prepare(sql);
    const Finished done(statement);
    for (int i = 0; i < values.size(); ++i)
        bind(statement, i + 1, values[i]);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc == SQLITE_DONE)
        return;
    if (file.isEmpty())
        fail(rc, QString());
    throw engineError(rc, file, m_db);
}

QStringList Connection::firstColumn(sqlite3_stmt* statement)
{
    QStringList texts;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        texts << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE)
        fail(rc, QString());
    return texts;
}

QString Connection::integrityProblem(Check check)
{
    sqlite3_stmt* statement = prepare(check == Check::Quick ? QStringLiteral("PRAGMA quick_check")
                                                            : QStringLiteral("PRAGMA integrity_check"));
    const QStringList problems = firstColumn(statement);
    if (problems == QStringList{QStringLiteral("ok")})
        return QString();
    // The first problem named; the engine may put all of them, under a heading, into one text.
    for (const QString& problem : problems)
        for (const QString& line : problem.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!line.startsWith(QLatin1String("*** ")))
                return line;
    return problems.value(0, QStringLiteral("?"));
}

sqlite3_stmt* Connection::prepare(const QString& sql)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end()) {
        sqlite3_reset(*it);
        sqlite3_clear_bindings(*it);
        return *it;
    }
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc =
        sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, QString());
    m_statements.insert(sql, statement);
    return statement;
}

void Connection::bind(sqlite3_stmt* statement, int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(statement, index);
        return;
    }
    const QByteArray utf8 = value.toString().toUtf8();
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void Connection::begin()
{
    requireFile();
    const int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, QString());
}

void Connection::commit()
{
    try {
        requireFile();
    } catch (const Error&) {
        rollback();
        throw;
    }
    const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const Error error = engineError(rc, m_path, m_db);
        rollback();
        throw error;
    }
}

void Connection::rollback() noexcept
{
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    // Rows cached from inside the transaction no longer hold.
    ++m_rollbacks;
}

bool Connection::inTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db);
}

void Connection::releaseMemory() noexcept
{
    if (m_db)
        sqlite3_db_release_memory(m_db);
}

qint64 Connection::changeStamp() const
{
    return sqlite3_total_changes64(m_db) + (m_rollbacks << 40);
}

std::optional<unsigned> Connection::dataVersion() const
{
    unsigned version = 0;
    // The main file (no name: no look-up of it among the attached ones).
    if (sqlite3_file_control(m_db, nullptr, SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
        return std::nullopt;
    return version;
}

std::optional<unsigned> Connection::fileDataVersion()
{
    sqlite3_stmt* statement = prepare(QStringLiteral("PRAGMA data_version"));
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_ROW)
        fail(rc, QString());
    return dataVersion();
}

} // namespace store
