// The split of a full ration into a base ration and a concentrate.

#include "ration/RationSplit.h"

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/IZP.h"
#include "core/Measure.h"
#include "core/RealUtil.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"

#include <optional>
#include "platform/ui/Dialogs.h"
#include "ration/LocalHrSt.h"

#include <QHash>

#include <algorithm>

using db::Table;

namespace {

// Positive as RealCompare judges it at the given precision; a quantity that fails this is treated
// like a missing one throughout the split.
bool above(int prec, double x)
{
    return RealCompare(prec, x, 0.0) == 1;
}

// An unset part counts as zero in sums.
double val(const std::optional<double> &v)
{
    return v ? *v : 0.0;
}

// Every row of a table (optionally filtered) as maps of its fields.
std::vector<QHash<QString, QVariant>> readAll(Table &t)
{
    std::vector<QHash<QString, QVariant>> out;
    // The open state and the filter switch are remembered so that the table is handed back as it
    // was found, even when a grid is showing it.
    const bool wasOpen = t.active();
    if (!wasOpen)
        t.open();
    const bool filtered = t.filtered();
    // The limit terms are normally filtered to the current indicator, but copying needs the terms
    // of all indicators. Other tables keep their filter, because callers such as nameFree rely on
    // it to narrow the rows.
    if (t.tableName() == QLatin1String("TDRADPND"))
        t.setFiltered(false);
    for (int i = 0, n = t.recordCount(); i < n; ++i) {
        const QVector<QVariant> r = t.rowAt(i);
        QHash<QString, QVariant> m;
        // rowAt gives its values in field order, so r[f] belongs to field f.
        for (int f = 0; f < t.fieldCount(); ++f)
            m.insert(t.field(f).fieldName(), r[f]);
        out.push_back(std::move(m));
    }
    t.setFiltered(filtered);
    if (!wasOpen)
        t.close();
    return out;
}

// Gives the formula in its stored form, or null when the text is empty or SaveConvert fails or
// yields nothing. With blankIsEmpty, text made of blanks alone is null without being converted.
QVariant formula(const QVariant &text, bool blankIsEmpty)
{
    const QString t = text.toString();
    if (t.isEmpty() || (blankIsEmpty && t.trimmed().isEmpty()))
        return QVariant();
    QString out;
    if (!SaveConvert(t, FormulaParams, out) || out.isEmpty())
        return QVariant();
    return out;
}

// The keys must be field names of t. Fields missing from the map are left as append set them.
void appendRow(Table &t, const QHash<QString, QVariant> &values)
{
    t.append();
    for (auto it = values.begin(); it != values.end(); ++it)
        t.field(it.key()).setValue(it.value());
    t.post();
}

} // namespace

double RationSplit::Row::rest(int kolPrec) const
{
    // What is still unassigned: with 10 in full, 4 in the base ration and no concentrate part, 6
    // remains.
    return RoundReal(kolPrec, fullKol - val(oKol) - val(kKol));
}

RationSplit::RationSplit(RationSession &session, qint32 animalCode)
    : s(session), m_animal(animalCode)
{
}

int RationSplit::rowPrec(int kprec) const
{
    // A catalogue precision of 0 stands for the split's own. The result is never finer than
    // KolPrec nor below -1: with KolPrec 3, the values 0, 5, 2 and -4 give 3, 3, 2 and -1.
    int p = kprec == 0 ? KolPrec : kprec;
    return std::max(-1, std::min(p, KolPrec));
}

