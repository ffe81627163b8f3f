/*
 * Builds and runs the norm editor's window: a page of nutrient indicators, a page of raw-material
 * limits, and a parameter panel shared by both. The window holds one NormEditor, whose tables feed
 * the grids through data links, and its slots pass the user's commands on to that editor. A step
 * such as a typed value, a move, a formula or a list choice locks the page it starts on, and the
 * end of the step unlocks it. The constructor builds the widgets, the first show loads the norm,
 * and closing offers to save it.
 */
#include "norms/NormNew.h"

#include "core/DMu.h"
#include "core/GloUtil.h"
#include "core/IZP.h"
#include "core/Measure.h"
#include "core/OperFunc.h"
#include "core/RealUtil.h"
#include "core/utility.h"
#include "indicators/Params.h"
#include "indicators/PkztNew.h"
#include "platform/db/DbError.h"
#include "platform/db/FailureText.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TableDataLink.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString S(const char *s)
{
    return QString::fromLatin1(s);
}

// The layout is set on the new widget itself, because the helpers below place their widgets
// through parent->layout(). The panel is not put into its parent's layout here; that is left to
// the caller, so a forgotten addWidget leaves it unplaced.
QWidget *panel(const char *name, QWidget *parent, bool vertical = true)
{
    auto *w = new QWidget(parent);
    w->setObjectName(S(name));
    if (vertical)
        new QVBoxLayout(w);
    else
        new QHBoxLayout(w);
    w->layout()->setContentsMargins(0, 0, 0, 0);
    return w;
}

// The parent must already have a layout; the label goes to its end, so the order of the calls is
// the order on the screen.
QLabel *label(const char *name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(S(name));
    parent->layout()->addWidget(l);
    return l;
}

// Insert, Delete and Refresh are hidden on each navigator made here. Rows are added and removed
// through the form's own commands, which apply their conditions first.
DBNavigator *navigator(const char *name, TableDataLink *link, QWidget *parent)
{
    auto *n = new DBNavigator(parent);
    n->setObjectName(S(name));
    n->setDataLink(link);
    for (auto b : {DBNavigator::Insert, DBNavigator::Delete, DBNavigator::Refresh})
        n->setButtonVisible(b, false);
    parent->layout()->addWidget(n);
    return n;
}

// A key pressed in a widget goes to a handler first; true takes it.
class KeyHook : public QObject {
public:
    // The parent only owns the hook. The caller still has to install it with installEventFilter on
    // the widget to be watched.
    KeyHook(QObject *parent, std::function<bool(QKeyEvent *)> handler)
        : QObject(parent), m_handler(std::move(handler))
    {
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The type is tested first, since the cast is valid only for a key press; other events
        // pass on without reaching the handler.
        return event->type() == QEvent::KeyPress && m_handler(static_cast<QKeyEvent *>(event));
    }

private:
    std::function<bool(QKeyEvent *)> m_handler;
};

// A double click in a widget goes to a handler first; true takes it.
class DoubleClickHook : public QObject {
public:
    DoubleClickHook(QObject *parent, std::function<bool()> handler)
        : QObject(parent), m_handler(std::move(handler))
    {
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The handler runs only for the left button. When it returns false the double click goes
        // on to the widget as usual.
        return event->type() == QEvent::MouseButtonDblClick &&
               static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_handler();
    }

private:
    std::function<bool()> m_handler;
};

// Ctrl+F in a find box, or in its grid while the grid's row is not being
// edited, presses the strip's button.
class FindKeys : public QObject {
public:
    // Owned by the button, while one instance watches three widgets: the find box, the line edit
    // inside it and the grid.
    FindKeys(QPushButton *button, DBGrid *grid) : QObject(button), m_button(button), m_grid(grid) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_F || !(key->modifiers() & Qt::ControlModifier))
            return false;
        // During an edit in the grid Ctrl+F is passed on untouched, so a search cannot move away
        // from the row being typed.
        if (watched == m_grid && m_grid->dataLink() && m_grid->dataLink()->isEditing())
            return false;
        // Holding the keys down searches once: the repeated presses are still taken, but they
        // click nothing.
        if (!key->isAutoRepeat())
            m_button->click();
        return true;
    }

private:
    QPushButton *m_button;
    DBGrid *m_grid;
};

// A find strip: the box and its button "Търси", which searches the grid.
void findStrip(const char *panelName, const char *boxName, const char *buttonName, QWidget *parent,
               DBGrid *grid, const QStringList &fields, const QString &key, bool atTop = false)
{
    auto *strip = panel(panelName, parent, false);
    // Position 1 is right after the parent's first item. In the two list panels that item is the
    // caption strip, so the find strip lands between the caption and the grid although the grid
    // was added earlier.
    if (auto *box = qobject_cast<QBoxLayout *>(parent->layout()); box && atTop)
        box->insertWidget(1, strip);
    else
        parent->layout()->addWidget(strip);
    auto *combo = new QComboBox(strip);
    combo->setObjectName(S(boxName));
    combo->setEditable(true);
    strip->layout()->addWidget(combo);
    auto *button = new QPushButton(QStringLiteral("Търси"), strip);
    button->setObjectName(S(buttonName));
    strip->layout()->addWidget(button);
    // The field list and the key are captured by value, because they are parameters that are gone
    // once this function returns, while the button lives on.
    ConnectCommand(button, &QPushButton::clicked, grid,
                   [combo, grid, fields, key] { FindTextInGrid(combo, grid, fields, key); });
    auto *keys = new FindKeys(button, grid);
    combo->installEventFilter(keys);
    combo->lineEdit()->installEventFilter(keys);
    grid->installEventFilter(keys);
}

// The characters a coefficient may hold: blanks, brackets, the operators
// and the argument separator, digits, Latin and Cyrillic letters, "_" and the
// decimal separator.
bool coefficientChar(QChar c)
{
    // The characters of this list pass wherever they stand: only single characters are judged
    // here, so a text such as "2*(a" is made of allowed characters though its bracket is open.
    if (QStringView(u" ()*+-/^_|").contains(c))
        return true;
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
        return true;
    // U+0410 to U+044F are the letters А to я. Ё (U+0401) and ё (U+0451) lie outside this range
    // and are refused.
    if (c >= QChar(0x0410) && c <= QChar(0x044F))
        return true;
    return c == LocaleDecimalSeparator;
}

// Drops a typed key whose text holds a character a coefficient may not hold:
// in the coefficient column of the term grid (the key that would open its
// editor) and in that column's editor.
class CoefficientKeys : public QObject {
public:
    // The grid owns the filter, so nobody keeps a pointer to it. The grid is watched for the key
    // that would open an editor, its viewport for the editors that appear in it as children.
    CoefficientKeys(DBGrid *grid, QString field) : QObject(grid), m_grid(grid), m_field(field)
    {
        grid->installEventFilter(this);
        grid->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // ChildPolished is used and not ChildAdded, because at ChildAdded the child may not be
        // fully constructed and the cast to QLineEdit could fail.
        if (event->type() == QEvent::ChildPolished && watched == m_grid->viewport()) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (qobject_cast<QLineEdit *>(child) && !m_editors.contains(child)) {
                m_editors.insert(child);
                child->installEventFilter(this);
                // A destroyed editor leaves the set, so that a later object at the same address is
                // not taken for one and a new editor there gets its filter.
                connect(child, &QObject::destroyed, this,
                        [this, child] { m_editors.remove(child); });
            }
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        // Both the grid and its editors are judged by the current column; keys in columns other
        // than m_field pass unchecked.
        const int column = m_grid->currentIndex().column();
        if (column < 0 || column >= m_grid->columns().size() ||
            m_grid->columns()[column].fieldName != m_field)
            return false;
        // With an editor open the grid leaves the check to the editor's own filter.
        if (watched == m_grid && m_grid->isCellEditing())
            return false;
        if (watched != m_grid && !m_editors.contains(watched))
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        const QString text = key->text();
        // Keys without printable text, such as the arrows, Backspace and Enter, have to pass, or
        // the cell could not be left or corrected.
        if (text.isEmpty() || !text.at(0).isPrint())
            return false;
        // One wrong character drops the whole key: "!" fails coefficientChar and is swallowed,
        // while "7" or "к" reaches the editor.
        for (QChar c : text)
            if (!coefficientChar(c))
                return true;
        return false;
    }

private:
    DBGrid *m_grid;
    QString m_field;
    QSet<QObject *> m_editors;
};

// Browse and Inactive both count as not editing, so a closed table can be asked too.
bool editing(db::Table &t)
{
    return t.state() == db::Table::State::Edit || t.state() == db::Table::State::Insert;
}

// The data link of a grid that tells when the user starts to edit the row
// (a cell editor opening, the navigator's edit button); the program's own
// edits of the table do not pass through it. A start the hook refuses is
// refused without a message.
class UserEditLink : public TableDataLink {
public:
    using TableDataLink::TableDataLink;
    // May be left empty, which means that there is no condition. It is asked before the table is
    // touched.
    std::function<bool()> mayEdit;
    // Called only after the table has really gone into edit, so a refused start never locks a
    // page.
    std::function<void()> started;
    bool edit(QString *error) override
    {
        if (mayEdit && !mayEdit()) {
            // Clearing the text is what keeps the refusal silent; a caller that passed a null
            // pointer gets only the false result.
            if (error)
                error->clear();
            return false;
        }
        if (!TableDataLink::edit(error))
            return false;
        if (started)
            started();
        return true;
    }
};

} // namespace

