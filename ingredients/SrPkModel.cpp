#include "ingredients/SrPkModel.h"

#include <QHash>

#include <algorithm>
#include <cmath>

#include "core/DMu.h"
#include "core/DMuServices.h"
#include "core/DMuTableState.h"
#include "core/Measure.h"
#include "core/RclcHrSt.h"
#include "core/ReadEdit.h"
#include "core/RealUtil.h"
#include "ingredients/HrStoinModel.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Hourglass.h"

// Shown by refusedInDmView, which decodes it as UTF-8.
const char *const SrPkSortDmText =
    "При данни в сухото вещество\nне може да се сортира по влага или сухо вещество";

namespace {

// Result codes that RealCompare is tested against here. Smaller is 255 and not a negative number,
// so a test has to compare with the name; checking the sign would miss it.
constexpr int Greater = 1;
constexpr int Smaller = 255;

const QString InRationText =
    QStringLiteral("Хранителната стойност на суровината се редактира в дажбата.");
const QString SaveQuestion = QStringLiteral("Запис на направените промени?");

db::Session *session()
{
    return DM->database().get();
}

// NULL and a stored 0 are the same to callers; a query that must tell them apart, such as the one
// for coefficients, tests isNull itself.
int intOr0(const db::Statement &q, int col)
{
    return q.isNull(col) ? 0 : int(q.int64(col));
}

// The number a cell shows; false for a text that is no number. An empty
// text reads as 0.
bool readSilent(const QString &text, double &value, int prec, double min = 0.0, double max = 0.0)
{
    // The caller's variable is written only on success, so a default set before the call survives
    // an unreadable text. CSuhoAllChange relies on this for its dry matter of 100.
    bool ok = false;
    double v = 0.0;
    ReadRealSilent(text, v, prec, min, max, ok);
    if (ok)
        value = v;
    return ok;
}

double numberOr0(const QString &text, int prec)
{
    double v = 0.0;
    return readSilent(text, v, prec) ? v : 0.0;
}

// The precision of a typed number: the column's, or more when the text has
// more decimals.
int typedPrecision(const QString &text, int prec)
{
    // With a precision of 1, a text with three digits after the separator gives 3, while a text
    // ending in the separator keeps 1. The result is never below the given precision.
    const qsizetype at = text.indexOf(LocaleDecimalSeparator);
    if (at >= 0 && at < text.size() - 1)
        prec = std::max(prec, int(text.size() - at - 1));
    return prec;
}

// An index outside 1..MaxMeasures gives 0, which conversion takes as an unknown factor; this also
// keeps the Measures array from being read out of bounds.
double factorOf(int measure)
{
    return measure >= 1 && measure <= MaxMeasures ? Measures[measure].Factor : 0.0;
}

// The ratio that takes a value stored in measure `from` into measure `to`;
// 1 when the factors agree at 3 decimals or one of them is unknown.
double conversion(int from, int to)
{
    // With a factor of 1 for the stored measure and 10 for the target, the ratio is 10, so a
    // stored 0.5 is shown as 5. NSaveClick divides by the same ratio to get 0.5 back.
    const double f = factorOf(from);
    const double t = factorOf(to);
    if (f == 0.0 || t == 0.0 || RealEqual(3, t, f))
        return 1.0;
    return t / f;
}

// Flips the marks of the lines first..last of a table with count lines (line 0 the titles):
// a marked line is unmarked and any other is marked. False, with nothing changed, for a range
// outside the data lines.
template <typename Line> bool toggleMarks(int first, int last, int count, Line line)
{
    if (first < 1 || last >= count || first > last)
        return false;
    // Any mark of 0 or more counts as marked and becomes -1; only a negative one becomes 0.
    for (int i = first; i <= last; ++i)
        line(i)->Mark = line(i)->Mark < 0 ? 0 : -1;
    return true;
}

template <typename Line> void setMarks(int count, int mark, Line line)
{
    for (int i = 1; i < count; ++i)
        line(i)->Mark = qint8(mark);
}

// The next of the data lines 1..count-1 after `from` that matches, round past the last one;
// -1 when none of them does.
template <typename Matches> int findNext(int count, int from, Matches matches)
{
    int i = from;
    for (int n = 0; n < count - 1; ++n) {
        i = i >= count - 1 || i < 1 ? 1 : i + 1;
        if (matches(i))
            return i;
    }
    return -1;
}

// Runs fill over the value table in one transaction, the table ordered by
// HRST_ORDER and filtered (each row's fill sets its ingredient's filter); the
// table's order, position and state are given back after.
template <typename Fill> void overValueTable(Fill fill)
{
    db::Table &h = DM->HrStTable;
    TableState keep(h, QStringLiteral("HRST_KEY"));
    // The order is read before HRST_ORDER replaces it, and is set again once the work is
    // committed.
    const QString order = h.indexFieldNames();
    db::Transaction tx(DM->database());
    h.setIndexFieldNames(QStringLiteral("HRST_ORDER"));
    // Ingredient 0 is only a starting filter; fillRow replaces it with the code of its own
    // ingredient before it refreshes the table.
    h.setFilter(QStringLiteral("HRST_SRVN='0'"));
    h.setFiltered(true);
    keep.openWhenClosed();
    fill();
    tx.commit();
    h.setIndexFieldNames(order);
}

} // namespace

SrPkModel::SrPkModel(QObject *parent) : QObject(parent)
{
    clear();
}

SrPkModel::~SrPkModel() = default;

// Leaves only the title line and title column, each under the code "0". The lists hold plain
// pointers into m_objects, so they are emptied before the objects they point to are destroyed.
void SrPkModel::clear()
{
    PkztCols.clear();
    SrvnRows.clear();
    m_objects.clear();
    PkztCols.add(QStringLiteral("0"));
    SrvnRows.add(QStringLiteral("0"));
    m_cells = {GridRow(1)};
}