bool RationSplit::fill()
{
    m_rows.clear();
    // Lower than any row precision, which lies between -1 and 6, so the first accepted row sets
    // it.
    KolPrec = -10;
    OsnTotal = KncTotal = 0.0;
    NewOsnCode = NewKncCode = 0;
    QHash<qint32, QHash<QString, QVariant>> catalogue;
    {
        // The catalogue is read once into a hash, so the loop below needs no table lookup per
        // ingredient.
        Table c;
        c.setTableName(QStringLiteral("DSrvn"));
        for (auto &r : readAll(c))
            catalogue.insert(r.value(QStringLiteral("SRVN_CODE")).toInt(), r);
    }
    const auto srvn = readAll(s.RcSrvnTable);
    std::vector<int> kprec;
    for (const auto &r : srvn) {
        const qint32 code = r.value(QStringLiteral("RCSRVN_CODE")).toInt();
        // A code missing from the catalogue yields an empty map: kind 0, an empty name and
        // precision 6.
        const auto cat = catalogue.value(code);
        const int vid = cat.value(QStringLiteral("SRVN_VID")).toInt();
        // The ingredient's quantity precision in a full ration.
        const int p = cat.value(QStringLiteral("SRVN_PREC")).toInt();
        // Zero is replaced by 6 before clamping, so 0 and 9 both give 6, and -3 gives -1.
        const int prec = std::clamp(p == 0 ? 6 : p, -1, 6);
        // The quantity is tested at the ingredient's own precision. Ingredients of kinds 1 and 2
        // are not split, nor are rows whose quantity is null or does not count as positive.
        const QVariant q = r.value(QStringLiteral("RCSRVN_KOLICH"));
        if (vid == 1 || vid == 2 || q.isNull() || !above(prec, q.toDouble()))
            continue;
        Row row;
        row.code = code;
        // Numbers the accepted rows without gaps. The stored rations take RCSRVN_ORDER from the
        // ingredient table instead.
        row.order = int(m_rows.size()) + 1;
        row.fullKol = q.toDouble();
        row.name = cat.value(QStringLiteral("SRVN_NAME")).toString();
        row.vid = vid;
        row.me = cat.value(QStringLiteral("SRVN_ME")).toBool();
        const QVariant kp = cat.value(QStringLiteral("SRVN_KPREC"));
        // Kept aside because rowPrec needs the final KolPrec, which is known only after the last
        // row. A null becomes 6, which rowPrec then limits to KolPrec.
        kprec.push_back(kp.isNull() ? 6 : kp.toInt());
        KolPrec = std::max(KolPrec, prec);
        m_rows.push_back(row);
    }
    // With nothing to split, the caller gets false and KolPrec keeps its starting value.
    if (m_rows.empty())
        return false;
    // The split's precision when the dialog is shown.
    if (KolPrec < 0)
        KolPrec = -1;
    else if (KolPrec > 6)
        KolPrec = 6;
    else if (KolPrec == 0)
        KolPrec = 1;
    // kprec and m_rows were filled together, so the same index means the same ingredient.
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i].prec = rowPrec(kprec[i]);
    // A newly filled split counts as unsaved.
    SplitChanged = true;
    return true;
}

QString RationSplit::partsRefusal(int row, std::optional<double> oKol,
                                  std::optional<double> kKol) const
{
    const Row &r = m_rows.at(size_t(row));
    // Only a sum above the full quantity is refused; a smaller one leaves a rest. For a full
    // quantity of 10, the parts 6 and 4 pass and 6 and 5 do not. Comparing at the row's precision
    // keeps tiny floating-point differences from refusing a complete split.
    if (RealCompare(r.prec, val(oKol) + val(kKol), r.fullKol) == 1)
        return QStringLiteral("Общо до ") + RealToDefaultText(r.fullKol) + QStringLiteral(" kg!");
    return QString();
}

bool RationSplit::setParts(int row, std::optional<double> oKol, std::optional<double> kKol)
{
    Row &r = m_rows.at(size_t(row));
    // The check comes before the assignment, so a refused entry leaves the row and the totals
    // unchanged.
    if (const QString refusal = partsRefusal(row, oKol, kKol); !refusal.isEmpty()) {
        Dialogs::error(refusal);
        return false;
    }
    r.oKol = oKol;
    r.kKol = kKol;
    SplitChanged = true;
    // Both parts may have changed, and the share of each row depends on the concentrate's total,
    // so everything is recomputed.
    RecalcSplitTotals(3);
    return true;
}

// Needs no check against the full quantity, because one part takes all of it and the other is
// unset.
void RationSplit::wholeToBase(int row)
{
    Row &r = m_rows.at(size_t(row));
    r.oKol = r.fullKol;
    r.kKol.reset();
    SplitChanged = true;
    RecalcSplitTotals(3);
}

void RationSplit::wholeToConcentrate(int row)
{
    Row &r = m_rows.at(size_t(row));
    r.oKol.reset();
    r.kKol = r.fullKol;
    SplitChanged = true;
    RecalcSplitTotals(3);
}

