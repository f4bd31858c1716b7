#pragma once
// Published properties: the Q_PROPERTYs of a TPersistent as the text form of
// component streams sees them, with the side metadata Qt lacks.
//
// Declaring a published property (in the class body, after Q_OBJECT):
//   - Booleans, integers (int, uint, short, ushort, signed/unsigned char,
//     long, long long and their unsigned kinds), QString, QChar (a character).
//   - Enumerations: an enum declared with Q_ENUM in a Q_OBJECT class (or
//     Q_ENUM_NS in a Q_NAMESPACE, with the property type written with its
//     scope). Files store the enumerator names.
//   - Sets: Q_DECLARE_FLAGS + Q_FLAG over an enum whose enumerators are the set
//     members with the values 1 << ordinal:
//         enum TDimensionModifier { dmYear = 0x1, dmQuarter = 0x2, dmMonth = 0x4 };
//         Q_DECLARE_FLAGS(TDimensionModifiers, TDimensionModifier)
//         Q_FLAG(TDimensionModifiers)
//         Q_PROPERTY(TDimensionModifiers Modifiers READ ... WRITE ...)
//     Files store the member names in ascending order of their values;
//     enumerators that are not a single bit are not members. Give set
//     properties READ and WRITE functions: moc cannot use MEMBER with QFlags.
//   - Nested objects: a QObject-pointer property (READ only is enough) holding
//     a TPersistent that is not a TComponent; its own properties are written
//     under "Name.", a TStringList adds "Name.Strings", a TCollection "Name".
// Side metadata, with Q_CLASSINFO in the class body:
//     Q_CLASSINFO("default:SaveHistory", "True")  declared default, written
//         the way the stream writes values (True, 0, etNone, [dmYear], ';');
//         a property with that value is not written. Ignored for strings,
//         which are left out when empty.
//     Q_CLASSINFO("storedIf:Password", "isPasswordStored")  an invokable
//         bool() method deciding per object whether the property is written.
// A property declared STORED false is never written. Lookups of property,
// enumerator and set-member names ignore letter case.

#include <QMetaEnum>
#include <QMetaProperty>
#include <QString>
#include <QStringList>
#include <optional>

#include "Exceptions.h"

class QObject;

namespace Published {

enum class Kind { Unsupported, Boolean, Integer, Character, String, Enumeration, Set, Object };

// The published properties of meta in declaration order, ancestors first; a
// property declared again by a subclass is listed once, at its ancestor's
// place. QObject's own properties (objectName) are not published.
QList<QMetaProperty> properties(const QMetaObject *meta);
// The published property of that name, ignoring letter case; an invalid
// QMetaProperty when there is none.
QMetaProperty find(const QMetaObject *meta, QAnyStringView name);

Kind kindOf(const QMetaProperty &property);

// False for STORED false, or when the property's storedIf method answers false
// for object. Raises EConvertError when the named method does not exist.
bool isStored(const QObject *object, const QMetaProperty &property);

// The declared default of the property (the Q_CLASSINFO text), or nothing.
std::optional<QString> declaredDefault(const QMetaObject *meta, const QMetaProperty &property);

// Enumerators and set members by name, ignoring letter case.
std::optional<qint64> enumValue(const QMetaEnum &enumerator, QAnyStringView key);
// The member names of a set value in ascending order of their bits.
QStringList setMembers(const QMetaEnum &enumerator, qint64 value);

// Ordinal properties (Boolean, integer, character, enumeration, set) as one
// integer: read, and written through the property's setter. writeOrdinal
// answers false when the setter refused the value.
qint64 readOrdinal(const QObject *object, const QMetaProperty &property);
bool writeOrdinal(QObject *object, const QMetaProperty &property, qint64 value);
// The range an integer property holds.
bool fitsInteger(const QMetaProperty &property, qint64 value);

// The object a nested-object property holds, or nullptr.
QObject *readObject(const QObject *object, const QMetaProperty &property);

} // namespace Published
