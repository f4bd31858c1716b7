#include "ConnectionFileTrust.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <optional>

#include "clientlib/LibSodium.h"

#include "IniFile.h"
#include "StringCoding.h"
#include "VandrelDatabaseConnection.h"
#include "qvDfmUtils.h"
#include "VandrelDbExplorerClasses.h"

namespace {

// Name the derived keys' purposes (exactly 8 characters each): the digest of
// a file that is the user's own as a whole, and that of one held back in part.
constexpr char kContext[] = "vdxcfile";
constexpr char kHeldBackContext[] = "vdxcheld";
constexpr size_t kDigestBytes = 32;

const unsigned char *bytes(const QByteArray &a) { return reinterpret_cast<const unsigned char *>(a.constData()); }

QByteArray fileNameOf(const QString &path) { return QFileInfo(path).fileName().toUtf8(); }

QString entryKey(const QString &path)
{
    const QByteArray name = fileNameOf(path);
    QByteArray hash(16, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char *>(hash.data()), size_t(hash.size()), bytes(name),
                       quint64(name.size()), nullptr, 0);
    return QString::fromLatin1(hash.toHex());
}

// Each text goes in with its length, so that no name, state and content can
// pass for others.
void addWithLength(crypto_generichash_state *state, const QByteArray &text)
{
    const quint64 length = qToLittleEndian(quint64(text.size()));
    crypto_generichash_update(state, reinterpret_cast<const unsigned char *>(&length), sizeof length);
    crypto_generichash_update(state, bytes(text), quint64(text.size()));
}

// The name goes first; a file held back in part has its state next.
void beginDigest(crypto_generichash_state *state, const QByteArray &key, const QString &path,
                 const QByteArray *heldBackState = nullptr)
{
    crypto_generichash_init(state, bytes(key), size_t(key.size()), kDigestBytes);
    addWithLength(state, fileNameOf(path));
    if (heldBackState) addWithLength(state, *heldBackState);
}

QByteArray endDigest(crypto_generichash_state *state)
{
    QByteArray out(kDigestBytes, Qt::Uninitialized);
    crypto_generichash_final(state, reinterpret_cast<unsigned char *>(out.data()), kDigestBytes);
    return out;
}

QByteArray digest(const QByteArray &key, const QString &path, const QByteArray &content,
                  const QByteArray *heldBackState = nullptr)
{
    crypto_generichash_state state;
    beginDigest(&state, key, path, heldBackState);
    crypto_generichash_update(&state, bytes(content), quint64(content.size()));
    return endDigest(&state);
}

// "settings=1;held=0,2"
QByteArray stateText(const TConnectionFileTrust &trust)
{
    QByteArray text = "settings=" + QByteArray(trust.Settings ? "1" : "0") + ";held=";
    for (qsizetype i = 0; i < trust.HeldBackTabs.size(); ++i) {
        if (i > 0) text += ',';
        text += QByteArray::number(trust.HeldBackTabs[i]);
    }
    return text;
}

// The state a stored text gives, or nothing when it is not one stateText wrote.
std::optional<TConnectionFileTrust> parseState(const QByteArray &text)
{
    static const QByteArray settingsOn = "settings=1;held=", settingsOff = "settings=0;held=";
    TConnectionFileTrust trust;
    trust.AllTabsHeldBack = false;
    if (text.startsWith(settingsOn)) trust.Settings = true;
    else if (!text.startsWith(settingsOff)) return std::nullopt;
    const QByteArray list = text.mid(settingsOn.size());
    if (list.isEmpty()) return trust;
    for (const QByteArray &item : list.split(',')) {
        bool ok = false;
        const int index = item.toInt(&ok);
        if (!ok || index < 0 || QByteArray::number(index) != item) return std::nullopt;
        trust.HeldBackTabs << index;
    }
    return trust;
}

QString readEntry(const IniFile &ini, const QString &section, const QString &key)
{
    return ini.readString(section, key, QString());
}

// Writes value under the file's key of section and clears the other
// section's entry; a value that is empty clears both. An entry already empty
// is not written again, so saving a file that is nobody's own leaves the
// settings file alone.
void storeRecord(const QString &path, const QString &section, const QString &value)
{
    IniFile ini(SettingsFilePath());
    const QString key = entryKey(path);
    for (const QString &s : {ConnectionFileDigestsSection, ConnectionFileHeldBackSection}) {
        const QString wanted = s == section ? value : QString();
        if (readEntry(ini, s, key) != wanted) ini.writeString(s, key, wanted);
    }
}

} // namespace

