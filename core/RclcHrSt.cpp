/*
 * Recalculates values that depend linearly on one another after one of them has changed. A
 * TOrderDpnd holds items in order, each with a stored, a calculated and a new text and with terms
 * that name other items and their coefficients. OrderByDeterminants has to bring the items into
 * order before RecalcDependents, which passes over them once and relies on finding the determining
 * values already computed. Stored values are loaded before that; UpdateRows and FillUpdateGrid
 * then list what came out different.
 */
#include "core/RclcHrSt.h"

#include <QSet>

#include <algorithm>

#include "core/DMu.h"
#include "core/RealUtil.h"
#include "platform/db/Table.h"
#include "platform/ui/StringGrid.h"

namespace {

// Coefficients count as zero at 5 decimals.
constexpr int KoefPrecision = 5;

bool isZeroKoef(double k)
{
    return RealEqual(KoefPrecision, k, 0.0);
}

// A value text read as a real; false for an empty text or one that is no number.
bool readValue(const QString &text, double &value)
{
    if (text.isEmpty())
        return false;
    try {
        value = TextToReal(text);
        return true;
    } catch (const ConversionError &) {
        return false;
    }
}

// An empty or unreadable stored text counts as 0.
double storedNumber(const TDpnd *item)
{
    double v = 0.0;
    return readValue(item->Stored, v) ? v : 0.0;
}

} // namespace

int TDpnd::IndexOf(const QString &code) const
{
    for (int i = 0; i < m_terms.size(); ++i)
        if (m_terms.at(i).Code == code)
            return i;
    return -1;
}

int TDpnd::Add(const QString &code, std::optional<double> koef)
{
    bool ok = false;
    // A code that is no number gets the value 0, the same as the constant term "0". The ordering
    // and the dependency searches pass over terms whose value is not positive.
    const int number = code.toInt(&ok);
    m_terms.append(TDpndTerm{code, koef, ok ? number : 0});
    return int(m_terms.size()) - 1;
}

void DpndValue(const TDpnd *item, double &value, bool &has)
{
    value = 0.0;
    has = false;
    if (!item)
        return;
    // The first text that is not empty decides: new, then calculated, then stored. If it is no
    // number, the item has no value; the next text is not tried.
    const QString &text = !item->New.isEmpty()    ? item->New
                          : !item->Calc.isEmpty() ? item->Calc
                                                  : item->Stored;
    double v = 0.0;
    if (readValue(text, v)) {
        value = v;
        has = true;
    }
}

const QHash<QString, int> &TOrderDpnd::index() const
{
    // The index is built at the first search and kept until positions change. Code that moves or
    // removes items must reset m_indexValid, as Clear and OrderByDeterminants do.
    if (!m_indexValid) {
        m_index.clear();
        m_index.reserve(qsizetype(m_items.size()));
        // Walking backwards, the first position of a repeated code wins.
        for (int i = Count() - 1; i >= 0; --i)
            m_index.insert(m_items[size_t(i)].code, i);
        m_indexValid = true;
    }
    return m_index;
}

int TOrderDpnd::IndexOf(const QString &code) const
{
    return index().value(code, -1);
}

TDpnd *TOrderDpnd::Find(const QString &code) const
{
    const int i = IndexOf(code);
    return i < 0 ? nullptr : Objects(i);
}

TDpnd *TOrderDpnd::Add(const QString &code)
{
    // A repeated code is added as a further item, but searches by code find the first. The items
    // are held by pointer, so the returned address outlives growth and reordering of the list,
    // until Clear.
    m_items.push_back(Entry{code, std::make_unique<TDpnd>()});
    if (m_indexValid && !m_index.contains(code))
        m_index.insert(code, Count() - 1);
    return m_items.back().item.get();
}

void TOrderDpnd::Clear()
{
    m_items.clear();
    m_index.clear();
    m_indexValid = false;
}

// Gives for each position the positions of the items its terms name. Constants and codes that are
// not in the list are left out, so they affect neither the order nor the search for cycles.
std::vector<std::vector<int>> TOrderDpnd::determinantPositions() const
{
    const auto &idx = index();
    std::vector<std::vector<int>> det(m_items.size());
    for (size_t i = 0; i < m_items.size(); ++i)
        for (const TDpndTerm &t : m_items[i].item->Terms()) {
            if (t.CodeValue <= 0)
                continue;
            const int p = idx.value(t.Code, -1);
            if (p >= 0)
                det[i].push_back(p);
        }
    return det;
}

