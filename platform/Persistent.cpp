/*
 * Builds a small object model on QObject: TPersistent copies through Assign and AssignTo,
 * TComponent and TCollection keep their members as QObject children, and a registry creates
 * registered classes by name. TStringList holds its lines either as a QStringList with one object
 * pointer each, or packed into one UTF-8 buffer with end offsets. Its accessors call unpack()
 * before touching m_lines, while Line() reads either form without unpacking. decodeTextFile turns
 * file bytes into text for LoadFromFile.
 */
#include "Persistent.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>
#include <limits>
#include <vector>

#include "AtomicFile.h"
#include "TextFile.h"

TPersistent::TPersistent(QObject *parent) : QObject(parent) {}
TPersistent::~TPersistent() = default;

// The source decides how it copies itself through its AssignTo. A null source raises
// EConvertError.
void TPersistent::Assign(TPersistent *source)
{
    if (source) {
        source->AssignTo(this);
        return;
    }
    throw EConvertError(QStringLiteral("Cannot assign a nil to a %1").arg(ClassName()));
}

// The base refuses every copy. A class that can be copied overrides Assign, AssignTo or both.
void TPersistent::AssignTo(TPersistent *dest)
{
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2")
                            .arg(ClassName(), dest ? dest->ClassName() : QStringLiteral("nil")));
}

// ---------------------------------------------------------------------------

TComponent::TComponent(TComponent *owner) : TPersistent(owner) {}
TComponent::~TComponent() = default;

// Null when the QObject parent is missing or is not a TComponent.
TComponent *TComponent::Owner() const { return qobject_cast<TComponent *>(parent()); }

QList<TComponent *> TComponent::Components() const
{
    QList<TComponent *> list;
    for (QObject *child : children())
        if (auto *c = qobject_cast<TComponent *>(child)) list << c;
    return list;
}

void TComponent::Loaded() {}

QList<TComponent *> TComponent::GetChildren() const { return {}; }

const QMetaObject *TComponent::ChildClass() const { return &TComponent::staticMetaObject; }

// ---------------------------------------------------------------------------

TStringList::TStringList(QObject *parent) : TPersistent(parent) {}

// Clearing here deletes the objects the list owns.
TStringList::~TStringList() { Clear(); }

