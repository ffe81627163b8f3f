/*
 * Does the work behind the data module's tables: the journal of a unit change, the value files of
 * rations, price history, moisture and dry matter, stored compositions and the measures of an
 * indicator's rows. Free functions hold the file formats and the arithmetic, and the TDM methods
 * apply them to the tables. An interrupted unit change is read from the journal, applied in a
 * transaction and forgotten only after the commit. The price methods share CeniTable, which
 * SelectPrices leaves filtered until UnselectPrices runs. EnsureMoistureAndDm depends on the
 * indicator codes found by WlagaAndSuho.
 */
#include "core/DMuServices.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QScopeGuard>

#include <cmath>

#include <unistd.h>

#include "core/DMu.h"
#include "core/DMuTableState.h"
#include "core/DclDjb.h"
#include "core/Measure.h"
#include "core/PrintText.h"
#include "core/RealUtil.h"
#include "core/utility.h"
#include "platform/db/DbError.h"
#include "platform/db/Session.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Hourglass.h"
#include "platform/ui/StringGrid.h"

// ---- Journal of an indicator's unit change ---------------------------------

QString UnitChangeFilePath()
{
    return QDir(DataFolder).filePath(QStringLiteral("OTDim.OTD"));
}

// Writes the code in four bytes, lowest first, then the new measure, the two flags and a zero.
// Code 300 gives 2C 01 00 00. The order is fixed by hand and does not depend on the machine, and
// ReadUnitChangeFile must follow it. False means that the journal cannot be relied on.
bool WriteUnitChangeFile(const QString &path, const TUnitChangeRec &rec)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Shifting the unsigned form avoids sign trouble should the code be negative.
    const quint32 code = quint32(rec.Code);
    const char bytes[UnitChangeRecSize] = {char(code & 0xFF),         char((code >> 8) & 0xFF),
                                           char((code >> 16) & 0xFF), char((code >> 24) & 0xFF),
                                           char(rec.NewMeasure),      char(rec.KindChanged),
                                           char(rec.SameKind),        0};
    // The flush hands Qt's own buffer to the system. The fsync below can only force out what the
    // system already holds, so it has to come second.
    if (f.write(bytes, UnitChangeRecSize) != UnitChangeRecSize || !f.flush())
        return false;
    // The journal must be on disk before the first row it describes changes.
    if (::fsync(f.handle()) != 0)
        return false;
    // Closing can fail as well, so the error state is read after it and not before.
    f.close();
    return f.error() == QFileDevice::NoError;
}

bool ReadUnitChangeFile(const QString &path, TUnitChangeRec &rec)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray b = f.read(UnitChangeRecSize);
    // A file that is too short is refused before any field of rec is set, so the caller never gets
    // a half-filled record.
    if (b.size() != UnitChangeRecSize)
        return false;
    // Going through quint8 keeps bytes above 127 from being extended with sign bits. The byte C8
    // must count as 200, not as a negative number that would spoil the other bytes of the code.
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
    // The rows follow the numeric values of RationKind, like the header list used when rations are
    // deleted.
    static const char *const extensions[3][3] = {
        {".LPH", ".LSH", ".LHS"}, {".OPH", ".OSH", ".OHS"}, {".KPH", ".KSH", ".KHS"}};
    // A kind above 2 takes the first row, so the lookup does not run past the end of the table.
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
    // Qt takes an empty path as the current directory, and the callers may delete what is found,
    // so an empty folder gives an empty list.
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
                // The name is returned as the folder spells it, not as it was built. On a file
                // system that tells upper from lower case, only that spelling opens or removes the
                // file.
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
    // Text without a separator, or with nothing after it, counts as one decimal, so the result is
    // at least 1. For 2.75 the text has 4 characters with the separator at index 1, which gives 4
    // - 1 - 1 = 2.
    if (sep < 0 || sep == t.size() - 1)
        return 1;
    return int(t.size() - sep - 1);
}

namespace {
bool measureInUse(int code)
{
    // Measures is used from index 1; code 0 stands for no measure.
    return code >= 1 && code <= MeasureCount;
}
} // namespace

