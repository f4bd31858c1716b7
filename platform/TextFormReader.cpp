/*
 * Reads text into a component tree in two passes. TReader::read first parses with no sink,
 * checking the whole text. It then parses again with a TextFormApplier sink, which resolves
 * property paths, writes published properties, creates child components and fills collections. The
 * applier keeps a stack of frames, one for each open object, collection and item. A frame with a
 * null target marks a subtree that is skipped after a handled error. For files, the sources turn
 * TextFilePieces into char8_t or char16_t pieces, and the UTF-8 check in the first pass decides
 * how both passes decode the file.
 */
#include "TextFormReader.h"

#include <QPointer>
#include <QStringDecoder>
#include <cstring>
#include <vector>

#include "Persistent.h"
#include "PublishedProperties.h"
#include "TextFile.h"
#include "TextFormParser.h"
#include "TextFormValues.h"

TReader::TReader() = default;
TReader::~TReader() = default;

// Answering false makes every applying error raise.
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
    // "Font.Name" walks the object held by Font and answers it with last set to "Name". A path of
    // one part answers target itself.
    const QStringList parts = path.split(QLatin1Char('.'));
    QObject *o = target;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QMetaProperty p = Published::find(o->metaObject(), parts.at(i));
        if (!p.isValid()) noSuchProperty(parts.at(i));
        QObject *next = Published::kindOf(p) == Published::Kind::Object ? Published::readObject(o, p) : nullptr;
        // Each step must be an object property whose current value is a TPersistent. A null value
        // also fails here.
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
    // Only one unpublished name is accepted: "Strings" on a TStringList, matched in any letter
    // case.
    if (!p.isValid()) {
        auto *list = qobject_cast<TStringList *>(o);
        if (!list || name.compare(QLatin1StringView("Strings"), Qt::CaseInsensitive) != 0)
            noSuchProperty(name);
        // Only a list holding nothing but strings is accepted here. "()" passes and gives an empty
        // list of lines.
        if (v.kind != TextValue::List || !v.onlyStrings) invalidValue();
        list->SetLinesCompact(v.strings);
        return;
    }
    // A read-only property is reported as an invalid value, not as a missing one.
    if (!p.isWritable()) invalidValue();
    switch (Published::kindOf(p)) {
    case Published::Kind::String:
        // A string property takes only a string value, and a failed write counts as invalid too.
        if (v.kind != TextValue::String || !p.write(o, v.text)) invalidValue();
        return;
    case Published::Kind::Boolean:
    case Published::Kind::Integer:
    case Published::Kind::Character:
    case Published::Kind::Enumeration:
    case Published::Kind::Set: {
        // Booleans, integers, characters, enumerations and sets all go through one ordinal, for
        // example 1 for True.
        const std::optional<qint64> ordinal = TextFormValues::ordinalFromValue(p, v);
        if (!ordinal || !Published::writeOrdinal(o, p, *ordinal)) invalidValue();
        return;
    }
    // Any other kind, object-valued properties among them, cannot be set from a plain value.
    default: invalidValue();
    }
}

TCollection *resolveCollection(QObject *target, const QString &path)
{
    QString name;
    QObject *o = resolvePath(target, path, &name);
    const QMetaProperty p = Published::find(o->metaObject(), name);
    if (!p.isValid()) noSuchProperty(name);
    // The path must end at an object property whose value is a TCollection. Anything else is an
    // invalid value.
    auto *c = Published::kindOf(p) == Published::Kind::Object
                  ? qobject_cast<TCollection *>(Published::readObject(o, p))
                  : nullptr;
    if (!c) invalidValue();
    return c;
}

} // namespace

// The sink of the applying pass. Its frame stack mirrors the parser's nesting: each begin call
// pushes exactly one frame and each end call pops one, even when the body was skipped.
class TextFormApplier final : public TextFormSink {
public:
    TextFormApplier(TReader &reader, TComponent *root) : m_reader(reader), m_root(root) {}

    // Holds the children in creation order. QPointer makes any child that was already deleted read
    // as null.
    QList<QPointer<TComponent>> created;