// The order of the steps matters. The links need the tables of m_norms, the grids need the links,
// and the move and edit hooks need the finished grids. n.Create() follows when the hooks are in
// place, then the stored layouts are loaded and the ration view is applied over them. The norm
// itself is read later, on the first show.
TNormForm::TNormForm(QWidget *parent) : QDialog(parent), m_norms(std::make_unique<NormEditor>())
{
    setObjectName(S("NormForm"));
    resize(1000, 680);
    NormEditor &n = *m_norms;
    m_pkztLink = new UserEditLink(&n.NrPkztTable, this);
    for (const char *f : {"NRPKZT_OSN", "NRPKZT_KNC", "NRPKZT_FULL"})
        m_pkztLink->setDisplayValues(S(f), QStringLiteral("X;"));
    m_dpndLink = new UserEditLink(&n.LDpndTable, this);
    m_paramLink = new UserEditLink(&n.DParamTable, this);
    m_srvnLink = new UserEditLink(&n.NrSrvnTable, this);
    m_restrLink = new UserEditLink(&n.NRestrTable, this);
    // This one link on PListTable serves the indicator list, the formula's list and the navigator
    // above the latter. They share rows, filter and open state, so only one of the lists can be in
    // use at a time, and whoever opens it sets the filter first.
    m_listLink = new TableDataLink(&n.PListTable, this);
    m_kncLink = new TableDataLink(&n.NOsnKncTable, this);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    buildMenus();
    root->addWidget(MainPkztMenu);
    root->addWidget(MainSrvnMenu);
    auto *body = new QSplitter(Qt::Horizontal, this);
    root->addWidget(body, 1);
    Notebook1 = new QStackedWidget(body);
    Notebook1->setObjectName(S("Notebook1"));
    auto *pkztPage = panel("PkztPanel", Notebook1);
    auto *srvnPage = panel("SrNormPanel", Notebook1);
    Notebook1->addWidget(pkztPage);
    Notebook1->addWidget(srvnPage);
    // A widget created with the splitter as its parent is inserted by the splitter itself, so no
    // addWidget is needed here.
    ParamPanel = panel("ParamPanel", body);
    buildIndicatorPage(pkztPage);
    buildRawMaterialPage(srvnPage);
    buildParamPanel(ParamPanel);
    body->setStretchFactor(0, 3);
    TabSet1 = new QTabBar(this);
    TabSet1->setObjectName(S("TabSet1"));
    TabSet1->addTab(QStringLiteral("Показатели"));
    TabSet1->addTab(QStringLiteral("Суровини"));
    root->addWidget(TabSet1);
    // Connected after both tabs are added: the first addTab makes its tab current and signals it,
    // which would call ShowNormPage on a half-built window.
    connect(TabSet1, &QTabBar::currentChanged, this, [this] { ShowNormPage(); });
    // The window is aqua, and so are the grids' titles; the tab set has its
    // own ground, the selected tab aqua and the others silver.
    {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(0, 255, 255));
        setPalette(pal);
        setAutoFillBackground(true);
        TabSet1->setAutoFillBackground(true);
        TabSet1->setStyleSheet(QStringLiteral(
            "QTabBar { background-color: rgb(177, 216, 216); }"
            " QTabBar::tab { background-color: silver; padding: 3px 12px; }"
            " QTabBar::tab:selected { background-color: aqua; }"));
        // By now the pages and the parameter panel are built, so findChildren reaches their grids;
        // a grid added later would miss this style.
        for (DBGrid *g : findChildren<DBGrid *>())
            g->horizontalHeader()->setStyleSheet(
                QStringLiteral("QHeaderView::section { background-color: aqua; }"));
    }

    // Moves lock the page they start on and unlock it when they end.
    n.PkztGrid = GridCutPaste(&n.NrPkztTable, PkztDBGrid, NormDBNavi);
    n.DpndGrid = GridCutPaste(&n.LDpndTable, DpndDBGrid, DpndDBNavi);
    // Only the parameter grid is given CutPanel, since it is the one in which a group of rows can
    // be marked by PMultiClick.
    n.ParamGrid = GridCutPaste(&n.DParamTable, ParamDBGrid, ParamDBNavi, CutPanel);
    n.SrvnGrid = GridCutPaste(&n.NrSrvnTable, SrvnDBGrid, SrvnDBNavi);
    n.LockForSrvnMove = [this] { LockSrvnPage(false, false, false, true, false); };
    n.LockForPkztMove = [this] { LockPkztPage(true, false); };
    // -1 means that no indicator is cut. On the indicator page a cut code of 12 keeps the
    // indicator grid enabled and locks the parameters, while -1 means that parameters are being
    // moved and the roles swap. On the raw-material page only the parameter grid stays enabled.
    n.LockForMove = [this] {
        if (Notebook1->currentIndex() == 0)
            LockPkztPage(m_norms->PkztCutCode != -1, m_norms->PkztCutCode == -1);
        else
            LockSrvnPage(false, false, false, false, true);
    };
    // Goes by the page shown, which is still the page that was locked, because a lock disables the
    // tab set as well.
    n.UnlockAfterMove = [this] {
        if (Notebook1->currentIndex() == 0)
            UnlockPkztPage();
        else
            UnlockSrvnPage();
    };
    buildSrvnCommands();
    // The caption strips' popup: the formula palette, and "Настройки", which
    // holds nothing of its own.
    auto *capPopup = new QMenu(this);
    capPopup->setObjectName(S("CapPopup"));
    item(capPopup, "NCapOperFunc", QStringLiteral("Параметри, операции, функции"),
         &TNormForm::NParOpFuClick);
    item(capPopup, "NSetups", QStringLiteral("Настройки"));
    // The strips are looked up by object name, and a name that is not found is skipped without
    // notice. A renamed strip would simply lose its popup.
    for (const char *name : {"CapPanel", "CapDpndPanel", "CapSPanel", "UpParamPanel"})
        if (auto *strip = findChild<QWidget *>(S(name))) {
            strip->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(strip, &QWidget::customContextMenuRequested, this,
                    [strip, capPopup](const QPoint &p) { capPopup->popup(strip->mapToGlobal(p)); });
        }
    watchUserEdits();
    createPalette();
    n.Create();
    // Grids whose stored layout was loaded are remembered, so that fitGridColumns() leaves their
    // widths alone. Without a settings folder nothing is loaded and the columns are fitted.
    if (!SettingsFolder.isEmpty())
        for (const auto &[g, name] : layoutFiles())
            if (LoadGridLayout(g, GridLayoutPath(name)))
                m_savedLayouts.insert(g);
    // Both pages open in the view for rations, over the layouts just loaded.
    NDevedClick();
    NSDevedClick();
    SetNormSrvnGridTitles();
    ShowNormPage();
}

// The layouts are saved while the grids still exist; the base class deletes the child widgets only
// after this body. freePalette() and Close() have already run if the window was closed normally,
// so both have to bear a second call.
TNormForm::~TNormForm()
{
    freePalette();
    if (!SettingsFolder.isEmpty())
        for (const auto &[g, name] : layoutFiles())
            g->saveLayout(GridLayoutPath(name));
    m_norms->Close();
}

// Typing into a grid is an edit step: from the moment the row goes into edit
// the page is locked (its menu and the tab set disabled), so that the value
// can neither be saved nor left behind on a hidden page without its checks;
// the post or the cancel unlocks it.
void TNormForm::watchUserEdits()
{
    NormEditor &n = *m_norms;
    auto *pkzt = static_cast<UserEditLink *>(m_pkztLink);
    // While a row is cut for moving no value is taken.
    pkzt->mayEdit = [&n] { return n.PkztCutCode == -1; };
    pkzt->started = [this, &n] {
        n.PkztGridEditing = true;
        // NPExit is disabled exactly while the page is locked, so it tells whether another step
        // already holds the lock. m_pkztStep is set only when this edit takes the lock itself; the
        // state handler below then releases no lock that belongs to someone else.
        if (!m_pkztStep && isVisible() && NPExit->isEnabled()) {
            m_pkztStep = true;
            LockPkztPage(true, false);
        }
    };
    connect(&n.NrPkztTable, &db::Table::stateChanged, this, [this](db::Table::State state) {
        if (state == db::Table::State::Browse && m_pkztStep) {
            // The mark is cleared before unlocking, so that a further change to Browse unlocks
            // nothing.
            m_pkztStep = false;
            UnlockPkztPage();
        }
    });
    // Which tolerance and concentrate cells take a value follows the row.
    for (auto signal : {&db::Table::currentChanged, &db::Table::dataReset})
        connect(&n.NrPkztTable, signal, this, [this] { UpdatePkztGridEditing(); });
    auto *srvn = static_cast<UserEditLink *>(m_srvnLink);
    // Like the indicators, the raw materials take no value while one of their rows is cut; -1
    // stands for no cut row.
    srvn->mayEdit = [&n] { return n.SrvnCutCode == -1; };
    srvn->started = [this] {
        if (!m_srvnStep && isVisible()) {
            m_srvnStep = true;
            LockSrvnPage(false, false, false, true, false);
        }
    };
    // While a coefficient is typed the formula can be neither committed nor
    // given another term from the list.
    static_cast<UserEditLink *>(m_dpndLink)->started = [this] {
        // OprPanel holds the list of determining indicators, so disabling it also blocks its
        // popup, its find strip and a double click in it. BCancel stays enabled as the way out.
        OprPanel->setEnabled(false);
        BSave->setEnabled(false);
    };
    connect(&n.LDpndTable, &db::Table::stateChanged, this, [this](db::Table::State state) {
        // Inactive counts too, so that closing the term table during an edit does not leave the
        // list and the button disabled.
        if (state == db::Table::State::Browse || state == db::Table::State::Inactive) {
            OprPanel->setEnabled(true);
            BSave->setEnabled(true);
        }
    });
    // A parameter value typed locks the page it is typed on, with only the
    // parameter grid enabled; the post or the cancel unlocks it. While
    // parameters are moved or marked no value is taken.
    auto *param = static_cast<UserEditLink *>(m_paramLink);
    param->mayEdit = [this, &n] {
        return !CutPending(n.ParamCutCode, &n.ParamGroupList) &&
               ParamDBGrid->selectionMode() != QAbstractItemView::MultiSelection;
    };
    param->started = [this] {
        // m_paramStep is -1 while no typed parameter holds a lock, otherwise the number of the
        // locked page: 0 for indicators, 1 for raw materials. A second start during the same step
        // changes nothing.
        if (m_paramStep != -1 || !isVisible())
            return;
        if (Notebook1->currentIndex() == 0) {
            // The page is already locked by another step, which will also unlock it, so this edit
            // takes no part in the locking.
            if (!NPExit->isEnabled())
                return;
            m_paramStep = 0;
            LockPkztPage(false, true);
        } else {
            if (!NSExit->isEnabled())
                return;
            m_paramStep = 1;
            LockSrvnPage(false, false, false, false, true);
        }
    };
    connect(&n.DParamTable, &db::Table::stateChanged, this, [this](db::Table::State state) {
        if (state != db::Table::State::Browse && state != db::Table::State::Inactive)
            return;
        // The page is copied and the field reset before unlocking. For an edit that took no lock
        // the copy is -1 and neither page is touched.
        const int page = m_paramStep;
        m_paramStep = -1;
        if (page == 0)
            UnlockPkztPage();
        else if (page == 1)
            UnlockSrvnPage();
    });
    static_cast<UserEditLink *>(m_restrLink)->started = [this] {
        if (!m_restrStep && isVisible()) {
            m_restrStep = true;
            // Of the page's grids only the group limits stay enabled while one of their values is
            // typed.
            LockSrvnPage(false, true, false, false, false);
        }
    };
}