// The base part is replaced by what the concentrate leaves, whatever it was before: 10 in full
// with 4 in the concentrate gives 6. When nothing is left, the part becomes unset.
void RationSplit::restToBase(int row)
{
    Row &r = m_rows.at(size_t(row));
    const double v = r.fullKol - val(r.kKol);
    r.oKol = above(KolPrec, v) ? std::optional<double>(v) : std::nullopt;
    SplitChanged = true;
    // The concentrate has not changed, so its total and the shares remain valid.
    RecalcSplitTotals(1);
}

void RationSplit::restToConcentrate(int row)
{
    Row &r = m_rows.at(size_t(row));
    const double v = r.fullKol - val(r.oKol);
    r.kKol = above(KolPrec, v) ? std::optional<double>(v) : std::nullopt;
    SplitChanged = true;
    // Recomputes the concentrate's total together with the shares of all rows.
    RecalcSplitTotals(2);
}

// Kind 3 goes wholly to the base ration, kind 5 is halved and the other kinds go wholly to the
// concentrate. The part that gets nothing is set to 0 here, whereas autoSplitAll leaves it unset;
// totals and shares treat both alike.
void RationSplit::autoSplit(int row)
{
    Row &r = m_rows.at(size_t(row));
    if (r.vid == 3) {
        r.oKol = r.fullKol;
        r.kKol = 0.0;
    } else if (r.vid == 5) {
        // Only the half is rounded on its own; the other part is the remainder of the rounded
        // whole, so the two add up to it. Rounded to one decimal, 5.5 gives 2.8 and 2.7, where
        // rounding both halves would give 5.6.
        r.oKol = RoundReal(KolPrec, r.fullKol / 2.0);
        r.kKol = RoundReal(KolPrec, r.fullKol) - *r.oKol;
    } else {
        r.oKol = 0.0;
        r.kKol = r.fullKol;
    }
    SplitChanged = true;
    RecalcSplitTotals(3);
}

// Applies the rules of autoSplit to each row and recomputes the totals once, after the last row.
void RationSplit::autoSplitAll()
{
    for (Row &r : m_rows) {
        double o = 0.0, k = 0.0;
        if (r.vid == 3) {
            o = r.fullKol;
        } else if (r.vid == 5) {
            o = RoundReal(KolPrec, r.fullKol / 2.0);
            k = RoundReal(KolPrec, r.fullKol) - o;
        } else {
            k = r.fullKol;
        }
        // Parts that do not count as positive are left unset.
        r.oKol = above(KolPrec, o) ? std::optional<double>(o) : std::nullopt;
        r.kKol = above(KolPrec, k) ? std::optional<double>(k) : std::nullopt;
    }
    SplitChanged = true;
    RecalcSplitTotals(3);
}

// The shares depend on the concentrate alone, so they need no update here.
void RationSplit::noBase()
{
    for (Row &r : m_rows)
        r.oKol.reset();
    OsnTotal = 0.0;
    SplitChanged = true;
}

void RationSplit::noConcentrate()
{
    for (Row &r : m_rows) {
        r.kKol.reset();
        // Cleared by hand, since no recalculation follows that would do it.
        r.kg.reset();
    }
    KncTotal = 0.0;
    SplitChanged = true;
}

// which selects the totals to store: 1 the base ration, 2 the concentrate with its shares, 3 both.
// Sums are built anew from the rows, so repeated edits do not accumulate rounding errors.
void RationSplit::RecalcSplitTotals(int which)
{
    double o = 0.0, k = 0.0;
    for (const Row &r : m_rows) {
        o += val(r.oKol);
        k += val(r.kKol);
    }
    if (which == 1 || which == 3)
        OsnTotal = o;
    if (which == 2 || which == 3) {
        KncTotal = k;
        // A second pass is needed because a share can be computed only from the complete total.
        for (Row &r : m_rows) {
            // The test of the total also prevents a division by zero. Parts of 3 and 1 give a
            // total of 4 and the shares 0.75 and 0.25, each rounded to KolPrec.
            if (!above(KolPrec, KncTotal) || !r.kKol || !above(r.prec, *r.kKol))
                r.kg.reset();
            else
                r.kg = RoundReal(KolPrec, *r.kKol / KncTotal);
        }
    }
}

