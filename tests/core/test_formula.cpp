/*
 * Checks the formula language from typed text to result, and the conversion between typed and
 * stored text. RightSyntax() splits a text into infix tokens, IPZ() puts them in postfix order,
 * CheckIPZ() tries the shape without values and CalcIPZ() computes; evaluate() runs them in that
 * order. SaveConvert() and LoadConvert() swap names for codes and back. The code under test reads
 * the globals FormulaParams, FormulaFuncs and LocaleDecimalSeparator, which init() resets. Table
 * tests fix single rules, while two seeded random tests compare against an independent expression
 * tree and push arbitrary texts through the stages.
 */
#include <QHash>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

#include "common/DialogScript.h"
#include "core/IZP.h"
#include "core/RealUtil.h"

// evaluationOfLeftovers_data() stores arrays of this type in a test column, and Qt's test tables
// keep their values through the metatype system.
Q_DECLARE_METATYPE(TFormulaItem)

namespace {

// How many random cases the random tests try, from their fixed seeds.
constexpr int RandomFormulaCases = 400000;
constexpr int RandomTextCases = 600000;

// Parameters of the fixture: live weight first, then energy, a Cyrillic
// designation and one with a digit and an underscore.
void fillParams()
{
    // This runs again before each test, so without clearing the list would grow by four entries
    // every time. It also undoes the list that renamedParameterRoundTrip() leaves behind.
    FormulaParams.clear();
    // The codes differ from the positions: LW is at position 0 with code 7, MJ at position 1 with
    // code 3. A code taken for a position therefore shows up in the expected tokens and stored
    // texts.
    AppendFormulaParam(FormulaParams, QStringLiteral("Lw"), 7, QStringLiteral("kg"));
    AppendFormulaParam(FormulaParams, QStringLiteral("MJ"), 3, QString());
    AppendFormulaParam(FormulaParams, QStringLiteral("жм"), 12, QStringLiteral("кг"));
    AppendFormulaParam(FormulaParams, QStringLiteral("A_1"), 20, QString());
}

// Values by parameter code, not by position or name, so they still fit after a rename.
// FormulaTree::parameter() repeats them by name, and the two must stay equal or the random
// formulas disagree with the tree.
const QHash<int, double> &paramValues()
{
    static const QHash<int, double> v{{7, 10.0}, {3, 4.0}, {12, 2.0}, {20, 0.5}};
    return v;
}

// The starting values mark what was not reached: status -1 means that CalcIPZ() did not run, and a
// result of NaN that nothing was written. evaluation() relies on the NaN for the failing rows.
struct Evaluation {
    QString error;
    bool ipzFail = false;
    bool checkFail = false;
    int status = -1;
    double result = std::nan("");
};

// The callers' order: syntax, postfix, dry run; then the parameters' values
// go in and the formula is evaluated.
Evaluation evaluate(const QString &text)
{
    Evaluation e;
    TItemArray infix, postfix;
    RightSyntax(text, infix, e.error, 255);
    if (!e.error.isEmpty())
        return e;
    IPZ(infix, postfix, e.ipzFail);
    if (e.ipzFail)
        return e;
    // CheckIPZ() uses up the array it gets, so it works on a copy. A failed check does not stop
    // the evaluation here, which lets the tests see what CalcIPZ() answers for the same formula.
    TItemArray dry = postfix;
    CheckIPZ(dry, e.checkFail);
    // CalcIPZ() takes no parameters and answers 255 when it meets one, so each is replaced by a
    // number first. With LW at 10, the postfix of "-LW" goes from 0 LW - to 0 10 - and gives -10.
    for (TFormulaItem &t : postfix)
        if (t.Kind == FormulaKind::Parameter)
            t = TFormulaItem{FormulaKind::Number, paramValues().value(t.Code), 0};
    CalcIPZ(postfix, e.result, e.status);
    return e;
}

// Writes tokens as one line that the tables can spell out: numbers by value, parameters as p and
// their code, the two ranks that share a kind as kind.code, and the rest by kind. "2,5*lw" becomes
// "2.5 12.1 p7". A function's kind includes its list position, so LN at position 3 prints as 103.
QString kinds(const TItemArray &items)
{
    QStringList r;
    for (const TFormulaItem &t : items) {
        // Fifteen digits keep a ten-digit number whole; with the default of six, 1234567890 would
        // print in exponent form.
        if (t.Kind == FormulaKind::Number)
            r << QString::number(t.Value, 'g', 15);
        else if (t.Kind == FormulaKind::Parameter)
            r << QStringLiteral("p%1").arg(t.Code);
        else if (t.Kind == FormulaKind::MulDiv || t.Kind == FormulaKind::AddSub)
            r << QStringLiteral("%1.%2").arg(t.Kind).arg(t.Code);
        else
            r << QString::number(t.Kind);
    }
    return r.join(u' ');
}

// A random formula written out from an expression tree, with the value and
// status that the tree gives by the language's rules: the evaluation must
// agree with the tree, so ranks, left-to-right order, brackets, signs, blanks,
// letter case and both decimal signs are read as written.
class FormulaTree {
public:
    // Keeps a reference, so the generator must outlive the tree. The caller draws from the same
    // generator between formulas, and one more or one fewer draw anywhere changes the formulas
    // that follow.
    explicit FormulaTree(QRandomGenerator &rng) : m_rng(rng) {}

    // The value counts only while the status is 0. The statuses used here are 252 for an argument
    // outside the domain or a result that is not finite, and 253 for a division by zero.
    struct Expr {
        QString text;
        int level = 0; // 0 operand or bracketed, 1 ^, 2 * /, 3 + -
        int status = 0;
        double value = 0.0;
    };

    // At depth 0 only the picks 0 and 1 are possible, a number or a parameter, which ends the
    // recursion. Above that, four picks in ten give an operator, three a function and one a
    // bracketed minus, each built from parts that are one level shallower.
    Expr make(int depth)
    {
        const int pick = int(m_rng.bounded(depth <= 0 ? 2 : 10));
        if (pick == 0)
            return number();
        if (pick == 1)
            return parameter();
        if (pick <= 5)
            return binary(depth - 1);
        if (pick <= 8)
            return function(depth - 1);
        Expr x = make(depth - 1);
        Expr r;
        // The brackets are needed because the syntax allows a sign only at the start or after an
        // opening bracket: "2*-3" is an error. A sum inside gets its own brackets, since the sign
        // takes only the first term: for 2+3 the text is (-(2+3)), which is -5, while (-2+3) would
        // be 1.
        r.text = QStringLiteral("(-") + wrap(x, 2) + u')';
        r.level = 0;
        r.status = x.status;
        // Written as a subtraction from zero because that is how the sign is read: RightSyntax()
        // puts a 0 before the minus.
        r.value = x.status ? 0.0 : check(0.0 - x.value, r.status);
        return r;
    }

