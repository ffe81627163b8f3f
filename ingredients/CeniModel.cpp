/*
 * Reads ingredient prices from DCENI and writes changes through DM, in three models: one
 * ingredient with its history, many ingredients priced for one day, and a grid of ingredients by
 * days. Both Save methods follow the same path: typed values are checked first, then
 * SavePriceForDate and SyncCurrentPrice run inside one transaction, so the price and its copy in
 * SRVN_CENA are committed together. The grid writes nothing; Fill builds its cells from the rows
 * added before, and the sorting, moving and printing methods work on that result. A price equal to
 * zero at two decimals counts as no price almost throughout.
 */
#include "ingredients/CeniModel.h"

#include <QCollator>
#include <QScopeGuard>

#include <algorithm>
#include <optional>

#include "core/DMu.h"
#include "core/DMuTableState.h"
#include "core/ReadEdit.h"
#include "core/RealUtil.h"
#include "core/utility.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"

namespace {

// Marks a grid cell without a price. NaN compares unequal even to itself, so cells have to be
// tested with Empty(), not with ==.
const double NoPrice = std::numeric_limits<double>::quiet_NaN();

// Prices of one ingredient in date order, read straight from the table.
struct StoredPrice {
    qint64 Key;
    QDate Date;
    // An invalid QVariant when the column is null, which keeps a missing price apart from a stored
    // zero.
    QVariant Cena;
};

// Ordering by key within a date makes the last row of a day the one that wins wherever callers
// overwrite as they go.
QList<StoredPrice> storedPrices(qint32 code)
{
    QList<StoredPrice> r;
    db::Statement st(DM->database().get(),
                     QStringLiteral("SELECT CENI_KEY, CENI_DATE, CENI_CENA FROM DCENI WHERE "
                                    "CENI_SCODE = ? ORDER BY CENI_DATE, CENI_KEY"));
    st.bind(1, code);
    while (st.step())
        r.append({st.int64(0), st.value(1).toDate(), st.isNull(2) ? QVariant() : st.value(2)});
    return r;
}

// Leaves price untouched when the text cannot be read; the result alone tells whether it was set.
bool readPrice(const QString &text, double &price)
{
    bool ok = false;
    double v = 0.0;
    ReadRealSilent(text, v, 2, 1.0, 1.0, ok);
    if (ok)
        price = v;
    return ok;
}

} // namespace

namespace Ceni {

// Rows come in ascending date order, so the last one not later than the day wins. With 1.20 on 1
// March and 1.50 on 10 March, 5 March gives 1.20 and any day before 1 March gives 0. A null price
// reads as 0 and replaces an earlier one.
double PriceAtDate(qint32 code, const QDate &day)
{
    double price = 0.0;
    for (const StoredPrice &p : storedPrices(code))
        if (p.Date <= day)
            price = p.Cena.toDouble();
    return RoundReal(2, price);
}

void SyncCurrentPrice(qint32 code)
{
    double price = 0.0;
    QDate date;
    DM->GetLastPrice(QString::number(code), price, date);
    // No price is stored as null, not as 0.
    const QVariant wanted = RealEqual(2, price, 0.0) ? QVariant() : QVariant(price);
    db::Table &srvn = DM->SrvnTable;
    TableState keep(srvn, QStringLiteral("SRVN_CODE"));
    keep.holdControls();
    keep.openAllRows();
    if (!srvn.locate(QStringLiteral("SRVN_CODE"), code))
        return;
    db::Field &cena = srvn.field(QStringLiteral("SRVN_CENA"));
    // Skips the write when both are null or the values are exactly equal; if just one is null, the
    // first test already fails and the row is updated.
    if (cena.isNull() == wanted.isNull() &&
        (wanted.isNull() || cena.asFloat() == wanted.toDouble()))
        return;
    srvn.edit();
    cena.setValue(wanted);
    srvn.post();
}

QString PriceText(double price)
{
    return RealEqual(2, price, 0.0) ? QString() : RealToText(0, 2, false, price);
}

QString DayText(const QDate &day)
{
    TDateRec r;
    r.Day = quint16(day.day());
    r.Month = quint16(day.month());
    r.Year = quint16(day.year());
    return DateRecToText(r);
}

} // namespace Ceni

