// PostgreSQL takes appended rows fastest through COPY ... FROM STDIN, sent
// on the connection's own libpq handle inside the transaction the import
// loop opened. COPY names no failing row: after its first failure the run
// goes on with INSERT ... VALUES lists, which the loop narrows down to the
// failing row.

#include "bulk/BulkInsert.h"

#include <QDateTime>
#include <QSqlDriver>
#include <charconv>
#include <cmath>
#include "clientlib/LibPq.h"

#include "Exceptions.h"
#include "WallClock.h"
#include "dataset/SqlSupport.h"

namespace {
// One value in COPY's text format: backslash, tab, newline and carriage
// return escaped, NULL as \N.
void appendCopyText(QByteArray &out, QByteArrayView utf8)
{
    const char *run = utf8.constData();
    const char *const end = run + utf8.size();
    for (const char *p = run; p != end; ++p) {
        const char *escape = nullptr;
        switch (*p) {
        case '\\': escape = "\\\\"; break;
        case '\t': escape = "\\t"; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        default: continue;
        }
        out.append(run, p - run);
        out.append(escape, 2);
        run = p + 1;
    }
    out.append(run, end - run);
}

// Numbers in their shortest form that reads back as the same value.
template <class Number>
void appendNumber(QByteArray &out, Number n)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, n);
    out.append(text, result.ptr - text);
}

void appendDouble(QByteArray &out, double d)
{
    if (std::isnan(d)) out += "NaN";
    else if (std::isinf(d)) out += d > 0 ? "Infinity" : "-Infinity";
    else appendNumber(out, d);
}

void appendCopyValue(QByteArray &out, const QVariant &value)
{
    if (varIsEmptyOrNull(value)) {
        out += "\\N";
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool: out += value.toBool() ? 't' : 'f'; return;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char:
    case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Long: case QMetaType::LongLong:
        appendNumber(out, value.toLongLong());
        return;
    case QMetaType::ULongLong: appendNumber(out, value.toULongLong()); return;
    case QMetaType::Double: case QMetaType::Float: appendDouble(out, value.toDouble()); return;
    case QMetaType::QByteArray: {
        // bytea in hex, its backslash escaped for COPY.
        out += "\\\\x";
        out += value.toByteArray().toHex();
        return;
    }
    case QMetaType::QDate: case QMetaType::QTime: case QMetaType::QDateTime:
        // A wall-clock value without an offset (the column keeps it as it
        // is, or reads it in the session's zone), an instant with its own.
        out += DateTimeValueText(value).toLatin1();
        return;
    case QMetaType::QString: appendCopyText(out, static_cast<const QString *>(value.constData())->toUtf8()); return;
    default: appendCopyText(out, sqlBindable(value).toString().toUtf8()); return;
    }
}

// The same for a value carried as the source stores it.
void appendCopyValue(QByteArray &out, const TImportValue &value)
{
    if (value.held) {
        appendCopyValue(out, *value.variant);
        return;
    }
    switch (value.type) {
    case QMetaType::UnknownType: out += "\\N"; return;
    case QMetaType::Bool: out += value.i ? 't' : 'f'; return;
    case QMetaType::Int: case QMetaType::LongLong: appendNumber(out, value.i); return;
    case QMetaType::Double: appendDouble(out, value.d); return;
    case QMetaType::QString: appendCopyText(out, value.bytes()); return;
    case QMetaType::QDate: case QMetaType::QTime: case QMetaType::QDateTime: out += value.dateTimeText().toLatin1(); return;
    default: appendCopyValue(out, value.toVariant()); return;
    }
}

class CopyInsert : public TValuesListInsert {
public:
    explicit CopyInsert(const QSqlDatabase &db) : TValuesListInsert(65535), m_conn(postgresHandle(db)) {}

    int MaxRows(const QList<const TFieldDef *> &columns) const override
    {
        // Enough rows that a COPY costs little more than its data.
        if (canCopy()) return 20000;
        return TValuesListInsert::MaxRows(columns);
    }
    int MaxUpsertRows(const QList<const TFieldDef *> &columns) const override
    {
        return TValuesListInsert::MaxRows(columns);
    }
    bool Writes(int rowCount) const override { return rowCount > 1 && canCopy(); }

    void Write(const QString &table, const QStringList &quotedColumns, const QList<const TFieldDef *> &,
               const TImportValue *values, int rowCount) override
    {
        // A command of another statement still in progress (a result read
        // row by row) leaves the connection to it.
        if (PQtransactionStatus(m_conn) == PQTRANS_ACTIVE) {
            m_failed = true;
            throw EDatabaseError(QStringLiteral("The connection is busy with another statement"));
        }
        const QString sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, quotedColumns.join(QStringLiteral(", ")));
        PGresult *start = PQexec(m_conn, sql.toUtf8().constData());
        const bool copying = PQresultStatus(start) == PGRES_COPY_IN;
        const QString startError = copying ? QString() : QString::fromUtf8(PQresultErrorMessage(start)).trimmed();
        PQclear(start);
        if (!copying) fail(startError);

        const int fields = int(quotedColumns.size());
        m_buffer.clear();
        bool sent = true;
        for (int r = 0; r < rowCount && sent; ++r) {
            const TImportValue *row = values + qsizetype(r) * fields;
            for (int f = 0; f < fields; ++f) {
                if (f) m_buffer += '\t';
                appendCopyValue(m_buffer, row[f]);
            }
            m_buffer += '\n';
            // Sent in small pieces, so that the server stores rows while
            // the next ones are made, and little is left to wait for at
            // the end.
            if (m_buffer.size() >= 1 << 15 || r == rowCount - 1) {
                sent = PQputCopyData(m_conn, m_buffer.constData(), int(m_buffer.size())) == 1;
                m_buffer.clear();
            }
        }
        QString error;
        if (PQputCopyEnd(m_conn, sent ? nullptr : "the rows could not be sent") != 1)
            error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        while (PGresult *result = PQgetResult(m_conn)) {
            if (PQresultStatus(result) != PGRES_COMMAND_OK && error.isEmpty())
                error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
            PQclear(result);
        }
        if (!error.isEmpty()) fail(error);
    }

private:
    bool canCopy() const { return m_conn && !m_failed; }
    [[noreturn]] void fail(QString message)
    {
        m_failed = true;
        // A connection that is gone gives no result to read a message from.
        if (message.isEmpty()) message = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        throw EDatabaseError(message.isEmpty() ? QStringLiteral("COPY failed") : message);
    }

    PGconn *m_conn;
    bool m_failed = false;
    QByteArray m_buffer;
};
} // namespace

std::unique_ptr<TBulkInsert> makePostgresBulkInsert(const QSqlDatabase &db) { return std::make_unique<CopyInsert>(db); }
