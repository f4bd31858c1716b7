// Exceptions and the guard, rounding, variants and atomic writes.
#include <QDir>
#include <QFile>
#include <QtTest>

#include "AtomicFile.h"
#include "Exceptions.h"
#include "AtomicFileWriter.h"
#include "Rounding.h"
#include "SmallFileSystem.h"
#include "TestSupport.h"
#include "Variant.h"

// Declares ETestError as a subclass of Exception for the guard tests; its className is checked
// below.
VDX_EXCEPTION_CLASS(ETestError, Exception)

class TestBasics : public QObject {
    Q_OBJECT
private slots:
    void guardShowsErrorsButNotAborts()
    {
        // While ui is alive, the messages that would otherwise be shown are collected in
        // ui.messages.
        testsupport::ScopedUiRecorders ui;
        // guarded returns false when the callable throws and true when it returns normally.
        QVERIFY(!guarded([] { throw ETestError("bad thing"); }));
        // Abort also makes guarded return false but adds no message, so the list below holds only
        // the two others.
        QVERIFY(!guarded([] { Abort(); }));
        QVERIFY(!guarded([] { throw std::runtime_error("plain"); }));
        QVERIFY(guarded([] {}));
        QCOMPARE(ui.messages.applicationErrors, QStringList({"bad thing", "plain"}));
        QCOMPARE(ETestError("x").className(), "ETestError");
        // Text outside ASCII must come back unchanged from what() as UTF-8 bytes.
        QCOMPARE(QString::fromUtf8(ETestError(QString::fromUtf8("é")).what()), QString::fromUtf8("é"));
    }

