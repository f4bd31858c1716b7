/*
 * Implements parameter values and an owning list of parameters looked up by name without regard to
 * case. TParams holds each TParam through a unique_ptr, so a pointer it hands out stays valid
 * until the list is cleared, assigned over, or SetNames drops that name.
 */
#include "dataset/Params.h"

void TParam::SetValue(const QVariant &value)
{
    m_value = value;
    // Only an untyped parameter takes its type from the value; a typed one keeps its type whatever
    // is stored.
    if (m_dataType == ftUnknown) m_dataType = FieldTypeOfValue(value);
}

void TParam::Assign(const TParam &source)
{
    m_name = source.m_name;
    m_dataType = source.m_dataType;
    m_paramType = source.m_paramType;
    m_value = source.m_value;
}

TParam *TParams::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items[size_t(index)].get();
}

TParam *TParams::FindParam(const QString &name) const
{
    for (const auto &p : m_items)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0) return p.get();
    return nullptr;
}

TParam *TParams::ParamByName(const QString &name) const
{
    if (TParam *p = FindParam(name)) return p;
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

TParam *TParams::CreateParam(TFieldType type, const QString &name, TParamType paramType)
{
    m_items.push_back(std::make_unique<TParam>(name, type, paramType));
    return m_items.back().get();
}

QStringList TParams::Names() const
{
    QStringList names;
    for (const auto &p : m_items) names << p->Name();
    return names;
}

void TParams::SetNames(const QStringList &names)
{
    // The old list is swapped out so FindParam below sees only names already placed, skipping
    // later duplicates: names A, a, B give two parameters, A and B.
    std::vector<std::unique_ptr<TParam>> old;
    old.swap(m_items);
    for (const QString &name : names) {
        if (FindParam(name)) continue;
        auto it = std::find_if(old.begin(), old.end(), [&](const std::unique_ptr<TParam> &p) {
            return p && p->Name().compare(name, Qt::CaseInsensitive) == 0;
        });
        if (it != old.end()) {
            (*it)->SetName(name);
            m_items.push_back(std::move(*it));
        } else {
            m_items.push_back(std::make_unique<TParam>(name));
        }
    }
}

void TParams::Assign(const TParams &source)
{
    // Without this, clearing first would also empty the source.
    if (&source == this) return;
    m_items.clear();
    for (const auto &p : source.m_items) {
        m_items.push_back(std::make_unique<TParam>());
        m_items.back()->Assign(*p);
    }
}

void TParams::AssignValues(const TParams &source)
{
    for (const auto &p : source.m_items)
        if (TParam *mine = FindParam(p->Name())) {
            // The type is set before the value, so SetValue infers a type only when the source
            // itself is untyped.
            mine->SetDataType(p->DataType());
            mine->SetValue(p->Value());
        }
}
