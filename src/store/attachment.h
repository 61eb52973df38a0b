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

private:
    Attachment(std::shared_ptr<Connection> host, std::shared_ptr<Connection> guest, const char* schema);

    std::shared_ptr<Connection> m_host;
    std::shared_ptr<Connection> m_guest;
    QString m_schema;
    qint64 m_hostGeneration = -1;
    qint64 m_guestGeneration = -1;
};

} // namespace store
