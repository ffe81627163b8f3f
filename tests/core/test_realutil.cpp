/*
 * Checks how reals are shown, compared, rounded and read back at a given precision. The helpers at
 * the top form a slow second implementation that works on decimal digits; hand-written tables are
 * compared with the tested functions and, for RealToText(), with this reference as well. The last
 * test sends about a million random pairs through both to prove that the fast comparison and
 * formatting give the same answers. The decimal sign is a global setting, so tests whose texts
 * depend on it hold a SeparatorScope while they call the functions.
 */
#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "common/SeparatorScope.h"
#include "core/RealUtil.h"

// Reals at a precision: the texts, the comparisons, the rounding and the
// number texts, under a comma and a point locale.

namespace {

// Texts in the cases are written with ","; under the point locale every ","
// reads as ".".
QString withSep(const char *text, QChar sep)
{
    QString s = QString::fromUtf8(text);
    s.replace(u',', sep);
    return s;
}

// ---- The text definition, written out literally -----------------------------
//
// X is written in fixed notation with p decimals from its decimal expansion
// rounded to 18 significant digits, both roundings halving away from zero;
// whole units and coarser round X / m to the even neighbour. The exact
// expansion comes from the C library's formatter, which prints every digit.

std::string referencePlain(int prec, double x)
{
    // Large enough for the longest output: "%.800e" needs about 807 characters and "%.0f" of the
    // largest double about 310.
    char buf[1200];
    int p = prec;
    // A unit with more digits than the whole number falls back to whole units. For 45 at -3 the
    // text "45" has 2 characters and 3 > 2, so p becomes -1 and the result is 45; 450 has 3
    // characters and is rounded to hundreds. The length includes a minus, so -45 does not fall
    // back and ends as 0.
    if (p < 0) {
        const double r = std::nearbyint(x);
        std::snprintf(buf, sizeof buf, "%.0f", r == 0 ? 0.0 : r);
        if (-p > int(std::strlen(buf)))
            p = -1;
    }
    if (p > 35)
        p = 35;
    std::string out;
    if (p > 0) {
        // A double has at most 767 significant decimal digits, so 800 decimals give its exact
        // expansion. The sign is left out here and added again from x at the end.
        std::snprintf(buf, sizeof buf, "%.800e", std::fabs(x));
        // buf: d.ddd...e±XX
        std::string mant;
        // Joins the digit before the point with those after it: buf + 2 skips the point and the
        // copy stops before the exponent. For 0.0625 the digits start with 625 and the exponent is
        // -2, so point becomes -1.
        mant += buf[0];
        const char *e = std::strchr(static_cast<const char *>(buf), 'e');
        mant += std::string(static_cast<const char *>(buf) + 2, e);
        int exp10 = std::atoi(e + 1); // value = 0.mant x 10^(exp10 + 1)
        int point = exp10 + 1;        // digits before the point
        bool zero = std::fabs(x) == 0.0;
        // Rounds the digit string in place and may move the point. It captures mant, point and
        // zero by reference, so a second call works on the result of the first.
        auto roundAt = [&](int keep) {
            // keep digits mant[0..keep), half away from zero on mant[keep]
            if (keep >= int(mant.size()))
                return;
            // The place to round at lies left of the digit just before the number, so the value is
            // under a tenth of the last decimal and becomes zero. With keep equal to 0 the first
            // digit still decides: 0.05 at one decimal goes up to 0.1.
            if (keep < 0) {
                mant = "0";
                point = 1;
                zero = true;
                return;
            }
            // Has to be read before the loop below overwrites this digit with a zero.
            const bool up = mant[size_t(keep)] >= '5';
            for (size_t i = size_t(keep); i < mant.size(); ++i)
                mant[i] = '0';
            if (up) {
                // The carry runs left through the nines, turning them to zeros. If it leaves the
                // number, a new leading 1 is inserted and the point moves with it: 9995 kept to
                // three digits becomes 1000 with one more digit before the point.
                int i = keep - 1;
                while (i >= 0 && mant[size_t(i)] == '9') {
                    mant[size_t(i)] = '0';
                    --i;
                }
                if (i < 0) {
                    mant.insert(mant.begin(), '1');
                    ++point;
                } else {
                    ++mant[size_t(i)];
                }
            }
        };
        if (!zero) {
            // The order matters. The first call limits the number to 18 digits and can lift a
            // value just under a half onto it, as with 0.1245 at three decimals, which gives
            // 0.125. The stored 0.15 stays 0.149999999999999994 after 18 digits and goes down to
            // 0.1. The second call needs the point left by the first.
            roundAt(18);
            roundAt(point + p);
        }
        // Integer digits and decimals.
        std::string intPart, frac;
        if (zero) {
            intPart = "0";
        } else {
            // Places past the end of the digits are filled with zeros. With the point at 0 or
            // below the loop adds nothing, and the single "0" comes from the check after it.
            for (int i = 0; i < point; ++i)
                intPart += i < int(mant.size()) ? mant[size_t(i)] : '0';
            if (intPart.empty())
                intPart = "0";
            while (intPart.size() > 1 && intPart[0] == '0')
                intPart.erase(0, 1);
        }
        for (int i = 0; i < p; ++i) {
            // A negative index stands for a zero between the decimal point and the first digit.
            // For 0.0625 at three decimals the point is -1 and two digits are kept, 62 raised to
            // 63 by the following 5; indexes -1, 0 and 1 give "063", so the text is 0.063.
            const int idx = point + i;
            frac += (!zero && idx >= 0 && idx < int(mant.size())) ? mant[size_t(idx)] : '0';
        }
        // Takes the minus even for -0.0 and for a negative value rounded to zero; the last step
        // removes it there.
        out = (x < 0 || std::signbit(x) ? "-" : "") + intPart + "." + frac;
    } else {
        // Precision 0 and -1 both mean whole units: n is -1 or 0 and m stays 1. From -2 on m is
        // 10, 100 and so forth, read from text so that it is the double nearest to the power.
        const int n = -p - 1;
        double m = 1.0;
        if (n > 0) {
            char pb[16];
            std::snprintf(pb, sizeof pb, "1e%d", n);
            m = std::strtod(pb, nullptr);
        }
        // nearbyint() in the default rounding mode takes halves to the even neighbour: 450 / 100 =
        // 4.5 gives 4 and so 400. The test for infinity covers a unit beyond the range of a
        // double, where 0 times infinity would print as "nan".
        const double v = std::isinf(m) ? 0.0 : std::nearbyint(x / m) * m;
        std::snprintf(buf, sizeof buf, "%.0f", v);
        out = buf;
    }
    // A text holds at most 255 characters. A number such as 1e308 with two decimals is longer and
    // loses its end, the decimals among it.
    if (out.size() > 255)
        out.resize(255);
    // A text without any digit from 1 to 9 shows zero, and zero carries no minus: "-0.00" becomes
    // "0.00".
    if (!out.empty() && out[0] == '-' && out.find_first_of("123456789") == std::string::npos)
        out.erase(0, 1);
    return out;
}

// Only the decimal sign depends on the locale. Texts in whole units have no point, nor have those
// whose point fell to the cut at 255, so its absence is allowed for.
QString referenceText(int prec, double x, QChar sep)
{
    QString t = QString::fromStdString(referencePlain(prec, x));
    const qsizetype dot = t.indexOf(u'.');
    if (dot >= 0)
        t[dot] = sep;
    return t;
}

} // namespace

