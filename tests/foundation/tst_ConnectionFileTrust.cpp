// The keyed records that tell what of a connection file is the user's own:
// what WriteConnectionFile records, what LoadConnectionFile gives back, and
// what no longer matches.
#include <QDir>
#include <QFile>
#include <QtTest>

#include "ConnectionFileTrust.h"
#include "IniFile.h"
#include "StringCoding.h"
#include "TestConnection.h"
#include "TestSupport.h"
#include "VandrelDbExplorerClasses.h"
#include "qvDfmUtils.h"

using namespace testsupport;

namespace {

// A tab whose stored text runs at load when it has any.
class TStatementTab : public TVandrelDbExplorerTab {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
public:
    Q_INVOKABLE explicit TStatementTab(TComponent *owner = nullptr) : TVandrelDbExplorerTab(owner) {}
    QString Text() const { return text; }
    void SetText(const QString &v) { text = v; }
    QWidget *CreateFrame() override { return new QWidget; }
    bool HoldsStatements() override { return !text.isEmpty(); }
    QString text;
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A connection file with a description and tabs tabs (each with text),
// written by the program: the settings trusted as settingsTrusted says, the
// tabs at heldBack held back. extraLines more lines make it a file written
// in several pieces.
QString writeOwnFile(const QString &name, int extraLines = 0, bool settingsTrusted = true, int tabs = 0,
                     const QList<int> &heldBack = {})
{
    ForceDataFolder();
    TVandrelExplorerFile file;
    file.SetConnectionType(QStringLiteral("TTestConnection"));
    file.Connection()->SetSettingsTrusted(settingsTrusted);
    TStringList description;
    description.SetText(QStringLiteral("Orders"));
    for (int i = 0; i < extraLines; ++i) description.Add(QStringLiteral("line %1 of a long description").arg(i));
    file.SetDescription(&description);
    for (int i = 0; i < tabs; ++i) {
        auto *tab = new TStatementTab(&file);
        tab->SetDescription(QStringLiteral("Tab %1").arg(i));
        tab->SetText(QStringLiteral("select %1").arg(i));
        tab->SetHeldBack(heldBack.contains(i));
        file.Tabs()->AddObject(tab->Description(), tab);
    }
    const QString path = ConnectionFilePath(name);
    WriteConnectionFile(&file, path);
    return path;
}

struct Loaded {
    bool settings;
    QList<int> heldBack;
};

Loaded load(const QString &path)
{
    TVandrelExplorerFile file;
    LoadConnectionFile(&file, path);
    Loaded loaded{file.Connection() && file.Connection()->SettingsTrusted(), {}};
    int i = 0;
    for (TComponent *c : file.Components())
        if (auto *tab = qobject_cast<TVandrelDbExplorerTab *>(c)) {
            if (tab->HeldBack()) loaded.heldBack << i;
            ++i;
        }
    return loaded;
}

} // namespace

class TestConnectionFileTrust : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        RegisterConnection<TTestConnection>();
        RegisterClass<TStatementTab>();
    }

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
        QString path = writeOwnFile(QStringLiteral("Shop"), change == "large" ? 5000 : 0);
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

    // What a write records is what a read gives back: the settings and the
    // tabs not held back; a file that is nobody's own leaves no record, not
    // even the one an earlier content of the file had.
    void writtenStateReadBack_data()
    {
        QTest::addColumn<bool>("settings");
        QTest::addColumn<QList<int>>("heldBack");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<int>("extraLines");
        QTest::newRow("all of it the user's own") << true << QList<int>{} << true << 0;
        QTest::newRow("settings from elsewhere") << false << QList<int>{} << false << 0;
        QTest::newRow("one tab held back") << true << QList<int>{1} << false << 0;
        QTest::newRow("two tabs held back, settings from elsewhere") << false << QList<int>{0, 2} << false << 0;
        QTest::newRow("nothing the user's own") << false << QList<int>{0, 1, 2} << false << 0;
        // Read in several pieces: the digests cover them all, in order.
        QTest::newRow("all of it the user's own, a large file") << true << QList<int>{} << true << 5000;
        QTest::newRow("one tab held back, a large file") << true << QList<int>{1} << false << 5000;
    }
    void writtenStateReadBack()
    {
        QFETCH(bool, settings);
        QFETCH(QList<int>, heldBack);
        QFETCH(bool, whole);
        QFETCH(int, extraLines);
        TempConfigHome home;
        // The file was the user's own before this write.
        writeOwnFile(QStringLiteral("Shop"), 0, true, 3);
        const QString path = writeOwnFile(QStringLiteral("Shop"), extraLines, settings, 3, heldBack);
        QCOMPARE(ConnectionFileTrusted(path, readAll(path)), whole);
        const Loaded loaded = load(path);
        QCOMPARE(loaded.settings, settings);
        QCOMPARE(loaded.heldBack, heldBack);
        const QString ini = QString::fromLatin1(readAll(SettingsFilePath()));
        if (!settings && heldBack.size() == 3)
            QVERIFY2(!ini.contains(QRegularExpression(QStringLiteral("=[0-9a-f]"))), qPrintable(ini));
    }

    // The state kept beside the digest cannot be changed on its own, nor can
    // the bytes of a file held back in part.
    void heldBackStateMatchesOnlyAsWritten_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("the state names no tab") << "state";
        QTest::newRow("the state trusts the settings") << "settings";
        QTest::newRow("one byte of the file changed") << "byte";
        QTest::newRow("one byte of the last piece read changed") << "late byte";
    }
    void heldBackStateMatchesOnlyAsWritten()
    {
        QFETCH(QString, change);
        TempConfigHome home;
        const QString path = writeOwnFile(QStringLiteral("Shop"), change == "late byte" ? 5000 : 0, false, 2, {1});
        const QString key = QString::fromLatin1(readAll(SettingsFilePath()))
                                .section(QStringLiteral("[ConnectionFileHeldBack]"), 1)
                                .section(QLatin1Char('\n'), 1, 1)
                                .section(QLatin1Char('='), 0, 0);
        IniFile ini(SettingsFilePath());
        const QString value = ini.readString(ConnectionFileHeldBackSection, key, QString());
        QVERIFY2(value.endsWith(QLatin1String(" settings=0;held=1")), qPrintable(value));
        if (change == "state") ini.writeString(ConnectionFileHeldBackSection, key, value.chopped(1));
        if (change == "settings")
            ini.writeString(ConnectionFileHeldBackSection, key,
                            QString(value).replace(QLatin1String("settings=0"), QLatin1String("settings=1")));
        if (change == "byte") {
            QByteArray bytes = readAll(path);
            bytes[bytes.indexOf("Orders")] = 'o';
            writeTestFile(path, bytes);
        }
        if (change == "late byte") {
            QByteArray bytes = readAll(path);
            QVERIFY(bytes.indexOf("line 4999") > 2 * 65536);
            writeTestFile(path, bytes.replace("line 4999", "line 4990"));
        }
        const Loaded loaded = load(path);
        QCOMPARE(loaded.settings, false);
        QCOMPARE(loaded.heldBack, (QList<int>{0, 1}));
    }

    // A file from elsewhere read and written back (a connection edited in
    // the dialog keeps the file's settings only when the dialog says so)
    // stays nobody's own.
    void foreignFileWrittenBackStaysForeign()
    {
        TempConfigHome home;
        const QString own = writeOwnFile(QStringLiteral("Shop"), 0, true, 1);
        const QString path = writeTestFile(ConnectionFilePath(QStringLiteral("Other")), readAll(own));
        TVandrelExplorerFile other;
        LoadConnectionFile(&other, path);
        QVERIFY(!other.Connection()->SettingsTrusted());
        other.Tabs()->Clear();
        for (TComponent *c : other.Components())
            if (auto *tab = qobject_cast<TVandrelDbExplorerTab *>(c)) {
                QVERIFY(tab->HeldBack());
                other.Tabs()->AddObject(tab->Description(), tab);
            }
        WriteConnectionFile(&other, path);
        const Loaded loaded = load(path);
        QVERIFY(!loaded.settings);
        QCOMPARE(loaded.heldBack, QList<int>{0});
    }

    // The digest is keyed with this user's key: another user's file copied
    // in together with that user's settings does not match.
    void anotherUsersKeyDoesNotMatch()
    {
        QByteArray bytes, settings;
        {
            TempConfigHome theirs;
            const QString path = writeOwnFile(QStringLiteral("Shop"));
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
