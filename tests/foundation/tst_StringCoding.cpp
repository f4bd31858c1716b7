// Coding of stored passwords and connection strings.
#include <QFile>
#include <QtTest>

#include "StringCoding.h"
#include "TestSupport.h"
#include "VandrelDbExplorerClasses.h"

class TestStringCoding : public QObject {
    Q_OBJECT
private slots:
    void decodingGivesBackWhatWasCoded_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::newRow("one character") << "a";
        // 61 characters is one past a 60-byte area.
        QTest::newRow("beyond the old 60-byte area") << QString(61, 'p');
        QTest::newRow("connection string")
            << "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=C:\\data\\shop.accdb;Persist Security Info=False;"
               "Jet OLEDB:Database Password=pa;ss";
        QTest::newRow("non-ASCII") << QString::fromUtf8("pässwörd ✓ 密码 😀");
        QTest::newRow("quotes, line breaks, NUL") << QString("a'b\"c\r\nd") + QChar(0) + "e";
        QTest::newRow("long") << QString(100000, 'x');
        // A leading U+FEFF is part of the password, not a signature to drop.
        QTest::newRow("leading byte order mark") << QString(QChar(0xFEFF)) + "pw";
        // A value made of nothing but U+FEFF must also come back whole, not as empty text.
        QTest::newRow("only a byte order mark") << QString(QChar(0xFEFF));
    }
    void decodingGivesBackWhatWasCoded()
    {
        QFETCH(QString, plain);
        testsupport::TempConfigHome home;
        const QString coded = EncodeString(plain);
        // Each coded value starts with the version prefix vx1: followed by base64.
        QVERIFY(coded.startsWith("vx1:"));
        // Only printable ASCII without spaces, so the value can sit in a text or ini file as it
        // is.
        for (QChar c : coded) QVERIFY(c.unicode() > 32 && c.unicode() < 127);
        // No four-character run of the plain text is visible in the coded form.
        if (plain.size() > 3) QVERIFY(!coded.contains(plain.left(4)));
        // Coding the same text twice gives different values, yet both decode.
        QVERIFY(EncodeString(plain) != coded); // a fresh nonce each time
        bool ok = false;
        QCOMPARE(DecodeString(coded, &ok), plain);
        QVERIFY(ok);
    }

    void theEmptyTextStaysEmpty()
    {
        testsupport::TempConfigHome home;
        // Empty text maps to empty text in both directions and creates no key file.
        QCOMPARE(EncodeString(QString()), QString());
        bool ok = false;
        QCOMPARE(DecodeString(QString(), &ok), QString());
        QVERIFY(ok);
        QVERIFY(!QFile::exists(CodingKeyPath())); // nothing secret was coded
    }

    void theKeyIsRandomPrivateAndKept()
    {
        testsupport::TempConfigHome home;
        const QString coded = EncodeString("secret");
        QFile key(CodingKeyPath());
        QVERIFY(key.open(QIODevice::ReadOnly));
        // The key is 32 bytes and readable only by its owner. The data folder grants no group or
        // other access at all.
        QCOMPARE(key.size(), 32);
        const auto group = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                           | QFileDevice::WriteOther;
        QCOMPARE(key.permissions() & group, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(DataFolder()).permissions() & (group | QFileDevice::ExeGroup | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
        const QByteArray first = key.readAll();
        EncodeString("again");
        key.seek(0);
        // Later encodings reuse the stored key and do not replace it.
        QCOMPARE(key.readAll(), first);

        // Another user's folder has another key: the value does not decode there.
        testsupport::TempConfigHome other;
        EncodeString("x");
        QFile otherKey(CodingKeyPath());
        QVERIFY(otherKey.open(QIODevice::ReadOnly));
        QVERIFY(otherKey.readAll() != first);
        bool ok = true;
        QCOMPARE(DecodeString(coded, &ok), QString());
        QVERIFY(!ok);
    }

    void valuesThatDoNotDecodeCountAsNone_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain text") << "secret";
        QTest::newRow("prefix only") << "vx1:";
        QTest::newRow("not base64") << "vx1:@@@@";
        // 20 bytes is too short to be a valid coded value.
        QTest::newRow("too short") << "vx1:" + QString::fromLatin1(QByteArray(20, 'a').toBase64());
        QTest::newRow("non-Latin-1") << QString::fromUtf8("vx1:密码");
        QTest::newRow("other version") << "vx2:AAAA";
    }
    void valuesThatDoNotDecodeCountAsNone()
    {
        QFETCH(QString, value);
        testsupport::TempConfigHome home;
        EncodeString("make a key");
        bool ok = true;
        QCOMPARE(DecodeString(value, &ok), QString());
        QVERIFY(!ok);
    }

    void alteredValuesAreRefused()
    {
        testsupport::TempConfigHome home;
        const QString coded = EncodeString("password");
        QByteArray raw = QByteArray::fromBase64(coded.mid(4).toLatin1());
        // One bit is flipped at the first, middle and last byte, and each change must make
        // decoding fail.
        for (qsizetype i : {qsizetype(0), raw.size() / 2, raw.size() - 1}) {
            QByteArray changed = raw;
            changed[i] = char(changed[i] ^ 1);
            bool ok = true;
            QCOMPARE(DecodeString("vx1:" + QString::fromLatin1(changed.toBase64()), &ok), QString());
            QVERIFY(!ok);
        }
        // Dropping the last four base64 characters also makes decoding fail.
        QVERIFY(DecodeString(coded.left(coded.size() - 4)).isEmpty());
    }

    void aDamagedKeyFileIsNeitherUsedNorReplaced()
    {
        testsupport::TempConfigHome home;
        ForceDataFolder();
        QFile key(CodingKeyPath());
        QVERIFY(key.open(QIODevice::WriteOnly));
        key.write("short");
        key.close();
        // A key file of the wrong size makes encoding throw rather than code with it.
        QVERIFY_THROWS_EXCEPTION(EStringCoding, EncodeString("x"));
        QVERIFY(key.open(QIODevice::ReadOnly));
        // The damaged key file is left exactly as it was.
        QCOMPARE(key.readAll(), QByteArray("short"));
        bool ok = true;
        // Decoding with the damaged key gives empty text and ok false.
        QCOMPARE(DecodeString("vx1:" + QString::fromLatin1(QByteArray(60, 'a').toBase64()), &ok), QString());
        QVERIFY(!ok);
    }
};

QTEST_MAIN(TestStringCoding)
#include "tst_StringCoding.moc"
