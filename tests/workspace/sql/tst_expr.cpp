// The expression evaluator: values of expressions, the exact messages users
// see, variables, functions, data fields and aggregates, and hostile input.
#include <QRandomGenerator>
#include <QtTest>

#include "Conversions.h"
#include "SameVariant.h"
#include "FormatSettings.h"
#include "Variant.h"
#include "sql/qvExpr.h"

namespace {

// Runs the three steps in the order each test needs: SetExpression stores the text, Prepare
// compiles it into the postfix list and throws on bad syntax or unknown names, and GetValue
// evaluates that list. Any exception passes straight to the caller.
QVariant evaluate(const QString &text, TqvRPNExpr &expr)
{
    expr.SetExpression(text);
    expr.Prepare();
    return expr.GetValue();
}

// Uses a fresh expression with no variables and no environment, so names, functions and data
// fields all fail as the messages table expects.
QVariant evaluate(const QString &text)
{
    TqvRPNExpr expr;
    return evaluate(text, expr);
}

// The message of whatever evaluating text raises, or "" when it raises nothing.
QString failure(const QString &text, TqvRPNExpr &expr)
{
    // Catching std::exception turns Exception, EExprException and any other standard error into
    // text through exceptionMessage. The empty result is what hostileInputs checks for when a
    // value is expected.
    try {
        evaluate(text, expr);
    } catch (const std::exception &e) {
        return exceptionMessage(e);
    }
    return QString();
}

QString failure(const QString &text)
{
    TqvRPNExpr expr;
    return failure(text, expr);
}



// Builds a local date-time whose time parts default to midnight, e.g. at(2024, 3, 15, 12) is noon
// on that day.
QDateTime at(int y, int m, int d, int h = 0, int mi = 0, int s = 0) { return QDateTime(QDate(y, m, d), QTime(h, mi, s)); }

// Functions for the environment tests.
class TUpperFunction : public TRPNFunction {
public:
    using TRPNFunction::TRPNFunction;
    // The three static members are read when the class is registered. The name matches without
    // regard to case, and ParamTypes has one letter per parameter, here S for a String, as the
    // functions messages show.
    static QString FunctionName() { return QStringLiteral("Upper"); }
    static QString ParamTypes() { return QStringLiteral("S"); }
    static QString Group() { return QStringLiteral("Text"); }
    // Params holds the evaluated arguments in order; a null argument becomes an empty string here,
    // which the "null text parameter becomes empty" row expects.
    QVariant Calc() override { return Params.at(0).toString().toUpper(); }
};

// Two N letters make a two-parameter function whose arguments are separated by ';', so add2(1; 2)
// gives 3.0, and a text argument is refused with the Number message before Calc runs.
class TAdd2Function : public TRPNFunction {
public:
    using TRPNFunction::TRPNFunction;
    static QString FunctionName() { return QStringLiteral("Add2"); }
    static QString ParamTypes() { return QStringLiteral("NN"); }
    static QString Group() { return QStringLiteral("Math"); }
    QVariant Calc() override { return Params.at(0).toDouble() + Params.at(1).toDouble(); }
};

class TIfFunction : public TRPNFunction {
public:
    using TRPNFunction::TRPNFunction;
    static QString FunctionName() { return QStringLiteral("Iif"); }
    // The B parameter must be Boolean while the X parameters pass unchecked, so iif(1 < 2; 'yes';
    // 3) may mix text and number.
    static QString ParamTypes() { return QStringLiteral("BXX"); }
    static QString Group() { return QStringLiteral("Logic"); }
    QVariant Calc() override { return Params.at(0).toBool() ? Params.at(1) : Params.at(2); }
};

class TYearFunction : public TRPNFunction {
public:
    using TRPNFunction::TRPNFunction;
    static QString FunctionName() { return QStringLiteral("Year"); }
    static QString ParamTypes() { return QStringLiteral("D"); }
    static QString Group() { return QStringLiteral("Date"); }
    QVariant Calc() override
    {
        const QVariant &p = Params.at(0);
        // Accepts either a date-time value or a floating day serial converted by SerialToDateTime;
        // serial 0 lands in 1899, as the "floating accepted as date" row expects.
        return (varIsDateTime(p) ? varToDateTime(p) : SerialToDateTime(p.toDouble())).date().year();
    }
};

class TPiFunction : public TRPNFunction {
public:
    using TRPNFunction::TRPNFunction;
    static QString FunctionName() { return QStringLiteral("Pi"); }
    // An empty type string means no parameters, yet a call still needs "()", as the "no
    // parenthesis" row shows.
    static QString ParamTypes() { return QString(); }
    static QString Group() { return QStringLiteral("Math"); }
    QVariant Calc() override { return 3.0; }
};

// Sums its argument over the rows DoAggregate visits.
class TSumFunction : public TRPNFunction {
public:
    using TRPNFunction::TRPNFunction;
    static QString FunctionName() { return QStringLiteral("Sum"); }
    static QString ParamTypes() { return QStringLiteral("N"); }
    static QString Group() { return QStringLiteral("Aggregate"); }
    // Returning true makes TqvRPNExpr::IsAggregate report the whole expression as aggregate.
    bool IsAggregate() const override { return true; }
    void Aggregate() override
    {
        // Steps the owner's position back one so that the item just before this function in the
        // postfix list, the top of its argument, is evaluated for the current row; for sum([x] *
        // 2) that is the "*" item.
        Owner->SetPosition(Owner->Position() - 1);
        // Each DoAggregate adds one row, so with x = 1, 2, 3 the total runs 2, 6, 12.
        total += Owner->RPNList().at(Owner->Position())->GetValue().toDouble();
    }
    // Reset starts a new group at zero, and Calc returns the running total, so after Reset
    // "sum(...) + 1" gives 1.
    void Reset() override { total = 0; }
    QVariant Calc() override { return total; }
    double total = 0;
};

class TRowEnvironment : public TqvExprEnvironment {
public:
    // Values of the current row, keyed by the name written between the square brackets, blanks
    // included.
    QVariantMap row;
    void CalcDataField(const QString &fieldName, QVariant &result) override
    {
        // A name missing from row goes to the base class, which the tests expect to raise "Can't
        // find DataField" with that name; known names are read from row.
        if (!row.contains(fieldName)) TqvExprEnvironment::CalcDataField(fieldName, result);
        result = row.value(fieldName);
    }
};

} // namespace

