// Saved logins through the real window. A connection file copied from
// another user's data folder holds a password (or an ADO connection string)
// coded with that user's key, which cannot be decoded here: the password is
// asked for, and what is typed is what the next save keeps, coded with this
// user's key; the string is reported as not decodable. Neither is ever
// replaced by an empty value, by closing the connection or by the
// define-connection dialog. Besides, a new SQL Server connection keeps the
// login typed into its settings.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "ConnectionADO.h"
#include "ConnectionFileTrust.h"
#include "ConnectionUniMSSQL.h"
#include "FDefineConnection.h"
#include "StringCoding.h"
#include "TestSupport.h"
#include "VandrelDbExplorerClasses.h"
#include "WindowSteps.h"
#include "main/FMain.h"

using namespace testsupport;
using namespace windowsteps;

namespace {

// text coded as another user codes it: with the key file of another data
// folder.
QString codedElsewhere(const QString &text)
{
    TempConfigHome other;
    return EncodeString(text);
}

// A text-form string value (coded values are plain ASCII).
QByteArray textValue(const QString &s) { return "'" + s.toLatin1() + "'"; }

struct Fixture {
    TempConfigHome home;
    ScopedUiRecorders ui;
    QString database = home.path() + QStringLiteral("/books.fdb");

    Fixture() { QDir().mkpath(home.path() + QStringLiteral("/VandrelDbExplorer")); }

    QString path() const { return ConnectionFilePath(QStringLiteral("Books")); }

    // A Firebird file opened embedded, its password saved.
    void writeFirebirdFile(const QString &codedPassword)
    {
        createFirebirdDatabase(database);
        writeTestFile(path(), "object TVandrelExplorerFile\r\n  ConnectionType = 'TConnectionInterbase'\r\n"
                              "  Connection.SavePassword = True\r\n  Connection.UserName = 'SYSDBA'\r\n"
                              "  Connection.Password = " + textValue(codedPassword) + "\r\n"
                              "  Connection.Database = '" + database.toUtf8() + "'\r\n  ActiveTab = 0\r\nend\r\n");
    }

    std::unique_ptr<TVandrelExplorerFile> saved() const
    {
        auto file = std::make_unique<TVandrelExplorerFile>();
        LoadConnectionFile(file.get(), path());
        return file;
    }
    QString savedPassword() const
    {
        auto file = saved();
        auto *c = qobject_cast<TConnectionUni *>(file->Connection());
        return c && c->SavePassword() ? c->Password() : QStringLiteral("(not saved)");
    }

    QString errors() const { return (ui.messages.texts() + ui.messages.applicationErrors).join(QLatin1Char('\n')); }
};

// The define-connection dialog on the selected connection, confirmed with
// OK as it opens. Answers what the settings edit named edit showed then:
// its text, and the hint it shows while empty.
QStringList confirmEdit(TMainForm &w, const QString &edit)
{
    QStringList shown{QStringLiteral("(the dialog did not close)")};
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TDefineConnectionForm *>(QApplication::activeModalWidget());
        if (!dialog) return;
        auto *line = dialog->findChild<QLineEdit *>(edit);
        const QStringList seen{line ? line->text() : QStringLiteral("(no edit)"), line ? line->placeholderText() : QString()};
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
        if (dialog->isVisible())
            dialog->reject();
        else
            shown = seen;
    });
    w.ExecuteAction(acEditConnection);
    return shown;
}

} // namespace

class TestSavedLogins : public QObject {
    Q_OBJECT

private slots:
    // The password asked for stands in for the saved one: closing saves it
    // coded with this user's key, and the next open asks nothing.
    void undecodablePasswordIsAskedAndKept()
    {
        Fixture fx;
        fx.writeFirebirdFile(codedElsewhere(QStringLiteral("masterkey")));
        TMainForm w;
        QVERIFY(showActive(w));
        fx.ui.login.answers.enqueue({true, QStringLiteral("SYSDBA"), QStringLiteral("typed here")});
        QVERIFY2(openFromList(w, QStringLiteral("Books")), qPrintable(fx.errors()));
        QCOMPARE(fx.ui.login.asked, 1);
        w.ExecuteAction(acCloseConnection);
        QVERIFY(!w.pMain->isVisible());
        QCOMPARE(DecodeString(fx.savedPassword()), QStringLiteral("typed here"));

        QVERIFY2(openFromList(w, QStringLiteral("Books")), qPrintable(fx.errors()));
        QCOMPARE(fx.ui.login.asked, 1);
        w.ExecuteAction(acCloseConnection);
        QCOMPARE(DecodeString(fx.savedPassword()), QStringLiteral("typed here"));
    }

