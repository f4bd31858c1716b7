#pragma once
// What of a connection file is the user's own.
//
// A connection file is outside input, and its tabs hold statements that run
// at open: a query tab's SELECTs, a table tab's table with its filter. A
// SELECT can call a function that writes a file or loads a library, and no
// list of functions closes that for every driver and server. Its connection
// settings can make things too (ForceCreate makes an SQLite file). So trust
// follows what the user did, never what the program saved by itself:
//
// - a tab's stored text is the user's own once the user ran it (F9) or made
//   the tab; a tab read from a file that is not the user's own is held back
//   (TVandrelDbExplorerTab::HeldBack) and runs nothing by itself, through
//   every save the program makes, until the user runs it or closes it;
// - the connection's settings are the user's own once the user made or saved
//   them in the define-connection dialog (TConnection::SettingsTrusted).
//
// Each time the program writes a connection file it records that state with
// a keyed digest of the bytes written, keyed with keys derived from the
// per-user coding key (StringCoding.h), which never leaves the user's data
// folder. The records live in the settings file (SettingsFilePath), one entry
// per connection file; the entry's key is the hex of a BLAKE2b-128 hash of
// the file's name (INI keys match ignoring letter case and cannot hold every
// character a name can):
//
// - section "ConnectionFileDigests": a file that is the user's own as a
//   whole; the value is the hex of BLAKE2b-256 over the file's name and its
//   bytes (the form older builds read and write);
// - section "ConnectionFileHeldBack": a file that is the user's own only in
//   part; the value is the hex of BLAKE2b-256, under another key, over the
//   file's name, the state and its bytes, a blank, and the state:
//   "settings=0|1;held=" with the positions, among the file's tabs, of those
//   still held back, joined by ",".
//
// A file with no record, or whose bytes or state do not match (copied from
// elsewhere, edited outside the program, or with no key file here), is the
// user's own in nothing. The connection file itself is written as it always
// was.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <memory>

class TVandrelExplorerFile;

inline const QString ConnectionFileDigestsSection = QStringLiteral("ConnectionFileDigests");
inline const QString ConnectionFileHeldBackSection = QStringLiteral("ConnectionFileHeldBack");

// What of one connection file is the user's own.
struct TConnectionFileTrust {
    // The connection's settings.
    bool Settings = false;
    // Every tab is held back (the file is the user's own in no tab).
    bool AllTabsHeldBack = true;
    // Otherwise, the positions among the file's tabs of those held back.
    QList<int> HeldBackTabs;

    bool TabHeldBack(int Index) const { return AllTabsHeldBack || HeldBackTabs.contains(Index); }
    // The user's own as a whole.
    bool Whole() const { return Settings && !AllTabsHeldBack && HeldBackTabs.isEmpty(); }
    // The user's own in nothing.
    bool Nothing() const { return !Settings && AllTabsHeldBack; }
    // Everything the user's own.
    static TConnectionFileTrust Own() { return {true, false, {}}; }
};

// What of File a write would record as the user's own: its connection's
// settings when trusted (a file without a connection has none), and the
// tabs it writes (File->Tabs()) that are not held back.
TConnectionFileTrust ConnectionFileTrustOf(TVandrelExplorerFile *File);

// Records Bytes, which the program has just written to Path, as the user's
// own as a whole. Raises EStringCoding when the key file cannot be made,
// EIniFileException when the settings file cannot be written.
void RecordConnectionFileDigest(const QString &Path, const QByteArray &Bytes);

// The same for a file written in pieces, with what of it is the user's own:
// each piece is added as it is written, and Record() records the state once
// the file is in place (a file that is the user's own in nothing has its
// records removed). Creating it raises EStringCoding when the key file cannot
// be made; Record raises EIniFileException when the settings file cannot be
// written.
class ConnectionFileDigestRecorder {
public:
    ConnectionFileDigestRecorder(const QString &Path, const TConnectionFileTrust &Trust);
    ~ConnectionFileDigestRecorder();
    void Add(QByteArrayView Piece);
    void Record();

private:
    struct State;
    QString m_path;
    std::unique_ptr<State> m_state;
};

// What the record for Path says of Bytes. Never raises: no key, no entry, a
// damaged entry or an unreadable settings file answer "nothing".
TConnectionFileTrust ConnectionFileTrustOf(const QString &Path, const QByteArray &Bytes);
// Whether Bytes are, as a whole, the user's own.
bool ConnectionFileTrusted(const QString &Path, const QByteArray &Bytes);

// The line an untrusted file's held-back tabs show in Messages.
QString UntrustedStatementsMessage(const QString &Path);
// The text a held-back tab shows above its grid.
QString HeldBackTabText();

// Reads the connection file at Path into File (errors in properties skipped,
// shown first when ShowErrors, as LoadComponentFromFile) and applies what
// the very bytes read say: the connection's SettingsTrusted, and HeldBack of
// each tab that holds statements. Raises EFileError when the file cannot be
// read, EParserError when its text is broken.
void LoadConnectionFile(TVandrelExplorerFile *File, const QString &Path, bool ShowErrors = false);
