#pragma once
// The code pages that dBASE and Paradox tables store their text in. A
// table's text is read and written in its own code page, so that other
// programs sharing the file keep reading what they wrote.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

class TBdeCodePage {
public:
    // A code page by its number (1252, 437, 65001 for UTF-8, 10007 for Mac
    // Cyrillic); an unknown number, or one this build of Qt cannot decode,
    // gives an invalid page.
    static TBdeCodePage ofNumber(int number);
    // The page a .cpg file names ("UTF-8", "1252", "ANSI 1252", "CP850",
    // "8859-1", or any name Qt's converters know: "KOI8-R", "IBM866");
    // invalid when it names none this program can read and write.
    static TBdeCodePage ofCpgText(const QByteArray &text);
    // A page by the name Qt's converters know it by; invalid when they do
    // not, or when it does not read ASCII as ASCII.
    static TBdeCodePage ofName(const QByteArray &name);

    bool isValid() const { return !m_name.isEmpty(); }
    const QByteArray &name() const { return m_name; }
    // Decoding is made once per page: a single-byte page reads through a
    // table of its 256 characters.
    QString decode(QByteArrayView bytes) const;
    // The text of bytes in UTF-8: the bytes themselves where they are so
    // already (ASCII, or valid UTF-8 of a UTF-8 page), else converted into
    // buffer.
    QByteArrayView toUtf8(QByteArrayView bytes, QByteArray &buffer) const;
    // The bytes of text; false when the page cannot hold one of its
    // characters.
    bool encode(const QString &text, QByteArray &bytes) const;

private:
    struct Tables;
    QByteArray m_name;
    std::shared_ptr<Tables> m_tables;
};
