#include "TextFormReader.h"

#include <QPointer>

#include "Persistent.h"
#include "PublishedProperties.h"
#include "TextFile.h"
#include "TextFormParser.h"
#include "TextFormValues.h"

TReader::TReader() = default;
TReader::~TReader() = default;

bool TReader::Error(const QString &) { return false; }

namespace {

[[noreturn]] void invalidValue() { throw EReadError(QStringLiteral("Invalid property value")); }

[[noreturn]] void noSuchProperty(const QString &name)
{
    throw EReadError(QStringLiteral("Property %1 does not exist").arg(name));
}

// The object that holds the last part of path, and that part's name.
QObject *resolvePath(QObject *target, const QString &path, QString *last)
{
    const QStringList parts = path.split(QLatin1Char('.'));
    QObject *o = target;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QMetaProperty p = Published::find(o->metaObject(), parts.at(i));
        if (!p.isValid()) noSuchProperty(parts.at(i));
        QObject *next = Published::kindOf(p) == Published::Kind::Object ? Published::readObject(o, p) : nullptr;
        if (!qobject_cast<TPersistent *>(next)) throw EReadError(QStringLiteral("Invalid property path"));
        o = next;
    }
    *last = parts.last();
    return o;
}

void applyProperty(QObject *target, const QString &path, const TextValue &v)
{
    QString name;
    QObject *o = resolvePath(target, path, &name);
    const QMetaProperty p = Published::find(o->metaObject(), name);
    if (!p.isValid()) {
        auto *list = qobject_cast<TStringList *>(o);
        if (!list || name.compare(QLatin1StringView("Strings"), Qt::CaseInsensitive) != 0)
            noSuchProperty(name);
        if (v.kind != TextValue::List || !v.onlyStrings) invalidValue();
        list->SetLinesCompact(v.strings);
        return;
    }
    if (!p.isWritable()) invalidValue();
    switch (Published::kindOf(p)) {
    case Published::Kind::String:
        if (v.kind != TextValue::String || !p.write(o, v.text)) invalidValue();
        return;
    case Published::Kind::Boolean:
    case Published::Kind::Integer:
    case Published::Kind::Character:
    case Published::Kind::Enumeration:
    case Published::Kind::Set: {
        const std::optional<qint64> ordinal = TextFormValues::ordinalFromValue(p, v);
        if (!ordinal || !Published::writeOrdinal(o, p, *ordinal)) invalidValue();
        return;
    }
    default: invalidValue();
    }
}

TCollection *resolveCollection(QObject *target, const QString &path)
{
    QString name;
    QObject *o = resolvePath(target, path, &name);
    const QMetaProperty p = Published::find(o->metaObject(), name);
    if (!p.isValid()) noSuchProperty(name);
    auto *c = Published::kindOf(p) == Published::Kind::Object
                  ? qobject_cast<TCollection *>(Published::readObject(o, p))
                  : nullptr;
    if (!c) invalidValue();
    return c;
}

} // namespace

class TextFormApplier final : public TextFormSink {
public:
    TextFormApplier(TReader &reader, TComponent *root) : m_reader(reader), m_root(root) {}

    QList<QPointer<TComponent>> created;

    void beginObject(const QString &name, const QString &className, int) override
    {
        if (m_frames.isEmpty()) {
            m_frames.push_back({m_root.data(), nullptr});
            return;
        }
        auto *parent = qobject_cast<TComponent *>(m_frames.last().target.data());
        TComponent *child = nullptr;
        if (parent && m_root) {
            guarded([&] {
                const QMetaObject *meta = ClassRegistry::findClass(className, &TComponent::staticMetaObject);
                if (!meta || !meta->inherits(m_root->ChildClass()) || !meta->inherits(parent->ChildClass()))
                    throw EClassNotFound(QStringLiteral("Class %1 not found").arg(className));
                child = qobject_cast<TComponent *>(ClassRegistry::create(className, m_root));
                if (!child) throw EClassNotFound(QStringLiteral("Class %1 not found").arg(className));
                child->SetLoading(true);
                created << child;
                if (!name.isEmpty()) child->SetName(name);
            });
        }
        m_frames.push_back({child, nullptr});
    }

    void endObject() override { m_frames.pop_back(); }

    void property(const QString &path, TextValue &&value) override
    {
        QObject *target = m_frames.last().target;
        if (target) guarded([&] { applyProperty(target, path, value); });
    }

    void beginCollection(const QString &path, int) override
    {
        QObject *target = m_frames.last().target;
        TCollection *c = nullptr;
        if (target) guarded([&] { c = resolveCollection(target, path); });
        m_frames.push_back({nullptr, c});
    }

    void beginItem() override
    {
        Frame &frame = m_frames.last();
        TCollectionItem *item = nullptr;
        if (TCollection *c = frame.collection) {
            guarded([&] {
                // An empty "<>" never gets here and so leaves the collection as it was.
                if (!frame.cleared) c->Clear();
                frame.cleared = true;
                item = c->Add();
            });
        }
        m_frames.push_back({item, nullptr});
    }

    void endItem() override { m_frames.pop_back(); }
    void endCollection() override { m_frames.pop_back(); }

private:
    struct Frame {
        QPointer<QObject> target;        // the object properties go to; null: skipped
        QPointer<TCollection> collection; // in a collection value; null: skipped
        bool cleared = false;
    };

    template <class F>
    void guarded(F body)
    {
        try {
            body();
        } catch (const EAbort &) {
            throw;
        } catch (const Exception &e) {
            if (!m_reader.Error(e.message())) throw;
        } catch (const std::exception &e) {
            if (!m_reader.Error(QString::fromUtf8(e.what()))) throw;
        }
    }

    TReader &m_reader;
    QPointer<TComponent> m_root;
    QList<Frame> m_frames;
};

void TReader::ReadRootComponent(TComponent *root, QStringView text)
{
    read(root, [text](TextFormSink *sink) { parseTextForm(text, sink); });
}

void TReader::ReadRootComponentFromBytes(TComponent *root, const QByteArray &bytes)
{
    if (isUtf8TextFile(bytes)) read(root, [&bytes](TextFormSink *sink) { parseTextFormUtf8(bytes, sink); });
    else ReadRootComponent(root, decodeTextFile(bytes));
}

template <class Parse>
void TReader::read(TComponent *root, Parse parse)
{
    parse(nullptr);
    TextFormApplier applier(*this, root);
    root->SetLoading(true);
    try {
        parse(&applier);
    } catch (...) {
        // Half-read children are not left behind.
        for (qsizetype i = applier.created.size() - 1; i >= 0; --i) delete applier.created.at(i).data();
        root->SetLoading(false);
        throw;
    }
    QList<QPointer<TComponent>> read{root};
    read += applier.created;
    for (const QPointer<TComponent> &c : read)
        if (c) c->SetLoading(false);
    for (const QPointer<TComponent> &c : read)
        if (c) c->Loaded();
}
