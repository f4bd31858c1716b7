#include "BdeTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

TBdeTableFormat::~TBdeTableFormat() = default;

std::unique_ptr<TBdeTableFormat> NewParadoxFormat();
std::unique_ptr<TBdeTableFormat> NewDbfFormat();

std::unique_ptr<TBdeTableFormat> TBdeTableFormat::ForFile(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("db")) return NewParadoxFormat();
    if (suffix == QLatin1String("dbf")) return NewDbfFormat();
    return nullptr;
}

TBdeTable::TBdeTable(std::unique_ptr<TBdeTableFormat> format, const QString &fileName, TComponent *owner)
    : TDataSet(owner), m_format(std::move(format)), m_fileName(fileName)
{
}

TBdeTable::~TBdeTable() = default;

void TBdeTable::stamp()
{
    const QFileInfo info(m_fileName);
    m_modified = info.lastModified();
    m_size = info.size();
}

bool TBdeTable::FileChanged() const
{
    const QFileInfo info(m_fileName);
    return !info.exists() || info.lastModified() != m_modified || info.size() != m_size;
}

void TBdeTable::InternalOpen()
{
    TFieldDefs defs;
    TBdeRows rows;
    bool readOnly = false;
    m_format->Read(m_fileName, defs, rows, readOnly);
    FieldDefs() = defs;
    m_rows = std::move(rows);
    m_readOnly = readOnly;
    stamp();
}

void TBdeTable::InternalClose() { m_rows = TBdeRows(); }

QVariant TBdeTable::InternalValue(int record, int fieldIndex) const
{
    const QVariantList &row = m_rows[size_t(record)];
    return fieldIndex < row.size() ? row[fieldIndex] : QVariant();
}

void TBdeTable::CheckCanModify() const
{
    if (m_readOnly)
        DatabaseError(QStringLiteral("%1 holds memo or blob fields, which cannot be written here: the table is "
                                     "read-only.")
                          .arg(m_fileName));
    TDataSet::CheckCanModify();
}

void TBdeTable::commit(TBdeRows rows)
{
    if (m_saveEachPost) {
        std::swap(m_rows, rows);
        try {
            SaveTable();
        } catch (...) {
            std::swap(m_rows, rows);
            throw;
        }
        return;
    }
    m_rows = std::move(rows);
}

void TBdeTable::InternalUpdate(int record, TRecordBuffer &buffer)
{
    TBdeRows rows = m_saveEachPost ? m_rows : TBdeRows();
    TBdeRows &target = m_saveEachPost ? rows : m_rows;
    QVariantList &row = target[size_t(record)];
    for (int i = 0; i < buffer.values.size(); ++i)
        if (buffer.assigned.testBit(i)) row[i] = buffer.values[i];
    if (m_saveEachPost) commit(std::move(rows));
}

int TBdeTable::InternalInsert(int before, TRecordBuffer &buffer)
{
    TBdeRows rows = m_saveEachPost ? m_rows : TBdeRows();
    TBdeRows &target = m_saveEachPost ? rows : m_rows;
    target.insert(target.begin() + before, buffer.values);
    if (m_saveEachPost) commit(std::move(rows));
    return before;
}

void TBdeTable::InternalDelete(int record)
{
    TBdeRows rows = m_saveEachPost ? m_rows : TBdeRows();
    TBdeRows &target = m_saveEachPost ? rows : m_rows;
    target.erase(target.begin() + record);
    if (m_saveEachPost) commit(std::move(rows));
}

std::function<void()> TBdeTable::Snapshot()
{
    auto saved = std::make_shared<TBdeRows>(m_rows);
    return [this, saved] {
        m_rows = *saved;
        Resync();
    };
}

void TBdeTable::SaveTable()
{
    if (m_readOnly) CheckCanModify();
    if (FileChanged())
        throw EDatabaseError(QStringLiteral("%1 was changed since it was read: refresh the table and make the change "
                                            "again.")
                                 .arg(m_fileName));
    const QFileInfo info(m_fileName);
    // The new file keeps the format's extension: shapelib names its files
    // by it.
    const QString temporary =
        info.dir().filePath(QStringLiteral(".") + info.completeBaseName() + QStringLiteral(".vdx-new") + m_format->Extension());
    QFile::remove(temporary);
    try {
        m_format->Write(temporary, FieldDefs(), m_rows);
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(m_fileName).constData()) != 0) {
        QFile::remove(temporary);
        throw EDatabaseError(QStringLiteral("%1 cannot be replaced: %2").arg(m_fileName, QString::fromLocal8Bit(strerror(errno))));
    }
    // Files a library wrote beside the table (shapelib's .cpg code page)
    // take the table's name.
    const QString stem = QFileInfo(temporary).completeBaseName();
    for (const QString &companion : info.dir().entryList({stem + QStringLiteral(".*")}, QDir::Files | QDir::Hidden)) {
        const QString target = info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + QFileInfo(companion).suffix());
        QFile::remove(target);
        QFile::rename(info.dir().filePath(companion), target);
    }
    stamp();
}