// Qt Test pairs the slots by name: one ending in _data fills the rows and runs before the test of
// the same name without that ending.
class TestRealUtil : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void realToText_data();
    void realToText();
    void realCompare_data();
    void realCompare();
    void roundReal_data();
    void roundReal();
    void shortTexts_data();
    void shortTexts();
    void shortTextCapacity();
    void normalizeAndRead_data();
    void normalizeAndRead();
    void textToRealRefusesNonNumbers_data();
    void textToRealRefusesNonNumbers();
    void trimmingZeros_data();
    void trimmingZeros();
    void fastPathMatchesTextDefinition_data();
    void fastPathMatchesTextDefinition();
};

void TestRealUtil::realToText_data()
{
    QTest::addColumn<QString>("sep");
    QTest::addColumn<int>("prec");
    QTest::addColumn<bool>("blankZero");
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("expected");
    // The expected text is written with a comma and turned by withSep(), so one table serves both
    // locales.
    struct Case {
        const char *name;
        int prec;
        bool blank;
        double x;
        const char *text;
    };
    // Many rows rest on the stored double and not on the decimal typed. 1.005 is stored as
    // 1.00499999999999989, so it shows 1,00; 0.25 and 0.0625 are exact halves and go away from
    // zero. Whole units take the even neighbour in place of that, and they skip the limit of 18
    // digits: 1000000000000000128 stays whole at precision 0 but shows ...130,0 at precision 1.
    const Case cases[] = {
        {"negative shown as zero loses its minus", 2, false, -0.001, "0,00"},
        {"negative zero", 2, false, -0.0, "0,00"},
        {"whole half to even down", 0, false, 2.5, "2"},
        {"whole half to even up", 0, false, 3.5, "4"},
        {"minus one is whole units", -1, false, -2.5, "-2"},
        {"decimal half away from zero", 1, false, 0.25, "0,3"},
        {"decimal half away negative", 1, false, -0.25, "-0,3"},
        {"1.005 is below the half", 2, false, 1.005, "1,00"},
        {"18 digits carry to the half", 3, false, 0.1245, "0,125"},
        {"18 digits stay below the half", 1, false, 0.15, "0,1"},
        {"a tiny value is no half", 1, false, 0.04999999999999999, "0,0"},
        {"tens", -2, false, 1234, "1230"},
        {"unit longer than the number", -3, false, 45, "45"},
        {"hundreds half to even", -3, false, 450, "400"},
        {"hundreds negative", -3, false, -450, "-400"},
        {"precision 40 as 35", 40, false, 0.1, "0,10000000000000000600000000000000000"},
        {"precision 35", 35, false, 0.1, "0,10000000000000000600000000000000000"},
        {"blank zero", 2, true, 0.004, ""},
        {"blank zero keeps a value", 2, true, 0.005, "0,01"},
        {"large value rounded at 18 digits", 1, false, 1000000000000000128.0,
         "1000000000000000130,0"},
        {"whole large value exact", 0, false, 1000000000000000128.0, "1000000000000000128"},
        {"tiny value", 8, false, 1e-300, "0,00000000"},
        {"many decimals of a small value", 20, false, 1.5e-10, "0,00000000015000000000"},
        {"integer", 3, false, 42, "42,000"},
        {"nines carry", 2, false, 9.995, "9,99"},
        {"exact half carry", 1, false, 9.95, "9,9"},
        {"exact binary half", 3, false, 0.0625, "0,063"},
    };
    // Each case runs under both signs, with the sign in the row name to keep the names apart.
    for (const QByteArray &sep : {QByteArray(","), QByteArray(".")}) {
        for (const Case &c : cases) {
            const QChar s = QChar::fromLatin1(sep[0]);
            QTest::newRow(QByteArray(c.name + QByteArray(" ") + sep).constData())
                << QString(s) << c.prec << c.blank << c.x << withSep(c.text, s);
        }
    }
}

