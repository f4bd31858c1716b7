#include "Persistent.h"

#include <QHash>

TPersistent::TPersistent(QObject *parent) : QObject(parent) {}
TPersistent::~TPersistent() = default;

void TPersistent::Assign(TPersistent *source)
{
    if (source) {
        source->AssignTo(this);
        return;
    }
    throw EConvertError(QStringLiteral("Cannot assign a nil to a %1").arg(ClassName()));
}

void TPersistent::AssignTo(TPersistent *dest)
{
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2")
                            .arg(ClassName(), dest ? dest->ClassName() : QStringLiteral("nil")));
}

// ---------------------------------------------------------------------------

TComponent::TComponent(TComponent *owner) : TPersistent(owner) {}
TComponent::~TComponent() = default;

TComponent *TComponent::Owner() const { return qobject_cast<TComponent *>(parent()); }

QList<TComponent *> TComponent::Components() const
{
    QList<TComponent *> list;
    for (QObject *child : children())
        if (auto *c = qobject_cast<TComponent *>(child)) list << c;
    return list;
}

void TComponent::Loaded() {}

// ---------------------------------------------------------------------------

TStringList::TStringList(QObject *parent) : TPersistent(parent) {}

TStringList::~TStringList() { Clear(); }

static void checkIndex(int index, int count)
{
    if (index < 0 || index >= count)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

const QString &TStringList::Strings(int index) const
{
    checkIndex(index, Count());
    return m_lines.at(index);
}

void TStringList::SetStrings(int index, const QString &s)
{
    checkIndex(index, Count());
    m_lines[index] = s;
}

QObject *TStringList::Objects(int index) const
{
    checkIndex(index, Count());
    return m_objects.at(index).data();
}

void TStringList::SetObjects(int index, QObject *object)
{
    checkIndex(index, Count());
    if (m_objects.at(index) != object) freeObject(index);
    m_objects[index] = object;
}

int TStringList::AddObject(const QString &s, QObject *object)
{
    m_lines.append(s);
    m_objects.append(object);
    return Count() - 1;
}

void TStringList::Insert(int index, const QString &s)
{
    if (index < 0 || index > Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    m_lines.insert(index, s);
    m_objects.insert(index, nullptr);
}

void TStringList::Delete(int index)
{
    checkIndex(index, Count());
    freeObject(index);
    m_lines.removeAt(index);
    m_objects.removeAt(index);
}

void TStringList::Clear()
{
    for (int i = Count() - 1; i >= 0; --i) freeObject(i);
    m_lines.clear();
    m_objects.clear();
}

int TStringList::IndexOf(const QString &s) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_lines.at(i).compare(s, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void TStringList::SetLines(const QStringList &lines)
{
    Clear();
    m_lines = lines;
    m_objects = QList<QPointer<QObject>>(lines.size());
}

QString TStringList::Text() const
{
    QString t;
    for (const QString &l : m_lines) {
        t += l;
        t += QLatin1String("\r\n");
    }
    return t;
}

void TStringList::SetText(const QString &text)
{
    QStringList lines;
    const int n = int(text.size());
    int start = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << text.mid(start, i - start);
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
            start = i + 1;
        }
    }
    if (start < n) lines << text.mid(start);
    SetLines(lines);
}

void TStringList::Assign(TPersistent *source)
{
    if (auto *other = qobject_cast<TStringList *>(source)) {
        if (other == this) return;
        SetLines(other->m_lines);
        if (!m_ownsObjects)
            for (int i = 0; i < Count(); ++i) m_objects[i] = other->m_objects.at(i);
        return;
    }
    TPersistent::Assign(source);
}

void TStringList::freeObject(int index)
{
    if (m_ownsObjects && m_objects.at(index)) {
        delete m_objects.at(index).data();
        m_objects[index] = nullptr;
    }
}

// ---------------------------------------------------------------------------

TCollectionItem::TCollectionItem(TCollection *collection) : TPersistent(collection)
{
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
    while (!m_items.isEmpty()) delete m_items.takeLast();
}

void TCollection::Assign(TPersistent *source)
{
    if (auto *other = qobject_cast<TCollection *>(source)) {
        if (other == this) return;
        Clear();
        for (TCollectionItem *item : other->m_items) Add()->Assign(item);
        return;
    }
    TPersistent::Assign(source);
}

// ---------------------------------------------------------------------------

namespace {
struct Entry {
    const QMetaObject *meta;
    ClassRegistry::Factory factory;
};
QHash<QString, Entry> &registry()
{
    static QHash<QString, Entry> r;
    return r;
}
} // namespace

namespace ClassRegistry {
void registerClass(const QMetaObject *meta, Factory factory)
{
    registry().insert(QString::fromLatin1(meta->className()).toLower(), Entry{meta, std::move(factory)});
}

const QMetaObject *findClass(const QString &name)
{
    auto it = registry().constFind(name.toLower());
    return it == registry().constEnd() ? nullptr : it->meta;
}

TPersistent *create(const QString &name, TComponent *owner)
{
    auto it = registry().constFind(name.toLower());
    if (it == registry().constEnd())
        throw EClassNotFound(QStringLiteral("Class %1 not found").arg(name));
    return it->factory(owner);
}
} // namespace ClassRegistry
