#pragma once
// Variant values as the program uses them. QVariant stands in, with two states
// kept apart: Empty (an invalid QVariant: a parameter not filled yet) and Null
// (send NULL: a VarNull value, or any typed null such as Qt Sql returns for a
// NULL column). Currency is a fixed-point number with four decimals, Decimal
// an exact number of any length.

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

// An exact decimal number with more digits than a double holds (a value
// typed for a NUMERIC(18,6) column): its text, an optional '-', digits and
// optionally '.' and more digits ("-123456789012.123456"). The engines take
// it as text, which they convert to the exact type it meets.
struct Decimal {
    QString text;
    bool operator==(const Decimal &o) const { return text == o.text; }
};
Q_DECLARE_METATYPE(Decimal)

inline QVariant varEmpty() { return QVariant(); }
inline QVariant varNull() { return QVariant::fromValue(VarNull{}); }
inline bool varIsEmpty(const QVariant &v) { return !v.isValid(); }
// True for VarNull and for typed nulls (QVariant(QMetaType) without a value).
bool varIsNull(const QVariant &v);
// Called for every value read, so the common answers are found inline:
// QVariant's own null flag covers Empty and typed nulls, and the usual value
// types are never null otherwise; only the rest (VarNull, null pointers)
// takes the full test.
inline bool varIsEmptyOrNull(const QVariant &v)
{
    const QVariant::Private &d = v.data_ptr();
    if (d.is_null) return true;
    const QtPrivate::QMetaTypeInterface *type = d.typeInterface();
    if (type == QMetaType::fromType<QString>().iface() || type == QMetaType::fromType<qlonglong>().iface() ||
        type == QMetaType::fromType<double>().iface() || type == QMetaType::fromType<int>().iface() ||
        type == QMetaType::fromType<QByteArray>().iface() || type == QMetaType::fromType<bool>().iface())
        return false;
    return varIsNull(v);
}
inline bool varIsCurrency(const QVariant &v) { return v.metaType() == QMetaType::fromType<Currency>(); }
inline bool varIsDecimal(const QVariant &v) { return v.metaType() == QMetaType::fromType<Decimal>(); }
