#pragma once
// Own controls: a panel with its own painting (used by the print preview), and
// a label with borders and text selection, a splitter with a collapse grip,
// and a check box and a radio group that load and save their value in a
// settings file.

#include <QCheckBox>
#include <QColor>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QStringList>

class IniFile;
class QButtonGroup;
class QVBoxLayout;

enum TPanelBevel { bvNone, bvLowered, bvRaised };

// --- Panel ------------------------------------------------------------------

// Paints itself: under the classic "Windows" style an outer bevel, a border of
// the panel's colour and an inner bevel as 3D frames, then the colour; under
// any other style the colour, with a one-pixel line round it when the panel
// has a bevel. The caption is drawn one line high, centred vertically.
class TqvCustomPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(Qt::Alignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(int BevelInner READ BevelInner WRITE SetBevelInner)
    Q_PROPERTY(int BevelOuter READ BevelOuter WRITE SetBevelOuter)
    Q_PROPERTY(int BevelWidth READ BevelWidth WRITE SetBevelWidth)
    Q_PROPERTY(int BorderWidth READ BorderWidth WRITE SetBorderWidth)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
public:
    explicit TqvCustomPanel(QWidget *parent = nullptr);

    Qt::Alignment Alignment() const { return m_alignment; }
    void SetAlignment(Qt::Alignment alignment);
    int BevelInner() const { return m_bevelInner; }
    void SetBevelInner(int bevel);
    int BevelOuter() const { return m_bevelOuter; }
    void SetBevelOuter(int bevel);
    int BevelWidth() const { return m_bevelWidth; }
    void SetBevelWidth(int width);
    int BorderWidth() const { return m_borderWidth; }
    void SetBorderWidth(int width);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    // The button-face colour until set.
    QColor Color() const;
    void SetColor(const QColor &color);

    // Whether the widget's style draws themed frames (anything but the
    // classic "Windows" style).
    static bool VisualStyleActive(const QWidget *widget);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Alignment m_alignment = Qt::AlignHCenter;
    int m_bevelInner = bvNone;
    int m_bevelOuter = bvRaised;
    int m_bevelWidth = 1;
    int m_borderWidth = 0;
    QString m_caption;
    QColor m_color;
};

class TqvPanel : public TqvCustomPanel {
    Q_OBJECT
public:
    using TqvCustomPanel::TqvCustomPanel;
};

// --- Label ------------------------------------------------------------------

enum TLabelBorderSide { lbLeft = 0x1, lbTop = 0x2, lbRight = 0x4, lbBottom = 0x8 };
Q_DECLARE_FLAGS(TLabelBorder, TLabelBorderSide)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLabelBorder)

class TqvLabel;

// The label's popup menu: "Kopiraj" copies the selected text, or the whole
// caption when nothing is selected.
class TqvLabelMenu : public QMenu {
    Q_OBJECT
public:
    explicit TqvLabelMenu(TqvLabel *label);
};

// A label with bevelled borders on chosen sides and, optionally, text that can
// be selected with the mouse. Clicking it focuses its buddy.
class TqvLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(int Border READ BorderValue WRITE SetBorderValue)
    Q_PROPERTY(int BorderWidth READ BorderWidth WRITE SetBorderWidth)
    Q_PROPERTY(int BevelInner READ BevelInner WRITE SetBevelInner)
    Q_PROPERTY(int BevelOuter READ BevelOuter WRITE SetBevelOuter)
    Q_PROPERTY(bool CanSelectText READ CanSelectText WRITE SetCanSelectText)
    Q_PROPERTY(QString SelectedText READ SelectedText)
public:
    explicit TqvLabel(QWidget *parent = nullptr);
    explicit TqvLabel(const QString &text, QWidget *parent = nullptr);

    TLabelBorder Border() const { return m_border; }
    void SetBorder(TLabelBorder border);
    int BorderValue() const { return int(m_border); }
    void SetBorderValue(int border) { SetBorder(TLabelBorder(border)); }
    int BorderWidth() const { return m_borderWidth; }
    void SetBorderWidth(int width);
    int BevelInner() const { return m_bevelInner; }
    void SetBevelInner(int bevel);
    int BevelOuter() const { return m_bevelOuter; }
    void SetBevelOuter(int bevel);
    bool CanSelectText() const { return m_canSelectText; }
    void SetCanSelectText(bool on);
    QString SelectedText() const { return selectedText(); }

    // A menu of its own instead of the label menu (not owned).
    void SetPopupMenu(QMenu *menu) { m_popupMenu = menu; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void updateMargins();
    QSize borderAllowance() const;

    TLabelBorder m_border;
    int m_borderWidth = 0;
    int m_bevelInner = bvRaised;
    int m_bevelOuter = bvLowered;
    bool m_canSelectText = false;
    QPointer<QMenu> m_popupMenu;
};

