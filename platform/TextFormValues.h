#pragma once
// Conversion between the values of ordinal published properties (Boolean,
// integer, character, enumeration, set) and the text form's values, shared by
// the writer, the reader and declared defaults.

#include <QMetaProperty>
#include <QString>
#include <optional>

#include "TextFormParser.h"

class QObject;

namespace TextFormValues {

// The property's value for v; nothing when v does not fit the property
// (a wrong kind, an unknown name, a number out of the property's range).
std::optional<qint64> ordinalFromValue(const QMetaProperty &property, const TextValue &v);

// The written form of an ordinal value (not for characters, which are strings).
QString ordinalToText(const QMetaProperty &property, qint64 value);

// True when the property has a declared default equal to value. Raises
// EConvertError when the declared default does not fit the property.
bool isDeclaredDefault(const QObject *object, const QMetaProperty &property, qint64 value);

} // namespace TextFormValues
