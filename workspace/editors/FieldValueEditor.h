#pragma once
// One editor per editor kind (TEditType) of the field value editor, behind
// one small interface: show a field's value, write the edited value back,
// load from and save to a file. The window (FEdit.h) holds one of them,
// chosen by CreateFieldValueEditor.
//
// Files hold text as UTF-8 (a byte-order mark is skipped when there is one).
// Loading replaces what the editor shows; nothing reaches the field before
// WriteField, which the window calls on OK with the dataset in edit mode
// (not for a Null field whose editor is unchanged: it stays Null).

#include <QString>
#include <memory>

#include "VandrelDbExplorerClasses.h"

class QWidget;
class TField;
class TqvPrinterEx;

class TFieldValueEditor {
public:
    virtual ~TFieldValueEditor();
    // The editing control; nullptr for kinds that show nothing (raw data).
    virtual QWidget *Widget() = 0;
    virtual void ReadField(TField *Field) = 0;
    virtual void WriteField(TField *Field) = 0;
    // Whether the user changed what ReadField showed: typed, loaded a file
    // or pasted.
    virtual bool Changed() const = 0;
    // Filters in the "Caption|*.ext" form.
    virtual QString OpenFilter() const = 0;
    virtual QString SaveFilter() const { return OpenFilter(); }
    // Without the dot; empty for none.
    virtual QString DefaultExtension() const = 0;
    virtual void LoadFile(const QString &FileName) = 0;
    virtual void SaveFile(const QString &FileName, TField *Field) = 0;
    // Draws what the editor shows on the printer's document in progress,
    // inside the page margins, over as many pages as it needs; nothing for
    // kinds that cannot print.
    virtual void Print(TqvPrinterEx &Printer) {}
    // Whether an automatic orientation should be landscape for this content.
    virtual bool PrintsLandscape() const { return false; }
};

// Raises for etNone, which is edited in the grid cell.
std::unique_ptr<TFieldValueEditor> CreateFieldValueEditor(TEditType EditType, QWidget *Parent);

// Text of a file for the text editors: UTF-8, a byte-order mark skipped.
QString ReadTextFile(const QString &FileName);
// The field's value as text, and text stored into it (as UTF-8 bytes into a
// binary field).
QString FieldText(TField *Field);
void SetFieldText(TField *Field, const QString &Text);
