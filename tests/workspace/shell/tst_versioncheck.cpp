// The new-version check and the download against HTTP(S) servers on loopback
// started here: the version cut out of the page, the request's user agent,
// answers that must count as failures (404, a cut-off body, a body over the
// cap, a redirect to plain HTTP, a plain address), a body without a length,
// the download's partial file and zip check, and the bar in the main window's
// place driven by clicks.
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "TestSupport.h"
#include "shell/HttpsGet.h"
#include "shell/LinkLabel.h"
#include "shell/NewVersionBar.h"
#include "shell/qvCheckVersion.h"

using namespace testsupport;

namespace {

// Computes the checksum that zip headers store for the stored content, bit by bit, starting from
// all ones and inverting at the end, so `zipArchive` can write a CRC that the archive check
// accepts.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= quint8(c);
        // `0u - (crc & 1u)` is all ones when the bit shifted out is 1 and zero otherwise, so the
        // constant is XORed in only for odd values, with no branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Little-endian, as zip fields are: `put16(a, 0x1234)` appends 0x34 then 0x12.
void put16(QByteArray &a, quint16 v) { a.append(char(v & 0xFF)).append(char(v >> 8)); }
// Writes the low half first, so the whole 32-bit value lands in little-endian order.
void put32(QByteArray &a, quint32 v)
{
    put16(a, quint16(v & 0xFFFF));
    put16(a, quint16(v >> 16));
}

// A zip archive holding one stored file, with an optional archive comment.
QByteArray zipArchive(const QByteArray &name, const QByteArray &content, const QByteArray &comment = {})
{
    QByteArray z;
    const quint32 crc = crc32(content);
    // The fields shared by the local file header and the central directory entry: sizes, CRC and
    // name length must agree in both records, so one lambda writes them twice.
    auto common = [&](QByteArray &a) {
        put16(a, 20); // version needed
        put16(a, 0);  // flags
        put16(a, 0);  // stored
        put32(a, 0);  // time and date
        put32(a, crc);
        put32(a, quint32(content.size()));
        put32(a, quint32(content.size()));
        put16(a, quint16(name.size()));
        put16(a, 0); // extra
    };
    // Local file header signature, then the shared fields, the name and the raw stored bytes
    // (method 0, so compressed and plain sizes are equal).
    z.append("PK\x03\x04", 4);
    common(z);
    z.append(name).append(content);
    // The central directory starts here; its offset goes into the end record, so it must be taken
    // before anything else is appended.
    const quint32 central = quint32(z.size());
    // Central directory entry: the same shared fields plus the file comment length, disk,
    // attributes and the offset of the local header, which is 0 because that header starts the
    // archive.
    z.append("PK\x01\x02", 4);
    put16(z, 20); // made by
    common(z);
    put16(z, 0);  // comment
    put16(z, 0);  // disk
    put16(z, 0);  // internal attributes
    put32(z, 0);  // external attributes
    put32(z, 0);  // local header offset
    z.append(name);
    // Size of the central directory, from its start to the end of the entry name, as the end
    // record needs it.
    const quint32 centralSize = quint32(z.size()) - central;
    // End-of-central-directory record: disk numbers 0 and 0, one entry on this disk and one in
    // total, the directory's size and offset, then the comment length and comment, which are the
    // last bytes of the file.
    z.append("PK\x05\x06", 4);
    put16(z, 0);
    put16(z, 0);
    put16(z, 1);
    put16(z, 1);
    put32(z, centralSize);
    put32(z, central);
    put16(z, quint16(comment.size()));
    z.append(comment);
    return z;
}

// In an answer, the server waits a moment here before it sends the rest.
const QByteArray Pause("<pause>");

// Splits a raw answer at each `Pause` marker: "ab<pause>cd" gives {"ab", "cd"}, and an answer
// without markers gives one piece, so `send` always has at least one piece.
QList<QByteArray> pieces(QByteArray raw)
{
    QList<QByteArray> list;
    qsizetype at;
    while ((at = raw.indexOf(Pause)) >= 0) {
        list << raw.left(at);
        raw.remove(0, at + Pause.size());
    }
    return list << raw;
}

// Builds a complete HTTP/1.1 answer with `Content-Length` and `Connection: close`; extra headers
// must each end in CRLF.
QByteArray answer(const QByteArray &status, const QByteArray &body, const QByteArray &headers = {})
{
    // Markers are not sent, so they must not be counted: a body "abc<pause>de" is 12 bytes, minus
    // one 7-byte marker, gives a length of 5.
    const qsizetype length = body.size() - body.count(Pause) * Pause.size();
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(length) + "\r\n" + headers
           + "Connection: close\r\n\r\n" + body;
}

// A one-shot HTTP server on loopback: every request gets the raw answer of
// its path (404 for an unknown path), then the connection is closed. With
// TLS it serves a certificate made for 127.0.0.1, which the test trusts.
class LoopbackServer : public QObject {
public:
    // With a TLS configuration the server speaks HTTPS, otherwise plain HTTP; the servers are
    // owned by this object, so they close with it.
    explicit LoopbackServer(const QSslConfiguration *tls = nullptr)
    {
        if (tls) {
            auto *ssl = new QSslServer(this);
            ssl->setSslConfiguration(*tls);
            m_server = ssl;
        } else {
            m_server = new QTcpServer(this);
        }
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &LoopbackServer::accept);
        // `listen` with no port takes any free one; `url` reads the port actually chosen, so tests
        // never hard-code it.
        if (!m_server->listen(QHostAddress::LocalHost)) qFatal("cannot listen on loopback");
    }

    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                        .arg(qobject_cast<QSslServer *>(m_server) ? QStringLiteral("https") : QStringLiteral("http"))
                        .arg(m_server->serverPort())
                        .arg(path));
    }

    // Raw answers keyed by request path, exactly as the path appears in the request line
    // (percent-encoded). Tests share the servers, so each test or row uses its own path.
    QHash<QByteArray, QByteArray> answers;
    // The request heads received, in order.
    QList<QByteArray> requests;

