#include "TextFormWriter.h"

#include "Persistent.h"
#include "PublishedProperties.h"
#include "TextFormParser.h"
#include "TextFormValues.h"

namespace {

constexpr int kLineLength = 64;

bool isPlain(QChar c) { return c.unicode() >= 32 && c.unicode() <= 127 && c != QLatin1Char('\''); }

class Writer {
public:
    QStringList out;

    void object(const TComponent *obj, int level)
    {
        checkDepth(level);
        QString head = indent(level) + QLatin1String("object ");
        if (!obj->Name().isEmpty()) head += obj->Name() + QLatin1String(": ");
        out << head + obj->ClassName();
        properties(obj, QString(), level + 1);
        for (const TComponent *child : obj->GetChildren()) object(child, level + 1);
        out << indent(level) + QLatin1String("end");
    }

private:
    static QString indent(int level) { return QString(level * 2, QLatin1Char(' ')); }

    // Nested objects that hold each other would never end; what is written
    // must also stay within what the reader accepts.
    static void checkDepth(int level)
    {
        if (level >= kTextFormMaxDepth)
            throw EConvertError(QStringLiteral("Objects nested too deeply to be written"));
    }

    void properties(const QObject *obj, const QString &prefix, int level)
    {
        for (const QMetaProperty &p : Published::properties(obj->metaObject())) {
            if (!Published::isStored(obj, p)) continue;
            const QString path = prefix + QLatin1String(p.name());
            const Published::Kind kind = Published::kindOf(p);
            if (kind == Published::Kind::Object) {
                nested(Published::readObject(obj, p), path, level);
                continue;
            }
            // What could not be read back is not written.
            if (!p.isWritable()) continue;
            const QString head = indent(level) + path + QLatin1String(" = ");
            switch (kind) {
            case Published::Kind::String: {
                const QString s = p.read(obj).toString();
                if (!s.isEmpty()) string(head, s, level);
                break;
            }
            case Published::Kind::Character:
            case Published::Kind::Boolean:
            case Published::Kind::Integer:
            case Published::Kind::Enumeration:
            case Published::Kind::Set: {
                const qint64 v = Published::readOrdinal(obj, p);
                if (TextFormValues::isDeclaredDefault(obj, p, v)) break;
                if (kind == Published::Kind::Character) string(head, QString(QChar(char16_t(v))), level);
                else out << head + TextFormValues::ordinalToText(p, v);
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
        checkDepth(level + int(path.count(QLatin1Char('.'))));
        properties(o, path + QLatin1Char('.'), level);
        if (auto *list = qobject_cast<const TStringList *>(o); list && list->Count() > 0) {
            out << indent(level) + path + QLatin1String(".Strings = (");
            for (int i = 0; i < list->Count(); ++i) string(indent(level + 1), list->Line(i), level + 1);
            out.last() += QLatin1Char(')');
        }
        if (auto *c = qobject_cast<const TCollection *>(o)) collection(c, path, level);
    }

    void collection(const TCollection *c, const QString &path, int level)
    {
        checkDepth(level);
        const QString head = indent(level) + path + QLatin1String(" = <");
        if (c->Count() == 0) {
            out << head + QLatin1Char('>');
            return;
        }
        out << head;
        for (int i = 0; i < c->Count(); ++i) {
            out << indent(level + 1) + QLatin1String("item");
            properties(c->Items(i), QString(), level + 2);
            out << indent(level + 1) + QLatin1String("end");
        }
        out.last() += QLatin1Char('>');
    }

    // Writes s after head, the line so far at the given level.
    void string(const QString &head, const QString &s, int level)
    {
        if (s.isEmpty()) {
            out << head + QLatin1String("''");
            return;
        }
        QString line = head;
        if (s.size() > kLineLength) {
            out << head;
            line = indent(level + 1);
        }
        const QString continuation = s.size() > kLineLength ? line : QString();
        const qsizetype n = s.size();
        qsizetype i = 0;
        qsizetype lineStart = 0;
        while (i < n) {
            if (isPlain(s[i])) {
                const qsizetype start = i;
                do ++i;
                while (i < n && isPlain(s[i]) && i - lineStart < kLineLength);
                line += QLatin1Char('\'');
                line += QStringView(s).sliced(start, i - start);
                line += QLatin1Char('\'');
            } else {
                line += QLatin1Char('#');
                line += QString::number(s[i].unicode());
                ++i;
            }
            if (i - lineStart >= kLineLength && i < n) {
                line += QLatin1String(" +");
                out << line;
                line = continuation;
                lineStart = i;
            }
        }
        out << line;
    }
};

} // namespace

QStringList writeTextForm(const TComponent *root)
{
    Writer w;
    w.object(root, 0);
    return w.out;
}
