// INI access by file name and window placements, on two offscreen screens
// side by side: 1920 x 1080 at (0, 0) and 1280 x 1024 at (1920, 0).
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include "IniFile.h"
#include "TestSupport.h"
#include "qvIniUtils.h"

// Runs before QTEST_MAIN creates the application.
static const bool screensConfigured = [] {
    // The offscreen plugin reads QT_QPA_PLATFORM when the application object is built, so it has
    // to be set during static initialization, before QTEST_MAIN runs, for the two-screen fixture
    // to take effect.
    qputenv("QT_QPA_PLATFORM",
            "offscreen:configfile=" + QFile::encodeName(testsupport::fixturePath("two-screens.json")));
    // initTestCase checks this flag to confirm the initializer ran.
    return true;
}();

class TestIniUtils : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(screensConfigured);
        // Confirms the fixture loaded, so the second-screen and off-screen rows below test what
        // they claim to.
        QCOMPARE(QGuiApplication::screens().size(), 2);
    }

    void iniFileIsNamedAfterTheProgram()
    {
        // Expects the INI file to sit next to the executable and to carry the test program's name.
        QCOMPARE(GetIniFileName(), QCoreApplication::applicationDirPath() + "/foundation_tst_iniutils.ini");
    }

    void readAndWriteByFileName()
    {
        const QString file = m_dir.filePath("a.ini");
        // A file that does not exist yet yields the default.
        QCOMPARE(IniReadString(file, "Options", "Portable", "0"), QStringLiteral("0"));
        QVERIFY(IniWriteString(file, "Options", "Portable", "1"));
        // Section and key lookup ignores case, so lowercase names find the value written under
        // "Options" and "Portable".
        QCOMPARE(IniReadString(file, "options", "portable", "0"), QStringLiteral("1"));
        // Writing fails when the parent directory is missing; no directory is created for it.
        QVERIFY(!IniWriteString(m_dir.filePath("missing/a.ini"), "Options", "Portable", "1"));
        // A value containing a line break is refused, so it cannot open a new section; the next
        // read shows the earlier "1" survives.
        QVERIFY(!IniWriteString(file, "Options", "Portable", "1\n[Other]"));
        QCOMPARE(IniReadString(file, "Options", "Portable", "0"), QStringLiteral("1"));
    }

    void appliesPlacement_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("expected");
        QTest::addColumn<bool>("maximized");
        // The window starts at (100, 100) with 640 x 480.
        const QRect start(100, 100, 640, 480);
        // Fields are left, top, right and bottom edges, then the maximized flag; semicolons
        // separate like bars. Size is 810 - 10 = 800 by 620 - 20 = 600.
        QTest::newRow("semicolons") << "10;20;810;620;0" << QRect(10, 20, 800, 600) << false;
        // Zero left and top keep 100, 100, while the right and bottom edges still apply: 800 - 100
        // = 700 and 600 - 100 = 500.
        QTest::newRow("zero edges are not applied")
            << "0|0|800|600|1" << QRect(100, 100, 700, 500) << true;
        QTest::newRow("empty") << "" << start << false;
        QTest::newRow("second screen") << "2000|100|2800|700|0" << QRect(2000, 100, 800, 600) << false;
        // x 4000 lies past both screens, which end at 3200, so left and width stay while the
        // height becomes 700 - 100 = 600.
        QTest::newRow("screen that is gone") << "4000|100|4800|700|0" << QRect(100, 100, 640, 600) << false;
        // Negative edges are not applied: left and top stay 100, and the size becomes 700 - 100 =
        // 600 by 500 - 100 = 400.
        QTest::newRow("negative edges") << "-50|-50|700|500|0" << QRect(100, 100, 600, 400) << false;
        // A width of 2990 exceeds the 1920-pixel screen, so only the width is rejected and stays
        // 640.
        QTest::newRow("wider than the screen") << "10|20|3000|620|0" << QRect(10, 20, 640, 600) << false;
        QTest::newRow("right before left") << "10|20|5|620|1" << QRect(10, 20, 640, 600) << true;
        // Parsing stops at "abc": only left 10 applies, and the maximized flag is never reached.
        QTest::newRow("stops at a bad number") << "10|abc|810|620|1" << QRect(10, 100, 640, 480) << false;
        QTest::newRow("out of range number") << "99999999999|20|810|620|0" << start << false;
        // With no bottom edge the height stays 480.
        QTest::newRow("missing numbers") << "10|20|810" << QRect(10, 20, 800, 480) << false;
        QTest::newRow("garbage") << "garbage" << start << false;
        // Only a flag of 1 maximizes.
        QTest::newRow("maximized flag other than 1") << "10|20|810|620|2" << QRect(10, 20, 800, 600) << false;
    }
    void appliesPlacement()
    {
        QFETCH(QString, text);
        QFETCH(QRect, expected);
        QFETCH(bool, maximized);
        QWidget form;
        form.setGeometry(100, 100, 640, 480);
        ApplyFormPlacement(&form, text);
        QCOMPARE(form.geometry(), expected);
        QCOMPARE(form.isMaximized(), maximized);
        // Every row must leave the window's corner on some screen.
        QVERIFY(QGuiApplication::screenAt(form.geometry().topLeft()) != nullptr);
    }

    void placementRoundTripsThroughTheSettingsFile()
    {
        IniFile ini(m_dir.filePath("settings.ini"));
        QWidget form;
        form.setObjectName("MainForm");
        form.setGeometry(30, 40, 500, 300);
        // Right and bottom are 30 + 500 = 530 and 40 + 300 = 340.
        QCOMPARE(FormPlacementToString(&form), QStringLiteral("30|40|530|340|0"));
        form.setWindowState(Qt::WindowMaximized);
        // A maximized window keeps the place it returns to.
        QCOMPARE(FormPlacementToString(&form), QStringLiteral("30|40|530|340|1"));
        // The text is stored in section FormPlacement under the widget's object name.
        SaveFormPlacement(&form, ini);
        QCOMPARE(ini.readString("FormPlacement", "MainForm", QString()), QStringLiteral("30|40|530|340|1"));

        QWidget other;
        other.setObjectName("mainform");
        other.setGeometry(100, 100, 200, 200);
        // The object name is matched without regard to case, so "mainform" finds the entry saved
        // for "MainForm".
        LoadFormPlacement(&other, ini);
        QCOMPARE(other.geometry(), QRect(30, 40, 500, 300));
        QVERIFY(other.isMaximized());

        QWidget unknown;
        unknown.setObjectName("OtherForm");
        unknown.setGeometry(100, 100, 200, 200);
        LoadFormPlacement(&unknown, ini);
        // With no entry for this name, the geometry is left as it was.
        QCOMPARE(unknown.geometry(), QRect(100, 100, 200, 200));
    }
};

QTEST_MAIN(TestIniUtils)
#include "tst_iniutils.moc"
