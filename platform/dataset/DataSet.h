#pragma once
// The dataset layer: a cursor over records with typed fields, editing states,
// bookmarks, searching, a record filter and change notifications for views.
//
// TDataSet keeps the cursor, the states and the edit buffer; where the
// records live is its subclass's business, reached through a small set of
// protected virtual operations over record indexes 0..InternalRecordCount()-1
// (see "Record storage" below). A subclass fills FieldDefs in InternalOpen;
// the dataset then creates one TField per definition, and deletes them again
// when it closes (views drop their TField pointers on activeChanged(false)).
//
// Values: a field's value is a QVariant of the field type's storage type
// (FieldStorageType). Null is told apart from Empty as platform/Variant.h
// says: TField::Value() answers varNull() for a null field, and SetValue()
// with Empty or Null clears the field.
//
// Rows and records: views (grids) address the records they show as rows
// 0..FetchedRecordCount()-1. Without a record filter a row is the record of
// the same index; with one, rows are the records that pass it. While a new
// record is being inserted it occupies its row, and the rows after it move
// down by one until it is posted or cancelled.
//
// Subclasses with their own destructor must call Close() there: the base
// destructor cannot reach InternalClose any more.

#include <QBitArray>
#include <QDateTime>
#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "Persistent.h"
#include "Variant.h"
#include "dataset/FieldTypes.h"
#include "dataset/Params.h"
#include "dataset/RecordStore.h"

enum TDataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening,
};

enum TLocateOption { loCaseInsensitive = 0x1, loPartialKey = 0x2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

enum TFilterOption { foCaseInsensitive = 0x1, foNoPartialCompare = 0x2 };
Q_DECLARE_FLAGS(TFilterOptions, TFilterOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFilterOptions)

// A remembered position. id names the record in a way that survives inserts
// and deletes of other records; hint is the record index it had, tried first.
struct TBookmark {
    qint64 id = -1;
    int hint = -1;
    bool isNull() const { return id < 0; }
    bool operator==(const TBookmark &o) const { return id == o.id; }
};

// One column of a dataset as its storage describes it.
struct TFieldDef {
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;       // characters of text types, bytes of ftBytes/ftVarBytes, 0 otherwise
    int Precision = 0;  // total digits of ftBCD/ftFMTBcd, 0 when unknown
    bool Required = false;
    bool ReadOnly = false;
};

class TFieldDefs {
public:
    int Count() const { return int(m_defs.size()); }
    const TFieldDef &Items(int index) const;
    TFieldDef &Items(int index);
    const TFieldDef &operator[](int index) const { return Items(index); }
    TFieldDef &Add(const QString &name, TFieldType type, int size = 0, bool required = false);
    // Index of the definition of that name, ignoring letter case; -1 when none.
    int IndexOf(const QString &name) const;
    void Clear() { m_defs.clear(); }
    bool operator==(const TFieldDefs &o) const;

private:
    QList<TFieldDef> m_defs;
};

class TDataSet;

// One field of a dataset. It reads and writes the dataset's current record:
// the edit buffer while the dataset edits or inserts, the record under test
// while a filter runs. Conversions that cannot be made raise EConvertError;
// reading a field of a closed or empty dataset answers null.
class TField : public TPersistent {
    Q_OBJECT
public:
    TField(TDataSet *dataSet, const TFieldDef &def, int index);
    ~TField() override;

    TDataSet *DataSet() const { return m_dataSet; }
    const QString &FieldName() const { return m_def.Name; }
    TFieldType DataType() const { return m_def.DataType; }
    int Size() const { return m_def.Size; }
    int Precision() const { return m_def.Precision; }
    int Index() const { return m_index; }       // 0-based position in Fields
    int FieldNo() const { return m_index + 1; } // 1-based
    bool Required() const { return m_def.Required; }
    void SetRequired(bool value) { m_def.Required = value; }
    bool ReadOnly() const { return m_def.ReadOnly; }
    void SetReadOnly(bool value) { m_def.ReadOnly = value; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool value) { m_visible = value; }
    // The caption of the field's column: the field name unless set.
    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_def.Name : m_displayLabel; }
    void SetDisplayLabel(const QString &label) { m_displayLabel = label; }
    // Width of the field's column in characters.
    int DisplayWidth() const;
    bool IsBlob() const { return IsBlobFieldType(m_def.DataType); }

