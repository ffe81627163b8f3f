#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// The formula language of norm limits, dependency coefficients and dry-matter
// limits: a formula over the norm parameters is checked and split into tokens
// (RightSyntax), put into postfix order (IPZ), dry-run (CheckIPZ) and, once the
// caller has put the parameters' values in, evaluated (CalcIPZ). Formulas are
// kept in tables in a stored form in which names are replaced by numbers
// (SaveConvert / LoadConvert).

// One token of a formula.
struct TFormulaItem {
    int Kind;     // see the FormulaKind constants
    double Value; // the number of a number token; 0 otherwise
    int Code;     // parameter code of a parameter token; 1 or 2 for an operator's variant
};

using TItemArray = QVector<TFormulaItem>;

// Token kinds.
namespace FormulaKind {
constexpr int Number = 1;
constexpr int Parameter = 2;
constexpr int Power = 11;     // ^
constexpr int MulDiv = 12;    // Code 1 for *, 2 for /
constexpr int AddSub = 13;    // Code 1 for +, 2 for -
constexpr int Separator = 14; // the vertical bar between a function's arguments
constexpr int OpenBracket = 21;
constexpr int CloseBracket = 22;
constexpr int Function = 100; // 100 + the function's position in FormulaFuncs
} // namespace FormulaKind

// Function numbers: their positions in FormulaFuncs. They are part of the
// stored formulas and never change.
namespace FormulaFunc {
constexpr int Exp = 1;
constexpr int Abs = 2;
constexpr int Ln = 3;
constexpr int Lg = 4;
constexpr int Log = 5;
constexpr int Un = 6;
constexpr int Eq = 7;
constexpr int Gr = 8;
constexpr int Ls = 9;
constexpr int Eg = 10;
constexpr int El = 11;
} // namespace FormulaFunc

// Evaluation status of CalcIPZ.
namespace FormulaStatus {
constexpr int Ok = 0;
constexpr int NoRealValue = 252;  // a logarithm outside its domain, a root of a negative base
constexpr int NotOneResult = 253; // not exactly one number left; also a division by exactly 0
constexpr int MissingOperand = 254;
constexpr int ParameterLeft = 255;
} // namespace FormulaStatus

// The object of a FormulaParams entry.
struct TCodeName {
    int Code;        // PARAM_CODE
    QString DimName; // name of the parameter's unit, empty when none
};

// Norm parameters by designation: (upper-cased PARAM_OZN, its code and unit),
// in the order of the parameter table. Names are looked up without regard to case.
using TFormulaParamList = QList<QPair<QString, TCodeName>>;

// Function names; the position is the function number, 0 holds "ZEROFUNC",
// which is never a function.
extern QStringList FormulaFuncs;
// The norm parameters as the formulas see them.
extern TFormulaParamList FormulaParams;
// The parameters with their former designations while formulas are rewritten
// after the parameter editor changed designations; empty otherwise.
extern TFormulaParamList OldFormulaParams;

// Fills FormulaFuncs: "ZEROFUNC", "EXP", "ABS", "LN", "LG", "LOG", "UN", "EQ",
// "GR", "LS", "EG", "EL".
void BuildFormulaFuncs();
// Appends one parameter to a parameter list (the designation is upper-cased).
void AppendFormulaParam(TFormulaParamList &list, const QString &designation, int code,
                        const QString &dimName);
// Fills FormulaParams from the data module's DPARAM.db and DPARDIM.db, one
// entry per parameter in the table's order, opening the tables when closed.
// Throws db::DbError; the list then stays as it was.
void BuildFormulaParams();

// Position of a function name in FormulaFuncs (any letter case); -1 when the
// name is none of the functions. Position 0 is the placeholder.
int FormulaFuncIndex(const QString &name);
// The entry of a designation in a parameter list (any letter case), or null.
const TCodeName *FindFormulaParam(const TFormulaParamList &list, const QString &designation);

// 0 when the text is empty or a number with at most maxDigits digits before
// the locale decimal separator; 1 when more digits stand before it; 2 when the
// text holds anything but digits and one decimal separator.
int CheckNumberText(const QString &text, int maxDigits);

// Splits a formula in display form into infix tokens. errorText is empty when
// the formula is valid, else the first error found (at most maxLength
// characters) and items holds the tokens made so far.
void RightSyntax(const QString &text, TItemArray &items, QString &errorText, int maxLength);

// Infix to postfix order. A closing bracket or separator without its opening
// bracket shows "Error in IPZ - closing bracket or separator" and sets fail.
void IPZ(const TItemArray &infix, TItemArray &postfix, bool &fail);

// Reduces postfix tokens without computing (the array is consumed); fail is
// false only when exactly one operand is left.
void CheckIPZ(TItemArray &postfix, bool &fail);

// Evaluates postfix tokens whose parameters were replaced by numbers (the array
// is consumed). status 0 and result set on success; result untouched otherwise.
void CalcIPZ(TItemArray &postfix, double &result, int &status);

// The name with its first character upper-cased and the rest lower-cased.
QString CapitalizeWord(const QString &name);

// Display form to stored form: a function name becomes "#" number "&", a
// parameter designation "#" code "$". Returns false, with an empty result, when
// the text holds a name that is neither a function nor a parameter of the list,
// or one of the characters "#", "$", "&" that the stored form reserves: such a
// text must not be stored.
[[nodiscard]] bool SaveConvert(const QString &text, const TFormulaParamList &params,
                               QString &result);

// Stored form to display form, names capitalised and the decimal sign the
// locale's. An empty or unknown code, a name or a malformed code empties the
// result, shows "Error in Formula Conversion" and returns false.
bool LoadConvert(const QString &text, const TFormulaParamList &params, QString &result);
