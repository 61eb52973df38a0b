// SPDX-License-Identifier: GPL-3.0-or-later

#include "records.h"

namespace legacy {

// Keeps a table's values end to end in one byte buffer, with an end offset and a Null flag for
// each, and finds a value again at index record times columns plus column.
ImportError::ImportError(const QString& description)
    : std::runtime_error(description.toStdString()), m_description(description)
{
}

QString placeText(const Place& place)
{
    return QStringLiteral("第%1页第%2行").arg(place.page).arg(place.row);
}

std::optional<std::string_view> RecordSet::value(int record, int column) const
{
    const size_t index = size_t(record) * size_t(m_columns) + size_t(column);
    if (m_null[index])
        return std::nullopt;
    const size_t begin = index == 0 ? 0 : m_ends[index - 1];
    return std::string_view(m_bytes.data() + begin, m_ends[index] - begin);
}

void RecordSet::addValue(std::optional<std::string_view> value)
{
    if (value) {
        if (m_bytes.size() + value->size() > 0xFFFFFFFFu)
            throw ImportError(QStringLiteral("旧文件中的记录太多，超出了一次导入能容纳的大小。"));
        m_bytes.append(*value);
    }
    // A Null pushes the unchanged end too, so the next value still starts at the right byte and
    // indexes stay aligned.
    m_ends.push_back(quint32(m_bytes.size()));
    m_null.push_back(!value);
}

void RecordSet::endRecord(const Place& place)
{
    m_places.push_back(place);
}

} // namespace legacy
