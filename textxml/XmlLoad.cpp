#include "XmlLoad.h"

#include <QFileInfo>
#include <QHash>
#include <sqlite3.h>

#include "Conversions.h"
#include "FormatSettings.h"
#include "XmlNodes.h"
#include "XmlTables.h"
#include "dataset/FieldTypes.h"
#include "dataset/SqlSupport.h"
#include "qvDateUtils.h"
#include "sqlengine/SqlEngine.h"

namespace {

QString columnType(const TXmlField &f)
{
    // Text columns get SQLite's TEXT affinity, so "007" stays "007".
    switch (f.DataType()) {
    case xdtString: return QStringLiteral("NVARCHAR(%1)").arg(f.Size());
    case xdtInteger: return QStringLiteral("INTEGER");
    case xdtFloat: return QStringLiteral("FLOAT");
    case xdtCurrency: return QStringLiteral("CURRENCY");
    case xdtBool: return QStringLiteral("INTEGER");
    case xdtDate: return QStringLiteral("DATE");
    case xdtTime: return QStringLiteral("TIME");
    case xdtDateTime: return QStringLiteral("DATETIME");
    case xdtMemo: return QStringLiteral("TEXT");
    }
    return QStringLiteral("TEXT");
}

// One record's values as the nodes assign them (AssignXmlValue), with the
// number-reading flags of the table.
class RecordFiller {
public:
    RecordFiller(const TXmlTable &table) : m_table(table), m_fs(FormatSettings::current())
    {
        m_values.resize(table.Fields()->Count());
    }
    void clear() { std::fill(m_values.begin(), m_values.end(), QVariant()); }
    const std::vector<QVariant> &values() const { return m_values; }

    void readRecord(const TXmlNode &record)
    {
        if (m_table.AttributesAsFields()) readAttributes(record);
        readChildren(record);
    }

private:
    void readAttributes(const TXmlNode &node)
    {
        for (const auto &a : node.Attributes) assign(a.first, a.second);
    }
    void readChildren(const TXmlNode &node)
    {
        // Bounded by the reader's nesting limit.
        for (const auto &child : node.Children) {
            if (m_table.AttributesAsFields()) readAttributes(*child);
            if (child->IsTextElement) assign(child->Name, child->Text);
            else if (m_table.ExpandNodeAsFields()) readChildren(*child);
        }
    }
    QVariant number(const TXmlField &field, const QString &text)
    {
        if (text.trimmed().isEmpty()) return QVariant();
        double d = 0;
        if (!TryStrToFloat(text.trimmed(), d, m_fs))
            throw EConvertError(QStringLiteral("Field %1: '%2' is not a valid floating point value").arg(field.FieldName(), text));
        return d;
    }
    // The field of a name; the reader shares one string per name, so the
    // answer is kept by the string's data.
    int fieldIndex(const QString &name)
    {
        const auto it = m_indexes.constFind(name.constData());
        if (it != m_indexes.cend()) return it.value();
        const int index = m_table.Fields()->IndexOf(name);
        if (m_indexes.size() < 1024) {
            m_indexes.insert(name.constData(), index);
            m_keep.push_back(name); // keeps the data the key points to alive
        }
        return index;
    }
    void assign(const QString &name, const QString &text)
    {
        const int index = fieldIndex(name);
        if (index < 0) return;
        const TXmlField &field = *m_table.Fields()->Items(index);
        QVariant value;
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
            value = number(field, s);
            break;
        }
        case xdtDate:
            if (!m_table.DateFormat().isEmpty()) value = ParseDateByMask(text, m_table.DateFormat());
            else value = ConvertFieldValue(text, ftDate, field.FieldName());
            break;
        case xdtTime:
            if (!m_table.TimeFormat().isEmpty()) value = ParseTimeByMask(text, m_table.TimeFormat());
            else value = ConvertFieldValue(text, ftTime, field.FieldName());
            break;
        case xdtDateTime:
            if (!m_table.DateTimeFormat().isEmpty())
                value = QDateTime(ParseDateByMask(text, m_table.DateTimeFormat()),
                                  ParseTimeByMask(text, m_table.DateTimeFormat()));
            else value = ConvertFieldValue(text, ftDateTime, field.FieldName());
            break;
        case xdtInteger:
        case xdtBool:
            value = text.trimmed().isEmpty() ? QVariant() : ConvertFieldValue(text.trimmed(), ftLargeint, field.FieldName());
            break;
        case xdtString:
        case xdtMemo:
            value = text;
            break;
        }
        m_values[size_t(index)] = value;
    }

    const TXmlTable &m_table;
    const FormatSettings &m_fs;
    std::vector<QVariant> m_values;
    QHash<const QChar *, int> m_indexes;
    std::vector<QString> m_keep;
    bool m_firstNumber = true;
    bool m_commaDecimal = false;
};

