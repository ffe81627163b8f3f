#pragma once

// Services of the data module that need no table: the journal of an
// indicator's unit change (OTDim.OTD), the per-ration value files of a stored
// ration, the conversion of a dependency coefficient to other measures and the
// thinning of an ingredient's price history.

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// ---- Journal of an indicator's unit change ---------------------------------

// The one record of OTDim.OTD, 8 bytes little-endian: bytes 0-3 the
// indicator's code, 4 the new measure, 5 the kind-changed flag (coefficients
// are then not converted), 6 the same-kind flag (its opposite), 7 reserved.
struct TUnitChangeRec {
    qint32 Code = 0;
    quint8 NewMeasure = 0;
    quint8 KindChanged = 0;
    quint8 SameKind = 0;
};

inline constexpr int UnitChangeRecSize = 8;

// "OTDim.OTD" in DataFolder: the journal lies beside the database whose
// dependency rows it describes.
QString UnitChangeFilePath();

// Creates or overwrites the journal with one record and forces it to disk;
// false when the file cannot be written.
bool WriteUnitChangeFile(const QString &path, const TUnitChangeRec &rec);
// Reads the first record; false when the file is missing, cannot be opened
// or is shorter than one record.
bool ReadUnitChangeFile(const QString &path, TUnitChangeRec &rec);

// ---- Per-ration value files -------------------------------------------------

// Kinds of stored rations, as the extensions of their value files tell them.
enum class RationKind : quint8 { Full = 0, Base = 1, Concentrate = 2 };

// The three file names of a stored ration, upper-case: "0000012C.LPH",
// "0000012C.LSH", "0000012C.LHS" for a full ration with code 300 (base
// rations .OPH .OSH .OHS, concentrates .KPH .KSH .KHS).
QStringList LocalHrStFileNames(qint32 code, RationKind kind);
// The files of Folder whose names equal one of those names without regard to
// case, as full paths (several when the file system tells case apart).
QStringList FindLocalHrStFiles(const QString &folder, qint32 code, RationKind kind);

// ---- Coefficients -----------------------------------------------------------

// The number of characters after the decimal separator in the default text of
// X; 1 when the text has no separator or ends with it.
int DecimalsOf(double x);

// Status of ConvertDpndKoef.
enum : quint8 { KoefVanished = 0, KoefConverted = 1, KoefUnchanged = 255 };

// Re-expresses a dependency coefficient (dependent = Koef x determining) when
// the dependent indicator's measure goes from DepFrom to DepTo and the
// determining indicator's from DetFrom to DetTo (0: not given). KindsAgree is
// false, and Koef unchanged, when a measure would change its kind or is no
// measure in use. Status: KoefConverted, KoefUnchanged, or KoefVanished when
// the result rounds to nothing.
void ConvertDpndKoef(double &koef, int depFrom, int depTo, int detFrom, int detTo, bool &kindsAgree,
                     quint8 &status);

// ---- Prices -----------------------------------------------------------------

// Positions, in date order, of the prices that repeat the last price kept
// before them at 2 decimals; before the first row the kept price is 0, so
// leading zero prices are among them.
QList<int> RepeatedPriceRows(const QList<double> &pricesInDateOrder);
