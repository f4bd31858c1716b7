#include "qvCtrls.h"

#include <QApplication>
#include <algorithm>
#include <QButtonGroup>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "IniFile.h"
#include "qvUtils.h"

namespace {

// Draws width nested one-pixel frames, top and left in topLeft, bottom and
// right in bottomRight, and answers the rectangle inside them.
QRect frame3D(QPainter &painter, QRect r, const QColor &topLeft, const QColor &bottomRight, int width)
{
    for (int i = 0; i < width && r.width() > 0 && r.height() > 0; ++i) {
        painter.setPen(topLeft);
        painter.drawLine(r.left(), r.top(), r.right(), r.top());
        painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
        painter.setPen(bottomRight);
        painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
        painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        r.adjust(1, 1, -1, -1);
    }
    return r;
}

// The highlight and shadow colours of a raised bevel; a lowered one swaps them.
QPair<QColor, QColor> bevelColours(const QPalette &palette, int bevel)
{
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);
    return bevel == bvRaised ? qMakePair(light, dark) : qMakePair(dark, light);
}

} // namespace

// --- Panel ------------------------------------------------------------------

TqvCustomPanel::TqvCustomPanel(QWidget *parent) : QWidget(parent) {}

void TqvCustomPanel::SetAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void TqvCustomPanel::SetBevelInner(int bevel)
{
    m_bevelInner = bevel;
    update();
}

void TqvCustomPanel::SetBevelOuter(int bevel)
{
    m_bevelOuter = bevel;
    update();
}

void TqvCustomPanel::SetBevelWidth(int width)
{
    m_bevelWidth = qMax(1, width);
    update();
}

void TqvCustomPanel::SetBorderWidth(int width)
{
    m_borderWidth = qMax(0, width);
    update();
}

void TqvCustomPanel::SetCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

QColor TqvCustomPanel::Color() const
{
    return m_color.isValid() ? m_color : palette().color(QPalette::Button);
}

void TqvCustomPanel::SetColor(const QColor &color)
{
    m_color = color;
    update();
}

bool TqvCustomPanel::VisualStyleActive(const QWidget *widget)
{
    return widget->style()->name().compare(QLatin1String("windows"), Qt::CaseInsensitive) != 0;
}

void TqvCustomPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool styled = VisualStyleActive(this);
    const QColor colour = Color();
    QRect r = rect();
    if (!styled) {
        if (m_bevelOuter != bvNone) {
            const auto c = bevelColours(palette(), m_bevelOuter);
            r = frame3D(painter, r, c.first, c.second, m_bevelWidth);
        }
        r = frame3D(painter, r, colour, colour, m_borderWidth);
        if (m_bevelInner != bvNone) {
            const auto c = bevelColours(palette(), m_bevelInner);
            r = frame3D(painter, r, c.first, c.second, m_bevelWidth);
        }
    }
    painter.fillRect(r, colour);
    if (styled && (m_bevelOuter != bvNone || m_bevelInner != bvNone)) {
        painter.setPen(palette().color(QPalette::Inactive, QPalette::Mid));
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
    if (!m_caption.isEmpty()) {
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const int lineHeight = painter.fontMetrics().height();
        const QRect line(r.left(), r.top() + (r.height() - lineHeight) / 2, r.width(), lineHeight);
        const Qt::Alignment horizontal = m_alignment & Qt::AlignHorizontal_Mask;
        painter.drawText(line, int(horizontal) | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextExpandTabs,
                         m_caption);
    }
}

// --- Label ------------------------------------------------------------------

TqvLabelMenu::TqvLabelMenu(TqvLabel *label) : QMenu(label)
{
    QPointer<TqvLabel> target(label);
    addAction(QStringLiteral("Kopiraj"), this, [target] {
        if (!target) return;
        const QString selected = target->SelectedText();
        QGuiApplication::clipboard()->setText(selected.isEmpty() ? target->text() : selected);
    });
}

TqvLabel::TqvLabel(QWidget *parent) : QLabel(parent) { updateMargins(); }

TqvLabel::TqvLabel(const QString &text, QWidget *parent) : QLabel(text, parent) { updateMargins(); }

void TqvLabel::SetBorder(TLabelBorder border)
{
    m_border = border;
    updateMargins();
}

void TqvLabel::SetBorderWidth(int width)
{
    m_borderWidth = qMax(0, width);
    updateMargins();
}

void TqvLabel::SetBevelInner(int bevel)
{
    m_bevelInner = bevel;
    update();
}

void TqvLabel::SetBevelOuter(int bevel)
{
    m_bevelOuter = bevel;
    update();
}

