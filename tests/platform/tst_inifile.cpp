// INI files: lookups without regard to letter case, hostile content, and
// writes that keep the rest of the file byte for byte.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "IniFile.h"

// A byte literal that may hold NUL bytes.
#define BYTES(s) QByteArray(s, sizeof(s) - 1)

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Truncates any earlier content. A failed QVERIFY or QCOMPARE here returns only from this helper,
// so the calling test goes on, but the row is already marked failed.
void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

} // namespace

// All tests share one temporary directory that lives as long as this object. init() runs before
// every test function and every data row and deletes settings.ini, so each case starts with no
// file.
class TestIniFile : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("settings.ini")); }

private slots:
    void init() { QFile::remove(path()); }

    // Each row gives the raw bytes of the file and one lookup. Where the expected value is def,
    // the lookup must give back the default that readsValues passes in.
    void readsValues_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const QString def = QStringLiteral("<default>");
        QTest::newRow("plain") << QByteArray("[Settings]\nTreeWidth=200\n") << "Settings" << "TreeWidth" << "200";
        QTest::newRow("letter case") << QByteArray("[sETTINGS]\ntreewidth=200\n") << "Settings" << "TREEWIDTH" << "200";
        // Blanks and tabs around the brackets, the section name, the key and the value are
        // trimmed, but the blank inside "a b" stays.
        QTest::newRow("blanks trimmed") << QByteArray("  [ Settings ]  \n\t Key \t=  a b  \n") << "Settings" << "Key" << "a b";
        QTest::newRow("crlf") << QByteArray("[S]\r\nK=v\r\n") << "S" << "K" << "v";
        QTest::newRow("no final line break") << QByteArray("[S]\nK=v") << "S" << "K" << "v";
        // The value comes back exactly as stored: no unescaping, no quote stripping, and neither
        // ';' nor a second '=' ends it.
        QTest::newRow("value not unescaped") << QByteArray("[S]\nK=a=b;\"c\",d\\n\n") << "S" << "K" << "a=b;\"c\",d\\n";
        QTest::newRow("empty value") << QByteArray("[S]\nK=\n") << "S" << "K" << "";
        QTest::newRow("utf-8") << QByteArray("[S]\nK=\xc3\xa4\xe2\x82\xac\n") << "S" << "K" << QString::fromUtf8("ä€");
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[S]\nK=v\n") << "S" << "K" << "v";
        QTest::newRow("other section") << QByteArray("[A]\nK=1\n[B]\nK=2\n") << "B" << "K" << "2";
        QTest::newRow("missing section") << QByteArray("[A]\nK=1\n") << "B" << "K" << def;
        QTest::newRow("missing key") << QByteArray("[A]\nK=1\n") << "A" << "L" << def;
        // A key=value line that comes before any header belongs to no section, so it is not found
        // under [A], which follows it.
        QTest::newRow("key before any section") << QByteArray("K=1\n[A]\n") << "A" << "K" << def;
        QTest::newRow("comment") << QByteArray("[A]\n;K=1\n") << "A" << "K" << def;
        QTest::newRow("duplicate key: first") << QByteArray("[A]\nK=1\nK=2\n") << "A" << "K" << "1";
        // Only the first [A] counts. K sits in the second [A], so the lookup gives the default
        // even though the names match.
        QTest::newRow("duplicate section: first") << QByteArray("[A]\nX=1\n[B]\n[A]\nK=2\n") << "A" << "K" << def;
        // Lines that are not a header, a comment or key=value are skipped, and so are "=novalue"
        // with its empty key and the stray brackets. BYTES keeps the NUL byte that a plain
        // QByteArray literal would cut off.
        QTest::newRow("garbage lines")
            << BYTES("\x00\xff\xfe garbage\n[A]\nnonsense\n=novalue\n\x01\x02\x03\nK=v\n[\n]]]\n")
            << "A" << "K" << "v";
        // A header with no closing bracket still opens section B, as the expected "2" shows.
        QTest::newRow("unclosed header") << QByteArray("[A]\nK=1\n[B\nK=2\n") << "B" << "K" << "2";
        QTest::newRow("empty file") << QByteArray() << "A" << "K" << def;
    }
    void readsValues()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        writeAll(path(), content);
        QCOMPARE(IniFile(path()).readString(section, key, QStringLiteral("<default>")), expected);
    }

    // Every invalid value here must give the default -99. Accepted values are decimal with at most
    // one sign, or hex with a "0x" or "$" prefix. Out-of-range input must not wrap: "2147483648"
    // is one above INT_MAX and gives -99, not INT_MIN. Trailing letters, a fraction or an inner
    // blank reject the whole value rather than parsing a prefix.
    void readsNumbers_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("decimal") << QByteArray("12") << 12;
        QTest::newRow("negative") << QByteArray("-5") << -5;
        QTest::newRow("plus") << QByteArray("+7") << 7;
        QTest::newRow("hex 0x") << QByteArray("0x1F") << 31;
        QTest::newRow("hex $") << QByteArray("$10") << 16;
        QTest::newRow("int max") << QByteArray("2147483647") << 2147483647;
        // Written as -2147483647 - 1 because the literal 2147483648 does not fit in int, so
        // "-2147483648" would negate a wider type.
        QTest::newRow("int min") << QByteArray("-2147483648") << int(-2147483647 - 1);
        QTest::newRow("just above int max") << QByteArray("2147483648") << -99;
        QTest::newRow("far out of range") << QByteArray("99999999999999999999999") << -99;
        QTest::newRow("letters") << QByteArray("abc") << -99;
        QTest::newRow("trailing letters") << QByteArray("12abc") << -99;
        QTest::newRow("fraction") << QByteArray("1.5") << -99;
        QTest::newRow("inner blank") << QByteArray("1 2") << -99;
        QTest::newRow("two signs") << QByteArray("--1") << -99;
        QTest::newRow("empty") << QByteArray("") << -99;
    }
    void readsNumbers()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, expected);
        writeAll(path(), "[S]\nN=" + value + "\n");
        QCOMPARE(IniFile(path()).readInteger("S", "N", -99), expected);
    }

    // readBool goes through the integer reading. 0 is false and any other integer, 2 and -1
    // included, is true. A non-number such as "yes" gives back the default, as the two calls with
    // opposite defaults show.
    void readsBooleansAsIntegers()
    {
        writeAll(path(), "[S]\nZero=0\nTwo=2\nMinus=-1\nWord=yes\n");
        const IniFile ini(path());
        QCOMPARE(ini.readBool("S", "Zero", true), false);
        QCOMPARE(ini.readBool("S", "Two", false), true);
        QCOMPARE(ini.readBool("S", "Minus", false), true);
        QCOMPARE(ini.readBool("S", "Word", false), false);
        QCOMPARE(ini.readBool("S", "Word", true), true);
        QCOMPARE(ini.readBool("S", "Missing", true), true);
    }

    // "after" holds the exact bytes expected on disk once writeString has run on "before". Every
    // byte outside the changed line must survive.
    void writeKeepsTheRestOfTheFile_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        // An empty "before" means no file is created at all. The write must then create one with a
        // header and LF line ends.
        QTest::newRow("new file") << QByteArray() << "S" << "K" << "v" << QByteArray("[S]\nK=v\n");
        // Only the line of K in [S] changes. The whole old value, including " ; not a comment", is
        // replaced, because ';' inside a value is part of it. The comments, the garbage line, the
        // spacing of "  A = 1 ", the blank line and the K in [T] stay unchanged.
        QTest::newRow("replace, all else kept")
            << QByteArray("; top comment\n\x01garbage\n[S]\n  A = 1 \nK=old ; not a comment\n\n; note\n[T]\nK=t\n")
            << "S" << "K" << "new"
            << QByteArray("; top comment\n\x01garbage\n[S]\n  A = 1 \nK=new\n\n; note\n[T]\nK=t\n");
        // The new line keeps the file's indentation and its spelling of the key. The blanks around
        // '=' and the old value are dropped: "  kEy = 1" becomes "  kEy=2".
        QTest::newRow("replace keeps the file's spelling of the key")
            << QByteArray("[sEcTiOn]\n  kEy = 1\n") << "Section" << "Key" << "2" << QByteArray("[sEcTiOn]\n  kEy=2\n");
        QTest::newRow("replace keeps crlf") << QByteArray("[S]\r\nK=1\r\nL=2\r\n") << "S" << "K" << "3"
                                            << QByteArray("[S]\r\nK=3\r\nL=2\r\n");
        // Reading takes the first duplicate, so writing changes that one only. The second K=2
        // stays, so a later read still gets the new value.
        QTest::newRow("only the first duplicate") << QByteArray("[S]\nK=1\nK=2\n") << "S" << "K" << "3"
                                                  << QByteArray("[S]\nK=3\nK=2\n");
        // A new key goes right after the last key line of the section, before the blank line and
        // the comment that lead into [T]. "s" also shows that the section is matched regardless of
        // letter case.
        QTest::newRow("new key after the section's last key")
            << QByteArray("[S]\nA=1\n\n; about T\n[T]\nB=2\n") << "s" << "K" << "v"
            << QByteArray("[S]\nA=1\nK=v\n\n; about T\n[T]\nB=2\n");
        QTest::newRow("new key in a section without keys") << QByteArray("[S]\n[T]\nB=2\n") << "S" << "K" << "v"
                                                           << QByteArray("[S]\nK=v\n[T]\nB=2\n");
        // The last line gets its missing line break before the new key is appended, so "A=1" and
        // "K=v" do not run together.
        QTest::newRow("new key at the end without line break") << QByteArray("[S]\nA=1") << "S" << "K" << "v"
                                                               << QByteArray("[S]\nA=1\nK=v\n");
        // An added line uses the line ending the file already uses, here CRLF.
        QTest::newRow("new key in crlf file") << QByteArray("[S]\r\nA=1\r\n") << "S" << "K" << "v"
                                              << QByteArray("[S]\r\nA=1\r\nK=v\r\n");
        // A new section goes at the end of the file after one blank line. The next two rows show
        // that a missing final break is added first and that a blank line already there is not
        // doubled.
        QTest::newRow("new section") << QByteArray("[S]\nA=1\n") << "T" << "K" << "v"
                                     << QByteArray("[S]\nA=1\n\n[T]\nK=v\n");
        QTest::newRow("new section, no final line break") << QByteArray("[S]\nA=1") << "T" << "K" << "v"
                                                          << QByteArray("[S]\nA=1\n\n[T]\nK=v\n");
        QTest::newRow("new section after a blank line") << QByteArray("[S]\nA=1\n\n") << "T" << "K" << "v"
                                                        << QByteArray("[S]\nA=1\n\n[T]\nK=v\n");
        // The value is written with no escaping, so the trailing backslash and the quotes reach
        // the file as given.
        QTest::newRow("value stored as given") << QByteArray() << "S" << "K" << "a=b;\"c\",d\\"
                                               << QByteArray("[S]\nK=a=b;\"c\",d\\\n");
        // Invalid UTF-8, a NUL byte and a last line without a break all come through the rewrite
        // untouched. Only the K line changes.
        QTest::newRow("garbage bytes survive")
            << BYTES("[S]\n\xff\xfe\x00\x01\nK=1\n\x80tail") << "S" << "K" << "2"
            << BYTES("[S]\n\xff\xfe\x00\x01\nK=2\n\x80tail");
    }
    void writeKeepsTheRestOfTheFile()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        // Rows with empty "before" leave the file absent (init removed it), so "new file" really
        // tests creation.
        if (!before.isEmpty()) writeAll(path(), before);
        IniFile ini(path());
        ini.writeString(section, key, value);
        QCOMPARE(readAll(path()), after);
        // Reading back through the same object must see its own write.
        QCOMPARE(ini.readString(section, key, QString()), value);
    }

    // Each row would change the file's structure if written as is. A line break in a value could
    // inject a new section, and a key with '=', a key that begins with ';', a blank key, or a
    // section with ']' or no name could not be read back as the same entry.
    void writeRefusesWhatCannotBeOneLine_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("line break in value") << "S" << "K" << "a\n[Other]\nX=1";
        QTest::newRow("carriage return in value") << "S" << "K" << "a\rb";
        QTest::newRow("equals sign in key") << "S" << "K=1" << "v";
        QTest::newRow("line break in key") << "S" << "K\nL" << "v";
        QTest::newRow("empty key") << "S" << " " << "v";
        QTest::newRow("comment key") << "S" << ";K" << "v";
        QTest::newRow("bracket in section") << "S]x" << "K" << "v";
        QTest::newRow("empty section") << "" << "K" << "v";
    }
    // Each refused write must throw EIniFileException and leave the file byte for byte as before.
    void writeRefusesWhatCannotBeOneLine()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QByteArray before("[S]\nK=1\n");
        writeAll(path(), before);
        IniFile ini(path());
        QVERIFY_THROWS_EXCEPTION(EIniFileException, ini.writeString(section, key, value));
        QCOMPARE(readAll(path()), before);
    }

    void writeFailuresRaiseAndLoseNothing()
    {
        // No folder for the file: the error the settings dialogs report.
        IniFile missingFolder(m_dir.filePath(QStringLiteral("no/such/folder.ini")));
        // The failed write throws, and the later read still gives the default, so the object does
        // not keep the refused value in memory.
        QVERIFY_THROWS_EXCEPTION(EIniFileException, missingFolder.writeString("S", "K", "v"));
        QCOMPARE(missingFolder.readString("S", "K", "d"), QStringLiteral("d"));

        // A folder where the file should be is neither read nor replaced.
        const QString folder = m_dir.filePath(QStringLiteral("folder.ini"));
        // A directory sits at the file's path. Reading it gives defaults, and the write must throw
        // without removing or replacing the directory.
        QVERIFY(QDir().mkpath(folder));
        IniFile onFolder(folder);
        QCOMPARE(onFolder.readString("S", "K", "d"), QStringLiteral("d"));
        QVERIFY_THROWS_EXCEPTION(EIniFileException, onFolder.writeString("S", "K", "v"));
        QVERIFY(QFileInfo(folder).isDir());
    }

    void hugeFileGivesDefaultsAndIsNeverCut()
    {
        {
            QFile f(path());
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write("[S]\nK=1\n") > 0);
            // Grows the file to one byte past IniFile::MaxFileSize, with the real section at the
            // start.
            QVERIFY(f.resize(IniFile::MaxFileSize + 1)); // sparse: costs no disk
        }
        IniFile ini(path());
        // An oversized file is not parsed, so even the K that exists gives the default. Writing
        // throws, and the size check below shows the file was not cut.
        QCOMPARE(ini.readString("S", "K", "d"), QStringLiteral("d"));
        QVERIFY_THROWS_EXCEPTION(EIniFileException, ini.writeString("S", "K", "2"));
        QCOMPARE(QFileInfo(path()).size(), IniFile::MaxFileSize + 1);
    }

    // Two objects over one path. Each write must start from what is on disk, or b's write would
    // lose a's TreeWidth, and a's second write would lose b's TabsHistory. The final file lists
    // the keys in the order they were first written, with false stored as 0.
    void twoObjectsOverOneFileKeepEachOthersKeys()
    {
        IniFile a(path());
        IniFile b(path());
        a.writeInteger("Settings", "TreeWidth", 250);
        b.writeBool("Settings", "TabsHistory", false);
        a.writeInteger("Settings", "LastDB", 3);
        QCOMPARE(b.readInteger("Settings", "TreeWidth", 0), 250);
        QCOMPARE(b.readInteger("Settings", "LastDB", 0), 3);
        QCOMPARE(a.readBool("Settings", "TabsHistory", true), false);
        QCOMPARE(readAll(path()), QByteArray("[Settings]\nTreeWidth=250\nTabsHistory=0\nLastDB=3\n"));
    }

    // The write goes through a symbolic link. The link must stay a link and the target must get
    // the new content. With the owner-only permissions set above, the group and others read bits
    // must stay clear after the rewrite.
    void writeKeepsLinkAndPermissions()
    {
        const QString target = m_dir.filePath(QStringLiteral("real.ini"));
        const QString link = m_dir.filePath(QStringLiteral("link.ini"));
        writeAll(target, "[S]\nK=1\n");
        const auto privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        QVERIFY(QFile::setPermissions(target, privateFile | QFileDevice::ReadUser | QFileDevice::WriteUser));
        QFile::remove(link);
        QVERIFY(QFile::link(target, link));
        IniFile(link).writeString("S", "K", "2");
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readAll(target), QByteArray("[S]\nK=2\n"));
        // Masks out everything but the group and others read bits. The result must be empty.
        QCOMPARE(QFileInfo(target).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }
};

QTEST_MAIN(TestIniFile)
#include "tst_inifile.moc"
