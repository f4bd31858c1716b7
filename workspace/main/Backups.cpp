#include "main/Backups.h"

#include <QFile>
#include <QFileInfo>

QString BackupFileName(const QString &historyFolder, const QString &fileName, int number)
{
    return historyFolder + QLatin1Char('/') + fileName + QStringLiteral(".~") + QString::number(number)
           + QLatin1Char('~');
}

int NextBackupNumber(const QString &historyFolder, const QString &fileName)
{
    int k = 1;
    // exists() on a dangling link answers false; a taken name is never
    // overwritten, so check the link itself too.
    while (true) {
        const QFileInfo info(BackupFileName(historyFolder, fileName, k));
        if (!info.exists() && !info.isSymLink()) return k;
        ++k;
    }
}

QString CopyToNumberedBackup(const QString &source, const QString &historyFolder)
{
    if (!QFileInfo::exists(source)) return QString();
    const QString fileName = QFileInfo(source).fileName();
    const QString target = BackupFileName(historyFolder, fileName, NextBackupNumber(historyFolder, fileName));
    // QFile::copy keeps the source's permissions, so a backup of a connection
    // file stays readable by its owner only.
    return QFile::copy(source, target) ? target : QString();
}