// ---- One ingredient ------------------------------------------------------------

void SrvnCeniModel::Load(qint32 code)
{
    Code = code;
    History.clear();
    LastPrice = 0.0;
    Name.clear();
    {
        db::Statement st(DM->database().get(),
                         QStringLiteral("SELECT SRVN_NAME FROM DSrvn WHERE SRVN_CODE = ?"));
        st.bind(1, code);
        if (st.step())
            Name = st.text(0);
    }
    // Keys are only collected here; the deletion waits until the reading is over.
    QList<qint64> empty;
    for (const StoredPrice &p : storedPrices(code)) {
        if (p.Cena.isNull() || RealEqual(2, p.Cena.toDouble(), 0.0))
            empty << p.Key;
        else
            History.append({p.Date, p.Cena.toDouble()});
    }
    if (!empty.isEmpty()) {
        // The empty prices go through the table object, as every write does.
        db::Table &t = DM->CeniTable;
        TableState keep(t, QStringLiteral("CENI_KEY"));
        keep.holdControls();
        keep.openAllRows();
        db::Transaction transaction(t.session());
        for (const qint64 key : empty)
            if (t.locate(QStringLiteral("CENI_KEY"), key))
                t.deleteRecord();
        transaction.commit();
    }
    // History is in date order, so its last entry is the latest price; without entries LastPrice
    // stays 0.
    if (!History.isEmpty())
        LastPrice = History.last().Cena;
}

// Writes the price but leaves History and LastPrice as they were; Load has to run again to show
// the new state.
SrvnCeniModel::SaveResult SrvnCeniModel::Save(bool hasPrice, double price, const QDate &day)
{
    if (!hasPrice || !day.isValid())
        return SaveResult::Nothing;
    // The question comes before anything is written, once, about the day's
    // price (the last of the day's rows, should there be several); No leaves
    // all as it was.
    if (!RealEqual(2, price, 0.0)) {
        // The optional tells a day without rows from a day whose price is null; neither raises the
        // question. With 1.20 stored, entering 1.50 asks and entering 1.20 again does not.
        std::optional<QVariant> dayPrice;
        for (const StoredPrice &p : storedPrices(Code))
            if (p.Date == day)
                dayPrice = p.Cena;
        if (dayPrice && !dayPrice->isNull() && !RealEqual(2, dayPrice->toDouble(), price) &&
            !Dialogs::confirm(QStringLiteral("За тази дата има цена. Ще коригирате ли?")))
            return SaveResult::Refused;
    }
    db::Transaction transaction(DM->database());
    bool stored = false;
    DM->SavePriceForDate(QString::number(Code), false, day, price, stored);
    Ceni::SyncCurrentPrice(Code);
    transaction.commit();
    return stored ? SaveResult::Stored : SaveResult::Nothing;
}

// ---- Many ingredients ------------------------------------------------------------

void SManyCnModel::AddRow(qint32 code, const QString &name)
{
    Row r;
    r.Code = code;
    r.Name = name;
    Rows.append(r);
}

// Prefills the editable text only where the latest price is dated today; an older price stays in
// LastDate and LastPrice. One row with a valid date is enough to set HasPriceColumns.
void SManyCnModel::FillPrices(const QDate &today)
{
    HasPriceColumns = false;
    for (Row &r : Rows) {
        double price = 0.0;
        QDate date;
        DM->GetLastPrice(QString::number(r.Code), price, date);
        r.LastDate = date;
        r.LastPrice = price;
        r.NewText.clear();
        if (!date.isValid())
            continue;
        HasPriceColumns = true;
        if (date == today)
            r.NewText = Ceni::PriceText(price);
    }
}

int SManyCnModel::FirstBadRow() const
{
    for (int i = 0; i < Rows.size(); ++i) {
        double v = 0.0;
        if (!readPrice(Rows[i].NewText, v))
            return i;
    }
    return -1;
}