// Gives null for the title column and for any index out of range, so callers use it as the bounds
// check too. The cast holds because FillColumns puts only TNaDiPrec objects in this list.
TNaDiPrec *SrPkModel::Col(int c) const
{
    return c > 0 && c < ColCount() ? static_cast<TNaDiPrec *>(PkztCols.object(c)) : nullptr;
}

TIntShort *SrPkModel::Row(int r) const
{
    return r > 0 && r < RowCount() ? static_cast<TIntShort *>(SrvnRows.object(r)) : nullptr;
}

int SrPkModel::ColOf(qint32 code) const
{
    // Codes are looked up as text, and the title entry is stored as "0". Zero, negative and
    // unknown codes all give -1, so a result above 0 is a usable column.
    if (code <= 0)
        return -1;
    const int i = PkztCols.indexOf(QString::number(code));
    return i > 0 ? i : -1;
}

int SrPkModel::RowOf(qint32 code) const
{
    const int i = SrvnRows.indexOf(QString::number(code));
    return i > 0 ? i : -1;
}

// Sets both halves of the cell, reading the number with at least CalcPrecision decimals; an
// unreadable text gives 0. Neither the edited flag nor the row's Changed flag is touched, so this
// alone does not cause a save.
void SrPkModel::SetCell(int c, int r, const QString &text)
{
    m_cells[r][c].text = text;
    m_cells[r][c].value = numberOr0(text, typedPrecision(text, CalcPrecision));
}

bool SrPkModel::AnyChanged() const
{
    for (int r = 1; r < RowCount(); ++r)
        if (Row(r)->Changed)
            return true;
    return false;
}

// ---- filling ---------------------------------------------------------------------

void SrPkModel::FillColumns(const QSet<qint32> &rationIndicators)
{
    // Starting from an empty table drops the rows as well, so FillRows has to come after this
    // method.
    clear();
    m_wlaga = DM->WlagaCode;
    m_suho = DM->SuhoCode;
    db::Statement q(session(),
                    QStringLiteral("SELECT \"PKZT_CODE ID\", PKZT_NAME, PKZT_OZN, PKZT_DIM, "
                                   "PKZT_PREC, PKZT_ZERO FROM DPkzt "
                                   "ORDER BY PKZT_ORDER, \"PKZT_CODE ID\""));
    int order = 0;
    while (q.step()) {
        auto col = std::make_unique<TNaDiPrec>();
        const qint32 code = intOr0(q, 0);
        col->Name = q.text(1);
        col->Dim = quint8(intOr0(q, 3));
        col->Prec = qint8(intOr0(q, 4));
        // Negative values are allowed only when PKZT_ZERO holds something other than 0; NULL
        // counts as 0.
        col->NonNeg = q.isNull(5) || q.int64(5) == 0;
        // In ration mode 0 stands for an indicator the ration uses. In catalogue mode every column
        // starts unmarked at -1.
        col->Mark = TableMode == 1 && rationIndicators.contains(code) ? 0 : -1;
        // Numbers the columns 1, 2, 3 and so on without gaps, which restoreOrder needs to bring
        // this order back after columns were moved.
        col->Order = ++order;
        // The list gets a plain pointer while m_objects takes ownership on the next line. The
        // title cell appended after that keeps the title row as long as the column list.
        PkztCols.add(QString::number(code), col.get());
        m_objects.push_back(std::move(col));
        m_cells[0].append(GridCell{q.text(2), false});
    }
}

void SrPkModel::addRow(qint32 code, const QString &name, TIntShort *row)
{
    SrvnRows.add(QString::number(code), row);
    // The row is made as wide as the columns loaded so far, so that fillRow can index every column
    // at once.
    GridRow cells(ColCount());
    cells[0].text = name;
    m_cells.append(cells);
}

// Builds the rows in the order of the sources, inside one pass over the value table. Values are
// filled as fed, and View is set to match afterwards, whatever view was shown before.
void SrPkModel::FillRows(const QList<SrPkSource> &sources)
{
    overValueTable([&] {
        int count = 0;
        for (const SrPkSource &s : sources) {
            db::Statement q(session(),
                            QStringLiteral("SELECT SRVN_NAME, SRVN_ME, SRVN_VID FROM DSrvn "
                                           "WHERE SRVN_CODE = ?"));
            q.bind(1, s.Code);
            // An ingredient missing from DSrvn gets no row. The counter rises only below this
            // point, so Order has no gaps.
            if (!q.step())
                continue;
            auto row = std::make_unique<TIntShort>();
            // In ration mode the mark has three states: 0 is already in the ration, 1 is chosen by
            // the user and -1 is neither.
            row->Mark = s.InRation ? 0 : -1;
            row->Order = ++count;
            row->IsMe = !q.isNull(1) && q.int64(1) != 0;
            row->Vid = quint8(intOr0(q, 2));
            const QString name = q.text(0);
            addRow(s.Code, name, row.get());
            m_objects.push_back(std::move(row));
            // The row must already be in the lists, because fillRow takes the ingredient's code
            // from its row index.
            fillRow(RowCount() - 1, false);
        }
    });
    View = ViewAsFed;
    emit cellsChanged();
}