void TqvLabel::SetCanSelectText(bool on)
{
    m_canSelectText = on;
    setTextInteractionFlags(on ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
    QPalette p = palette();
    p.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(p);
}

void TqvLabel::updateMargins()
{
    // The text keeps 2 pixels clear of each bordered side, and BorderWidth
    // clear of every side.
    const int w = m_borderWidth;
    setContentsMargins(w + (m_border & lbLeft ? 2 : 0), w + (m_border & lbTop ? 2 : 0),
                       w + (m_border & lbRight ? 2 : 0), w + (m_border & lbBottom ? 2 : 0));
    updateGeometry();
    update();
}

QSize TqvLabel::borderAllowance() const
{
    // Sizing to the text allows 4 pixels across for any left or right border
    // and 4 down for any top or bottom border; the margins hold 2 per side.
    const QMargins m = contentsMargins();
    const int across = (m_border & (lbLeft | lbRight)) ? 4 : 0;
    const int down = (m_border & (lbTop | lbBottom)) ? 4 : 0;
    return QSize(across - (m.left() + m.right() - 2 * m_borderWidth),
                 down - (m.top() + m.bottom() - 2 * m_borderWidth));
}

QSize TqvLabel::sizeHint() const { return QLabel::sizeHint() + borderAllowance(); }

QSize TqvLabel::minimumSizeHint() const { return QLabel::minimumSizeHint() + borderAllowance(); }

void TqvLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (!m_border) return;
    QPainter painter(this);
    const QRect r = rect();
    // Outer bevel on the edge, inner bevel one pixel inside it.
    for (int ring = 0; ring < 2; ++ring) {
        const int bevel = ring == 0 ? m_bevelOuter : m_bevelInner;
        if (bevel == bvNone) continue;
        const auto c = bevelColours(palette(), bevel);
        const QRect b = r.adjusted(ring, ring, -ring, -ring);
        painter.setPen(c.first);
        if (m_border & lbLeft) painter.drawLine(b.topLeft(), b.bottomLeft());
        if (m_border & lbTop) painter.drawLine(b.topLeft(), b.topRight());
        painter.setPen(c.second);
        if (m_border & lbRight) painter.drawLine(b.topRight(), b.bottomRight());
        if (m_border & lbBottom) painter.drawLine(b.bottomLeft(), b.bottomRight());
    }
}

void TqvLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && buddy()) buddy()->setFocus(Qt::MouseFocusReason);
    QLabel::mousePressEvent(event);
}

void TqvLabel::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_popupMenu) {
        m_popupMenu->exec(event->globalPos());
    } else {
        TqvLabelMenu menu(this);
        menu.exec(event->globalPos());
    }
    event->accept();
}

// --- Splitter ---------------------------------------------------------------

namespace {

constexpr int GripLength = 30;

class TqvSplitterHandle : public QSplitterHandle {
public:
    TqvSplitterHandle(Qt::Orientation orientation, TqvSplitter *parent)
        : QSplitterHandle(orientation, parent), m_splitter(parent)
    {
        setCursor(Qt::ArrowCursor);
    }

    int index() const { return m_splitter->indexOf(const_cast<TqvSplitterHandle *>(this)); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (!m_splitter->ShowGrip()) {
            QSplitterHandle::paintEvent(event);
            return;
        }
        QPainter painter(this);
        const QPalette &pal = palette();
        const QColor light = pal.color(QPalette::Light);
        const QColor dark = pal.color(QPalette::Dark);
        painter.fillRect(rect(), pal.color(QPalette::Button));
        // A double 3D frame, sunken while pressed.
        QRect r = rect();
        r = frame3D(painter, r, m_pressed ? dark : light, m_pressed ? light : dark, 1);
        frame3D(painter, r, m_pressed ? dark : light, m_pressed ? light : dark, 1);

        // Embossed dots every 4 pixels along the bar.
        const bool raised = m_splitter->GripType() == gtRaised;
        const QColor top = raised ? QColor(Qt::white) : pal.color(QPalette::Dark);
        const QColor under = raised ? pal.color(QPalette::Dark) : QColor(Qt::white);
        const bool across = orientation() == Qt::Horizontal; // a vertical bar
        const int length = across ? height() : width();
        const int middle = (across ? width() : height()) / 2 - 1;
        const QRect grip = m_splitter->GripRect(index());
        for (int p = 3; p < length - 3; p += 4) {
            const QPoint at = across ? QPoint(middle, p) : QPoint(p, middle);
            if (grip.contains(at)) continue;
            painter.setPen(top);
            painter.drawPoint(at);
            painter.setPen(under);
            painter.drawPoint(at + QPoint(1, 1));
        }
        // The grip: an arrow pointing the way the neighbour collapses (or
        // comes back).
        const bool closed = m_splitter->Closed(index());
        const QPoint c = grip.center();
        QPolygon arrow;
        const int d = closed ? 1 : -1;
        if (across)
            arrow << QPoint(c.x() + 2 * d, c.y() - 3) << QPoint(c.x() + 2 * d, c.y() + 3) << QPoint(c.x() - d, c.y());
        else
            arrow << QPoint(c.x() - 3, c.y() + 2 * d) << QPoint(c.x() + 3, c.y() + 2 * d) << QPoint(c.x(), c.y() - d);
        painter.setPen(pal.color(QPalette::WindowText));
        painter.setBrush(pal.color(QPalette::WindowText));
        painter.drawPolygon(arrow);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (onGrip(event)) {
            m_pressed = true;
            update();
            return;
        }
        QSplitterHandle::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_pressed) return;
        QSplitterHandle::mouseMoveEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_pressed) {
            m_pressed = false;
            update();
            if (onGrip(event)) m_splitter->SetClosed(index(), !m_splitter->Closed(index()));
            return;
        }
        QSplitterHandle::mouseReleaseEvent(event);
    }

