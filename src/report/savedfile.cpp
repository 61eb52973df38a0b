// SPDX-License-Identifier: GPL-3.0-or-later

#include "savedfile.h"

#include "csv.h"
#include "store/reasons.h"

#include <QFileInfo>
#include <cerrno>
#include <unistd.h>

namespace report {

SavedFile::SavedFile(const QString& path) : m_file(path), m_path(path)
{
    // A folder that cannot take the temporary file (a device, a read-only folder with a writable
    // file) is written in place.
    m_file.setDirectWriteFallback(true);
    if (!m_file.open(QIODevice::WriteOnly))
        fail();
}

void SavedFile::write(const QByteArray& bytes)
{
    if (m_file.write(bytes) != bytes.size())
        fail();
}

void SavedFile::commit()
{
    // QSaveFile syncs before it renames but passes over a sync that fails (a disk that filled up
    // under the writes): the file would be called made and then be lost.
    if (!m_file.flush())
        fail();
    if (::fsync(m_file.handle()) != 0 && errno != EINVAL && errno != ENOTSUP)
        fail(store::systemErrorText(errno));
    if (!m_file.commit())
        fail();
}

void SavedFile::fail(QString reason)
{
    if (reason.isEmpty())
        reason = store::fileErrorText(m_file);
    m_file.cancelWriting();
    throw FileError(QStringLiteral("不能写入文件“%1”：%2").arg(QFileInfo(m_path).absoluteFilePath(), reason));
}

} // namespace report
