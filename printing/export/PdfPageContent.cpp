#include "export/PdfPageContent.h"

#include <cmath>

#include "export/PdfFont.h"
#include "export/PdfImages.h"
#include "export/PdfSyntax.h"
#include "export/PdfTextShaper.h"

namespace {

// A glyph drifting less than this (in device pixels) from where Qt puts it
// is left where the font's own advances take it.
constexpr double kGlyphDrift = 0.25;

[[noreturn]] void unsupported(const char *what)
{
    throw EPdfUnsupported(QStringLiteral("The PDF writer cannot draw %1").arg(QLatin1String(what)));
}

void appendColour(std::string &out, QRgb c)
{
    pdf::appendNumber(out, qRed(c) / 255.0);
    pdf::appendNumber(out, qGreen(c) / 255.0);
    pdf::appendNumber(out, qBlue(c) / 255.0);
}

int capOf(Qt::PenCapStyle cap)
{
    switch (cap) {
    case Qt::SquareCap: return 2;
    case Qt::RoundCap: return 1;
    default: return 0;
    }
}

int joinOf(Qt::PenJoinStyle join)
{
    switch (join) {
    case Qt::RoundJoin: return 1;
    case Qt::BevelJoin: return 2;
    default: return 0;
    }
}

} // namespace

PdfPageContent::PdfPageContent(PdfTextShaper &shaper, PdfImages &images, const ReplayScale &scale,
                               double pointsPerPixel, double pageHeightPoints)
    : m_shaper(shaper), m_images(images), m_scale(scale)
{
    m_out.reserve(1 << 16);
    pdf::appendNumber(m_out, pointsPerPixel);
    m_out.append("0 0 ");
    pdf::appendNumber(m_out, -pointsPerPixel);
    m_out.append("0 ");
    pdf::appendNumber(m_out, pageHeightPoints);
    m_out.append("cm\n");
}

// ---- state -------------------------------------------------------------------------

void PdfPageContent::setClip(const ClipRecord &record)
{
    // As QPainter does: a clip set while clipping is off replaces; NoClip
    // drops every clip.
    Qt::ClipOperation op = record.operation;
    if (!m_clipEnabled && op != Qt::NoClip) op = Qt::ReplaceClip;
    m_clipEnabled = true;
    ++m_clipVersion;
    if (op == Qt::NoClip) {
        m_clips.clear();
        return;
    }
    if (op == Qt::ReplaceClip) m_clips.clear();
    Clip clip;
    // A cell's clip is a rectangle: its corners scale as the path's points
    // would, without copying the path.
    const QPainterPath &p = record.path;
    if (m_transform.isIdentity() && p.elementCount() == 5) {
        const QPainterPath::Element a = p.elementAt(0), b = p.elementAt(1), c = p.elementAt(2), d = p.elementAt(3),
                                    e = p.elementAt(4);
        clip.isRect = a.isMoveTo() && b.isLineTo() && c.isLineTo() && d.isLineTo() && e.isLineTo()
            && a.y == b.y && b.x == c.x && c.y == d.y && d.x == a.x && e.x == a.x && e.y == a.y;
        if (clip.isRect) clip.rect = QRectF(m_scale.point(QPointF(a.x, a.y)), m_scale.point(QPointF(c.x, c.y)));
    }
    if (!clip.isRect) {
        clip.path = m_scale.path(p);
        if (!m_transform.isIdentity()) clip.path = m_transform.map(clip.path);
    }
    m_clips.push_back(std::move(clip));
}

void PdfPageContent::setClipping(bool enabled)
{
    // Clipping cannot be switched on without a clip to switch on.
    if (enabled && m_clips.empty()) return;
    if (enabled == m_clipEnabled) return;
    m_clipEnabled = enabled;
    ++m_clipVersion;
}

