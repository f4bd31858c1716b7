#pragma once
// The object layer: what the program's settings objects are built on.
//
//  - TPersistent: a QObject whose Q_PROPERTYs are its published settings, in
//    declaration order with the ancestors' first. Side metadata that Qt lacks
//    is declared with Q_CLASSINFO in the class body:
//        Q_CLASSINFO("default:SaveHistory", "True")   declared default value
//        Q_CLASSINFO("storedIf:Password", "isPasswordStored")
//                                   an invokable bool() method deciding, per
//                                   object, whether the property is written
//    and STORED false marks a property that is never written.
//  - TComponent: an owned, named persistent. The owner is the QObject parent
//    and frees what it owns; Components() lists them in creation order.
//    GetChildren() names the child objects a stream writes after the
//    properties; ChildClass() limits what a stream may create as a child.
//  - TStringList: a persistent list of lines (written as ".Strings"), each line
//    optionally carrying an object.
//  - TCollection / TCollectionItem: an owned list of items of one class.
//  - The class registry: creates objects from the class names files store.
// PublishedProperties.h says how published properties, sets, enumerations,
// nested objects and the side metadata are declared.

#include <QFileDevice>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

#include "AtomicFile.h"
#include "Exceptions.h"

VDX_EXCEPTION_CLASS(EConvertError, Exception)
VDX_EXCEPTION_CLASS(EClassNotFound, Exception)
VDX_EXCEPTION_CLASS(EListError, Exception)

class TComponent;

class TPersistent : public QObject {
    Q_OBJECT
public:
    explicit TPersistent(QObject *parent = nullptr);
    ~TPersistent() override;

    // Copies the settings of source into this object. The default hands the
    // work to source->AssignTo(this), which fails with "Cannot assign a %s to
    // a %s".
    virtual void Assign(TPersistent *source);
    QString ClassName() const { return QString::fromLatin1(metaObject()->className()); }

protected:
    virtual void AssignTo(TPersistent *dest);
};

class TComponent : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_CLASSINFO("default:Tag", "0")
public:
    explicit TComponent(TComponent *owner = nullptr);
    ~TComponent() override;

    TComponent *Owner() const;
    // The components this one owns, in creation order.
    QList<TComponent *> Components() const;
    int ComponentCount() const { return int(Components().size()); }

    QString Name() const { return objectName(); }
    void SetName(const QString &name) { setObjectName(name); }
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

    // True while the object is being read from a stream.
    bool IsLoading() const { return m_loading; }
    void SetLoading(bool loading) { m_loading = loading; }
    // Called once after the whole tree was read from a stream.
    virtual void Loaded();

    // The child objects a stream holds after this object's properties, in
    // order. None by default.
    virtual QList<TComponent *> GetChildren() const;
    // The class every child read from a stream must derive from; a child of
    // any other class is refused as "Class %s not found".
    virtual const QMetaObject *ChildClass() const;

private:
    int m_tag = 0;
    bool m_loading = false;
};

class TStringList : public TPersistent {
    Q_OBJECT
public:
    explicit TStringList(QObject *parent = nullptr);
    ~TStringList() override;

    int Count() const { return m_packedEnds.isEmpty() ? int(m_lines.size()) : int(m_packedEnds.size()); }
    const QString &Strings(int index) const;
    void SetStrings(int index, const QString &s);
    QObject *Objects(int index) const;
    void SetObjects(int index, QObject *object);
    int Add(const QString &s) { return AddObject(s, nullptr); }
    int AddObject(const QString &s, QObject *object);
    void Insert(int index, const QString &s);
    void Delete(int index);
    void Clear();
    // Index of the first line equal to s, ignoring letter case; -1 when none.
    int IndexOf(const QString &s) const;

    // When set, attached objects are deleted with their line and the list.
    bool OwnsObjects() const { return m_ownsObjects; }
    void SetOwnsObjects(bool owns) { m_ownsObjects = owns; }

