#pragma once
// Numbered backups of connection files: before a connection file is written
// again, the previous version is copied to history/<name>.vdxc.~K~ with the
// first free K counting up from 1 (a gap is reused). Backups are never
// removed.

#include <QString>

// historyFolder + "/" + fileName + ".~" + number + "~".
QString BackupFileName(const QString &historyFolder, const QString &fileName, int number);

// The first number from 1 whose backup does not exist yet.
int NextBackupNumber(const QString &historyFolder, const QString &fileName);

// Copies source into historyFolder under the next free number and answers the
// backup's path. Nothing is copied, and the empty text answered, when source
// does not exist or the copy fails; the folder must exist.
QString CopyToNumberedBackup(const QString &source, const QString &historyFolder);
