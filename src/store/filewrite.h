// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "connection.h"
#include "error.h"

#include <QString>
#include <optional>

namespace store {

// One write of the report's on one file: begun as the desk's saves begin theirs (the lock waited
// for), committed, or rolled back on any failure, which is then said with what the operator asked
// for (failed) and the reason. generation: the opening of the file what the operator was shown
// came from, when something was; a file put in its place since is refused.
template <typename Write>
void writeFile(Connection& connection, std::optional<qint64> generation, const QString& failed, Write write)
{
    try {
        connection.begin();
        // Beginning opened the file anew (another file was put in its place): what was shown
        // belongs to the one that went.
        if (generation && connection.generation() != *generation)
            throw Error(Error::Kind::Changed,
                        QStringLiteral("数据库文件“%1”在显示之后被换掉了。请刷新后再试。").arg(connection.path()));
        write();
        connection.commit();
    } catch (const Error& error) {
        connection.rollback();
        throw Error(error.kind(), failed + QLatin1Char('\n') + error.description());
    }
}

} // namespace store
