#pragma once
// Page setup: paper size, orientation, margins and the header and footer
// distances in section "PageSettings" of the settings file (whole
// millimetres), the dialog that edits them, the loader that puts them into a
// printer, and the "Connection: " header and "Page %d of %d" footer routines
// for a printer's header and footer events. The settings file is named by the
// caller (the program's VandrelDbExplorer.ini in its data folder).

#include <QDialog>
#include <QString>
#include <QStringList>

class IniFile;
class QComboBox;
class QLineEdit;
class TqvPrinter;

// The eight keys of the section, with the defaults of a missing key; the
// dialog and the loader read the same values.
struct PageSetupValues {
    int pageSize = 0;    // 0 A4, 1 A5, 2 Letter, 3 Legal
    int orientation = 0; // 0 Automatic, 1 Portrait, 2 Landscape
    int left = 10;
    int top = 20;
    int right = 10;
    int bottom = 20;
    int header = 10;
    int footer = 10;
};
PageSetupValues ReadPageSetup(const IniFile &ini);
// The length fields as typed (left, top, right, bottom, header, footer), each
// a whole decimal number. Fails with the conversion error of the first field
// that is not one, before anything is written.
void WritePageSetup(IniFile &ini, int pageSize, int orientation, const QStringList &lengths);

// Loads the section into the printer's page settings; sets Automatic when the
// stored orientation is Automatic (which loads as portrait).
void LoadPageSettings(TqvPrinter *Printer, bool &Automatic, const QString &settingsFile);
// "Connection: " and the name at the left margin, the header distance from
// the top, two points smaller than the printer's font.
void PrintConnectionHeader(TqvPrinter *Printer, const QString &Name);
// "Page %d of %d" centred on the paper, its top the footer distance above the
// bottom edge, two points smaller than the printer's font.
void PrintPageNumberFooter(TqvPrinter *Printer);

class TPageSetupForm : public QDialog {
    Q_OBJECT
public:
    explicit TPageSetupForm(const QString &settingsFile, QWidget *parent = nullptr);

    QComboBox *ePageSize;
    QComboBox *eOrientation;
    QLineEdit *eLeft;
    QLineEdit *eTop;
    QLineEdit *eRight;
    QLineEdit *eBottom;
    QLineEdit *eHeader;
    QLineEdit *eFooter;

public slots:
    // Writes every key and closes; a field that is no whole number is
    // reported, nothing is written and the dialog stays open.
    void accept() override;

private:
    void FormShow();
    QString FSettingsFile;
};

// Shows the page-setup dialog for the settings file.
void ShowPageSetup(const QString &settingsFile, QWidget *parent = nullptr);
