// SPDX-License-Identifier: GPL-3.0-or-later

#include "folders.h"

#include "backup.h"
#include "files.h"
#include "store/error.h"
#include "store/files.h"

#include <QDir>
#include <QRegularExpression>
#include <cerrno>

namespace backup {

namespace {
// Names backups by their time and takes a backup folder from its work name to its final one.
// startFolder makes the work folder, the caller fills it, and finishFolder flushes it, renames it
// to the first free name and flushes the parent. readBackupName accepts the names finishFolder can
// give, so the format, the suffix rule and the limit must change together.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd_HHmmss");
// Names tried after the first one (…-2 to …-N) before giving up.
constexpr int kMaxSuffix = 999;
} // namespace

QString backupName(const QDateTime& madeAt)
{
    return madeAt.toString(kTimeFormat);
}

bool readBackupName(const QString& name, QDateTime* madeAt, int* suffix)
{
    // Suffixes run from 2 to 999 without leading zeros, matching kMaxSuffix; "-1" and "-02" are
    // refused.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d_\\d{6})(?:-([2-9]|[1-9]\\d{1,2}))?$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return false;
    // The pattern checks digits only: 2023-13-01_000000 matches it but has no month 13 and is
    // refused here. The outputs are written only after this test.
    const QDateTime time = QDateTime::fromString(match.captured(1), kTimeFormat);
    if (!time.isValid())
        return false;
    *madeAt = time;
    *suffix = match.hasCaptured(2) ? match.captured(2).toInt() : 1;
    return true;
}

std::unique_ptr<files::WorkFolder> startFolder(const QString& backupFolder)
{
    if (!QDir().mkpath(backupFolder))
        throw store::Error(store::Error::Kind::Engine,
                           QStringLiteral("不能建立备份文件夹%1。").arg(quotedPath(backupFolder)));
    // Made inside the backup folder so that the final rename stays within one parent. Its name
    // does not match the backup pattern, so a leftover is not listed as a backup.
    auto work = std::make_unique<files::WorkFolder>(backupFolder, QStringLiteral(".未完成的备份-"));
    if (work->path().isEmpty())
        throw store::Error(
            store::Error::Kind::Engine,
            QStringLiteral("不能在备份文件夹%1中写入：%2。").arg(quotedPath(backupFolder), work->errorString()));
    return work;
}

QString finishFolder(files::WorkFolder& work, const QString& backupFolder, const QString& name)
{
    // The contents are flushed before the rename, so the final name is not given to files still
    // waiting to be written.
    store::syncFolder(work.path());
    const QDir folder(backupFolder);
    for (int suffix = 1; suffix <= kMaxSuffix; ++suffix) {
        // If 2023-05-01_120000 is taken, the next tries are 2023-05-01_120000-2, then -3.
        const QString candidate = suffix == 1 ? name : QStringLiteral("%1-%2").arg(name).arg(suffix);
        QString target = folder.absoluteFilePath(candidate);
        if (files::renameWithoutReplacing(work.path(), target)) {
            // Called before the flush, which can throw: the folder now lives at target, and the
            // handler below decides what becomes of it.
            work.keep();
            try {
                store::syncFolder(backupFolder);
            } catch (const store::Error& error) {
                // Only a name the disk keeps makes a backup: one it may lose is taken away again.
                if (QDir(target).removeRecursively())
                    throw;
                // What cannot be taken away is told as --list shows it: a whole backup that a
                // power cut may take, or one that is not whole any more.
                try {
                    // The failed removal may have deleted some files already, so the check decides
                    // which of the two messages is true.
                    checkBackup(target);
                } catch (const store::Error&) {
                    throw store::Error(
                        error.kind(), store::asSentence(error.description()) +
                                          QStringLiteral("没做完的备份%1删不掉，请把它删掉。").arg(quotedPath(target)));
                }
                throw store::Error(store::Error::Kind::NotFlushed,
                                   QStringLiteral("备份已保存在%1，但%2断电时这个备份可能丢失。")
                                       .arg(quotedPath(target), store::asSentence(error.description())));
            }
            return target;
        }
        // A taken name moves on to the next suffix; another error would not be cured by a new
        // name, so it ends the loop.
        if (errno != EEXIST && errno != ENOTEMPTY)
            throw store::Error(
                store::Error::Kind::Engine,
                QStringLiteral("不能把备份放进文件夹%1：%2。").arg(quotedPath(target), store::systemErrorText(errno)));
    }
    throw store::Error(store::Error::Kind::Engine,
                       QStringLiteral("备份文件夹%1中以“%2”开头的名字都已用完。").arg(quotedPath(backupFolder), name));
}

} // namespace backup
