#pragma once
// Tokens of the text form of component streams. Tokens are separated by
// blanks, tabs and line breaks (any character below 33 counts as a blank); a
// byte-order mark at the start is skipped.
//   identifier  letters, digits and "_", not starting with a digit
//   integer     optional "-" and decimal digits, within 64 bits
//   float       digits with a fraction or exponent, optionally suffixed s, c
//               or d (read but held only as text: no property takes one)
//   string      quoted runs ('' inside stands for ') and #n character codes,
//               without blanks between them: 'a'#9'b'
//   binary      "{" hexadecimal digit pairs "}", blanks allowed inside
//   symbol      any other single character
// Errors raise EParserError with the message and " on line %d".
//
// The lexer reads UTF-16 text (char16_t) or the bytes of UTF-8 text
// (char8_t), in pieces that a source hands it: a large file is read a piece
// at a time, never held whole, and UTF-8 is read straight from its bytes.

#include <QString>
#include <QStringView>
#include <memory>

#include "Exceptions.h"

VDX_EXCEPTION_CLASS(EParserError, Exception)

struct TextFormToken {
    enum Token { EndOfText, Symbol, Identifier, Integer, Float, String, Binary };
};

// The units the lexer holds at a time: what a source is asked for at once.
constexpr qsizetype kTextFormPieceUnits = qsizetype(1) << 16;

// Where the text comes from, in order.
template <class Unit>
class TextFormSource {
public:
    virtual ~TextFormSource() = default;
    // Writes the next units of the text to out, at most max (never less than
    // 16); answers how many, 0 only at the end of the text. A UTF-8 source
    // never ends a piece inside a character that the text holds whole.
    virtual qsizetype read(Unit *out, qsizetype max) = 0;
    // About how many units the whole text holds, when known (-1 when not):
    // a short text is then held in a buffer of its size, not a piece's.
    virtual qsizetype sizeHint() const { return -1; }
};

// A text in memory as a source.
class TextFormStringSource final : public TextFormSource<char16_t> {
public:
    explicit TextFormStringSource(QStringView text) : m_text(text) {}
    qsizetype read(char16_t *out, qsizetype max) override;
    qsizetype sizeHint() const override { return m_text.size(); }

private:
    QStringView m_text;
};

template <class Unit>
class TextFormLexerOf : public TextFormToken {
public:
    explicit TextFormLexerOf(TextFormSource<Unit> &source);

    // Moves to the next token.
    void next();
    // When off, strings are checked but their characters are not kept
    // (text() is empty): for a pass that only checks the text.
    void setKeepStrings(bool keep) { m_keepStrings = keep; }

    Token token() const { return m_token; }
    // The line the current token starts on, from 1.
    int line() const { return m_line; }
    // Identifier, float and binary text, or the string's characters.
    const QString &text() const { return m_text; }
    qint64 integer() const { return m_integer; }
    QChar symbol() const { return m_symbol; }

    bool isSymbol(char c) const { return m_token == Symbol && m_symbol == QLatin1Char(c); }
    // An identifier equal to keyword, ignoring letter case.
    bool isKeyword(QLatin1StringView keyword) const;

    [[noreturn]] void error(const QString &message) const;
    // Raises "'c' expected" unless the current token is that symbol.
    void expectSymbol(char c) const;

private:
    // Makes at least need units (at most a few) available from the current
    // position, reading on from the source; false when the text ends first.
    bool have(qsizetype need = 1)
    {
        return m_n - m_pos >= need || refill(need);
    }
    bool refill(qsizetype need);
    // Takes units while keep(unit) holds, across pieces; appends them to
    // m_text when append is set. Answers how many were taken.
    template <class Keep>
    qsizetype take(Keep keep, bool append);
    void skipBlanks();
    void readString();
    void readNumber();
    void readBinary();
    void append(qsizetype start);
    void readSymbol();

    TextFormSource<Unit> &m_source;
    qsizetype m_capacity;
    std::unique_ptr<Unit[]> m_buffer;
    const Unit *m_d;
    qsizetype m_n = 0;
    qsizetype m_pos = 0;
    bool m_ended = false;
    int m_lineAtPos = 1;
    Token m_token = EndOfText;
    int m_line = 1;
    QString m_text;
    qint64 m_integer = 0;
    QChar m_symbol;
    bool m_keepStrings = true;
};

extern template class TextFormLexerOf<char16_t>;
extern template class TextFormLexerOf<char8_t>;