    // The current record's value.
    bool IsNull() const;
    QVariant Value() const;           // varNull() when null
    void SetValue(const QVariant &value);
    void Clear() { SetValue(QVariant()); }
    // The value before the current edit (the stored record's value).
    QVariant OldValue() const;
    QVariant AsVariant() const { return Value(); }
    void SetAsVariant(const QVariant &value) { SetValue(value); }

    QString AsString() const;          // "" for null; display formats are not applied
    void SetAsString(const QString &text);
    qint32 AsInteger() const;          // 0 for null
    void SetAsInteger(qint32 value);
    qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 value);
    double AsFloat() const;
    void SetAsFloat(double value);
    Currency AsCurrency() const;
    void SetAsCurrency(Currency value);
    bool AsBoolean() const;            // false for null
    void SetAsBoolean(bool value);
    QDateTime AsDateTime() const;      // invalid for null; a time alone lies on 1899-12-30
    void SetAsDateTime(const QDateTime &value);
    QByteArray AsBytes() const;        // text as UTF-8
    void SetAsBytes(const QByteArray &value);

    // The text a grid or a printout shows: the value in the user's formats
    // (FormatSettings::current()); "" for null.
    QString DisplayText() const { return FormatValue(Value()); }
    // The same for any value of this field, so views can format rows without
    // moving the cursor.
    QString FormatValue(const QVariant &value) const;
    // FormatValue's text, as UTF-8, of this field's value seen in the store
    // (TDataSet::StoredValueAt), for writers of many values: text as it lies
    // there, numbers written to buffer (StoredTextRoom bytes). Answers false
    // where only FormatValue gives the text: kind Other, text that is not
    // valid UTF-8, decimal text under another decimal separator.
    static constexpr int StoredTextRoom = 48;
    bool FormatStored(const TStoredValue &value, char *buffer, QByteArrayView &text) const;
    // value converted to this field's storage type (Empty/Null give an
    // invalid QVariant); raises EConvertError, naming the field, when it
    // cannot be converted or does not fit the type's range.
    QVariant ConvertValue(const QVariant &value) const;

    // Blob content to and from files.
    void LoadFromFile(const QString &path);
    void SaveToFile(const QString &path) const;

private:
    friend class TDataSet;
    TDataSet *m_dataSet;
    TFieldDef m_def;
    int m_index;
    bool m_visible = true;
    QString m_displayLabel;
};

class TFields {
public:
    int Count() const { return int(m_fields.size()); }
    TField *Fields(int index) const;
    TField *operator[](int index) const { return Fields(index); }
    // Ignoring letter case; nullptr when none.
    TField *FindField(const QString &name) const;
    // Raises EDatabaseError "Field 'NAME' not found" when none.
    TField *FieldByName(const QString &name) const;
    int IndexOf(const TField *field) const { return int(m_fields.indexOf(const_cast<TField *>(field))); }
    QList<TField *>::const_iterator begin() const { return m_fields.cbegin(); }
    QList<TField *>::const_iterator end() const { return m_fields.cend(); }

private:
    friend class TDataSet;
    QList<TField *> m_fields;
    QString m_dataSetName;
};

// The edit buffer of the record being edited or inserted: one value per field
// (an invalid QVariant for null) and, per field, whether it was assigned
// during this edit and whether its value is here. The record being edited
// is read field by field as its fields are asked for, so that a change to
// one field of many rows does not decode every field of them.
struct TRecordBuffer {
    QVariantList values;
    QBitArray assigned;
    QBitArray loaded;
    void reset(int fieldCount, bool allLoaded)
    {
        values = QVariantList(fieldCount);
        assigned = QBitArray(fieldCount);
        loaded = QBitArray(fieldCount, allLoaded);
    }
};

class TDataSet : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive STORED false)
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
    Q_PROPERTY(bool Filtered READ Filtered WRITE SetFiltered)