void TestRealUtil::realToText()
{
    QFETCH(QString, sep);
    QFETCH(int, prec);
    QFETCH(bool, blankZero);
    QFETCH(double, x);
    QFETCH(QString, expected);
    SeparatorScope scope(sep.at(0));
    QCOMPARE(RealToText(0, prec, blankZero, x), expected);
    // The reference is held against the same hand-written text, so this table tests the reference
    // too. It knows nothing of blank zeros, so the rows that ask for them rely on the table alone.
    if (!blankZero)
        QCOMPARE(RealToText(0, prec, false, x), referenceText(prec, x, sep.at(0)));
}

// The result codes are 0 for equal, 1 for greater and 255 for smaller, not -1. Equal means that
// both values show the same text at the precision, however far the doubles themselves lie apart.
void TestRealUtil::realCompare_data()
{
    QTest::addColumn<int>("prec");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<int>("expected");
    QTest::newRow("equal at two decimals") << 2 << 1.004 << 1.001 << 0;
    QTest::newRow("greater") << 2 << 1.01 << 1.0 << 1;
    QTest::newRow("smaller") << 2 << 1.0 << 1.01 << 255;
    QTest::newRow("signs of zero") << 2 << 0.001 << -0.001 << 0;
    QTest::newRow("half away splits") << 1 << 0.25 << 0.24 << 1;
    QTest::newRow("negative halves") << 1 << -0.25 << -0.34 << 0;
    // 2.5 and 1.5 both go to the even 2 and meet, while 3.5 goes to 4 and 2.5 to 2 in the next
    // row. The order therefore cannot be told from the distance of the values, which is 1 in both
    // rows.
    QTest::newRow("whole halves to even meet") << 0 << 2.5 << 1.5 << 0;
    QTest::newRow("whole halves to even split") << 0 << 3.5 << 2.5 << 1;
    QTest::newRow("whole halves meet") << 0 << 2.5 << 2.4 << 0;
    // 4.5 hundreds go down to 4 and 3.5 hundreds go up to 4, so both show 400.
    QTest::newRow("hundreds") << -3 << 450.0 << 350.0 << 0;
    QTest::newRow("short number in whole units") << -3 << 45.0 << 45.4 << 0;
    QTest::newRow("short number differs") << -3 << 45.0 << 46.0 << 255;
    // The numbers have 18 digits, so a difference of 16 survives the rounding to 18. In the next
    // row they have 19, and 128 still leaves its trace as 130.
    QTest::newRow("large values close") << 4 << 1e17 << 1e17 + 16 << 255;
    QTest::newRow("one ulp apart at 1e18") << 2 << 1e18 << 1e18 + 128 << 255;
    QTest::newRow("18 digits reach the half") << 3 << 0.1245 << 0.125 << 0;
    // Infinities have no digits to compare and are ordered by value: above every finite number and
    // above their negative.
    QTest::newRow("infinities") << 2 << HUGE_VAL << -HUGE_VAL << 1;
    QTest::newRow("infinity and number") << 2 << 1e308 << HUGE_VAL << 255;
}