private:
    bool onGrip(QMouseEvent *event) const
    {
        return event->button() == Qt::LeftButton && m_splitter->ShowGrip()
            && m_splitter->GripRect(index()).contains(event->position().toPoint());
    }

    TqvSplitter *m_splitter;
    bool m_pressed = false;
};

} // namespace

TqvSplitter::TqvSplitter(Qt::Orientation orientation, QWidget *parent) : QSplitter(orientation, parent)
{
    setHandleWidth(8);
}

void TqvSplitter::SetShowGrip(bool on)
{
    m_showGrip = on;
    for (int i = 0; i < count(); ++i) handle(i)->update();
}

void TqvSplitter::SetGripType(int type)
{
    m_gripType = type;
    for (int i = 0; i < count(); ++i) handle(i)->update();
}

QSplitterHandle *TqvSplitter::createHandle() { return new TqvSplitterHandle(orientation(), this); }

QRect TqvSplitter::GripRect(int index) const
{
    const QSplitterHandle *h = handle(index);
    if (!h) return QRect();
    if (orientation() == Qt::Horizontal)
        return QRect(0, (h->height() - GripLength) / 2, h->width(), GripLength);
    return QRect((h->width() - GripLength) / 2, 0, GripLength, h->height());
}

int TqvSplitter::neighbour(int handleIndex) const
{
    // A hidden widget takes no room, so the one before it touches the handle;
    // a disabled one that touches it is left alone.
    for (int i = handleIndex - 1; i >= 0; --i) {
        const QWidget *w = widget(i);
        if (w->isHidden()) continue;
        return w->isEnabled() ? i : -1;
    }
    return -1;
}

bool TqvSplitter::Closed(int handleIndex) const
{
    return handleIndex >= 0 && handleIndex < m_savedSizes.size() && !m_savedSizes.at(handleIndex).isEmpty();
}

void TqvSplitter::SetClosed(int handleIndex, bool closed)
{
    if (handleIndex <= 0 || handleIndex >= count() || closed == Closed(handleIndex)) return;
    if (m_savedSizes.size() < count()) m_savedSizes.resize(count());
    if (closed) {
        const int target = neighbour(handleIndex);
        if (target < 0) return;
        QList<int> s = sizes();
        m_savedSizes[handleIndex] = s;
        // The space goes to the widget after the handle.
        s[handleIndex] += s[target];
        s[target] = 0;
        setCollapsible(target, true);
        setSizes(s);
    } else {
        const QList<int> saved = m_savedSizes.at(handleIndex);
        m_savedSizes[handleIndex].clear();
        if (saved.size() == count()) setSizes(saved);
    }
    if (QSplitterHandle *h = handle(handleIndex)) h->update();
}

// --- Settings controls ------------------------------------------------------

IqvEditor::~IqvEditor() = default;

const QString SettingsEditorSection = QStringLiteral("MainSettings");

