#include "sql/QueryParams.h"

#include <QRegularExpression>

#include "Conversions.h"
#include "Variant.h"
#include "sql/qvExpr.h"

bool HasParam(const TVandrelParams &params, const QString &name)
{
    for (const TVandrelParam &p : params)
        if (p.ParamName == name) return true;
    return false;
}

void CollectStatementParams(TConnection &connection, const QString &statement, TVandrelParams &params)
{
    TVandrelParams found;
    connection.ProcessParameters(statement.trimmed(), found);
    for (const TVandrelParam &p : std::as_const(found))
        if (!HasParam(params, p.ParamName)) params.append(p);
}

QVariant ProposedParamValue(const QVariant &value)
{
    if (varIsDateTime(value)) return QString(QLatin1Char('"') + VarToStr(value) + QLatin1Char('"'));
    if (varIsText(value)) {
        QString text = value.toString();
        text.replace(QLatin1Char('\''), QLatin1String("''"));
        return QString(QLatin1Char('\'') + text + QLatin1Char('\''));
    }
    if (varIsBool(value)) return value.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
    return value;
}

namespace {

// A plain number ('.' before the decimals, as expressions read it) with
// more significant digits than a double keeps, which fits the exact
// four-decimal type: a NUMERIC(18,4) value typed in full. False for any
// other text, which converts as before.
bool exactDecimalBeyondDouble(const QString &text, Currency &out)
{
    static const QRegularExpression plain(QStringLiteral(R"(^\s*([+-]?)(\d+)(?:\.(\d*))?\s*$)"));
    const QRegularExpressionMatch m = plain.match(text);
    if (!m.hasMatch()) return false;
    QString whole = m.captured(2), frac = m.captured(3);
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0'))) whole.remove(0, 1);
    while (frac.endsWith(QLatin1Char('0'))) frac.chop(1);
    QString digits = whole + frac;
    while (digits.startsWith(QLatin1Char('0'))) digits.remove(0, 1);
    if (digits.size() <= 15 || frac.size() > 4 || whole.size() > 15) return false;
    bool fits = false;
    const qint64 units = (whole + frac.leftJustified(4, QLatin1Char('0'))).toLongLong(&fits);
    if (!fits) return false;
    out.value = m.captured(1) == QLatin1String("-") ? -units : units;
    return true;
}

} // namespace

QVariant ParamTextToValue(TqvRPNExpr &expr, const QVariant &value)
{
    if (varIsNull(value)) return value;
    const QString text = VarToStr(value);
    if (Currency exact; exactDecimalBeyondDouble(text, exact)) return QVariant::fromValue(exact);
    try {
        expr.SetExpression(text);
        expr.Prepare();
        return expr.GetValue();
    } catch (const std::exception &) {
        // Not an expression: try the plain forms below.
    }
    int i;
    if (TryStrToInt(text, i)) return i;
    double d;
    if (TryStrToFloat(text, d)) return d;
    bool b;
    if (TryStrToBool(text, b)) return b;
    QDateTime dt;
    if (TryStrToDate(text, dt)) return dt;
    if (TryStrToTime(text, dt)) return dt;
    return value;
}

void TStoredParams::StoreParams(const TVandrelParams &params) { FStoredParams = params; }

void TStoredParams::RestoreStoredParams(TVandrelParams &params) const
{
    for (const TVandrelParam &stored : FStoredParams) {
        TVandrelParam *target = nullptr;
        for (TVandrelParam &p : params) {
            if (p.ParamName == stored.ParamName) {
                target = &p;
                break;
            }
        }
        if (!target) {
            for (TVandrelParam &p : params) {
                if (p.ParamName.compare(stored.ParamName, Qt::CaseInsensitive) == 0) {
                    target = &p;
                    break;
                }
            }
        }
        if (target) target->ParamValue = stored.ParamValue;
    }
}
