#pragma once
// A small expression language: a tokenizer, a recursive-descent parser that
// compiles an expression into a postfix list of items, and an evaluator that
// walks that list backwards from its last item.
//
// Values are variants (platform/Variant.h): Empty, Null, Boolean, integers,
// floating-point numbers, Currency, date-times and text. The language has
// number, 'string', "date" and TRUE/FALSE literals, the operators
//   * / + - < > <= >= <> = AND OR NOT (and "/=", "%=", which parse but compute
//   nothing), named variables, [data fields] resolved by an environment, and
// functions an environment registers, called as NAME(a; b; c).
//
// Compile once with Prepare(), evaluate as often as needed with GetValue().
// Every failure is an exception whose text is shown to the user as it stands.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>

#include "Exceptions.h"
#include "Persistent.h"

VDX_EXCEPTION_CLASS(EExprException, Exception)

class TqvRPNExpr;
class TqvExprEnvironment;

enum TRPNObjectType { otOperand, otOperator, otFunction, otDataField, otVariable };

// Token codes of the tokenizer; operator items keep theirs as OperatorType.
// Codes 2 and 3 are not used; 27 and 28 only mark unary operator items.
enum TRPNTokenCode : int {
    tcOther = 0,
    tcEOF = 1,
    tcOpen = 4,
    tcClose = 5,
    tcIdent = 6,
    tcString = 7,
    tcNumber = 8,
    tcDate = 9,
    tcBoolean = 10,
    tcSemicolon = 11,
    tcMul = 12,
    tcDiv = 13,
    tcDivAssign = 14,
    tcModAssign = 15,
    tcPlus = 16,
    tcMinus = 17,
    tcLess = 18,
    tcGreater = 19,
    tcLessEqual = 20,
    tcGreaterEqual = 21,
    tcNotEqual = 22,
    tcEqual = 23,
    tcOr = 24,
    tcAnd = 25,
    tcNot = 26,
    tcUnaryPlus = 27,
    tcUnaryMinus = 28,
    tcDataField = 29,
};

// One item of the compiled list. GetValue evaluates the item and the items
// before it that it consumes, moving the owner's Position backwards past them.
class TRPNObject {
public:
    TRPNObject(TqvRPNExpr *owner, TRPNObjectType objectType);
    virtual ~TRPNObject();
    TRPNObject(const TRPNObject &) = delete;
    TRPNObject &operator=(const TRPNObject &) = delete;

    TRPNObjectType ObjectType() const { return FObjectType; }

    // The item's source text.
    virtual QString GetString() const = 0;
    virtual QVariant GetValue() = 0;
    virtual bool IsAggregate() const { return false; }
    virtual void SetValue(const QVariant &value) {}

    TqvRPNExpr *Owner;

protected:
    TRPNObjectType FObjectType;
};

class TRPNOperator : public TRPNObject {
public:
    TRPNOperator(TqvRPNExpr *owner, int operatorType, const QString &operatorStr);
    QString GetString() const override { return OperatorStr; }
    QVariant GetValue() final;

    bool IsUnary() const;

    int OperatorType;
    QString OperatorStr;
};

class TRPNOperand : public TRPNObject {
public:
    TRPNOperand(TqvRPNExpr *owner, const QVariant &value = QVariant());
    QString GetString() const override;
    QVariant GetValue() override;
    void SetValue(const QVariant &value) override { Value = value; }

    QVariant Value;
};

class TRPNFunction;

// What the platform's class reference of a function class offered: the
// class's own answers and a way to make an item of it. RPNFunctionClass<F>()
// builds it from F's static members FunctionName, ParamTypes and Group (which
// every function class must declare) and ParamNames and Description (which
// TRPNFunction answers empty).
struct TRPNFunctionClass {
    QString (*FunctionName)();
    // One letter per parameter: B Boolean, D date-time, N number, S text,
    // anything else unchecked.
    QString (*ParamTypes)();
    QString (*Group)();
    QString (*ParamNames)();
    QString (*Description)();
    TRPNFunction *(*Create)(TqvRPNExpr *owner, const TRPNFunctionClass &cls);
};

