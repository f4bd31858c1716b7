#include "ConnectionFileTrust.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include "clientlib/LibSodium.h"

#include "IniFile.h"
#include "StringCoding.h"
#include "TextFile.h"
#include "qvDfmUtils.h"
#include "VandrelDbExplorerClasses.h"

namespace {

// Names the derived key's purpose (exactly 8 characters).
constexpr char kContext[] = "vdxcfile";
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

// The name goes first with its length, so that no name and content can pass
// for another name with other content.
void beginDigest(crypto_generichash_state *state, const QByteArray &key, const QString &path)
{
    const QByteArray name = fileNameOf(path);
    const quint64 length = qToLittleEndian(quint64(name.size()));
    crypto_generichash_init(state, bytes(key), size_t(key.size()), kDigestBytes);
    crypto_generichash_update(state, reinterpret_cast<const unsigned char *>(&length), sizeof length);
    crypto_generichash_update(state, bytes(name), quint64(name.size()));
}

QByteArray endDigest(crypto_generichash_state *state)
{
    QByteArray out(kDigestBytes, Qt::Uninitialized);
    crypto_generichash_final(state, reinterpret_cast<unsigned char *>(out.data()), kDigestBytes);
    return out;
}

QByteArray digest(const QByteArray &key, const QString &path, const QByteArray &content)
{
    crypto_generichash_state state;
    beginDigest(&state, key, path);
    crypto_generichash_update(&state, bytes(content), quint64(content.size()));
    return endDigest(&state);
}

void recordDigest(const QString &path, const QByteArray &digest)
{
    IniFile(SettingsFilePath())
        .writeString(ConnectionFileDigestsSection, entryKey(path), QString::fromLatin1(digest.toHex()));
}

} // namespace

void RecordConnectionFileDigest(const QString &Path, const QByteArray &Bytes)
{
    recordDigest(Path, digest(DerivedCodingKey(kContext, true), Path, Bytes));
}

struct ConnectionFileDigestRecorder::State {
    crypto_generichash_state hash;
};

ConnectionFileDigestRecorder::ConnectionFileDigestRecorder(const QString &Path)
    : m_path(Path), m_state(std::make_unique<State>())
{
    beginDigest(&m_state->hash, DerivedCodingKey(kContext, true), Path);
}

ConnectionFileDigestRecorder::~ConnectionFileDigestRecorder() = default;

void ConnectionFileDigestRecorder::Add(QByteArrayView Piece)
{
    crypto_generichash_update(&m_state->hash, reinterpret_cast<const unsigned char *>(Piece.data()),
                              quint64(Piece.size()));
}

void ConnectionFileDigestRecorder::Record() { recordDigest(m_path, endDigest(&m_state->hash)); }

bool ConnectionFileTrusted(const QString &Path, const QByteArray &Bytes)
{
    QByteArray key;
    try {
        key = DerivedCodingKey(kContext, false);
    } catch (const std::exception &) {
        return false;
    }
    if (key.isEmpty()) return false;
    const QByteArray stored = QByteArray::fromHex(
        IniFile(SettingsFilePath()).readString(ConnectionFileDigestsSection, entryKey(Path), QString()).toLatin1());
    if (stored.size() != qsizetype(kDigestBytes)) return false;
    return crypto_verify_32(bytes(stored), bytes(digest(key, Path, Bytes))) == 0;
}

void LoadConnectionFile(TVandrelExplorerFile *File, const QString &Path)
{
    const QByteArray content = readFileBytes(Path);
    TFormReader reader(false);
    reader.ReadRootComponentFromBytes(File, content);
    File->SetStatementsTrusted(ConnectionFileTrusted(Path, content));
}

QString UntrustedStatementsMessage(const QString &Path)
{
    return QStringLiteral("The statements stored in %1 were not run: the file was not saved by this program here. "
                          "Press F9 to run them.")
        .arg(QDir::toNativeSeparators(Path));
}