// "- %" exists only with a minimum formula, "+ %" with a minimum or a maximum;
// the concentrate limits always; nothing while a row is cut for moving.
void TNormForm::UpdatePkztGridEditing()
{
    NormEditor &n = *m_norms;
    db::Table &t = n.NrPkztTable;
    // On a closed or empty table, or during a move, all three flags are false and every column
    // ends up read-only. This test also comes before the field reads below, which need a current
    // row.
    const bool row = t.active() && !t.isEmpty() && n.PkztCutCode == -1;
    const bool min = row && !t.field(S("NRPKZT_CalcMIN")).asString().isEmpty();
    const bool max = row && !t.field(S("NRPKZT_CalcMAX")).asString().isEmpty();
    for (int c = 0; c < PkztDBGrid->columns().size(); ++c) {
        const QString f = PkztDBGrid->columns()[c].fieldName;
        // Columns not named here stay read-only in the grid; formulas, units, precision and marks
        // are changed through the popups, keys and double clicks. For a row with only a maximum
        // formula "+ %" opens and "- %" stays closed.
        bool editable = false;
        if (f == S("NRPKZT_MINUS"))
            editable = min;
        else if (f == S("NRPKZT_PLUS"))
            editable = min || max;
        else if (f == S("NRPKZT_KMIN") || f == S("NRPKZT_KMAX"))
            editable = row;
        // The grid reads the switch when an edit starts; no reset is needed.
        PkztDBGrid->column(c).readOnly = !editable;
    }
}

// Posts in a fixed order and stops at the first refusal, leaving the remaining grids unposted, so
// a caller has to give up its command on false. The term grid is not among them: while a formula
// is open the menu with the save command is locked.
bool TNormForm::PostPendingEdits()
{
    for (DBGrid *g : {PkztDBGrid, SrvnDBGrid, RestrDBGrid, ParamDBGrid}) {
        if (!g->dataLink() || !g->dataLink()->isEditing())
            continue;
        if (!g->postEdit())
            return false;
    }
    return true;
}

// The palette lives as long as the editor is open; a palette of a ration
// editor that was open before is left alone and is current again after.
void TNormForm::createPalette()
{
    // Only when this window has no palette of its own is the current one remembered. A rebuild, as
    // after the parameter catalogue, deletes the window's own palette and must not remember that
    // one, or the pointer would be restored after its deletion.
    if (!m_palette)
        m_previousPalette = OperFuncForm;
    else
        delete m_palette;
    // Cleared before the new attempt, so that no pointer to the deleted palette is left if the
    // constructor throws.
    m_palette = nullptr;
    // The editor can work without a palette: on a failure the pointer stays null, the former
    // palette becomes current again, and the palette command does nothing.
    try {
        m_palette = new TOperFuncForm(this);
        m_palette->hide();
    } catch (const std::exception &) {
        m_palette = nullptr;
    }
    OperFuncForm = m_palette ? m_palette : m_previousPalette;
}

void TNormForm::freePalette()
{
    // closeEvent and the destructor both come here; the second call finds no palette and leaves at
    // once.
    if (!m_palette)
        return;
    // The former palette is put back only if this window's palette is still the current one, so
    // that a palette set by someone else meanwhile is not overwritten.
    if (OperFuncForm == m_palette)
        OperFuncForm = m_previousPalette;
    delete m_palette;
    m_palette = nullptr;
    m_previousPalette = nullptr;
}

// The one list behind both loading in the constructor and saving in the destructor, so the two
// cannot drift apart. A changed name means that a layout stored under the old name is no longer
// found.
QList<QPair<DBGrid *, QString>> TNormForm::layoutFiles() const
{
    return {{PListDBGrid, QStringLiteral("NPkztList")}, {DListDBGrid, QStringLiteral("NDPkztList")},
            {DpndDBGrid, QStringLiteral("NPkztDpnd")},  {PkztDBGrid, QStringLiteral("NPkztGrid")},
            {SrvnDBGrid, QStringLiteral("NSrvnGrid")},  {ParamDBGrid, QStringLiteral("NParamDfl")},
            {RestrDBGrid, QStringLiteral("NRestrDfl")}, {NOsnKncDBGrid, QStringLiteral("NOSNKNC")}};
}

// Unlike panel(), this places the widget in the parent's layout itself, so the parent needs a
// layout and the call order decides the position.
DBGrid *TNormForm::grid(const char *name, TableDataLink *link, QWidget *parent)
{
    auto *g = new DBGrid(parent);
    g->setObjectName(S(name));
    g->setDataLink(link);
    g->setUserInsertAllowed(false);
    g->setInsertGuarded(true);
    parent->layout()->addWidget(g);
    return g;
}

// Without a handler the action is created unconnected; several callers do this and connect a
// lambda themselves. The object name matters, because the popups later find their actions by it.
QAction *TNormForm::item(QMenu *menu, const char *name, const QString &caption,
                         void (TNormForm::*handler)())
{
    auto *a = menu->addAction(caption);
    a->setObjectName(S(name));
    if (handler)
        ConnectCommand(a, &QAction::triggered, this, handler);
    return a;
}

void TNormForm::buildMenus()
{
    MainPkztMenu = new QMenuBar(this);
    MainPkztMenu->setObjectName(S("MainPkztMenu"));
    auto bar = [](QMenuBar *b, const char *name, const QString &caption) {
        auto *a = b->addAction(caption);
        a->setObjectName(S(name));
        return a;
    };
    auto *save = bar(MainPkztMenu, "NSave", QStringLiteral("Запис"));
    save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    ConnectCommand(save, &QAction::triggered, this, &TNormForm::NSaveClick);
    bar(MainPkztMenu, "NAsDB", QStringLiteral("Подреждане като в БД"));
    ConnectCommand(bar(MainPkztMenu, "NAddPkzt", QStringLiteral("Добавяне на показатели")),
                   &QAction::triggered, this, &TNormForm::NAddPkztClick);
    NDeved = bar(MainPkztMenu, "NDeved", QStringLiteral("Норми за дажби"));
    NKonc = bar(MainPkztMenu, "NKonc", QStringLiteral("Норми за концентрат"));
    ConnectCommand(bar(MainPkztMenu, "NEPkztBD", QStringLiteral("Показателите в БД")),
                   &QAction::triggered, this, &TNormForm::NEPkztBDClick);
    ConnectCommand(bar(MainPkztMenu, "NEParamDB", QStringLiteral("Параметри в БД")),
                   &QAction::triggered, this, &TNormForm::NEParamDBClick);
    // Beyond closing the window, this action's enabled state is the sign that the indicator page
    // is not locked. closeEvent, UnlockPkztPage and the edit hooks read it, so it must not be
    // disabled for any other reason.
    NPExit = bar(MainPkztMenu, "NPExit", QStringLiteral("Изход"));
    ConnectCommand(NPExit, &QAction::triggered, this, &TNormForm::NPExitClick);

    MainSrvnMenu = new QMenuBar(this);
    MainSrvnMenu->setObjectName(S("MainSrvnMenu"));
    ConnectCommand(bar(MainSrvnMenu, "NSSave", QStringLiteral("Запис")), &QAction::triggered, this,
                   &TNormForm::NSaveClick);
    NSDeved = bar(MainSrvnMenu, "NSDeved", QStringLiteral("Ограничения за дажби"));
    NSKonc = bar(MainSrvnMenu, "NSKonc", QStringLiteral("Ограничения за концентрат"));
    ConnectCommand(bar(MainSrvnMenu, "NSEParamDB", QStringLiteral("Параметри в БД")),
                   &QAction::triggered, this, &TNormForm::NEParamDBClick);
    // Plays the same part for the raw-material page: LockSrvnPage disables it, and UnlockSrvnPage
    // returns at once when it finds it enabled.
    NSExit = bar(MainSrvnMenu, "NSExit", QStringLiteral("Изход"));
    ConnectCommand(NSExit, &QAction::triggered, this, &TNormForm::NPExitClick);
}

