#pragma once
// One GET over HTTPS into a device, for the version check and the download.
//
// What it refuses, each reported as the failure text of finished():
// - an address that is not https (nothing is sent);
// - a redirect that leaves https (the redirect is not followed), more than
//   five redirects;
// - an answer whose status is not 2xx;
// - a body longer than the cap, announced or received (reading stops there);
// - a body shorter than its announced length (the connection was cut).
// The body is asked for uncompressed, so the announced length is the length
// written to the device.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

class THttpsGet : public QObject {
    Q_OBJECT
public:
    explicit THttpsGet(QObject *parent = nullptr);
    ~THttpsGet() override;

    // The user agent of every request.
    static QString UserAgent();

    // Starts the request; the body is written to sink (open for writing, not
    // owned), at most maxBytes of it. finished() follows in every case, also
    // for an address refused at once (then from the event loop).
    void Start(const QUrl &url, QIODevice *sink, qint64 maxBytes);
    bool Running() const { return !FReply.isNull() || FPending; }
    // Stops a running request without finished().
    void Abort();

signals:
    // total is -1 while the server has not said how long the body is.
    void progress(qint64 received, qint64 total);
    // error is empty on success.
    void finished(const QString &error);

private:
    // Writes what has arrived to the sink; the failure text, or empty.
    QString takeBody();
    void readBody();
    void done();
    void fail(const QString &error);

    QNetworkAccessManager *FManager;
    QPointer<QNetworkReply> FReply;
    QIODevice *FSink = nullptr;
    qint64 FMaxBytes = 0;
    qint64 FReceived = 0;
    QString FError;
    bool FPending = false;
};