    // With a leading minus sign on the whole formula now and then.
    Expr formula()
    {
        // The upper bound is exclusive, so the depth is 1 to 5.
        Expr e = make(int(m_rng.bounded(1, 6)));
        if (m_rng.bounded(5) == 0) {
            Expr r;
            r.text = blanks() + u'-' + wrap(e, 2);
            // A sum or difference is bracketed after the sign, as in make(). The outer brackets
            // are not needed because the sign starts the formula, apart from a blank.
            r.level = 3;
            r.status = e.status;
            r.value = e.status ? 0.0 : check(0.0 - e.value, r.status);
            return r;
        }
        e.text = blanks() + e.text + blanks();
        return e;
    }

private:
    // One blank in a quarter of the calls. It goes only next to operators, brackets and the bar or
    // at the ends of the formula, because a blank inside a name or between two operands is a
    // syntax error.
    QString blanks() { return m_rng.bounded(4) == 0 ? QStringLiteral(" ") : QString(); }

    // Each letter gets its case by chance, as names are read without regard to it: "lW" is the
    // parameter LW.
    QString randomCase(const QString &name)
    {
        QString r;
        for (QChar c : name)
            r += m_rng.bounded(2) ? c.toUpper() : c.toLower();
        return r;
    }

    // A higher level binds more loosely, so an expression looser than the place allows gets
    // brackets. With maxLevel 2, "2*3" at level 2 stays as it is and "2+3" at level 3 becomes
    // "(2+3)".
    static QString wrap(const Expr &e, int maxLevel)
    {
        return e.level > maxLevel ? u'(' + e.text + u')' : e.text;
    }

    // Turns an overflow or a NaN into status 252 and otherwise leaves the status alone. The value
    // is passed through even then; readers look at the status first.
    static double check(double v, int &status)
    {
        if (!std::isfinite(v))
            status = 252;
        return v;
    }

    Expr number()
    {
        // No entry has more than ten digits before the point, because the syntax check refuses
        // eleven, and none has a sign, because a sign is only allowed in certain places.
        static const QStringList numbers{"0",    "1",   "2",     "3",          "10",  "0.5",
                                         "2.25", "0.1", "7.125", "1234567890", "100", "0.001"};
        const QString n = numbers.at(int(m_rng.bounded(qsizetype(numbers.size()))));
        Expr e;
        e.value = n.toDouble();
        e.text = n;
        if (m_rng.bounded(2))
            e.text.replace(u'.', u',');
        return e;
    }

    Expr parameter()
    {
        // Both arrays use the same index and must stay in the same order, with the values that
        // paramValues() gives for these parameters.
        static const QStringList names{"LW", "MJ", "жм", "A_1"};
        static const double values[] = {10.0, 4.0, 2.0, 0.5};
        const int k = int(m_rng.bounded(4));
        Expr e;
        e.text = randomCase(names.at(k));
        e.value = values[k];
        return e;
    }

    Expr binary(int depth)
    {
        static const QString ops = QStringLiteral("+-*/^");
        const QChar op = ops.at(int(m_rng.bounded(5)));
        const int level = op == u'^' ? 1 : (op == u'*' || op == u'/') ? 2 : 3;
        // The declarators are evaluated from left to right, so a takes its draws before b and the
        // seed gives the same pair each time.
        const Expr a = make(depth), b = make(depth);
        Expr r;
        r.level = level;
        // The left operand may have the operator's own level, the right one must bind tighter,
        // because equal ranks are taken from the left. A difference whose right side is 3-4 is
        // written "2-(3-4)", which is 3; "2-3-4" would be -5. Powers follow the same rule, so a
        // power on the right is bracketed too.
        r.text = wrap(a, level) + blanks() + op + blanks() + wrap(b, level - 1);
        // The left status wins when both sides failed, because postfix computes the left operand
        // completely before the right one. "1/0+LN(0)" therefore gives 253 and not 252.
        r.status = a.status ? a.status : b.status;
        if (r.status)
            return r;
        const double x = a.value, y = b.value;
        switch (op.unicode()) {
        case '+':
            r.value = x + y;
            break;
        case '-':
            r.value = x - y;
            break;
        case '*':
            r.value = x * y;
            break;
        case '/':
            // Checked before dividing, so that a zero divisor gives 253; the infinity from the
            // division itself would end as 252 in check().
            if (y == 0.0)
                r.status = 253;
            else
                r.value = x / y;
            break;
        default:
            // The power rule differs from std::pow() for a zero base: the result is 0 for whatever
            // exponent, so 0^0 is 0 and not 1, and 0^(-1) is 0 and not infinite. A negative base
            // needs a whole exponent: (-2)^3 is -8, while (-8)^(1/3) gives 252.
            if (x > 0.0)
                r.value = std::pow(x, y);
            else if (x == 0.0)
                r.value = 0.0;
            else if (std::floor(y) == y)
                r.value = std::pow(x, y);
            else
                r.status = 252;
        }
        // Catches overflow in the four operations and in the power: 10^400 is infinite as a double
        // and becomes 252. A status that is already set stays.
        if (!r.status)
            r.value = check(r.value, r.status);
        return r;
    }

    // Looks for a whole exponent first, because the quotient of two rounded logarithms can just
    // miss it: for 1000 to base 10 it is 2.9999999999999996. Such a miss would turn a whole
    // exponent under a negative base into status 252, or flip an EQ. The caller has already ruled
    // out base 1, whose logarithm is zero.
    static double logarithm(double base, double x)
    {
        for (int k = -64; k <= 64; ++k)
            if (std::pow(base, k) == x)
                return k;
        return std::log(x) / std::log(base);
    }

