// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// File-system steps that a backup and a restore rely on to survive a crash.
namespace backup::files {

// Renames the folder from to to, never replacing anything already at to. False (errno set) when
// it could not; EEXIST or ENOTEMPTY when to is taken.
bool renameWithoutReplacing(const QString& from, const QString& to);

// A new folder inside parent, named prefix and six random letters, made with the permissions any
// new folder gets; removed with what it holds when this goes before keep() is called.
class WorkFolder {
public:
    WorkFolder(const QString& parent, const QString& prefix);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // Empty when the folder could not be made; errorString() then says why.
    const QString& path() const { return m_path; }
    const QString& errorString() const { return m_error; }
    QString filePath(const QString& name) const;
    void keep() { m_keep = true; }

private:
    QString m_path;
    QString m_error;
    bool m_keep = false;
};

} // namespace backup::files