private:
    // Drains every pending connection; each socket gets its own heap buffer, because a request
    // head can arrive over several `readyRead` signals.
    void accept()
    {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            auto *buffer = new QByteArray;
            // The buffer lives exactly as long as its socket: it is deleted when the socket is
            // destroyed.
            connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
            connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QIODevice::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                // Waits for the blank line that ends the request head; a request body, if any, is
                // never read.
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0) return;
                const QByteArray head = buffer->left(end);
                buffer->clear();
                requests << head;
                // The path is the second token of the request line, as in "GET /page HTTP/1.1"; a
                // line too short to have one gives an empty path, which falls back to 404.
                const QByteArray path = head.split(' ').value(1);
                send(socket, pieces(answers.value(path, answer("404 Not Found", "no such page"))));
            });
        }
    }

    // Writes the pieces a moment apart, then closes.
    void send(QPointer<QTcpSocket> socket, QList<QByteArray> pieces)
    {
        // The socket may have been deleted during the 100 ms pause; the `QPointer` then reads null
        // and sending stops.
        if (!socket) return;
        socket->write(pieces.takeFirst());
        socket->flush();
        // Disconnecting only after the last piece is what lets answers without `Content-Length`
        // end at the close.
        if (pieces.isEmpty()) {
            socket->disconnectFromHost();
            return;
        }
        // The remaining pieces go out 100 ms apart, so the client sees partial bodies and reports
        // progress in several steps.
        QTimer::singleShot(100, this, [this, socket, pieces] { send(socket, pieces); });
    }

    QTcpServer *m_server;
};