void TestRealUtil::realCompare()
{
    QFETCH(int, prec);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(int, expected);
    // The comparison must not depend on the decimal sign, so the same expectation is used under
    // both. Equality is asked in both directions to catch a rule that treats its arguments
    // unevenly.
    for (const QChar sep : {QChar(u','), QChar(u'.')}) {
        SeparatorScope scope(sep);
        QCOMPARE(RealCompare(prec, x, y), expected);
        QCOMPARE(RealEqual(prec, x, y), expected == 0);
        QCOMPARE(RealEqual(prec, y, x), expected == 0);
    }
}

// Decimals round halves away from zero, also for negative values, while whole units and coarser
// ones go to the even neighbour, the same rules as for the texts.
void TestRealUtil::roundReal_data()
{
    QTest::addColumn<int>("prec");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");
    QTest::newRow("half away") << 1 << 0.25 << 0.3;
    QTest::newRow("negative half away") << 2 << -1.125 << -1.13;
    QTest::newRow("whole to even") << 0 << 2.5 << 2.0;
    QTest::newRow("tens") << -2 << 1234.0 << 1230.0;
    QTest::newRow("hundreds to even") << -3 << 450.0 << 400.0;
    QTest::newRow("short number") << -3 << 45.4 << 45.0;
    QTest::newRow("six decimals") << 6 << 0.0078125 << 0.007813;
    QTest::newRow("18 digits reach the half") << 3 << 0.1245 << 0.125;
    // At 25 decimals the text is 0.100000000000000006 followed by zeros. The nearest double to it
    // is 0.1 again, so rounding finer than a double can hold does not move the value.
    QTest::newRow("many decimals") << 25 << 0.1 << 0.1000000000000000055511151;
    QTest::newRow("large") << 2 << 123456789012.345 << 123456789012.35;
}

