/*
 * Exposes a QObject's Q_PROPERTYs as published settings, using Qt's meta-object data and the
 * "default:" and "storedIf:" class-info keys. properties and find resolve names
 * case-insensitively, and kindOf sorts each property into a Kind. Ordinal values travel as a
 * qint64: readOrdinal widens the property's raw bytes by its size and signedness, fitsInteger
 * checks a value against that range, and writeOrdinal narrows it back into a QVariant of the
 * property's own type for the setter.
 */
#include "PublishedProperties.h"

#include <QObject>
#include <algorithm>
#include <cstring>
#include <limits>

#include "Persistent.h"

namespace Published {

QList<QMetaProperty> properties(const QMetaObject *meta)
{
    QList<QMetaProperty> list;
    // Starting at QObject's property count skips objectName. Qt numbers ancestors' properties
    // before a subclass's, which gives the ancestors-first order.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QLatin1StringView name(meta->property(i).name());
        const bool placed = std::any_of(list.cbegin(), list.cend(), [&](const QMetaProperty &q) {
            return name.compare(QLatin1StringView(q.name()), Qt::CaseInsensitive) == 0;
        });
        // A property declared again by a subclass keeps its ancestor's place
        // and takes the subclass's declaration.
        if (!placed) list << find(meta, name);
    }
    return list;
}

QMetaProperty find(const QMetaObject *meta, QAnyStringView name)
{
    // Properties are few per class; a linear scan beats keeping a cache.
    for (int i = meta->propertyCount() - 1; i >= QObject::staticMetaObject.propertyCount(); --i) {
        const QMetaProperty p = meta->property(i);
        // The scan runs from the highest index down, so when a subclass redeclares a name, its
        // declaration is the one returned.
        if (QAnyStringView::compare(QLatin1StringView(p.name()), name, Qt::CaseInsensitive) == 0) return p;
    }
    return QMetaProperty();
}

Kind kindOf(const QMetaProperty &property)
{
    const QMetaType type = property.metaType();
    // Qt also reports a flag type as an enumeration, so the set test has to come before the
    // enumeration test.
    if (property.isFlagType()) return Kind::Set;
    if (property.isEnumType()) return Kind::Enumeration;
    // Object pointers are recognised by their type flags, because their type ids are per-class and
    // the switch below cannot list them.
    if (type.flags() & QMetaType::PointerToQObject) return Kind::Object;
    switch (type.id()) {
    case QMetaType::Bool: return Kind::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::SChar:
    case QMetaType::UChar: return Kind::Integer;
    case QMetaType::QChar: return Kind::Character;
    case QMetaType::QString: return Kind::String;
    default: return Kind::Unsupported;
    }
}

bool isStored(const QObject *object, const QMetaProperty &property)
{
    // STORED false wins even when a storedIf entry exists.
    if (!property.isStored()) return false;
    const QMetaObject *meta = object->metaObject();
    const QByteArray key = QByteArray("storedIf:") + property.name();
    const int info = meta->indexOfClassInfo(key.constData());
    if (info < 0) return true;
    // Appending "()" matches only a parameterless overload: "isPasswordStored" is looked up as
    // "isPasswordStored()".
    const QByteArray method = QByteArray(meta->classInfo(info).value()) + "()";
    const int index = meta->indexOfMethod(method.constData());
    bool stored = true;
    // A missing method, a non-bool return type or a failed invoke raises an error instead of
    // quietly writing the property.
    if (index < 0 || meta->method(index).returnMetaType() != QMetaType::fromType<bool>()
        || !meta->method(index).invoke(const_cast<QObject *>(object), Qt::DirectConnection,
                                       Q_RETURN_ARG(bool, stored)))
        throw EConvertError(QStringLiteral("%1 has no invokable bool %2 for property %3")
                                .arg(QLatin1StringView(meta->className()),
                                     QLatin1StringView(method), QLatin1StringView(property.name())));
    return stored;
}

std::optional<QString> declaredDefault(const QMetaObject *meta, const QMetaProperty &property)
{
    const QByteArray key = QByteArray("default:") + property.name();
    const int info = meta->indexOfClassInfo(key.constData());
    // A missing key gives nullopt, which is distinct from a declared empty text.
    if (info < 0) return std::nullopt;
    return QString::fromUtf8(meta->classInfo(info).value());
}

