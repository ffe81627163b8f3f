#pragma once

// The norm editor's model: the working tables of one category's norms, the
// state every page shares, the load from and the save into the stored norm
// tables, the rules of the indicator page, the formula editor, the unit
// change, the parameters and the moves. No widget: the window TNormForm shows
// these tables and calls these routines, and tests run them headless.

#include "core/CutPasteUtility.h"
#include "core/DclDjb.h"
#include "platform/db/Table.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class NormEditor {
public:
    NormEditor();
    ~NormEditor();
    NormEditor(const NormEditor &) = delete;
    NormEditor &operator=(const NormEditor &) = delete;

    // ---- working tables
    db::Table NrPkztTable;  // TDNrpkzt.DB, indicator norms, by NRPKZT_ORDER
    db::Table NADpndTable;  // TDNADPND.db, the formulas' terms, filtered to the current indicator
    db::Table LDpndTable;   // TDRDpnd.DB, the terms of the formula being edited
    db::Table DParamTable;  // TDParam.DB, parameter defaults, by DPARAM_ORDER
    db::Table NrSrvnTable;  // TDNrsrvn.DB, raw-material restrictions, by NRSRVN_ORDER
    db::Table NRestrTable;  // TDNRESTR.db, general restrictions
    db::Table NOsnKncTable; // TDNOsKn.DB, components of composite raw materials
    db::Table SNoteTable;   // TDSNote.db, general notes of the raw materials
    db::Table PListTable;   // DPkzt.DB, the list of indicators to choose from

    // ---- state shared by the pages
    int AnimalCode = 0;
    QString AnimalName;
    int CopyFromAnimal = 0;
    bool CopyPkzt = false, CopySrvn = false, CopyRestr = false, CopyParams = false;
    bool AllowInsert = false;
    bool NrPkztCalcOn = false, NrSrvnCalcOn = false, DParamCalcOn = false;
    bool NormChanged = false;
    int NormView = 0;
    // A value is being typed into the indicator grid; cleared by its post or
    // cancel.
    bool PkztGridEditing = false;
    // The norm's indicators: code texts, each with its designation.
    TStringList NormPkztList;
    int PkztCutCode = -1, DpndCutCode = -1, ParamCutCode = -1, SrvnCutCode = -1;
    QStringList ParamGroupList;

    // Empties the working tables (TDParam.DB is emptied when it is filled),
    // opens them and sets their orders and the term filter. Throws db::DbError.
    void Create();
    // Fills TDNrsrvn.DB (and the general notes into TDSNote.db) with one row per
    // raw material, in the order given: the ingredient tree's order.
    void FillNormSrvn(const QList<int> &srvnCodes);
    // The raw materials of the ingredient tree, in the tree's order.
    static QList<int> RawMaterialsInTreeOrder();
    // Closes the working tables.
    void Close();

    // ---- load and save
    void LoadNorms(int category, int copySource, bool copyPkzt, bool copySrvn, bool copyRestr,
                   bool copyParams);
    void LoadNormParams(int category);
    // Writes the working tables into the stored norm tables of AnimalCode in
    // one transaction: all of them or, after an error, none; the error passes
    // on and the working tables keep the edits.
    void SaveNorms();
    // The load of the window's show: with a copy source the norms are saved
    // into the category at once.
    void LoadForShow();

    // ---- catalogue look-ups (cached; Refresh after the catalogue changed)
    struct Indicator {
        QString name, ozn;
        int dim = 0, ddim = 0, prec = 0, order = 0;
        QVariant toward;
    };
    const Indicator *indicator(int code) const;
    void RefreshCatalogue();

    // ---- indicator page
    // Appends an indicator of the catalogue to the norm (not when present).
    bool AddIndicator(int code);
    // Ends the adding: references outside the norm are cleared.
    void EndAddIndicators();
    // Sets the reference indicator; dry matter, moisture and the row's own
    // indicator store NULL.
    void ChooseReference(int code);
    // The question before deleting the current indicator, and the delete.
    QString DeleteQuestion();
    void DeleteIndicator();
    void ToggleFull();
    void ToggleOsn();
    void ToggleKnc();
    // The precision steps of the "Точност" column.
    void PrecisionUp();
    void PrecisionDown();
    // Checks of a row before it is posted (messages thrown as db::DbError).
    void ValidatePkztRow(db::Table &t);

    // ---- unit of an indicator norm
    // The measure codes the unit menu offers, and whether one is shown for
    // the current row.
    static QList<int> NormUnitCodes();
    bool NormUnitOffered(int code);
    void ChangeNormUnit(int newDim);

    // ---- formula editor
    bool EditedFormulaMin = true;
    bool FormulaOpen = false;
    // The indicator whose bound the open formula edits.
    int FormulaCode = 0;
    bool CoefTyped = false;
    QString FormulaText;   // LForm
    QString FormulaHeader; // LDpndUp
    QString FormulaTarget; // LDpnd
    static constexpr int FormulaLimit = 240;
    void OpenNormFormula(bool minimum);
    // The indicators the list of determining indicators offers.
    bool OffersDetermining(int code);
    // Adds a determining indicator (refused with the cycle or length message).
    bool AddDeterminingIndicator(int code);
    void AddFreeTerm();
    // Deletes the current term after its question.
    void DeleteTerm();
    // Types a coefficient into the current term and posts it, with the
    // checks of the formula language; false when refused (message shown).
    bool SetCoefficient(const QString &text);
    bool RebuildNormFormulaText(int limit);
    // "ДА": false when refused (message shown).
    bool CommitFormula();
    // "Отказ".
    void CancelFormula();

    // ---- parameters
    void MarkNeededNormParams();
    void OrderNeededNormParams();
    // After the parameter catalogue was edited: new parameters appended and,
    // when designations changed, every formula rewritten.
    void AfterParamCatalogue(bool oznChanged);
    // The value of a formula in display form with the category's defaults;
    // false when it cannot be computed.
    bool EvaluateFormula(const QString &text, double &result);

    // ---- raw-material page
    // Which limit columns were typed into since the last post or cancel.
    bool EditedKLimit = false, EditedMin = false, EditedMax = false, EditedMinSu = false,
         EditedMaxSu = false;
    // A formula's text when its edit began; NoFormulaEdit outside an edit.
    static const QString NoFormulaEdit;
    QString OldFMin = NoFormulaEdit, OldFMax = NoFormulaEdit;
    QString OldRestrFMin = NoFormulaEdit, OldRestrFMax = NoFormulaEdit;
    QString FormulaError;
    // Posts a pending edit of the current raw-material row; a refusal shows
    // no message and gives false (the row stays in edit). False at once while
    // a row is cut for moving.
    bool PostNormSrvnRow();
    // The same for the current group limit row.
    bool PostNormRestrRow();
    // Whether a column of the current raw-material row can be typed into.
    bool SrvnCellEditable(const QString &field);
    // A key typed into a limit column of the row in edit: sets its flag.
    void MarkSrvnEdited(const QString &field);
    // Starts the edit of the current row's dry-matter formula.
    void BeginSrvnFormula(bool minimum);
    // Keeps a row's bounds in one basis (as fed or dry matter); with askBan
    // a zero maximum offers the ban in concentrates.
    void ReconcileSrvnLimits(bool minEdited, bool maxEdited, bool minSuEdited, bool maxSuEdited,
                             bool askBan);
    // "Не се препоръчва": the raw material is not recommended for the category.
    void NNoPrepClick();
    // The item's check mark and enabled state for the current row.
    bool NoPrepChecked(bool *enabled = nullptr);
    // Starts the edit of a group limit formula.
    void BeginRestrFormula(bool minimum);
    // The norm view's check of a raw-material or group formula; false with
    // the message in FormulaError.
    bool CheckSrvnFormula(const QString &text);

    // ---- information panel of the raw-material page
    // The components' names are computed only while it is set.
    bool NormComponentsCalcOn = false;
    // Fills TDNOsKn.DB with the components of every raw material that stands
    // for a stored base ration (kind 1) or concentrate (kind 2): the stored
    // ingredients that still exist, with a quantity above 0.
    void FillNormComponents();
    // Filters the general notes and the components to the current raw
    // material (when both tables are open).
    void FilterSrvnInfo();
    // What the panel shows for the current raw material.
    struct SrvnInfo {
        QString kind;             // LVid; empty: hidden
        bool generalNote = false; // SrvnZblPanel with EditDBMemo
        bool info = false;        // InfoDBMemo
        bool components = false;  // NOsnKncDBGrid
        QString generalText, infoText;
        bool readOnlyPanel() const { return info || components; }               // ROnlyPanel
        bool fromSrvnPanel() const { return readOnlyPanel() || generalNote; }   // FromSrvnPanel
        bool infoAndComponents() const { return info && components; }           // Splitter5
        bool noteAndReadOnly() const { return readOnlyPanel() && generalNote; } // Splitter10
    };
    // Filters the two tables to the current raw material and tells what the
    // panel shows.
    SrvnInfo CurrentSrvnInfo();
    // The kind label of a raw material's SRVN_VID.
    static QString SrvnKindText(int vid);
    // Called when the raw-material table moved to another row while the
    // note and component tables are open and its controls are enabled.
    std::function<void()> SrvnScrolled;
    // Called after a raw-material row was posted or its edit cancelled.
    std::function<void()> SrvnEditEnded;

    // "Подреждане като в БД": the indicator norms in the catalogue's order,
    // numbered 1..n; an indicator missing from the catalogue keeps its number
    // for the sort.
    void NAsDBClick();
    // The print of the norms: its title and the notes block ("ЗАБЕЛЕЖКИ:",
    // each noted raw material's name in upper case and its note's lines
    // indented by four blanks; empty when no raw material has a note).
    QString PrintTitle() const;
    QStringList PrintNotes();

    // ---- moves (the grids are given by the window; a table alone will do)
    CutPasteGrid PkztGrid, DpndGrid, ParamGrid, SrvnGrid;
    std::function<void()> LockForMove, UnlockAfterMove;
    // A raw-material move locks the page with only the raw-material grid enabled.
    std::function<void()> LockForSrvnMove;
    // An indicator move keeps the indicator grid enabled, for the paste.
    std::function<void()> LockForPkztMove;
    bool PkztCut();
    void PkztPaste();
    void PkztCancel();
    bool DpndCut();
    void DpndPaste();
    void DpndCancel();
    bool ParamCut();
    void ParamPaste();
    void ParamCancel();
    // Raw materials: a pending edit is posted first (a refused post starts
    // nothing); while a row is cut no cell takes a value.
    bool SrvnCut();
    void SrvnPaste();
    void SrvnCancel();

