// SPDX-License-Identifier: GPL-3.0-or-later

#include "error.h"

namespace store {

// Holds an error's text twice, as a standard string for what() and as the QString that
// description() returns, and joins further sentences to such texts.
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

QString followedBy(const QString& description, const QString& sentence)
{
    // Without a line break this is the whole description, so an indented single line counts as a
    // command too.
    const QString lastLine = description.section(QLatin1Char('\n'), -1);
    if (lastLine.startsWith(QLatin1String("  ")))
        return description + QLatin1Char('\n') + sentence;
    return asSentence(description) + sentence;
}

} // namespace store
