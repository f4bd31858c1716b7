#pragma once
// The print preview component. A caller records the pages on a TqvPrinter,
// assigns it, calls PreviewModal and frees preview and printer afterwards.
// The component keeps what outlives one window: the ruler and grid switches,
// the zoom, the page shown, and the OnPrint event that hears of each print and
// export. The window (TPrintPreviewForm) shows one prepared page at a time.
//
// The printer is not owned; when it is destroyed, Printer becomes empty.

#include <QPointer>
#include <QString>
#include <functional>

#include "Persistent.h"
#include "preview/FPrintFromPreview.h"
#include "preview/PreviewZoom.h"

class TqvPrinter;
class TqvPrintPreview;
class TPrintPreviewForm;

enum TPrintType { ptPrint, ptPdf, ptJpg, ptPdfMail, ptJpgMail };
enum TTimerDirection { tdPgUp, tdPgDown };
// Sender, what was done, and the file name (the page range for ptPrint, the
// written names each followed by a line break for JPEG).
using TOnPrint = std::function<void(TqvPrintPreview *sender, TPrintType printType, const QString &fileName)>;

class TqvPrintPreview : public TComponent {
    Q_OBJECT
public:
    explicit TqvPrintPreview(TComponent *owner = nullptr);
    ~TqvPrintPreview() override;

    TqvPrinter *Printer() const { return FPrinter; }
    void SetPrinter(TqvPrinter *value) { FPrinter = value; }
    int CurrentPreviewPage() const { return FCurrentPreviewPage; }
    void SetCurrentPreviewPage(int value) { FCurrentPreviewPage = value; }
    TZoom Zoom() const { return FZoom; }
    void SetZoom(TZoom value) { FZoom = value; }
    int ZoomPercent() const { return FZoomPercent; }
    // Taken only strictly between 10 and 500; anything else keeps the old value.
    void SetZoomPercent(int value);
    bool DrawShadow() const { return FDrawShadow; }
    void SetDrawShadow(bool value) { FDrawShadow = value; }
    bool EmailEnabled() const { return FEmailEnabled; }
    void SetEmailEnabled(bool value) { FEmailEnabled = value; }
    bool Maximized() const { return FMaximized; }
    void SetMaximized(bool value) { FMaximized = value; }
    bool ShowRuler() const { return FShowRuler; }
    void SetShowRuler(bool value) { FShowRuler = value; }
    bool ShowGrid() const { return FShowGrid; }
    void SetShowGrid(bool value) { FShowGrid = value; }
    TOnPrint OnPrint;

    // Shows the window and waits until it closes.
    void PreviewModal();
    // Shows the window and returns; keep preview and printer alive until the
    // window has closed.
    void Preview();
    // The window shown by the last PreviewModal or Preview while it is open.
    TPrintPreviewForm *Window() const { return FWindow; }
    // Prints with the printer's copies, collation and pages, without a dialog.
    void Print();
    // Exports all pages into a PDF file, without a dialog.
    void Pdf(const QString &FileName);
    void ExportPdf(const QString &FileName, const QString &PagesText, TPrintRangeKind Kind);
    // Stops the print whose OnPrint is running.
    void CancelPrint() { FCancelPrint = true; }
    bool PrintCancelled() const { return FCancelPrint; }
    void ResetCancelPrint() { FCancelPrint = false; }
    void CheckPrinter() const;

private:
    void ShowPreviewWindow(bool modal);

    bool FShowRuler = true;
    bool FShowGrid = false;
    TZoom FZoom = tzWholePage;
    int FZoomPercent = 100;
    int FCurrentPreviewPage = 1;
    bool FDrawShadow = true;
    bool FEmailEnabled = false;
    bool FMaximized = true;
    bool FCancelPrint = false;
    QPointer<TqvPrinter> FPrinter;
    QPointer<TPrintPreviewForm> FWindow;
};
