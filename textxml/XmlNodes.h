#pragma once
// A small tree of XML elements of our own, in document order: per element its
// name, its attributes, its child elements and, for an element that holds
// text only, that text. Read with the SAX parser of XmlSax.h and under its
// rules for outside input (no entities, no external DTDs, a depth limit).

#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <vector>

#include "XmlSax.h"

struct TXmlNode {
    QString Name;
    QList<QPair<QString, QString>> Attributes;
    std::vector<std::unique_ptr<TXmlNode>> Children;
    // An element holding text only (no child elements, some text): the
    // platform's "text element", whose value is Text.
    bool IsTextElement = false;
    QString Text;
};
using TXmlNodeList = std::vector<std::unique_ptr<TXmlNode>>;

// The node at path (such as /Orders/Order) below nodes: at each level the
// first node whose name equals the part ignoring case; its children are the
// next level. nullptr for an empty path, a path not starting with "/", or a
// part that matches nothing.
const TXmlNode *FindNodeByPath(const TXmlNodeList &nodes, const QString &path);

// Reads a whole document: its top-level elements (one, for well-formed XML).
TXmlNodeList LoadXmlDocument(const QString &fileName);

// Whether XML text is blank as QString::trimmed sees it: nothing but white
// space.
bool IsXmlBlank(std::string_view utf8);

// An attribute's name as the tree holds it: prefix:localName.
QString XmlQualifiedName(const TXmlSaxAttribute &attribute);
