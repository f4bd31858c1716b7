#pragma once
// The content stream of one PDF page, written straight from a prepared page's
// records: the same records, scaled and rounded the same way (ReplayScale),
// that the replay draws through QPainter, so the page lands on the same
// device pixels. Coordinates are device pixels of the PDF resolution; the
// stream begins with the matrix from those to points.
//
// The graphics state is kept small: a colour or line width is set only when
// it changes, and a clip opens "q ... W n" only when the clip in force
// changes. Whatever the writer cannot draw exactly as QPainter onto
// QPdfWriter would (pattern brushes, dashes, translucency, points, unknown
// records, faces it cannot embed) fails with EPdfUnsupported, naming it.

#include <QByteArray>
#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QSet>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "core/PageMetafile.h"
#include "core/ReplayScale.h"

VDX_EXCEPTION_CLASS(EPdfUnsupported, Exception)

class PdfFont;
class PdfImages;
class PdfTextShaper;
struct ShapedRun;

class PdfPageContent {
public:
    PdfPageContent(PdfTextShaper &shaper, PdfImages &images, const ReplayScale &scale, double pointsPerPixel,
                   double pageHeightPoints);

    // Writes the page's records; callable once.
    void write(const PageMetafile &page);

    const std::string &content() const { return m_out; }
    // The resources the content names.
    const QList<PdfFont *> &fonts() const { return m_fonts; }
    const QList<int> &images() const { return m_imageIds; }

    struct Dispatch;

private:
    struct GState {
        QRgb fill = 0xff000000;
        QRgb stroke = 0xff000000;
        double width = 1;
        int cap = 0;
        int join = 0;
        double miterLimit = 10;
    };

    void setClip(const ClipRecord &record);
    void setClipping(bool enabled);
    // Opens the clip in force around what is drawn next.
    void syncClip();
    void setFill(QRgb colour);
    void setStroke(const QPen &pen);
    // Whether what is drawn next fills and strokes; fails for what cannot be
    // drawn exactly.
    bool fills();
    bool strokes();
    // Wraps what is drawn next in the target's transform, if any.
    void beginTransformed(bool stroking);
    void endTransformed();
    void paint(bool fill, bool stroke, Qt::FillRule rule);
    void appendPath(const QPainterPath &path);
    void appendPoint(const QPointF &p);

    void drawRects(const QList<QRectF> &rects);
    void drawLines(const QList<QLineF> &lines);
    void drawPath(const QPainterPath &path, bool fillIt, bool closeIt);
    void drawText(const TextRecord &record);
    void drawTextPiece(const QPointF &at, const QFont &font, const QString &text, bool rightToLeft);
    void drawMissingGlyphs(const QPointF &at, const ShapedRun &run);
    // Opens a marked span whose glyphs read back as text; EMC closes it.
    void beginActualText(const QString &text);
    void drawImage(const ImageRecord &record);
    void useFont(PdfFont *font);

    PdfTextShaper &m_shaper;
    PdfImages &m_images;
    ReplayScale m_scale;
    std::string m_out;
    QList<PdfFont *> m_fonts;
    QSet<PdfFont *> m_fontSet;
    QList<int> m_imageIds;

    // The state the records set.
    QPen m_pen;
    QBrush m_brush;
    qreal m_opacity = 1;
    QTransform m_transform; // the target's, from the recorded one
    // A clip in device coordinates: a rectangle, or any other path.
    struct Clip {
        bool isRect = false;
        QRectF rect;
        QPainterPath path;
    };
    std::vector<Clip> m_clips; // intersected
    bool m_clipEnabled = false;
    int m_clipVersion = 0;

    // The state the content has set.
    GState m_current;
    GState m_outer;
    bool m_blockOpen = false;
    int m_blockClipVersion = 0;
};
