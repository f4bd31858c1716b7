#include "core/qvPrinter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryFile>

#include "core/CanvasHelpers.h"
#include "Rounding.h"

TSpecialPageObject::~TSpecialPageObject() = default;

void TSpecialPageObject::Click() {}

// ---------------------------------------------------------------------------

TqvMetafileCanvas::TqvMetafileCanvas(QSize size, int dpiX, int dpiY, TqvPage *page)
    : m_recorder(size, qMax(1, dpiX), qMax(1, dpiY)), m_page(page)
{
    m_painter.begin(&m_recorder);
}

TqvMetafileCanvas::~TqvMetafileCanvas()
{
    if (m_painter.isActive()) m_painter.end();
}

PageMetafile TqvMetafileCanvas::close()
{
    if (m_painter.isActive()) m_painter.end();
    return m_recorder.takeMetafile();
}

// ---------------------------------------------------------------------------

TqvPage::TqvPage(TqvPages *pages) : FPages(pages) {}

TqvPage::~TqvPage() = default;

const PageMetafile &TqvPage::Metafile()
{
    if (FIsSwaped && !FInMemory) FPages->SwapInPage(this);
    return FMetafile;
}

void TqvPage::AddSpecialPageObject(TSpecialPageObject *object)
{
    FSpecialPageObjects.push_back(std::unique_ptr<TSpecialPageObject>(object));
}