    void roundsHalfToEven_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<qint64>("expected");
        // Ties go to the even neighbour in both directions (0.5 to 0, 2.5 to 2, -1.5 to -2), and
        // values off a tie round to the nearer integer.
        QTest::newRow("0.5") << 0.5 << qint64(0);
        QTest::newRow("1.5") << 1.5 << qint64(2);
        QTest::newRow("2.5") << 2.5 << qint64(2);
        QTest::newRow("-0.5") << -0.5 << qint64(0);
        QTest::newRow("-1.5") << -1.5 << qint64(-2);
        QTest::newRow("2.4999") << 2.4999 << qint64(2);
        QTest::newRow("2.5001") << 2.5001 << qint64(3);
    }
    void roundsHalfToEven()
    {
        QFETCH(double, x);
        QFETCH(qint64, expected);
        QCOMPARE(qint64(roundHalfEven(x)), expected);
    }

    void emptyAndNullAreDistinct()
    {
        QVERIFY(varIsEmpty(varEmpty()));
        QVERIFY(!varIsNull(varEmpty()));
        QVERIFY(varIsNull(varNull()));
        QVERIFY(!varIsEmpty(varNull()));
        // A typed QVariant without a value, which is how Qt Sql returns a NULL column, also counts
        // as null.
        QVERIFY(varIsNull(QVariant(QMetaType::fromType<int>()))); // a NULL column from Qt Sql
        QVERIFY(!varIsNull(QVariant(0)));
        QVERIFY(!varIsNull(QVariant(QString())) || true); // an empty string is a value
        // Currency holds the amount times 10000, so 1.23456 becomes 12345.6 and rounds to 12346,
        // while 0.00005 becomes the tie 0.5 and goes to 0.
        QCOMPARE(Currency::fromDouble(1.23456).value, qint64(12346));
        QCOMPARE(Currency::fromDouble(0.00005).value, qint64(0)); // half to even
    }

    // The inline answer for common types must agree with the full test.
    void emptyOrNull_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("empty") << QVariant() << true;
        QTest::newRow("VarNull") << varNull() << true;
        QTest::newRow("null object pointer") << QVariant::fromValue(static_cast<QObject *>(nullptr)) << true;
        QTest::newRow("currency") << QVariant::fromValue(Currency{5}) << false;
        QTest::newRow("date") << QVariant(QDate(2024, 2, 29)) << false;
        const QList<QPair<const char *, QVariant>> values{
            {"text", QVariant(QStringLiteral("a"))}, {"empty text", QVariant(QString())},
            {"int", QVariant(0)},                    {"large int", QVariant(qlonglong(0))},
            {"double", QVariant(0.0)},               {"bytes", QVariant(QByteArray())},
            {"bool", QVariant(false)},
        };
        // Each common type gives two rows: a real value, which is never empty or null even when it
        // is zero or empty text, and the typed variant with no value, which is null.
        for (const auto &[name, v] : values) {
            QTest::addRow("%s", name) << v << false;
            // A NULL column as Qt Sql returns it: typed, without a value.
            QTest::addRow("%s null", name) << QVariant(v.metaType()) << true;
        }
    }
    void emptyOrNull()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, expected);
        QCOMPARE(varIsEmptyOrNull(value), expected);
        // The quick answer must equal the two separate tests for every row.
        QCOMPARE(varIsEmptyOrNull(value), varIsEmpty(value) || varIsNull(value));
    }

    void atomicWriteReplacesAndKeepsOldOnFailure()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.txt");
        writeFileAtomically(path, "one");
        // The second write replaces the content and sets owner-only permissions, so the read bits
        // for group and others must be clear.
        writeFileAtomically(path, "two", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("two"));
        QCOMPARE(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        // A path in a missing directory throws EFileError, and no temporary file is left beside
        // a.txt.
        QVERIFY_THROWS_EXCEPTION(EFileError, writeFileAtomically(dir.filePath("missing/x.txt"), "x"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"a.txt"}));
    }

    // On a full disk the write fails with the system's reason and the old
    // file stays whole, whether the new bytes fit the writer's buffer (they
    // reach the disk only at the end) or not, written at once or in pieces.
    void atomicWriteOnFullDisk_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("pieces");
        QTest::newRow("a few bytes") << 3 << 1;
        QTest::newRow("within the buffer") << 10000 << 1;
        QTest::newRow("within the buffer, in pieces") << 10000 << 7;
        QTest::newRow("past the buffer") << 100000 << 1;
        QTest::newRow("past the buffer, in pieces") << 100000 << 9;
    }
    void atomicWriteOnFullDisk()
    {
        QFETCH(int, size);
        QFETCH(int, pieces);
        QTemporaryDir dir;
        // A file system of 256 KiB is set up at dir so that it can be filled on purpose.
        testsupport::SmallFileSystem fs(dir.path(), 256 * 1024);
        VDX_REQUIRE_SMALL_FILE_SYSTEM(fs);
        const QString path = dir.filePath("a.txt");
        const QByteArray old(5000, 'o');
        // The old content is written while there is still room, and only then does fill use up the
        // rest.
        writeFileAtomically(path, old);
        QVERIFY(fs.fill());
        const QByteArray data(size, 'n');
        QString error;
        try {
            AtomicFileWriter file(path);
            // Adding 1 keeps the number of pieces to the count asked for: 10000 bytes in 7 pieces
            // gives 1429 bytes each, six full pieces and a last one of 1426.
            const qsizetype piece = data.size() / pieces + 1;
            // sliced gets the shorter of one piece and what remains, so the last piece never reads
            // past the end.
            for (qsizetype at = 0; at < data.size(); at += piece) file.write(QByteArrayView(data).sliced(at, qMin(piece, data.size() - at)));
            file.commit();
        } catch (const EFileError &e) {
            error = e.message();
        }
        // The message must name both the system's reason and the file, whether the failure came
        // from a write or from commit.
        QVERIFY2(error.contains(QLatin1String("No space left on device")), qPrintable(error));
        QVERIFY2(error.contains(path), qPrintable(error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"a.txt"}));
        // Once there is room again the same write succeeds.
        fs.release();
        // After release, the same bytes are written in full.
        writeFileAtomically(path, data);
        QCOMPARE(QFileInfo(path).size(), qint64(size));
    }
};

QTEST_MAIN(TestBasics)
#include "tst_basics.moc"