// Loads one ingredient's values in the basis asked for. Moisture and dry matter come from
// EnsureMoistureAndDm, the others from DHrSt, converted first into the column's measure and then
// into the basis. It has to run inside overValueTable, which prepares the table it filters.
void SrPkModel::fillRow(int r, bool dmView)
{
    const qint32 code = RowCode(r);
    // Indicators with no stored value stay at "0". The edited flag is carried over, while text and
    // number start afresh.
    for (int c = 1; c < ColCount(); ++c)
        m_cells[r][c] = GridCell{QStringLiteral("0"), m_cells[r][c].edited, 0.0};

    db::Table &h = DM->HrStTable;
    h.setFilter(QStringLiteral("HRST_SRVN='") + QString::number(code) + QStringLiteral("'"));
    h.refresh();
    double d = 0.0, m = 0.0;
    bool perDm = false;
    DM->EnsureMoistureAndDm(PkztCols, code, d, m, perDm);
    // Remembered for NSaveClick, which compares it with the view to learn whether the whole row
    // must be rewritten in the other basis.
    m_storedPerDm.insert(code, perDm);

    db::Statement q(session(), QStringLiteral("SELECT HRST_PKZT, HRST_DIM, HRST_STOIN FROM DHrSt "
                                              "WHERE HRST_SRVN = ? ORDER BY HRST_ORDER, HRST_KEY"));
    q.bind(1, code);
    while (q.step()) {
        const qint32 pkzt = intOr0(q, 0);
        const int c = ColOf(pkzt);
        if (c < 0)
            continue;
        const TNaDiPrec &col = *Col(c);
        double v = 0.0;
        if (pkzt == m_wlaga) {
            v = m;
        } else if (pkzt == m_suho) {
            // Per kg of dry matter the dry matter itself is 100 by definition. Moisture keeps its
            // real figure in both views, and CSuhoAllChange needs it to find the way back.
            v = dmView ? 100.0 : d;
        } else {
            v = q.isNull(2) ? 0.0 : q.value(2).toDouble();
            v *= conversion(intOr0(q, 1), col.Dim);
            // With a dry matter of 88, a value of 20 stored per kg of dry matter is shown as 20 *
            // 88 / 100 = 17.6 as fed; the branch below turns 17.6 back into 20.
            if (!dmView && perDm)
                v = v * d / 100.0;
            else if (dmView && !perDm)
                // A dry matter of 0 has no values per kg of dry matter.
                v = RealEqual(1, d, 0.0) ? 0.0 : v * 100.0 / d;
        }
        m_cells[r][c].text = RealToText(0, col.Prec, false, v);
        m_cells[r][c].value = v;
    }
}

void SrPkModel::ReloadSrvnRow(int row)
{
    if (!Row(row))
        return;
    // Reads the row again in the view now shown, so that it stays comparable with its neighbours.
    overValueTable([&] { fillRow(row, View == ViewDryMatter); });
    emit cellsChanged();
}

// Switches all rows between as fed and per kg of dry matter without reading the database, so
// unsaved edits are kept. A row's present basis is read from its dry matter cell: 100 means per kg
// of dry matter or no moisture, anything less means as fed.
void SrPkModel::CSuhoAllChange(int newView)
{
    const int wc = WlagaCol();
    const int sc = SuhoCol();
    View = newView;
    // Without both columns there is nothing to convert by; only the view changes.
    if (wc < 0 || sc < 0) {
        emit cellsChanged();
        return;
    }
    for (int r = 1; r < RowCount(); ++r) {
        // An unreadable dry matter, or one outside 1..100, leaves 100 as the divisor, so the text
        // conversion below cannot divide by zero.
        double d0 = 100.0, d1 = 100.0;
        double read = 0.0;
        if (readSilent(Cell(sc, r), read, 1, 1.0, 100.0) && RealCompare(1, read, 0.0) == Greater)
            d0 = read;
        bool convert = false;
        // Going back to as fed is done only for rows that stand at 100, so a row already as fed is
        // not reduced twice. With moisture 12 the new dry matter is 88, and 20 becomes 17.6. With
        // moisture 0 the two bases coincide and the row is left alone.
        if (RealEqual(1, d0, 100.0) && newView == ViewAsFed) {
            double moisture = 0.0;
            const bool ok = readSilent(Cell(wc, r), moisture, 1, 0.0, 100.0);
            const double mv = ok && RealCompare(1, moisture, 100.0) == Smaller ? moisture : 0.0;
            if (!RealEqual(1, mv, 0.0)) {
                convert = true;
                d1 = 100.0 - mv;
            }
        } else if (newView == ViewDryMatter) {
            convert = true;
            d1 = 100.0;
        }
        if (!convert)
            continue;
        // The numbers behind the cells go by the unrounded dry matter.
        const double exactD0 = m_cells[r][sc].value > 0.0 ? m_cells[r][sc].value : d0;
        const double exactD1 = newView == ViewDryMatter ? 100.0 : 100.0 - m_cells[r][wc].value;
        for (int c = 1; c < ColCount(); ++c) {
            if (c == wc)
                continue;
            const TNaDiPrec &col = *Col(c);
            if (c == sc) {
                m_cells[r][c].text = RealToText(0, col.Prec, col.NonNeg, d1);
                m_cells[r][c].value = exactD1;
                continue;
            }
            // The number is scaled by the exact ratio, independently of the text below, which is
            // scaled from what was shown and rounded.
            m_cells[r][c].value = m_cells[r][c].value * exactD1 / exactD0;
            int k = col.Prec;
            double v = 0.0;
            if (readSilent(Cell(c, r), v, k) && RescalesValue(v, k)) {
                v = RescaledValue(v, d1, d0, k);
                // The converted text gets one decimal more than the column has, and at least one.
                k = k > 0 ? k + 1 : 1;
            }
            m_cells[r][c].text = RealToText(0, k, col.NonNeg, v);
        }
    }
    emit cellsChanged();
}

// ---- moving ----------------------------------------------------------------------

// Where line i stands after line from was taken out and put in at to: an
// edit under way stays on its cell, wherever the cell goes.
static int movedIndex(int i, int from, int to)
{
    if (i <= 0)
        return i;
    if (i == from)
        return to;
    if (from < i && i <= to)
        return i - 1;
    if (to <= i && i < from)
        return i + 1;
    return i;
}

// Moves an ingredient in the list and in the cells together; if the two fell out of step, values
// would show under another ingredient's name. The target is the index the row has after the move,
// and the title row can be neither moved nor displaced.
void SrPkModel::MoveRow(int from, int to)
{
    if (from == to || from < 1 || to < 1 || from >= RowCount() || to >= RowCount())
        return;
    const auto text = SrvnRows.string(from);
    // Text and pointer are taken out before the entry is removed. The object itself stays in
    // m_objects throughout, so its address remains valid.
    TObject *object = SrvnRows.object(from);
    SrvnRows.remove(from);
    SrvnRows.insert(to, text, object);
    m_cells.move(from, to);
    m_editRow = movedIndex(m_editRow, from, to);
}

