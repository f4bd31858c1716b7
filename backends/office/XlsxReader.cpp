// .xlsx workbooks: a zip archive of XML parts, read with libzip and
// QXmlStreamReader. Only what the values need is read: the workbook's sheet
// list, the shared strings, the cell formats (to tell dates from numbers)
// and each sheet's cells.

#include <QDate>
#include <QFile>
#include <cmath>
#include <QHash>
#include <QXmlStreamReader>
#include "clientlib/LibZip.h"

#include "OfficeTable.h"

namespace OfficeFiles {
namespace {

// No part of a workbook is allowed to unpack to more than this.
constexpr zip_uint64_t maxPartSize = zip_uint64_t(1) << 30;

class Archive {
public:
    explicit Archive(const QString &fileName) : m_fileName(fileName)
    {
        int error = 0;
        m_zip = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (!m_zip) {
            zip_error_t e;
            zip_error_init_with_code(&e, error);
            const QString why = QString::fromUtf8(zip_error_strerror(&e));
            zip_error_fini(&e);
            fail(fileName, QStringLiteral("not an Excel workbook (%1).").arg(why));
        }
    }
    ~Archive() { zip_discard(m_zip); }
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    bool has(const QString &name) const { return zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0; }

    QByteArray read(const QString &name) const
    {
        const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), 0);
        if (index < 0) fail(m_fileName, QStringLiteral("the part %1 is missing.").arg(name));
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            fail(m_fileName, QStringLiteral("the part %1 cannot be read.").arg(name));
        if (st.size > maxPartSize) fail(m_fileName, QStringLiteral("the part %1 is too large.").arg(name));
        zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
        if (!file) fail(m_fileName, QStringLiteral("the part %1 cannot be read.").arg(name));
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        const zip_int64_t got = zip_fread(file, data.data(), st.size);
        zip_fclose(file);
        if (got < 0 || zip_uint64_t(got) != st.size)
            fail(m_fileName, QStringLiteral("the part %1 is damaged.").arg(name));
        return data;
    }

private:
    QString m_fileName;
    zip_t *m_zip = nullptr;
};

void checkXml(const QXmlStreamReader &xml, const QString &fileName, const QString &part)
{
    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        fail(fileName, QStringLiteral("the part %1 is damaged (%2).").arg(part, xml.errorString()));
    if (xml.hasError()) fail(fileName, QStringLiteral("the part %1 is truncated.").arg(part));
}

// The text of a string item (<si> or <is>): its <t> texts, also those of
// rich-text runs, but not the phonetic ones (<rPh>).
QString itemText(QXmlStreamReader &xml)
{
    const QStringView end = xml.name();
    const QString endName = end.toString();
    QString text;
    int phonetic = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("rPh")) ++phonetic;
            else if (xml.name() == QLatin1String("t") && !phonetic) text += xml.readElementText();
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QLatin1String("rPh")) --phonetic;
            else if (xml.name() == endName) break;
        }
    }
    return text;
}

QStringList sharedStrings(const Archive &zip, const QString &fileName)
{
    const QString part = QStringLiteral("xl/sharedStrings.xml");
    QStringList strings;
    if (!zip.has(part)) return strings;
    QXmlStreamReader xml(zip.read(part));
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
            strings << itemText(xml);
    }
    checkXml(xml, fileName, part);
    return strings;
}

// Whether a number format shows a date or a time: the built-in ones, and
// custom codes with day, month, year or hour letters outside quotes and
// brackets.
bool isDateFormat(int id, const QString &code)
{
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47)) return true;
    if (code.isEmpty()) return false;
    bool quoted = false;
    int bracket = 0;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('"')) quoted = !quoted;
        else if (quoted) continue;
        else if (c == QLatin1Char('\\')) ++i;
        else if (c == QLatin1Char('[')) ++bracket;
        else if (c == QLatin1Char(']')) bracket = std::max(0, bracket - 1);
        else if (!bracket && QStringLiteral("dmyhsDMYHS").contains(c)) return true;
    }
    return false;
}