bool tableExists(sqlite3 *db, const QString &name)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE", -1, &st,
                       nullptr);
    sqliteBind(st, 1, name);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
}

struct Statement {
    sqlite3_stmt *st = nullptr;
    ~Statement() { sqlite3_finalize(st); }
};

void fillTable(TSqlEngine &engine, const QString &path, const TXmlTable &table, const QString &quotedName)
{
    sqlite3 *db = engine.Handle();
    const int n = table.Fields()->Count();
    QString insert = QStringLiteral("INSERT INTO ") + quotedName + QStringLiteral(" VALUES (");
    for (int i = 0; i < n; ++i) insert += i ? QStringLiteral(", ?") : QStringLiteral("?");
    insert += QLatin1Char(')');
    Statement st;
    {
        TSqlEngine::InternalScope scope(engine);
        if (sqlite3_prepare_v2(db, insert.toUtf8().constData(), -1, &st.st, nullptr) != SQLITE_OK)
            throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    TXmlRecordReader reader(path);
    // No root element, or none at the path: the table stays empty.
    if (!reader.FindRoot(table.Root())) return;
    const QString recordName = table.RecordNode().section(QLatin1Char('/'), -1);
    RecordFiller filler(table);
    const auto isRecord = [&recordName](const QString &name) {
        return name.compare(recordName, Qt::CaseInsensitive) == 0;
    };
    while (std::unique_ptr<TXmlNode> node = reader.NextChild(isRecord)) {
        if (!isRecord(node->Name)) continue;
        filler.clear();
        filler.readRecord(*node);
        node.reset();
        const auto &values = filler.values();
        for (int i = 0; i < n; ++i) sqliteBind(st.st, i + 1, values[size_t(i)]);
        const int rc = sqlite3_step(st.st);
        sqlite3_reset(st.st);
        if (rc != SQLITE_DONE) throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
}

} // namespace

void LoadXmlTable(TSqlEngine &engine, const QString &folder, const TXmlTable &table)
{
    // Under the name the connection lists: TableName without extension.
    const QString name = table.Name();
    if (tableExists(engine.Handle(), name)) return;
    if (table.Fields()->Count() == 0) throw EDatabaseError(QStringLiteral("Table %1 has no fields").arg(name));
    QString path = folder;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    path += table.FileName();
    const QString quotedName = quoteSqlName(SqlDialect::SQLite, name);
    QStringList columns;
    for (int i = 0; i < table.Fields()->Count(); ++i) {
        const TXmlField &f = *table.Fields()->Items(i);
        columns << quoteSqlName(SqlDialect::SQLite, f.FieldName()) + QLatin1Char(' ') + columnType(f);
    }
    engine.ExecInternal(QStringLiteral("BEGIN"));
    try {
        engine.ExecInternal(QStringLiteral("CREATE TABLE ") + quotedName + QStringLiteral(" (\n") +
                            columns.join(QStringLiteral("\n, ")) + QStringLiteral("\n)"));
        fillTable(engine, path, table, quotedName);
        engine.ExecInternal(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            engine.ExecInternal(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
}

bool IsOwnXmlDatabase(const QString &fileName)
{
    sqlite3 *db = nullptr;
    bool ours = false;
    if (sqlite3_open_v2(fileName.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            ours = sqlite3_column_int(st, 0) == XmlDatabaseApplicationId;
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return ours;
}