// Finds a header in a request head by name, ignoring case; splitting on '\n' leaves a '\r' that
// `trimmed()` removes. Returns an empty array when the header is absent.
QByteArray headerOf(const QByteArray &head, const QByteArray &name)
{
    for (const QByteArray &line : head.split('\n')) {
        const QByteArray l = line.trimmed();
        // The prefix is name plus ':', so `mid(name.size() + 1)` skips exactly that, and `trimmed`
        // drops the space after the colon.
        if (l.toLower().startsWith(name.toLower() + ':')) return l.mid(name.size() + 1).trimmed();
    }
    return QByteArray();
}

// A large page that grows past the check's cap.
QByteArray pageOf(const QByteArray &version)
{
    // The version sits inside "Vandrel Database Explorer (...)", the marker that the
    // `publishedVersion` rows show `PublishedVersion` cutting out.
    return "<html><body><h1>Vandrel Database Explorer (" + version + ")</h1></body></html>";
}

// A file that cannot be opened yields "<missing>" instead of an empty array, so comparing it with
// expected empty or archive content fails visibly.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestVersionCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void publishedVersion_data();
    void publishedVersion();
    void zipArchives_data();
    void zipArchives();

    void checkAnswers_data();
    void checkAnswers();
    void plainAddressSendsNothing();
    void redirectToPlainHttpRefused();

    void download_data();
    void download();
    void downloadKeepsTheFileWhenItFails();

    void barShowsOnlyForAnotherVersion_data();
    void barShowsOnlyForAnotherVersion();
    void barDownloadsOnceAndOpensTheArchive_data();
    void barDownloadsOnceAndOpensTheArchive();
    void barFailedDownloadRestoresTheBar();

private:
    // Holds the key and certificate for the whole run; the temporary directory is removed when the
    // test object goes.
    QTemporaryDir m_certs;
    QSslConfiguration m_tls;
    // Both servers are created once in `initTestCase` and shared by every test; the `answers` and
    // `requests` of each are reset or keyed per test.
    std::unique_ptr<LoopbackServer> m_https;
    std::unique_ptr<LoopbackServer> m_http;
    // The running program's version against which every check compares the published one.
    const QString own = QStringLiteral("1.2.3.4");
};

void TestVersionCheck::initTestCase()
{
    // Without a TLS backend no HTTPS test below can run, so the whole case fails here instead of
    // timing out later.
    if (!QSslSocket::supportsSsl()) QFAIL("Qt has no TLS backend");
    // A certificate for 127.0.0.1, trusted by this process only.
    const QString key = m_certs.filePath(QStringLiteral("key.pem"));
    const QString cert = m_certs.filePath(QStringLiteral("cert.pem"));
    // Requires an `openssl` program on PATH; the IP subject alternative name is what lets host
    // checking pass for a URL with 127.0.0.1. A nonzero result, including failure to start, stops
    // the run.
    const int rc = QProcess::execute(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
         QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
         QStringLiteral("subjectAltName=IP:127.0.0.1")});
    QCOMPARE(rc, 0);
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(cert);
    QCOMPARE(certs.size(), 1);
    QFile keyFile(key);
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    // The key was made as an elliptic-curve key, so it must be read as `QSsl::Ec`; a wrong type
    // gives a null key and fails here.
    const QSslKey privateKey(&keyFile, QSsl::Ec);
    QVERIFY(!privateKey.isNull());
    m_tls = QSslConfiguration::defaultConfiguration();
    m_tls.setLocalCertificate(certs.first());
    m_tls.setPrivateKey(privateKey);
    // The server does not ask clients for certificates; only the client verifies the server.
    m_tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Changing the process-wide default configuration makes the check and download threads trust
    // the certificate without any change to them.
    QSslConfiguration client = QSslConfiguration::defaultConfiguration();
    client.addCaCertificates(certs);
    QSslConfiguration::setDefaultConfiguration(client);

    // The HTTPS server copies `m_tls` in its constructor, so `m_tls` must be complete before this
    // line.
    m_https = std::make_unique<LoopbackServer>(&m_tls);
    m_http = std::make_unique<LoopbackServer>();
}