private:
    void calcPkzt(db::Table &t);
    void calcParam(db::Table &t);
    void calcLDpnd(db::Table &t);
    void calcSrvn(db::Table &t);
    void calcRestr(db::Table &t);
    void srvnBeforePost(db::Table &t);
    void srvnAfterPost(db::Table &t);
    void srvnAfterCancel(db::Table &t);
    void restrBeforePost(db::Table &t);
    void restrAfterPost(db::Table &t);
    void restrAfterCancel(db::Table &t);
    void setSrvn(const std::function<void(db::Table &)> &change);
    void rebuildPkztList();
    QString boundText(int code, bool minimum);
    void appendPkztEntry(int code, const QString &ozn);
    void removePkztEntry(int code);
    bool inNorm(int code) const;
    void saveParams();
    void saveSrvn();
    void saveRestr();
    void savePkzt();
    void renumberTerms();
    bool coefficientOk(const QString &text);
    void coefficientBeforePost(db::Table &t);
    void coefficientAfterPost(db::Table &t);
    bool m_programPost = false;
    bool m_coefFits = true;
    void setTermsFilter(bool on);
    void appending(db::Table &t, const std::function<void()> &fill);

    QHash<int, Indicator> m_indicators;
    QHash<int, QPair<QString, QString>> m_params; // code -> name, designation
    QHash<int, QString> m_paramUnits;
    QHash<int, QString> m_srvnNames;
    QHash<int, int> m_srvnPrec, m_srvnOk, m_srvnVid;
    std::vector<std::unique_ptr<TTwinName>> m_twins;
    QString m_rememberedCoef;
};
