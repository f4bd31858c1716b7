#pragma once
// The "Rename tab" dialog: one edit with the tab's new name.

#include <QDialog>

class QLineEdit;
class QPushButton;

class TRenameTabForm : public QDialog {
    Q_OBJECT
public:
    explicit TRenameTabForm(QWidget *parent = nullptr);
    QLineEdit *eName;
    QPushButton *btnOK;
    QPushButton *btnCancel;
};
