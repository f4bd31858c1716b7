#pragma once
// The cube file (*.hcube): one built cube, little-endian binary.
//
//   "VDXHCUBE"  u32 format version (1)  u32 flags (0)
//   u64 source rows
//   u32 dimensions; each: text name, u8 group, u8 is-date, u32 levels,
//       levels x text level name, u32 members, members x levels x text label
//   u32 facts; each: text name
//   u64 cells; keys (cells x key dimensions x u32 member id), rows (cells x
//       i64), then per cell and fact count (i64), sum, min, max (f64)
//   u32 CRC-32 of everything before it
//
// Texts are u32 byte count and UTF-8. A cube file comes from outside: every
// count and size is checked against the bytes that are there, every member
// id against its dimension, before anything is allocated from it; a damaged,
// truncated or foreign file raises ECubeFileError naming the file.
//
// SaveCubeToFile writes a temporary file beside the target and renames it
// into place, so a failed write leaves the old file as it was.

#include <QByteArray>
#include <QString>

#include "AtomicFile.h"
#include "olap/OlapCube.h"

VDX_EXCEPTION_CLASS(ECubeFileError, EFileError)

constexpr quint32 CubeFileVersion = 1;

void SaveCubeToFile(const TCube &cube, const QString &fileName);
TCube LoadCubeFromFile(const QString &fileName);

// The same on bytes; name is what the messages call the file.
QByteArray CubeToBytes(const TCube &cube);
TCube CubeFromBytes(const QByteArray &bytes, const QString &name);
