/*
 * Converts between text values and the ordinal numbers used for boolean, integer, character,
 * enumeration and set properties. It also compares an ordinal with a property's declared default,
 * which is itself text read by parseTextFormValue. ordinalFromValue answers nullopt for any value
 * the property's kind does not take, and callers report that as an invalid value.
 */
#include "TextFormValues.h"

#include <QHash>
#include <QObject>

#include "Persistent.h"
#include "PublishedProperties.h"

namespace TextFormValues {

std::optional<qint64> ordinalFromValue(const QMetaProperty &property, const TextValue &v)
{
    switch (Published::kindOf(property)) {
    case Published::Kind::Boolean:
        if (v.kind != TextValue::Identifier) return std::nullopt;
        if (v.text.compare(QLatin1StringView("True"), Qt::CaseInsensitive) == 0) return 1;
        if (v.text.compare(QLatin1StringView("False"), Qt::CaseInsensitive) == 0) return 0;
        return std::nullopt;
    case Published::Kind::Integer:
        if (v.kind != TextValue::Integer || !Published::fitsInteger(property, v.integer)) return std::nullopt;
        return v.integer;
    case Published::Kind::Character:
        // A single UTF-16 unit is required: 'A' gives 65, while '' or 'ab' gives nullopt.
        if (v.kind != TextValue::String || v.text.size() != 1) return std::nullopt;
        return v.text.at(0).unicode();
    case Published::Kind::Enumeration:
        if (v.kind != TextValue::Identifier) return std::nullopt;
        return Published::enumValue(property.enumerator(), v.text);
    case Published::Kind::Set: {
        if (v.kind != TextValue::Set) return std::nullopt;
        // The members' values are ORed together: [a, b] with values 1 and 4 gives 5, and [] gives
        // 0. An unknown member rejects the whole set.
        qint64 bits = 0;
        for (const QString &member : v.strings) {
            const std::optional<qint64> b = Published::enumValue(property.enumerator(), member);
            if (!b) return std::nullopt;
            bits |= qint64(uint(*b));
        }
        return bits;
    }
    default: return std::nullopt;
    }
}

QString ordinalToText(const QMetaProperty &property, qint64 value)
{
    switch (Published::kindOf(property)) {
    case Published::Kind::Boolean: return value ? QStringLiteral("True") : QStringLiteral("False");
    case Published::Kind::Enumeration:
        // An ordinal that matches no key is written as a plain number.
        if (const char *key = property.enumerator().valueToKey(int(value))) return QString::fromLatin1(key);
        return QString::number(value);
    case Published::Kind::Set:
        return QLatin1Char('[') + Published::setMembers(property.enumerator(), value).join(QLatin1String(", "))
               + QLatin1Char(']');
    default: return QString::number(value);
    }
}

bool isDeclaredDefault(const QObject *object, const QMetaProperty &property, qint64 value)
{
    // Declared defaults are parsed once per class and property.
    thread_local QHash<QPair<const QMetaObject *, int>, std::optional<qint64>> cache;
    const QMetaObject *meta = object->metaObject();
    const auto key = qMakePair(meta, property.propertyIndex());
    auto it = cache.constFind(key);
    if (it == cache.constEnd()) {
        std::optional<qint64> parsed;
        if (const std::optional<QString> text = Published::declaredDefault(meta, property)) {
            try {
                // A default that fails to parse is reported the same way as one of the wrong kind.
                parsed = ordinalFromValue(property, parseTextFormValue(*text));
            } catch (const EParserError &) {
            }
            // The throw comes before the insert, so a faulty default is not cached and raises
            // again on every call.
            if (!parsed)
                throw EConvertError(QStringLiteral("Invalid default \"%1\" of property %2 of %3")
                                        .arg(*text, QLatin1StringView(property.name()),
                                             QLatin1StringView(meta->className())));
        }
        it = cache.insert(key, parsed);
    }
    return *it && **it == value;
}

} // namespace TextFormValues