// Re-expresses a coefficient when the measure of the dependent indicator, the determining one, or
// both change. The outcome is in status, while kindsAgree turns false when no conversion is
// possible, and koef then keeps its value.
void ConvertDpndKoef(double &koef, int depFrom, int depTo, int detFrom, int detTo, bool &kindsAgree,
                     quint8 &status)
{
    status = KoefUnchanged;
    kindsAgree = true;
    // A coefficient that is zero at its own number of decimals has nothing to convert. It is
    // reported as unchanged with kinds agreeing, even if the measures would not.
    if (RealEqual(DecimalsOf(koef), koef, 0.0))
        return;
    // The determining side takes part only if both its measures are given and differ. Otherwise
    // its codes are not even checked.
    const bool detGiven = detFrom > 0 && detTo > 0 && detFrom != detTo;
    // This must come before the lookups below, which use the codes as indexes into Measures.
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
    // The dependent side multiplies by new over old. With factors 1 and 1000, a coefficient of 0.5
    // becomes 500.
    if (depFrom != depTo && !RealEqual(3, Measures[depFrom].Factor, Measures[depTo].Factor))
        ratio *= Measures[depTo].Factor / Measures[depFrom].Factor;
    // The determining side works the other way round, old over new. If both sides change from
    // factor 1 to 1000, the two ratios cancel to 1 and the coefficient stays unconverted.
    if (detGiven && !RealEqual(3, Measures[detFrom].Factor, Measures[detTo].Factor))
        ratio *= Measures[detFrom].Factor / Measures[detTo].Factor;
    if (!RealEqual(3, ratio, 1.0)) {
        koef *= ratio;
        status = KoefConverted;
    }
    QString shortText;
    // The rounding is applied to an unconverted coefficient too. An empty text means the value
    // cannot be shown in the short form, and KoefVanished then replaces KoefConverted.
    koef = RoundToShortText(koef, ShortString::Capacity, shortText);
    if (shortText.isEmpty())
        status = KoefVanished;
}

// ---- Prices -----------------------------------------------------------------

QList<int> RepeatedPriceRows(const QList<double> &pricesInDateOrder)
{
    QList<int> rows;
    // Starting from 0 makes leading zero prices count as repeats. The prices 0, 1.20, 1.20, 1.50,
    // 1.20 give rows 0 and 2. The last 1.20 stays because it is compared with 1.50, and a zero
    // after a real price stays for the same reason.
    double kept = 0.0;
    for (int i = 0; i < pricesInDateOrder.size(); ++i) {
        if (RealEqual(2, pricesInDateOrder[i], kept))
            rows << i;
        else
            kept = pricesInDateOrder[i];
    }
    return rows;
}

// ---- The data module's routines ---------------------------------------------

namespace {

bool allDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// A code text of decimal digits that fits an integer field.
bool codeFromText(const QString &text, qint32 &code)
{
    // toInt alone would also take a sign or surrounding blanks, so the digits are checked first. A
    // number such as 2147483648 passes that check but does not fit, and ok reports it.
    if (!allDigits(text))
        return false;
    bool ok = false;
    code = text.toInt(&ok);
    return ok;
}

QString upper(const QString &s)
{
    return s.toUpper();
}

} // namespace

void TDM::DataModuleCreate()
{
    // Zero means not identified yet. WlagaAndSuho searches only for codes that are not positive,
    // so these must be set before it runs.
    WlagaCode = 0;
    SuhoCode = 0;
    MassCode = 0;
}

// ---- Prices -------------------------------------------------------------------

void TDM::SelectPrices(const QString &code)
{
    // The table is closed first, so that it opens anew in date order whatever state it was in.
    // With that order the last row is the newest price, which GetLastPrice relies on. Each call
    // needs a matching UnselectPrices.
    db::Table &t = CeniTable;
    if (t.active())
        t.close();
    t.setFiltered(true);
    t.setIndexFieldNames(QStringLiteral("CENI_DATE"));
    t.open();
    t.setFilter(QStringLiteral("CENI_SCODE='%1'").arg(code));
    t.refresh();
}

void TDM::UnselectPrices()
{
    db::Table &t = CeniTable;
    t.close();
    t.setFiltered(false);
    t.setFilter(QString());
}

