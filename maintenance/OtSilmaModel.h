#pragma once

// The rules of the catalogue import from the other feed product (СИЛМА 2000),
// without a widget: the two pages of the import window (indicators and raw
// materials) as lists of source and target rows, loading and matching them
// by name, the user's choices on them, and writing what was chosen into the
// catalogue in one transaction. The import window (OtSilma.h) shows these
// lists in its grids and forwards the user's actions here.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

// The entry a row stands for: the indicator's code, designation and measure
// (TPkztRel) or the raw material's code (TLongint).
struct ImportLink {
    qint32 Code = 0;
    QString Ozn;
    int Dim = 0;
};

// A row of a source grid: "X" when it is related to a target row.
struct ImportSourceRow {
    bool mark = false;
    QString name;
    QString measure;
    ImportLink link;
};

// A row of a target grid: the own entry (empty in a row to add), the related
// source entry (empty when unrelated) and the mark "X" (to be written).
struct ImportTargetRow {
    bool mark = false;
    QString ownName;
    QString ownMeasure;
    ImportLink own;
    QString relName;
    QString relMeasure;
    ImportLink rel;

    bool related() const { return !relName.isEmpty(); }
    bool hasOwn() const { return !ownName.isEmpty(); }
    bool toAdd() const { return mark && !hasOwn() && related(); }
    bool toUpdate() const { return mark && hasOwn() && related(); }
    bool placeholder() const { return !hasOwn() && !related(); }
};

// One page of the import window. Row numbers are data rows from 0; the lists
// always hold at least one row (the blank placeholder of an empty list).
class ImportPage {
public:
    explicit ImportPage(bool indicators) : Indicators(indicators) { clear(); }

    const bool Indicators;
    QVector<ImportSourceRow> Source;
    QVector<ImportTargetRow> Target;
    int SourceRow = 0;
    int TargetRow = 0;
    // False when the source catalogue is empty: the grid and the page's bulk
    // menu items are off.
    bool SourceEnabled = true;
    // The target row whose relation is being moved; -1 outside relate mode.
    int RelateRow = -1;

    void clear();
    bool relating() const { return RelateRow >= 0; }
    // True when the target list holds only its placeholder.
    bool onlyPlaceholder() const { return Target.size() == 1 && Target[0].placeholder(); }

    // The first row whose text equals name, ignoring letter case; -1.
    int findSource(const QString &name) const;
    int findTargetOwn(const QString &name) const;
    int findTargetRelated(const QString &name) const;

    // A source row became current: its target row follows.
    void selectSource(int row);
    // A target row became current (outside relate mode): its source row
    // follows. In relate mode the row finishes or continues it (relateTo).
    void selectTarget(int row);

    // Relates a source row to the own row of its name or to a new row to add;
    // gives the target row (the current one when the own row is taken).
    int addRow(int sourceRow);
    // The unmarked rows of a block of source rows; the last ones processed
    // become current.
    void addRows(int top, int bottom);
    void addAll();
    // Whether the source popup's "Добавяне" is on for the block.
    bool blockAddable(int top, int bottom) const;

    void markUpdate();
    void markAllUpdate();
    void unmark();
    void unmarkAll();
    void cancelAdd();
    void cancelAllAdds();
    // Relate by hand: starts relate mode on the current row to add.
    void beginRelate();
    // The row the user picked in relate mode. False (a beep) when that row
    // is already related: relate mode goes on.
    bool relateTo(int row);
    void leaveRelate();
    // Undoes a relation to a source entry of another name.
    void undoRelate();

    // The target popup's items for the current row.
    bool canUpdate() const;
    bool canUnmark() const;
    bool canCancelAdd() const;
    bool canRelate() const { return canCancelAdd(); }
    bool canUndoRelate() const;

private:
    int addRowTo(int sourceRow, int ownRow);
    void cancelAddAt(int row);
    void relateRows(int sourceRow, int targetRow);
};

// A raw material that the import filed under its new group.
struct ImportedRawMaterial {
    qint32 Code = 0;
    QString Name;
    int Vid = 0;
    bool IsMe = false;
};

class OtSilmaModel {
public:
    OtSilmaModel();

    QString CatalogFolder;
    ImportPage Pkzt{true};
    ImportPage Srvn{false};
    // The check boxes "Име" and "Цена": an updated raw material takes the
    // source's name and price.
    bool CIme = true;
    bool CCena = true;
    // The indicator code map of the last save: one entry per target row.
    QStringList IndicatorSourceCodes;
    QStringList IndicatorTargetCodes;

    // Fills both pages from the source folder and the catalogue and relates
    // them by name. False on any error (no message; the text in error).
    bool LoadCatalogs(QString *error = nullptr);

    // What a save filed into the new group (none when nothing was appended).
    struct SaveResult {
        qint32 GroupCode = 0;
        QString GroupName;
        int GroupOrder = 0;
        QList<ImportedRawMaterial> RawMaterials;
        // The own raw materials the save updated, with their names now.
        QList<ImportedRawMaterial> Updated;
    };
    // Writes the chosen rows and files the new raw materials under a new top-
    // level group named from nodeTexts (the ingredient tree's texts), all in
    // one transaction. Throws db::DbError (or office::ParadoxError) with the
    // catalogue left as it was.
    SaveResult Save(const QStringList &nodeTexts);

    // The rows of the source that the import refused (a measure outside the
    // table of measures), one line each; shown once after loading or saving.
    QStringList TakeRefused();

    // The group's name: ImportGroupName, "-" and 1 + the largest number that
    // ends a text holding ImportGroupName.
    static QString NextGroupName(const QStringList &texts);

private:
    void WriteIndicators();
    void WriteRawMaterials(QList<ImportedRawMaterial> *updated = nullptr);
    SaveResult FileNewRawMaterials(const QStringList &nodeTexts);

    struct SourceIndicator {
        QString Name, Ozn;
        int Dim = 0, Prec = 0;
        bool Zero = false, Me = false;
    };
    struct SourceRawMaterial {
        QString Name, Note;
        double Cena = 0, Weight = 0;
        bool HasCena = false;
        int Prec = 0, Vid = 0;
        bool Print = false;
    };
    struct SourceValue {
        qint32 Pkzt = 0;
        double Stoin = 0;
        bool HasStoin = false;
        int Dim = 0, Prec = 0;
    };
    QHash<qint32, SourceIndicator> m_indicators;
    QHash<qint32, SourceRawMaterial> m_rawMaterials;
    QStringList m_refused;
};
