#pragma once
// The options dialog: the two defaults new tabs take (save their history,
// execute at load), kept in section Settings of the settings file, and the
// button that prepares a portable copy of the program.

#include <QDialog>

class QCheckBox;
class QPushButton;

class TOptionsForm : public QDialog {
    Q_OBJECT
public:
    explicit TOptionsForm(QWidget *parent = nullptr);

    QCheckBox *cbTabHistory = nullptr;
    QCheckBox *cbExecuteTabs = nullptr;
    QPushButton *btnPreparePortable = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    // Reads the two settings into the check boxes.
    void FormShow();
    // Writes the check boxes; the dialog closes with OK when that worked.
    void btnOkClick();
    // Asks for a folder and prepares a portable copy there.
    void btnPreparePortableClick();
};

// Shows the options dialog modally.
void ShowOptions(QWidget *parent = nullptr);
