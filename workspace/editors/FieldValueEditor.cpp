/*
 * Chooses the editor object for an editor kind and holds the helpers the text editors share:
 * reading a file as UTF-8 text, and moving text into and out of a field.
 */
#include "editors/FieldValueEditor.h"

#include <QFile>
#include <QStringDecoder>

#include "AtomicFile.h"
#include "dataset/DataSet.h"
#include "editors/PictureValueEditor.h"
#include "editors/RawValueEditor.h"
#include "editors/RichValueEditor.h"
#include "editors/TextValueEditor.h"

TFieldValueEditor::~TFieldValueEditor() = default;

// Every kind except etOther gets Parent for its widget; the raw editor shows nothing, so it takes
// none. etNone, and any value not listed, leaves the switch and reaches the raise.
std::unique_ptr<TFieldValueEditor> CreateFieldValueEditor(TEditType EditType, QWidget *Parent)
{
    switch (EditType) {
    case etMemo: return std::make_unique<TTextValueEditor>(Parent);
    case etRich: return std::make_unique<TRichValueEditor>(Parent);
    case etXml: return std::make_unique<TXmlValueEditor>(Parent);
    case etHtml: return std::make_unique<THtmlValueEditor>(Parent);
    case etPicture: return std::make_unique<TPictureValueEditor>(Parent);
    case etOther: return std::make_unique<TRawValueEditor>();
    case etNone: break;
    }
    throw Exception(QStringLiteral("The field is edited in the grid."));
}

QString ReadTextFile(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    QByteArray bytes = file.readAll();
    // A leading byte-order mark is dropped so that it does not reach the text as a character.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

QString FieldText(TField *Field) { return Field->AsString(); }

void SetFieldText(TField *Field, const QString &Text)
{
    // Text types and non-blob fields take the string as it is; a binary blob gets the UTF-8 bytes,
    // so "é" is stored as two bytes.
    if (IsTextFieldType(Field->DataType()) || !Field->IsBlob()) Field->SetAsString(Text);
    else Field->SetAsBytes(Text.toUtf8());
}
