#include "BdeCodePage.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <array>

// What a page decodes with, made once: the characters of the 256 bytes of a
// single-byte page, else a decoder (the pages of Asian languages, UTF-8).
struct TBdeCodePage::Tables {
    bool singleByte = false;
    std::array<char16_t, 256> chars{};
    QStringDecoder decoder;
};

namespace {
bool isAscii(QByteArrayView bytes)
{
    for (char c : bytes)
        if (quint8(c) >= 0x80) return false;
    return true;
}
} // namespace

TBdeCodePage TBdeCodePage::ofNumber(int number)
{
    QByteArray name;
    switch (number) {
    case 65001: name = "UTF-8"; break;
    case 437: case 737: case 850: case 852: case 855: case 857: case 860: case 861: case 862: case 863: case 864:
    case 865: case 866: case 869:
        name = "cp" + QByteArray::number(number);
        break;
    case 874: case 1250: case 1251: case 1252: case 1253: case 1254: case 1255: case 1256: case 1257: case 1258:
    case 949:
        name = "windows-" + QByteArray::number(number);
        break;
    case 932: name = "Shift_JIS"; break;
    case 936: name = "GBK"; break;
    case 950: name = "Big5"; break;
    case 10000: name = "macintosh"; break;
    case 10006: name = "x-mac-greek"; break;
    case 10007: name = "x-mac-cyrillic"; break;
    case 10029: name = "x-mac-centraleurroman"; break;
    default:
        if (number >= 28591 && number <= 28599) name = "ISO-8859-" + QByteArray::number(number - 28590);
        break;
    }
    return ofName(name);
}

TBdeCodePage TBdeCodePage::ofName(const QByteArray &name)
{
    TBdeCodePage page;
    if (name.isEmpty()) return page;
    auto tables = std::make_shared<Tables>();
    tables->decoder = QStringDecoder(name.constData(), QStringConverter::Flag::Stateless);
    // Qt decodes only the pages it was built with (ICU brings most).
    if (!tables->decoder.isValid() || !QStringEncoder(name.constData()).isValid()) return page;
    const auto decode = [&tables](QByteArrayView bytes) {
        QString text = tables->decoder.decode(bytes);
        tables->decoder.resetState();
        return text;
    };
    // Numbers, dates and the blanks that pad a field are ASCII in every
    // table: a page that reads them otherwise (UTF-16, EBCDIC) cannot be a
    // table's page.
    for (char c = ' '; c <= '~'; ++c)
        if (decode(QByteArrayView(&c, 1)) != QString(QLatin1Char(c))) return page;
    // A page of one byte a character reads every byte alone, and a high
    // byte before another as two characters; in the pages of two bytes a
    // character (Asian pages, UTF-8) some lead byte joins the next one
    // (0xA1 follows a lead byte in all of them).
    tables->singleByte = true;
    for (int b = 0; b < 256 && tables->singleByte; ++b) {
        const char pair[2] = {char(b), '\xA1'};
        // A byte the page leaves undefined reads as U+FFFD, as from the
        // decoder.
        const QString c = decode(QByteArrayView(pair, 1));
        if (c.size() != 1 || decode(QByteArrayView(pair, 2)).size() != 2) tables->singleByte = false;
        else tables->chars[size_t(b)] = c[0].unicode();
    }
    page.m_name = name;
    page.m_tables = std::move(tables);
    return page;
}

TBdeCodePage TBdeCodePage::ofCpgText(const QByteArray &text)
{
    const QString t = QString::fromLatin1(text).trimmed().toUpper();
    if (t == QLatin1String("UTF-8") || t == QLatin1String("UTF8")) return ofNumber(65001);
    static const QRegularExpression iso(QStringLiteral("^(?:ISO[- ]?)?8859[-_ ]?(\\d{1,2})$"));
    if (const auto m = iso.match(t); m.hasMatch()) return ofNumber(28590 + m.captured(1).toInt());
    static const QRegularExpression numbered(QStringLiteral("^(?:ANSI[ _]?|OEM[ _]?|CP[ _]?|WINDOWS-)?(\\d{3,5})$"));
    if (const auto m = numbered.match(t); m.hasMatch()) return ofNumber(m.captured(1).toInt());
    // Other programs write the names of their converters (GDAL: "KOI8-R",
    // "IBM866", "LATIN1"): any that Qt's converters know is taken.
    static const QRegularExpression name(QStringLiteral("^[A-Z0-9][A-Z0-9_.:-]{0,39}$"));
    if (name.match(t).hasMatch()) return ofName(t.toLatin1());
    return {};
}

QString TBdeCodePage::decode(QByteArrayView bytes) const
{
    if (!m_tables) return QString::fromLatin1(bytes);
    if (!m_tables->singleByte) {
        if (m_name == "UTF-8") return QString::fromUtf8(bytes);
        return m_tables->decoder.decode(bytes);
    }
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) out[i] = m_tables->chars[quint8(bytes[i])];
    return text;
}

QByteArrayView TBdeCodePage::toUtf8(QByteArrayView bytes, QByteArray &buffer) const
{
    if (m_name == "UTF-8" ? bytes.isValidUtf8() : m_tables && m_tables->singleByte && isAscii(bytes)) return bytes;
    buffer = decode(bytes).toUtf8();
    return buffer;
}

bool TBdeCodePage::encode(const QString &text, QByteArray &bytes) const
{
    QStringEncoder encoder(m_name.constData(), QStringConverter::Flag::Stateless);
    bytes = encoder.encode(text);
    // Some converters put a substitute in silently: reading the bytes back
    // must give the text.
    return !encoder.hasError() && decode(bytes) == text;
}
