#pragma once
// Files the program writes go through here: the new content is written to a
// temporary file beside the target and renamed over it, so a crash or a full
// disk never leaves half a file.

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include "Exceptions.h"

VDX_EXCEPTION_CLASS(EFileError, Exception)

// Replaces path with data. permissions, when given, are set on the new file
// (for example 0600 for connection files). Raises EFileError with the path and
// the system's reason on failure; the old file is then left as it was.
void writeFileAtomically(const QString &path, const QByteArray &data,
                         QFileDevice::Permissions permissions = {});