    void beginObject(const QString &name, const QString &className, int) override
    {
        // The first object is the root itself. Its class name is ignored and no component is
        // created for it.
        if (m_frames.isEmpty()) {
            m_frames.push_back({m_root.data(), nullptr});
            return;
        }
        auto *parent = qobject_cast<TComponent *>(m_frames.last().target.data());
        TComponent *child = nullptr;
        // A skipped parent, or a root that is gone, leaves child null. The whole nested object is
        // then skipped.
        if (parent && m_root) {
            guarded([&] {
                const QMetaObject *meta = ClassRegistry::findClass(className, &TComponent::staticMetaObject);
                // The class must be registered and must fit the ChildClass of both the root and
                // the parent.
                if (!meta || !meta->inherits(m_root->ChildClass()) || !meta->inherits(parent->ChildClass()))
                    throw EClassNotFound(QStringLiteral("Class %1 not found").arg(className));
                // m_root is passed to the registry, and the cast rejects a class that does not
                // create a TComponent.
                child = qobject_cast<TComponent *>(ClassRegistry::create(className, m_root));
                if (!child) throw EClassNotFound(QStringLiteral("Class %1 not found").arg(className));
                // The child is put into loading state before its name is set. It joins created at
                // once, so an error after this point still gets it deleted when the read is
                // undone.
                child->SetLoading(true);
                created << child;
                if (!name.isEmpty()) child->SetName(name);
            });
        }
        // A frame is pushed even when the child is null, so that endObject pops the right one.
        m_frames.push_back({child, nullptr});
    }

    void endObject() override { m_frames.pop_back(); }

    void property(const QString &path, TextValue &&value) override
    {
        // A null target means this object or item is being skipped, so its properties are ignored
        // without any error.
        QObject *target = m_frames.last().target;
        if (target) guarded([&] { applyProperty(target, path, value); });
    }

    void beginCollection(const QString &path, int) override
    {
        QObject *target = m_frames.last().target;
        TCollection *c = nullptr;
        if (target) guarded([&] { c = resolveCollection(target, path); });
        // A collection frame carries no target, so no property can land on it. A null collection
        // makes every item below it skipped.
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
        // The item becomes the target of the properties that follow, up to its "end".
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
            // When Error answers true, only the body is abandoned, and parsing goes on with the
            // next event.
            if (!m_reader.Error(e.message())) throw;
        } catch (const std::exception &e) {
            if (!m_reader.Error(QString::fromUtf8(e.what()))) throw;
        }
    }

    TReader &m_reader;
    // Guarded so that a root deleted during reading reads as null.
    QPointer<TComponent> m_root;
    QList<Frame> m_frames;
};

namespace {

// Raised by a checking UTF-8 source at the first byte that is not UTF-8.
struct NotUtf8 {};

// The bytes of a UTF-8 file as they stand. A piece never ends inside a
// character: the bytes of one cut at the end are held for the next piece.
// With check set, bytes that are not UTF-8 raise NotUtf8.
class Utf8FileSource final : public TextFormSource<char8_t> {
public:
    Utf8FileSource(TextFilePieces &file, bool check) : m_file(file), m_check(check) {}
    qsizetype sizeHint() const override { return m_file.size(); }

    // out must have room for max bytes. The bytes held back from the last call, at most three, go
    // in front of the new ones.
    qsizetype read(char8_t *out, qsizetype max) override
    {
        char *bytes = reinterpret_cast<char *>(out);
        for (;;) {
            qsizetype n = m_held.size();
            std::memcpy(bytes, m_held.constData(), size_t(n));
            m_held.clear();
            const qsizetype got = m_file.read(bytes + n, max - n);
            n += got;
            // At end of file the held bytes are a cut character. The checking pass treats them as
            // not UTF-8. Otherwise they are returned, and once none are left the answer is 0,
            // which ends the text.
            if (got == 0) {
                // A character cut by the end of the file.
                if (n > 0 && m_check) throw NotUtf8{};
                return n;
            }
            const qsizetype whole = wholeCharacters(bytes, n);
            m_held = QByteArray(bytes + whole, n - whole);
            // Only whole characters are checked. The cut tail is checked on the next call, joined
            // to its continuation bytes.
            if (m_check && !isUtf8TextFile(QByteArrayView(bytes, whole))) throw NotUtf8{};
            // A read that gave only part of one character returns nothing, so the loop reads on.
            if (whole > 0) return whole;
        }
    }

private:
    // Where the last character of bytes starts when it is not whole; n when
    // it is.
    static qsizetype wholeCharacters(const char *bytes, qsizetype n)
    {
        // Steps back over at most three continuation bytes. For a tail E2 82, lead stops at n-1
        // and the lead byte E2 asks for 3 bytes, but only 2 are present, so the answer is n-2 and
        // those two bytes are held.
        qsizetype lead = n;
        while (lead > 0 && n - lead < 3 && (uchar(bytes[lead - 1]) & 0xC0) == 0x80) --lead;
        // Continuation bytes with no lead byte are left in place for the check to judge.
        if (lead == 0) return n;
        const uchar b = uchar(bytes[lead - 1]);
        // A byte below C0 is either ASCII or a fourth continuation byte, and in both cases nothing
        // is held.
        if (b < 0xC0) return n;
        const qsizetype length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        return n - (lead - 1) < length ? lead - 1 : n;
    }

