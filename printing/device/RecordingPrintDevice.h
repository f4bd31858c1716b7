#pragma once
// A print device that prints nothing: it keeps every finished job with its
// sides as recorded pages, and the settings it was given, so tests can check
// what a printer would have received. Its printers, papers and metrics are
// plain fields; the defaults describe one printer at 600 pixels per inch with
// an A4 sheet and a printable area 50 pixels in from the left and 60 from the
// top.

#include <QPointF>
#include <QTransform>

#include "device/PrintDevice.h"

class RecordingPrintDevice : public PrintDevice {
public:
    RecordingPrintDevice();
    ~RecordingPrintDevice() override;

    // What the device offers.
    QList<PrinterEntry> printerList;
    int defaultPrinter = 0;
    // The sheet in portrait; landscape swaps it.
    DeviceMetrics portraitMetrics;
    QList<DriverPaper> paperList;
    bool listsFail = false; // papers, bins and resolutions answer nothing
    QList<PaperBin> binList;
    QList<QSize> resolutionList;
    bool duplexCapable = true;
    int copiesLimit = 99;
    QSize smallestPaper;
    QSize largestPaper;
    // The properties dialog: nothing means Cancel; otherwise OK with this
    // paper code and duplex setting.
    struct DialogAnswer {
        quint16 paperCode = 0;
        bool duplex = false;
    };
    std::optional<DialogAnswer> dialogAnswer;

    // What the device received.
    QList<PrintJob> jobs;
    QList<PrintJob> abortedJobs; // with the sides drawn before the abort
    int dialogsShown = 0;
    int selections = 0;

    QList<PrinterEntry> printers() const override { return printerList; }
    int printerIndex() const override { return m_index; }
    void selectPrinter(int index) override;
    DeviceMetrics metrics(TPaperOrientation orientation) const override;
    std::optional<QList<DriverPaper>> papers() const override;
    std::optional<QList<PaperBin>> bins() const override;
    std::optional<QList<QSize>> resolutions() const override;
    bool duplexSupported() const override { return duplexCapable; }
    int maxCopies() const override { return copiesLimit; }
    QSize minExtent() const override { return smallestPaper; }
    QSize maxExtent() const override { return largestPaper; }
    quint16 paperCode() const override { return m_paperCode; }
    void setPaper(quint16 code, QSize customSize) override;
    QSize customSize() const { return m_customSize; }
    bool duplex() const override { return m_duplex; }
    void setDuplex(bool on) override { m_duplex = on; }
    bool propertiesDialog() override;

    // A text drawn on a side, where it lands in the printer's pixels (the
    // world transform in force applied to its baseline start).
    struct PlacedText {
        QString text;
        QPointF position;
    };
    static QList<PlacedText> placedTexts(const PageMetafile &side);
    static QStringList texts(const PageMetafile &side);
    // Every side of every job as the texts on it joined by blanks, "-" for a
    // side without drawing: "1 2 3 - 1 2 3".
    QString sideSummary() const;

protected:
    void deliverJob(const PrintJob &job) override { jobs.append(job); }
    void discardJob(const PrintJob &job) override { abortedJobs.append(job); }

private:
    int m_index = -1;
    quint16 m_paperCode = 9;
    QSize m_customSize;
    bool m_duplex = false;
};

// Installs a factory that hands out RecordingPrintDevices for its lifetime;
// configure tells each new device what to offer. device() is the last one
// handed out.
class ScopedRecordingPrintDevices {
public:
    explicit ScopedRecordingPrintDevices(std::function<void(RecordingPrintDevice &)> configure = {});
    ~ScopedRecordingPrintDevices();
    RecordingPrintDevice *device() const { return m_last; }

private:
    RecordingPrintDevice *m_last = nullptr;
};
