#pragma once

// The properties of every ingredient of a group side by side, with the
// one-row and all-row setters and the write-back into DSrvn, with no widget.
// The rows are a copy, kept in the working table TDSProp as they change;
// DSrvn changes only by Save. The components of the composite ingredients
// are listed in the working table TDPOsKn.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace db {
class Session;
}

class SManyPrpModel {
public:
    struct Row {
        int Code = 0;
        int Order = 0;
        QString Name;
        std::optional<int> Vid;  // an empty kind is copied as 0
        std::optional<int> Each; // an empty inclusion is copied as 0
        bool Me = false;
        std::optional<int> Prec;
        std::optional<int> KPrec;
        QStringList ReadNote, EditNote;
        int OkCode = 0;
        bool Composite() const { return Vid && (*Vid == 1 || *Vid == 2); }
    };

    // One component of a composite ingredient: its code, name and kg in the
    // stored recipe (the recipe's text of the quantity).
    struct Component {
        int Code = 0;
        QString Name;
        double Kolich = 0.0;
        QString KolichText;
    };

    // The grid's columns.
    enum Column { ColOrder, ColName, ColVid, ColMe, ColEach, ColPrec, ColKPrec, ColumnCount };

    // The popup menu of a cell.
    enum class Popup { None, Vid, Each, PlusMinus };

    // The check marks of the inclusion popup of a row.
    struct EachChecks {
        bool Shown = false; // hidden for composite rows
        bool Default = false, Osn = false, Knc = false, No = false;
    };

    // Appends the ingredient's row (false when it is not in DSrvn or already
    // listed). The first row empties both working tables.
    bool AddIngredient(int code);
    // The same for many, in one transaction; gives the number of rows added.
    int AddIngredients(const QList<int> &codes);

    QList<Row> Rows;
    bool Modified = false;

    // Kind of a row: 3, 4, 5, or 0 for "Друг". Composite rows keep theirs;
    // "Друг" clears only a kind of 3, 4 or 5.
    void SetKind(int row, int kind);
    void SetKindAll(int kind);
    // The inclusion items: "всяка нова дажба", "основна", "концентрат", "не".
    void ToggleDefault(int row);
    void ToggleOsnDefault(int row);
    void ToggleKncDefault(int row);
    void NoDefault(int row);
    void NoDefaultAll();
    void ToggleMe(int row);
    void SetMeAll(bool on);
    // "+" and "-" on a precision (concentrate precision when Konc); an empty
    // one becomes 6.
    void PrecPlus(int row, bool konc);
    void PrecMinus(int row, bool konc);
    void PrecAll(int row, bool konc);
    // The user's note of a row as edited in the form.
    void SetEditNote(int row, const QStringList &lines);

    // The rows selected together in the grid: the selection follows the
    // ingredients when the order changes. It does not narrow the commands
    // for all rows ("Всички суровини са ...", "Всички с тази точност"):
    // those act on every row.
    void SetMarked(const QList<int> &rows);
    void ClearMarks() { m_marked.clear(); }
    bool IsMarked(int row) const;
    int MarkedCount() const { return int(m_marked.size()); }

    // Orders the rows by a column: by the same column again reverses the
    // direction, another column starts ascending; ties keep the place in the
    // group. False for a column that does not order (premix, inclusion).
    bool SortBy(int column);
    int SortColumn = ColOrder;
    bool Descending = false;
    // The next row after `from`, round to `from` itself, whose name holds the
    // text (without regard to case); -1 when none does.
    int FindName(const QString &text, int from) const;
    // The row of an ingredient, -1 when it is not listed.
    int RowOfCode(int code) const;

    // Which popup a cell of the grid offers.
    Popup PopupFor(int row, int column) const;
    // The checked item of the kind popup: 0 "Обемист фураж", 1
    // "Концентриран фураж", 2 "Междинен фураж", 3 "Друг".
    static int KindItem(const std::optional<int> &vid);
    static EachChecks EachChecksOf(const Row &r);
    // Captions of the inclusion items by their check mark.
    static QString DefaultCaption(bool checked);
    static QString OsnDefaultCaption(bool checked);
    static QString KncDefaultCaption(bool checked);
    // The information line of a composite row: the stored base ration or
    // concentrate it stands for; empty when there is none.
    QString LinkedCaption(int row) const;

    // Display texts of the grid's calculated columns.
    static QString VidText(const std::optional<int> &vid);
    static QString EachText(const std::optional<int> &each);

    // Lists the components of every composite row in TDPOsKn: the recipe rows
    // above zero at 6 decimals whose ingredient still exists.
    void FillComponents();
    // The listed components of a row, in recipe order.
    QList<Component> ComponentsOf(int row) const;

    // The notes of the printout, after the grid: "ЗАБЕЛЕЖКИ", then for every
    // row with a note or components an empty line, its heading (kind and
    // name in capitals), the read-only note, one line per component and the
    // user's note. Empty when no row has any.
    QStringList PrintNotes() const;

    // Writes every row back into DSrvn in one transaction; rows whose
    // ingredient was deleted meanwhile are skipped.
    void Save();

private:
    // Sets one of the two inclusion bits (1 "основна", 2 "концентрат") on an
    // empty row, makes it 3 when the other bit alone is set, else clears it.
    void ToggleOneDefault(int row, int own, int other);
    // Keeps the working copy of a changed row in TDSProp.
    void changed(int row);
    template <typename F> void forEveryRow(F &&f);

    std::shared_ptr<db::Session> m_session; // set once rows come from DSrvn
    QSet<int> m_marked;                     // codes
};
