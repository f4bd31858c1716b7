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
// The lexer reads UTF-16 text (char16_t) or the bytes of valid UTF-8 text
// (char8_t): a large file is then read straight from its bytes, without a
// UTF-16 copy of the whole text.

#include <QString>
#include <QStringView>

#include "Exceptions.h"

VDX_EXCEPTION_CLASS(EParserError, Exception)

struct TextFormToken {
    enum Token { EndOfText, Symbol, Identifier, Integer, Float, String, Binary };
};

template <class Unit>
class TextFormLexerOf : public TextFormToken {
public:
    TextFormLexerOf(const Unit *text, qsizetype size);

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
    void skipBlanks();
    void readString();
    void readNumber();
    void readBinary();
    QString slice(qsizetype start) const;
    void appendRun(qsizetype start);
    void readSymbol();

    const Unit *m_d;
    qsizetype m_n;
    qsizetype m_pos = 0;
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
