/*
 * Builds an Excel 97-2003 workbook in memory. Begin checks the column count and stores the bold
 * title cells. Row turns each value into a number, boolean, date or shared-string cell record
 * appended to m_cells. End assembles the globals (fonts, formats, shared strings) and the sheet,
 * then writes everything through an OLE2 container as the Workbook stream. Texts are collected in
 * m_strings, with m_stringIndex as their lookup, so repeated texts share one table entry; nothing
 * reaches the device before End.
 */
#include "grid/export/ExportAsXLS.h"

#include <QDateTime>
#include <QIODevice>
#include <QtEndian>
#include <cmath>

#include "Exceptions.h"
#include "dataset/DataSet.h"
#include "WallClock.h"

namespace {

// Record numbers.
enum : quint16 {
    rtEOF = 0x000A,
    rtCONTINUE = 0x003C,
    rtWINDOW1 = 0x003D,
    rtCODEPAGE = 0x0042,
    rtCOLINFO = 0x007D,
    rtBOUNDSHEET = 0x0085,
    rtFONT = 0x0031,
    rtXF = 0x00E0,
    rtSST = 0x00FC,
    rtLABELSST = 0x00FD,
    rtDIMENSIONS = 0x0200,
    rtNUMBER = 0x0203,
    rtBOOLERR = 0x0205,
    rtWINDOW2 = 0x023E,
    rtSTYLE = 0x0293,
    rtBOF = 0x0809,
};

// Cell formats (XF indexes) after the fifteen style formats.
enum : quint16 { xfGeneral = 15, xfDate = 16, xfDateTime = 17, xfTime = 18, xfTitle = 19 };

// The most data bytes one record carries; sharedStrings breaks the string table into CONTINUE
// records at this size.
constexpr int MaxRecordData = 8224;

class Bytes {
public:
    QByteArray data;
    void u8(quint8 v) { data.append(char(v)); }
    void u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        data.append(b, 2);
    }
    void u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        data.append(b, 4);
    }
    void f64(double v)
    {
        char b[8];
        qToLittleEndian(v, b);
        data.append(b, 8);
    }
};

// A record is its type and its data length, both 16-bit little-endian, followed by the data. The
// length is cast to 16 bits, so callers keep data within MaxRecordData.
void record(QByteArray &out, quint16 type, const QByteArray &data)
{
    Bytes r;
    r.u16(type);
    r.u16(quint16(data.size()));
    out += r.data;
    out += data;
}

QByteArray bof(quint16 kind)
{
    Bytes b;
    b.u16(0x0600);
    b.u16(kind);
    b.u16(0x0DBB);
    b.u16(0x07CC);
    b.u32(0);
    b.u32(6);
    return b.data;
}

QByteArray font(bool bold)
{
    Bytes b;
    b.u16(200); // 10 points
    b.u16(0);
    b.u16(0x7FFF);
    b.u16(bold ? 700 : 400);
    b.u16(0);
    b.u8(0);
    b.u8(0);
    b.u8(0);
    b.u8(0);
    const QByteArray name("Arial");
    b.u8(quint8(name.size()));
    b.u8(0);
    b.data += name;
    return b.data;
}

// The style flag picks between the fifteen style records that globals writes first and the cell
// formats after them; fontIndex 1 selects the bold font.
QByteArray xf(quint16 fontIndex, quint16 format, bool style)
{
    Bytes b;
    b.u16(fontIndex);
    b.u16(format);
    b.u16(style ? 0xFFF5 : 0x0001);
    b.u8(0x20); // bottom-aligned
    b.u8(0);
    b.u8(0);
    b.u8(style ? 0x00 : 0xF8);
    b.u32(0);
    b.u32(0);
    b.u16(0x20C0);
    return b.data;
}

// Decides a string's encoding in the string table: one byte per character when every character
// fits in Latin-1, two bytes otherwise.
bool isLatin1(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() > 0xFF) return false;
    return true;
}

// Excel's day count: days since 30 December 1899, the time as the fraction.
double serialOf(const QDateTime &dt)
{
    // For 2000-01-01 12:00, daysTo gives 36526 and the time adds half a day, so the serial is
    // 36526.5.
    static const QDate epoch(1899, 12, 30);
    const qint64 days = epoch.daysTo(dt.date());
    return double(days) + double(dt.time().msecsSinceStartOfDay()) / 86400000.0;
}

} // namespace