void TNormForm::buildIndicatorPage(QWidget *page)
{
    NormEditor &n = *m_norms;
    auto *cap = panel("CapPanel", page, false);
    page->layout()->addWidget(cap);
    label("LHeader", QStringLiteral("ПОКАЗАТЕЛИ ЗА ХРАНИТЕЛНОСТ - НОРМИ"), cap);
    NormDBNavi = navigator("NormDBNavi", m_pkztLink, cap);
    auto *row = panel("PkztRow", page, false);
    page->layout()->addWidget(row);
    PkztDBGrid = grid("PkztDBGrid", m_pkztLink, row);
    PkztDBGrid->setColumns({{S("NRPKZT_ORDER"), QStringLiteral("No")},
                            {S("NRPKZT_CalcNAME"), QStringLiteral("Показател за хранителност")},
                            {S("NRPKZT_CalcOZN"), QStringLiteral("Озн.")},
                            {S("NRPKZT_CalcDIM"), QStringLiteral("Мярка")},
                            {S("NRPKZT_CalcPREC"), QStringLiteral("Точност")},
                            {S("NRPKZT_CalcMIN"), QStringLiteral("Min/Стойност")},
                            {S("NRPKZT_CalcMAX"), QStringLiteral("Max")},
                            {S("NRPKZT_MINUS"), QStringLiteral("- %")},
                            {S("NRPKZT_PLUS"), QStringLiteral("+ %")},
                            {S("NRPKZT_CalcTOWARD"), QStringLiteral("Отч.спр.")},
                            {S("NRPKZT_KMIN"), QStringLiteral("Min конц.")},
                            {S("NRPKZT_KMAX"), QStringLiteral("Max конц.")},
                            {S("NRPKZT_OSN"), QStringLiteral("За осн.")},
                            {S("NRPKZT_KNC"), QStringLiteral("За конц.")},
                            {S("NRPKZT_FULL"), QStringLiteral("За пълна")}});
    // Closed for all columns at the start; UpdatePkztGridEditing opens the tolerance and
    // concentrate cells as the current row allows.
    for (int c = 0; c < PkztDBGrid->columns().size(); ++c)
        PkztDBGrid->column(c).readOnly = true;
    PkztDBGrid->columnsChanged();
    PkztDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PkztDBGrid, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { PkztDBGridDblClick(index.column()); });

    AllPkztPanel = panel("AllPkztPanel", row);
    row->layout()->addWidget(AllPkztPanel);
    auto *capAll = panel("CapAllPkztPanel", AllPkztPanel, false);
    AllPkztPanel->layout()->addWidget(capAll);
    SBEdit = new QToolButton(capAll);
    SBEdit->setObjectName(S("SBEdit"));
    capAll->layout()->addWidget(SBEdit);
    ConnectCommand(SBEdit, &QToolButton::clicked, this, &TNormForm::SBEditClick);
    LNabl = label("LNabl", QStringLiteral("Наблюдавани показатели"), capAll);
    PListDBGrid = grid("PListDBGrid", m_listLink, AllPkztPanel);
    PListDBGrid->setColumns({{S("PKZT_ORDER"), QStringLiteral("No")},
                             {S("PKZT_NAME"), QStringLiteral("Име")},
                             {S("PKZT_OZN"), QStringLiteral("Озн.")}});
    PListDBGrid->setReadOnly(true);
    connect(PListDBGrid, &QAbstractItemView::doubleClicked, this, &TNormForm::NIzborClick);
    findStrip("FPPanel", "CPFind", "BPFind", AllPkztPanel, PListDBGrid,
              {S("PKZT_NAME"), S("PKZT_OZN")}, S("PKZT_CODE ID"), true);
    AllPkztPanel->hide();
    // The list's popup: "Избор" while the list has rows.
    auto *choise = new QMenu(this);
    choise->setObjectName(S("ChoisePopup"));
    QAction *izbor = item(choise, "NIzbor", QStringLiteral("Избор"), &TNormForm::NIzborClick);
    izbor->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    izbor->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    PListDBGrid->addAction(izbor);
    // Run for the table's signals as well as for the popup, because the shortcut works without the
    // popup being opened and would otherwise use an old state.
    auto listStates = [this, izbor] {
        izbor->setEnabled(m_norms->PListTable.active() && !m_norms->PListTable.isEmpty());
    };
    connect(choise, &QMenu::aboutToShow, this, listStates);
    for (auto signal : {&db::Table::currentChanged, &db::Table::dataReset})
        connect(&n.PListTable, signal, this, listStates);
    PListDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PListDBGrid, &QWidget::customContextMenuRequested, this, [this, choise](const QPoint &p) {
        choise->popup(PListDBGrid->viewport()->mapToGlobal(p));
    });
    // Enter chooses the reference indicator; a text typed in the list goes to
    // the find box.
    PListDBGrid->installEventFilter(new KeyHook(PListDBGrid, [this](QKeyEvent *key) {
        // Enter is taken in both list modes, so it never reaches the dialog. When adding
        // indicators (mode 0) it does nothing, and choosing is left to the double click, the popup
        // or Ctrl+I.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (m_listMode == 1)
                NIzborClick();
            return true;
        }
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        const QString text = key->text();
        if (text.isEmpty() || !text.at(0).isPrint())
            return false;
        auto *box = findChild<QComboBox *>(S("CPFind"));
        if (!box || !box->isEnabled())
            return false;
        // The focus moves first and the typed character is then inserted by hand, since its key
        // event went to the grid. The next keys arrive in the box by themselves.
        box->setFocus();
        box->lineEdit()->insert(text);
        return true;
    }));

    FullPopup = new QMenu(this);
    FullPopup->setObjectName(S("FullPopup"));
    ConnectCommand(item(FullPopup, "NFull", QStringLiteral("За пълна дажба")), &QAction::triggered,
                   this, [this] { m_norms->ToggleFull(); });
    ConnectCommand(item(FullPopup, "NOsn", QStringLiteral("За основна дажба")), &QAction::triggered,
                   this, [this] { m_norms->ToggleOsn(); });
    ConnectCommand(item(FullPopup, "NKnc", QStringLiteral("За концентрат")), &QAction::triggered,
                   this, [this] { m_norms->ToggleKnc(); });
    for (const char *name : {"NFull", "NOsn", "NKnc"})
        FullPopup->findChild<QAction *>(S(name))->setCheckable(true);
    QMenu *edit = FullPopup->addMenu(QStringLiteral("Редакция"));
    edit->menuAction()->setObjectName(S("NEdit"));
    item(edit, "NEditMin", QStringLiteral("Норма минимум"), &TNormForm::NEditMinClick)
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    item(edit, "NEditMax", QStringLiteral("Норма максимум"), &TNormForm::NEditMaxClick)
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    item(edit, "NMinusProc", QStringLiteral("- %"), &TNormForm::NMinusProcClick);
    item(edit, "NPlusProc", QStringLiteral("+ %"), &TNormForm::NPlusProcClick);
    item(FullPopup, "NToward", QStringLiteral("Отчитане спрямо ..."), &TNormForm::NTowardClick);
    item(FullPopup, "NDelete", QStringLiteral("Изтриване"), &TNormForm::NDeleteClick)
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Del")));
    item(FullPopup, "NCut", QStringLiteral("Преместване (Cut)"), &TNormForm::NCutClick)
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    item(FullPopup, "NPaste", QStringLiteral("Поставяне (Paste)"), &TNormForm::NPasteClick)
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    item(FullPopup, "NParOpFu", QStringLiteral("Параметри, операции, функции"),
         &TNormForm::NParOpFuClick);
    // The items' keys act in the indicator grid, where the items act.
    for (QAction *a : FullPopup->findChildren<QAction *>())
        if (!a->menu()) {
            // The submenu's own entry is left out by the test above, as it has no command. The
            // context keeps keys such as Ctrl+R and Ctrl+Q, which the term and parameter grids use
            // too, from being ambiguous.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            PkztDBGrid->addAction(a);
        }
    PlusMinus = new QMenu(this);
    PlusMinus->setObjectName(S("PlusMinus"));
    ConnectCommand(item(PlusMinus, "NPlus", QStringLiteral("Нарастване (+)")), &QAction::triggered,
                   this, [this] { m_norms->PrecisionUp(); });
    ConnectCommand(item(PlusMinus, "NMinus", QStringLiteral("Намаляне  (-)")), &QAction::triggered,
                   this, [this] { m_norms->PrecisionDown(); });
    PkztDim = new QMenu(this);
    PkztDim->setObjectName(S("PkztDim"));
    for (int code : NormEditor::NormUnitCodes()) {
        auto *a = PkztDim->addAction(AmountUnits[code].Name);
        // The unit's code travels in the object name: code 7 gives "P_7", and mid(2) reads the 7
        // back in PkztPopupForColumn and ChangeNormUnit. A change to the prefix's length has to be
        // made in all three places.
        a->setObjectName(QStringLiteral("P_%1").arg(code));
        ConnectCommand(a, &QAction::triggered, this, [this, a] { ChangeNormUnit(a); });
    }
    connect(PkztDBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // The menu follows the column of the current cell, not the point of the click. A null
        // result means that this column has no menu at the moment.
        if (QMenu *menu = PkztPopupForColumn(PkztDBGrid->currentIndex().column()))
            menu->popup(PkztDBGrid->viewport()->mapToGlobal(p));
    });
    connect(FullPopup, &QMenu::aboutToShow, this, &TNormForm::UpdateFullPopup);
    // The items' states follow the row also for their keys.
    for (auto signal : {&db::Table::currentChanged, &db::Table::dataReset})
        connect(&n.NrPkztTable, signal, this, &TNormForm::UpdateFullPopup);
    // "+" and "-" on the precision column step the precision.
    PkztDBGrid->installEventFilter(new KeyHook(PkztDBGrid, [this](QKeyEvent *key) {
        const int col = PkztDBGrid->currentIndex().column();
        NormEditor &e = *m_norms;
        // The column bounds come first, because no current cell gives -1. During a move, in an
        // open editor or with Ctrl or Alt held, the key goes its normal way.
        if (col < 0 || col >= PkztDBGrid->columns().size() ||
            PkztDBGrid->columns()[col].fieldName != S("NRPKZT_CalcPREC") || e.PkztCutCode != -1 ||
            e.NrPkztTable.isEmpty() || PkztDBGrid->isCellEditing() ||
            key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        // Compares the typed text and not the key code, so the signs of the numeric keypad work as
        // well.
        if (key->text() == S("+"))
            e.PrecisionUp();
        else if (key->text() == S("-"))
            e.PrecisionDown();
        else
            return false;
        return true;
    }));

    DpndPanel = panel("DpndPanel", page);
    page->layout()->addWidget(DpndPanel);
    auto *capD = panel("CapDpndPanel", DpndPanel, false);
    DpndPanel->layout()->addWidget(capD);
    LDpndUp = label("LDpndUp", QStringLiteral("Зависимост"), capD);
    DpndDBNavi = navigator("DpndDBNavi", m_dpndLink, capD);
    BCancel = new QPushButton(QStringLiteral("Отказ"), capD);
    BCancel->setObjectName(S("BCancel"));
    capD->layout()->addWidget(BCancel);
    BSave = new QPushButton(QStringLiteral("ДА"), capD);
    BSave->setObjectName(S("BSave"));
    capD->layout()->addWidget(BSave);
    ConnectCommand(BSave, &QPushButton::clicked, this, &TNormForm::BSaveClick);
    ConnectCommand(BCancel, &QPushButton::clicked, this, &TNormForm::BCancelClick);
    auto *dRow = panel("DpndRow", DpndPanel, false);
    DpndPanel->layout()->addWidget(dRow);
    DpndDBGrid = grid("DpndDBGrid", m_dpndLink, dRow);
    DpndDBGrid->setColumns({{S("LDPND_CalcNAME"), QStringLiteral("Опр.показател")},
                            {S("LDPND_CalcOZN"), QStringLiteral("Озн.")},
                            {S("LDPND_SKOEF"), QStringLiteral("Коеф.")},
                            {S("LDPND_CalcDIM"), QStringLiteral("Мярка")}});
    OprPanel = panel("OprPanel", dRow);
    dRow->layout()->addWidget(OprPanel);
    // The list's caption strip: "Избор" and the list's navigator, which
    // moves through the catalogue's indicators and never edits them.
    auto *capOpr = panel("CapOprPanel", OprPanel, false);
    OprPanel->layout()->addWidget(capOpr);
    label("LIzbor", QStringLiteral("Избор"), capOpr);
    IzborDBNavi = navigator("IzborDBNavi", m_listLink, capOpr);
    for (auto b : {DBNavigator::Edit, DBNavigator::Post, DBNavigator::Cancel})
        IzborDBNavi->setButtonVisible(b, false);
    DListDBGrid = grid("DListDBGrid", m_listLink, OprPanel);
    DListDBGrid->setColumns({{S("PKZT_ORDER"), QStringLiteral("No")},
                             {S("PKZT_NAME"), QStringLiteral("Име")},
                             {S("PKZT_OZN"), QStringLiteral("Озн.")}});
    DListDBGrid->setReadOnly(true);
    connect(DListDBGrid, &QAbstractItemView::doubleClicked, this, &TNormForm::NAddOprClick);
    findStrip("FOPanel", "COFind", "BOFind", OprPanel, DListDBGrid, {S("PKZT_NAME"), S("PKZT_OZN")},
              S("PKZT_CODE ID"), true);
    auto *formula = panel("FormPanel", DpndPanel, false);
    DpndPanel->layout()->addWidget(formula);
    LDpnd = label("LDpnd", QString(), formula);
    LForm = label("LForm", QString(), formula);
    DpndPopup = new QMenu(this);
    DpndPopup->setObjectName(S("DpndPopup"));
    item(DpndPopup, "NFreeTerm", QStringLiteral("Свободен член или само параметрична зависимост"),
         &TNormForm::NFreeTermClick);
    item(DpndPopup, "NDDelete", QStringLiteral("Изтриване"), &TNormForm::NDDeleteClick);
    ConnectCommand(item(DpndPopup, "NDCut", QStringLiteral("Преместване (Cut)")),
                   &QAction::triggered, this, [this] {
                       // A typed coefficient that is refused stops the cut, so a term is not moved
                       // with its value half entered.
                       if (DpndDBGrid->postEdit())
                           m_norms->DpndCut();
                   });
    ConnectCommand(item(DpndPopup, "NDPaste", QStringLiteral("Поставяне (Paste)")),
                   &QAction::triggered, this, [this] {
                       m_norms->DpndPaste();
                       refreshFormulaLabels();
                   });
    ConnectCommand(item(DpndPopup, "NOperFunc", QStringLiteral("Параметри, операции, функции")),
                   &QAction::triggered, this, &TNormForm::NParOpFuClick);
    for (const auto &[name, keys] : {std::pair{"NDCut", "Ctrl+R"}, std::pair{"NDPaste", "Ctrl+Q"},
                                     std::pair{"NOperFunc", "Ctrl+O"}}) {
        QAction *a = DpndPopup->findChild<QAction *>(S(name));
        a->setShortcut(QKeySequence(S(keys)));
        // The same keys serve the indicator and parameter grids; with this context each acts only
        // while the focus is in its own grid.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        DpndDBGrid->addAction(a);
    }
    connect(DpndPopup, &QMenu::aboutToShow, this, [this] {
        NormEditor &e = *m_norms;
        const bool moving = e.DpndCutCode != -1;
        const int terms = e.LDpndTable.active() ? e.LDpndTable.recordCount() : 0;
        const bool edit = editing(e.LDpndTable);
        bool freeTerm = false;
        // A row with LDPND_CODE 0 is the free term. All rows are searched through valueAt, which
        // takes a row number, so the current row stays where it is. Once such a row is found,
        // "NFreeTerm" is disabled, which keeps the formula at one free term.
        for (int i = 0; i < terms; ++i)
            freeTerm =
                freeTerm ||
                e.LDpndTable.valueAt(i, e.LDpndTable.field(S("LDPND_CODE")).index()).toInt() == 0;
        // The states follow the number of terms: with one term it can be deleted but not moved,
        // with two it can also be cut. During a move only pasting is left.
        auto set = [this](const char *name, bool on) {
            if (QAction *a = DpndPopup->findChild<QAction *>(S(name)))
                a->setEnabled(on);
        };
        set("NOperFunc", !moving);
        set("NFreeTerm", !moving && !edit && !freeTerm);
        set("NDDelete", !moving && terms >= 1);
        set("NDCut", !moving && terms >= 2 && !edit);
        set("NDPaste", moving && terms > 1);
    });
    // The items' keys take the states the popup would show.
    for (auto signal : {&db::Table::currentChanged, &db::Table::dataReset})
        connect(&n.LDpndTable, signal, DpndPopup, [this] {
            // Emitting the signal runs the handler above without opening the menu, so the
            // shortcuts take the same states from one piece of code.
            if (m_norms->LDpndTable.active())
                Q_EMIT DpndPopup->aboutToShow();
        });
    DpndDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DpndDBGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { DpndPopup->popup(DpndDBGrid->viewport()->mapToGlobal(p)); });
    OprPopup = new QMenu(this);
    OprPopup->setObjectName(S("OprPopup"));
    item(OprPopup, "NAddOpr", QStringLiteral("Определящ показател"), &TNormForm::NAddOprClick);
    DListDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DListDBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        QAction *add = OprPopup->findChild<QAction *>(S("NAddOpr"));
        add->setEnabled(m_norms->PListTable.active() && !m_norms->PListTable.isEmpty());
        OprPopup->popup(DListDBGrid->viewport()->mapToGlobal(p));
    });
    // A double click on an empty term grid adds the free term, while no
    // term is being moved.
    DpndDBGrid->viewport()->installEventFilter(new DoubleClickHook(DpndDBGrid, [this] {
        NormEditor &e = *m_norms;
        // With a term present or a formula not open the double click is passed on, so that it can
        // open the cell's editor as usual.
        if (!e.FormulaOpen || !e.LDpndTable.active() || !e.LDpndTable.isEmpty() ||
            e.DpndCutCode != -1)
            return false;
        NFreeTermClick();
        return true;
    }));
    // The object belongs to the grid from its constructor on, so the result of new is not kept.
    new CoefficientKeys(DpndDBGrid, S("LDPND_SKOEF"));
    DpndPanel->hide();
}

