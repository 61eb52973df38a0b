#include "error.h"

namespace store {

Error::Error(Kind kind, const QString& description)
    : std::runtime_error(description.toStdString()), m_kind(kind), m_description(description)
{
}

QString asSentence(const QString& text)
{
    static const QString ends = QStringLiteral("。！？.!?");
    if (text.isEmpty() || ends.contains(text.back()))
        return text;
    return text + QStringLiteral("。");
}

} // namespace store
