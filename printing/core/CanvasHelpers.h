#pragma once
// Drawing helpers with the meanings the print code is written for, on any
// QPainter (a page canvas of TqvPrinter, a printer, an image):
//  - a text is placed by the top-left corner of its cell, not its baseline,
//    and while the brush is not Qt::NoBrush the cell is first filled with
//    the brush colour (an opaque text background);
//  - a rectangle or ellipse given by two corners leaves out the second
//    corner's column and row: (0, 0, 10, 10) covers pixels 0 to 9.
// Sizes are integer device pixels of the painter's device.

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

namespace canvas {

void textOut(QPainter *painter, int x, int y, const QString &text);
// textOut, clipped to clip.
void textRect(QPainter *painter, const QRect &clip, int x, int y, const QString &text);
int textWidth(QPainter *painter, const QString &text);
// The height of the font's cell: ascent plus descent, whatever the text.
int textHeight(QPainter *painter, const QString &text);

// Outlined with the pen and filled with the brush.
void rectangle(QPainter *painter, int x1, int y1, int x2, int y2);
void ellipse(QPainter *painter, int x1, int y1, int x2, int y2);
// Filled with the brush, no outline.
void fillRect(QPainter *painter, int x1, int y1, int x2, int y2);
// The whole image stretched over rect.
void stretchDraw(QPainter *painter, const QRect &rect, const QImage &image);

} // namespace canvas
