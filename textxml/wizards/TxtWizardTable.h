#pragma once
// The text table a finished text import wizard describes.

#include <QChar>
#include <QString>
#include <vector>

#include "TxtTypes.h"
#include "wizards/TxtPreview.h"

class TTxtTable;

// What the wizard's user chose.
struct TxtWizardChoice {
    bool Delimited = true;
    // The delimiter of the first selected button (Tab, semicolon, comma,
    // "Other" with its character); none for "Other" with an empty edit.
    QChar Delimiter = QChar(0);
    bool Header = false;
    QString FloatFormat = QStringLiteral("#0.00");
    QChar ThousandSeparator;
    QChar DecimalSeparator;
    QString DateFormat = QStringLiteral("dd.mm.yyyy");
    QString EmptyDate;
    QString TimeFormat = QStringLiteral("hh:nn:ss");
    QString EmptyTime;
    QString BoolTrue = QStringLiteral("T");
    QString BoolFalse = QStringLiteral("F");
    bool CsvFormat = false;
    bool TrimStrings = false;
    std::vector<TTxtColumn> Columns;
};

// The text table's type of a wizard column type.
TxtEnums::TTxtDataType TxtTableType(TxtWizard::TTxtDataType type);

// Fills table from the choice: layout, delimiter (delimited only), header
// option, formats and one field per column. The table's file name is left
// to the caller. Widths are stored as 16-bit sizes, clamped to 1 .. 65535.
void FillTxtTable(const TxtWizardChoice &choice, TTxtTable &table);