void SrPkModel::MoveCol(int from, int to)
{
    if (from == to || from < 1 || to < 1 || from >= ColCount() || to >= ColCount())
        return;
    const auto text = PkztCols.string(from);
    TObject *object = PkztCols.object(from);
    PkztCols.remove(from);
    PkztCols.insert(to, text, object);
    // The title row is among these, so the designations travel with their values.
    for (GridRow &row : m_cells)
        row.move(from, to);
    m_editCol = movedIndex(m_editCol, from, to);
}

// ---- editing ---------------------------------------------------------------------

bool SrPkModel::StartCellEdit(int c, int r)
{
    // Only one edit runs at a time. Col and Row give null for titles and bad indexes, so those are
    // refused here as well.
    if (Editing() || !Col(c) || !Row(r))
        return false;
    // In this view the dry matter is fixed at 100.
    if (View == ViewDryMatter && c == SuhoCol())
        return false;
    const TIntShort &row = *Row(r);
    if (TableMode == 1 && row.Mark == 0) {
        Dialogs::error(InRationText);
        return false;
    }
    if (row.Vid == 1 || row.Vid == 2) {
        Dialogs::information(
            QStringLiteral("Суровина - ") +
            (row.Vid == 1 ? QStringLiteral("основна дажба") : QStringLiteral("концентрат")) +
            QStringLiteral(". \nХранителната стойност не се редактира директно."));
        return false;
    }
    // Kept for two uses in FinishCellEdit: to notice that nothing was changed, and to restore the
    // cell when the typed text is refused.
    EditOldText = Cell(c, r);
    m_editCol = c;
    m_editRow = r;
    return true;
}

// Checks the typed text, stores it and carries its effects to the rest of the row. False means the
// text was refused and the edit is still open; true means it has ended, or that none was under
// way. Nothing reaches the database before NSaveClick.
bool SrPkModel::FinishCellEdit(const QString &typed)
{
    if (!Editing())
        return true;
    const int c = m_editCol;
    const int r = m_editRow;
    const TNaDiPrec &col = *Col(c);
    const int wc = WlagaCol();
    const int sc = SuhoCol();
    // The numbers of the moisture and the dry matter before this edit.
    const double oldDm = sc > 0 ? m_cells[r][sc].value : 0.0;
    const double oldMoisture = wc > 0 ? m_cells[r][wc].value : 0.0;
    m_cells[r][c].text = typed;
    auto finish = [this] {
        m_editCol = 0;
        m_editRow = 0;
        emit cellsChanged();
        return true;
    };
    // An untouched text ends the edit without marking the row. The number behind the cell also
    // stays as it was: a cell showing 17.6 for 17.5824 is not cut down to 17.6.
    if (typed == EditOldText)
        return finish();

    // Spaces are dropped so that grouped digits can be read, and an empty text is taken as zero.
    QString text = typed;
    text.remove(QLatin1Char(' '));
    m_cells[r][c].text = text.isEmpty() ? RealToText(0, col.Prec, false, 0.0) : text;
    double v = 0.0;
    bool ok = false;
    const double sign = col.NonNeg ? 1.0 : 0.0;
    ReadReal(Cell(c, r), v, col.Prec, sign, sign, ok);
    // A zero dry matter is refused because it becomes the divisor when values are converted to dry
    // matter.
    if (ok && c == sc && RealCompare(col.Prec, v, 0.0) != Greater) {
        Dialogs::error(QString::fromUtf8(ZeroDmSwitchText));
        ok = false;
    } else if (ok && c == sc && RealCompare(1, v, 100.0) == Greater) {
        // A dry matter above 100 % would store a negative moisture: refused
        // as the one-ingredient editor refuses it.
        EntryCase entry;
        entry.kind = HrStRowKind::DryMatter;
        entry.value = v;
        entry.prec = col.Prec;
        Dialogs::error(CheckValueEntry(entry).text);
        ok = false;
    } else if (ok && c == wc && RealCompare(col.Prec, v, 100.0) != Smaller) {
        Dialogs::error(QStringLiteral("Влагата не може да е 100% !"));
        ok = false;
    }
    // The edit position is not reset on this path, so the user can correct the text or cancel.
    if (!ok) {
        // The refused text stays in the editor for correction; the cell
        // keeps the value it had.
        m_editText = Cell(c, r);
        m_cells[r][c].text = EditOldText;
        emit cellsChanged();
        return false;
    }
    // The number keeps all decimals the user typed, even where the column shows fewer.
    m_cells[r][c].value = numberOr0(Cell(c, r), typedPrecision(Cell(c, r), col.Prec));
    // As fed, moisture and dry matter add up to 100, so editing one sets the other whatever the
    // answer to the question. The answer decides only whether the remaining indicators follow.
    if (View == ViewAsFed && (c == sc || c == wc)) {
        const bool rescale =
            Dialogs::confirm(QStringLiteral("Преизчисление на останалите показатели\n"
                                            "пропорционално на сухото вещество?"));
        double d0 = 0.0, d1 = 0.0;
        // The old dry matter and the rescaled values come from the numbers
        // behind the cells, not from their rounded texts.
        if (c == sc) {
            d0 = oldDm;
            d1 = m_cells[r][c].value;
            if (wc > 0) {
                m_cells[r][wc].text = RealToText(0, Col(wc)->Prec, false, 100.0 - v);
                m_cells[r][wc].value = 100.0 - d1;
                markEdited(wc, r);
            }
        } else {
            // Without a dry matter column the old figure is derived from the old moisture.
            d0 = sc > 0 ? oldDm : 100.0 - oldMoisture;
            d1 = 100.0 - m_cells[r][c].value;
            if (sc > 0) {
                m_cells[r][sc].text = RealToText(0, Col(sc)->Prec, false, d1);
                m_cells[r][sc].value = d1;
                markEdited(sc, r);
            }
        }
        if (rescale) {
            for (int k = 1; k < ColCount(); ++k) {
                if (k == sc || k == wc)
                    continue;
                double x = m_cells[r][k].value;
                // If dry matter goes from 88 to 80, a value of 17.6 becomes 17.6 * 80 / 88 = 16.
                // An old dry matter of zero gives no ratio, so the values stay.
                if (!RealEqual(col.Prec, d0, 0.0))
                    x = x * d1 / d0;
                m_cells[r][k].text = RealToText(0, Col(k)->Prec, false, x);
                m_cells[r][k].value = x;
                // NSaveClick writes only flagged cells when the basis is unchanged, so each
                // rescaled value needs its own flag.
                markEdited(k, r);
            }
        }
    }
    // A new moisture leaves the values per kg of dry matter as they are on screen, but the whole
    // row is flagged so that a save writes it together with the new moisture.
    if (View == ViewDryMatter && c == wc)
        for (int k = 1; k < ColCount(); ++k)
            markEdited(k, r);
    markEdited(c, r);
    Row(r)->Changed = true;
    return finish();
}

