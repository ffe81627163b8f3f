// The ration session on the main window: the commands that open a ration of
// the selected category (with the chooser), start a new one, switch to
// another category with the same ingredients and leave the ration with the
// save question. The state and the working tables are the session's
// (RationSession); these methods arrange the window around it.

#include "ration/MainDjb.h"
#include "ration/RationCompose.h"

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/GloUtil.h"
#include "core/RealUtil.h"
#include "core/utility.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Hourglass.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TableDataLink.h"
#include "platform/ui/TreeView.h"
#include "ration/RationSession.h"
#include "ration/RcpChois.h"
#include "ration/SPDjb.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTreeWidgetItem>

namespace {

// The grid is held as a pointer to a member, so one constant table serves whichever window applies
// it with this->*g.grid, both when loading the layouts in openRation and when saving them in
// CloseRation.
struct GridLayout {
    DBGrid *TDAJBIFORM::*grid;
    const char *file;
};

// The grid layout files of the ration view.
const GridLayout RationGridLayouts[] = {
    {&TDAJBIFORM::PListDBGrid, "RPkztList"},  {&TDAJBIFORM::DListDBGrid, "RDPkztList"},
    {&TDAJBIFORM::DpndDBGrid, "RPkztDpnd"},   {&TDAJBIFORM::RcPkztDBGrid, "RPkztGrid"},
    {&TDAJBIFORM::RcSrvnDBGrid, "RSrvnGrid"}, {&TDAJBIFORM::ParamDBGrid, "RParamDfl"},
    {&TDAJBIFORM::RestrDBGrid, "RRestr"}};

// Builds a column that is read-only unless the last argument is false. Without a title the field
// name itself stands in the header, as for RCSRVN_MINSU, until setTitle puts another there.
DBGridColumn col(const char *field, const QString &title = QString(), int width = 64,
                 bool readOnly = true)
{
    const QString name = QString::fromLatin1(field);
    return GridColumn(name, title.isEmpty() ? name : title, width, readOnly);
}

// Renames a column by its field. A grid without that field is left as it is, so the title lists
// may be applied to it whole; columnsChanged is what makes the grid take over the new title.
void setTitle(DBGrid *grid, const QString &field, const QString &title)
{
    const int i = grid->columnIndex(field);
    if (i < 0)
        return;
    grid->column(i).title = title;
    grid->columnsChanged();
}

// The ingredient node of the tree (not a group) that carries a code, first in
// tree order.
QTreeWidgetItem *findSrvnNode(QTreeWidget *tree, qint32 code)
{
    // Image 0 is passed over even when its record has the code: groups have codes of their own,
    // and one may equal an ingredient's. The caller gets null when no ingredient matches.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        QTreeWidgetItem *n = *it;
        if (TreeView::imageIndex(n) != 0 && TDAJBIFORM::hasSrvnRec(n) &&
            TDAJBIFORM::srvnRec(n).Code == code)
            return n;
    }
    return nullptr;
}

// Takes the state images off the tree's nodes. A negative "only" clears every mark; otherwise just
// that one goes, so clearing 8 leaves the marks of the ingredients that are in the ration.
void clearStateImages(QTreeWidget *tree, int only = -1)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (only < 0 || TreeView::stateIndex(*it) == only)
            TreeView::setStateIndex(*it, -1);
}

// Finds a field's position once, so that loops over many records can read by index. The name is
// compared with case, and -1 means that the table has no such field.
int fieldIndexOf(const db::Table &t, const char *name)
{
    for (int i = 0; i < t.fieldCount(); ++i)
        if (t.field(i).fieldName() == QLatin1String(name))
            return i;
    return -1;
}

// A write that the database refused because it cannot be written at all.
bool readOnlyFailure(const std::exception &e)
{
    // The cast gives null for an exception of another type, which then counts as an ordinary
    // failure and is thrown on by the callers.
    const auto *dbError = dynamic_cast<const db::DbError *>(&e);
    return dbError && dbError->message().contains(QLatin1String("readonly database"),
                                                  Qt::CaseInsensitive);
}

} // namespace

// ---------------------------------------------------------------------------
// Binding the working tables to the grids

