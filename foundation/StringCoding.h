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

// A secret that a connection file keeps coded (a saved password, a coded
// connection string), plain in memory. A stored value that cannot be decoded
// here (coded with another user's key file, or damaged) counts as no value:
// Plain() is empty and Unreadable() true. That stored value is kept as it
// was and is what Coded() answers, so saving the file again never writes an
// empty value over it; setting a plain value (typed into a settings frame,
// or at a login prompt) replaces it.
class TSavedSecret {
public:
    const QString &Plain() const { return FPlain; }
    void SetPlain(const QString &plain);
    bool Unreadable() const { return FUnreadable; }
    // EncodeString of the plain text, or the stored value that could not be
    // decoded, unchanged.
    QString Coded() const;
    // Decodes a stored value.
    void SetCoded(const QString &coded);

private:
    QString FPlain;
    QString FUndecoded;
    bool FUnreadable = false;
};

// What a settings edit shows in place of a saved value that cannot be
// decoded here.
QString UndecodableValueHint();

// The key file: DataFolder + "vdx-coding.key".
QString CodingKeyPath();

// A 32-byte key for a purpose other than coding (a keyed digest), derived
// from the per-user key under Context, exactly 8 characters naming the
// purpose: the key itself never serves two purposes. With Create, a missing
// key file is made as EncodeString makes it; without, a missing key file
// gives the empty array. Raises EStringCoding when the key file cannot be
// made or is damaged.
QByteArray DerivedCodingKey(const char *Context, bool Create);