QString RationSplit::totalText(double total) const
{
    return RealToText(0, KolPrec, false, total);
}

QString RationSplit::saveForText() const
{
    // Shows the sum of the shares as exactly 1, or 0 without a concentrate. Adding the rounded
    // shares could differ: three equal parts rounded to two decimals make 0.99.
    return RealToText(0, KolPrec, false, above(KolPrec, KncTotal) ? 1.0 : 0.0);
}

bool RationSplit::nameFree(quint8 kind, const QString &name) const
{
    Table t;
    t.setTableName(RationSession::headerTableName(kind));
    const QString p = RationSession::headerPrefix(kind);
    // Names are compared within this category and kind only.
    t.setFilter(p + QStringLiteral("ANMCODE='") + QString::number(m_animal) + QStringLiteral("'"));
    t.setFiltered(true);
    // Surrounding blanks and letter case are ignored, and a header clashes only if it also has the
    // same date. The same name on another day is free.
    const QString key = name.trimmed().toUpper();
    // WriteBaseRation and WriteConcentrate pick the date by the same rule; a change in one place
    // would make this check look at a different day from the one stored.
    const QDate day = TodayDate.isValid() ? TodayDate : QDate::currentDate();
    for (const auto &r : readAll(t))
        if (r.value(p + QStringLiteral("NAME")).toString().trimmed().toUpper() == key &&
            r.value(p + QStringLiteral("DATE")).toDate() == day)
            return false;
    return true;
}

bool RationSplit::OsnNameFree(const QString &name) const
{
    return nameFree(RationSession::BaseRation, name);
}

bool RationSplit::KncNameFree(const QString &name) const
{
    return nameFree(RationSession::Concentrate, name);
}

// Tries the name itself, then the endings -1, -2 and so on, shortening the name so that the ending
// fits. With maxLength 5, a taken ABCDE becomes ABC-1, and the tenth try is AB-10.
QString RationSplit::proposeName(quint8 kind, const QString &djbName, int maxLength) const
{
    QString name = djbName.left(maxLength);
    QString suffix;
    int n = 0;
    // Ends at a free name, or when the ending has used up all the room and no letter of the name
    // is left.
    while (!nameFree(kind, name + suffix) && !name.isEmpty()) {
        suffix = QStringLiteral("-") + QString::number(++n);
        while (!name.isEmpty() && name.size() + suffix.size() > maxLength)
            name.chop(1);
    }
    // If no free name was found, the plain name is returned although it is taken; save then
    // refuses it as a repeated name.
    return name.isEmpty() ? djbName.left(maxLength) : name + suffix;
}

