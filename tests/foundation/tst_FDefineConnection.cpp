// The define-connection dialog and the login prompt, driven offscreen.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QtTest>

#include "FDefineConnection.h"
#include "FLoginPrompt.h"
#include "TestConnection.h"
#include "TestSupport.h"

// Kinds with the class and display names of real ones, to show the order.
#define VDX_TEST_KIND(Class, Display)                                                   \
    class Class : public TTestConnection {                                              \
        Q_OBJECT                                                                        \
        Q_CLASSINFO("ConnectionName", Display)                                          \
    public:                                                                             \
        Q_INVOKABLE explicit Class(QObject *parent = nullptr) : TTestConnection(parent) {} \
    };
// Each kind differs from TTestConnection only in class name and display name. Sorted
// case-sensitively by display name, ADO would come before AbsoluteDatabase, but sorted by class
// name TConnectionABS comes first. That lets the order check tell the two sorts apart.
VDX_TEST_KIND(TConnectionMySQL, "MySQL")
VDX_TEST_KIND(TConnectionMSSQL, "MSSQL")
VDX_TEST_KIND(TConnectionADO, "ADO")
VDX_TEST_KIND(TConnectionABS, "AbsoluteDatabase")

static TTestConnectionFrame *frameOf(TDefineConnectionForm &form)
{
    // Returns nullptr while no type is chosen, which is how the tests see that no frame exists.
    return form.findChild<TTestConnectionFrame *>();
}

static void choose(TDefineConnectionForm &form, const QString &className)
{
    // The combo items hold class names as data. A name that is not registered gives -1 and clears
    // the choice.
    form.cbConnectionType->setCurrentIndex(form.cbConnectionType->findData(className));
}