public:
    explicit TDataSet(TComponent *owner = nullptr);
    ~TDataSet() override;

    // --- opening --------------------------------------------------------
    // Open raises the storage's error and leaves the dataset closed.
    void Open();
    // Open, reading every record at once: for a caller that reads them all
    // anyway, so that a server's result can come in one pass.
    void OpenAll();
    // A read of every record left (InternalFetch, TSqlReader::fetch).
    static constexpr int kFetchAll = std::numeric_limits<int>::max();
    void Close();
    bool Active() const { return m_state != dsInactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const { return m_state; }
    // Reads the records again, keeping the current row where it still exists.
    void Refresh();
    bool IsUniDirectional() const { return m_uniDirectional; }

    // --- structure ------------------------------------------------------
    TFieldDefs &FieldDefs() { return m_fieldDefs; }
    const TFieldDefs &FieldDefs() const { return m_fieldDefs; }
    const TFields &Fields() const { return m_fields; }
    int FieldCount() const { return m_fields.Count(); }
    TField *FindField(const QString &name) const { return m_fields.FindField(name); }
    TField *FieldByName(const QString &name) const { return m_fields.FieldByName(name); }
    QStringList FieldNames() const;
    // The fields named in a list separated by ';' (blanks around names are
    // ignored); raises for a name that is no field.
    QList<TField *> GetFieldList(const QString &names) const;

    // Parameters of the dataset's statement (empty for datasets without one).
    TParams &Params() { return m_params; }
    const TParams &Params() const { return m_params; }
    TParam *FindParam(const QString &name) const { return m_params.FindParam(name); }
    TParam *ParamByName(const QString &name) const { return m_params.ParamByName(name); }

    // --- navigation -----------------------------------------------------
    // Moving posts a modified record and cancels an unmodified one first.
    void First();
    void Last();
    void Next();
    void Prior();
    // Moves by distance rows; answers how many rows it moved.
    int MoveBy(int distance);
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    bool IsEmpty();
    // Number of records (rows that pass the filter); reads all records of a
    // dataset that fetches lazily. -1 for a unidirectional dataset.
    virtual int RecordCount();
    // The same number, asked of the database where the dataset can, so
    // that a dataset read once from start to end need not be read to count
    // it; -1 when it cannot tell (a unidirectional dataset that cannot ask).
    virtual int CountRecords();
    // 1-based number of the current row; 0 when there is none.
    virtual int RecNo();
    virtual void SetRecNo(int recNo);

    // --- bookmarks ------------------------------------------------------
    virtual TBookmark GetBookmark();
    // Raises EDatabaseError "Record not found" for a bookmark that no longer
    // names a record.
    virtual void GotoBookmark(const TBookmark &bookmark);
    virtual bool BookmarkValid(const TBookmark &bookmark);

    // --- searching ------------------------------------------------------
    // keyFields: names separated by ';'. keyValues: one value, or a list
    // with one value per key field. A null key matches a null field; text is
    // compared as text (loCaseInsensitive, loPartialKey), other values after
    // conversion to the field's type. Locate moves to the first matching row
    // and answers true, or answers false and stays where it was.
    virtual bool Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options = {});
    // The value of resultFields (';'-separated: a QVariantList) in the first
    // matching row, or Null; the position does not change.
    virtual QVariant Lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultFields);

    // --- editing --------------------------------------------------------
    virtual bool CanModify() const { return false; }
    // Raises, with the reason, when the records cannot be changed.
    virtual void CheckCanModify() const;
    void Edit();    // on an empty dataset: Insert
    void Insert();  // a new record before the current row
    void Append();  // a new record after the last row
    // Writes the edit buffer to the storage. When the storage refuses, the
    // dataset stays in its state, so the caller may fix the values or Cancel.
    void Post();
    void Cancel();
    void Delete();
    // Deletes the records at these indexes (as the storage counts them, in
    // any order) at once: one pass over the records however many go, where
    // Delete takes a pass for each. The other records keep their bookmarks;
    // the cursor keeps its row number while there are that many rows.
    void DeleteRecords(std::vector<int> records);
    void CheckBrowseMode();
    bool Modified() const { return m_modified; }
    // Appends a record with the given values, in field order, and posts it.
    void AppendRecord(const QVariantList &values);

    // --- filter ---------------------------------------------------------
    // The meaning of Filter belongs to the subclass (a WHERE condition for
    // SQL datasets, the filter language for text tables). OnFilterRecord
    // works on every dataset: while Filtered, rows it rejects are hidden.
    const QString &Filter() const { return m_filter; }
    virtual void SetFilter(const QString &filter);
    bool Filtered() const { return m_filtered; }
    virtual void SetFiltered(bool filtered);
    TFilterOptions FilterOptions() const { return m_filterOptions; }
    virtual void SetFilterOptions(TFilterOptions options);
    using TFilterRecordEvent = std::function<bool(TDataSet *dataSet)>;
    void SetOnFilterRecord(TFilterRecordEvent handler);
    bool HasOnFilterRecord() const { return bool(m_onFilterRecord); }

    // --- views ------------------------------------------------------------
    // While controls are disabled no signal is sent; the last
    // EnableControls sends dataSetChanged() once when anything happened.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }
    // Rows a view can show now, without reading further records.
    int FetchedRecordCount() const;
    bool CanFetchMore() const;
    // Reads up to count more records (recordsFetched() tells the new rows).
    void FetchMore(int count);
    // The value of a field in a row, without moving the cursor (the edit
    // buffer for the row being edited); an invalid QVariant for null.
    QVariant ValueAt(int row, int fieldIndex) const;
    // The same value seen in place where the records live in a TRecordStore
    // (see TStoredValue); kind Other for the row being edited or inserted and
    // for other storages, whose values ValueAt reads.
    TStoredValue StoredValueAt(int row, int fieldIndex) const;
    // The current record's fields 0..count-1 seen so (kind Other past the
    // last field): one call per record for readers of whole records.
    void CurrentStoredValues(TStoredValue *values, int count) const;
    // The current record's values of fields 0..count-1 as the fields read
    // them, an invalid QVariant for null (and for positions past the last
    // field): one call per record for readers of whole records.
    void CurrentValues(QVariant *values, int count) const;
    // 0-based row of the current record; -1 when there is none.
    int CurrentRow() const { return m_row; }
    void MoveToRow(int row);

