#pragma once

// The rules of the indicator catalogue DPkzt.DB, without any widget: the
// checks a row must pass before it is stored, where a new row is placed, the
// protection of moisture and dry matter, the display fields, the delete
// cascade through every table that refers to an indicator, the precision
// steps and flag toggles, the reordering by cut and paste, the reference
// indicator, the copy of an indicator into all norms, the unit-kind
// synchronisation and the unit change with its journal OTDim.OTD.
//
// Every change of a catalogue row, whichever control starts it (grid edit,
// popup, navigator, Down-key append, paste), is an edit and post of Table()
// and so runs through these rules: they are the table's events.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "core/DclDjb.h"
#include "platform/db/Table.h"

// One stored dependency term of an indicator (a DPDPND.db row).
struct TPkztTerm {
    qint32 Key = 0;
    qint32 Order = 0;
    qint32 OCode = 0; // 0: the free term
    int DDim = 0;
    int ODim = 0;
    bool HasKoef = false;
    double Koef = 0.0;
};

class TPkztCatalog {
public:
    TPkztCatalog();
    ~TPkztCatalog();
    TPkztCatalog(const TPkztCatalog &) = delete;
    TPkztCatalog &operator=(const TPkztCatalog &) = delete;

    // Sorts the catalogue by PKZT_ORDER, opens it, builds the code list and
    // reads the stored terms; goes to the first row.
    void Open();
    void Close();

    db::Table &PokazTable() { return *m_table; }
    // The stored-term view of DPDPND.db (ordered by PDPND_ORDER).
    db::Table &TermView() { return *m_terms; }
    // The candidate view: a second view of DPkzt.DB in PKZT_ORDER order,
    // filtered by CandidateFilter (on a row's code) while its filter is on;
    // the reference chooser and the dependency editor offer its rows.
    db::Table &Candidates() { return *m_candidates; }
    std::function<bool(qint32 code)> CandidateFilter;

    // ---- state of the rules
    TStringList CodeList; // code text -> TTwinName (name and designation as stored)
    int InsertPosition = -1;
    bool NameEditPending = false;
    QString DeletedCode;
    int DeletedOrder = 0;
    bool CalcOn = false;
    bool CatalogMode = true;
    // The moves.
    int CutCode = -1;
    QStringList CutGroup;
    // The grid is selecting the rows of a group (set by the window).
    bool Marking = false;

    // The window's main commands ("Нов показател", print, exit, find) are
    // switched through these; the grid is put on the name column through the
    // third.
    std::function<void()> EnableCatalogCommands;
    std::function<void()> DisableCatalogCommands;
    std::function<void()> FocusNameColumn;

    // ---- look-ups
    bool IsEmpty();
    bool Editing(); // the current row is being edited or inserted
    bool MovePending() const { return CutCode != -1 || !CutGroup.isEmpty(); }
    bool Idle() const { return !MovePending() && !Marking; }
    bool SortedByOrder() const;
    qint32 CurrentCode();
    // The name of the current row in capitals is that of moisture or dry matter.
    bool CurrentIsSpecialByName();
    bool IsSpecialCode(qint32 code) const;
    // The entry of a code in the code list, or null.
    const TTwinName *Twin(qint32 code) const;
    // The stored terms of an indicator, in PDPND_ORDER order.
    QList<TPkztTerm> StoredTerms(qint32 code) const { return m_termsByCode.value(code); }
    // Reads the stored terms again (after they were written elsewhere).
    void ReloadTerms();
    // The formula text of the display field PKZT_CalcDPND of an indicator.
    QString FormulaText(qint32 code);
    // The designation that PKZT_CalcTOWARD shows for a reference field value.
    QString ReferenceText(qint32 code, const QVariant &toward) const;

