/*
 * Fills the test device with one printer, A4 metrics at 600 dpi, five papers, two bins and two
 * resolutions, and answers the capability queries from these public fields. It also reads recorded
 * sides back as texts. ScopedRecordingPrintDevices installs the factory that createPrintDevice
 * uses, so code under test gets a new recording device each time and the test can reach the last
 * one.
 */
#include "device/RecordingPrintDevice.h"

RecordingPrintDevice::RecordingPrintDevice()
{
    printerList = {PrinterEntry{QStringLiteral("Test Printer"), QStringLiteral("Test Driver"), QStringLiteral("LPT1:")}};
    portraitMetrics.dpiX = 600;
    portraitMetrics.dpiY = 600;
    portraitMetrics.offsetX = 50;
    portraitMetrics.offsetY = 60;
    portraitMetrics.physicalWidth = 4961;
    portraitMetrics.physicalHeight = 7016;
    // The printable area is the sheet less the offset on both sides: 4961 − 100 = 4861 wide, and
    // 7016 − 120 = 6896 high.
    portraitMetrics.printableWidth = 4961 - 2 * 50;
    portraitMetrics.printableHeight = 7016 - 2 * 60;
    paperList = {
        DriverPaper{9, QStringLiteral("A4"), QSize(2100, 2970)},
        DriverPaper{1, QStringLiteral("Letter"), QSize(2159, 2794)},
        DriverPaper{8, QStringLiteral("A3"), QSize(2970, 4200)},
        DriverPaper{11, QStringLiteral("A5"), QSize(1480, 2100)},
        DriverPaper{5, QStringLiteral("Legal"), QSize(2159, 3556)},
    };
    binList = {PaperBin{QStringLiteral("Automatic"), 7}, PaperBin{QStringLiteral("Manual"), 4}};
    resolutionList = {QSize(300, 300), QSize(600, 600)};
}

RecordingPrintDevice::~RecordingPrintDevice() = default;

void RecordingPrintDevice::selectPrinter(int index)
{
    if (printerList.isEmpty()) return;
    // -1 takes defaultPrinter, which the range check below then treats like any explicit index.
    if (index < 0) index = defaultPrinter;
    if (index >= printerList.size()) throw EPrinter(QStringLiteral("Printer selected is not valid"));
    m_index = index;
    ++selections;
    // A selection loads the driver's defaults.
    m_paperCode = paperList.isEmpty() ? UserPaperCode : paperList.first().code;
    // The custom size and duplex are cleared on every selection.
    m_customSize = QSize();
    m_duplex = false;
}

DeviceMetrics RecordingPrintDevice::metrics(TPaperOrientation orientation) const
{
    DeviceMetrics m = portraitMetrics;
    if (orientation == poLandscape) {
        // Landscape swaps every pair, e.g. offsets 50, 60 become 60, 50 and the printable area
        // 4861 by 6896 becomes 6896 by 4861.
        std::swap(m.dpiX, m.dpiY);
        std::swap(m.offsetX, m.offsetY);
        std::swap(m.physicalWidth, m.physicalHeight);
        std::swap(m.printableWidth, m.printableHeight);
    }
    return m;
}

std::optional<QList<DriverPaper>> RecordingPrintDevice::papers() const
{
    // listsFail makes papers, bins and resolutions fail together, as a driver that cannot answer.
    if (listsFail) return std::nullopt;
    return paperList;
}

std::optional<QList<PaperBin>> RecordingPrintDevice::bins() const
{
    if (listsFail) return std::nullopt;
    return binList;
}

std::optional<QList<QSize>> RecordingPrintDevice::resolutions() const
{
    if (listsFail) return std::nullopt;
    return resolutionList;
}

void RecordingPrintDevice::setPaper(quint16 code, QSize customSize)
{
    m_paperCode = code;
    m_customSize = customSize;
}

bool RecordingPrintDevice::propertiesDialog()
{
    ++dialogsShown;
    // With no answer the dialog counts as cancelled and the settings stay; OK changes only the
    // paper code and duplex, not the custom size.
    if (!dialogAnswer) return false;
    m_paperCode = dialogAnswer->paperCode;
    m_duplex = dialogAnswer->duplex;
    return true;
}

QList<RecordingPrintDevice::PlacedText> RecordingPrintDevice::placedTexts(const PageMetafile &side)
{
    QList<PlacedText> list;
    QTransform transform;
    for (const PageRecord &record : side.records()) {
        // Each transform record applies to every later text; a text's position goes through the
        // transform seen last, or the identity before any.
        if (const auto *t = std::get_if<TransformRecord>(&record)) transform = t->transform;
        if (const auto *t = std::get_if<TextRecord>(&record)) list.append(PlacedText{t->text, transform.map(t->position)});
    }
    return list;
}

QStringList RecordingPrintDevice::texts(const PageMetafile &side)
{
    QStringList list;
    for (const PlacedText &t : placedTexts(side)) list << t.text;
    return list;
}

QString RecordingPrintDevice::sideSummary() const
{
    QStringList sides;
    for (const PrintJob &job : jobs)
        for (const PageMetafile &side : job.sides)
            sides << (side.hasDrawing() ? texts(side).join(QLatin1Char(' ')) : QStringLiteral("-"));
    return sides.join(QLatin1Char(' '));
}

// ---------------------------------------------------------------------------

ScopedRecordingPrintDevices::ScopedRecordingPrintDevices(std::function<void(RecordingPrintDevice &)> configure)
{
    // The factory captures this, so the scope must outlive every createPrintDevice call it serves;
    // configure runs before the device is handed out, and m_last only points at a device the
    // caller owns.
    setPrintDeviceFactory([this, configure]() -> std::unique_ptr<PrintDevice> {
        auto device = std::make_unique<RecordingPrintDevice>();
        if (configure) configure(*device);
        m_last = device.get();
        return device;
    });
}

// Installing an empty factory makes createPrintDevice build the system's printers again.
ScopedRecordingPrintDevices::~ScopedRecordingPrintDevices() { setPrintDeviceFactory({}); }
