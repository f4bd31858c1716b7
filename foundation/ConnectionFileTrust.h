#pragma once
// Whether the statements a connection file holds may run when it opens.
//
// A connection file is outside input, and its tabs hold statements that run
// at open: a query tab's SELECTs, a table tab's table with its filter. A
// SELECT can call a function that writes a file or loads a library, and no
// list of functions closes that for every driver and server. So they run at
// open only when this program, under this user, wrote that very file.
//
// Each time the program writes a connection file it records a keyed digest
// of the bytes written: BLAKE2b-256 over the file's name and its bytes, keyed
// with a key derived from the per-user coding key (StringCoding.h), which
// never leaves the user's data folder. The digests are kept in the settings
// file (SettingsFilePath), section "ConnectionFileDigests", one entry per
// connection file: its key is the hex of a BLAKE2b-128 hash of the file's
// name (INI keys match ignoring letter case and cannot hold every character
// a name can), its value the hex of the digest. The connection file itself
// is written as it always was.
//
// A file whose bytes do not match (copied from elsewhere, edited outside the
// program, saved before digests were kept, or with no key file here) is
// untrusted until the program writes it again.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

class TVandrelExplorerFile;

inline const QString ConnectionFileDigestsSection = QStringLiteral("ConnectionFileDigests");

// Records Bytes, which the program has just written to Path, as the trusted
// content of that file. Raises EStringCoding when the key file cannot be
// made, EIniFileException when the settings file cannot be written.
void RecordConnectionFileDigest(const QString &Path, const QByteArray &Bytes);

// The same for a file written in pieces: each piece is added as it is
// written, and Record() records the digest once the file is in place.
// Creating it raises EStringCoding when the key file cannot be made; Record
// raises EIniFileException when the settings file cannot be written.
class ConnectionFileDigestRecorder {
public:
    explicit ConnectionFileDigestRecorder(const QString &Path);
    ~ConnectionFileDigestRecorder();
    void Add(QByteArrayView Piece);
    void Record();

private:
    struct State;
    QString m_path;
    std::unique_ptr<State> m_state;
};

// Whether Bytes are what the program last recorded for Path. Never raises:
// no key, no entry or an unreadable settings file answer false.
bool ConnectionFileTrusted(const QString &Path, const QByteArray &Bytes);

// The line an untrusted file's held-back tabs show in Messages.
QString UntrustedStatementsMessage(const QString &Path);

// Reads the connection file at Path into File without messages (errors in
// properties skipped, as LoadComponentFromFile) and sets File's
// StatementsTrusted from the very bytes read. Raises EFileError when the file
// cannot be read, EParserError when its text is broken.
void LoadConnectionFile(TVandrelExplorerFile *File, const QString &Path);
