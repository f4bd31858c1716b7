/*
 * Reads and writes single INI keys through a short-lived IniFile opened for each call. It also
 * turns window geometry into and out of the placement text. SaveFormPlacement and
 * LoadFormPlacement only route that text to and from the settings file; every check against the
 * screen lives in ApplyFormPlacement.
 */
#include "qvIniUtils.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <optional>

#include "IniFile.h"
#include "qvFileUtils.h"

namespace {
const QString PlacementSection = QStringLiteral("FormPlacement");
}

QString GetIniFileName()
{
    const QString exe = QCoreApplication::applicationFilePath();
    // The folder keeps its trailing "/", so "/opt/app/qv.bin" gives "/opt/app/qv.ini".
    const QString folder = exe.left(exe.lastIndexOf(QLatin1Char('/')) + 1);
    return folder + FileNameWithoutExt(exe) + QStringLiteral(".ini");
}

QString IniReadString(const QString &fileName, const QString &section, const QString &key,
                      const QString &defaultValue)
{
    return IniFile(fileName).readString(section, key, defaultValue);
}

bool IniWriteString(const QString &fileName, const QString &section, const QString &key, const QString &value)
{
    try {
        // Only EIniFileException turns into false; any other exception passes on to the caller.
        IniFile(fileName).writeString(section, key, value);
        return true;
    } catch (const EIniFileException &) {
        return false;
    }
}

QString FormPlacementToString(QWidget *form)
{
    const bool maximized = form->isMaximized();
    // geometry() is the client area, without the frame. A window at (10, 20) sized 800×600 gives
    // "10|20|810|620|0".
    const QRect r = maximized ? form->normalGeometry() : form->geometry();
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(r.x())
        .arg(r.y())
        .arg(r.x() + r.width())
        .arg(r.y() + r.height())
        .arg(maximized ? 1 : 0);
}

void ApplyFormPlacement(QWidget *form, const QString &text)
{
    if (!form || text.isEmpty()) return;
    // A copy is changed so the caller's text stays as it was.
    const QStringList parts = QString(text).replace(QLatin1Char(';'), QLatin1Char('|')).split(QLatin1Char('|'));
    auto number = [&parts](int i) -> std::optional<int> {
        if (i >= parts.size()) return std::nullopt;
        bool ok = false;
        const int n = parts.at(i).trimmed().toInt(&ok);
        return ok ? std::optional<int>(n) : std::nullopt;
    };

    // A placement saved on a screen that is gone is checked against the
    // window's own screen, so the window cannot end up where nobody sees it.
    const QScreen *screen = nullptr;
    // screenAt answers null when no screen holds the stored corner; the window's own screen is
    // then used.
    if (const auto left = number(0), top = number(1); left && top)
        screen = QGuiApplication::screenAt(QPoint(*left, *top));
    if (!screen) screen = form->screen();
    if (!screen) return;
    const QRect area = screen->geometry();

    QRect g = form->geometry();
    auto apply = [&] { form->setGeometry(g); };
    const auto left = number(0);
    if (!left) return;
    // The comparison is strict: on a screen at 0 that is 1920 wide, a left of 0 is ignored and a
    // left of 100 is applied.
    if (*left > area.left() && *left < area.left() + area.width()) g.moveLeft(*left);
    const auto top = number(1);
    if (!top) return apply();
    if (*top > area.top() && *top < area.top() + area.height()) g.moveTop(*top);
    const auto right = number(2);
    if (!right) return apply();
    // Width is measured from the left edge as possibly moved above, so right 910 with left 100
    // gives 810. qint64 keeps huge stored numbers from overflowing.
    const qint64 width = qint64(*right) - g.left();
    if (width > 0 && width < area.width()) g.setWidth(int(width));
    const auto bottom = number(3);
    if (!bottom) return apply();
    const qint64 height = qint64(*bottom) - g.top();
    if (height > 0 && height < area.height()) g.setHeight(int(height));
    // The geometry is set before maximizing, so restoring the window returns it to this place.
    apply();
    const auto maximized = number(4);
    if (maximized && *maximized == 1) form->setWindowState(form->windowState() | Qt::WindowMaximized);
}

void SaveFormPlacement(QWidget *form, IniFile &ini)
{
    ini.writeString(PlacementSection, form->objectName(), FormPlacementToString(form));
}

void LoadFormPlacement(QWidget *form, const IniFile &ini)
{
    ApplyFormPlacement(form, ini.readString(PlacementSection, form->objectName(), QString()));
}
