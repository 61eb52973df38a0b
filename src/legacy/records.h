// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace legacy {

// Every failure of an import: the description is written for the operator (Chinese) and names
// the file, the table, the record and the column where one is at fault.
class ImportError : public std::runtime_error {
public:
    explicit ImportError(const QString& description);
    const QString& description() const { return m_description; }

private:
    QString m_description;
};

// Where a record sits in an old file: the number of its data page and its row on that page
// (from 1).
struct Place {
    quint32 page = 0;
    quint32 row = 0;
};

// "第12页第3行"
QString placeText(const Place& place);

// The records of one table in table order, each value UTF-8 text or Null (dates already in the
// stored form), in Borvik's column order. One buffer holds every value, so a hundred thousand
// records cost their bytes and a few words each.
class RecordSet {
public:
    explicit RecordSet(int columns = 0) : m_columns(columns) {}

    int columnCount() const { return m_columns; }
    int size() const { return int(m_places.size()); }
    bool isEmpty() const { return m_places.empty(); }

    // Nothing for Null; an empty text is an empty view with data.
    std::optional<std::string_view> value(int record, int column) const;
    Place place(int record) const { return m_places[size_t(record)]; }

    // A record is its values in column order, one addValue() each, then endRecord().
    void addValue(std::optional<std::string_view> value);
    void endRecord(const Place& place);

private:
    int m_columns;
    std::string m_bytes;
    std::vector<quint32> m_ends; // where each value ends in m_bytes
    std::vector<bool> m_null;
    std::vector<Place> m_places;
};

} // namespace legacy
