#include "ConnectionUni.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>

#include "BoundedOpen.h"
#include "UniColumnTypes.h"
#include "UniErrors.h"
#include "dataset/DataSet.h"

#include "FLoginPrompt.h"
#include "StringCoding.h"

namespace {

// The Qt Sql driver that serves a provider; the names compare without regard
// to letter case.
QString qtDriverOf(const QString &provider)
{
    static const QMap<QString, QString> drivers{
        {QStringLiteral("sql server"), QStringLiteral("QODBC")}, {QStringLiteral("postgresql"), QStringLiteral("QPSQL")},
        {QStringLiteral("mysql"), QStringLiteral("QMYSQL")},     {QStringLiteral("sqlite"), QStringLiteral("QSQLITE")},
        {QStringLiteral("oracle"), QStringLiteral("QODBC")},     {QStringLiteral("interbase"), QStringLiteral("QIBASE")},
    };
    return drivers.value(provider.toLower());
}

} // namespace

int EditTextToInt(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

TConnectionUni::TConnectionUni(QObject *parent) : TSqlConnection(parent) {}

TConnectionUni::~TConnectionUni() = default;

QString TConnectionUni::QtDriverName() const { return qtDriverOf(GetProviderName()); }

QString TConnectionUni::Password() const { return FPassword.Coded(); }

void TConnectionUni::SetPassword(const QString &value) { FPassword.SetCoded(value); }

void TConnectionUni::SetSpecificOption(const QString &name, const QString &value)
{
    if (value.isEmpty())
        FSpecificOptions.remove(name);
    else
        FSpecificOptions.insert(name, value);
}

void TConnectionUni::SetCredentials(const QString &userName, const QString &password)
{
    QSqlDatabase db = SqlDatabase();
    db.setUserName(userName);
    db.setPassword(password);
}

void TConnectionUni::Connect(const QString &userName, const QString &password, bool prompt)
{
    QString user = userName;
    QString pass = password;
    // A saved password that cannot be decoded here (the file came from
    // another user's data folder) is asked for; the login given then is the
    // one a save keeps, coded with this user's key.
    const bool replacesSaved = prompt && FSavePassword && FPassword.Unreadable();
    if (prompt) {
        user = FUserName;
        pass.clear();
        if (!ShowLoginPrompt(user, pass, true, true)) Abort();
    }
    SetCredentials(user, pass);
    // The client library's own bound for reaching the server, a little
    // longer than the window's (OpenDatabase), so that an attempt given up
    // for not answering ends soon after as well.
    QSqlDatabase db = SqlDatabase();
    const QString seconds = QString::number(connectTimeoutSeconds() + 10);
    if (db.driverName() == QLatin1String("QPSQL"))
        db.setConnectOptions(QStringLiteral("connect_timeout=") + seconds);
    else if (db.driverName() == QLatin1String("QMYSQL"))
        db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=") + seconds);
    else if (db.driverName() == QLatin1String("QODBC"))
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=") + seconds);
    if (!db.isValid())
        throw EDatabaseError(QStringLiteral("The Qt Sql driver for %1 is not available.").arg(GetProviderName()));
    OpenDatabase();
    if (replacesSaved) {
        FUserName = user;
        FPassword.SetPlain(pass);
    }
}

QString TConnectionUni::GetFieldSQL(TField *Field)
{
    const UniColumnTypes *types = ColumnTypes();
    const QString type = types ? types->typeOf(*Field) : QString();
    if (type.isNull()) return TConnection::GetFieldSQL(Field);
    return UniMetadata::newColumnNameForSql(MetadataKind(), Field->FieldName()) + QLatin1Char(' ') + type
           + QLatin1Char(',');
}

QString TConnectionUni::GetTableNameForSql(const QString &TableName)
{
    return UniMetadata::tableNameForSql(MetadataKind(), TableName);
}

QString TConnectionUni::GetFieldNameForSql(const QString &FieldName)
{
    return UniMetadata::nameForSql(MetadataKind(), FieldName);
}

QString TConnectionUni::GetSelectAllSQL(const QString &TableName)
{
    return QStringLiteral("SELECT * FROM ") + GetTableNameForSql(TableName);
}

QString TConnectionUni::GetCreateTable(const QString &TableName)
{
    EnsureSession();
    return UniMetadata::createTableScript(Catalog(), SqlDatabase(), MetadataKind(), TableName);
}

// The plain password moves between connections and frames as it is: the
// coded form, which needs the key file of the data folder, is made only when
// a connection file that saves the password is written.
void TConnectionUni::AssignLogin(const TConnectionUni *source)
{
    SetUserName(source->UserName());
    FPassword = source->FPassword;
    SetSavePassword(source->SavePassword());
}

void TConnectionUni::ShowLogin(QLineEdit *userName, QLineEdit *password, QCheckBox *savePassword) const
{
    userName->setText(FUserName);
    password->setText(FPassword.Plain());
    password->setPlaceholderText(FPassword.Unreadable() ? UndecodableValueHint() : QString());
    savePassword->setChecked(FSavePassword);
}

void TConnectionUni::TakeLogin(QLineEdit *userName, QLineEdit *password, QCheckBox *savePassword)
{
    SetUserName(userName->text());
    if (!password->text().isEmpty() || !FPassword.Unreadable()) FPassword.SetPlain(password->text());
    SetSavePassword(savePassword->isChecked());
}

void TConnectionUni::FillDatabaseList(QComboBox *list, QWidget *frame)
{
    // The typed text stays: clearing or filling a Qt combo box would replace it.
    const QString text = list->currentText();
    list->clear();
    list->setCurrentText(text);
    guarded([&] {
        SetValues(frame);
        OpenForDatabaseList();
        QStringList names;
        try {
            names = UniMetadata::databases(Catalog(), SqlDatabase(), MetadataKind());
        } catch (...) {
            Close();
            throw;
        }
        Close();
        list->addItems(names);
        list->setCurrentText(text);
    });
}