class TestDefineConnection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Registered out of the expected order, so the order in the combo must come from sorting
        // and not from registration.
        RegisterConnection<TConnectionMySQL>();
        RegisterConnection<TTestConnection>();
        RegisterConnection<TConnectionMSSQL>();
        RegisterConnection<TConnectionADO>();
        RegisterConnection<TConnectionABS>();
    }

    void typesAreOrderedByClassNameAndShownByDisplayName()
    {
        TDefineConnectionForm form;
        QStringList shown, classes;
        for (int i = 0; i < form.cbConnectionType->count(); ++i) {
            shown << form.cbConnectionType->itemText(i);
            classes << form.cbConnectionType->itemData(i).toString();
        }
        QCOMPARE(shown, QStringList({"AbsoluteDatabase", "ADO", "MSSQL", "MySQL", "Test database"}));
        QCOMPARE(classes, QStringList({"TConnectionABS", "TConnectionADO", "TConnectionMSSQL", "TConnectionMySQL",
                                       "TTestConnection"}));
        // A fresh form has no type chosen, so it has no connection, no frame and focus on the name
        // field.
        QCOMPARE(form.cbConnectionType->currentIndex(), -1);
        QCOMPARE(form.Connection(), nullptr);
        QCOMPARE(frameOf(form), nullptr);
        QCOMPARE(form.focusWidget(), form.eName);
        QCOMPARE(form.windowTitle(), QString("Define connection"));
    }

    void changingTheTypeBringsAFreshConnectionAndItsFrame()
    {
        TDefineConnectionForm form;
        choose(form, "TConnectionMySQL");
        // QPointer turns null when its object is deleted, which is how the test sees the old
        // connection and frame go away.
        QPointer<TConnection> first = form.Connection();
        QPointer<TTestConnectionFrame> firstFrame = frameOf(form);
        QVERIFY(first && firstFrame);
        QCOMPARE(QString(first->metaObject()->className()), QString("TConnectionMySQL"));
        choose(form, "TTestConnection");
        QVERIFY(first.isNull());
        QVERIFY(firstFrame.isNull());
        QCOMPARE(QString(form.Connection()->metaObject()->className()), QString("TTestConnection"));
        // Only the new frame is left, not a second one beside the old.
        QCOMPARE(form.findChildren<TTestConnectionFrame *>().size(), 1);
    }

    void editingShowsACopyOfTheSettings()
    {
        TConnectionMSSQL source;
        source.SetCoded(true);
        source.SetDatabase("orders");
        source.SetPlainPassword("pw");
        TDefineConnectionForm form;
        // Choosing the source's own kind first still yields a new object. EditConnection copies
        // the source's settings into it.
        choose(form, "TConnectionMSSQL"); // the same kind again still gives a fresh copy
        form.EditConnection(&source);
        QVERIFY(form.cbEncode->isChecked());
        QCOMPARE(form.cbConnectionType->currentText(), QString("MSSQL"));
        QVERIFY(form.Connection() != &source);
        QCOMPARE(frameOf(form)->eDatabase->text(), QString("orders"));
        QCOMPARE(frameOf(form)->ePassword->text(), QString("pw"));
        // The check box shows the source's Coded value, but the copy keeps false until OK writes
        // the box back.
        QVERIFY(!form.Connection()->Coded()); // Coded is taken from the check box on OK
    }

    void okChecksTheNameAndTakesTheFrame_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty name") << "" << "TTestConnection" << "Enter name";
        QTest::newRow("name with a slash") << "a/b" << "TTestConnection"
                                           << "Invalid connection name \"a/b\": a connection name cannot contain "
                                              "\"/\", \"\\\" or NUL characters, nor be \".\" or \"..\".";
        QTest::newRow("no type chosen") << "Shop" << "" << "Select connection type";
        // An empty error means the OK press must be accepted.
        QTest::newRow("accepted") << "Shop" << "TTestConnection" << "";
    }
    void okChecksTheNameAndTakesTheFrame()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, error);
        // Message boxes and login prompts go into recorders instead of showing, so the texts and
        // captions can be compared.
        testsupport::ScopedUiRecorders ui;
        TDefineConnectionForm form;
        form.show();
        form.eName->setText(name);
        if (!type.isEmpty()) {
            choose(form, type);
            frameOf(form)->eDatabase->setText("shop.db");
            frameOf(form)->ePassword->setText("pw");
        }
        form.cbEncode->setChecked(true);
        // The check box and description are filled in every row, so the accepted row can check
        // that OK carries them over.
        form.mDescription->setPlainText("line 1\nline 2");
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
        if (!error.isEmpty()) {
            QCOMPARE(ui.messages.texts(), QStringList({error}));
            QCOMPARE(ui.messages.boxes.at(0).caption, QString("Error"));
            QVERIFY(form.isVisible());
            // A failed check shows one error box and leaves the dialog open and not accepted.
            QCOMPARE(form.result(), int(QDialog::Rejected));
            return;
        }
        QCOMPARE(ui.messages.boxes.size(), 0);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        auto *c = qobject_cast<TTestConnection *>(form.Connection());
        QCOMPARE(c->Database(), QString("shop.db"));
        QCOMPARE(c->PlainPassword(), QString("pw"));
        // Coded now follows the check box set above.
        QVERIFY(c->Coded());
        QCOMPARE(form.DescriptionLines(), QStringList({"line 1", "line 2"}));
    }

    void testOpensAndClosesAndReports_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("message");
        QTest::newRow("works") << "shop.db" << "Info" << "Test connection succeeded.";
        // The failing row expects the exception's class name on the first line and its message on
        // the second.
        QTest::newRow("fails") << "bad" << "Error" << "Error ETestConnectError\nCannot open database \"bad\"";
    }
    void testOpensAndClosesAndReports()
    {
        QFETCH(QString, database);
        QFETCH(QString, caption);
        QFETCH(QString, message);
        testsupport::ScopedUiRecorders ui;
        TDefineConnectionForm form;
        form.show();
        choose(form, "TTestConnection");
        frameOf(form)->eDatabase->setText(database);
        QTest::mouseClick(form.btnTest, Qt::LeftButton);
        QCOMPARE(ui.messages.texts(), QStringList({message}));
        QCOMPARE(ui.messages.boxes.at(0).caption, caption);
        auto *c = qobject_cast<TTestConnection *>(form.Connection());
        // Test opens the connection exactly once and leaves it closed. Coded stays false because
        // only OK writes it.
        QCOMPARE(c->opens, 1);
        QVERIFY(!c->GetActive());
        QVERIFY(!c->Coded());
        QVERIFY(form.isVisible());
    }

    void ctrlShiftPRevealsThePasswords()
    {
        TDefineConnectionForm form;
        form.show();
        // Key clicks reach the form's shortcut only once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        choose(form, "TTestConnection");
        QLineEdit *password = frameOf(form)->ePassword;
        QTest::keyClick(form.eName, Qt::Key_P, Qt::ControlModifier);
        // Ctrl+P and Shift+P alone leave the password hidden.
        QTest::keyClick(form.eName, Qt::Key_P, Qt::ShiftModifier);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        // The shortcut works from any field of the form and shows every field of the frame in
        // plain text.
        QTest::keyClick(frameOf(form)->eDatabase, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        QCOMPARE(frameOf(form)->eDatabase->echoMode(), QLineEdit::Normal);
        // A new kind brings a new frame, hidden again.
        choose(form, "TConnectionADO");
        // The new frame starts with its password hidden again.
        QCOMPARE(frameOf(form)->ePassword->echoMode(), QLineEdit::Password);
    }

    void escapeCancels()
    {
        TDefineConnectionForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Escape closes the dialog as a cancel, even with focus in the name field.
        QTest::keyClick(form.eName, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Rejected));
    }

    void loginPromptAnswersOnOkOnly_data()
    {
        QTest::addColumn<bool>("enableUser");
        QTest::addColumn<bool>("ok");
        QTest::newRow("both enabled, OK") << true << true;
        QTest::newRow("user disabled, OK") << false << true;
        QTest::newRow("cancelled") << true << false;
    }
    void loginPromptAnswersOnOkOnly()
    {
        QFETCH(bool, enableUser);
        QFETCH(bool, ok);
        QString seen;
        // A zero timer fires from inside the modal dialog's event loop, once the prompt is the
        // active modal widget, and answers it.
        QTimer::singleShot(0, this, [&] {
            auto *form = qobject_cast<TLoginPrompt *>(QApplication::activeModalWidget());
            // If no prompt is up, seen stays empty and the comparison after askLogin fails.
            if (!form) return;
            seen = form->windowTitle() + "|" + form->eUserName->text() + "|" + form->ePassword->text() + "|"
                   + QString::number(form->eUserName->isEnabled()) + QString::number(form->lUserName->isEnabled())
                   + QString::number(form->ePassword->isEnabled());
            QCOMPARE(form->ePassword->echoMode(), QLineEdit::Password);
            QCOMPARE(form->ePassword->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                         form->ePassword),
                     int('*'));
            if (enableUser) form->eUserName->setText("typed user");
            form->ePassword->setText("typed password");
            // Cancel must leave both strings as they were, whatever was typed.
            QTest::mouseClick(ok ? form->btnOK : form->btnCancel, Qt::LeftButton);
        });
        QString user = "sysdba", password = "old";
        QCOMPARE(LoginPromptService().askLogin(user, password, enableUser, true), ok);
        // The prompt shows the incoming values. The label follows the user field, and the password
        // is always enabled.
        QCOMPARE(seen, QString("Login|sysdba|old|%1%1%2").arg(int(enableUser)).arg(1));
        // With the user field disabled, the typed user is not taken even on OK. Only the password
        // changes.
        QCOMPARE(user, ok && enableUser ? QString("typed user") : QString("sysdba"));
        QCOMPARE(password, ok ? QString("typed password") : QString("old"));
    }

    void showLoginPromptAsksTheInstalledService()
    {
        testsupport::ScopedUiRecorders ui;
        // One queued answer is used up by the first call.
        ui.login.answers.enqueue({true, "u", "p"});
        QString user, password;
        QVERIFY(ShowLoginPrompt(user, password, false, true));
        QCOMPARE(ui.login.asked, 1);
        QVERIFY(!ui.login.lastUserEnabled);
        // With the queue empty, the recorder answers false.
        QVERIFY(!ShowLoginPrompt(user, password, true, true));
    }
};

QTEST_MAIN(TestDefineConnection)
#include "tst_FDefineConnection.moc"
