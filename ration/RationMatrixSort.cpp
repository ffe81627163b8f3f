/*
 * Searches, sorts and lists the ration matrix for printing. Sorts by value read the cell texts, so
 * they follow the view and rounding on the screen, and they share one insertion sort that differs
 * only in its key and its test. The sorts by stored order or mark read the row and column objects
 * instead. Rows and columns are moved only through the matrix's own move methods, which keep cells
 * and texts with them.
 */
#include "ration/RationMatrixSort.h"

#include "core/DclDjb.h"
#include "core/Measure.h"
#include "core/RealUtil.h"
#include "ration/RationMatrix.h"
#include "ration/RationMatrixRules.h"

#include <functional>

namespace {

// A cell's value as the user sees it; an empty or unreadable text is 0.
double CellNumber(const RationMatrix &m, int col, int row)
{
    const QString &t = m.text(col, row);
    if (t.trimmed().isEmpty())
        return 0.0;
    // TextToReal() reports a bad text by throwing; catching it here lets a sort or a print run go
    // on.
    try {
        return TextToReal(t);
    } catch (const ConversionError &) {
        return 0.0;
    }
}

// The insertion sort of the rows: row i moves up past every earlier row p for
// which passes(i's key, p's key) holds. Keys are computed once and moved with
// their rows.
template <typename Key>
void InsertionSortRows(RationMatrix &m, const std::function<Key(int)> &keyOf,
                       const std::function<bool(const Key &, const Key &)> &passes)
{
    const int n = m.dataRowCount();
    std::vector<Key> keys;
    keys.reserve(size_t(n));
    for (int r = 1; r <= n; ++r)
        keys.push_back(keyOf(r));
    for (int i = 2; i <= n; ++i) {
        // keys[i - 1] belongs to row i and keys[j - 2] to the row just above position j. With
        // ascending keys 3, 5, 4 row 3 passes the 5, stops at the 3 and moves to position 2. The
        // same move is then made in keys, or later comparisons would use another row's key.
        int j = i;
        while (j > 1 && passes(keys[size_t(i - 1)], keys[size_t(j - 2)]))
            --j;
        if (j != i) {
            m.moveRow(i, j);
            Key k = keys[size_t(i - 1)];
            keys.erase(keys.begin() + (i - 1));
            keys.insert(keys.begin() + (j - 1), k);
        }
    }
}

bool PassesInDirection(double own, double earlier, bool descending)
{
    // Equality counts as passing, so rows with equal keys end up in reverse order, and sorting
    // again turns them round once more.
    return descending ? earlier <= own : earlier >= own;
}

bool Contains(const QString &where, const QString &upperText)
{
    return where.toUpper().contains(upperText);
}

} // namespace

int FindMatrixRow(const RationMatrix &m, const QString &text, int current)
{
    const int n = m.dataRowCount();
    if (n < 1 || text.isEmpty())
        return -1;
    const QString up = text.toUpper();
    // The search begins after current and wraps round, testing current itself last: with 5 rows
    // and current 4 the order is 5, 1, 2, 3, 4. A current outside the data is replaced by n, which
    // makes row 1 the first one tested.
    const int start = (current >= 1 && current <= n) ? current : n;
    for (int k = 1; k <= n; ++k) {
        const int r = (start - 1 + k) % n + 1;
        if (Contains(m.rowTitle(r), up))
            return r;
    }
    return -1;
}

int FindMatrixColumn(const RationMatrix &m, const QString &text, int current)
{
    const int n = m.dataColCount();
    if (n < 1 || text.isEmpty())
        return -1;
    const QString up = text.toUpper();
    const int start = (current >= 1 && current <= n) ? current : n;
    for (int k = 1; k <= n; ++k) {
        const int c = (start - 1 + k) % n + 1;
        // The title shown and the indicator's name both count as a match.
        if (Contains(m.colTitle(c), up) || Contains(m.column(c).Name.text(), up))
            return c;
    }
    return -1;
}

void SortMatrixRowsByFirst(RationMatrix &m, SortDirection dir)
{
    if (m.dataColCount() < 1)
        return;
    const bool desc = dir == SortDirection::Descending;
    InsertionSortRows<double>(
        m, [&m](int r) { return CellNumber(m, 1, r); },
        [desc](const double &own, const double &earlier) {
            return PassesInDirection(own, earlier, desc);
        });
}