// Walks back from the newest row to the first price that is not zero at 2 decimals. With 1.20 on 1
// March and 0 on 5 March it returns 1.20 and 1 March. A code that is no number, or one without a
// usable price, gives 0 and an invalid date.
void TDM::GetLastPrice(const QString &code, double &price, QDate &date)
{
    price = 0.0;
    date = QDate();
    qint32 c = 0;
    if (!codeFromText(code, c))
        return;
    SelectPrices(code);
    // The guard releases the table on every way out, including the return inside the loop and an
    // exception.
    const auto unselect = qScopeGuard([this] { UnselectPrices(); });
    db::Table &t = CeniTable;
    const db::Field &cena = t.field(QStringLiteral("CENI_CENA"));
    for (t.last(); !t.bof(); t.prior()) {
        if (!RealEqual(2, cena.asFloat(), 0.0)) {
            price = cena.asFloat();
            date = t.field(QStringLiteral("CENI_DATE")).asDate();
            return;
        }
    }
}

void TDM::SavePriceForDate(const QString &code, bool ask, const QDate &date, double price,
                           bool &stored)
{
    // Only a price that was written counts as stored: an empty code, a zero
    // price, a code that is no number and an unchanged price all report false.
    stored = false;
    qint32 c = 0;
    if (code.isEmpty() || RealEqual(2, price, 0.0) || !codeFromText(code, c) || !date.isValid())
        return;
    SelectPrices(code);
    const auto unselect = qScopeGuard([this] { UnselectPrices(); });
    db::Table &t = CeniTable;
    const db::Field &cena = t.field(QStringLiteral("CENI_CENA"));
    const db::Field &day = t.field(QStringLiteral("CENI_DATE"));
    // Declared after the guard, so it is destroyed first: a transaction left without a commit is
    // over before the table is closed.
    db::Transaction transaction(t.session());
    // The day's rows; should there be several, the last is the one readers
    // take, and the others go so that the day keeps one price.
    QList<QVariant> dayKeys;
    for (t.first(); !t.eof(); t.next())
        if (day.asDate() == date)
            dayKeys << t.field(QStringLiteral("CENI_KEY")).value();
    if (!dayKeys.isEmpty()) {
        t.locate(QStringLiteral("CENI_KEY"), dayKeys.last());
        const bool same = RealEqual(2, cena.asFloat(), price);
        // One row with the same price leaves nothing to do, neither a question nor a write.
        if (same && dayKeys.size() == 1)
            return;
        // The question concerns only a real change of price. Dropping surplus rows of the day
        // while the price stays the same needs no consent, but a No also leaves those rows in
        // place.
        if (!same && ask &&
            !Dialogs::confirm(QStringLiteral("За тази дата има цена. Ще коригирате ли?")))
            return;
        if (!same) {
            t.edit();
            t.field(QStringLiteral("CENI_CENA")).setAsFloat(price);
            t.post();
        }
        // The condition i + 1 < size spares the last key, the row that now holds the day's price.
        for (qsizetype i = 0; i + 1 < dayKeys.size(); ++i)
            if (t.locate(QStringLiteral("CENI_KEY"), dayKeys[i]))
                t.deleteRecord();
        stored = !same;
    } else {
        t.append();
        t.field(QStringLiteral("CENI_SCODE")).setAsInteger(c);
        t.field(QStringLiteral("CENI_DATE")).setAsDate(date);
        t.field(QStringLiteral("CENI_CENA")).setAsFloat(price);
        t.post();
        stored = true;
    }

    // Leading zero prices and every price that repeats the one before it go.
    t.refresh();
    // Prices and keys are gathered side by side before anything is deleted, so that an index into
    // one is valid for the other. Deleting during the walk would shift the rows.
    QList<double> prices;
    QList<QVariant> keys;
    for (t.first(); !t.eof(); t.next()) {
        prices << cena.asFloat();
        keys << t.field(QStringLiteral("CENI_KEY")).value();
    }
    // A new price can also make a later one superfluous. With 1.20 on 1 March and 1.50 on 10
    // March, storing 1.50 for 5 March removes the row of 10 March.
    for (const int row : RepeatedPriceRows(prices))
        if (t.locate(QStringLiteral("CENI_KEY"), keys[row]))
            t.deleteRecord();
    transaction.commit();
}

