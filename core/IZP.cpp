/*
 * Turns a formula typed as text into tokens, reorders them to postfix and computes the value, and
 * converts formulas between readable names and stored numeric codes. The path is RightSyntax (text
 * to infix tokens), IPZ (infix to postfix), CheckIPZ (a trial reduction without values) and
 * CalcIPZ (the evaluation). CheckIPZ and CalcIPZ consume the array they are given, so the trial
 * needs its own copy, and parameter tokens must become number tokens before CalcIPZ. Names are
 * looked up in the shared lists FormulaFuncs and FormulaParams; SaveConvert and LoadConvert take
 * their parameter list from the caller instead.
 */
#include "core/IZP.h"

#include <QHash>
#include <QVarLengthArray>

#include <cmath>

#include "core/DMu.h"
#include "core/RealUtil.h"
#include "platform/db/DbError.h"
#include "platform/ui/Dialogs.h"

// Must stay above formulaFuncsInit: objects in one source file are constructed in order of
// definition, and that initializer assigns to this list.
QStringList FormulaFuncs;
// RightSyntax resolves names against this list, so a formula read before BuildFormulaParams has
// run knows no parameters.
TFormulaParamList FormulaParams;
TFormulaParamList OldFormulaParams;

namespace {

const QStringList &functionNames()
{
    // The position of a name is its function number: it is added to FormulaKind::Function to make
    // the token kind and is written into stored formulas by SaveConvert. Reordering or inserting
    // names would change the meaning of formulas already stored. Position 0 is a placeholder that
    // lookups treat as no function.
    static const QStringList names{
        QStringLiteral("ZEROFUNC"), QStringLiteral("EXP"), QStringLiteral("ABS"),
        QStringLiteral("LN"),       QStringLiteral("LG"),  QStringLiteral("LOG"),
        QStringLiteral("UN"),       QStringLiteral("EQ"),  QStringLiteral("GR"),
        QStringLiteral("LS"),       QStringLiteral("EG"),  QStringLiteral("EL")};
    return names;
}

// The formula functions are known before the main window builds the list, so
// that formulas can be read by code that runs earlier.
struct FormulaFuncsInit {
    FormulaFuncsInit() { FormulaFuncs = functionNames(); }
} formulaFuncsInit;

bool isDigit(QChar c)
{
    // Only the ASCII digits count; QChar::isDigit would also accept the digits of other scripts.
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Latin letters and the Cyrillic letters А..я of the Windows Cyrillic code
// page (192..255 there); Ё and ё are not among them.
bool isLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= 0x0410 && u <= 0x044F);
}

bool isNameChar(QChar c)
{
    return isLetter(c) || c == u'_';
}

bool isWordChar(QChar c, QChar sep)
{
    // The decimal separator belongs here so that a blank inside a number, as in "1 .5", is noticed
    // as well as one inside a name.
    return isNameChar(c) || isDigit(c) || c == sep;
}

QString quoted(QChar c)
{
    return QStringLiteral("\"") + c + QStringLiteral("\"");
}

bool isFunctionKind(int kind)
{
    // Strictly greater, because Function itself is the placeholder with number 0. The test relies
    // on every other token kind being numbered no higher than Function.
    return kind > FormulaKind::Function;
}

// Number of operands of an operator or function token; 0 for a token that is
// no operator (an operand, a bracket, a separator, the placeholder function).
int arity(int kind)
{
    switch (kind) {
    case FormulaKind::Power:
    case FormulaKind::MulDiv:
    case FormulaKind::AddSub:
        return 2;
    case FormulaKind::Function + FormulaFunc::Exp:
    case FormulaKind::Function + FormulaFunc::Abs:
    case FormulaKind::Function + FormulaFunc::Ln:
    case FormulaKind::Function + FormulaFunc::Lg:
    case FormulaKind::Function + FormulaFunc::Un:
        return 1;
    case FormulaKind::Function + FormulaFunc::Log:
    case FormulaKind::Function + FormulaFunc::Eq:
    case FormulaKind::Function + FormulaFunc::Gr:
    case FormulaKind::Function + FormulaFunc::Ls:
    case FormulaKind::Function + FormulaFunc::Eg:
    case FormulaKind::Function + FormulaFunc::El:
        return 2;
    default:
        return 0;
    }
}