void TNormForm::buildRawMaterialPage(QWidget *page)
{
    // The raw-material grid with the information panel on its right.
    auto *row = new QSplitter(Qt::Horizontal, page);
    row->setObjectName(S("SrvnRow"));
    page->layout()->addWidget(row);
    auto *left = panel("SrvnGridPanel", row);
    row->addWidget(left);
    auto *cap = panel("CapSPanel", left, false);
    left->layout()->addWidget(cap);
    label("LSHeader", QStringLiteral("СУРОВИНИ - ОГРАНИЧЕНИЯ"), cap);
    SrvnDBNavi = navigator("SrvnDBNavi", m_srvnLink, cap);
    SrvnDBGrid = grid("SrvnDBGrid", m_srvnLink, left);
    buildZabelPanel(row);
    // handle(1) lies in front of the splitter's second widget, so the information panel has to be
    // in the splitter before this line.
    row->handle(1)->setObjectName(S("Splitter2"));
    row->setStretchFactor(0, 3);
    row->setStretchFactor(1, 1);
    // The parent is the horizontal caption strip and atTop is left false, so the box and button
    // stand at its end, after the navigator.
    findStrip("FSPanel", "CFind", "BFind", cap, SrvnDBGrid, {S("NRSRVN_CalcNAME")},
              S("NRSRVN_CODE"));
    SrvnDBGrid->setColumns({{S("NRSRVN_ORDER"), QStringLiteral("№")},
                            {S("NRSRVN_CalcNAME"), QStringLiteral("Суровина")},
                            {S("NRSRVN_MINSU"), QStringLiteral("Min СВ [kg]")},
                            {S("NRSRVN_MAXSU"), QStringLiteral("Max СВ [kg]")},
                            {S("NRSRVN_MIN"), QStringLiteral("Min [kg]")},
                            {S("NRSRVN_MAX"), QStringLiteral("Max [kg]")},
                            {S("NRSRVN_KMIN"), QStringLiteral("Min конц.[kg]")},
                            {S("NRSRVN_KMAX"), QStringLiteral("Max  конц.[kg]")},
                            {S("NRSRVN_FMIN"), QStringLiteral("Мин.СВ-ф")},
                            {S("NRSRVN_FMAX"), QStringLiteral("Макс.СВ-ф")}});
    auto *restr = panel("RestrPanel", page, false);
    page->layout()->addWidget(restr);
    auto *navi = panel("RestrNaviPanel", restr);
    restr->layout()->addWidget(navi);
    label("LRestr1", QStringLiteral("Ограничения за"), navi);
    label("LRestr2", QStringLiteral("сухото вещество"), navi);
    RestrDBNavi = navigator("RestrDBNavi", m_restrLink, navi);
    // The group limits are edited, posted or cancelled here; the rows are
    // few and all in sight, so there is nothing to move through.
    for (auto b : {DBNavigator::First, DBNavigator::Prior, DBNavigator::Next, DBNavigator::Last})
        RestrDBNavi->setButtonVisible(b, false);
    // the two labels and the navigator stacked from the top, 5 pixels
    // before the navigator
    if (auto *stack = qobject_cast<QVBoxLayout *>(navi->layout())) {
        stack->setContentsMargins(8, 8, 8, 8);
        stack->setSpacing(0);
        // The two labels are items 0 and 1 and the navigator is item 2, so inserting at 2 puts the
        // gap directly in front of it. Another widget added earlier would shift this index.
        stack->insertSpacing(2, 5);
        stack->addStretch(1);
    }
    RestrDBGrid = grid("RestrDBGrid", m_restrLink, restr);
    RestrDBGrid->setColumns({{S("NRESTR_CalcNAME"), QStringLiteral("Общо СВ от")},
                             {S("NRESTR_FMIN"), QStringLiteral("Min [kg]")},
                             {S("NRESTR_FMAX"), QStringLiteral("Max [kg]")}});
}

