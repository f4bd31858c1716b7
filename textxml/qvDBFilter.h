#pragma once
// The filter language of datasets that have no database engine behind them:
// comparisons between a field and a literal or another field, joined by AND,
// OR and NOT with parentheses, for example
//     Name = 'Sm*' AND (Qty > 10 OR Price <= 2.5) AND NOT Closed = TRUE
// TqvDBFilter compiles the text once into a postfix list and evaluates that
// list for each record on a stack of booleans.
//
// Text comparisons take '*' and '?' as wildcards unless foNoPartialCompare
// is set. NOT applies to the whole expression that follows it, OR included.
// Tokens after a complete expression are ignored.

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

#include "dataset/DataSet.h"

// A stack of booleans with a fixed number of places.
class TqvBooleanStack {
public:
    quint32 Length() const { return FLength; }
    // Stores the length and resets the stack.
    void SetLength(quint32 value)
    {
        FLength = value;
        Reset();
    }
    int Position() const { return FPosition; }
    void Reset();
    void Push(bool value) { FStack[size_t(FPosition++)] = value; }
    bool Pop() { return FStack[size_t(--FPosition)]; }

private:
    int FPosition = 0;
    std::vector<char> FStack;
    quint32 FLength = 0;
};

// Token kinds of the filter language.
enum TqvFilterToken : char16_t {
    ftkOther = 0,
    ftkEnd = 1,
    ftkKeyword = 2,  // AND, OR, NOT
    ftkOperator = 3, // a run of & < = >
    ftkOpen = 4,
    ftkClose = 5,
    ftkName = 6,
    ftkString = 7,   // '...'
    ftkNumber = 8,
    ftkDate = 9,     // "..."
    ftkBoolean = 10, // TRUE, FALSE
    ftkNull = 11
};

// The deepest nesting of parentheses and NOTs a filter may have; deeper
// texts are refused rather than let the compiler's recursion exhaust the
// stack.
constexpr int kFilterMaxDepth = 256;

// Comparison codes: the operator token's text is the code's character.
enum TqvCompareCode : char16_t {
    fcEqual = 1,
    fcGreater = 2,
    fcLess = 3,
    fcNotEqual = 4,
    fcGreaterEqual = 5,
    fcLessEqual = 6,
    fcAnd = 7, // logical items
    fcOr = 8,
    fcNot = 9,
    fcBitsSet = 10, // &&: all bits of the value are set in the field
    fcIsNull = 11   // NULL on the right
};

// Reads the tokens of a filter text. The text is not copied: it must
// outlive the parser. A character 0 ends it.
class TqvFilterParser {
public:
    explicit TqvFilterParser(const QChar *s) : FText(s) {}
    // Reads the next token. Raises "String not terminated." or "Date not
    // terminated." for a quoted literal without its closing quote.
    void NextToken();
    char16_t TokenType() const { return FTokenType; }
    const QString &Token() const { return FToken; }

private:
    const QChar *FText;
    char16_t FTokenType = ftkEnd;
    QString FToken;
};

// One item of the compiled list: a comparison (RecType 1) or a logical
// operator (RecType 2, Operator fcAnd, fcOr or fcNot).
struct TCustomExpr {
    char16_t RecType = 1;
    TField *Field = nullptr;  // the left field (none while OnFindField is set)
    QString FieldName;        // the left field's name as written
    char16_t Operator = 0;    // TqvCompareCode, or the first character of an unknown operator
    QVariant Value;           // the literal on the right
    TField *SecondField = nullptr; // the field on the right, or none
};

using TOnFindFieldEvent = std::function<TField *(const QString &fieldName)>;

class TqvDBFilter {
public:
    explicit TqvDBFilter(TDataSet *ADataset);
    ~TqvDBFilter();
    TqvDBFilter(const TqvDBFilter &) = delete;
    TqvDBFilter &operator=(const TqvDBFilter &) = delete;

    bool IsEmpty() const { return FList.isEmpty(); }
    const QString &Filter() const { return FFilter; }
    // Stores the text; it is compiled at the next evaluation.
    void SetFilter(const QString &value);
    TFilterOptions Options() const { return FOptions; }
    void SetOptions(TFilterOptions value) { FOptions = value; }
    const QList<TCustomExpr> &List() const { return FList; }
    const TOnFindFieldEvent &OnFindField() const { return FOnFindField; }
    void SetOnFindField(TOnFindFieldEvent handler) { FOnFindField = std::move(handler); }

    void ClearFilter() { FList.clear(); }
    // Compiles Filter into the list; on an error the list stays empty.
    void BuildFilter();
    // The filter's answer for the dataset's current record; an empty filter
    // text answers true.
    bool Evaluate();

private:
    void ParseExpression();
    void ParseTerm();
    void ParseFactor();
    void ParseComparison();
    TField *FindFilterField(const QString &name);
    [[noreturn]] void error(const QString &before, const QString &after);
    bool compare(const TCustomExpr &item);

    TDataSet *FDataset;
    QList<TCustomExpr> FList;
    QString FFilter;
    TFilterOptions FOptions;
    TqvFilterParser *FParser = nullptr;
    int FDepth = 0; // nesting of expressions while compiling
    TqvBooleanStack FBoolStack;
    TOnFindFieldEvent FOnFindField;
};

// '*' any run of characters, '?' one character. A pattern that is exactly
// "*" matches anything; otherwise an empty text matches only an empty
// pattern. Runs in time proportional to text length times pattern length.
bool MatchWildcard(QStringView text, QStringView pattern);
// Orders text against a pattern for the codes fcGreater, fcLess,
// fcGreaterEqual and fcLessEqual: the pattern ends at its first '*', '?'
// passes any character.
bool CompareWildcard(QStringView text, QStringView pattern, char16_t code);
