#pragma once
// The printer behind TqvPrinter: the list of printers, the selected printer's
// resolution, physical offsets and papers, the settings of a job (paper code
// or custom size, duplex), the driver's properties dialog, and jobs.
//
// A job is drawn onto a recording of its sides (one PageMetafile per side, in
// the printer's pixels, origin at the corner of the printable area) and
// reaches the printer only when it ends: an aborted job, or one that fails
// half-way, prints nothing. Painter state carries over from one side to the
// next, as it does on a real printer. A side opened by a page advance that
// the end of the job directly follows is dropped.
//
// QtPrintDevice prints through QPrinter; RecordingPrintDevice keeps the jobs
// for tests. Lengths of papers are tenths of a millimetre, portrait.

#include <QList>
#include <QPainter>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "Exceptions.h"
#include "core/PageMetafile.h"
#include "core/qvPageSettings.h"

class QPrinter;

VDX_EXCEPTION_CLASS(EPrinter, Exception)

struct PrinterEntry {
    QString device;
    QString driver;
    QString port;
};

// The driver's code for its user-defined paper size.
constexpr quint16 UserPaperCode = 256;

struct DriverPaper {
    quint16 code = 0;
    QString name;
    QSize size; // tenths of a millimetre, portrait
};

struct PaperBin {
    QString name;
    int code = 0;
};

// The selected printer with the current job settings, in its own pixels.
struct DeviceMetrics {
    int dpiX = 0;
    int dpiY = 0;
    // Where the printable area starts on the sheet, and the sheet itself.
    int offsetX = 0;
    int offsetY = 0;
    int physicalWidth = 0;
    int physicalHeight = 0;
    // The printable area.
    int printableWidth = 0;
    int printableHeight = 0;
};

// One finished job as the printer receives it.
struct PrintJob {
    QString title;
    TPaperOrientation orientation = poPortrait;
    QList<PageMetafile> sides;
};

class PrintDevice {
public:
    virtual ~PrintDevice();

    virtual QList<PrinterEntry> printers() const = 0;
    // The selected entry, -1 while there is none.
    virtual int printerIndex() const = 0;
    // Selects a printer (-1: the system's default) with its default settings.
    virtual void selectPrinter(int index) = 0;

    virtual DeviceMetrics metrics(TPaperOrientation orientation) const = 0;
    // Each list answers nothing when the driver cannot give it.
    virtual std::optional<QList<DriverPaper>> papers() const = 0;
    virtual std::optional<QList<PaperBin>> bins() const = 0;
    virtual std::optional<QList<QSize>> resolutions() const = 0;
    virtual bool duplexSupported() const = 0;
    virtual int maxCopies() const = 0;
    // The smallest and largest custom paper, (0, 0) when not known.
    virtual QSize minExtent() const = 0;
    virtual QSize maxExtent() const = 0;

    // Job settings of the selected printer.
    virtual quint16 paperCode() const = 0;
    // customSize is used for UserPaperCode.
    virtual void setPaper(quint16 code, QSize customSize) = 0;
    virtual bool duplex() const = 0;
    virtual void setDuplex(bool on) = 0;
    // The driver's properties dialog for the job settings; true on OK.
    virtual bool propertiesDialog() = 0;

    // Starts a job and answers the painter of its sides, valid until the job
    // ends or is aborted.
    QPainter *beginJob(const QString &title, TPaperOrientation orientation);
    // Advances to a new side.
    void newPage();
    // Ends the job and hands it to the printer.
    void endJob();
    // Drops the job: nothing of it is printed.
    void abortJob();
    bool jobActive() const { return m_recorder != nullptr; }

protected:
    virtual void deliverJob(const PrintJob &job) = 0;
    // An aborted job with the sides drawn so far; it goes nowhere.
    virtual void discardJob(const PrintJob &job);

private:
    void finishJob();
    std::unique_ptr<PageRecorder> m_recorder;
    QPainter m_painter;
    PrintJob m_job;
};

// The printers the system lists, or one printer that writes a PDF file.
class QtPrintDevice : public PrintDevice {
public:
    QtPrintDevice();
    // A device with a single printer, "PDF", that writes each job to this
    // file (the same file for every job).
    explicit QtPrintDevice(const QString &pdfFileName);
    ~QtPrintDevice() override;

    QList<PrinterEntry> printers() const override;
    int printerIndex() const override { return m_index; }
    void selectPrinter(int index) override;
    DeviceMetrics metrics(TPaperOrientation orientation) const override;
    std::optional<QList<DriverPaper>> papers() const override;
    std::optional<QList<PaperBin>> bins() const override;
    std::optional<QList<QSize>> resolutions() const override;
    bool duplexSupported() const override;
    int maxCopies() const override;
    QSize minExtent() const override;
    QSize maxExtent() const override;
    quint16 paperCode() const override { return m_paperCode; }
    void setPaper(quint16 code, QSize customSize) override;
    bool duplex() const override { return m_duplex; }
    void setDuplex(bool on) override { m_duplex = on; }
    bool propertiesDialog() override;

protected:
    void deliverJob(const PrintJob &job) override;

private:
    void applyLayout(TPaperOrientation orientation) const;
    QString deviceName() const;

    QString m_pdfFileName;
    QList<PrinterEntry> m_entries;
    QList<DriverPaper> m_papers;
    int m_index = -1;
    std::unique_ptr<QPrinter> m_printer;
    quint16 m_paperCode = 0;
    QSize m_customSize;
    bool m_duplex = false;
};

// Answers the device for a new TqvPrinter: the installed factory's, or the
// system's printers.
std::unique_ptr<PrintDevice> createPrintDevice();
using PrintDeviceFactory = std::function<std::unique_ptr<PrintDevice>()>;
// Replaces the factory; an empty one restores the system's printers.
void setPrintDeviceFactory(PrintDeviceFactory factory);
