// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "records.h"
#include "store/tables.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>

namespace legacy {

// The code page in which Access 97 (Jet 3) files keep their texts, unless told otherwise. Later
// versions keep texts in Unicode.
inline const QString kDefaultCharset = QStringLiteral("CP936");

// True when the C library can read texts in that code page.
bool knownCharset(const QString& charset);

// Whether an old file of that format (TableFacts::format) keeps its texts in a code page, which
// --charset names: only Access 97 does; later versions keep Unicode.
bool keepsTextsInCodePage(const QString& format);

// What is known of the old table before its first record.
struct TableFacts {
    QString format;           // "Access 97", "Access 2000-2003", ...
    quint32 declaredRows = 0; // the record count the file keeps
    QStringList otherColumns; // columns of the old table that Borvik has not
};

// Takes the records of an old table as they are read.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    virtual void facts(const TableFacts& facts) = 0;
    // One record: a value for every column of Borvik's table, in its order; nothing for Null.
    virtual void record(const std::optional<std::string_view>* values, const Place& place) = 0;
};

// Reads the table of an old Access (Jet) file through mdbtools' library: the columns of Borvik's
// table found by name, every record in the old table's order, each value as stored (Null kept
// apart from the empty text, texts with their spaces, dates from the stored number). Throws
// ImportError naming the file, the table and, where one is at fault, the record and the column:
// a file that is no Access file, a table or column missing or of another kind, a value that
// cannot be converted, a damaged page.
//
// The library can crash on a damaged file: readInChildProcess() runs this where that ends only
// the reading.
void readAccessTable(const QString& path, const store::TableDescriptor& table, const QString& charset,
                     RecordSink& sink);

// The whole table read into memory.
struct OldTable {
    TableFacts facts;
    RecordSet records;
};
OldTable readAccessTable(const QString& path, const store::TableDescriptor& table, const QString& charset);

// The same, in a child process of its own: when the library crashes on a damaged file or stops
// making progress, the child ends and the file is reported damaged after the last record that
// was read.
OldTable readInChildProcess(const QString& path, const store::TableDescriptor& table, const QString& charset);

// What the reader makes of a text kept in a code page, as Access 97 files keep theirs: the
// library set to the code page as for reading such a file, its conversion of the stored bytes,
// and the check that every character was read (nothing when one was not). No Access 97 file is
// at hand: this borrows the library's handle of any old file and reads the bytes as if they came
// from one.
std::optional<std::string> readCodePageText(const QString& accessFile, const QByteArray& stored,
                                            const QString& charset);

// Texts of the error messages, shared by the reader and its child process.
QString damagedText(const QString& path, const QString& table, int ordinal, const Place& place);
QString damagedAfterText(const QString& path, const QString& table, int lastRead, const Place& lastPlace);

} // namespace legacy
