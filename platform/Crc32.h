#pragma once
// CRC-32 (the polynomial of zip and PNG) over bytes.

#include <QtGlobal>

quint32 crc32Of(const char *data, qsizetype size);