// For each cell format (the s attribute of a cell), whether it shows a date.
std::vector<bool> dateStyles(const Archive &zip, const QString &fileName)
{
    const QString part = QStringLiteral("xl/styles.xml");
    std::vector<bool> styles;
    if (!zip.has(part)) return styles;
    QXmlStreamReader xml(zip.read(part));
    QHash<int, QString> codes;
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("numFmt")) {
                codes.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                             xml.attributes().value(QLatin1String("formatCode")).toString());
            } else if (xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                styles.push_back(isDateFormat(id, codes.value(id)));
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    checkXml(xml, fileName, part);
    return styles;
}

struct SheetRef {
    QString name;
    QString part;
};

QList<SheetRef> sheetList(const Archive &zip, const QString &fileName)
{
    QHash<QString, QString> targets;
    {
        const QString part = QStringLiteral("xl/_rels/workbook.xml.rels");
        QXmlStreamReader xml(zip.read(part));
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship"))
                targets.insert(xml.attributes().value(QLatin1String("Id")).toString(),
                               xml.attributes().value(QLatin1String("Target")).toString());
        }
        checkXml(xml, fileName, part);
    }
    QList<SheetRef> sheets;
    const QString part = QStringLiteral("xl/workbook.xml");
    QXmlStreamReader xml(zip.read(part));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("sheet")) continue;
        const auto attributes = xml.attributes();
        QString id;
        for (const auto &a : attributes)
            if (a.name() == QLatin1String("id")) id = a.value().toString(); // r:id
        QString target = targets.value(id);
        if (target.isEmpty()) continue; // a chart sheet or a broken reference: no table
        // Targets are relative to xl/, or absolute from the archive's root.
        target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
        sheets.append({attributes.value(QLatin1String("name")).toString(), target});
    }
    checkXml(xml, fileName, part);
    return sheets;
}

// The 0-based column of a cell reference ("BC12"), or -1.
int columnOf(QStringView ref)
{
    int column = 0;
    int letters = 0;
    for (QChar c : ref) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
            column = column * 26 + (c.unicode() - 'A' + 1);
            if (++letters > 3) return -1;
        } else {
            break;
        }
    }
    return letters ? column - 1 : -1;
}

