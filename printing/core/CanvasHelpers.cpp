#include "core/CanvasHelpers.h"

#include <QFontMetrics>

#include "core/PageMetafile.h"

namespace canvas {

namespace {
QFontMetrics metricsOf(QPainter *painter) { return QFontMetrics(painter->font(), painter->device()); }
} // namespace

void textOut(QPainter *painter, int x, int y, const QString &text)
{
    const QFontMetrics metrics = metricsOf(painter);
    if (painter->brush().style() != Qt::NoBrush)
        painter->fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()), painter->brush().color());
    drawPlainText(painter, QPointF(x, y + metrics.ascent()), text);
}

void textRect(QPainter *painter, const QRect &clip, int x, int y, const QString &text)
{
    painter->save();
    painter->setClipRect(clip, Qt::IntersectClip);
    textOut(painter, x, y, text);
    painter->restore();
}

int textWidth(QPainter *painter, const QString &text) { return metricsOf(painter).horizontalAdvance(text); }

int textHeight(QPainter *painter, const QString &) { return metricsOf(painter).height(); }

void rectangle(QPainter *painter, int x1, int y1, int x2, int y2)
{
    if (x2 <= x1 || y2 <= y1) return;
    // A one-pixel outline of QRect(x, y, w, h) covers x to x + w.
    painter->drawRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
}

void ellipse(QPainter *painter, int x1, int y1, int x2, int y2)
{
    if (x2 <= x1 || y2 <= y1) return;
    painter->drawEllipse(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
}

void fillRect(QPainter *painter, int x1, int y1, int x2, int y2)
{
    if (x2 <= x1 || y2 <= y1) return;
    painter->fillRect(QRect(x1, y1, x2 - x1, y2 - y1), painter->brush());
}

void stretchDraw(QPainter *painter, const QRect &rect, const QImage &image)
{
    painter->drawImage(rect, image);
}

} // namespace canvas