// `published` is "-" where `PublishedVersion` finds none, because an empty string is a real result
// ("empty version" row).
void TestVersionCheck::publishedVersion_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("published"); // "-" for none
    QTest::addColumn<bool>("newVersion");   // against 1.2.3.4

    QTest::newRow("same") << QString::fromLatin1(pageOf("1.2.3.4")) << "1.2.3.4" << false;
    QTest::newRow("newer") << QString::fromLatin1(pageOf("1.2.3.5")) << "1.2.3.5" << true;
    QTest::newRow("three numbers") << QString::fromLatin1(pageOf("1.2.3")) << "1.2.3" << true;
    // Any version that differs from `own` counts as new, older ones included; the "empty version"
    // row shows the same rule for an empty version.
    QTest::newRow("older counts too") << QString::fromLatin1(pageOf("1.0.0.0")) << "1.0.0.0" << true;
    QTest::newRow("first marker counts")
        << "Vandrel Database Explorer (1.2.3.4) and Vandrel Database Explorer (9.9.9.9)" << "1.2.3.4" << false;
    QTest::newRow("no marker") << "Vandrel Database Explorer 2.0.0.0" << "-" << false;
    QTest::newRow("marker in another case") << "vandrel database explorer (2.0.0.0)" << "-" << false;
    QTest::newRow("no closing parenthesis") << "Vandrel Database Explorer (2.0.0.0" << "-" << false;
    QTest::newRow("empty version") << "Vandrel Database Explorer ()" << "" << true;
}

void TestVersionCheck::publishedVersion()
{
    QFETCH(QString, page);
    QFETCH(QString, published);
    QFETCH(bool, newVersion);
    const std::optional<QString> got = PublishedVersion(page);
    QCOMPARE(got.value_or(QStringLiteral("-")), published);
    QCOMPARE(CheckVersionPage(page, own), newVersion);
}

// Each row is written to a file and judged by `IsZipArchive`; `zip` is the expected verdict.
void TestVersionCheck::zipArchives_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("zip");
    const QByteArray archive = zipArchive("readme.txt", "hello");
    QTest::newRow("one file") << archive << true;
    QTest::newRow("with a comment") << zipArchive("readme.txt", "hello", "made for a test") << true;
    // A bare 22-byte end record with zero entries is a valid empty archive.
    QTest::newRow("empty archive") << QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0') << true;
    QTest::newRow("cut before its end") << archive.left(archive.size() - 10) << false;
    // With no comment, the last two bytes of `archive` are the comment length; replacing them with
    // 5 announces 5 comment bytes that the file does not have.
    QTest::newRow("comment longer than the file") << archive.left(archive.size() - 2) + "\x05\x00" << false;
    QTest::newRow("html error page") << pageOf("1.0") << false;
    QTest::newRow("empty file") << QByteArray() << false;
}

// `reason` must be empty exactly when the file is accepted, so every rejection gives a reason.
void TestVersionCheck::zipArchives()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, zip);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    QString reason;
    QCOMPARE(IsZipArchive(path, &reason), zip);
    QCOMPARE(reason.isEmpty(), zip);
}

// Each row: what the server answers for the page, and what the check makes
// of it.
void TestVersionCheck::checkAnswers_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("newVersion");

    QTest::newRow("new version") << answer("200 OK", pageOf("2.0.0.0")) << true << true;
    QTest::newRow("same version") << answer("200 OK", pageOf("1.2.3.4")) << true << false;
    QTest::newRow("not found, page in the body") << answer("404 Not Found", pageOf("2.0.0.0")) << false << false;
    QTest::newRow("server error") << answer("500 Internal Server Error", pageOf("2.0.0.0")) << false << false;
    // 204 has no body: the check succeeds, but with no version found there is no new version.
    QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n") << true << false;
    QTest::newRow("no length, ends at close")
        << "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + pageOf("2.0.0.0") << true << true;
    // `Content-Length` promises 5000 bytes, the body is much shorter, and the close must count as
    // a failure, not as the end of the page.
    QTest::newRow("cut off")
        << "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n" + pageOf("2.0.0.0") << false
        << false;
    // The announced length alone is over the cap, so the check must refuse before reading the
    // body.
    QTest::newRow("announced over the cap")
        << "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(TCheckNewVersionThread::MaxPageSize + 1)
               + "\r\nConnection: close\r\n\r\n" + pageOf("2.0.0.0")
        << false << false;
    // No length is sent, so only counting the bytes as they come can catch a body longer than
    // `MaxPageSize`.
    QTest::newRow("sent over the cap, no length")
        << "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + pageOf("2.0.0.0")
               + QByteArray(TCheckNewVersionThread::MaxPageSize, 'x')
        << false << false;
}

