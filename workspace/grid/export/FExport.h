#pragma once
// The "Export" dialog: the rows of a data tab's grid into a file of one of
// six formats, then optionally opened with the desktop's handler.
//
// OK asks for the file name; a cancelled file dialog leaves the dialog open
// with its choices, and so does a failed export (after its error box). The
// file is replaced only once every row was written.

#include <QDialog>

#include "grid/export/ExportFormats.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDBGridEh;

class TExportForm : public QDialog {
    Q_OBJECT
public:
    explicit TExportForm(QWidget *parent = nullptr);

    // The grid to export; set before showing.
    TDBGridEh *Grid = nullptr;

    QRadioButton *rbCSV;
    QRadioButton *rbTEXT;
    QRadioButton *rbXLS;
    QRadioButton *rbRTF;
    QRadioButton *rbHTML;
    QRadioButton *rbXML;
    QLineEdit *eDelimiter;
    QCheckBox *cbOpen;
    QPushButton *btnOk;
    QPushButton *btnCancel;

    TExportFormat Format() const;
    // The delimiter box is enabled exactly when "Delimited" is chosen.
    void rbCSVClick();
    void btnOkClick();
};

// Shows the dialog for the grid, modally.
void ShowExportDialog(TDBGridEh *grid);