// Multiplies or divides a block by 10. The rectangle holds columns in left..right and rows in
// top..bottom and is clipped to the data cells, so a selection reaching into the titles is
// accepted.
bool SrPkModel::Del10Click(const QRect &cells, bool multiply)
{
    const int left = std::max(1, cells.left());
    const int right = std::min(ColCount() - 1, cells.right());
    const int top = std::max(1, cells.top());
    const int bottom = std::min(RowCount() - 1, cells.bottom());
    if (left > right || top > bottom)
        return false;
    // The whole block is refused before any cell changes, because scaling moisture or dry matter
    // would break their sum of 100.
    for (int c = left; c <= right; ++c)
        if (c == WlagaCol() || c == SuhoCol()) {
            Dialogs::error(QStringLiteral("В селектираната област попада влага или сухо вещество.\n"
                                          "Няма да се извърши автоматична корекция."));
            return false;
        }
    const double factor = multiply ? 10.0 : 0.1;
    if (!Dialogs::confirm(
            multiply
                ? QStringLiteral("Сигурни ли сте, ще умножавате всички маркирани стойности "
                                 "по 10 ?")
                : QStringLiteral("Сигурни ли сте, ще делите всички маркирани стойности на 10 ?")))
        return false;
    for (int c = left; c <= right; ++c) {
        const int prec = Col(c)->Prec;
        for (int r = top; r <= bottom; ++r) {
            double v = 0.0;
            bool ok = false;
            ReadReal(Cell(c, r), v, CalcPrecision, 0.0, 0.0, ok);
            if (!ok)
                continue;
            // The text is rounded to the column while the number is not: 0.26 divided by 10 at two
            // decimals shows 0.03 but keeps 0.026, and a save writes 0.026.
            m_cells[r][c].text = RealToText(0, prec, false, v * factor);
            m_cells[r][c].value *= factor;
            markEdited(c, r);
            Row(r)->Changed = true;
        }
    }
    emit cellsChanged();
    return true;
}

// Writes the changed rows, updating values that exist and inserting those that do not. All rows
// share one transaction, and the flags in memory are cleared only after the commit.
void SrPkModel::NSaveClick()
{
    Hourglass wait;
    struct Stored {
        qint64 key = 0;
        int dim = 0;
        int prec = 0;
    };
    db::Transaction tx(DM->database());
    const QString update = QStringLiteral("UPDATE DHrSt SET HRST_STOIN = ? WHERE HRST_KEY = ?");
    const QString insert = QStringLiteral("INSERT INTO DHrSt (HRST_SRVN, HRST_PKZT, HRST_ORDER, "
                                          "HRST_DIM, HRST_PREC, HRST_STOIN) "
                                          "VALUES (?, ?, ?, ?, ?, ?)");
    for (int r = 1; r < RowCount(); ++r) {
        if (!Row(r)->Changed)
            continue;
        const qint32 code = RowCode(r);
        QHash<qint32, Stored> stored;
        // Holds the highest HRST_ORDER of the ingredient, so that inserted values are numbered
        // after the existing ones.
        int top = 0;
        db::Statement read(
            session(), QStringLiteral("SELECT HRST_KEY, HRST_PKZT, HRST_DIM, HRST_PREC, HRST_ORDER "
                                      "FROM DHrSt WHERE HRST_SRVN = ? ORDER BY HRST_ORDER, "
                                      "HRST_KEY"));
        read.bind(1, code);
        while (read.step()) {
            const qint32 pkzt = intOr0(read, 1);
            top = std::max(top, intOr0(read, 4));
            if (!stored.contains(pkzt))
                stored.insert(pkzt, {read.int64(0), intOr0(read, 2), intOr0(read, 3)});
        }
        // Only the cells that were edited are written, unless the row goes
        // back in the other basis (as fed or per kg of dry matter) than it
        // was stored in: then every value is rewritten in the new one.
        const bool basisChanges = (View == ViewDryMatter) != m_storedPerDm.value(code, false);
        for (int c = 1; c < ColCount(); ++c) {
            if (!basisChanges && !Edited(c, r))
                continue;
            const TNaDiPrec &col = *Col(c);
            const QString &text = Cell(c, r);
            const int p = typedPrecision(text, col.Prec);
            const double typed = m_cells[r][c].value;
            const auto it = stored.constFind(ColCode(c));
            if (it != stored.constEnd()) {
                double v = typed;
                const int rd = it->dim;
                const bool otherKind = rd != col.Dim && rd >= 1 && rd <= MaxMeasures &&
                                       col.Dim >= 1 && col.Dim <= MaxMeasures &&
                                       Measures[rd].Kind != Measures[col.Dim].Kind;
                // A value kept in a measure of another kind is shown converted
                // by the ratio of the factors; it is written back only when
                // the user typed it or the row goes back in the other basis,
                // and then through the same ratio, so that a save does not
                // multiply it again.
                if (otherKind && !m_cells[r][c].edited && !basisChanges)
                    continue;
                const double back = conversion(rd, col.Dim);
                // An existing record keeps its own measure, so the value is taken back into it and
                // rounded to the record's precision. When the ratio is 1 the number is stored
                // unrounded.
                if (rd != col.Dim && back != 1.0)
                    v = RoundReal(it->prec, v / back);
                db::Statement u(session(), update);
                u.bindAll({v, it->key});
                u.exec();
            } else {
                db::Statement i(session(), insert);
                // A new record has no measure of its own and takes the column's, so the number
                // needs no conversion.
                i.bindAll({code, ColCode(c), ++top, int(col.Dim), p, typed});
                i.exec();
            }
        }
    }
    tx.commit();
    for (int r = 1; r < RowCount(); ++r) {
        if (!Row(r)->Changed)
            continue;
        for (int c = 1; c < ColCount(); ++c)
            m_cells[r][c].edited = false;
        Row(r)->Changed = false;
        const int wc = WlagaCol();
        // Updates the remembered basis so that the next save compares with what is now stored.
        // With moisture 0 both bases give the same numbers, and the row is recorded as fed.
        m_storedPerDm.insert(RowCode(r), View == ViewDryMatter && wc > 0 &&
                                             !RealEqual(1, m_cells[r][wc].value, 0.0));
    }
    emit cellsChanged();
}