signals:
    void activeChanged(bool active);
    void stateChanged(TDataSetState state);
    // Anything may have changed (opened, closed, refreshed, refiltered,
    // controls enabled again): views read everything again.
    void dataSetChanged();
    void recordsFetched(int firstRow, int lastRow);
    void recordInserted(int row);
    void recordDeleted(int row);
    void recordChanged(int row);
    // A field of the record being edited got a new value.
    void fieldChanged(TField *field);
    // The current row changed.
    void scrolled(int row);

protected:
    // --- record storage (for subclasses) ----------------------------------
    // Fill FieldDefs and make the first records available. Raise on failure.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    // Records held now (indexes 0..count-1; a unidirectional storage counts
    // the records it released, too).
    virtual int InternalRecordCount() const = 0;
    // Reads up to count more records; answers false once none are left.
    // count is kFetchAll when every record left is wanted now.
    virtual bool InternalFetch(int count);
    virtual bool InternalAllFetched() const { return true; }
    // The stored value of a field; an invalid QVariant (or a null one) for null.
    virtual QVariant InternalValue(int record, int fieldIndex) const = 0;
    // The values of fields 0..count-1 of a record, as InternalValue gives them.
    virtual void InternalValues(int record, QVariant *values, int count) const;
    // The store holding the records, one column per field in field order
    // (more may follow), where the storage is one; nullptr otherwise.
    virtual const TRecordStore *InternalStore() const { return nullptr; }
    // Defaults of a new record; the buffer comes with every field null.
    virtual void InternalInitRecord(TRecordBuffer &buffer);
    // Writes an edited record. Fields whose assigned bit is set changed;
    // the others hold the record's values unless InternalUpdateReadsAssignedOnly.
    virtual void InternalUpdate(int record, TRecordBuffer &buffer);
    // True where InternalUpdate reads only the assigned fields of the
    // buffer: the others are then not read from the record before it.
    virtual bool InternalUpdateReadsAssignedOnly() const { return false; }
    // Stores a new record before record `before` (== InternalRecordCount()
    // to append) and answers the index where it was stored.
    virtual int InternalInsert(int before, TRecordBuffer &buffer);
    virtual void InternalDelete(int record);
    // Removes the records at these indexes, ascending and without repeats.
    // The default removes them one by one, the last first.
    virtual void InternalDeleteRecords(const std::vector<int> &records);
    // Re-reads the records; the default closes and opens the storage.
    virtual void InternalRefresh();
    // Unidirectional storages may drop the records before this one.
    virtual void InternalRelease(int firstKept);
    // Whether a record passes the record filter. Called only while
    // HasRecordFilter(); the dataset is in dsFilter state and fields read the
    // record under test. The default asks OnFilterRecord.
    virtual bool RecordAccepted(int record);
    // Whether rows are tested at all: Filtered and OnFilterRecord assigned by
    // default; subclasses that evaluate Filter themselves add their test.
    virtual bool HasRecordFilter() const;
    // Stable record ids for bookmarks; the default keeps its own table of
    // ids, so records keep their bookmarks across inserts and deletes.
    virtual qint64 InternalBookmarkId(int record) const;
    virtual int InternalRecordOfBookmark(const TBookmark &bookmark) const;

    // Helpers for subclasses.
    void SetUniDirectional(bool value);
    // A value set into an integer field must be a whole number: one with a
    // fraction is refused rather than rounded (for storages that keep every
    // value exactly as given or refuse it).
    void SetExactNumbers(bool value) { m_exactNumbers = value; }
    // Records were changed, sorted or re-read behind the cursor's back:
    // rebuilds the rows, keeps the current record where possible, and tells
    // the views.
    void Resync();
    // Raises EDatabaseError "Dataset not open" / "Operation not allowed on a
    // unidirectional dataset" / "Dataset not in edit or insert mode".
    void CheckActive() const;
    void CheckBidirectional() const;
    // The record a field reads now (the current record, or the record under
    // a filter test); -1 for none.
    int ReadRecord() const;
    // The record index of a row; -1 for the pending insert row or none.
    int RecordOfRow(int row) const;
    // Raises EDatabaseError with the dataset's name in front.
    [[noreturn]] void DatabaseError(const QString &message) const;