    TextFilePieces &m_file;
    bool m_check;
    QByteArray m_held;
};

class Windows1252FileSource final : public TextFormSource<char16_t> {
public:
    explicit Windows1252FileSource(TextFilePieces &file) : m_file(file) {}
    qsizetype sizeHint() const override { return m_file.size(); }

    qsizetype read(char16_t *out, qsizetype max) override
    {
        if (qsizetype(m_bytes.size()) < max) m_bytes.resize(max);
        const qsizetype got = m_file.read(m_bytes.data(), max);
        // Each byte decodes to exactly one unit, so the byte count is also the unit count.
        decodeWindows1252(QByteArrayView(m_bytes.data(), got), out);
        return got;
    }

private:
    TextFilePieces &m_file;
    std::vector<char> m_bytes;
};

// UTF-16 after its signature; a unit cut by the end of a piece is held by
// the decoder.
class Utf16FileSource final : public TextFormSource<char16_t> {
public:
    Utf16FileSource(TextFilePieces &file, QStringConverter::Encoding encoding)
        : m_file(file), m_decoder(encoding)
    {
    }

    qsizetype sizeHint() const override { return m_file.size() / 2; }

    qsizetype read(char16_t *out, qsizetype max) override
    {
        // The first read skips the two-byte signature. A file shorter than that is treated as
        // empty text.
        if (!m_started) {
            char signature[2];
            if (m_file.read(signature, 2) < 2) return 0;
            m_started = true;
        }
        // The decoder may hold one byte from the piece before.
        const qsizetype room = 2 * (max - 1);
        if (qsizetype(m_bytes.size()) < room) m_bytes.resize(room);
        for (;;) {
            const qsizetype got = m_file.read(m_bytes.data(), room);
            if (got == 0) return 0;
            QChar *end = m_decoder.appendToBuffer(reinterpret_cast<QChar *>(out), QByteArrayView(m_bytes.data(), got));
            // A read that completes no unit, such as a single byte, returns nothing, so the loop
            // reads again.
            if (const qsizetype n = end - reinterpret_cast<QChar *>(out)) return n;
        }
    }

private:
    TextFilePieces &m_file;
    QStringDecoder m_decoder;
    std::vector<char> m_bytes;
    bool m_started = false;
};

} // namespace

void TReader::ReadRootComponent(TComponent *root, QStringView text)
{
    // The same text is parsed twice, first to check it and then to apply it.
    read(root, [text](TextFormSink *sink) { parseTextForm(text, sink); });
}

void TReader::ReadRootComponentFromFile(TComponent *root, const QString &path,
                                        const std::function<void(QByteArrayView)> &seen)
{
    // The file is opened once, and both passes read through this same handle.
    TextFilePieces file(path);
    using Encoding = TextFilePieces::Encoding;
    Encoding encoding = file.encoding();
    // Whether the file is UTF-8 is known once the checking pass has read it
    // all; a byte that is not sends that pass back to the start to read it
    // as Windows-1252, and the pass that applies reads it the same way.
    bool windows1252 = false;
    read(root, [&](TextFormSink *sink) {
        // Each pass starts at the beginning of the file. Only the applying pass reports its bytes
        // to seen.
        file.rewind();
        file.setSeen(sink ? seen : nullptr);
        switch (encoding) {
        case Encoding::Utf16LE:
        case Encoding::Utf16BE: {
            Utf16FileSource source(file, encoding == Encoding::Utf16LE ? QStringConverter::Utf16LE
                                                                       : QStringConverter::Utf16BE);
            parseTextForm(source, sink);
            return;
        }
        case Encoding::Utf8Signature:
        case Encoding::Utf8OrWindows1252:
            if (!windows1252) {
                // Only the checking pass of a file without a signature checks the bytes. A file
                // with a signature is read as UTF-8 without a check.
                const bool check = !sink && encoding == Encoding::Utf8OrWindows1252;
                try {
                    Utf8FileSource source(file, check);
                    parseTextForm(source, sink);
                    return;
                } catch (const NotUtf8 &) {
                    windows1252 = true;
                    file.rewind();
                }
            }
            Windows1252FileSource source(file);
            parseTextForm(source, sink);
            return;
        }
    });
}

template <class Parse>
void TReader::read(TComponent *root, Parse parse)
{
    // The checking pass raises before anything is touched.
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
    // The root comes first and then the children in creation order. Every component leaves loading
    // state before any of them is told Loaded.
    QList<QPointer<TComponent>> read{root};
    read += applier.created;
    for (const QPointer<TComponent> &c : read)
        if (c) c->SetLoading(false);
    for (const QPointer<TComponent> &c : read)
        if (c) c->Loaded();
}