// Brings SRVN_CENA of the ingredients in line with the price history. Differences are worked out
// with two plain queries, and the ingredient table is walked only if there are any. An error is
// reported in a dialog and goes no further.
void TDM::LoadLastPrice()
{
    db::Table &srvn = SrvnTable;
    const bool wasOpen = srvn.active();
    try {
        // Every ingredient's latest price that is not 0 at 2 decimals, and the
        // ingredients whose stored price differs from it, read in one pass
        // over each table: start-up stays quick with thousands of them.
        db::Session *session = srvn.session().get();
        QHash<qint32, double> latest;
        {
            // Rows come oldest first, so each insert replaces the previous price of the ingredient
            // and the last one that is not zero remains. The key decides between two rows of one
            // day.
            db::Statement st(session, QStringLiteral("SELECT CENI_SCODE, CENI_CENA FROM DCENI "
                                                     "ORDER BY CENI_DATE, CENI_KEY"));
            while (st.step())
                if (!st.isNull(0) && !st.isNull(1) && !RealEqual(2, st.value(1).toDouble(), 0.0))
                    latest.insert(qint32(st.int64(0)), st.value(1).toDouble());
        }
        QHash<qint32, QVariant> changes;
        {
            db::Statement st(session, QStringLiteral("SELECT SRVN_CODE, SRVN_CENA FROM DSrvn"));
            while (st.step()) {
                const qint32 code = qint32(st.int64(0));
                // An ingredient without a usable price gets an empty value, but only if it has a
                // price stored now. The others are compared exactly, not at 2 decimals, so even a
                // tiny difference is written.
                const auto it = latest.constFind(code);
                if (it == latest.constEnd()) {
                    if (!st.isNull(1))
                        changes.insert(code, QVariant());
                } else if (st.isNull(1) || st.value(1).toDouble() != *it) {
                    changes.insert(code, *it);
                }
            }
        }
        if (!changes.isEmpty()) {
            // The changes go through the table object, as every write does.
            TableState keep(srvn, QStringLiteral("SRVN_CODE"));
            keep.holdControls();
            keep.openAllRows();
            db::Transaction transaction(srvn.session());
            const db::Field &code = srvn.field(QStringLiteral("SRVN_CODE"));
            db::Field &cena = srvn.field(QStringLiteral("SRVN_CENA"));
            // The walk ends as soon as every change has been applied, because each entry is erased
            // once it is posted.
            for (srvn.first(); !srvn.eof() && !changes.isEmpty(); srvn.next()) {
                const auto it = changes.constFind(code.asInteger());
                if (it == changes.constEnd())
                    continue;
                srvn.edit();
                cena.setValue(*it);
                srvn.post();
                changes.erase(it);
            }
            transaction.commit();
        }
    } catch (...) {
        // The table is closed only if it was closed when this method began. One that others
        // already had open stays open.
        if (!wasOpen && srvn.active())
            srvn.close();
        CeniTable.close();
        Dialogs::error(QStringLiteral("Error in LoadLastPrice"));
        return;
    }
    CeniTable.close();
}

// ---- Key indicators ------------------------------------------------------------

void TDM::WlagaAndSuho()
{
    try {
        db::Table &t = PokazTable;
        TableState keep(t, QStringLiteral("PKZT_CODE ID"));
        keep.openAllRows();
        const QString wlaga = upper(WlagaName);
        const QString suho = upper(SuhoName);
        const db::Field &name = t.field(QStringLiteral("PKZT_NAME"));
        const db::Field &code = t.field(QStringLiteral("PKZT_CODE ID"));
        // A code found earlier is kept, so a repeated call searches only for what is missing and
        // does not walk the table when both are known. The first row with a matching name wins,
        // whatever its case.
        for (t.first(); !t.eof() && (WlagaCode <= 0 || SuhoCode <= 0); t.next()) {
            const QString n = upper(name.asString());
            if (WlagaCode <= 0 && n == wlaga) {
                WlagaCode = code.asInteger();
            } else if (SuhoCode <= 0 && n == suho) {
                SuhoCode = code.asInteger();
                SuhoOzn = t.field(QStringLiteral("PKZT_OZN")).asString();
            }
        }
    } catch (...) {
        Dialogs::error(QStringLiteral("Error in WlagaAndSuho"));
    }
}

void TDM::MassIdentific()
{
    // Unlike the moisture and dry matter codes, this one is looked up afresh on each call. It
    // stays 0 if no parameter carries the name or the search fails.
    MassCode = 0;
    try {
        db::Table &t = ParamTable;
        TableState keep(t, QStringLiteral("PARAM_CODE"));
        keep.openAllRows();
        const QString mass = upper(MassName);
        const db::Field &name = t.field(QStringLiteral("PARAM_NAME"));
        for (t.first(); !t.eof(); t.next())
            if (upper(name.asString()) == mass) {
                MassCode = t.field(QStringLiteral("PARAM_CODE")).asInteger();
                break;
            }
    } catch (...) {
        Dialogs::error(QStringLiteral("Error in MassIdentific"));
    }
}