// Each row gets its own path: "new version" becomes "/page-new%20version", so rows never see each
// other's answers on the shared server.
void TestVersionCheck::checkAnswers()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, ok);
    QFETCH(bool, newVersion);
    const QByteArray path = "/page-" + QByteArray(QTest::currentDataTag()).toPercentEncoding();
    m_https->answers[path] = raw;
    m_https->requests.clear();
    TCheckNewVersionThread check;
    QSignalSpy finished(&check, &TCheckNewVersionThread::finished);
    check.Start(m_https->url(QString::fromLatin1(path)), own);
    // The thread reports through `finished`; 20 seconds leaves time for the TLS handshake and the
    // paused answers.
    QVERIFY(finished.wait(20000));
    QCOMPARE(check.Msg().isEmpty(), ok);
    QCOMPARE(check.NewVersion(), newVersion);
    // A failed check must not leave part of the page behind.
    if (!ok) QVERIFY(check.UrlData().isEmpty());
    QCOMPARE(m_https->requests.size(), 1);
    // Exactly one request per check, with this user agent; `headerOf` ignores the header's case.
    QCOMPARE(headerOf(m_https->requests.first(), "User-Agent"), QByteArray("Mozilla/4.0"));
}

void TestVersionCheck::plainAddressSendsNothing()
{
    m_http->answers["/page"] = answer("200 OK", pageOf("2.0.0.0"));
    m_http->requests.clear();
    TCheckNewVersionThread check;
    QSignalSpy finished(&check, &TCheckNewVersionThread::finished);
    check.Start(m_http->url(QStringLiteral("/page")), own);
    QVERIFY(finished.wait(5000));
    QVERIFY(check.Msg().contains(QStringLiteral("HTTPS")));
    QVERIFY(!check.NewVersion());
    // Gives a stray request time to reach the server before asserting that none came.
    QTest::qWait(50);
    QVERIFY(m_http->requests.isEmpty());
}

void TestVersionCheck::redirectToPlainHttpRefused()
{
    m_http->answers["/page"] = answer("200 OK", pageOf("2.0.0.0"));
    m_http->requests.clear();
    // The 302 sends an HTTPS request to a plain address; the check must stop there, so the plain
    // server records no request.
    m_https->answers["/moved-plain"] =
        answer("302 Found", QByteArray(), "Location: " + m_http->url(QStringLiteral("/page")).toEncoded() + "\r\n");
    m_https->answers["/moved-safe"] = answer("301 Moved Permanently", QByteArray(),
                                             "Location: " + m_https->url(QStringLiteral("/new")).toEncoded() + "\r\n");
    m_https->answers["/new"] = answer("200 OK", pageOf("2.0.0.0"));

    TCheckNewVersionThread check;
    QSignalSpy finished(&check, &TCheckNewVersionThread::finished);
    check.Start(m_https->url(QStringLiteral("/moved-plain")), own);
    QVERIFY(finished.wait(20000));
    QVERIFY(!check.Msg().isEmpty());
    QVERIFY(!check.NewVersion());
    QVERIFY(m_http->requests.isEmpty());

    // A redirect that stays on HTTPS is followed.
    check.Start(m_https->url(QStringLiteral("/moved-safe")), own);
    // The same spy is reused; `wait` waits for a new `finished`, not the earlier one.
    QVERIFY(finished.wait(20000));
    QCOMPARE(check.Msg(), QString());
    QVERIFY(check.NewVersion());
}