// Valid indexes run from 0 to count - 1. Any other index raises EListError.
static void checkIndex(int index, int count)
{
    if (index < 0 || index >= count)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

const QString &TStringList::Strings(int index) const
{
    checkIndex(index, Count());
    unpack();
    return m_lines.at(index);
}

void TStringList::SetStrings(int index, const QString &s)
{
    checkIndex(index, Count());
    unpack();
    m_lines[index] = s;
}

QObject *TStringList::Objects(int index) const
{
    checkIndex(index, Count());
    unpack();
    return m_objects.at(index).data();
}

void TStringList::SetObjects(int index, QObject *object)
{
    checkIndex(index, Count());
    unpack();
    // The old object is freed only when it is replaced by a different one, so setting an owned
    // object again does not delete it.
    if (m_objects.at(index) != object) freeObject(index);
    m_objects[index] = object;
}

int TStringList::AddObject(const QString &s, QObject *object)
{
    unpack();
    m_lines.append(s);
    m_objects.append(object);
    return Count() - 1;
}

// An index equal to Count() appends. The new line gets a null object.
void TStringList::Insert(int index, const QString &s)
{
    if (index < 0 || index > Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    unpack();
    m_lines.insert(index, s);
    m_objects.insert(index, nullptr);
}

void TStringList::Delete(int index)
{
    checkIndex(index, Count());
    unpack();
    freeObject(index);
    m_lines.removeAt(index);
    m_objects.removeAt(index);
}

void TStringList::Clear()
{
    m_packed.clear();
    m_packedEnds.clear();
    for (int i = Count() - 1; i >= 0; --i) freeObject(i);
    m_lines.clear();
    m_objects.clear();
}

int TStringList::IndexOf(const QString &s) const
{
    unpack();
    for (int i = 0; i < Count(); ++i)
        if (m_lines.at(i).compare(s, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void TStringList::SetLines(const QStringList &lines)
{
    Clear();
    m_lines = lines;
    // One null object pointer per line, so both lists stay the same length.
    m_objects = QList<QPointer<QObject>>(lines.size());
}

// Packed form: every line's UTF-8 bytes are put one after another in m_packed, and m_packedEnds
// holds each line's end offset. For "ab" and "é" the buffer has 4 bytes and the ends are 2 and 4.
// The offsets are quint32, so a list above that limit is stored unpacked instead. An empty input
// leaves the list empty.
void TStringList::SetLinesCompact(const QStringList &lines)
{
    Clear();
    if (lines.isEmpty()) return;
    qsizetype size = 0;
    for (const QString &l : lines) size += l.size();
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    // UTF-16 never takes more than three UTF-8 bytes a unit.
    if (size > qsizetype(std::numeric_limits<quint32>::max() / 3)) {
        SetLines(lines);
        return;
    }
    // Encoded into a buffer kept for the next list, then copied at its exact
    // size: one allocation per list, and none of three times its size (a
    // file's history can hold thousands of lists).
    thread_local std::vector<char> scratch;
    // Three bytes per UTF-16 unit is the largest any line can need, so the encoder never writes
    // past the buffer.
    if (qsizetype(scratch.size()) < size * 3) scratch.resize(size * 3);
    m_packedEnds.reserve(lines.size());
    char *out = scratch.data();
    for (const QString &l : lines) {
        out = encoder.appendToBuffer(out, l);
        m_packedEnds.append(quint32(out - scratch.data()));
    }
    m_packed = QByteArray(scratch.data(), out - scratch.data());
    // A very large list does not keep its buffer for good.
    if (scratch.size() > (std::size_t(1) << 20)) std::vector<char>().swap(scratch);
}

QString TStringList::Line(int index) const
{
    checkIndex(index, Count());
    if (m_packedEnds.isEmpty()) return m_lines.at(index);
    const quint32 start = index == 0 ? 0 : m_packedEnds.at(index - 1);
    return QString::fromUtf8(m_packed.constData() + start, qsizetype(m_packedEnds.at(index) - start));
}

// Line() still reads the packed form here, so the packed fields are cleared only after every line
// is copied. All objects come back null.
void TStringList::unpackNow() const
{
    QStringList lines;
    lines.reserve(m_packedEnds.size());
    for (int i = 0; i < Count(); ++i) lines.append(Line(i));
    m_lines = std::move(lines);
    m_objects = QList<QPointer<QObject>>(m_lines.size());
    m_packed.clear();
    m_packedEnds.clear();
}

// Every line, the last one included, is followed by CRLF. An empty list gives an empty string.
QString TStringList::Text() const
{
    unpack();
    qsizetype size = 0;
    for (const QString &l : m_lines) size += l.size() + 2;
    QString t;
    t.reserve(size);
    for (const QString &l : m_lines) {
        t += l;
        t += QLatin1String("\r\n");
    }
    return t;
}

// A CR, an LF or a CRLF ends a line. A trailing break adds no empty line, while "a\r\n\r\nb" gives
// "a", "", "b".
void TStringList::SetText(const QString &text)
{
    // Line breaks are found with Qt's vectorised search: connection files
    // and SQL texts can be large.
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype cr = text.indexOf(QLatin1Char('\r'));
    qsizetype lf = text.indexOf(QLatin1Char('\n'));
    for (;;) {
        // A break position is searched for again only once it falls behind start, so the text is
        // scanned about once. For "a\r\nb" the first pass takes "a" and moves start to 3, and both
        // searches then return -1.
        if (cr >= 0 && cr < start) cr = text.indexOf(QLatin1Char('\r'), start);
        if (lf >= 0 && lf < start) lf = text.indexOf(QLatin1Char('\n'), start);
        const qsizetype brk = cr < 0 ? lf : lf < 0 ? cr : qMin(cr, lf);
        if (brk < 0) break;
        lines << text.mid(start, brk - start);
        start = brk + 1;
        // The LF after a CR belongs to the same break.
        if (brk == cr && start < n && text.at(start) == QLatin1Char('\n')) ++start;
    }
    if (start < n) lines << text.mid(start);
    SetLines(lines);
}

void TStringList::LoadFromFile(const QString &path)
{
    SetText(decodeTextFile(readFileBytes(path)));
}

void TStringList::SaveToFile(const QString &path, QFileDevice::Permissions permissions) const
{
    writeFileAtomically(path, Text().toUtf8(), permissions);
}

// A packed source is copied as its buffer and offsets, without unpacking either list. Objects are
// copied only when this list does not own them, so two owning lists never delete the same object.
void TStringList::Assign(TPersistent *source)
{
    if (auto *other = qobject_cast<TStringList *>(source)) {
        if (other == this) return;
        if (!other->m_packedEnds.isEmpty()) {
            Clear();
            m_packed = other->m_packed;
            m_packedEnds = other->m_packedEnds;
            return;
        }
        SetLines(other->m_lines);
        if (!m_ownsObjects)
            for (int i = 0; i < Count(); ++i) m_objects[i] = other->m_objects.at(i);
        return;
    }
    TPersistent::Assign(source);
}

void TStringList::freeObject(int index)
{
    // The QPointer is null once its object was deleted elsewhere, so such an entry is skipped.
    if (m_ownsObjects && m_objects.at(index)) {
        delete m_objects.at(index).data();
        m_objects[index] = nullptr;
    }
}

// ---------------------------------------------------------------------------

TCollectionItem::TCollectionItem(TCollection *collection) : TPersistent(collection)
{
    // The item adds itself to its collection here and removes itself in its destructor, so
    // deleting an item is enough to drop it from the list.
    if (collection) collection->m_items.append(this);
}

TCollectionItem::~TCollectionItem()
{
    if (auto *c = Collection()) c->m_items.removeOne(this);
}

TCollection *TCollectionItem::Collection() const { return qobject_cast<TCollection *>(parent()); }

int TCollectionItem::Index() const
{
    auto *c = Collection();
    // A linear search; -1 for an item outside any collection.
    return c ? int(c->m_items.indexOf(const_cast<TCollectionItem *>(this))) : -1;
}

TCollection::TCollection(const QMetaObject *itemClass, QObject *parent)
    : TPersistent(parent), m_itemClass(itemClass)
{
}

TCollection::~TCollection() { Clear(); }

TCollectionItem *TCollection::Items(int index) const
{
    checkIndex(index, Count());
    return m_items.at(index);
}

TCollectionItem *TCollection::Add()
{
    // The item class needs an invokable constructor that takes a TCollection pointer. newInstance
    // gives null when there is none, and the check below then raises.
    QObject *obj = m_itemClass->newInstance(Q_ARG(TCollection *, this));
    auto *item = qobject_cast<TCollectionItem *>(obj);
    if (!item) {
        delete obj;
        throw EConvertError(QStringLiteral("Cannot create a collection item of class %1")
                                .arg(QString::fromLatin1(m_itemClass->className())));
    }
    return item;
}

void TCollection::Delete(int index)
{
    checkIndex(index, Count());
    delete m_items.at(index); // the item's destructor removes it from the list
}

void TCollection::Clear()
{
    // Front to back with the list already empty: each item then finds itself
    // first among its parent's children and nothing in m_items, so clearing
    // stays linear for large collections.
    const QList<TCollectionItem *> items = std::exchange(m_items, {});
    for (TCollectionItem *item : items) delete item;
}

void TCollection::Assign(TPersistent *source)
{
    if (auto *other = qobject_cast<TCollection *>(source)) {
        if (other == this) return;
        Clear();
        // Each new item copies the source item through its own Assign. An item class that does not
        // override it makes the copy raise EConvertError.
        for (TCollectionItem *item : other->m_items) Add()->Assign(item);
        return;
    }
    TPersistent::Assign(source);
}

// ---------------------------------------------------------------------------

namespace {
// One registered class: its meta-object, the function that creates it and its category.
struct Entry {
    const QMetaObject *meta;
    ClassRegistry::Factory factory;
    QString category;
};
struct Registry {
    // Keyed by the lowercased class name, so lookups ignore letter case.
    QHash<QString, Entry> byName;
    // Classes in the order they were first registered.
    QList<const QMetaObject *> order;
};
Registry &registry()
{
    static Registry r;
    return r;
}

const Entry *findEntry(const QString &name, const QMetaObject *base)
{
    auto it = registry().byName.constFind(name.toLower());
    if (it == registry().byName.constEnd()) return nullptr;
    // A class that does not inherit base counts as not found.
    if (base && !it->meta->inherits(base)) return nullptr;
    return &*it;
}
} // namespace

namespace ClassRegistry {
void registerClass(const QMetaObject *meta, Factory factory, const QString &category)
{
    const QString key = QString::fromLatin1(meta->className()).toLower();
    QString kept = category;
    auto it = registry().byName.find(key);
    if (it == registry().byName.end()) {
        registry().order << meta;
    } else {
        // Registering a name again replaces the class where it stood in the order. An empty
        // category keeps the one registered before.
        registry().order.replace(registry().order.indexOf(it->meta), meta);
        if (kept.isEmpty()) kept = it->category;
    }
    registry().byName.insert(key, Entry{meta, std::move(factory), kept});
}

QString categoryOf(const QString &name)
{
    const Entry *e = findEntry(name, nullptr);
    return e ? e->category : QString();
}

const QMetaObject *findClass(const QString &name, const QMetaObject *base)
{
    const Entry *e = findEntry(name, base);
    return e ? e->meta : nullptr;
}

TPersistent *create(const QString &name, TComponent *owner, const QMetaObject *base)
{
    const Entry *e = findEntry(name, base);
    // Raised both for an unknown name and for a class outside base.
    if (!e) throw EClassNotFound(QStringLiteral("Class %1 not found").arg(name));
    return e->factory(owner);
}

QList<const QMetaObject *> registeredClasses() { return registry().order; }
} // namespace ClassRegistry

QString decodeTextFile(const QByteArray &bytes)
{
    // A UTF-8 byte order mark is dropped and the rest is read as UTF-8.
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    // FF FE marks little-endian UTF-16 and FE FF big-endian; the two mark bytes are skipped.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                              : QStringConverter::Utf16BE);
        return decoder.decode(bytes.mid(2));
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    // Not UTF-8: the Windows code page such files were written in.
    text.resize(bytes.size());
    decodeWindows1252(bytes, reinterpret_cast<char16_t *>(text.data()));
    return text;
}
