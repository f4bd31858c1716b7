// The shell's windows offscreen: the options dialog and the settings it keeps,
// the about box and its links, the splash window while the main window lists
// the connections, and the main window's Options, About and Help entries.
//
// With VDX_SCREENSHOTS set to a folder, the about box and the splash window
// are photographed there (about-box.png, splash-window.png).
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "IniFile.h"
#include "TestSupport.h"
#include "UiServices.h"
#include "VandrelDbExplorerClasses.h"
#include "main/FMain.h"
#include "main/MainController.h"
#include "qvFileUtils.h"
#include "shell/FAbout.h"
#include "shell/FOptions.h"
#include "shell/FSplash.h"
#include "shell/Help.h"
#include "shell/LinkLabel.h"

using namespace testsupport;

namespace {

void shoot(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("VDX_SCREENSHOTS");
    if (dir.isEmpty()) return;
    QCoreApplication::processEvents();
    QVERIFY(window->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

QString ownVersion()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(VDX_VERSION_MAJOR)
        .arg(VDX_VERSION_MINOR)
        .arg(VDX_VERSION_RELEASE)
        .arg(VDX_VERSION_BUILD);
}

void writeConnection(const QString &name)
{
    ForceDataFolder();
    QFile f(DataFolder() + name + QStringLiteral(".vdxc"));
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the fixture file");
    f.write("object TVandrelExplorerFile\r\n  ConnectionType = 'TConnectionSQLite'\r\n"
            "  Connection.Database = '/tmp/none.db'\r\n  ActiveTab = 0\r\nend\r\n");
}

// Runs check on the modal dialog that opens next, then closes it.
template <class Dialog>
void onNextModal(std::function<void(Dialog *)> check, bool *seen)
{
    QTimer::singleShot(0, [check, seen] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        *seen = dialog != nullptr;
        if (!dialog) return;
        check(dialog);
        dialog->reject();
    });
}

// Records the splash line each time it is painted.
class PaintedTexts : public QObject {
public:
    QStringList texts;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) texts << static_cast<QLabel *>(watched)->text();
        return false;
    }
};

} // namespace

class TestShellWindows : public QObject {
    Q_OBJECT
private slots:
    void optionsKeepTabDefaults();
    void aboutBox_data();
    void aboutBox();
    void splashReportsEachConnectionUntilShown_data();
    void splashReportsEachConnectionUntilShown();
    void mainWindowEntries();
    void desktopLauncherThatFindsNoProgram_data();
    void desktopLauncherThatFindsNoProgram();
};

void TestShellWindows::optionsKeepTabDefaults()
{
    TempConfigHome home;
    ScopedUiRecorders ui;
    const QString settings = MainController::SettingsFileName();
    {
        // Nothing stored yet, not even the data folder: both default on.
        TOptionsForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Options"));
        QVERIFY(form.cbTabHistory->isChecked());
        QVERIFY(form.cbExecuteTabs->isChecked());
        form.cbTabHistory->setChecked(false);
        form.btnOk->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }
    const IniFile ini(settings);
    QCOMPARE(ini.readString("Settings", "TabsHistory", "-"), QStringLiteral("0"));
    QCOMPARE(ini.readString("Settings", "ExecuteTabs", "-"), QStringLiteral("1"));
    {
        TOptionsForm form;
        QVERIFY(!form.cbTabHistory->isChecked());
        QVERIFY(form.cbExecuteTabs->isChecked());
        // Cancel after a change writes nothing.
        form.cbExecuteTabs->setChecked(false);
        form.cbTabHistory->setChecked(true);
        form.btnCancel->click();
        QCOMPARE(form.result(), int(QDialog::Rejected));
    }
    QCOMPARE(ini.readString("Settings", "TabsHistory", "-"), QStringLiteral("0"));
    QCOMPARE(ini.readString("Settings", "ExecuteTabs", "-"), QStringLiteral("1"));
    TOptionsForm again;
    QVERIFY(!again.cbTabHistory->isChecked());
    QVERIFY(again.cbExecuteTabs->isChecked());
    QVERIFY(ui.messages.boxes.isEmpty());
}