bool isOperand(int kind)
{
    return kind == FormulaKind::Number || kind == FormulaKind::Parameter;
}

// Moves the tokens not yet read behind the reduced ones, so that a reduction
// that stops early leaves the array as far as it got.
void keepUnread(TItemArray &a, qsizetype written, qsizetype read)
{
    // The forward copy is sound only while written is not greater than read. With written 1, read
    // 3 and five tokens, tokens 3 and 4 move to places 1 and 2 and the array shrinks to three. The
    // token at read, the one that stopped the reduction, is kept.
    if (read < a.size()) {
        TFormulaItem *d = a.data();
        for (qsizetype r = read; r < a.size(); ++r)
            d[written++] = d[r];
    }
    a.resize(written);
}

// The logarithm of b to the base a; exact when b is a whole power of a.
double logarithm(double a, double b)
{
    const double r = std::log(b) / std::log(a);
    // The quotient of two logarithms is often off in the last digit: for base 10 and 1000 it comes
    // out just below 3. The nearest whole number is taken only if raising the base to it gives b
    // exactly, so a result that is merely close to whole is left as it is.
    const double k = std::round(r);
    if (std::fabs(r - k) < 1e-9 && std::pow(a, k) == b)
        return k;
    return r;
}

// One step of the evaluation; returns the status.
int apply2(int kind, int code, double a, double b, double &r)
{
    // Here a is the left operand and b the right one; code tells + from - and * from / (1 and 2,
    // as RightSyntax sets them). The value in r counts only when the status is Ok: on a failure it
    // may be unset or not finite.
    switch (kind) {
    case FormulaKind::AddSub:
        if (code == 1)
            r = a + b;
        else if (code == 2)
            r = a - b;
        else
            return FormulaStatus::MissingOperand;
        break;
    case FormulaKind::MulDiv:
        if (code == 1)
            r = a * b;
        else if (code == 2) {
            // Caught before dividing; the status is the one CalcIPZ also gives when the tokens do
            // not reduce to a single number.
            if (b == 0.0)
                return FormulaStatus::NotOneResult;
            r = a / b;
        } else
            return FormulaStatus::MissingOperand;
        break;
    case FormulaKind::Power:
        // A negative base has a real power only for a whole exponent: (-2)^3 is -8, while (-2)^0.5
        // ends with NoRealValue.
        if (a > 0.0)
            r = std::pow(a, b);
        else if (a == 0.0)
            r = 0.0;
        else if (std::isfinite(b) && b == std::trunc(b))
            r = std::pow(a, b);
        else
            return FormulaStatus::NoRealValue;
        break;
    case FormulaKind::Function + FormulaFunc::Log:
        // The first operand is the base, so LOG(2|8) is 3. Base 1 is refused because its logarithm
        // is 0 and would become the divisor.
        if (a <= 0.0 || a == 1.0 || b <= 0.0)
            return FormulaStatus::NoRealValue;
        r = logarithm(a, b);
        break;
    case FormulaKind::Function + FormulaFunc::Eq:
        // Compares the doubles exactly, with no tolerance: 0.1+0.2 against 0.3 gives 0. The other
        // comparisons are exact too.
        r = a == b ? 1.0 : 0.0;
        break;
    case FormulaKind::Function + FormulaFunc::Gr:
        r = a > b ? 1.0 : 0.0;
        break;
    case FormulaKind::Function + FormulaFunc::Ls:
        r = a < b ? 1.0 : 0.0;
        break;
    case FormulaKind::Function + FormulaFunc::Eg:
        r = a >= b ? 1.0 : 0.0;
        break;
    case FormulaKind::Function + FormulaFunc::El:
        r = a <= b ? 1.0 : 0.0;
        break;
    default:
        return FormulaStatus::MissingOperand;
    }
    // An overflow has no value the program could show or store.
    return std::isfinite(r) ? FormulaStatus::Ok : FormulaStatus::NoRealValue;
}

