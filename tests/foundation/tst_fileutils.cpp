// File listing, names and folders, and the folder picker.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <cerrno>

#include "TestSupport.h"
#include "qvFileUtils.h"

namespace {

// Creates any missing parent folders, then an empty file. A failing QVERIFY here returns from
// touch only.
void touch(const QString &path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

} // namespace

class TestFileUtils : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // All listing tests work on this subfolder of the temporary folder.
    QString root() const { return m_dir.path() + "/tree"; }

private slots:
    void initTestCase()
    {
        // The names mix letter case, a hidden file, brackets, another extension and nested
        // folders.
        for (const char *name : {"b.vdxc", "A.VDXC", "c.txt", "a.vdxc.bak", ".hidden.vdxc", "x[1].vdxc",
                                 "sub2/z.vdxc", "Sub1/y.vdxc", "Sub1/deep/x.vdxc", "sub2/skip.txt"})
            touch(root() + "/" + name);
        // A folder is created here, not a file, so it tests that folders are left out even when
        // their name matches.
        QVERIFY(QDir(root()).mkdir("folder.vdxc")); // a folder matching the mask is no file
        // A link from Sub1 back to the root would repeat the tree forever if it were followed.
        QVERIFY(QFile::link(root(), root() + "/Sub1/loop")); // a link back up must not loop
    }

    void findFiles_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QStringList>("expected");
        // The sort ignores letter case, so ".hidden.vdxc" comes before "A.VDXC", which comes
        // before "b.vdxc". The ".bak" file and the folder are left out.
        QTest::newRow("mask, letter case ignored, sorted")
            << "*.vdxc" << false << QStringList{".hidden.vdxc", "A.VDXC", "b.vdxc", "x[1].vdxc"};
        QTest::newRow("question mark") << "?.txt" << false << QStringList{"c.txt"};
        QTest::newRow("brackets are plain characters") << "x[1].*" << false << QStringList{"x[1].vdxc"};
        QTest::newRow("star dot star is every file")
            << "*.*" << false
            << QStringList{".hidden.vdxc", "A.VDXC", "a.vdxc.bak", "b.vdxc", "c.txt", "x[1].vdxc"};
        // The root's own files come first, then Sub1 (y), its subfolder deep (x), then sub2 (z).
        // Nothing is repeated through the loop link.
        QTest::newRow("subfolders after the folder's own files")
            << "*.vdxc" << true
            << QStringList{".hidden.vdxc", "A.VDXC", "b.vdxc", "x[1].vdxc", "y.vdxc", "x.vdxc", "z.vdxc"};
    }
    void findFiles()
    {
        QFETCH(QString, mask);
        QFETCH(bool, recursive);
        QFETCH(QStringList, expected);
        // The list starts non-empty to check that FindFiles appends to it and returns only the
        // number of names it added.
        QStringList list{"kept"};
        QCOMPARE(FindFiles(mask, root(), recursive, list, false), int(expected.size()));
        QCOMPARE(list, QStringList{"kept"} + expected);
    }

    void findFilesWithFullPaths()
    {
        QStringList list;
        // A trailing slash on the folder does not double the separator in the full paths.
        QCOMPARE(FindFiles("*.txt", root() + "/", true, list, true), 2);
        QCOMPARE(list, (QStringList{root() + "/c.txt", root() + "/sub2/skip.txt"}));
        list.clear();
        QCOMPARE(FindFiles("*.txt", root() + "/missing", true, list, true), 0);
        QVERIFY(list.isEmpty());
    }

    void fileNameWithoutExt_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "/data/conn.vdxc" << "conn";
        QTest::newRow("last dot only") << "/data/conn.backup.vdxc" << "conn.backup";
        // A dot in a folder name is not taken as the extension.
        QTest::newRow("no extension") << "/data.d/conn" << "conn";
        QTest::newRow("bare name") << "conn.vdxc" << "conn";
    }
    void fileNameWithoutExt()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(FileNameWithoutExt(name), expected);
    }

    void folders()
    {
        QVERIFY(DirExists(root()));
        QVERIFY(DirExists(root() + "/Sub1/loop")); // links followed
        QVERIFY(!DirExists(root() + "/c.txt"));
        QVERIFY(!DirExists(QString()));
        QCOMPARE(GetExeFolder(), QCoreApplication::applicationDirPath() + "/");

        // Points the configuration home at a temporary folder for this scope.
        testsupport::TempConfigHome home;
        QCOMPARE(GetAppDataFolder(QString()), home.path() + "/");
        QCOMPARE(GetAppDataFolder("VandrelDbExplorer"), home.path() + "/VandrelDbExplorer/");
        // GetAppDataFolder only builds the path and does not create the folder.
        QVERIFY(!QFileInfo::exists(home.path() + "/VandrelDbExplorer"));
    }

    void deleteFileReportsTheSystemError()
    {
        const QString file = m_dir.filePath("gone.txt");
        touch(file);
        // Gives 0 on success and the system error number on failure, such as ENOENT for a file
        // that no longer exists.
        QCOMPARE(DeleteFileError(file), 0);
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(DeleteFileError(file), ENOENT);
    }

    void browseForFolder()
    {
        // Dialogs are recorded, and an empty queue of answers acts as a cancel.
        testsupport::ScopedUiRecorders ui;
        QString folder = "unchanged";
        QVERIFY(!BrowseForFolder("Select folder", QString(), folder, true)); // cancelled
        QCOMPARE(folder, QStringLiteral("unchanged"));

        ui.files.answers.enqueue(root() + "/sub2");
        QVERIFY(BrowseForFolder("Select folder", QString(), folder, true));
        QCOMPARE(folder, root() + "/sub2");

        ui.files.answers.enqueue(root() + "/Sub1/deep");
        // With a root folder given, the chosen folder must lie under it. A choice outside it
        // returns false and leaves the folder unchanged, as the next call shows.
        QVERIFY(BrowseForFolder("Set DatabaseName", root() + "/Sub1", folder, false));
        QCOMPARE(folder, root() + "/Sub1/deep");

        ui.files.answers.enqueue(root() + "/sub2"); // outside the root
        QVERIFY(!BrowseForFolder("Set DatabaseName", root() + "/Sub1", folder, false));
        QCOMPARE(folder, root() + "/Sub1/deep");
        QCOMPARE(ui.files.captions, (QStringList{"Select folder", "Select folder", "Set DatabaseName", "Set DatabaseName"}));
    }

    void centerWindow()
    {
        QWidget w;
        w.setGeometry(3, 4, 200, 100);
        // The frame is placed with its top-left corner at half the screen size minus half the
        // frame size, and the window keeps its size.
        CenterWindow(&w);
        const QRect screen = w.screen()->geometry();
        QCOMPARE(w.frameGeometry().topLeft(),
                 QPoint(screen.width() / 2 - w.frameGeometry().width() / 2,
                        screen.height() / 2 - w.frameGeometry().height() / 2));
        QCOMPARE(w.size(), QSize(200, 100));
    }
};

QTEST_MAIN(TestFileUtils)
#include "tst_fileutils.moc"
