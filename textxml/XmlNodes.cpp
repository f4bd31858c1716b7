#include "XmlNodes.h"

#include <QFile>

const TXmlNode *FindNodeByPath(const TXmlNodeList &nodes, const QString &path)
{
    if (!path.startsWith(QLatin1Char('/'))) return nullptr;
    const QStringList parts = path.mid(1).split(QLatin1Char('/'));
    const TXmlNodeList *level = &nodes;
    const TXmlNode *found = nullptr;
    for (const QString &part : parts) {
        found = nullptr;
        for (const auto &node : *level)
            if (node->Name.compare(part, Qt::CaseInsensitive) == 0) {
                found = node.get();
                break;
            }
        if (!found) return nullptr;
        level = &found->Children;
    }
    return found;
}

TXmlRecordReader::TXmlRecordReader(const QString &fileName) : m_fileName(fileName)
{
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly))
        throw EXmlError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file->errorString()));
    m_file = std::move(file);
    m_reader.setDevice(m_file.get());
    // Entities are refused outright (Next); this keeps expansion small even
    // for what the reader might still expand on its own.
    m_reader.setEntityExpansionLimit(1024);
}

TXmlRecordReader::~TXmlRecordReader() = default;

void TXmlRecordReader::Fail(const QString &message) const
{
    throw EXmlError(QStringLiteral("Error in XML file \"%1\" on line %2: %3")
                        .arg(m_fileName)
                        .arg(m_reader.lineNumber())
                        .arg(message));
}

QXmlStreamReader::TokenType TXmlRecordReader::Next()
{
    const QXmlStreamReader::TokenType token = m_reader.readNext();
    if (token == QXmlStreamReader::Invalid) Fail(m_reader.errorString());
    if (token == QXmlStreamReader::DTD && !m_reader.entityDeclarations().isEmpty())
        Fail(QStringLiteral("the document declares entities, which are not read."));
    if (token == QXmlStreamReader::StartElement && ++m_depth > XmlMaxDepth)
        Fail(QStringLiteral("elements are nested deeper than %1 levels.").arg(XmlMaxDepth));
    if (token == QXmlStreamReader::EndElement) --m_depth;
    return token;
}

std::unique_ptr<TXmlNode> TXmlRecordReader::ReadElement()
{
    // Built with a stack of open elements, not by recursion.
    auto top = std::make_unique<TXmlNode>();
    std::vector<TXmlNode *> open;
    auto start = [this](TXmlNode *node) {
        node->Name = intern(m_reader.name());
        const QXmlStreamAttributes attributes = m_reader.attributes();
        if (!attributes.isEmpty()) node->Attributes.reserve(attributes.size());
        for (const QXmlStreamAttribute &a : attributes)
            node->Attributes.append({intern(a.qualifiedName()), a.value().toString()});
    };
    start(top.get());
    open.push_back(top.get());
    while (!open.empty()) {
        switch (Next()) {
        case QXmlStreamReader::StartElement: {
            auto child = std::make_unique<TXmlNode>();
            start(child.get());
            TXmlNode *raw = child.get();
            open.back()->Text.clear();
            open.back()->Children.push_back(std::move(child));
            open.push_back(raw);
            break;
        }
        case QXmlStreamReader::Characters:
            // Text beside child elements is layout, not a value.
            if (open.back()->Children.empty()) {
                if (open.back()->Text.isEmpty()) open.back()->Text = m_reader.text().toString();
                else open.back()->Text += m_reader.text();
            }
            break;
        case QXmlStreamReader::EndElement: {
            TXmlNode *node = open.back();
            node->IsTextElement = node->Children.empty() && !node->Text.trimmed().isEmpty();
            if (!node->IsTextElement) node->Text.clear();
            open.pop_back();
            break;
        }
        case QXmlStreamReader::EndDocument:
            Fail(QStringLiteral("the document ends inside an element."));
        default:
            break;
        }
    }
    return top;
}

QString TXmlRecordReader::intern(QStringView name)
{
    for (const QString &known : m_names)
        if (known.size() == name.size() && known == name) return known;
    QString added = name.toString();
    // A file with ever new names is held to a bounded list.
    if (m_names.size() < 256) m_names.push_back(added);
    return added;
}

void TXmlRecordReader::skipElement()
{
    int depth = 1;
    while (depth > 0) {
        switch (Next()) {
        case QXmlStreamReader::StartElement: ++depth; break;
        case QXmlStreamReader::EndElement: --depth; break;
        case QXmlStreamReader::EndDocument: Fail(QStringLiteral("the document ends inside an element."));
        default: break;
        }
    }
}

bool TXmlRecordReader::FindRoot(const QString &rootPath)
{
    if (!rootPath.startsWith(QLatin1Char('/'))) return false;
    const QStringList parts = rootPath.mid(1).split(QLatin1Char('/'));
    for (const QString &part : parts) {
        // The first element of this level whose name matches; the level ends
        // with its parent's end tag (or the document's end).
        bool found = false;
        while (!found) {
            const QXmlStreamReader::TokenType token = Next();
            if (token == QXmlStreamReader::EndDocument || token == QXmlStreamReader::EndElement) return false;
            if (token != QXmlStreamReader::StartElement) continue;
            if (m_reader.name().compare(part, Qt::CaseInsensitive) == 0) found = true;
            else skipElement();
        }
    }
    return true;
}

std::unique_ptr<TXmlNode> TXmlRecordReader::nextChild(const std::function<bool(const QString &)> &accept)
{
    while (true) {
        const QXmlStreamReader::TokenType token = Next();
        if (token == QXmlStreamReader::EndElement || token == QXmlStreamReader::EndDocument) return nullptr;
        if (token != QXmlStreamReader::StartElement) continue;
        if (accept(m_reader.name().toString())) return ReadElement();
        auto skipped = std::make_unique<TXmlNode>();
        skipped->Name = m_reader.name().toString();
        skipElement();
        return skipped;
    }
}

TXmlNodeList LoadXmlDocument(const QString &fileName)
{
    TXmlRecordReader reader(fileName);
    TXmlNodeList nodes;
    while (true) {
        const QXmlStreamReader::TokenType token = reader.Next();
        if (token == QXmlStreamReader::EndDocument) break;
        if (token == QXmlStreamReader::StartElement) nodes.push_back(reader.ReadElement());
    }
    return nodes;
}
