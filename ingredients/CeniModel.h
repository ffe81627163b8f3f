#pragma once

// The rules of an ingredient's dated prices (DCENI) shared by the three price
// windows, with no widget: the price valid at a day, the current price
// SRVN_CENA kept as the newest non-zero dated price, one ingredient's history,
// the prices of many ingredients for one day and the expanded price list.
// Every write goes through the data module's SavePriceForDate.

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cmath>
#include <limits>

namespace Ceni {

// The price of the ingredient valid on the day: the newest row not after it,
// rounded to 2 decimals; a zero row is taken as it is; 0 when none.
double PriceAtDate(qint32 code, const QDate &day);

// SRVN_CENA := the ingredient's newest dated price that is not 0 at 2
// decimals, or empty when it has none. Nothing is written when it already
// holds that value or the ingredient is missing.
void SyncCurrentPrice(qint32 code);

// The price text of a stored price: 2 decimals, empty for 0 at 2 decimals.
QString PriceText(double price);

// "05 март 2004".
QString DayText(const QDate &day);

} // namespace Ceni

// One ingredient's price history and the storing of a new price.
class SrvnCeniModel {
public:
    struct Row {
        QDate Date;
        double Cena = 0.0;
    };
    enum class SaveResult { Nothing, Stored, Refused };

    // Lists the history in date order; rows whose price is empty or 0 at 2
    // decimals are deleted from DCENI (one transaction).
    void Load(qint32 code);

    qint32 Code = 0;
    QString Name;
    double LastPrice = 0.0; // newest non-zero price, 0 when none
    QList<Row> History;

    // Stores Price for Day. An empty price text stores nothing. Another price
    // already stored for that day is overwritten only after Yes to "За тази
    // дата има цена. Ще коригирате ли?"; No writes nothing. A price of 0 stores
    // no row. Afterwards SRVN_CENA is the newest non-zero price.
    SaveResult Save(bool hasPrice, double price, const QDate &day);
};

// The prices of many ingredients for one day (the working date).
class SManyCnModel {
public:
    struct Row {
        qint32 Code = 0;
        QString Name;
        QDate LastDate; // day of the newest non-zero price; null when none
        double LastPrice = 0.0;
        QString NewText; // the typed new price
    };

    void AddRow(qint32 code, const QString &name);
    // Reads each row's newest non-zero price; a price of the working day is
    // put into the new-price text as well.
    void FillPrices(const QDate &today);

    QList<Row> Rows;
    bool HasPriceColumns = false; // some row has a price

    // The first row whose new-price text does not read as a price that is not
    // negative (-1 when all read).
    int FirstBadRow() const;
    // Whether the row's typed price is to be stored.
    bool RowChanged(int row) const;
    // Stores every changed row at the day, in one transaction, after every row
    // was checked: nothing is written when one is bad (its index is returned).
    // Returns -1 on success; the number of rows stored goes to Stored.
    int Save(const QDate &today, int &stored);
};

// The expanded price list of many ingredients: one column per day on which
// any of them got a price, each cell the price valid on that day.
class FullCeniModel {
public:
    struct Row {
        qint32 Code = 0;
        QString Name;
        int Order = 0; // place in tree order, from 1
        bool Mark = false;
        QList<double> Cells; // per day; NaN before the first price
    };

    // Adds an ingredient in tree order; a code missing from DSrvn is left out
    // (false).
    bool AddIngredient(qint32 code, const QString &name);
    // Reads the listed ingredients' rows of DCENI in date order.
    void Fill();

    QList<Row> Rows;
    QList<QDate> Days;
    QList<bool> DayMarks;

    static bool Empty(double cell) { return std::isnan(cell); }
    QString CellText(int row, int day) const;
    // True when the cell's price differs from a non-empty cell to its left.
    bool Changed(int row, int day) const;

    void SortByName();
    void SortByOrder();
    // The user's drags: a row (a day) taken from its place and put in at
    // another, its marks and prices going with it.
    void MoveRow(int from, int to);
    void MoveDay(int from, int to);

    // Rows of texts for printing: the marked days (all when none is marked),
    // the marked ingredients (all when none is marked); row 0 the titles.
    QList<QStringList> PrintRows() const;

private:
    QHash<qint32, int> m_rowOfCode;
};
