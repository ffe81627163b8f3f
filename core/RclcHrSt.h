#pragma once

#include <QHash>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class StringGrid;
namespace db {
class Table;
}

// Dependent indicators: an indicator's value is the sum of coefficient x value
// of each of its determining indicators plus a free term. When one value
// changes, the values that depend on it, directly or through others, are
// recomputed in an order in which every indicator comes after the ones it
// depends on. Values travel as texts at the indicator's precision.

// One term of a dependent indicator: the determining indicator's code as
// decimal text ("0" for the free term) and its coefficient, when given.
struct TDpndTerm {
    QString Code;
    std::optional<double> Koef;
    int CodeValue = 0; // Code as a number; 0 when it is none
};

// One indicator of a dependency graph with its terms.
class TDpnd {
public:
    TDpnd() = default;

    QString Stored; // the value as stored; empty when none
    QString Calc;   // the value computed from the determining indicators
    QString New;    // a value typed and not stored yet
    int Prec = 0;   // precision of the values
    QString Ozn;    // designation (filled by the ration editor)
    int Dim = 0;    // measure of the values (filled by the ration editor)

    // The terms, in the order they were added.
    int Count() const { return int(m_terms.size()); }
    const QString &Strings(int i) const { return m_terms.at(i).Code; }
    const std::optional<double> &Koef(int i) const { return m_terms.at(i).Koef; }
    const TDpndTerm &Term(int i) const { return m_terms.at(i); }
    const QVector<TDpndTerm> &Terms() const { return m_terms; }
    // Index of the term of a determining indicator, -1 when none.
    int IndexOf(const QString &code) const;
    // Appends a term; returns its index.
    int Add(const QString &code, std::optional<double> koef = std::nullopt);
    // Removes every term.
    void Clear() { m_terms.clear(); }

private:
    QVector<TDpndTerm> m_terms;
};

// The current value of an item: its New text when not empty, else Calc, else
// Stored, read as a real. With all three empty (or the text no number) the
// value is 0 and has is false.
void DpndValue(const TDpnd *item, double &value, bool &has);

// One row of the list of changed values that the user confirms.
struct TDpndUpdateRow {
    QString Code;   // the indicator's code
    QString Stored; // column "stored"
    QString Calc;   // column "computed"
    QString Shown;  // column "new": New, else Calc, else Stored
};

// Finds an indicator's name and designation by its code (in the indicator
// catalogue); false when there is no such indicator.
using TIndicatorNames = std::function<bool(int code, QString &name, QString &ozn)>;

// A dependency graph: indicator codes as decimal text, each with its item,
// which the graph owns.
class TOrderDpnd {
public:
    TOrderDpnd() = default;
    TOrderDpnd(const TOrderDpnd &) = delete;
    TOrderDpnd &operator=(const TOrderDpnd &) = delete;

    int Count() const { return int(m_items.size()); }
    const QString &Strings(int i) const { return m_items.at(size_t(i)).code; }
    TDpnd *Objects(int i) const { return m_items.at(size_t(i)).item.get(); }
    // Position of an indicator, -1 when it is no item of the graph.
    int IndexOf(const QString &code) const;
    // The item of an indicator, or null.
    TDpnd *Find(const QString &code) const;
    // Appends an indicator with a new, empty item and returns the item.
    TDpnd *Add(const QString &code);
    // Frees every item and empties the graph.
    void Clear();

    // Puts the items in dependency order: every item after the items it
    // depends on, the others keeping their relative order. Returns false, and
    // leaves the order unchanged, when the terms form a cycle.
    [[nodiscard]] bool OrderByDeterminants();
    // True when the terms form a cycle (an item that depends on itself,
    // directly or through others).
    bool HasCycle() const;
    // True when target is from itself or is reached from from through
    // determining indicators.
    bool HasDeterminant(const QString &from, const QString &target) const;
    // Recomputes Calc of the items that depend on the indicator whose value
    // changed. Without all, that indicator takes storedValue and newValue
    // first. True when an examined item's computed value differs from its
    // stored one, or it has a typed value.
    bool RecalcDependents(const QString &code, const QString &storedValue, const QString &newValue,
                          bool all);
    // The items to list for confirmation after RecalcDependents: from the
    // changed indicator (without all) or from the first item (with all), each
    // whose computed value differs from its stored one at its precision, or
    // that has a typed value. Without all, the changed indicator's own row,
    // when listed, has no computed value.
    QVector<TDpndUpdateRow> UpdateRows(const QString &code, bool all) const;
    // Lists UpdateRows in a text grid from row 1 on for the user to confirm:
    // name, designation, stored, computed and new value, the code attached to
    // column 0. Without all, the changed indicator's row is made a fixed row.
    // Rows of an earlier listing are removed.
    void FillUpdateGrid(const QString &code, bool all, StringGrid &grid,
                        const TIndicatorNames &names) const;
    // The same with the names and designations of the indicator catalogue
    // (the data module's DPkzt.DB, which keeps its current row).
    void FillUpdateGrid(const QString &code, bool all, StringGrid &grid) const;
    // Sets every item's Stored text from a table's rows: the value field's
    // text (empty for NULL) goes to the item whose code is the code field's
    // text. Rows of indicators that are no items are passed over.
    void LoadStoredValues(db::Table &table, const QString &codeField, const QString &valueField);
    // Sets an indicator's Stored text (at most 255 characters); false when the
    // code is no item of the graph.
    bool SetStoredValue(const QString &code, const QString &value);

private:
    struct Entry {
        QString code;
        std::unique_ptr<TDpnd> item;
    };
    const QHash<QString, int> &index() const;
    // Positions of the items that each item depends on directly (items of the
    // graph only, the free term and unknown codes left out).
    std::vector<std::vector<int>> determinantPositions() const;

    std::vector<Entry> m_items;
    mutable QHash<QString, int> m_index; // code -> first position
    mutable bool m_indexValid = false;
};