TSpecialPageObject *TqvPage::GetSpecialPageObject(int index) const
{
    if (index < 0 || index >= SpecialPageObjectsCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FSpecialPageObjects.at(size_t(index)).get();
}

int TqvPage::PaperWidth() const
{
    const TqvPageSettings *settings = FPages->Printer()->PageSettings();
    return FOrientation == settings->Orientation() ? settings->PaperWidth() : settings->PaperHeight();
}

int TqvPage::PaperHeight() const
{
    const TqvPageSettings *settings = FPages->Printer()->PageSettings();
    return FOrientation == settings->Orientation() ? settings->PaperHeight() : settings->PaperWidth();
}

std::unique_ptr<TqvMetafileCanvas> TqvPage::OpenPage()
{
    auto canvas = std::make_unique<TqvMetafileCanvas>(FMetafile.size(), FMetafile.dpiX(), FMetafile.dpiY(), this);
    FCanvas = canvas.get();
    return canvas;
}

// ---------------------------------------------------------------------------

TqvPages::TqvPages(TqvPrinter *printer) : FPrinter(printer) {}

TqvPages::~TqvPages()
{
    FItems.clear();
    FMemoryList.clear();
    CloseSwapFile();
}

TqvPage *TqvPages::GetItem(int index) const
{
    if (index < 0 || index >= Count()) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FItems.at(size_t(index)).get();
}

QString TqvPages::SwapFileName() const { return FSwapStream ? FSwapStream->fileName() : QString(); }

int TqvPages::Add()
{
    const TqvPageSettings *settings = FPrinter->PageSettings();
    auto page = std::make_unique<TqvPage>(this);
    page->FMetafile = PageMetafile(QSize(FPrinter->MMToPixH(settings->PaperWidth()), FPrinter->MMToPixV(settings->PaperHeight())),
                                   FPrinter->PixelsPerInchX(), FPrinter->PixelsPerInchY());
    page->FOrientation = settings->Orientation();
    page->FBackground = FPrinter->Background();
    TqvPage *added = page.get();
    FItems.push_back(std::move(page));
    if (FSwapPages > 0) KeepInMemory(added);
    return Count() - 1;
}

void TqvPages::Clear()
{
    while (!FItems.empty()) FItems.pop_back();
    FMemoryList.clear();
    if (FSwapStream) CloseSwapFile();
    // What the printer says now holds for the whole next document.
    FSwapPages = qMax(0, FPrinter->SwapPages());
    if (FSwapPages > 0) OpenSwapFile();
}

void TqvPages::KeepInMemory(TqvPage *page)
{
    FMemoryList.append(page);
    Trim(page);
}

void TqvPages::Trim(const TqvPage *keep)
{
    // The oldest pages go first, but never keep (the page just added or read
    // back) and never a page still being drawn: its recording is not done.
    while (FMemoryList.size() > FSwapPages) {
        qsizetype victim = -1;
        for (qsizetype i = 0; i < FMemoryList.size() && victim < 0; ++i)
            if (FMemoryList.at(i) != keep && !FMemoryList.at(i)->IsOpen()) victim = i;
        if (victim < 0) return;
        TqvPage *page = FMemoryList.at(victim);
        SwapOutPage(page);
        FMemoryList.removeAt(victim);
    }
}

void TqvPages::SwapOutPage(TqvPage *page)
{
    if (!page->FIsSwaped && page->FInMemory) {
        // A closed page never changes again, so it is written once.
        const QByteArray bytes = page->FMetafile.toBytes();
        const qint64 position = FSwapStream->size();
        if (!FSwapStream->seek(position) || FSwapStream->write(bytes) != bytes.size() || !FSwapStream->flush())
            throw EPrinter(QStringLiteral("Cannot write the swap file %1: %2")
                               .arg(FSwapStream->fileName(), FSwapStream->errorString()));
        page->FSwapPosition = position;
        page->FSwapSize = bytes.size();
        page->FIsSwaped = true;
    }
    page->FMetafile = PageMetafile();
    page->FInMemory = false;
}

void TqvPages::SwapInPage(TqvPage *page)
{
    if (!FSwapStream || page->FSwapPosition < 0 || page->FSwapSize < 0
        || page->FSwapPosition + page->FSwapSize > FSwapStream->size() || !FSwapStream->seek(page->FSwapPosition))
        throw EPageData(QStringLiteral("Invalid page data: the swapped page is not in the swap file"));
    const QByteArray bytes = FSwapStream->read(page->FSwapSize);
    if (bytes.size() != page->FSwapSize)
        throw EPageData(QStringLiteral("Invalid page data: the swapped page cannot be read back"));
    page->FMetafile = PageMetafile::fromBytes(bytes);
    page->FInMemory = true;
    KeepInMemory(page);
}

void TqvPages::PageRecorded(TqvPage *page, PageMetafile &&metafile)
{
    page->FMetafile = std::move(metafile);
    page->FCanvas = nullptr;
    // Pages that were held back while open may go now.
    if (FSwapPages > 0) Trim(nullptr);
}

void TqvPages::OpenSwapFile()
{
    QString folder = FPrinter->SwapPath();
    if (folder.isEmpty()) folder = QDir::tempPath();
    // A private file (owner-only, unique name) that is removed when closed.
    auto file = std::make_unique<QTemporaryFile>(QDir(folder).filePath(QStringLiteral("qvPrinter.XXXXXX")));
    if (!file->open())
        throw EPrinter(QStringLiteral("Cannot create a swap file in %1: %2").arg(folder, file->errorString()));
    FSwapStream = std::move(file);
}

void TqvPages::CloseSwapFile() { FSwapStream.reset(); }

// ---------------------------------------------------------------------------

TqvPrinter::TqvPrinter(TComponent *owner) : TqvPrinter(owner, createPrintDevice()) {}

TqvPrinter::TqvPrinter(TComponent *owner, std::unique_ptr<PrintDevice> device)
    : TComponent(owner), FFont(QStringLiteral("Arial"), 10), FPen(Qt::black, 1, Qt::SolidLine),
      FBrush(Qt::white, Qt::SolidPattern), FPages(std::make_unique<TqvPages>(this)), FPrinter(std::move(device)),
      FPageSettings(new TqvPageSettings(this))
{
    FPrintersInstalled = !FPrinter->printers().isEmpty();
    SetPrinterIndex(-1);
}

TqvPrinter::~TqvPrinter()
{
    // Nothing here may throw: pages still being drawn are dropped instead of
    // recorded (recording may swap), and the page list is freed without
    // opening a swap file for a next document, whose folder may be gone.
    FCanvases.clear();
    FPages.reset();
}

// ---- geometry ---------------------------------------------------------------

TPaperSize TqvPrinter::GetPaperSize() const
{
    return findPaperSize(FPageSettings->PageWidth(), FPageSettings->PageHeight()).value_or(FPageSettings->PageSize());
}

void TqvPrinter::RefreshPixelsPerInch()
{
    if (FPrintersInstalled) {
        const DeviceMetrics m = FPrinter->metrics(FPageSettings->Orientation());
        FPixelsPerInchX = m.dpiX;
        FPixelsPerInchY = m.dpiY;
        return;
    }
    // Without printers pages are recorded at the screen's resolution.
    const QScreen *screen = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    FPixelsPerInchX = screen ? int(roundHalfEven(screen->logicalDotsPerInchX())) : 96;
    FPixelsPerInchY = screen ? int(roundHalfEven(screen->logicalDotsPerInchY())) : 96;
}

// ---- the document -------------------------------------------------------------

void TqvPrinter::Reset()
{
    if (FPrinting) throw Exception(QStringLiteral("Can't reset printer while printing in progress."));
    // A page opened outside a document must not outlive the list it is in.
    CloseCanvases();
    FPages->Clear();
    FCurrentPage = -1;
    FDocPixelsPerInchX = 0;
    FDocPixelsPerInchY = 0;
}

void TqvPrinter::BeginDoc()
{
    Reset();
    FPrinting = true;
    FAborted = false;
    RefreshPixelsPerInch();
    FDocPixelsPerInchX = FPixelsPerInchX;
    FDocPixelsPerInchY = FPixelsPerInchY;
    DoBeginDoc();
    NewPage();
}

void TqvPrinter::EndDoc()
{
    CloseCanvases();
    DoEndDoc();
    FPrinting = false;
}

void TqvPrinter::NewPage()
{
    if (FAborted) {
        EndDoc();
        ::Abort();
    }
    CloseCanvases();
    FCurrentPage = AddPageCanvas();
    FCanvasIndex = 0;
    DoNewPage();
}

void TqvPrinter::Abort() { FAborted = true; }

int TqvPrinter::AddSidePage()
{
    FCurrentPage = AddPageCanvas();
    return NumOpenPages() - 1;
}

QFont TqvPrinter::CanvasFont() const
{
    QFont font = FFont;
    if (font.pixelSize() <= 0 && font.pointSizeF() > 0)
        font.setPixelSize(qMax(1, int(roundHalfEven(font.pointSizeF() * PixelsPerInchY() / 72.0))));
    return font;
}

int TqvPrinter::AddPageCanvas()
{
    const int index = FPages->Add();
    TqvPage *page = FPages->GetItem(index);
    std::unique_ptr<TqvMetafileCanvas> canvas = page->OpenPage();
    QPainter *painter = canvas->painter();
    painter->setFont(CanvasFont());
    painter->setPen(FPen);
    painter->setBrush(FBrush);
    // Every page starts with a frame of the paper's size, filled with the brush.
    const QSize size = page->Metafile().size();
    canvas::rectangle(painter, 0, 0, size.width(), size.height());
    FCanvases.push_back(std::move(canvas));
    FontChanged();
    return index;
}

void TqvPrinter::CloseCanvases()
{
    std::vector<std::unique_ptr<TqvMetafileCanvas>> canvases;
    canvases.swap(FCanvases);
    for (auto &canvas : canvases) {
        PageMetafile recorded = canvas->close();
        if (TqvPage *page = canvas->page()) FPages->PageRecorded(page, std::move(recorded));
    }
}

void TqvPrinter::SetCanvasIndex(int value)
{
    if (value < 0 || value > NumOpenPages() - 1)
        throw Exception(QStringLiteral("Canvas index out of bounds (%1)").arg(value));
    FCanvasIndex = value;
}

QPainter *TqvPrinter::Canvas()
{
    if (!ToolsActive()) throw Exception(QStringLiteral("Canvas not accessible if printing not in progress."));
    if (FCanvasIndex < 0 || FCanvasIndex >= NumOpenPages())
        throw Exception(QStringLiteral("Canvas index out of bounds (%1)").arg(FCanvasIndex));
    return FCanvases.at(size_t(FCanvasIndex))->painter();
}

void TqvPrinter::Print()
{
    if (!OnPrint) throw Exception(QStringLiteral("OnPrint method not assigned."));
    BeginDoc();
    // An abort inside the handler has ended the document already.
    auto end = qScopeGuard([this] {
        if (FPrinting) EndDoc();
    });
    OnPrint(this);
}

QString TqvPrinter::PageTitle() const
{
    const int page = CurrentPage();
    return page >= 1 && page <= NumberOfPages() ? FPages->GetItem(page - 1)->PageTitle() : QString();
}

void TqvPrinter::SetPageTitle(const QString &value)
{
    const int page = CurrentPage();
    if (page >= 1 && page <= NumberOfPages()) FPages->GetItem(page - 1)->SetPageTitle(value);
}

// ---- drawing tools -------------------------------------------------------------

void TqvPrinter::SetFont(const QFont &value)
{
    FFont = value;
    FontChanged();
}

void TqvPrinter::SetPen(const QPen &value)
{
    FPen = value;
    PenChanged();
}

void TqvPrinter::SetBrush(const QBrush &value)
{
    FBrush = value;
    BrushChanged();
}

void TqvPrinter::SetFontEscapement(int value)
{
    if (value == FFontEscapement) return;
    FFontEscapement = value;
    FontChanged();
}

void TqvPrinter::SetFontWidth(int value)
{
    if (value == FFontWidth) return;
    FFontWidth = value;
    FontChanged();
}

void TqvPrinter::FontChanged()
{
    if (!ToolsActive()) return;
    for (auto &canvas : FCanvases) {
        canvas->painter()->setFont(CanvasFont());
        canvas->recorder().setFontEscapement(0);
        if (FFontEscapement != 0 || FFontWidth != 0) ApplyFontTransform(canvas.get());
    }
}

void TqvPrinter::ApplyFontTransform(TqvMetafileCanvas *canvas)
{
    if (FFontEscapement != 0) canvas->recorder().setFontEscapement(FFontEscapement);
    if (FFontWidth != 0) {
        QFont font = canvas->painter()->font();
        const int own = font.stretch() == 0 ? 100 : font.stretch();
        font.setStretch(qBound(1, int(roundHalfEven(own * FFontWidth / 100.0)), 4000));
        canvas->painter()->setFont(font);
    }
}

void TqvPrinter::PenChanged()
{
    if (!ToolsActive()) return;
    for (auto &canvas : FCanvases) canvas->painter()->setPen(FPen);
}

void TqvPrinter::BrushChanged()
{
    if (!ToolsActive()) return;
    for (auto &canvas : FCanvases) canvas->painter()->setBrush(FBrush);
}

void TqvPrinter::SetBackground(const QString &value)
{
    FBackground = value;
    const int page = CurrentPage();
    if (page >= 1 && page <= NumberOfPages()) FPages->GetItem(page - 1)->SetBackground(value);
}

// ---- events -----------------------------------------------------------------------

void TqvPrinter::DoPageSentToPrinter(int PageNumber)
{
    if (OnPageSentToPrinter) OnPageSentToPrinter(this, PageNumber);
}

void TqvPrinter::DoBeginDoc()
{
    if (OnBeginDoc) OnBeginDoc(this);
}

void TqvPrinter::DoEndDoc()
{
    if (OnEndDoc) OnEndDoc(this);
}

void TqvPrinter::DoNewPage()
{
    if (OnNewPage) OnNewPage(this);
}

void TqvPrinter::DoParseText(QObject *, QString &Text)
{
    if (OnParseText) OnParseText(this, Text);
}

void TqvPrinter::DoPrintHeader()
{
    if (OnPrintHeader) OnPrintHeader(this);
}

void TqvPrinter::DoPrintFooter()
{
    if (OnPrintFooter) OnPrintFooter(this);
}

// ---- preparing pages ------------------------------------------------------------

void TqvPrinter::PrintSpecialPageObjects(QObject *sender)
{
    TqvPage *page = FPages->GetItem(FCurrentPage);
    for (int i = 0; i < page->SpecialPageObjectsCount(); ++i) page->GetSpecialPageObject(i)->Print(sender);
}

PageMetafile TqvPrinter::PreparePage(QObject *sender, int page)
{
    // Preparing closes every open canvas, which would cut off the pages
    // being recorded.
    if (FPrinting) throw Exception(QStringLiteral("Can't prepare a page while printing in progress."));
    if (page < 1 || page > NumberOfPages())
        throw Exception(QStringLiteral("TqvPrinter.PreparePage (Page index out of bounds)."));
    FCurrentPage = page - 1;
    TqvPage *recorded = FPages->GetItem(FCurrentPage);

    const QSize size(MMToPixH(recorded->PaperWidth()), MMToPixV(recorded->PaperHeight()));
    auto owned = std::make_unique<TqvMetafileCanvas>(size, PixelsPerInchX(), PixelsPerInchY());
    TqvMetafileCanvas *canvas = owned.get();
    QPainter *painter = canvas->painter();

    if (FPrintBackground && !recorded->Background().isEmpty() && QFileInfo::exists(recorded->Background())) {
        QImage picture;
        if (!picture.load(recorded->Background()))
            throw Exception(QStringLiteral("Cannot read the background picture %1").arg(recorded->Background()));
        canvas::stretchDraw(painter, QRect(QPoint(0, 0), size), picture);
    }
    painter->setFont(CanvasFont());
    painter->setPen(FPen);
    painter->setBrush(FBrush);
    {
        TEMFParser parser(painter);
        parser.OnParseText = [this](QObject *parserSender, QString &text) { DoParseText(parserSender, text); };
        parser.LoadMetaFile(recorded->Metafile());
        parser.Execute();
    }

    FCanvases.push_back(std::move(owned));
    FCanvasIndex = NumOpenPages() - 1;
    // Whatever happens in the hooks, no canvas of this page stays open.
    auto cleanup = qScopeGuard([this] {
        FPrintingHeaderAndFooter = false;
        CloseCanvases();
    });
    if (!sender) sender = this;
    FPrintingHeaderAndFooter = true;
    PrintSpecialPageObjects(sender);
    DoPrintHeader();
    DoPrintFooter();
    FPrintingHeaderAndFooter = false;
    return canvas->close();
}

// ---- printers ---------------------------------------------------------------------

QStringList TqvPrinter::Printers() const
{
    QStringList names;
    for (const PrinterEntry &entry : FPrinter->printers()) names << entry.device;
    return names;
}

int TqvPrinter::PrinterIndex() const { return FPrinter->printerIndex(); }

void TqvPrinter::SetPrinterIndex(int value)
{
    if (!FPrintersInstalled) return;
    FPrinter->selectPrinter(value);
    RefreshPixelsPerInch();
    RefreshSupportedPaperSizes();
}

void TqvPrinter::RefreshSupportedPaperSizes()
{
    FSupportedPaperSizes.clear();
    if (const auto papers = FPrinter->papers())
        for (const DriverPaper &paper : *papers) FSupportedPaperSizes << paper.code;
}

QString TqvPrinter::PrinterName() const
{
    if (!FPrintersInstalled) return QStringLiteral("No printers installed");
    const QStringList names = Printers();
    const int index = PrinterIndex();
    return index >= 0 && index < names.size() ? names.at(index) : QString();
}

void TqvPrinter::SetPrinterName(const QString &value)
{
    const QStringList names = Printers();
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names.at(i) == value) {
            SetPrinterIndex(int(i));
            return;
        }
    throw EPrinter(QStringLiteral("Can't find printer ") + value);
}

