#pragma once

// The open ration of the ration editor, without any widget: the working table
// objects, the state of the open ration, the ration matrix and the state
// machine of the editor (catalogue view, ration view and its sub-states).
//
// Owns: one table object per working table (they live as long as the window;
// only their rows change), the dependency graphs of the limits while a full or
// base ration is open, and the ration matrix while a ration is open.
// Filled by others: the loader (LoadDjb, set with setLoader) fills the working
// tables and the matrix from the stored ration or the category's norms and
// clears DjbChanged; the recalculation writes the totals (DjbTotalKol,
// DjbTotalCena, DjbRoughageDM, DjbConcentratedDM, DjbDryMatter) and the
// indicator values; the saving (set with setSaver) copies the tables back.
// The main window (TDAJBIFORM) owns one session and shows its tables through
// the grids; its handlers call the session's steps.

#include "core/RclcHrSt.h"
#include "platform/db/Table.h"
#include "ration/RationMatrix.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <unordered_map>

class RationSession {
public:
    // Kinds of ration (DjbKind).
    enum Kind : quint8 { FullRation = 0, BaseRation = 1, Concentrate = 2 };

    // Where the editor is. RationEdit: an edit started in a grid locks the
    // rest of the editor. OtherCategory: the user picks another category for
    // the same ingredients. GroupChoice: the ration being saved as an
    // ingredient waits for its group in the ingredient tree.
    enum class State { Catalogue, Ration, RationEdit, OtherCategory, GroupChoice };

    // DjbCode of an opening that was cancelled in the chooser.
    static constexpr qint32 CancelledCode = -1;

    // Calculation modes of the ingredient and indicator tables' calculated
    // fields (SrvnCalcMode, PkztCalcMode).
    static constexpr quint8 CalcAll = 0;
    static constexpr quint8 CalcCatalogue = 1;
    static constexpr quint8 CalcNone = 255;

    RationSession();
    ~RationSession();
    RationSession(const RationSession &) = delete;
    RationSession &operator=(const RationSession &) = delete;

    // ---- working tables
    db::Table RcSrvnTable;  // TDRcsrvn: ingredients
    db::Table RcPkztTable;  // TDRcpkzt: observed indicators
    db::Table RADpndTable;  // TDRADPND: terms of the indicators' limit formulas
    db::Table LDpndTable;   // TDRDpnd: the formula the dependency editor has open
    db::Table DParamTable;  // TDRParam: parameter values
    db::Table RestrTable;   // TDRESTR: dry-matter limits per feed group
    db::Table ROsnKncTable; // TDROsKn: components of composite ingredients
    db::Table OKTable;      // TDOK: the split into base ration and concentrate
    // The working tables the opening prepares and the leaving closes.
    QList<db::Table *> rationTables();
    // Shows the limit terms of the current indicator again (after the
    // indicator table moved; the indicator table's after-scroll does it).
    void followCurrentIndicator();

    // ---- state of the open ration
    quint8 DjbKind = FullRation; // kept after the ration is left
    qint32 DjbCode = 0;          // stored header code; 0 new; -1 cancelled
    qint32 DjbSrvnCode = 0;      // ingredient that stands for the base ration/concentrate
    qint32 DjbAnimalCode = 0;    // category of the open ration
    bool DjbChanged = false;
    double DjbTotalKol = 0.0;
    double DjbTotalCena = 0.0;
    double DjbRoughageDM = 0.0;
    double DjbConcentratedDM = 0.0;
    double DjbDryMatter = 0.0;
    quint8 PkztListMode = 255;
    quint8 PkztCalcMode = CalcAll;
    quint8 SrvnCalcMode = CalcAll;
    bool ParamCalcOn = true;
    bool ParamRecalcOn = true;
    // Dependency graphs of the lower and upper limits; only while a full or
    // base ration is open.
    std::unique_ptr<TOrderDpnd> MinDpndOrder;
    std::unique_ptr<TOrderDpnd> MaxDpndOrder;
    // Indicator values as computed, before their rounding for display, and the
    // formula limits computed from them (indicator code -> value). The limits
    // shown are rounded from these, so that a value that meets its limit
    // exactly is never shown below it.
    std::unordered_map<qint32, double> ExactValues;
    std::unordered_map<qint32, double> ExactMinBounds;
    std::unordered_map<qint32, double> ExactMaxBounds;
    // Fields the indicator find panels search; only while a ration is open.
    QStringList FindFields;
    // Marked rows of the parameter grid; only while a ration is open.
    QList<qint32> MarkedParamRows;
    bool MarkedParamRowsCreated = false;

