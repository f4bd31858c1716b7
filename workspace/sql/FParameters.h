#pragma once
// "Insert parameters": the dialog in which a query run asks for the values of
// all its parameters at once. One row per parameter, its name and its value;
// only the value column is edited, in place, with the dialog's own line edit.
// The dialog starts editing at once, Up and Down move the edit to the
// neighbouring rows, and OK keeps the value being typed.

#include <QDialog>
#include <QList>
#include <QVariant>

#include "sql/QueryParams.h"
#include "qvVirtualTreeViewEditors.h"

// Asks for the values of params in one dialog: the stored values of the last
// run are proposed, and each parameter receives the value typed in its row
// (ParamTextToValue). Nothing happens for an empty list. Any end but OK raises
// the silent abort. parent: the window the dialog is centred on.
void AskParameters(TVandrelParams &params, const TStoredParams &stored, QWidget *parent = nullptr);

class QLineEdit;
class QPushButton;
class QTableView;
class TParamRowsModel;

class TParametersForm : public QDialog {
    Q_OBJECT
public:
    explicit TParametersForm(QWidget *parent = nullptr);
    ~TParametersForm() override;

    // The rows: a name and a value each.
    void AddRow(const QString &name, const QVariant &value);
    int RowCount() const;
    QString RowName(int row) const;
    QVariant RowValue(int row) const;

    // The text a cell shows: the name, or the value's text; an empty text is
    // shown as five blanks.
    QString eList2GetText(int row, int column) const;

    QTableView *eList2;
    QWidget *pButtons;
    QPushButton *btnOk;
    QPushButton *btnCancel;
    QLineEdit *Edit1;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void eList2Click();
    void eList2KeyPress();
    // Focuses the first row when none is, then edits the focused row's value.
    void editFocusedRow();
    void editRow(int row);
    IVTEditLink eList2CreateEditor(const QModelIndex &index);
    void eList2Edited(const QModelIndex &index);
    void eList2Exit();
    void btnOkClick();
    // Up and Down move the edit to the previous or next row; true when the
    // key was used.
    bool EditorKeyDown(int key);

    TParamRowsModel *FRows;
    TVirtualTreeEditing *FEditing;
    // What the editor was filled with: an edit that leaves it so keeps the
    // row's value as it was (a Null shown as an empty cell stays Null).
    QString FEditStartText;
};
