#pragma once
// The object layer of a PDF file written front to back: numbered objects,
// streams, the cross-reference table and the trailer. An object number can be
// handed out before its object is written, so a page can name a font whose
// program is written once the last page has shown every glyph it needs.
//
// Writes go through a buffer to the device; a failing device ends the export
// with EFileError naming the file.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>
#include <vector>

class PdfFile {
public:
    PdfFile(QIODevice *device, QString fileName);
    ~PdfFile();
    PdfFile(const PdfFile &) = delete;
    PdfFile &operator=(const PdfFile &) = delete;

    // A new object number.
    int allocate();
    // "id 0 obj" body "endobj".
    void writeObject(int id, const QByteArray &body);
    // A stream object; dictionary holds the entries other than Length and
    // Filter. Deflated at zlib's fastest level when compress is set.
    void writeStream(int id, const QByteArray &dictionary, const QByteArray &data, bool compress = true);
    // The cross-reference table and the trailer; every allocated object must
    // have been written.
    void finish(int catalog, int info);

private:
    // Notes where object id starts and writes its "id 0 obj" line.
    void beginObject(int id);
    void append(const QByteArray &bytes);
    void flush();

    QIODevice *m_device;
    QString m_fileName;
    QByteArray m_buffer;
    qint64 m_flushed = 0;
    std::vector<qint64> m_offsets; // by object number - 1; -1 = not written yet
    struct Deflater;
    std::unique_ptr<Deflater> m_deflater;
};
