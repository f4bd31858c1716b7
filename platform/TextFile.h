#pragma once
// Reading text files whole: their bytes, and whether those bytes can be read
// as UTF-8 as they stand (see decodeTextFile in Persistent.h).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The whole content of a file; raises EFileError when it cannot be read.
QByteArray readFileBytes(const QString &path);
// True when decodeTextFile reads bytes as UTF-8 and they are valid UTF-8
// (after an optional signature), so that they can be read as they stand.
bool isUtf8TextFile(QByteArrayView bytes);