void TestShellWindows::aboutBox_data()
{
    QTest::addColumn<QString>("homePage");
    QTest::addColumn<QString>("mail");
    QTest::addColumn<bool>("desktopOpens");
    QTest::newRow("home page and mail")
        << "https://vandrel.example/vandreldbexplorer.htm" << "info@vandrel.example" << true;
    QTest::newRow("no browser or mail program")
        << "https://vandrel.example/vandreldbexplorer.htm" << "info@vandrel.example" << false;
    QTest::newRow("neither") << QString() << QString() << true;
}

void TestShellWindows::aboutBox()
{
    QFETCH(QString, homePage);
    QFETCH(QString, mail);
    QFETCH(bool, desktopOpens);
    ScopedUiRecorders ui;
    ui.shell.opens = desktopOpens;
    TAboutForm form;
    form.Prepare(QStringLiteral("Vandrel Database Explorer"), homePage, mail);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), QStringLiteral("About Vandrel Database Explorer"));
    QCOMPARE(form.lblVersion->text(), QStringLiteral("Vandrel Database Explorer ") + ownVersion());
    QCOMPARE(form.lblLink->text(), QStringLiteral("Vandrel Database Explorer on internet"));
    QVERIFY(!form.Image1->pixmap().isNull());
    // A link to nowhere is not shown.
    QCOMPARE(form.lblLink->isVisible(), !homePage.isEmpty());
    QCOMPARE(form.lblMail->isVisible(), !mail.isEmpty());
    if (!homePage.isEmpty()) {
        shoot(&form, QStringLiteral("about-box"));
        QTest::mouseClick(form.lblMail, Qt::LeftButton);
        QTest::mouseClick(form.lblLink, Qt::LeftButton);
        QCOMPARE(ui.shell.opened, (QList<QUrl>{QUrl("mailto:" + mail), QUrl(homePage)}));
        // A link the desktop cannot follow says so instead of doing nothing.
        const QStringList errors{"Cannot open mailto:" + mail + ": no mail program is set up.",
                                 "Cannot open " + homePage + ": no program is set to open this address."};
        QCOMPARE(ui.messages.applicationErrors, desktopOpens ? QStringList() : errors);
    }
    // OK closes the box, and so does Escape.
    QTest::keyClick(&form, Qt::Key_Escape);
    QVERIFY(!form.isVisible());
    form.show();
    form.btnOk->click();
    QVERIFY(!form.isVisible());
}

void TestShellWindows::splashReportsEachConnectionUntilShown_data()
{
    QTest::addColumn<QStringList>("connections");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("none") << QStringList() << QStringList{"Loading connections..."};
    QTest::newRow("Sales and Stock") << QStringList{"Sales", "Stock"}
                                     << QStringList{"Loading connections...", "Loading connections...Sales",
                                                    "Loading connections...Stock"};
}

void TestShellWindows::splashReportsEachConnectionUntilShown()
{
    QFETCH(QStringList, connections);
    QFETCH(QStringList, lines);
    TempConfigHome home;
    ScopedUiRecorders ui;
    for (const QString &name : connections) writeConnection(name);

    SplashForm = new TSplashForm;
    QPointer<TSplashForm> splash = SplashForm;
    SplashForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(SplashForm));
    QCOMPARE(SplashForm->size(), QSize(327, 98));
    QVERIFY(SplashForm->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(SplashForm->windowFlags() & Qt::FramelessWindowHint);
    PaintedTexts painted;
    SplashForm->Label1->installEventFilter(&painted);
    SplashForm->Label1->repaint();
    if (connections.isEmpty()) shoot(SplashForm, QStringLiteral("splash-window"));

    TMainForm window;
    QVERIFY(splash);
    painted.texts.removeDuplicates();
    QCOMPARE(painted.texts, lines);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Freed at the end of the main window's first show.
    QVERIFY(!splash);
    QCOMPARE(SplashForm, nullptr);
}

