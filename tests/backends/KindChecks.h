#pragma once
// What the tests of the file and ODBC kinds read back: the rows of a
// dataset or a query as text, and the message of a failing call.

#include <QStringList>
#include <functional>
#include <memory>

#include "Exceptions.h"
#include "Variant.h"
#include "VandrelDatabaseConnection.h"
#include "dataset/DataSet.h"

namespace kindchecks {

// The rows of a dataset from its first, each row's values as text joined
// with "|" (dates in ISO form, null as "-").
inline QStringList rowsOf(TDataSet *ds)
{
    QStringList rows;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        QStringList values;
        for (TField *f : ds->Fields()) {
            const QVariant v = f->Value();
            if (varIsEmptyOrNull(v))
                values << QStringLiteral("-");
            else if (v.typeId() == QMetaType::QDate)
                values << v.toDate().toString(Qt::ISODate);
            else if (v.typeId() == QMetaType::QDateTime)
                // Wall-clock values are held in the UTC spec; ISO text would add "Z".
                values << v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
            else
                values << v.toString();
        }
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

inline QStringList queryRows(TConnection &c, const QString &sql)
{
    std::unique_ptr<TDataSet> q(c.OpenQuery(nullptr, sql, nullptr, false));
    q->Open();
    return rowsOf(q.get());
}

// The message of the exception body raises; empty when it raises none.
inline QString errorOf(const std::function<void()> &body)
{
    try {
        body();
    } catch (const Exception &e) {
        return e.message();
    }
    return QString();
}

} // namespace kindchecks
using namespace kindchecks;