class TRPNFunction : public TRPNObject {
public:
    TRPNFunction(TqvRPNExpr *owner, const TRPNFunctionClass &cls);
    QString GetString() const override { return FunctionStr; }
    QVariant GetValue() final;

    // Computes the result from Params.
    virtual QVariant Calc() = 0;
    static QString ParamNames() { return QString(); }
    static QString Description() { return QString(); }
    virtual void Aggregate() {}
    virtual void Reset() {}
    // Refuses a parameter whose kind its letter in ParamTypes does not allow;
    // an 'S' parameter that is Null or Empty becomes empty text first.
    virtual void CheckParams();

    const TRPNFunctionClass &FunctionClass() const { return FClass; }

    QList<QVariant> Params;
    QString FunctionStr;

private:
    const TRPNFunctionClass &FClass;
};

template <class F>
const TRPNFunctionClass &RPNFunctionClass()
{
    static const TRPNFunctionClass cls{
        &F::FunctionName, &F::ParamTypes, &F::Group, &F::ParamNames, &F::Description,
        [](TqvRPNExpr *owner, const TRPNFunctionClass &c) -> TRPNFunction * { return new F(owner, c); }};
    return cls;
}

class TRPNDataField : public TRPNObject {
public:
    TRPNDataField(TqvRPNExpr *owner, const QString &field);
    QString GetString() const override { return FField; }
    QVariant GetValue() override;
    bool IsAggregate() const override { return true; }

    QString FField;
};

class TRPNVariable : public TRPNObject {
public:
    TRPNVariable(TqvRPNExpr *owner, const QString &name);
    QString GetString() const override { return FName; }
    QVariant GetValue() override;

    QString FName;
};

class TRPNVariableItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QVariant Value READ Value WRITE SetValue)
public:
    Q_INVOKABLE explicit TRPNVariableItem(TCollection *collection = nullptr);

    QString Name() const { return FName; }
    void SetName(const QString &name) { FName = name; }
    QVariant Value() const { return FValue; }
    void SetValue(const QVariant &value) { FValue = value; }
    // Name, or the class name while Name is empty.
    QString GetDisplayName() const;
    void Assign(TPersistent *source) override;

private:
    QString FName;
    QVariant FValue;
};

class TRPNVariables : public TOwnedCollection<TRPNVariableItem> {
    Q_OBJECT
public:
    explicit TRPNVariables(QObject *parent = nullptr);
    // Copies item's name and value into the item at index.
    void SetItems(int index, TRPNVariableItem *item);
    // The first item of that name, ignoring letter case; fails with
    // "Can't find Variable <name>.".
    TRPNVariableItem *VarByName(const QString &name) const;
};

// Reads the tokens of an expression one after another.
class TqvRPNParser {
public:
    TqvRPNParser(TqvRPNExpr *owner, const QString &text);

    int TokenType() const { return FTokenType; }
    const QString &Token() const { return FToken; }
    // Code of the token before the current one; 0 before the first.
    int PreviousTokenType() const { return FPrevoiusTokenType; }
    // Characters read so far, through the current token.
    qsizetype Position() const { return FText; }
    void NextToken();

private:
    [[noreturn]] void notTerminated(const QString &what) const;

    TqvRPNExpr *FOwner;
    qsizetype FText = 0; // reading position in FOrgText
    QString FOrgText;
    int FTokenType = tcOther;
    QString FToken;
    int FPrevoiusTokenType = tcOther;
};

// Asked for the value of a name that is neither a function nor a variable;
// a value that comes back not Null makes it a new variable.
using TOnAddVariable =
    std::function<void(TqvRPNExpr *Sender, const QString &VariableName, QVariant &Value)>;

