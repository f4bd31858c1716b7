#include "AtomicFileWriter.h"

AtomicFileWriter::AtomicFileWriter(const QString &path, QFileDevice::Permissions permissions)
    : m_path(path), m_file(path)
{
    if (!m_file.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, m_file.errorString()));
    if (permissions && !m_file.setPermissions(permissions)) fail(QStringLiteral("Cannot set permissions of"));
}

void AtomicFileWriter::write(QByteArrayView data)
{
    if (m_file.write(data.data(), data.size()) != data.size()) fail(QStringLiteral("Cannot write file"));
}

void AtomicFileWriter::commit()
{
    if (!m_file.commit())
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(m_path, m_file.errorString()));
}

void AtomicFileWriter::fail(const QString &what)
{
    const QString reason = m_file.errorString();
    m_file.cancelWriting();
    throw EFileError(QStringLiteral("%1 \"%2\". %3").arg(what, m_path, reason));
}
