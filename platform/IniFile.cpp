#include "IniFile.h"

#include <QFile>
#include <QFileInfo>

#include "AtomicFile.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The place of one section and key in the file's bytes.
struct Location {
    bool sectionFound = false;
    // Where a new key of the section goes: after its last key line (or after
    // its header line when it has none).
    qsizetype insertAt = -1;
    bool keyFound = false;
    qsizetype keyStart = 0;  // first non-blank byte of the key's line
    qsizetype keyEnd = 0;    // end of the line's content, before its line break
    qsizetype keyNameEnd = 0; // end of the key name as the file spells it
    QByteArray value;        // the value, trimmed
};

bool sameName(const char *begin, qsizetype size, const QString &name)
{
    return QString::fromUtf8(begin, size).compare(name, Qt::CaseInsensitive) == 0;
}

// Walks the lines of data once and finds the first section named section and,
// in it, the first key named key.
Location locate(const QByteArray &data, const QString &section, const QString &key)
{
    Location loc;
    const char *d = data.constData();
    const qsizetype size = data.size();
    qsizetype pos = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    bool inSection = false;
    while (pos < size) {
        const qsizetype nl = data.indexOf('\n', pos);
        const qsizetype next = nl < 0 ? size : nl + 1;
        qsizetype end = nl < 0 ? size : nl;
        if (end > pos && d[end - 1] == '\r') --end;
        qsizetype s = pos;
        while (s < end && isBlank(d[s])) ++s;
        qsizetype e = end;
        while (e > s && isBlank(d[e - 1])) --e;
        pos = next;
        if (s == e || d[s] == ';') continue;

        if (d[s] == '[') {
            if (inSection) break; // the first section of that name has ended
            qsizetype close = s + 1;
            while (close < e && d[close] != ']') ++close;
            qsizetype ns = s + 1, ne = close;
            while (ns < ne && isBlank(d[ns])) ++ns;
            while (ne > ns && isBlank(d[ne - 1])) --ne;
            if (!loc.sectionFound && sameName(d + ns, ne - ns, section)) {
                loc.sectionFound = inSection = true;
                loc.insertAt = next;
            }
            continue;
        }
        if (!inSection) continue;
        qsizetype eq = s;
        while (eq < e && d[eq] != '=') ++eq;
        if (eq == e) continue; // not a key line
        qsizetype ke = eq;
        while (ke > s && isBlank(d[ke - 1])) --ke;
        loc.insertAt = next;
        if (sameName(d + s, ke - s, key)) {
            qsizetype vs = eq + 1;
            while (vs < e && isBlank(d[vs])) ++vs;
            loc.keyFound = true;
            loc.keyStart = s;
            loc.keyEnd = end;
            loc.keyNameEnd = ke;
            loc.value = data.mid(vs, e - vs);
            break;
        }
    }
    return loc;
}

bool hasLineBreak(const QString &s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r')) || s.contains(QChar(0));
}

} // namespace

IniFile::IniFile(const QString &fileName) : m_fileName(fileName) {}

