#include "AtomicFile.h"

#include <QSaveFile>

void writeFileAtomically(const QString &path, const QByteArray &data,
                         QFileDevice::Permissions permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    if (permissions && !file.setPermissions(permissions)) {
        file.cancelWriting();
        throw EFileError(QStringLiteral("Cannot set permissions of \"%1\". %2").arg(path, file.errorString()));
    }
    if (file.write(data) != data.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, reason));
    }
    if (!file.commit())
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()));
}