// False means that nothing was stored, after a refusal or a declined question. A failure while
// storing is thrown to the caller instead.
bool RationSplit::save(const QString &osnName, const QString &kncName)
{
    enum Status { None, Write, NoName, Taken };
    auto status = [&](double total, const QString &name, quint8 kind) {
        // The quantity is tested first, so a part that will not be stored needs no name.
        if (!above(KolPrec, total))
            return None;
        QString bare = name;
        // A name made only of spaces counts as missing.
        bare.remove(QLatin1Char(' '));
        if (bare.isEmpty())
            return NoName;
        return nameFree(kind, name) ? Write : Taken;
    };
    const Status o = status(OsnTotal, osnName, RationSession::BaseRation);
    const Status k = status(KncTotal, kncName, RationSession::Concentrate);
    if (o == None && k == None) {
        Dialogs::warning(QStringLiteral("Поради липса на компоненти\nне се прави запис на основна "
                                        "дажба\nне се прави запис на концентрат"));
        // With nothing to store in either part, the split no longer counts as unsaved.
        SplitChanged = false;
        return false;
    }
    // At most one of the two questions is asked, because the case with both parts missing has
    // already returned.
    if (k == None &&
        !Dialogs::confirm(QStringLiteral("Без концентрат поради липса на компоненти?")))
        return false;
    if (o == None &&
        !Dialogs::confirm(QStringLiteral("Без основна дажба поради липса на компоненти?")))
        return false;
    // One bad name stops both rations, so the split is not stored by halves. The problems of both
    // names are gathered into one message before a transaction is opened.
    if (o == NoName || o == Taken || k == NoName || k == Taken) {
        QString text;
        if (o == NoName)
            text = QStringLiteral("Липсва име на основна дажба.");
        else if (o == Taken)
            text = QStringLiteral("Повтарящо се име на основна дажба.");
        if (k == NoName || k == Taken) {
            if (!text.isEmpty())
                text += QLatin1Char('\n');
            text += k == NoName ? QStringLiteral("Липсва име на концентрат.")
                                : QStringLiteral("Повтарящо се име на концентрат.");
        }
        Dialogs::error(
            text +
            QStringLiteral("\n\nНе се прави запис нито на основна дажба, нито на концентрат."));
        return false;
    }
    // Both rations in one transaction: either both are stored or neither.
    // Their files are written under temporary names before the commit: a
    // file that cannot be written stores neither.
    db::Transaction transaction;
    // Declared outside the try block because the files are put in place after the commit.
    std::optional<LocalHrStWrite> osnFiles, kncFiles;
    try {
        if (o == Write)
            WriteBaseRation(osnName);
        if (k == Write)
            WriteConcentrate(kncName);
        // The files are written from the ration matrix; without one, only the table rows are
        // stored.
        if (s.matrix()) {
            if (NewOsnCode > 0)
                osnFiles.emplace(*s.matrix(), NewOsnCode, RationSession::BaseRation);
            if (NewKncCode > 0)
                kncFiles.emplace(*s.matrix(), NewKncCode, RationSession::Concentrate);
        }
        // The marks of the puts in place before the commit, so that a crash
        // after it leaves them for the rations' next opening.
        for (auto *files : {&osnFiles, &kncFiles})
            if (*files)
                (*files)->markDue();
        transaction.commit();
    } catch (...) {
        transaction.rollback();
        // The rollback removed the new headers, so their codes must not be used any more.
        NewOsnCode = NewKncCode = 0;
        throw;
    }
    // Both are stored: each ration's files are put in place apart, and those
    // that cannot be now wait under their mark for the ration's next opening.
    SplitChanged = false;
    QStringList left;
    // The rows are already committed, so a failure here is collected as text and not thrown, and
    // trouble with one ration's files does not keep the other's from being placed.
    auto putInPlace = [&left](std::optional<LocalHrStWrite> &files, quint8 kind) {
        if (!files)
            return;
        try {
            files->commit();
        } catch (const std::exception &) {
            left << LocalHrStLeftForOpening(kind);
        }
    };
    putInPlace(osnFiles, RationSession::BaseRation);
    putInPlace(kncFiles, RationSession::Concentrate);
    // The message names all that was stored, then adds the text for the files still waiting. The
    // save still returns true.
    if (!left.isEmpty()) {
        QStringList stored;
        if (NewOsnCode > 0)
            stored << QStringLiteral("основна дажба \"%1\"").arg(osnName);
        if (NewKncCode > 0)
            stored << QStringLiteral("концентрат \"%1\"").arg(kncName);
        Dialogs::warning(QStringLiteral("Записани са ") + stored.join(QStringLiteral(" и ")) +
                         QStringLiteral(".\n") + left.join(QLatin1Char('\n')));
    }
    return true;
}

