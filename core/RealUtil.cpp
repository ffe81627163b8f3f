#include "core/RealUtil.h"

#include <QLocale>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

QChar systemDecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? QChar(u'.') : point.at(0);
}

} // namespace

QChar LocaleDecimalSeparator = systemDecimalSeparator();
QChar DecimalSigns[2] = {QChar(u'.'), QChar(u',')};

ConversionError::ConversionError(const QString &text)
    : std::runtime_error(
          QStringLiteral("'%1' is not a valid floating point value").arg(text).toStdString()),
      m_text(text)
{
}

namespace {

using u128 = unsigned __int128;

constexpr int MaxDecimals = 35;
constexpr int MaxTextLength = 255;
// Above this many decimals, or for values the scaled integer cannot hold, the
// digits come from the exact decimal expansion.
constexpr int FastMaxDecimals = 18;

constexpr std::array<u128, 39> makePow10()
{
    std::array<u128, 39> t{};
    u128 v = 1;
    for (size_t i = 0; i < t.size(); ++i) {
        t[i] = v;
        v *= 10;
    }
    return t;
}
constexpr std::array<u128, 39> Pow10 = makePow10();

constexpr double ExactPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 10^n as the double nearest to it (infinity above 10^308).
double pow10d(int n)
{
    if (n >= 0 && n <= 22)
        return ExactPow10[n];
    static const std::vector<double> table = [] {
        std::vector<double> t(309);
        for (int i = 0; i < 309; ++i) {
            const std::string s = "1e" + std::to_string(i);
            std::from_chars(s.data(), s.data() + s.size(), t[size_t(i)]);
        }
        return t;
    }();
    if (n < 0)
        return 1.0;
    if (n > 308)
        return HUGE_VAL;
    return table[size_t(n)];
}

int bitLength(u128 v)
{
    const auto hi = uint64_t(v >> 64);
    if (hi)
        return 128 - std::countl_zero(hi);
    return 64 - std::countl_zero(uint64_t(v));
}

// Number of decimal digits of v > 0.
int decimalDigits(u128 v)
{
    int n = 1;
    while (n < 39 && v >= Pow10[size_t(n)])
        ++n;
    return n;
}

// Appends the decimal digits of v.
void appendDigits(std::string &out, u128 v)
{
    char buf[40];
    int i = 40;
    do {
        buf[--i] = char('0' + int(v % 10));
        v /= 10;
    } while (v);
    out.append(buf + i, size_t(40 - i));
}

// ---- Exact decimal expansion ----------------------------------------------

// Digits of a finite non-negative double, without leading zeros (empty for 0);
// value = digits x 10^(pointPos - digits.size()).
struct Decimal {
    std::string digits;
    int pointPos = 0;
};

Decimal exactDecimal(double ax)
{
    Decimal d;
    const auto bits = std::bit_cast<uint64_t>(ax);
    const int be = int(bits >> 52) & 0x7ff;
    uint64_t m = bits & ((uint64_t(1) << 52) - 1);
    int k;
    if (be == 0) {
        if (m == 0)
            return d;
        k = -1074;
    } else {
        m |= uint64_t(1) << 52;
        k = be - 1075;
    }
    // Big integer in base 10^9, least significant limb first.
    constexpr uint32_t Base = 1000000000;
    std::vector<uint32_t> big{uint32_t(m % Base), uint32_t(m / Base % Base),
                              uint32_t(m / Base / Base)};
    auto mul = [&big](uint64_t f) {
        uint64_t carry = 0;
        for (auto &limb : big) {
            const uint64_t v = uint64_t(limb) * f + carry;
            limb = uint32_t(v % Base);
            carry = v / Base;
        }
        while (carry) {
            big.push_back(uint32_t(carry % Base));
            carry /= Base;
        }
    };
    int scale = 0; // value = big / 10^scale
    if (k >= 0) {
        int left = k;
        while (left >= 30) {
            mul(uint64_t(1) << 30);
            left -= 30;
        }
        if (left)
            mul(uint64_t(1) << left);
    } else {
        // m / 2^s = m * 5^s / 10^s
        int left = -k;
        scale = left;
        while (left >= 13) {
            mul(1220703125); // 5^13
            left -= 13;
        }
        uint64_t f = 1;
        while (left-- > 0)
            f *= 5;
        if (f > 1)
            mul(f);
    }
    while (big.size() > 1 && big.back() == 0)
        big.pop_back();
    d.digits = std::to_string(big.back());
    for (size_t i = big.size() - 1; i-- > 0;) {
        char buf[9];
        uint32_t limb = big[i];
        for (int j = 8; j >= 0; --j) {
            buf[j] = char('0' + limb % 10);
            limb /= 10;
        }
        d.digits.append(buf, 9);
    }
    d.pointPos = int(d.digits.size()) - scale;
    // Drop leading zeros (none expected) and trailing zeros.
    size_t lead = 0;
    while (lead < d.digits.size() && d.digits[lead] == '0')
        ++lead;
    if (lead) {
        d.digits.erase(0, lead);
        d.pointPos -= int(lead);
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// Keeps the first `keep` digits, rounding half away from zero on the next one.
// keep may be 0 or negative (nothing left but a possible carry).
void roundDigitsAway(Decimal &d, int keep)
{
    const int n = int(d.digits.size());
    if (keep >= n)
        return;
    const bool up = keep >= 0 && d.digits[size_t(keep)] >= '5';
    if (keep <= 0) {
        if (up) {
            d.digits = "1";
            d.pointPos += 1 - keep;
        } else {
            d.digits.clear();
        }
        return;
    }
    d.digits.resize(size_t(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[size_t(i)] == '9') {
            d.digits[size_t(i)] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.pointPos += 1;
        } else {
            ++d.digits[size_t(i)];
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
}

// Fixed text of |x| with p decimals (1..35) by the exact expansion: rounded to
// 18 significant digits, then at the p-th decimal, halves away from zero.
// Returns the digits with '.' and whether any digit is not zero.
std::string slowFixedDigits(int p, double ax, bool &nonZero)
{
    Decimal d = exactDecimal(ax);
    if (!d.digits.empty()) {
        roundDigitsAway(d, 18);
        roundDigitsAway(d, d.pointPos + p);
    }
    nonZero = !d.digits.empty();
    std::string out;
    if (d.digits.empty() || d.pointPos <= 0) {
        out = "0.";
        const int zeros = d.digits.empty() ? p : -d.pointPos;
        out.append(size_t(std::min(zeros, p)), '0');
        out += d.digits;
    } else {
        const int n = int(d.digits.size());
        if (n <= d.pointPos) {
            out = d.digits;
            out.append(size_t(d.pointPos - n), '0');
            out += '.';
        } else {
            out = d.digits.substr(0, size_t(d.pointPos));
            out += '.';
            out += d.digits.substr(size_t(d.pointPos));
        }
    }
    const size_t dot = out.find('.');
    const size_t decimals = out.size() - dot - 1;
    if (decimals < size_t(p))
        out.append(size_t(p) - decimals, '0');
    return out;
}

// The scaled integer N = |x| x 10^p rounded as the fixed text rounds it (to 18
// significant digits, then at the p-th decimal, halves away from zero), for
// 1 <= p <= 18. False when N would not fit the integer arithmetic.
//
// With q = |x| 10^p, E = floor(log10 q) and the 18-digit unit U = 10^(E - 17):
// for E >= 17 the p-th decimal lies at or beyond the 18th digit and N is q
// rounded to a multiple of U; otherwise N = floor(q) + 1 exactly when the
// fraction of q, rounded at U, is at least one half, that is when
// 2 frac >= 1 - 10^-(17 - E).
bool scaledDigits(int p, double ax, u128 &n)
{
    const auto bits = std::bit_cast<uint64_t>(ax);
    const int be = int(bits >> 52) & 0x7ff;
    uint64_t m = bits & ((uint64_t(1) << 52) - 1);
    int k;
    if (be == 0) {
        if (m == 0) {
            n = 0;
            return true;
        }
        k = -1074;
    } else {
        m |= uint64_t(1) << 52;
        k = be - 1075;
    }
    const u128 a = u128(m) * Pow10[size_t(p)];
    u128 q, r, twoS;
    if (k >= 0) {
        if (bitLength(a) + k > 126)
            return false;
        q = a << k;
        r = 0;
        twoS = 1;
    } else {
        const int s = -k;
        if (s >= 128) { // q < 2^-15
            n = 0;
            return true;
        }
        twoS = u128(1) << s;
        q = a >> s;
        r = a & (twoS - 1);
    }
    if (q >= Pow10[17]) {
        const int e = decimalDigits(q) - 1;
        if (e == 17) {
            n = q + ((r << 1) >= twoS ? 1 : 0);
        } else {
            const u128 unit = Pow10[size_t(e - 17)];
            u128 whole = q / unit;
            if (q % unit >= unit / 2)
                ++whole;
            n = whole * unit;
        }
        return true;
    }
    const u128 twoR = r << 1;
    if (twoR >= twoS) {
        n = q + 1;
        return true;
    }
    const u128 gap = twoS - twoR; // 2^s (1 - 2 frac)
    // The fraction is below 0.45: no 18-digit carry. (gap < 2^123 keeps 10 gap exact.)
    if (bitLength(twoS) <= 124 ? gap * 10 > twoS : gap > twoS / 10) {
        n = q;
        return true;
    }
    int e;
    if (q > 0) {
        e = decimalDigits(q) - 1;
    } else {
        const u128 tenth = twoS / 10 + (twoS % 10 != 0 ? 1 : 0);
        if (r < tenth) {
            n = 0;
            return true;
        }
        e = -1;
    }
    n = q + (gap <= twoS / Pow10[size_t(17 - e)] ? 1 : 0);
    return true;
}

// Step 1 of the whole-unit rounding: the number of characters of X rounded to
// a whole number, a minus sign counting as one.
int wholeTextLength(double x)
{
    const double r = std::nearbyint(x);
    const double ar = std::fabs(r);
    int len;
    if (ar < 1.0) {
        len = 1;
    } else if (ar < 1e18) {
        len = decimalDigits(u128(uint64_t(ar)));
    } else {
        len = exactDecimal(ar).pointPos;
    }
    return r < 0 ? len + 1 : len;
}

// The effective precision of steps 1 and 2.
int effectivePrecision(int prec, double x)
{
    int p = prec;
    if (p < 0 && std::isfinite(x) && -p > wholeTextLength(x))
        p = -1;
    if (p > MaxDecimals)
        p = MaxDecimals;
    return p;
}

// round(X / m) x m with m = 10^(-p - 1), halves to even (p <= 0).
double wholeValue(int p, double x)
{
    const double m = pow10d(-p - 1);
    if (std::isinf(m))
        return 0.0;
    return std::nearbyint(x / m) * m;
}

// Exact whole-number text of an integral double, minus kept.
std::string wholeDigits(double v)
{
    const double av = std::fabs(v);
    std::string out;
    if (v < 0)
        out = "-";
    if (av < 1e18) {
        appendDigits(out, u128(uint64_t(av)));
    } else {
        const Decimal d = exactDecimal(av);
        out += d.digits;
        out.append(size_t(d.pointPos - int(d.digits.size())), '0');
    }
    return out;
}

QString nonFiniteText(double x)
{
    if (std::isnan(x))
        return QStringLiteral("NAN");
    return x < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// The text of steps 1 to 5 for a finite X, with '.' as the point.
std::string plainText(int prec, double x)
{
    const int p = effectivePrecision(prec, x);
    std::string out;
    if (p > 0) {
        const double ax = std::fabs(x);
        u128 n;
        bool nonZero;
        if (p <= FastMaxDecimals && scaledDigits(p, ax, n)) {
            nonZero = n != 0;
            std::string digits;
            appendDigits(digits, n);
            if (digits.size() <= size_t(p))
                digits.insert(0, size_t(p) + 1 - digits.size(), '0');
            digits.insert(digits.size() - size_t(p), 1, '.');
            out = std::move(digits);
        } else {
            out = slowFixedDigits(p, ax, nonZero);
        }
        if (std::signbit(x) && nonZero)
            out.insert(0, 1, '-');
    } else {
        const double v = wholeValue(p, x);
        out = v == 0.0 ? std::string("0") : wholeDigits(v);
    }
    if (out.size() > size_t(MaxTextLength))
        out.resize(size_t(MaxTextLength));
    return out;
}

QString toQString(const std::string &s, QChar point)
{
    QString t = QString::fromLatin1(s.data(), qsizetype(s.size()));
    const qsizetype dot = t.indexOf(u'.');
    if (dot >= 0)
        t[dot] = point;
    return t;
}

// The fast comparison key of X at precision p: the scaled integer and whether
// the text has a minus. False when only the text can decide.
struct Key {
    u128 n;
    bool negative;
    double whole;
};

bool fastKey(int prec, double x, Key &key)
{
    if (!std::isfinite(x))
        return false;
    const int p = effectivePrecision(prec, x);
    if (p > 0) {
        if (p > FastMaxDecimals || !scaledDigits(p, std::fabs(x), key.n))
            return false;
        key.negative = key.n != 0 && std::signbit(x);
        key.whole = 0.0;
        return true;
    }
    const double v = wholeValue(p, x);
    if (!(std::fabs(v) < 1e250))
        return false;
    key.n = 0;
    key.negative = false;
    key.whole = v == 0.0 ? 0.0 : v;
    return true;
}

QString generalText(double y)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, y, std::chars_format::general, 15);
    std::string s(buf, res.ptr);
    // Exponents as 1E20 and 1.5E-7.
    const size_t e = s.find('e');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e);
        std::string ex = s.substr(e + 1);
        bool neg = false;
        if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) {
            neg = ex[0] == '-';
            ex.erase(0, 1);
        }
        while (ex.size() > 1 && ex[0] == '0')
            ex.erase(0, 1);
        s = mant + "E" + (neg ? "-" : "") + ex;
    }
    return toQString(s, LocaleDecimalSeparator);
}

// Trailing zeros of a short text go, then a trailing separator; an exponent
// form is left as it is (its zeros belong to the exponent).
QString trimShortText(const QString &s)
{
    if (s.contains(u'E'))
        return s;
    return TrimTrailingZeros(s);
}

} // namespace

