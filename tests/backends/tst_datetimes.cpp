// Dates and times kept whole on every SQL engine: read, shown, edited in a
// table without a key, filtered, and copied with the import loop between
// every pair of SQLite, Firebird, PostgreSQL and MariaDB and into text
// columns. The values include the hours a clock change skips (Berlin at
// 02:30, Sao Paulo at midnight) and repeats, microseconds and the ends of
// the year range; scripts/test.sh runs this suite again under zones with
// daylight saving, where a value passed through the local zone goes wrong.
#include <QtTest>

#include "ConnectionADO.h"
#include "OdbcTestDrivers.h"
#include "UniConnections.h"
#include "WallClock.h"
#include "dataset/SqlDataSet.h"

using namespace engines;

namespace {

enum class Kind { DateTime, Date, Time, Instant };

// The column type of a kind on an engine ("" where the engine has none).
QString columnType(Engine e, Kind k)
{
    switch (k) {
    case Kind::Date: return QStringLiteral("DATE");
    case Kind::Time:
        return e == Engine::PostgreSQL ? QStringLiteral("time(6)")
               : e == Engine::MariaDB  ? QStringLiteral("TIME(6)")
                                       : QStringLiteral("TIME");
    case Kind::DateTime:
        return e == Engine::PostgreSQL ? QStringLiteral("timestamp(6)")
               : e == Engine::MariaDB  ? QStringLiteral("DATETIME(6)")
               : e == Engine::Firebird ? QStringLiteral("TIMESTAMP")
                                       : QStringLiteral("DATETIME");
    case Kind::Instant: return e == Engine::PostgreSQL ? QStringLiteral("timestamptz(6)") : QString();
    }
    return QString();
}

// The column as text, read by the engine itself.
QString asText(Engine e, const QString &column)
{
    switch (e) {
    case Engine::SQLite: return column;
    case Engine::Firebird: return QStringLiteral("CAST(%1 AS VARCHAR(40))").arg(column);
    case Engine::PostgreSQL: return column + QStringLiteral("::text");
    case Engine::MariaDB: return QStringLiteral("CAST(%1 AS CHAR)").arg(column);
    }
    return column;
}

// "2024-01-01 10:00:00.123400" and "...00.1234" alike: the fraction
// without its trailing zeros, "T" as a blank.
QString canonical(QString text)
{
    text.replace(QLatin1Char('T'), QLatin1Char(' '));
    static const QRegularExpression fraction(QStringLiteral("(\\.\\d*?)0+(?=$|[+-])"));
    text.replace(fraction, QStringLiteral("\\1"));
    static const QRegularExpression emptyFraction(QStringLiteral("\\.(?=$|[+-])"));
    text.remove(emptyFraction);
    return text;
}

// The fraction of a canonical value cut to `digits`.
QString cut(const QString &value, int digits)
{
    static const QRegularExpression fraction(QStringLiteral("\\.(\\d+)"));
    const QRegularExpressionMatch m = fraction.match(value);
    if (!m.hasMatch() || m.capturedLength(1) <= digits) return value;
    QString out = value;
    out.replace(m.capturedStart(1) + digits, m.capturedLength(1) - digits, QString());
    return canonical(out);
}

// Digits of a fraction a value keeps on its way out of (Firebird keeps
// tenths of milliseconds) and into an engine (Firebird's driver takes
// milliseconds).
int digitsOut(Engine e) { return e == Engine::Firebird ? 4 : 6; }
int digitsIn(Engine e) { return e == Engine::Firebird ? 3 : 6; }

// An instant given as its UTC parts, "yyyy-MM-dd HH:mm:ss.zzz".
QDateTime moment(const QString &utc)
{
    return QDateTime(QDate::fromString(utc.left(10), Qt::ISODate),
                     QTime::fromString(utc.mid(11), QStringLiteral("HH:mm:ss.zzz")), Qt::UTC);
}

// Firebird refuses a literal with more than four digits of a fraction.
QString literalFor(Engine e, const QString &literal)
{
    return e == Engine::Firebird ? cut(literal, 4) : literal;
}

const Engine kAll[] = {Engine::SQLite, Engine::Firebird, Engine::PostgreSQL, Engine::MariaDB};

// The rows of a SELECT on `from` copied into `table` of `to` by the import
// loop; answers its count.
int importRows(TConnection &to, const QString &table, TConnection &from, const QString &select, const QString &fields,
               const QString &keys = QString(), const QString &mode = QString())
{
    TComponent owner;
    TDataSet *source = from.OpenQuery(&owner, select, nullptr, false);
    source->Open();
    return to.Import(source, table, fields, keys, mode);
}

} // namespace

