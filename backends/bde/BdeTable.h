#pragma once
// One table file of a BDE folder as a dataset: a Paradox table (.db, read
// and written with pxlib) or a dBASE table (.dbf, with shapelib's DBF
// functions). The whole table is read into memory when the dataset opens.
//
// Writing: every posted change (with SaveEachPost, the table tabs') or each
// SaveTable call (the SQL engine's, once per statement) writes the whole
// table to a new file beside it, which then replaces the table's file, so a
// failed write leaves the file as it was. A file changed by someone else
// since it was read is not overwritten: that raises an error asking for a
// refresh. Tables with fields this program cannot write back (memos and
// blobs, kept in files of their own) open read-only.
//
// A damaged or foreign file raises EDatabaseError naming the file.

#include <QDateTime>
#include <QVariantList>
#include <memory>
#include <vector>

#include "dataset/DataSet.h"

using TBdeRows = std::vector<QVariantList>;

// What reads and writes one table format.
class TBdeTableFormat {
public:
    virtual ~TBdeTableFormat();
    // Fills defs and rows; readOnly is set when the table cannot be written
    // back. Raises EDatabaseError naming the file.
    virtual void Read(const QString &path, TFieldDefs &defs, TBdeRows &rows, bool &readOnly) = 0;
    // Writes a complete table to path (a new file).
    virtual void Write(const QString &path, const TFieldDefs &defs, const TBdeRows &rows) = 0;
    // The extension the format's files carry (".db", ".dbf").
    virtual QString Extension() const = 0;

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
    // What puts the rows back as they are now.
    std::function<void()> Snapshot();
    // The file was changed since the dataset read it.
    bool FileChanged() const;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    int InternalRecordCount() const override { return int(m_rows.size()); }
    QVariant InternalValue(int record, int fieldIndex) const override;
    void InternalUpdate(int record, TRecordBuffer &buffer) override;
    int InternalInsert(int before, TRecordBuffer &buffer) override;
    void InternalDelete(int record) override;

private:
    // Writes rows when changes are saved at once; then they become the rows.
    void commit(TBdeRows rows);
    void stamp();

    std::unique_ptr<TBdeTableFormat> m_format;
    QString m_fileName;
    TBdeRows m_rows;
    bool m_readOnly = false;
    bool m_saveEachPost = false;
    QDateTime m_modified;
    qint64 m_size = -1;
};
