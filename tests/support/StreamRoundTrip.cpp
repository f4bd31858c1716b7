/*
 * Checks that registered classes survive being written to the component text form and read back.
 * fillPublished walks an object's published properties and gives each one a value other than its
 * current one. otherOrdinal chooses the new ordinal, and fillObject fills nested string lists and
 * collections. streamRoundTrip builds the original, writes it with ComponentToStrings and reads it
 * into a fresh object with StringsToComponent. publishedDifference then walks both property trees
 * in step and reports the first mismatch as text. An Exception raised anywhere in a round trip
 * becomes streamRoundTrip's answer instead of escaping.
 */
#include "StreamRoundTrip.h"

#include <QMetaProperty>
#include <memory>

#include "PublishedProperties.h"
#include "StringCoding.h"
#include "VandrelDbExplorerClasses.h"
#include "qvDfmUtils.h"

namespace testsupport {

namespace {

// Picks an ordinal different from v for the property's kind, so the write shows after the round
// trip. Booleans flip, so 1 gives 0. Characters go to 'Z', or to 'Y' when they are already 'Z'.
qint64 otherOrdinal(const QMetaProperty &p, qint64 v)
{
    switch (Published::kindOf(p)) {
    case Published::Kind::Boolean: return v ? 0 : 1;
    case Published::Kind::Character: return v == 'Z' ? 'Y' : 'Z';
    // An enumeration moves to its last key's value, or to the first when it is already there: with
    // keys valued 0, 1 and 2, v = 2 gives 0 and v = 0 gives 2.
    case Published::Kind::Enumeration: {
        const QMetaEnum e = p.enumerator();
        const qint64 last = e.value(e.keyCount() - 1);
        return v == last ? e.value(0) : last;
    }
    // A set becomes the union of every key whose value is a single bit; bit & (bit - 1) is zero
    // only for powers of two. Keys 1, 2, 4 and 6 give all = 7, and a set already equal to that
    // becomes empty.
    case Published::Kind::Set: {
        qint64 all = 0;
        const QMetaEnum e = p.enumerator();
        for (int i = 0; i < e.keyCount(); ++i) {
            const uint bit = uint(e.value(i));
            if (bit && !(bit & (bit - 1))) all |= bit;
        }
        return v == all ? 0 : all;
    }
    // Integer-like kinds move up by 7, or down by 7 when Published::fitsInteger refuses v + 7 for
    // the property.
    default: return Published::fitsInteger(p, v + 7) ? v + 7 : v - 7;
    }
}

// Components are passed over here; publishedDifference compares them through the component tree
// instead. A string list gets three set lines. A collection is emptied and given two filled items,
// and then its own properties are filled.
void fillObject(QObject *o, const QString &name)
{
    if (!o || qobject_cast<TComponent *>(o)) return;
    if (auto *list = qobject_cast<TStringList *>(o)) {
        // A line naming the property, a 70-character line ending in a non-ASCII character, and an
        // empty line.
        list->SetLines({name + " line", QString(70, QLatin1Char('L')) + QString::fromUtf8("é"), QString()});
        return;
    }
    if (auto *c = qobject_cast<TCollection *>(o)) {
        c->Clear();
        for (int i = 0; i < 2; ++i) fillPublished(c->Add());
    }
    fillPublished(o);
}

} // namespace

// Only properties the metaobject marks as stored are touched. Object-valued ones are filled in
// place through the object they read, even when the property itself has no setter.
void fillPublished(QObject *obj)
{
    for (const QMetaProperty &p : Published::properties(obj->metaObject())) {
        if (!p.isStored()) continue;
        const QString name = QString::fromLatin1(p.name());
        try {
            switch (Published::kindOf(p)) {
            case Published::Kind::Object: fillObject(Published::readObject(obj, p), name); break;
            case Published::Kind::String:
                // The text holds a quote, a tab and a non-ASCII character, all of which the text
                // form has to carry.
                if (p.isWritable()) p.write(obj, QString("Value of %1: 'quoted', tab\t, é").arg(name));
                break;
            case Published::Kind::Unsupported: break;
            default:
                if (p.isWritable())
                    Published::writeOrdinal(obj, p, otherOrdinal(p, Published::readOrdinal(obj, p)));
            }
        } catch (const Exception &) {
            // a setter that takes only particular values (a class name, ...)
        }
    }
}

// Walks a's published properties, reads the same ones from b and returns at the first mismatch,
// with a path such as Class.Property. The stored test asks a, so a property stored only under a
// condition is compared only when a would write it.
QString publishedDifference(const QObject *a, const QObject *b)
{
    const QString cls = QString::fromLatin1(a->metaObject()->className());
    if (cls != QLatin1String(b->metaObject()->className()))
        return QString("class %1 read back as %2").arg(cls, QLatin1String(b->metaObject()->className()));
    for (const QMetaProperty &p : Published::properties(a->metaObject())) {
        if (!Published::isStored(a, p)) continue;
        const QString where = cls + "." + p.name();
        switch (Published::kindOf(p)) {
        case Published::Kind::Object: {
            const QObject *oa = Published::readObject(a, p), *ob = Published::readObject(b, p);
            // Objects missing on a and component-valued ones are skipped. A string list compares
            // its lines; a collection compares its item count and then each item in order. Every
            // nested object then also has its own properties compared by recursion.
            if (!oa || qobject_cast<const TComponent *>(oa)) break;
            if (!ob) return where + " is missing";
            if (auto *la = qobject_cast<const TStringList *>(oa)) {
                if (la->Lines() != qobject_cast<const TStringList *>(ob)->Lines()) return where + " lines differ";
            } else if (auto *ca = qobject_cast<const TCollection *>(oa)) {
                auto *cb = qobject_cast<const TCollection *>(ob);
                if (ca->Count() != cb->Count()) return where + " item counts differ";
                for (int i = 0; i < ca->Count(); ++i)
                    if (QString d = publishedDifference(ca->Items(i), cb->Items(i)); !d.isEmpty()) return d;
            }
            if (QString d = publishedDifference(oa, ob); !d.isEmpty()) return d;
            break;
        }
        case Published::Kind::String: {
            // Read-only strings are skipped, as fillPublished leaves them unchanged.
            if (!p.isWritable()) break;
            QString va = p.read(a).toString(), vb = p.read(b).toString();
            if (va.startsWith("vx1:") && vb.startsWith("vx1:")) {
                va = DecodeString(va);
                vb = DecodeString(vb);
            }
            if (va != vb) return QString("%1: '%2' read back as '%3'").arg(where, va, vb);
            break;
        }
        // An unsupported kind counts as a difference at once, since such a property cannot be
        // written.
        case Published::Kind::Unsupported: return where + " has a type the text form cannot hold";
        default:
            if (p.isWritable() && Published::readOrdinal(a, p) != Published::readOrdinal(b, p))
                return where + " differs";
        }
    }
    // Children are compared by position after the properties, and only when both sides are
    // components.
    auto *ca = qobject_cast<const TComponent *>(a);
    auto *cb = qobject_cast<const TComponent *>(b);
    if (ca && cb) {
        const QList<TComponent *> ka = ca->GetChildren();
        QList<TComponent *> kb = cb->Components(); // read children are owned by the root
        if (ka.size() != kb.size()) return cls + " children differ in number";
        for (qsizetype i = 0; i < ka.size(); ++i)
            if (QString d = publishedDifference(ka.at(i), kb.at(i)); !d.isEmpty()) return d;
    }
    return QString();
}

// Answers the first difference prefixed with the class name, or an empty string; classes that are
// not components give an empty string without any check.
QString streamRoundTrip(const QMetaObject *cls)
{
    const QString name = QString::fromLatin1(cls->className());
    try {
        std::unique_ptr<TComponent> original, copy;
        const bool isFile = cls->inherits(&TVandrelExplorerFile::staticMetaObject);
        // A connection class is created by naming it as the file's ConnectionType. Then the
        // connection and the description inside the file are filled, and ActiveTab is set to 3 so
        // the file's own property travels too.
        if (isFile || cls->inherits(&TConnection::staticMetaObject)) {
            // A file's ConnectionType takes only connection class names.
            auto file = std::make_unique<TVandrelExplorerFile>();
            if (!isFile) file->SetConnectionType(name);
            fillObject(file->Connection(), "Connection");
            fillObject(file->Description(), "Description");
            file->SetActiveTab(3);
            original = std::move(file);
            copy = std::make_unique<TVandrelExplorerFile>();
        } else if (cls->inherits(&TComponent::staticMetaObject)) {
            // Other components are made by name through ClassRegistry: once for the filled
            // original and once for the empty copy the text is read into.
            original.reset(qobject_cast<TComponent *>(ClassRegistry::create(name)));
            fillPublished(original.get());
            copy.reset(qobject_cast<TComponent *>(ClassRegistry::create(name)));
        } else {
            return QString(); // plain persistent classes travel inside others
        }
        // lines holds the whole text form between the write and the read.
        TStringList lines;
        ComponentToStrings(original.get(), &lines);
        StringsToComponent(copy.get(), &lines);
        const QString d = publishedDifference(original.get(), copy.get());
        return d.isEmpty() ? d : name + ": " + d;
    } catch (const Exception &e) {
        return QString("%1: %2 %3").arg(name, QLatin1String(e.className()), e.message());
    }
}

} // namespace testsupport