void TestRealUtil::roundReal()
{
    QFETCH(int, prec);
    QFETCH(double, x);
    QFETCH(double, expected);
    // The rounded value is the double nearest to the shown text.
    QCOMPARE(RoundReal(prec, x), expected);
    SeparatorScope scope(u'.');
    if (prec > 0)
        QCOMPARE(RoundReal(prec, x), RealToText(0, prec, false, x).toDouble());
}

void TestRealUtil::shortTexts_data()
{
    QTest::addColumn<QString>("sep");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("rounded");
    QTest::addColumn<QString>("text");
    struct Case {
        const char *name;
        double x;
        double rounded;
        const char *text;
    };
    const Case cases[] = {
        {"four digits", 3.14159, 3.142, "3,142"},
        {"whole above 1000", 123456.7, 123457, "123457"},
        {"trailing zeros go", 2.5, 2.5, "2,5"},
        {"negative", -0.0123456, -0.01235, "-0,01235"},
        {"zero at nine decimals", 4e-10, 0, ""},
        {"just above zero", 6e-10, 6e-10, "6E-10"},
        {"exponent zeros stay", 1.5e-10 * 10, 1.5e-9, "1,5E-9"},
        {"huge", 2.5e20, 2.5e20, "2,5E20"},
        {"exact thousand", 1000, 1000, "1000"},
    };
    for (const char *sep : {",", "."})
        for (const Case &c : cases) {
            const QChar s = QChar::fromLatin1(sep[0]);
            QTest::newRow((QByteArray(c.name) + " " + sep).constData())
                << QString(s) << c.x << c.rounded << withSep(c.text, s);
        }
}

void TestRealUtil::shortTexts()
{
    QFETCH(QString, sep);
    QFETCH(double, x);
    QFETCH(double, rounded);
    QFETCH(QString, text);
    SeparatorScope scope(sep.at(0));
    QCOMPARE(RoundSignificant(x), rounded);
    QCOMPARE(RealToShortText(x), text);
    QString cut;
    // With room for 255 characters nothing is cut, so the combined function has to agree with the
    // two separate ones in both value and text.
    QCOMPARE(RoundToShortText(x, 255, cut), rounded);
    QCOMPARE(cut, text);
}

// The capacity limits only the text. The returned value is still rounded to the full four digits:
// 3.14159 gives 3.142 although three characters hold just "3,1".
void TestRealUtil::shortTextCapacity()
{
    SeparatorScope scope(u',');
    QString text;
    QCOMPARE(RoundToShortText(3.14159, 3, text), 3.142);
    QCOMPARE(text, QStringLiteral("3,1"));
    // The cut comes before the zeros go: "10,05" cut to "10,0", then "10".
    QCOMPARE(RoundToShortText(10.05, 4, text), 10.05);
    QCOMPARE(text, QStringLiteral("10"));
    // The text still holds "10" from the call before, so an empty result shows that the output is
    // overwritten for zero as well.
    QCOMPARE(RoundToShortText(1e-12, 10, text), 0.0);
    QVERIFY(text.isEmpty());
}

