#pragma once

// The properties of one ingredient (kind, default inclusion, premix flag,
// quantity precisions and the two notes) read from and written to DSrvn,
// with no widget.

#include <QString>
#include <QStringList>

class SrvnPropModel {
public:
    // Reads the ingredient's row; false when it is missing.
    bool Load(int code);

    int Code = 0;
    QString Name;
    int Vid = 0;    // 0 when empty
    int OkCode = 0; // the stored base ration or concentrate of kinds 1 and 2
    int Each = 0;
    bool Me = false;
    int Prec = 6;  // 6 when empty
    int KPrec = 6; // 6 when empty
    QStringList ReadNote;
    QStringList EditNote;
    // "Основна дажба: <name>;  код: <code>" for kind 1 (or "Концентрат" for
    // kind 2); the bare kind name when the stored ration is missing.
    QString LinkedText;

    bool Composite() const { return Vid == 1 || Vid == 2; }

    // The radio item of the kind: 0..2 for kinds 3..5, 3 ("Друг") otherwise.
    int KindItem() const { return Vid >= 3 && Vid <= 5 ? Vid - 3 : 3; }
    static int KindOfItem(int item) { return item >= 0 && item <= 2 ? item + 3 : 0; }

    // "+" and "-" on a precision: 0 is passed over, 8 is the largest, -1 the
    // smallest a key reaches; a stored precision below -1 keeps its value
    // until a key moves it.
    static int PrecUp(int prec);
    static int PrecDown(int prec);

    // The default inclusion from the three boxes.
    static int EachOf(bool full, bool osn, bool knc) { return full ? 3 : osn ? 1 : knc ? 2 : 0; }

    // Writes the row: for a composite ingredient only SRVN_PREC and the two
    // notes; "Друг" stores an empty kind. Notes lose their leading and
    // trailing blank lines; a note left without lines is stored empty.
    void Save();
};