void TestShellWindows::mainWindowEntries()
{
    TempConfigHome home;
    ScopedUiRecorders ui;
    TMainForm window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    bool seen = false;
    onNextModal<TOptionsForm>([](TOptionsForm *form) { QVERIFY(form->cbTabHistory->isChecked()); }, &seen);
    window.ExecuteAction(acOptions);
    QVERIFY(seen);

    seen = false;
    onNextModal<TAboutForm>(
        [](TAboutForm *form) { QCOMPARE(form->windowTitle(), QStringLiteral("About Vandrel Database Explorer")); },
        &seen);
    QVERIFY(window.mnuAbout->isEnabled());
    window.mnuAbout->trigger();
    QVERIFY(seen);

    // The help file lies beside the program (here: beside this test).
    QVERIFY(HelpFileExists());
    QVERIFY(window.Action(acHelp)->isEnabled());
    window.ExecuteAction(acHelp);
    QCOMPARE(ui.shell.opened, QList<QUrl>{QUrl::fromLocalFile(GetExeFolder() + "VandrelDbExplorer.html")});
    QVERIFY(ui.messages.boxes.isEmpty());
    QVERIFY(ui.messages.applicationErrors.isEmpty());

    // F1 when the desktop has no program for the help file: the error box.
    ui.shell.opens = false;
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_F1);
    QCOMPARE(ui.shell.opened.size(), 2);
    QCOMPARE(ui.messages.applicationErrors,
             QStringList{"Cannot open " + QDir::toNativeSeparators(GetExeFolder() + "VandrelDbExplorer.html") +
                         ": no program is set to open this kind of file."});
}

void TestShellWindows::desktopLauncherThatFindsNoProgram_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("refused");
    QTest::newRow("opened") << QStringLiteral("exit 0") << false;
    QTest::newRow("no program for the kind") << QStringLiteral("exit 3") << true;
    QTest::newRow("the opening failed") << QStringLiteral("exit 4") << true;
    QTest::newRow("the launcher killed") << QStringLiteral("kill -KILL $$") << true;
}

// F1 hands the help file to the desktop's launcher, xdg-open, which starts
// at once but says only when it ends whether a program took the file: a
// launcher that ends with a failure shows the error box, one that succeeds
// shows nothing. The launcher here is a script of the test's own on PATH,
// standing in for the desktop.
void TestShellWindows::desktopLauncherThatFindsNoProgram()
{
    QFETCH(QString, ending);
    QFETCH(bool, refused);
    TempConfigHome home;
    ScopedUiRecorders ui;
    UiServices::setShell(nullptr);
    QTemporaryDir bin;
    const QString log = bin.filePath(QStringLiteral("opened"));
    {
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n%2\n").arg(log, ending).toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });

    TMainForm window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.ExecuteAction(acHelp);
    // The window goes on while the launcher runs; its end is seen once the
    // launcher's process object is gone.
    QTRY_VERIFY(qApp->findChildren<QProcess *>(QStringLiteral("ShellLauncher")).isEmpty());
    QFile opened(log);
    QVERIFY(opened.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(opened.readAll()).trimmed(),
             QString::fromUtf8(QUrl::fromLocalFile(HelpFilePath()).toEncoded()));
    QCOMPARE(ui.messages.applicationErrors,
             refused ? QStringList{"Cannot open " + QDir::toNativeSeparators(HelpFilePath()) +
                                   ": no program is set to open this kind of file."}
                     : QStringList{});
    QVERIFY(ui.messages.boxes.isEmpty());
}

QTEST_MAIN(TestShellWindows)
#include "tst_shellwindows.moc"