void PdfPageContent::syncClip()
{
    const bool clipped = m_clipEnabled && !m_clips.empty();
    const int version = clipped ? m_clipVersion : -1;
    if (version == (m_blockOpen ? m_blockClipVersion : -1)) return;
    if (m_blockOpen) {
        m_out.append("Q\n");
        m_current = m_outer;
        m_blockOpen = false;
    }
    if (!clipped) return;
    m_out.append("q\n");
    m_outer = m_current;
    m_blockOpen = true;
    m_blockClipVersion = version;
    for (const Clip &clip : m_clips) {
        if (clip.isRect) {
            appendPoint(clip.rect.topLeft());
            pdf::appendNumber(m_out, clip.rect.width());
            pdf::appendNumber(m_out, clip.rect.height());
            m_out.append("re W n\n");
            continue;
        }
        appendPath(clip.path);
        m_out.append(clip.path.fillRule() == Qt::WindingFill ? "W n\n" : "W* n\n");
    }
}

void PdfPageContent::setFill(QRgb colour)
{
    if (m_current.fill == colour) return;
    m_current.fill = colour;
    appendColour(m_out, colour);
    m_out.append("rg\n");
}

void PdfPageContent::setStroke(const QPen &pen)
{
    const QRgb colour = pen.color().rgba();
    if (m_current.stroke != colour) {
        m_current.stroke = colour;
        appendColour(m_out, colour);
        m_out.append("RG\n");
    }
    // Width 0 is a cosmetic pen: PDF's thinnest line, as QPdfWriter writes it.
    const double width = pen.widthF();
    if (m_current.width != width) {
        m_current.width = width;
        pdf::appendNumber(m_out, width);
        m_out.append("w\n");
    }
    const int cap = capOf(pen.capStyle()), join = joinOf(pen.joinStyle());
    if (m_current.cap != cap) {
        m_current.cap = cap;
        pdf::appendInt(m_out, cap);
        m_out.append("J\n");
    }
    if (m_current.join != join) {
        m_current.join = join;
        pdf::appendInt(m_out, join);
        m_out.append("j\n");
    }
    if (join == 0 && m_current.miterLimit != pen.miterLimit()) {
        m_current.miterLimit = pen.miterLimit();
        pdf::appendNumber(m_out, qMax(1.0, pen.miterLimit()));
        m_out.append("M\n");
    }
}

bool PdfPageContent::fills()
{
    switch (m_brush.style()) {
    case Qt::NoBrush:
        return false;
    case Qt::SolidPattern:
        break;
    default:
        unsupported("a pattern brush");
    }
    if (m_brush.color().alpha() == 0) return false;
    if (m_brush.color().alpha() != 255 || m_opacity != 1) unsupported("a translucent fill");
    return true;
}

bool PdfPageContent::strokes()
{
    if (m_pen.style() == Qt::NoPen) return false;
    if (m_pen.style() != Qt::SolidLine) unsupported("a dashed line");
    if (m_pen.brush().style() != Qt::SolidPattern) unsupported("a pattern pen");
    if (m_pen.color().alpha() == 0) return false;
    if (m_pen.color().alpha() != 255 || m_opacity != 1) unsupported("a translucent line");
    return true;
}

void PdfPageContent::beginTransformed(bool stroking)
{
    if (m_transform.isIdentity()) return;
    // A cosmetic pen keeps its width whatever the transform; under "cm" the
    // width would turn and grow with it.
    if (stroking && (m_pen.isCosmetic() || m_pen.widthF() == 0)) unsupported("a cosmetic line under a transform");
    m_out.append("q ");
    for (double v : {m_transform.m11(), m_transform.m12(), m_transform.m21(), m_transform.m22(), m_transform.dx(),
                     m_transform.dy()})
        pdf::appendNumber(m_out, v);
    m_out.append("cm\n");
}

void PdfPageContent::endTransformed()
{
    if (!m_transform.isIdentity()) m_out.append("Q\n");
}

