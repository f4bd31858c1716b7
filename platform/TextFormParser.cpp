/*
 * A recursive-descent reader over the lexer's tokens. object, property, value and collection call
 * one another, and each leaves the lexer on the first token after what it read. Each reports what
 * it reads to a sink in text order. With a null sink the same walk only checks the text, and the
 * lexer then drops string characters. A Depth guard on objects, values and collections raises a
 * parse error once nesting passes kTextFormMaxDepth.
 */
#include "TextFormParser.h"

TextFormSink::~TextFormSink() = default;

namespace {

template <class Unit>
class Parser {
public:
    // keep false: the text is only checked, and strings are not kept.
    explicit Parser(TextFormSource<Unit> &source, bool keep = true) : m_lx(source) { m_lx.setKeepStrings(keep); }

    // Expects the current token to be one of the object keywords. The line is taken before moving
    // on, so the sink gets the keyword's line.
    void object(TextFormSink *sink)
    {
        Depth guard(*this);
        if (!isObjectKeyword()) m_lx.error(QStringLiteral("'object' expected"));
        const int line = m_lx.line();
        m_lx.next();
        QString name;
        QString className = identifier();
        // "object Button1: TButton" gives the name "Button1" and the class "TButton". Without the
        // colon the one identifier is the class and the name stays empty.
        if (m_lx.isSymbol(':')) {
            m_lx.next();
            name = className;
            className = identifier();
        }
        if (m_lx.isSymbol('[')) index();
        // beginObject is called only after the whole header line is read. A header error therefore
        // never reaches the sink.
        if (sink) sink->beginObject(name, className, line);
        while (!atEnd() && !isObjectKeyword()) property(sink);
        while (!atEnd()) object(sink);
        // Consumes "end".
        m_lx.next();
        if (sink) sink->endObject();
    }

    // Reads one value; keep false only checks it (nothing is stored).
    TextValue value(bool keep)
    {
        // Every value counts towards the depth, so a list nested in a list adds one level for each
        // "(".
        Depth guard(*this);
        TextValue v;
        // The line is taken before the value's tokens are consumed.
        v.line = m_lx.line();
        switch (m_lx.token()) {
        case TextFormToken::Integer:
            v.kind = TextValue::Integer;
            v.integer = m_lx.integer();
            m_lx.next();
            return v;
        case TextFormToken::Float:
        case TextFormToken::Identifier:
        case TextFormToken::Binary:
            v.kind = m_lx.token() == TextFormToken::Float        ? TextValue::Float
                     : m_lx.token() == TextFormToken::Identifier ? TextValue::Identifier
                                                                 : TextValue::Binary;
            // With keep false, text stays empty.
            if (keep) v.text = m_lx.text();
            m_lx.next();
            return v;
        case TextFormToken::String:
            v.kind = TextValue::String;
            if (keep) v.text = m_lx.text();
            m_lx.next();
            // 'ab' + 'cd' gives "abcd". A "+" must be followed by a string.
            while (m_lx.isSymbol('+')) {
                m_lx.next();
                if (m_lx.token() != TextFormToken::String) m_lx.error(QStringLiteral("String expected"));
                if (keep) v.text += m_lx.text();
                m_lx.next();
            }
            return v;
        default: break;
        }
        // "[]" is an empty set. A comma must be followed by an identifier, so "[a,]" fails in
        // identifier().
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
                // Running out of text inside a list raises "')' expected" rather than looping.
                if (m_lx.token() == TextFormToken::EndOfText) m_lx.expectSymbol(')');
                TextValue item = value(keep);
                // The first item that is not a string, a nested list included, turns onlyStrings
                // off for good. The strings gathered before it are dropped below: ('a' 'b' 1) ends
                // with no strings.
                if (item.kind != TextValue::String) v.onlyStrings = false;
                else if (keep && v.onlyStrings) v.strings << std::move(item.text);
            }
            if (!v.onlyStrings) v.strings.clear();
            m_lx.next();
        } else if (m_lx.isSymbol('<')) {
            // Only a list can hold a collection here; its items are checked, not kept.
            v.kind = TextValue::Collection;
            // collection() consumes the "<" itself. It gets no sink, so the items are only
            // checked.
            collection(QString(), nullptr);
        } else {
            m_lx.error(QStringLiteral("Invalid property value"));
        }
        return v;
    }

    // Lets parseTextFormValue require that nothing follows the value.
    bool atEndOfText() const { return m_lx.token() == TextFormToken::EndOfText; }
    [[noreturn]] void error(const QString &message) const { m_lx.error(message); }