// The comparison is with the latest price, whatever its date: after 1.50 yesterday, typing 1.50 is
// no change and 1.60 is. Unreadable or zero text is never a change, so clearing a price does not
// save anything.
bool SManyCnModel::RowChanged(int row) const
{
    const Row &r = Rows[row];
    double price = 0.0;
    if (!readPrice(r.NewText, price) || RealEqual(2, price, 0.0))
        return false;
    return !(r.LastDate.isValid() && RealEqual(2, price, r.LastPrice));
}

// Returns the index of the first unreadable row, with nothing written, or -1 when the save went
// through; stored counts the prices DM reported as stored.
int SManyCnModel::Save(const QDate &today, int &stored)
{
    stored = 0;
    const int bad = FirstBadRow();
    if (bad >= 0)
        return bad;
    db::Transaction transaction(DM->database());
    for (int i = 0; i < Rows.size(); ++i) {
        if (!RowChanged(i))
            continue;
        const Row &r = Rows[i];
        db::Statement st(DM->database().get(),
                         QStringLiteral("SELECT 1 FROM DSrvn WHERE SRVN_CODE = ?"));
        st.bind(1, r.Code);
        // A row whose ingredient is no longer in DSrvn is passed over without stopping the others.
        if (!st.step())
            continue;
        double price = 0.0;
        // The result can be ignored, because RowChanged has just read the same text successfully.
        readPrice(r.NewText, price);
        bool ok = false;
        DM->SavePriceForDate(QString::number(r.Code), false, today, price, ok);
        Ceni::SyncCurrentPrice(r.Code);
        if (ok)
            ++stored;
    }
    transaction.commit();
    // What is stored now is the latest price of each row.
    for (Row &r : Rows) {
        double price = 0.0;
        QDate date;
        DM->GetLastPrice(QString::number(r.Code), price, date);
        // Refreshing these values lets RowChanged judge the next save against the stored state; a
        // row without any dated price keeps its old ones.
        if (date.isValid()) {
            r.LastDate = date;
            r.LastPrice = price;
        }
    }
    return -1;
}

// ---- Expanded price list --------------------------------------------------------

bool FullCeniModel::AddIngredient(qint32 code, const QString &name)
{
    db::Statement st(DM->database().get(),
                     QStringLiteral("SELECT SRVN_NAME FROM DSrvn WHERE SRVN_CODE = ?"));
    st.bind(1, code);
    // Refuses an unknown code and a duplicate, since m_rowOfCode holds one row per code. A new row
    // has no cells until Fill runs, so Fill must come before any method that reads cells.
    if (!st.step() || m_rowOfCode.contains(code))
        return false;
    Row r;
    r.Code = code;
    r.Name = name.isEmpty() ? st.text(0) : name;
    // The 1-based order of adding, which SortByOrder uses to undo sorting and moving.
    r.Order = Rows.size() + 1;
    // Taken before the append, when the size is the index the new row will get.
    m_rowOfCode.insert(code, Rows.size());
    Rows.append(r);
    return true;
}

// Rebuilds days, marks and cells from scratch, so moved days return to date order and day marks
// are lost. Gaps are then filled from left to right: 1.20, empty, empty, 1.50 becomes 1.20, 1.20,
// 1.20, 1.50. Cells before the first price stay empty.
void FullCeniModel::Fill()
{
    Days.clear();
    DayMarks.clear();
    for (Row &r : Rows)
        r.Cells.clear();
    // One pass over the price table in date order; rows of other ingredients
    // are passed over.
    struct Entry {
        int Row;
        int Day;
        double Cena;
    };
    // Prices are held here because the cells can be sized only once the number of days is known.
    std::vector<Entry> entries;
    db::Statement st(DM->database().get(),
                     QStringLiteral("SELECT CENI_SCODE, CENI_DATE, CENI_CENA FROM DCENI "
                                    "ORDER BY CENI_DATE, CENI_KEY"));
    while (st.step()) {
        const auto it = m_rowOfCode.constFind(qint32(st.int64(0)));
        if (it == m_rowOfCode.constEnd())
            continue;
        const QDate day = st.value(1).toDate();
        // Equal dates arrive together, so comparing with the last day is enough to keep the days
        // unique.
        if (Days.isEmpty() || Days.last() != day)
            Days.append(day);
        // An empty price still leaves its day as a column; the cell then takes the carried price.
        if (!st.isNull(2) && !RealEqual(2, st.value(2).toDouble(), 0.0))
            entries.push_back({*it, int(Days.size()) - 1, st.value(2).toDouble()});
    }
    const int n = int(Days.size());
    DayMarks = QList<bool>(n, false);
    for (Row &r : Rows)
        r.Cells = QList<double>(n, NoPrice);
    // Entries keep the reading order, so for several prices on one day the one with the highest
    // key remains.
    for (const Entry &e : entries)
        Rows[e.Row].Cells[e.Day] = e.Cena;
    // An empty cell takes the price to its left.
    for (Row &r : Rows)
        for (int d = 1; d < n; ++d)
            if (Empty(r.Cells[d]))
                r.Cells[d] = r.Cells[d - 1];
}