QString TqvPrinter::Device() const
{
    const QList<PrinterEntry> entries = FPrinter->printers();
    const int index = PrinterIndex();
    return index >= 0 && index < entries.size() ? entries.at(index).device : QString();
}

QString TqvPrinter::Port() const
{
    const QList<PrinterEntry> entries = FPrinter->printers();
    const int index = PrinterIndex();
    return index >= 0 && index < entries.size() ? entries.at(index).port : QString();
}

void TqvPrinter::SetCopies(uint value)
{
    if (FPrinting || value == 0) return;
    FCopies = value;
}

void TqvPrinter::RequirePrinters() const
{
    if (!FPrintersInstalled) throw EPrinter(QStringLiteral("No printers installed"));
}

int TqvPrinter::GetPaperAttributes()
{
    int count = 0;
    if (FPrintersInstalled) {
        const QList<DriverPaper> papers = FPrinter->papers().value_or(QList<DriverPaper>());
        count = int(papers.size());
        for (const DriverPaper &paper : papers)
            if (paperSizesMatch(FPageSettings->PageWidth(), FPageSettings->PageHeight(), paper.size.width(),
                                paper.size.height())) {
                FWinPaperSize = paper.code;
                FWinPaperName = paper.name;
                FWinPaperMetric = QPoint(paper.size.width(), paper.size.height());
                return count;
            }
    }
    FWinPaperSize = UserPaperCode;
    FWinPaperName = QStringLiteral("Custom size");
    FWinPaperMetric = QPoint(FPageSettings->PageWidth(), FPageSettings->PageHeight());
    return count;
}