private:
    // Raises the depth count on entry and lowers it when the guarded call returns or unwinds.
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
        // The three keywords are matched in any letter case.
        return m_lx.isKeyword(QLatin1StringView("object")) || m_lx.isKeyword(QLatin1StringView("inherited"))
               || m_lx.isKeyword(QLatin1StringView("inline"));
    }

    // True at "end"; the end of the text there is an error.
    bool atEnd() const
    {
        // Raising here is what stops the property, child-object and item loops from running
        // forever when the text ends early.
        if (m_lx.token() == TextFormToken::EndOfText) m_lx.error(QStringLiteral("'end' expected"));
        return m_lx.isKeyword(QLatin1StringView("end"));
    }

    QString identifier()
    {
        if (m_lx.token() != TextFormToken::Identifier) m_lx.error(QStringLiteral("Identifier expected"));
        QString s = m_lx.text();
        m_lx.next();
        return s;
    }

    // "[" integer "]": a position that the program does not use.
    void index()
    {
        // Consumes "[", the integer and "]". The integer is not kept.
        m_lx.next();
        if (m_lx.token() != TextFormToken::Integer) m_lx.error(QStringLiteral("Number expected"));
        m_lx.next();
        m_lx.expectSymbol(']');
        m_lx.next();
    }

    void property(TextFormSink *sink)
    {
        // A dotted path such as Font.Name = 'x' reaches the sink as "Font.Name".
        QString path = identifier();
        while (m_lx.isSymbol('.')) {
            m_lx.next();
            path += QLatin1Char('.');
            path += identifier();
        }
        m_lx.expectSymbol('=');
        m_lx.next();
        // A collection goes straight to the sink as begin and end events, item by item. It never
        // becomes a TextValue.
        if (m_lx.isSymbol('<')) {
            collection(path, sink);
            return;
        }
        // Values are kept only when there is a sink to receive them.
        TextValue v = value(sink != nullptr);
        if (sink) sink->property(path, std::move(v));
    }

    void collection(const QString &path, TextFormSink *sink)
    {
        // Expects the current token to be "<". The line is taken before it is consumed.
        Depth guard(*this);
        const int line = m_lx.line();
        m_lx.next();
        if (sink) sink->beginCollection(path, line);
        while (!m_lx.isSymbol('>')) {
            // If the text ends inside a collection, this check fails with "'item' expected".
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

    TextFormLexerOf<Unit> m_lx;
    int m_depth = 0;
};

} // namespace

void parseTextForm(TextFormSource<char16_t> &source, TextFormSink *sink)
{
    // Without a sink the lexer is told not to keep string characters.
    Parser<char16_t> p(source, sink != nullptr);
    p.object(sink);
}

void parseTextForm(TextFormSource<char8_t> &source, TextFormSink *sink)
{
    Parser<char8_t> p(source, sink != nullptr);
    p.object(sink);
}

void parseTextForm(QStringView text, TextFormSink *sink)
{
    TextFormStringSource source(text);
    parseTextForm(source, sink);
}

TextValue parseTextFormValue(QStringView text)
{
    TextFormStringSource source(text);
    // Strings are kept here, since the caller needs the value itself.
    Parser<char16_t> p(source);
    TextValue v = p.value(true);
    // Any token left after the value, such as a second value, is an error.
    if (!p.atEndOfText()) p.error(QStringLiteral("Invalid property value"));
    return v;
}
