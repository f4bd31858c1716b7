#pragma once
// The pictures of a PDF file as image objects, each written once: a picture
// drawn on many pages (a logo in every header) is one object.

#include <QHash>
#include <QImage>
#include <QRectF>

class PdfFile;

class PdfImages {
public:
    explicit PdfImages(PdfFile &file) : m_file(file) {}
    // The object of the source part of image, written on first use.
    int objectFor(const QImage &image, const QRectF &source);

private:
    PdfFile &m_file;
    QHash<QString, int> m_objects;
};