    Expr function(int depth)
    {
        // The order is not that of FormulaFuncs: there LOG is at 5 and UN at 6. Here UN comes
        // first, so that the functions with two arguments form one range from index 5 on. The
        // switch below uses these indexes, so a new name means renumbering its cases.
        static const QStringList names{"EXP", "ABS", "LN", "LG", "UN", "LOG",
                                       "EQ",  "GR",  "LS", "EG", "EL"};
        const int k = int(m_rng.bounded(qsizetype(names.size())));
        const bool two = k >= 5;
        const Expr a = make(depth);
        Expr b;
        if (two)
            b = make(depth);
        Expr r;
        // The arguments go in without wrap(), since the function's brackets and the bar already
        // set them apart, even when they are sums.
        r.text = randomCase(names.at(k)) + blanks() + u'(' + blanks() + a.text + blanks() +
                 (two ? u'|' + blanks() + b.text : QString()) + u')';
        // As in binary(), the first argument is computed first and its failure is the one
        // reported.
        r.status = a.status ? a.status : b.status;
        if (r.status)
            return r;
        const double x = a.value, y = b.value;
        switch (k) {
        case 0:
            r.value = std::exp(x);
            break;
        case 1:
            r.value = std::fabs(x);
            break;
        case 2:
        case 3:
            // LN and LG share the domain: zero and negative arguments give 252.
            if (x <= 0.0)
                r.status = 252;
            else
                r.value = k == 2 ? std::log(x) : std::log10(x);
            break;
        case 4:
            // UN is a step: 1 for a positive argument, 0 for zero or a negative one.
            r.value = x > 0.0 ? 1.0 : 0.0;
            break;
        case 5:
            // The base is the first argument: LOG(2|8) has x = 2 and y = 8 and gives 3. Base 1 is
            // refused because its logarithm, the divisor, is zero.
            if (x <= 0.0 || x == 1.0 || y <= 0.0)
                r.status = 252;
            else
                r.value = logarithm(x, y);
            break;
        case 6:
            // This and the comparisons below turn a bool into 1.0 or 0.0. They are exact, so a
            // rounding difference in an argument can change the result by a whole 1, which the
            // tolerance of the random test does not cover.
            r.value = x == y;
            break;
        case 7:
            r.value = x > y;
            break;
        case 8:
            r.value = x < y;
            break;
        case 9:
            r.value = x >= y;
            break;
        default:
            r.value = x <= y;
        }
        // EXP(1000) overflows to infinity and ends here as 252.
        if (!r.status)
            r.value = check(r.value, r.status);
        return r;
    }

    QRandomGenerator &m_rng;
};

} // namespace

