#pragma once
// The bar above the connection list that announces a new version: an
// information icon, the link "New version available. Click here to
// download.", a progress bar (hidden until a download reports) and a close
// button. Hidden until the check finds a published version that differs from
// the program's own.
//
// A click on the link asks for a zip file name and downloads the archive into
// it; while that runs the link reads "Downloading..." and further clicks do
// nothing. A finished download hides the bar and opens the file with the
// desktop; a failed one shows its error and puts the bar back as it was.

#include <QUrl>
#include <QWidget>

class QProgressBar;
class QToolButton;
class TCheckNewVersionThread;
class TDownloadThread;
class TLinkLabel;

class TNewVersionBar : public QWidget {
    Q_OBJECT
public:
    explicit TNewVersionBar(QWidget *parent = nullptr);

    static QString Caption() { return QStringLiteral("New version available. Click here to download."); }
    static QString DownloadingCaption() { return QStringLiteral("Downloading..."); }

    // Reads page and compares its version with own; an empty page checks
    // nothing. Archive is the address the link downloads.
    void StartCheck(const QUrl &page, const QUrl &archive, const QString &own);

    // The link's click.
    void lblNewVersionClick();

    TCheckNewVersionThread *Check() const { return FCheck; }
    TDownloadThread *Download() const { return FDownload; }

    TLinkLabel *lblNewVersion = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QToolButton *btnClose = nullptr;

private:
    void CheckVersionFinished();
    void DownloadProgress();
    void DownloadFinished();

    TCheckNewVersionThread *FCheck;
    TDownloadThread *FDownload;
    QUrl FArchive;
};
