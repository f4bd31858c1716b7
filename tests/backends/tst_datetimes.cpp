// Dates and times kept whole on every SQL engine: read, shown, edited in a
// table without a key, filtered, and copied with the import loop between
// every pair of SQLite, Firebird, PostgreSQL and MariaDB and into text
// columns. The values include the hours a clock change skips (Berlin at
// 02:30, Sao Paulo at midnight) and repeats, microseconds and the ends of
// the year range; scripts/test.sh runs this suite again under zones with
// daylight saving, where a value passed through the local zone goes wrong.
#include <QtTest>

#include "UniConnections.h"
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

// An instant as the local time it shows, with that time's offset.
QString localWithOffset(const QString &utc)
{
    const QDateTime local = QDateTime::fromString(utc, Qt::ISODateWithMs).toLocalTime();
    const int offset = local.offsetFromUtc();
    return canonical(local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))) +
           QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
               .arg(std::abs(offset) % 3600 / 60, 2, 10, QLatin1Char('0'));
}

// Firebird refuses a literal with more than four digits of a fraction.
QString literalFor(Engine e, const QString &literal)
{
    return e == Engine::Firebird ? cut(literal, 4) : literal;
}

const Engine kAll[] = {Engine::SQLite, Engine::Firebird, Engine::PostgreSQL, Engine::MariaDB};

} // namespace

class TestDateTimes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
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
        row("offset", Kind::Instant, "2024-06-01 10:34:56.789+00", "", "");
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
                                         ? QDateTime::fromString(QStringLiteral("2024-06-01T10:34:56.789Z"), Qt::ISODateWithMs)
                                               .toLocalTime()
                                               .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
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
                TComponent owner;
                TDataSet *source = m_conn[int(from)]->OpenQuery(
                    &owner, QStringLiteral("SELECT id, v, v FROM t_src ORDER BY id"), nullptr, false);
                source->Open();
                QCOMPARE(m_conn[int(to)]->Import(source, dst.stored("t_dst"), QStringLiteral("id, v, t"), QString(), QString()), 2);
                TDataSet *single = m_conn[int(from)]->OpenQuery(
                    &owner, QStringLiteral("SELECT id + 2, v, v FROM t_src WHERE id = 1"), nullptr, false);
                single->Open();
                QCOMPARE(m_conn[int(to)]->Import(single, dst.stored("t_dst"), QStringLiteral("id, v, t"), QString(), QString()), 1);

                QSqlQuery q(dst.admin());
                QVERIFY(q.exec(QStringLiteral("SELECT %1, t FROM t_dst WHERE id IN (1, 3) ORDER BY id")
                                   .arg(asText(to, QStringLiteral("v")))));
                for (const char *path : {" (bulk)", " (statement)"}) {
                    const QString at = where + QLatin1String(path);
                    QVERIFY2(q.next(), qPrintable(at));
                    const QString column = canonical(q.value(0).toString());
                    const QString intoText = q.value(1).toString();
                    if (k == Kind::Instant) {
                        const QString local = localWithOffset(QStringLiteral("2024-06-01T10:34:56.789Z"));
                        QCOMPARE(intoText + at, QString(local).replace(10, 1, QLatin1Char('T')) + at);
                        if (to == Engine::PostgreSQL) {
                            QSqlQuery same(dst.admin());
                            QVERIFY(same.exec(QStringLiteral("SELECT COUNT(*) FROM t_dst WHERE v = '2024-06-01 10:34:56.789+00'")));
                            QVERIFY(same.next());
                            QCOMPARE(same.value(0).toInt(), 2);
                        } else if (to == Engine::SQLite) {
                            // Text keeps the offset, and with it the instant.
                            QCOMPARE(column + at, local + at);
                        } else {
                            // No offset there: the local time it shows.
                            QCOMPARE(column + at, cut(local.left(23), digitsIn(to)) + at);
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

private:
    std::unique_ptr<Scratch> m_db[4];
    std::unique_ptr<TConnectionUni> m_conn[4];
    std::unique_ptr<testsupport::ScopedUiRecorders> m_ui;
};

QTEST_MAIN(TestDateTimes)
#include "tst_datetimes.moc"
