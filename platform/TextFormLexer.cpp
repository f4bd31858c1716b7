#include "TextFormLexer.h"

#include <cstring>
#include <limits>

// The scanning loops index the raw array of the piece held: files can be
// large, and the test build runs without optimisation.
namespace {
bool isLetter(char16_t u) { return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_'; }
bool isDigit(char16_t u) { return u >= '0' && u <= '9'; }
bool isHexDigit(char16_t u) { return isDigit(u) || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'); }
} // namespace

qsizetype TextFormStringSource::read(char16_t *out, qsizetype max)
{
    const qsizetype n = qMin(max, m_text.size());
    std::memcpy(out, m_text.utf16(), size_t(n) * sizeof(char16_t));
    m_text = m_text.sliced(n);
    return n;
}

template <class Unit>
TextFormLexerOf<Unit>::TextFormLexerOf(TextFormSource<Unit> &source)
    : m_source(source),
      // Room for the units a look-ahead carries over beside a short text.
      m_capacity(source.sizeHint() < 0 ? kTextFormPieceUnits : qMin(kTextFormPieceUnits, source.sizeHint() + 32)),
      m_buffer(new Unit[m_capacity]),
      m_d(m_buffer.get())
{
    if constexpr (sizeof(Unit) == 1) {
        if (have(3) && m_d[0] == 0xEF && m_d[1] == 0xBB && m_d[2] == 0xBF) m_pos = 3;
    } else {
        if (have() && m_d[0] == 0xFEFF) m_pos = 1;
    }
    next();
}

template <class Unit>
bool TextFormLexerOf<Unit>::refill(qsizetype need)
{
    if (m_ended) return false;
    // Only the units not read yet are kept: a token that spans pieces has
    // taken what it needs from the earlier one.
    const qsizetype kept = m_n - m_pos;
    if (kept > 0) std::memmove(m_buffer.get(), m_d + m_pos, size_t(kept) * sizeof(Unit));
    m_pos = 0;
    m_n = kept;
    while (m_n < need) {
        const qsizetype got = m_source.read(m_buffer.get() + m_n, m_capacity - m_n);
        if (got <= 0) {
            m_ended = true;
            break;
        }
        m_n += got;
    }
    return m_n >= need;
}

template <class Unit>
template <class Keep>
qsizetype TextFormLexerOf<Unit>::take(Keep keep, bool append)
{
    qsizetype taken = 0;
    for (;;) {
        const qsizetype start = m_pos;
        while (m_pos < m_n && keep(m_d[m_pos])) ++m_pos;
        taken += m_pos - start;
        if (append && m_pos > start) this->append(start);
        if (m_pos < m_n || !refill(1)) return taken;
    }
}

template <class Unit>
bool TextFormLexerOf<Unit>::isKeyword(QLatin1StringView keyword) const
{
    return m_token == Identifier && m_text.compare(keyword, Qt::CaseInsensitive) == 0;
}

template <class Unit>
void TextFormLexerOf<Unit>::error(const QString &message) const
{
    throw EParserError(QStringLiteral("%1 on line %2").arg(message).arg(m_line));
}

template <class Unit>
void TextFormLexerOf<Unit>::expectSymbol(char c) const
{
    if (!isSymbol(c)) error(QStringLiteral("'%1' expected").arg(QLatin1Char(c)));
}

template <class Unit>
void TextFormLexerOf<Unit>::skipBlanks()
{
    // A carriage return ends a line, and so does a line feed unless it
    // follows one: pieces can part the two.
    bool afterCr = false;
    for (;;) {
        while (m_pos < m_n) {
            const char16_t c = m_d[m_pos];
            if (c > u' ') return;
            if (c == u'\r' || (c == u'\n' && !afterCr)) ++m_lineAtPos;
            afterCr = c == u'\r';
            ++m_pos;
        }
        if (!refill(1)) return;
    }
}

template <class Unit>
void TextFormLexerOf<Unit>::next()
{
    skipBlanks();
    m_line = m_lineAtPos;
    m_text.clear();
    m_integer = 0;
    m_symbol = QChar();
    if (!have()) {
        m_token = EndOfText;
        return;
    }
    const char16_t c = m_d[m_pos];
    if (isLetter(c)) {
        take([](char16_t u) { return isLetter(u) || isDigit(u); }, true);
        m_token = Identifier;
    } else if (c == u'\'' || c == u'#') {
        readString();
    } else if (isDigit(c) || (c == u'-' && have(2) && isDigit(m_d[m_pos + 1]))) {
        readNumber();
    } else if (c == u'{') {
        readBinary();
    } else {
        readSymbol();
    }
}

template <class Unit>
void TextFormLexerOf<Unit>::readSymbol()
{
    m_token = Symbol;
    const Unit first = m_d[m_pos++];
    if constexpr (sizeof(Unit) == 1) {
        // A character beyond ASCII is one symbol, whatever its length in bytes.
        if (first >= 0x80) {
            QByteArray bytes(1, char(first));
            while (have() && (m_d[m_pos] & 0xC0) == 0x80) bytes += char(m_d[m_pos++]);
            // A byte order mark decodes to nothing: it stands for itself.
            const QString text = QString::fromUtf8(bytes);
            m_symbol = text.isEmpty() ? QChar(0xFEFF) : text.at(0);
            return;
        }
    }
    m_symbol = QChar(char16_t(first));
}

// Appends the units from start up to the current position to m_text.
template <class Unit>
void TextFormLexerOf<Unit>::append(qsizetype start)
{
    if constexpr (sizeof(Unit) == 1) {
        const QString run = QString::fromUtf8(reinterpret_cast<const char *>(m_d + start), m_pos - start);
        if (m_text.isEmpty()) m_text = run;
        else m_text += run;
    } else {
        m_text += QStringView(m_d + start, m_pos - start);
    }
}

template <class Unit>
void TextFormLexerOf<Unit>::readString()
{
    for (;;) {
        if (have() && m_d[m_pos] == u'\'') {
            ++m_pos;
            for (;;) {
                // Runs between quotes are appended whole: strings can be long.
                take([](char16_t u) { return u != u'\'' && u != u'\r' && u != u'\n'; }, m_keepStrings);
                if (!have() || m_d[m_pos] != u'\'') error(QStringLiteral("Invalid string constant"));
                ++m_pos;
                if (have() && m_d[m_pos] == u'\'') {
                    if (m_keepStrings) m_text += QLatin1Char('\'');
                    ++m_pos;
                } else {
                    break;
                }
            }
        } else if (have() && m_d[m_pos] == u'#') {
            ++m_pos;
            int code = 0;
            bool digits = false;
            while (have() && isDigit(m_d[m_pos])) {
                code = code * 10 + (m_d[m_pos] - '0');
                if (code > 0xFFFF) error(QStringLiteral("Invalid string constant"));
                digits = true;
                ++m_pos;
            }
            if (!digits) error(QStringLiteral("Invalid string constant"));
            if (m_keepStrings) m_text += QChar(char16_t(code));
        } else {
            break;
        }
    }
    m_token = String;
}

template <class Unit>
void TextFormLexerOf<Unit>::readNumber()
{
    // A float keeps its text, and only where strings are kept; an integer
    // is worked out as its digits go by, so a hostile run of digits costs
    // no memory. Accumulated as a negative number so that the most negative
    // value fits.
    qint64 value = 0;
    bool overflow = false;
    const auto digit = [&](char16_t u) {
        if (!isDigit(u)) return false;
        const int d = u - '0';
        if (value < (std::numeric_limits<qint64>::min() + d) / 10) overflow = true;
        else value = value * 10 - d;
        return true;
    };
    const auto keep = [this](char16_t u) {
        if (m_keepStrings) m_text += QChar(u);
    };
    const bool negative = m_d[m_pos] == u'-';
    if (negative) keep(m_d[m_pos++]);
    take(digit, m_keepStrings);
    const bool fraction = have(2) && m_d[m_pos] == u'.' && isDigit(m_d[m_pos + 1]);
    const bool exponent = !fraction && have() && (m_d[m_pos] == u'e' || m_d[m_pos] == u'E');
    if (fraction || exponent) {
        if (fraction) {
            keep(m_d[m_pos++]);
            take(isDigit, m_keepStrings);
        }
        if (have() && (m_d[m_pos] == u'e' || m_d[m_pos] == u'E')) {
            keep(m_d[m_pos++]);
            if (have() && (m_d[m_pos] == u'+' || m_d[m_pos] == u'-')) keep(m_d[m_pos++]);
            if (!have() || !isDigit(m_d[m_pos])) error(QStringLiteral("Number expected"));
            take(isDigit, m_keepStrings);
        }
        if (have() && QStringView(u"sScCdD").contains(QChar(char16_t(m_d[m_pos])))) keep(m_d[m_pos++]);
        m_token = Float;
        return;
    }
    m_text.clear();
    if (overflow || (!negative && value == std::numeric_limits<qint64>::min()))
        error(QStringLiteral("Number out of range"));
    m_integer = negative ? value : -value;
    m_token = Integer;
}

template <class Unit>
void TextFormLexerOf<Unit>::readBinary()
{
    ++m_pos;
    for (;;) {
        skipBlanks();
        m_line = m_lineAtPos; // a binary value spans lines: report where it broke
        if (!have()) error(QStringLiteral("Invalid binary value"));
        const char16_t c = m_d[m_pos];
        if (c == u'}') break;
        if (!isHexDigit(c)) error(QStringLiteral("Invalid binary value"));
        m_text += QChar(c);
        ++m_pos;
    }
    ++m_pos;
    if (m_text.size() % 2) error(QStringLiteral("Invalid binary value"));
    m_token = Binary;
}

template class TextFormLexerOf<char16_t>;
template class TextFormLexerOf<char8_t>;
