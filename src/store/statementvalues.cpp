// SPDX-License-Identifier: GPL-3.0-or-later

#include "statementvalues.h"

#include "dates.h"

#include <sqlite3.h>

namespace store {

// Carries values between SQLite statements and Qt types: the readers take columns of the row a
// statement stands on, and bindNamed() sets parameters by name. Finished resets its statement when
// it goes out of scope, which ends the read but keeps the bindings. Views from textViewAt() point
// into the engine's memory, so they must be used before the statement is stepped or reset.
Finished::~Finished()
{
    sqlite3_reset(m_statement);
}

QString textAt(sqlite3_stmt* statement, int index)
{
    if (sqlite3_column_type(statement, index) == SQLITE_NULL)
        return QString();
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    // An empty text is not Null.
    return QString::fromUtf8(text ? text : "", sqlite3_column_bytes(statement, index));
}

// Null gives a view without data, while an empty text has data and length 0.
std::string_view textViewAt(sqlite3_stmt* statement, int index)
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    return bytes ? std::string_view(bytes, size_t(sqlite3_column_bytes(statement, index))) : std::string_view();
}

QVariantList valuesAt(sqlite3_stmt* statement, int first, int count)
{
    QVariantList values;
    for (int i = first; i < first + count; ++i)
        values << (sqlite3_column_type(statement, i) == SQLITE_NULL ? QVariant() : QVariant(textAt(statement, i)));
    return values;
}

// Prefers the stored column when it parses as a date; otherwise the raw column's text is returned
// as it stands, or an invalid QVariant for Null.
QVariant dateAt(sqlite3_stmt* statement, int raw, int stored)
{
    if (sqlite3_column_type(statement, stored) != SQLITE_NULL) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, stored));
        if (const auto value = fromStorageText(text, sqlite3_column_bytes(statement, stored)))
            return *value;
    }
    if (sqlite3_column_type(statement, raw) == SQLITE_NULL)
        return QVariant();
    return textAt(statement, raw);
}

void bindNamed(sqlite3_stmt* statement, const char* name, const QByteArray& utf8)
{
    // The index is 0 when the statement has no such parameter, and the value is then ignored.
    const int index = sqlite3_bind_parameter_index(statement, name);
    if (index > 0)
        sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void bindNamed(sqlite3_stmt* statement, const char* name, qint64 value)
{
    const int index = sqlite3_bind_parameter_index(statement, name);
    if (index > 0)
        sqlite3_bind_int64(statement, index, value);
}

// Folds only A to Z, as the engine's NOCASE does, so "Ä" stays as it is.
QString foldedText(const QString& text)
{
    QString folded = text.trimmed();
    for (QChar& c : folded)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return folded;
}

} // namespace store
