#pragma once
// The drag marker: a small coloured triangle floated over the tab strip while
// a tab is dragged, to show where it will land. It is a window of its own that
// never takes the focus or the activation, and clicks beside the triangle
// fall through to the window below.

#include <QColor>
#include <QWidget>

enum TDirection { tdUp, tdDown, tdLeft, tdRight };

class TqvMarker : public QWidget {
    Q_OBJECT
public:
    explicit TqvMarker(QWidget *owner = nullptr);

    TDirection Direction() const { return FDirection; }
    void SetDirection(TDirection direction);
    QColor Color() const { return FColor; }
    void SetColor(const QColor &color);

    // Shows the marker on top at its position, without activating it.
    void Popup();

    // The triangle for a marker of that size: the whole rectangle minus the
    // two corners that do not belong to it.
    static QRegion Shape(TDirection direction, const QSize &size);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildShape();

    TDirection FDirection = tdDown;
    QColor FColor = Qt::yellow;
};
