#include "AtomicFileWriter.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

AtomicFileWriter::AtomicFileWriter(const QString &path, QFileDevice::Permissions permissions)
    : m_path(path), m_file(path)
{
    if (!m_file.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, m_file.errorString()));
    if (permissions && !m_file.setPermissions(permissions)) fail(QStringLiteral("Cannot set permissions of"));
}

void AtomicFileWriter::write(QByteArrayView data)
{
    // A write cut short (the disk filled up midway) says nothing of why;
    // writing on past it fails with the system's reason.
    while (!data.isEmpty()) {
        const qint64 written = m_file.write(data.data(), data.size());
        if (written <= 0) fail(QStringLiteral("Cannot write file"));
        data = data.sliced(written);
    }
}

void AtomicFileWriter::commit()
{
    // A write smaller than QSaveFile's buffer reaches the disk only when the
    // buffer is flushed, and commit() replaces the target even when that
    // flush failed (a full disk left an empty file behind a reported
    // success). So the buffer is flushed and the data synced here, each
    // checked, and the target is replaced only once the disk took them all.
    if (!m_file.flush()) fail(QStringLiteral("Cannot write file"));
    // A file system that cannot sync (EINVAL) has nothing to report.
    if (::fsync(m_file.handle()) != 0 && errno != EINVAL)
        fail(QStringLiteral("Cannot write file"), QString::fromLocal8Bit(std::strerror(errno)));
    if (!m_file.commit())
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(m_path, m_file.errorString()));
}

void AtomicFileWriter::fail(const QString &what, QString reason)
{
    if (reason.isEmpty()) reason = m_file.errorString();
    m_file.cancelWriting();
    throw EFileError(QStringLiteral("%1 \"%2\". %3").arg(what, m_path, reason));
}