    // The ration matrix; exists exactly while a ration is open.
    RationMatrix *matrix() const { return m_matrix.get(); }
    RationMatrix &createMatrix();
    void releaseMatrix();

    // ---- state machine
    State state() const { return m_state; }
    bool rationOpen() const { return m_state != State::Catalogue; }
    // Ration -> RationEdit and back; Ration -> OtherCategory and back;
    // Ration -> GroupChoice and back. Refused steps return false.
    bool beginEdit();
    void endEdit();
    bool beginOtherCategory();
    void endOtherCategory();
    bool beginGroupChoice();
    void endGroupChoice();

    // ---- steps of opening and leaving
    // The working tables of an opening: empties those that do not carry over
    // (ingredients and components unless keepIngredients; indicators, and for
    // a full or base ration limit terms, parameters and dry-matter limits,
    // unless keepIndicators), sets their working orders and the limit terms'
    // filter, opens the catalogue tables the ration uses and the working
    // tables of the kind, and creates the dependency graphs.
    void prepareTables(quint8 kind, bool keepIndicators, bool keepIngredients);
    // The ration is open in the editor (opening ended): state Ration.
    void opened(quint8 kind, qint32 animalCode);
    // Closes the working tables and the catalogue tables the ration used.
    void closeTables();
    // Frees the per-ration lists and graphs (leaving, or before the same
    // ingredients are opened for another category).
    void releasePerRation();
    // Back in the catalogue view.
    void left();

    // ---- calculated fields of the working tables (RationCalcFields.cpp)
    void RcSrvnTableCalcFields(db::Table &t);
    void RcPkztTableCalcFields(db::Table &t);
    void DParamTableCalcFields(db::Table &t);
    void RestrTableCalcFields(db::Table &t);

    // ---- seams filled by the loading and the saving
    using Loader = std::function<void(RationSession &, quint8 kind, qint32 animalCode, qint32 code,
                                      bool keepIndicators, bool keepIngredients)>;
    using Saver = std::function<bool(RationSession &, bool asNew)>;
    // Run at the end of every recomputation of a full or base ration's
    // indicator values (the sufficiency estimate); empty: nothing.
    std::function<void(RationSession &)> estimateSufficiency;
    static void setLoader(Loader loader);
    static void setSaver(Saver saver);
    // Fills the working tables and the matrix of the ration being opened
    // (after prepareTables and, unless keepIngredients, a fresh matrix).
    void LoadDjb(quint8 kind, qint32 animalCode, qint32 code, bool keepIndicators,
                 bool keepIngredients);
    // Saves the ration by its kind (asNew: as another ration of the same
    // category); false when it was not saved (also while no saving is
    // installed).
    bool SaveDjb(bool asNew = false);

    // ---- texts of the ration view by kind
    static QString windowCaption(quint8 kind, const QString &categoryName);
    static QString catalogueCaption();
    static QString chooserCaption(quint8 kind);
    static QString chooserNewCaption(quint8 kind);
    // Why no ration opens on a database that cannot be written.
    static QString readOnlyOpenText();
    static QString headerTableName(quint8 kind); // DAllrcp, DAllOsn, DAllKnc
    static QString headerPrefix(quint8 kind);    // ALLRCP_, ALLOSN_, ALLKNC_
    // Which columns of the indicator and ingredient grids a kind shows.
    static bool indicatorColumnVisible(quint8 kind, const QString &field);
    static bool ingredientColumnVisible(quint8 kind, const QString &field);
    // Column titles that carry the dry-matter designation (SuhoOzn).
    static QList<QPair<QString, QString>> srvnGridTitles();
    static QList<QPair<QString, QString>> restrGridTitles();
    static QString concentrateNormsInfo();
    static QString saveQuestion();
    static QString saveForCategoryQuestion();

private:
    std::unique_ptr<RationMatrix> m_matrix;
    State m_state = State::Catalogue;
};
