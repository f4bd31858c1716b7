#pragma once
// A small tree of XML elements of our own, read with QXmlStreamReader, in
// document order: per element its name, its attributes, its child elements
// and, for an element that holds text only, that text.
//
// XML files are outside input. Nothing is fetched or run: a document whose
// type declaration declares entities is refused (an entity can expand to
// gigabytes from a few lines), external DTDs are never read, and elements
// nested deeper than XmlMaxDepth are refused. Errors are EXmlError.

#include <QIODevice>
#include <QList>
#include <QPair>
#include <QString>
#include <QXmlStreamReader>
#include <memory>
#include <vector>

#include "Exceptions.h"

VDX_EXCEPTION_CLASS(EXmlError, Exception)

inline constexpr int XmlMaxDepth = 256;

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

// Reads a document element by element without holding all of it: moves to
// the element at a root path as FindNodeByPath would find it, then hands
// out that element's children one subtree at a time.
class TXmlRecordReader {
public:
    // Raises EXmlError when the file cannot be opened.
    explicit TXmlRecordReader(const QString &fileName);
    ~TXmlRecordReader();
    // False when no element lies at rootPath (see FindNodeByPath).
    bool FindRoot(const QString &rootPath);
    // The next child element of the root, or nullptr after the last. When
    // accept says no for its name, the child is skipped unread and an empty
    // node carrying only the name is answered.
    template <class Accept>
    std::unique_ptr<TXmlNode> NextChild(Accept &&accept)
    {
        return nextChild([&](const QString &name) { return bool(accept(name)); });
    }

    // Reads the element the reader stands on (its start tag just read).
    std::unique_ptr<TXmlNode> ReadElement();
    // The next token, refusing declared entities and raising read errors.
    QXmlStreamReader::TokenType Next();
    QXmlStreamReader &Reader() { return m_reader; }
    [[noreturn]] void Fail(const QString &message) const;

private:
    std::unique_ptr<TXmlNode> nextChild(const std::function<bool(const QString &)> &accept);
    void skipElement();
    // The names of a file repeat: each is held once and shared.
    QString intern(QStringView name);
    std::vector<QString> m_names;
    QString m_fileName;
    std::unique_ptr<QIODevice> m_file;
    QXmlStreamReader m_reader;
    int m_depth = 0; // of the root's children's parent, once found
};