void TqvPrinter::ApplyPageSettingsToDevMode()
{
    GetPaperAttributes();
    // The size goes with every paper code; the driver uses it for its
    // user-defined size.
    FPrinter->setPaper(FWinPaperSize, QSize(FWinPaperMetric.x(), FWinPaperMetric.y()));
    if (FDuplex) FPrinter->setDuplex(true);
}

void TqvPrinter::PrinterPropertiesDialog()
{
    RequirePrinters();
    ApplyPageSettingsToDevMode();
    if (!FPrinter->propertiesDialog()) return;
    SetPageSettingsFromPaperSize(FPrinter->paperCode());
    FDuplex = FPrinter->duplex();
}

void TqvPrinter::SetPageSettingsFromPaperSize(quint16 value)
{
    const QPoint size = GetPaperMetrics(value);
    if (const std::optional<TPaperSize> row = findPaperSize(size.x(), size.y())) {
        FPageSettings->SetPageSize(*row);
        return;
    }
    FPageSettings->SetPageSize(psCustom);
    FPageSettings->SetPageWidth(size.x());
    FPageSettings->SetPageHeight(size.y());
}

void TqvPrinter::SetPageSizeFromPrinter()
{
    const QPoint size = GetPaperMetrics(GetWinPaperSize());
    FPageSettings->SetPageWidth(size.x());
    FPageSettings->SetPageHeight(size.y());
}

