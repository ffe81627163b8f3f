#pragma once

// Composing the open ration, without any widget: loading a stored ration or a
// new one from the category's norms into the working tables and the matrix,
// putting ingredients in, the parameter table, and the recalculation of
// formulas, bounds, indicator values and totals.
//
// A RationCompose works on one RationSession (its working tables, state and
// matrix) and on the data module's catalogue, norm and stored-ration tables.
// What only the window knows (the layout question of a new full ration, the
// ingredient tree with its marks, the totals line and the desired total) it
// asks through a RationHost; every member of the host may be left empty.
//
// Units: an ingredient quantity is in kg, for a concentrate in % of the
// mixture (its limits RCSRVN_KMIN/KMAX are shares 0..1); a matrix cell is the
// ingredient's value per kg as fed in its column's measure; RCPKZT_STOIN is
// the amount in the amount unit of the row's measure.

#include "ration/RationSession.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

class TOrderDpnd;

// One ingredient node of the ingredient tree: its code, its image (2 plain,
// 13 standard in base rations, 9 standard in concentrates, 14 both) and the
// ingredient's kind (SRVN_VID).
struct RationTreeNode {
    qint32 code = 0;
    int image = 2;
    int vid = 0;
};

struct RationHost {
    // The layout question of a new full ration (TFullKindForm): the chosen
    // item, or nothing when the dialog cannot be created.
    std::function<std::optional<int>()> askLayout;
    // The ingredient nodes of the tree from the node after its first one, in
    // tree order (group nodes left out).
    std::function<QList<RationTreeNode>()> treeNodes;
    // The tree node of an ingredient of the open ration gets state image 6.
    std::function<void(qint32 srvnCode)> markInRation;
    // The desired total (EFullKol) while the shortage label is shown, read
    // with its messages; nothing when hidden or unreadable.
    std::function<std::optional<double>()> desiredTotal;
    // The desired total for fixing a concentrate's quantity: only while the
    // check box CFullkol is visible and checked, read silently.
    std::function<std::optional<double>()> fixedTotal;
    // The captions of the totals line (LKol, LCena, LOst; LOst nothing when
    // it keeps its caption).
    std::function<void(const QString &kol, const QString &cena, const std::optional<QString> &ost)>
        totalsLine;
    // The matrix view (CSuhoAll): 0 as fed, 1 in the dry matter.
    std::function<int()> matrixView;
    // The standard-ingredient items of the ration menu shown for the kind.
    std::function<void(quint8 kind)> showDefaultItems;
};

class RationCompose {
public:
    explicit RationCompose(RationSession &session, RationHost host = {});

    RationSession &session() { return s; }
    RationHost &host() { return m_host; }

    // Installs a loader on RationSession that composes with the given host.
    static void installLoader(std::function<RationHost()> hostFactory);

    // ---- loading
    // Fills the working tables and the matrix (see RationSession::LoadDjb).
    // False when it stopped because the layout question could not be asked.
    bool LoadDjb(quint8 kind, qint32 animalCode, qint32 code, bool keepIndicators,
                 bool keepIngredients);
    // Removes an ingredient row of the matrix.
    void DelSpRow(int row);
    // Clears every RCPKZT_TOWARD that names no indicator of the ration.
    void CheckToward();

    // ---- putting an ingredient in
    void PutSrvnInRation(quint8 kind, qint32 animalCode, qint32 srvnCode, bool appendRow,
                         bool newMatrixRow, bool fillMatrixRow, bool normLimits, bool normNote,
                         bool markBalanced, bool compositeDM, bool components, quint8 askMode,
                         bool &placed, bool &formulaLimits);
    // The tables PutSrvnInRation reads: DHrSt with its filter on, the
    // ingredient norms and notes of the category; and their closing.
    void openPutTables(qint32 animalCode);
    void closePutTables();
    // The drop of an ingredient on the ration (and "В ДАЖБАТА") after the
    // window's checks: puts it in with every step and the questions,
    // recomputes and marks the ration changed. True when it was placed.
    bool DropSrvn(qint32 animalCode, qint32 srvnCode);
    // Whether the ingredient is already a row of the ration.
    bool srvnInRation(qint32 srvnCode);
    // Puts every standard ingredient of the layout in (askMode 255).
    void DefaultSrvn(quint8 kind, qint32 animalCode, int layoutChoice);
    // Orders the ingredients as they stand in the tree: positions gives the
    // tree position (counted from 0 over all nodes) of every ingredient
    // marked in the tree; the others keep their place in the sort. The
    // rows are then numbered 1..n.
    void OrderSrvnAsTree(const QHash<qint32, int> &positions);