bool TOrderDpnd::HasCycle() const
{
    // Depth-first search with three colours; iterative, so that a long chain
    // cannot exhaust the stack.
    const auto det = determinantPositions();
    const int n = Count();
    std::vector<char> colour(size_t(n), 0); // 0 new, 1 on the path, 2 done
    std::vector<std::pair<int, size_t>> path;
    // Each item not yet seen starts a search of its own, since the list may consist of unconnected
    // groups.
    for (int s = 0; s < n; ++s) {
        if (colour[size_t(s)])
            continue;
        colour[size_t(s)] = 1;
        path.push_back({s, 0});
        while (!path.empty()) {
            // These are references into the path, and the push below can move its storage; they
            // must not be used after it in the same round.
            auto &[v, next] = path.back();
            if (next < det[size_t(v)].size()) {
                const int w = det[size_t(v)][next++];
                // An item still on the path has been met again, which closes a cycle. An item that
                // names itself counts as one too.
                if (colour[size_t(w)] == 1)
                    return true;
                if (colour[size_t(w)] == 0) {
                    colour[size_t(w)] = 1;
                    path.push_back({w, 0});
                }
            } else {
                colour[size_t(v)] = 2;
                path.pop_back();
            }
        }
    }
    return false;
}

bool TOrderDpnd::OrderByDeterminants()
{
    // On a cycle the list stays as it was.
    if (HasCycle())
        return false;
    // The item at position i moves behind the last of its determining items
    // and position i is examined again; without a cycle this ends. The moves
    // work on item numbers, the items themselves are put in place at the end.
    const auto det = determinantPositions(); // by the items' positions now
    const int n = Count();
    std::vector<int> ord(static_cast<size_t>(n)), pos(static_cast<size_t>(n));
    // ord gives the item at a position and pos the position of an item. Both are needed, because
    // det keeps the numbers from before the moves.
    for (int k = 0; k < n; ++k)
        ord[size_t(k)] = pos[size_t(k)] = k;
    int i = 0;
    while (i < n - 1) {
        int m = 0;
        for (int d : det[size_t(ord[size_t(i)])])
            m = std::max(m, pos[size_t(d)]);
        if (m > i) {
            // If A, B, C stand in this order and A depends on C, then i is 0 and m is 2, and the
            // rotation gives B, C, A. Position 0 now holds B and is examined next.
            std::rotate(ord.begin() + i, ord.begin() + i + 1, ord.begin() + m + 1);
            for (int p = i; p <= m; ++p)
                pos[size_t(ord[size_t(p)])] = p;
        } else {
            ++i;
        }
    }
    std::vector<Entry> ordered;
    ordered.reserve(m_items.size());
    for (int k : ord)
        ordered.push_back(std::move(m_items[size_t(k)]));
    m_items = std::move(ordered);
    m_indexValid = false;
    return true;
}

bool TOrderDpnd::HasDeterminant(const QString &from, const QString &target) const
{
    // Breadth first from `from`; each indicator is taken once, so that a
    // cycle in the terms ends the search.
    QVector<QString> work{from};
    QSet<QString> seen{from};
    for (qsizetype k = 0; k < work.size(); ++k) {
        const QString entry = work.at(k);
        // The start itself is compared first, so an indicator counts as determined by itself. A
        // target that is named in a term but is no item of the list is found as well.
        if (entry == target)
            return true;
        const TDpnd *item = Find(entry);
        if (!item)
            continue;
        for (const TDpndTerm &t : item->Terms())
            if (t.CodeValue > 0 && !seen.contains(t.Code)) {
                seen.insert(t.Code);
                work.append(t.Code);
            }
    }
    return false;
}

