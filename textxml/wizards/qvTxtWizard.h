#pragma once
// The preview and column ruler of the text import wizard: the file's lines
// in a fixed-pitch font below a header band that shows, by state, the word
// "Preview", the break ruler of a fixed-width file, or the column names.
// Clicks on a fixed-width preview set and clear breaks; clicks on the
// columns choose the active column. Only the lines in view are decoded and
// painted. The scroll bars belong to the form: CalcScrollBars sets them up
// and the form copies their positions into OffsetX and OffsetY.
//
// The arithmetic lives in TTxtPreview (Preview()); the calls here that
// change what shows repaint.

#include <QWidget>
#include <functional>

#include "wizards/TxtPreview.h"

class QScrollBar;

class TTxtWizard : public QWidget {
    Q_OBJECT
public:
    explicit TTxtWizard(QWidget *parent = nullptr);

    TTxtPreview &Preview() { return m_preview; }
    const TTxtPreview &Preview() const { return m_preview; }

    void LoadFromFile(const QString &fileName);
    TxtWizard::TTxtMemoState State() const { return m_preview.State; }
    void SetState(TxtWizard::TTxtMemoState value);
    int HeaderHeight() const { return m_headerHeight; }
    void SetHeaderHeight(int value);
    int OffsetX() const { return m_offsetX; }
    void SetOffsetX(int value);
    int OffsetY() const { return m_offsetY; }
    void SetOffsetY(int value);
    int CharWidth() const { return m_charWidth; }
    int CharHeight() const { return m_charHeight; }
    int ActiveColumn() const { return m_preview.ActiveColumn(); }
    // Fires OnActiveColumnChange when it changes.
    void SetActiveColumn(int value);

    void CalcMaxWidth();
    void CalcDelimiterColumns();
    void CalcFixedColumns();
    void CalcScrollBars(QScrollBar *AHorzBar, QScrollBar *AVertBar);

    std::function<void(TTxtWizard *sender)> OnActiveColumnChange;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void measure();
    int x(int p) const { return (p - m_offsetX) * m_charWidth; }
    TTxtPreview m_preview;
    int m_headerHeight = 30;
    int m_offsetX = 0;
    int m_offsetY = 0;
    int m_charWidth = 8;
    int m_charHeight = 16;
};

// The fixed-pitch font of the preview.
QFont TxtPreviewFont();