TConnectionFileTrust ConnectionFileTrustOf(TVandrelExplorerFile *File)
{
    TConnectionFileTrust trust;
    trust.Settings = File->Connection() && File->Connection()->SettingsTrusted();
    trust.AllTabsHeldBack = false;
    const QList<TComponent *> tabs = File->GetChildren();
    for (qsizetype i = 0; i < tabs.size(); ++i)
        if (static_cast<TVandrelDbExplorerTab *>(tabs[i])->HeldBack()) trust.HeldBackTabs << int(i);
    // A file whose every part is held back is nobody's own: no record.
    if (!trust.Settings && trust.HeldBackTabs.size() == tabs.size()) {
        trust.AllTabsHeldBack = true;
        trust.HeldBackTabs.clear();
    }
    return trust;
}

void RecordConnectionFileDigest(const QString &Path, const QByteArray &Bytes)
{
    storeRecord(Path, ConnectionFileDigestsSection,
                QString::fromLatin1(digest(DerivedCodingKey(kContext, true), Path, Bytes).toHex()));
}

struct ConnectionFileDigestRecorder::State {
    TConnectionFileTrust trust;
    QByteArray heldBackState;
    crypto_generichash_state hash;
};

ConnectionFileDigestRecorder::ConnectionFileDigestRecorder(const QString &Path, const TConnectionFileTrust &Trust)
    : m_path(Path), m_state(std::make_unique<State>())
{
    m_state->trust = Trust;
    if (Trust.Nothing()) return;
    if (Trust.Whole()) {
        beginDigest(&m_state->hash, DerivedCodingKey(kContext, true), Path);
    } else {
        m_state->heldBackState = stateText(Trust);
        beginDigest(&m_state->hash, DerivedCodingKey(kHeldBackContext, true), Path, &m_state->heldBackState);
    }
}

ConnectionFileDigestRecorder::~ConnectionFileDigestRecorder() = default;

void ConnectionFileDigestRecorder::Add(QByteArrayView Piece)
{
    if (m_state->trust.Nothing()) return;
    crypto_generichash_update(&m_state->hash, reinterpret_cast<const unsigned char *>(Piece.data()),
                              quint64(Piece.size()));
}

void ConnectionFileDigestRecorder::Record()
{
    const TConnectionFileTrust &trust = m_state->trust;
    if (trust.Nothing()) {
        // Whatever was recorded for an earlier content goes: nothing of this
        // one is the user's own.
        try {
            storeRecord(m_path, QString(), QString());
        } catch (const std::exception &) {
            // An entry that cannot be cleared cannot match these bytes either.
        }
        return;
    }
    const QString hex = QString::fromLatin1(endDigest(&m_state->hash).toHex());
    if (trust.Whole())
        storeRecord(m_path, ConnectionFileDigestsSection, hex);
    else
        storeRecord(m_path, ConnectionFileHeldBackSection,
                    hex + QLatin1Char(' ') + QString::fromLatin1(m_state->heldBackState));
}