// ---- Completion of an interrupted unit change ------------------------------------

namespace {

// Re-expresses the rows of the view whose measure field still differs from
// the new measure. Rows already converted carry the new measure and are passed
// over, so the completion may run on a partly applied change, and twice.
void convertDependencyRows(db::Table &t, const QString &measureField, int newMeasure,
                           bool kindChanged, bool dependent)
{
    db::Field &dim = t.field(measureField);
    db::Field &koef = t.field(QStringLiteral("PDPND_KOEF"));
    for (t.first(); !t.eof(); t.next()) {
        // A null measure becomes 0 and is passed over like other codes outside Measures, since no
        // ratio could be worked out from it.
        const int old = dim.isNull() ? 0 : dim.asInteger();
        if (old == newMeasure || old < 1 || old > MeasureCount)
            continue;
        // The two sides move in opposite directions. Going from factor 1 to 1000, a coefficient of
        // 0.5 becomes 500 on the dependent side and 0.0005 on the determining side.
        const double ratio = dependent ? Measures[newMeasure].Factor / Measures[old].Factor
                                       : Measures[old].Factor / Measures[newMeasure].Factor;
        // Measure and coefficient are posted together, because the new measure is what marks a row
        // as converted. Written apart, a break between them could lead to a skipped or a double
        // conversion.
        t.edit();
        dim.setAsInteger(newMeasure);
        // Between measures of different kinds there is no meaningful ratio, so only the measure is
        // replaced and the coefficient keeps its number.
        if (!kindChanged && !RealEqual(6, ratio, 1.0) && !koef.isNull()) {
            const double value = koef.asFloat() * ratio;
            // A value that has no short text is stored as null.
            if (RealToShortText(value).isEmpty())
                koef.clear();
            else
                koef.setAsFloat(RoundSignificant(value));
        }
        t.post();
    }
}

} // namespace

void TDM::CompletePkztReDim()
{
    const QString path = UnitChangeFilePath();
    // The file exists only if a unit change was begun and not finished, so its absence is the
    // normal case.
    if (!QFile::exists(path))
        return;
    TUnitChangeRec rec;
    if (!ReadUnitChangeFile(path, rec))
        return;
    Hourglass hourglass;
    // The measure is used as an index into Measures further on. A journal with a value outside
    // that range can never be carried out, so it is deleted rather than tried again.
    if (rec.NewMeasure < 1 || rec.NewMeasure > MeasureCount) {
        QFile::remove(path);
        return;
    }
    try {
        // A journal of an indicator the catalogue no longer has describes no
        // change that could be completed.
        bool indicatorExists = false;
        {
            db::Table &p = PokazTable;
            TableState keep(p, QStringLiteral("PKZT_CODE ID"));
            keep.openAllRows();
            indicatorExists = p.locate(QStringLiteral("PKZT_CODE ID"), rec.Code);
        }
        if (indicatorExists) {
            db::Table &t = PDpndTable;
            TableState keep(t, QStringLiteral("PDPND_KEY"));
            // Being declared after keep, it ends before keep does, so the rows are settled when
            // the table's earlier state comes back.
            db::Transaction transaction(t.session());
            keep.openWhenClosed();
            const QString code = QString::number(rec.Code);
            // The indicator is first taken as the dependent side of the stored dependencies, then
            // through PDPND_OCODE as the determining one. The two need opposite ratios, hence two
            // passes with different filters.
            t.setFilter(QStringLiteral("PDPND_DCODE='%1'").arg(code));
            t.setFiltered(true);
            t.refresh();
            convertDependencyRows(t, QStringLiteral("PDPND_DDIM"), rec.NewMeasure,
                                  rec.KindChanged != 0, true);
            t.setFilter(QStringLiteral("PDPND_OCODE='%1'").arg(code));
            t.refresh();
            convertDependencyRows(t, QStringLiteral("PDPND_ODIM"), rec.NewMeasure,
                                  rec.KindChanged != 0, false);
            // A change of the indicator's type also gives its stored rows a
            // measure of the new kind, as the interrupted change would have.
            if (rec.KindChanged != 0)
                SyncPkztDimAll(rec.Code, rec.NewMeasure);
            transaction.commit();
        }
    } catch (...) {
        // Nothing of the completion stays; the journal stays for the next try.
        Hourglass::suspend();
        Dialogs::error(QStringLiteral("Error in CompletePkztReDim"));
        return;
    }
    // Reached after the commit, or when the indicator no longer exists. If the program stops just
    // before this line, the next run repeats the completion and finds nothing left to convert.
    QFile::remove(path);
}

