/*
 * Starts private database servers through a bash script when constructed, and stops them when
 * destroyed if Ok() holds. The script prints a directory whose env file holds "export NAME=value"
 * lines; Settings reads a server's values from them. Restart sends the script the directory and
 * the service's name.
 */
#include "PrivateServers.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace testsupport {
namespace {

const QString script = QStringLiteral(VDX_SOURCE_DIR "/scripts/test-servers.sh");

bool run(const QStringList &arguments, QString *output = nullptr)
{
    QProcess p;
    // The script's errors go straight to the test's own error output.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("bash"), QStringList{script} + arguments);
    // Waits up to 180 s. A timeout, a crash or a non-zero exit returns false and leaves output
    // unset.
    if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return false;
    if (output) *output = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    return true;
}

} // namespace

PrivateServers::PrivateServers()
{
    QString dir;
    // The script prints the servers' directory on standard output.
    if (!run({QStringLiteral("start")}, &dir) || dir.isEmpty()) return;
    QFile f(dir + QStringLiteral("/env"));
    if (!f.open(QIODevice::ReadOnly)) return;
    m_env = QString::fromUtf8(f.readAll());
    // m_dir is assigned last, only after the env file was read.
    m_dir = dir;
}

PrivateServers::~PrivateServers()
{
    if (Ok()) run({QStringLiteral("stop"), m_dir});
}

ServerSettings PrivateServers::Settings(Server server) const
{
    return serverSettingsFrom(server, [this](const QString &name) {
        // MultilineOption anchors ^ and $ at each line of the env text. The name is put into the
        // pattern as given.
        const QRegularExpression re(QStringLiteral("^export ") + name + QStringLiteral("=(.*)$"),
                                    QRegularExpression::MultilineOption);
        // A name that is missing gives an empty string.
        return re.match(m_env).captured(1).trimmed();
    });
}

bool PrivateServers::Restart(Server server)
{
    // PostgreSQL maps to "postgres" and every other server to "mariadb".
    return Ok()
           && run({QStringLiteral("restart"), m_dir,
                   server == Server::PostgreSQL ? QStringLiteral("postgres") : QStringLiteral("mariadb")});
}

} // namespace testsupport