// --- Splitter ---------------------------------------------------------------

enum TGripType { gtRaised, gtSunken };

// A splitter whose handles can show a grip: a click released on the grip
// collapses the widget before the handle to nothing and remembers its size; a
// second click gives it back. Elsewhere the handle drags as usual.
class TqvSplitter : public QSplitter {
    Q_OBJECT
    Q_PROPERTY(bool ShowGrip READ ShowGrip WRITE SetShowGrip)
    Q_PROPERTY(int GripType READ GripType WRITE SetGripType)
public:
    explicit TqvSplitter(Qt::Orientation orientation, QWidget *parent = nullptr);
    explicit TqvSplitter(QWidget *parent = nullptr) : TqvSplitter(Qt::Horizontal, parent) {}

    bool ShowGrip() const { return m_showGrip; }
    void SetShowGrip(bool on);
    int GripType() const { return m_gripType; }
    void SetGripType(int type);

    // Whether the widget beside the first handle is collapsed; setting it
    // collapses or restores that widget.
    bool Closed() const { return Closed(1); }
    void SetClosed(bool closed) { SetClosed(1, closed); }
    bool Closed(int handle) const;
    void SetClosed(int handle, bool closed);

    // The grip's area in handle coordinates: the middle 30 pixels.
    QRect GripRect(int handle) const;

protected:
    QSplitterHandle *createHandle() override;

private:
    // The widget the handle collapses: the visible widget before it, when
    // enabled.
    int neighbour(int handle) const;

    bool m_showGrip = true;
    int m_gripType = gtRaised;
    QList<QList<int>> m_savedSizes; // per handle, the sizes before collapsing
};

// --- Settings controls ------------------------------------------------------

// A control that keeps its value in section "MainSettings" of a settings file
// under its object name.
class IqvEditor {
public:
    virtual ~IqvEditor();
    virtual int EditorFlags() const { return 0; }
    virtual void SaveValue(IniFile &ini) = 0;
    // The current value is the default when the file has none (or a bad one).
    virtual void LoadValue(const IniFile &ini) = 0;
    virtual QWidget *Control() = 0;
    virtual QWidget *WinControl() = 0;
    // -1 takes the control out of the tab order; any other value makes it a
    // tab stop at that place among its siblings.
    virtual void SetTabPosition(int position) = 0;
};

extern const QString SettingsEditorSection; // "MainSettings"

// Places control at position among its parent's tab-stop children; -1 leaves
// it reachable only by mouse.
void SetTabPosition(QWidget *control, int position);

// A check box that shows the tooltip background while focused and moves the
// focus on with Enter.
class TqvCheckBox : public QCheckBox, public IqvEditor {
    Q_OBJECT
public:
    explicit TqvCheckBox(QWidget *parent = nullptr);
    explicit TqvCheckBox(const QString &text, QWidget *parent = nullptr);

    QWidget *NextControl() const { return m_nextControl; }
    void SetNextControl(QWidget *control) { m_nextControl = control; }

    void SaveValue(IniFile &ini) override;
    void LoadValue(const IniFile &ini) override;
    QWidget *Control() override { return this; }
    QWidget *WinControl() override { return this; }
    void SetTabPosition(int position) override;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showFocusColour(bool focused);
    QPointer<QWidget> m_nextControl;
};

// A group of radio buttons, one per item; ItemIndex -1 selects none.
class TqvRadioGroup : public QGroupBox, public IqvEditor {
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
public:
    explicit TqvRadioGroup(QWidget *parent = nullptr);

    QStringList Items() const { return m_items; }
    void SetItems(const QStringList &items);
    int ItemIndex() const;
    // An index outside the items selects none.
    void SetItemIndex(int index);
    QList<QAbstractButton *> Buttons() const;

    void SaveValue(IniFile &ini) override;
    void LoadValue(const IniFile &ini) override;
    QWidget *Control() override { return this; }
    QWidget *WinControl() override { return this; }
    void SetTabPosition(int position) override;

private:
    QStringList m_items;
    bool m_tabStop = true;
    QButtonGroup *m_group;
    QVBoxLayout *m_layout;
};