void TNormForm::buildParamPanel(QWidget *panelWidget)
{
    auto *up = panel("UpParamPanel", panelWidget, false);
    panelWidget->layout()->addWidget(up);
    label("LPHeader", QStringLiteral("ПАРАМЕТРИ - СТОЙНОСТИ ПО ПОДРАЗБИРАНЕ"), up);
    ParamDBNavi = navigator("ParamDBNavi", m_paramLink, up);
    CutPanel = panel("CutPanel", panelWidget, false);
    panelWidget->layout()->addWidget(CutPanel);
    CutSpeedButton = new QToolButton(CutPanel);
    CutSpeedButton->setObjectName(S("CutSpeedButton"));
    CutSpeedButton->setText(QStringLiteral("Преместване (Cut)"));
    CutPanel->layout()->addWidget(CutSpeedButton);
    ConnectCommand(CutSpeedButton, &QToolButton::clicked, this, &TNormForm::CutSpeedButtonClick);
    // Shown by PMultiClick when marking begins. While it is visible the parameter popup does not
    // open, so marking goes on without a menu in the way.
    CutPanel->hide();
    ParamDBGrid = grid("ParamDBGrid", m_paramLink, panelWidget);
    ParamDBGrid->setColumns({{S("DPARAM_CalcNAME"), QStringLiteral("Параметър")},
                             {S("DPARAM_CalcOZN"), QStringLiteral("Озн.")},
                             {S("DPARAM_CalcDIM"), QStringLiteral("Мярка")},
                             {S("DPARAM_STOIN"), QStringLiteral("Стойн.")}});
    // Name, designation and unit are fixed here; only the fourth column, the default value, can be
    // typed. The loop relies on the column order set just above.
    for (int c = 0; c < 3; ++c)
        ParamDBGrid->column(c).readOnly = true;
    ParamDBGrid->columnsChanged();
    // Needed parameters stand out in bold black, the others in gray; a
    // pending move in fuchsia bold.
    ParamDBGrid->onDrawCell = [this](int row, int column, DBGridCellStyle &style) {
        NormEditor &n = *m_norms;
        // The cell's row is read through valueAt, because painting covers rows other than the
        // current one and must not move the table's cursor.
        const int code =
            n.DParamTable.valueAt(row, n.DParamTable.field(S("DPARAM_PCODE")).index()).toInt();
        const bool need =
            n.DParamTable.valueAt(row, n.DParamTable.field(S("DPARAM_NEED")).index()).toBool();
        // Covers both kinds of move: a single cut keeps its code as a number in ParamCutCode, a
        // group keeps its codes as text in ParamGroupList, hence the conversion.
        if (code == n.ParamCutCode || n.ParamGroupList.contains(QString::number(code))) {
            style.foreground = QColor(Qt::magenta);
            style.font.setBold(true);
        } else {
            // A cell of the focused grid that is drawn on the highlight (the
            // current cell, or the rows marked for a group move) is white;
            // the other cells of its row keep their own colour on the ground.
            const bool highlighted =
                ParamDBGrid->hasFocus() && ParamDBGrid->selectionModel() &&
                ParamDBGrid->selectionModel()->isSelected(ParamDBGrid->model()->index(row, column));
            style.foreground = highlighted ? QColor(Qt::white)
                               : need      ? QColor(Qt::black)
                                           : QColor(Qt::gray);
            style.font.setBold(need);
        }
    };
    connect(ParamDBGrid, &DBGrid::titleClicked, this, [this](int column) {
        // The reordering rewrites the rows: a value still being typed goes
        // in first, with its checks.
        if (column == 0 && ParamDBGrid->postEdit()) {
            m_norms->OrderNeededNormParams();
            refreshGrids();
        }
    });
    CutPastePopup = new QMenu(this);
    CutPastePopup->setObjectName(S("CutPastePopup"));
    item(CutPastePopup, "PCut", QStringLiteral("Преместване (Cut)"), &TNormForm::PCutClick);
    item(CutPastePopup, "PPaste", QStringLiteral("Поставяне (Paste)"), &TNormForm::PPasteClick);
    item(CutPastePopup, "PMulti", QStringLiteral("Маркиране на група"), &TNormForm::PMultiClick);
    for (const auto &[name, keys] : {std::pair{"PCut", "Ctrl+R"}, std::pair{"PPaste", "Ctrl+Q"},
                                     std::pair{"PMulti", "Ctrl+G"}}) {
        QAction *a = CutPastePopup->findChild<QAction *>(S(name));
        a->setShortcut(QKeySequence(S(keys)));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        ParamDBGrid->addAction(a);
    }
    connect(CutPastePopup, &QMenu::aboutToShow, this, [this] {
        NormEditor &e = *m_norms;
        const bool few = e.DParamTable.recordCount() <= 1;
        const bool moving = e.ParamCutCode != -1;
        const bool marking = ParamDBGrid->selectionMode() == QAbstractItemView::MultiSelection;
        const bool group = !e.ParamGroupList.isEmpty();
        // A group cannot be pasted on one of its own rows, so "PPaste" stays disabled while the
        // current row belongs to the group.
        const bool inGroup =
            !e.DParamTable.isEmpty() && e.ParamGroupList.contains(QString::number(
                                            e.DParamTable.field(S("DPARAM_PCODE")).asInteger()));
        auto set = [this](const char *name, bool on) {
            if (QAction *a = CutPastePopup->findChild<QAction *>(S(name)))
                a->setEnabled(on);
        };
        set("PCut", !few && !moving && !editing(e.DParamTable) && !marking && !group);
        set("PMulti", !few && !moving && !marking && !group);
        set("PPaste", !few && (moving || group) && !marking && !inGroup);
    });
    for (auto signal : {&db::Table::currentChanged, &db::Table::dataReset})
        connect(&m_norms->DParamTable, signal, CutPastePopup,
                [this] {
                    // As with the terms, the signal is emitted to refresh the actions' states for
                    // their keys. A closed table is skipped, since the handler reads its fields.
                    if (m_norms->DParamTable.active())
                        Q_EMIT CutPastePopup->aboutToShow();
                });
    ParamDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ParamDBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        if (!m_norms->DParamTable.isEmpty() && !CutPanel->isVisible())
            CutPastePopup->popup(ParamDBGrid->viewport()->mapToGlobal(p));
    });
}

// ---- window events ------------------------------------------------------------

void TNormForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can be shown again after being hidden; loading the norm a second time would replace
    // the edits made so far.
    if (m_shown)
        return;
    m_shown = true;
    // the controls and grids are sized in the screen font; the navigators'
    // buttons are square
    ApplyFontRecord(ScreenFont, this);
    for (DBNavigator *nav : findChildren<DBNavigator *>()) {
        nav->setFixedHeight(nav->sizeHint().height());
        FitNavigator(nav);
    }
    NormEditor &n = *m_norms;
    // The animal and the copy settings are taken over only now, so the caller has to set them
    // between constructing the form and showing it.
    n.AnimalCode = AnimalCode;
    n.AnimalName = AnimalName;
    n.CopyFromAnimal = CopyFromAnimal;
    n.CopyPkzt = CopyPkzt;
    n.CopySrvn = CopySrvn;
    n.CopyRestr = CopyRestr;
    n.CopyParams = CopyParams;
    // The indicator grid accepts no input while its table is being filled.
    PkztDBGrid->setEnabled(false);
    n.LoadForShow();
    PkztDBGrid->setEnabled(true);
    // Cleared after loading, so that rows written by the load do not count as the user's changes
    // and closing an untouched norm asks nothing.
    n.NormChanged = false;
    NrSrvnTableAfterScroll();
    TabSet1->setCurrentIndex(0);
    ShowNormPage();
    refreshGrids();
    // Comes last, when the font is set and the rows are loaded, so the columns are fitted to what
    // is really displayed.
    fitGridColumns();
}

void TNormForm::fitGridColumns(DBGrid *grid)
{
    // the widths the user left in a saved layout stay
    if (m_savedLayouts.contains(grid))
        return;
    QList<int> names;
    for (int c = 0; c < grid->columns().size(); ++c)
        if (grid->columns()[c].fieldName.endsWith(QLatin1String("NAME"), Qt::CaseInsensitive))
            names << c;
    FitGridColumns(grid, names);
}

void TNormForm::fitGridColumns()
{
    for (DBGrid *g : findChildren<DBGrid *>())
        fitGridColumns(g);
}

// Three barriers stand before the window may close: a table still in edit, which is reported, a
// pending step, which is refused silently, and unsaved changes, which are asked about. Only past
// all three is the editor closed.
void TNormForm::closeEvent(QCloseEvent *event)
{
    NormEditor &n = *m_norms;
    for (db::Table *t :
         {&n.NrPkztTable, &n.NADpndTable, &n.PListTable, &n.LDpndTable, &n.NrSrvnTable,
          &n.SNoteTable, &n.NOsnKncTable, &n.NRestrTable, &n.DParamTable})
        if (editing(*t)) {
            Dialogs::error(QStringLiteral("Запишете или откжете промените в таблиците"));
            event->ignore();
            return;
        }
    // Disabled means that a step holds the lock, for example adding indicators or moving a raw
    // material. The further tests name the formula and the moves directly, as these must not be
    // cut off halfway.
    QAction *exit = Notebook1->currentIndex() == 0 ? NPExit : NSExit;
    if (!exit->isEnabled() || n.FormulaOpen || CutPending(n.PkztCutCode, nullptr) ||
        CutPending(n.ParamCutCode, &n.ParamGroupList)) {
        event->ignore();
        return;
    }
    if (n.NormChanged) {
        // "No" goes on to closing and gives up the changes; any answer other than yes or no keeps
        // the window open.
        switch (Dialogs::yesNoCancel(QStringLiteral("Запис на направените промени?"))) {
        case Dialogs::Answer::Yes:
            try {
                n.SaveNorms();
            } catch (const db::DbError &e) {
                // The save failed as a whole: the window stays open with the edits.
                Dialogs::error(db::FailureText(e.message()));
                event->ignore();
                return;
            }
            break;
        case Dialogs::Answer::No:
            break;
        default:
            event->ignore();
            return;
        }
    }
    n.Close();
    freePalette();
    event->accept();
    QDialog::closeEvent(event);
}