namespace {

// What the settings file records of a file, checked against its content as
// it is handed over in pieces (a file is read in pieces, never held whole).
// The records are read first; the content then goes into a digest for each
// record there is. Never raises: no key, no record or an unreadable
// settings file give nothing.
class TrustCheck {
public:
    explicit TrustCheck(const QString &path)
    {
        try {
            const IniFile ini(SettingsFilePath());
            const QString key = entryKey(path);
            const QByteArray whole = QByteArray::fromHex(readEntry(ini, ConnectionFileDigestsSection, key).toLatin1());
            if (whole.size() == qsizetype(kDigestBytes)) {
                const QByteArray wholeKey = DerivedCodingKey(kContext, false);
                if (!wholeKey.isEmpty()) {
                    m_whole = whole;
                    beginDigest(&m_wholeHash, wholeKey, path);
                }
            }
            const QByteArray entry = readEntry(ini, ConnectionFileHeldBackSection, key).toLatin1();
            const qsizetype blank = entry.indexOf(' ');
            if (blank != qsizetype(2 * kDigestBytes)) return;
            const QByteArray stored = QByteArray::fromHex(entry.left(blank));
            const QByteArray state = entry.mid(blank + 1);
            const std::optional<TConnectionFileTrust> trust = parseState(state);
            if (stored.size() != qsizetype(kDigestBytes) || !trust) return;
            const QByteArray heldKey = DerivedCodingKey(kHeldBackContext, false);
            if (heldKey.isEmpty()) return;
            m_held = stored;
            m_heldTrust = *trust;
            beginDigest(&m_heldHash, heldKey, path, &state);
        } catch (const std::exception &) {
            m_whole.clear();
            m_held.clear();
        }
    }

    void add(QByteArrayView piece)
    {
        const auto *data = reinterpret_cast<const unsigned char *>(piece.data());
        if (!m_whole.isEmpty()) crypto_generichash_update(&m_wholeHash, data, quint64(piece.size()));
        if (!m_held.isEmpty()) crypto_generichash_update(&m_heldHash, data, quint64(piece.size()));
    }

    TConnectionFileTrust result()
    {
        if (!m_whole.isEmpty() && crypto_verify_32(bytes(m_whole), bytes(endDigest(&m_wholeHash))) == 0)
            return TConnectionFileTrust::Own();
        if (!m_held.isEmpty() && crypto_verify_32(bytes(m_held), bytes(endDigest(&m_heldHash))) == 0)
            return m_heldTrust;
        return {};
    }

private:
    // The recorded digests; empty when there is none to check.
    QByteArray m_whole, m_held;
    crypto_generichash_state m_wholeHash, m_heldHash;
    TConnectionFileTrust m_heldTrust;
};

} // namespace

TConnectionFileTrust ConnectionFileTrustOf(const QString &Path, const QByteArray &Bytes)
{
    TrustCheck check(Path);
    check.add(Bytes);
    return check.result();
}

bool ConnectionFileTrusted(const QString &Path, const QByteArray &Bytes)
{
    return ConnectionFileTrustOf(Path, Bytes).Whole();
}

void LoadConnectionFile(TVandrelExplorerFile *File, const QString &Path, bool ShowErrors)
{
    // The trust is that of the very pieces read into File.
    TrustCheck check(Path);
    TFormReader reader(ShowErrors);
    reader.ReadRootComponentFromFile(File, Path, [&check](QByteArrayView piece) { check.add(piece); });
    const TConnectionFileTrust trust = check.result();
    if (TConnection *connection = File->Connection()) connection->SetSettingsTrusted(trust.Settings);
    // The tabs in file order: reading makes them in the order written.
    int index = 0;
    for (TComponent *c : File->Components()) {
        auto *tab = qobject_cast<TVandrelDbExplorerTab *>(c);
        if (!tab) continue;
        tab->SetHeldBack(trust.TabHeldBack(index++) && tab->HoldsStatements());
    }
}

QString UntrustedStatementsMessage(const QString &Path)
{
    return QStringLiteral("The statements stored in %1 were not run: the file was not saved by this program here. "
                          "Press F9 to run them.")
        .arg(QDir::toNativeSeparators(Path));
}

QString HeldBackTabText()
{
    return QStringLiteral("Not run: this tab comes from a connection file this program did not save here. "
                          "Press F9 to run it.");
}
