#pragma once
// Replays a recorded page (PageMetafile) onto any QPainter: a page being
// prepared, a printer, a PDF page, an image. Every position is scaled by the
// converters, rounded half to even and shifted by the offsets; sizes are
// scaled without the offset. Pens wider than one pixel and fonts scale with
// the page, a text hook may rewrite each text before it is drawn, and records
// this replay cannot draw are handled by the not-implemented policy.
//
// Calling order: construct on the target painter, set the properties,
// LoadMetaFile, Execute. The replay leaves the target's own state (pen,
// brush, font, transform, clip) as it found it.

#include <QObject>
#include <QPainter>
#include <QString>
#include <functional>

#include "core/PageMetafile.h"
#include "core/ReplayScale.h"

enum TNotImplementedAction { niaException, niaMessage, niaNone };

// The text hook: Sender, and the text to draw, which the hook may change.
using TOnParseText = std::function<void(QObject *sender, QString &text)>;

class TEMFParser : public QObject {
    Q_OBJECT
public:
    explicit TEMFParser(QPainter *canvas, QObject *parent = nullptr);
    ~TEMFParser() override;

    double ConverterX() const { return FX; }
    double ConverterY() const { return FY; }
    void SetConverterX(double value) { FX = value; }
    void SetConverterY(double value) { FY = value; }
    int OffsetX() const { return FOffsetX; }
    int OffsetY() const { return FOffsetY; }
    void SetOffsetX(int value) { FOffsetX = value; }
    void SetOffsetY(int value) { FOffsetY = value; }
    TNotImplementedAction NotImplementedAction() const { return FNotImpAction; }
    void SetNotImplementedAction(TNotImplementedAction value) { FNotImpAction = value; }

    TOnParseText OnParseText;

    // Takes the page to replay; fails with EPageData when its sizes, counts or
    // coordinates are not plausible.
    void LoadMetaFile(const PageMetafile &metafile);
    // Replays the loaded page. Fails with "Metafile not loaded" when there is
    // none; with niaException a record that cannot be drawn ends the replay
    // with "Not implemented: " and its name, leaving what was drawn.
    void Execute();

    // Positions: scaled, rounded half to even, then offset.
    double ScaleX(double x) const;
    double ScaleY(double y) const;
    // Sizes: scaled and rounded, without the offset.
    double ScaleSizeX(double v) const;
    double ScaleSizeY(double v) const;

private:
    struct Dispatch;
    void ReportNotImplemented(const QString &name);
    void ApplyTransform();
    ReplayScale Scale() const;
    QPointF ScalePoint(const QPointF &p) const { return QPointF(ScaleX(p.x()), ScaleY(p.y())); }
    QRectF ScaleRect(const QRectF &r) const;
    QPainterPath ScalePath(const QPainterPath &path) const;
    void DrawText(const TextRecord &record);

    QPainter *FCanvas;
    PageMetafile FMetafile;
    double FX = 1.0;
    double FY = 1.0;
    int FOffsetX = 0;
    int FOffsetY = 0;
    TNotImplementedAction FNotImpAction = niaException;
    // During Execute: the target's own transform, and the one recorded.
    QTransform FBaseTransform;
    QTransform FRecordedTransform;
};

// Replays a prepared page stretched over target (a preview's page, an image):
// the page's pixels scaled to the target's size and shifted to its corner.
void stretchMetafile(QPainter *canvas, const PageMetafile &metafile, const QRect &target);