class TestDateTimes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(useOdbcDrivers(m_odbcIni, "[SQLite3 test]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n"));
        for (Engine e : kAll) {
            if ((e == Engine::PostgreSQL || e == Engine::MariaDB) &&
                !testsupport::serverSettings(Scratch::serverOf(e))) {
                if (testsupport::serversRequired()) QFAIL("the test servers should be running");
                continue;
            }
            m_db[int(e)] = std::make_unique<Scratch>(e, QStringLiteral("datetimes"));
            m_conn[int(e)] = connectionFor(*m_db[int(e)]);
            m_conn[int(e)]->Open();
        }
        qInfo("time zone: %s", qPrintable(qEnvironmentVariable("TZ", QStringLiteral("(system)"))));
    }
    void init() { m_ui = std::make_unique<testsupport::ScopedUiRecorders>(); }
    void cleanup() { m_ui.reset(); }
    void cleanupTestCase()
    {
        for (auto &c : m_conn) c.reset();
        for (auto &d : m_db) d.reset();
    }

    void values_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("literal"); // as written into each engine
        QTest::addColumn<QString>("shown");   // the QDateTime's own parts, yyyy-MM-dd HH:mm:ss.zzz
        QTest::addColumn<QString>("text");    // what a text column receives
        auto row = [](const char *name, Kind k, const char *literal, const char *shown, const char *text) {
            QTest::newRow(name) << int(k) << QString::fromLatin1(literal) << QString::fromLatin1(shown)
                                << QString::fromLatin1(text);
        };
        row("fraction", Kind::DateTime, "2024-06-01 10:34:56.789", "2024-06-01 10:34:56.789", "2024-06-01T10:34:56.789");
        row("skipped Berlin", Kind::DateTime, "2021-03-28 02:30:00", "2021-03-28 02:30:00.000", "2021-03-28T02:30:00");
        row("skipped Sao Paulo", Kind::DateTime, "2018-11-04 00:30:00", "2018-11-04 00:30:00.000", "2018-11-04T00:30:00");
        row("repeated Berlin", Kind::DateTime, "2021-10-31 02:30:00", "2021-10-31 02:30:00.000", "2021-10-31T02:30:00");
        row("microseconds", Kind::DateTime, "2024-01-01 10:00:00.123456", "2024-01-01 10:00:00.123",
            "2024-01-01T10:00:00.123456");
        row("year 1000", Kind::DateTime, "1000-01-01 00:00:00", "1000-01-01 00:00:00.000", "1000-01-01T00:00:00");
        row("year 9999", Kind::DateTime, "9999-12-31 23:59:59", "9999-12-31 23:59:59.000", "9999-12-31T23:59:59");
        row("date", Kind::Date, "2018-11-04", "2018-11-04", "2018-11-04");
        row("time", Kind::Time, "02:30:00.5", "02:30:00.500", "02:30:00.500");
        row("midnight", Kind::Time, "00:00:00", "00:00:00.000", "00:00:00");
        // Instants: `shown` is the moment in UTC. Local mean time is off
        // UTC by seconds (Kolkata and St. John's in 1900, every zone in
        // the year 1000); the first and last moments have a local year 0
        // west of UTC and 10000 east of it.
        row("offset", Kind::Instant, "2024-06-01 10:34:56.789+00", "2024-06-01 10:34:56.789", "");
        row("offset in 1900", Kind::Instant, "1900-06-01 12:00:00+00", "1900-06-01 12:00:00.000", "");
        row("offset in 1000", Kind::Instant, "1000-06-01 12:00:00+00", "1000-06-01 12:00:00.000", "");
        row("first moment", Kind::Instant, "0001-01-01 00:00:00+00", "0001-01-01 00:00:00.000", "");
        row("last moment", Kind::Instant, "9999-12-31 23:30:00+00", "9999-12-31 23:30:00.000", "");
    }

    // Read and shown on its own engine; a table without a key edited in the
    // row that holds it; found again by a filter on it.
    void values()
    {
        QFETCH(int, kind);
        QFETCH(QString, literal);
        QFETCH(QString, shown);
        const Kind k = Kind(kind);
        for (Engine e : kAll) {
            if (!m_db[int(e)] || columnType(e, k).isEmpty()) continue;
            const QString where = QString::fromLatin1(engineName(e));
            Scratch &db = *m_db[int(e)];
            TConnectionUni &c = *m_conn[int(e)];
            const QString table = QStringLiteral("t_value");
            QVERIFY(db.exec({QStringLiteral("CREATE TABLE %1 (v %2, note VARCHAR(10))").arg(table, columnType(e, k)),
                             QStringLiteral("INSERT INTO %1 VALUES ('%2', 'a')").arg(table, literalFor(e, literal))}));
            const auto drop = qScopeGuard([&] { db.exec({QStringLiteral("DROP TABLE ") + table}); });
            const QString expected = k == Kind::Instant
                                         ? moment(shown).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                                         : cut(shown, digitsOut(e));

            TComponent owner;
            TDataSet *t = c.OpenTable(&owner, db.stored(table));
            t->Open();
            TField *v = t->FieldByName(db.stored("v"));
            QVERIFY2(!v->IsNull(), qPrintable(where));
            const QDateTime dt = v->AsDateTime();
            const QString parts = k == Kind::Date   ? dt.date().toString(Qt::ISODate)
                                  : k == Kind::Time ? dt.time().toString(QStringLiteral("HH:mm:ss.zzz"))
                                                    : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            QCOMPARE(parts + QLatin1Char(' ') + where, cut(expected, 3) + QLatin1Char(' ') + where);
            QVERIFY2(!v->AsString().isEmpty(), qPrintable(where));
            if (k != Kind::Date && dt.time() != QTime(0, 0)) // midnight shows the date alone
                QVERIFY2(v->AsString().contains(dt.time().toString(QStringLiteral("HH:mm"))), qPrintable(where));

            // The row is found by what it holds, to the microsecond.
            t->Edit();
            t->FieldByName(db.stored("note"))->SetAsString(QStringLiteral("b"));
            t->Post();
            QSqlQuery q(db.admin());
            QVERIFY(q.exec(QStringLiteral("SELECT note, %1 FROM %2").arg(asText(e, QStringLiteral("v")), table)));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString() + where, QStringLiteral("b") + where);
            if (k != Kind::Instant)
                QCOMPARE(canonical(q.value(1).toString()) + where, cut(canonical(literal), digitsOut(e)) + where);

            // A filter on the value as shown finds the row.
            if (k == Kind::DateTime && !literal.contains(QLatin1Char('.'))) {
                const QString sql = QStringLiteral("SELECT note FROM %1").arg(db.stored(table));
                TDataSet *f = c.OpenQuery(&owner, sql, nullptr, false);
                TFilterItems filters{TFilterItem{db.stored("v"), 0, quint8(ftDateTime), dt, QVariant()}};
                c.ApplyFilter(f, sql, nullptr, &filters);
                QCOMPARE(f->RecordCount(), 1);
            }
        }
    }

    // Copied by the import loop from each engine into each other and into a
    // text column, with nothing shifted, cut or dropped.
    void import_data() { values_data(); }
    void import()
    {
        QFETCH(int, kind);
        QFETCH(QString, literal);
        QFETCH(QString, shown);
        QFETCH(QString, text);
        const Kind k = Kind(kind);
        for (Engine from : kAll) {
            if (!m_db[int(from)] || columnType(from, k).isEmpty()) continue;
            Scratch &src = *m_db[int(from)];
            QVERIFY(src.exec({QStringLiteral("CREATE TABLE t_src (id INTEGER, v %1)").arg(columnType(from, k)),
                              QStringLiteral("INSERT INTO t_src VALUES (1, '%1')").arg(literalFor(from, literal)),
                              QStringLiteral("INSERT INTO t_src VALUES (2, NULL)")}));
            const auto dropSource = qScopeGuard([&] { src.exec({QStringLiteral("DROP TABLE t_src")}); });
            for (Engine to : kAll) {
                if (!m_db[int(to)]) continue;
                Scratch &dst = *m_db[int(to)];
                const QString where = QStringLiteral(" %1 into %2").arg(engineName(from), engineName(to));
                // The same kind of column where the engine has one, and text.
                QString type = columnType(to, k);
                if (type.isEmpty()) type = columnType(to, Kind::DateTime);
                QVERIFY(dst.exec({QStringLiteral("CREATE TABLE t_dst (id INTEGER, v %1, t VARCHAR(40))").arg(type)}));
                const auto dropDest = qScopeGuard([&] { dst.exec({QStringLiteral("DROP TABLE t_dst")}); });
                // Two rows go by the engine's bulk path (COPY), one by a statement.
                QStringList errors;
                m_conn[int(to)]->SetOnImportRecordError([&](const QString &e) { errors << e; });
                const QString fields = QStringLiteral("id, v, t");
                QCOMPARE(importRows(*m_conn[int(to)], dst.stored("t_dst"), *m_conn[int(from)],
                                    QStringLiteral("SELECT id, v, v FROM t_src ORDER BY id"), fields),
                         2);
                QCOMPARE(importRows(*m_conn[int(to)], dst.stored("t_dst"), *m_conn[int(from)],
                                    QStringLiteral("SELECT id + 2, v, v FROM t_src WHERE id = 1"), fields),
                         1);
                m_conn[int(to)]->SetOnImportRecordError(nullptr);

                // An instant goes into a column without an offset as its
                // local time; one whose local year has no four digits is
                // refused there, naming the column.
                const QDateTime instant = moment(shown);
                const QDateTime local = instant.toLocalTime();
                const bool keepsOffset = to == Engine::PostgreSQL || to == Engine::SQLite;
                if (k == Kind::Instant && !keepsOffset && (local.date().year() < 1 || local.date().year() > 9999)) {
                    QCOMPARE(errors.size(), 2);
                    for (const QString &e : errors)
                        QVERIFY2(e.contains(QStringLiteral("years 1 to 9999")) && e.contains(QStringLiteral("'%1'").arg(dst.stored("v"))),
                                 qPrintable(e + where));
                    QSqlQuery none(dst.admin());
                    QVERIFY(none.exec(QStringLiteral("SELECT COUNT(*) FROM t_dst WHERE id <> 2")));
                    QVERIFY(none.next());
                    QCOMPARE(none.value(0).toInt(), 0);
                    continue;
                }
                QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n')) + where));

                QSqlQuery q(dst.admin());
                QVERIFY(q.exec(QStringLiteral("SELECT %1, t FROM t_dst WHERE id IN (1, 3) ORDER BY id")
                                   .arg(asText(to, QStringLiteral("v")))));
                for (const char *path : {" (bulk)", " (statement)"}) {
                    const QString at = where + QLatin1String(path);
                    QVERIFY2(q.next(), qPrintable(at));
                    const QString column = canonical(q.value(0).toString());
                    const QString intoText = q.value(1).toString();
                    if (k == Kind::Instant) {
                        // Text names the same moment, read by our own reader
                        // and, where it reads offsets, by the engine.
                        QDateTime read;
                        qint64 micros = 0;
                        QVERIFY2(ParseIsoDateTime(intoText, read, &micros), qPrintable(intoText + at));
                        QCOMPARE(micros / 1000, instant.toMSecsSinceEpoch());
                        const QString utc = instant.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
                        if (to == Engine::PostgreSQL) {
                            QSqlQuery same(dst.admin());
                            QVERIFY(same.exec(QStringLiteral("SELECT COUNT(*) FROM t_dst WHERE v = '%1' AND t::timestamptz = '%1'")
                                                  .arg(literal)));
                            QVERIFY(same.next());
                            QCOMPARE(same.value(0).toInt(), 2);
                        } else if (to == Engine::SQLite) {
                            // The column keeps the offset, and with it the instant.
                            QSqlQuery same(dst.admin());
                            QVERIFY(same.exec(QStringLiteral("SELECT strftime('%Y-%m-%d %H:%M:%f', v), "
                                                             "strftime('%Y-%m-%d %H:%M:%f', t) FROM t_dst WHERE id = 1")));
                            QVERIFY(same.next());
                            QCOMPARE(same.value(0).toString() + at, utc + at);
                            QCOMPARE(same.value(1).toString() + at, utc + at);
                        } else {
                            QCOMPARE(column + at,
                                     cut(canonical(local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))), digitsIn(to)) + at);
                        }
                        continue;
                    }
                    QCOMPARE(column + at, cut(cut(canonical(literal), digitsOut(from)), digitsIn(to)) + at);
                    // Text keeps all that the source held, in the ISO form.
                    if (from == Engine::Firebird)
                        QCOMPARE(canonical(intoText) + at, cut(canonical(literal), digitsOut(from)) + at);
                    else
                        QCOMPARE(intoText + at, text + at);
                }
            }
        }
    }

    // A date-time or time typed into a field of a column that keeps
    // microseconds, in a table without a key, is stored whole: in a row
    // changed and in one appended; the changed row is then found again by
    // the value it holds for the next change.
    void typed_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::newRow("date-time") << int(Kind::DateTime) << "2000-01-01 00:00:00" << "2023-09-24 03:30:00.654321";
        QTest::newRow("date-time, T") << int(Kind::DateTime) << "2000-01-01 00:00:00" << "2023-09-24T03:30:00.000001";
        QTest::newRow("time") << int(Kind::Time) << "01:00:00" << "03:30:00.654321";
    }
    void typed()
    {
        QFETCH(int, kind);
        QFETCH(QString, before);
        QFETCH(QString, typed);
        for (Engine e : kAll) {
            if (!m_db[int(e)]) continue;
            const QString where = QLatin1Char(' ') + QString::fromLatin1(engineName(e));
            Scratch &db = *m_db[int(e)];
            QVERIFY(db.exec({QStringLiteral("CREATE TABLE t_typed (v %1, note VARCHAR(10))").arg(columnType(e, Kind(kind))),
                             QStringLiteral("INSERT INTO t_typed VALUES ('%1', 'a')").arg(before)}));
            const auto drop = qScopeGuard([&] { db.exec({QStringLiteral("DROP TABLE t_typed")}); });
            TComponent owner;
            TDataSet *t = m_conn[int(e)]->OpenTable(&owner, db.stored("t_typed"));
            t->Open();
            TField *v = t->FieldByName(db.stored("v"));
            TField *note = t->FieldByName(db.stored("note"));
            t->Edit();
            v->SetAsString(typed);
            t->Post();
            t->Edit();
            note->SetAsString(QStringLiteral("b"));
            t->Post();
            t->Append();
            v->SetAsString(typed);
            note->SetAsString(QStringLiteral("c"));
            t->Post();

            QSqlQuery q(db.admin());
            QVERIFY(q.exec(QStringLiteral("SELECT note, %1 FROM t_typed ORDER BY note").arg(asText(e, QStringLiteral("v")))));
            for (const char *expected : {"b", "c"}) {
                QVERIFY2(q.next(), qPrintable(where));
                QCOMPARE(q.value(0).toString() + where, QString::fromLatin1(expected) + where);
                QCOMPARE(canonical(q.value(1).toString()) + where, cut(canonical(typed), digitsIn(e)) + where);
            }
        }
    }

    // ISO text copied by IMPORT into a date-time or time column keeps its
    // microseconds, by the bulk path and by a statement.
    void fromText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("date-time") << int(Kind::DateTime) << "2024-01-01 10:00:00.123456";
        QTest::newRow("date-time, T") << int(Kind::DateTime) << "2024-01-01T10:00:00.000001";
        QTest::newRow("time") << int(Kind::Time) << "10:00:00.123456";
    }
    void fromText()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        Scratch &src = *m_db[int(Engine::SQLite)];
        QVERIFY(src.exec({QStringLiteral("CREATE TABLE t_text (id INTEGER, t VARCHAR(40))"),
                          QStringLiteral("INSERT INTO t_text VALUES (1, '%1')").arg(text),
                          QStringLiteral("INSERT INTO t_text VALUES (2, '%1')").arg(text)}));
        const auto dropSource = qScopeGuard([&] { src.exec({QStringLiteral("DROP TABLE t_text")}); });
        for (Engine to : kAll) {
            if (!m_db[int(to)]) continue;
            Scratch &dst = *m_db[int(to)];
            const QString where = QLatin1Char(' ') + QString::fromLatin1(engineName(to));
            QVERIFY(dst.exec({QStringLiteral("CREATE TABLE t_dst (id INTEGER, v %1)").arg(columnType(to, Kind(kind)))}));
            const auto dropDest = qScopeGuard([&] { dst.exec({QStringLiteral("DROP TABLE t_dst")}); });
            QStringList errors;
            m_conn[int(to)]->SetOnImportRecordError([&](const QString &e) { errors << e; });
            TConnection &lite = *m_conn[int(Engine::SQLite)];
            const QString fields = QStringLiteral("id, v");
            QCOMPARE(importRows(*m_conn[int(to)], dst.stored("t_dst"), lite, QStringLiteral("SELECT id, t FROM t_text"), fields), 2);
            QCOMPARE(importRows(*m_conn[int(to)], dst.stored("t_dst"), lite,
                                QStringLiteral("SELECT id + 2, t FROM t_text WHERE id = 1"), fields),
                     1);
            m_conn[int(to)]->SetOnImportRecordError(nullptr);
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n')) + where));
            QSqlQuery q(dst.admin());
            QVERIFY(q.exec(QStringLiteral("SELECT %1 FROM t_dst ORDER BY id").arg(asText(to, QStringLiteral("v")))));
            for (int row = 0; row < 3; ++row) {
                QVERIFY2(q.next(), qPrintable(where));
                QCOMPARE(canonical(q.value(0).toString()) + where, cut(canonical(text), digitsIn(to)) + where);
            }
        }
    }

    // IMPORT by a key into a table without a unique key: the key is
    // matched to the microsecond (SKIP leaves the row that has it and
    // inserts the one a microsecond off), and OVERWRITE writes values
    // whole.
    void byKey_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("held");  // in the destination
        QTest::addColumn<QString>("other"); // a microsecond later
        QTest::newRow("date-time") << int(Kind::DateTime) << "2024-01-01 10:00:00.123456" << "2024-01-01 10:00:00.123457";
        QTest::newRow("time") << int(Kind::Time) << "10:00:00.123456" << "10:00:00.123457";
    }
    void byKey()
    {
        QFETCH(int, kind);
        QFETCH(QString, held);
        QFETCH(QString, other);
        const Kind k = Kind(kind);
        for (Engine from : kAll) {
            if (!m_db[int(from)] || digitsOut(from) < 6) continue;
            Scratch &src = *m_db[int(from)];
            QVERIFY(src.exec({QStringLiteral("CREATE TABLE t_src (id INTEGER, v %1)").arg(columnType(from, k)),
                              QStringLiteral("INSERT INTO t_src VALUES (1, '%1')").arg(held),
                              QStringLiteral("INSERT INTO t_src VALUES (2, '%1')").arg(other)}));
            const auto dropSource = qScopeGuard([&] { src.exec({QStringLiteral("DROP TABLE t_src")}); });
            for (Engine to : kAll) {
                if (!m_db[int(to)] || digitsIn(to) < 6) continue;
                Scratch &dst = *m_db[int(to)];
                const QString where = QStringLiteral(" %1 into %2").arg(engineName(from), engineName(to));
                for (const QString &mode : {QStringLiteral("SKIP"), QStringLiteral("OVERWRITE")}) {
                    const QString at = where + QLatin1Char(' ') + mode;
                    const QString earlier = k == Kind::Time ? QStringLiteral("01:00:00") : QStringLiteral("2000-01-01 00:00:00");
                    QVERIFY(dst.exec({QStringLiteral("CREATE TABLE t_dst (id INTEGER, v %1)").arg(columnType(to, k)),
                                      QStringLiteral("INSERT INTO t_dst VALUES (0, '%1')").arg(held),
                                      QStringLiteral("INSERT INTO t_dst VALUES (1, '%1')").arg(earlier)}));
                    const auto dropDest = qScopeGuard([&] { dst.exec({QStringLiteral("DROP TABLE t_dst")}); });
                    // SKIP by v: the held value is there, the other is not.
                    // OVERWRITE by id: row 1 gets its value, row 2 is new.
                    const bool skip = mode == QLatin1String("SKIP");
                    const int counted = importRows(*m_conn[int(to)], dst.stored("t_dst"), *m_conn[int(from)],
                                                   QStringLiteral("SELECT id, v FROM t_src ORDER BY id"), QStringLiteral("id, v"),
                                                   skip ? QStringLiteral("v") : QStringLiteral("id"), mode);
                    QCOMPARE(QString::number(counted) + at, QString::number(skip ? 1 : 2) + at);
                    QSqlQuery q(dst.admin());
                    QVERIFY(q.exec(QStringLiteral("SELECT id, %1 FROM t_dst ORDER BY id").arg(asText(to, QStringLiteral("v")))));
                    QStringList rows;
                    while (q.next()) rows << q.value(0).toString() + QLatin1Char('|') + canonical(q.value(1).toString());
                    const QStringList expected = skip ? QStringList{QStringLiteral("0|") + held, QStringLiteral("1|") + earlier,
                                                                    QStringLiteral("2|") + other}
                                                      : QStringList{QStringLiteral("0|") + held, QStringLiteral("1|") + held,
                                                                    QStringLiteral("2|") + other};
                    QCOMPARE(rows.join(QLatin1Char(' ')) + at, expected.join(QLatin1Char(' ')) + at);
                }
            }
        }
    }

    // Through ODBC (the SQLite ODBC driver) in both directions of IMPORT:
    // the fraction of a time or date-time arrives whole.
    void odbc_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("value");
        QTest::newRow("date-time, microseconds") << int(Kind::DateTime) << "2024-01-01 10:00:00.123456";
        QTest::newRow("date-time, milliseconds") << int(Kind::DateTime) << "2024-01-01 10:00:00.5";
        QTest::newRow("time, microseconds") << int(Kind::Time) << "10:00:00.123456";
        QTest::newRow("time, milliseconds") << int(Kind::Time) << "10:00:00.5";
    }
    void odbc()
    {
        QFETCH(int, kind);
        QFETCH(QString, value);
        const Kind k = Kind(kind);
        const QString file = m_odbcIni.filePath(QStringLiteral("odbc.db"));
        QFile::remove(file);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("odbcfile"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE src (id INTEGER, v %1)").arg(columnType(Engine::SQLite, k))));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO src VALUES (1, '%1')").arg(value)));
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE dst (id INTEGER, v %1)").arg(columnType(Engine::SQLite, k))));
        }
        const auto closeFile = qScopeGuard([] { QSqlDatabase::removeDatabase(QStringLiteral("odbcfile")); });
        TConnectionADO odbc;
        odbc.SetConnectionString(QStringLiteral("DRIVER={SQLite3 test};Database=") + file +
                                 QStringLiteral(";Persist Security Info=True"));
        odbc.Open();
        for (Engine e : kAll) {
            if (!m_db[int(e)]) continue;
            Scratch &db = *m_db[int(e)];
            const QString where = QLatin1Char(' ') + QString::fromLatin1(engineName(e));
            QVERIFY(db.exec({QStringLiteral("CREATE TABLE t_odbc (id INTEGER, v %1)").arg(columnType(e, k))}));
            const auto drop = qScopeGuard([&] { db.exec({QStringLiteral("DROP TABLE t_odbc")}); });
            QStringList errors;
            m_conn[int(e)]->SetOnImportRecordError([&](const QString &error) { errors << error; });
            odbc.SetOnImportRecordError([&](const QString &error) { errors << error; });
            const auto unhook = qScopeGuard([&] {
                m_conn[int(e)]->SetOnImportRecordError(nullptr);
                odbc.SetOnImportRecordError(nullptr);
            });
            // From ODBC into the engine.
            QCOMPARE(importRows(*m_conn[int(e)], db.stored("t_odbc"), odbc, QStringLiteral("SELECT id, v FROM src"),
                                QStringLiteral("id, v")),
                     1);
            QSqlQuery q(db.admin());
            QVERIFY(q.exec(QStringLiteral("SELECT %1 FROM t_odbc").arg(asText(e, QStringLiteral("v")))));
            QVERIFY2(q.next(), qPrintable(where));
            QCOMPARE(canonical(q.value(0).toString()) + where, cut(canonical(value), digitsIn(e)) + where);
            // And back from the engine into ODBC.
            QCOMPARE(importRows(odbc, QStringLiteral("dst"), *m_conn[int(e)],
                                QStringLiteral("SELECT %1, v FROM %2").arg(int(e) + 10).arg(db.stored("t_odbc")),
                                QStringLiteral("id, v")),
                     1);
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n')) + where));
            QSqlQuery stored(QSqlDatabase::database(QStringLiteral("odbcfile")));
            QVERIFY(stored.exec(QStringLiteral("SELECT v FROM dst WHERE id = %1").arg(int(e) + 10)));
            QVERIFY2(stored.next(), qPrintable(where));
            QCOMPARE(canonical(stored.value(0).toString()) + where, cut(canonical(value), digitsIn(e)) + where);
        }
    }

private:
    QTemporaryDir m_odbcIni;
    std::unique_ptr<Scratch> m_db[4];
    std::unique_ptr<TConnectionUni> m_conn[4];
    std::unique_ptr<testsupport::ScopedUiRecorders> m_ui;
};

QTEST_MAIN(TestDateTimes)
#include "tst_datetimes.moc"
