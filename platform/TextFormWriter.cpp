/*
 * Turns a component tree into the text form, one Writer per call: object() writes the object line,
 * properties() its published properties, nested() the contents of persistent sub-objects under
 * dotted paths, collection() the item blocks, and then the children one level deeper. Every line
 * starts through line(), which ends the previous line and, when an output callback is set, hands
 * the buffer on once it reaches a piece's size, so each piece handed out ends on a line break.
 * string() writes quoted runs and #n codes, and the three entry points differ only in where the
 * bytes go.
 */
#include "TextFormWriter.h"

#include <algorithm>
#include <charconv>

#include "Persistent.h"
#include "PublishedProperties.h"
#include "TextFormParser.h"
#include "TextFormValues.h"

namespace {

// Characters per written line of a string; a #n code counts as one character.
constexpr int kLineLength = 64;
// How much text is gathered before it is handed on.
constexpr qsizetype kPiece = 64 * 1024;

// Characters that may stand inside quotes: codes 32 to 127 except the quote itself, which is
// written as #39.
bool isPlain(char16_t c) { return c >= 32 && c <= 127 && c != u'\''; }

class Writer {
public:
    // out nullptr: the whole text stays in text().
    explicit Writer(const TextFormOutput *out) : m_out(out)
    {
        // Room for a whole piece plus the line that pushes it past kPiece, so the buffer seldom
        // grows before hand() empties it.
        if (out) m_buf.reserve(kPiece + 4096);
    }

    // The closing CR LF gives the last line its ending as well, so every line, the last included,
    // ends in CR LF; whatever is left is then handed on.
    void write(const TComponent *root)
    {
        object(root, 0);
        m_buf += "\r\n";
        if (m_out) hand();
    }

    QByteArray &text() { return m_buf; }

private:
    // A line is ended when the next begins, so that a list or collection can
    // close on the line of its last item.
    void line(int level)
    {
        // m_lines is zero only for the very first line, which has nothing before it to end.
        if (m_lines++) m_buf += "\r\n";
        // Handing on right after a line break keeps each piece ending on a whole line.
        if (m_out && m_buf.size() >= kPiece) hand();
        m_buf.append(level * 2, ' ');
    }

    void hand()
    {
        (*m_out)(m_buf);
        m_buf.resize(0); // keeps the capacity, unlike clear()
    }

    void put(const QString &s) { m_buf += s.toUtf8(); }

    void object(const TComponent *obj, int level)
    {
        checkDepth(level);
        line(level);
        m_buf += "object ";
        // An unnamed object is written as "object ClassName", a named one as "object Name:
        // ClassName".
        if (!obj->Name().isEmpty()) {
            put(obj->Name());
            m_buf += ": ";
        }
        put(obj->ClassName());
        properties(obj, QString(), level + 1);
        for (const TComponent *child : obj->GetChildren()) object(child, level + 1);
        line(level);
        m_buf += "end";
    }

    // Nested objects that hold each other would never end; what is written
    // must also stay within what the reader accepts.
    static void checkDepth(int level)
    {
        // Called at each object level; nested() adds the dots of its path, so a path "A.B" at
        // level 2 counts as depth 3.
        if (level >= kTextFormMaxDepth)
            throw EConvertError(QStringLiteral("Objects nested too deeply to be written"));
    }

    // Starts a property line: indentation, path, " = ".
    void head(const QString &path, int level)
    {
        line(level);
        put(path);
        m_buf += " = ";
    }

    void properties(const QObject *obj, const QString &prefix, int level)
    {
        for (const QMetaProperty &p : Published::properties(obj->metaObject())) {
            if (!Published::isStored(obj, p)) continue;
            const QString path = prefix + QLatin1String(p.name());
            const Published::Kind kind = Published::kindOf(p);
            // Object properties are handled before the writability test, so the contents of a
            // read-only sub-object are still written.
            if (kind == Published::Kind::Object) {
                nested(Published::readObject(obj, p), path, level);
                continue;
            }
            // What could not be read back is not written.
            if (!p.isWritable()) continue;
            switch (kind) {
            case Published::Kind::String: {
                const QString s = p.read(obj).toString();
                if (s.isEmpty()) break;
                head(path, level);
                string(s, level);
                break;
            }
            case Published::Kind::Character:
            case Published::Kind::Boolean:
            case Published::Kind::Integer:
            case Published::Kind::Enumeration:
            case Published::Kind::Set: {
                const qint64 v = Published::readOrdinal(obj, p);
                // Values equal to their declared default are left out, as empty strings are above;
                // isDeclaredDefault raises EConvertError when that default does not fit, which
                // ends the whole write.
                if (TextFormValues::isDeclaredDefault(obj, p, v)) break;
                head(path, level);
                if (kind == Published::Kind::Character) {
                    // A character is written as a one-character string, so a quote or a control
                    // character gets its #n form.
                    const char16_t c = char16_t(v);
                    string(QStringView(&c, 1), level);
                } else {
                    put(TextFormValues::ordinalToText(p, v));
                }
                break;
            }
            default:
                throw EConvertError(QStringLiteral("Cannot write property %1 of %2: type %3")
                                        .arg(path, QLatin1StringView(obj->metaObject()->className()),
                                             QLatin1StringView(p.metaType().name())));
            }
        }
    }

