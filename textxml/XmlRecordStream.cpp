#include "XmlRecordStream.h"

#include <charconv>

#include "Conversions.h"
#include "FormatSettings.h"
#include "WallClock.h"
#include "XmlNodes.h"
#include "XmlTables.h"
#include "dataset/FieldTypes.h"
#include "qvDateUtils.h"

namespace {

// A number the fast path reads: an optional minus, digits, and optionally a
// point and digits; nothing else, no blanks.
bool plainNumber(std::string_view s, bool allowPoint)
{
    size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
    const size_t intStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == intStart) return false;
    if (i == s.size()) return true;
    if (!allowPoint || s[i] != '.') return false;
    const size_t fracStart = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > fracStart && i == s.size();
}

// One record's values as its elements assign them (AssignXmlValue), with the
// number-reading flags of the table. Values are kept as the parser hands them
// (UTF-8) and go to SQLite without a QString where the text allows it; every
// other value takes the general conversion.
class XmlRecordValues {
public:
    XmlRecordValues(const TXmlTable &table) : m_table(table), m_fs(FormatSettings::current())
    {
        m_cells.resize(size_t(table.Fields()->Count()));
        // Plain numbers ("-12.50") read alike under these settings as under
        // the general conversion below, which would change none of their
        // characters.
        const auto plainChar = [](QChar c) { return c == QLatin1Char('.') || c == QLatin1Char('-') || c.isDigit(); };
        const QChar dec = table.DecimalSeparator(), thousand = table.ThousandSeparator();
        m_plainFloats = m_fs.decimalSeparator == QLatin1Char('.') &&
                        (!dec.isNull() && !thousand.isNull() ? dec == QLatin1Char('.') : !plainChar(m_fs.thousandSeparator));
    }
    void clear()
    {
        for (TXmlCell &c : m_cells) c.kind = TXmlCell::Null;
    }
    const std::vector<TXmlCell> &cells() const { return m_cells; }

    // The field of a name, -1 for none. Names from the parser repeat at the
    // same address (its name dictionary): the answer is kept by address and
    // checked against the bytes.
    int fieldIndex(std::string_view prefix, std::string_view name)
    {
        for (const Known &k : m_known)
            if (k.name == name.data() && k.prefix == prefix.data() && k.nameBytes == name && k.prefixBytes == prefix)
                return k.index;
        TXmlSaxAttribute a{prefix, name, {}};
        const int index = m_table.Fields()->IndexOf(XmlQualifiedName(a));
        if (m_known.size() < 64)
            m_known.push_back({name.data(), prefix.data(), std::string(name), std::string(prefix), index});
        return index;
    }