class TestExpr : public QObject {
    Q_OBJECT
private slots:
    // Invariant settings show numbers with '.', which expected texts such as "a3.5" rely on;
    // decimalSeparators restores them after changing them.
    void initTestCase() { FormatSettings::setCurrent(FormatSettings::invariant()); }

    void values_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QVariant>("expected");
        auto row = [](const char *name, const QString &text, const QVariant &value) {
            QTest::newRow(name) << text << value;
        };
        row("precedence", "1 + 2 * 3", 7.0);
        row("parentheses", "(1 + 2) * 3", 9.0);
        row("division is floating", "7 / 2", 3.5);
        row("unary minus", "-5", -5.0);
        row("unary minus in parentheses", "(-5)", -5.0);
        // The minus after "*" compiles as a two-operand minus, as compiledListIsPostfix shows, so
        // this gives -3.0, not -6.0.
        row("minus after times has nothing left", "2*-3", -3.0);
        row("minus inside parentheses", "2*(-3)", -6.0);
        row("double minus", "1--1", -2.0);
        row("unary plus", "+5", 5.0);
        row("nothing after plus", "1 +", 1.0);
        row("blanks and line breaks", "\t 1 \r\n+ 2 ", 3.0);
        row("decimal number", "0.5 * 3", 1.5);
        row("text is joined", "'ab' + 'cd'", QString("abcd"));
        row("number joined to text", "'a' + 1", QString("a1"));
        // Division binds before joining: 7 / 2 is 3.5, shown with the invariant separator.
        row("fraction joined to text", "'a' + 7 / 2", QString("a3.5"));
        row("text compared", "'b' > 'a'", true);
        // Text compares by character code, and 'B' (66) comes before 'a' (97).
        row("text compared by code", "'B' < 'a'", true);
        row("text equality is exact", "'a' = 'A'", false);
        row("doubled quote", "'it''s'", QString("it's"));
        row("empty text", "''", QString(""));
        row("true", "true", true);
        row("false in mixed case", "False", false);
        row("not", "NOT TRUE", false);
        row("not binds to its factor", "not false and true", true);
        row("and", "TRUE AND FALSE", false);
        row("or", "TRUE OR FALSE", true);
        row("comparison", "2 >= 3", false);
        row("not equal", "1 <> 1", false);
        row("less or equal", "2 <= 2", true);
        row("comparisons chain", "1 < 2 = TRUE", true);
        row("Booleans are below numbers as -1", "TRUE < 0", true);
        // With integer-valued operands AND, OR and NOT work bitwise on 64-bit integers: 3 AND 5 is
        // 011 & 101 = 001, 1 OR 2 is 3, NOT 0 is -1.
        row("bitwise and", "3 AND 5", QVariant(qint64(1)));
        row("bitwise or", "1 OR 2", QVariant(qint64(3)));
        row("bitwise not", "NOT 0", QVariant(qint64(-1)));
        // Parsing stops at a ')' or ';' outside any parenthesis, and the rest of the text is
        // ignored without error.
        row("text after top-level parenthesis is not read", "1) 2", 1.0);
        row("text after top-level semicolon is not read", "4; 2", 4.0);
        row("nested parentheses", "(((1)))", 1.0);
        // Double quotes enclose a date in month/day/year order, with an optional 12-hour time.
        row("date literal", "\"3/15/2024\"", at(2024, 3, 15));
        row("date-time literal", "\"3/15/2024 2:30:00 PM\"", at(2024, 3, 15, 14, 30));
        // A time alone is placed on zeroDate.
        row("time literal", "\"14:30\"", QDateTime(zeroDate(), QTime(14, 30)));
        row("date plus days", "\"3/15/2024\" + 1", at(2024, 3, 16));
        // Adding a number adds days, fractions included: 0.5 is twelve hours.
        row("days plus date", "0.5 + \"3/15/2024\"", at(2024, 3, 15, 12));
        row("date minus date", "\"3/16/2024\" - \"3/15/2024\"", 1.0);
        // 2024 is a leap year, so the day before March 1 is February 29.
        row("date minus days", "\"3/1/2024\" - 1", at(2024, 2, 29));
        row("dates compared", "\"3/16/2024\" > \"3/15/2024 11:00:00 PM\"", true);
        row("date joined to text", "'on ' + \"3/15/2024\"", QString("on 3/15/2024"));
        // The product, near 1E22, stays floating.
        row("large result", "99999999999 * 99999999999", 99999999999.0 * 99999999999.0);
        // An operator with no operand on either side works on nulls and yields null.
        row("lone operator works on nulls", "*", varNull());
    }
    void values()
    {
        QFETCH(QString, expression);
        QFETCH(QVariant, expected);
        const QVariant actual = evaluate(expression);
        QVERIFY2(same(actual, expected), qPrintable(describe(actual) + " <> " + describe(expected)));
    }

    void messages_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("message");
        auto row = [](const char *name, const QString &text, const QString &message) {
            QTest::newRow(name) << text << message;
        };
        // Messages are compared exactly, including the "\r\n" between the two sentences and the
        // closing punctuation as written.
        row("text times number", "'a' * 2", "Can't calculate a*2.\r\nOperator not applicable..");
        row("text minus text", "'a' - 'b'", "Can't calculate a-b.\r\nOperator not applicable..");
        row("unary minus of text", "-'a'", "Can't calculate - a.\r\nOperator not applicable..");
        row("not of text as written", "not 'a'", "Can't calculate not a.\r\nOperator not applicable..");
        // "/=" and "%=" are read as operators that no operand types accept.
        row("divide-assign", "4 /= 2", "Can't calculate 4/=2.\r\nOperator not applicable..");
        row("modulo-assign", "4 %= 2", "Can't calculate 4%=2.\r\nOperator not applicable..");
        // Bitwise AND needs integer values, so 1.5 is refused.
        row("bitwise and of a fraction", "1 AND 1.5", "Can't calculate 1AND1.5.\r\nOperator not applicable..");
        row("date plus date", "\"1/1/2024\" + \"1/2/2024\"",
            "Can't calculate 1/1/2024+1/2/2024.\r\nOperator not applicable..");
        row("date times number", "\"1/1/2024\" * 2", "Can't calculate 1/1/2024*2.\r\nOperator not applicable..");
        row("division by zero", "1/0", "Can't calculate 1/0.\r\nFloating point division by zero.");
        row("zero by zero", "0/0", "Can't calculate 0/0.\r\nInvalid floating point operation.");
        // A 1 followed by 308 zeros is 1E308, and multiplying by 10 passes the largest double,
        // about 1.8E308.
        row("floating overflow", "1" + QString(308, '0') + " * 10",
            "Can't calculate 1E308*10.\r\nFloating point overflow.");
        // 12/31/9999 is accepted, but one day later is out of range.
        row("date out of range", "\"12/31/9999\" + 1",
            "Can't calculate 12/31/9999+1.\r\nDate-time value out of range.");
        row("empty", "", "Expression missing.");
        row("blank", " \t\r\n", "Expression missing.");
        // A lone ')' stops parsing at once and leaves nothing, just as an empty text does.
        row("lone closing parenthesis", ")", "Expression missing.");
        row("empty parentheses", "()", "Expression missing.");
        // '%' alone is no operator; the quoted token runs from the bad character to the end of the
        // text.
        row("percent", "5 % 3", "Unexpected token >% 3< in expression >5 % 3< at position 3.");
        row("two numbers", "1 2", "Unexpected token >2< in expression >1 2< at position 3.");
        // A number stops before 'e', so exponent notation is not read.
        row("number then word", "1.5e3", "Unexpected token >e3< in expression >1.5e3< at position 5.");
        row("unknown character", "1 # 2", "Unexpected token ># 2< in expression >1 # 2< at position 3.");
        row("unbalanced open", "(1", "Token >)< expected but >EOF< found in expression >(1< at position 2.");
        row("unbalanced inside", "((1) + 2", "Token >)< expected but >EOF< found in expression >((1) + 2< at position 8.");
        row("unterminated string", "'abc", "String not terminated in expression >'abc<.");
        row("unterminated doubled quote", "'it''", "String not terminated in expression >'it''<.");
        row("unterminated date", "\"3/15", "Date not terminated in expression >\"3/15<.");
        row("unterminated field", "[abc", "Square Bracket not terminated in expression >[abc<.");
        row("unknown name", "x", "Unknown ident >x< in expression >x<.");
        row("unknown name keeps its case", "1 + myValue", "Unknown ident >myValue< in expression >1 + myValue<.");
        // Without an environment no function names are known.
        row("no functions without environment", "abs(1)", "Unknown ident >abs< in expression >abs(1)<.");
        row("data field without environment", "[Price] * 2", "Can't find DataField Price.");
        row("two decimal separators", "1.2.3", "'1.2.3' is not a valid floating point value");
        // 400 zeros exceed the double range, so the literal itself fails to convert before any
        // operator runs.
        row("huge number", "1" + QString(400, '0'), "'1" + QString(400, '0') + "' is not a valid floating point value");
        row("bad date", "\"abc\"", "'abc' is not a valid date and time");
        row("impossible date", "\"2/30/2024\"", "'2/30/2024' is not a valid date and time");
    }
    void messages()
    {
        QFETCH(QString, expression);
        QFETCH(QString, message);
        QCOMPARE(failure(expression), message);
    }

    void failureClasses()
    {
        // "Expression missing." is a plain exception; everything the language
        // itself refuses is an EExprException.
        TqvRPNExpr expr;
        // The EExprException handler comes first so that an EExprException fails the test there
        // instead of reaching the broader Exception handler.
        try {
            evaluate("", expr);
            QFAIL("no exception");
        } catch (const EExprException &) {
            QFAIL("an expression exception");
        } catch (const Exception &e) {
            // className() names the exact class, so this checks that the empty-text error is a
            // plain Exception.
            QCOMPARE(e.className(), "Exception");
        }
        QVERIFY_THROWS_EXCEPTION(EExprException, evaluate("'a' * 2", expr));
        QVERIFY_THROWS_EXCEPTION(EExprException, evaluate("(1", expr));
        QVERIFY_THROWS_EXCEPTION(EExprException, evaluate("1/0", expr));
    }

    void failedPrepareKeepsPartialListUntilNextPrepare()
    {
        TqvRPNExpr expr;
        // "7 8" compiles the 7 before the second number raises the unexpected-token error.
        expr.SetExpression("7 8");
        QVERIFY_THROWS_EXCEPTION(EExprException, expr.Prepare());
        // The list keeps what was compiled before the failure, so GetValue still returns 7.
        QCOMPARE(expr.RPNList().size(), 1);
        QCOMPARE(expr.GetValue(), QVariant(7.0));
        expr.SetExpression("3");
        // The next Prepare replaces the list instead of appending to it, so it holds one item
        // again.
        expr.Prepare();
        QCOMPARE(expr.RPNList().size(), 1);
        QCOMPARE(expr.GetValue(), QVariant(3.0));
    }

    void compiledListIsPostfix()
    {
        TqvRPNExpr expr;
        expr.SetExpression("1 + 2 * -x");
        // The variable is added as "X" while the text says "x": names match without regard to
        // case, and the list shows the stored name.
        expr.Variables()->Add()->SetName("X");
        expr.Prepare();
        QStringList items;
        for (TRPNObject *item : expr.RPNList()) items << item->GetString();
        // The minus after "*" is a two-operand minus: (1 + 2 * nothing) - X.
        QCOMPARE(items, QStringList({"1", "2", "*", "+", "X", "-"}));
        QCOMPARE(expr.RPNList().at(2)->ObjectType(), otOperator);
        QCOMPARE(expr.RPNList().at(4)->ObjectType(), otVariable);
    }

    void decimalSeparators()
    {
        // The expression's separator is read; numbers are shown with the user's.
        TqvRPNExpr expr;
        // Only this expression's separator changes, so "1,5" reads as 1.5 and "1.5" stops at ".5".
        expr.SetDecimalSeparator(',');
        QCOMPARE(evaluate("1,5 * 2", expr), QVariant(3.0));
        QCOMPARE(failure("1.5", expr), "Unexpected token >.5< in expression >1.5< at position 3.");

        FormatSettings german = FormatSettings::invariant();
        german.decimalSeparator = ',';
        // The current settings change how numbers are shown in text ("x1,25"), while a new
        // expression still reads '.' in its own text.
        FormatSettings::setCurrent(german);
        TqvRPNExpr dotted;
        QCOMPARE(evaluate("1.25 * 2", dotted), QVariant(2.5));
        QCOMPARE(evaluate("'x' + 1.25", dotted), QVariant("x1,25"));
        // Restores what initTestCase set, so later slots see the invariant separator.
        FormatSettings::setCurrent(FormatSettings::invariant());
    }

    void nullAndIntegerArithmetic_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QVariant>("expected");
        // big is the largest qint64, used to push integer arithmetic past its range.
        const qint64 big = std::numeric_limits<qint64>::max();
        QTest::newRow("null on the right of plus") << "1 + n" << varNull();
        // Null on the left of plus yields the right operand, while "1 + n" above yields null.
        QTest::newRow("null on the left of plus gives the right") << "n + 1" << QVariant(1.0);
        // Null on the left of minus acts as zero minus the right: n - 1 is -1.
        QTest::newRow("null on the left of minus negates") << "n - 1" << QVariant(-1.0);
        QTest::newRow("null times") << "n * 2" << varNull();
        QTest::newRow("null divided") << "2 / n" << varNull();
        QTest::newRow("null joined to text") << "'a' + n" << QVariant("a");
        QTest::newRow("null equals null") << "n = n" << QVariant(true);
        QTest::newRow("null is below numbers") << "n < 0" << QVariant(true);
        QTest::newRow("null is not equal to zero") << "n = 0" << QVariant(false);
        QTest::newRow("not null") << "NOT n" << varNull();
        QTest::newRow("integers stay integers") << "i - one" << QVariant(big - 1);
        // Overflowing qint64 switches to floating point: max + 1 becomes 2^63 as a double.
        QTest::newRow("integer overflow becomes floating") << "i + one" << QVariant(double(big) + 1.0);
        QTest::newRow("integer product overflow") << "i * i" << QVariant(double(big) * double(big));
        // The smallest qint64 has no positive integer counterpart, so its negation is the double
        // 2^63.
        QTest::newRow("negating the smallest integer") << "-m" << QVariant(9223372036854775808.0);
        QTest::newRow("integer compared exactly") << "i > i - one" << QVariant(true);
        // A literal in the text is floating, so mixing it with an integer variable gives floating
        // 2.0.
        QTest::newRow("integer and literal give floating") << "one + 1" << QVariant(2.0);
        QTest::newRow("currency plus currency") << "c + c" << QVariant::fromValue(Currency{30000});
        // Currency{15000} shows as 1.5 in the "currency text" row, and 1.5 * 1.5 = 2.25 is kept as
        // Currency{22500}.
        QTest::newRow("currency times currency rounds to four decimals") << "c * c" << QVariant::fromValue(Currency{22500});
        QTest::newRow("currency times integer") << "c * 2" << QVariant(3.0); // 2 is floating
        QTest::newRow("currency divided") << "c / 2" << QVariant(0.75);
        QTest::newRow("currency text") << "'' + c" << QVariant("1.5");
        // TRUE counts as -1, so -1 + 1 is the integer 0.
        QTest::newRow("Boolean variable as number") << "b + one" << QVariant(qint64(0));
    }
    void nullAndIntegerArithmetic()
    {
        QFETCH(QString, expression);
        QFETCH(QVariant, expected);
        TqvRPNExpr expr;
        // Variables are added before Prepare so that the names in the expression resolve when it
        // compiles.
        auto add = [&](const char *name, const QVariant &value) {
            TRPNVariableItem *item = expr.Variables()->Add();
            item->SetName(name);
            item->SetValue(value);
        };
        add("n", varNull());
        add("i", QVariant(std::numeric_limits<qint64>::max()));
        add("m", QVariant(std::numeric_limits<qint64>::min()));
        add("c", QVariant::fromValue(Currency{15000}));
        add("b", true);
        add("one", QVariant(qint64(1)));
        const QVariant actual = evaluate(expression, expr);
        QVERIFY2(same(actual, expected), qPrintable(describe(actual) + " <> " + describe(expected)));
    }

    void variablesAreReadAtEachEvaluation()
    {
        TqvRPNExpr expr;
        TRPNVariableItem *rate = expr.Variables()->Add();
        rate->SetName("Rate");
        rate->SetValue(2.0);
        QCOMPARE(evaluate("rate * 3", expr), QVariant(6.0));
        rate->SetValue(5.0);
        // Compiled variable items read the current value at each GetValue, so 5 * 3 gives 15.
        QCOMPARE(expr.GetValue(), QVariant(15.0)); // no new Prepare
        QCOMPARE(rate->GetDisplayName(), "Rate");
        // A variable without a name shows its class name.
        QCOMPARE(expr.Variables()->Add()->GetDisplayName(), "TRPNVariableItem");

        // A variable removed after compiling is missed at evaluation.
        expr.Variables()->Delete(0);
        QCOMPARE(failure("rate", expr), "Unknown ident >rate< in expression >rate<.");
        expr.SetExpression("1");
        // VarByName raises an EExprException for a missing name, with the message checked below.
        QVERIFY_THROWS_EXCEPTION(EExprException, expr.Variables()->VarByName("rate"));
        try {
            expr.Variables()->VarByName("rate");
        } catch (const EExprException &e) {
            QCOMPARE(e.message(), "Can't find Variable rate.");
        }

        // Variables are copied in, not shared.
        TRPNVariables other;
        TRPNVariableItem *v = other.Add();
        v->SetName("Z");
        v->SetValue(1.0);
        // After the copy, setting v to 9.0 leaves expr's z at 1.0.
        expr.SetVariables(&other);
        v->SetValue(9.0);
        QCOMPARE(evaluate("z", expr), QVariant(1.0));
    }

    void onAddVariableSuppliesUnknownNames()
    {
        TqvRPNExpr expr;
        QStringList asked;
        // Prepare calls the handler for each name that is not a variable, passing a null value to
        // fill.
        expr.SetOnAddVariable([&](TqvRPNExpr *sender, const QString &name, QVariant &value) {
            QCOMPARE(sender, &expr);
            QVERIFY(varIsNull(value));
            asked << name;
            // Filling the value adds a variable of that name; leaving it null leaves the name
            // unknown, as "other" shows.
            if (name == "Known") value = 4.0;
        });
        QCOMPARE(evaluate("Known * 2", expr), QVariant(8.0));
        QCOMPARE(expr.Variables()->Count(), 1);
        QCOMPARE(expr.Variables()->Items(0)->Name(), "Known");
        QCOMPARE(failure("other", expr), "Unknown ident >other< in expression >other<.");
        QCOMPARE(asked, QStringList({"Known", "other"}));
    }

    void functions_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QString>("message");
        // Value rows carry an empty message and error rows an invalid expected value; functions()
        // picks its branch by whether the message is empty.
        auto value = [](const char *name, const QString &text, const QVariant &v) {
            QTest::newRow(name) << text << v << QString();
        };
        auto error = [](const char *name, const QString &text, const QString &m) {
            QTest::newRow(name) << text << QVariant() << m;
        };
        value("one parameter", "upper('ab')", QVariant("AB"));
        value("name in any case", "UPPER('ab') + 'c'", QVariant("ABc"));
        value("null text parameter becomes empty", "upper(n)", QVariant(""));
        value("two parameters", "add2(1; 2) * 2", QVariant(6.0));
        value("expressions as parameters", "add2(1 + 1; (2))", QVariant(4.0));
        value("unchecked parameters", "iif(1 < 2; 'yes'; 3)", QVariant("yes"));
        value("date parameter", "year(\"3/15/2024\")", QVariant(2024));
        value("floating accepted as date", "year(0)", QVariant(1899));
        value("no parameters", "pi() * 2", QVariant(6.0));
        value("data field", "[Price] * 2", QVariant(5.0));
        value("data field with blanks", "[Unit Price] + 1", QVariant(2.0));
        // Arguments are checked against the type letters before Calc runs, and parameters are
        // counted from 1.
        error("text for a number", "add2('a'; 1)", "Parameter 1 should be of type Number. Value of parameter is a.");
        error("number for a Boolean", "iif(1; 2; 3)", "Parameter 1 should be of type Boolean. Value of parameter is 1.");
        error("Boolean for a text", "upper(TRUE)", "Parameter 1 should be of type String. Value of parameter is True.");
        error("text for a date", "year('x')", "Parameter 1 should be of type DateTime. Value of parameter is x.");
        // Add2 needs two parameters, so after the first one the parser demands ';'.
        error("missing second parameter", "add2(1)", "Token >;< expected but >)< found in expression >add2(1)< at position 7.");
        // Upper takes one parameter, so a ';' where ')' belongs fails.
        error("too many parameters", "upper('a'; 'b')", "Token >)< expected but >;< found in expression >upper('a'; 'b')< at position 10.");
        error("no parenthesis", "pi", "Token >(< expected but >EOF< found in expression >pi< at position 2.");
        error("unclosed call", "pi(", "Token >)< expected but >EOF< found in expression >pi(< at position 3.");
        // Price and Unit Price are in the row, but Cost is not, so TRowEnvironment hands it to the
        // base class.
        error("unknown data field", "[Cost]", "Can't find DataField Cost.");
        error("unknown function", "lower('a')", "Unknown ident >lower< in expression >lower('a')<.");
    }
    void functions()
    {
        QFETCH(QString, expression);
        QFETCH(QVariant, expected);
        QFETCH(QString, message);
        TRowEnvironment env;
        env.RegisterFunction<TUpperFunction>();
        env.RegisterFunction<TAdd2Function>();
        env.RegisterFunction<TIfFunction>();
        env.RegisterFunction<TYearFunction>();
        env.RegisterFunction<TPiFunction>();
        // With these values [Price] * 2 is 5.0 and [Unit Price] + 1 is 2.0.
        env.row = {{"Price", 2.5}, {"Unit Price", 1.0}};
        TqvRPNExpr expr;
        expr.SetEnvironment(&env);
        // A null variable, for the row where a null reaches a String parameter.
        TRPNVariableItem *n = expr.Variables()->Add();
        n->SetName("n");
        n->SetValue(varNull());
        if (message.isEmpty()) {
            const QVariant actual = evaluate(expression, expr);
            QVERIFY2(same(actual, expected), qPrintable(describe(actual) + " <> " + describe(expected)));
        } else {
            QCOMPARE(failure(expression, expr), message);
        }
    }

    void environmentRegistry()
    {
        TqvExprEnvironment env;
        env.RegisterFunction<TUpperFunction>();
        env.RegisterFunction<TAdd2Function>();
        // Registering the same class a second time leaves a single entry.
        env.RegisterFunction<TUpperFunction>(); // already there
        // The list comes back with Add2 before Upper, not in registration order.
        QCOMPARE(env.FunctionList(), QStringList({"Add2", "Upper"}));
        TqvRPNExpr expr;
        // FindFunction returns a new function object bound to expr, owned here by the unique_ptr;
        // the name lookup ignores case.
        std::unique_ptr<TRPNFunction> fn{env.FindFunction(&expr, "add2")};
        QVERIFY(fn);
        QCOMPARE(fn->ObjectType(), otFunction);
        // Params is sized from ParamTypes: two for "NN".
        QCOMPARE(fn->Params.size(), 2);
        QCOMPARE(fn->Owner, &expr);
        QCOMPARE(fn->FunctionClass().Group(), "Math");
        // Description is empty for a class that supplies none.
        QCOMPARE(fn->FunctionClass().Description(), QString());
        // An unknown name gives null rather than raising.
        QVERIFY(!env.FindFunction(&expr, "nothing"));
    }

    void aggregates()
    {
        TRowEnvironment env;
        env.RegisterFunction<TSumFunction>();
        TqvRPNExpr expr;
        expr.SetEnvironment(&env);
        expr.SetExpression("sum([x] * 2) + 1");
        expr.Prepare();
        // True because the compiled list contains the Sum function item.
        QVERIFY(expr.IsAggregate());
        for (double x : {1.0, 2.0, 3.0}) {
            env.row = {{"x", x}};
            // Each call runs the aggregate step for the row currently in env.
            expr.DoAggregate();
        }
        // The sum of 2, 4 and 6 is 12, plus 1 gives 13.
        QCOMPARE(expr.GetValue(), QVariant(13.0));
        expr.Reset();
        QCOMPARE(expr.GetValue(), QVariant(1.0));

        expr.SetExpression("[x] * 2");
        expr.Prepare();
        QVERIFY(!expr.IsAggregate()); // only function items count
    }

    void hostileInputs_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("messageStart"); // "" when a value is expected
        // n sets the size of the long inputs, well past MaxNesting.
        const int n = 100000;
        QString chain = "1";
        for (int i = 1; i < n; ++i) chain += "+1";
        QTest::newRow("long chain") << chain << "";
        QTest::newRow("long product chain") << "2" + QString("*1").repeated(n) << "";
        // A long run of signs is accepted, since unary signs here do not count toward the nesting
        // limit.
        QTest::newRow("many signs") << QString("-").repeated(n) + "1" << "";
        QTest::newRow("many empty operators") << QString("*").repeated(n) << "";
        // Exactly MaxNesting pairs are still accepted; the row below goes far past the limit.
        QTest::newRow("nesting at the limit") << QString("(").repeated(TqvRPNExpr::MaxNesting) + "1"
                + QString(")").repeated(TqvRPNExpr::MaxNesting) << "";
        QTest::newRow("deep parentheses") << QString("(").repeated(n) + "1" + QString(")").repeated(n)
                                          << "Expression nested too deeply in expression >";
        // Each NOT nests one level, so the nesting limit applies to NOT as well as to parentheses.
        QTest::newRow("deep NOT") << QString("NOT ").repeated(n) + "1" << "Expression nested too deeply in expression >";
        QTest::newRow("unclosed parentheses") << QString("(").repeated(100) << "Token >)< expected but >EOF<";
        // Parsing stops at the first top-level ')', so the remaining ones are ignored.
        QTest::newRow("many closing parentheses") << "1" + QString(")").repeated(n) << "";
        QTest::newRow("long string") << "'" + QString(1000000, 'x') + "'" << "";
        QTest::newRow("long unterminated string") << "'" + QString(100000, 'x') << "String not terminated";
        QTest::newRow("long identifier") << QString(100000, 'a') << "Unknown ident >";
        // 100000 nines exceed the double range, so the conversion fails with the number quoted.
        QTest::newRow("long number") << QString(100000, '9') << "'9999";
        QTest::newRow("long garbage") << QString(100000, '#') << "Unexpected token >###";
        // A NUL character ends the text, so the trailing garbage is never read and 1+2 evaluates.
        QTest::newRow("NUL ends the text") << QString("1+2") + QChar(0) + "garbage" << "";
        // Non-ASCII text inside quotes is accepted, but ü as a bare name is an unexpected token.
        QTest::newRow("non-ASCII") << QString::fromUtf8("'é' + ü") << "Unexpected token >ü<";
        QTest::newRow("lone quote") << "'" << "String not terminated";
        QTest::newRow("lone double quote") << "\"" << "Date not terminated";
        QTest::newRow("lone bracket") << "[" << "Square Bracket not terminated";
        // Empty brackets look up a data field with an empty name.
        QTest::newRow("empty data field") << "[]" << "Can't find DataField .";
    }
    void hostileInputs()
    {
        QFETCH(QString, expression);
        QFETCH(QString, messageStart);
        // failure uses a fresh expression with no environment; only the first 200 characters of a
        // message are printed, which keeps output short for huge inputs.
        const QString message = failure(expression);
        if (messageStart.isEmpty())
            QVERIFY2(message.isEmpty(), qPrintable(message.left(200)));
        else
            QVERIFY2(message.startsWith(messageStart), qPrintable(message.left(200)));
    }

    void chainValues()
    {
        // The long lists evaluate exactly, without recursion.
        QString chain = "1";
        for (int i = 1; i < 100000; ++i) chain += "+1";
        QCOMPARE(evaluate(chain), QVariant(100000.0));
        // Three unary minuses give -1.
        QCOMPARE(evaluate(QString("-").repeated(3) + "1"), QVariant(-1.0));
        // The deepest accepted nesting still evaluates, with a unary minus at its core.
        QCOMPARE(evaluate(QString("(").repeated(TqvRPNExpr::MaxNesting) + "-2"
                          + QString(")").repeated(TqvRPNExpr::MaxNesting)), QVariant(-2.0));
    }

    void randomInputsNeverCrash()
    {
        // Random strings over the language's own characters: each one either
        // gives a value or fails with a message, under the sanitizers.
        const QString alphabet = QStringLiteral("0123456789.,;()[]'\"+-*/%<>= \tabxANDORNOTtrue_");
        // The fixed seed makes the 5000 texts the same on every run, so any failure can be
        // repeated.
        QRandomGenerator random(20240315);
        TRowEnvironment env;
        env.RegisterFunction<TAdd2Function>();
        env.RegisterFunction<TPiFunction>();
        for (int i = 0; i < 5000; ++i) {
            QString text;
            // bounded(1, 30) excludes 30, so lengths run from 1 to 29.
            const int length = random.bounded(1, 30);
            for (int k = 0; k < length; ++k) text += alphabet.at(random.bounded(int(alphabet.size())));
            TqvRPNExpr expr;
            // Odd rounds get an environment with Add2 and Pi, so function calls and data fields
            // are exercised too.
            if (i % 2) expr.SetEnvironment(&env);
            try {
                evaluate(text, expr);
                // The list compiled by the first evaluation is run again, without a new Prepare.
                expr.GetValue(); // a second evaluation of the same list
            } catch (const Exception &e) {
                // Any Exception must carry a message; exceptions of other types escape the loop
                // and fail the slot.
                QVERIFY2(!e.message().isEmpty(), qPrintable(text));
            }
        }
    }
};

// QTEST_MAIN builds a main that runs every private slot, with each _data slot feeding its slot row
// by row.
QTEST_MAIN(TestExpr)
#include "tst_expr.moc"
