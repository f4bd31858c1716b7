#pragma once
// Version information of a file, freeing the objects of lists, and moving the
// focus on through a form.

#include <QDateTime>
#include <QList>
#include <QString>

class QWidget;
class TStringList;

// The version of a file. Linux program files carry no version resource: the
// program's own file answers the version it was built with (the project
// version of the build), any other file answers nothing.
class TFileVersionInfo {
public:
    // Fills everything for a file with version information; leaves
    // everything empty or zero for any other file.
    void GetInfoFor(const QString &fileName);

    quint16 Major() const { return FMajor; }
    quint16 Minor() const { return FMinor; }
    quint16 Release() const { return FRelease; }
    quint16 Build() const { return FBuild; }
    QDateTime DateCreated() const { return FDateCreated; }
    // Major, minor, release and build joined with ".".
    QString FileVersion() const;

    const QString &CompanyName() const { return FCompanyName; }
    const QString &FileDescription() const { return FFileDescription; }
    const QString &InternalName() const { return FInternalName; }
    const QString &LegalCopyright() const { return FLegalCopyright; }
    const QString &OriginalFilename() const { return FOriginalFilename; }
    const QString &ProductName() const { return FProductName; }
    const QString &ProductVersion() const { return FProductVersion; }

private:
    QString FCompanyName;
    QString FFileDescription;
    QString FInternalName;
    QString FLegalCopyright;
    QString FOriginalFilename;
    QString FProductName;
    QString FProductVersion;
    quint16 FMajor = 0;
    quint16 FMinor = 0;
    quint16 FRelease = 0;
    quint16 FBuild = 0;
    QDateTime FDateCreated;
};

// The first count of the file's four version numbers joined with "."
// (count 2 of 3.0.1.17 gives 3.0); empty for count 0 or less, all four for
// more than 4.
QString GetVersionString(const QString &fileName, int count);

// Deletes every object of the list, last first; the list keeps its entries.
template <class T>
void FreeListObjects(const QList<T *> &list)
{
    for (qsizetype i = list.size() - 1; i >= 0; --i) delete list.at(i);
}

// Deletes the object attached to every line, last first.
void FreeStringsObjects(TStringList *strings);

// Moves the input focus on from control: to nextControl when given; else to
// the next control after it in its parent's tab order that is not inside
// control, is enabled, visible and a tab stop. Passing the end of the tab
// order first shows the next page of the innermost enclosing QTabWidget with
// more than one page (then the focus stays), else wraps to the start.
void FocusNextControl(QWidget *control, QWidget *nextControl = nullptr);
