#pragma once

// Reals at a precision: how a double becomes text, when two doubles count as
// equal, how one is rounded, and the texts of numbers.
//
// A precision p > 0 is a number of decimals (at most 35; more counts as 35);
// 0 and -1 mean whole units; p < -1 rounds to multiples of 10^(-p - 1).
// Equality and ordering go through the text at the precision, so what the
// user sees and what the program compares agree.

#include <QChar>
#include <QString>
#include <QStringView>

#include <stdexcept>

// The decimal separator of the user's regional settings: shown texts carry it,
// typed texts are read with it. Taken from QLocale::system() at start-up;
// tests set it.
extern QChar LocaleDecimalSeparator;
// The decimal signs accepted in number texts: [0] the point the fixed-notation
// formatter writes ("."), [1] ",".
extern QChar DecimalSigns[2];

// Raised by TextToReal for a text that is no number.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const QString &text);
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// X at precision Prec, at least Width characters (blank-padded on the left).
// Halves go away from zero on the 18-significant-digit expansion for Prec > 0,
// to the even neighbour for whole units and coarser. A value shown as zero has
// no minus sign. With BlankZero a text that shows zero is empty.
QString RealToText(int width, int prec, bool blankZero, double x);
// The texts of X and Y at Prec are equal.
bool RealEqual(int prec, double x, double y);
// 0 equal at Prec, 1 X greater, 255 X smaller.
int RealCompare(int prec, double x, double y);
// X rounded as RealToText rounds it, read back as a number.
double RoundReal(int prec, double x);
// X rounded to four significant digits; a magnitude of 1000 or more becomes a
// whole number; 0 when X is 0 at 9 decimals.
double RoundSignificant(double x);
// RoundSignificant(X) in the general number format without trailing zeros;
// empty when it is 0 at 9 decimals.
QString RealToShortText(double x);
// As RealToShortText, keeping at most Capacity characters of the formatted
// text before the trailing zeros go; the short text goes to shortText and the
// result is RoundSignificant(X) (0 when that is 0 at 9 decimals).
double RoundToShortText(double x, int capacity, QString &shortText);
// The default text of X: at most 15 significant digits in the general number
// format ("0,1", "1234,5", "1E-5"), with the locale's separator.
QString RealToDefaultText(double x);

// A leading "+" goes; the first "." (or, when none, ",") becomes the locale's
// separator; a separator at the end goes, one at the start gets a "0" before it.
QString NormalizeRealText(const QString &s);
// NormalizeRealText(S) read with the locale's separator; blanks around the
// number are allowed. Throws ConversionError on a text that is no number.
double TextToReal(const QString &s);

// Trailing "0" and then a trailing separator go when S holds the separator.
QString TrimTrailingZeros(const QString &s);
// As TrimTrailingZeros, keeping at least N characters after the separator.
QString TrimZerosToPrecision(const QString &s, int n);
// Empty when S shows zero (only "+", "-", "0" and the separator remain after
// TrimTrailingZeros), otherwise S unchanged.
QString BlankIfZero(const QString &s);

// Reads a complete number with `point` as its decimal sign: leading blanks,
// optional sign, digits with at most one point, optional exponent; trailing
// blanks only when allowed. A value beyond the range of a double is no number;
// one below its smallest magnitude reads as 0. Shared by the read routines.
bool ParseRealText(QStringView text, QChar point, bool trailingBlanks, double &value);