void SrPkModel::CancelCellEdit()
{
    if (!Editing())
        return;
    // The cell needs no restoring: typed text enters it only in FinishCellEdit, which puts the old
    // text back when it refuses.
    m_editCol = 0;
    m_editRow = 0;
    emit cellsChanged();
}

// False only while a cell is being edited, which asks the caller to keep the form open. Declining
// to save still gives true, and the changes are then not written.
bool SrPkModel::FormClose()
{
    if (Editing())
        return false;
    if (AnyChanged() && Dialogs::confirm(SaveQuestion))
        NSaveClick();
    return true;
}

// Copies the catalogue's standard terms to each ingredient marked 0, overwriting a term for the
// same pair of indicators and adding the others. It is all or nothing: one ingredient with a cycle
// undoes the copy for every one. False means wrong mode, declined or cycle.
bool SrPkModel::CopyStandardTerms(bool onlyMarkedCols)
{
    if (TableMode != 0)
        return false;
    if (!Dialogs::confirm(QStringLiteral("При извършване на тази групова операция\n"
                                         "трябва да сте сигурни, че не внасяте\n"
                                         "циклична зависимост между показателите\n"
                                         "на някоя суровина.\n\n"
                                         "Задавате ли стандартните зависимости\n"
                                         "за маркираните суровини и покзатели?")))
        return false;
    struct Term {
        int order = 0;
        qint32 d = 0, o = 0;
        int ddim = 0, odim = 0;
        QVariant koef;
    };
    QVector<Term> standard;
    {
        db::Statement q(session(),
                        QStringLiteral("SELECT PDPND_ORDER, PDPND_DCODE, PDPND_OCODE, PDPND_DDIM, "
                                       "PDPND_ODIM, PDPND_KOEF FROM DPDPND ORDER BY PDPND_KEY"));
        while (q.step()) {
            const qint32 d = intOr0(q, 1);
            // The filter looks only at the dependent indicator. A term is copied even when the
            // indicator it depends on is unmarked.
            if (onlyMarkedCols) {
                const int c = ColOf(d);
                if (c < 0 || Col(c)->Mark != 0)
                    continue;
            }
            // A NULL coefficient stays an invalid QVariant, so that it is written back as NULL and
            // is not mistaken for 0.
            standard.append({intOr0(q, 0), d, intOr0(q, 2), intOr0(q, 3), intOr0(q, 4),
                             q.isNull(5) ? QVariant() : q.value(5)});
        }
    }
    Hourglass wait;
    db::Transaction tx(DM->database());
    for (int r = 1; r < RowCount(); ++r) {
        if (Row(r)->Mark != 0)
            continue;
        const qint32 code = RowCode(r);
        // The measures of the ingredient's values: a coefficient is taken into
        // them as the one-ingredient editor takes the standard terms.
        QHash<qint32, int> dims;
        {
            db::Statement q(session(), QStringLiteral("SELECT HRST_PKZT, HRST_DIM FROM DHrSt "
                                                      "WHERE HRST_SRVN = ? ORDER BY HRST_ORDER"));
            q.bind(1, code);
            while (q.step())
                if (!dims.contains(intOr0(q, 0)))
                    dims.insert(intOr0(q, 0), intOr0(q, 1));
        }
        // Existing terms by their pair of codes. The map serves twice: to choose between update
        // and insert, and as the full set of terms for the cycle check.
        QHash<QPair<qint32, qint32>, qint64> keys;
        TOrderDpnd graph;
        {
            db::Statement q(session(), QStringLiteral("SELECT SDPND_KEY, SDPND_DCODE, SDPND_OCODE "
                                                      "FROM DSDPND WHERE SDPND_SCODE = ?"));
            q.bind(1, code);
            while (q.step()) {
                const QPair<qint32, qint32> pair{intOr0(q, 1), intOr0(q, 2)};
                if (!keys.contains(pair))
                    keys.insert(pair, q.int64(0));
            }
        }
        for (const Term &t : std::as_const(standard)) {
            // An indicator for which the ingredient has no value falls back to the measure in the
            // catalogue's term. A second code of 0 means there is no determining indicator, hence
            // no measure.
            int ddim = dims.value(t.d, t.ddim);
            int odim = t.o != 0 ? dims.value(t.o, t.odim) : 0;
            QVariant koef = t.koef;
            if (koef.isValid()) {
                double k = koef.toDouble();
                bool kindsAgree = true;
                quint8 status = KoefUnchanged;
                ConvertDpndKoef(k, t.ddim, ddim, t.o != 0 ? t.odim : 0, odim, kindsAgree, status);
                // Only the local k went through the conversion, so koef still holds the
                // catalogue's coefficient and fits the measures restored here.
                if (!kindsAgree) {
                    // Not convertible: the term keeps the catalogue's measures.
                    ddim = t.ddim;
                    odim = t.odim;
                } else {
                    koef = status == KoefVanished ? QVariant() : QVariant(k);
                }
            }
            const auto key = keys.constFind({t.d, t.o});
            if (key != keys.constEnd()) {
                db::Statement u(session(), QStringLiteral("UPDATE DSDPND SET SDPND_ORDER = ?, "
                                                          "SDPND_DDIM = ?, SDPND_ODIM = ?, "
                                                          "SDPND_KOEF = ? WHERE SDPND_KEY = ?"));
                u.bindAll({t.order, ddim, odim, koef, *key});
                u.exec();
            } else {
                db::Statement i(session(), QStringLiteral("INSERT INTO DSDPND (SDPND_SCODE, "
                                                          "SDPND_DCODE, SDPND_OCODE, SDPND_ORDER, "
                                                          "SDPND_DDIM, SDPND_ODIM, SDPND_KOEF) "
                                                          "VALUES (?, ?, ?, ?, ?, ?, ?)"));
                i.bindAll({code, t.d, t.o, t.order, ddim, odim, koef});
                i.exec();
                // Puts the new term among those checked for a cycle; the check reads only the
                // codes, not the key.
                keys.insert({t.d, t.o}, 0);
            }
        }
        // The ingredient's terms after the copy must still have an order.
        for (auto it = keys.constBegin(); it != keys.constEnd(); ++it) {
            TDpnd *item = graph.Find(QString::number(it.key().first));
            if (!item)
                item = graph.Add(QString::number(it.key().first));
            if (it.key().second != 0 && item->IndexOf(QString::number(it.key().second)) < 0)
                item->Add(QString::number(it.key().second), std::nullopt);
        }
        // A determining indicator that depends on nothing has no entry from the loop above, so it
        // is added with no determinants of its own.
        for (auto it = keys.constBegin(); it != keys.constEnd(); ++it)
            if (it.key().second != 0 && !graph.Find(QString::number(it.key().second)))
                graph.Add(QString::number(it.key().second));
        // Two terms such as A from B and B from A leave no possible order. The rollback also
        // discards the ingredients already handled, and the wait cursor is suspended before the
        // message appears.
        if (!graph.OrderByDeterminants()) {
            tx.rollback();
            Hourglass::suspend();
            Dialogs::error(QString::fromUtf8(HrStCycleText) + QStringLiteral("\n") + Cell(0, r));
            return false;
        }
    }
    tx.commit();
    return true;
}

