/*
 * Records each job's sides into page metafiles through one shared painter, and sends them to a
 * real QPrinter only when the job ends; it also provides the Qt-backed printer list, paper codes
 * and page layout. beginJob opens a PageRecorder sized to the printable area. newPage and
 * finishJob each take its metafile as one side, then endJob hands the finished job to deliverJob
 * and abortJob hands it to discardJob. QtPrintDevice keeps the selected QPrinter together with the
 * paper code, custom size and duplex flag, and applyLayout pushes these into the QPrinter before
 * metrics, the properties dialog or delivery read it back. A process-wide factory decides which
 * device createPrintDevice builds.
 */
#include "device/PrintDevice.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>

#include "Rounding.h"
#include "core/qvEMFParser.h"

PrintDevice::~PrintDevice()
{
    // Ends a painter left active by a job that was neither ended nor aborted, while the recorder
    // it paints on still exists.
    if (m_painter.isActive()) m_painter.end();
}

QPainter *PrintDevice::beginJob(const QString &title, TPaperOrientation orientation)
{
    // m_recorder is also the job-in-progress flag that jobActive reads, so a second beginJob is
    // refused instead of replacing a live recording.
    if (m_recorder) throw EPrinter(QStringLiteral("A print job is already in progress."));
    const DeviceMetrics m = metrics(orientation);
    m_job = PrintJob{title, orientation, {}};
    // Negative printable sizes clamp to 0 and resolutions to at least 1, so a QtPrintDevice with
    // no printer, whose metrics are all zero, still gets a recorder of 0 by 0 at 1 dpi.
    m_recorder = std::make_unique<PageRecorder>(QSize(qMax(0, m.printableWidth), qMax(0, m.printableHeight)),
                                                qMax(1, m.dpiX), qMax(1, m.dpiY));
    // On failure the recorder is dropped, so jobActive stays false and beginJob can be tried
    // again.
    if (!m_painter.begin(m_recorder.get())) {
        m_recorder.reset();
        throw EPrinter(QStringLiteral("The print job could not be started."));
    }
    return &m_painter;
}

void PrintDevice::newPage()
{
    if (!m_recorder) throw EPrinter(QStringLiteral("No print job is in progress."));
    // Closes the side drawn so far into m_job; the painter stays active on the same recorder for
    // the next side.
    m_job.sides.append(m_recorder->takeMetafile());
}

void PrintDevice::finishJob()
{
    // Ends the painter, then takes the last side; once the recorder is released, jobActive turns
    // false.
    m_painter.end();
    m_job.sides.append(m_recorder->takeMetafile());
    m_recorder.reset();
    // A page advance that the end of the job directly follows opened a side
    // nobody draws on; it would come out as an empty sheet.
    if (m_job.sides.size() > 1 && !m_job.sides.constLast().hasDrawing()) m_job.sides.removeLast();
}

void PrintDevice::endJob()
{
    if (!m_recorder) throw EPrinter(QStringLiteral("No print job is in progress."));
    finishJob();
    // The job is moved out and m_job reset before delivery, so an exception from deliverJob still
    // leaves the device idle with no sides left over for the next job.
    PrintJob job = std::move(m_job);
    m_job = PrintJob();
    deliverJob(job);
}

void PrintDevice::abortJob()
{
    // Aborting with no job is a no-op, whereas endJob throws.
    if (!m_recorder) return;
    finishJob();
    PrintJob job = std::move(m_job);
    m_job = PrintJob();
    discardJob(job);
}

// The base device lets an aborted job go; subclasses may keep it.
void PrintDevice::discardJob(const PrintJob &) {}

// ---------------------------------------------------------------------------

