// SPDX-License-Identifier: GPL-3.0-or-later

#include "attachment.h"

#include "statementvalues.h"

#include <QFileInfo>
#include <map>
#include <sqlite3.h>

namespace store {

namespace {

// The attachments of the process by host connection and the guest's file.
std::map<std::pair<const Connection*, QString>, std::weak_ptr<Attachment>>& attachments()
{
    // Attaches a guest database file to a host's SQLite connection under a schema name, so that
    // one transaction on the host covers both files. open() shares one Attachment for each host
    // connection and absolute guest path, found in this map; the weak pointers leave its lifetime
    // to the callers, and the destructor removes the entry. require() attaches again once either
    // connection's generation differs from the one noted, and begin() calls it before the
    // transaction starts.
    static std::map<std::pair<const Connection*, QString>, std::weak_ptr<Attachment>> all;
    return all;
}

} // namespace

std::shared_ptr<Attachment> Attachment::open(std::shared_ptr<Connection> host, std::shared_ptr<Connection> guest,
                                             const char* schema)
{
    const auto key = std::make_pair(host.get(), QFileInfo(guest->path()).absoluteFilePath());
    // An attachment found here keeps the schema name it was first opened with; the one passed now
    // is not looked at.
    if (auto existing = attachments()[key].lock()) {
        existing->require();
        return existing;
    }
    std::shared_ptr<Attachment> attachment(new Attachment(std::move(host), std::move(guest), schema));
    attachments()[key] = attachment;
    return attachment;
}

// The schema name goes unquoted into the SQL text, so it must be a plain identifier.
Attachment::Attachment(std::shared_ptr<Connection> host, std::shared_ptr<Connection> guest, const char* schema)
    : m_host(std::move(host)), m_guest(std::move(guest)), m_schema(QString::fromLatin1(schema))
{
    require();
}

Attachment::~Attachment()
{
    attachments().erase(std::make_pair(m_host.get(), QFileInfo(m_guest->path()).absoluteFilePath()));
    // With another generation the host's handle is no longer the one attached to, and there is
    // nothing to detach.
    if (m_hostGeneration == m_host->generation())
        sqlite3_exec(m_host->handle(), QByteArray("DETACH DATABASE " + m_schema.toLatin1()).constData(), nullptr,
                     nullptr, nullptr);
}

void Attachment::require()
{
    if (m_hostGeneration == m_host->generation() && m_guestGeneration == m_guest->generation())
        return;
    // Only the guest has changed: the host still holds the schema name, and ATTACH would fail on a
    // name in use.
    if (m_hostGeneration == m_host->generation()) {
        const int rc = sqlite3_exec(m_host->handle(), QByteArray("DETACH DATABASE " + m_schema.toLatin1()).constData(),
                                    nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            m_host->fail(rc, QString());
        // Should the ATTACH below fail, neither the next call nor the destructor tries to detach
        // what is no longer there.
        m_hostGeneration = -1;
    }
    // Opened as the host's own file is (read-only or not). The path is a bound value, made
    // absolute so that it is never read as a URI.
    sqlite3_stmt* attach = m_host->prepare(QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(m_schema));
    const Finished done(attach);
    Connection::bind(attach, 1, QFileInfo(m_guest->path()).absoluteFilePath());
    const int rc = sqlite3_step(attach);
    if (rc != SQLITE_DONE)
        throw engineError(rc, m_guest->path(), m_host->handle());
    m_hostGeneration = m_host->generation();
    m_guestGeneration = m_guest->generation();
}

void Attachment::begin()
{
    m_guest->requireFile();
    m_host->requireFile();
    require();
    // Asked for each schema on the host's handle, before anything is begun, so that the error
    // names the file that is read-only.
    for (const Connection* file : {m_host.get(), m_guest.get()}) {
        const QByteArray schema = file == m_host.get() ? QByteArray("main") : m_schema.toUtf8();
        if (sqlite3_db_readonly(m_host->handle(), schema.constData()) == 1)
            throw engineError(SQLITE_READONLY, file->path());
    }
    try {
        m_host->begin();
    } catch (const Error& error) {
        // The guest's lock is found by beginning on its own connection.
        if (error.kind() != Error::Kind::Busy)
            throw;
        // If the guest is the locked file, this throws in place of the host's error. If it
        // succeeds, the trial transaction is rolled back to release its lock and the host's error
        // goes on.
        m_guest->begin();
        m_guest->rollback();
        throw;
    }
}

// Finds which file an error on the host's connection belongs to by reading the guest's schema
// table on its own connection. If that read fails, the guest is named with the read's code;
// otherwise the host is named with the code passed in.
Error Attachment::failure(int code, QString* path) const
{
    const int probe = sqlite3_exec(m_guest->handle(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    const Connection& faulty = probe != SQLITE_OK ? *m_guest : *m_host;
    if (path)
        *path = faulty.path();
    return engineError(probe != SQLITE_OK ? probe : code, faulty.path(), faulty.handle());
}

} // namespace store
