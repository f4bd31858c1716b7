/*
 * Implements the file and folder helpers on top of QDir, QFileInfo and QStandardPaths. FindFiles
 * turns the mask into an anchored, case-insensitive regular expression once. It passes that, with
 * a set of canonical folder paths shared by the whole walk, into the recursive findFiles.
 * BrowseForFolder and AskSaveFileName go through the installed UiServices file dialogs;
 * AskSaveFileName first converts its filter with DialogFilter. One helper adds the trailing "/"
 * everywhere a folder is returned or joined.
 */
#include "qvFileUtils.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "UiServices.h"
#include "qvMsgBox.h"

namespace {

QString withTrailingDelimiter(const QString &folder)
{
    // An empty folder comes back as "/", since "" does not end with the delimiter.
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Mask characters other than * and ? stand for themselves; brackets are no
// character classes, unlike QDir's wildcards.
QRegularExpression maskExpression(const QString &mask)
{
    // "*.*" is special-cased because the general loop would give "^.*\..*$", which needs a dot,
    // and would drop names without one.
    if (mask == QLatin1String("*.*")) return QRegularExpression(QStringLiteral("^.*$"));
    QString pattern = QStringLiteral("^");
    for (const QChar c : mask) {
        if (c == QLatin1Char('*'))
            pattern += QLatin1String(".*");
        else if (c == QLatin1Char('?'))
            pattern += QLatin1Char('.');
        else
            pattern += QRegularExpression::escape(QString(c));
    }
    pattern += QLatin1Char('$');
    // DotMatchesEverything lets "*" and "?" cover any character in a name, a newline included.
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::DotMatchesEverythingOption);
}

void sortByName(QFileInfoList &entries)
{
    std::sort(entries.begin(), entries.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const int c = a.fileName().compare(b.fileName(), Qt::CaseInsensitive);
        // Names equal apart from letter case fall back to an exact comparison, so the order is
        // total and does not depend on how the directory lists them: "A.txt" comes before "a.txt",
        // and both come before "b.txt".
        return c != 0 ? c < 0 : a.fileName() < b.fileName();
    });
}

int findFiles(const QRegularExpression &mask, const QString &folder, bool recursive, QStringList &list,
              bool fullPath, QSet<QString> &visited)
{
    // The canonical path resolves links, so a folder reached again through a link loop is skipped.
    // A folder that does not exist has an empty canonical path, lists nothing and answers 0.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical)) return 0;
    visited.insert(canonical);

    const QDir dir(folder);
    const QString prefix = withTrailingDelimiter(folder);
    // Hidden files are included; NoSort is used because sortByName sets the order right after.
    QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
    sortByName(files);
    int count = 0;
    for (const QFileInfo &file : std::as_const(files)) {
        if (!mask.match(file.fileName()).hasMatch()) continue;
        // The prefix is built from the folder as passed, not from its canonical path, so full
        // paths keep the caller's spelling, links included.
        list << (fullPath ? prefix + file.fileName() : file.fileName());
        ++count;
    }
    if (recursive) {
        // Subfolders are walked only after all files of this folder are appended; hidden ones are
        // included, "." and ".." are not.
        QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
        sortByName(folders);
        for (const QFileInfo &sub : std::as_const(folders))
            count += findFiles(mask, prefix + sub.fileName(), recursive, list, fullPath, visited);
    }
    return count;
}

bool isInside(const QString &path, const QString &root)
{
    const QString p = QFileInfo(path).canonicalFilePath();
    const QString r = QFileInfo(root).canonicalFilePath();
    // A path or root that does not exist never counts as inside.
    if (p.isEmpty() || r.isEmpty()) return false;
    // The added delimiter keeps "/data2" from counting as inside "/data".
    return p == r || p.startsWith(withTrailingDelimiter(r));
}

} // namespace

bool DirExists(const QString &folder)
{
    // An empty name is answered false before the file system is asked.
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

int FindFiles(const QString &mask, const QString &folder, bool recursive, QStringList &list, bool fullPath)
{
    QSet<QString> visited;
    return findFiles(maskExpression(mask), folder, recursive, list, fullPath, visited);
}

QString GetExeFolder()
{
    return withTrailingDelimiter(QCoreApplication::applicationDirPath());
}

QString GetAppDataFolder(const QString &subFolder)
{
    QString folder = withTrailingDelimiter(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    if (!subFolder.isEmpty()) folder += withTrailingDelimiter(subFolder);
    return folder;
}

QString FileNameWithoutExt(const QString &fileName)
{
    // When there is no "/", lastIndexOf gives -1 and the whole name is kept. "/a/b.tar.gz" gives
    // "b.tar", and ".profile" gives the empty text because its only dot is at position 0.
    const QString name = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

void CenterWindow(QWidget *window)
{
    if (!window) return;
    const QScreen *screen = window->screen();
    if (!screen) return;
    const QRect area = screen->geometry();
    const QSize size = window->frameGeometry().size();
    // The frame size is centred on the whole screen geometry, title bar included; halves are
    // truncated integers.
    window->move(area.x() + area.width() / 2 - size.width() / 2, area.y() + area.height() / 2 - size.height() / 2);
}

bool BrowseForFolder(const QString &title, const QString &root, QString &folder, bool statusText)
{
    // Qt's folder dialog always shows the selected path, so statusText needs
    // nothing of its own.
    Q_UNUSED(statusText);
    const QString start = DirExists(folder) ? folder : root;
    const QString chosen =
        UiServices::fileDialogs().existingDirectory(QApplication::activeWindow(), title, start);
    if (chosen.isEmpty()) return false;
    // The dialog cannot be held inside root, so a folder outside it is
    // treated as no choice.
    if (!root.isEmpty() && !isInside(chosen, root)) return false;
    folder = chosen;
    return true;
}

int DeleteFileError(const QString &fileName)
{
    // errno is read right after the failing unlink, before any other call can change it.
    if (::unlink(QFile::encodeName(fileName).constData()) == 0) return 0;
    return errno;
}

QString GetSpecialFolder(QStandardPaths::StandardLocation id)
{
    return QStandardPaths::writableLocation(id);
}

QString DialogFilter(const QString &pipeFilter)
{
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken in pairs of caption and patterns; a trailing caption without patterns is
    // dropped, so "A|*.a|B" gives only "A (*.a)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString caption = parts[i].trimmed();
        const qsizetype open = caption.lastIndexOf(QLatin1Char('('));
        // "Text Files (*.txt)" becomes "Text Files"; open > 0 keeps a caption that starts with "("
        // whole.
        if (open > 0 && caption.endsWith(QLatin1Char(')'))) caption = caption.left(open).trimmed();
        QStringList patterns;
        for (const QString &p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns << (p.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : p.trimmed());
        filters << caption + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

QString AskSaveFileName(QWidget *parent, const QString &caption, const QString &pipeFilter,
                        const QString &defaultExtension)
{
    QString fileName =
        UiServices::fileDialogs().saveFileName(parent, caption, QString(), DialogFilter(pipeFilter));
    // The name is returned as it is when the dialog was cancelled, when there is no default
    // extension, or when the name already has a suffix.
    if (fileName.isEmpty() || defaultExtension.isEmpty() || !QFileInfo(fileName).suffix().isEmpty()) return fileName;
    fileName += QLatin1Char('.') + defaultExtension;
    // Only the extended name is asked about here, since the dialog already asked about the name as
    // typed.
    if (QFileInfo::exists(fileName)
        && !AskYesNo(QStringLiteral("%1 already exists.\nDo you want to replace it?")
                         .arg(QDir::toNativeSeparators(fileName))))
        return QString();
    return fileName;
}