// ---- Moisture and dry matter of an ingredient ------------------------------------

namespace {

// The column of an indicator in the column list, or null.
const TNaDiPrec *columnOf(const TStringList &columns, qint32 code)
{
    // Columns are found by the text of their indicator code. An attached object of another type
    // gives null as well, and writeHrStRow then writes nothing.
    const int i = columns.indexOf(QString::number(code));
    return i < 0 ? nullptr : dynamic_cast<const TNaDiPrec *>(columns.object(i));
}

// Appends (add) or rewrites the ingredient's row of an indicator with the
// column's measure and precision; an indicator without a column is not
// written.
void writeHrStRow(db::Table &t, const TStringList &columns, qint32 srvnCode, qint32 pkztCode,
                  bool add, double value)
{
    const TNaDiPrec *col = columnOf(columns, pkztCode);
    if (!col || pkztCode <= 0)
        return;
    if (add) {
        t.last();
        // The new row is numbered one above the last row of the view, or 1 if the view is empty.
        // This supposes that the view is sorted by HRST_ORDER.
        const int order = t.isEmpty() ? 1 : t.field(QStringLiteral("HRST_ORDER")).asInteger() + 1;
        t.append();
        t.field(QStringLiteral("HRST_ORDER")).setAsInteger(order);
        t.field(QStringLiteral("HRST_SRVN")).setAsInteger(srvnCode);
        t.field(QStringLiteral("HRST_PKZT")).setAsInteger(pkztCode);
    } else {
        // The edit hits the row under the cursor, so the caller must have located the indicator's
        // row just before.
        t.edit();
    }
    t.field(QStringLiteral("HRST_DIM")).setAsInteger(col->Dim);
    t.field(QStringLiteral("HRST_PREC")).setAsInteger(col->Prec);
    t.field(QStringLiteral("HRST_STOIN")).setAsFloat(value);
    t.post();
}

bool outsidePercent(double v)
{
    // RealCompare answers 1 for greater and 255 for less. Both limits are compared at one decimal
    // and belong to the valid range.
    return RealCompare(1, v, 100.0) == 1 || RealCompare(1, v, 0.0) == 255;
}

} // namespace

// Makes the ingredient's moisture and dry matter rows exist and fit together, then returns both
// values. HrStTable must already show only the rows of srvnCode, because the searches here go by
// indicator alone.
void TDM::EnsureMoistureAndDm(const TStringList &columns, qint32 srvnCode, double &dm,
                              double &moisture, bool &perDm)
{
    db::Table &t = HrStTable;
    const db::Field &value = t.field(QStringLiteral("HRST_STOIN"));
    const QString pkzt = QStringLiteral("HRST_PKZT");
    double m = 0.0;
    double d = 0.0;
    perDm = false;

    bool add = false;
    bool rewrite = false;
    // An unknown moisture code leads to add as well, but writeHrStRow refuses codes that are not
    // positive, so nothing is stored and moisture counts as 0.
    if (WlagaCode > 0 && t.locate(pkzt, WlagaCode)) {
        m = value.isNull() ? 0.0 : value.asFloat();
        if (outsidePercent(m)) {
            m = 0.0;
            rewrite = true;
        }
    } else {
        add = true;
    }
    if (add || rewrite)
        writeHrStRow(t, columns, srvnCode, WlagaCode, add, m);

    add = false;
    rewrite = false;
    if (SuhoCode > 0 && t.locate(pkzt, SuhoCode))
        d = value.isNull() ? 0.0 : value.asFloat();
    else
        add = true;
    // An impossible dry matter becomes 100, whereas an impossible moisture became 0 above. A
    // missing row leaves d at 0 and is filled in by the next step.
    if (outsidePercent(d)) {
        d = 100.0;
        rewrite = true;
    }
    // A sum below 100 is made up on the dry matter side, as moisture is the value taken as given.
    // Moisture 12 with dry matter 80 gives 88, and a missing dry matter row also becomes 88.
    if (RealCompare(1, d + m, 100.0) == 255) {
        d = 100.0 - m;
        rewrite = true;
    }
    // A sum above 100 is corrected the same way, so 12 and 95 also give 88. Dry matter of exactly
    // 100 is let through, because together with moisture it has a meaning of its own, settled
    // below.
    if (RealCompare(1, d, 100.0) == 255 && !RealEqual(1, d + m, 100.0)) {
        d = 100.0 - m;
        rewrite = true;
    }
    if (add || rewrite)
        writeHrStRow(t, columns, srvnCode, SuhoCode, add, d);

    // Dry matter 100 beside moisture 12 says that the ingredient's values refer to dry matter. The
    // stored row keeps 100, while dm returns the real share of 88.
    perDm = RealEqual(1, d, 100.0) && !RealEqual(1, m, 0.0);
    dm = perDm ? 100.0 - m : d;
    moisture = m;
}