namespace {

// Rounds half to even into tenths of a millimetre, e.g. A4 at 210 by 297 mm gives 2100 by 2970.
QSize tenthsOfMm(const QPageSize &size)
{
    const QSizeF mm = size.size(QPageSize::Millimeter);
    return QSize(int(roundHalfEven(mm.width() * 10)), int(roundHalfEven(mm.height() * 10)));
}

// Papers a PDF file can take, in the order a driver would list them.
const QPageSize::PageSizeId kPdfPapers[] = {QPageSize::A4,     QPageSize::A5,     QPageSize::A3,
                                           QPageSize::B5,     QPageSize::Letter, QPageSize::Legal,
                                           QPageSize::Executive, QPageSize::Tabloid};

// Driver paper codes: the Windows codes Qt knows for its page sizes, and
// codes of our own above the user-defined one for sizes that have none.
QList<DriverPaper> driverPapers(const QList<QPageSize> &sizes)
{
    QList<DriverPaper> papers;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const QPageSize &size = sizes.at(i);
        const int windowsId = size.windowsId();
        // Sizes with a Windows id keep it; sizes without one, or whose id is UserPaperCode itself,
        // get UserPaperCode + 1 + their index, e.g. index 2 gives 259, so these codes differ from
        // one another.
        const quint16 code = windowsId > 0 && windowsId != UserPaperCode ? quint16(windowsId)
                                                                         : quint16(UserPaperCode + 1 + i);
        papers.append(DriverPaper{code, size.name(), tenthsOfMm(size)});
    }
    return papers;
}

} // namespace

QtPrintDevice::QtPrintDevice()
{
    // The system's printers are listed once, at construction.
    for (const QPrinterInfo &info : QPrinterInfo::availablePrinters())
        m_entries.append(PrinterEntry{info.printerName(), info.makeAndModel(), info.location()});
}

QtPrintDevice::QtPrintDevice(const QString &pdfFileName) : m_pdfFileName(pdfFileName)
{
    // The single PDF entry carries the output file name in its port field.
    m_entries.append(PrinterEntry{QStringLiteral("PDF"), QStringLiteral("PDF file"), pdfFileName});
}

QtPrintDevice::~QtPrintDevice() = default;

QList<PrinterEntry> QtPrintDevice::printers() const { return m_entries; }

QString QtPrintDevice::deviceName() const
{
    return m_index >= 0 && m_index < m_entries.size() ? m_entries.at(m_index).device : QString();
}

void QtPrintDevice::selectPrinter(int index)
{
    // With no entries nothing is selected and m_index keeps its value.
    if (m_entries.isEmpty()) return;
    if (index < 0) {
        index = 0;
        // A PDF device looks for an empty name, which matches no entry, so it selects 0; otherwise
        // the last entry named like the system default wins, or 0 when none matches.
        const QString defaultName = m_pdfFileName.isEmpty() ? QPrinterInfo::defaultPrinterName() : QString();
        for (qsizetype i = 0; i < m_entries.size(); ++i)
            if (m_entries.at(i).device == defaultName) index = int(i);
    }
    // Only indices past the end throw, since negative ones were mapped above.
    if (index >= m_entries.size()) throw EPrinter(QStringLiteral("Printer selected is not valid"));

    QPageSize defaultSize(QPageSize::A4);
    QList<QPageSize> sizes;
    if (m_pdfFileName.isEmpty()) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(m_entries.at(index).device);
        // Each selection builds a fresh QPrinter, so settings of the previous printer do not carry
        // over.
        m_printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        sizes = info.supportedPageSizes();
        if (info.defaultPageSize().isValid()) defaultSize = info.defaultPageSize();
    } else {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setOutputFileName(m_pdfFileName);
        // The PDF printer offers the fixed paper list above instead of a driver's list.
        for (QPageSize::PageSizeId id : kPdfPapers) sizes.append(QPageSize(id));
    }
    // m_index changes only once the QPrinter exists, and deviceName and the capability queries
    // follow it.
    m_index = index;
    m_papers = driverPapers(sizes);
    m_paperCode = UserPaperCode;
    // The default paper is also kept as the custom size, so UserPaperCode with this size still
    // describes it when no listed size matches.
    m_customSize = tenthsOfMm(defaultSize);
    for (qsizetype i = 0; i < sizes.size(); ++i)
        if (sizes.at(i).isEquivalentTo(defaultSize)) m_paperCode = m_papers.at(i).code;
    // Duplex starts as the new QPrinter reports it, with long and short side both counting as on.
    m_duplex = m_printer->duplex() == QPrinter::DuplexLongSide || m_printer->duplex() == QPrinter::DuplexShortSide;
}