quint16 TqvPrinter::GetWinPaperSize() const { return FPrinter->paperCode(); }

QMargins TqvPrinter::GetOffset() const
{
    if (!FPrintersInstalled) return QMargins();
    // The printer's own pixels, converted at the printer's resolution.
    const DeviceMetrics m = FPrinter->metrics(FPageSettings->Orientation());
    return QMargins(pixToMm(m.offsetX, m.dpiX), pixToMm(m.offsetY, m.dpiY),
                    pixToMm(m.physicalWidth - m.printableWidth - m.offsetX, m.dpiX),
                    pixToMm(m.physicalHeight - m.printableHeight - m.offsetY, m.dpiY));
}

bool TqvPrinter::GetDuplexSupport() const { return FPrintersInstalled && FPrinter->duplexSupported(); }

int TqvPrinter::GetMaxCopies() const { return FPrintersInstalled ? FPrinter->maxCopies() : 0; }

QPoint TqvPrinter::GetMaxExtent() const
{
    if (!FPrintersInstalled) return QPoint();
    const QSize s = FPrinter->maxExtent();
    return QPoint(s.width(), s.height());
}

QPoint TqvPrinter::GetMinExtent() const
{
    if (!FPrintersInstalled) return QPoint();
    const QSize s = FPrinter->minExtent();
    return QPoint(s.width(), s.height());
}