// ---- Compositions of stored base rations and concentrates -------------------------

QList<QPair<QString, QString>> TDM::CompositionRows(int kind, qint32 headerCode)
{
    QList<QPair<QString, QString>> rows;
    if (kind != 1 && kind != 2)
        return rows;
    db::Table &t = kind == 1 ? OSAllTable : KSAllTable;
    const QString prefix = kind == 1 ? QStringLiteral("OSALL") : QStringLiteral("KSALL");
    // Only the filter text is set here. The method neither opens the table nor switches filtering
    // on, so both must be in effect already, and the filter stays in place afterwards.
    t.setFilter(QStringLiteral("%1_RCODE='%2'").arg(prefix).arg(headerCode));
    t.refresh();
    const db::Field &scode = t.field(prefix + QStringLiteral("_SCODE"));
    const db::Field &kolich = t.field(prefix + QStringLiteral("_KOLICH"));
    db::Table &srvn = SrvnTable;
    TableState keep(srvn, QStringLiteral("SRVN_CODE"));
    keep.holdControls();
    keep.openAllRows();
    // An ingredient has one precision for base rations and another for concentrates. The same
    // amount may therefore be shown with different decimals in each.
    const QString precField =
        kind == 1 ? QStringLiteral("SRVN_PREC") : QStringLiteral("SRVN_KPREC");
    for (t.first(); !t.eof(); t.next()) {
        // A row whose ingredient no longer exists has no name or precision to show and is left
        // out.
        if (!srvn.locate(QStringLiteral("SRVN_CODE"), scode.asInteger()))
            continue;
        const int prec = srvn.field(precField).asInteger();
        // The amount has to be above zero at the ingredient's own precision; an amount that would
        // show as zero is not listed.
        if (RealCompare(prec, kolich.asFloat(), 0.0) != 1)
            continue;
        rows.append({srvn.field(QStringLiteral("SRVN_NAME")).asString(),
                     kolich.isNull() ? QString() : ComponentAmountText(prec, kolich.asFloat())});
    }
    return rows;
}

void TDM::CompositionToGrid(int kind, qint32 headerCode, StringGrid &grid)
{
    // Rows are added below what the grid already holds, while the numbering in the first column
    // starts again at 1. An empty composition leaves the grid untouched, including its column
    // count.
    const auto rows = CompositionRows(kind, headerCode);
    if (rows.isEmpty())
        return;
    if (grid.colCount() < 3)
        grid.setColCount(3);
    int number = 0;
    for (const auto &row : rows) {
        const int r = grid.rowCount();
        grid.setRowCount(r + 1);
        grid.setCell(0, r, QString::number(++number));
        grid.setCell(1, r, row.first);
        grid.setCell(2, r, row.second);
    }
}

void TDM::CompositionToList(int kind, qint32 headerCode, QStringList &list)
{
    // Lines are added to the end of the list. A component named Maize with the amount text 2.5
    // gives "Maize - 2.5 kg".
    for (const auto &row : CompositionRows(kind, headerCode))
        list << row.first + QStringLiteral(" - ") + row.second + QStringLiteral(" kg");
}

// ---- Measures of an indicator's stored rows ------------------------------------------

