#pragma once
// A compound document (OLE2 structured storage, version 3, 512-byte sectors)
// holding one stream, as Excel 97-2003 files are: the stream's bytes go to
// the device as they come, sector after sector; Finish writes the
// directory and the sector tables behind them and the header in front.
//
// The device must allow seeking back to its start (a file or a buffer).
// Streams shorter than the 4096-byte cutoff would belong in the mini
// stream; the stream is padded with zeros to that size instead, as readers
// take the size from the directory and the padding sits behind the data.

#include <QByteArray>
#include <QString>

class QIODevice;

class TOle2Container {
public:
    static constexpr int SectorSize = 512;

    // Starts the document on the device: room for the header.
    void Begin(QIODevice &device, const QString &streamName);
    void Write(const QByteArray &bytes);
    // Pads the stream, writes directory, FAT and DIFAT, then the header.
    // Raises EFileError when the device refuses.
    void Finish();
    quint64 StreamSize() const { return m_size; }

private:
    void put(const QByteArray &bytes);

    QIODevice *m_device = nullptr;
    QString m_name;
    quint64 m_size = 0;
};