// Stores the base part as a ration of its own: its header, then ingredients, indicators, limit
// terms, dry-matter limits and parameters copied from the working tables. Runs inside the
// transaction of save, which undoes all of it on an exception.
void RationSplit::WriteBaseRation(const QString &name)
{
    const QDate day = TodayDate.isValid() ? TodayDate : QDate::currentDate();
    Table h;
    h.setTableName(QStringLiteral("DAllOsn"));
    h.open();
    h.append();
    h.field(QStringLiteral("ALLOSN_ANMCODE")).setAsInteger(m_animal);
    h.field(QStringLiteral("ALLOSN_NAME")).setAsString(name);
    h.field(QStringLiteral("ALLOSN_DATE")).setAsDate(day);
    h.post();
    // Read from the posted header, before the other rows are written, because each of them carries
    // this code.
    NewOsnCode = h.field(QStringLiteral("ALLOSN_CODE")).asInteger();
    // Takes the map by value and adds the ration and category codes under the table's prefix, for
    // example OSALL_RCODE and OSALL_ACODE.
    auto withCodes = [&](const QString &p, QHash<QString, QVariant> v) {
        v.insert(p + QStringLiteral("RCODE"), NewOsnCode);
        v.insert(p + QStringLiteral("ACODE"), m_animal);
        return v;
    };
    // The split rows hold only quantities and catalogue data; price, order and limits come from
    // the ingredient table, looked up by code.
    QHash<qint32, QHash<QString, QVariant>> srvn;
    for (auto &r : readAll(s.RcSrvnTable))
        srvn.insert(r.value(QStringLiteral("RCSRVN_CODE")).toInt(), r);
    Table t;
    t.setTableName(QStringLiteral("DOSAll"));
    t.open();
    for (const Row &r : m_rows) {
        // Skips ingredients without a base part and those that are not in the ingredient table.
        if (!r.oKol || !above(r.prec, *r.oKol) || !srvn.contains(r.code))
            continue;
        const auto &w = srvn[r.code];
        // Only KOLICH comes from the split. RCSRVN_ORDER is copied unchanged, so the numbers may
        // have gaps where ingredients went wholly to the concentrate.
        const QString p = QStringLiteral("OSALL_");
        appendRow(t, withCodes(p, {{p + "SCODE", r.code},
                                   {p + "ORDER", w.value("RCSRVN_ORDER")},
                                   {p + "KOLICH", *r.oKol},
                                   {p + "CENA", w.value("RCSRVN_CENA")},
                                   {p + "MIN", w.value("RCSRVN_MIN")},
                                   {p + "MAX", w.value("RCSRVN_MAX")},
                                   {p + "MINSU", w.value("RCSRVN_MINSU")},
                                   {p + "MAXSU", w.value("RCSRVN_MAXSU")},
                                   {p + "FIXED", w.value("RCSRVN_FIXED")},
                                   {p + "BALMIN", w.value("RCSRVN_BALMIN").toBool()},
                                   {p + "BALMAX", w.value("RCSRVN_BALMAX").toBool()},
                                   {p + "FMIN", formula(w.value("RCSRVN_FMIN"), true)},
                                   {p + "FMAX", formula(w.value("RCSRVN_FMAX"), true)}}));
    }
    t.close();
    // The same object serves several tables in turn, so the layout of the previous one is cleared
    // before the next name is set.
    t.setTableDef(db::TableDef{});
    t.setTableName(QStringLiteral("DOPALL"));
    t.open();
    for (const auto &w : readAll(s.RcPkztTable)) {
        QHash<QString, QVariant> v;
        // The field suffixes agree in both tables except one: OPALL_PCODE is taken from
        // RCPKZT_CODE.
        for (const char *f : {"PCODE", "ORDER", "DIM", "PREC", "MINUS", "PLUS", "TOWARD"})
            v.insert(QStringLiteral("OPALL_") + f,
                     w.value(QStringLiteral("RCPKZT_") + (qstrcmp(f, "PCODE") ? f : "CODE")));
        // Converting to bool stores a null flag as false.
        for (const char *f : {"BALMIN", "BALMAX", "YESMINUS", "YESPLUS", "PRINT"})
            v.insert(QStringLiteral("OPALL_") + f, w.value(QStringLiteral("RCPKZT_") + f).toBool());
        appendRow(t, withCodes(QStringLiteral("OPALL_"), v));
    }
    t.close();
    t.setTableDef(db::TableDef{});
    t.setTableName(QStringLiteral("DODpnd"));
    t.open();
    // readAll lifts the filter of this table, so the terms of all indicators are stored and not
    // just those of the current one.
    for (const auto &w : readAll(s.RADpndTable)) {
        QHash<QString, QVariant> v;
        for (const char *f : {"DCODE", "OCODE", "DDIM", "ORDER", "ODIM"})
            v.insert(QStringLiteral("ODPND_") + f, w.value(QStringLiteral("RADPND_") + f));
        v.insert(QStringLiteral("ODPND_MINMAX"), w.value(QStringLiteral("RADPND_MINMAX")).toBool());
        const QVariant st = w.value(QStringLiteral("RADPND_STOIN"));
        // A null value is stored as 0.
        v.insert(QStringLiteral("ODPND_STOIN"), st.isNull() ? QVariant(0.0) : st);
        v.insert(QStringLiteral("ODPND_MKOEF"),
                 formula(w.value(QStringLiteral("RADPND_MKOEF")), false));
        appendRow(t, withCodes(QStringLiteral("ODPND_"), v));
    }
    t.close();
    t.setTableDef(db::TableDef{});
    t.setTableName(QStringLiteral("DOSumAll"));
    t.open();
    for (const auto &w : readAll(s.RestrTable)) {
        const QString p = QStringLiteral("OSUMALL_");
        appendRow(t, withCodes(p, {{p + "VIDCODE", w.value("RESTR_CODE")},
                                   {p + "BMIN", w.value("RESTR_BMIN").toBool()},
                                   {p + "BMAX", w.value("RESTR_BMAX").toBool()},
                                   {p + "FMIN", formula(w.value("RESTR_FMIN"), false)},
                                   {p + "FMAX", formula(w.value("RESTR_FMAX"), false)}}));
    }
    t.close();
    t.setTableDef(db::TableDef{});
    t.setTableName(QStringLiteral("DOPARAM"));
    t.open();
    // Counts only the rows written: the values 5, null and 7 give two rows numbered 1 and 2.
    int order = 0;
    for (const auto &w : readAll(s.DParamTable)) {
        const QVariant v = w.value(QStringLiteral("DPARAM_STOIN"));
        if (v.isNull())
            continue;
        const QString p = QStringLiteral("OPARAM_");
        appendRow(t, withCodes(p, {{p + "PCODE", w.value("DPARAM_PCODE")},
                                   {p + "ORDER", ++order},
                                   {p + "STOIN", v}}));
    }
    t.close();
}

