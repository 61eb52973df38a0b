// The date-text readers on arbitrary bytes: the stored form ("YYYY-MM-DD HH:MM:SS") from raw
// bytes and from UTF-16, and the operator's text (zh_CN short date, optional time, or ISO).
// Whatever either accepts must be storable and read back as itself; what the grid shows of it
// must read back to the same minute.

#include "fuzzsetup.h"
#include "store/dates.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

QString withoutSeconds(const QString& stored)
{
    return stored.left(16) + QStringLiteral(":00");
}

void checkStorable(const QDateTime& value, const char* what)
{
    fuzz::require(store::inStorableRange(value), what);
    const QString stored = store::toStorageText(value);
    const auto back = store::fromStorageText(QStringView(stored));
    fuzz::require(back.has_value() && store::toStorageText(*back) == stored, "the stored form reads back as itself");

    const auto shown = store::parseDateText(store::displayText(value));
    fuzz::require(shown.has_value(), "the shown form of a date can be read");
    fuzz::require(store::toStorageText(*shown) == withoutSeconds(stored), "the shown form reads back to the minute");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::pinSetting();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return -1;
    const char* bytes = reinterpret_cast<const char*>(data);
    const int length = int(size);

    // Stored form: the byte reader and the UTF-16 reader see the same characters.
    const auto fromBytes = store::fromStorageText(bytes, length);
    const QString latin1 = QString::fromLatin1(bytes, length);
    const auto fromUtf16 = store::fromStorageText(QStringView(latin1));
    fuzz::require(fromBytes.has_value() == fromUtf16.has_value(), "both stored-form readers agree on acceptance");
    if (fromBytes) {
        fuzz::require(*fromBytes == *fromUtf16, "both stored-form readers agree on the value");
        const QString expected = length == 10 ? latin1 + QStringLiteral(" 00:00:00") : latin1;
        fuzz::require(store::toStorageText(*fromBytes) == expected, "a stored date is written back unchanged");
        checkStorable(*fromBytes, "a stored date read is in the storable years");
    }

    // The operator's text.
    const QString typed = QString::fromUtf8(bytes, length);
    if (const auto value = store::parseDateText(typed))
        checkStorable(*value, "a typed date accepted is in the storable years");
    return 0;
}
