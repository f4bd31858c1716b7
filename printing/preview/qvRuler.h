#pragma once
// A ruler with numbered ticks over a range of units, optional margins before
// and after the range, a hair line that marks a position (the preview moves it
// with the mouse over the page) and an optional hint with the unit value under
// the mouse. The scale comes from RulerScale, computed from the current size
// and font whenever it is asked for, so LongUnit and UnitToPix are right even
// before the first paint.
//
// The hair line is part of the painted picture: moving it repaints the strips
// of the old and the new line only.

#include <QBrush>
#include <QPen>
#include <QWidget>
#include <functional>

#include "preview/RulerScale.h"
#include "qvCtrls.h"

enum TqvRulerType { rtHoriz, rtVert };
// raLeftUp: the scale along the top or left edge; raRightDown: along the
// bottom or right edge.
enum TqvRulerAlignment { raLeftUp, raRightDown };
// Stored only; the drawing is in whatever unit the range is given in.
enum TGMeasureUnit { muMM, muInch, muPonits };

class TqvRuler;
using TOnDrawBackground = std::function<void(TqvRuler *sender, QPainter *canvas)>;

class TqvRuler : public QWidget {
    Q_OBJECT
public:
    explicit TqvRuler(QWidget *parent = nullptr);
    ~TqvRuler() override;

    // TPanelBevel values; a fourth value (space) draws as raised.
    int BevelInner() const { return FBevelInner; }
    void SetBevelInner(int value);
    int BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(int value);
    QPen Pen() const { return FPen; }
    void SetPen(const QPen &value);
    QBrush Brush() const { return FBrush; }
    void SetBrush(const QBrush &value);
    TqvRulerAlignment RulerAlignment() const { return FAlignment; }
    void SetRulerAlignment(TqvRulerAlignment value);
    int RulerStart() const { return FRulerStart; }
    // A start equal to the end is ignored; any other value repaints.
    void SetRulerStart(int value);
    int RulerEnd() const { return FRulerEnd; }
    // An end equal to the start is ignored; any other value repaints.
    void SetRulerEnd(int value);
    int RulerStartMargin() const { return FStartMargin; }
    void SetRulerStartMargin(int value);
    int RulerEndMargin() const { return FEndMargin; }
    void SetRulerEndMargin(int value);
    TGMeasureUnit MeasureUnit() const { return FMeasureUnit; }
    void SetMeasureUnit(TGMeasureUnit value) { FMeasureUnit = value; }
    TqvRulerType RulerType() const { return FRulerType; }
    void SetRulerType(TqvRulerType value);
    bool ShowPositionHint() const { return FShowPositionHint; }
    void SetShowPositionHint(bool value) { FShowPositionHint = value; }
    bool DrawPositionHair() const { return FDrawPositionHair; }
    void SetDrawPositionHair(bool value);
    QColor HairColor() const { return FHairColor; }
    void SetHairColor(const QColor &value);
    // Moves the hair line; ignored unless the line is drawn, the ruler is
    // visible and the position is new.
    int HairPosition() const { return FHairPosition; }
    void SetHairPosition(int value);

    // The scale at the current size and font; a default scale (step 1, no
    // pixels) while the ruler is not usable.
    RulerScale Scale() const;
    bool Usable() const;
    int LongUnit() const { return Scale().longUnit; }
    float PixPerUnit() const { return Scale().pixPerUnit; }
    int UnitToPix(double n) const { return Scale().unitToPix(n); }
    double PixToUnit(int n) const { return Scale().pixToUnit(n); }
    // The client point (pix, pix) on the screen: X for a horizontal ruler,
    // Y for a vertical one.
    int PixToScreen(int pix) const;
    // The hint text for a pixel: the unit value with two decimals, the
    // integer part left out when it is 0 (".50").
    QString HintText(int pix) const;

    std::function<void(TqvRuler *)> OnMouseLeave;
    TOnDrawBackground OnDrawBackGround;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    virtual void MouseLeave();

private:
    void DrawHorizontalScale(QPainter &painter, const RulerScale &scale);
    void DrawVerticalScale(QPainter &painter, const RulerScale &scale);
    void DrawBevel(QPainter &painter, QRect &r, int bevel);
    QRect HairRect(int position) const;

    QPen FPen;
    QBrush FBrush;
    int FBevelInner = bvLowered;
    int FBevelOuter = bvNone;
    int FRulerStart = 0;
    int FRulerEnd = 100;
    int FStartMargin = 0;
    int FEndMargin = 0;
    TqvRulerAlignment FAlignment = raRightDown;
    TGMeasureUnit FMeasureUnit = muMM;
    TqvRulerType FRulerType = rtHoriz;
    bool FShowPositionHint = false;
    bool FDrawPositionHair = false;
    int FHairPosition = -100;
    QColor FHairColor = Qt::red;
};