QString FullCeniModel::CellText(int row, int day) const
{
    const double v = Rows[row].Cells[day];
    return Empty(v) ? QString() : Ceni::PriceText(v);
}

// Compares the texts as shown with the column now to the left, so moving days can change the
// answer. For 1.20, 1.20, 1.50 only the third cell counts as changed; the first column and a cell
// after an empty one never do.
bool FullCeniModel::Changed(int row, int day) const
{
    if (day < 1)
        return false;
    const QString left = CellText(row, day - 1);
    return !left.isEmpty() && CellText(row, day).compare(left, Qt::CaseInsensitive) != 0;
}

void FullCeniModel::SortByName()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(Rows.begin(), Rows.end(), [&](const Row &a, const Row &b) {
        return collator.compare(a.Name, b.Name) < 0;
    });
    // Fill finds rows through this map, so it must follow each reordering or prices would land in
    // another ingredient's row.
    for (int i = 0; i < Rows.size(); ++i)
        m_rowOfCode[Rows[i].Code] = i;
}

void FullCeniModel::SortByOrder()
{
    std::stable_sort(Rows.begin(), Rows.end(),
                     [](const Row &a, const Row &b) { return a.Order < b.Order; });
    for (int i = 0; i < Rows.size(); ++i)
        m_rowOfCode[Rows[i].Code] = i;
}

void FullCeniModel::MoveRow(int from, int to)
{
    const int n = int(Rows.size());
    if (from == to || from < 0 || to < 0 || from >= n || to >= n)
        return;
    Rows.move(from, to);
    for (int i = 0; i < n; ++i)
        m_rowOfCode[Rows[i].Code] = i;
}

void FullCeniModel::MoveDay(int from, int to)
{
    const int n = int(Days.size());
    if (from == to || from < 0 || to < 0 || from >= n || to >= n)
        return;
    // Days, marks and the cells of each row share one index and must move together. Carried prices
    // move as they are and are not worked out again.
    Days.move(from, to);
    DayMarks.move(from, to);
    for (Row &r : Rows)
        r.Cells.move(from, to);
}

QList<QStringList> FullCeniModel::PrintRows() const
{
    // Without any mark everything is printed; one marked day or row limits the output to the
    // marked ones, days and rows independently. With 3 rows, 4 days and a single day marked, the
    // result is a title and 3 lines of two columns.
    const bool someDay = DayMarks.contains(true);
    bool someRow = false;
    for (const Row &r : Rows)
        someRow = someRow || r.Mark;
    QList<int> days;
    for (int d = 0; d < Days.size(); ++d)
        if (!someDay || DayMarks[d])
            days << d;
    QList<QStringList> out;
    // The empty first cell stands above the column of names.
    QStringList title{QString()};
    for (const int d : days)
        title << Ceni::DayText(Days[d]);
    out << title;
    for (int i = 0; i < Rows.size(); ++i) {
        if (someRow && !Rows[i].Mark)
            continue;
        QStringList line{Rows[i].Name};
        for (const int d : days)
            line << CellText(i, d);
        out << line;
    }
    return out;
}
