/*
 * Stores the ration's figures as rows that each carry their own cells and texts, lined up by
 * position with one shared list of columns. A cell is found by position alone, so whatever adds or
 * moves a column must do the same in both vectors of every row. Indexes handed in and out start at
 * 1, and 1 is taken off before a vector is touched. Look-ups by code first turn the codes into
 * such indexes and then read the cell.
 */
#include "ration/RationMatrix.h"

#include "core/RealUtil.h"

#include <algorithm>

void RationMatrix::clear()
{
    m_rows.clear();
    m_cols.clear();
    Changed = false;
    LocalValues = false;
}

void RationMatrix::clearRows()
{
    m_rows.clear();
}

int RationMatrix::addColumn(qint32 pkztCode, std::unique_ptr<TNaDiPrec> col, const QString &ozn)
{
    if (!col)
        col = std::make_unique<TNaDiPrec>();
    m_cols.push_back(Col{pkztCode, std::move(col), ozn});
    // Widens the rows that already exist, so columns and rows may be added in either order.
    for (Row &r : m_rows) {
        r.cells.emplace_back(0.0);
        r.texts.emplace_back(QStringLiteral("0"));
    }
    // colCount() includes the fixed header column: after the third data column it is 4, and 3 is
    // returned.
    return colCount() - 1;
}

int RationMatrix::addRow(qint32 srvnCode, std::unique_ptr<TIntShort> row, const QString &name)
{
    if (!row)
        row = std::make_unique<TIntShort>();
    Row r;
    r.code = srvnCode;
    r.obj = std::move(row);
    r.title = name;
    r.cells.assign(m_cols.size(), TReal(0.0));
    r.texts.assign(m_cols.size(), QString());
    m_rows.push_back(std::move(r));
    return rowCount() - 1;
}

void RationMatrix::removeRow(int row)
{
    // row must be 1..dataRowCount(); erase() checks nothing, unlike the at() calls of the
    // accessors.
    m_rows.erase(m_rows.begin() + (row - 1));
}

template <typename V> static void moveEntry(V &v, int from, int to)
{
    if (from == to)
        return;
    // Here to is the place in the finished order: moving 0 to 2 in A B C D leaves B C D, then
    // gives B C A D.
    auto item = std::move(v[size_t(from)]);
    v.erase(v.begin() + from);
    v.insert(v.begin() + to, std::move(item));
}

void RationMatrix::moveRow(int from, int to)
{
    moveEntry(m_rows, from - 1, to - 1);
}

void RationMatrix::moveColumn(int from, int to)
{
    moveEntry(m_cols, from - 1, to - 1);
    for (Row &r : m_rows) {
        moveEntry(r.cells, from - 1, to - 1);
        moveEntry(r.texts, from - 1, to - 1);
    }
}

int RationMatrix::colOf(qint32 pkztCode) const
{
    // The first match wins if a code occurs twice.
    for (size_t i = 0; i < m_cols.size(); ++i)
        if (m_cols[i].code == pkztCode)
            return int(i) + 1;
    return -1;
}

int RationMatrix::rowOf(qint32 srvnCode) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].code == srvnCode)
            return int(i) + 1;
    return -1;
}

void RationMatrix::setValueAndText(int col, int row, double v)
{
    setValue(col, row, v);
    setText(col, row, RealToText(0, column(col).Prec, false, v));
}

double RationMatrix::valueByCode(qint32 srvnCode, qint32 pkztCode, bool *found) const
{
    const int r = rowOf(srvnCode);
    const int c = r > 0 ? colOf(pkztCode) : -1;
    if (found)
        *found = r > 0 && c > 0;
    return r > 0 && c > 0 ? value(c, r) : 0.0;
}

void RationMatrix::GetSpValue(const QString &pkztCode, const QString &srvnCode, double &value,
                              bool &isMe, bool &isMicro, bool &zeroOrMissing) const
{
    value = 0.0;
    isMe = false;
    isMicro = false;
    zeroOrMissing = true;
    bool okP = false;
    bool okS = false;
    const int c = colOf(pkztCode.trimmed().toInt(&okP));
    const int r = rowOf(srvnCode.trimmed().toInt(&okS));
    if (!okP || !okS || c < 1 || r < 1)
        return;
    // Both flags are set before the text is looked at, so an empty cell still reports them.
    isMicro = column(c).IsMicro;
    isMe = row(r).IsMe;
    // The text decides whether there is a value at all: "" and "0.00" both count as missing,
    // whatever the value object holds.
    const QString &t = text(c, r);
    const bool digit = std::any_of(t.begin(), t.end(), [](QChar ch) {
        return ch >= QLatin1Char('1') && ch <= QLatin1Char('9');
    });
    if (!digit)
        return;
    value = this->value(c, r);
    zeroOrMissing = RealEqual(column(c).Prec, value, 0.0);
}

QString RationMatrix::statusText() const
{
    return LocalValues ? QStringLiteral("Локално за дажбата") : QStringLiteral("От базата данни");
}