void TExportAsXLS::Begin(QIODevice &out, const QList<TExportColumn> &columns)
{
    // Checked before anything is stored, so a grid that is too wide fails at once.
    if (columns.size() > MaxColumns)
        throw Exception(QStringLiteral("An Excel sheet holds at most %1 columns; the grid has %2.")
                            .arg(MaxColumns)
                            .arg(columns.size()));
    m_device = &out;
    m_columns = columns;
    m_cells.clear();
    m_stringIndex.clear();
    m_strings.clear();
    m_stringTotal = 0;
    // Row 0 is the title row, so data rows start at 1 and m_rows is always the next row to write.
    m_rows = 1;
    for (int c = 0; c < m_columns.size(); ++c) label(0, c, xfTitle, m_columns[c].Title);
}

void TExportAsXLS::Row(const TExportRow &row)
{
    // With the title in row 0, at most 65535 data rows fit. Only End writes the device, so
    // throwing here leaves it unwritten by this writer.
    if (m_rows >= MaxRows)
        throw Exception(QStringLiteral("An Excel sheet holds at most %1 rows: the title row and %2 rows of data. "
                                       "The grid has more rows; nothing was written.")
                            .arg(MaxRows)
                            .arg(MaxRows - 1));
    const int r = m_rows++;
    for (int c = 0; c < m_columns.size(); ++c) {
        const QVariant &value = row.Value(c);
        // A null cell gets no record at all and stays empty in the sheet.
        if (!value.isValid() || value.isNull()) continue;
        const TFieldType type = m_columns[c].DataType;
        switch (value.metaType().id()) {
        case QMetaType::Bool: {
            Bytes b;
            b.u16(quint16(r));
            b.u16(quint16(c));
            b.u16(xfGeneral);
            b.u8(value.toBool() ? 1 : 0);
            b.u8(0);
            record(m_cells, rtBOOLERR, b.data);
            continue;
        }
        case QMetaType::QDate:
            // Dates before 1900 get no serial here and fall through to text.
            if (value.toDate() >= QDate(1900, 1, 1)) {
                number(r, c, xfDate, serialOf(WallClock(value.toDate())));
                continue;
            }
            break;
        case QMetaType::QDateTime: {
            const QDateTime dt = value.toDateTime();
            if (dt.date() >= QDate(1900, 1, 1)) {
                // A time column keeps only the fraction: 36526.5 minus its floor, 36526, gives
                // 0.5, which is noon.
                const bool timeOnly = type == ftTime;
                number(r, c, type == ftDate ? xfDate : timeOnly ? xfTime : xfDateTime,
                       timeOnly ? serialOf(dt) - std::floor(serialOf(dt)) : serialOf(dt));
                continue;
            }
            // A date before 1900 still becomes a time cell, holding only the time of day, when the
            // column is a time column or the date is the serial's day zero; any other date before
            // 1900 becomes text.
            if (type == ftTime || dt.date() == QDate(1899, 12, 30)) {
                number(r, c, xfTime, double(dt.time().msecsSinceStartOfDay()) / 86400000.0);
                continue;
            }
            break;
        }
        case QMetaType::QTime:
            number(r, c, xfTime, double(value.toTime().msecsSinceStartOfDay()) / 86400000.0);
            continue;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            number(r, c, xfGeneral, value.toDouble());
            continue;
        case QMetaType::LongLong:
        case QMetaType::ULongLong: {
            // Past 2^53 a double would change the number: such values stay text.
            const double d = value.toDouble();
            if (std::fabs(d) <= 9007199254740992.0) {
                number(r, c, xfGeneral, d);
                continue;
            }
            break;
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = value.toDouble();
            // Infinities and NaN fall through to text.
            if (std::isfinite(d)) {
                number(r, c, xfGeneral, d);
                continue;
            }
            break;
        }
        default:
            // A numeric column whose value arrives as another type is judged by its digit count.
            // For example, "12345.678" has 8 digits and becomes a number, while a 20-digit decimal
            // stays text. A value that VariantAsFloat cannot convert is caught and also falls
            // through to text.
            if (IsNumericFieldType(type)) {
                // Decimals held as text keep their digits as text past what
                // a double holds.
                const QString digits = value.toString();
                qsizetype significant = 0;
                for (QChar ch : digits) significant += ch.isDigit() ? 1 : 0;
                if (significant <= 15) {
                    try {
                        const double d = VariantAsFloat(value, m_columns[c].Title);
                        if (std::isfinite(d)) {
                            number(r, c, xfGeneral, d);
                            continue;
                        }
                    } catch (const Exception &) {
                    }
                }
            }
            break;
        }
        // Every case that breaks out of the switch ends here: the display text becomes a
        // shared-string cell, limited to MaxCellText characters.
        const QString text = row.Text(c);
        if (text.size() > MaxCellText)
            throw Exception(QStringLiteral("Field %1 in row %2 holds %3 characters; an Excel cell holds at most %4.")
                                .arg(m_columns[c].Title)
                                .arg(row.Number() + 1)
                                .arg(text.size())
                                .arg(MaxCellText));
        label(r, c, xfGeneral, text);
    }
}

