// Access files, read with libmdb (mdbtools). Values come bound as text in
// libmdb's formats; numbers are parsed back, dates are set to ISO text.

#include <QFile>
#include <optional>
#include <vector>
#include "clientlib/LibMdb.h"

#include "IsolatedProcess.h"
#include "OfficeTable.h"

namespace OfficeFiles {
namespace {

class Database {
public:
    explicit Database(const QString &fileName)
    {
        m_mdb = mdb_open(QFile::encodeName(fileName).constData(), MDB_NOFLAGS);
        if (!m_mdb) fail(fileName, QStringLiteral("not an Access file, or a damaged one."));
        // The bound DATETIME text then reads year-month-day then hours:minutes:seconds, which
        // cellOf passes on unparsed as the cell's text.
        mdb_set_date_fmt(m_mdb, "%Y-%m-%d %H:%M:%S");
    }
    ~Database() { mdb_close(m_mdb); }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;
    MdbHandle *handle() const { return m_mdb; }

private:
    MdbHandle *m_mdb = nullptr;
};

// Types not listed here, text and memo among them, map to TEXT.
QString sqlType(int colType)
{
    switch (colType) {
    case MDB_BOOL:
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT: return QStringLiteral("INTEGER");
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_NUMERIC: return QStringLiteral("FLOAT");
    case MDB_DATETIME: return QStringLiteral("DATETIME");
    case MDB_OLE:
    case MDB_BINARY: return QStringLiteral("BLOB");
    default: return QStringLiteral("TEXT");
    }
}

// Turns one bound value into a cell. A value bound with length 0 gives a null cell, except in text
// and memo columns, where it gives empty text that the caller checks against the row's null mask.
// Numbers that do not parse fall back to text: "abc" bound in an integer column stays the text
// "abc".
TOfficeCell cellOf(int colType, const char *text, int length)
{
    TOfficeCell cell;
    if (length <= 0 && colType != MDB_TEXT && colType != MDB_MEMO) return cell;
    const QString s = QString::fromUtf8(text, length);
    bool ok = false;
    switch (colType) {
    case MDB_BOOL:
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
        cell.integer = s.toLongLong(&ok);
        cell.kind = ok ? TOfficeCell::Integer : TOfficeCell::Text;
        break;
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_NUMERIC:
        cell.real = s.toDouble(&ok);
        cell.kind = ok ? TOfficeCell::Real : TOfficeCell::Text;
        break;
    case MDB_OLE:
    // OLE and binary columns always come out null, whatever they hold.
    case MDB_BINARY: return cell; // not carried over
    case MDB_DATETIME: cell.kind = TOfficeCell::DateTime; break;
    default: cell.kind = TOfficeCell::Text; break;
    }
    if (cell.kind == TOfficeCell::Text || cell.kind == TOfficeCell::DateTime) cell.text = s;
    return cell;
}

// libmdb binds a NULL and a zero-length text alike (length 0); only the
// row's null mask tells them apart. The NULL columns of the row that
// mdb_fetch_row has just read: that row is cracked once more from the page
// it came from, as mdb_read_row cracked it (none when it cannot be).
std::vector<bool> lastRowNulls(MdbTableDef *def)
{
    // Every column starts as not null, so when the row cannot be cracked again, empty text stays
    // empty text.
    std::vector<bool> nulls(def->num_cols, false);
    MdbHandle *mdb = def->entry->mdb;
    int start = 0;
    size_t size = 0;
    // After mdb_fetch_row, cur_row is already one past the row it read; 0 means no row has been
    // fetched.
    if (def->cur_row == 0 || mdb_find_row(mdb, int(def->cur_row) - 1, &start, &size) != 0) return nulls;
    std::vector<MdbField> fields(def->num_cols);
    if (mdb_crack_row(def, start & 0x1fff, size, fields.data()) < 0) return nulls;
    for (const MdbField &f : fields)
        if (f.colnum >= 0 && unsigned(f.colnum) < def->num_cols) nulls[size_t(f.colnum)] = f.is_null != 0;
    return nulls;
}

} // namespace

std::vector<TOfficeTable> readMdb(const QString &fileName)
{
    Database db(fileName);
    if (!mdb_read_catalog(db.handle(), MDB_TABLE)) fail(fileName, QStringLiteral("its list of tables cannot be read."));
    std::vector<TOfficeTable> tables;
    for (unsigned int i = 0; i < db.handle()->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(db.handle()->catalog, i));
        if (entry->object_type != MDB_TABLE || mdb_is_system_table(entry)) continue;
        MdbTableDef *def = mdb_read_table(entry);
        if (!def) fail(fileName, QStringLiteral("the table %1 cannot be read.").arg(QString::fromUtf8(entry->object_name)));
        // Frees the table definition however this iteration is left, by continuing or by a failure
        // in a later call.
        struct Free {
            MdbTableDef *def;
            ~Free() { mdb_free_tabledef(def); }
        } freeDef{def};
        if (!mdb_read_columns(def))
            fail(fileName, QStringLiteral("the columns of table %1 cannot be read.").arg(QString::fromUtf8(def->name)));
        TOfficeTable table;
        table.name = QString::fromUtf8(def->name);
        const unsigned int width = def->num_cols;
        // One byte more than libmdb binds, so the buffer always has a trailing zero byte.
        std::vector<QByteArray> buffers(width, QByteArray(MDB_BIND_SIZE + 1, '\0'));
        std::vector<int> lengths(width, 0);
        std::vector<int> types(width, 0);
        for (unsigned int c = 0; c < width; ++c) {
            auto *col = static_cast<MdbColumn *>(g_ptr_array_index(def->columns, c));
            table.columns << QString::fromUtf8(col->name);
            table.types << sqlType(col->col_type);
            types[c] = col->col_type;
            // libmdb numbers bound columns from 1; each fetch writes the column's text into its
            // buffer and its length into lengths[c].
            mdb_bind_column(def, int(c) + 1, buffers[c].data(), &lengths[c]);
        }
        mdb_rewind_table(def);
        while (mdb_fetch_row(def)) {
            TOfficeRow row;
            std::optional<std::vector<bool>> nulls;
            for (unsigned int c = 0; c < width; ++c) {
                // The length is clamped to the bind size, so a longer reported length never reads
                // past the buffer.
                TOfficeCell cell = cellOf(types[c], buffers[c].constData(), std::min(lengths[c], MDB_BIND_SIZE));
                if (cell.kind == TOfficeCell::Null) continue;
                // Only an empty text or memo value gets here. The null mask is cracked at most
                // once per row, and only if some column needs it.
                if (lengths[c] <= 0) {
                    if (!nulls) nulls = lastRowNulls(def);
                    if ((*nulls)[c]) continue;
                }
                cell.column = int(c);
                row.push_back(std::move(cell));
            }
            table.rows.push_back(std::move(row));
            // Progress is reported after each row and each table.
            IsolatedProcess::Progress();
        }
        tables.push_back(std::move(table));
        IsolatedProcess::Progress();
    }
    return tables;
}

} // namespace OfficeFiles