private:
    friend class TField;
    QVariant fieldValue(const TField *field) const;
    QVariant fieldOldValue(const TField *field) const;
    void setFieldValue(TField *field, const QVariant &value);

    void createFields();
    void destroyFields();
    void resetCursor();
    void setState(TDataSetState state);
    void notify(const std::function<void()> &signal);
    bool filterActive() const { return m_state != dsInactive && HasRecordFilter(); }
    bool acceptRecord(int record);
    // Makes row visible if it exists, fetching records as needed.
    bool ensureRow(int row);
    // Reads every record left, in one read where the storage can.
    void fetchAll();
    int visibleCount() const;
    void extendRows();
    void rebuildRows();
    void moveToRowInternal(int row, bool emitScroll);
    void startInsert(bool append);
    // Field i of the edit buffer, read from the record being edited the
    // first time it is asked for.
    const QVariant &bufferValue(int fieldIndex) const;
    void clearEditBuffer();
    int rowOfRecord(int record) const;
    bool matchRecord(int record, const QList<TField *> &fields, const QVariantList &keys, TLocateOptions options);
    int findRecord(const QString &keyFields, const QVariant &keyValues, TLocateOptions options);
    void ensureIds();
    // Repeated searches on the same key fields (the import loop's) go
    // through a hash of the records' keys, kept up to date by every change.
    struct LocateIndex;
    QString recordKey(int record, const QList<TField *> &fields, bool caseInsensitive) const;
    void indexRemove(const QString &key, qint64 id);
    void indexAdd(int record);
    std::unique_ptr<LocateIndex> m_locateIndex;
    QString m_lastLocate;

    TDataSetState m_state = dsInactive;
    TFieldDefs m_fieldDefs;
    TFields m_fields;
    TParams m_params;
    bool m_uniDirectional = false;
    bool m_openReadsAll = false; // Open reads every record (OpenAll)
    bool m_exactNumbers = false;

    // Cursor: m_row is the current row (-1 when there is none).
    int m_row = -1;
    bool m_bof = true;
    bool m_eof = true;
    // Rows of a filtered dataset: record indexes of the rows, and how many
    // records have been tested so far.
    std::vector<int> m_rows;
    int m_testedRecords = 0;
    bool m_rowsMapped = false;

    // Editing. The buffer is filled as its fields are read (bufferValue).
    mutable TRecordBuffer m_buffer;
    int m_editRecord = -1;
    int m_insertRow = -1;
    bool m_modified = false;
    int m_filterRecord = -1;

    // Bookmark ids, created at the first insert or delete.
    mutable std::vector<qint64> m_ids;
    bool m_idsMapped = false;
    qint64 m_nextId = 0;

    QString m_filter;
    bool m_filtered = false;
    TFilterOptions m_filterOptions;
    TFilterRecordEvent m_onFilterRecord;

    int m_disableCount = 0;
    bool m_pendingChange = false;
};
