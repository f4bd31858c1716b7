#include "core/CanvasHelpers.h"

#include <QFontMetrics>
#include <QCoreApplication>
#include <QHash>
#include <QThread>
#include <cmath>
#include <memory>
#include <optional>

#include "core/PageMetafile.h"
#include "core/TextSteps.h"

namespace canvas {

namespace {

// The measures of the font last used, with the widths of the texts measured
// in it lately: a grid prints the same values (states, codes, dates) in many
// rows, and each cell's measuring would shape its text again. Simple text is
// measured from the font's learnt steps (TextSteps) instead of shaping it.
class FontMeasures {
public:
    const FontMeasures &of(QPainter *painter)
    {
        const QPaintDevice *device = painter->device();
        const int dpiX = device->logicalDpiX(), dpiY = device->logicalDpiY();
        if (m_metrics && m_dpiX == dpiX && m_dpiY == dpiY && m_font == painter->font()) return *this;
        m_font = painter->font();
        m_dpiX = dpiX;
        m_dpiY = dpiY;
        m_metrics.emplace(m_font, device);
        m_height = m_metrics->height();
        m_ascent = m_metrics->ascent();
        m_widths.clear();
        m_steps = std::make_unique<TextSteps>(m_font, painter->device());
        m_checked = 0;
        return *this;
    }
    int height() const { return m_height; }
    int ascent() const { return m_ascent; }
    int width(const QString &text) const
    {
        if (const auto it = m_widths.constFind(text); it != m_widths.constEnd()) return *it;
        if (m_widths.size() >= kMaxWidths) m_widths.clear();
        int w = 0;
        double advance = 0;
        if (m_steps && m_steps->measure(text, nullptr, nullptr, advance)) {
            // Rounded as Qt rounds its 1/64 pixel widths: half up.
            w = int((std::llround(advance * 64) + 32) >> 6);
            // The first widths of each font are checked against Qt's own
            // measure; a font that measures otherwise is measured by Qt.
            if (m_checked < kChecks) {
                ++m_checked;
                const int exact = m_metrics->horizontalAdvance(text);
                if (exact != w) {
                    m_steps.reset();
                    w = exact;
                }
            }
        } else {
            w = m_metrics->horizontalAdvance(text);
        }
        m_widths.insert(text, w);
        return w;
    }

private:
    static constexpr qsizetype kMaxWidths = 4096;
    static constexpr int kChecks = 64;
    QFont m_font;
    int m_dpiX = 0, m_dpiY = 0;
    std::optional<QFontMetrics> m_metrics;
    int m_height = 0, m_ascent = 0;
    mutable QHash<QString, int> m_widths;
    mutable std::unique_ptr<TextSteps> m_steps;
    mutable int m_checked = 0;
};

std::optional<FontMeasures> &measuresSlot()
{
    static std::optional<FontMeasures> slot;
    return slot;
}

// The cache lives on the application's thread and goes with the
// application, before fonts are torn down; other threads measure afresh.
const FontMeasures &measuresOf(QPainter *painter, std::optional<FontMeasures> &local)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return local.emplace().of(painter);
    std::optional<FontMeasures> &slot = measuresSlot();
    if (!slot) {
        slot.emplace();
        qAddPostRoutine([] { measuresSlot().reset(); });
    }
    return slot->of(painter);
}

} // namespace

void textOut(QPainter *painter, int x, int y, const QString &text)
{
    std::optional<FontMeasures> local;
    const FontMeasures &metrics = measuresOf(painter, local);
    if (painter->brush().style() != Qt::NoBrush)
        painter->fillRect(QRect(x, y, metrics.width(text), metrics.height()), painter->brush().color());
    drawPlainText(painter, QPointF(x, y + metrics.ascent()), text);
}

void textRect(QPainter *painter, const QRect &clip, int x, int y, const QString &text)
{
    painter->save();
    painter->setClipRect(clip, Qt::IntersectClip);
    textOut(painter, x, y, text);
    painter->restore();
}

int textWidth(QPainter *painter, const QString &text)
{
    std::optional<FontMeasures> local;
    return measuresOf(painter, local).width(text);
}

int textHeight(QPainter *painter, const QString &)
{
    std::optional<FontMeasures> local;
    return measuresOf(painter, local).height();
}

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