    // ---- commands on the current row
    // "Нов показател": inserts before the current row; false when refused.
    bool NewIndicator();
    // Whether the delete command may delete the current row (not while a
    // move is pending, not outside the catalogue mode, never moisture or
    // dry matter).
    bool MayDelete();
    // "Изтриване" and the navigator's delete: cancels an insert, or asks and
    // deletes with the cascade.
    void DeleteIndicator();
    void ToggleZero();
    void ToggleMe();
    void PrecisionUp();
    void PrecisionDown();
    // Posts a pending edit; false (message shown by the rules) when refused
    // or while a move is pending.
    bool PostIndicatorEdit();
    // Title click: orders by PKZT_ORDER, PKZT_NAME or PKZT_OZN (not while a
    // single move is pending).
    void SortBy(const QString &fieldName);
    QString SortField() const { return m_sortField; }

    // ---- reordering
    bool MayCut();
    bool MayPaste();
    bool Cut();
    bool StartMarking();
    // Takes the codes (any order) as the marked group, in catalogue order.
    void TakeGroup(const QList<qint32> &codes);
    // Moves the marked indicator or group before the current row.
    void Paste();
    void CancelMove();
    bool InCutGroup(qint32 code) const { return CutGroup.contains(QString::number(code)); }

    // ---- reference indicator, norms, synchronisation
    // Whether the reference chooser offers an indicator for the current row.
    bool ReferenceCandidate(qint32 code);
    void ChooseReference(qint32 code);
    // Clears every reference that names a code no longer in the catalogue.
    void ClearLostReferences();
    void AddToAllNorms();
    void SyncMeasures();

    // ---- unit change
    // The measures the ingredient-measure popup enables for the current row.
    bool MeasureEnabled(int measure);
    bool RationMeasureEnabled(int measure);
    void ChangeIndicatorMeasure(int measure);
    void ChangeIndicatorRationMeasure(int measure);
    // Journals and applies the change of an indicator's measure to the stored
    // terms; false when the journal could not be written (nothing converted).
    bool ApplyUnitChange(qint32 code, int newMeasure, bool kindChanged, bool factorDiffers,
                         bool sameKind, double factor);
    // Test seam: called at the steps of ApplyUnitChange (1 journal written,
    // 2 after each converted row, 3 after the commit, 4 after the erase).
    static std::function<void(int step)> UnitChangeProbe;

    // The designation may hold these characters: codes 33 to 39, digits,
    // Latin and Cyrillic letters.
    static bool DesignationChar(QChar c);
    static bool DesignationLetter(QChar c);

private:
    void Bind();
    void BeforePost(db::Table &t);
    void AfterPost(db::Table &t);
    void BeforeInsert(db::Table &t);
    void AfterInsert(db::Table &t);
    void AfterCancel(db::Table &t);
    void BeforeDelete(db::Table &t);
    void AfterDelete(db::Table &t);
    void CalcFields(db::Table &t);
    void FilterDesignation(db::Field &f);

    void BuildCodeList();
    void PlaceNewRow(int position);
    void Renumber();
    void ClearReferences(db::Table &table, const QString &keyField, const QString &field,
                         qint32 code);
    void SetPrecision(bool up);
    void Toggle(const QString &fieldName);
    // Edits the current row unless it is being edited; sets through the
    // callback; posts unless it was already being edited.
    bool WriteCurrent(const std::function<void(db::Table &)> &set);
    // Writes new orders (code -> order) through the table's rules, ordered by
    // code meanwhile; the current row stays.
    void WriteOrders(const QHash<qint32, int> &orders);
    void EndMove();
    // Reads the catalogue and the stored terms again after a unit change
    // failed part-way, back on the row of the code.
    void ReadBackAfterFailure(qint32 code);
    QList<QPair<qint32, int>> RowsInOrder();
    void DropCode(qint32 code);

    std::unique_ptr<db::Table> m_table;
    std::unique_ptr<db::Table> m_terms;
    std::unique_ptr<db::Table> m_candidates;
    QHash<qint32, TTwinName *> m_twins;
    QHash<qint32, QList<TPkztTerm>> m_termsByCode;
    QHash<qint32, QString> m_formulaCache;
    QString m_sortField = QStringLiteral("PKZT_ORDER");
    bool m_orderWrite = false;
    bool m_filtering = false;
};