QString RealToText(int width, int prec, bool blankZero, double x)
{
    QString t =
        std::isfinite(x) ? toQString(plainText(prec, x), LocaleDecimalSeparator) : nonFiniteText(x);
    if (t.size() < width)
        t = QString(width - t.size(), u' ') + t;
    if (blankZero)
        t = BlankIfZero(t);
    return t;
}

bool RealEqual(int prec, double x, double y)
{
    if (x == y)
        return true;
    if (prec > 0 && prec <= FastMaxDecimals) {
        // Two values further apart than two units of the last decimal (beyond
        // what the 18-digit rounding can move them) never show alike.
        const double scale = ExactPow10[prec];
        const double d = std::fabs(x - y) * scale;
        if (d > 2.0 + 1e-16 * (std::fabs(x) + std::fabs(y)) * scale)
            return false;
    }
    Key kx, ky;
    if (fastKey(prec, x, kx) && fastKey(prec, y, ky))
        return kx.n == ky.n && kx.negative == ky.negative && kx.whole == ky.whole;
    return RealToText(0, prec, false, x) == RealToText(0, prec, false, y);
}

int RealCompare(int prec, double x, double y)
{
    if (RealEqual(prec, x, y))
        return 0;
    return x > y ? 1 : 255;
}

double RoundReal(int prec, double x)
{
    if (!std::isfinite(x))
        return x;
    const int p = effectivePrecision(prec, x);
    if (p <= 0)
        return wholeValue(p, x);
    u128 n;
    if (p <= FastMaxDecimals && scaledDigits(p, std::fabs(x), n) && n < (u128(1) << 53)) {
        const double v = double(uint64_t(n)) / ExactPow10[p];
        return std::signbit(x) ? -v : v;
    }
    bool nonZero;
    const std::string s = slowFixedDigits(p, std::fabs(x), nonZero);
    double v = 0.0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return std::signbit(x) ? -v : v;
}