// Without `all`, the item of `code` takes over the two given texts and the items behind it are
// recalculated. With `all`, the given texts are not used and that item is recalculated too. The
// result is true when a recalculated item has a new value or a calculated text unlike its stored
// one; an unknown code gives false.
bool TOrderDpnd::RecalcDependents(const QString &code, const QString &storedValue,
                                  const QString &newValue, bool all)
{
    const int a = IndexOf(code);
    if (a < 0)
        return false;
    if (!all) {
        TDpnd *changed = Objects(a);
        changed->Stored = storedValue.left(255);
        changed->Calc.clear();
        changed->New = newValue.left(255);
    }

    // The indicators from which `code` is reached: found once, walking the
    // terms backwards from it, each indicator taken once.
    const auto &idx = index();
    QHash<QString, QVector<int>> users; // determining code -> items that name it
    for (int p = 0; p < Count(); ++p) {
        if (idx.value(m_items[size_t(p)].code) != p)
            continue; // a repeated code: the walk follows the first item only
        for (const TDpndTerm &t : m_items[size_t(p)].item->Terms())
            if (t.CodeValue > 0)
                users[t.Code].append(p);
    }
    std::vector<char> reaches(size_t(Count()), 0);
    // If B names A and C names B, a change of A marks B first and, through B's code, then C.
    QVector<QString> work{code};
    for (qsizetype k = 0; k < work.size(); ++k) {
        const auto it = users.constFind(work.at(k));
        if (it == users.constEnd())
            continue;
        for (int p : *it)
            if (!reaches[size_t(p)]) {
                reaches[size_t(p)] = 1;
                work.append(m_items[size_t(p)].code);
            }
    }
    auto dependsOnChanged = [&](int p) {
        const QString &c = m_items[size_t(p)].code;
        // The walk marked first items only, so a repeated code takes the answer of its first item.
        return c == code || reaches[size_t(idx.value(c))];
    };

    bool anyChanged = false;
    // One pass is enough because determining items stand in front: their Calc is up to date when a
    // later item reads it.
    for (int p = all ? a : a + 1; p < Count(); ++p) {
        if (!dependsOnChanged(p))
            continue;
        TDpnd *item = Objects(p);
        // Cleared even if nothing can be computed below, so that no result of an earlier run
        // remains; the item's value is then its new or stored one.
        item->Calc.clear();
        double sum = 0.0;
        bool computed = false;

        // With two or more terms each needs a coefficient other than zero, or the item is not
        // computed at all. A single term may lack it, which leads to the proportional case below.
        bool usable = true;
        if (item->Count() >= 2)
            for (const TDpndTerm &t : item->Terms())
                if (!t.Koef || isZeroKoef(*t.Koef)) {
                    usable = false;
                    break;
                }

        if (usable) {
            for (const TDpndTerm &t : item->Terms()) {
                if (t.Code == QLatin1String("0")) {
                    const double k = t.Koef.value_or(0.0);
                    sum += k;
                    // A constant of zero does not by itself make a result.
                    if (!isZeroKoef(k))
                        computed = true;
                    continue;
                }
                // A determining item that is absent from the list or has no value adds nothing;
                // the other terms still count.
                const TDpnd *det = Find(t.Code);
                if (!det)
                    continue;
                double value = 0.0;
                bool has = false;
                // A new value typed for a determining item goes before its calculated one and so
                // carries on to its dependents.
                DpndValue(det, value, has);
                if (!has)
                    continue;
                if (t.Koef && !isZeroKoef(*t.Koef)) {
                    // With a constant of 3 and a coefficient of 0.5 on a value of 40 the sum
                    // becomes 23.
                    sum += *t.Koef * value;
                    computed = true;
                } else {
                    // A single term without coefficient: the item keeps its
                    // proportion to the determining indicator.
                    const double detStored = storedNumber(det);
                    if (!RealEqual(det->Prec, detStored, 0.0) &&
                        !RealEqual(det->Prec, detStored, value) && !item->Stored.isEmpty()) {
                        // A stored 10 whose determining value went from 4 to 6 becomes 10 * 6 / 4
                        // = 15. The conditions above rule out a division by zero and leave the
                        // item alone when the determining value has not changed at its precision.
                        sum = storedNumber(item) * value / detStored;
                        computed = true;
                    }
                }
            }
        }
        if (computed)
            item->Calc = RealToText(0, item->Prec, false, sum);
        // A new value counts as a change even when nothing could be calculated.
        if ((!item->Calc.isEmpty() && item->Calc != item->Stored) || !item->New.isEmpty())
            anyChanged = true;
    }
    return anyChanged;
}

QVector<TDpndUpdateRow> TOrderDpnd::UpdateRows(const QString &code, bool all) const
{
    QVector<TDpndUpdateRow> rows;
    // With `all` the whole list is gone through, otherwise the part from the item of `code` on; an
    // unknown code then gives no rows.
    const int a = all ? 0 : IndexOf(code);
    if (a < 0)
        return rows;
    for (int p = a; p < Count(); ++p) {
        const TDpnd *item = Objects(p);
        double calc = 0.0;
        const bool hasCalc = readValue(item->Calc, calc);
        // Calculated and stored are compared as numbers at the item's precision, so a mere
        // difference in writing lists nothing. An empty stored text is taken as 0 here.
        const bool listed =
            (hasCalc && !RealEqual(item->Prec, calc, storedNumber(item))) || !item->New.isEmpty();
        if (!listed)
            continue;
        TDpndUpdateRow row;
        row.Code = Strings(p);
        row.Stored = item->Stored;
        row.Calc = item->Calc;
        // The same precedence as in DpndValue, but the text is taken as it stands, number or not.
        row.Shown = !item->New.isEmpty()    ? item->New
                    : !item->Calc.isEmpty() ? item->Calc
                                            : item->Stored;
        // The changed indicator's own value was typed, not computed.
        if (!all && p == a)
            row.Calc.clear();
        rows.append(row);
    }
    return rows;
}

