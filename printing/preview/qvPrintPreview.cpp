/*
 * Implements the preview component. Every entry point first requires an assigned printer. Showing
 * the preview builds a window, prepares its page and sets it up before opening it. Print and PDF
 * export hand the work to the printer and the export code.
 */
#include "preview/qvPrintPreview.h"

#include <QApplication>

#include "UiServices.h"
#include "core/qvPrinter.h"
#include "export/PreviewExport.h"
#include "preview/FPrintPreview.h"
#include "qvMsgBox.h"

TqvPrintPreview::TqvPrintPreview(TComponent *owner) : TComponent(owner) {}

TqvPrintPreview::~TqvPrintPreview()
{
    // A window left open by Preview must not reach back into a freed
    // component.
    if (FWindow) delete FWindow.data();
}

void TqvPrintPreview::SetZoomPercent(int value)
{
    // Out-of-range values are dropped without any error.
    if (zoomPercentAccepted(value)) FZoomPercent = value;
}

void TqvPrintPreview::CheckPrinter() const
{
    if (!FPrinter) throw Exception(QStringLiteral("Printer not assigned"));
}

void TqvPrintPreview::PreviewModal() { ShowPreviewWindow(true); }

void TqvPrintPreview::Preview() { ShowPreviewWindow(false); }

void TqvPrintPreview::ShowPreviewWindow(bool modal)
{
    CheckPrinter();
    auto *window = new TPrintPreviewForm(this, QApplication::activeWindow());
    // The guarded pointer becomes empty on its own once the window deletes itself on close.
    FWindow = window;
    window->setWindowTitle(Translate(QStringLiteral("Preview")) + QStringLiteral(" ") + QStringLiteral(" (")
                           + FPrinter->Title() + QStringLiteral(")"));
    // If preparing the page throws, the window is deleted before the exception passes on, so no
    // half-built window stays open.
    try {
        window->PrepareCurrentPage();
    } catch (...) {
        delete window;
        throw;
    }
    while (FPrinter->NumberOfPages() < FCurrentPreviewPage) --FCurrentPreviewPage;
    // Each new window opens in whole-page mode, whatever zoom was set before.
    FZoom = tzWholePage;
    window->ShowSwitches();
    window->UpdateNavigation();
    if (FMaximized) {
        window->setWindowState(Qt::WindowMaximized);
    } else if (QWidget *main = window->parentWidget()) {
        window->setGeometry(main->geometry());
    }
    if (modal) window->exec();
    else window->show();
}

void TqvPrintPreview::Print()
{
    CheckPrinter();
    FPrinter->PrintDoc();
}

void TqvPrintPreview::Pdf(const QString &FileName) { ExportPdf(FileName, QString(), prAllPages); }

void TqvPrintPreview::ExportPdf(const QString &FileName, const QString &PagesText, TPrintRangeKind Kind)
{
    CheckPrinter();
    // The current preview page is passed along with the range text and kind.
    exportPdf(*FPrinter, FileName, PagesText, Kind, FCurrentPreviewPage);
}
