#pragma once
// The new-version check and the download of the new version's archive.
//
// The check fetches the product page, cuts the published version out of it
// and compares it with the program's own; the download writes the archive
// into "<file>.part", checks that it is a zip archive and only then renames it
// to the user's file. Both run in the background through Qt's network access
// (no thread of ours) and report on the user-interface thread; both speak
// HTTPS only (THttpsGet).
//
// The product page address is a build setting (BuildSettings::ProductPage);
// when it is empty the program never checks. The archive lies on the same
// host.

#include <QBuffer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

class THttpsGet;

// The text between the first "Vandrel Database Explorer (" of page and the
// next ")"; nothing when either is missing.
std::optional<QString> PublishedVersion(const QString &page);
// Whether the page publishes a version that differs from own in any way
// (compared exactly: an older or differently written version counts too).
bool CheckVersionPage(const QString &page, const QString &own);
// The program file's four-part version, for example 0.1.0.1.
QString OwnVersion();

// The archive of the new version: "/sources/vandreldbexplorer.zip" on the
// product page's host; empty without a product page.
QUrl ArchiveUrl(const QUrl &productPage);

// Whether the file holds a zip archive: it starts with a local file header
// (or is an empty archive) and ends with an end-of-central-directory record.
// reason, when given, says why not.
bool IsZipArchive(const QString &fileName, QString *reason = nullptr);

// One check of the product page. Runs once per Start.
class TCheckNewVersionThread : public QObject {
    Q_OBJECT
public:
    // The page is read up to this size; a longer page is a failure.
    static constexpr qint64 MaxPageSize = 1024 * 1024;

    explicit TCheckNewVersionThread(QObject *parent = nullptr);

    // Fetches url and compares its version with own; finished() follows.
    void Start(const QUrl &url, const QString &own);

    QUrl Url() const { return FUrl; }
    // The page text (UTF-8), empty after a failure.
    QString UrlData() const { return FUrlData; }
    // The failure, empty after a page was read.
    QString Msg() const { return FMsg; }
    bool NewVersion() const { return FNewVersion; }

signals:
    void finished();

private:
    THttpsGet *FGet;
    QUrl FUrl;
    QString FUrlData;
    QString FMsg;
    QString FOwn;
    bool FNewVersion = false;
    QBuffer FBuffer;
};

// One download of the archive into a file.
class TDownloadThread : public QObject {
    Q_OBJECT
public:
    // Archives are read up to this size.
    static constexpr qint64 MaxArchiveSize = qint64(1) << 30;

    explicit TDownloadThread(QObject *parent = nullptr);
    // A download still running is stopped and its partial file removed.
    ~TDownloadThread() override;

    // Downloads url into FileName + ".part", then checks it and renames it to
    // FileName (replacing that file). A failure removes the partial file and
    // leaves FileName as it was. finished() follows in every case.
    void Start(const QUrl &url, const QString &fileName);
    bool Running() const;

    QUrl Url() const { return FUrl; }
    QString FileName() const { return FFileName; }
    // Bytes received and the announced size (0 while unknown).
    quint32 Progress() const { return FProgress; }
    quint32 ProgressMax() const { return FProgressMax; }
    // Empty after a successful download.
    QString ErrorMsg() const { return FErrorMsg; }

    static QString PartFileName(const QString &fileName) { return fileName + QStringLiteral(".part"); }

signals:
    void progressChanged();
    void finished();

private:
    void done(const QString &error);

    THttpsGet *FGet;
    QUrl FUrl;
    QString FFileName;
    QFile FPart;
    quint32 FProgress = 0;
    quint32 FProgressMax = 0;
    QString FErrorMsg;
};