// Either sign is accepted on input and replaced by that of the locale. A plus is dropped and a
// point at the start gets a 0 before it, but after a minus none is added: "-.5" becomes "-,5".
// Blanks around the number stay in the text and do not disturb the reading.
void TestRealUtil::normalizeAndRead_data()
{
    QTest::addColumn<QString>("sep");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalized");
    QTest::addColumn<double>("value");
    struct Case {
        const char *name;
        const char *text;
        const char *normalized; // "," stands for the locale's separator
        double value;
    };
    const Case cases[] = {
        {"plus and leading point", "+.5", "0,5", 0.5},
        {"trailing point", "12.", "12", 12},
        {"trailing comma", "12,", "12", 12},
        {"comma read either way", "1,25", "1,25", 1.25},
        {"negative leading point", "-.5", "-,5", -0.5},
        {"exponent", "1.5E3", "1,5E3", 1500},
        {"blanks around", " 7.25 ", " 7,25 ", 7.25},
        {"underflow reads as zero", "1e-400", "1e-400", 0},
    };
    for (const char *sep : {",", "."})
        for (const Case &c : cases) {
            const QChar s = QChar::fromLatin1(sep[0]);
            QTest::newRow((QByteArray(c.name) + " " + sep).constData())
                << QString(s) << QString::fromUtf8(c.text) << withSep(c.normalized, s) << c.value;
        }
}

void TestRealUtil::normalizeAndRead()
{
    QFETCH(QString, sep);
    QFETCH(QString, text);
    QFETCH(QString, normalized);
    QFETCH(double, value);
    SeparatorScope scope(sep.at(0));
    // Both functions get the raw text, so TextToReal() has to cope with either sign by itself and
    // does not rely on a caller to normalize first.
    QCOMPARE(NormalizeRealText(text), normalized);
    QCOMPARE(TextToReal(text), value);
}

// Too small and too large are handled differently: 1e-400 above reads as 0, while 1e400 here is
// refused, since an infinity would spoil later sums.
void TestRealUtil::textToRealRefusesNonNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("   ");
    QTest::newRow("letters") << QStringLiteral("abc");
    QTest::newRow("two separators") << QStringLiteral("1.2.3");
    QTest::newRow("point and comma") << QStringLiteral("1.2,3");
    QTest::newRow("bare exponent") << QStringLiteral("1e");
    QTest::newRow("exponent only") << QStringLiteral("e5");
    QTest::newRow("sign only") << QStringLiteral("-");
    QTest::newRow("separator only") << QStringLiteral(".");
    QTest::newRow("overflow") << QStringLiteral("1e400");
    // The C library's strtod() accepts both "inf" and "0x10", so passing the text straight to it
    // would let these two rows through.
    QTest::newRow("infinity word") << QStringLiteral("inf");
    QTest::newRow("hexadecimal") << QStringLiteral("0x10");
    // The wrong letter stands after 150 digits of a text of 300 characters, so it must be found
    // even when the text is long.
    QTest::newRow("300 characters")
        << QString(150, u'1') + QStringLiteral("x") + QString(149, u'2');
    QTest::newRow("inner blank") << QStringLiteral("1 000");
}

void TestRealUtil::textToRealRefusesNonNumbers()
{
    QFETCH(QString, text);
    for (const QChar sep : {QChar(u','), QChar(u'.')}) {
        SeparatorScope scope(sep);
        // A flag is used, and not a macro that only expects an exception, because the text carried
        // by the error is checked as well: it must be the one typed, before any normalizing or
        // shortening.
        bool thrown = false;
        try {
            TextToReal(text);
        } catch (const ConversionError &e) {
            thrown = true;
            QCOMPARE(e.text(), text);
        }
        QVERIFY2(thrown, qPrintable(text));
    }
    // A long text of digits is a number.
    SeparatorScope scope(u',');
    // 300 ones are about 1.1e299, below the largest double, so length alone is no reason to
    // refuse. The expected value comes from strtod() on the same digits.
    QCOMPARE(TextToReal(QString(300, u'1')), std::strtod(std::string(300, '1').c_str(), nullptr));
}

