/*
 * Keeps the bytes of a loaded file for OK and for Save, and shows no control.
 */
#include "editors/RawValueEditor.h"

#include <QFile>

#include "AtomicFile.h"
#include "dataset/DataSet.h"

void TRawValueEditor::WriteField(TField *Field)
{
    if (m_loaded) Field->SetAsBytes(*m_loaded);
}

void TRawValueEditor::LoadFile(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    m_loaded = file.readAll();
}

void TRawValueEditor::SaveFile(const QString &FileName, TField *Field)
{
    // Before any load, this writes the field's current bytes.
    writeFileAtomically(FileName, m_loaded ? *m_loaded : Field->AsBytes());
}
