#pragma once

// The nutritive value of one ingredient as its editor works on it: the value
// rows (one per indicator, in the ingredient's own order, each with its
// measure and precision), the ingredient's own dependency terms, loading from
// and saving to DHrSt.DB and DSDPND.db, the entry rules of typed values with
// the dry-matter rescaling, the dependent values waiting for confirmation,
// moves, measure and precision changes, and the standard terms. No widget:
// THrStoinForm shows it and forwards the user's commands.
//
// The working tables of the editor are held here in memory; the term rows are
// filtered to a value row by their dependent indicator.

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

#include "core/RclcHrSt.h"
#include "ingredients/HrStRules.h"

// One value row (TDSrpkzt).
struct THrStRow {
    qint32 Code = 0;
    int Order = 0;
    int Dim = 0;
    std::optional<int> Prec;
    std::optional<double> Value;
};

// One of the ingredient's own dependency terms (TDSADPND).
struct THrStTerm {
    int Order = 0;
    qint32 DCode = 0; // the dependent indicator
    qint32 OCode = 0; // the determining indicator; 0 the free term
    int DDim = 0;
    int ODim = 0;
    std::optional<double> Koef;
};

// What the editor knows of a catalogue indicator.
struct THrStIndicator {
    qint32 Code = 0;
    int Order = 0;
    QString Name;
    QString Ozn;
    int Dim = 0;
    std::optional<int> Prec;
    bool Zero = false; // negative values allowed
};

// One row of the update panel.
struct THrStUpdateRow {
    qint32 Code = 0;
    QString Name;
    QString Ozn;
    QString Stored; // "ОТ БД"
    QString Calc;   // "ИЗЧИСЛЕНА"
    QString Actual; // "АКТУАЛНА"
};

// The outcome of a typed value.
enum class EntryOutcome { Posted, Refused, Cancelled };

class THrStoinModel : public QObject {
    Q_OBJECT
public:
    explicit THrStoinModel(QObject *parent = nullptr);
    ~THrStoinModel() override;

    // ---- set by the caller
    qint32 SrvnCode = 0;
    // Above 0: the values and terms of this ingredient are loaded and saved
    // at once under SrvnCode.
    qint32 CopyFromCode = 0;
    // -1 the database; 0 values local to the open ration; 1 local values
    // accepted.
    int EditMode = -1;

    // ---- state
    bool Modified = false;
    bool SaveOk = true;
    bool SavedChanges = false;
    bool Editable = true;
    // The copy source could not be loaded (or its terms form a cycle): the
    // editor holds no values of the target, so nothing may be edited or saved.
    bool Blocked = false;
    int View = ViewAsFed;
    bool ValueEditing = false;
    bool RecalcPending = false;
    qint32 LastClickedCode = 0;
    qint32 CutCode = -1;
    QList<qint32> CutList;

    // The rows in the order of their places.
    const QVector<THrStRow> &Rows() const { return m_rows; }
    int RowCount() const { return int(m_rows.size()); }
    const THrStRow &Row(int i) const { return m_rows.at(i); }
    // Index of the row of an indicator, -1 when none.
    int RowOf(qint32 code) const;
    const QVector<THrStTerm> &Terms() const { return m_terms; }
    // The terms of a dependent indicator in term order.
    QVector<THrStTerm> TermsOf(qint32 dcode) const;
    // Replaces the terms of a dependent indicator (the term editor's save).
    void SetTermsOf(qint32 dcode, const QVector<THrStTerm> &terms);

    // The catalogue as loaded, in catalogue order.
    const QVector<THrStIndicator> &Catalogue() const { return m_catalogue; }
    const THrStIndicator *Indicator(qint32 code) const;
    qint32 WlagaCode() const { return m_wlaga; }
    qint32 SuhoCode() const { return m_suho; }
    HrStRowKind KindOf(qint32 code) const;
    bool IsSpecial(qint32 code) const { return KindOf(code) != HrStRowKind::Other; }

    // ---- calculated fields of a row
    QString NameOf(int row) const;
    QString OznOf(int row) const;
    QString DimNameOf(int row) const;
    QString PrecMaskOf(int row) const;
    bool ZeroOf(int row) const;
    // The row's dependency formula (SRPKZT_CalcDPND).
    QString DpndTextOf(int row) const;
    // The value as the grid shows it; empty when there is none.
    QString ValueTextOf(int row) const;