void SetTabPosition(QWidget *control, int position)
{
    if (position < 0) {
        control->setFocusPolicy(Qt::ClickFocus);
        return;
    }
    control->setFocusPolicy(Qt::StrongFocus);
    QWidget *parent = control->parentWidget();
    if (!parent) return;
    // The parent's focus chain cut into one block per child of the parent (the
    // child and its descendants, in chain order), so that a control moves
    // together with the widgets inside it.
    QList<QWidget *> owners;
    QList<QList<QWidget *>> blocks;
    QList<QWidget *> own;
    for (QWidget *w = parent->nextInFocusChain(); w && w != parent; w = w->nextInFocusChain()) {
        QWidget *child = w;
        while (child && child->parentWidget() != parent) child = child->parentWidget();
        if (!child) continue;
        if (child == control) {
            own << w;
            continue;
        }
        const qsizetype at = owners.indexOf(child);
        if (at >= 0) {
            blocks[at] << w;
        } else {
            owners << child;
            blocks << QList<QWidget *>{w};
        }
    }
    // The position counts the siblings that can take the focus by Tab.
    qsizetype insertAt = blocks.size();
    int tabStops = 0;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const bool tabStop = std::any_of(blocks[i].cbegin(), blocks[i].cend(),
                                         [](QWidget *w) { return (w->focusPolicy() & Qt::TabFocus) != 0; });
        if (!tabStop) continue;
        if (tabStops++ == position) {
            insertAt = i;
            break;
        }
    }
    blocks.insert(insertAt, own);
    // Qt orders only widgets that can take the focus at all.
    QList<QWidget *> order;
    for (const QList<QWidget *> &block : std::as_const(blocks))
        for (QWidget *w : block)
            if (w->focusPolicy() != Qt::NoFocus) order << w;
    if (order.isEmpty()) return;
    // Qt's tab order is a ring, and setTabOrder leaves it alone when the ring
    // is already right; what comes first is fixed by placing the first widget
    // straight after the parent, which for that needs a focus policy for a
    // moment.
    if (!parent->focusProxy()) {
        const Qt::FocusPolicy saved = parent->focusPolicy();
        if (saved == Qt::NoFocus) parent->setFocusPolicy(Qt::TabFocus);
        QWidget::setTabOrder(parent, order.first());
        parent->setFocusPolicy(saved);
    }
    for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

TqvCheckBox::TqvCheckBox(QWidget *parent) : QCheckBox(parent)
{
    setAutoFillBackground(true);
    showFocusColour(false);
}

TqvCheckBox::TqvCheckBox(const QString &text, QWidget *parent) : TqvCheckBox(parent) { setText(text); }

void TqvCheckBox::SaveValue(IniFile &ini) { ini.writeBool(SettingsEditorSection, objectName(), isChecked()); }

void TqvCheckBox::LoadValue(const IniFile &ini)
{
    setChecked(ini.readBool(SettingsEditorSection, objectName(), isChecked()));
}

void TqvCheckBox::SetTabPosition(int position) { ::SetTabPosition(this, position); }

void TqvCheckBox::showFocusColour(bool focused)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(focused ? QPalette::ToolTipBase : QPalette::Base));
    setPalette(p);
}

void TqvCheckBox::focusInEvent(QFocusEvent *event)
{
    showFocusColour(true);
    QCheckBox::focusInEvent(event);
}

void TqvCheckBox::focusOutEvent(QFocusEvent *event)
{
    showFocusColour(false);
    QCheckBox::focusOutEvent(event);
}

void TqvCheckBox::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        FocusNextControl(this, m_nextControl);
        return;
    }
    QCheckBox::keyPressEvent(event);
}

TqvRadioGroup::TqvRadioGroup(QWidget *parent)
    : QGroupBox(parent), m_group(new QButtonGroup(this)), m_layout(new QVBoxLayout(this))
{
    m_group->setExclusive(true);
}

void TqvRadioGroup::SetItems(const QStringList &items)
{
    const int index = ItemIndex();
    for (QAbstractButton *b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    m_items = items;
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items.at(i), this);
        button->setFocusPolicy(m_tabStop ? Qt::StrongFocus : Qt::ClickFocus);
        m_group->addButton(button, i);
        m_layout->addWidget(button);
    }
    SetItemIndex(index);
}

int TqvRadioGroup::ItemIndex() const { return m_group->checkedId(); }

void TqvRadioGroup::SetItemIndex(int index)
{
    if (index >= 0 && index < m_items.size()) {
        m_group->button(index)->setChecked(true);
    } else if (QAbstractButton *checked = m_group->checkedButton()) {
        // An exclusive group cannot uncheck its last button.
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
}

QList<QAbstractButton *> TqvRadioGroup::Buttons() const
{
    QList<QAbstractButton *> list;
    for (int i = 0; i < m_items.size(); ++i) list << m_group->button(i);
    return list;
}

void TqvRadioGroup::SaveValue(IniFile &ini) { ini.writeInteger(SettingsEditorSection, objectName(), ItemIndex()); }

void TqvRadioGroup::LoadValue(const IniFile &ini)
{
    const int index = ini.readInteger(SettingsEditorSection, objectName(), ItemIndex());
    // A stored index that names no item leaves the current choice.
    if (index >= -1 && index < m_items.size()) SetItemIndex(index);
}

void TqvRadioGroup::SetTabPosition(int position)
{
    m_tabStop = position >= 0;
    for (QAbstractButton *b : m_group->buttons()) b->setFocusPolicy(m_tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    ::SetTabPosition(this, position);
    setFocusPolicy(Qt::NoFocus); // the group itself is passed; its buttons take the focus
}
