#pragma once
// The OLAP wizard: field labels dragged between five axes (fields not used,
// outside, horizontal and vertical dimensions, facts); generating (button or
// F9) records the layout in the cube definition, and BuildCube asks for the
// cube file and builds it. The rules of acceptance, drop position and
// scrolling live in OlapWizardRules.h; the definition and the build in
// OlapDimensions.h.

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QList>
#include <QString>

#include "olap/OlapDimensions.h"

class QMenu;
class QScrollBar;
class QToolButton;
class TDataSet;
class TOlapAxe;

// One draggable field label.
class TOlapDimension : public QWidget {
    Q_OBJECT
public:
    explicit TOlapDimension(QWidget *parent = nullptr);

    QString FieldName() const { return FFieldName; }
    // Sets the caption too.
    void SetFieldName(const QString &Value);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &Value);
    QString DisplayName() const { return FDisplayName; }
    void SetDisplayName(const QString &Value) { FDisplayName = Value; }
    QString Mask() const { return FMask; }
    void SetMask(const QString &Value) { FMask = Value; }
    TFactOperator FactOperator() const { return FFactOperator; }
    void SetFactOperator(TFactOperator Value) { FFactOperator = Value; }
    bool IsFact() const { return FIsFact; }
    void SetIsFact(bool Value) { FIsFact = Value; }
    bool IsFormula() const { return FIsFormula; }
    void SetIsFormula(bool Value) { FIsFormula = Value; }
    QString Formula() const { return FFormula; }
    void SetFormula(const QString &Value) { FFormula = Value; }
    bool Hidden() const { return FHidden; }
    void SetHidden(bool Value) { FHidden = Value; }
    TDimensionModifiers Modifiers() const { return FModifiers; }
    void SetModifiers(TDimensionModifiers Value) { FModifiers = Value; }
    QColor Color() const { return FColor; }
    void SetColor(const QColor &Value);
    bool CanBeFact() const { return FCanBeFact; }
    void SetCanBeFact(bool Value) { FCanBeFact = Value; }
    bool CanBeDim() const { return FCanBeDim; }
    void SetCanBeDim(bool Value) { FCanBeDim = Value; }
    QMenu *PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu *Value) { FPopupMenu = Value; }
    bool FreeOnEndDrag = false;

    TOlapAxe *Axe() const;
    // The label being dragged, while a drag is on.
    static TOlapDimension *Dragged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QString FFieldName;
    QString FCaption;
    QString FMask;
    TFactOperator FFactOperator = foNone;
    bool FIsFact = false;
    bool FIsFormula = false;
    TDimensionModifiers FModifiers;
    bool FHidden = false;
    QString FDisplayName;
    bool FCanBeFact = false;
    bool FCanBeDim = false;
    QString FFormula;
    QColor FColor;
    QMenu *FPopupMenu = nullptr;
    bool FPressed = false;
};

// One drop area.
class TOlapAxe : public QFrame {
    Q_OBJECT
public:
    explicit TOlapAxe(QWidget *parent = nullptr);

    TAlignType AlignType() const { return FAlignType; }
    void SetAlignType(TAlignType Value);
    TAccepts Accepts() const { return FFactsAxe; }
    void SetAccepts(TAccepts Value) { FFactsAxe = Value; }
    QColor Color() const { return FColor; }
    void SetColor(const QColor &Value);
    int DimensionsCount() const { return int(FDimensions.size()); }
    int Offset() const { return FOffset; }
    static constexpr int BorderWidth = 2;
    int DefaultHeight() const { return FDefaultHeight; }
    int DefaultWidth() const { return FDefaultWidth; }

    // A new label at Position (-1: at the end).
    TOlapDimension *AddDimension(const QString &FieldName, int Position);
    // Takes the label out and lets it go when its drag ends.
    void RemoveDimension(TOlapDimension *Dim);
    // Takes the label out and destroys it.
    void DeleteDimension(TOlapDimension *Dim);
    void Clear();
    TOlapDimension *GetDimension(int Index) const { return FDimensions.value(Index); }
    bool AcceptsDimension(const TOlapDimension *Dim) const;
    // The dragged label moves in at (x, y) of this axe.
    void MoveDimension(TOlapDimension *Dim, int X, int Y);
    void ArrangeDimensions();
    // The scroller moving to n.
    bool ScrollChanging(int n);
    QScrollBar *Scroller() const { return FScroll; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void UpdateScroller();

    TAlignType FAlignType = atVertical;
    QList<TOlapDimension *> FDimensions;
    int FDefaultHeight = 30;
    int FDefaultWidth = 100;
    TAccepts FFactsAxe = acAll;
    int FOffset = 0;
    QScrollBar *FScroll;
    QColor FColor;
};

class TOlapWizardForm : public QDialog {
    Q_OBJECT
public:
    explicit TOlapWizardForm(QWidget *parent = nullptr);

    // Fills the axes for a dataset (once, before showing).
    void SetDataset(TDataSet *Dataset);
    // Asks for the cube file and builds it; answers the file name, or ""
    // when the dialog was cancelled or the build failed (its error shown).
    QString BuildCube();
    // The definition as the text of its component stream.
    QString GetCube();
    // Reads a definition; "" does nothing. A later SetDataset shows it.
    void SetCube(const QString &s);
    // Records the axes in the definition and closes with OK.
    void Generate();
    TOlapFile *File() const { return FFile; }

    QToolButton *btnGenerate;
    QMenu *popupDims;
    TOlapAxe *pDimsAll;
    TOlapAxe *pDimsOut;
    TOlapAxe *pDimsHoriz;
    TOlapAxe *pDimsVert;
    TOlapAxe *pDimsFact;

private:
    TOlapAxe *CreateAxe(QWidget *parent, TAlignType align, int width, int height, const QColor &color,
                        TAccepts accepts, const QString &hint);
    void LoadAxe(TOlapAxe *Axe, TDimensions *Items, bool Facts);
    void ReadFactTableProgress(QObject *Sender, qint64 ProcessedRecords);

    TOlapFile *FFile;
    TOlapDimension *FMenuLabel = nullptr;
};

// Colours of the wizard ($BBGGRR values of the original layout as RGB).
namespace OlapColors {
inline QColor Fact() { return QColor(0x00, 0x80, 0x00); }
inline QColor Formula() { return QColor(0xEC, 0x63, 0x00); }
inline QColor SkyBlue() { return QColor(0xA6, 0xCA, 0xF0); }
inline QColor MoneyGreen() { return QColor(0xC0, 0xDC, 0xC0); }
} // namespace OlapColors
