#include "tabs/TabPrinting.h"

#include "UiServices.h"
#include "VandrelDbExplorerClasses.h"
#include "core/qvPrinter.h"
#include "main/MainController.h"
#include "preview/FPrintPreview.h"
#include "preview/qvPrintPreview.h"
#include "setup/FPageSetup.h"

void PreviewPrintout(TqvPrinter &printer, const std::function<void(bool automatic)> &record)
{
    {
        CursorGuard busy;
        bool automatic = false;
        LoadPageSettings(&printer, automatic, MainController::SettingsFileName());
        record(automatic);
    }
    TqvPrintPreview preview;
    preview.SetPrinter(&printer);
    preview.PreviewModal();
}

void PreviewTabPrintout(const TVandrelDbExplorerTab &tab, TqvPrinter &printer,
                        const std::function<void(bool automatic)> &record)
{
    const QString name = tab.GetFile() ? tab.GetFile()->FileName() : QString();
    printer.OnPrintHeader = [&printer, name](QObject *) { PrintConnectionHeader(&printer, name); };
    printer.OnPrintFooter = [&printer](QObject *) { PrintPageNumberFooter(&printer); };
    PreviewPrintout(printer, record);
}
