// SIGTERM ends the program as Quit does, also after a Firebird database was
// opened (the embedded engine installs a SIGTERM handler of its own). A
// child process (this program, started again with --child) runs the real
// main window with the program's termination handling, opens an embedded
// Firebird database from the connection list and says so; it gets SIGTERM
// and must exit normally, having saved what Quit saves: the connection file
// (after backing up the previous one) and the window's settings.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTreeWidget>
#include <QtTest>
#include <csignal>
#include <cstdio>

#include "IniFile.h"
#include "StringCoding.h"
#include "TestSupport.h"
#include "VandrelDbExplorerClasses.h"
#include "main/Application.h"
#include "main/FMain.h"

using namespace testsupport;

namespace {

const char *const childSwitch = "--child";

// The child: the window as main() sets it up, the connection "Books" opened.
int runChild(int argc, char **argv)
{
    TApplication app(argc, argv);
    keepFirebirdModulesLoaded();
    ScopedUiRecorders ui;
    TMainForm window;
    window.QuitOnTerminationSignal();
    window.show();
    const QList<QTreeWidgetItem *> rows = window.eFiles->findItems(QStringLiteral("Books"), Qt::MatchExactly);
    if (rows.size() != 1) return 2;
    window.eFiles->setCurrentItem(rows.first());
    window.ExecuteAction(acOpenConnection);
    if (!window.pMain->isVisible()) {
        std::fprintf(stderr, "not opened: %s\n", qPrintable(ui.messages.applicationErrors.join(QLatin1Char('\n'))));
        return 3;
    }
    std::printf("opened\n");
    std::fflush(stdout);
    return app.exec();
}

} // namespace

class TestTermination : public QObject {
    Q_OBJECT

private slots:
    void sigtermAfterFirebirdQuits()
    {
        TempConfigHome home;
        const QString folder = home.path() + QStringLiteral("/VandrelDbExplorer");
        QDir().mkpath(folder);
        const QString database = home.path() + QStringLiteral("/books.fdb");
        createFirebirdDatabase(database);
        const QString file = folder + QStringLiteral("/Books.vdxc");
        writeTestFile(file, "object TVandrelExplorerFile\r\n  ConnectionType = 'TConnectionInterbase'\r\n"
                            "  Connection.SavePassword = True\r\n  Connection.UserName = 'SYSDBA'\r\n"
                            "  Connection.Password = '" + EncodeString(QStringLiteral("masterkey")).toLatin1() +
                                "'\r\n  Connection.Database = '" + database.toUtf8() + "'\r\n  ActiveTab = 0\r\nend\r\n");

        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(childSwitch)});
        QVERIFY(child.waitForStarted());
        QByteArray said;
        while (!said.contains("opened\n") && child.state() == QProcess::Running && child.waitForReadyRead(120000))
            said += child.readAllStandardOutput();
        QVERIFY2(said.contains("opened\n"), child.readAllStandardError().constData());

        ::kill(pid_t(child.processId()), SIGTERM);
        const bool ended = child.waitForFinished(120000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        QVERIFY2(ended, "SIGTERM did not end the program");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);

        // What Quit saves: the connection file, backed up first, and the
        // window's settings with the connection's row.
        QVERIFY(QFile::exists(folder + QStringLiteral("/history/Books.vdxc.~1~")));
        const IniFile ini(folder + QStringLiteral("/VandrelDbExplorer.ini"));
        QCOMPARE(ini.readInteger(QStringLiteral("Settings"), QStringLiteral("LastDB"), -1), 0);
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], childSwitch) == 0) return runChild(argc, argv);
    QApplication app(argc, argv);
    TestTermination test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_termination.moc"
