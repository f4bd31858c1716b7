#pragma once
// What the XML import wizard works out, apart from its widgets: the paths of
// the chosen record node, the fields it proposes from the first record, and
// the table description it makes.

#include <QChar>
#include <QString>
#include <QStringList>
#include <vector>

#include "XmlTables.h"

struct TXmlNode;

// One row of the wizard's field list: the field name, the index of its type
// in the type list (the members of TXmlDataType in order) and its size.
struct TXmlFieldRow {
    QString Name;
    int DataType = 0;
    int Size = 50;
};

// The type names of the field list, in the order of TXmlDataType.
QStringList XmlTypeNames();

// "/" + the captions from the top-level node down to the chosen one, joined
// by "/"; empty for no captions.
QString XmlRecordPath(const QStringList &captions);
// The same without the chosen node; empty for a top-level node.
QString XmlRootPath(const QStringList &captions);

// The fields of a record: each text element below it, in document order
// (with expand, also those of the nested elements, searched the same way),
// and after them its attributes when attributesAsFields. All start as
// "String" of size 50. No node: no fields.
std::vector<TXmlFieldRow> BuildFieldList(const TXmlNode *node, bool attributesAsFields, bool expand);

struct XmlWizardChoice {
    QString Root;
    QString RecordNode;
    bool AttributesAsFields = false;
    bool ExpandNodeAsFields = false;
    QChar ThousandSeparator = QChar(0);
    QChar DecimalSeparator = QChar(0);
    QString DateFormat, EmptyDate, TimeFormat, EmptyTime, DateTimeFormat, EmptyDateTime, BoolTrue, BoolFalse;
    std::vector<TXmlFieldRow> Fields;
};

// Fills table for the file fileName (a path; its folder is left out). A
// type index outside the list is stored as String; sizes are clamped to
// 0 .. 65535.
void FillXmlTable(const XmlWizardChoice &choice, const QString &fileName, TXmlTable &table);
