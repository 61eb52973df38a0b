// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <stdexcept>

namespace store {

// Every failure of the store reaches the windows as this exception. The description is
// written for the operator (Chinese) and names the file, table or record concerned.
class Error : public std::runtime_error {
public:
    enum class Kind {
        Missing,         // the database file is not there
        CannotOpen,      // the file is there, but this user may not read it or enter its folder
        NotADatabase,    // the file is no SQLite database
        AccessFile,      // an Access (Jet) file: Borvik cannot read that format
        BadSchema,       // table or column missing, columns out of order
        Busy,            // locked by another connection beyond the busy timeout
        ReadOnly,        // the file or its folder cannot be written
        Full,            // the disk or the database is full
        Corrupt,         // the file is damaged
        NotFlushed,      // done, but the disk did not flush it: a power cut may undo it
        BadDate,         // a text that is no date, or a date outside the years 100 to 9999
        NoCurrentRecord, // a field read, edit or delete with no current record
        Changed,         // what the operator was shown has changed since: nothing written
        Engine,          // anything else the engine reports
    };

    Error(Kind kind, const QString& description);

    Kind kind() const { return m_kind; }
    const QString& description() const { return m_description; }

private:
    Kind m_kind;
    QString m_description;
};

// A description as a sentence that another may follow: with its full stop, which a reason given
// by the system or the engine lacks.
QString asSentence(const QString& text);

// A description with a sentence after it (made a sentence first). A description that ends with a
// command to run (on a line of its own, indented) gets the sentence on the next line, so that the
// command can be copied as it is.
QString followedBy(const QString& description, const QString& sentence);

} // namespace store