void TDM::SyncPkztDim(qint32 code, int measure, db::Table &table, const QString &keyField,
                      const QString &codeField, const QString &measureField)
{
    // The measure is used as an index into Measures below, so codes outside the table end the call
    // with no row changed.
    if (measure < 1 || measure > MeasureCount)
        return;
    Hourglass hourglass;
    TableState keep(table, keyField);
    table.setFilter(QStringLiteral("%1='%2'").arg(codeField).arg(code));
    table.setFiltered(true);
    keep.openWhenClosed();
    table.refresh();
    // Only the kind decides. A row in another measure of the same kind keeps it, and no stored
    // amount or coefficient is converted here.
    const int kind = Measures[measure].Kind;
    db::Field &dim = table.field(measureField);
    db::Transaction transaction(table.session());
    for (table.first(); !table.eof(); table.next()) {
        const int m = dim.isNull() ? 0 : dim.asInteger();
        // A measure outside the table counts as one of another kind.
        if (m >= 1 && m <= MeasureCount && Measures[m].Kind == kind)
            continue;
        table.edit();
        dim.setAsInteger(measure);
        table.post();
    }
    transaction.commit();
}

// Runs SyncPkztDim over the tables that hold a measure for the indicator. PDpndTable is not among
// them, since CompletePkztReDim converts its rows itself.
void TDM::SyncPkztDimAll(qint32 code, int measure)
{
    if (measure < 1 || measure > MeasureCount)
        return;
    struct Target {
        db::Table *table;
        const char *key;
        const char *codeField;
        const char *measureField;
    };
    // The dependency tables appear twice because an indicator can stand on either side of a
    // dependency, each with its own code and measure field.
    const Target targets[] = {
        {&HrStTable, "HRST_KEY", "HRST_PKZT", "HRST_DIM"},
        {&SDpndTable, "SDPND_KEY", "SDPND_OCODE", "SDPND_ODIM"},
        {&SDpndTable, "SDPND_KEY", "SDPND_DCODE", "SDPND_DDIM"},
        {&NPkAllTable, "NPKALL_KEY", "NPKALL_PCODE", "NPKALL_DIM"},
        {&NDpndTable, "NDPND_KEY", "NDPND_OCODE", "NDPND_ODIM"},
        {&NDpndTable, "NDPND_KEY", "NDPND_DCODE", "NDPND_DDIM"},
        {&RPAllTable, "RPALL_KEY", "RPALL_PCODE", "RPALL_DIM"},
        {&RDpndTable, "RDPND_KEY", "RDPND_OCODE", "RDPND_ODIM"},
        {&RDpndTable, "RDPND_KEY", "RDPND_DCODE", "RDPND_DDIM"},
        {&OPallTable, "OPALL_KEY", "OPALL_PCODE", "OPALL_DIM"},
        {&ODpndTable, "ODPND_KEY", "ODPND_OCODE", "ODPND_ODIM"},
        {&ODpndTable, "ODPND_KEY", "ODPND_DCODE", "ODPND_DDIM"},
        {&KPAllTable, "KPALL_KEY", "KPALL_PCODE", "KPALL_DIM"},
    };
    Hourglass hourglass;
    // Encloses the transactions that SyncPkztDim opens table by table, so that the whole series
    // belongs to one change.
    db::Transaction transaction(m_session);
    for (const Target &t : targets)
        SyncPkztDim(code, measure, *t.table, QString::fromLatin1(t.key),
                    QString::fromLatin1(t.codeField), QString::fromLatin1(t.measureField));
    transaction.commit();
}

// ---- The two tables that stay open ---------------------------------------------------

void TDM::ReopenSrvnAndAnimalTables()
{
    for (const auto &[table, keyField] :
         {std::pair<db::Table *, QString>{&SrvnTable, QStringLiteral("SRVN_CODE")},
          std::pair<db::Table *, QString>{&AnimalTable, QStringLiteral("ANIMAL_CODE")}}) {
        // A table that is closed stays closed; only open ones are read again.
        if (!table->active())
            continue;
        // A pending edit is posted, not lost, by the reopening.
        table->checkBrowseMode();
        // The key is noted before closing, as the cursor position does not survive it. An empty
        // table gives an invalid value, and no search is made after the reopening.
        const QVariant key = table->isEmpty() ? QVariant() : table->field(keyField).value();
        table->close();
        table->open();
        if (key.isValid())
            table->locate(keyField, key);
    }
}
