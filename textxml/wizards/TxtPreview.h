#pragma once
// What the text preview of the text import wizard works out, apart from the
// widget that paints it: the file's lines, whether the file looks delimited
// or fixed width, the column breaks of a fixed-width file and the columns
// (width, type, name) of either layout.
//
// Positions are in characters. Break flags exist at 0 .. MaxWidth - 1; a
// flag at p means a column starts at character p. Lines are kept as the
// file's bytes and decoded only when asked for, so a big file costs about
// its size and the widget decodes just the lines it shows.

#include <QChar>
#include <QString>
#include <vector>

#include "TxtLines.h"

namespace TxtWizard {
// What the preview shows: plain lines; lines with the break ruler; delimited
// cells; fixed-width columns with names; delimited columns with names.
enum TTxtMemoState { msPreview, msFixed, msDelimiter, msFixedCols, msDelimiterCols };
enum TTxtAutoDetect { adUnknown, adFixed, adDelimited };
// The type a column gets in the wizard, in the order of its type list. Not
// the text table's own type (TxtTypes.h); TxtWizardTable maps one to the other.
enum TTxtDataType { tdtText, tdtInteger, tdtFloat, tdtCurrency, tdtBoolean, tdtDate, tdtTime, tdtWideString };
} // namespace TxtWizard

struct TTxtColumn {
    int Width = 0;
    TxtWizard::TTxtDataType DataType = TxtWizard::tdtText;
    QString Name;
};

class TTxtPreview {
public:
    // Reads the file (its encoding from its signature). Header and the
    // header text are left as they are. Raises EFileError when it cannot be
    // read.
    void LoadFromFile(const QString &fileName);

    int LineCount() const { return m_lines.Count(); }
    QString Line(int index) const { return m_lines.Line(index); }

    TxtWizard::TTxtMemoState State = TxtWizard::msPreview;
    QChar Delimiter = QChar(0); // none
    bool CsvFormat = false;
    std::vector<TTxtColumn> Columns;

    // While true the first line is set aside as HeaderText.
    bool Header() const { return m_header; }
    void SetHeader(bool value);
    QString HeaderText() const { return m_headerText; }

    int MaxWidth() const { return m_maxWidth; }
    int ActiveColumn() const { return m_activeColumn; }
    // False when value was the active column already.
    bool SetActiveColumn(int value);

    bool Break(int position) const;
    // Toggles the flag at position; a position outside the flags is ignored.
    void ToggleBreak(int position);
    void SetBreak(int position);

    // Guesses the layout from the first two lines; may set Delimiter.
    TxtWizard::TTxtAutoDetect AutoDetect();
    // Sets breaks from runs of blanks; breaks already set stay.
    void AutoFixedCols();
    // MaxWidth from the longest line, or from the column widths once there
    // are columns; every break is cleared.
    void CalcMaxWidth();
    void CalcDelimiterColumns();
    void CalcFixedColumns();
    // The name column j gets, given its current name.
    QString ColumnName(int j, const QString &current) const;

    // The file was read in an encoding that is not one byte per character
    // (it starts with a UTF-8 or UTF-16 signature).
    bool WideText() const { return m_encoding != TxtEncoding::Ansi; }

    // The column holding character c (columns laid side by side); -1 right
    // of the last one.
    int ColumnAt(int c) const;
    // The first character of column j: the widths of the columns before it.
    int ColumnStart(int j) const;

private:
    TxtLines m_lines;
    TxtEncoding m_encoding = TxtEncoding::Ansi;
    bool m_header = false;
    QString m_headerText;
    int m_maxWidth = 0;
    int m_activeColumn = 0;
    std::vector<bool> m_breaks;
};

// Pixel arithmetic of the preview for a font of charWidth x charHeight.
namespace TxtPreviewGeometry {
// The break position a click at pixel x sets: the nearest character
// boundary, with the view scrolled by offsetX characters.
int BreakAt(int x, int offsetX, int charWidth);
// The character a click at pixel x falls on.
int CharAt(int x, int offsetX, int charWidth);
struct ScrollRange {
    bool Enabled = false;
    int Maximum = 0;
    int PageStep = 1;
};
// A bar over count units of unit pixels each, in a view of extent pixels.
ScrollRange Range(int count, int unit, int extent);
} // namespace TxtPreviewGeometry
