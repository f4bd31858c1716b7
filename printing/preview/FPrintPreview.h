#pragma once
// The print preview window: one prepared page at a time on a white sheet with
// a shadow, millimetre rulers above and left of it, grid and margin overlays,
// navigation by buttons, keys and auto-repeat, three zoom modes, printing
// through the range dialog and export to PDF and JPEG.
//
// A page is prepared (PreparePage) only when the shown page changes; painting
// replays that one prepared page into the part of the paint box that needs it,
// so paging through a long document prepares one page per step and a high zoom
// draws only what is visible. The overlays are flags the paint reads.
//
// While the window prints, everything but Abort is disabled and the window
// cannot be closed: the caller frees the printer when the window closes.
// The window deletes itself when closed.

#include <QDialog>
#include <QPointer>

#include "core/PageMetafile.h"
#include "preview/PreviewZoom.h"
#include "preview/qvPrintPreview.h"

class QLabel;
class QMenu;
class QAction;
class QScrollArea;
class QTimer;
class QToolBar;
class QToolButton;
class TqvPanel;
class TqvRuler;
class TPreviewStatusBar;

class TPrintPreviewForm : public QDialog {
    Q_OBJECT
public:
    explicit TPrintPreviewForm(TqvPrintPreview *preview, QWidget *parent = nullptr);
    ~TPrintPreviewForm() override;

    TqvPrintPreview *PrintPreview() const { return FPrintPreview; }
    // The first status panel's text: "Page 2 of 5".
    QString PageStr;
    // The second panel's text: the paper's name and size in millimetres.
    QString PaperText() const;
    // Whether the third panel shows the colour legend.
    bool LegendShown() const;
    // The shown page's paper (tenths of a millimetre, its own orientation).
    int ShownPaperWidth() const { return FPaperWidth; }
    int ShownPaperHeight() const { return FPaperHeight; }
    bool IsPrinting() const { return FPrinting; }

    // The ruler, grid and e-mail switches as the component holds them.
    void ShowSwitches();
    void PrepareCurrentPage();
    void UpdateNavigation();
    void UpdateZoom();

    // Toolbar handlers; each works as the button does.
    void bZoomInClick();
    void bZoomOutClick();
    void bPageWidthClick();
    void bWholePageClick();
    void bFirstClick();
    void bPriorClick();
    void bNextClick();
    void bLastClick();
    void bRulersClick();
    void bGridClick();
    void bMarginsClick();
    void bPrintClick();
    // sender: the toolbar button, the "Attach as ..." item, or none for keys.
    void bPdfClick(QObject *sender = nullptr);
    void bJpgClick(QObject *sender = nullptr);
    void bEmailClick();
    void bAbortClick();
    QStringList ExportJpegPages(const QString &FileName, const QString &PagesText, TPrintRangeKind Kind);

    QToolBar *ToolBar1;
    QToolButton *bZoomIn;
    QToolButton *bZoomOut;
    QToolButton *bPageWidth;
    QToolButton *bWholePage;
    QToolButton *bFirst;
    QToolButton *bPrior;
    QToolButton *bNext;
    QToolButton *bLast;
    QToolButton *bRulers;
    QToolButton *bGrid;
    QToolButton *bMargins;
    QToolButton *bPrint;
    QToolButton *bPdf;
    QToolButton *bJpg;
    QToolButton *bEmail;
    QToolButton *bAbort;
    QAction *AbortAction; // shows bAbort while printing
    QToolButton *bClose;
    QMenu *PopupEmail;
    QAction *mnuPDFEmail;
    QAction *mnuJPGEmail;
    TqvPanel *pHorz;
    TqvPanel *Panel2;
    QLabel *lblUnits;
    TqvRuler *HRuler;
    TqvPanel *pVert;
    TqvRuler *VRuler;
    QScrollArea *ScrollBox1;
    QWidget *PaintBox1; // the page
    QWidget *StatusBar1;
    QTimer *Timer1;

    // Painting and mouse of the paint box.
    void PaintBox1Paint(QPainter &painter, const QRect &dirty);
    void PaintBox1MouseDown(Qt::MouseButton button, QPoint position);
    void PaintBox1MouseMove(QPoint position);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void reject() override;

private:
    friend class TPreviewStatusBar;
    QToolButton *AddButton(const QString &name, int image, bool checkable = false);
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void bNextMouseDown(TTimerDirection direction);
    void Timer1Timer();
    void PageChanged();
    void PlaceRulers();
    void SetPrinting(bool printing);
    void ScrollBy(bool vertical, int increments);

    QPointer<TqvPrintPreview> FPrintPreview;
    TTimerDirection FTimerDirection = tdPgUp;
    PageMetafile PreviewMetafile;
    int FPaperWidth = 2100;
    int FPaperHeight = 2970;
    bool FPrinting = false;
};