std::optional<qint64> enumValue(const QMetaEnum &enumerator, QAnyStringView key)
{
    for (int i = 0; i < enumerator.keyCount(); ++i)
        if (QAnyStringView::compare(QLatin1StringView(enumerator.key(i)), key, Qt::CaseInsensitive) == 0)
            return enumerator.value(i);
    return std::nullopt;
}

QStringList setMembers(const QMetaEnum &enumerator, qint64 value)
{
    QStringList members;
    // Walking the bits upward yields member names in ascending value order. Bits with no
    // single-bit enumerator are dropped, and an enumerator such as 0x3 never equals a single mask.
    for (int bit = 0; bit < 64; ++bit) {
        const qint64 mask = qint64(quint64(1) << bit);
        if (!(value & mask)) continue;
        for (int i = 0; i < enumerator.keyCount(); ++i)
            if (qint64(uint(enumerator.value(i))) == mask) {
                members << QString::fromLatin1(enumerator.key(i));
                break;
            }
    }
    return members;
}

namespace {

bool isUnsigned(const QMetaType &type)
{
    switch (type.id()) {
    case QMetaType::Bool:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
    case QMetaType::QChar: return true;
    // Bool and QChar count as unsigned so their bytes zero-extend; enumerations take their
    // signedness from Qt's type flag.
    default: return bool(type.flags() & QMetaType::IsUnsignedEnumeration);
    }
}

template <class U, class S>
qint64 load(const void *data, bool isUnsignedType)
{
    U v;
    std::memcpy(&v, data, sizeof v);
    // The byte 0xFF reads as 255 when unsigned and as -1 through S = qint8 when signed.
    return isUnsignedType ? qint64(v) : qint64(S(v));
}

// Reads an integer of the type's size and signedness from raw storage.
qint64 fromRaw(const QMetaType &type, const void *data)
{
    const bool u = isUnsigned(type);
    switch (type.sizeOf()) {
    case 1: return load<quint8, qint8>(data, u);
    case 2: return load<quint16, qint16>(data, u);
    case 4: return load<quint32, qint32>(data, u);
    case 8: return load<qint64, qint64>(data, u);
    }
    // Sizes other than 1, 2, 4 and 8 read as 0.
    return 0;
}

} // namespace

qint64 readOrdinal(const QObject *object, const QMetaProperty &property)
{
    const QVariant v = property.read(object);
    // The raw bytes are read only when the variant holds exactly the property's type; any other
    // variant gives 0.
    if (!v.isValid() || v.metaType() != property.metaType()) return 0;
    return fromRaw(v.metaType(), v.constData());
}

bool fitsInteger(const QMetaProperty &property, qint64 value)
{
    const QMetaType type = property.metaType();
    if (type.id() == QMetaType::Bool) return value == 0 || value == 1;
    const int bits = int(type.sizeOf()) * 8;
    if (bits <= 0 || bits > 64) return false;
    // A ushort (16 bits) accepts 0..65535, and a short accepts -32768..32767 through half = 32768.
    if (isUnsigned(type)) return value >= 0 && (bits == 64 || value < (qint64(1) << bits));
    if (bits == 64) return true;
    const qint64 half = qint64(1) << (bits - 1);
    return value >= -half && value < half;
}

bool writeOrdinal(QObject *object, const QMetaProperty &property, qint64 value)
{
    const QMetaType type = property.metaType();
    // The buffer is zeroed and 8-aligned, and the value is narrowed by truncation to the type's
    // size.
    alignas(8) unsigned char raw[8] = {};
    switch (type.sizeOf()) {
    case 1: { const quint8 v = quint8(value); std::memcpy(raw, &v, 1); break; }
    case 2: { const quint16 v = quint16(value); std::memcpy(raw, &v, 2); break; }
    case 4: { const quint32 v = quint32(value); std::memcpy(raw, &v, 4); break; }
    case 8: std::memcpy(raw, &value, 8); break;
    default: return false;
    }
    // For Bool, truncation alone would turn 256 into 0, so the byte is forced to 0 or 1 from the
    // whole value.
    if (type.id() == QMetaType::Bool) raw[0] = value != 0;
    return property.write(object, QVariant(type, raw));
}

QObject *readObject(const QObject *object, const QMetaProperty &property)
{
    const QVariant v = property.read(object);
    // A variant that is not a QObject pointer gives nullptr; otherwise the pointer is copied out
    // of the variant's storage.
    if (!(v.metaType().flags() & QMetaType::PointerToQObject)) return nullptr;
    QObject *result = nullptr;
    std::memcpy(&result, v.constData(), sizeof result);
    return result;
}

} // namespace Published