    // ---- local mode: the caller's rows (one per indicator column).
    void SetLocalRows(const QVector<THrStRow> &rows, int view);

    // ---- loading and saving
    // What showing the editor does: loads (and for a copy saves at once).
    void Show();
    bool LoadSrvnHrSt(qint32 code);
    bool SaveSrvnHrSt();

    // ---- closing
    enum class CloseAnswer { Close, Stay };
    // The close decision; locked while a value edit, move or the term editor
    // keeps the menus locked.
    CloseAnswer FormClose(bool locked);
    // "Запис": true when the form is to close (local mode).
    bool NSaveClick();

    // ---- typed values
    // A typed value may be edited in the row (the dry matter is not edited in
    // the view per kg of dry matter).
    bool CanEditValue(int row) const;
    // A tracked edit of a row's value from the typed text (empty: no value).
    EntryOutcome EnterValue(int row, const QString &text);
    // A value set by the program (not tracked: only Modified).
    void SetValue(int row, std::optional<double> value);
    void RescaleByDm(const QString &oldText, const QString &newText, int editedRow);
    // The view switch; false when refused (the view stays).
    bool CSuhoAllChange(int newView);

    // ---- dependent values
    TOrderDpnd &DpndOrder() { return m_order; }
    // False (and the message) when the terms form a cycle.
    bool BuildSrvnDpndOrder();
    void ShowDependentChanges(const QString &code, const QString &oldText, const QString &newText,
                              bool all);
    bool UpdateShown() const { return m_updateShown; }
    // Without all the first row is the changed indicator, fixed when more
    // rows follow.
    bool UpdateFirstFixed() const { return m_updateFirstFixed; }
    const QVector<THrStUpdateRow> &UpdateRows() const { return m_updateRows; }
    // Checks and takes a typed actual value of an update row, recomputing
    // the rows below it; false when refused (messages shown).
    bool SetUpdateActual(int row, const QString &text);
    void RecalcUpdateRows(int row);
    void UpdateCalcClick();
    void UpdateDBClick();
    void UseCalculated(int row);
    void UseStored(int row);
    // Applies the actual values; false when one is refused.
    bool UpdateSaveClick();
    // "Добавяне на всички стандартни" and "Изтриване на всички".
    void NAllClick();
    void NDelClick();

    // ---- grid editing
    bool NCutClick(int row);
    // The rows of the codes (in that order) marked as a group.
    void CutGroup(const QList<qint32> &codes);
    void NPasteClick(int targetRow);
    void CancelMove();
    bool MovePending() const { return CutCode != -1 || !CutList.isEmpty(); }
    // The measures a row may change to (of the same kind).
    QList<int> MeasureChoices(int row) const;
    void ChangeValueMeasure(int row, int measure);
    void ConvertSrvnTerms(qint32 code, int measure);
    void NPlusClick(int row);
    void NMinusClick(int row);
    void NPOrderClick();
    // After the catalogue was edited: new indicators get rows after the last.
    void AppendNewIndicators();
    // Reads the catalogue again.
    void LoadCatalogue();

    // Posts of the term editor mark the ingredient modified.
    void MarkModified() { Modified = true; }

Q_SIGNALS:
    // Rows or values changed: the grid shows them again.
    void rowsChanged();
    // The update panel is shown, changed or hidden.
    void updateChanged();
    // The view changed (by loading or a switch).
    void viewChanged(int view);

private:
    void SortByPlace();
    void Renumber();
    void setView(int view);
    // BuildSrvnDpndOrder without its message; false on a cycle.
    bool rebuildOrderQuietly();
    int precOf(int row) const;

    QVector<THrStRow> m_rows;
    QVector<THrStTerm> m_terms;
    QVector<THrStIndicator> m_catalogue;
    QHash<qint32, int> m_catIndex;
    qint32 m_wlaga = 0;
    qint32 m_suho = 0;
    TOrderDpnd m_order;
    bool m_updateShown = false;
    bool m_updateFirstFixed = false;
    QVector<THrStUpdateRow> m_updateRows;
    bool m_localRowsSet = false;
};

// The value of a row as text (its default text, locale's separator).
QString HrStValueText(std::optional<double> value);

// The message that refuses terms that form a cycle.
extern const char *const HrStCycleText;
