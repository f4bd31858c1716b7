// .xlsx workbooks: a zip archive of XML parts, read with libzip and
// QXmlStreamReader. Only what the values need is read: the workbook's sheet
// list, the shared strings, the cell formats (to tell dates from numbers)
// and each sheet's cells.

#include <QDate>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <memory>
#include "clientlib/LibZip.h"

#include "IsolatedProcess.h"
#include "OfficeTable.h"

namespace OfficeFiles {
namespace {

// The most the parts of one workbook may unpack to, all together (a part read
// twice counts twice). Far beyond what a sheet of Excel's million rows needs;
// a small file that unpacks to more is refused before it costs gigabytes.
constexpr zip_uint64_t maxUnpacked = zip_uint64_t(1) << 30;

// The most shared strings a workbook may hold here. Each one costs the reader
// a list entry even when it is empty, so a part of empty items (five bytes
// each) would fill the reader's memory well within the unpacking budget.
constexpr qsizetype maxSharedStrings = 20'000'000;

class PartDevice;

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

    const QString &fileName() const { return m_fileName; }
    bool has(const QString &name) const { return zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0; }

    // The part, unpacked as it is read.
    std::unique_ptr<PartDevice> open(const QString &name);

    // The size the archive declares for a part (0 for a missing one), no
    // more than just beyond the budget.
    zip_uint64_t declared(const QString &name) const
    {
        const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), 0);
        zip_stat_t st;
        zip_stat_init(&st);
        if (index < 0 || zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return 0;
        return std::min(st.size, maxUnpacked + 1);
    }
    // Raises when what is still to be unpacked would take the workbook
    // beyond its budget.
    void require(zip_uint64_t bytes) const
    {
        if (bytes > maxUnpacked - std::min(m_unpacked, maxUnpacked)) overBudget();
    }

    // Raises when reading the part stopped early: the workbook unpacked to
    // more than it may, the part is damaged, or its XML is.
    void check(const QXmlStreamReader &xml, const QString &part) const
    {
        if (m_overBudget) overBudget();
        if (m_damaged) fail(m_fileName, QStringLiteral("the part %1 is damaged.").arg(part));
        if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            fail(m_fileName, QStringLiteral("the part %1 is damaged (%2).").arg(part, xml.errorString()));
        if (xml.hasError()) fail(m_fileName, QStringLiteral("the part %1 is truncated.").arg(part));
    }

private:
    friend class PartDevice;
    [[noreturn]] void overBudget() const
    {
        fail(m_fileName, QStringLiteral("it unpacks to more than %1 MB, the most a workbook may unpack to here.")
                             .arg(maxUnpacked >> 20));
    }

    QString m_fileName;
    zip_t *m_zip = nullptr;
    zip_uint64_t m_unpacked = 0;
    bool m_overBudget = false;
    bool m_damaged = false;
};

// A part of the archive as a device QXmlStreamReader reads from: only a
// buffer's worth of it is unpacked at a time, and every byte counts against
// the workbook's budget.
class PartDevice : public QIODevice {
public:
    PartDevice(Archive &archive, zip_file_t *file) : m_archive(archive), m_file(file) { QIODevice::open(ReadOnly); }
    ~PartDevice() override { zip_fclose(m_file); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_archive.m_overBudget || m_archive.m_damaged) return -1;
        const zip_int64_t got = zip_fread(m_file, data, zip_uint64_t(maxSize));
        if (got < 0) {
            m_archive.m_damaged = true;
            return -1;
        }
        m_archive.m_unpacked += zip_uint64_t(got);
        if (m_archive.m_unpacked > maxUnpacked) {
            m_archive.m_overBudget = true;
            return -1;
        }
        IsolatedProcess::Progress();
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    Archive &m_archive;
    zip_file_t *m_file;
};

std::unique_ptr<PartDevice> Archive::open(const QString &name)
{
    const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), 0);
    if (index < 0) fail(m_fileName, QStringLiteral("the part %1 is missing.").arg(name));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) != 0)
        fail(m_fileName, QStringLiteral("the part %1 cannot be read.").arg(name));
    // The size the archive declares is checked first; the bytes actually
    // unpacked are counted as well, whatever it declares.
    if (st.valid & ZIP_STAT_SIZE) require(st.size);
    zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file) fail(m_fileName, QStringLiteral("the part %1 cannot be read.").arg(name));
    return std::make_unique<PartDevice>(*this, file);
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

QStringList sharedStrings(Archive &zip)
{
    const QString part = QStringLiteral("xl/sharedStrings.xml");
    QStringList strings;
    if (!zip.has(part)) return strings;
    const auto device = zip.open(part);
    QXmlStreamReader xml(device.get());
    const auto tooMany = [&zip] {
        fail(zip.fileName(), QStringLiteral("it holds more than %1 million shared strings, the most a workbook may hold here.")
                                 .arg(maxSharedStrings / 1'000'000));
    };
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("si")) {
            if (strings.size() >= maxSharedStrings) tooMany();
            strings << itemText(xml);
        } else if (xml.name() == QLatin1String("sst") &&
                   xml.attributes().value(QLatin1String("uniqueCount")).toLongLong() > maxSharedStrings) {
            // Said before a single one is read.
            tooMany();
        }
    }
    zip.check(xml, part);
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
std::vector<bool> dateStyles(Archive &zip)
{
    const QString part = QStringLiteral("xl/styles.xml");
    std::vector<bool> styles;
    if (!zip.has(part)) return styles;
    const auto device = zip.open(part);
    QXmlStreamReader xml(device.get());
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
    zip.check(xml, part);
    return styles;
}