void SortMatrixRowsByRatio(RationMatrix &m, SortDirection dir)
{
    if (m.dataColCount() < 2)
        return;
    struct Key {
        int group = 0; // 0 first only, 1 both, 2 neither, 3 second only
        double value = 0.0;
    };
    const bool desc = dir == SortDirection::Descending;
    InsertionSortRows<Key>(
        m,
        [&m](int r) {
            const double a = CellNumber(m, 1, r);
            const double b = CellNumber(m, 2, r);
            // Sorting by first / second needs a nonzero divisor, so rows are grouped by which of
            // the two is zero; only group 1 divides.
            const bool az = RealEqual(CalcPrecision, a, 0.0);
            const bool bz = RealEqual(CalcPrecision, b, 0.0);
            if (!az && bz)
                return Key{0, a};
            if (!az && !bz)
                return Key{1, a / b};
            if (az && bz)
                return Key{2, 0.0};
            return Key{3, b};
        },
        [desc](const Key &own, const Key &earlier) {
            // The group order is the same for both directions; dir acts only inside a group.
            if (own.group != earlier.group)
                return own.group < earlier.group;
            switch (own.group) {
            case 0:
            case 1:
                return PassesInDirection(own.value, earlier.value, desc);
            case 3:
                // With the first value zero only the divisor is left to compare, and a larger
                // divisor means a smaller ratio, hence the reversed direction.
                return PassesInDirection(own.value, earlier.value, !desc);
            default:
                // Rows with both values zero never pass each other and keep their order.
                return false;
            }
        });
}

bool MatrixSortRefused(const RationMatrix &m, int columns, int view, const MatrixKeyColumns &keys)
{
    // As fed, both columns hold real figures and can be sorted by; the refusal concerns the
    // dry-matter view alone.
    if (view != MatrixDryMatter)
        return false;
    // columns is how many leading columns the sort uses as keys, cut off at the columns that
    // exist.
    for (int c = 1; c <= columns && c <= m.dataColCount(); ++c)
        if (c == keys.suho || c == keys.wlaga)
            return true;
    return false;
}

QString MatrixSortRefusedText()
{
    return QStringLiteral(
        "При данни в сухото вещество\nне може да се сортира по влага или сухо вещество");
}

void SortMatrixRowsByOrder(RationMatrix &m)
{
    const int n = m.dataRowCount();
    // Positions before pos are settled, so the search starts at pos. Orders 3, 1, 2 become 1, 3, 2
    // and then 1, 2, 3. If no row from pos on has that number, the row standing there stays; of
    // two with the same number the first is taken.
    for (int pos = 1; pos <= n; ++pos)
        for (int r = pos; r <= n; ++r)
            if (m.row(r).Order == pos) {
                if (r != pos)
                    m.moveRow(r, pos);
                break;
            }
}

void SortMatrixColumnsByOrder(RationMatrix &m)
{
    const int n = m.dataColCount();
    for (int pos = 1; pos <= n; ++pos)
        for (int c = pos; c <= n; ++c)
            if (m.column(c).Order == pos) {
                if (c != pos)
                    m.moveColumn(c, pos);
                break;
            }
}

void SortMatrixColumnsByMark(RationMatrix &m)
{
    const int n = m.dataColCount();
    for (int i = 2; i <= n; ++i) {
        // Highest mark first. The strict comparison keeps columns of equal mark in their order:
        // marks 0, 2, 1, 2 become 2, 2, 1, 0.
        const int own = m.column(i).Mark;
        int j = i;
        while (j > 1 && int(m.column(j - 1).Mark) < own)
            --j;
        if (j != i)
            m.moveColumn(i, j);
    }
}

QList<QStringList> MatrixPrintRows(const RationMatrix &m)
{
    QList<int> cols;
    // A negative mark keeps a column out of the print.
    for (int c = 1; c <= m.dataColCount(); ++c)
        if (m.column(c).Mark >= 0)
            cols << c;
    // The two heading lines, designations and units, start with an empty cell that stands above
    // the row titles.
    QStringList ozn{QString()}, dims{QString()};
    for (int c : cols) {
        ozn << m.colTitle(c);
        const int d = m.column(c).Dim;
        dims << (d >= 1 && d <= MeasureCount ? Measures[d].Name.text() : QString());
    }
    QList<QStringList> rows{ozn, dims};
    for (int r = 1; r <= m.dataRowCount(); ++r) {
        QStringList line{m.rowTitle(r)};
        for (int c : cols) {
            const QString &t = m.text(c, r);
            const double v = CellNumber(m, c, r);
            // Zero and unreadable cells print empty; the others print the text as shown, not a
            // newly formatted number.
            line << (RealEqual(CalcPrecision, v, 0.0) ? QString() : t.trimmed());
        }
        rows << line;
    }
    return rows;
}
