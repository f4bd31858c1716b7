/*
 * Escapes text for HTML and XML output in one shared pass for element content and attribute
 * values, which differ only in how tab and line feed are written.
 */
#include "grid/export/MarkupText.h"

namespace {

QString escape(const QString &text, bool attribute)
{
    // A first scan looks for the first character that needs changing. Text with none is returned
    // unchanged without a copy: "abc" returns at once, while "a<b" copies "a" and rewrites from
    // index 1.
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x20 || c == u'&' || c == u'<' || c == u'>' || c == u'"' || c == u'\'' || QChar::isSurrogate(c)
            || c == 0xFFFE || c == 0xFFFF)
            break;
    }
    if (i == text.size()) return text;
    QString out = text.left(i);
    out.reserve(text.size() + 16);
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        switch (c) {
        case u'&': out += QLatin1String("&amp;"); continue;
        case u'<': out += QLatin1String("&lt;"); continue;
        case u'>': out += QLatin1String("&gt;"); continue;
        case u'"': out += QLatin1String("&quot;"); continue;
        case u'\'': out += QLatin1String("&#39;"); continue;
        case u'\r': out += QLatin1String("&#13;"); continue;
        case u'\n':
            if (attribute) out += QLatin1String("&#10;");
            else out += QLatin1Char('\n');
            continue;
        case u'\t':
            if (attribute) out += QLatin1String("&#9;");
            else out += QLatin1Char('\t');
            continue;
        default: break;
        }
        // A valid surrogate pair is copied as its two units. A high surrogate at the end or before
        // a non-low unit, and a lone low surrogate, fall to the next branch and become U+FFFD.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            out += text.at(i);
            out += text.at(++i);
        } else if (c < 0x20 || QChar::isSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += QChar(c);
        }
    }
    return out;
}

} // namespace

QString EscapeMarkup(const QString &text) { return escape(text, false); }

QString EscapeMarkupAttribute(const QString &text) { return escape(text, true); }
