// dBASE tables of a BDE folder as other programs write them (Python's dbf
// module in dBASE III, FoxPro and Visual FoxPro form, shapelib): every
// value read as their reader reads it, edits through SQL, the table tab and
// live query results written back in the file's own code page and read
// back by them, values and changes a table cannot take refused with the
// file left as it was; and what the folder takes for a table (no fields,
// repeated or awkward names, pipes, text tables in a code page).
#include <QDate>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <cmath>
#include <shapefil.h>

#include "BdeFixtures.h"
#include "ConnectionBDE.h"
#include "KindChecks.h"
#include "TestSupport.h"
#include "Variant.h"
#include "bde/BdeDecimal.h"
#include "dataset/DataSet.h"

using namespace testsupport;
using namespace bdefixtures;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Runs a script of Python's dbf module that writes the table at the path
// given as argument 1 (sys.argv[1]).
bool pythonWrite(const QString &path, const QString &script)
{
    bool ok = false;
    run(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QStringLiteral("import dbf, sys, datetime, decimal\n") + script, path}, &ok);
    return ok;
}

// The rows as the dbf module reads them, each value in one form both sides
// can give: null and empty text "-", dates and date-times in ISO form,
// numbers as Python prints them, currency with its four decimals.
QStringList theirRows(const QString &path)
{
    const QByteArray out =
        python(QStringLiteral("import dbf, sys, datetime, decimal\n"
                              "def text(v):\n"
                              "    if v is None or isinstance(v, type(dbf.Null)): return '-'\n"
                              "    if isinstance(v, bool): return 'true' if v else 'false'\n"
                              "    if isinstance(v, datetime.datetime): return v.strftime('%Y-%m-%dT%H:%M:%S')\n"
                              "    if isinstance(v, datetime.date): return v.isoformat()\n"
                              "    if isinstance(v, dbf.Date): return v.strftime('%Y-%m-%d') if v else '-'\n"
                              "    if isinstance(v, float): return repr(v)\n"
                              "    if isinstance(v, decimal.Decimal): return str(v)\n"
                              "    if isinstance(v, str): return v.rstrip().replace('\\r', '\\\\r').replace('\\n', '\\\\n') or '-'\n"
                              "    return str(v)\n"
                              "t = dbf.Table(%1)\n"
                              "t.open()\n"
                              "for r in t:\n"
                              "    if dbf.is_deleted(r): continue\n"
                              "    sys.stdout.buffer.write(('|'.join(text(v) for v in r) + '\\n').encode('utf-8'))\n"
                              "t.close()\n")
                   .arg(QLatin1Char('\'') + path + QLatin1Char('\'')));
    QStringList rows = QString::fromUtf8(out).split(QLatin1Char('\n'));
    if (!rows.isEmpty() && rows.last().isEmpty()) rows.removeLast();
    return rows;
}

// Our rows in the same form.
QStringList ourRows(TDataSet *ds)
{
    QStringList rows;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        QStringList values;
        for (TField *f : ds->Fields()) {
            const QVariant v = f->Value();
            if (varIsEmptyOrNull(v) || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
                values << QStringLiteral("-");
            else if (v.typeId() == QMetaType::QDate)
                values << v.toDate().toString(Qt::ISODate);
            else if (v.typeId() == QMetaType::QDateTime)
                values << v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
            else if (varIsCurrency(v)) {
                const qint64 units = v.value<Currency>().value;
                const quint64 magnitude = units < 0 ? 0 - quint64(units) : quint64(units);
                values << QStringLiteral("%1%2.%3").arg(units < 0 ? "-" : "").arg(magnitude / 10000).arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
            }
            else if (v.typeId() == QMetaType::Double)
                values << QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
            else
                values << v.toString().replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
        }
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

QStringList tableRows(TConnectionBDE &c, const QString &table)
{
    std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, table));
    t->Open();
    return ourRows(t.get());
}

// How a change reaches the table.
enum Path { BySql, ByTable, ByLiveQuery };

// Sets field to value in the row whose key field holds key.
void setValue(TConnectionBDE &c, Path path, const QString &table, const QString &keyField, const QVariant &key,
              const QString &field, const QVariant &value)
{
    if (path == BySql) {
        TVandrelParams params{TVandrelParam{QStringLiteral("v"), value}, TVandrelParam{QStringLiteral("k"), key}};
        c.ExecuteQuery(QStringLiteral("UPDATE %1 SET %2 = :v WHERE %3 = :k").arg(table, field, keyField), &params);
        return;
    }
    std::unique_ptr<TDataSet> t(path == ByTable ? c.OpenTable(nullptr, table)
                                                : c.OpenQuery(nullptr, QStringLiteral("SELECT * FROM ") + table, nullptr, false));
    t->Open();
    QVERIFY(t->Locate(keyField, key, {}));
    t->Edit();
    try {
        t->FieldByName(field)->SetValue(value);
        t->Post();
    } catch (...) {
        t->Cancel();
        throw;
    }
}