    void assign(int index, std::string_view bytes)
    {
        const TXmlField &field = *m_table.Fields()->Items(index);
        TXmlCell &cell = m_cells[size_t(index)];
        switch (field.DataType()) {
        case xdtString:
        case xdtMemo:
            cell.kind = TXmlCell::Text;
            cell.text.assign(bytes);
            return;
        case xdtInteger:
        case xdtBool:
            // Up to 18 digits fit a 64-bit integer.
            if (bytes.size() <= 18 && plainNumber(bytes, false)) {
                std::from_chars(bytes.data(), bytes.data() + bytes.size(), cell.integer);
                cell.kind = TXmlCell::Integer;
                return;
            }
            break;
        case xdtFloat:
        case xdtCurrency:
            if (m_plainFloats && plainNumber(bytes, true) &&
                std::from_chars(bytes.data(), bytes.data() + bytes.size(), cell.real).ec == std::errc()) {
                const bool tableSeparators = !m_table.DecimalSeparator().isNull() && !m_table.ThousandSeparator().isNull();
                if (!tableSeparators) m_firstNumber = false;
                cell.kind = TXmlCell::Real;
                return;
            }
            break;
        default:
            break;
        }
        const QVariant value = convert(field, QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
        cell.kind = value.isValid() ? TXmlCell::Other : TXmlCell::Null;
        cell.other = value;
    }

private:
    QVariant number(const TXmlField &field, const QString &text)
    {
        if (text.trimmed().isEmpty()) return QVariant();
        double d = 0;
        if (!TryStrToFloat(text.trimmed(), d, m_fs))
            throw EConvertError(QStringLiteral("Field %1: '%2' is not a valid floating point value").arg(field.FieldName(), text));
        return d;
    }
    QVariant convert(const TXmlField &field, const QString &text)
    {
        switch (field.DataType()) {
        case xdtFloat:
        case xdtCurrency: {
            const QChar dec = m_table.DecimalSeparator(), thousand = m_table.ThousandSeparator();
            QString s = text;
            if (!dec.isNull() && !thousand.isNull()) {
                if (m_fs.decimalSeparator != dec) {
                    s.remove(thousand);
                    s.replace(dec, m_fs.decimalSeparator);
                }
            } else {
                if (m_firstNumber) {
                    m_firstNumber = false;
                    if (!s.contains(m_fs.decimalSeparator) && s.contains(m_fs.thousandSeparator)) m_commaDecimal = true;
                }
                if (m_commaDecimal) {
                    const qsizetype at = s.indexOf(m_fs.thousandSeparator);
                    if (at >= 0) s[at] = m_fs.decimalSeparator;
                }
            }
            return number(field, s);
        }
        case xdtDate:
            if (!m_table.DateFormat().isEmpty()) return ParseDateByMask(text, m_table.DateFormat());
            return ConvertFieldValue(text, ftDate, field.FieldName());
        case xdtTime:
            if (!m_table.TimeFormat().isEmpty()) return ParseTimeByMask(text, m_table.TimeFormat());
            return ConvertFieldValue(text, ftTime, field.FieldName());
        case xdtDateTime:
            if (!m_table.DateTimeFormat().isEmpty())
                return WallClock(ParseDateByMask(text, m_table.DateTimeFormat()), ParseTimeByMask(text, m_table.DateTimeFormat()));
            return ConvertFieldValue(text, ftDateTime, field.FieldName());
        case xdtInteger:
        case xdtBool:
            return text.trimmed().isEmpty() ? QVariant() : ConvertFieldValue(text.trimmed(), ftLargeint, field.FieldName());
        case xdtString:
        case xdtMemo:
            return text;
        }
        return QVariant();
    }

    struct Known {
        const char *name;
        const char *prefix;
        std::string nameBytes;
        std::string prefixBytes;
        int index;
    };
    const TXmlTable &m_table;
    const FormatSettings &m_fs;
    std::vector<TXmlCell> m_cells;
    std::vector<Known> m_known;
    bool m_plainFloats = false;
    bool m_firstNumber = true;
    bool m_commaDecimal = false;
};

// Name comparison ignoring case, as QString::compare does it.
class NameMatch {
public:
    explicit NameMatch(const QString &name) : m_name(name), m_utf8(name.toUtf8()) {}
    bool operator()(std::string_view s) const
    {
        if (qsizetype(s.size()) == m_utf8.size() && qstrnicmp(s.data(), m_utf8.constData(), m_utf8.size()) == 0) {
            // Equal ignoring ASCII case: equal unless other letters differ.
            bool ascii = true;
            for (const char c : s) ascii = ascii && uchar(c) < 0x80;
            if (ascii) return true;
        }
        for (const char c : s)
            if (uchar(c) >= 0x80) return QString::fromUtf8(s.data(), qsizetype(s.size())).compare(m_name, Qt::CaseInsensitive) == 0;
        for (const char c : m_utf8)
            if (uchar(c) >= 0x80) return QString::fromUtf8(s.data(), qsizetype(s.size())).compare(m_name, Qt::CaseInsensitive) == 0;
        return false;
    }

private:
    QString m_name;
    QByteArray m_utf8;
};

// The handler that picks the records out of the parser's stream (see the
// header): the root is matched level by level (the first match on each, no
// backtracking). Values are assigned in document order, so a later one of the
// same name wins, as on a tree.
class RecordStream : public TXmlSaxHandler {
public:
    RecordStream(TXmlSaxParser &parser, const TXmlTable &table, std::function<void(const std::vector<TXmlCell> &)> insert)
        : m_parser(parser), m_table(table), m_values(table), m_insert(std::move(insert)),
          m_record(table.RecordNode().section(QLatin1Char('/'), -1)), m_attributes(table.AttributesAsFields()),
          m_expand(table.ExpandNodeAsFields())
    {
        const QString root = table.Root();
        if (root.startsWith(QLatin1Char('/')))
            for (const QString &part : root.mid(1).split(QLatin1Char('/'))) m_path.emplace_back(part);
    }

