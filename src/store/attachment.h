// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "connection.h"

#include <QString>
#include <memory>

namespace store {

// A database file attached to another file's connection under a schema name, so that one
// statement reads (and one transaction writes) both. Attached again whenever either connection
// has opened its file anew (a file put in place of another); detached when the last user lets go.
class Attachment {
public:
    // The attachment of guest's file to host, shared by every reader of the process: a file
    // attached twice to one connection would lock against itself when both are written.
    static std::shared_ptr<Attachment> open(std::shared_ptr<Connection> host, std::shared_ptr<Connection> guest,
                                            const char* schema);
    ~Attachment();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    // Attaches the guest's file as it is now, unless it is attached already.
    void require();
    // The error of a statement on the host that failed with code: when the guest's file is at
    // fault, the error names the guest's file. path gets the file named.
    Error failure(int code, QString* path = nullptr) const;

    const QString& schema() const { return m_schema; }

    // Begins a write transaction of both files on the host's connection, both files as they are
    // at their paths now, the lock of each waited for as for any save. A file that can only be
    // read, or that another program holds locked, is named (the engine's own refusal would name
    // the host's file for either).
    void begin();
    // Runs write in such a transaction: committed when it returns true, rolled back when it returns
    // false or throws. A failure is said with what the operator asked for (failed), then the reason.
    template <typename Write> void transaction(const QString& failed, Write write)
    {
        try {
            begin();
            try {
                if (write())
                    m_host->commit();
                else
                    m_host->rollback();
            } catch (const Error&) {
                m_host->rollback();
                throw;
            }
        } catch (const Error& error) {
            throw Error(error.kind(), failed + QLatin1Char('\n') + error.description());
        }
    }

private:
    Attachment(std::shared_ptr<Connection> host, std::shared_ptr<Connection> guest, const char* schema);

    std::shared_ptr<Connection> m_host;
    std::shared_ptr<Connection> m_guest;
    QString m_schema;
    qint64 m_hostGeneration = -1;
    qint64 m_guestGeneration = -1;
};

} // namespace store