int TqvPrinter::GetSupportedPaperNames(QStringList &names, QList<int> &codes) const
{
    if (!FPrintersInstalled) return 0;
    const auto papers = FPrinter->papers();
    if (!papers) throw EPrinter(QStringLiteral("DevCap Error"));
    for (const DriverPaper &paper : *papers) {
        names << paper.name;
        codes << paper.code;
    }
    return int(papers->size());
}

int TqvPrinter::GetSupportedBins(QStringList &names, QList<int> &codes) const
{
    if (!FPrintersInstalled) return 0;
    const auto bins = FPrinter->bins();
    if (!bins) throw EPrinter(QStringLiteral("DevCap Error"));
    for (const PaperBin &bin : *bins) {
        names << bin.name;
        codes << bin.code;
    }
    return int(bins->size());
}

int TqvPrinter::GetSupportedResolutions(QStringList &names) const
{
    if (!FPrintersInstalled) return 0;
    const auto resolutions = FPrinter->resolutions();
    if (!resolutions) throw EPrinter(QStringLiteral("DevCap Error"));
    for (const QSize &r : *resolutions) names << QStringLiteral("%1x%2").arg(r.width()).arg(r.height());
    return int(resolutions->size());
}

QString TqvPrinter::GetPaperName(quint16 value) const
{
    if (!FPrintersInstalled) return QString::fromUtf8(paperInfo(FPageSettings->PageSize()).name);
    for (const DriverPaper &paper : FPrinter->papers().value_or(QList<DriverPaper>()))
        if (paper.code == value) return paper.name;
    if (value == UserPaperCode)
        return QStringLiteral("%1 X %2 mm").arg(FPageSettings->PageWidth() / 10).arg(FPageSettings->PageHeight() / 10);
    return QStringLiteral("Unknown paper size (%1)").arg(value);
}

