/*
 * Writes data in one piece through AtomicFileWriter, then commits it.
 */
#include "AtomicFile.h"

#include "AtomicFileWriter.h"

void writeFileAtomically(const QString &path, const QByteArray &data,
                         QFileDevice::Permissions permissions)
{
    AtomicFileWriter file(path, permissions);
    file.write(data);
    file.commit();
}
