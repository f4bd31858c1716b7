/*
 * Rounds doubles into Currency and tells Null from Empty: an invalid QVariant is never Null.
 */
#include "Variant.h"
#include "Rounding.h"

Currency Currency::fromDouble(double d)
{
    return Currency{roundHalfEven(d * 10000.0)};
}

bool varIsNull(const QVariant &v)
{
    if (!v.isValid()) return false;
    if (v.metaType() == QMetaType::fromType<VarNull>()) return true;
    return v.isNull();
}
