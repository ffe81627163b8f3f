#pragma once

// The properties of every ingredient of a group side by side, with the
// one-row and all-row setters and the write-back into DSrvn, with no widget.
// The rows are a copy; DSrvn changes only by Save.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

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

    // Appends the ingredient's row (false when it is not in DSrvn).
    bool AddIngredient(int code);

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

    // Display texts of the grid's calculated columns.
    static QString VidText(const std::optional<int> &vid);
    static QString EachText(const std::optional<int> &each);

    // Writes every row back into DSrvn in one transaction; rows whose
    // ingredient was deleted meanwhile are skipped.
    void Save();

private:
    // Sets one of the two inclusion bits (1 "основна", 2 "концентрат") on an
    // empty row, makes it 3 when the other bit alone is set, else clears it.
    void ToggleOneDefault(int row, int own, int other);
};