void QtPrintDevice::setPaper(quint16 code, QSize customSize)
{
    m_paperCode = code;
    m_customSize = customSize;
}

void QtPrintDevice::applyLayout(TPaperOrientation orientation) const
{
    if (!m_printer) throw EPrinter(QStringLiteral("No printer is selected."));
    // Starts from the custom size in millimetres, e.g. 2100 by 2970 tenths becomes 210 by 297 mm,
    // and replaces it with a standard Qt size when the current code names a listed paper that Qt
    // recognises.
    QPageSize size(QSizeF(m_customSize.width() / 10.0, m_customSize.height() / 10.0), QPageSize::Millimeter,
                   QStringLiteral("Custom size"), QPageSize::ExactMatch);
    for (qsizetype i = 0; i < m_papers.size(); ++i) {
        if (m_papers.at(i).code != m_paperCode) continue;
        const QSize s = m_papers.at(i).size;
        const QPageSize::PageSizeId id = QPageSize::id(QSizeF(s.width() / 10.0, s.height() / 10.0), QPageSize::Millimeter);
        // Custom means Qt knows no standard size for those dimensions, so the custom size stays.
        if (id != QPageSize::Custom) size = QPageSize(id);
    }
    m_printer->setPageSize(size);
    m_printer->setPageOrientation(orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // Without full-page mode the paint rectangle is the area inside the margins, which metrics
    // reports as printable.
    m_printer->setFullPage(false);
    // The printable area starts at the printer's minimum margins, as a
    // printer's own coordinates do; TqvPrinter offsets pages back by them.
    const QPageLayout layout = m_printer->pageLayout();
    // Margins are set last because minimumMargins depends on the size and orientation set above.
    m_printer->setPageMargins(layout.minimumMargins(), layout.units());
}

DeviceMetrics QtPrintDevice::metrics(TPaperOrientation orientation) const
{
    DeviceMetrics m;
    if (!m_printer) return m;
    // The method is const but reconfigures the QPrinter it points to, so the metrics follow the
    // current paper code, custom size and orientation.
    applyLayout(orientation);
    const int res = m_printer->resolution();
    const QPageLayout layout = m_printer->pageLayout();
    const QRect full = layout.fullRectPixels(res);
    const QRect paint = layout.paintRectPixels(res);
    m.dpiX = m_printer->logicalDpiX();
    m.dpiY = m_printer->logicalDpiY();
    // Offsets are the margins in device pixels, e.g. a 5 mm left margin at 600 dpi gives about
    // 118.
    m.offsetX = paint.left() - full.left();
    m.offsetY = paint.top() - full.top();
    m.physicalWidth = full.width();
    m.physicalHeight = full.height();
    m.printableWidth = paint.width();
    m.printableHeight = paint.height();
    return m;
}

std::optional<QList<DriverPaper>> QtPrintDevice::papers() const { return m_papers; }

std::optional<QList<PaperBin>> QtPrintDevice::bins() const
{
    // Qt names no paper bins outside Windows.
    return QList<PaperBin>();
}

std::optional<QList<QSize>> QtPrintDevice::resolutions() const
{
    QList<QSize> list;
    // With no printer selected the list is empty rather than absent.
    if (m_printer)
        for (int r : m_printer->supportedResolutions()) list.append(QSize(r, r));
    return list;
}

bool QtPrintDevice::duplexSupported() const
{
    // The PDF printer, and a device with nothing selected, report no duplex.
    if (!m_pdfFileName.isEmpty() || m_index < 0) return false;
    const QList<QPrinter::DuplexMode> modes = QPrinterInfo::printerInfo(deviceName()).supportedDuplexModes();
    return modes.contains(QPrinter::DuplexLongSide) || modes.contains(QPrinter::DuplexShortSide);
}

int QtPrintDevice::maxCopies() const
{
    if (!m_printer || !m_pdfFileName.isEmpty()) return 1;
    // The PDF printer and printers that cannot make copies answer 1.
    return m_printer->supportsMultipleCopies() ? 999 : 1;
}

QSize QtPrintDevice::minExtent() const
{
    if (!m_pdfFileName.isEmpty() || m_index < 0) return QSize();
    const QPrinterInfo info = QPrinterInfo::printerInfo(deviceName());
    // Extents come only from drivers that accept custom sizes; otherwise an empty QSize means not
    // known.
    return info.supportsCustomPageSizes() ? tenthsOfMm(info.minimumPhysicalPageSize()) : QSize();
}

QSize QtPrintDevice::maxExtent() const
{
    if (!m_pdfFileName.isEmpty() || m_index < 0) return QSize();
    const QPrinterInfo info = QPrinterInfo::printerInfo(deviceName());
    return info.supportsCustomPageSizes() ? tenthsOfMm(info.maximumPhysicalPageSize()) : QSize();
}

bool QtPrintDevice::propertiesDialog()
{
    if (!m_printer) return false;
    // The dialog opens on the current settings in portrait, so the size read back afterwards is a
    // portrait size.
    applyLayout(poPortrait);
    QPageSetupDialog dialog(m_printer.get());
    if (dialog.exec() != QDialog::Accepted) return false;
    const QPageSize chosen = m_printer->pageLayout().pageSize();
    m_paperCode = UserPaperCode;
    m_customSize = tenthsOfMm(chosen);
    for (const DriverPaper &paper : m_papers)
        if (paper.size == m_customSize) m_paperCode = paper.code;
    m_duplex = m_printer->duplex() == QPrinter::DuplexLongSide || m_printer->duplex() == QPrinter::DuplexShortSide;
    return true;
}

void QtPrintDevice::deliverJob(const PrintJob &job)
{
    const bool anything = std::any_of(job.sides.begin(), job.sides.end(),
                                      [](const PageMetafile &side) { return side.hasDrawing(); });
    // A job whose sides are all blank sends nothing to the printer, so no empty sheet is printed
    // and no PDF is written.
    if (!anything) return;
    applyLayout(job.orientation);
    m_printer->setDocName(job.title);
    m_printer->setCopyCount(1);
    // Duplex on always means long-side binding here, whichever side the driver reported.
    m_printer->setDuplex(m_duplex ? QPrinter::DuplexLongSide : QPrinter::DuplexNone);

    QPainter painter;
    if (!painter.begin(m_printer.get()))
        throw EPrinter(QStringLiteral("The print job could not be started on %1.").arg(deviceName()));
    try {
        for (qsizetype i = 0; i < job.sides.size(); ++i) {
            // The first side uses the page that painter.begin opened; each later side needs
            // newPage, and a refusal reports the page as one-based.
            if (i > 0 && !m_printer->newPage())
                throw EPrinter(QStringLiteral("The printer %1 did not take page %2.").arg(deviceName()).arg(i + 1));
            // A new parser per side replays that side's recording onto the same painter.
            TEMFParser parser(&painter);
            parser.LoadMetaFile(job.sides.at(i));
            parser.Execute();
        }
    } catch (...) {
        // A failure from the printer or the replay aborts the printer job and ends the painter,
        // then the exception is rethrown unchanged.
        m_printer->abort();
        painter.end();
        // A PDF that stops half-way is no document.
        if (!m_pdfFileName.isEmpty()) QFile::remove(m_pdfFileName);
        throw;
    }
    painter.end();
}

// ---------------------------------------------------------------------------

namespace {
PrintDeviceFactory &factory()
{
    // A function-local static holds the installed factory; an empty std::function means none is
    // installed.
    static PrintDeviceFactory f;
    return f;
}
} // namespace

std::unique_ptr<PrintDevice> createPrintDevice()
{
    // Falls back to the system's printers when no factory is installed.
    if (factory()) return factory()();
    return std::make_unique<QtPrintDevice>();
}

void setPrintDeviceFactory(PrintDeviceFactory f) { factory() = std::move(f); }
