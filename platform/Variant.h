#pragma once
// Variant values as the program uses them. QVariant stands in, with two states
// kept apart: Empty (an invalid QVariant: a parameter not filled yet) and Null
// (send NULL: a VarNull value, or any typed null such as Qt Sql returns for a
// NULL column). Currency is a fixed-point number with four decimals.

#include <QMetaType>
#include <QVariant>
#include <QtGlobal>

struct VarNull {
    bool operator==(const VarNull &) const { return true; }
};
Q_DECLARE_METATYPE(VarNull)

struct Currency {
    qint64 value = 0; // units of 1/10000
    static Currency fromDouble(double d);
    double toDouble() const { return double(value) / 10000.0; }
    bool operator==(const Currency &o) const { return value == o.value; }
};
Q_DECLARE_METATYPE(Currency)

inline QVariant varEmpty() { return QVariant(); }
inline QVariant varNull() { return QVariant::fromValue(VarNull{}); }
inline bool varIsEmpty(const QVariant &v) { return !v.isValid(); }
// True for VarNull and for typed nulls (QVariant(QMetaType) without a value).
bool varIsNull(const QVariant &v);
inline bool varIsEmptyOrNull(const QVariant &v) { return !v.isValid() || varIsNull(v); }
inline bool varIsCurrency(const QVariant &v) { return v.metaType() == QMetaType::fromType<Currency>(); }
