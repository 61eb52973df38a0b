// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtGlobal>
#include <string_view>

struct sqlite3_stmt;

// What the report's readers share to read the columns of a statement and bind its named values.
namespace store {

// Resets a statement when the read is done, so that no read lock outlives it: the desk must be
// able to save while the report is open.
class Finished {
public:
    explicit Finished(sqlite3_stmt* statement) : m_statement(statement) {}
    ~Finished();
    Finished(const Finished&) = delete;
    Finished& operator=(const Finished&) = delete;

private:
    sqlite3_stmt* m_statement;
};

// A text column: a null QString for Null (an empty text is not Null).
QString textAt(sqlite3_stmt* statement, int index);
// The engine's UTF-8 text of a column, empty for Null; it holds until the statement steps on.
std::string_view textViewAt(sqlite3_stmt* statement, int index);
// The values of a row's columns from first on, count of them: invalid for Null, else as text.
QVariantList valuesAt(sqlite3_stmt* statement, int first, int count);
// A date: stored is the column read through borvik_date (the stored form, or Null for no date),
// raw the column as stored. A QDateTime when it reads as a date, the stored text when it does
// not, invalid for Null.
QVariant dateAt(sqlite3_stmt* statement, int raw, int stored);

// Binds a value to the named parameter when the statement has it.
void bindNamed(sqlite3_stmt* statement, const char* name, const QByteArray& utf8);
void bindNamed(sqlite3_stmt* statement, const char* name, qint64 value);

// A filter's text trimmed, letter case of A to Z folded, as the engine's lower() folds it.
QString foldedText(const QString& text);

} // namespace store