QPoint TqvPrinter::GetPaperMetrics(quint16 value) const
{
    if (!FPrintersInstalled) return QPoint(FPageSettings->PageWidth(), FPageSettings->PageHeight());
    for (const DriverPaper &paper : FPrinter->papers().value_or(QList<DriverPaper>()))
        if (paper.code == value) return QPoint(paper.size.width(), paper.size.height());
    throw EPrinter(QStringLiteral("GetPaperMetrics: Unsupported paper size (%1)").arg(value));
}

bool TqvPrinter::PaperSizeSupported(quint16 value) const { return FSupportedPaperSizes.contains(value); }

QFontMetrics TqvPrinter::GetTextMetric()
{
    QPainter *painter = Canvas();
    return QFontMetrics(painter->font(), painter->device());
}

// ---- paper output -------------------------------------------------------------------

void TqvPrinter::PrintPage(QObject *sender, QPainter *canvas, int page, int offsetX, int offsetY, double converterX,
                           double converterY, bool rotate)
{
    if (FAborted) return;
    const PageMetafile prepared = PreparePage(sender, page);
    const TqvPage *recorded = FPages->GetItem(page - 1);

    // The turn belongs to this page only.
    canvas->save();
    auto restore = qScopeGuard([canvas] { canvas->restore(); });
    TEMFParser parser(canvas);
    if (rotate && recorded->Orientation() != FPageSettings->Orientation()) {
        // A quarter clockwise: the page's (x, y) lands on the sheet at
        // (H - y, x), H being the page's height, and then at the printer's
        // scale and offsets: (offsetX + cx * (H - y), offsetY + cy * x). The
        // page's x runs along the sheet's y and the other way round, so the
        // converters swap, and the offsets apply after the turn.
        parser.SetConverterX(converterY);
        parser.SetConverterY(converterX);
        const QTransform turn(0, 1, -1, 0, converterX * prepared.height() + offsetX, offsetY);
        canvas->setWorldTransform(turn, true);
    } else {
        parser.SetConverterX(converterX);
        parser.SetConverterY(converterY);
        parser.SetOffsetX(offsetX);
        parser.SetOffsetY(offsetY);
    }
    parser.LoadMetaFile(prepared);
    parser.Execute();
}