int apply1(int kind, double a, double &r)
{
    switch (kind) {
    case FormulaKind::Function + FormulaFunc::Exp:
        r = std::exp(a);
        break;
    case FormulaKind::Function + FormulaFunc::Abs:
        r = std::fabs(a);
        break;
    case FormulaKind::Function + FormulaFunc::Ln:
        if (a <= 0.0)
            return FormulaStatus::NoRealValue;
        r = std::log(a);
        break;
    case FormulaKind::Function + FormulaFunc::Lg:
        if (a <= 0.0)
            return FormulaStatus::NoRealValue;
        r = std::log10(a);
        break;
    case FormulaKind::Function + FormulaFunc::Un:
        r = a > 0.0 ? 1.0 : 0.0;
        break;
    default:
        return FormulaStatus::MissingOperand;
    }
    // Catches overflow, for example EXP(1000), which is infinite as a double.
    return std::isfinite(r) ? FormulaStatus::Ok : FormulaStatus::NoRealValue;
}

} // namespace

void BuildFormulaFuncs()
{
    FormulaFuncs = functionNames();
}

void AppendFormulaParam(TFormulaParamList &list, const QString &designation, int code,
                        const QString &dimName)
{
    // Upper case gives the list one spelling, though lookups ignore case. Duplicates are not
    // refused; FindFormulaParam returns the entry that was added first.
    list.append({designation.toUpper(), TCodeName{code, dimName}});
}

void BuildFormulaParams()
{
    // Built aside and put in place at the end, so that a failure leaves the
    // list as it was.
    if (!DM)
        throw db::DbError(QStringLiteral("No data module"));
    // Tables that were closed are opened and stay open, and both loops leave the current record at
    // the end, so a caller that depends on the position must restore it.
    db::Table &params = DM->ParamTable;
    db::Table &units = DM->PardimTable;
    if (!params.active())
        params.open();
    if (!units.active())
        units.open();
    // Units are read once into a hash so that the parameter loop needs no search in the second
    // table. A unit code that is missing there gives an empty name, the same as a null dimension.
    QHash<int, QString> unitNames;
    for (units.first(); !units.eof(); units.next())
        unitNames.insert(units.field(QStringLiteral("PARDIM_CODE")).asInteger(),
                         units.field(QStringLiteral("PARDIM_NAME")).asString());
    TFormulaParamList list;
    for (params.first(); !params.eof(); params.next()) {
        const db::Field &dim = params.field(QStringLiteral("PARAM_DIM"));
        AppendFormulaParam(list, params.field(QStringLiteral("PARAM_OZN")).asString(),
                           params.field(QStringLiteral("PARAM_CODE")).asInteger(),
                           dim.isNull() ? QString() : unitNames.value(dim.asInteger()));
    }
    FormulaParams = list;
}

