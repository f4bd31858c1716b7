/*
 * Seals and opens strings with libsodium's secretbox under a per-user key from the data folder,
 * and derives purpose-specific subkeys from that key. Every entry point calls initSodium before
 * using the library. key() reads the key file once per path and caches it. It creates the file
 * through createKey only when asked, so encoding and DerivedCodingKey with Create may make it but
 * decoding never does. TSavedSecret holds either the plain text or a stored value that could not
 * be decoded, so saving returns that value unchanged.
 */
#include "StringCoding.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include "clientlib/LibSodium.h"
#include <unistd.h>

#include "VandrelDbExplorerClasses.h"

namespace {

const QLatin1StringView kPrefix("vx1:");

void initSodium()
{
    // The static makes sodium_init run once; a failure is remembered, and every later call throws.
    static const bool ok = sodium_init() >= 0;
    if (!ok) throw EStringCoding(QStringLiteral("The coding library cannot be initialised."));
}

// Keys already read, by key file path (tests and portable copies use more
// than one data folder in one run).
QHash<QString, QByteArray> &keyCache()
{
    static QHash<QString, QByteArray> cache;
    return cache;
}

QByteArray readKey(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives the empty array, which key() takes as no key file.
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    // One byte more than a key is read, so a longer file, like a shorter or empty one, is reported
    // as damaged.
    const QByteArray key = f.read(crypto_secretbox_KEYBYTES + 1);
    if (key.size() != crypto_secretbox_KEYBYTES)
        throw EStringCoding(QStringLiteral("The key file \"%1\" is damaged.").arg(path));
    return key;
}

// Writes a new random key beside path and links it into place only when no
// key file exists yet, so two programs starting together agree on one key.
void createKey(const QString &path)
{
    ForceDataFolder();
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
    // The temporary file sits beside the key path, so link() can place it; QTemporaryFile removes
    // it when it goes out of scope.
    QTemporaryFile temp(path + QLatin1String(".XXXXXX"));
    // Permissions are set before the key is written, and fsync puts the key on disk before it is
    // linked into place.
    if (!temp.open() || !temp.setPermissions(ConnectionFilePermissions) || temp.write(key) != key.size()
        || !temp.flush() || ::fsync(temp.handle()) != 0)
        throw EStringCoding(QStringLiteral("Cannot write the key file \"%1\". %2").arg(path, temp.errorString()));
    sodium_memzero(key.data(), size_t(key.size()));
    // EEXIST means another program linked its key first; that key is then read back.
    if (::link(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0
        && errno != EEXIST)
        throw EStringCoding(QStringLiteral("Cannot write the key file \"%1\". %2")
                                .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

QByteArray key(bool create)
{
    const QString path = CodingKeyPath();
    auto it = keyCache().constFind(path);
    // A cached key is returned without touching the file again for the rest of the run.
    if (it != keyCache().constEnd()) return *it;
    QByteArray k = readKey(path);
    if (k.isEmpty()) {
        if (!create) return k;
        createKey(path);
        // Reading back, rather than keeping the generated key, makes both programs use whichever
        // key won the link.
        k = readKey(path);
        if (k.isEmpty()) throw EStringCoding(QStringLiteral("Cannot read the key file \"%1\".").arg(path));
    }
    // Only a found key is cached, so a missing file is looked for again on the next call.
    keyCache().insert(path, k);
    return k;
}

const unsigned char *bytes(const QByteArray &a) { return reinterpret_cast<const unsigned char *>(a.constData()); }

} // namespace

QString CodingKeyPath() { return DataFolder() + QLatin1String("vdx-coding.key"); }

QByteArray DerivedCodingKey(const char *Context, bool Create)
{
    Q_ASSERT(qstrlen(Context) == crypto_kdf_CONTEXTBYTES);
    initSodium();
    const QByteArray k = key(Create);
    // Without Create and with no key file, the empty array is passed on.
    if (k.isEmpty()) return k;
    static_assert(crypto_kdf_KEYBYTES == crypto_secretbox_KEYBYTES);
    QByteArray sub(32, Qt::Uninitialized);
    // The subkey is number 1 under the given context.
    if (crypto_kdf_derive_from_key(reinterpret_cast<unsigned char *>(sub.data()), size_t(sub.size()), 1, Context,
                                   bytes(k))
        != 0)
        throw EStringCoding(QStringLiteral("The coding library cannot derive a key."));
    return sub;
}

QString EncodeString(const QString &s)
{
    if (s.isEmpty()) return QString();
    initSodium();
    const QByteArray k = key(true);
    const QByteArray plain = s.toUtf8();
    // Nonce, then MAC and ciphertext. For "abc": 24 + 16 + 3 = 43 bytes, 60 base64 characters, 64
    // with the prefix.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(sealed.data());
    // A fresh random nonce makes each call code the same text differently.
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, bytes(plain), quint64(plain.size()), out, bytes(k));
    return kPrefix + QString::fromLatin1(sealed.toBase64());
}

QString DecodeString(const QString &s, bool *ok)
{
    // ok starts true only for the empty text; every other early return leaves it false.
    if (ok) *ok = s.isEmpty();
    if (s.isEmpty()) return QString();
    if (!s.startsWith(kPrefix)) return QString();
    const auto decoded = QByteArray::fromBase64Encoding(s.sliced(kPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray &sealed = decoded.decoded;
    // Fewer than 40 bytes cannot hold a nonce and a MAC.
    if (!decoded || sealed.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return QString();
    QByteArray k;
    // A damaged key file or a failed library start makes the value undecodable instead of raising.
    try {
        initSodium();
        k = key(false);
    } catch (const EStringCoding &) {
        return QString();
    }
    if (k.isEmpty()) return QString();
    QByteArray plain(sealed.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    // The check fails for another key or altered bytes, and then nothing is returned.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                   bytes(sealed) + crypto_secretbox_NONCEBYTES,
                                   quint64(sealed.size() - crypto_secretbox_NONCEBYTES), bytes(sealed), bytes(k))
        != 0)
        return QString();
    if (ok) *ok = true;
    // Every character comes back, a leading U+FEFF too: it is part of the
    // value, not a signature.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return utf8(plain);
}

void TSavedSecret::SetPlain(const QString &plain)
{
    FPlain = plain;
    FUndecoded.clear();
    FUnreadable = false;
}

// An empty plain text codes to the empty text.
QString TSavedSecret::Coded() const { return FUnreadable ? FUndecoded : EncodeString(FPlain); }

void TSavedSecret::SetCoded(const QString &coded)
{
    bool ok = false;
    FPlain = DecodeString(coded, &ok);
    FUnreadable = !ok;
    // The stored text is kept only when it could not be decoded.
    FUndecoded = ok ? QString() : coded;
}

QString UndecodableValueHint()
{
    return QStringLiteral("The saved value was coded with another user's key and cannot be decoded here: type it again");
}