void PdfPageContent::paint(bool fill, bool stroke, Qt::FillRule rule)
{
    const bool winding = rule == Qt::WindingFill;
    if (fill && stroke) m_out.append(winding ? "B\n" : "B*\n");
    else if (fill) m_out.append(winding ? "f\n" : "f*\n");
    else m_out.append("S\n");
}

void PdfPageContent::appendPoint(const QPointF &p)
{
    pdf::appendNumber(m_out, p.x());
    pdf::appendNumber(m_out, p.y());
}

void PdfPageContent::appendPath(const QPainterPath &path)
{
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            appendPoint(e);
            m_out.append("m\n");
            break;
        case QPainterPath::LineToElement:
            appendPoint(e);
            m_out.append("l\n");
            break;
        case QPainterPath::CurveToElement:
            if (i + 2 >= path.elementCount()) return;
            appendPoint(e);
            appendPoint(path.elementAt(i + 1));
            appendPoint(path.elementAt(i + 2));
            m_out.append("c\n");
            i += 2;
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
}

// ---- drawing -----------------------------------------------------------------------

void PdfPageContent::drawRects(const QList<QRectF> &recorded)
{
    const bool fill = fills(), stroke = strokes();
    if (!fill && !stroke) return;
    syncClip();
    if (fill) setFill(m_brush.color().rgba());
    if (stroke) setStroke(m_pen);
    beginTransformed(stroke);
    for (const QRectF &r : recorded) {
        const QRectF rect = m_scale.rect(r);
        appendPoint(rect.topLeft());
        pdf::appendNumber(m_out, rect.width());
        pdf::appendNumber(m_out, rect.height());
        m_out.append("re\n");
    }
    paint(fill, stroke, Qt::WindingFill);
    endTransformed();
}

void PdfPageContent::drawLines(const QList<QLineF> &lines)
{
    if (!strokes() || lines.isEmpty()) return;
    syncClip();
    setStroke(m_pen);
    beginTransformed(true);
    for (const QLineF &l : lines) {
        appendPoint(m_scale.point(l.p1()));
        m_out.append("m ");
        appendPoint(m_scale.point(l.p2()));
        m_out.append("l\n");
    }
    m_out.append("S\n");
    endTransformed();
}

void PdfPageContent::drawPath(const QPainterPath &scaled, bool fillIt, bool closeIt)
{
    const bool fill = fillIt && fills(), stroke = strokes();
    if ((!fill && !stroke) || scaled.isEmpty()) return;
    syncClip();
    if (fill) setFill(m_brush.color().rgba());
    if (stroke) setStroke(m_pen);
    beginTransformed(stroke);
    appendPath(scaled);
    if (closeIt) m_out.append("h\n");
    paint(fill, stroke, scaled.fillRule());
    endTransformed();
}

void PdfPageContent::useFont(PdfFont *font)
{
    if (m_fontSet.contains(font)) return;
    m_fontSet.insert(font);
    m_fonts.append(font);
}

void PdfPageContent::drawText(const TextRecord &record)
{
    if (record.text.isEmpty()) return;
    // QPainter draws no text without a pen.
    if (m_pen.style() == Qt::NoPen) return;
    if (m_pen.brush().style() != Qt::SolidPattern) unsupported("text in a pattern");
    if (m_pen.color().alpha() != 255 || m_opacity != 1) unsupported("translucent text");
    const QFont font = m_scale.textFont(record);
    if (font.stretch() != 0 && font.stretch() != 100) unsupported("stretched text");
    const QPointF at = m_scale.point(record.position);
    const QString &text = record.text;

    const std::optional<double> spacing = replaySpacing(record, text, m_scale.fx, [&] {
        const ShapedText &shaped = m_shaper.shape(font, text, record.rightToLeft);
        if (!shaped.ok) unsupported("a font it cannot embed");
        return shaped.advance;
    });
    syncClip();
    setFill(m_pen.color().rgba());
    beginTransformed(false);
    if (!spacing) {
        drawTextPiece(at, font, text, record.rightToLeft);
    } else {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype units = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            drawTextPiece(QPointF(at.x() + *spacing * double(i), at.y()), font, text.mid(i, units), false);
            i += units - 1;
        }
    }
    endTransformed();
}

