#pragma once
// Comparing variants by kind and value, with a readable text for failures.
#include <QString>
#include <QVariant>

#include "Conversions.h"

inline QString describe(const QVariant &v)
{
    return QStringLiteral("%1(%2)").arg(QString::fromLatin1(v.metaType().name()), VarToStr(v));
}

// Same kind and same value.
inline bool same(const QVariant &a, const QVariant &b) { return a.metaType() == b.metaType() && a == b; }
