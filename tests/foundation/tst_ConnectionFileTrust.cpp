// The keyed digests that tell a connection file this program wrote here from
// any other: what WriteConnectionFile records, and what no longer matches.
#include <QDir>
#include <QFile>
#include <QtTest>

#include "ConnectionFileTrust.h"
#include "IniFile.h"
#include "StringCoding.h"
#include "TestSupport.h"
#include "VandrelDbExplorerClasses.h"
#include "qvDfmUtils.h"

using namespace testsupport;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A connection file with a description, written by the program; extraLines
// more lines make it a file written in several pieces.
QString writeOwnFile(const QString &name, bool trusted, int extraLines = 0)
{
    ForceDataFolder();
    TVandrelExplorerFile file;
    TStringList description;
    description.SetText(QStringLiteral("Orders"));
    for (int i = 0; i < extraLines; ++i) description.Add(QStringLiteral("line %1 of a long description").arg(i));
    file.SetDescription(&description);
    file.SetStatementsTrusted(trusted);
    const QString path = ConnectionFilePath(name);
    WriteConnectionFile(&file, path);
    return path;
}

} // namespace

class TestConnectionFileTrust : public QObject {
    Q_OBJECT
private slots:
    void onlyTheBytesWrittenHereMatch_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("as written") << "" << true;
        QTest::newRow("written in several pieces") << "large" << true;
        QTest::newRow("one byte changed") << "byte" << false;
        QTest::newRow("a line added at the end") << "append" << false;
        QTest::newRow("the same bytes under another name") << "rename" << false;
        QTest::newRow("the same bytes under a name differing in letter case") << "case" << false;
        QTest::newRow("the digest in the settings damaged") << "digest" << false;
        QTest::newRow("no settings file") << "settings" << false;
    }
    void onlyTheBytesWrittenHereMatch()
    {
        QFETCH(QString, change);
        QFETCH(bool, trusted);
        TempConfigHome home;
        QString path = writeOwnFile(QStringLiteral("Shop"), true, change == "large" ? 5000 : 0);
        QByteArray bytes = readAll(path);
        QVERIFY(bytes.contains("'Orders'"));
        if (change == "large") {
            QVERIFY(bytes.size() > 2 * 65536);
            QCOMPARE(bytes.count("of a long description"), 5000);
            QVERIFY(bytes.endsWith("line 4999 of a long description')\r\n  ActiveTab = 0\r\nend\r\n"));
        }
        if (change == "byte") bytes[bytes.indexOf("Orders")] = 'o';
        if (change == "append") bytes += "\r\n";
        if (change == "rename" || change == "case") {
            const QString other = ConnectionFilePath(change == "rename" ? QStringLiteral("Shop2") : QStringLiteral("shop"));
            QVERIFY(QFile::rename(path, other));
            path = other;
        }
        if (change == "digest") {
            IniFile ini(SettingsFilePath());
            const QString text = QString::fromLatin1(readAll(SettingsFilePath()));
            const QString key = text.section(QLatin1Char('\n'), 1, 1).section(QLatin1Char('='), 0, 0);
            ini.writeString(ConnectionFileDigestsSection, key, QString(64, QLatin1Char('0')));
        }
        if (change == "settings") QVERIFY(QFile::remove(SettingsFilePath()));
        QCOMPARE(ConnectionFileTrusted(path, bytes), trusted);
    }

    // A file read through LoadConnectionFile carries what its bytes say;
    // written back untrusted (a connection edited in the dialog), it stays
    // untrusted.
    void loadingAndWritingBack()
    {
        TempConfigHome home;
        const QString path = writeOwnFile(QStringLiteral("Shop"), true);
        TVandrelExplorerFile own;
        LoadConnectionFile(&own, path);
        QVERIFY(own.StatementsTrusted());
        QCOMPARE(own.Description()->Text().trimmed(), QStringLiteral("Orders"));

        writeTestFile(ConnectionFilePath(QStringLiteral("Other")), readAll(path).replace("Orders", "Others"));
        TVandrelExplorerFile other;
        LoadConnectionFile(&other, ConnectionFilePath(QStringLiteral("Other")));
        QVERIFY(!other.StatementsTrusted());
        WriteConnectionFile(&other, ConnectionFilePath(QStringLiteral("Other")));
        TVandrelExplorerFile again;
        LoadConnectionFile(&again, ConnectionFilePath(QStringLiteral("Other")));
        QVERIFY(!again.StatementsTrusted());
    }

    // The digest is keyed with this user's key: another user's file copied
    // in together with that user's settings does not match.
    void anotherUsersKeyDoesNotMatch()
    {
        QByteArray bytes, settings;
        {
            TempConfigHome theirs;
            const QString path = writeOwnFile(QStringLiteral("Shop"), true);
            bytes = readAll(path);
            settings = readAll(SettingsFilePath());
            QVERIFY(ConnectionFileTrusted(path, bytes));
        }
        TempConfigHome mine;
        ForceDataFolder();
        QVERIFY(!EncodeString(QStringLiteral("x")).isEmpty()); // this user's own key
        writeTestFile(SettingsFilePath(), settings);
        const QString path = writeTestFile(ConnectionFilePath(QStringLiteral("Shop")), bytes);
        QVERIFY(!ConnectionFileTrusted(path, bytes));
    }

    void noKeyNoTrust()
    {
        TempConfigHome home;
        ForceDataFolder();
        const QString path = writeTestFile(ConnectionFilePath(QStringLiteral("Shop")), "object TVandrelExplorerFile\r\nend\r\n");
        QVERIFY(!ConnectionFileTrusted(path, readAll(path)));
        QVERIFY(!QFile::exists(CodingKeyPath()));
    }
};

QTEST_MAIN(TestConnectionFileTrust)
#include "tst_ConnectionFileTrust.moc"