void TNormForm::keyPressEvent(QKeyEvent *event)
{
    NormEditor &n = *m_norms;
    // Handled before QDialog, whose own answer to Esc is to reject the dialog. One press ends one
    // step. While indicators are being added or a formula is open, none of the branches fits and
    // close() is tried, but closeEvent refuses it because the page is locked.
    if (event->key() == Qt::Key_Escape) {
        // Esc ends a pending step; otherwise it closes the window through the
        // same checks as "Изход".
        if (n.PkztCutCode != -1) {
            n.PkztCancel();
        } else if (n.SrvnCutCode != -1) {
            n.SrvnCancel();
            UpdateSrvnGridEditing();
        } else if (CutPending(n.ParamCutCode, &n.ParamGroupList) ||
                   ParamDBGrid->selectionMode() == QAbstractItemView::MultiSelection) {
            n.ParamCancel();
        } else if (n.DpndCutCode != -1) {
            n.DpndCancel();
        } else if (m_listMode == 1) {
            UnlockPkztPage();
            AllPkztPanel->hide();
            n.PListTable.close();
            n.PListTable.setFiltered(false);
            // 255 stands for no list in use, 0 for adding indicators and 1 for choosing a
            // reference. The value decides what NIzborClick does with a chosen row.
            m_listMode = 255;
            PkztDBGrid->setFocus();
        } else {
            close();
        }
        refreshGrids();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- pages and locks --------------------------------------------------------------

void TNormForm::ShowNormPage()
{
    // A tab bar without a current tab reports -1, which is treated as the first page.
    const int page = TabSet1->currentIndex() < 0 ? 0 : TabSet1->currentIndex();
    // A row still being edited on the page left is posted with its checks
    // first; a refusal keeps that page.
    if (page != Notebook1->currentIndex()) {
        // Each page answers for its own grids. The parameter grid is not listed, because it
        // belongs to both pages and stays visible after the change.
        const QList<DBGrid *> left = Notebook1->currentIndex() == 0
                                         ? QList<DBGrid *>{PkztDBGrid}
                                         : QList<DBGrid *>{SrvnDBGrid, RestrDBGrid};
        for (DBGrid *g : left)
            if (g->dataLink() && g->dataLink()->isEditing() && !g->postEdit()) {
                // Setting the tab back would signal a change and call this method again, hence the
                // blocker.
                const QSignalBlocker block(TabSet1);
                TabSet1->setCurrentIndex(Notebook1->currentIndex());
                return;
            }
    }
    Notebook1->setCurrentIndex(page);
    MainPkztMenu->setVisible(page == 0);
    MainSrvnMenu->setVisible(page == 1);
    NormEditor &n = *m_norms;
    // Switched before the refreshes below, so that the shown page's calculated columns are on when
    // its rows are read again and those of the hidden page are off.
    n.NrPkztCalcOn = page == 0;
    n.NrSrvnCalcOn = page == 1;
    if (page == 0 && n.NrPkztTable.active())
        n.NrPkztTable.refresh();
    if (page == 1 && n.NrSrvnTable.active()) {
        n.NrSrvnTable.refresh();
        n.NRestrTable.refresh();
    }
    // The page shown takes the view of the other page.
    if (page == 0) {
        // The menu item of the view in force is the disabled one. If NSKonc is enabled, the
        // raw-material page is in the ration view and this page takes it too; if it is disabled,
        // both show the concentrate view.
        if (NSKonc->isEnabled())
            NDevedClick();
        else
            NKoncClick();
    } else {
        if (NKonc->isEnabled())
            NSDevedClick();
        else
            NSKoncClick();
    }
}

// A navigator acts as its grid does: disabled with it, so that no row of a
// locked grid can be moved to or edited while a step elsewhere is pending.
void TNormForm::LockPkztPage(bool pkztGrid, bool paramGrid)
{
    // The exit item is disabled along with the rest, and that is what marks the page as locked for
    // the other methods. The two arguments then leave at most the grid in which the step takes
    // place usable.
    for (QAction *a : MainPkztMenu->actions())
        a->setEnabled(false);
    TabSet1->setEnabled(false);
    PkztDBGrid->setEnabled(pkztGrid);
    NormDBNavi->setEnabled(pkztGrid);
    ParamDBGrid->setEnabled(paramGrid);
    ParamDBNavi->setEnabled(paramGrid);
}

void TNormForm::UnlockPkztPage()
{
    // An enabled exit item means that nothing is locked, so a superfluous call has no effect.
    // Before the window is visible nothing is changed either.
    if (!isVisible() || NPExit->isEnabled())
        return;
    // All visible items are enabled first and then the one of the current view is disabled again,
    // since ShowNormPage reads the view from it. The order cannot be reversed.
    for (QAction *a : MainPkztMenu->actions())
        if (a->isVisible())
            a->setEnabled(true);
    (m_norms->NormView == 0 ? NDeved : NKonc)->setEnabled(false);
    TabSet1->setEnabled(true);
    ParamDBGrid->setEnabled(true);
    ParamDBNavi->setEnabled(true);
    PkztDBGrid->setEnabled(true);
    NormDBNavi->setEnabled(true);
}

// The flags say what stays usable: the note, the group limits, the find box with its button, the
// raw materials and the parameters. The callers here pass at most one of them as true, for the
// place where the step goes on.
void TNormForm::LockSrvnPage(bool note, bool restr, bool find, bool srvn, bool param)
{
    for (QAction *a : MainSrvnMenu->actions())
        a->setEnabled(false);
    TabSet1->setEnabled(false);
    DBZabel->setEnabled(note);
    // findStrip keeps no pointers to its widgets, so the box and the button are found by their
    // object names.
    for (const char *name : {"CFind", "BFind"})
        if (auto *w = findChild<QWidget *>(S(name)))
            w->setEnabled(find);
    RestrDBGrid->setEnabled(restr);
    RestrDBNavi->setEnabled(restr);
    SrvnDBGrid->setEnabled(srvn);
    SrvnDBNavi->setEnabled(srvn);
    ParamDBGrid->setEnabled(param);
    ParamDBNavi->setEnabled(param);
}

void TNormForm::UnlockSrvnPage()
{
    // Works like its counterpart for the indicator page: without a lock, or with the window
    // hidden, nothing is touched.
    if (!isVisible() || NSExit->isEnabled())
        return;
    for (QAction *a : MainSrvnMenu->actions())
        a->setEnabled(true);
    (m_norms->NormView == 0 ? NSDeved : NSKonc)->setEnabled(false);
    DBZabel->setEnabled(true);
    for (const char *name : {"CFind", "BFind"})
        if (auto *w = findChild<QWidget *>(S(name)))
            w->setEnabled(true);
    TabSet1->setEnabled(true);
    RestrDBGrid->setEnabled(true);
    RestrDBNavi->setEnabled(true);
    SrvnDBGrid->setEnabled(true);
    SrvnDBNavi->setEnabled(true);
    ParamDBGrid->setEnabled(true);
    ParamDBNavi->setEnabled(true);
}

void TNormForm::refreshGrids()
{
    NormEditor &n = *m_norms;
    // A table in edit or insert is passed over, so that a refresh does not disturb a row being
    // typed.
    for (db::Table *t : {&n.NrPkztTable, &n.DParamTable, &n.NrSrvnTable, &n.NRestrTable})
        if (t->active() && !editing(*t))
            t->refresh();
}

// The editor only rebuilds its three texts; they reach the screen here, so this has to follow each
// command that changes the terms.
void TNormForm::refreshFormulaLabels()
{
    LDpndUp->setText(m_norms->FormulaHeader);
    LDpnd->setText(m_norms->FormulaTarget);
    LForm->setText(m_norms->FormulaText);
}

// ---- commands ---------------------------------------------------------------------

void TNormForm::NSaveClick()
{
    // A value still being typed goes in first, with its checks.
    if (!PostPendingEdits())
        return;
    m_norms->SaveNorms();
}

void TNormForm::NPExitClick()
{
    // Leads to closeEvent, so the menu item passes the same checks as the window's own close
    // button.
    close();
}

void TNormForm::NAddPkztClick()
{
    // Stays 0 until SBEditClick ends the adding, so several indicators can be chosen one after
    // another.
    m_listMode = 0;
    LockPkztPage(false, false);
    ParamPanel->hide();
    LNabl->setText(QStringLiteral("Наблюдавани показатели"));
    NormEditor &n = *m_norms;
    // Offers the indicators that the norm does not have yet; with an empty norm all of them are
    // offered. The filter is set before the table is opened, so the list never appears unfiltered.
    n.PListTable.onFilterRecord = [this](db::Table &t) {
        return !m_norms->NormPkztList.count() || m_norms->NormPkztList.indexOf(QString::number(
                                                     t.field(S("PKZT_CODE ID")).asInteger())) < 0;
    };
    n.PListTable.setFiltered(true);
    n.PListTable.open();
    AllPkztPanel->setFixedWidth(qRound(Notebook1->width() * 0.33));
    AllPkztPanel->show();
}

void TNormForm::NTowardClick()
{
    NormEditor &n = *m_norms;
    // The reference is chosen for the stored row: a typed value goes in
    // first, with its checks.
    if (n.NrPkztTable.isEmpty() || n.PkztCutCode != -1 || !PkztDBGrid->postEdit())
        return;
    m_listMode = 1;
    LockPkztPage(false, false);
    LNabl->setText(QStringLiteral("Отчита се спрямо (ESC-отказ)"));
    // Offered: the norm's other indicators except the present reference
    // (dry matter when none is set).
    const int own = n.NrPkztTable.field(S("NRPKZT_CODE")).asInteger();
    // Kept until the choice is made, because NIzborClick must give the reference to this indicator
    // even if the current row is another one by then.
    m_towardCode = own;
    const db::Field &toward = n.NrPkztTable.field(S("NRPKZT_TOWARD"));
    const int present = toward.isNull() ? DM->SuhoCode : toward.asInteger();
    // With norm indicators 1, 5 and 9, own code 5, no stored reference and SuhoCode 1, only 9 is
    // offered: 5 cannot refer to itself and 1 is already in force.
    n.PListTable.onFilterRecord = [this, own, present](db::Table &t) {
        const int code = t.field(S("PKZT_CODE ID")).asInteger();
        return m_norms->NormPkztList.indexOf(QString::number(code)) >= 0 && code != own &&
               code != present;
    };
    n.PListTable.setFiltered(true);
    n.PListTable.open();
    AllPkztPanel->setFixedWidth(qRound(Notebook1->width() * 0.4));
    AllPkztPanel->show();
    PListDBGrid->setFocus();
}

void TNormForm::NIzborClick()
{
    NormEditor &n = *m_norms;
    if (!n.PListTable.active() || n.PListTable.isEmpty())
        return;
    const int code = n.PListTable.field(S("PKZT_CODE ID")).asInteger();
    // When adding, the list stays open and the refresh runs its filter again, so the indicator
    // just added disappears from it. When choosing a reference one choice ends the step.
    if (m_listMode == 0) {
        n.AddIndicator(code);
        n.PListTable.refresh();
    } else if (m_listMode == 1) {
        UnlockPkztPage();
        AllPkztPanel->hide();
        // The reference goes to the indicator it was chosen for.
        if (n.NrPkztTable.field(S("NRPKZT_CODE")).asInteger() != m_towardCode)
            n.NrPkztTable.locate(S("NRPKZT_CODE"), m_towardCode);
        n.ChooseReference(code);
        n.PListTable.close();
        // The filter is switched off with the table closed, so the next user of the shared list
        // starts clean and sets its own.
        n.PListTable.setFiltered(false);
        m_listMode = 255;
        PkztDBGrid->setFocus();
    }
}

void TNormForm::SBEditClick()
{
    NormEditor &n = *m_norms;
    // Ends what NAddPkztClick began: the page is unlocked, the parameter panel that gave way to
    // the list returns, and EndAddIndicators() tells the editor that adding is over.
    UnlockPkztPage();
    ParamPanel->show();
    AllPkztPanel->hide();
    n.PListTable.close();
    n.PListTable.setFiltered(false);
    m_listMode = 255;
    n.EndAddIndicators();
    PkztDBGrid->setFocus();
}

void TNormForm::PkztDBGridDblClick(int column)
{
    NormEditor &n = *m_norms;
    if (n.NrPkztTable.isEmpty() || n.PkztCutCode != -1 || column < 0 ||
        column >= PkztDBGrid->columns().size())
        return;
    // The action is chosen by field name and not by column number, so it does not depend on the
    // order of the columns. Columns without an entry here do nothing more.
    const QString f = PkztDBGrid->columns()[column].fieldName;
    if (f == S("NRPKZT_CalcMIN"))
        NEditMinClick();
    else if (f == S("NRPKZT_CalcMAX"))
        NEditMaxClick();
    else if (f == S("NRPKZT_CalcTOWARD"))
        NTowardClick();
    else if (f == S("NRPKZT_OSN"))
        n.ToggleOsn();
    else if (f == S("NRPKZT_FULL"))
        n.ToggleFull();
    else if (f == S("NRPKZT_KNC"))
        n.ToggleKnc();
}

void TNormForm::NDeleteClick()
{
    NormEditor &n = *m_norms;
    // Also reached by its key: not on the dry-matter row, not during a move.
    if (n.NrPkztTable.isEmpty() || n.PkztCutCode != -1 ||
        n.NrPkztTable.field(S("NRPKZT_CODE")).asInteger() == DM->SuhoCode)
        return;
    n.DeleteIndicator();
}

QMenu *TNormForm::PkztPopupForColumn(int column)
{
    NormEditor &n = *m_norms;
    // While a typed value holds the page no menu opens, since its commands would act on a row that
    // is not stored yet.
    if (n.NrPkztTable.isEmpty() || m_pkztStep)
        return nullptr;
    // During a move every column leads to the full popup, because the paste command is there.
    if (n.PkztCutCode != -1)
        return FullPopup;
    const QString f = column >= 0 && column < PkztDBGrid->columns().size()
                          ? PkztDBGrid->columns()[column].fieldName
                          : QString();
    if (f == S("NRPKZT_CalcPREC"))
        return PlusMinus;
    if (f == S("NRPKZT_CalcDIM")) {
        // The units that can be offered depend on the current indicator, so visibility is set anew
        // each time the menu is asked for.
        for (QAction *a : PkztDim->actions())
            a->setVisible(n.NormUnitOffered(a->objectName().mid(2).toInt()));
        return PkztDim;
    }
    // The tolerance cells have no menu of their own; their values are typed.
    if (f == S("NRPKZT_MINUS") || f == S("NRPKZT_PLUS"))
        return nullptr;
    return FullPopup;
}

void TNormForm::UpdateFullPopup()
{
    NormEditor &n = *m_norms;
    db::Table &t = n.NrPkztTable;
    const bool rows = t.active() && !t.isEmpty();
    const bool moving = n.PkztCutCode != -1;
    // The result is used without a test, so each name below must match an action created in
    // buildIndicatorPage. findChild searches nested children too, which is how the entries of the
    // submenu are found.
    auto act = [this](const char *name) { return FullPopup->findChild<QAction *>(S(name)); };
    for (const char *name : {"NDelete", "NToward", "NCut", "NPaste", "NEdit", "NFull", "NOsn", "NKnc"})
        act(name)->setVisible(rows);
    act("NParOpFu")->setVisible(true);
    act("NParOpFu")->setEnabled(!moving);
    act("NFull")->setEnabled(true);
    // Without a row there is nothing to read the marks or limits from. The items are disabled as
    // well as hidden, which covers their shortcuts too.
    if (!rows) {
        for (const char *name : {"NDelete", "NToward", "NCut", "NPaste", "NEdit", "NOsn", "NKnc",
                                 "NEditMin", "NEditMax", "NMinusProc", "NPlusProc"})
            act(name)->setEnabled(false);
        return;
    }
    act("NFull")->setChecked(t.field(S("NRPKZT_FULL")).asBoolean());
    act("NOsn")->setChecked(t.field(S("NRPKZT_OSN")).asBoolean());
    act("NKnc")->setChecked(t.field(S("NRPKZT_KNC")).asBoolean());
    const bool min = !t.field(S("NRPKZT_CalcMIN")).asString().isEmpty();
    const bool max = !t.field(S("NRPKZT_CalcMAX")).asString().isEmpty();
    act("NEdit")->setEnabled(!moving);
    for (const char *name : {"NEditMin", "NEditMax"})
        act(name)->setEnabled(!moving);
    // During a move these two are left as they were, since their submenu is disabled as a whole.
    if (!moving) {
        act("NMinusProc")->setEnabled(min);
        act("NPlusProc")->setEnabled(min || max);
    }
    act("NDelete")->setEnabled(!moving && t.field(S("NRPKZT_CODE")).asInteger() != DM->SuhoCode);
    act("NCut")->setEnabled(!moving);
    act("NPaste")->setEnabled(moving);
    act("NOsn")->setEnabled(!moving);
    // The concentrate mark can be switched only while neither concentrate limit is set; one value
    // in NRPKZT_KMIN or NRPKZT_KMAX is enough to block it.
    act("NKnc")->setEnabled(!moving && t.field(S("NRPKZT_KMIN")).isNull() &&
                            t.field(S("NRPKZT_KMAX")).isNull());
    act("NToward")->setEnabled(!moving);
}

// "- %" and "+ %": the typing of the tolerance starts in its cell, under the
// conditions of a double click there.
void TNormForm::startTolerance(const char *field)
{
    NormEditor &n = *m_norms;
    if (n.NrPkztTable.isEmpty() || n.PkztCutCode != -1)
        return;
    // The read-only marks are brought up to date first, because the test below relies on them to
    // refuse a tolerance without its formula.
    UpdatePkztGridEditing();
    const int c = PkztDBGrid->columnIndex(S(field));
    if (c < 0 || PkztDBGrid->column(c).readOnly)
        return;
    // recNo() counts from 1 and the model's rows from 0, so record 4 is row 3.
    const QModelIndex cell = PkztDBGrid->model()->index(n.NrPkztTable.recNo() - 1, c);
    PkztDBGrid->setFocus();
    PkztDBGrid->setCurrentIndex(cell);
    PkztDBGrid->scrollTo(cell);
    // The cast reaches the public edit(index) of QAbstractItemView, which an edit() declared in a
    // derived class would hide.
    static_cast<QAbstractItemView *>(PkztDBGrid)->edit(cell);
}

void TNormForm::NMinusProcClick()
{
    startTolerance("NRPKZT_MINUS");
}

void TNormForm::NPlusProcClick()
{
    startTolerance("NRPKZT_PLUS");
}

void TNormForm::NParOpFuClick()
{
    // The pointer is null when the palette could not be created; the command then does nothing.
    if (m_palette)
        m_palette->showPalette();
}

void TNormForm::NEditMinClick()
{
    openFormula(true);
}

void TNormForm::NEditMaxClick()
{
    openFormula(false);
}

// The formula editor on the current indicator's minimum or maximum, with the
// list of the indicators it may depend on.
void TNormForm::openFormula(bool minimum)
{
    NormEditor &n = *m_norms;
    // The editor acts on the stored row: a row still holding a typed value is
    // posted first, with its checks; a refusal opens no editor.
    if (n.NrPkztTable.isEmpty() || n.PkztCutCode != -1 || !PkztDBGrid->postEdit())
        return;
    n.OpenNormFormula(minimum);
    // The editor may decline to open a formula. The page is locked only after this test, so a
    // refusal leaves no lock behind.
    if (!n.FormulaOpen)
        return;
    LockPkztPage(false, false);
    DpndPanel->show();
    // The offer is decided by OffersDetermining for each row as the filter runs, so after a change
    // of the terms a refresh of the list is enough to bring it up to date.
    n.PListTable.onFilterRecord = [this](db::Table &t) {
        return m_norms->OffersDetermining(t.field(S("PKZT_CODE ID")).asInteger());
    };
    n.PListTable.setFiltered(true);
    n.PListTable.open();
    refreshFormulaLabels();
}

void TNormForm::BSaveClick()
{
    NormEditor &n = *m_norms;
    // A formula that is not accepted keeps the panel open and the page locked, so that the user
    // can correct it or cancel.
    if (!n.CommitFormula())
        return;
    DpndPanel->hide();
    n.PListTable.close();
    n.PListTable.setFiltered(false);
    UnlockPkztPage();
    // Done after the unlocking, so the indicator row shows the committed formula at once.
    refreshGrids();
}

void TNormForm::BCancelClick()
{
    NormEditor &n = *m_norms;
    // The terms are dropped before the panel and the list are closed. No grid is refreshed, as
    // cancelling commits nothing to the indicator.
    n.CancelFormula();
    DpndPanel->hide();
    n.PListTable.close();
    n.PListTable.setFiltered(false);
    UnlockPkztPage();
}

void TNormForm::NFreeTermClick()
{
    m_norms->AddFreeTerm();
    refreshFormulaLabels();
}

void TNormForm::NDDeleteClick()
{
    m_norms->DeleteTerm();
    // The filter of the list depends on the terms, so it has to run again after one is deleted; a
    // closed list is left alone.
    if (m_norms->PListTable.active())
        m_norms->PListTable.refresh();
    refreshFormulaLabels();
}

void TNormForm::NAddOprClick()
{
    NormEditor &n = *m_norms;
    if (!n.PListTable.active() || n.PListTable.isEmpty())
        return;
    // Only a successful addition changes what may be offered, hence the refresh in that case
    // alone. The labels are renewed either way.
    if (n.AddDeterminingIndicator(n.PListTable.field(S("PKZT_CODE ID")).asInteger()))
        n.PListTable.refresh();
    refreshFormulaLabels();
}

// A move started while a value is still in its cell editor takes the value
// in first, with its checks; a refusal starts no move.
void TNormForm::NCutClick()
{
    if (!PkztDBGrid->postEdit())
        return;
    // After the cut PkztCutCode is no longer -1 if it succeeded. The two updates then make all
    // cells read-only and leave pasting as the popup's way on.
    m_norms->PkztCut();
    UpdatePkztGridEditing();
    UpdateFullPopup();
}

void TNormForm::NPasteClick()
{
    // Once the move is over the same two updates open the cells again and bring back the popup's
    // normal states.
    m_norms->PkztPaste();
    UpdatePkztGridEditing();
    UpdateFullPopup();
}

void TNormForm::PCutClick()
{
    if (!ParamDBGrid->postEdit())
        return;
    m_norms->ParamCut();
    // The repaint is needed because the colour of a cut row comes from onDrawCell, and only a new
    // drawing reads the changed code. Pasting repaints for the same reason.
    ParamDBGrid->viewport()->update();
}

void TNormForm::PPasteClick()
{
    m_norms->ParamPaste();
    ParamDBGrid->viewport()->update();
}

void TNormForm::PMultiClick()
{
    NormEditor &n = *m_norms;
    // Marking needs at least two rows, no move under way and no value left in its editor. The
    // action can also come from its key, so the conditions are tested here and not only in the
    // popup.
    if (CutPending(n.ParamCutCode, &n.ParamGroupList) || n.DParamTable.recordCount() < 2 ||
        !ParamDBGrid->postEdit())
        return;
    // Whole rows are marked. The selection mode set next serves as the sign that marking is in
    // progress: the popup, Esc, the edit hook and CutSpeedButtonClick all test it.
    ParamDBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ParamDBGrid->setSelectionMode(QAbstractItemView::MultiSelection);
    CutPanel->show();
    if (n.LockForMove)
        n.LockForMove();
}

void TNormForm::CutSpeedButtonClick()
{
    NormEditor &n = *m_norms;
    if (ParamDBGrid->selectionMode() != QAbstractItemView::MultiSelection ||
        n.DParamTable.isEmpty())
        return;
    // Turns the marked rows into the list of parameter codes that the move will carry; the repaint
    // then shows them as pending.
    CollectMarkedRows(n.ParamGrid, S("DPARAM_PCODE"), &n.ParamGroupList);
    ParamDBGrid->viewport()->update();
}

void TNormForm::NEPkztBDClick()
{
    {
        TGreenPokazForm form(this);
        form.CatalogMode = false;
        Modal::run(&form);
    }
    // The catalogue form is gone at the end of the block above, before the editor reads the
    // catalogue again. The titles and grids follow, because they may show what was changed there.
    m_norms->RefreshCatalogue();
    SetNormSrvnGridTitles();
    refreshGrids();
}

void TNormForm::NEParamDBClick()
{
    if (!ParamDBGrid->postEdit())
        return;
    // Declared outside the block, because the form holding the flag is destroyed at its end and
    // the flag is needed afterwards.
    bool oznChanged = false;
    {
        TParamsForm form(this);
        // No parameter is deleted from here; the form then keeps the former
        // designations, with which the editor's formulas are rewritten.
        form.ParamDBNavi->setButtonVisible(DBNavigator::Delete, false);
        Modal::run(&form);
        oznChanged = form.OznChanged;
    }
    m_norms->AfterParamCatalogue(oznChanged);
    // The palette lists the parameters as they now are.
    createPalette();
    refreshGrids();
}

void TNormForm::ChangeNormUnit(QAction *unit)
{
    // Reads the code back out of the action's object name: "P_7" without its first two characters
    // is 7.
    m_norms->ChangeNormUnit(unit->objectName().mid(2).toInt());
}
