#pragma once
// One table file of a BDE folder as a dataset: a Paradox table (.db) or a
// dBASE table (.dbf), read and written by readers of our own. The file's
// bytes are read into memory when the dataset opens; a value is read from
// them when it is asked for, so that a statement reading one field of each
// row decodes no other.
//
// Writing keeps the file as other programs wrote it: the header (version,
// code page, field descriptors, file type and keys), the bytes of every
// record and field that was not changed, and the code page of the text.
// Only the changed fields of a changed record are encoded again. A value
// the field cannot hold (a number out of its range, NaN, text longer than
// the field or outside its code page) is refused with a message naming the
// field, never stored altered.
//
// Every posted change (with SaveEachPost, the table tabs') or each
// SaveTable call (the SQL engine's, once per statement) writes the table to
// a new file beside it, which then replaces the table's file, so a failed
// write leaves the file as it was. A file changed by someone else since it
// was read is not overwritten: that raises an error asking for a refresh.
// Tables with fields this program cannot write back (memos and blobs, kept
// in files of their own) open read-only, and say why when a change is tried.
// A value with a fraction given to an integer field is refused, not rounded.
// A statement that changes no value writes nothing. Only a regular file is
// a table (a pipe would never end). Field names that repeat in a file get
// a suffix ("name_2"), so that every field can be named.
//
// Filter holds a text of the filter language of the text tables
// (qvDBFilter.h): while Filtered, only the rows it accepts show.
//
// A damaged or foreign file raises EDatabaseError "Cannot read <file>: ...".

#include <QBitArray>
#include <QVariantList>
#include <memory>
#include <vector>

#include "FileStamp.h"
#include "dataset/DataSet.h"
#include "sqlengine/SqlEngine.h"

class TqvDBFilter;

// Raise EDatabaseError "Cannot read <path>: <why>", and "Cannot write
// <path>: the value of <field> in row <row> does not fit: <why>.".
[[noreturn]] void BdeCannotRead(const QString &path, const QString &why);
[[noreturn]] void BdeValueDoesNotFit(const QString &path, const QString &field, size_t row, const QString &why);

// One row as the dataset holds it: the record of the file it was read from
// (-1 for a row not yet in the file) and, for a row changed since or a new
// one, the index of its values in TBdeRows::edits (-1: the row is as the
// file holds it, and its values are read from the file's bytes when asked
// for).
struct TBdeRow {
    int origin = -1;
    int edit = -1;
};
// The values given to a changed or new row, by field: every field of a new
// row, the changed fields of a row from the file (whose others are read
// from the file).
struct TBdeEdit {
    std::vector<std::pair<int, QVariant>> values; // ordered by field
    // The value given to field, or nullptr where it was not changed.
    const QVariant *find(int field) const;
    void set(int field, const QVariant &value);
};
class TBdeTableFormat;
struct TBdeRows {
    std::vector<TBdeRow> rows;
    std::vector<TBdeEdit> edits;
    size_t size() const { return rows.size(); }
    // The values of row i when it was changed or is new, else nullptr.
    const TBdeEdit *edit(size_t i) const { return rows[i].edit >= 0 ? &edits[size_t(rows[i].edit)] : nullptr; }
    // The value of a field of row i: as given, or as the file holds it.
    QVariant value(size_t i, int field, const TBdeTableFormat &format) const;
    // The field of row i was given a value (the row is new, or the field
    // was changed).
    bool given(size_t i, int field) const;
};

