#pragma once
// A PostgreSQL and a MariaDB server of one test's own, started through
// scripts/test-servers.sh, for tests that stop and start a server: the
// shared test servers serve other tests running at the same time.

#include <QString>
#include <optional>

#include "TestSupport.h"

namespace testsupport {

class PrivateServers {
public:
    // Starts both servers; Ok() tells whether they run.
    PrivateServers();
    ~PrivateServers();
    PrivateServers(const PrivateServers &) = delete;
    PrivateServers &operator=(const PrivateServers &) = delete;

    bool Ok() const { return !m_dir.isEmpty(); }
    // The test database of the server (user and password included).
    ServerSettings Settings(Server server) const;
    // Stops the server, dropping every session, and starts it again on the
    // same port with the same data.
    bool Restart(Server server);

private:
    QString m_dir;
    QString m_env;
};

} // namespace testsupport