int headerLength(const QByteArray &file) { return quint8(file[8]) | quint8(file[9]) << 8; }
int recordLength(const QByteArray &file) { return quint8(file[10]) | quint8(file[11]) << 8; }

// people.dbf with the language driver byte set to driver (0: none).
bool peopleWithDriver(const QString &path, int driver)
{
    if (!pythonCreate(path)) return false;
    QByteArray bytes = readAll(path);
    bytes[29] = char(driver);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestBdeDbase : public QObject {
    Q_OBJECT

private slots:
    // Tables of every kind the dbf module writes, read value by value as
    // it reads them; those with fields this program does not write open
    // read-only and tell which field stops them.
    void readAsTheirReader_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("removed"); // a file deleted before reading
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("readOnly"); // part of the refusal; empty: writable
        const QString vfp = QStringLiteral(
            "t = dbf.Table(sys.argv[1], 'name C(10) null; num I null; dbl B null; cur Y null; ts T null; note M null', "
            "dbf_type='vfp', codepage='cp1252')\n"
            "t.open(dbf.READ_WRITE)\n"
            "t.append(('B\\u00e4r', -7, 2.5, decimal.Decimal('1.2345'), datetime.datetime(2021, 2, 3, 4, 5, 6), "
            "'a memo \\u00e4'))\n"
            "t.append(('Cy', 2147483646, -0.1, decimal.Decimal('-922337203685477.5807'), "
            "datetime.datetime(1999, 12, 31, 23, 59, 59), ''))\n"
            "t.append(('x', dbf.Null, dbf.Null, 3, dbf.Null, dbf.Null))\n"
            "t.close()\n");
        QTest::newRow("Visual FoxPro I, B, Y, T, memo and null flags")
            << vfp << QString()
            << QStringList{"B\u00e4r|-7|2.5|1.2345|2021-02-03T04:05:06|a memo \u00e4",
                           "Cy|2147483646|-0.1|-922337203685477.5807|1999-12-31T23:59:59|-", "x|-|-|3.0000|-|-"}
            << "NUM is a Visual FoxPro integer field";
        const QString memo = QStringLiteral(
            "t = dbf.Table(sys.argv[1], 'name C(10); note M', dbf_type='%1', codepage='cp1252')\n"
            "t.open(dbf.READ_WRITE)\n"
            "t.append(('Ann', 'memo \\u00e4 text\\r\\nline 2'))\n"
            "t.append(('Bob', ''))\n"
            "t.append(('Cy', 'x' * 1500))\n"
            "t.close()\n");
        const QStringList memoRows{"Ann|memo \u00e4 text\\r\\nline 2", "Bob|-", "Cy|" + QString(1500, u'x')};
        QTest::newRow("dBASE III memo (.dbt)") << memo.arg("db3") << QString() << memoRows << "NOTE is a memo field";
        QTest::newRow("FoxPro memo (.fpt)") << memo.arg("fp") << QString() << memoRows << "NOTE is a memo field";
        QTest::newRow("memo file missing") << memo.arg("db3") << "t.dbt" << QStringList{"Ann|-", "Bob|-", "Cy|-"}
                                           << "NOTE is a memo field";
        const QString coded = QStringLiteral(
            "t = dbf.Table(sys.argv[1], 'name C(20); qty N(5,0)', dbf_type='db3', codepage='%1')\n"
            "t.open(dbf.READ_WRITE)\n"
            "t.append(('%2', 1))\n"
            "t.close()\n");
        QTest::newRow("Mac Cyrillic (0x96)") << coded.arg("mac_cyrillic", "\\u041f\\u0440\\u0438\\u0432\\u0435\\u0442")
                                             << QString() << QStringList{"\u041f\u0440\u0438\u0432\u0435\u0442|1"} << QString();
        QTest::newRow("Mac Central European (0x97)") << coded.arg("mac_latin2", "\\u010ce\\u0161tina") << QString()
                                                     << QStringList{"\u010ce\u0161tina|1"} << QString();
        QTest::newRow("Mac Greek (0x98)") << coded.arg("mac_greek", "\\u0395\\u03bb\\u03bb\\u03ac\\u03b4\\u03b1")
                                          << QString() << QStringList{"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1|1"} << QString();
        QTest::newRow("Windows-1251") << coded.arg("cp1251", "\\u041c\\u0438\\u0440") << QString()
                                      << QStringList{"\u041c\u0438\u0440|1"} << QString();
        QTest::newRow("DOS 437") << coded.arg("cp437", "\\u00c7a \\u2591") << QString()
                                 << QStringList{"\u00c7a \u2591|1"} << QString();
    }
    void readAsTheirReader()
    {
        QFETCH(QString, script);
        QFETCH(QString, removed);
        QFETCH(QStringList, expected);
        QFETCH(QString, readOnly);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("t.dbf"));
        QVERIFY(pythonWrite(file, script));
        if (removed.isEmpty()) QCOMPARE(theirRows(file), expected);
        else QVERIFY(QFile::remove(dir.filePath(removed)));
        const QByteArray before = readAll(file);
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        QCOMPARE(tableRows(c, QStringLiteral("t")), expected);
        // SQL computes on the values, not on their bytes.
        if (expected.value(0).startsWith(QLatin1String("B\u00e4r|-7")))
            QCOMPARE(queryRows(c, QStringLiteral("SELECT num + 1, dbl * 2, ts FROM t WHERE num < 0")),
                     QStringList{"-6|5|2021-02-03T04:05:06.000"});
        std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, QStringLiteral("t")));
        t->Open();
        QCOMPARE(t->CanModify(), readOnly.isEmpty());
        if (readOnly.isEmpty()) return;
        const QString error = errorOf([&] { t->Edit(); });
        QVERIFY2(error.contains(readOnly) && error.contains(QLatin1String("read-only")), qPrintable(error));
        const QString sqlError = errorOf([&] { c.ExecuteQuery(QStringLiteral("DELETE FROM t"), nullptr); });
        QVERIFY2(sqlError.contains(readOnly), qPrintable(sqlError));
        QCOMPARE(readAll(file), before);
    }

    // Text in the Mac pages is written back in them, through every path:
    // only the field's bytes and the header's date change, and the dbf
    // module reads the new value.
    void writtenInItsCodePage_data()
    {
        QTest::addColumn<int>("path");
        QTest::addColumn<QString>("codepage");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("Mac Cyrillic, SQL") << int(BySql) << "mac_cyrillic" << "\u041c\u0438\u0440" << QByteArray("\x8C\xE8\xF0");
        QTest::newRow("Mac Cyrillic, table") << int(ByTable) << "mac_cyrillic" << "\u041c\u0438\u0440" << QByteArray("\x8C\xE8\xF0");
        QTest::newRow("Mac Greek, live query") << int(ByLiveQuery) << "mac_greek" << "\u0395\u03bb" << QByteArray("\xB6\xEC");
        QTest::newRow("Mac Central European, SQL") << int(BySql) << "mac_latin2" << "Caf\u00e9" << QByteArray("Caf\x8E");
    }
    void writtenInItsCodePage()
    {
        QFETCH(int, path);
        QFETCH(QString, codepage);
        QFETCH(QString, value);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("t.dbf"));
        QVERIFY(pythonWrite(file, QStringLiteral("t = dbf.Table(sys.argv[1], 'name C(20); qty N(5,0)', dbf_type='db3', "
                                                 "codepage='%1')\n"
                                                 "t.open(dbf.READ_WRITE)\n"
                                                 "t.append(('one', 1))\n"
                                                 "t.append(('two', 2))\n"
                                                 "t.close()\n")
                                      .arg(codepage)));
        const QByteArray before = readAll(file);
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        setValue(c, Path(path), QStringLiteral("t"), QStringLiteral("qty"), 2, QStringLiteral("name"), value);
        const QByteArray after = readAll(file);
        const qint64 field = headerLength(before) + recordLength(before) + 1;
        for (qint64 at : differences(before, after))
            QVERIFY2((at >= 1 && at <= 3) || (at >= field && at < field + 20), qPrintable(QString::number(at)));
        QCOMPARE(after.mid(field, bytes.size() + 1), bytes + ' ');
        QCOMPARE(theirRows(file), (QStringList{"one|1", value + "|2"}));
        QCOMPARE(tableRows(c, QStringLiteral("t")), (QStringList{"one|1", value + "|2"}));
    }

    // A language driver naming a page not known here shows the table, but
    // takes no change: its text would be written in a guess.
    void unknownLanguageDriver_data()
    {
        QTest::addColumn<int>("driver");
        QTest::addColumn<QByteArray>("cpg"); // empty: no .cpg file
        QTest::addColumn<QString>("reason");
        QTest::newRow("0x68, Kamenicky") << 0x68 << QByteArray() << "language driver 0x68";
        QTest::newRow("0xEE, none at all") << 0xEE << QByteArray() << "language driver 0xee";
        QTest::newRow(".cpg naming no page known") << 0 << QByteArray("KAMENICKY") << ".cpg file";
    }
    void unknownLanguageDriver()
    {
        QFETCH(int, driver);
        QFETCH(QByteArray, cpg);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("people.dbf"));
        QVERIFY(peopleWithDriver(file, driver));
        if (!cpg.isEmpty()) writeFile(dir.filePath(QStringLiteral("people.cpg")), cpg);
        const QByteArray before = readAll(file);
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        QCOMPARE(queryRows(c, QStringLiteral("SELECT name, qty FROM people")).value(1), QStringLiteral("Ann|12345"));
        for (int path : {BySql, ByTable}) {
            const QString error = errorOf([&] {
                setValue(c, Path(path), QStringLiteral("people"), QStringLiteral("name"), QStringLiteral("Ann"),
                         QStringLiteral("name"), QStringLiteral("Bo"));
            });
            QVERIFY2(error.contains(reason) && error.contains(QLatin1String("read-only")),
                     qPrintable(error));
        }
        QCOMPARE(readAll(file), before);
    }

    // A value the field cannot hold exactly is refused, naming the field,
    // on every path; the file stays as it was. What it holds is taken.
    void exactValues_data()
    {
        QTest::addColumn<int>("path");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("stored"); // empty: refused
        for (const auto &[name, path] : {std::pair{"SQL", BySql}, {"table", ByTable}, {"live query", ByLiveQuery}}) {
            QTest::addRow("fraction into N(5,0), %s", name) << int(path) << "qty" << QVariant(1.5) << QString();
            QTest::addRow("third decimal into N(12,2), %s", name) << int(path) << "amt" << QVariant(1.239) << QString();
        }
        QTest::newRow("fraction as text into N(5,0), table") << int(ByTable) << "qty" << QVariant("2.5") << QString();
        QTest::newRow("whole double into N(5,0), SQL") << int(BySql) << "qty" << QVariant(7.0) << "7";
        QTest::newRow("two decimals into N(12,2), table") << int(ByTable) << "amt" << QVariant(1.24) << "1.24";
        // 0.1 + 0.2 is 0.30000000000000004: its digits do not fit two
        // decimals; rounded to them, they do.
        QTest::newRow("a sum's last bits, SQL") << int(BySql) << "amt" << QVariant(0.1 + 0.2) << QString();
        QTest::newRow("a sum rounded, SQL") << int(BySql) << "amt" << QVariant(std::round((0.1 + 0.2) * 100) / 100) << "0.3";
    }
    void exactValues()
    {
        QFETCH(int, path);
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, stored);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("people.dbf"));
        QVERIFY(pythonCreate(file));
        const QByteArray before = readAll(file);
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        const QString error = errorOf([&] {
            setValue(c, Path(path), QStringLiteral("people"), QStringLiteral("name"), QStringLiteral("Ann"), field, value);
        });
        if (stored.isEmpty()) {
            QVERIFY2(error.contains(field, Qt::CaseInsensitive) &&
                         (error.contains(QLatin1String("does not fit")) || error.contains(QLatin1String("not a valid integer"))),
                     qPrintable(error));
            QCOMPARE(readAll(file), before);
            return;
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        TConnectionBDE again;
        again.SetDatabaseName(dir.path());
        QCOMPARE(queryRows(again, QStringLiteral("SELECT %1 FROM people WHERE name = 'Ann'").arg(field)), QStringList{stored});
        QCOMPARE(pythonDump(file).value(1).split('|').value(field == QLatin1String("qty") ? 1 : 2), stored.toUtf8());
    }

    // A value is held against the field's decimals by its own digits, not
    // within a float's tolerance: in N(24,15), the real type GDAL writes, a
    // 16th decimal is refused however small, and what fits is written digit
    // for digit; on every path.
    void decimalsOfTheValue_data()
    {
        QTest::addColumn<int>("path");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("stored"); // the field's bytes, blanks cut; empty: refused
        for (const auto &[name, path] : {std::pair{"SQL", BySql}, {"table", ByTable}, {"live query", ByLiveQuery}}) {
            QTest::addRow("4e-16 into N(24,15), %s", name) << int(path) << "real" << QVariant(0.0000000000000004) << QByteArray();
            QTest::addRow("16 decimals into N(24,15), %s", name) << int(path) << "real" << QVariant(0.1234567890123456)
                                                                 << QByteArray();
            QTest::addRow("1e-16 into N(12,2), %s", name) << int(path) << "amt" << QVariant(1e-16) << QByteArray();
        }
        QTest::newRow("15 decimals into N(24,15), SQL") << int(BySql) << "real" << QVariant(0.123456789012345)
                                                        << QByteArray("0.123456789012345");
        QTest::newRow("4e-15 into N(24,15), table") << int(ByTable) << "real" << QVariant(4e-15)
                                                    << QByteArray("0.000000000000004");
        QTest::newRow("negative into N(24,15), live query") << int(ByLiveQuery) << "real" << QVariant(-1234567.5)
                                                            << QByteArray("-1234567.500000000000000");
        QTest::newRow("whole number as text into N(12,2), table") << int(ByTable) << "amt" << QVariant("-7") << QByteArray("-7.00");
        QTest::newRow("too wide for N(12,2), SQL") << int(BySql) << "amt" << QVariant(1e10) << QByteArray();
    }
    void decimalsOfTheValue()
    {
        QFETCH(int, path);
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QByteArray, stored);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("m.dbf"));
        QVERIFY(shapelibCreate(file, {"-s", "name", "10", "-n", "real", "24", "15", "-n", "amt", "12", "2"},
                               {{"Ann", "0.5", "1.25"}, {"Bob", "2", "3"}}));
        const QByteArray before = readAll(file);
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        const QString error = errorOf([&] {
            setValue(c, Path(path), QStringLiteral("m"), QStringLiteral("name"), QStringLiteral("Bob"), field, value);
        });
        if (stored.isEmpty()) {
            QVERIFY2(error.contains(field) && error.contains(QLatin1String("does not fit")), qPrintable(error));
            QCOMPARE(readAll(file), before);
            return;
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QByteArray after = readAll(file);
        const qint64 at = headerLength(after) + recordLength(after) + 1 + (field == QLatin1String("real") ? 10 : 34);
        QCOMPARE(after.mid(at, field == QLatin1String("real") ? 24 : 12).trimmed(), stored);
        // shapelib reads the digits written.
        QVERIFY(shapelibDump(file).value(2).simplified().split(' ').contains(stored));
    }

    // The text of a number as the N and F fields and Paradox BCD take it:
    // plain or with an exponent of one to four digits, ASCII digits only.
    void decimalTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value"); // with its own decimals; empty: no number
        const struct {
            const char *text, *value;
        } cases[] = {
            {"5", "5"}, {"-1.5", "-1.5"}, {" +3 ", "3"}, {"5.", "5"}, {".5", "0.5"}, {"00120.0500", "120.05"},
            {"-0.000", "0"}, {"2e-3", "0.002"}, {"1.5E2", "150"}, {"1e+0004", "10000"},
            {"123456789012345678901234567.89", "123456789012345678901234567.89"},
            {"", ""}, {".", ""}, {"-", ""}, {"e5", ""}, {"1e", ""}, {"1e-", ""}, {"1e12345", ""}, {"1.2.3", ""},
            {"1,5", ""}, {"--1", ""}, {"1e+-2", ""}, {"1 2", ""}, {"0x10", ""},
        };
        for (const auto &c : cases) QTest::addRow("\"%s\"", c.text) << QString::fromLatin1(c.text) << QString::fromLatin1(c.value);
        // Digits of other scripts are no digits here.
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("\u0661\u0662") << QString();
    }
    void decimalTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, value);
        TBdeDecimal number;
        const bool read = TBdeDecimal::fromText(text, number);
        QCOMPARE(read, !value.isEmpty());
        if (read) QCOMPARE(QString::fromLatin1(number.fixed(int(number.decimals()))), value);
    }

    // A date field narrower than the eight digits of a date would keep part
    // of one: the table is read-only, naming the field, on every path.
    void narrowDateField()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("d.dbf"));
        DBFHandle h = DBFCreate(QFile::encodeName(file).constData());
        QVERIFY(h);
        DBFAddNativeFieldType(h, "name", 'C', 10, 0);
        DBFAddNativeFieldType(h, "day", 'D', 6, 0);
        DBFWriteStringAttribute(h, 0, 0, "Ann");
        DBFWriteNULLAttribute(h, 0, 1);
        DBFClose(h);
        const QByteArray before = readAll(file);
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        QCOMPARE(queryRows(c, QStringLiteral("SELECT name, day FROM d")), QStringList{"Ann|-"});
        for (int path : {BySql, ByTable, ByLiveQuery}) {
            const QString error = errorOf([&] {
                setValue(c, Path(path), QStringLiteral("d"), QStringLiteral("name"), QStringLiteral("Ann"),
                         QStringLiteral("day"), QDate(1989, 9, 17));
            });
            QVERIFY2(error.contains(QLatin1String("day is a date field of 6 bytes")) && error.contains(QLatin1String("read-only")),
                     qPrintable(error));
        }
        QCOMPARE(readAll(file), before);
    }

    // A Visual FoxPro field of variable length keeps its length in its last
    // byte; one of no bytes is a damaged table, not a read before the field.
    void variableFieldWithoutBytes()
    {
        QTemporaryDir dir;
        // name V(0) with its length bit set in _NullFlags (1 byte, bit 0),
        // one record.
        QByteArray bytes(32, '\0');
        bytes[0] = 0x30;
        bytes[4] = 1;
        const int headerSize = 32 + 2 * 32 + 1;
        bytes[8] = char(headerSize);
        bytes[10] = 2;
        QByteArray name(32, '\0'), flags(32, '\0');
        name.replace(0, 4, "NAME");
        name[11] = 'V';
        flags.replace(0, 10, "_NullFlags");
        flags[11] = '0';
        flags[16] = 1;
        flags[18] = 0x01;
        bytes += name + flags + '\x0D' + QByteArray(" \x01", 2) + '\x1A';
        writeFile(dir.filePath(QStringLiteral("v.dbf")), bytes);
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        const QString error = errorOf([&] { queryRows(c, QStringLiteral("SELECT * FROM v")); });
        QVERIFY2(error.contains(QLatin1String("NAME is of variable length but takes no bytes")), qPrintable(error));
    }

    // Tables GDAL writes in a code page name it in a .cpg file as its
    // converter calls it: each is read in that page, takes a change written
    // in it, and GDAL reads the change back.
    void cpgNamesOfGdal_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("changed");
        const QString russian = QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442"), world = QStringLiteral("\u041c\u0438\u0440");
        QTest::newRow("KOI8-R") << "KOI8-R" << russian << world;
        QTest::newRow("KOI8-U") << "KOI8-U" << QStringLiteral("\u0407\u0436\u0430\u043a") << QStringLiteral("\u0491\u0456\u0454");
        QTest::newRow("CP1251") << "CP1251" << russian << world;
        QTest::newRow("IBM866") << "IBM866" << russian << world;
        QTest::newRow("CP866") << "CP866" << russian << world;
        QTest::newRow("ISO-8859-5") << "ISO-8859-5" << russian << world;
        QTest::newRow("CP850") << "CP850" << QStringLiteral("\u00c7a \u00e4") << QStringLiteral("\u00d1o\u00eb");
        QTest::newRow("LATIN1") << "LATIN1" << QStringLiteral("B\u00e4r") << QStringLiteral("\u00c5se");
        QTest::newRow("CP1253") << "CP1253" << QStringLiteral("\u0395\u03bb\u03bb\u03ac\u03b4\u03b1") << QStringLiteral("\u0393\u03b7");
        QTest::newRow("UTF-8") << "UTF-8" << QStringLiteral("\u4e2d\u6587") << QStringLiteral("B\u00e4r \u20ac");
    }
    void cpgNamesOfGdal()
    {
        QFETCH(QString, encoding);
        QFETCH(QString, text);
        QFETCH(QString, changed);
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("in.csv"));
        writeFile(csv, QStringLiteral("id,name\n1,%1\n2,x\n").arg(text).toUtf8());
        const QString file = dir.filePath(QStringLiteral("t.dbf"));
        bool ok = false;
        run(QStringLiteral("ogr2ogr"), {"-f", "ESRI Shapefile", "-lco", "ENCODING=" + encoding, file, csv}, &ok);
        QVERIFY(ok);
        QVERIFY(QFile::remove(csv));
        QCOMPARE(QString::fromLatin1(readAll(dir.filePath(QStringLiteral("t.cpg")))), encoding);
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        QCOMPARE(queryRows(c, QStringLiteral("SELECT id, name FROM t")), (QStringList{"1|" + text, "2|x"}));
        QCOMPARE(c.ExecuteQuery(QStringLiteral("UPDATE t SET name = '%1' WHERE id = '2'").arg(changed), nullptr), 1);
        const QByteArray theirs = run(QStringLiteral("ogr2ogr"), {"-f", "CSV", "/vsistdout/", file});
        // GDAL quotes text that reads as a number.
        QCOMPARE(QString::fromUtf8(theirs), QStringLiteral("id,name\n\"1\",%1\n\"2\",%2\n").arg(text, changed));
    }

    // With no language driver and no .cpg, the page guessed at the first
    // read stays: removing the one value that is no UTF-8 does not make the
    // other rows read as UTF-8.
    void guessedPageKept_data()
    {
        QTest::addColumn<int>("path");
        QTest::newRow("SQL") << int(BySql);
        QTest::newRow("table") << int(ByTable);
    }
    void guessedPageKept()
    {
        QFETCH(int, path);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("people.dbf"));
        QVERIFY(peopleWithDriver(file, 0));
        // The second name's bytes are UTF-8 for "é", and "Ã©" in 1252.
        QByteArray bytes = readAll(file);
        const qint64 second = headerLength(bytes) + recordLength(bytes) + 1;
        bytes.replace(second, 3, "\xC3\xA9!");
        writeFile(file, bytes);
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        const QStringList names{"B\u00e4r", "\u00c3\u00a9!", "Cy"};
        QCOMPARE(queryRows(c, QStringLiteral("SELECT name FROM people")), names);
        setValue(c, Path(path), QStringLiteral("people"), QStringLiteral("qty"), 3, QStringLiteral("name"),
                 QStringLiteral("Bar"));
        QCOMPARE(queryRows(c, QStringLiteral("SELECT name FROM people")), (QStringList{"Bar", names[1], "Cy"}));
        TConnectionBDE other;
        other.SetDatabaseName(dir.path());
        QCOMPARE(tableRows(other, QStringLiteral("people")).value(1).section(QLatin1Char('|'), 0, 0), names[1]);
    }

    // A table flagged with a production index takes no new, deleted or
    // changed rows: the index beside it would no longer match.
    void productionIndex_data()
    {
        QTest::addColumn<QString>("statement"); // empty: through a table
        QTest::addColumn<int>("action");        // 0 insert, 1 delete, 2 change
        QTest::newRow("table insert") << QString() << 0;
        QTest::newRow("table delete") << QString() << 1;
        QTest::newRow("table change") << QString() << 2;
        QTest::newRow("SQL insert") << "INSERT INTO people (name) VALUES ('Dee')" << 0;
        QTest::newRow("SQL delete") << "DELETE FROM people WHERE name = 'Ann'" << 1;
        QTest::newRow("SQL change") << "UPDATE people SET qty = 4 WHERE name = 'Ann'" << 2;
    }
    void productionIndex()
    {
        QFETCH(QString, statement);
        QFETCH(int, action);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("people.dbf"));
        QVERIFY(pythonCreate(file));
        QByteArray bytes = readAll(file);
        bytes[28] = 1;
        writeFile(file, bytes);
        writeFile(dir.filePath(QStringLiteral("people.mdx")), QByteArray(1024, '\0'));
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        const QString error = errorOf([&] {
            if (!statement.isEmpty()) {
                c.ExecuteQuery(statement, nullptr);
                return;
            }
            std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, QStringLiteral("people")));
            t->Open();
            changeSecondRow(t.get(), action, action == 0 ? QStringLiteral("name") : QStringLiteral("qty"),
                            action == 0 ? QVariant(QStringLiteral("Dee")) : QVariant(4));
        });
        QVERIFY2(error.contains(QLatin1String("production index")), qPrintable(error));
        QCOMPARE(readAll(file), bytes);
        QCOMPARE(queryRows(c, QStringLiteral("SELECT qty FROM people")), (QStringList{"3", "12345", "-"}));
    }

    // A table with no fields, as shapelib writes one, opens with no
    // columns and no rows.
    void noFields()
    {
        QTemporaryDir dir;
        QVERIFY(shapelibCreate(dir.filePath(QStringLiteral("empty.dbf")), {}, {}));
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, QStringLiteral("empty")));
        QVERIFY(errorOf([&] { t->Open(); }).isEmpty());
        QCOMPARE(t->FieldCount(), 0);
        QCOMPARE(t->RecordCount(), 0);
    }

    // A pipe named like a table is no table: opening it fails at once
    // instead of waiting for a writer.
    void pipesAreNoTables_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("Paradox") << "p.db";
        QTest::newRow("dBASE") << "p.dbf";
        QTest::newRow("text") << "p.txt";
    }
    void pipesAreNoTables()
    {
        QFETCH(QString, file);
        QTemporaryDir dir;
        QCOMPARE(mkfifo(QFile::encodeName(dir.filePath(file)).constData(), 0600), 0);
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        const QString error = errorOf([&] {
            std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, QStringLiteral("p")));
            t->Open();
        });
        QVERIFY2(error.contains(QLatin1String("not a regular file")) || error.contains(QLatin1String("does not exist")),
                 qPrintable(error));
        QStringList fields;
        c.GetFields(QStringLiteral("p"), fields);
        QVERIFY(fields.isEmpty());
    }

    // A change that changes no value writes nothing: the file keeps its
    // bytes, the date of its last change too.
    void unchangedWritesNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("statement"); // empty: the same value through a table
        QTest::newRow("dBASE, SQL") << "t.dbf" << "UPDATE t SET qty = qty";
        QTest::newRow("dBASE, SQL matching no row") << "t.dbf" << "UPDATE t SET qty = 1 WHERE qty = 999";
        QTest::newRow("dBASE, table") << "t.dbf" << QString();
        QTest::newRow("Paradox, SQL") << "t.db" << "UPDATE t SET qty = qty";
        QTest::newRow("Paradox, table") << "t.db" << QString();
    }
    void unchangedWritesNothing()
    {
        QFETCH(QString, file);
        QFETCH(QString, statement);
        QTemporaryDir dir;
        const QString path = dir.filePath(file);
        const bool paradox = file.endsWith(QLatin1String(".db"));
        QVERIFY(paradox ? pxCreate(path, false) : pythonCreate(path));
        QByteArray bytes = readAll(path);
        // A date of change long ago, which a write would make today's.
        if (!paradox) bytes.replace(1, 3, QByteArray("\x50\x01\x01", 3));
        writeFile(path, bytes);
        const QDateTime modified = QFileInfo(path).lastModified();
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        if (statement.isEmpty()) {
            std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, QStringLiteral("t")));
            t->Open();
            t->Edit();
            t->FieldByName(QStringLiteral("qty"))->SetValue(t->FieldByName(QStringLiteral("qty"))->Value());
            t->Post();
        } else {
            c.ExecuteQuery(statement, nullptr);
        }
        QCOMPARE(readAll(path), bytes);
        QCOMPARE(QFileInfo(path).lastModified(), modified);
    }

    // Tables whose names need quoting in SQL list their fields, and the
    // fields of a file whose stored names repeat get a suffix.
    void fieldLists_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("hyphen") << "fylk-val";
        QTest::newRow("keyword") << "order";
        QTest::newRow("blank") << "my table";
        QTest::newRow("digits") << "2024";
    }
    void fieldLists()
    {
        QFETCH(QString, table);
        QTemporaryDir dir;
        QVERIFY(pythonCreate(dir.filePath(table + QStringLiteral(".dbf"))));
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        QStringList fields;
        c.GetFields(table, fields);
        QCOMPARE(fields, (QStringList{"NAME", "QTY", "AMT", "BORN"}));
    }
    void repeatedFieldNames()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("people.dbf"));
        QVERIFY(pythonCreate(file));
        // The second and fourth fields are named as the first.
        QByteArray bytes = readAll(file);
        bytes.replace(64, 11, QByteArray("NAME\0\0\0\0\0\0\0", 11));
        bytes.replace(128, 11, QByteArray("name\0\0\0\0\0\0\0", 11));
        writeFile(file, bytes);
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        QStringList fields;
        c.GetFields(QStringLiteral("people"), fields);
        QCOMPARE(fields, (QStringList{"NAME", "NAME_2", "AMT", "name_3"}));
        QCOMPARE(queryRows(c, QStringLiteral("SELECT NAME_2, name_3 FROM people WHERE NAME = 'Ann'")),
                 QStringList{"12345|-"});
        QCOMPARE(c.ExecuteQuery(QStringLiteral("UPDATE people SET NAME_2 = 4 WHERE NAME = 'Ann'"), nullptr), 1);
        QCOMPARE(shapelibDump(file).value(2).simplified(), QByteArray("Ann 4 -7.25"));
    }

    // DELETE of many rows marks exactly those records deleted; the others
    // keep their bytes and order.
    void deleteManyRows()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("t.dbf"));
        QVERIFY(pythonWrite(file, QStringLiteral("t = dbf.Table(sys.argv[1], 'n N(6,0)', dbf_type='db3')\n"
                                                 "t.open(dbf.READ_WRITE)\n"
                                                 "for i in range(3000): t.append((i,))\n"
                                                 "t.close()\n")));
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        QCOMPARE(c.ExecuteQuery(QStringLiteral("DELETE FROM t WHERE n % 3 <> 1 OR n > 2990"), nullptr), 2003);
        QStringList expected;
        for (int i = 1; i <= 2990; i += 3) expected << QString::number(i);
        QCOMPARE(theirRows(file), expected);
        QCOMPARE(queryRows(c, QStringLiteral("SELECT n FROM t")), expected);
        const QByteArray bytes = readAll(file);
        QCOMPARE(bytes.count('*'), 2003);
    }

    // A comma-delimited text table that is not UTF-8 is read and written in
    // Windows-1252: the untouched lines keep their bytes, the changed one
    // is written in that page, and a character it has not is refused.
    void textTableInCodePage()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("notes.txt"));
        writeFile(file, "title,\"na\xefve\"\r\nCaf\xe9,1\r\nb\xe4r,2\r\n");
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        QStringList fields;
        c.GetFields(QStringLiteral("notes"), fields);
        QCOMPARE(fields, (QStringList{"title", "na\u00efve"}));
        QCOMPARE(queryRows(c, QStringLiteral("SELECT title FROM notes")), (QStringList{"Caf\u00e9", "b\u00e4r"}));
        QCOMPARE(c.ExecuteQuery(QStringLiteral("UPDATE notes SET title = 'Cr\u00e8me' WHERE title = 'b\u00e4r'"), nullptr), 1);
        QCOMPARE(readAll(file), QByteArray("title,\"na\xefve\"\r\nCaf\xe9,1\r\nCr\xe8me,2\r\n"));
        const QString error = errorOf([&] {
            c.ExecuteQuery(QStringLiteral("UPDATE notes SET title = '\u4e2d' WHERE title = 'Cr\u00e8me'"), nullptr);
        });
        QVERIFY2(error.contains(QLatin1String("title")) && error.contains(QLatin1String("1252")), qPrintable(error));
        QCOMPARE(tableRows(c, QStringLiteral("notes")), (QStringList{"Caf\u00e9|1", "Cr\u00e8me|2"}));
    }
};

QTEST_MAIN(TestBdeDbase)
#include "tst_bdedbase.moc"
