#pragma once
// "Advanced settings" of the text import wizard: the number, date, time,
// Boolean, CSV and trimming settings of the table, on five pages. The
// wizard fills the edits and reads them back on OK. OK refuses an empty
// separator: a table with number fields cannot read or write one without
// both.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

class TTxtImportWizardAdvancedForm : public QDialog {
    Q_OBJECT
public:
    explicit TTxtImportWizardAdvancedForm(QWidget *parent = nullptr);
    QTabWidget *Pages;
    QLineEdit *eFloatFormat, *eThousandSep, *eDecimalSep;
    QLineEdit *eDateFormat, *eEmptyDate;
    QLineEdit *eTimeFormat, *eEmptyTime;
    QLineEdit *eTrue, *eFalse;
    QCheckBox *eCsvFormat, *eTrimStr;
    QPushButton *btnOK, *btnCancel;

    void accept() override;
};

// A page of labelled edits for the advanced dialogs: each row a caption and
// its edit, the edits named as given.
QWidget *AdvancedPage(QTabWidget *pages, const QString &title,
                      const QList<QPair<QString, QLineEdit **>> &rows, const QStringList &names);
// OK and Cancel at the bottom right of dialog, under its pages.
void AdvancedButtons(QDialog *dialog, QTabWidget *pages, QPushButton *&ok, QPushButton *&cancel);
// The first character of an edit's text, or character 0 when it is empty.
QChar FirstChar(const QString &text);
