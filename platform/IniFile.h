#pragma once
// INI files with the private-profile semantics the program's settings rely on:
// section and key names match without regard to letter case, values are
// stored as they are (no escaping, no lists), and writing a key keeps every
// other byte of the file, comments and unknown lines included. Not QSettings,
// which escapes values, splits commas into lists and rewrites the file.
//
// Every call goes to the file itself, so two objects (or a helper that opens
// the file by name) over the same file never overwrite each other's keys.
//
// Reading never fails: a missing or unreadable file, a missing section or key,
// a line that is not "key=value", or a value that is not a number all give the
// default. Writing replaces the file atomically and raises EIniFileException
// when it cannot; the file is then left as it was.
//
// Lines: "[section]" starts a section (the name ends at the first "]"), lines
// starting with ";" are comments, "key=value" lines before any section are
// ignored. Names and values are trimmed of blanks and tabs. When a key occurs
// twice in a section, or a section twice in the file, the first one counts,
// for reading and for writing.

#include <QByteArray>
#include <QString>

#include "Exceptions.h"

VDX_EXCEPTION_CLASS(EIniFileException, Exception)

class IniFile {
public:
    explicit IniFile(const QString &fileName);

    const QString &fileName() const { return m_fileName; }

    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    // A decimal number (optionally signed) or a hexadecimal one written as
    // 0x... or $...; anything else, or a number outside the int range, gives
    // the default.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // Any integer other than 0 reads as true; a value that is no integer gives
    // the default.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    // Sets the key, adding the section and the key when they are missing.
    // Raises EIniFileException when the name or value cannot be stored as one
    // line (a line break, a "]" in the section, a "=" in the key, an empty
    // name) or when the file cannot be read or written.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    // Written as 1 or 0.
    void writeBool(const QString &section, const QString &key, bool value);

    // Files larger than this are not read as settings: reading gives the
    // defaults and writing refuses, so such a file is never cut down.
    static constexpr qint64 MaxFileSize = 64 * 1024 * 1024;

private:
    enum class Load { Ok, Missing, Failed };
    Load load(QByteArray &data, QString *reason) const;

    QString m_fileName;
};