void PdfPageContent::drawTextPiece(const QPointF &at, const QFont &font, const QString &text, bool rightToLeft)
{
    const ShapedText &shaped = m_shaper.shape(font, text, rightToLeft);
    if (!shaped.ok) unsupported("a font it cannot embed");
    const double size = font.pixelSize();
    for (const ShapedRun &run : shaped.runs) {
        if (run.glyphs.empty()) continue;
        if (run.boxEm > 0) {
            drawMissingGlyphs(at, run);
            continue;
        }
        useFont(run.font);
        // A face's glyph 0 maps to no character: a reader takes the
        // characters from the span around the glyphs.
        const bool standIn = !run.text.isEmpty();
        if (standIn) beginActualText(run.text);
        m_out.append("BT ");
        m_out.append(run.font->resourceName().constData(), size_t(run.font->resourceName().size()));
        m_out.push_back(' ');
        pdf::appendNumber(m_out, size);
        m_out.append("Tf ");
        bool flat = true;
        for (const QPointF &p : run.positions)
            if (p.y() != 0) {
                flat = false;
                break;
            }
        if (!flat) {
            // Marks placed above or below: each glyph where the shaping put it.
            for (size_t i = 0; i < run.glyphs.size(); ++i) {
                m_out.append("1 0 0 -1 ");
                appendPoint(at + run.positions[i]);
                m_out.append("Tm <");
                pdf::appendHex4(m_out, run.glyphs[i]);
                m_out.append("> Tj ");
            }
            m_out.append(standIn ? "ET EMC\n" : "ET\n");
            continue;
        }
        m_out.append("1 0 0 -1 ");
        appendPoint(QPointF(at.x() + run.positions.front().x(), at.y()));
        m_out.append("Tm [<");
        // Where the reader puts the next glyph, from the font's widths,
        // against where the shaping put it; an adjustment only where they
        // part by more than a trace.
        double x = run.positions.front().x();
        for (size_t i = 0; i < run.glyphs.size(); ++i) {
            pdf::appendHex4(m_out, run.glyphs[i]);
            if (i + 1 == run.glyphs.size()) break;
            x += run.font->width(run.glyphs[i]) * size / 1000.0;
            const double target = run.positions[i + 1].x();
            if (std::fabs(x - target) > kGlyphDrift) {
                m_out.push_back('>');
                pdf::appendNumber(m_out, (x - target) * 1000.0 / size);
                m_out.push_back('<');
                x = target;
            }
        }
        m_out.append(standIn ? ">] TJ ET EMC\n" : ">] TJ ET\n");
    }
}

void PdfPageContent::beginActualText(const QString &text)
{
    m_out.append("/Span << /ActualText ");
    const QByteArray encoded = pdf::textString(text);
    m_out.append(encoded.constData(), size_t(encoded.size()));
    m_out.append(" >> BDC ");
}

void PdfPageContent::drawMissingGlyphs(const QPointF &at, const ShapedRun &run)
{
    // The hollow box the screen draws for a character no installed font
    // has: a frame a fifteenth of the em thick, two fifteenths inside the em
    // square that stands on the baseline, in the text's colour.
    const double em = run.boxEm, t = em / 15;
    const auto appendRect = [this](const QPointF &topLeft, double side) {
        appendPoint(topLeft);
        pdf::appendNumber(m_out, side);
        pdf::appendNumber(m_out, side);
        m_out.append("re ");
    };
    for (const QPointF &p : run.positions) {
        const QPointF cell(at.x() + p.x(), at.y() + p.y() - em);
        appendRect(cell + QPointF(2 * t, 2 * t), em - 4 * t);
        appendRect(cell + QPointF(3 * t, 3 * t), em - 6 * t);
    }
    m_out.append("f*\n");
    if (!run.font || run.text.isEmpty()) return;
    // The characters stay text: invisible glyphs over the boxes, read back
    // as the characters they stand for.
    useFont(run.font);
    m_out.append("q ");
    beginActualText(run.text);
    m_out.append("BT 3 Tr ");
    m_out.append(run.font->resourceName().constData(), size_t(run.font->resourceName().size()));
    m_out.push_back(' ');
    pdf::appendNumber(m_out, em);
    m_out.append("Tf ");
    for (const QPointF &p : run.positions) {
        m_out.append("1 0 0 -1 ");
        appendPoint(at + p);
        m_out.append("Tm <0000> Tj ");
    }
    m_out.append("ET EMC Q\n");
}