void TestVersionCheck::download_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error"); // a part of the failure text, when it is ours
    QTest::addColumn<quint32>("progressMax");

    // 400000 stored bytes make a download large enough to arrive in several reads.
    const QByteArray zip = zipArchive("vandreldbexplorer/readme.txt", QByteArray(400000, 'v'));
    // The pause after the first 1000 bytes means progress is reported before the whole archive has
    // arrived; the expected first maximum is the announced size.
    QTest::newRow("archive") << answer("200 OK", zip.left(1000) + Pause + zip.mid(1000)) << true << QString()
                             << quint32(zip.size());
    // Without `Content-Length` the size is unknown when progress is first reported, so the
    // expected maximum is 0.
    QTest::newRow("archive without length")
        << "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + zip.left(1000) + Pause + zip.mid(1000) << true << QString()
        << quint32(0);
    QTest::newRow("not found") << answer("404 Not Found", zip) << false << QString() << quint32(0);
    // Half the archive under a length that promises all of it must fail, not leave a half file.
    QTest::newRow("cut off")
        << "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(zip.size()) + "\r\nConnection: close\r\n\r\n"
               + zip.left(zip.size() / 2)
        << false << QString() << quint32(0);
    QTest::newRow("html instead of the archive")
        << answer("200 OK", pageOf("2.0.0.0")) << false << QStringLiteral("not a zip archive") << quint32(0);
}

// Downloads each row's answer into a new file and checks the result, the removal of the partial
// file and the first progress report.
void TestVersionCheck::download()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(quint32, progressMax);
    // The expected file is the body after the head with the pause markers removed, as the server
    // sends it; it is used only for rows that succeed.
    const QByteArray zip = raw.mid(raw.indexOf("\r\n\r\n") + 4).replace(Pause, QByteArray());
    const QByteArray path = "/archive-" + QByteArray(QTest::currentDataTag()).toPercentEncoding();
    m_https->answers[path] = raw;

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("new.zip"));
    TDownloadThread download;
    QSignalSpy finished(&download, &TDownloadThread::finished);
    // The size the first progress report knows: 0 while the server has not
    // said it.
    std::optional<quint32> firstMax;
    // Only the first report is kept, because later ones may know the size the first did not.
    connect(&download, &TDownloadThread::progressChanged, this, [&] {
        if (!firstMax) firstMax = download.ProgressMax();
    });
    download.Start(m_https->url(QString::fromLatin1(path)), target);
    // `Start` returns at once with the download running; the result comes through `finished`.
    QVERIFY(download.Running());
    QVERIFY(finished.wait(20000));
    QVERIFY(!download.Running());
    QVERIFY2(download.ErrorMsg().isEmpty() == ok, qPrintable(download.ErrorMsg()));
    if (!error.isEmpty()) QVERIFY2(download.ErrorMsg().contains(error), qPrintable(download.ErrorMsg()));
    // The partial file is gone on success and on failure alike.
    QVERIFY(!QFile::exists(TDownloadThread::PartFileName(target)));
    QCOMPARE(QFile::exists(target), ok);
    if (ok) {
        QVERIFY(IsZipArchive(target));
        QCOMPARE(readAll(target), zip);
        QVERIFY(firstMax);
        QCOMPARE(*firstMax, progressMax);
        // After success the progress counter equals the bytes saved.
        QCOMPARE(download.Progress(), quint32(QFileInfo(target).size()));
    }
}

// A failed download must leave an existing file at the target unchanged.
void TestVersionCheck::downloadKeepsTheFileWhenItFails()
{
    m_https->answers["/bad"] = answer("200 OK", "<html>an error page</html>");
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("old.zip"));
    QFile f(target);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("the user's earlier file");
    f.close();
    TDownloadThread download;
    QSignalSpy finished(&download, &TDownloadThread::finished);
    download.Start(m_https->url(QStringLiteral("/bad")), target);
    QVERIFY(finished.wait(20000));
    QVERIFY(!download.ErrorMsg().isEmpty());
    // The error page answered with 200 fails the archive check, and the user's file keeps its old
    // content.
    QCOMPARE(readAll(target), QByteArray("the user's earlier file"));
    QVERIFY(!QFile::exists(TDownloadThread::PartFileName(target)));
}

