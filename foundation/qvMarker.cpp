/*
 * Builds the marker as a frameless tool-tip window whose mask cuts its rectangle down to a
 * triangle. The mask is rebuilt whenever the direction or the size changes. Painting only fills
 * the rectangle with the colour, so the mask alone gives the shape.
 */
#include "qvMarker.h"

#include <QPainter>
#include <QPolygon>

TqvMarker::TqvMarker(QWidget *owner)
    // A tool-tip window is never activated by the window system, stays on top
    // and has no frame: what a marker over another window needs.
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                         | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // The mask is built at the current size here, and resizeEvent rebuilds it once the real size
    // is set.
    buildShape();
}

void TqvMarker::SetDirection(TDirection direction)
{
    if (direction == FDirection) return;
    FDirection = direction;
    buildShape();
}

void TqvMarker::SetColor(const QColor &color)
{
    if (color == FColor) return;
    FColor = color;
    update();
}

void TqvMarker::Popup()
{
    raise();
    show();
}

QRegion TqvMarker::Shape(TDirection direction, const QSize &size)
{
    const int w = size.width();
    const int h = size.height();
    const int w2 = w / 2;
    const int h2 = h / 2;
    QPolygon a;
    QPolygon b;
    switch (direction) {
    case tdUp:
        // The two upper corner triangles are cut away. For a 10×8 marker these are
        // (0,0),(5,0),(0,8) and (5,0),(10,0),(10,8), leaving a triangle with its point at (5,0)
        // and its base along the bottom.
        a << QPoint(0, 0) << QPoint(w2, 0) << QPoint(0, h);
        b << QPoint(w2, 0) << QPoint(w, 0) << QPoint(w, h);
        break;
    case tdDown:
        a << QPoint(0, 0) << QPoint(0, h) << QPoint(w2, h);
        b << QPoint(w2, h) << QPoint(w, 0) << QPoint(w, h);
        break;
    case tdLeft:
        a << QPoint(0, 0) << QPoint(0, h2) << QPoint(w, 0);
        b << QPoint(0, h2) << QPoint(0, h) << QPoint(w, h);
        break;
    case tdRight:
        a << QPoint(0, 0) << QPoint(w, 0) << QPoint(w, h2);
        b << QPoint(w, h2) << QPoint(0, h) << QPoint(w, h);
        break;
    }
    return QRegion(0, 0, w, h) - QRegion(a) - QRegion(b);
}

void TqvMarker::buildShape() { setMask(Shape(FDirection, size())); }

void TqvMarker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), FColor);
}

void TqvMarker::resizeEvent(QResizeEvent *event)
{
    // The base handler runs first, then the mask is rebuilt for the new size, so the shape never
    // keeps the old size.
    QWidget::resizeEvent(event);
    buildShape();
}
