/*
 * Reads the version data of the program's own file, frees the objects held by lists, and moves
 * keyboard focus through a form. FocusNextControl collects its parent's tab order from the focus
 * chain and uses showNextPage when it runs off the end of that order.
 */
#include "qvUtils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTabWidget>
#include <QWidget>

#include "AtomicFile.h"
#include "Persistent.h"

void TFileVersionInfo::GetInfoFor(const QString &fileName)
{
    *this = TFileVersionInfo();
    const QFileInfo info(fileName);
    const QString own = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    // canonicalFilePath is empty for a missing file, and comparing canonical paths also matches a
    // symbolic link to the program.
    if (own.isEmpty() || info.canonicalFilePath() != own) return;

    FMajor = VDX_VERSION_MAJOR;
    FMinor = VDX_VERSION_MINOR;
    FRelease = VDX_VERSION_RELEASE;
    FBuild = VDX_VERSION_BUILD;
    FFileDescription = QStringLiteral("Vandrel Database Explorer");
    FProductName = QStringLiteral("Vandrel Database Explorer");
    FInternalName = QStringLiteral("VandrelDbExplorer");
    FOriginalFilename = info.fileName();
    FProductVersion = FileVersion();
    QDateTime created = info.birthTime();
    if (!created.isValid()) created = info.lastModified(); // file systems without a birth time
    if (!created.isValid())
        throw EFileError(QStringLiteral("Cannot read the attributes of \"%1\"").arg(fileName));
    FDateCreated = created.toLocalTime();
}

QString TFileVersionInfo::FileVersion() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(FMajor).arg(FMinor).arg(FRelease).arg(FBuild);
}

QString GetVersionString(const QString &fileName, int count)
{
    TFileVersionInfo info;
    info.GetInfoFor(fileName);
    // The array follows the order of the version string, so count takes the numbers from the left.
    const quint16 numbers[] = {info.Major(), info.Minor(), info.Release(), info.Build()};
    QStringList parts;
    // A count of 0 or less runs no iteration, and the empty list joins to an empty text.
    for (int i = 0; i < qMin(count, 4); ++i) parts << QString::number(numbers[i]);
    return parts.join(QLatin1Char('.'));
}

void FreeStringsObjects(TStringList *strings)
{
    if (!strings) return;
    for (int i = strings->Count() - 1; i >= 0; --i) delete strings->Objects(i);
}

namespace {

// Shows the next page of the innermost enclosing tab widget that has more
// than one page: the first page with a visible tab after the current one (the
// first page when the current one is the last). True when a page was shown.
bool showNextPage(QWidget *control)
{
    for (QWidget *p = control->parentWidget(); p; p = p->parentWidget()) {
        auto *tabs = qobject_cast<QTabWidget *>(p);
        if (!tabs || tabs->count() <= 1) continue;
        // Example: with 3 pages, current page 2 starts at 0 and current page 0 starts at 1.
        const int from = tabs->currentIndex() >= tabs->count() - 1 ? 0 : tabs->currentIndex() + 1;
        // Pages before the start are not tried, so this is false when every later tab is hidden.
        for (int i = from; i < tabs->count(); ++i) {
            if (tabs->isTabVisible(i)) {
                tabs->setCurrentIndex(i);
                return true;
            }
        }
        // Only the innermost tab widget with more than one page is tried; outer ones are never
        // reached.
        return false;
    }
    return false;
}

bool canTakeTabFocus(QWidget *w)
{
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

} // namespace

void FocusNextControl(QWidget *control, QWidget *nextControl)
{
    if (nextControl) {
        nextControl->setFocus(Qt::TabFocusReason);
        return;
    }
    if (!control) return;
    QWidget *parent = control->parentWidget();
    if (!parent) return;

    // The parent's tab order: its descendants in focus-chain order.
    QList<QWidget *> order;
    // Walks the focus chain once around from the parent, keeping only the parent's descendants.
    for (QWidget *w = parent->nextInFocusChain(); w && w != parent; w = w->nextInFocusChain())
        if (parent->isAncestorOf(w)) order << w;
    const qsizetype at = order.indexOf(control);
    if (at < 0) return;

    qsizetype i = at;
    bool wrapped = false;
    for (;;) {
        ++i;
        if (i >= order.size()) {
            // The next page is tried only on the first pass over the end; if one is shown, the
            // focus stays where it is.
            if (!wrapped && showNextPage(control)) return;
            wrapped = true;
            i = 0;
        }
        QWidget *w = order.at(i);
        // Back at control means no candidate was found, so the focus is left unchanged.
        if (w == control) return;
        // Control's own children are skipped, so focus leaves a compound control as a whole.
        if (!control->isAncestorOf(w) && canTakeTabFocus(w)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}