void TestVersionCheck::barShowsOnlyForAnotherVersion_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("shown");
    QTest::newRow("another version") << answer("200 OK", pageOf("2.0.0.0")) << true;
    QTest::newRow("own version") << answer("200 OK", pageOf("1.2.3.4")) << false;
    QTest::newRow("failed check stays silent") << answer("404 Not Found", pageOf("2.0.0.0")) << false;
}

// The bar checks the page itself and shows only when another version is published; a failed check
// shows neither the bar nor a message box.
void TestVersionCheck::barShowsOnlyForAnotherVersion()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, shown);
    ScopedUiRecorders ui;
    const QByteArray path = "/bar-" + QByteArray(QTest::currentDataTag()).toPercentEncoding();
    m_https->answers[path] = raw;
    QWidget window;
    // The bar is a child of `window`, which deletes it at the end of the test.
    auto *bar = new TNewVersionBar(&window);
    window.show();
    // Hidden before any check, so visibility after it comes only from the check's result.
    QVERIFY(bar->isHidden());
    QSignalSpy finished(bar->Check(), &TCheckNewVersionThread::finished);
    // An empty archive URL is enough here, since nothing is downloaded.
    bar->StartCheck(m_https->url(QString::fromLatin1(path)), QUrl(), own);
    QVERIFY(finished.wait(20000));
    QCOMPARE(bar->isVisible(), shown);
    QVERIFY(ui.messages.boxes.isEmpty());

    // No product page, no check.
    TNewVersionBar quiet;
    // An invalid page URL means no check is started: the check's URL stays invalid.
    quiet.StartCheck(QUrl(), QUrl(), own);
    QVERIFY(!quiet.Check()->Url().isValid());
}

void TestVersionCheck::barDownloadsOnceAndOpensTheArchive_data()
{
    QTest::addColumn<bool>("desktopOpens");
    QTest::newRow("opened") << true;
    QTest::newRow("no program for zip files") << false;
}