void TExportAsXLS::label(int row, int column, quint16 xfIndex, const QString &text)
{
    // The first occurrence of a text appends it to m_strings and remembers its position; later
    // occurrences reuse that index.
    auto it = m_stringIndex.constFind(text);
    quint32 index;
    if (it == m_stringIndex.constEnd()) {
        index = quint32(m_strings.size());
        m_stringIndex.insert(text, index);
        m_strings << text;
    } else {
        index = *it;
    }
    // Counts every label cell, repeats included. A title "id" and a value "id" give a total of 2
    // and 1 unique string; these are the two counts at the head of the table.
    ++m_stringTotal;
    Bytes b;
    b.u16(quint16(row));
    b.u16(quint16(column));
    b.u16(xfIndex);
    b.u32(index);
    record(m_cells, rtLABELSST, b.data);
}

void TExportAsXLS::number(int row, int column, quint16 xfIndex, double value)
{
    // Every numeric, date and time cell is a NUMBER record holding a little-endian double; the XF
    // index decides how the value is shown.
    Bytes b;
    b.u16(quint16(row));
    b.u16(quint16(column));
    b.u16(xfIndex);
    b.f64(value);
    record(m_cells, rtNUMBER, b.data);
}

QByteArray TExportAsXLS::sharedStrings() const
{
    // The table runs over CONTINUE records of at most 8224 bytes. A string's
    // header never splits; its characters may, and the part in the next
    // record starts with the flags byte again.
    QByteArray out;
    // The table's head holds the count of label cells, then the count of unique strings.
    Bytes current;
    current.u32(m_stringTotal);
    current.u32(quint32(m_strings.size()));
    quint16 type = rtSST;
    // The first record written is the SST itself; every later one is a CONTINUE.
    auto flush = [&] {
        record(out, type, current.data);
        current.data.clear();
        type = rtCONTINUE;
    };
    for (const QString &s : m_strings) {
        const bool narrow = isLatin1(s);
        const int charSize = narrow ? 1 : 2;
        // A string's 3-byte head and at least its first character must fit, or the record is
        // flushed first.
        if (current.data.size() + 3 + charSize > MaxRecordData) flush();
        current.u16(quint16(s.size()));
        current.u8(narrow ? 0 : 1);
        qsizetype i = 0;
        for (;;) {
            // Take a 10000-character Latin-1 string after the 8-byte head: the record holds 11
            // bytes, so 8213 characters fit. The remaining 1787 go into a CONTINUE record after
            // its flags byte.
            const qsizetype room = (MaxRecordData - current.data.size()) / charSize;
            const qsizetype take = qMin(room, s.size() - i);
            for (qsizetype k = i; k < i + take; ++k) {
                if (narrow) current.u8(quint8(s.at(k).unicode()));
                else current.u16(s.at(k).unicode());
            }
            i += take;
            if (i >= s.size()) break;
            flush();
            current.u8(narrow ? 0 : 1);
        }
    }
    // Writes the last, partly filled record; with no strings it holds just the two counts.
    flush();
    return out;
}

