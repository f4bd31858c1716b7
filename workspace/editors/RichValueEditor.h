#pragma once
// The rich-text editor of the field value editor (etRich): a QTextEdit that
// reads the field as rich text (RTF) when it begins with "{\rtf", else as
// plain text, and writes it back as RTF (editors/RtfReader.h, RtfWriter.h).

#include "editors/FieldValueEditor.h"

class QTextEdit;

class TRichValueEditor final : public TFieldValueEditor {
public:
    explicit TRichValueEditor(QWidget *Parent);
    QWidget *Widget() override;
    QTextEdit *Editor() const { return m_editor; }

    void ReadField(TField *Field) override;
    void WriteField(TField *Field) override;
    bool Changed() const override;
    QString OpenFilter() const override;
    QString DefaultExtension() const override { return QStringLiteral("rtf"); }
    void LoadFile(const QString &FileName) override;
    void SaveFile(const QString &FileName, TField *Field) override;
    // Laid out in the paper less the margins, continued on new pages.
    void Print(TqvPrinterEx &Printer) override;

private:
    void setContent(const QByteArray &bytes);
    QTextEdit *m_editor;
};
