#include "TextFormParser.h"

TextFormSink::~TextFormSink() = default;

namespace {

class Parser {
public:
    explicit Parser(QStringView text) : m_lx(text) {}

    void object(TextFormSink *sink)
    {
        Depth guard(*this);
        if (!isObjectKeyword()) m_lx.error(QStringLiteral("'object' expected"));
        const int line = m_lx.line();
        m_lx.next();
        QString name;
        QString className = identifier();
        if (m_lx.isSymbol(':')) {
            m_lx.next();
            name = className;
            className = identifier();
        }
        if (m_lx.isSymbol('[')) index();
        if (sink) sink->beginObject(name, className, line);
        while (!atEnd() && !isObjectKeyword()) property(sink);
        while (!atEnd()) object(sink);
        m_lx.next();
        if (sink) sink->endObject();
    }

    // Reads one value; keep false only checks it (nothing is stored).
    TextValue value(bool keep)
    {
        Depth guard(*this);
        TextValue v;
        v.line = m_lx.line();
        switch (m_lx.token()) {
        case TextFormLexer::Integer:
            v.kind = TextValue::Integer;
            v.integer = m_lx.integer();
            m_lx.next();
            return v;
        case TextFormLexer::Float:
        case TextFormLexer::Identifier:
        case TextFormLexer::Binary:
            v.kind = m_lx.token() == TextFormLexer::Float        ? TextValue::Float
                     : m_lx.token() == TextFormLexer::Identifier ? TextValue::Identifier
                                                                 : TextValue::Binary;
            if (keep) v.text = m_lx.text();
            m_lx.next();
            return v;
        case TextFormLexer::String:
            v.kind = TextValue::String;
            if (keep) v.text = m_lx.text();
            m_lx.next();
            while (m_lx.isSymbol('+')) {
                m_lx.next();
                if (m_lx.token() != TextFormLexer::String) m_lx.error(QStringLiteral("String expected"));
                if (keep) v.text += m_lx.text();
                m_lx.next();
            }
            return v;
        default: break;
        }
        if (m_lx.isSymbol('[')) {
            v.kind = TextValue::Set;
            m_lx.next();
            if (!m_lx.isSymbol(']')) {
                for (;;) {
                    v.strings << identifier();
                    if (!m_lx.isSymbol(',')) break;
                    m_lx.next();
                }
            }
            m_lx.expectSymbol(']');
            m_lx.next();
        } else if (m_lx.isSymbol('(')) {
            v.kind = TextValue::List;
            m_lx.next();
            while (!m_lx.isSymbol(')')) {
                if (m_lx.token() == TextFormLexer::EndOfText) m_lx.expectSymbol(')');
                TextValue item = value(keep);
                if (item.kind != TextValue::String) v.onlyStrings = false;
                else if (keep && v.onlyStrings) v.strings << std::move(item.text);
            }
            if (!v.onlyStrings) v.strings.clear();
            m_lx.next();
        } else if (m_lx.isSymbol('<')) {
            // Only a list can hold a collection here; its items are checked, not kept.
            v.kind = TextValue::Collection;
            collection(QString(), nullptr);
        } else {
            m_lx.error(QStringLiteral("Invalid property value"));
        }
        return v;
    }

    bool atEndOfText() const { return m_lx.token() == TextFormLexer::EndOfText; }
    [[noreturn]] void error(const QString &message) const { m_lx.error(message); }

private:
    struct Depth {
        explicit Depth(Parser &p) : parser(p)
        {
            if (++parser.m_depth > kTextFormMaxDepth)
                parser.m_lx.error(QStringLiteral("Nesting too deep"));
        }
        ~Depth() { --parser.m_depth; }
        Parser &parser;
    };

    bool isObjectKeyword() const
    {
        return m_lx.isKeyword(QLatin1StringView("object")) || m_lx.isKeyword(QLatin1StringView("inherited"))
               || m_lx.isKeyword(QLatin1StringView("inline"));
    }

    // True at "end"; the end of the text there is an error.
    bool atEnd() const
    {
        if (m_lx.token() == TextFormLexer::EndOfText) m_lx.error(QStringLiteral("'end' expected"));
        return m_lx.isKeyword(QLatin1StringView("end"));
    }

    QString identifier()
    {
        if (m_lx.token() != TextFormLexer::Identifier) m_lx.error(QStringLiteral("Identifier expected"));
        QString s = m_lx.text();
        m_lx.next();
        return s;
    }

    // "[" integer "]": a position that the program does not use.
    void index()
    {
        m_lx.next();
        if (m_lx.token() != TextFormLexer::Integer) m_lx.error(QStringLiteral("Number expected"));
        m_lx.next();
        m_lx.expectSymbol(']');
        m_lx.next();
    }

    void property(TextFormSink *sink)
    {
        QString path = identifier();
        while (m_lx.isSymbol('.')) {
            m_lx.next();
            path += QLatin1Char('.');
            path += identifier();
        }
        m_lx.expectSymbol('=');
        m_lx.next();
        if (m_lx.isSymbol('<')) {
            collection(path, sink);
            return;
        }
        TextValue v = value(sink != nullptr);
        if (sink) sink->property(path, std::move(v));
    }

    void collection(const QString &path, TextFormSink *sink)
    {
        Depth guard(*this);
        const int line = m_lx.line();
        m_lx.next();
        if (sink) sink->beginCollection(path, line);
        while (!m_lx.isSymbol('>')) {
            if (!m_lx.isKeyword(QLatin1StringView("item"))) m_lx.error(QStringLiteral("'item' expected"));
            m_lx.next();
            if (m_lx.isSymbol('[')) index();
            if (sink) sink->beginItem();
            while (!atEnd()) property(sink);
            m_lx.next();
            if (sink) sink->endItem();
        }
        m_lx.next();
        if (sink) sink->endCollection();
    }

    TextFormLexer m_lx;
    int m_depth = 0;
};

} // namespace

void parseTextForm(QStringView text, TextFormSink *sink)
{
    Parser p(text);
    p.object(sink);
}

TextValue parseTextFormValue(QStringView text)
{
    Parser p(text);
    TextValue v = p.value(true);
    if (!p.atEndOfText()) p.error(QStringLiteral("Invalid property value"));
    return v;
}