class TqvRPNExpr {
public:
    TqvRPNExpr();
    ~TqvRPNExpr();
    TqvRPNExpr(const TqvRPNExpr &) = delete;
    TqvRPNExpr &operator=(const TqvRPNExpr &) = delete;

    // Compiles Expression into the postfix list. A syntax error leaves the
    // items made before it in the list; the next Prepare clears them.
    void Prepare();
    // Evaluates the list from its last item; an empty list fails with
    // "Expression missing.".
    QVariant GetValue();
    // A new variable item when Variables holds that name (ignoring letter
    // case), else nullptr. The caller owns the item.
    TRPNVariable *FindVariable(const QString &name);
    // Lets each function item aggregate the current row, with Position at it.
    void DoAggregate();
    void Reset();
    bool IsAggregate() const;

    const QList<TRPNObject *> &RPNList() const { return FList; }
    QString Expression() const { return FExpression; }
    void SetExpression(const QString &expression) { FExpression = expression; }
    // Not owned.
    TqvExprEnvironment *Environment() const { return FEnvironment; }
    void SetEnvironment(TqvExprEnvironment *environment) { FEnvironment = environment; }
    int Position() const { return FPosition; }
    void SetPosition(int position) { FPosition = position; }
    TRPNVariables *Variables() const { return FVariables.get(); }
    void SetVariables(TRPNVariables *variables) { FVariables->Assign(variables); }
    QChar DecimalSeparator() const { return FDecimalSeparator; }
    void SetDecimalSeparator(QChar separator) { FDecimalSeparator = separator; }
    const TOnAddVariable &OnAddVariable() const { return FOnAddVariable; }
    void SetOnAddVariable(TOnAddVariable handler) { FOnAddVariable = std::move(handler); }

    // How deeply parentheses, NOT and function calls may nest.
    static constexpr int MaxNesting = 256;

private:
    friend class TRPNOperator;
    friend class TRPNFunction;
    friend class RPNCompiler;
    void clearList();
    // Evaluates the operator or function item at Position and everything it
    // consumes, without recursion, so that long lists cannot exhaust the stack.
    QVariant evaluateFrom(TRPNObject *item);

    TqvExprEnvironment *FEnvironment = nullptr;
    QString FExpression;
    int FPosition = 0;
    QList<TRPNObject *> FList;
    std::unique_ptr<TRPNVariables> FVariables;
    TOnAddVariable FOnAddVariable;
    QChar FDecimalSeparator = QLatin1Char('.');
};

class TRPNFunctionItem {
public:
    explicit TRPNFunctionItem(const TRPNFunctionClass &cls) : CClass(cls) {}
    const TRPNFunctionClass &CClass;
};

// Supplies functions and data fields to the expressions that use it.
class TqvExprEnvironment {
public:
    TqvExprEnvironment();
    virtual ~TqvExprEnvironment();
    TqvExprEnvironment(const TqvExprEnvironment &) = delete;
    TqvExprEnvironment &operator=(const TqvExprEnvironment &) = delete;

    // A name registered before is not registered again.
    void RegisterFunction(const TRPNFunctionClass &cls);
    template <class F>
    void RegisterFunction() { RegisterFunction(RPNFunctionClass<F>()); }
    // A new item of the class registered under name (ignoring letter case),
    // owned by the caller, with Params sized to its ParamTypes; else nullptr.
    TRPNFunction *FindFunction(TqvRPNExpr *expr, const QString &name) const;
    // The registered names, sorted ignoring letter case.
    QStringList FunctionList() const;

    // The value of a data field; this base knows none and fails with
    // "Can't find DataField <name>.".
    virtual void CalcDataField(const QString &fieldName, QVariant &result);

private:
    // Keyed by the upper-cased name; each entry keeps the name as registered.
    std::map<QString, std::pair<QString, std::unique_ptr<TRPNFunctionItem>>> FFunctionList;
};
