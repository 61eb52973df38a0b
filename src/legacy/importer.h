// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "accesstable.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

namespace legacy {

// The folder, beside the old files, that they are moved into by an import in place.
inline const QString kKeptFolderName = QStringLiteral("旧数据库");
// The folder, in the folder of the new files, that holds them while they are made and checked.
inline const QString kWorkFolderName = QStringLiteral(".borvik-import");

struct ImportOptions {
    QString from;    // the folder of the two old files
    QString to;      // the folder of the new files; the same folder: an import in place
    QString charset; // of Access 97 texts
    QDate today;     // for the count of overdue loans
};

struct TableSummary {
    QString path;    // the new file
    QString oldPath; // the old file it was made from
    QString table;
    QString format; // of the old file; empty when an import cut short was finished
    int records = 0;
    int lent = 0;    // by the desk's rule for the table
    int overdue = 0; // due before today
    QStringList otherColumns;
};

struct ImportResult {
    bool inPlace = false;
    bool resumed = false; // an earlier import, cut short in its last step, was finished
    QString keptFolder;   // where the old files are now, in place
    QString madeFolder;   // the folder of the new files, when the import made it
    std::vector<TableSummary> tables;
    // What failed once the import was complete (the flush of a folder): the import may not
    // survive a power cut. Empty when nothing did.
    QString notFlushed;
};

// Writes the records into a new file at path as borvik-mkdb makes one, then reads it back as
// the program will and compares it record by record with them. Throws ImportError naming the
// record and the column that differ (oldPath names where the records came from).
void writeAndCheck(const QString& path, const store::TableDescriptor& table, const RecordSet& records,
                   const QString& oldPath);

// Brings the two old Access files across into Borvik's two files, all or nothing: every record
// of each old table is read (in a child process, see readInChildProcess), written into a new file
// under a temporary name, read back and compared; only then are the old files moved into
// 旧数据库 (in place) and the new ones renamed into place. An existing Borvik file is never
// overwritten. An import killed in its last step is finished by the next one; killed before it,
// it leaves the old files as they were and no new file in place.
//
// A folder of the new files that is not there is made (with the folders above it), as borvik-mkdb
// makes its folder; an import that fails takes away again what it made.
//
// Throws ImportError; the description says what was left as it was.
ImportResult importOldFiles(const ImportOptions& options);

} // namespace legacy