IniFile::Load IniFile::load(QByteArray &data, QString *reason) const
{
    data.clear();
    const QFileInfo info(m_fileName);
    if (!info.exists()) {
        // A dangling link is a file we cannot read, not a missing one.
        if (info.isSymLink()) {
            if (reason) *reason = QStringLiteral("The link points nowhere.");
            return Load::Failed;
        }
        return Load::Missing;
    }
    if (info.isDir()) {
        if (reason) *reason = QStringLiteral("It is a folder.");
        return Load::Failed;
    }
    if (info.size() > MaxFileSize) {
        if (reason) *reason = QStringLiteral("The file is too large for a settings file.");
        return Load::Failed;
    }
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (reason) *reason = file.errorString();
        return Load::Failed;
    }
    // Read at most one byte more than allowed, so that a file that grows
    // meanwhile (or a device) cannot make us read without end.
    data = file.read(MaxFileSize + 1);
    if (data.size() > MaxFileSize) {
        data.clear();
        if (reason) *reason = QStringLiteral("The file is too large for a settings file.");
        return Load::Failed;
    }
    if (file.error() != QFileDevice::NoError) {
        data.clear();
        if (reason) *reason = file.errorString();
        return Load::Failed;
    }
    return Load::Ok;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    QByteArray data;
    if (load(data, nullptr) != Load::Ok) return defaultValue;
    const Location loc = locate(data, section.trimmed(), key.trimmed());
    return loc.keyFound ? QString::fromUtf8(loc.value) : defaultValue;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    QString text = readString(section, key, QString());
    bool negative = false;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        negative = text.at(0) == QLatin1Char('-');
        text.remove(0, 1);
    }
    int base = 10;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        text.remove(0, 2);
        base = 16;
    } else if (text.startsWith(QLatin1Char('$'))) {
        text.remove(0, 1);
        base = 16;
    }
    // Only digits: toLongLong would also take blanks and a second sign.
    if (text.isEmpty()) return defaultValue;
    for (const QChar c : text) {
        const bool digit = base == 10 ? (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                                      : QStringLiteral("0123456789abcdefABCDEF").contains(c);
        if (!digit) return defaultValue;
    }
    bool ok = false;
    const qulonglong magnitude = text.toULongLong(&ok, base);
    if (!ok) return defaultValue;
    const qulonglong limit = negative ? qulonglong(INT_MAX) + 1 : qulonglong(INT_MAX);
    if (magnitude > limit) return defaultValue;
    return negative ? int(-qlonglong(magnitude)) : int(magnitude);
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    if (sectionName.isEmpty() || hasLineBreak(sectionName) || sectionName.contains(QLatin1Char(']')))
        throw EIniFileException(QStringLiteral("Invalid section name \"%1\" for \"%2\"").arg(section, m_fileName));
    if (keyName.isEmpty() || hasLineBreak(keyName) || keyName.contains(QLatin1Char('='))
        || keyName.startsWith(QLatin1Char('[')) || keyName.startsWith(QLatin1Char(';')))
        throw EIniFileException(QStringLiteral("Invalid key name \"%1\" for \"%2\"").arg(key, m_fileName));
    if (hasLineBreak(value))
        throw EIniFileException(
            QStringLiteral("The value of \"%1\" cannot be stored in \"%2\": it holds a line break").arg(keyName, m_fileName));

    QByteArray data;
    QString reason;
    if (load(data, &reason) == Load::Failed)
        throw EIniFileException(QStringLiteral("Cannot read file \"%1\". %2").arg(m_fileName, reason));

    const Location loc = locate(data, sectionName, keyName);
    const QByteArray eol = data.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    const QByteArray valueBytes = value.toUtf8();
    if (loc.keyFound) {
        // Keep the key as the file spells it; only the value changes.
        const QByteArray line = data.mid(loc.keyStart, loc.keyNameEnd - loc.keyStart) + '=' + valueBytes;
        if (data.mid(loc.keyStart, loc.keyEnd - loc.keyStart) == line) return;
        data.replace(loc.keyStart, loc.keyEnd - loc.keyStart, line);
    } else {
        const QByteArray entry = keyName.toUtf8() + '=' + valueBytes + eol;
        if (loc.sectionFound) {
            QByteArray insert = entry;
            if (loc.insertAt == data.size() && !data.isEmpty() && !data.endsWith('\n')) insert.prepend(eol);
            data.insert(loc.insertAt, insert);
        } else {
            if (!data.isEmpty()) {
                if (!data.endsWith('\n')) data += eol;
                // A blank line between the last section and the new one.
                if (!data.endsWith("\n\n") && !data.endsWith("\n\r\n") && data != eol) data += eol;
            }
            data += '[' + sectionName.toUtf8() + ']' + eol + entry;
        }
    }
    try {
        writeFileAtomically(m_fileName, data);
    } catch (const EFileError &e) {
        throw EIniFileException(e.message());
    }
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
