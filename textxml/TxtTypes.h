#pragma once
// The vocabulary of text tables: the data types, layouts and options of a
// table, and the field list that describes its columns. The enumeration
// names and member order, and the published properties of TTxtField, are
// stored in connection files: do not rename or reorder them.

#include <QChar>
#include <QFlags>
#include <QObject>
#include <QString>

#include "Exceptions.h"
#include "Persistent.h"

VDX_EXCEPTION_CLASS(ETxtException, Exception)

namespace TxtEnums {
Q_NAMESPACE
enum TTxtDataType {
    tdtString,
    tdtInteger,
    tdtFloat,
    tdtDate,
    tdtBool,
    tdtTime,
    tdtCurrency,
    tdtDateTime,
    tdtWideString
};
Q_ENUM_NS(TTxtDataType)

enum TTxtFileType { tftDelimiter, tftFixed };
Q_ENUM_NS(TTxtFileType)

// The members of the option set; the set itself is TTxtFileOptions.
enum TTxtFileOption {
    tfoHeader = 0x1,             // the first line is a header
    tfoTrimStrFields = 0x2,      // text fields are trimmed when read
    tfoSaveTableAfterPost = 0x4  // the file is written after every post
};
Q_DECLARE_FLAGS(TTxtFileOptions, TTxtFileOption)
Q_FLAG_NS(TTxtFileOptions)
} // namespace TxtEnums
Q_DECLARE_OPERATORS_FOR_FLAGS(TxtEnums::TTxtFileOptions)

using TxtEnums::TTxtDataType;
using TxtEnums::TTxtFileOption;
using TxtEnums::TTxtFileOptions;
using TxtEnums::TTxtFileType;
using namespace TxtEnums; // the members (tdtString, tftFixed, tfoHeader...) by their plain names

// Whether a equals b when the ASCII letters a-z and A-Z are taken as equal
// (other letters must match exactly), as table and field names are compared.
bool sameAsciiCaseless(const QString &a, const QString &b);

// The name of a data type's member, as connection files write it.
QString TxtDataTypeName(TTxtDataType type);

class TTxtFields;

// One column of a text table.
class TTxtField : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(TxtEnums::TTxtDataType DataType READ DataType WRITE SetDataType)
    Q_PROPERTY(quint16 Size READ Size WRITE SetSize)
    Q_CLASSINFO("default:FieldName", "")
public:
    Q_INVOKABLE explicit TTxtField(TCollection *collection = nullptr);
    ~TTxtField() override;

    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &name) { m_fieldName = name; }
    TTxtDataType DataType() const { return m_dataType; }
    void SetDataType(TTxtDataType type) { m_dataType = type; }
    // The field's width in characters: the longest text it holds and, in
    // the fixed-width layout, the exact width of its column.
    quint16 Size() const { return m_size; }
    void SetSize(quint16 size) { m_size = size; }
    // Where the field's text lies in a record buffer; set when a dataset opens.
    int Offset() const { return m_offset; }
    void SetOffset(int offset) { m_offset = offset; }

    // FieldName, or the class name while it has none.
    QString DisplayName() const;
    void Assign(TPersistent *source) override;

private:
    QString m_fieldName;
    TTxtDataType m_dataType = tdtString;
    quint16 m_size = 0;
    int m_offset = 0;
};

class TTxtFields : public TOwnedCollection<TTxtField> {
    Q_OBJECT
public:
    // owner: the dataset the fields describe, or none.
    explicit TTxtFields(QObject *owner = nullptr);
    ~TTxtFields() override;

    QObject *Owner() const { return parent(); }
    void SetItems(int index, TTxtField *value) { Items(index)->Assign(value); }
    // The first field whose name equals name, ignoring the case of ASCII
    // letters; nullptr when none.
    TTxtField *FindField(const QString &name) const;
    // As FindField; raises ETxtException "Field <name> doesn't exists."
    TTxtField *FieldByName(const QString &name) const;
};
