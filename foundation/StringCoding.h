#pragma once
// Coding of stored secrets (saved passwords, coded connection strings).
//
// A value is sealed with authenticated encryption (libsodium's secretbox,
// XSalsa20-Poly1305) under a random key kept in the data folder's key file
// (mode 0600, created on the first EncodeString), and written as printable
// ASCII: "vx1:" followed by the base64 of nonce and sealed text. Texts of any
// length and any characters (UTF-8 inside) are coded. There is no built-in
// key: a coded value is readable only with the key file it was made with.

#include <QString>

#include "Exceptions.h"

VDX_EXCEPTION_CLASS(EStringCoding, Exception)

// The coded form of s; the empty text stays empty. Raises EStringCoding when
// the key file cannot be created or read.
QString EncodeString(const QString &s);
// The text s was coded from. A value that cannot be decoded (another key, a
// damaged or altered value, not a coded value at all) gives the empty text and
// *ok false: callers treat it as no saved value and never use s itself.
QString DecodeString(const QString &s, bool *ok = nullptr);

// The key file: DataFolder + "vdx-coding.key".
QString CodingKeyPath();

// A 32-byte key for a purpose other than coding (a keyed digest), derived
// from the per-user key under Context, exactly 8 characters naming the
// purpose: the key itself never serves two purposes. With Create, a missing
// key file is made as EncodeString makes it; without, a missing key file
// gives the empty array. Raises EStringCoding when the key file cannot be
// made or is damaged.
QByteArray DerivedCodingKey(const char *Context, bool Create);