    void nested(const QObject *o, const QString &path, int level)
    {
        // Components are referenced, not contained; nothing here refers to one.
        if (!o || qobject_cast<const TComponent *>(o) || !qobject_cast<const TPersistent *>(o)) return;
        // Nested properties keep the parent's indentation and differ only by their path, so each
        // dot counts as one more level of depth.
        checkDepth(level + int(path.count(QLatin1Char('.'))));
        properties(o, path + QLatin1Char('.'), level);
        if (auto *list = qobject_cast<const TStringList *>(o); list && list->Count() > 0) {
            line(level);
            put(path);
            // Example: a list SQL of two lines gives "SQL.Strings = (", each line one level
            // deeper, and ')' right after the last line, since that line is only ended when the
            // next begins.
            m_buf += ".Strings = (";
            // Line() keeps a list read from a file compact.
            for (int i = 0; i < list->Count(); ++i) {
                line(level + 1);
                string(list->Line(i), level + 1);
            }
            m_buf += ')';
        }
        if (auto *c = qobject_cast<const TCollection *>(o)) collection(c, path, level);
    }

    void collection(const TCollection *c, const QString &path, int level)
    {
        checkDepth(level);
        head(path, level);
        // Each item opens with "item", lists its properties two levels below the path and closes
        // with "end"; '>' follows the last "end" on its line, and an empty collection gives "Path
        // = <>".
        m_buf += '<';
        for (int i = 0; i < c->Count(); ++i) {
            line(level + 1);
            m_buf += "item";
            properties(c->Items(i), QString(), level + 2);
            line(level + 1);
            m_buf += "end";
        }
        m_buf += '>';
    }

    // Writes s after what the current line (at the given level) holds.
    void string(QStringView s, int level)
    {
        const qsizetype n = s.size();
        if (n == 0) {
            m_buf += "''";
            return;
        }
        // Example: a plain string of 70 characters starts on a new line one level deeper; the
        // first run stops at 64 characters, " +" ends that line, and the last 6 characters follow
        // on the next.
        if (n > kLineLength) line(level + 1);
        const char16_t *d = s.utf16();
        qsizetype i = 0;
        qsizetype lineStart = 0;
        while (i < n) {
            if (isPlain(d[i])) {
                // A run of plain characters stops at the line's 64-character limit or at the first
                // character that needs a code.
                const qsizetype limit = std::min(n, lineStart + kLineLength);
                const qsizetype start = i;
                while (i < limit && isPlain(d[i])) ++i;
                const qsizetype at = m_buf.size();
                // Grows the buffer once for the run and both quotes, then fills the bytes in
                // place.
                m_buf.resize(at + (i - start) + 2);
                char *p = m_buf.data() + at;
                *p++ = '\'';
                for (qsizetype k = start; k < i; ++k) *p++ = char(d[k]);
                *p = '\'';
            } else {
                char code[8] = {'#'};
                // Writes the UTF-16 code unit in decimal, e.g. a tab as #9; a character outside
                // the basic plane becomes two codes, one per surrogate.
                const auto end = std::to_chars(code + 1, code + sizeof code, unsigned(d[i])).ptr;
                m_buf.append(code, end - code);
                ++i;
            }
            // A break is made only while characters remain, so a string ending exactly at 64
            // characters gets no trailing " +".
            if (i - lineStart >= kLineLength && i < n) {
                m_buf += " +";
                line(level + 1);
                lineStart = i;
            }
        }
    }

    const TextFormOutput *m_out;
    QByteArray m_buf;
    qsizetype m_lines = 0;
};

} // namespace

void writeTextForm(const TComponent *root, const TextFormOutput &out)
{
    Writer w(&out);
    w.write(root);
}

QByteArray writeTextFormBytes(const TComponent *root)
{
    Writer w(nullptr);
    w.write(root);
    // Moving the buffer out avoids copying text that may run to megabytes.
    return std::move(w.text());
}

QStringList writeTextFormLines(const TComponent *root)
{
    const QByteArray text = writeTextFormBytes(root);
    QStringList lines;
    // Every line, the last included, ends in CR LF, so splitting on CR LF yields all lines and no
    // empty tail.
    qsizetype start = 0;
    // Strings never hold a line break: it is written as #13 or #10.
    for (qsizetype end; (end = text.indexOf("\r\n", start)) >= 0; start = end + 2)
        lines << QString::fromUtf8(text.constData() + start, end - start);
    return lines;
}
