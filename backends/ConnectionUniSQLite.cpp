#include "ConnectionUniSQLite.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QUrl>

#include "UniColumnTypes.h"
#include "UniErrors.h"
#include "UniFrames.h"

TConnectionSQLiteFrame::TConnectionSQLiteFrame(TConnectionSQLite *connection, QWidget *parent)
    : QWidget(parent), FConnection(connection)
{
    setObjectName(QStringLiteral("TConnectionSQLiteFrame"));
    TUniFrameBuilder b(this);
    eDatabaseName = b.addFileEdit(QStringLiteral("&Database:"), QStringLiteral("eDatabaseName"),
                                  QStringLiteral("Database Files (*.db);;All Files (*)"));
    // Qt's driver always talks to SQLite in Unicode, so the encoding is shown
    // and cannot be chosen.
    eEncoding = b.addEdit(QStringLiteral("&Encoding:"), QStringLiteral("eEncoding"));
    eEncoding->setText(QStringLiteral("UTF8"));
    eEncoding->setReadOnly(true);
    cbForceCreate = b.addCheck(QStringLiteral("Create database file if it does not exists"), QStringLiteral("cbForceCreate"));
    b.finish();
}

void OpenExistingSqliteFile(QSqlDatabase &db, const QString &path)
{
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    const QString uri = path.isEmpty() ? QStringLiteral("file:") : QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    db.setDatabaseName(uri + QStringLiteral("?mode=rw"));
}

TConnectionSQLite::TConnectionSQLite(QObject *parent) : TConnectionUni(parent) {}

void TConnectionSQLite::Assign(TPersistent *source)
{
    auto *s = qobject_cast<TConnectionSQLite *>(source);
    if (!s) return TConnectionUni::Assign(source);
    SetDatabase(s->Database());
    SetForceCreate(s->ForceCreate());
}

void TConnectionSQLite::SetValues(QWidget *frame)
{
    auto *f = FrameOf<TConnectionSQLiteFrame>(frame);
    SetDatabase(f->eDatabaseName->text());
    SetForceCreate(f->cbForceCreate->isChecked());
}

void TConnectionSQLite::GetValues(QWidget *frame)
{
    auto *f = FrameOf<TConnectionSQLiteFrame>(frame);
    f->eDatabaseName->setText(FDatabase);
    f->cbForceCreate->setChecked(FForceCreate);
}

void TConnectionSQLite::Open()
{
    Close();
    const QString path = ModifyString(FDatabase);
    QSqlDatabase db = SqlDatabase();
    // Settings read from a connection file that is not the user's own make
    // nothing: the file is created once the user saved them here.
    if (FForceCreate && !SettingsTrusted() && !QFileInfo::exists(path))
        throw EDatabaseError(QStringLiteral("%1 does not exist. Settings from a connection file this program did not "
                                            "save here do not create it: to create it, open the connection's "
                                            "settings (Edit connection...) and save them.")
                                 .arg(QDir::toNativeSeparators(path)));
    if (FForceCreate && SettingsTrusted()) {
        db.setConnectOptions();
        db.setDatabaseName(path);
    } else {
        // Read-write without create: a missing file fails to open instead of
        // appearing as a new, empty database.
        OpenExistingSqliteFile(db, path);
    }
    Connect(QString(), QString(), false);
}

void TConnectionSQLite::GetInfo(QStringList &sl) { sl << QStringLiteral("Database: ") + FDatabase; }

QWidget *TConnectionSQLite::CreateEditFrame() { return new TConnectionSQLiteFrame(this); }

// SQLite takes any type name, and the generic ones for text, integers,
// floats and date-times read back as such; BIT, MONEY, UNKNOWN, BINARY and
// UNIQUEIDENTIFIER would read back as floats, and DATETIME a date with a time.
// A column of no type keeps any value as it comes.
const UniColumnTypes *TConnectionSQLite::ColumnTypes() const
{
    static const UniColumnTypes types{
        .bytes = "BLOB", .boolean = "BOOLEAN", .decimal = "NUMERIC(%1,%2)", .maxPrecision = 1000, .maxScale = 1000,
        .decimalUnsized = "NUMERIC", .date = "DATE", .time = "TIME", .guid = "VARCHAR(38)", .other = ""};
    return &types;
}

QString TConnectionSQLite::GetSelectSQL(const QString &TableName, int Top, bool WithFields)
{
    return SelectWithLimit(TableName, Top, WithFields);
}