void PdfPageContent::drawImage(const ImageRecord &record)
{
    if (record.image.isNull()) return;
    if (m_opacity != 1) unsupported("a translucent picture");
    const QRectF target = m_scale.rect(record.target);
    if (target.isEmpty()) return;
    const int id = m_images.objectFor(record.image, record.source);
    if (!m_imageIds.contains(id)) m_imageIds.append(id);
    syncClip();
    beginTransformed(false);
    m_out.append("q ");
    pdf::appendNumber(m_out, target.width());
    m_out.append("0 0 ");
    pdf::appendNumber(m_out, -target.height());
    appendPoint(QPointF(target.left(), target.bottom()));
    m_out.append("cm /Im");
    pdf::appendInt(m_out, id);
    m_out.append("Do Q\n");
    endTransformed();
}

// ---- records -----------------------------------------------------------------------

struct PdfPageContent::Dispatch {
    PdfPageContent &c;

    void operator()(const PenRecord &r) { c.m_pen = c.m_scale.pen(r.pen); }
    void operator()(const BrushRecord &r) { c.m_brush = r.brush; }
    // The origin and the background only matter to pattern brushes and
    // dashes, which are not drawn here; opaque text backgrounds are fills
    // of their own.
    void operator()(const BrushOriginRecord &) {}
    void operator()(const BackgroundRecord &) {}
    void operator()(const OpacityRecord &r) { c.m_opacity = r.opacity; }
    void operator()(const RenderHintsRecord &) {}
    void operator()(const TransformRecord &r) { c.m_transform = c.m_scale.transform(r.transform); }
    void operator()(const ClipRecord &r) { c.setClip(r); }
    void operator()(const ClipEnabledRecord &r) { c.setClipping(r.enabled); }
    void operator()(const LinesRecord &r) { c.drawLines(r.lines); }
    void operator()(const RectsRecord &r) { c.drawRects(r.rects); }
    void operator()(const EllipseRecord &r)
    {
        QPainterPath path;
        path.addEllipse(c.m_scale.rect(r.rect));
        c.drawPath(path, true, false);
    }
    void operator()(const PolygonRecord &r)
    {
        QPolygonF points;
        points.reserve(r.points.size());
        for (const QPointF &pt : r.points) points << c.m_scale.point(pt);
        QPainterPath path;
        path.addPolygon(points);
        const bool polyline = r.mode == QPaintEngine::PolylineMode;
        path.setFillRule(r.mode == QPaintEngine::OddEvenMode ? Qt::OddEvenFill : Qt::WindingFill);
        c.drawPath(path, !polyline, !polyline);
    }
    void operator()(const PointsRecord &) { unsupported("points"); }
    void operator()(const PathRecord &r) { c.drawPath(c.m_scale.path(r.path), true, false); }
    void operator()(const TextRecord &r) { c.drawText(r); }
    void operator()(const ImageRecord &r) { c.drawImage(r); }
    void operator()(const UnknownRecord &) { unsupported("a record of an unknown kind"); }
};

void PdfPageContent::write(const PageMetafile &page)
{
    page.validate();
    Dispatch dispatch{*this};
    for (const PageRecord &record : page.records()) std::visit(dispatch, record);
    if (m_blockOpen) m_out.append("Q\n");
    m_blockOpen = false;
}