    // What is not replaced stays as it was: a cancelled prompt, and the
    // define-connection dialog confirmed without typing a password, keep the
    // coded value (the file can go back to its user); the dialog says why
    // its edit is empty.
    void undecodablePasswordStays()
    {
        Fixture fx;
        const QString coded = codedElsewhere(QStringLiteral("masterkey"));
        fx.writeFirebirdFile(coded);
        TMainForm w;
        QVERIFY(showActive(w));
        QVERIFY(!openFromList(w, QStringLiteral("Books")));
        QCOMPARE(fx.ui.login.asked, 1);
        QCOMPARE(fx.savedPassword(), coded);

        QCOMPARE(confirmEdit(w, QStringLiteral("ePassword")), (QStringList{QString(), UndecodableValueHint()}));
        QCOMPARE(fx.savedPassword(), coded);
        QCOMPARE(fx.errors(), QString());
    }

    // A coded ADO string that cannot be decoded: opening says so, and the
    // define-connection dialog keeps it when confirmed without a new string.
    void undecodableConnectionString()
    {
        Fixture fx;
        const QString coded = codedElsewhere(QStringLiteral("DRIVER={SQLite3};Database=/nowhere.db"));
        writeTestFile(fx.path(), "object TVandrelExplorerFile\r\n  ConnectionType = 'TConnectionADO'\r\n"
                                 "  Connection.Coded = True\r\n  Connection.ConnectionString = " + textValue(coded) +
                                     "\r\n  ActiveTab = 0\r\nend\r\n");
        TMainForm w;
        QVERIFY(showActive(w));
        QVERIFY(!openFromList(w, QStringLiteral("Books")));
        QCOMPARE(fx.ui.messages.applicationErrors.size(), 1);
        QVERIFY2(fx.ui.messages.applicationErrors.first().contains(
                     TCustomConnectionADO::UndecodableConnectionStringMessage()),
                 qPrintable(fx.errors()));

        QCOMPARE(confirmEdit(w, QStringLiteral("eConnectionString")), (QStringList{QString(), UndecodableValueHint()}));
        auto file = fx.saved();
        auto *c = qobject_cast<TConnectionADO *>(file->Connection());
        QVERIFY(c && c->Coded());
        QCOMPARE(c->ConnectionString(), coded);
    }

    // A new SQL Server connection starts with the server login chosen, so the
    // login typed into it is what its file keeps.
    void newSqlServerKeepsTypedLogin()
    {
        Fixture fx;
        TMainForm w;
        QVERIFY(showActive(w));
        bool started = false;
        QVERIFY(defineConnection(w, QStringLiteral("Books"), QStringLiteral("MSSQL"), [&](QWidget *dialog) {
            auto *frame = dialog->findChild<TConnectionMSSQLFrame *>();
            if (!frame) return false;
            started = frame->eAuthentication->currentText() == QLatin1String("SQL Server Authentication")
                      && frame->eUserName->isEnabled() && frame->ePassword->isEnabled();
            frame->eHost->setText(QStringLiteral("127.0.0.1"));
            QTest::keyClicks(frame->eUserName, QStringLiteral("sa"));
            QTest::keyClicks(frame->ePassword, QStringLiteral("pw;1"));
            frame->cbSavePassword->setChecked(true);
            return true;
        }));
        QVERIFY(started);
        auto file = fx.saved();
        auto *c = qobject_cast<TConnectionMSSQL *>(file->Connection());
        QVERIFY(c);
        QCOMPARE(c->Authentication(), TConnectionMSSQL::auServer);
        QCOMPARE(c->UserName(), QStringLiteral("sa"));
        QVERIFY(c->SavePassword());
        QCOMPARE(DecodeString(c->Password()), QStringLiteral("pw;1"));
    }
};

QTEST_MAIN(TestSavedLogins)
#include "tst_savedlogins.moc"
