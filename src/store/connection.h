// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "error.h"
#include "found.h"
#include "tables.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

// One SQLite connection per database file, shared by every data control of the process, so
// that a save through one control is seen by every other at its next refresh.
class Connection {
public:
    // The connection for the file at path, opened (and checked) on first use.
    static std::shared_ptr<Connection> open(const QString& path);
    // The same, its table checked to be the desk's (requireTable).
    static std::shared_ptr<Connection> open(const QString& path, const TableDescriptor& table);

    // Opens every later connection read-only (tests and inspection).
    static void setReadOnly(bool readOnly);

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const QString& path() const { return m_path; }
    sqlite3* handle() const { return m_db; }

    // Refuses a file whose table is missing or whose first columns differ from the descriptor's;
    // columns after those are left alone.
    void requireTable(const TableDescriptor& table);

    // Fails with Missing when the file has been removed since it was opened. When the path
    // names another file than the one open (removed and put back, or replaced), opens that one,
    // so that saves go to the file the operator sees; outside a transaction only.
    void requireFile();
    // Grows each time the connection opens its file anew: row ids read before belong to the
    // other file.
    qint64 generation() const { return m_generation; }

    // A prepared statement, reset and with its bindings cleared; cached for the connection's life.
    sqlite3_stmt* prepare(const QString& sql);
    // Tells apart every file this process has opened, each opening anew included: a statement
    // prepared here holds while the connection's serial is the one it was prepared under.
    quint64 serial() const { return m_serial; }
    static void bind(sqlite3_stmt* statement, int index, const QVariant& value);
    // Runs sql, its values bound as ?1, ?2, ..., to its end. A failure is said as fail() says it,
    // naming `file` in place of the connection's own when the statement was on a file attached
    // to it.
    void run(const QString& sql, const QVariantList& values = {}, const QString& file = QString());

    void begin();
    void commit();
    void rollback() noexcept;
    bool inTransaction() const;

    // What the overdue sweep found in the file's table (see FoundRecords), and the temporary
    // objects that show it.
    FoundRecords& found() { return m_found; }
    // Before this program changes or deletes a record of the table: keeps it as it is when the
    // sweep found it and it has not been kept yet.
    void aboutToChange(const TableDescriptor& table, qint64 rowid);

    // Hands back the pages the engine keeps in memory for this connection's files (the temporary
    // store's too) that nothing holds now; they are read again from the file when needed.
    void releaseMemory() noexcept;

    // Grows with every row this connection changes: a cheap test of whether cached rows are stale.
    qint64 changeStamp() const;
    // The file's data version as the connection's last statement left it: it changes with every
    // change of the file's content the engine has noticed, this connection's or another
    // program's. fileDataVersion() first looks at the file again (takes its read lock and lets
    // go, as any read does), so that what another program committed since is noticed. None when
    // the engine cannot tell.
    std::optional<unsigned> dataVersion() const;
    std::optional<unsigned> fileDataVersion();

    // The first problem the engine's check of the file finds; empty when there is none. Quick
    // leaves out the check of the indexes against their tables.
    enum class Check { Whole, Quick };
    QString integrityProblem(Check check = Check::Whole);

    // An operator message for the engine's last failure on this connection.
    [[noreturn]] void fail(int code, const QString& action) const;

private:
    explicit Connection(QString path);
    void openFile();
    void reopen();
    // Keeps every found record not kept yet as the replaced file holds it (the file that the
    // handle given has open, no longer at the path).
    void keepFoundFrom(quint64 device, quint64 inode);
    // The first column of every row of the statement, as texts; the statement reset.
    QStringList firstColumn(sqlite3_stmt* statement);

    QString m_path;
    sqlite3* m_db = nullptr;
    QHash<QString, sqlite3_stmt*> m_statements;
    QSet<QString> m_checkedTables;
    qint64 m_rollbacks = 0;
    qint64 m_generation = 0;
    quint64 m_serial = 0;
    FoundRecords m_found;
    // The file the connection has open, told apart from others by its device and inode.
    quint64 m_device = 0;
    quint64 m_inode = 0;
};

// The functions the store's statements use, on a connection (every Connection has them; also
// for a connection made elsewhere, such as a table in memory).
void registerFunctions(sqlite3* db);

// What the desk says of an old Access (Jet) file at path, with the command that brings it across;
// empty for any other file.
QString accessFileProblem(const QString& path);

// The errno behind the engine's failure with code: what the engine kept (sqlite3_system_errno),
// else, for a disk fault it did not keep (a sync that failed as a commit ended, whose journal is
// gone by the time it reports), what its last call left in errno. Call it straight after the call
// that failed.
int engineSystemError(sqlite3* db, int code);

// Turns an SQLite result code into the store's error, naming the file, the reason in the operator's
// words (store/reasons.h). db, when given, is the connection that failed: its extended code and the
// errno behind it say more than code alone.
Error engineError(int code, const QString& path, sqlite3* db = nullptr);

} // namespace store