// ---- marks -----------------------------------------------------------------------

void SrPkModel::ToggleRowMarks(int top, int bottom)
{
    // Limited to catalogue mode, because in ration mode the same field tells which ingredients are
    // in the ration or chosen.
    if (TableMode == 0 && toggleMarks(top, bottom, RowCount(), [this](int r) { return Row(r); }))
        emit cellsChanged();
}

void SrPkModel::ToggleColMarks(int left, int right)
{
    if (TableMode == 0 && toggleMarks(left, right, ColCount(), [this](int c) { return Col(c); }))
        emit cellsChanged();
}

void SrPkModel::SetRowMarks(int mark)
{
    if (TableMode != 0)
        return;
    setMarks(RowCount(), mark, [this](int r) { return Row(r); });
    emit cellsChanged();
}

void SrPkModel::SetColMarks(int mark)
{
    if (TableMode != 0)
        return;
    setMarks(ColCount(), mark, [this](int c) { return Col(c); });
    emit cellsChanged();
}

// Flips a row between -1 and 1 in ration mode. Rows at 0 are already in the ration and cannot be
// chosen again.
void SrPkModel::ToggleChoice(int row)
{
    TIntShort *r = Row(row);
    if (TableMode != 1 || !r || r->Mark == 0)
        return;
    r->Mark = r->Mark == 1 ? -1 : 1;
    emit cellsChanged();
}

// The codes come in the order the rows have now, so sorting or moving rows changes the order of
// the result.
QList<qint32> SrPkModel::ChosenCodes() const
{
    QList<qint32> codes;
    for (int r = 1; r < RowCount(); ++r)
        if (Row(r)->Mark == 1)
            codes << RowCode(r);
    return codes;
}

// ---- find ------------------------------------------------------------------------

int SrPkModel::FindRow(const QString &text, int from) const
{
    if (DataRows() < 1 || text.isEmpty())
        return -1;
    // Both sides are put in upper case, so the search ignores case and matches any part of the
    // name.
    const QString t = text.toUpper();
    return findNext(RowCount(), from, [&](int r) { return Cell(0, r).toUpper().contains(t); });
}

int SrPkModel::FindCol(const QString &text, int from) const
{
    if (DataCols() < 1 || text.isEmpty())
        return -1;
    const QString t = text.toUpper();
    return findNext(ColCount(), from, [&](int c) {
        // A column matches by its short designation in the title row or by its full name.
        return Cell(c, 0).toUpper().contains(t) || Col(c)->Name.text().toUpper().contains(t);
    });
}

// ---- sorting ---------------------------------------------------------------------

double SrPkModel::sortValue(int c, int r) const
{
    // Sorting goes by the text shown, not by the number behind it, so values that look equal are
    // equal. Empty and unreadable cells count as 0.
    const QString &text = Cell(c, r);
    if (text.trimmed().isEmpty())
        return 0.0;
    try {
        return TextToReal(text);
    } catch (const ConversionError &) {
        return 0.0;
    }
}

// Sorts a row by which of its first two columns are zero: class 0 has neither, 1 only the first, 2
// only the second and 3 both. The ratio is computed for class 0 alone, which avoids dividing by
// zero. The columns are taken by present position, so moving them changes the result.
SrPkRatio SrPkModel::RowRatioClass(int row) const
{
    SrPkRatio x;
    x.First = ColCount() > 1 ? sortValue(1, row) : 0.0;
    x.Second = ColCount() > 2 ? sortValue(2, row) : 0.0;
    const bool firstZero = RealEqual(CalcPrecision, x.First, 0.0);
    const bool secondZero = RealEqual(CalcPrecision, x.Second, 0.0);
    x.Class = firstZero && secondZero ? 3 : firstZero ? 1 : secondZero ? 2 : 0;
    if (x.Class == 0)
        x.Ratio = x.First / x.Second;
    return x;
}