// Row 0 is not written; the data begin in row 1 with name, symbol, stored, calculated and shown
// value. The object in column 0 carries the numeric code, by which a row can be traced back to its
// indicator.
void TOrderDpnd::FillUpdateGrid(const QString &code, bool all, StringGrid &grid,
                                const TIndicatorNames &names) const
{
    const QVector<TDpndUpdateRow> rows = UpdateRows(code, all);
    if (grid.colCount() < 5)
        grid.setColCount(5);
    // One data row stays even when nothing is listed; it is then empty.
    grid.setRowCount(int(std::max<qsizetype>(rows.size(), 1)) + 1);
    // With no rows the loop below writes nothing, so the remaining data row has to be emptied
    // here.
    for (int c = 0; c < grid.colCount(); ++c) {
        grid.setCell(c, 1, QString());
        grid.setObject(c, 1, QVariant());
    }
    for (int r = 0; r < rows.size(); ++r) {
        const TDpndUpdateRow &row = rows.at(r);
        const int codeValue = row.Code.toInt();
        QString name, ozn;
        if (names)
            names(codeValue, name, ozn);
        grid.setCell(0, r + 1, name);
        grid.setCell(1, r + 1, ozn);
        grid.setCell(2, r + 1, row.Stored);
        grid.setCell(3, r + 1, row.Calc);
        grid.setCell(4, r + 1, row.Shown);
        grid.setObject(0, r + 1, codeValue);
    }
    // The changed indicator's own row, when it leads the list, stays above
    // the rows to confirm.
    const bool ownRowFirst = !all && !rows.isEmpty() && rows.constFirst().Code == code;
    // A second fixed row needs at least one row left to scroll below it: the own row with two
    // dependents makes 4 rows, 2 of them fixed, while the own row alone makes 2 rows, 1 of them
    // fixed.
    grid.setFixedRows(ownRowFirst && grid.rowCount() >= 3 ? 2 : 1);
}

void TOrderDpnd::FillUpdateGrid(const QString &code, bool all, StringGrid &grid) const
{
    // Without the data module the grid is still filled, with names and symbols left empty.
    if (!DM) {
        FillUpdateGrid(code, all, grid, TIndicatorNames());
        return;
    }
    db::Table &pokaz = DM->PokazTable;
    const bool wasOpen = pokaz.active();
    if (!wasOpen)
        pokaz.open();
    // Looking up names moves the cursor of a table that others may be using. Its state is put back
    // afterwards: closed if it was closed, otherwise at this bookmark.
    const db::Bookmark mark = pokaz.bookmark();
    FillUpdateGrid(code, all, grid, [&pokaz](int c, QString &name, QString &ozn) {
        if (!pokaz.locate(QStringLiteral("PKZT_CODE ID"), c))
            return false;
        name = pokaz.field(QStringLiteral("PKZT_NAME")).asString();
        ozn = pokaz.field(QStringLiteral("PKZT_OZN")).asString();
        return true;
    });
    if (!wasOpen)
        pokaz.close();
    else if (mark && pokaz.bookmarkValid(mark))
        pokaz.gotoBookmark(mark);
}

void TOrderDpnd::LoadStoredValues(db::Table &table, const QString &codeField,
                                  const QString &valueField)
{
    // The two fields are fetched once and read anew for each row as the table moves on. The walk
    // leaves the table at its end.
    const db::Field &codes = table.field(codeField);
    const db::Field &values = table.field(valueField);
    for (table.first(); !table.eof(); table.next()) {
        // A null value stays an empty text, which means that the item has no stored value, unlike
        // a 0.
        QString value;
        if (!values.isNull()) {
            value = values.asString();
            // A real is written as the user reads it, with the locale's sign.
            if (values.dataType() == db::FieldType::Float)
                value.replace(u'.', LocaleDecimalSeparator);
        }
        // Rows whose code is not in the list are passed over; the false result is of no interest
        // here.
        SetStoredValue(codes.asString(), value);
    }
}

bool TOrderDpnd::SetStoredValue(const QString &code, const QString &value)
{
    TDpnd *item = Find(code);
    if (!item)
        return false;
    // Cut to 255 characters as in RecalcDependents. The calculated and new texts stay as they are.
    item->Stored = value.left(255);
    return true;
}
