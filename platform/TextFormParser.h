#pragma once
// The grammar of the text form of component streams:
//   object   = ("object" | "inherited" | "inline") [name ":"] class ["[" integer "]"]
//              {property} {object} "end"
//   property = path "=" value            path = identifier {"." identifier}
//   value    = identifier | integer | float | string {"+" string}
//            | "[" [identifier {"," identifier}] "]"          a set
//            | "(" {value} ")"                                a list
//            | "<" {"item" ["[" integer "]"] {property} "end"} ">"   a collection
//            | "{" hexadecimal digits "}"                     binary data
// Keywords are recognised in any letter case. Nesting of objects, collections
// and lists is bounded, so hostile input ends in a parse error rather than a
// stack overflow. Text after the root object's "end" is not read.

#include <QString>
#include <QStringList>
#include <QStringView>

#include "TextFormLexer.h"

// One value. Lists keep only their string items (nothing applies a list of
// anything else), which keeps large string lists compact.
struct TextValue {
    enum Kind { Identifier, Integer, Float, String, Set, List, Collection, Binary };
    Kind kind = Identifier;
    int line = 0;
    QString text;             // identifier, float, string or hexadecimal digits
    qint64 integer = 0;       // integer
    QStringList strings;      // set members; the items of a list of strings
    bool onlyStrings = true;  // list: false when an item is not a string
};

// Receives what the parser reads, in text order. Collections are reported item
// by item, so that their properties reach the objects in file order.
class TextFormSink {
public:
    virtual ~TextFormSink();
    virtual void beginObject(const QString &name, const QString &className, int line) = 0;
    virtual void endObject() = 0;
    virtual void property(const QString &path, TextValue &&value) = 0;
    virtual void beginCollection(const QString &path, int line) = 0;
    virtual void beginItem() = 0;
    virtual void endItem() = 0;
    virtual void endCollection() = 0;
};

// The deepest nesting of objects, collections and lists accepted.
constexpr int kTextFormMaxDepth = 64;

// Parses the root object of the text a source gives, piece by piece. With
// sink nullptr the text is only checked. Raises EParserError ("... on line
// %d") at the first token that does not fit.
void parseTextForm(TextFormSource<char16_t> &source, TextFormSink *sink);
// The same for the bytes of UTF-8 text (a signature is skipped).
void parseTextForm(TextFormSource<char8_t> &source, TextFormSink *sink);
// The same for a text in memory.
void parseTextForm(QStringView text, TextFormSink *sink);
// Parses text holding exactly one value.
TextValue parseTextFormValue(QStringView text);
