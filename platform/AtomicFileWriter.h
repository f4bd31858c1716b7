#pragma once
// A file written in pieces and replaced as a whole (AtomicFile.h), so that a
// large file need not be held in memory at once: the target is replaced only
// by commit(); until then, and when the writer is destroyed without commit(),
// it is left as it was. Each step raises EFileError with the path and the
// system's reason, as writeFileAtomically does.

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
    [[noreturn]] void fail(const QString &what);
    QString m_path;
    QSaveFile m_file;
};
