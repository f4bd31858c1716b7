#pragma once
// The text editors of the field value editor, on QScintilla in a fixed-pitch
// font without a gutter: plain text (etMemo), HTML with highlighting
// (etHtml), and XML with highlighting, laid out one tag per line and joined
// again on OK (etXml, editors/XmlLayout.h).

#include "editors/FieldValueEditor.h"

class QsciScintilla;

class TTextValueEditor : public TFieldValueEditor {
public:
    explicit TTextValueEditor(QWidget *Parent);
    QWidget *Widget() override;
    QsciScintilla *Editor() const { return m_editor; }
    QString Text() const;
    void SetText(const QString &Text);

    void ReadField(TField *Field) override { Show(FieldText(Field)); }
    void WriteField(TField *Field) override { SetFieldText(Field, Text()); }
    bool Changed() const override { return Text() != m_shown; }
    QString OpenFilter() const override;
    QString DefaultExtension() const override { return QStringLiteral("txt"); }
    // The file's lines replace the editor's.
    void LoadFile(const QString &FileName) override { SetText(ReadTextFile(FileName)); }
    // The editor's lines, as shown.
    void SaveFile(const QString &FileName, TField *Field) override;
    // In colour on white, as the editor highlights it.
    void Print(TqvPrinterEx &Printer) override;

protected:
    // Shows the text a field gives, as the text Changed() compares with.
    void Show(const QString &Text);
    QsciScintilla *m_editor;

private:
    QString m_shown;
};

class THtmlValueEditor final : public TTextValueEditor {
public:
    explicit THtmlValueEditor(QWidget *Parent);
    QString OpenFilter() const override;
    QString DefaultExtension() const override { return QStringLiteral("htm"); }
};

class TXmlValueEditor final : public TTextValueEditor {
public:
    explicit TXmlValueEditor(QWidget *Parent);
    void ReadField(TField *Field) override;
    void WriteField(TField *Field) override;
    QString OpenFilter() const override;
    QString DefaultExtension() const override { return QStringLiteral("xml"); }
};