bool SrPkModel::refusedInDmView(int columns) const
{
    if (View != ViewDryMatter)
        return false;
    // Only the leading columns that the sort uses are checked; moisture further to the right does
    // no harm.
    for (int c = 1; c <= columns && c < ColCount(); ++c)
        if (c == WlagaCol() || c == SuhoCol()) {
            Dialogs::error(QString::fromUtf8(SrPkSortDmText));
            return true;
        }
    return false;
}

// Each data row from the top walks upwards over the rows above it for as
// long as pass(moving, above) holds, and is moved to just below the row
// where it stopped. Equal rows that pass each other end reversed.
template <typename Pass> void SrPkModel::insertionSort(Pass pass)
{
    for (int i = 2; i < RowCount(); ++i) {
        int j = i - 1;
        while (j >= 1 && pass(i, j))
            --j;
        // Row i stays in place until the walk is over, so pass can keep reading it by index.
        // Ascending, 3, 1, 2 becomes 1, 3, 2 and then 1, 2, 3.
        MoveRow(i, j + 1);
    }
    emit cellsChanged();
}

bool SrPkModel::NSortClick()
{
    if (DataCols() < 1 || refusedInDmView(1))
        return false;
    Hourglass wait;
    const bool desc = Descending;
    insertionSort([this, desc](int moving, int above) {
        const double v = sortValue(1, moving);
        const double w = sortValue(1, above);
        // Equal values let the moving row pass, so running the same sort again reverses rows with
        // equal values.
        return desc ? w <= v : w >= v;
    });
    return true;
}

bool SrPkModel::NDoubleSortClick()
{
    if (DataCols() < 2 || refusedInDmView(2))
        return false;
    Hourglass wait;
    const bool desc = Descending;
    auto byValue = [desc](double v, double w) { return desc ? w <= v : w >= v; };
    insertionSort([this, desc, byValue](int moving, int above) {
        const SrPkRatio m = RowRatioClass(moving);
        const SrPkRatio a = RowRatioClass(above);
        // The classes end in the order 2, 0, 3, 1 in both directions; Descending acts only within
        // a class. Rows (6, 2), (4, 0), (0, 5), (0, 0) become (4, 0), (6, 2), (0, 0), (0, 5).
        switch (m.Class) {
        case 0:
            return a.Class == 0 ? byValue(m.Ratio, a.Ratio) : a.Class != 2;
        case 1:
            if (a.Class != 1)
                return false;
            // With the first value zero, rows go by the second in the opposite sense: descending
            // puts the smallest second value on top.
            return desc ? a.Second >= m.Second : a.Second <= m.Second;
        case 2:
            return a.Class == 2 ? byValue(m.First, a.First) : true;
        default:
            return a.Class == 1;
        }
    });
    return true;
}

template <typename OrderOf> void SrPkModel::restoreOrder(int count, OrderOf orderOf, bool rows)
{
    // Lines before i are already in place, so the search starts at i. Orders 3, 1, 2 become 1, 3,
    // 2 and then 1, 2, 3. This works because Order runs from 1 without gaps.
    for (int i = 1; i < count; ++i)
        for (int k = i; k < count; ++k)
            if (orderOf(k) == i) {
                rows ? MoveRow(k, i) : MoveCol(k, i);
                break;
            }
    emit cellsChanged();
}

void SrPkModel::NSDBSortClick()
{
    restoreOrder(
        RowCount(), [this](int r) { return Row(r)->Order; }, true);
}

void SrPkModel::NPDBSortClick()
{
    restoreOrder(
        ColCount(), [this](int c) { return Col(c)->Order; }, false);
}

void SrPkModel::NSRcpSortClick()
{
    // Highest mark first. The comparison is strict, so rows with equal marks keep their relative
    // order.
    insertionSort([this](int moving, int above) { return Row(above)->Mark < Row(moving)->Mark; });
}

void SrPkModel::NPRcpSortClick()
{
    for (int i = 2; i < ColCount(); ++i) {
        int j = i - 1;
        // The same walk as insertionSort, but over columns, and also strict, so equal marks keep
        // their order.
        while (j >= 1 && Col(j)->Mark < Col(i)->Mark)
            --j;
        MoveCol(i, j + 1);
    }
    emit cellsChanged();
}

// ---- printing --------------------------------------------------------------------

QList<QStringList> SrPkModel::PrintRows() const
{
    // Marks of 0 and above select what is printed. If no column is marked all are printed, and the
    // same goes for rows independently.
    bool anyCol = false, anyRow = false;
    for (int c = 1; c < ColCount(); ++c)
        anyCol = anyCol || Col(c)->Mark >= 0;
    for (int r = 1; r < RowCount(); ++r)
        anyRow = anyRow || Row(r)->Mark >= 0;
    QList<int> cols;
    for (int c = 1; c < ColCount(); ++c)
        if (!anyCol || Col(c)->Mark >= 0)
            cols << c;
    // Both heading lines start with an empty cell, which stands above the ingredient names.
    QStringList designations{QString()}, measures{QString()};
    for (int c : std::as_const(cols)) {
        designations << Cell(c, 0);
        const int dim = Col(c)->Dim;
        measures << (dim >= 1 && dim <= MaxMeasures ? QString(Measures[dim].Name) : QString());
    }
    QList<QStringList> out{designations, measures};
    for (int r = 1; r < RowCount(); ++r) {
        if (anyRow && Row(r)->Mark < 0)
            continue;
        QStringList line{Cell(0, r)};
        for (int c : std::as_const(cols)) {
            double v = 0.0;
            bool ok = false;
            ReadReal(Cell(c, r), v, CalcPrecision, 0.0, 0.0, ok);
            // Zeros and unreadable cells are left blank on paper; other cells are printed exactly
            // as shown in the table.
            line << (!ok || RealEqual(CalcPrecision, v, 0.0) ? QString() : Cell(c, r));
        }
        out << line;
    }
    return out;
}