    const QStringList &Lines() const
    {
        unpack();
        return m_lines;
    }
    void SetLines(const QStringList &lines);
    // The same, the lines kept as UTF-8 until one is first asked for: for
    // lists read from a file that are mostly never looked at (a tab's
    // history can hold megabytes of SQL).
    void SetLinesCompact(const QStringList &lines);
    // One line by value; a compact list stays compact.
    QString Line(int index) const;
    // The lines joined with line breaks (each line ends with "\r\n").
    QString Text() const;
    void SetText(const QString &text);

    // Reads a text file: UTF-8 or UTF-16 when it starts with that signature,
    // else UTF-8 when the bytes are valid UTF-8, else Windows-1252. Raises
    // EFileError when the file cannot be read.
    void LoadFromFile(const QString &path);
    // Writes Text() as UTF-8 through an atomic replace; permissions, when
    // given, are set on the new file. Raises EFileError.
    void SaveToFile(const QString &path, QFileDevice::Permissions permissions = {}) const;

    void Assign(TPersistent *source) override;

private:
    void freeObject(int index);
    void unpack() const
    {
        if (!m_packedEnds.isEmpty()) unpackNow();
    }
    void unpackNow() const;
    // Either the lines as strings, or (a compact list) all of them as one
    // UTF-8 buffer with the end of each; m_packedEnds is empty unless
    // compact. A compact list has no objects.
    mutable QStringList m_lines;
    mutable QList<QPointer<QObject>> m_objects;
    mutable QByteArray m_packed;
    mutable QList<quint32> m_packedEnds;
    bool m_ownsObjects = false;
};

class TCollection;

class TCollectionItem : public TPersistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TCollectionItem(TCollection *collection = nullptr);
    ~TCollectionItem() override;
    TCollection *Collection() const;
    int Index() const;
};

class TCollection : public TPersistent {
    Q_OBJECT
public:
    // itemClass: the class of the items Add creates; it must have an
    // invokable constructor taking (TCollection *).
    TCollection(const QMetaObject *itemClass, QObject *parent = nullptr);
    ~TCollection() override;

    const QMetaObject *ItemClass() const { return m_itemClass; }
    int Count() const { return int(m_items.size()); }
    TCollectionItem *Items(int index) const;
    TCollectionItem *Add();
    void Delete(int index);
    void Clear();
    // Empties this collection and adds a copy of each item of source.
    void Assign(TPersistent *source) override;

private:
    friend class TCollectionItem;
    const QMetaObject *m_itemClass;
    QList<TCollectionItem *> m_items;
};

// A collection whose Items answer the item class directly.
template <class Item>
class TOwnedCollection : public TCollection {
public:
    explicit TOwnedCollection(QObject *parent = nullptr) : TCollection(&Item::staticMetaObject, parent) {}
    Item *Items(int index) const { return static_cast<Item *>(TCollection::Items(index)); }
    Item *Add() { return static_cast<Item *>(TCollection::Add()); }
};

// The class registry. Names are looked up without regard to letter case.
// Where a caller passes base, only classes deriving from base count: a name
// registered for another kind of object is "not found" there (a tab class is
// never taken for a connection class).
namespace ClassRegistry {
using Factory = std::function<TPersistent *(TComponent *owner)>;
// Registering a name again replaces the earlier entry. category: an optional
// kind (such as "connection") that lets a caller accept only classes
// registered for that purpose; registering again without a category keeps the
// category the class already has.
void registerClass(const QMetaObject *meta, Factory factory, const QString &category = QString());
// The category the class was registered with; empty when none or unknown.
QString categoryOf(const QString &name);
// The registered class of that name, or nullptr.
const QMetaObject *findClass(const QString &name, const QMetaObject *base = nullptr);
// Creates an object of the registered class; fails with EClassNotFound
// "Class %s not found".
TPersistent *create(const QString &name, TComponent *owner = nullptr,
                    const QMetaObject *base = nullptr);
// Every registered class, in order of first registration.
QList<const QMetaObject *> registeredClasses();
} // namespace ClassRegistry

// Decodes a text file's bytes as LoadFromFile does.
QString decodeTextFile(const QByteArray &bytes);

// Registers T, created as new T(owner).
template <class T>
void RegisterClass()
{
    ClassRegistry::registerClass(&T::staticMetaObject,
                                 [](TComponent *owner) -> TPersistent * { return new T(owner); });
}