struct SheetRef {
    QString name;
    QString part;
};

QList<SheetRef> sheetList(Archive &zip)
{
    QHash<QString, QString> targets;
    {
        const QString part = QStringLiteral("xl/_rels/workbook.xml.rels");
        const auto device = zip.open(part);
        QXmlStreamReader xml(device.get());
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship"))
                targets.insert(xml.attributes().value(QLatin1String("Id")).toString(),
                               xml.attributes().value(QLatin1String("Target")).toString());
        }
        zip.check(xml, part);
    }
    QList<SheetRef> sheets;
    const QString part = QStringLiteral("xl/workbook.xml");
    const auto device = zip.open(part);
    QXmlStreamReader xml(device.get());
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
    zip.check(xml, part);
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

// "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss" of a date and a time of day.
QString dateTimeText(QDate date, int secondOfDay, bool withTime)
{
    QString text(withTime ? 19 : 10, Qt::Uninitialized);
    QChar *out = text.data();
    const auto put = [&out](int value, int digits, char16_t after) {
        for (int i = digits - 1; i >= 0; --i, value /= 10) out[i] = QChar(char16_t(u'0' + value % 10));
        out += digits;
        if (after) *out++ = QChar(after);
    };
    put(date.year(), 4, u'-');
    put(date.month(), 2, u'-');
    put(date.day(), 2, withTime ? u' ' : 0);
    if (withTime) {
        put(secondOfDay / 3600, 2, u':');
        put(secondOfDay / 60 % 60, 2, u':');
        put(secondOfDay % 60, 2, 0);
    }
    return text;
}

// A serial date of the workbook (days since 1899-12-30, the 1900 system).
// It is a wall-clock value: its day and time of day are taken apart
// directly, never through the local time zone, where a day can start at
// 01:00 or lose the hour from 02:00.
TOfficeCell dateCell(double serial)
{
    TOfficeCell cell;
    // Years 1 to 9999; anything else stays the number it is.
    if (!(serial >= -693593.0 && serial < 2958466.0)) {
        cell.kind = TOfficeCell::Real;
        cell.real = serial;
        return cell;
    }
    constexpr qint64 msPerDay = 86400000;
    qint64 days = qint64(std::floor(serial));
    qint64 ms = qint64(std::llround((serial - double(days)) * double(msPerDay)));
    if (ms >= msPerDay) {
        ++days;
        ms -= msPerDay;
    }
    const QDate date = QDate(1899, 12, 30).addDays(days);
    if (!date.isValid() || date.year() > 9999) {
        cell.kind = TOfficeCell::Real;
        cell.real = serial;
        return cell;
    }
    cell.kind = ms == 0 ? TOfficeCell::Date : TOfficeCell::DateTime;
    cell.text = dateTimeText(date, int(ms / 1000), ms != 0);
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

// A cell reference beyond Excel's own grid is damaged.
constexpr int excelColumns = 16384;
constexpr int excelRows = 1048576;

TOfficeTable readSheet(Archive &zip, const QString &fileName, const SheetRef &sheet, const QStringList &strings,
                       const std::vector<bool> &dates)
{
    TOfficeTable table;
    table.name = sheet.name + QLatin1Char('$');
    const auto device = zip.open(sheet.part);
    QXmlStreamReader xml(device.get());
    int rowIndex = -1;
    int nextColumn = 0; // of a cell that gives no reference
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("row")) {
            const int r = xml.attributes().value(QLatin1String("r")).toInt();
            rowIndex = r > 0 ? r - 1 : rowIndex + 1;
            if (rowIndex >= excelRows || rowIndex < int(table.rows.size()) - 1)
                fail(fileName, QStringLiteral("the sheet %1 has a damaged row number.").arg(sheet.name));
            table.rows.resize(size_t(rowIndex) + 1);
            nextColumn = 0;
            IsolatedProcess::Progress();
            continue;
        }
        if (xml.name() != QLatin1String("c") || rowIndex < 0) continue;
        const auto attributes = xml.attributes();
        const QStringView ref = attributes.value(QLatin1String("r"));
        const int column = ref.isEmpty() ? nextColumn : columnOf(ref);
        if (column < 0 || column >= excelColumns)
            fail(fileName, QStringLiteral("the sheet %1 has a damaged cell reference.").arg(sheet.name));
        nextColumn = column + 1;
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
        cell.column = column;
        putCell(table.rows[size_t(rowIndex)], std::move(cell));
    }
    zip.check(xml, sheet.part);
    return table;
}

} // namespace

std::vector<TOfficeTable> readXlsx(const QString &fileName)
{
    Archive zip(fileName);
    if (!zip.has(QStringLiteral("xl/workbook.xml"))) fail(fileName, QStringLiteral("not an Excel workbook."));
    const QList<SheetRef> sheets = sheetList(zip);
    // A workbook whose parts, as the archive declares them, unpack beyond the
    // budget is refused before any of them is unpacked; sheets that name the
    // same part count it each time.
    zip_uint64_t total = zip.declared(QStringLiteral("xl/sharedStrings.xml")) + zip.declared(QStringLiteral("xl/styles.xml"));
    for (const SheetRef &sheet : sheets) total += zip.declared(sheet.part);
    zip.require(total);
    const QStringList strings = sharedStrings(zip);
    const std::vector<bool> dates = dateStyles(zip);
    std::vector<TOfficeTable> tables;
    for (const SheetRef &sheet : sheets) {
        tables.push_back(readSheet(zip, fileName, sheet, strings, dates));
        takeHeader(tables.back());
    }
    return tables;
}

} // namespace OfficeFiles
