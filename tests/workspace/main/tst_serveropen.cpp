// Opening a connection to a server that stops answering, through the real
// window and each server kind's real client library: a small server of the
// test's own answers the start of the connection (MySQL and PostgreSQL as
// far as the login succeeding, SQL Server and Firebird not at all) and then
// never answers again. The open ends at the bound the settings file gives
// with a message naming the server, and the window's event loop keeps
// running all the while (a timer fires during the open).
#include <QDir>
#include <QTimer>
#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "BoundedOpen.h"
#include "TestSupport.h"
#include "WindowSteps.h"
#include "main/FMain.h"

using namespace testsupport;
using namespace windowsteps;

namespace {

// A server on 127.0.0.1 that runs its opening script on each connection it
// accepts and then reads nothing and answers nothing until it stops, when
// it closes every connection. It stops by itself after a minute, so that a
// client waiting on it for good gets its answer in the end.
class SilentServer {
public:
    using Script = std::function<void(SilentServer &, int fd)>;

    explicit SilentServer(Script script) : m_script(std::move(script))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listener, 8) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            qFatal("the test server cannot listen");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~SilentServer() { stop(); }

    int port() const { return m_port; }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }

    // Reads exactly n bytes; false when the client went or the server stops.
    bool read(int fd, char *buffer, size_t n)
    {
        while (n > 0) {
            if (!wait(fd)) return false;
            const ssize_t got = ::recv(fd, buffer, n, 0);
            if (got <= 0) return false;
            buffer += got;
            n -= size_t(got);
        }
        return true;
    }
    void send(int fd, const QByteArray &bytes) { [[maybe_unused]] auto sent = ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL); }

private:
    bool wait(int fd)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!m_stop && std::chrono::steady_clock::now() < giveUp) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) return true;
        }
        return false;
    }
    void run()
    {
        std::vector<int> clients;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!m_stop && std::chrono::steady_clock::now() < giveUp) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            clients.push_back(fd);
            if (m_script) m_script(*this, fd);
        }
        for (int fd : clients) ::close(fd);
        ::close(m_listener);
    }

    Script m_script;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

QByteArray le32(quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); }
QByteArray be32(quint32 v)
{
    const quint32 b = htonl(v);
    return QByteArray(reinterpret_cast<const char *>(&b), 4);
}

// MySQL: the server's greeting, the client's login read, and OK for it.
void mysqlLogin(SilentServer &server, int fd)
{
    QByteArray greeting;
    greeting += char(10);
    greeting += QByteArray("5.7.99-silent", 14);
    greeting += le32(7);
    greeting += QByteArray("abcdefgh", 9); // scramble part 1 and a filler
    const quint32 capabilities = 0x1 | 0x4 | 0x8 | 0x200 | 0x2000 | 0x8000 | 0x80000;
    greeting += char(capabilities & 0xff);
    greeting += char((capabilities >> 8) & 0xff);
    greeting += char(33); // utf8_general_ci
    greeting += QByteArray("\x02\x00", 2);
    greeting += char((capabilities >> 16) & 0xff);
    greeting += char((capabilities >> 24) & 0xff);
    greeting += char(21);
    greeting += QByteArray(10, '\0');
    greeting += QByteArray("ijklmnopqrst", 13);
    greeting += QByteArray("mysql_native_password", 22);
    server.send(fd, le32(quint32(greeting.size())).left(3) + char(0) + greeting);
    char header[4];
    if (!server.read(fd, header, 4)) return;
    const quint32 length = quint8(header[0]) | quint8(header[1]) << 8 | quint8(header[2]) << 16;
    QByteArray login(int(length), '\0');
    if (!server.read(fd, login.data(), length)) return;
    server.send(fd, QByteArray("\x07\x00\x00", 3) + char(quint8(header[3]) + 1) + QByteArray("\x00\x00\x00\x02\x00\x00\x00", 7));
}