double RoundSignificant(double x)
{
    if (RealEqual(9, x, 0.0))
        return 0.0;
    int n = 0;
    while (std::fabs(x) < 1000.0) {
        x *= 10.0;
        ++n;
    }
    x = std::nearbyint(x);
    // One division by the exact power gives the double nearest to the
    // four-digit value.
    return n ? x / pow10d(n) : x;
}

QString RealToShortText(double x)
{
    const double y = RoundSignificant(x);
    if (RealEqual(9, y, 0.0))
        return QString();
    return trimShortText(generalText(y));
}

double RoundToShortText(double x, int capacity, QString &shortText)
{
    const double y = RoundSignificant(x);
    if (RealEqual(9, y, 0.0)) {
        shortText.clear();
        return 0.0;
    }
    shortText = trimShortText(generalText(y).left(std::max(0, capacity)));
    return y;
}

QString NormalizeRealText(const QString &s)
{
    if (s.isEmpty())
        return s;
    QString t = s;
    if (t.startsWith(u'+'))
        t.remove(0, 1);
    qsizetype pos = t.indexOf(DecimalSigns[0]);
    if (pos < 0)
        pos = t.indexOf(DecimalSigns[1]);
    if (pos >= 0)
        t[pos] = LocaleDecimalSeparator;
    if (t.endsWith(LocaleDecimalSeparator))
        t.chop(1);
    if (t.startsWith(LocaleDecimalSeparator))
        t.prepend(u'0');
    return t;
}