// "keep" belongs to TrimZerosToPrecision() alone and gives the decimals that must stay; the three
// last columns are the results of the three functions on the same text.
void TestRealUtil::trimmingZeros_data()
{
    QTest::addColumn<QString>("sep");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("keep");
    QTest::addColumn<QString>("trimmed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("blank");
    struct Case {
        const char *name;
        const char *text;
        int keep;
        const char *trimmed;
        const char *kept;
        const char *blank;
    };
    // Zeros are removed only behind a separator, so "100" keeps both of its own; the separator
    // goes when no decimal is left. Keeping 4 decimals of "3,1" adds none. Trimming leaves the
    // sign of "-0,000", while BlankIfZero() empties a zero with either sign and returns other
    // texts whole, with their zeros.
    const Case cases[] = {
        {"decimals", "1,2500", 2, "1,25", "1,25", "1,2500"},
        {"to the separator", "3,000", 1, "3", "3,0", "3,000"},
        {"keep more than there are", "3,1", 4, "3,1", "3,1", "3,1"},
        {"zero", "-0,000", 2, "-0", "-0,00", ""},
        {"whole number keeps its zeros", "100", 0, "100", "100", "100"},
        {"plus zero", "+0", 0, "+0", "+0", ""},
    };
    for (const char *sep : {",", "."})
        for (const Case &c : cases) {
            const QChar s = QChar::fromLatin1(sep[0]);
            QTest::newRow((QByteArray(c.name) + " " + sep).constData())
                << QString(s) << withSep(c.text, s) << c.keep << withSep(c.trimmed, s)
                << withSep(c.kept, s) << withSep(c.blank, s);
        }
}

void TestRealUtil::trimmingZeros()
{
    QFETCH(QString, sep);
    QFETCH(QString, text);
    QFETCH(int, keep);
    QFETCH(QString, trimmed);
    QFETCH(QString, kept);
    QFETCH(QString, blank);
    SeparatorScope scope(sep.at(0));
    QCOMPARE(TrimTrailingZeros(text), trimmed);
    QCOMPARE(TrimZerosToPrecision(text, keep), kept);
    QCOMPARE(BlankIfZero(text), blank);
}

// The rows give only the decimal sign; the values are made inside the test.
void TestRealUtil::fastPathMatchesTextDefinition_data()
{
    QTest::addColumn<QString>("sep");
    QTest::newRow("comma") << QStringLiteral(",");
    QTest::newRow("point") << QStringLiteral(".");
}

// The fast comparison and formatting agree with the literal text definition
// on random values of every scale, on values at and next to the halves of the
// last decimal, and on the edge cases.
void TestRealUtil::fastPathMatchesTextDefinition()
{
    QFETCH(QString, sep);
    SeparatorScope scope(sep.at(0));
    // A fixed seed makes a failure come back on the next run. Adding the code of the sign gives
    // the two rows different sequences, 20085 for the comma and 20087 for the point.
    std::mt19937_64 rng(20041 + sep.at(0).unicode());
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int precisions[] = {4, 6, 8, 1, 2, 3, 5, 9, 12, 18, 25, 35, 0, -1, -2, -4};

    // Makes one value of a randomly chosen kind. The precision is used by just one kind, the one
    // that aims at the halves of the last decimal.
    auto pick = [&](int prec) -> double {
        const double sign = (rng() & 1) ? -1.0 : 1.0;
        switch (rng() % 6) {
        case 0: // uniform
            return sign * unit(rng) * 1000.0;
        case 1: // any scale
            return sign * std::pow(10.0, unit(rng) * 44.0 - 22.0) * (1.0 + unit(rng));
        case 2: { // at a half of the last decimal, a few ulps either way
            const int p = prec > 0 ? prec : 0;
            // A whole number plus 0.5, divided by the power of ten, lies on a half of the last
            // decimal: 12.5 at two decimals gives 0.125. The division is rounded, so steps of up
            // to 3 neighbouring doubles either way cover the values on both sides of the border,
            // where a fast path is most likely to differ.
            const double q = std::floor(unit(rng) * 1e6) + 0.5;
            double x = q / std::pow(10.0, p);
            const int steps = int(rng() % 7) - 3;
            for (int i = 0; i < std::abs(steps); ++i)
                x = std::nextafter(x, steps > 0 ? HUGE_VAL : 0.0);
            return sign * x;
        }
        case 3: { // a short decimal, as typed
            const int p = int(rng() % 10);
            return sign * std::floor(unit(rng) * 1e7) / std::pow(10.0, p);
        }
        case 4: { // random bits
            // Copying the bits reaches exponents that the other kinds do not. Infinities and NaN
            // turn up among them and are replaced by 1.0, because the reference works on digits
            // that they do not have.
            uint64_t bits = rng();
            double x;
            std::memcpy(&x, &bits, sizeof x);
            return std::isfinite(x) ? x : 1.0;
        }
        default: // large values at the 18-digit limit
            // Values up to 1e19 have as many as 19 digits, so the limit of 18 changes them even
            // before the decimals are considered.
            return sign * std::floor(unit(rng) * 1e19);
        }
    };

    // Paired with one another at each precision. The list holds both zeros, the smallest and the
    // largest double, and values beside a half or at the limit of 18 digits.
    const double edges[] = {0.0,
                            -0.0,
                            0.5,
                            -0.5,
                            0.25,
                            1.005,
                            2.675,
                            0.045,
                            1e-300,
                            4.9e-324,
                            1e17,
                            1e18,
                            1e18 + 128,
                            9.999999999999999e22,
                            1.7976931348623157e308,
                            -1.7976931348623157e308,
                            0.04999999999999999,
                            0.0499999999999999,
                            999999.9999999999,
                            123456789012345.6875,
                            2.5,
                            3.5,
                            45,
                            450,
                            1234};

    long checked = 0;
    // Equality is taken from the reference texts. When they differ, the order of the doubles is
    // enough, since rounding cannot turn two values round. QFAIL returns from this lambda only:
    // the loops go on, but the failed pair is not counted.
    auto check = [&](int prec, double x, double y) {
        const QString tx = referenceText(prec, x, sep.at(0));
        const QString ty = referenceText(prec, y, sep.at(0));
        const bool equal = tx == ty;
        const int order = equal ? 0 : (x > y ? 1 : 255);
        if (RealEqual(prec, x, y) != equal || RealCompare(prec, x, y) != order) {
            QFAIL(qPrintable(QStringLiteral("prec %1: %2 vs %3: %4 / %5")
                                 .arg(prec)
                                 .arg(x, 0, 'g', 17)
                                 .arg(y, 0, 'g', 17)
                                 .arg(tx, ty)));
        }
        const QString fx = RealToText(0, prec, false, x);
        if (fx != tx)
            QFAIL(qPrintable(QStringLiteral("prec %1: %2 shows %3, expected %4")
                                 .arg(prec)
                                 .arg(x, 0, 'g', 17)
                                 .arg(fx, tx)));
        ++checked;
    };

    for (const int prec : precisions)
        for (const double x : edges)
            for (const double y : edges)
                check(prec, x, y);

    // The 16 precisions take 62501 pairs each, 1000016 in all. The one added makes up for the
    // remainder that the division may drop.
    const long perPrecision = 1000000 / long(std::size(precisions)) + 1;
    for (const int prec : precisions) {
        for (long i = 0; i < perPrecision; ++i) {
            const double x = pick(prec);
            double y;
            // Two independent values nearly always differ, so three of the four choices tie y to
            // x: close by, the neighbouring double, or the negative, which is equal only where
            // both show zero.
            switch (rng() % 4) {
            case 0:
                y = pick(prec);
                break;
            case 1: // within a unit of the last decimal
                // The random part runs from -1 to 1 once doubled, so y lies within one unit of the
                // last decimal; for whole units and coarser the distance is at most 1.
                y = x + (unit(rng) - 0.5) * std::pow(10.0, -std::max(prec, 0)) * 2.0;
                break;
            case 2:
                y = std::nextafter(x, (rng() & 1) ? HUGE_VAL : -HUGE_VAL);
                break;
            default:
                y = -x;
                break;
            }
            check(prec, x, y);
        }
    }
    // Pairs are counted only after passing all comparisons, so this also guards against loops
    // shortened by a later change of the tables.
    QVERIFY(checked >= 1000000);
}

QTEST_MAIN(TestRealUtil)
#include "test_realutil.moc"