// Stores the concentrate part as a ration of its own. Unlike the base ration, it takes its
// indicators and the limits of its ingredients from the category's norms, not from the full
// ration. It also runs inside the transaction of save.
void RationSplit::WriteConcentrate(const QString &name)
{
    const QDate day = TodayDate.isValid() ? TodayDate : QDate::currentDate();
    Table h;
    h.setTableName(QStringLiteral("DAllKnc"));
    h.open();
    h.append();
    h.field(QStringLiteral("ALLKNC_ANMCODE")).setAsInteger(m_animal);
    h.field(QStringLiteral("ALLKNC_NAME")).setAsString(name);
    h.field(QStringLiteral("ALLKNC_DATE")).setAsDate(day);
    h.post();
    NewKncCode = h.field(QStringLiteral("ALLKNC_CODE")).asInteger();
    auto withCodes = [&](const QString &p, QHash<QString, QVariant> v) {
        v.insert(p + QStringLiteral("RCODE"), NewKncCode);
        v.insert(p + QStringLiteral("ACODE"), m_animal);
        return v;
    };
    const QString animal = QString::number(m_animal);
    // The category's ingredient norms by ingredient code, read once for the loop below.
    QHash<qint32, QHash<QString, QVariant>> norms;
    {
        Table n;
        n.setTableName(QStringLiteral("DNSrAll"));
        n.setFilter(QStringLiteral("NSRALL_ACODE='") + animal + QStringLiteral("'"));
        n.setFiltered(true);
        for (auto &r : readAll(n))
            norms.insert(r.value(QStringLiteral("NSRALL_SCODE")).toInt(), r);
    }
    QHash<qint32, QHash<QString, QVariant>> srvn;
    for (auto &r : readAll(s.RcSrvnTable))
        srvn.insert(r.value(QStringLiteral("RCSRVN_CODE")).toInt(), r);
    Table t;
    t.setTableName(QStringLiteral("DKSAll"));
    t.open();
    // Called from save only when KncTotal counts as positive, so the division by it below is
    // defined. A part of 3 in a total of 4 is stored as 75.
    for (const Row &r : m_rows) {
        if (!r.kKol || !above(r.prec, *r.kKol) || !srvn.contains(r.code))
            continue;
        const auto &w = srvn[r.code];
        const QString p = QStringLiteral("KSALL_");
        // The share in % of the mixture, as the concentrate editor keeps it,
        // from the parts themselves: the shares shown are rounded to the
        // split's precision and need not add up to 100.
        QHash<QString, QVariant> v{{p + "SCODE", r.code},
                                   {p + "ORDER", w.value("RCSRVN_ORDER")},
                                   {p + "KOLICH", *r.kKol / KncTotal * 100.0},
                                   {p + "CENA", w.value("RCSRVN_CENA")},
                                   {p + "FIXED", w.value("RCSRVN_FIXED")},
                                   {p + "BALMIN", false},
                                   {p + "BALMAX", false}};
        // Without a norm, MIN and MAX are not set and both flags stay false.
        if (norms.contains(r.code)) {
            const QVariant kmin = norms[r.code].value(QStringLiteral("NSRALL_KMIN"));
            const QVariant kmax = norms[r.code].value(QStringLiteral("NSRALL_KMAX"));
            v.insert(p + "MIN", kmin);
            v.insert(p + "MAX", kmax);
            // A limit is switched on only when it is present and counts as positive; a norm of 0
            // is still copied into MIN but stays switched off.
            v.insert(p + "BALMIN", !kmin.isNull() && above(KolPrec, kmin.toDouble()));
            v.insert(p + "BALMAX", !kmax.isNull() && above(KolPrec, kmax.toDouble()));
        }
        appendRow(t, withCodes(p, v));
    }
    t.close();
    QHash<qint32, QHash<QString, QVariant>> catalogue;
    {
        Table c;
        c.setTableName(QStringLiteral("DPkzt"));
        for (auto &r : readAll(c))
            catalogue.insert(r.value(QStringLiteral("PKZT_CODE ID")).toInt(), r);
    }
    Table n;
    n.setTableName(QStringLiteral("DNPkAll"));
    n.setFilter(QStringLiteral("NPKALL_ACODE='") + animal + QStringLiteral("'"));
    n.setFiltered(true);
    // The rows are read in this order, and the new order numbers below follow it.
    n.setIndexFieldNames(QStringLiteral("NPKALL_ORDER"));
    t.setTableDef(db::TableDef{});
    t.setTableName(QStringLiteral("DKPALL"));
    t.open();
    int order = 0;
    for (const auto &r : readAll(n)) {
        const qint32 pc = r.value(QStringLiteral("NPKALL_PCODE")).toInt();
        // Keeps the norms marked for concentrates whose indicator is in the catalogue. The counter
        // advances only for these, so the stored order has no gaps.
        if (!r.value(QStringLiteral("NPKALL_KNC")).toBool() || !catalogue.contains(pc))
            continue;
        const auto &cat = catalogue[pc];
        const QString p = QStringLiteral("KPALL_");
        QHash<QString, QVariant> v{{p + "PCODE", pc}, {p + "ORDER", ++order}, {p + "PRINT", true}};
        bool mismatch = false;
        const int normDim = r.value(QStringLiteral("NPKALL_DIM")).toInt();
        // The call reports through mismatch whether the norm's unit can be used. If not, unit and
        // precision are both taken from the catalogue, so the two stay matched.
        WarnNormMeasureKindMismatch(normDim, cat.value(QStringLiteral("PKZT_DIM")).toInt(),
                                    cat.value(QStringLiteral("PKZT_NAME")).toString(), pc,
                                    mismatch);
        if (mismatch) {
            v.insert(p + "DIM", cat.value(QStringLiteral("PKZT_DIM")));
            v.insert(p + "PREC", cat.value(QStringLiteral("PKZT_PREC")));
        } else {
            const int prec = r.value(QStringLiteral("NPKALL_PREC")).toInt();
            v.insert(p + "DIM", normDim);
            // One step finer than the norm, passing over 0: -1 and 0 both give 1, and 2 gives 3.
            v.insert(p + "PREC", prec == -1 ? 1 : prec + 1);
        }
        for (const char *side : {"MIN", "MAX"}) {
            // Each side copies NPKALL_KMIN or NPKALL_KMAX and switches the limit on when it is not
            // null. Unlike the ingredient limits above, a limit of 0 is therefore active.
            const QVariant k = r.value(QStringLiteral("NPKALL_K") + side);
            v.insert(p + "K" + side, k);
            v.insert(p + "BAL" + side, !k.isNull());
        }
        appendRow(t, withCodes(p, v));
    }
    t.close();
}

