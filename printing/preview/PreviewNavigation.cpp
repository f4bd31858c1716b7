/*
 * Turns a page position into the enabled state of the four navigation buttons, a key with its
 * modifiers into a preview command, and page and paper numbers into the first two status texts.
 * None of these functions touches the window; they only compute values from their arguments.
 */
#include "preview/PreviewNavigation.h"

#include "qvMsgBox.h"

PageNavigation pageNavigation(int currentPage, int pageCount)
{
    PageNavigation n;
    // Page 1 of 5 disables First and Prior and enables Next and Last. Page 1 of 1 disables all
    // four buttons.
    n.first = n.prior = currentPage > 1;
    n.next = n.last = currentPage < pageCount;
    return n;
}

PreviewCommand previewKeyCommand(int key, Qt::KeyboardModifiers modifiers)
{
    // Control combinations are decided first, so Ctrl with any key not listed here, such as
    // Ctrl+Home, gives None rather than First.
    if (modifiers & Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_E: return PreviewCommand::ExportPdf;
        case Qt::Key_H: return PreviewCommand::WholePage;
        case Qt::Key_P: return PreviewCommand::Print;
        case Qt::Key_W: return PreviewCommand::PageWidth;
        default: return PreviewCommand::None;
        }
    }
    switch (key) {
    case Qt::Key_Escape: return PreviewCommand::Close;
    case Qt::Key_PageUp: return PreviewCommand::Prior;
    case Qt::Key_PageDown: return PreviewCommand::Next;
    case Qt::Key_End: return PreviewCommand::Last;
    case Qt::Key_Home: return PreviewCommand::First;
    case Qt::Key_Left: return PreviewCommand::ScrollLeft;
    case Qt::Key_Right: return PreviewCommand::ScrollRight;
    case Qt::Key_Up: return PreviewCommand::ScrollUp;
    case Qt::Key_Down: return PreviewCommand::ScrollDown;
    // Only the numeric keypad's plus and minus zoom; the same keys on the main keyboard give None.
    case Qt::Key_Plus:
        return modifiers & Qt::KeypadModifier ? PreviewCommand::ZoomIn : PreviewCommand::None;
    case Qt::Key_Minus:
        return modifiers & Qt::KeypadModifier ? PreviewCommand::ZoomOut : PreviewCommand::None;
    default: return PreviewCommand::None;
    }
}

QString pageStatusText(int currentPage, int pageCount)
{
    return Translate(QStringLiteral("Page")) + QLatin1Char(' ') + QString::number(currentPage) + QLatin1Char(' ')
           + Translate(QStringLiteral("of")) + QLatin1Char(' ') + QString::number(pageCount);
}

QString paperStatusText(const QString &paperName, QPoint paperMetric)
{
    // Integer division truncates tenths of a millimetre to whole millimetres: a metric size of
    // (2159, 2794) gives "(215x279)".
    return paperName + QStringLiteral(" (") + QString::number(paperMetric.x() / 10) + QLatin1Char('x')
           + QString::number(paperMetric.y() / 10) + QLatin1Char(')');
}