class TestFormula : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt calls this before each test function and before each row of a table test. Tests can
    // therefore change the separator or the parameter list without putting them back.
    void init()
    {
        LocaleDecimalSeparator = u',';
        BuildFormulaFuncs();
        fillParams();
    }

    // The positions are part of the stored format: "#1&" means the function at position 1.
    // Reordering the list would change the meaning of formulas that are already stored. Position 0
    // holds a placeholder, so the eleven real functions have the codes 1 to 11.
    void functionListHasItsFixedPositions()
    {
        QCOMPARE(FormulaFuncs.size(), 12);
        QCOMPARE(FormulaFuncs.at(0), QStringLiteral("ZEROFUNC"));
        QCOMPARE(FormulaFuncs.at(FormulaFunc::Log), QStringLiteral("LOG"));
        QCOMPARE(FormulaFuncs.at(FormulaFunc::El), QStringLiteral("EL"));
        QCOMPARE(FormulaFuncIndex(QStringLiteral("lOg")), FormulaFunc::Log);
        // A parameter's name is not a function; -1 tells it apart from position 0.
        QCOMPARE(FormulaFuncIndex(QStringLiteral("LW")), -1);
        // Designations are kept in capitals, Cyrillic ones too, although fillParams() passes "Lw"
        // and "жм".
        QCOMPARE(FormulaParams.at(0).first, QStringLiteral("LW"));
        QCOMPARE(FormulaParams.at(2).first, QStringLiteral("ЖМ"));
    }

    // The expected codes are 0 for an acceptable text, 1 for too many digits before the separator
    // and 2 for a character that does not belong. With the limit of 10, "1234567890,25" passes
    // because the decimals are not counted.
    void checkNumberText_data()
    {
        QTest::addColumn<QString>("sep");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty") << ","
                               << "" << 0;
        QTest::newRow("ten digits") << ","
                                    << "1234567890" << 0;
        QTest::newRow("eleven digits") << ","
                                       << "12345678901" << 1;
        QTest::newRow("ten digits and decimals") << ","
                                                 << "1234567890,25" << 0;
        QTest::newRow("eleven digits and decimals") << ","
                                                    << "12345678901,2" << 1;
        // A leading separator and an empty text pass here, while RightSyntax() refuses ",5" in a
        // formula.
        QTest::newRow("leading separator") << ","
                                           << ",5" << 0;
        QTest::newRow("letter") << ","
                                << "12a" << 2;
        QTest::newRow("two separators") << ","
                                        << "1,2,3" << 2;
        // Only the locale's own separator counts here; formulas accept both signs.
        QTest::newRow("other sign under point") << "."
                                                << "1,5" << 2;
        QTest::newRow("point") << "."
                               << "1.5" << 0;
        QTest::newRow("sign") << ","
                              << "-1" << 2;
    }
    void checkNumberText()
    {
        QFETCH(QString, sep);
        QFETCH(QString, text);
        QFETCH(int, expected);
        LocaleDecimalSeparator = sep.at(0);
        QCOMPARE(CheckNumberText(text, 10), expected);
    }

    // Every message of the syntax check, each from a text that shows it.
    void syntaxErrors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // Two operands, or a number and its separator, may not be split by a blank alone.
        const QString blank = QStringLiteral("Неправилен интервал, разделящ параметър или число");
        QTest::newRow("two numbers") << "2 3" << blank;
        QTest::newRow("two names") << "LW  MJ" << blank;
        QTest::newRow("number and separator") << "2 ,5" << blank;
        QTest::newRow("digit then letter") << "2a"
                                           << "Неправилно употребен символ \"a\"";
        QTest::newRow("decimals then letter") << "2,5x"
                                              << "Неправилно употребен символ \"x\"";
        QTest::newRow("leading underscore") << "_a+1"
                                            << "Неправилно употребен символ \"_\"";
        const QString sepError = QStringLiteral("Неправилно употребен десетичен разделител");
        QTest::newRow("separator first") << ",5" << sepError;
        QTest::newRow("separator last") << "5." << sepError;
        QTest::newRow("separator before operator") << "5,+1" << sepError;
        QTest::newRow("two separators") << "1.2.3" << sepError;
        QTest::newRow("separator in name") << "LW.5" << sepError;
        QTest::newRow("open last") << "2+("
                                   << "Неправилна отваряща скоба в края на израза";
        QTest::newRow("open last, blanks after") << "LN(  "
                                                 << "Неправилна отваряща скоба в края на израза";
        const QString openError = QStringLiteral("Неправилно употребена отваряща скоба");
        QTest::newRow("open after parameter") << "LW(2)" << openError;
        QTest::newRow("open after number") << "2(3)" << openError;
        QTest::newRow("open after close") << "(2)(3)" << openError;
        // The placeholder at position 0 is not accepted as a function, although its name is in the
        // list.
        QTest::newRow("placeholder function") << "ZEROFUNC(2)" << openError;
        QTest::newRow("close after function") << "LN(EXP)"
                                              << "Неправилно употребена функция.";
        // Before a closing bracket the message leaves out the name; before an operator or at the
        // end of the text it names the word in capitals.
        QTest::newRow("close after unknown") << "(XYZ)"
                                             << "Непознат параметър.";
        QTest::newRow("close after long number") << "(12345678901)"
                                                 << "Непознат параметър.";
        const QString closeError = QStringLiteral("Неправилно употребена затваряща скоба");
        QTest::newRow("close first") << ")" << closeError;
        QTest::newRow("close without open") << "2)" << closeError;
        QTest::newRow("empty brackets") << "()" << closeError;
        QTest::newRow("close after operator") << "(2+)" << closeError;
        QTest::newRow("operator after function") << "exp+2"
                                                 << "Неправилно употребена функция EXP";
        QTest::newRow("unknown before operator") << "xyz+1"
                                                 << "Непознат параметър XYZ";
        QTest::newRow("unknown at end") << "1+abc"
                                        << "Непознат параметър ABC";
        // A function name that ends the text is reported as an unknown parameter; before an
        // operator, as in "exp+2", the message calls it a function.
        QTest::newRow("function name at end") << "2*ln"
                                              << "Непознат параметър LN";
        // A number with more than ten digits before the separator is reported as an unknown
        // parameter, with its whole text including the decimals.
        QTest::newRow("eleven digits") << "12345678901"
                                       << "Непознат параметър 12345678901";
        QTest::newRow("eleven digits before operator") << "12345678901,5*2"
                                                       << "Непознат параметър 12345678901,5";
        QTest::newRow("minus after times") << "2*-3"
                                           << "Неправилно употребена операция \"-\"";
        QTest::newRow("times first") << "*2"
                                     << "Неправилно употребена операция \"*\"";
        QTest::newRow("separator after open") << "LOG(|2)"
                                              << "Неправилно употребена операция \"|\"";
        QTest::newRow("power after operator") << "2+^3"
                                              << "Неправилно употребена операция \"^\"";
        QTest::newRow("operator last") << "2+"
                                       << "Неправилна операция \"+\" в края на формулата";
        // Blanks at the end do not hide the operator before them.
        QTest::newRow("operator last, blanks after")
            << "2/ "
            << "Неправилна операция \"/\" в края на формулата";
        QTest::newRow("hash") << "2#3"
                              << "Непозволен символ \"#\"";
        // Only the space counts as a blank; a tab is a forbidden symbol.
        QTest::newRow("tab") << "2\t+3"
                             << "Непозволен символ \"\t\"";
        // Ё and ё lie outside the run from А to я in Unicode, and both are refused, whether they
        // start a name or stand inside it.
        QTest::newRow("capital yo") << "Ёж+1"
                                    << "Непозволен символ \"Ё\"";
        QTest::newRow("small yo in name") << "жё"
                                          << "Непозволен символ \"ё\"";
        // The rows differ from valid formulas only in the missing bracket, so no earlier message
        // gets in the way.
        QTest::newRow("unbalanced") << "(2+3"
                                    << "Различен брой отварящи и затварящи скоби.";
        QTest::newRow("unbalanced function") << "LN(LW"
                                             << "Различен брой отварящи и затварящи скоби.";
    }
    void syntaxErrors()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        TItemArray items;
        QString errorText;
        RightSyntax(text, items, errorText, 255);
        QCOMPARE(errorText, error);
    }

    // The full message goes on with the operator and its place; a limit of 10 leaves its first
    // word, which has ten letters.
    void errorTextIsCutToItsLength()
    {
        TItemArray items;
        QString errorText;
        RightSyntax(QStringLiteral("2+"), items, errorText, 10);
        QCOMPARE(errorText, QStringLiteral("Неправилна"));
    }

    // The expected tokens use the notation of kinds(): 11 is the power, 12.1 and 12.2 are times
    // and divide, 13.1 and 13.2 plus and minus, 14 the bar, 21 and 22 the brackets, and 100 plus
    // the position is a function.
    void tokens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tokens");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blanks only") << "   "
                                     << "";
        // A leading minus becomes a subtraction from an inserted 0, so the later stages know only
        // operators with two operands. A leading plus leaves no token at all.
        QTest::newRow("unary minus") << "-LW"
                                     << "0 13.2 p7";
        QTest::newRow("unary plus") << "+LW"
                                    << "p7";
        QTest::newRow("minus after open") << "(-2)"
                                          << "21 0 13.2 2 22";
        QTest::newRow("both decimal signs") << "2,5*lw+0.25"
                                            << "2.5 12.1 p7 13.1 0.25";
        QTest::newRow("blanks around operators") << "  2 * MJ  "
                                                 << "2 12.1 p3";
        QTest::newRow("blank before bracket") << "LN (LW)"
                                              << "103 21 p7 22";
        QTest::newRow("function with two arguments") << "log(2|жм)"
                                                     << "105 21 2 14 p12 22";
        QTest::newRow("name with digit and underscore") << "a_1/2"
                                                        << "p20 12.2 2";
        // LW is at position 0 of the parameter list, so a found position of 0 must not be taken
        // for a failed search. Here the name is ended by the end of the text and not by an
        // operator.
        QTest::newRow("first parameter last") << "2^LW"
                                              << "2 11 p7";
        QTest::newRow("ten digits") << "1234567890"
                                    << "1234567890";
    }
    void tokens()
    {
        QFETCH(QString, text);
        QFETCH(QString, tokens);
        TItemArray items;
        // The text starts filled, so the test fails if a valid formula does not clear it.
        QString errorText = QStringLiteral("not cleared");
        RightSyntax(text, items, errorText, 255);
        QCOMPARE(errorText, QString());
        QCOMPARE(kinds(items), tokens);
    }

    void bothDecimalSignsUnderPointLocale()
    {
        // The locale's sign changes nothing in formulas: both signs are read, and a number still
        // may not start with one.
        LocaleDecimalSeparator = u'.';
        QCOMPARE(evaluate(QStringLiteral("1,5+0.25")).result, 1.75);
        QCOMPARE(evaluate(QStringLiteral(",5")).error,
                 QStringLiteral("Неправилно употребен десетичен разделител"));
    }

    void postfixOrder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("postfix");
        // The tightest operator comes out first: power (11), then times (12.1), then plus (13.1).
        // The operands keep their order.
        QTest::newRow("rank") << "2+3*4^5"
                              << "2 3 4 5 11 12.1 13.1";
        // 2^3^2 is (2^3)^2 = 64: the first power is written out before the second 2 arrives.
        QTest::newRow("power from the left") << "2^3^2"
                                             << "2 3 11 2 11";
        QTest::newRow("minus from the left") << "2-3-4"
                                             << "2 3 13.2 4 13.2";
        QTest::newRow("brackets") << "(2+3)*4"
                                  << "2 3 13.1 4 12.1";
        QTest::newRow("function binds tightest") << "EXP(1)^2"
                                                 << "1 101 2 11";
        // The bar and the brackets leave no trace in postfix; the function simply follows its two
        // arguments.
        QTest::newRow("two arguments") << "LOG(2|8)+1"
                                       << "2 8 105 1 13.1";
        QTest::newRow("nested functions") << "ABS(LN(LW))"
                                          << "p7 103 102";
    }
    void postfixOrder()
    {
        QFETCH(QString, text);
        QFETCH(QString, postfix);
        TItemArray infix, out;
        QString errorText;
        RightSyntax(text, infix, errorText, 255);
        QVERIFY(errorText.isEmpty());
        // Starts as true, so that IPZ() has to clear it itself.
        bool fail = true;
        IPZ(infix, out, fail);
        QVERIFY(!fail);
        QCOMPARE(kinds(out), postfix);
    }

    void separatorOutsideFunctionFailsPostfix()
    {
        DialogScript script;
        // The failure is shown as a message from inside IPZ(), so the answer must be queued before
        // evaluate() is called.
        script.ok();
        const Evaluation e = evaluate(QStringLiteral("1|2"));
        // The syntax check lets the bar through; only the ordering step finds that there is no
        // bracket around it.
        QVERIFY(e.error.isEmpty());
        QVERIFY(e.ipzFail);
        QCOMPARE(script.texts(), QStringList{"Error in IPZ - closing bracket or separator"});
    }

    // The dry run knows no values, so checkFails is true only for a wrong shape, such as a missing
    // or surplus operand. LN(0) and 1/0 pass it and show up in the status alone.
    void evaluation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("status");
        QTest::addColumn<double>("result");
        QTest::addColumn<bool>("checkFails");
        QTest::newRow("leading minus") << "-LW" << 0 << -10.0 << false;
        QTest::newRow("rank") << "2+3*4" << 0 << 14.0 << false;
        QTest::newRow("power from the left") << "2^3^2" << 0 << 64.0 << false;
        QTest::newRow("minus from the left") << "2-3-4" << 0 << -5.0 << false;
        QTest::newRow("division from the left") << "8/4/2" << 0 << 1.0 << false;
        QTest::newRow("parameters") << "LW*жм+MJ/A_1" << 0 << 28.0 << false;
        // Written as a product because 0.1 * 3 is not exactly 0.3 in binary.
        QTest::newRow("decimals") << "0,1*3" << 0 << 0.1 * 3 << false;
        QTest::newRow("LN of 0") << "LN(0)" << 252 << 0.0 << false;
        QTest::newRow("LN of negative") << "LN(-1)" << 252 << 0.0 << false;
        QTest::newRow("LN") << "LN(1)" << 0 << 0.0 << false;
        QTest::newRow("division by 0") << "1/0" << 253 << 0.0 << false;
        QTest::newRow("division by computed 0") << "1/(LW-10)" << 253 << 0.0 << false;
        QTest::newRow("0^0") << "0^0" << 0 << 0.0 << false;
        QTest::newRow("0 to a negative power") << "0^(-1)" << 0 << 0.0 << false;
        QTest::newRow("fractional power") << "4^0,5" << 0 << 2.0 << false;
        QTest::newRow("negative base, even") << "(-2)^2" << 0 << 4.0 << false;
        QTest::newRow("negative base, odd") << "(-2)^3" << 0 << -8.0 << false;
        QTest::newRow("negative base, negative whole") << "(-2)^(-1)" << 0 << -0.5 << false;
        // 1/3 is not whole, so the base of -8 is refused even though a real cube root exists.
        QTest::newRow("negative base, fraction") << "(-8)^(1/3)" << 252 << 0.0 << false;
        QTest::newRow("LG") << "LG(1000)" << 0 << 3.0 << false;
        QTest::newRow("LG of 0") << "LG(0)" << 252 << 0.0 << false;
        QTest::newRow("LG of negative") << "LG(-10)" << 252 << 0.0 << false;
        QTest::newRow("LOG base 2") << "LOG(2|8)" << 0 << 3.0 << false;
        QTest::newRow("LOG base 10") << "LOG(10|1000)" << 0 << 3.0 << false;
        // The base is 2 and the argument 10 * 0.1 * 1024 / 10 = 102.4. That is no whole power of
        // 2, so this row covers the general logarithm, where the rows above have whole results.
        QTest::newRow("LOG base parameter")
            << "LOG(жм|LW*0,1*1024/10)" << 0 << std::log2(102.4) << false;
        QTest::newRow("LOG base 1") << "LOG(1|5)" << 252 << 0.0 << false;
        QTest::newRow("LOG base 0") << "LOG(0|5)" << 252 << 0.0 << false;
        QTest::newRow("LOG negative base") << "LOG(-2|4)" << 252 << 0.0 << false;
        QTest::newRow("LOG of 0") << "LOG(2|0)" << 252 << 0.0 << false;
        QTest::newRow("EXP") << "EXP(0)*2" << 0 << 2.0 << false;
        QTest::newRow("EXP overflow") << "EXP(1000)" << 252 << 0.0 << false;
        QTest::newRow("power overflow") << "10^400" << 252 << 0.0 << false;
        // EXP takes only the 2, so the 1 stays behind next to the result, and two operands at the
        // end give 253.
        QTest::newRow("EXP with two arguments") << "EXP(1|2)" << 253 << 0.0 << true;
        // EQ needs two operands and finds one, which gives 254.
        QTest::newRow("EQ with one argument") << "EQ(1)" << 254 << 0.0 << true;
        QTest::newRow("ABS") << "ABS(2-LW)" << 0 << 8.0 << false;
        QTest::newRow("UN of 0") << "UN(0)" << 0 << 0.0 << false;
        QTest::newRow("UN of positive") << "UN(0,001)" << 0 << 1.0 << false;
        QTest::newRow("EQ") << "EQ(2|жм)" << 0 << 1.0 << false;
        QTest::newRow("GR") << "GR(LW|MJ)" << 0 << 1.0 << false;
        QTest::newRow("LS") << "LS(LW|MJ)" << 0 << 0.0 << false;
        QTest::newRow("EG") << "EG(2|2)" << 0 << 1.0 << false;
        QTest::newRow("EL") << "EL(3|2)" << 0 << 0.0 << false;
        // Comparisons work as switches: with LW = 10, GR gives 1 and EL gives 0, so the sum is
        // 10*1 + 4*0 = 10.
        QTest::newRow("step") << "LW*GR(LW|5)+MJ*EL(LW|5)" << 0 << 10.0 << false;
        QTest::newRow("function then power") << "2*EXP(0)^2" << 0 << 2.0 << false;
        // The inner part is LG(100)*4 = 2*4 = 8, and the logarithm of 8 to base 2 is 3.
        QTest::newRow("nested") << "LOG(2|LG(100)*4)" << 0 << 3.0 << false;
        // An empty text passes the syntax check and IPZ(); it fails only because no operand is
        // left at the end.
        QTest::newRow("empty") << "" << 253 << 0.0 << true;
        // Inside plain brackets the bar passes IPZ(), unlike "1|2" without them. No function takes
        // up the two values, so both are left over.
        QTest::newRow("arguments in plain brackets") << "(1|2)" << 253 << 0.0 << true;
    }
    void evaluation()
    {
        QFETCH(QString, text);
        QFETCH(int, status);
        QFETCH(double, result);
        QFETCH(bool, checkFails);
        const Evaluation e = evaluate(text);
        QCOMPARE(e.error, QString());
        QVERIFY(!e.ipzFail);
        QCOMPARE(e.checkFail, checkFails);
        QCOMPARE(e.status, status);
        if (status == 0)
            QCOMPARE(e.result, result);
        else
            QVERIFY(std::isnan(e.result)); // not written on failure
    }

    // Hands postfix arrays straight to the last two stages, so that they also meet contents that
    // the earlier stages would have replaced or refused.
    void evaluationOfLeftovers_data()
    {
        QTest::addColumn<TItemArray>("postfix");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("checkFails");
        const TFormulaItem two{FormulaKind::Number, 2.0, 0};
        const TFormulaItem param{FormulaKind::Parameter, 0.0, 7};
        const TFormulaItem plus{FormulaKind::AddSub, 0.0, 1};
        const TFormulaItem bracket{FormulaKind::OpenBracket, 0.0, 0};
        const TFormulaItem zeroFunc{FormulaKind::Function, 0.0, 0};
        // The shape is right, so the dry run passes; only CalcIPZ() objects, because the parameter
        // has no value yet.
        QTest::newRow("parameter left") << TItemArray{two, param, plus} << 255 << false;
        QTest::newRow("operator without operands") << TItemArray{two, plus} << 254 << true;
        QTest::newRow("bracket") << TItemArray{two, bracket} << 254 << true;
        QTest::newRow("placeholder function") << TItemArray{two, zeroFunc} << 254 << true;
        QTest::newRow("two numbers") << TItemArray{two, two} << 253 << true;
    }
    void evaluationOfLeftovers()
    {
        QFETCH(TItemArray, postfix);
        QFETCH(int, status);
        QFETCH(bool, checkFails);
        TItemArray dry = postfix;
        // Starts as the opposite of what is expected, so CheckIPZ() has to write it in both cases.
        bool fail = !checkFails;
        CheckIPZ(dry, fail);
        QCOMPARE(fail, checkFails);
        double result = -1.0;
        int st = -1;
        CalcIPZ(postfix, result, st);
        QCOMPARE(st, status);
        // Every row fails, so the result must still hold the -1.0 it started with.
        QCOMPARE(result, -1.0);
    }

    // CheckIPZ() works in place: each operator or function takes its operands off and leaves one
    // behind, until a single item remains. The array is then no longer the formula, so a caller
    // that still wants to evaluate passes a copy, as evaluate() does.
    void checkLeavesOneOperand()
    {
        TItemArray infix, postfix;
        QString errorText;
        RightSyntax(QStringLiteral("LW*2+LOG(MJ|8)"), infix, errorText, 255);
        bool fail = true;
        IPZ(infix, postfix, fail);
        CheckIPZ(postfix, fail);
        QVERIFY(!fail);
        QCOMPARE(postfix.size(), 1);
        QCOMPARE(postfix.at(0).Kind, int(FormulaKind::Parameter));
    }

    // The first letter becomes a capital and the others small; digits and underscores stay.
    // LoadConvert() shows names in the same form, "Log" or "Lw".
    void capitalizeWord_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("latin") << "LOG"
                               << "Log";
        QTest::newRow("mixed") << "lW_2"
                               << "Lw_2";
        QTest::newRow("cyrillic") << "жИВА"
                                  << "Жива";
        QTest::newRow("one letter") << "a"
                                    << "A";
    }
    void capitalizeWord()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(CapitalizeWord(name), expected);
    }

    // In stored text a function is "#code&" and a parameter "#code$". The parameter's code is the
    // one given to AppendFormulaParam(), so LW becomes "#7$" although it is at position 0. Loading
    // looks the codes up again and writes the names capitalized, whatever case was typed.
    void saveConvert_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("function and parameter") << "EXP(lw)"
                                                << "#1&(#7$)"
                                                << "Exp(Lw)";
        // Uses the codes 1 to 11 once each, in the order of FormulaFuncs.
        QTest::newRow("every function")
            << "exp(abs(ln(lg(log(un(eq(gr(ls(eg(el(1|2)|3)|4)|5)|6)))|7)))))"
            << "#1&(#2&(#3&(#4&(#5&(#6&(#7&(#8&(#9&(#10&(#11&(1|2)|3)|4)|5)|6)))|7)))))"
            << "Exp(Abs(Ln(Lg(Log(Un(Eq(Gr(Ls(Eg(El(1|2)|3)|4)|5)|6)))|7)))))";
        QTest::newRow("cyrillic and decimals") << "2,5*жм"
                                               << "2,5*#12$"
                                               << "2,5*Жм";
        QTest::newRow("name with digit") << "A_1^2"
                                         << "#20$^2"
                                         << "A_1^2";
        // The blank that ends a name is written before its code. The tokens stay the same, since
        // blanks are allowed on both sides of an operand.
        QTest::newRow("blank moves before the name") << "LW * 2"
                                                     << " #7$* 2"
                                                     << " Lw* 2";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("numbers only") << "(1+2)/3"
                                      << "(1+2)/3"
                                      << "(1+2)/3";
    }
    void saveConvert()
    {
        QFETCH(QString, display);
        QFETCH(QString, stored);
        QFETCH(QString, loaded);
        DialogScript script;
        // Starts filled, to show that the output is replaced and not appended to.
        QString s = QStringLiteral("not cleared"), d;
        QVERIFY(SaveConvert(display, FormulaParams, s));
        QCOMPARE(s, stored);
        QVERIFY(LoadConvert(s, FormulaParams, d));
        QCOMPARE(d, loaded);
        QVERIFY(script.texts().isEmpty());
    }

    // Stored text may hold either decimal sign; loading writes the one of the current locale, so a
    // formula saved under a comma shows a point elsewhere.
    void storedTextReadsWithTheLocalSign_data()
    {
        QTest::addColumn<QString>("sep");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("display");
        QTest::newRow("comma text, point locale") << "."
                                                  << "1,5*#7$"
                                                  << "1.5*Lw";
        QTest::newRow("point text, comma locale") << ","
                                                  << "1.5*#7$"
                                                  << "1,5*Lw";
        QTest::newRow("same sign") << ","
                                   << "1,5"
                                   << "1,5";
    }
    void storedTextReadsWithTheLocalSign()
    {
        QFETCH(QString, sep);
        QFETCH(QString, stored);
        QFETCH(QString, display);
        LocaleDecimalSeparator = sep.at(0);
        QString d;
        QVERIFY(LoadConvert(stored, FormulaParams, d));
        QCOMPARE(d, display);
    }

    void loadConvertRefuses_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("message");
        const QString conv = QStringLiteral("Error in Formula Conversion");
        // A code needs at least one digit between its marks.
        QTest::newRow("empty parameter code") << "1+#$" << conv;
        QTest::newRow("empty function code") << "#&(1)" << conv;
        // Function codes run from 1 to 11: position 0 is the placeholder and 12 is one past the
        // end.
        QTest::newRow("function 0") << "#0&(1)" << conv;
        QTest::newRow("function 12") << "#12&(1)" << conv;
        // No parameter has the code 99, as happens when a formula outlives the parameter it uses.
        QTest::newRow("deleted parameter") << "2*#99$" << conv;
        // Letters have no place in stored text, since names are kept there only as codes.
        QTest::newRow("a name") << "2*Lw" << conv;
        QTest::newRow("underscore") << "2*_" << conv;
        QTest::newRow("end mark without code") << "2$" << conv;
        QTest::newRow("code never ends") << "2*#7" << conv;
        QTest::newRow("code interrupted") << "#7+1$" << conv;
        // Eleven nines do not fit in a 32-bit integer, and this case has its own message.
        QTest::newRow("code too long") << "#99999999999$"
                                       << "Error in LoadConvert";
    }
    void loadConvertRefuses()
    {
        QFETCH(QString, stored);
        QFETCH(QString, message);
        DialogScript script;
        script.ok();
        QString d = QStringLiteral("not cleared");
        QVERIFY(!LoadConvert(stored, FormulaParams, d));
        // A refused load leaves an empty text and not the part converted so far.
        QCOMPARE(d, QString());
        QCOMPARE(script.texts(), QStringList{message});
    }

    // A text that could not be read back is never handed out for storing.
    void saveConvertRefuses_data()
    {
        QTest::addColumn<QString>("display");
        QTest::newRow("unknown name inside") << "XYZ+1";
        QTest::newRow("unknown name at the end") << "1+XYZ";
        // Stored as "#0&" it would be refused on loading.
        QTest::newRow("placeholder function") << "ZEROFUNC(1)";
        // The marks of the stored form may not be typed: "1#7$" would come back as 1 followed by
        // the parameter LW.
        QTest::newRow("reserved hash") << "1#7$";
        QTest::newRow("reserved ampersand") << "2&3";
        QTest::newRow("name with yo") << "Ёж";
    }
    void saveConvertRefuses()
    {
        QFETCH(QString, display);
        DialogScript script;
        QString s = QStringLiteral("not cleared");
        QVERIFY(!SaveConvert(display, FormulaParams, s));
        QCOMPARE(s, QString());
        // Unlike LoadConvert(), a refused save shows no message, so the caller has to act on the
        // return value.
        QVERIFY(script.texts().isEmpty());
    }

    // The parameter editor renamed LW to TM: stored with the old designations
    // and read with the new ones, every formula follows the rename.
    void renamedParameterRoundTrip()
    {
        // A copy, so the old names stay available when the global list is replaced below.
        const TFormulaParamList old = FormulaParams;
        TFormulaParamList renamed;
        // The code 7 stays and only the name changes; the stored text depends on the code alone.
        AppendFormulaParam(renamed, QStringLiteral("TM"), 7, QStringLiteral("kg"));
        AppendFormulaParam(renamed, QStringLiteral("MJ"), 3, QString());
        QString stored, display;
        QVERIFY(SaveConvert(QStringLiteral("LW*0,5+LN(lw)-MJ"), old, stored));
        QCOMPARE(stored, QStringLiteral("#7$*0,5+#3&(#7$)-#3$"));
        QVERIFY(LoadConvert(stored, renamed, display));
        QCOMPARE(display, QStringLiteral("Tm*0,5+Ln(Tm)-Mj"));
        // RightSyntax() knows names only from the global list, so "Tm" is unknown until this
        // point. The value is still found, because paramValues() goes by code.
        FormulaParams = renamed;
        QCOMPARE(evaluate(display).status, 0);
    }

    void randomFormulasEvaluateAsWritten()
    {
        // The seed belongs to the test: the separator drawn below comes from the same sequence as
        // the formulas.
        QRandomGenerator rng(1126);
        FormulaTree tree(rng);
        // A fixed number of cases from a fixed seed: every machine tries the
        // same formulas.
        int checked = 0;
        while (checked < RandomFormulaCases) {
            const FormulaTree::Expr e = tree.formula();
            // Texts that are too long are dropped before they are counted, so the number of
            // formulas tried stays the same.
            if (e.text.size() > 255)
                continue;
            ++checked;
            // The formulas mix both decimal signs regardless of this choice, and the result must
            // not depend on it.
            LocaleDecimalSeparator = rng.bounded(2) ? u',' : u'.';
            const Evaluation got = evaluate(e.text);
            // The tree writes only valid formulas with the right number of arguments, so an error
            // at an earlier stage is a failure in itself. What may go wrong is left to the status.
            QVERIFY2(got.error.isEmpty(), qPrintable(e.text + " : " + got.error));
            QVERIFY2(!got.ipzFail && !got.checkFail, qPrintable(e.text));
            QVERIFY2(got.status == e.status,
                     qPrintable(QStringLiteral("%1 : status %2, expected %3")
                                    .arg(e.text)
                                    .arg(got.status)
                                    .arg(e.status)));
            if (e.status == 0) {
                // The tolerance is absolute up to 1 and relative above it: a value of 0.001 may be
                // off by 1e-12, one of 1000000 by 1e-6. The larger of the two magnitudes sets the
                // scale.
                const double tolerance =
                    1e-12 * std::max({1.0, std::fabs(e.value), std::fabs(got.result)});
                QVERIFY2(std::fabs(got.result - e.value) <= tolerance,
                         qPrintable(QStringLiteral("%1 = %2, expected %3")
                                        .arg(e.text)
                                        .arg(got.result, 0, 'g', 17)
                                        .arg(e.value, 0, 'g', 17)));
            }
        }
        qInfo("%d random formulas", checked);
    }

    // Random texts of up to 255 characters, a fixed number of them: every stage
    // ends without a crash, errors come as texts, a stored form that is handed
    // out reads back, and a valid formula reads back to the same tokens.
    void randomTexts()
    {
        // Characters that occur more than once here, such as the digits 0 to 5, the decimal signs
        // and the blank, are drawn more often. The last part holds ё, the marks of the stored form
        // and control characters, which must be refused without harm.
        const QString alphabet = QStringLiteral(
            "0123456789012345,.,.+-*/^|()()  aAbBlLwWxXnNgGeEoOsSuUqQ_жмЖМЁё#$&\t\n\x01\x7f;=");
        // NUL, a lone high surrogate, the byte order mark and the no-break space: characters that
        // text code easily mistakes for an end, half a pair or a blank.
        const QString controls = QString(QChar(0)) + QChar(0xD800) + QChar(0xFEFF) + QChar(0x00A0);
        // Whole names and function openings, because single characters would seldom form one. The
        // eleven digits go over the limit for numbers on purpose.
        const QStringList pieces{"LW",   "MJ",          "жм",  "A_1", "EXP(", "LN(", "LG(",
                                 "LOG(", "UN(",         "EQ(", "GR(", "LS(",  "EG(", "EL(",
                                 "ABS(", "12345678901", "0,5", ")",   "|",    "(",   "-"};
        QRandomGenerator rng(20041);
        // IPZ() and LoadConvert() report some failures in a message, which must not wait for a
        // user here.
        Dialogs::setScripted(true);
        int valid = 0, runs = 0;
        while (runs < RandomTextCases) {
            ++runs;
            QString text;
            const int target = int(rng.bounded(256));
            while (text.size() < target) {
                // One step in three adds a whole piece. Of the others, about one in fifty adds a
                // random character below the surrogate range and about one in fifty a special one;
                // the rest come from the alphabet.
                if (rng.bounded(3) == 0)
                    text += pieces.at(int(rng.bounded(qsizetype(pieces.size()))));
                else if (rng.bounded(50) == 0)
                    text += QChar(char16_t(rng.bounded(1, 0xD7FF)));
                else if (rng.bounded(50) == 0)
                    text += controls.at(int(rng.bounded(qsizetype(controls.size()))));
                else
                    text += alphabet.at(int(rng.bounded(qsizetype(alphabet.size()))));
            }
            // The last piece can run past the target, so the text is cut back to the limit, even
            // in the middle of a name.
            text.truncate(255);
            LocaleDecimalSeparator = rng.bounded(2) ? u',' : u'.';

            TItemArray infix, postfix;
            QString errorText;
            RightSyntax(text, infix, errorText, 255);
            QVERIFY2(errorText.size() <= 255, qPrintable(text));
            bool fail = false;
            if (errorText.isEmpty()) {
                ++valid;
                IPZ(infix, postfix, fail);
                if (!fail) {
                    TItemArray dry = postfix;
                    // From here on fail holds the verdict of the dry run, which is compared with
                    // the status below.
                    CheckIPZ(dry, fail);
                    for (TFormulaItem &t : postfix)
                        if (t.Kind == FormulaKind::Parameter)
                            t = TFormulaItem{FormulaKind::Number, paramValues().value(t.Code), 0};
                    double result = 0.0;
                    int status = -1;
                    CalcIPZ(postfix, result, status);
                    // A status of -1 would mean that CalcIPZ() returned without setting one.
                    QVERIFY2(status == 0 || status >= 252, qPrintable(text));
                    QVERIFY2(status != 0 || std::isfinite(result), qPrintable(text));
                    // A formula that computes must have passed the dry run. The reverse does not
                    // hold: 1/0 passes and then fails on its values.
                    QVERIFY2(status != 0 || !fail, qPrintable(text));
                }
            }
            QString stored, display;
            // Tried for texts with syntax errors too, because saving does not depend on the check
            // above. Whatever it accepts must load again.
            if (SaveConvert(text, FormulaParams, stored)) {
                QVERIFY2(LoadConvert(stored, FormulaParams, display), qPrintable(text));
                if (errorText.isEmpty()) {
                    TItemArray again;
                    QString againError;
                    RightSyntax(display, again, againError, 255);
                    QVERIFY2(againError.isEmpty(), qPrintable(text + " -> " + display));
                    // Letter case, blanks and decimal signs may change on the way, so the tokens
                    // are compared and not the texts.
                    QCOMPARE(kinds(again), kinds(infix));
                }
            }
            // Messages are allowed in this test; both records are emptied after each run so that
            // they do not pile up.
            Dialogs::takeShown();
            Dialogs::takeUnexpected();
        }
        Dialogs::setScripted(false);
        qInfo("%d random texts, %d of them valid formulas", runs, valid);
        // Without one valid formula the stages after the syntax check would not have been tried at
        // all.
        QVERIFY(valid > 0);
    }
};

QTEST_MAIN(TestFormula)
#include "test_formula.moc"