double TextToReal(const QString &s)
{
    double v = 0.0;
    if (!ParseRealText(NormalizeRealText(s), LocaleDecimalSeparator, true, v))
        throw ConversionError(s);
    return v;
}

QString TrimTrailingZeros(const QString &s)
{
    return TrimZerosToPrecision(s, 0);
}

QString TrimZerosToPrecision(const QString &s, int n)
{
    const qsizetype sep = s.indexOf(LocaleDecimalSeparator);
    if (sep < 0)
        return s;
    qsizetype end = s.size();
    while (end - sep - 1 > n && s.at(end - 1) == u'0')
        --end;
    if (end == sep + 1)
        --end;
    return s.left(end);
}

QString BlankIfZero(const QString &s)
{
    const QString t = TrimTrailingZeros(s);
    for (const QChar c : t)
        if (c != u'+' && c != u'-' && c != u'0' && c != LocaleDecimalSeparator)
            return s;
    return QString();
}

bool ParseRealText(QStringView text, QChar point, bool trailingBlanks, double &value)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (i < n && isBlank(text[i]))
        ++i;
    std::string buf;
    buf.reserve(size_t(n) + 4);
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (negative)
        buf += '-';
    int digits = 0;
    int intDigits = 0;   // significant digits before the point
    int leadingFrac = 0; // zeros after the point before the first significant digit
    bool significant = false;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        const char c = char(text[i].unicode());
        if (c != '0')
            significant = true;
        if (significant)
            ++intDigits;
        buf += c;
        ++digits;
        ++i;
    }
    if (i < n && text[i] == point) {
        buf += '.';
        ++i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9') {
            const char c = char(text[i].unicode());
            if (!significant) {
                if (c == '0')
                    ++leadingFrac;
                else
                    significant = true;
            }
            buf += c;
            ++digits;
            ++i;
        }
    }
    if (digits == 0)
        return false;
    long long exponent = 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        buf += 'e';
        bool expNegative = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            expNegative = text[i] == u'-';
            buf += char(text[i].unicode());
            ++i;
        }
        int expDigits = 0;
        while (i < n && text[i] >= u'0' && text[i] <= u'9') {
            buf += char(text[i].unicode());
            if (exponent < 1000000)
                exponent = exponent * 10 + (text[i].unicode() - u'0');
            ++expDigits;
            ++i;
        }
        if (expDigits == 0)
            return false;
        if (expNegative)
            exponent = -exponent;
    }
    if (trailingBlanks)
        while (i < n && isBlank(text[i]))
            ++i;
    if (i != n)
        return false;
    double v = 0.0;
    const auto res = std::from_chars(buf.data(), buf.data() + buf.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Decimal exponent of the first significant digit decides between a
        // value too small (read as 0) and one too large (no number).
        const long long lead = intDigits > 0 ? intDigits - 1 : -(leadingFrac + 1);
        if (exponent + lead < 0) {
            value = negative ? -0.0 : 0.0;
            return true;
        }
        return false;
    }
    if (res.ec != std::errc() || res.ptr != buf.data() + buf.size())
        return false;
    value = v;
    return true;
}

QString RealToDefaultText(double x)
{
    return std::isfinite(x) ? generalText(x) : nonFiniteText(x);
}