int FormulaFuncIndex(const QString &name)
{
    // Returns 0 for the placeholder and -1 for an unknown name, so callers accept a function only
    // when the result is at least 1.
    for (qsizetype i = 0; i < FormulaFuncs.size(); ++i)
        if (FormulaFuncs.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

const TCodeName *FindFormulaParam(const TFormulaParamList &list, const QString &designation)
{
    // The pointer leads into the list itself and is valid only as long as that list is neither
    // changed nor destroyed.
    for (const auto &entry : list)
        if (entry.first.compare(designation, Qt::CaseInsensitive) == 0)
            return &entry.second;
    return nullptr;
}

int CheckNumberText(const QString &text, int maxDigits)
{
    // The limit applies to the whole part only. With maxDigits 10, "1234567890.5" has its
    // separator at position 11 and fits, while eleven digits without a separator do not. Result 1
    // means too long and 2 means a character that is no digit, which includes a second separator;
    // length is tested first. An empty text gives 0.
    const qsizetype p = text.indexOf(LocaleDecimalSeparator) + 1; // 1-based, 0 when absent
    const bool fits = p > 0 ? p <= qsizetype(maxDigits) + 1 : text.size() <= maxDigits;
    if (!fits)
        return 1;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!isDigit(text.at(i)) && i + 1 != p)
            return 2;
    return 0;
}

void RightSyntax(const QString &text, TItemArray &items, QString &errorText, int maxLength)
{
    // Scans the text once, collecting letters and digits in word until an operator or bracket ends
    // it and decides what the word is. On an error the tokens found so far stay in items, so
    // errorText must be checked first. An empty or blank text gives no tokens and no error;
    // CheckIPZ then refuses the empty array.
    items.clear();
    errorText.clear();

    const QChar sep = LocaleDecimalSeparator;
    QString s = text;
    // Both marks become the locale's separator, so either may be typed in a number and neither can
    // divide arguments; that is the task of "|".
    s.replace(u',', sep);
    s.replace(u'.', sep);
    const qsizetype n = s.size();
    // Blanks after the whole formula are ignored: an operator or bracket
    // followed only by blanks is the last character.
    qsizetype last = n - 1;
    while (last >= 0 && s.at(last) == u' ')
        --last;

    QString word;
    int depth = 0;
    bool failed = false;
    QChar prevNonBlank; // null while none
    qsizetype nextNonBlank = -1;

    auto fail = [&](const QString &message) {
        // Only the first message is kept, cut to maxLength characters when that is positive.
        if (errorText.isEmpty())
            errorText = maxLength > 0 ? message.left(maxLength) : message;
        failed = true;
    };
    auto add = [&](int kind, double value = 0.0, int code = 0) {
        items.append(TFormulaItem{kind, value, code});
    };
    auto lastKind = [&]() { return items.isEmpty() ? 0 : items.constLast().Kind; };
    // The pending word as an operand: a parameter or a number of at most 10
    // whole digits. False when it is neither.
    auto addOperand = [&]() -> bool {
        // Parameters are tried before numbers. The token carries the parameter's code and the
        // value 0, which has no meaning until the token is replaced by a number.
        if (const TCodeName *p = FindFormulaParam(FormulaParams, word)) {
            add(FormulaKind::Parameter, 0.0, p->Code);
            return true;
        }
        if (CheckNumberText(word, 10) == 0) {
            add(FormulaKind::Number, TextToReal(word), 0);
            return true;
        }
        return false;
    };
    auto isFunctionName = [&](const QString &w) { return FormulaFuncIndex(w) >= 1; };

    for (qsizetype i = 0; i < n && !failed; ++i) {
        const QChar c = s.at(i);
        const char16_t u = c.unicode();

        if (u == ' ') {
            // The next non-blank position is found once for each run of blanks and reused for the
            // rest of the run, so long runs are not scanned again and again.
            if (nextNonBlank < i) {
                nextNonBlank = i + 1;
                while (nextNonBlank < n && s.at(nextNonBlank) == u' ')
                    ++nextNonBlank;
            }
            // Blanks do not end the word, so "12 5" would be read as 125 without this test. "12 +
            // 5" and "EXP (1)" pass, as one neighbour of the blank is no word character.
            if (!prevNonBlank.isNull() && nextNonBlank < n && isWordChar(prevNonBlank, sep) &&
                isWordChar(s.at(nextNonBlank), sep))
                fail(QStringLiteral("Неправилен интервал, разделящ параметър или число"));
            continue;
        }
        prevNonBlank = c;

        if (isDigit(c)) {
            word += c;
        } else if (isNameChar(c)) {
            // A name starts with a letter and may go on with letters, digits and underscores: "A2"
            // and "A_1" are accepted, "2A" and "_A" are not.
            if (word.isEmpty() ? c != u'_' : isLetter(word.at(0)) && !word.contains(sep))
                word += c;
            else
                fail(QStringLiteral("Неправилно употребен символ ") + quoted(c));
        } else if (c == sep) {
            // A separator must stand between digits, after a word of digits alone: "12.5" passes,
            // while ".5", "12.", "A.5" and the second point of "1.2.3" fail.
            bool digitsOnly = !word.isEmpty();
            for (QChar w : std::as_const(word))
                digitsOnly = digitsOnly && isDigit(w);
            if (digitsOnly && i + 1 < n && isDigit(s.at(i + 1)))
                word += c;
            else
                fail(QStringLiteral("Неправилно употребен десетичен разделител"));
        } else if (u == '(') {
            if (i >= last) {
                fail(QStringLiteral("Неправилна отваряща скоба в края на израза"));
                break;
            }
            if (!word.isEmpty()) {
                // A word right before an opening bracket must be a function. Its token goes in
                // just ahead of the bracket, and IPZ relies on that order.
                const int f = FormulaFuncIndex(word);
                if (f < 1) {
                    fail(QStringLiteral("Неправилно употребена отваряща скоба"));
                    break;
                }
                add(FormulaKind::Function + f);
                word.clear();
            } else {
                // Without a name, a bracket may open only at the start, after an operator or
                // separator, or after another opening bracket, so "(A)(B)" is refused. The range
                // test relies on the operator kinds and Separator being numbered from Power to
                // Separator.
                const int k = lastKind();
                const bool allowed = items.isEmpty() ||
                                     (k >= FormulaKind::Power && k <= FormulaKind::Separator) ||
                                     k == FormulaKind::OpenBracket;
                if (!allowed) {
                    fail(QStringLiteral("Неправилно употребена отваряща скоба"));
                    break;
                }
            }
            add(FormulaKind::OpenBracket);
            ++depth;
        } else if (u == ')') {
            if (depth <= 0) {
                fail(QStringLiteral("Неправилно употребена затваряща скоба"));
                break;
            }
            // A bracket closes after an operand or after another closing bracket; "()" and "(A+)"
            // fail because neither stands before it.
            if (!word.isEmpty()) {
                if (!addOperand()) {
                    fail(isFunctionName(word) ? QStringLiteral("Неправилно употребена функция.")
                                              : QStringLiteral("Непознат параметър."));
                    break;
                }
                word.clear();
            } else if (lastKind() != FormulaKind::CloseBracket) {
                fail(QStringLiteral("Неправилно употребена затваряща скоба"));
                break;
            }
            add(FormulaKind::CloseBracket);
            --depth;
        } else if (u == '+' || u == '-' || u == '*' || u == '/' || u == '^' || u == '|') {
            if (i >= last) {
                fail(QStringLiteral("Неправилна операция ") + quoted(c) +
                     QStringLiteral(" в края на формулата"));
                break;
            }
            // The separator "|" is handled like an operator that needs something complete on its
            // left. Whether it stands inside a function's brackets is not tested here: "A|B"
            // passes and is stopped by IPZ, "(A|B)" by CheckIPZ.
            int kind = FormulaKind::Separator, code = 0;
            if (u == '^')
                kind = FormulaKind::Power;
            else if (u == '*' || u == '/')
                kind = FormulaKind::MulDiv, code = u == '*' ? 1 : 2;
            else if (u == '+' || u == '-')
                kind = FormulaKind::AddSub, code = u == '+' ? 1 : 2;

            if (!word.isEmpty()) {
                if (isFunctionName(word)) {
                    fail(QStringLiteral("Неправилно употребена функция ") + word.toUpper());
                    break;
                }
                if (!addOperand()) {
                    fail(QStringLiteral("Непознат параметър ") + word.toUpper());
                    break;
                }
                word.clear();
                add(kind, 0.0, code);
            } else if (lastKind() == FormulaKind::CloseBracket) {
                add(kind, 0.0, code);
            } else if (kind == FormulaKind::AddSub &&
                       (items.isEmpty() || lastKind() == FormulaKind::OpenBracket)) {
                // A sign before the first operand: -a is 0 - a, +a is a.
                if (code == 2) {
                    // The added zero makes the sign an ordinary subtraction with the same binding,
                    // so -2^2 is read as 0-2^2 and gives -4.
                    add(FormulaKind::Number, 0.0, 0);
                    add(kind, 0.0, code);
                }
            } else {
                // Reached also by a sign after an operator or separator: "A*-B" and "LOG(2|-3)"
                // fail, while "A*(-B)" is accepted.
                fail(QStringLiteral("Неправилно употребена операция ") + quoted(c));
                break;
            }
        } else {
            fail(QStringLiteral("Непозволен символ ") + quoted(c));
        }
    }

    if (failed)
        return;
    if (depth != 0) {
        fail(QStringLiteral("Различен брой отварящи и затварящи скоби."));
        return;
    }
    // The last word has no operator or bracket after it to turn it into an operand, so that is
    // done here.
    if (!word.isEmpty() && !addOperand())
        fail(QStringLiteral("Непознат параметър ") + word.toUpper());
}

void IPZ(const TItemArray &infix, TItemArray &postfix, bool &fail)
{
    postfix.clear();
    postfix.reserve(infix.size());
    fail = false;
    QVarLengthArray<TFormulaItem, 64> stack;

    // Operands go straight to the output, while operators, functions and opening brackets wait on
    // the stack until something binding no tighter arrives. For example, 2+3*4 becomes 2 3 4 * +,
    // and LOG(2|8)+1 becomes 2 8 LOG 1 +.
    for (const TFormulaItem &t : infix) {
        const int k = t.Kind;
        if (k == FormulaKind::OpenBracket) {
            stack.append(t);
        } else if (k == FormulaKind::Separator || k == FormulaKind::CloseBracket) {
            while (!stack.isEmpty() && stack.last().Kind != FormulaKind::OpenBracket) {
                postfix.append(stack.last());
                stack.removeLast();
            }
            // No opening bracket was found, so the bracket or separator has no partner. The output
            // then holds only part of the formula and must not be used.
            if (stack.isEmpty()) {
                fail = true;
                Dialogs::error(QStringLiteral("Error in IPZ - closing bracket or separator"));
                return;
            }
            // A separator leaves the opening bracket on the stack for the arguments that follow;
            // only the closing bracket removes it.
            if (k == FormulaKind::CloseBracket)
                stack.removeLast();
        } else if (k == FormulaKind::Power || k == FormulaKind::MulDiv ||
                   k == FormulaKind::AddSub || isFunctionKind(k)) {
            // Pop what binds at least as tightly: ^ and functions before ^,
            // also * and / before * and /, everything but a bracket before
            // + and -, functions before a function.
            while (!stack.isEmpty()) {
                // Operators of equal rank pop each other and so group from the left, powers
                // included: 2^3^2 is (2^3)^2, which is 64.
                const int top = stack.last().Kind;
                bool pops;
                if (k == FormulaKind::Power)
                    pops = top == FormulaKind::Power || isFunctionKind(top);
                else if (k == FormulaKind::MulDiv)
                    pops = top == FormulaKind::Power || top == FormulaKind::MulDiv ||
                           isFunctionKind(top);
                else if (k == FormulaKind::AddSub)
                    pops = top != FormulaKind::OpenBracket;
                else
                    pops = isFunctionKind(top);
                if (!pops)
                    break;
                postfix.append(stack.last());
                stack.removeLast();
            }
            stack.append(t);
        } else {
            // Numbers, parameters and anything else go straight to the output.
            postfix.append(t);
        }
    }
    // An opening bracket that was never closed ends up in the output as well, where CheckIPZ
    // refuses it because its arity is 0.
    while (!stack.isEmpty()) {
        postfix.append(stack.last());
        stack.removeLast();
    }
}

// The reduction works in place: the operands reduced so far are kept at the
// front of the array (all that stands before the token being read is always
// operands), an operator replaces the operands it takes by one.
void CheckIPZ(TItemArray &postfix, bool &fail)
{
    const qsizetype n = postfix.size();
    TFormulaItem *a = postfix.data();
    qsizetype w = 0, r = 0;
    bool ok = true;
    // For A B C * + the count w runs 1, 2, 3, 2, 1. Only the number of operands matters, so each
    // result is a dummy parameter, and afterwards the array can no longer be evaluated. A function
    // with too few arguments stops here.
    for (; r < n; ++r) {
        const int k = a[r].Kind;
        if (isOperand(k)) {
            a[w++] = a[r];
            continue;
        }
        const int need = arity(k);
        if (need == 0 || w < need) {
            ok = false;
            break;
        }
        w -= need - 1;
        a[w - 1] = TFormulaItem{FormulaKind::Parameter, 0.0, 0};
    }
    keepUnread(postfix, w, r);
    // Exactly one operand must remain. An empty array, or a function given too many arguments as
    // in EXP(1|2), fails on the size.
    fail = !(ok && postfix.size() == 1 && isOperand(postfix.constFirst().Kind));
}

void CalcIPZ(TItemArray &postfix, double &result, int &status)
{
    status = FormulaStatus::Ok;
    const qsizetype n = postfix.size();
    TFormulaItem *a = postfix.data();
    qsizetype w = 0, r = 0;
    // The same reduction as in CheckIPZ, with values: 2 3 4 * + becomes 2 12 + and then 14.
    for (; r < n; ++r) {
        const TFormulaItem &t = a[r];
        const int k = t.Kind;
        if (k == FormulaKind::Number) {
            a[w++] = t;
            continue;
        }
        if (k == FormulaKind::Parameter) {
            status = FormulaStatus::ParameterLeft;
            break;
        }
        const int need = arity(k);
        if (need == 0 || w < need) {
            status = FormulaStatus::MissingOperand;
            break;
        }
        double v = 0.0;
        // The left operand lies deeper, at w - 2; swapping the two would break subtraction,
        // division, powers, logarithms and ordered comparisons.
        status = need == 2 ? apply2(k, t.Code, a[w - 2].Value, a[w - 1].Value, v)
                           : apply1(k, a[w - 1].Value, v);
        // Leaves before w is lowered, so the operands and the failing operator are still in the
        // array after keepUnread.
        if (status != FormulaStatus::Ok)
            break;
        w -= need - 1;
        a[w - 1] = TFormulaItem{FormulaKind::Number, v, 0};
    }
    keepUnread(postfix, w, r);
    if (status != FormulaStatus::Ok)
        return;
    if (postfix.size() != 1 || postfix.constFirst().Kind != FormulaKind::Number) {
        status = FormulaStatus::NotOneResult;
        return;
    }
    // Written only on success; after any other status the caller's old value is still there.
    result = postfix.constFirst().Value;
}

QString CapitalizeWord(const QString &name)
{
    if (name.isEmpty())
        return name;
    // Turns "EXP" into "Exp". The changed case does no harm when the text is read again, since
    // name lookups ignore case.
    return name.left(1).toUpper() + name.mid(1).toLower();
}

bool SaveConvert(const QString &text, const TFormulaParamList &params, QString &result)
{
    // Replaces names by codes, #number& for a function and #number$ for a parameter: with A as
    // code 7, "Exp(A+2)" becomes "#1&(#7$+2)". An unknown name gives false and an empty result.
    // The result must not be the same string as text, which would be emptied here.
    result.clear();
    try {
        const QChar sep = LocaleDecimalSeparator;
        QString out;
        out.reserve(text.size() + 16);
        QString word;
        auto resolve = [&]() -> bool {
            if (word.isEmpty())
                return true;
            // Functions are looked up first, so a parameter that shares a function's name is
            // stored as the function.
            const int f = FormulaFuncIndex(word);
            if (f >= 1)
                out += u'#' + QString::number(f) + u'&';
            else if (const TCodeName *p = FindFormulaParam(params, word))
                out += u'#' + QString::number(p->Code) + u'$';
            else
                return false;
            word.clear();
            return true;
        };
        for (const QChar c : text) {
            if (c == u' ') {
                out += c; // written before a pending name's replacement
            } else if (isDigit(c)) {
                // A digit after a letter belongs to the name, as in "A2"; otherwise it is part of
                // a number and is copied at once.
                if (word.isEmpty())
                    out += c;
                else
                    word += c;
            } else if (isNameChar(c)) {
                word += c;
            } else if (c == sep) {
                out += c;
            } else {
                if (c == u'#' || c == u'$' || c == u'&')
                    return false; // would be read back as a name
                if (!resolve())
                    return false;
                out += c;
            }
        }
        if (!resolve())
            return false;
        // Set only when the whole text has been converted, so a half-converted formula is never
        // handed out.
        result = out;
        return true;
    } catch (...) {
        result.clear();
        Dialogs::error(QStringLiteral("Error in SaveConvert"));
        return false;
    }
}

bool LoadConvert(const QString &text, const TFormulaParamList &params, QString &result)
{
    // The reverse of SaveConvert: "#1&(#7$+2)" becomes "Exp(A+2)" when code 7 is A. Each failure
    // shows a message and leaves the result empty. As there, text and result must be different
    // strings.
    result.clear();
    const QChar sep = LocaleDecimalSeparator;
    QString out;
    out.reserve(text.size() + 16);
    QString code;
    bool inCode = false;
    bool bad = false;     // a malformed or unknown code, or a name
    bool tooLong = false; // a code that is no number

    for (const QChar c : text) {
        if (inCode) {
            // Inside a code only digits and its end mark may stand.
            if (isDigit(c)) {
                code += c;
                continue;
            }
            if (c != u'$' && c != u'&') {
                bad = true;
                break;
            }
            bool ok = false;
            const int number = code.toInt(&ok);
            // An empty code also fails toInt, so it is tested first and counts as malformed; what
            // remains for tooLong is a number beyond the range of int.
            if (code.isEmpty()) {
                bad = true;
                break;
            }
            if (!ok) {
                tooLong = true;
                break;
            }
            inCode = false;
            code.clear();
            if (c == u'$') {
                const QString *name = nullptr;
                for (const auto &entry : params)
                    if (entry.second.Code == number) {
                        name = &entry.first;
                        break;
                    }
                // A code that is not in the given list, for instance of a parameter no longer
                // there, makes the whole conversion fail instead of leaving a gap in the formula.
                if (!name || name->isEmpty()) {
                    bad = true;
                    break;
                }
                out += CapitalizeWord(*name);
            } else {
                // Number 0 is the placeholder and is never written by SaveConvert, so it is
                // refused along with numbers past the end of the list.
                if (number < 1 || number >= FormulaFuncs.size()) {
                    bad = true;
                    break;
                }
                out += CapitalizeWord(FormulaFuncs.at(number));
            }
            continue;
        }
        if (c == u'#') {
            inCode = true;
        } else if (c == u'$' || c == u'&' || isNameChar(c)) {
            bad = true; // an end mark without a code, or a name in a stored text
            break;
        } else if (c == u',' || c == u'.') {
            // Either mark becomes the present locale's separator, so a formula stored with a comma
            // can be loaded where the point is used, and the other way round.
            out += sep;
        } else {
            out += c; // blanks, digits, operators, brackets, separators
        }
    }
    if (inCode && !bad && !tooLong)
        bad = true; // a code that never ends

    if (tooLong) {
        Dialogs::error(QStringLiteral("Error in LoadConvert"));
        return false;
    }
    if (bad) {
        Dialogs::error(QStringLiteral("Error in Formula Conversion"));
        return false;
    }
    result = out;
    return true;
}