void TDAJBIFORM::connectRationSession()
{
    // Runs the one-time wiring of the ration view: links over the session's tables, then columns,
    // navigators, edit tracking and commands. The grids keep these links, so opening another
    // ration only refills the tables behind them.
    RationSession &s = *Session;
    // The window is the parent of each link, so the links live as long as the window and are
    // deleted with it.
    auto link = [this](db::Table &t, const char *name) {
        auto *l = new TableDataLink(&t, this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    TableDataLink *srvn = link(s.RcSrvnTable, "DataRcSrvn");
    TableDataLink *pkzt = link(s.RcPkztTable, "DataRcPkzt");
    TableDataLink *param = link(s.DParamTable, "DParamSource");
    TableDataLink *restr = link(s.RestrTable, "RestrSource");
    TableDataLink *dpnd = link(s.LDpndTable, "LDpndSource");
    for (TableDataLink *l : {srvn, pkzt, param, restr, dpnd})
        for (const QString &f : l->table()->fieldNames())
            if (l->table()->field(f).dataType() == db::FieldType::Boolean)
                l->setDisplayValues(f, QStringLiteral("X;"));

    // The order here is the order on screen before a stored layout is loaded. The cells whose last
    // argument is false are the ones the user may type in: the quantity, the price and the limits;
    // the Calc columns stay read-only.
    RcSrvnDBGrid->setColumns(
        {col("RCSRVN_ORDER", QStringLiteral("№"), 30), col("RCSRVN_CalcNAME", "Суровина", 200),
         col("RCSRVN_KOLICH", "Кол.[kg]", 70, false), col("RCSRVN_CalcPROKOL", "% кол."),
         col("RCSRVN_CalcFIXED", "Фикс.", 40), col("RCSRVN_CENA", "Цена [лв/т]", 70, false),
         col("RCSRVN_CalcPROCENA", "% цена"), col("RCSRVN_MIN", "Min [kg]", 64, false),
         col("RCSRVN_MAX", "Max [kg]", 64, false), col("RCSRVN_CalcME", "С гарант.МЕ", 40),
         col("RCSRVN_MINSU", QString(), 64, false), col("RCSRVN_MAXSU", QString(), 64, false),
         col("RCSRVN_CalcBMIN", "БMin", 40), col("RCSRVN_CalcBMAX", "БMax", 40),
         col("RCSRVN_KMIN", QString(), 64, false), col("RCSRVN_KMAX", QString(), 64, false),
         col("RCSRVN_FMIN", QString(), 100, false), col("RCSRVN_FMAX", QString(), 100, false)});
    RcSrvnDBGrid->setInsertGuarded(true);
    RcSrvnDBGrid->setDataLink(srvn);
    SrvnDBNavi->setDataLink(srvn);
    // The norm's note on the current ingredient, shown whole and read-only.
    DBZabMemo->setReadOnly(true);
    // With no current row the memo is emptied, so the note of an ingredient that is gone does not
    // stay on screen.
    auto showNote = [this, srvn] {
        const int row = srvn->currentRow();
        DBZabMemo->setPlainText(
            row < 0 ? QString() : srvn->value(row, QStringLiteral("RCSRVN_NOTE")).toString());
    };
    // Both signals are needed: one follows the move to another row, the other a change of the note
    // while the row stays the same.
    connect(srvn, &DataLink::currentRowChanged, this, showNote);
    connect(srvn, &DataLink::dataChanged, this, showNote);

    RcPkztDBGrid->setColumns({col("RCPKZT_ORDER", QStringLiteral("№"), 39),
                              col("RCPKZT_CalcNAME", "ПОКАЗАТЕЛ", 160),
                              col("RCPKZT_CalcOZN", "Озн.", 50),
                              col("RCPKZT_CalcDIM", "Мярка", 50),
                              col("RCPKZT_STOIN", "Стойн.", 70),
                              col("RCPKZT_BALMIN", "БMin", 36),
                              col("RCPKZT_CalcMIN", "Min"),
                              col("RCPKZT_BALMAX", "БMax", 36),
                              col("RCPKZT_CalcMAX", "Max"),
                              col("RCPKZT_MINUS", "- %", 50, false),
                              col("RCPKZT_PLUS", "+ %", 50, false),
                              col("RCPKZT_CalcPREC", "Точн.", 50),
                              col("RCPKZT_CalcFMIN", "Огр.MIN - формула", 200),
                              col("RCPKZT_CalcFMAX", "Огр.MAX- формула", 200),
                              col("RCPKZT_CalcREL", "Относ."),
                              col("RCPKZT_PRINT", "Печат", 40),
                              col("RCPKZT_PRESTOIN", "ВМЕ от прем."),
                              col("RCPKZT_CalcTOWARD", "Отч.спр.", 100),
                              col("RCPKZT_DOST", "Дост.за"),
                              col("RCPKZT_KMIN", "Min конц.", 64, false),
                              col("RCPKZT_KMAX", "Max конц.", 64, false)});
    {
        // The index is used without a test, so RCPKZT_CalcREL must stay in the column list above.
        // The lookup comes after setColumns because that is what creates the column.
        const int rel = RcPkztDBGrid->columnIndex(QStringLiteral("RCPKZT_CalcREL"));
        RcPkztDBGrid->column(rel).alignment = Qt::AlignRight | Qt::AlignVCenter;
        RcPkztDBGrid->columnsChanged();
    }
    RcPkztDBGrid->setInsertGuarded(true);
    RcPkztDBGrid->setDataLink(pkzt);
    PkztDBNavi->setDataLink(pkzt);

    ParamDBGrid->setColumns({col("DPARAM_CalcNAME", "Параметър", 160),
                             col("DPARAM_CalcOZN", "Озн.", 50), col("DPARAM_CalcDIM", "Мярка", 60),
                             col("DPARAM_STOIN", "Стойн.", 70, false),
                             col("DPARAM_DEFAULT", "Подр.", 40), col("DPARAM_NEED", "Да", 30)});
    ParamDBGrid->setInsertGuarded(true);
    ParamDBGrid->setDataLink(param);
    ParamDBNavi->setDataLink(param);

    RestrDBGrid->setColumns(
        {col("RESTR_CalcNAME", QString(), 110), col("RESTR_BMIN", "БMin", 36),
         col("RESTR_FMIN", "Min", 200, false), col("RESTR_MIN", "Min [kg]", 64, false),
         col("RESTR_KOLICH", QString(), 70), col("RESTR_BMAX", "БMax", 36),
         col("RESTR_FMAX", "Max", 200, false), col("RESTR_MAX", "Max [kg]", 64, false)});
    RestrDBGrid->setInsertGuarded(true);
    RestrDBGrid->setDataLink(restr);
    RestrDBNavi->setDataLink(restr);

    DpndDBGrid->setColumns(
        {col("LDPND_CalcNAME", "Опр.показател", 160), col("LDPND_CalcOZN", "Озн.", 50),
         col("LDPND_SKOEF", "Коеф.", 500, false), col("LDPND_CalcDIM", "Мярка", 50),
         col("LDPND_CalcKOEF", "Стойн.", 70)});
    // The names of the ration's grids whole, as far as each grid's width
    // leaves room beside its other columns.
    RcSrvnDBGrid->setFitColumn(QStringLiteral("RCSRVN_CalcNAME"));
    RcPkztDBGrid->setFitColumn(QStringLiteral("RCPKZT_CalcNAME"));
    ParamDBGrid->setFitColumn(QStringLiteral("DPARAM_CalcNAME"));
    DpndDBGrid->setFitColumn(QStringLiteral("LDPND_CalcNAME"));
    DpndDBGrid->setInsertGuarded(true);
    DpndDBGrid->setDataLink(dpnd);
    DpndDBNavi->setDataLink(dpnd);

    // The navigators' buttons as each grid allows.
    using B = DBNavigator::Button;
    const QList<B> moves{B::First, B::Prior, B::Next, B::Last};
    // Goes through all the buttons and sets each one shown or hidden, so the result does not
    // depend on what was visible before. The navigator is fitted last, when the set of visible
    // buttons is final.
    auto buttons = [](DBNavigator *n, const QList<B> &shown) {
        for (int b = 0; b < DBNavigator::ButtonCount; ++b)
            n->setButtonVisible(B(b), shown.contains(B(b)));
        FitNavigator(n);
    };
    buttons(SrvnDBNavi, moves + QList<B>{B::Delete, B::Edit, B::Post, B::Cancel});
    buttons(PkztDBNavi, moves + QList<B>{B::Cancel});
    buttons(ParamDBNavi, moves + QList<B>{B::Edit, B::Post, B::Cancel});
    buttons(RestrDBNavi, {B::Edit, B::Post, B::Cancel});
    buttons(DpndDBNavi, moves + QList<B>{B::Edit, B::Post, B::Cancel});
    // Insert and delete from a navigator do what the grid's keys and popup do:
    // a row the grid would refuse is refused, and a delete is the popup's
    // removal with its question, its marks and its renumbering. A grid
    // without a removal of its own deletes nothing.
    auto guardNavigator = [this](DBNavigator *n, DBGrid *grid, const char *command,
                                 void (TDAJBIFORM::*removal)()) {
        // Insert and Delete return false because their work is done here through the guarded
        // commands, or not at all. The other buttons return true and go on to the navigator's own
        // action.
        n->beforeAction = [this, grid, command, removal](B b) {
            if (b == B::Insert) {
                guarded(QStringLiteral("NaviInsert"), [grid] { grid->userInsert(false); });
                return false;
            }
            if (b == B::Delete) {
                if (removal)
                    guarded(QString::fromLatin1(command), [this, removal] { (this->*removal)(); });
                return false;
            }
            return true;
        };
    };
    guardNavigator(SrvnDBNavi, RcSrvnDBGrid, "DSPMenuClick", &TDAJBIFORM::DSPMenuClick);
    guardNavigator(PkztDBNavi, RcPkztDBGrid, "NDeleteClick", &TDAJBIFORM::NDeleteClick);
    guardNavigator(ParamDBNavi, ParamDBGrid, nullptr, nullptr);
    guardNavigator(RestrDBNavi, RestrDBGrid, nullptr, nullptr);
    guardNavigator(DpndDBNavi, DpndDBGrid, "NDelTermClick", &TDAJBIFORM::NDelTermClick);

    // An edit in a grid is the editor's edit state until it is posted or cancelled.
    for (DBGrid *g : {RcSrvnDBGrid, RcPkztDBGrid, ParamDBGrid, RestrDBGrid, DpndDBGrid}) {
        // These two signals move the session into and out of its edit state, so the session knows
        // about an edit begun in any of the five grids.
        connect(g, &DBGrid::editStarted, this, [this] { Session->beginEdit(); });
        connect(g, &DBGrid::editEnded, this, [this] { Session->endEdit(); });
        // Esc in a cell editor of a row that holds nothing typed ends the
        // row's edit with it: the old value stands and the view is not left
        // locked for a second Esc.
        connect(g->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
                [g](QWidget *, QAbstractItemDelegate::EndEditHint hint) {
                    // RevertModelCache is the hint an editor closes with on Esc. The row is
                    // cancelled only if it is in Edit, nothing in it was changed and no other cell
                    // editor is open; a new row or one with typed values keeps its edit.
                    DataLink *l = g->dataLink();
                    if (hint == QAbstractItemDelegate::RevertModelCache && l &&
                        l->state() == DataLink::State::Edit && !l->isModified() &&
                        !g->isCellEditing())
                        g->cancelEdit();
                });
    }

    // Connects a menu item by its name. A name without an action is passed over, so a menu lacking
    // the item does not stop the rest of the wiring.
    auto on = [this](const char *name, void (TDAJBIFORM::*handler)()) {
        if (QAction *a = item(QString::fromLatin1(name)))
            onCommand(a, &QAction::triggered, handler);
    };
    on("NFullDajba", &TDAJBIFORM::NFullDajbaClick);
    on("NOsnDajba", &TDAJBIFORM::NOsnDajbaClick);
    on("NKncDajba", &TDAJBIFORM::NKncDajbaClick);
    on("MNewRecept", &TDAJBIFORM::MNewReceptClick);
    on("MOpenRecept", &TDAJBIFORM::MOpenReceptClick);
    on("MSaveRecept", &TDAJBIFORM::MSaveReceptClick);
    on("NNewAnimal", &TDAJBIFORM::NNewAnimalClick);
    on("NSpis", &TDAJBIFORM::NSpisClick);
    // The ration menu's "Изход" leaves the ration as "СПИСЪК ЖИВОТНИ" does.
    on("MExit", &TDAJBIFORM::NSpisClick);
    on("NDjbHrSt", &TDAJBIFORM::NDjbHrStClick);
    onCommand(BOIzbor, &QPushButton::clicked, &TDAJBIFORM::BOIzborClick);
    onCommand(BOOtkaz, &QPushButton::clicked, &TDAJBIFORM::BOOtkazClick);
    // textEdited comes only from the user's typing, so the setText and clear calls made while a
    // ration is opened do not mark it as changed.
    connect(EName, &QLineEdit::textEdited, this, &TDAJBIFORM::ENameChange);
    connect(PDate, &QDateEdit::userDateChanged, this, &TDAJBIFORM::PDateChange);
}

// ---------------------------------------------------------------------------
// Opening

void TDAJBIFORM::NFullDajbaClick()
{
    openFromAnimalTree(RationSession::FullRation);
}

void TDAJBIFORM::NOsnDajbaClick()
{
    openFromAnimalTree(RationSession::BaseRation);
}

void TDAJBIFORM::NKncDajbaClick()
{
    openFromAnimalTree(RationSession::Concentrate);
}

// The way into a stored or new ration from the catalogue, also used by MOpenReceptClick after
// leaving the old one. It prepares the window, lets openRation show the chooser and turns a
// read-only database into a message; other failures go on to the caller.
void TDAJBIFORM::openFromAnimalTree(quint8 kind)
{
    // Only a node with data and image 2 opens a ration; on any other node the command does
    // nothing. BOIzborClick tests for the same image.
    QTreeWidgetItem *node = AnimalTree->currentItem();
    if (!node || !TreeView::hasNodeData(node) || TreeView::imageIndex(node) != 2)
        return;
    // The window and the session each hold the kind, and both are set before openRation so that
    // they agree even if the opening fails.
    DjbKind = kind;
    Session->DjbKind = kind;
    SrvnTree->setEnabled(true);
    if (!MarkedAnimalNode && !MarkedSrvnNode && commandPending()) {
        if (rationViewShown())
            UnlockRationUi();
        else
            EnableMenusAndTrees();
    }
    try {
        // Neither the indicators nor the ingredients are kept, which is what makes openRation show
        // the chooser.
        openRation(kind, false, false);
    } catch (const std::exception &e) {
        // An opening that failed marks no ingredient as standing for the
        // ration: the node can go into the next ration.
        if (!rationViewShown())
            clearStateImages(SrvnTree, 8);
        if (!readOnlyFailure(e))
            throw;
        // Nothing was to be saved: the user is told why no ration opens.
        Hourglass::suspend();
        Dialogs::error(RationSession::readOnlyOpenText());
        return;
    }
    // A cancelled chooser returns normally with the catalogue still shown, and then the focus
    // stays where it is.
    if (rationViewShown())
        EName->setFocus();
}

// This and the next two methods fix the kind and pass the keep flags on. With either flag set the
// chooser is skipped and the ration starts with code 0.
void TDAJBIFORM::OpenFullRation(bool keepIndicators, bool keepIngredients)
{
    openRation(RationSession::FullRation, keepIndicators, keepIngredients);
}

void TDAJBIFORM::OpenBaseRation(bool keepIndicators, bool keepIngredients)
{
    openRation(RationSession::BaseRation, keepIndicators, keepIngredients);
}

void TDAJBIFORM::OpenConcentrate(bool keepIndicators, bool keepIngredients)
{
    openRation(RationSession::Concentrate, keepIndicators, keepIngredients);
}

// Shows the chooser over the filtered header table and leaves the outcome in DjbCode: the code of
// the stored ration, 0 for a new one, or CancelledCode. Only CancelledCode gives false. For a
// stored ration the header fields of the window are filled here too.
bool TDAJBIFORM::chooseStoredRation(quint8 kind, db::Table &header)
{
    RationSession &s = *Session;
    const QString p = RationSession::headerPrefix(kind);
    const QColor color = kind == 2 ? KncDjbColor : kind == 1 ? OsnDjbColor : FullDjbColor;
    auto form = std::make_unique<TRcChoiseForm>(this);
    form->ListKind = kind;
    form->setColor(color);
    form->setWindowTitle(RationSession::chooserCaption(kind));
    form->BNew->setText(RationSession::chooserNewCaption(kind));
    form->setHeaderTable(&header);
    // The ingredient table's row, given back after the chooser for a base
    // ration or concentrate.
    qint32 srvnRow = 0;
    // The row must be remembered because the locate calls below, and those in
    // DropDeletedComposites, move the ingredient table's cursor. 0 means that there is no row to
    // give back.
    if (kind != RationSession::FullRation && DM && DM->SrvnTable.active() &&
        !DM->SrvnTable.isEmpty())
        srvnRow = DM->SrvnTable.field(QStringLiteral("SRVN_CODE")).asInteger();
    const int result = Modal::run(form.get());
    // Accepting is not enough: with a closed or empty header table there is no row to read, and
    // the choice then falls through to the cancelled case.
    if (result == QDialog::Accepted && header.active() && !header.isEmpty()) {
        s.DjbCode = header.field(p + QStringLiteral("CODE")).asInteger();
        PDate->setDate(header.field(p + QStringLiteral("DATE")).value().toDate());
        EName->setText(header.field(p + QStringLiteral("NAME")).asString());
        if (kind != RationSession::FullRation) {
            const db::Field &srvn = header.field(p + QStringLiteral("SRVN"));
            // A base ration or concentrate may stand for an ingredient of the catalogue. Null or 0
            // means it does not, and then DjbSrvnCode keeps the 0 that openRation gave it.
            if (!srvn.isNull() && srvn.asInteger() > 0) {
                s.DjbSrvnCode = srvn.asInteger();
                if (QTreeWidgetItem *n = findSrvnNode(SrvnTree, s.DjbSrvnCode)) {
                    // State 8 marks the node of the ingredient that this ration itself stands for.
                    // Every way of leaving the ration has to clear it again.
                    TreeView::setStateIndex(n, 8);
                    SrvnTree->setCurrentItem(n);
                }
                // The name comes from the catalogue's current row, so it is read only if locate
                // found the code. A name longer than 50 characters is cut to its first 50.
                if (DM && DM->SrvnTable.active() &&
                    DM->SrvnTable.locate(QStringLiteral("SRVN_CODE"), s.DjbSrvnCode))
                    ESrvn->setText(
                        DM->SrvnTable.field(QStringLiteral("SRVN_NAME")).asString().left(50));
            }
        }
    } else if (result == TRcChoiseForm::ModalResultYes) {
        s.DjbCode = 0;
    } else {
        s.DjbCode = RationSession::CancelledCode;
    }
    // This runs whatever the answer was: rations deleted in the chooser stay deleted when the user
    // then cancels, and their nodes have to leave the tree all the same.
    if (kind != RationSession::FullRation) {
        Hourglass busy;
        DropDeletedComposites(kind, form->DeletedSrvnCodes);
        if (srvnRow != 0 && DM->SrvnTable.active())
            DM->SrvnTable.locate(QStringLiteral("SRVN_CODE"), srvnRow);
    }
    return s.DjbCode != RationSession::CancelledCode;
}

// Opens a ration in fixed steps: reset the window for the kind, choose, fill the working tables in
// one transaction, then show the view. A cancelled choice returns before the working tables are
// prepared. If the filling fails, the catalogue view is restored and the exception goes on to the
// caller.
void TDAJBIFORM::openRation(quint8 kind, bool keepIndicators, bool keepIngredients)
{
    RationSession &s = *Session;
    const bool full = kind != RationSession::Concentrate;
    QTreeWidgetItem *animalNode = AnimalTree->currentItem();
    const qint32 animal = animalCode(animalNode);
    DjbKind = kind;
    s.DjbKind = kind;

    // 1-5: precision, dry-matter panel, totals line, menu items, header fields.
    ::QuantityPrecision = full ? 6 : 3;
    Hourglass busy;
    if (full) {
        SetRestrGridTitles();
        RestrPanel->setMinimumHeight(3 * CtrlHeightUnit);
        RestrPanel->show();
    } else {
        // A concentrate has no restrictions panel, so its table is closed, and the minimum height
        // goes to 0 so that the hidden panel claims no room.
        s.RestrTable.close();
        RestrPanel->setMinimumHeight(0);
        RestrPanel->hide();
    }
    CFullkol->setVisible(kind != RationSession::FullRation);
    EFullKol->setVisible(kind != RationSession::FullRation);
    CBalanceME->setChecked(true);
    // The box is set before the states that depend on it below. A concentrate has it ticked for
    // good, a base ration starts unticked and may tick it, a full ration does not show it.
    CFullkol->setChecked(kind == RationSession::Concentrate);
    CFullkol->setEnabled(kind == RationSession::BaseRation);
    // A desired total belongs to its ration: a base or full ration starts
    // with none, whatever the ration before it had.
    if (kind == RationSession::Concentrate)
        EFullKol->setText(QStringLiteral("100") + LocaleDecimalSeparator + QStringLiteral("00"));
    else
        EFullKol->clear();
    LOst->clear();
    // Right after this the total cannot be typed for any kind: the box is unticked for full and
    // base rations, and a concentrate's 100 is fixed. For a base ration the field waits for the
    // box.
    EFullKol->setEnabled(CFullkol->isChecked() && kind != RationSession::Concentrate);
    LLOst->setVisible(CFullkol->isChecked());
    LOst->setVisible(CFullkol->isChecked());
    for (const char *n : {"NExtLim", "NRightLim", "NSumRestr"})
        if (QAction *a = item(QString::fromLatin1(n)))
            a->setVisible(full);
    if (QAction *a = item(QStringLiteral("NOsnKnc")))
        a->setVisible(kind == RationSession::FullRation);
    // The header fields are reset before the chooser, because chooseStoredRation writes the stored
    // date, name and ingredient over them. Reset later, they would lose the chosen ration's
    // values.
    PDate->setDate(QDate::currentDate());
    EName->clear();
    s.DjbSrvnCode = 0;
    ESrvn->clear();

    // 6-8: the chooser over the kind's stored rations of the category.
    db::Table *header = DM ? DM->tableByName(RationSession::headerTableName(kind)) : nullptr;
    // Keeping either part means a new ration made from the open one, so there is nothing to choose
    // and the code is 0.
    if (keepIndicators || keepIngredients) {
        s.DjbCode = 0;
    } else if (header) {
        header->close();
        // Limits the header table to the current category: for category 12 the condition ends in
        // ANMCODE='12'. The table is closed first and opened again with the filter set, so the
        // chooser lists no other category's rations.
        header->setFilter(RationSession::headerPrefix(kind) + QStringLiteral("ANMCODE='") +
                          QString::number(animal) + QStringLiteral("'"));
        header->setFiltered(true);
        header->open();
        try {
            chooseStoredRation(kind, *header);
        } catch (...) {
            // The node of the ingredient the chosen ration stands for loses
            // its mark again: it can go into the next ration.
            clearStateImages(SrvnTree, 8);
            s.DjbSrvnCode = 0;
            ESrvn->clear();
            header->close();
            header->setFiltered(false);
            header->setFilter(QString());
            throw;
        }
    }
    if (header) {
        // The header table belongs to the data module and not to this method, so it is handed back
        // closed and without the filter, after a choice as well as after a cancel.
        header->close();
        header->setFiltered(false);
        header->setFilter(QString());
    }
    // Nothing has been loaded yet, so a cancel has no tables to undo. The session keeps
    // CancelledCode and the new kind.
    if (s.DjbCode == RationSession::CancelledCode) {
        if (kind == RationSession::FullRation)
            ApplyFormColor(FullDjbColor);
        return;
    }

    // 9-11: menu, grid layouts, titles.
    if (QAction *a = item(QStringLiteral("NRestoreParams")))
        a->setVisible(full);
    // When the ingredients are kept, the grids are those of the ration just shown, and the user's
    // column widths in them stand.
    if (!keepIngredients) {
        for (const GridLayout &g : RationGridLayouts)
            LoadGridLayout(this->*g.grid, QString::fromLatin1(g.file));
        ApplyGridFont(RcSrvnDBGrid, font(), QStringLiteral("RCSRVN_KOLICH"));
    }
    if (full) {
        SetSrvnGridTitles();
        SetRestrGridTitles();
    }

    // 12-17: the working tables, the matrix and the loading, as one
    // transaction: the opening posts many rows of the working tables.
    {
        db::Transaction transaction;
        try {
            // The indicator grid is disabled while its table is being filled. Both ways out have
            // to enable it again: the failure branch below, and the end of the method on success.
            RcPkztDBGrid->setEnabled(false);
            s.prepareTables(kind, keepIndicators, keepIngredients);
            if (!keepIngredients) {
                // The old matrix window goes before createMatrix because it was built on the
                // previous matrix. With kept ingredients both the matrix and its window are used
                // further.
                delete SPDjbForm;
                SPDjbForm = nullptr;
                s.createMatrix();
                SPDjbForm = new TSPDjbForm(this, s.matrix());
                // The loading names the window after the open ration's matrix.
                SPDjbForm->setWindowTitle(
                    QStringLiteral("Хранителна стойност на суровините в дажбата"));
            }
            if (keepIndicators || keepIngredients)
                s.DjbCode = 0;
            // Code 0 loads a new ration; the keep flags tell the session which of the working rows
            // to carry over.
            s.LoadDjb(kind, animal, s.DjbCode, keepIndicators, keepIngredients);
            transaction.commit();
        } catch (...) {
            // The rollback comes first, while the tables are still open. After it the window of
            // the matrix is deleted before the matrix it was built on.
            transaction.rollback();
            // The ration cannot be shown: back to the catalogue view with
            // the working tables closed; the command guard shows the reason.
            s.closeTables();
            s.releasePerRation();
            delete SPDjbForm;
            SPDjbForm = nullptr;
            s.releaseMatrix();
            RcPkztDBGrid->setEnabled(true);
            leaveAfterFailedOpen();
            throw;
        }
    }

    // 18-19: state, caption and hint.
    s.opened(kind, animal);
    // The walk stops at the node without a parent, so the root's own text is left out: for B under
    // A under the root the path is "A/B".
    QStringList path;
    for (QTreeWidgetItem *n = animalNode; n && n->parent(); n = n->parent())
        path.prepend(n->text(0));
    const QString name = animalNode ? animalNode->text(0) : QString();
    setWindowTitle(RationSession::windowCaption(kind, name));
    // The tooltip is more than a hint: saveHost hands it to the saver as the category path, so its
    // text must stay this path as long as the ration is open.
    setToolTip(path.join(QLatin1Char('/')));
    if (SPDjbForm)
        SPDjbForm->setToolTip(toolTip());

    // 20-23: the ration view.
    ShowRationView(kind);
    CreateOperFuncForm(kind != RationSession::Concentrate);
    Splitter1->show();
    // The quantity columns' titles by kind: a concentrate's quantities are
    // percentages, so its share column shows the kilograms.
    const bool conc = kind == RationSession::Concentrate;
    // The titles follow the kind at every opening, because the same grid shows kilograms for one
    // kind and percentages for another. They are set before the widths below, which are measured
    // from the titles.
    setTitle(RcSrvnDBGrid, QStringLiteral("RCSRVN_KOLICH"),
             conc ? QStringLiteral("% кол.") : QStringLiteral("Кол.(kg)"));
    setTitle(RcSrvnDBGrid, QStringLiteral("RCSRVN_CalcPROKOL"),
             conc ? QStringLiteral("Кол.(kg)") : QStringLiteral("% кол."));
    setTitle(RcSrvnDBGrid, QStringLiteral("RCSRVN_KMIN"),
             conc ? QStringLiteral("Min (%)") : QStringLiteral("Min (kg)"));
    setTitle(RcSrvnDBGrid, QStringLiteral("RCSRVN_KMAX"),
             conc ? QStringLiteral("Max (%)") : QStringLiteral("Max (kg)"));
    for (DBGrid *g : {RcPkztDBGrid, RcSrvnDBGrid}) {
        const bool pkzt = g == RcPkztDBGrid;
        // Without a screen to ask, a width of 1024 is assumed.
        const int screenW = screen() ? screen()->geometry().width() : 1024;
        for (int i = 0; i < g->columns().size(); ++i) {
            DBGridColumn &c = g->column(i);
            const bool visible = pkzt ? RationSession::indicatorColumnVisible(kind, c.fieldName)
                                      : RationSession::ingredientColumnVisible(kind, c.fieldName);
            // A column that comes back into view with an unusable width gets its title's width
            // plus 10. On a screen 1920 wide that means a width of 9 or less, or above 576.
            // Columns that were already visible keep their width here.
            if (visible && !c.visible && (c.width <= 9 || c.width > qRound(0.3 * screenW)))
                c.width = g->fontMetrics().horizontalAdvance(c.title) + 10;
            c.visible = visible;
        }
        g->columnsChanged();
    }
    // Every shown title of the ration's grids whole: a column narrower than
    // its title ("С гаранти...", "Кол.СВ [kg]") gets the title's width plus 10.
    for (DBGrid *g : {RcPkztDBGrid, RcSrvnDBGrid, RestrDBGrid, ParamDBGrid}) {
        if (!g)
            continue;
        bool widened = false;
        for (int i = 0; i < g->columns().size(); ++i) {
            DBGridColumn &c = g->column(i);
            // A header section may have a font of its own, and a bold title is wider than a plain
            // one, so the model's font is measured first and the header's font only when there is
            // none.
            const QVariant font = g->model()->headerData(i, Qt::Horizontal, Qt::FontRole);
            const QFontMetrics fm(font.isValid() ? font.value<QFont>()
                                                 : g->horizontalHeader()->font());
            // A title of 50 pixels needs 60: a visible column of 40 is widened to 60, one of 80
            // stays. Columns are only widened here, so a wider one set by the user is kept.
            const int need = fm.horizontalAdvance(c.title) + 10;
            if (c.visible && c.width < need) {
                c.width = need;
                widened = true;
            }
        }
        if (widened)
            g->columnsChanged();
    }
    simpr->hide();
    Compy->hide();
    SimplexPrec = 8;
    CompyPrec = 4;
    ResizingDjbForm();
    SplitRationView();
    // Only now, with the tables loaded and the columns settled, does the indicator grid take input
    // again.
    RcPkztDBGrid->setEnabled(true);
    ZabPanel->hide();

    // 24: a new concentrate needs norms of its own.
    if (kind == RationSession::Concentrate && s.DjbCode == 0) {
        // The hourglass declared at the top lasts until the method ends, so it is suspended before
        // the message is shown.
        Hourglass::suspend();
        Dialogs::information(RationSession::concentrateNormsInfo());
    }
}

void TDAJBIFORM::SetSrvnGridTitles()
{
    for (const auto &t : RationSession::srvnGridTitles())
        setTitle(RcSrvnDBGrid, t.first, t.second);
}

void TDAJBIFORM::SetRestrGridTitles()
{
    for (const auto &t : RationSession::restrGridTitles())
        setTitle(RestrDBGrid, t.first, t.second);
}

// Takes the nodes of composites deleted in the chooser off the ingredient tree. The list is the
// form's own and is used up here: a code leaves it at its first matching node, and the walk ends
// when none remain.
void TDAJBIFORM::DropDeletedComposites(quint8 kind, QStringList &deletedSrvnCodes)
{
    if (deletedSrvnCodes.isEmpty())
        return;
    SrvnTree->setUpdatesEnabled(false);
    QTreeWidgetItem *selected = SrvnTree->currentItem();
    QList<QTreeWidgetItem *> doomed;
    for (QTreeWidgetItemIterator it(SrvnTree); *it && !deletedSrvnCodes.isEmpty(); ++it) {
        QTreeWidgetItem *n = *it;
        // Only ingredients of the deleted ration's kind count. A group, or an ingredient of
        // another kind with the same code, is left alone.
        if (TreeView::imageIndex(n) == 0 || !hasSrvnRec(n) || srvnRec(n).Vid != kind)
            continue;
        const QString code = QString::number(srvnRec(n).Code);
        if (!deletedSrvnCodes.contains(code))
            continue;
        // A node goes only if the catalogue no longer has the code. With the data module missing
        // or its table closed, the code counts as not found.
        const bool stillThere = DM && DM->SrvnTable.active() &&
                                DM->SrvnTable.locate(QStringLiteral("SRVN_CODE"), srvnRec(n).Code);
        if (!stillThere)
            doomed << n;
        deletedSrvnCodes.removeAll(code);
    }
    // The nodes are deleted after the walk, since deleting the one the iterator stands on would
    // break it.
    for (QTreeWidgetItem *n : doomed) {
        // The remembered selection may be one of the deleted nodes; it is dropped here so that the
        // freed node is not selected again below.
        if (n == selected)
            selected = nullptr;
        TreeView::clearNodeData(n);
        delete n;
    }
    if (selected)
        SrvnTree->setCurrentItem(selected);
    SrvnTree->setUpdatesEnabled(true);
}

// ---------------------------------------------------------------------------
// Leaving

void TDAJBIFORM::CloseRation(int mode, bool &ok)
{
    // Mode 0 leaves the ration for the catalogue, with the save question if it was changed. Mode 1
    // only releases what belongs to the old category, keeps the ingredients and asks nothing. "ok"
    // is false only when the user cancels or the save fails, and then the ration stays open
    // untouched.
    RationSession &s = *Session;
    ok = true;
    if (mode == 0) {
        if (s.DjbChanged) {
            switch (Dialogs::yesNoCancel(RationSession::saveQuestion())) {
            case Dialogs::Answer::Yes:
                if (!s.SaveDjb()) {
                    ok = false;
                    return;
                }
                break;
            case Dialogs::Answer::No:
                break;
            default:
                ok = false;
                return;
            }
        }
        // Reached after a successful save, after "No" and for an unchanged ration. From here on
        // the unsaved changes are gone.
        SpisVisible();
        clearStateImages(SrvnTree);
        setWindowTitle(RationSession::catalogueCaption());
        // The matrix window was built on the session's matrix, so it has to go first.
        delete SPDjbForm;
        SPDjbForm = nullptr;
        s.releaseMatrix();
    } else if (s.DjbKind != RationSession::FullRation) {
        // Only the mark of the ingredient the old ration stood for goes. The others stay, because
        // the ingredients pass into the ration of the new category.
        clearStateImages(SrvnTree, 8);
    }
    s.releasePerRation();
    setToolTip(QString());
    if (mode == 0) {
        // The layouts are saved on leaving and loaded by openRation, so column changes last from
        // one ration to the next. A change of category skips both.
        for (const GridLayout &g : RationGridLayouts)
            (this->*g.grid)->saveLayout(GridLayoutPath(QString::fromLatin1(g.file)));
        ApplyGridFont(RcSrvnDBGrid, font(), QStringLiteral("RCSRVN_KOLICH"));
        FreeOperFuncForm();
        s.left();
    }
    s.RestrTable.close();
    RestrPanel->hide();
}

void TDAJBIFORM::SpisVisible()
{
    // A failure is reported here and not passed on, so CloseRation continues with the rest of its
    // work.
    try {
        Session->closeTables();
        ShowCatalogueView();
        Splitter1->hide();
    } catch (const std::exception &) {
        Dialogs::error(QStringLiteral("Error in SpisVisible"));
    }
}

void TDAJBIFORM::NSpisClick()
{
    // The result is not needed: if the user cancels, the ration simply stays, and nothing follows
    // the leaving.
    bool ok = false;
    CloseRation(0, ok);
}

void TDAJBIFORM::MNewReceptClick()
{
    bool ok = false;
    CloseRation(0, ok);
    if (!ok)
        return;
    try {
        // The kind is still the one of the ration just left. The indicators are kept and the
        // ingredients are not, so the new ration has the same norms, and no chooser is shown.
        openRation(Session->DjbKind, true, false);
    } catch (const std::exception &e) {
        if (!readOnlyFailure(e))
            throw;
        Hourglass::suspend();
        Dialogs::error(RationSession::readOnlyOpenText());
        return;
    }
    afterReopen();
}

void TDAJBIFORM::afterReopen()
{
    // Ends the two openings that carry something over from the previous ration. The result exists
    // only in the working tables, so it is marked as changed at once, and leaving it asks about
    // saving.
    RationSession &s = *Session;
    if (!rationViewShown())
        return;
    EName->setFocus();
    s.DjbChanged = true;
    // A table that was not opened for this kind of ration is passed over, as only active ones can
    // be read again.
    for (db::Table *t : {&s.DParamTable, &s.RADpndTable, &s.RcPkztTable, &s.RcSrvnTable})
        if (t->active())
            t->refresh();
}

void TDAJBIFORM::MOpenReceptClick()
{
    bool ok = false;
    CloseRation(0, ok);
    // Going through openFromAnimalTree shows the chooser again for the same kind and the current
    // category. If the user cancelled the leaving, the old ration stays.
    if (ok)
        openFromAnimalTree(Session->DjbKind);
}

void TDAJBIFORM::MSaveReceptClick()
{
    // When the save fails or is abandoned the mark stays, so the changes are asked about again on
    // leaving.
    if (Session->SaveDjb())
        Session->DjbChanged = false;
}

void TDAJBIFORM::NNewAnimalClick()
{
    RationSession &s = *Session;
    // "No" goes on without saving, and the changes remain in the working tables. Only a "Yes"
    // whose save did not succeed stops the command.
    if (s.DjbChanged && Dialogs::confirm(RationSession::saveForCategoryQuestion()) && !s.SaveDjb())
        return;
    if (!s.beginOtherCategory())
        return;
    const int w = width();
    // Brings the animal tree into view with a third of the width for each side; the middle takes
    // what is left, so rounding loses nothing: 1000 gives 330, 340 and 330.
    ViewSplitter->setSizes({qRound(0.33 * w), w - 2 * qRound(0.33 * w), qRound(0.33 * w)});
    WhatAnimalPanel->show();
    OtherCatPanel->show();
    ResizeOtherCatPanel();
    AnimalTree->setContextMenuPolicy(Qt::NoContextMenu);
    DjbPanel->setEnabled(false);
    SrvnDjbPanel->setEnabled(false);
    SrvnPanel->setEnabled(false);
    // The ration menus and grids hold still; the animal tree and the two
    // buttons act (the command states follow the other-category state).
    LockRationUi();
    QTreeWidgetItem *current = AnimalTree->currentItem();
    // The choice is allowed at once only if the current node is one that can have a ration;
    // BOIzborClick tests this again when pressed.
    BOIzbor->setEnabled(current && TreeView::imageIndex(current) == 2);
}

void TDAJBIFORM::leaveAfterFailedOpen()
{
    // Whatever was open before (the other category's choice starts from an
    // open ration) is left: the catalogue view with its caption, no ration
    // state, no state image left on the ingredient tree (a base ration's or
    // concentrate's node among them), the commands free again.
    RationSession &s = *Session;
    // A failure in closing the tables is ignored here, because the rest must still run: otherwise
    // the window would stay locked between two views.
    try {
        s.closeTables();
    } catch (const std::exception &) {
    }
    s.releasePerRation();
    // openRation has already deleted the form when it comes here, and the pointer is null then.
    // BOIzborClick also calls this directly, with the form possibly still alive.
    delete SPDjbForm;
    SPDjbForm = nullptr;
    s.releaseMatrix();
    RcPkztDBGrid->setEnabled(true);
    ShowCatalogueView();
    Splitter1->hide();
    RestrPanel->hide();
    clearStateImages(SrvnTree);
    setWindowTitle(RationSession::catalogueCaption());
    setToolTip(QString());
    FreeOperFuncForm();
    // These session steps apply only to a ration that was open before; a first opening that failed
    // never got as far as s.opened.
    if (s.rationOpen()) {
        s.endOtherCategory();
        s.left();
    }
    OtherCatPanel->hide();
    AnimalTree->setContextMenuPolicy(Qt::CustomContextMenu);
    DjbPanel->setEnabled(true);
    SrvnDjbPanel->setEnabled(true);
    SrvnPanel->setEnabled(true);
    UnlockRationUi();
    Hourglass::suspend();
}

void TDAJBIFORM::endOtherCategory()
{
    // Undoes what NNewAnimalClick disabled and shown, for a choice as well as for a refusal. The
    // lock of the ration commands is not lifted here; both callers do it with UnlockRationUi when
    // the rest is done.
    DjbPanel->setEnabled(true);
    SrvnDjbPanel->setEnabled(true);
    SrvnPanel->setEnabled(true);
    OtherCatPanel->hide();
    AnimalTree->setContextMenuPolicy(Qt::CustomContextMenu);
    Session->endOtherCategory();
}

void TDAJBIFORM::BOIzborClick()
{
    QTreeWidgetItem *node = AnimalTree->currentItem();
    if (!node || TreeView::imageIndex(node) != 2)
        return;
    bool ok = false;
    try {
        // Mode 1 cannot be refused, so "ok" is not tested.
        CloseRation(1, ok);
        endOtherCategory();
        // The ingredients are kept and the indicators are loaded for the newly selected category.
        // The order matters: the old category's mark and restrictions are released first, then the
        // choice state ends.
        openRation(Session->DjbKind, false, true);
    } catch (...) {
        // A failure on the way returns to a usable catalogue view.
        if (rationViewShown() || Session->rationOpen())
            leaveAfterFailedOpen();
        throw;
    }
    UnlockRationUi();
    afterReopen();
}

void TDAJBIFORM::BOOtkazClick()
{
    endOtherCategory();
    WhatAnimalPanel->hide();
    const int w = width();
    // Hides the animal tree again and gives its room to the others: 1000 gives 0, 340 and 660.
    ViewSplitter->setSizes({0, w - qRound(0.66 * w), qRound(0.66 * w)});
    UnlockRationUi();
}

void TDAJBIFORM::ENameChange()
{
    // The mark is what CloseRation and NNewAnimalClick look at before asking whether to save.
    Session->DjbChanged = true;
}

void TDAJBIFORM::PDateChange()
{
    Session->DjbChanged = true;
}

void TDAJBIFORM::NDjbHrStClick()
{
    // Shows the matrix of the ingredients' values in a modal window. Before that it gives the
    // columns and rows their places for the ration's own order, so they match the working tables
    // as they are now.
    RationSession &s = *Session;
    RationMatrix *m = s.matrix();
    if (!m || !SPDjbForm || s.RcSrvnTable.isEmpty() || m->dataRowCount() == 0) {
        Dialogs::error(QStringLiteral("Липсват суровини."));
        return;
    }
    // Target positions of the sorts "По реда в дажбата": the ration's
    // indicators first in their order, then the others in catalogue order;
    // the rows in the order of the ration's ingredients.
    int next = 0;
    // 0 means "no place yet", so the places of an earlier showing are wiped first. If the ration's
    // indicators are columns 4 and 2 out of 5, they get 1 and 2, and then columns 1, 3 and 5 get
    // 3, 4 and 5.
    for (int c = 1; c <= m->dataColCount(); ++c)
        m->column(c).Order = 0;
    const int pkztCode = fieldIndexOf(s.RcPkztTable, "RCPKZT_CODE");
    if (s.RcPkztTable.active()) {
        for (int i = 0; i < s.RcPkztTable.recordCount(); ++i) {
            // An indicator without a column in the matrix is passed over and uses up no number, so
            // the column places stay without gaps.
            const int c = m->colOf(s.RcPkztTable.valueAt(i, pkztCode).toInt());
            if (c > 0)
                m->column(c).Order = ++next;
        }
    }
    for (int c = 1; c <= m->dataColCount(); ++c)
        if (m->column(c).Order == 0)
            m->column(c).Order = ++next;
    const int srvnCode = fieldIndexOf(s.RcSrvnTable, "RCSRVN_CODE");
    for (int i = 0; i < s.RcSrvnTable.recordCount(); ++i) {
        // Here the number is the ingredient's position in the table, so an ingredient without a
        // row leaves a gap. The order of the rows is right all the same.
        const int r = m->rowOf(s.RcSrvnTable.valueAt(i, srvnCode).toInt());
        if (r > 0)
            m->row(r).Order = i + 1;
    }
    // The name and date are taken from the window's fields, so the form shows what is typed there
    // now, even if it is not saved yet.
    SPDjbForm->DjbName = EName->text();
    SPDjbForm->DjbDate = PDate->date();
    Modal::run(SPDjbForm);
    // Values edited in the matrix, or an ingredient's values edited there
    // locally: the totals and the indicator values follow at once.
    if (m->Changed) {
        // An edit in the matrix counts as a change of the ration, so leaving it will ask about
        // saving.
        s.DjbChanged = true;
        RationCompose c(s, composeHost());
        c.QuantityChanged();
    }
}