    void StartElement(std::string_view name, const std::vector<TXmlSaxAttribute> &attributes) override
    {
        ++m_depth;
        if (m_rootDepth == 0) {
            // Only an element on the level being searched can match; the
            // others lie inside elements already passed over.
            if (m_depth == m_matched + 1 && m_path[size_t(m_matched)](name) && ++m_matched == int(m_path.size()))
                m_rootDepth = m_depth;
            return;
        }
        const int level = m_depth - m_rootDepth; // 1: a record, 2: its children
        if (level == 1) {
            m_inRecord = m_record(name);
            if (m_inRecord) m_values.clear();
        }
        if (!m_inRecord) return;
        if (level > 1) {
            Frame &parent = frame(level - 1);
            parent.hasChildren = true;
            parent.text.clear();
        }
        Frame &f = frame(level);
        f.read = level <= 2 || m_expand;
        f.hasChildren = false;
        f.text.clear();
        f.field = f.read && level > 1 ? m_values.fieldIndex({}, name) : -1;
        if (f.read && m_attributes)
            for (const TXmlSaxAttribute &a : attributes) {
                const int index = m_values.fieldIndex(a.prefix, a.localName);
                if (index >= 0) m_values.assign(index, a.value);
            }
    }

    void Characters(std::string_view text) override
    {
        if (!m_inRecord) return;
        Frame &f = frame(m_depth - m_rootDepth);
        if (f.field >= 0 && !f.hasChildren) f.text.append(text);
    }

    void EndElement() override
    {
        const int depth = m_depth--;
        if (m_rootDepth == 0) {
            // The element whose children were searched ends: no root here.
            if (depth == m_matched) m_parser.Stop();
            return;
        }
        if (depth == m_rootDepth) {
            // Nothing after the root is read.
            m_parser.Stop();
            return;
        }
        if (!m_inRecord) return;
        const int level = depth - m_rootDepth;
        const Frame &f = frame(level);
        if (f.field >= 0 && !f.hasChildren && !IsXmlBlank(f.text)) m_values.assign(f.field, f.text);
        if (level == 1) {
            m_inRecord = false;
            m_insert(m_values.cells());
        }
    }

private:
    // An open element of the record, by its level.
    struct Frame {
        bool read = false;        // its attributes and text are fields
        bool hasChildren = false;
        int field = -1;           // the field its text goes to
        std::string text;
    };
    Frame &frame(int level)
    {
        if (size_t(level) >= m_frames.size()) m_frames.resize(size_t(level) + 1);
        return m_frames[size_t(level)];
    }

    TXmlSaxParser &m_parser;
    const TXmlTable &m_table;
    XmlRecordValues m_values;
    const std::function<void(const std::vector<TXmlCell> &)> m_insert;
    std::vector<NameMatch> m_path;
    NameMatch m_record;
    const bool m_attributes;
    const bool m_expand;
    int m_depth = 0;
    int m_matched = 0;   // parts of the root path found
    int m_rootDepth = 0; // once found
    bool m_inRecord = false;
    std::vector<Frame> m_frames;
};

} // namespace

void ReadXmlRecords(const QString &path, const TXmlTable &table, std::function<void(const std::vector<TXmlCell> &)> record)
{
    TXmlSaxParser parser(path);
    // A root path that cannot match leaves the table empty.
    if (!table.Root().startsWith(QLatin1Char('/'))) return;
    RecordStream stream(parser, table, std::move(record));
    parser.Parse(stream);
}