// PostgreSQL: encryption refused, the startup message read, the login
// accepted and the session ready.
void postgresLogin(SilentServer &server, int fd)
{
    for (;;) {
        char length[4];
        if (!server.read(fd, length, 4)) return;
        const quint32 n = ntohl(*reinterpret_cast<quint32 *>(length));
        if (n < 8 || n > 10000) return;
        QByteArray body(int(n - 4), '\0');
        if (!server.read(fd, body.data(), n - 4)) return;
        const quint32 code = ntohl(*reinterpret_cast<const quint32 *>(body.constData()));
        if (code == 80877103 || code == 80877104) {
            server.send(fd, "N");
            continue;
        }
        break;
    }
    const auto parameter = [](const QByteArray &name, const QByteArray &value) {
        const QByteArray body = name + '\0' + value + '\0';
        return 'S' + be32(quint32(body.size() + 4)) + body;
    };
    server.send(fd, 'R' + be32(8) + be32(0) + parameter("server_version", "15.0")
                        + parameter("client_encoding", "UTF8") + parameter("standard_conforming_strings", "on")
                        + 'K' + be32(12) + be32(1) + be32(2) + 'Z' + be32(5) + 'I');
}

} // namespace

class TestServerOpen : public QObject {
    Q_OBJECT

private slots:
    void openEndsAtTheBound_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("script"); // 0 none, 1 MySQL, 2 PostgreSQL
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("named");
        QTest::newRow("MySQL, after the login") << "TConnectionMySQL" << 1
                                                << "Server = '127.0.0.1'\r\n  Connection.Port = %1"
                                                << "127.0.0.1:%1";
        QTest::newRow("PostgreSQL, after the login") << "TConnectionPostgre" << 2
                                                     << "Server = '127.0.0.1'\r\n  Connection.Port = %1"
                                                     << "127.0.0.1:%1";
        QTest::newRow("SQL Server through FreeTDS") << "TConnectionMSSQL" << 0
                                                    << "Server = '127.0.0.1,%1'\r\n  Connection.Authentication = auServer"
                                                    << "127.0.0.1,%1";
        QTest::newRow("Firebird server") << "TConnectionInterbase" << 0
                                         << "Database = '127.0.0.1/%1:/silent.fdb'" << "127.0.0.1/%1:/silent.fdb";
    }
    void openEndsAtTheBound()
    {
        QFETCH(QString, kind);
        QFETCH(int, script);
        QFETCH(QString, settings);
        QFETCH(QString, named);
        TempConfigHome home;
        ScopedUiRecorders ui;
        SilentServer server(script == 1 ? SilentServer::Script(mysqlLogin)
                            : script == 2 ? SilentServer::Script(postgresLogin)
                                          : SilentServer::Script());
        QDir().mkpath(home.path() + QStringLiteral("/VandrelDbExplorer"));
        writeTestFile(home.path() + QStringLiteral("/VandrelDbExplorer/VandrelDbExplorer.ini"),
                      "[Settings]\r\nConnectTimeout=2\r\n");
        writeTestFile(home.path() + QStringLiteral("/VandrelDbExplorer/Silent.vdxc"),
                      "object TVandrelExplorerFile\r\n  ConnectionType = '" + kind.toUtf8()
                          + "'\r\n  Connection.SavePassword = True\r\n  Connection.UserName = 'someone'\r\n"
                            "  Connection."
                          + settings.arg(server.port()).toUtf8() + "\r\n  ActiveTab = 0\r\nend\r\n");
        TMainForm w;
        QVERIFY(showActive(w));
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(20);
        QVERIFY(!openFromList(w, QStringLiteral("Silent")));
        const int ticksDuringOpen = ticks;
        timer.stop();
        QVERIFY2(ticksDuringOpen > 0, "the event loop stood still while the connection opened");
        QCOMPARE(ui.messages.applicationErrors.size(), 1);
        const QString message = ui.messages.applicationErrors.first();
        QVERIFY2(message.contains(QStringLiteral("The server %1 did not answer within 2 seconds").arg(named.arg(server.port()))),
                 qPrintable(message));

        // The given-up attempt ends once the server goes.
        server.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!givenUpOpensPending(), 120000);
    }
};

QTEST_MAIN(TestServerOpen)
#include "tst_serveropen.moc"