void TqvPrinter::PrintDoc()
{
    RequirePrinters();
    // A cancel stops the print it was meant for, not the next one.
    FAborted = false;
    auto clearAbort = qScopeGuard([this] { FAborted = false; });
    FPrintBackground = false;

    QString rangeText = FPagesToPrint;
    if (rangeText.isEmpty())
        rangeText = QStringLiteral("1-%1").arg(NumberOfPages());
    else if (rangeText == QLatin1String("C"))
        rangeText = QString::number(CurrentPage());
    const TPagesToPrint ranges(rangeText);

    ApplyPageSettingsToDevMode();
    const TPaperOrientation orientation = FPageSettings->Orientation();
    const DeviceMetrics m = FPrinter->metrics(orientation);
    const double cx = PixelsPerInchX() > 0 ? double(m.dpiX) / PixelsPerInchX() : 1.0;
    const double cy = PixelsPerInchY() > 0 ? double(m.dpiY) / PixelsPerInchY() : 1.0;
    const int offsetX = -m.offsetX;
    const int offsetY = -m.offsetY;

    QPainter *canvas = FPrinter->beginJob(FTitle, orientation);
    // Any failure drops the job, then goes on to the caller.
    auto dropJob = qScopeGuard([this] {
        if (FPrinter->jobActive()) FPrinter->abortJob();
    });
    int sheets = 0;
    const auto printPage = [&](quint64 page) {
        PrintPage(nullptr, canvas, int(qMin<quint64>(page, quint64(INT_MAX))), offsetX, offsetY, cx, cy, true);
    };
    const auto feed = [&] {
        FPrinter->newPage();
        ++sheets;
        if (FMaxPagesInPrintJob != 0 && sheets >= FMaxPagesInPrintJob) {
            sheets = 0;
            FPrinter->endJob();
            canvas = FPrinter->beginJob(FTitle, orientation);
        }
    };
    // True when the print was cancelled: the job is dropped.
    const auto pagePrinted = [&](quint64 page) {
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        if (FAborted) {
            FPrinter->abortJob();
            return true;
        }
        DoPageSentToPrinter(int(qMin<quint64>(page, quint64(INT_MAX))));
        return false;
    };

    const int rangeCount = ranges.Count();
    const quint64 copies = FCopies;
    if (FCollate) {
        for (quint64 q = 1; q <= copies; ++q)
            for (int ri = 0; ri < rangeCount; ++ri) {
                const TPrintRange range = ranges.GetItem(ri);
                for (quint64 r = range.FromPage; r <= range.ToPage; ++r) {
                    printPage(r);
                    const bool lastSide = r == range.ToPage && q == copies && ri == rangeCount - 1;
                    if (!lastSide) feed();
                    // A range of an odd number of pages leaves its last page
                    // an empty back; the next range or copy starts on a new
                    // sheet. Counted from the start of the range, as sheets
                    // are paired, so a range from an even page pairs too.
                    if (FDuplex && r == range.ToPage && copies > 1 && (r - range.FromPage) % 2 == 0) feed();
                    if (pagePrinted(r)) return;
                }
            }
    } else {
        for (int ri = 0; ri < rangeCount; ++ri) {
            const TPrintRange range = ranges.GetItem(ri);
            const bool lastRange = ri == rangeCount - 1;
            if (FDuplex && copies > 1) {
                // Sheets copy by copy: a page on the front, the next on the
                // back, paired from the start of the range so that a range
                // beginning with an even page loses none.
                for (quint64 r = range.FromPage; r <= range.ToPage; r += 2)
                    for (quint64 q = 1; q <= copies; ++q) {
                        printPage(r);
                        if (!(r == range.ToPage && q == copies && lastRange)) feed();
                        if (r < range.ToPage) {
                            printPage(r + 1);
                            if (!(r + 1 == range.ToPage && q == copies && lastRange)) feed();
                        } else {
                            feed();
                        }
                        if (pagePrinted(r)) return;
                    }
            } else {
                for (quint64 r = range.FromPage; r <= range.ToPage; ++r)
                    for (quint64 q = 1; q <= copies; ++q) {
                        printPage(r);
                        if (!(r == range.ToPage && q == copies && lastRange)) feed();
                        if (pagePrinted(r)) return;
                    }
            }
        }
    }
    FPrinter->endJob();
}