// What reads and writes one table format. A format object belongs to one
// table: Read keeps the file's bytes, from which the values of the rows not
// changed are read, and which the writes patch.
class TBdeTableFormat {
public:
    virtual ~TBdeTableFormat();
    // Fills defs and rows (origins set, nothing changed); readOnly is set
    // when the table cannot be written back. Raises EDatabaseError
    // "Cannot read <path>: ...".
    virtual void Read(const QString &path, TFieldDefs &defs, TBdeRows &rows, bool &readOnly) = 0;
    // The value of a field of a record of the file.
    virtual QVariant Value(int origin, int field) const = 0;
    // The same value for the SQL engine, without a QVariant where the field
    // allows; false where Value must give it.
    virtual bool Cell(int origin, int field, TSqlEngineCell &cell) const
    {
        Q_UNUSED(origin);
        Q_UNUSED(field);
        Q_UNUSED(cell);
        return false;
    }
    // Why the table read is read-only: the message refusing a change of the
    // table at path.
    virtual QString ReadOnlyReason(const QString &path) const;
    // Raises when the table cannot take a new or deleted row, or a change
    // of these fields, without leaving a file of its own stale.
    virtual void CheckInsert() const {}
    virtual void CheckDelete() const {}
    virtual void CheckUpdate(const QBitArray &changed) const { Q_UNUSED(changed); }
    // Gives new and changed rows the values the file assigns itself (the
    // next number of an autoincrement field), before they are written;
    // raises EDatabaseError for a value the file refuses (a number such a
    // field holds already).
    virtual void AssignValues(const QString &path, TBdeRows &rows) { Q_UNUSED(path); Q_UNUSED(rows); }
    // Replaces the file at path (atomically) with the one holding rows, and
    // from then on reads the new file's bytes; origins receives, per row,
    // the record it becomes in that file. Raises EDatabaseError naming path
    // for a value that does not fit, EFileError when the file cannot be
    // written: both leave the file and this object as they were.
    virtual void Save(const QString &path, const TFieldDefs &defs, const TBdeRows &rows, std::vector<int> &origins) = 0;

    // The format of a file name by its extension (ignoring letter case), or
    // nothing.
    static std::unique_ptr<TBdeTableFormat> ForFile(const QString &fileName);
};

class TBdeTable : public TDataSet {
    Q_OBJECT
public:
    TBdeTable(std::unique_ptr<TBdeTableFormat> format, const QString &fileName, TComponent *owner = nullptr);
    ~TBdeTable() override;

    const QString &FileName() const { return m_fileName; }
    void SetSaveEachPost(bool value) { m_saveEachPost = value; }
    bool CanModify() const override { return Active() && !m_readOnly; }
    void CheckCanModify() const override;
    // Writes the rows to the file (see above).
    void SaveTable();
    // What puts the rows back as they are now (read again from the file,
    // once it was written since).
    std::function<void()> Snapshot();
    // A value of a record for the SQL engine (TSqlEngineTableHooks::cell).
    bool EngineCell(int record, int fieldIndex, TSqlEngineCell &cell) const;
    // The file was changed since the dataset read it.
    bool FileChanged() const;

    void SetFilter(const QString &filter) override;
    void SetFilterOptions(TFilterOptions options) override;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    int InternalRecordCount() const override { return int(m_rows.size()); }
    QVariant InternalValue(int record, int fieldIndex) const override;
    void InternalUpdate(int record, TRecordBuffer &buffer) override;
    bool InternalUpdateReadsAssignedOnly() const override { return true; }
    int InternalInsert(int before, TRecordBuffer &buffer) override;
    void InternalDelete(int record) override;
    void InternalDeleteRecords(const std::vector<int> &records) override;
    bool HasRecordFilter() const override;
    bool RecordAccepted(int record) override;

private:
    // Saves the rows when changes are saved at once; when that fails, undo
    // puts back what the change did, and the error goes on.
    void commit(const std::function<void()> &undo);
    void readFile();
    QVariant valueOf(const TBdeRow &row, int fieldIndex) const;
    // Rows were added, deleted or changed since the file was read.
    bool changed() const;

    std::unique_ptr<TBdeTableFormat> m_format;
    QString m_fileName;
    TBdeRows m_rows;
    bool m_readOnly = false;
    bool m_saveEachPost = false;
    // The file as it was read or last written (FileStamp.h).
    FileStamp m_stamp;
    size_t m_fileRows = 0; // the rows read from the file, after the last write
    int m_saves = 0;       // how often the file was written
    std::unique_ptr<TqvDBFilter> m_filter;
};
