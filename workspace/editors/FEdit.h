#pragma once
// The field value editor, "Edit Value": one field of the current row of a
// data tab's grid in a window of its own, edited as its editor kind says
// (plain text, rich text, XML, HTML, a picture or raw data), loaded from and
// saved to files.
//
// OK puts the field's dataset into edit mode and writes the value; when the
// dataset refuses it, the error box shows and the window stays open with the
// user's work. The change stays in the dataset's edit buffer, posted as the
// grid posts (moving to another row). Cancel and Escape write nothing, and
// neither does OK on a Null field whose editor was left unchanged. A
// read-only tab opens the window with Load and OK disabled.
//
// While the program runs the window keeps its last size and the picture
// editor its "Fit image" choice.

#include <QDialog>
#include <memory>

#include "VandrelDbExplorerClasses.h"

class QCheckBox;
class QKeyEvent;
class QPushButton;
class TField;
class TFieldValueEditor;

class TEditForm : public QDialog {
    Q_OBJECT
public:
    TEditForm(TField *Field, TEditType EditType, bool ReadOnly, QWidget *Parent = nullptr);
    ~TEditForm() override;

    TField *fld;
    TEditType editType;
    TFieldValueEditor *Editor() const { return m_editor.get(); }

    QWidget *pButtons;
    QPushButton *BitBtn1; // OK
    QPushButton *BitBtn2; // Cancel
    QWidget *Panel1;
    QPushButton *btnLoad;
    QPushButton *btnSave;
    QPushButton *btnPrint;
    QCheckBox *cbFit;

    void btnLoadClick();
    void btnSaveClick();
    void cbFitClick();
    // The shown value into the print preview, without header or footer.
    void btnPrintClick();
    // OK: writes the value into the field, then closes.
    void btnOkClick();

    // Keys the form handles before the focused editor sees them: Escape
    // closes the window as Cancel. Answers whether the key was taken.
    bool FormKeyDown(const QKeyEvent *event);

protected:
    // The form sees its editors' keys first: the text editors would take
    // Escape for themselves.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::unique_ptr<TFieldValueEditor> m_editor;
};

// Opens the window modally for the field; nothing for etNone.
void EditFieldValue(TField *Field, TEditType EditType, bool ReadOnly);
