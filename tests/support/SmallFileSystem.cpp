#include "SmallFileSystem.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

namespace {
QByteArray fillerPath(const QString &folder) { return QFile::encodeName(folder + QStringLiteral("/.filler")); }
} // namespace

SmallFileSystem::SmallFileSystem(const QString &folder, qint64 bytes) : m_folder(folder)
{
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0) {
        m_mounted = true;
        return;
    }
    const int error = errno;
    m_unavailable = QStringLiteral("mounting a tmpfs on %1 failed (%2)").arg(folder, QString::fromLocal8Bit(std::strerror(error)));
    if (error == EPERM) m_unavailable += QStringLiteral("; it needs root or CAP_SYS_ADMIN");
}

SmallFileSystem::~SmallFileSystem()
{
    // Detached, so that a file the program still holds open does not keep
    // the mount in the way of the folder's removal.
    if (m_mounted) ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

bool SmallFileSystem::fill()
{
    if (!m_mounted) return false;
    const int fd = ::open(fillerPath(m_folder).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    static const char chunk[4096] = {};
    ssize_t written = 0;
    do {
        written = ::write(fd, chunk, sizeof chunk);
    } while (written > 0);
    // tmpfs counts whole pages: a short write took the last one.
    const bool full = written < 0 && errno == ENOSPC;
    ::close(fd);
    return full;
}

void SmallFileSystem::release() { ::unlink(fillerPath(m_folder).constData()); }

} // namespace testsupport
