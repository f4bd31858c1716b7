// The :name scanner: what counts as a parameter, what the driver receives,
// and hostile texts.
#include <QtTest>

#include "SqlParams.h"

Q_DECLARE_METATYPE(SqlDialect)

class TestSqlParams : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the text, the dialect, the marker names in order, and the positional text the
    // driver receives, where each marker becomes one '?' and every other character keeps its
    // place.
    void findsMarkers_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("dialect");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("positional");
        const int generic = int(SqlDialect::Generic);
        const int pg = int(SqlDialect::PostgreSQL);
        const int my = int(SqlDialect::MySQL);

        // Repeated names are listed at each use, and case is kept as written.
        QTest::newRow("plain, repeats kept") << "SELECT * FROM t WHERE a = :A AND b = :b OR a = :A" << generic
                                             << QStringList{"A", "b", "A"}
                                             << "SELECT * FROM t WHERE a = ? AND b = ? OR a = ?";
        // A marker may follow '=', ',' or '(' directly.
        QTest::newRow("no space before") << "WHERE x=:x,(:y)" << generic << QStringList{"x", "y"} << "WHERE x=?,(?)";
        QTest::newRow("literal") << "SELECT ':a', 'it''s :b', :c" << generic << QStringList{"c"}
                                 << "SELECT ':a', 'it''s :b', ?";
        QTest::newRow("identifiers") << "SELECT \"x:y\", `a:b`, [c:d] FROM t WHERE :p" << generic
                                     << QStringList{"p"} << "SELECT \"x:y\", `a:b`, [c:d] FROM t WHERE ?";
        // In ":v::int" the name stops at the first ':' of the cast; "a::text" and "x:::y" hold no
        // marker.
        QTest::newRow("cast") << "SELECT :v::int, a::text, x:::y" << pg << QStringList{"v"}
                              << "SELECT ?::int, a::text, x:::y";
        // A ':' followed by '=' starts no name.
        QTest::newRow("assignment") << "x := 1" << generic << QStringList{} << "x := 1";
        // Comments keep their length, but their ':' and '?' turn into spaces. "at 10:30 :b?"
        // becomes "at 10 30  b ".
        QTest::newRow("line comment blanked") << "SELECT :a -- at 10:30 :b?\n, :c" << generic
                                              << QStringList{"a", "c"} << "SELECT ? -- at 10 30  b \n, ?";
        QTest::newRow("block comment blanked") << "/* :x */ SELECT :y" << generic << QStringList{"y"}
                                               << "/*  x */ SELECT ?";
        QTest::newRow("nested comment pg") << "/* a /* :b */ :c */ SELECT :d" << pg << QStringList{"d"}
                                           << "/* a /*  b */  c */ SELECT ?";
        // The ":=" inside $$ ... $$ is left unchanged.
        QTest::newRow("dollar block") << "DO $$ BEGIN x := 1; END $$; SELECT 1" << pg << QStringList{}
                                      << "DO $$ BEGIN x := 1; END $$; SELECT 1";
        // A tagged block ends only at its own tag, so the "$$" inside it does not end it.
        QTest::newRow("tagged dollar block") << "SELECT $f$ x $$ y $f$, :z" << pg << QStringList{"z"}
                                             << "SELECT $f$ x $$ y $f$, ?";
        // "$1" is a PostgreSQL positional parameter, not the start of a dollar block.
        QTest::newRow("pg positional is no block") << "SELECT $1, :a" << pg << QStringList{"a"} << "SELECT $1, ?";
        // Brackets are array subscripts here, so ":n" in "[1:n]" is a marker: "arr[1:n]" becomes
        // "arr[1?]".
        QTest::newRow("pg array slice is code") << "SELECT arr[1:n] FROM t" << pg << QStringList{"n"}
                                                << "SELECT arr[1?] FROM t";
        // A backslash escapes the quote, so the literal hides :a; '#' starts a line comment that
        // blanks :c.
        QTest::newRow("mysql backslash") << "SELECT 'it\\'s :a', :b # :c\n" << my << QStringList{"b"}
                                         << "SELECT 'it\\'s :a', ? #  c\n";
        // In MySQL double quotes hold a string, and its backslash-escaped quote keeps :b inside.
        QTest::newRow("mysql double quotes are text") << "SELECT \"a\\\":b\", :c" << my << QStringList{"c"}
                                                      << "SELECT \"a\\\":b\", ?";
        // In an E string, \' is a quote inside the literal, so :x stays literal text.
        QTest::newRow("pg E string") << "SELECT E'\\':x', :y" << pg << QStringList{"y"} << "SELECT E'\\':x', ?";
        // The '$' inside a Firebird name opens no dollar block.
        QTest::newRow("firebird db key") << "SELECT RDB$DB_KEY FROM t WHERE id = :id" << int(SqlDialect::Firebird)
                                         << QStringList{"id"} << "SELECT RDB$DB_KEY FROM t WHERE id = ?";
        // Letters beyond ASCII may appear in names.
        QTest::newRow("unicode name") << "SELECT :naïve_1" << generic << QStringList{"naïve_1"} << "SELECT ?";
        // A digit cannot start a name, so ":1x" stays text and is not a marker.
        QTest::newRow("digit is no name") << "SELECT '10' || :1x" << generic << QStringList{}
                                          << "SELECT '10' || :1x";
    }

    void findsMarkers()
    {
        QFETCH(QString, sql);
        QFETCH(int, dialect);
        QFETCH(QStringList, names);
        QFETCH(QString, positional);
        const SqlParamScan scan = scanSqlParams(sql, SqlDialect(dialect));
        QVERIFY2(scan.ok(), qPrintable(scan.error));
        QCOMPARE(scan.names(), names);
        QCOMPARE(scan.positional, positional);
        // Positions and lengths refer to the original text: each one covers exactly ':' plus the
        // name.
        for (const SqlParamMarker &m : scan.markers) QCOMPARE(sql.mid(m.position, m.length), ":" + m.name);
    }

    // Only blanks, comments and semicolons are no statement.
    void tellsEmptyTexts_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("dialect");
        QTest::addColumn<bool>("empty");
        const int generic = int(SqlDialect::Generic);
        QTest::newRow("nothing") << "" << generic << true;
        QTest::newRow("blanks and lines") << " \t\r\n " << generic << true;
        QTest::newRow("semicolons") << " ; ;\n" << generic << true;
        QTest::newRow("comments") << "-- done\n/* :x ? */ ;" << generic << true;
        // PostgreSQL nests comments, so the whole text is one comment.
        QTest::newRow("nested comment pg") << "/* a /* b */ c */" << int(SqlDialect::PostgreSQL) << true;
        QTest::newRow("nested comment elsewhere") << "/* a /* b */ c */" << generic << false;
        QTest::newRow("hash comment mysql") << "# note" << int(SqlDialect::MySQL) << true;
        // '#' starts a comment only in MySQL.
        QTest::newRow("hash elsewhere") << "# note" << generic << false;
        QTest::newRow("word after a comment") << "-- x\nGO" << generic << false;
        // An empty literal still counts as a statement.
        QTest::newRow("literal") << "''" << generic << false;
        QTest::newRow("marker") << ":a" << generic << false;
    }
    void tellsEmptyTexts()
    {
        QFETCH(QString, sql);
        QFETCH(int, dialect);
        QFETCH(bool, empty);
        QCOMPARE(scanSqlParams(sql, SqlDialect(dialect)).empty, empty);
    }

    // Only the first use of a name counts, and names differ by case: :b, :a, :b, :B gives b, a, B.
    void distinctNamesKeepFirstOrder()
    {
        const SqlParamScan scan = scanSqlParams("SELECT :b, :a, :b, :B");
        QCOMPARE(scan.distinctNames(), QStringList({"b", "a", "B"}));
    }

    // Texts that cannot be scanned to the end, or that the driver would read
    // differently: a clear error, the markers found so far, the rest intact.
    void reportsUnusableTexts_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("dialect");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("error");
        const int generic = int(SqlDialect::Generic);
        QTest::newRow("literal") << "SELECT :a, 'open :b" << generic << QStringList{"a"}
                                 << "Unterminated string literal starting at line 1";
        QTest::newRow("identifier") << "SELECT :a,\n\"x" << generic << QStringList{"a"}
                                    << "Unterminated quoted identifier starting at line 2";
        QTest::newRow("comment") << "SELECT :a /* :b" << generic << QStringList{"a"}
                                 << "Unterminated comment starting at line 1";
        QTest::newRow("nested comment") << "/* /* */ :a" << int(SqlDialect::PostgreSQL) << QStringList{}
                                        << "Unterminated comment starting at line 1";
        QTest::newRow("dollar block") << "SELECT :a, $x$ :b" << int(SqlDialect::PostgreSQL) << QStringList{"a"}
                                      << "Unterminated dollar-quoted block starting at line 1";
        QTest::newRow("bracket") << "SELECT [a" << generic << QStringList{}
                                 << "Unterminated bracketed identifier starting at line 1";
        // The PostgreSQL '?' operator clashes once :name markers exist, because the driver
        // receives '?' as its parameter sign.
        QTest::newRow("question mark with markers") << "SELECT data ? 'k', :a" << int(SqlDialect::PostgreSQL)
                                                    << QStringList{"a"}
                                                    << "The statement uses both '?' (line 1) and :name parameters; "
                                                       "use :name parameters only";
        // The scan itself ends, but the ':' inside the block would be taken by the driver as a
        // parameter.
        QTest::newRow("dollar block the driver would misread")
            << "SELECT $$ 10:30 $$, :a" << int(SqlDialect::PostgreSQL) << QStringList{"a"}
            << "The quoted block at line 1 holds ':' or '?', which the database driver would take for a "
               "parameter of this statement";
        QTest::newRow("optimizer hint") << "SELECT /*+ INDEX(t:i) */ :a" << int(SqlDialect::MySQL)
                                        << QStringList{"a"}
                                        << "The quoted block at line 1 holds ':' or '?', which the database "
                                           "driver would take for a parameter of this statement";
    }

    void reportsUnusableTexts()
    {
        QFETCH(QString, sql);
        QFETCH(int, dialect);
        QFETCH(QStringList, names);
        QFETCH(QString, error);
        const SqlParamScan scan = scanSqlParams(sql, SqlDialect(dialect));
        QCOMPARE(scan.error, error);
        QCOMPARE(scan.names(), names);
        // Each marker shrinks the text by at most two characters and the rest is kept. Example:
        // "SELECT :a, 'open :b" has 19 characters, so the positional text needs at least 17; it
        // has 18.
        QCOMPARE(scan.positional.size() >= sql.size() - names.size() * 2, true);
    }

    void questionMarkWithoutMarkersIsFine()
    {
        // With no markers the driver gets no parameters, so the '?' operator is allowed.
        const SqlParamScan scan = scanSqlParams("SELECT data ? 'k' FROM t", SqlDialect::PostgreSQL);
        QVERIFY(scan.ok());
        QVERIFY(scan.markers.isEmpty());
    }

    // Random bytes and every prefix of a tricky statement: the scanner ends,
    // and what it lists lies inside the text.
    // One query is one statement: a ";" followed by more statement text is
    // found on every way the dialect's servers may read quotes and comments.
    void findsSeveralStatements_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("dialect");
        QTest::addColumn<bool>("several");
        const int generic = int(SqlDialect::Generic);
        const int pg = int(SqlDialect::PostgreSQL);
        const int my = int(SqlDialect::MySQL);
        const int lite = int(SqlDialect::SQLite);

        QTest::newRow("one") << "select count(*) from t" << generic << false;
        // Empty statements and trailing comments do not count as a second statement.
        QTest::newRow("trailing semicolons and comment") << "select 1 ; ; -- done\n/* end */" << generic << false;
        QTest::newRow("two on one line") << "select count(*) from t; delete from t" << generic << true;
        QTest::newRow("two, PostgreSQL") << "select 1;delete from t" << pg << true;
        QTest::newRow("semicolon in literal") << "select ';' , 'a'';b' from t" << generic << false;
        QTest::newRow("semicolon in names") << "select \"a;b\", `c;d` from t" << generic << false;
        QTest::newRow("semicolon in comment") << "select 1 /* ; drop */ -- ; x\n" << generic << false;
        QTest::newRow("dollar block") << "do $x$ begin perform 1; end $x$" << pg << false;
        // PostgreSQL reads E'\'' as one quote; a scan that only knows
        // doubled quotes would take the delete for literal text.
        QTest::newRow("E string escape") << "select E'\\'' ; delete from t; select 'x'" << pg << true;
        // With standard_conforming_strings off, '\'' is a quote too.
        QTest::newRow("backslash in plain literal, PostgreSQL") << "select '\\'' ; delete from t; select 'x'" << pg << true;
        // Nesting keeps the ';' inside the outer comment.
        QTest::newRow("nested comment, PostgreSQL") << "select 1 /* /* */ ; */" << pg << false;
        // MySQL with NO_BACKSLASH_ESCAPES ends 'a\' at the second quote.
        QTest::newRow("no backslash escapes, MySQL") << "select 'a\\' ; delete from t; select '" << my << true;
        // With ANSI_QUOTES, "a\" is an identifier that ends at its second quote, so the delete
        // stands outside it.
        QTest::newRow("ANSI quotes, MySQL") << "select \"a\\\" ; delete from t; select \"" << my << true;
        QTest::newRow("executable comment, MySQL") << "select 1 /*!; delete from t */" << my << true;
        QTest::newRow("hash comment, MySQL") << "select 1 # ; delete from t" << my << false;
        // SQLite brackets quote identifiers.
        QTest::newRow("brackets, SQLite") << "select [a;b] from t" << lite << false;
        QTest::newRow("any dialect: array subscript") << "select a[1] from t where b = ';'" << generic << false;
        // Without a dialect, brackets are not taken to hide anything, since they can be
        // subscripts.
        QTest::newRow("any dialect: bracket hides nothing") << "select [x; delete from t; select ] from t" << generic << true;
        // Without a dialect, the reading with E-string escapes counts too.
        QTest::newRow("any dialect: E string") << "select E'\\'' ; delete from t; select 'x'" << generic << true;
    }
    void findsSeveralStatements()
    {
        QFETCH(QString, sql);
        QFETCH(int, dialect);
        QFETCH(bool, several);
        QCOMPARE(sqlHoldsSeveralStatements(sql, SqlDialect(dialect)), several);
    }

    // A stored filter goes inside "WHERE (" and ")": it must stay one
    // condition there, however the server reads its quotes.
    void conditionsStayInTheirParentheses_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<int>("dialect");
        // An empty error means the condition must be accepted; otherwise the message need only
        // contain it.
        QTest::addColumn<QString>("error"); // a part of the message; empty: accepted
        const int generic = int(SqlDialect::Generic);
        const int pg = int(SqlDialect::PostgreSQL);
        const int my = int(SqlDialect::MySQL);

        // Parentheses inside literals do not count.
        QTest::newRow("plain") << "a > 0 and (b = 'x)' or c in (1, 2))" << generic << "";
        QTest::newRow("literal with parenthesis and semicolon") << "name = ');'" << pg << "";
        QTest::newRow("escaped quote, MySQL") << "name = 'it\\'s'" << my << "";
        QTest::newRow("breaks out") << "a > 0); delete from t2; select (1" << generic << "closes a parenthesis";
        // Closing the parenthesis early is refused even with no ';'.
        QTest::newRow("breaks out without semicolon") << "1) union select * from t2 where (1" << pg << "closes a parenthesis";
        QTest::newRow("left open") << "(a > 0" << generic << "open";
        QTest::newRow("semicolon") << "a > 0; select 1" << generic << ";";
        QTest::newRow("comment") << "a > 0 -- x" << generic << "comments";
        // The MySQL executable comment is refused as a comment, whatever it holds.
        QTest::newRow("executable comment") << "a > 0 /*!) or (1 */" << my << "comments";
        QTest::newRow("unterminated literal") << "name = 'x" << generic << "Unterminated";
        // Read without backslash escapes, the ")" stands outside the literal.
        QTest::newRow("MySQL without backslash escapes") << "name = 'a\\') or (1 = 1 or name = '" << my
                                                         << "closes a parenthesis";
        // Read with escapes, E'\'' ends at its third quote, so the ')' that follows closes a
        // parenthesis.
        QTest::newRow("E string, PostgreSQL") << "a = E'\\'') or (''" << pg << "closes a parenthesis";
    }
    void conditionsStayInTheirParentheses()
    {
        QFETCH(QString, condition);
        QFETCH(int, dialect);
        QFETCH(QString, error);
        const QString found = sqlConditionError(condition, SqlDialect(dialect));
        if (error.isEmpty())
            QVERIFY2(found.isEmpty(), qPrintable(found));
        else
            QVERIFY2(found.contains(error), qPrintable(found));
    }

    // Only termination and bounds are checked here, not which markers are found.
    void survivesHostileInput()
    {
        const QString tricky = "SELECT 'a''b', \"c\"\"d\", `e`, [f]]g], $t$ x $t$, /* /* */ */ -- z\n :p::int, E'\\'' :q";
        // Every prefix cuts the tricky text inside literals, comments and blocks, each one left
        // unterminated.
        for (int dialect = 0; dialect <= int(SqlDialect::Odbc); ++dialect) {
            for (int len = 0; len <= tricky.size(); ++len) {
                const QString sql = tricky.left(len);
                const SqlParamScan scan = scanSqlParams(sql, SqlDialect(dialect));
                for (const SqlParamMarker &m : scan.markers) QVERIFY(m.position + m.length <= sql.size());
            }
        }
        // The fixed seed makes every run produce the same 2000 texts.
        QRandomGenerator rng(7);
        // The alphabet is mostly characters that open or close quotes, comments, blocks and
        // markers.
        const QString alphabet = "':\"`[]$-/*?#\\ \nabE_1";
        for (int round = 0; round < 2000; ++round) {
            QString sql;
            // Lengths run from 0 to 39.
            const int len = int(rng.bounded(40));
            for (int i = 0; i < len; ++i) sql += alphabet.at(int(rng.bounded(alphabet.size())));
            // The dialect cycles through the values 0 to 5.
            const SqlParamScan scan = scanSqlParams(sql, SqlDialect(round % 6));
            for (const SqlParamMarker &m : scan.markers) QVERIFY(m.position + m.length <= sql.size());
        }
    }
};

QTEST_MAIN(TestSqlParams)
#include "tst_sqlparams.moc"
