// SPDX-License-Identifier: GPL-3.0-or-later
// The date-text readers on arbitrary bytes: the stored form ("YYYY-MM-DD HH:MM:SS") from raw
// bytes and from UTF-16, and the operator's text (the locale's short or long date, optional
// time, or ISO) in locales of four-digit and of two-digit years, with a clock far from 2000.
// Whatever either accepts must be storable and read back as itself; what the program shows of
// it must read back as the same value in every locale; and the locale's own two-digit form of a
// date near today must read back as that date.

#include "fuzzsetup.h"
#include "store/dates.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

const QDate kToday(2075, 6, 30);

const QLocale& locale(int index)
{
    static const QLocale locales[] = {QLocale(QStringLiteral("zh_CN")), QLocale(QStringLiteral("zh_TW")),
                                      QLocale(QStringLiteral("en_US")), QLocale(QStringLiteral("de_DE")), QLocale::c()};
    return locales[index];
}
constexpr int kLocales = 5;

// The locale's own short date, two-digit year and all, as an operator may type it.
QString typedInLocaleForm(const QLocale& in, const QDateTime& value)
{
    QString text = in.toString(value.date(), in.dateFormat(QLocale::ShortFormat));
    if (value.time() != QTime(0, 0))
        text += in.toString(value.time(), QStringLiteral(" HH:mm:ss"));
    return text;
}

void checkStorable(const QDateTime& value, const char* what)
{
    fuzz::require(store::inStorableRange(value), what);
    const QString stored = store::toStorageText(value);
    const auto back = store::fromStorageText(QStringView(stored));
    fuzz::require(back.has_value() && store::toStorageText(*back) == stored, "the stored form reads back as itself");

    const QLocale before;
    const bool nearToday = qAbs(kToday.daysTo(value.date())) < 49 * 365;
    for (int i = 0; i < kLocales; ++i) {
        QLocale::setDefault(locale(i));
        const auto shown = store::parseDateText(store::displayText(value));
        fuzz::require(shown.has_value(), "the shown form of a date can be read");
        fuzz::require(store::toStorageText(*shown) == stored, "the shown form reads back as the stored one");
        if (nearToday) {
            const auto typed = store::parseDateText(typedInLocaleForm(locale(i), value));
            fuzz::require(typed.has_value() && store::toStorageText(*typed) == stored,
                          "the locale's own form of a date near today reads back as that date");
        }
    }
    QLocale::setDefault(before);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::pinSetting();
    store::setClock([] { return kToday; });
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

    // The operator's text, in each locale.
    const QString typed = QString::fromUtf8(bytes, length);
    for (int i = 0; i < kLocales; ++i) {
        QLocale::setDefault(locale(i));
        if (const auto value = store::parseDateText(typed))
            checkStorable(*value, "a typed date accepted is in the storable years");
    }
    QLocale::setDefault(locale(0));
    return 0;
}