// A serial date of the workbook (days since 1899-12-30, the 1900 system).
TOfficeCell dateCell(double serial)
{
    TOfficeCell cell;
    if (!(serial > -700000 && serial < 3000000)) {
        cell.kind = TOfficeCell::Real;
        cell.real = serial;
        return cell;
    }
    const qint64 days = qint64(std::floor(serial));
    const qint64 ms = qint64(std::llround((serial - double(days)) * 86400000.0));
    const QDateTime at = QDateTime(QDate(1899, 12, 30).addDays(days), QTime(0, 0)).addMSecs(ms);
    if (at.time() == QTime(0, 0)) {
        cell.kind = TOfficeCell::Date;
        cell.text = at.date().toString(Qt::ISODate);
    } else {
        cell.kind = TOfficeCell::DateTime;
        cell.text = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return cell;
}

TOfficeCell numberCell(const QString &text)
{
    TOfficeCell cell;
    bool ok = false;
    const qint64 i = text.toLongLong(&ok);
    if (ok) {
        cell.kind = TOfficeCell::Integer;
        cell.integer = i;
        return cell;
    }
    const double d = text.toDouble(&ok);
    if (!ok) {
        cell.kind = TOfficeCell::Text;
        cell.text = text;
        return cell;
    }
    if (d == std::floor(d) && std::abs(d) < 9.0e15) {
        cell.kind = TOfficeCell::Integer;
        cell.integer = qint64(d);
    } else {
        cell.kind = TOfficeCell::Real;
        cell.real = d;
    }
    return cell;
}

// Sheets wider than this are not workbooks Excel writes.
constexpr int maxColumns = 16384;
constexpr int maxRows = 1048576;

TOfficeTable readSheet(const Archive &zip, const QString &fileName, const SheetRef &sheet, const QStringList &strings,
                       const std::vector<bool> &dates)
{
    TOfficeTable table;
    table.name = sheet.name + QLatin1Char('$');
    QXmlStreamReader xml(zip.read(sheet.part));
    int rowIndex = -1;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("row")) {
            const int r = xml.attributes().value(QLatin1String("r")).toInt();
            rowIndex = r > 0 ? r - 1 : rowIndex + 1;
            if (rowIndex >= maxRows || rowIndex < int(table.rows.size()) - 1)
                fail(fileName, QStringLiteral("the sheet %1 has a damaged row number.").arg(sheet.name));
            table.rows.resize(size_t(rowIndex) + 1);
            continue;
        }
        if (xml.name() != QLatin1String("c") || rowIndex < 0) continue;
        std::vector<TOfficeCell> &row = table.rows[size_t(rowIndex)];
        const auto attributes = xml.attributes();
        const QStringView ref = attributes.value(QLatin1String("r"));
        const int column = ref.isEmpty() ? int(row.size()) : columnOf(ref);
        if (column < 0 || column >= maxColumns)
            fail(fileName, QStringLiteral("the sheet %1 has a damaged cell reference.").arg(sheet.name));
        const QString type = attributes.value(QLatin1String("t")).toString();
        const int style = attributes.value(QLatin1String("s")).toInt();
        QString value;
        bool hasValue = false;
        // The cell's children: <v> the value, <is> an inline string, <f> a formula.
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("c")) break;
            if (token != QXmlStreamReader::StartElement) continue;
            if (xml.name() == QLatin1String("v")) {
                value = xml.readElementText();
                hasValue = true;
            } else if (xml.name() == QLatin1String("is")) {
                value = itemText(xml);
                hasValue = true;
            }
        }
        if (!hasValue) continue;
        TOfficeCell cell;
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int index = value.toInt(&ok);
            if (!ok || index < 0 || index >= strings.size())
                fail(fileName, QStringLiteral("the sheet %1 names a shared string that does not exist.").arg(sheet.name));
            cell.kind = TOfficeCell::Text;
            cell.text = strings[index];
        } else if (type == QLatin1String("inlineStr") || type == QLatin1String("str") || type == QLatin1String("e")) {
            cell.kind = TOfficeCell::Text;
            cell.text = value;
        } else if (type == QLatin1String("b")) {
            cell.kind = TOfficeCell::Integer;
            cell.integer = value.trimmed() == QLatin1String("1") ? 1 : 0;
        } else if (type == QLatin1String("d")) {
            cell.kind = TOfficeCell::DateTime;
            cell.text = value;
        } else if (style >= 0 && size_t(style) < dates.size() && dates[size_t(style)]) {
            bool ok = false;
            const double serial = value.toDouble(&ok);
            cell = ok ? dateCell(serial) : numberCell(value);
        } else {
            cell = numberCell(value);
        }
        if (size_t(column) >= row.size()) row.resize(size_t(column) + 1);
        row[size_t(column)] = std::move(cell);
    }
    checkXml(xml, fileName, sheet.part);
    return table;
}

} // namespace

std::vector<TOfficeTable> readXlsx(const QString &fileName)
{
    Archive zip(fileName);
    if (!zip.has(QStringLiteral("xl/workbook.xml"))) fail(fileName, QStringLiteral("not an Excel workbook."));
    const QStringList strings = sharedStrings(zip, fileName);
    const std::vector<bool> dates = dateStyles(zip, fileName);
    std::vector<TOfficeTable> tables;
    for (const SheetRef &sheet : sheetList(zip, fileName)) {
        tables.push_back(readSheet(zip, fileName, sheet, strings, dates));
        takeHeader(tables.back());
    }
    return tables;
}

} // namespace OfficeFiles