// The bar's full path: check, a click that is cancelled, a click that downloads, a click ignored
// while running, then opening the archive.
void TestVersionCheck::barDownloadsOnceAndOpensTheArchive()
{
    QFETCH(bool, desktopOpens);
    ScopedUiRecorders ui;
    ui.shell.opens = desktopOpens;
    // 50000 bytes keep the download short while still a real archive.
    const QByteArray zip = zipArchive("readme.txt", QByteArray(50000, 'z'));
    m_https->answers["/v"] = answer("200 OK", pageOf("2.0.0.0"));
    // The archive's path is chosen to match what `ArchiveUrl` derives from the page URL on the
    // same server.
    m_https->answers["/sources/vandreldbexplorer.zip"] = answer("200 OK", zip);
    QWidget window;
    auto *bar = new TNewVersionBar(&window);
    window.show();
    QSignalSpy checked(bar->Check(), &TCheckNewVersionThread::finished);
    const QUrl page = m_https->url(QStringLiteral("/v"));
    bar->StartCheck(page, ArchiveUrl(page), own);
    QVERIFY(checked.wait(20000));
    QVERIFY(bar->isVisible());

    // Cancelling the file dialog changes nothing.
    QTest::mouseClick(bar->lblNewVersion, Qt::LeftButton);
    // `captions` records every file dialog asked, so its size counts the dialogs.
    QCOMPARE(ui.files.captions.size(), 1);
    QCOMPARE(bar->lblNewVersion->text(), TNewVersionBar::Caption());
    QVERIFY(!bar->Download()->Running());

    QTemporaryDir dir;
    // Typed without its extension: ".zip" is added.
    ui.files.answers.enqueue(dir.filePath(QStringLiteral("vdx-new")));
    // Spying on `finished` before the click catches even a download that ends quickly.
    QSignalSpy done(bar->Download(), &TDownloadThread::finished);
    QTest::mouseClick(bar->lblNewVersion, Qt::LeftButton);
    // The link's caption shows the download while it runs.
    QCOMPARE(bar->lblNewVersion->text(), QStringLiteral("Downloading..."));
    QVERIFY(bar->Download()->Running());
    // A second click while it runs asks nothing and starts nothing.
    QTest::mouseClick(bar->lblNewVersion, Qt::LeftButton);
    // Still two: the click while running asked for no file.
    QCOMPARE(ui.files.captions.size(), 2);
    QVERIFY(done.wait(20000));
    // Exactly one download ran despite the second click.
    QCOMPARE(done.size(), 1);

    const QString target = dir.filePath(QStringLiteral("vdx-new.zip"));
    QCOMPARE(readAll(target), zip);
    // After a successful download the bar and its progress bar hide, and the saved archive is
    // handed to the desktop.
    QVERIFY(bar->isHidden());
    QVERIFY(bar->ProgressBar->isHidden());
    QCOMPARE(ui.shell.opened, QList<QUrl>{QUrl::fromLocalFile(target)});
    QVERIFY(ui.messages.boxes.isEmpty());
    // The archive is saved either way; a desktop that cannot open it says so.
    const QStringList unopened{"Cannot open " + QDir::toNativeSeparators(target) +
                               ": no program is set to open this kind of file."};
    QCOMPARE(ui.messages.applicationErrors, desktopOpens ? QStringList() : unopened);
}

// A download that fails after the check brings the bar back to its state before the click:
// visible, with its caption and no progress bar.
void TestVersionCheck::barFailedDownloadRestoresTheBar()
{
    ScopedUiRecorders ui;
    m_https->answers["/v2"] = answer("200 OK", pageOf("2.0.0.0"));
    // `Content-Length` 90000 announces far more than the small archive sent, so the download fails
    // as cut off.
    m_https->answers["/gone.zip"] =
        "HTTP/1.1 200 OK\r\nContent-Length: 90000\r\nConnection: close\r\n\r\n" + zipArchive("a", "b");
    QWidget window;
    auto *bar = new TNewVersionBar(&window);
    window.show();
    QSignalSpy checked(bar->Check(), &TCheckNewVersionThread::finished);
    bar->StartCheck(m_https->url(QStringLiteral("/v2")), m_https->url(QStringLiteral("/gone.zip")), own);
    QVERIFY(checked.wait(20000));

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("new.zip"));
    ui.files.answers.enqueue(target);
    QSignalSpy done(bar->Download(), &TDownloadThread::finished);
    QTest::mouseClick(bar->lblNewVersion, Qt::LeftButton);
    QVERIFY(done.wait(20000));

    QVERIFY(bar->isVisible());
    QCOMPARE(bar->lblNewVersion->text(), TNewVersionBar::Caption());
    QVERIFY(bar->ProgressBar->isHidden());
    // Neither the target nor its partial file remains after the failure.
    QVERIFY(!QFile::exists(target));
    QVERIFY(!QFile::exists(TDownloadThread::PartFileName(target)));
    // The failure is reported in one message box with the error image; nothing is opened.
    QCOMPARE(ui.messages.boxes.size(), 1);
    QCOMPARE(ui.messages.boxes.first().images, mbiError);
    QVERIFY(ui.shell.opened.isEmpty());

    // The link works again: the next click asks for a file again.
    QTest::mouseClick(bar->lblNewVersion, Qt::LeftButton);
    // The next click asks for a file again, so the failed download left the link working.
    QCOMPARE(ui.files.captions.size(), 2);
}

// `QTEST_MAIN` creates the application object that the servers and threads need for their event
// loops.
QTEST_MAIN(TestVersionCheck)
#include "tst_versioncheck.moc"
