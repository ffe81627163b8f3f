#include "core/DMuServices.h"

#include <QDir>
#include <QFile>

#include <cmath>

#include <unistd.h>

#include "core/DclDjb.h"
#include "core/Measure.h"
#include "core/RealUtil.h"
#include "core/utility.h"

// ---- Journal of an indicator's unit change ---------------------------------

QString UnitChangeFilePath()
{
    return QDir(DataFolder).filePath(QStringLiteral("OTDim.OTD"));
}

bool WriteUnitChangeFile(const QString &path, const TUnitChangeRec &rec)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const quint32 code = quint32(rec.Code);
    const char bytes[UnitChangeRecSize] = {char(code & 0xFF),         char((code >> 8) & 0xFF),
                                           char((code >> 16) & 0xFF), char((code >> 24) & 0xFF),
                                           char(rec.NewMeasure),      char(rec.KindChanged),
                                           char(rec.SameKind),        0};
    if (f.write(bytes, UnitChangeRecSize) != UnitChangeRecSize || !f.flush())
        return false;
    // The journal must be on disk before the first row it describes changes.
    if (::fsync(f.handle()) != 0)
        return false;
    f.close();
    return f.error() == QFileDevice::NoError;
}

bool ReadUnitChangeFile(const QString &path, TUnitChangeRec &rec)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray b = f.read(UnitChangeRecSize);
    if (b.size() != UnitChangeRecSize)
        return false;
    const auto u = [&](int i) { return quint32(quint8(b[i])); };
    rec.Code = qint32(u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24));
    rec.NewMeasure = quint8(b[4]);
    rec.KindChanged = quint8(b[5]);
    rec.SameKind = quint8(b[6]);
    return true;
}

// ---- Per-ration value files -------------------------------------------------

QStringList LocalHrStFileNames(qint32 code, RationKind kind)
{
    static const char *const extensions[3][3] = {
        {".LPH", ".LSH", ".LHS"}, {".OPH", ".OSH", ".OHS"}, {".KPH", ".KSH", ".KHS"}};
    const int k = int(kind) <= 2 ? int(kind) : 0;
    const QString base = CodeFileName(code);
    QStringList names;
    for (const char *ext : extensions[k])
        names << base + QLatin1String(ext);
    return names;
}

QStringList FindLocalHrStFiles(const QString &folder, qint32 code, RationKind kind)
{
    QStringList found;
    if (folder.isEmpty())
        return found;
    const QStringList names = LocalHrStFileNames(code, kind);
    const QDir dir(folder);
    // The name filter matches without regard to case; the comparison below
    // keeps only the three names themselves.
    const QStringList all = dir.entryList({CodeFileName(code) + QStringLiteral(".*")},
                                          QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : all)
        for (const QString &name : names)
            if (entry.compare(name, Qt::CaseInsensitive) == 0) {
                found << dir.filePath(entry);
                break;
            }
    return found;
}

// ---- Coefficients -----------------------------------------------------------

int DecimalsOf(double x)
{
    const QString t = RealToDefaultText(x);
    const qsizetype sep = t.indexOf(LocaleDecimalSeparator);
    if (sep < 0 || sep == t.size() - 1)
        return 1;
    return int(t.size() - sep - 1);
}

namespace {
bool measureInUse(int code)
{
    return code >= 1 && code <= MeasureCount;
}
} // namespace

void ConvertDpndKoef(double &koef, int depFrom, int depTo, int detFrom, int detTo, bool &kindsAgree,
                     quint8 &status)
{
    status = KoefUnchanged;
    kindsAgree = true;
    if (RealEqual(DecimalsOf(koef), koef, 0.0))
        return;
    const bool detGiven = detFrom > 0 && detTo > 0 && detFrom != detTo;
    if (!measureInUse(depFrom) || !measureInUse(depTo) ||
        (detGiven && (!measureInUse(detFrom) || !measureInUse(detTo)))) {
        kindsAgree = false;
        return;
    }
    kindsAgree = Measures[depFrom].Kind == Measures[depTo].Kind &&
                 (!detGiven || Measures[detFrom].Kind == Measures[detTo].Kind);
    if (!kindsAgree)
        return;
    double ratio = 1.0;
    if (depFrom != depTo && !RealEqual(3, Measures[depFrom].Factor, Measures[depTo].Factor))
        ratio *= Measures[depTo].Factor / Measures[depFrom].Factor;
    if (detGiven && !RealEqual(3, Measures[detFrom].Factor, Measures[detTo].Factor))
        ratio *= Measures[detFrom].Factor / Measures[detTo].Factor;
    if (!RealEqual(3, ratio, 1.0)) {
        koef *= ratio;
        status = KoefConverted;
    }
    QString shortText;
    koef = RoundToShortText(koef, ShortString::Capacity, shortText);
    if (shortText.isEmpty())
        status = KoefVanished;
}

// ---- Prices -----------------------------------------------------------------

QList<int> RepeatedPriceRows(const QList<double> &pricesInDateOrder)
{
    QList<int> rows;
    double kept = 0.0;
    for (int i = 0; i < pricesInDateOrder.size(); ++i) {
        if (RealEqual(2, pricesInDateOrder[i], kept))
            rows << i;
        else
            kept = pricesInDateOrder[i];
    }
    return rows;
}

int LastPriceRow(const QList<double> &pricesInDateOrder)
{
    for (int i = int(pricesInDateOrder.size()) - 1; i >= 0; --i)
        if (!RealEqual(2, pricesInDateOrder[i], 0.0))
            return i;
    return -1;
}