QByteArray TExportAsXLS::globals(quint32 sheetOffset) const
{
    // The records are written in file order: the shared-string table comes after the BOUNDSHEET
    // entry and before the globals' EOF.
    QByteArray out;
    record(out, rtBOF, bof(0x0005));
    {
        Bytes b;
        b.u16(1200); // UTF-16
        record(out, rtCODEPAGE, b.data);
    }
    {
        Bytes b;
        b.u16(0);
        b.u16(0);
        b.u16(0x4000);
        b.u16(0x2000);
        b.u16(0x0038);
        b.u16(0);
        b.u16(0);
        b.u16(1);
        b.u16(0x0258);
        record(out, rtWINDOW1, b.data);
    }
    // Fonts 0 to 3 and 5 (there is no font 4); font 1 is bold.
    for (int i = 0; i < 5; ++i) record(out, rtFONT, font(i == 1));
    // XF indexes follow the write order. The fifteen style records take 0 to 14, so the five cell
    // formats land on 15 to 19, matching xfGeneral to xfTitle.
    for (int i = 0; i < 15; ++i) record(out, rtXF, xf(0, 0, true));
    record(out, rtXF, xf(0, 0, false));  // general
    record(out, rtXF, xf(0, 14, false)); // date
    record(out, rtXF, xf(0, 22, false)); // date and time
    record(out, rtXF, xf(0, 21, false)); // time
    record(out, rtXF, xf(1, 0, false));  // title
    {
        Bytes b;
        b.u16(0x8000);
        b.u8(0);
        b.u8(0xFF);
        record(out, rtSTYLE, b.data);
    }
    {
        Bytes b;
        // The byte position of the sheet's BOF in the Workbook stream; End passes the size of the
        // globals.
        b.u32(sheetOffset);
        b.u8(0);
        b.u8(0);
        const QByteArray name("Sheet1");
        b.u8(quint8(name.size()));
        b.u8(0);
        b.data += name;
        record(out, rtBOUNDSHEET, b.data);
    }
    out += sharedStrings();
    record(out, rtEOF, {});
    return out;
}

void TExportAsXLS::End()
{
    // The sheet's offset depends on the size of the globals, which hold the
    // offset in a fixed-size field: measure first, then write.
    const quint32 offset = quint32(globals(0).size());
    QByteArray sheet;
    record(sheet, rtBOF, bof(0x0010));
    for (int c = 0; c < m_columns.size(); ++c) {
        Bytes b;
        b.u16(quint16(c));
        b.u16(quint16(c));
        // Width is in 256ths of a unit, taking 7 pixels per unit and bounded to 1 to 255 units: a
        // 64-pixel column gives 64*256/7 = 2340.
        b.u16(quint16(qBound(256, m_columns[c].PixelWidth * 256 / 7, 255 * 256)));
        b.u16(xfGeneral);
        b.u16(0);
        b.u16(0);
        record(sheet, rtCOLINFO, b.data);
    }
    {
        Bytes b;
        b.u32(0);
        // Stores the last row plus one; m_rows already counts the title row.
        b.u32(quint32(m_rows));
        b.u16(0);
        b.u16(quint16(m_columns.size()));
        b.u16(0);
        record(sheet, rtDIMENSIONS, b.data);
    }
    {
        Bytes b;
        b.u16(0x06B6);
        b.u16(0);
        b.u16(0);
        b.u32(64);
        b.u16(0);
        b.u16(0);
        b.u32(0);
        record(sheet, rtWINDOW2, b.data);
    }
    // The stream order matters. Globals come first, then the sheet's BOF, COLINFO, DIMENSIONS and
    // WINDOW2, then the cells collected by Row, then the sheet's EOF. This way the sheet starts
    // exactly at the offset measured above.
    TOle2Container container;
    container.Begin(*m_device, QStringLiteral("Workbook"));
    container.Write(globals(offset));
    container.Write(sheet);
    container.Write(m_cells);
    QByteArray end;
    record(end, rtEOF, {});
    container.Write(end);
    container.Finish();
    // Frees the cell records; the strings and counters are reset by the next Begin.
    m_cells.clear();
}
