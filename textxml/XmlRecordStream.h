#pragma once
// The records of an XML table read from its file as a stream, without a
// tree: the root element found as FindNodeByPath would, then every child of
// it named like the record node. Of a record, its attributes and those of its
// children are fields; its children that hold text only give their text;
// deeper elements count only when nodes are expanded. Values are converted to
// their fields' types as they are read.

#include <QString>
#include <QVariant>
#include <functional>
#include <string>
#include <vector>

class TXmlTable;

// A field's value: plain numbers and texts as read (UTF-8), every other value
// through the general conversion.
struct TXmlCell {
    enum Kind { Null, Integer, Real, Text, Other } kind = Null;
    qint64 integer = 0;
    double real = 0;
    std::string text;
    QVariant other;
};

// Calls record with the values of each record, one cell per field of the
// table, in document order. Raises EXmlError for a file that cannot be read
// or is no well-formed XML, EConvertError for a value its field cannot take,
// and what record raises.
void ReadXmlRecords(const QString &path, const TXmlTable &table, std::function<void(const std::vector<TXmlCell> &)> record);
