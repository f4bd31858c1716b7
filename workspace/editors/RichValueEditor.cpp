/*
 * Edits a field as rich text in a QTextEdit. The document's modified flag is what Changed reports,
 * so the order of loading content and setting that flag matters.
 */
#include "editors/RichValueEditor.h"

#include <QFile>
#include <QTextEdit>

#include "AtomicFile.h"
#include "text/qvPrinterUtils.h"
#include "dataset/DataSet.h"
#include "editors/RtfReader.h"
#include "editors/RtfText.h"
#include "editors/RtfWriter.h"

TRichValueEditor::TRichValueEditor(QWidget *Parent) : m_editor(new QTextEdit(Parent))
{
    m_editor->setObjectName(QStringLiteral("RichEdit1"));
    m_editor->setAcceptRichText(true);
}

QWidget *TRichValueEditor::Widget() { return m_editor; }

void TRichValueEditor::setContent(const QByteArray &bytes)
{
    // RTF input goes through the RTF reader. Anything else is shown as plain UTF-8 text.
    if (IsRtf(bytes)) ReadRtf(bytes, *m_editor->document());
    else m_editor->setPlainText(QString::fromUtf8(bytes));
}

void TRichValueEditor::ReadField(TField *Field)
{
    setContent(Field->AsBytes());
    // Loading content marks the document as modified, so the flag is cleared afterwards; otherwise
    // Changed would report an edit at once.
    m_editor->document()->setModified(false);
}

bool TRichValueEditor::Changed() const { return m_editor->document()->isModified(); }

// The editor always stores RTF, even for a field that was read as plain text. The RTF bytes become
// a string through Latin-1 before SetFieldText stores them.
void TRichValueEditor::WriteField(TField *Field) { SetFieldText(Field, QString::fromLatin1(WriteRtf(*m_editor->document()))); }

QString TRichValueEditor::OpenFilter() const
{
    return QStringLiteral("Rich Text Format (*.rtf)|*.rtf|All Files (*.*)|*.*");
}

void TRichValueEditor::LoadFile(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    setContent(file.readAll());
    // Set after the load so that OK writes the loaded text even when it matches the field.
    m_editor->document()->setModified(true);
}

void TRichValueEditor::SaveFile(const QString &FileName, TField *)
{
    writeFileAtomically(FileName, WriteRtf(*m_editor->document()));
}

void TRichValueEditor::Print(TqvPrinterEx &Printer)
{
    const TqvPageSettings *settings = Printer.PageSettings();
    const TqvMargins *margins = settings->Margins();
    // The rectangle runs from the top-left margin to the paper size less the right and bottom
    // margins, in the page settings' own units.
    Printer.PrintRich(*m_editor->document(),
                      QRect(QPoint(margins->Left(), margins->Top()),
                            QPoint(settings->PaperWidth() - margins->Right(), settings->PaperHeight() - margins->Bottom())));
}
