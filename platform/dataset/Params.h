#pragma once
// Parameters of a dataset's statement. A parameter's value stays Empty (an
// invalid QVariant) until it is set; Null (varNull()) means "send NULL".
// Names are looked up without regard to letter case.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

#include "dataset/FieldTypes.h"

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
public:
    TParam(const QString &name = QString(), TFieldType dataType = ftUnknown, TParamType paramType = ptInput)
        : m_name(name), m_dataType(dataType), m_paramType(paramType) {}

    const QString &Name() const { return m_name; }
    void SetName(const QString &name) { m_name = name; }
    // Set by the typed setters and, while still ftUnknown, from the value.
    TFieldType DataType() const { return m_dataType; }
    void SetDataType(TFieldType type) { m_dataType = type; }
    TParamType ParamType() const { return m_paramType; }
    void SetParamType(TParamType type) { m_paramType = type; }

    const QVariant &Value() const { return m_value; }
    // Empty leaves the parameter unfilled, Null makes it send NULL.
    void SetValue(const QVariant &value);
    // Sends NULL.
    void Clear() { m_value = varNull(); }
    // Filled: holds a value or Null.
    bool Bound() const { return m_value.isValid(); }
    bool IsNull() const { return varIsEmptyOrNull(m_value); }

    QString AsString() const { return VariantAsString(m_value); }
    void SetAsString(const QString &value) { set(value, ftString); }
    qint32 AsInteger() const { return VariantAsInteger(m_value, m_name); }
    void SetAsInteger(qint32 value) { set(value, ftInteger); }
    qint64 AsLargeInt() const { return VariantAsLargeInt(m_value, m_name); }
    void SetAsLargeInt(qint64 value) { set(value, ftLargeint); }
    double AsFloat() const { return VariantAsFloat(m_value, m_name); }
    void SetAsFloat(double value) { set(value, ftFloat); }
    Currency AsCurrency() const { return VariantAsCurrency(m_value, m_name); }
    void SetAsCurrency(Currency value) { set(QVariant::fromValue(value), ftCurrency); }
    bool AsBoolean() const { return VariantAsBoolean(m_value, m_name); }
    void SetAsBoolean(bool value) { set(value, ftBoolean); }
    QDateTime AsDateTime() const { return VariantAsDateTime(m_value, m_name); }
    void SetAsDateTime(const QDateTime &value) { set(value, ftDateTime); }
    QByteArray AsBytes() const { return VariantAsBytes(m_value); }
    void SetAsBytes(const QByteArray &value) { set(value, ftBlob); }

    // Name, types and value.
    void Assign(const TParam &source);

private:
    void set(const QVariant &value, TFieldType type)
    {
        m_value = value;
        m_dataType = type;
    }
    QString m_name;
    TFieldType m_dataType;
    TParamType m_paramType;
    QVariant m_value;
};

class TParams {
public:
    TParams() = default;
    TParams(const TParams &) = delete;
    TParams &operator=(const TParams &) = delete;

    int Count() const { return int(m_items.size()); }
    TParam *Items(int index) const;
    TParam *operator[](int index) const { return Items(index); }
    // nullptr when there is no parameter of that name.
    TParam *FindParam(const QString &name) const;
    // Raises EDatabaseError "Parameter 'NAME' not found" when none.
    TParam *ParamByName(const QString &name) const;
    TParam *CreateParam(TFieldType type, const QString &name, TParamType paramType = ptInput);
    void Clear() { m_items.clear(); }
    QStringList Names() const;

    // Replaces the list by one parameter per distinct name, in order of first
    // appearance; a parameter whose name was there before keeps its type and
    // value.
    void SetNames(const QStringList &names);
    // Copies names, types and values.
    void Assign(const TParams &source);
    // For each parameter of source whose name this list has: copies its value.
    void AssignValues(const TParams &source);

private:
    std::vector<std::unique_ptr<TParam>> m_items;
};
