// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QSaveFile>
#include <QString>

namespace report {

// A file written under a temporary name beside its target and put in place only whole: flushed,
// synced and renamed over the target by commit(). Left without commit(), or when anything fails,
// the temporary file goes and an earlier file at the target is kept. Failures throw FileError
// (csv.h) naming the file and the system's reason.
class SavedFile {
public:
    explicit SavedFile(const QString& path);
    SavedFile(const SavedFile&) = delete;
    SavedFile& operator=(const SavedFile&) = delete;

    QIODevice& device() { return m_file; }
    void write(const QByteArray& bytes);
    void commit();
    [[noreturn]] void fail(QString reason = QString());

private:
    QSaveFile m_file;
    QString m_path;
};

} // namespace report