    // ---- parameters
    void LoadRationParams(qint32 animalCode);
    void OrderNeededParams();

    // ---- recalculation
    void RecalcFormulas();
    void CalcDpndKoef();
    void CalcRestrFormulas();
    void CalcSrvnFormulas();
    void CalcSrvnLimits(bool interactive, bool minChanged, bool maxChanged, bool minSuChanged,
                        bool maxSuChanged, bool checkFixed, bool markBalanced);
    void BuildDpndOrder();
    void CalcDpndBounds(TOrderDpnd &graph, bool withValues);
    void CalcDjbPkzt();
    void CalcDjbTotals();
    // Recomputation after a change of quantities: totals, then indicators,
    // in one transaction.
    void QuantityChanged();

    void FreezeSrvn(qint32 &code, quint8 mode);
    void ThawSrvn(qint32 code);
    void FreezePkzt(qint32 &code, quint8 mode);
    void ThawPkzt(qint32 code);
    void FreezeParam(qint32 &code, bool on);
    void ThawParam(qint32 code);

    // Evaluates a formula in display form against the parameter values of
    // TDRParam, marking every parameter it names as needed.
    std::optional<double> evaluate(const QString &formula);

    // The totals line as last written.
    // Fills the totals line's captions (LKol, LCena, LOst) and hands them
    // to the host.
    void placeTotalsLine();
    QString LKol, LCena;
    std::optional<QString> LOst;
    // The layout chosen for the last new full ration (0 when not asked).
    int LayoutChoice = 0;

    // After the indicator catalogue was edited with the ration open: every
    // indicator of the catalogue without a column in the matrix gets one
    // (zeros in every row). Returns the number of columns added.
    int AddCatalogueColumns();

private:
    struct PkztInfo {
        QString name, ozn;
        int dim = 0, prec = 0, order = 0;
        bool zero = false, me = false;
    };
    void loadCatalogue();
    const PkztInfo *pkztInfo(qint32 code) const;
    // The matrix column of a catalogue indicator, put last.
    void addColumn(RationMatrix &m, qint32 code) const;
    void buildColumns();
    void readStored(quint8 kind, qint32 animalCode, qint32 code);
    void newRationSteps(quint8 kind, qint32 animalCode, bool keepIndicators, bool keepIngredients,
                        int layoutChoice);
    // Indicator measure and precision by the measure rule.
    void applyMeasure(qint32 code, int dim, int prec, const QString &side, int &outDim,
                      int &outPrec, bool &mismatch);
    void appendDmRow();
    void copyTerms(db::Table &src, const QString &prefix);
    void addRestrRows();
    void checkBalancingFlags(quint8 kind);
    // Whether an ingredient of the ration has a quantity.
    bool anyQuantity();
    int matrixView() const { return m_host.matrixView ? m_host.matrixView() : 0; }
    double dmAmountFactor() const;
    double dmCell(qint32 srvnCode) const;
    TStringList matrixColumns() const;

    RationSession &s;
    RationHost m_host;
    std::unordered_map<qint32, PkztInfo> m_pkzt;
    std::vector<qint32> m_pkztOrder;
    // Parameter values of TDRParam by code while formulas are evaluated.
    struct ParamValue {
        std::optional<double> value;
        bool need = false;
    };
    std::unordered_map<qint32, ParamValue> *m_params = nullptr;
    // Rows read once for one recomputation: the indicators' precisions and
    // values, the ingredients' quantities, prices and dry-matter shares.
    struct PkztRow {
        int prec = 0;
        std::optional<double> value;
        // The value before its rounding, where it is known.
        std::optional<double> exact;
    };
    PkztRow pkztRowOf(qint32 code, int prec, std::optional<double> value) const;
    std::unordered_map<qint32, PkztRow> *m_pkztRows = nullptr;
    struct SrvnRow {
        qint32 code = 0;
        std::optional<double> kol, cena, suobm, suknc;
    };
    std::vector<SrvnRow> *m_srvnRows = nullptr;
    std::vector<SrvnRow> readSrvnRows();
};

// Texts of the ration's messages.
namespace ComposeTexts {
QString compositeRefused();
QString notRecommended(const QString &name);
QString baseForOtherCategory();
QString concentrateForOtherCategory();
QString noDryMatter();
} // namespace ComposeTexts
