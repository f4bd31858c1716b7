#pragma once
// A file written in pieces and replaced as a whole (AtomicFile.h), so that a
// large file need not be held in memory at once: the target is replaced only
// by commit(), once every byte was flushed and synced to the disk; until
// then, and when the writer is destroyed without commit() or a step failed,
// it is left as it was. Each step raises EFileError with the path and the
// system's reason ("No space left on device"), as writeFileAtomically does.

#include <QByteArrayView>
#include <QFileDevice>
#include <QSaveFile>
#include <QString>

#include "AtomicFile.h"

class AtomicFileWriter {
public:
    // permissions, when given, are set on the new file.
    explicit AtomicFileWriter(const QString &path, QFileDevice::Permissions permissions = {});
    void write(QByteArrayView data);
    void commit();

private:
    // Drops the new file and raises; reason defaults to the file's error.
    [[noreturn]] void fail(const QString &what, QString reason = QString());
    QString m_path;
    QSaveFile m_file;
};
