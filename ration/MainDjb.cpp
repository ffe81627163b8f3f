/*
 * Builds the main window and switches it between a catalogue view, with an animal tree and an
 * ingredient tree, and a ration view with grids and parameter panels. The constructor works in a
 * fixed order: menus, then widgets, then the ration session, then the connections and texts,
 * because later steps use what earlier ones made. Menu actions go into a table under their names,
 * and texts and enabled states are later set through it. The visible menu bar is the record of
 * which view is shown. A single pending value, set through setPending, drives UpdateCommandStates,
 * which works out menus, trees and tool buttons again; the ration lock disables panels and grids
 * on top of that.
 */
#include "ration/MainDjb.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSplitter>

#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/DMSchema.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/utility.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/TreeView.h"
#include "ration/PopupKeys.h"
#include "ration/RationGridRules.h"
#include "ration/RationSession.h"

// The constructor does not set this pointer. The destructor clears it when it still points at the
// window being destroyed.
TDAJBIFORM *DAJBIFORM = nullptr;

// ShowRationView takes the third colour for kind 2, the second for kind 1 and the first otherwise;
// the catalogue uses the first too. ApplyFormColor recognises the kind by comparing these values,
// so the three have to stay different from each other.
const QColor FullDjbColor(152, 203, 203);
const QColor OsnDjbColor(255, 145, 145);
const QColor KncDjbColor(148, 255, 40);

// The Msg texts are empty until StartUpLanguage fills them near the end of the window's
// constructor, so a message built before that would come out blank.
QString MsgDBFolderLabel;
QString MsgFolder;
QString MsgHoldsOldArchive;
QString MsgCreateNewInPlace;
QString MsgPackAdvice1;
QString MsgPackAdvice2;
QString MsgPackAdvice3;
QString MsgPackConfirm;
QString MsgRestoreWarn1;
QString MsgRestoreWarn2;
QString MsgRestoreConfirm;
QString TableCheckError;

namespace {

// The pictures of the tree image list, indices 0 to 16: groups (0, 1 and 3
// selected), ingredients (2) and their standard-inclusion marks (9, 13, 14
// with 10, 15, 16 selected), the categories (2, 3) and the state marks 4 cut,
// 5 copy, 6 in the ration, 8 the ration itself.
QIcon treeImage(int index)
{
    // A new pixmap has undefined content, so it is cleared first. An index without a case below
    // therefore gives an empty but valid 16 by 16 icon.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The body starts at y 4 and the tab reaches down to y 5, so the two outlines overlap and read
    // as one folder.
    auto folder = [&](const QColor &c) {
        p.setPen(QColor(120, 90, 20));
        p.setBrush(c);
        p.drawRect(1, 4, 13, 10);
        p.drawRect(1, 2, 6, 3);
    };
    auto leaf = [&](const QColor &c) {
        p.setPen(Qt::darkGreen);
        p.setBrush(c);
        p.drawEllipse(3, 3, 10, 10);
    };
    auto mark = [&](const QColor &c, const QString &letter) {
        p.setPen(Qt::black);
        p.setBrush(c);
        p.drawRoundedRect(1, 1, 14, 14, 3, 3);
        QFont f = p.font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter);
    };
    // Unlike mark, the outline here is green while the letter is black. Text is drawn with the
    // current pen, so the pen has to be changed between the ellipse and the letter.
    auto leafMark = [&](const QColor &c, const QString &letter) {
        p.setPen(Qt::darkGreen);
        p.setBrush(c);
        p.drawEllipse(1, 1, 14, 14);
        QFont f = p.font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter);
    };
    switch (index) {
    case 0:
        folder(QColor(240, 210, 100));
        break;
    case 1:
        folder(QColor(255, 240, 160));
        break;
    case 2:
        leaf(QColor(150, 220, 150));
        break;
    case 3:
        leaf(QColor(255, 255, 120));
        break;
    case 4:
        mark(QColor(255, 170, 170), QStringLiteral("X"));
        break;
    case 5:
        mark(QColor(170, 200, 255), QStringLiteral("C"));
        break;
    case 6:
        mark(QColor(120, 230, 120), QStringLiteral("+"));
        break;
    // Indices 7, 11 and 12 get a plain grey square without a letter. They hold their places so
    // that the higher indices keep their numbers.
    case 7:
        mark(Qt::lightGray, QString());
        break;
    case 8:
        mark(QColor(255, 200, 90), QStringLiteral("D"));
        break;
    // The standard-inclusion marks differ in letter as well as colour:
    // "В" every new ration (14, 16), "О" base rations (13, 15), "К"
    // concentrates (9, 10).
    case 9:
        leafMark(QColor(148, 255, 40), QStringLiteral("К"));
        break;
    case 10:
        leafMark(QColor(200, 255, 160), QStringLiteral("К"));
        break;
    case 11:
        mark(Qt::lightGray, QString());
        break;
    case 12:
        mark(Qt::lightGray, QString());
        break;
    case 13:
        leafMark(QColor(255, 145, 145), QStringLiteral("О"));
        break;
    case 14:
        leafMark(QColor(80, 160, 255), QStringLiteral("В"));
        break;
    case 15:
        leafMark(QColor(255, 200, 200), QStringLiteral("О"));
        break;
    case 16:
        leafMark(QColor(170, 210, 255), QStringLiteral("В"));
        break;
    default:
        break;
    }
    return QIcon(pm);
}

// The position in the list is the index tree nodes refer to, so the loop has to cover the cases of
// treeImage without gaps; a new picture needs both a case there and a higher bound here.
QList<QIcon> treeImages()
{
    QList<QIcon> list;
    for (int i = 0; i <= 16; ++i)
        list << treeImage(i);
    return list;
}

// The frame comes without a layout. Among the strips made in this window's build methods,
// RestrPanel is the one that is given a layout afterwards.
QFrame *strip(QWidget *parent, const QString &name)
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameShape(QFrame::StyledPanel);
    f->setFrameShadow(QFrame::Raised);
    return f;
}

// Returning the argument with its own static type lets a widget be created, named and stored in a
// typed member in one expression.
template <class W> W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

// The data grids of the ration view; the ration session binds them to its
// working tables.
DBGrid *dataGrid(QWidget *parent, const QString &name)
{
    auto *g = named(new DBGrid(parent), name);
    g->verticalHeader()->hide();
    return g;
}

} // namespace

// The members are filled in dependency order, and the last call ends in UpdateCommandStates, which
// reads the menus, trees, tool buttons and session together. A new widget or action that takes
// part in command states must exist before that point.
TDAJBIFORM::TDAJBIFORM(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("DAJBIFORM"));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    setFont(f);
    resize(1024, 720);

    buildMainMenu();
    buildRationMenu();
    // A main window has room for one menu widget, so both bars are stacked in a holder and setMenu
    // shows one of them at a time.
    auto *menus = new QWidget(this);
    menus->setObjectName(QStringLiteral("MenuHolder"));
    auto *ml = new QVBoxLayout(menus);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->setSpacing(0);
    ml->addWidget(MainMenu);
    // Adding the bars to the layout makes the holder their parent. Menu relies on this when it
    // asks whether a bar is visible relative to the menu widget.
    ml->addWidget(MainDjbMenu);
    setMenuWidget(menus);

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientPanel"));
    auto *cl = new QVBoxLayout(central);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    // The outer splitter is vertical: the side-by-side views form its upper pane, and
    // buildRationView later adds the parameter and indicator panel as the lower one.
    BottomSplitter = named(new QSplitter(Qt::Vertical, central), QStringLiteral("BottomSplitter"));
    ViewSplitter =
        named(new QSplitter(Qt::Horizontal, BottomSplitter), QStringLiteral("ViewSplitter"));
    BottomSplitter->addWidget(ViewSplitter);
    cl->addWidget(BottomSplitter);
    setCentralWidget(central);

    // The order of these two calls fixes the panes of ViewSplitter: the animal panel becomes 0,
    // the ingredient tree 1 and the ration's ingredients 2. The size lists in ShowCatalogueView
    // and ShowRationView depend on that numbering.
    buildCatalogueView();
    buildRationView();
    buildAnimalPopup();
    buildSrvnPopup();

    // A splitter handle exists once its pane has been added, so this has to follow the build
    // calls. Handle i lies in front of pane i, and Qt keeps handle 0 hidden, which is why the
    // numbering starts at 1.
    Splitter3 = ViewSplitter->handle(1);
    Splitter3->setObjectName(QStringLiteral("Splitter3"));
    Splitter4 = ViewSplitter->handle(2);
    Splitter4->setObjectName(QStringLiteral("Splitter4"));
    Splitter1 = BottomSplitter->handle(1);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    // Extra width is shared 2 to 3 to 6, so the ration's ingredient panel gains the most when the
    // window grows.
    ViewSplitter->setStretchFactor(0, 2);
    ViewSplitter->setStretchFactor(1, 3);
    ViewSplitter->setStretchFactor(2, 6);

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(status);

    // The label is a direct child of the window and in no layout, so it can lie over the views
    // when shown. Its text and size come later from StartUpLanguage.
    Label2 = named(new QLabel(this), QStringLiteral("Label2"));
    Label2->setStyleSheet(QStringLiteral("background: yellow; padding: 8px;"));
    Label2->hide();
    ScrollBar1 = named(new QScrollBar(Qt::Horizontal, this), QStringLiteral("ScrollBar1"));
    ScrollBar1->hide();

    // The session is made once the widgets exist, and the connect calls below come after both.
    // RcSrvnTable is a borrowed pointer into the session: it becomes invalid if this session
    // object is replaced or destroyed.
    Session = std::make_unique<RationSession>();
    RcSrvnTable = &Session->RcSrvnTable;
    connectRationSession();
    connectCompose();
    connectSave();
    connectPanels();
    connectBalancing();
    connectRounding();
    connectGridRules();
    connectPkztGrid();
    connectRationNorms();

    connectAnimalTree();
    connectSrvnTree();
    // A name edit takes no more than the stored field holds.
    AnimalTree->setEditMaxLength(
        StoredTableDef(QStringLiteral("DAnimals")).field(QStringLiteral("ANIMAL_NAME"))->size);
    SrvnTree->setEditMaxLength(
        StoredTableDef(QStringLiteral("DSrvn")).field(QStringLiteral("SRVN_NAME"))->size);
    SetAnimalToolHints();
    SetSrvnToolHints();
    // The texts are set through the action names, so the menus must be registered by now. The
    // colour goes to the grids and splitters found at the time of the call, so the views must be
    // built as well.
    StartUpLanguage();
    ApplyFormColor(FullDjbColor);
    ShowCatalogueView();
}

TDAJBIFORM::~TDAJBIFORM()
{
    // The comparison keeps a window that is not the registered one from clearing a pointer to
    // another that is still alive.
    if (DAJBIFORM == this)
        DAJBIFORM = nullptr;
}

// ---------------------------------------------------------------------------
// Menus

QAction *TDAJBIFORM::addItem(QMenu *menu, const QString &name, const QString &caption,
                             const QKeySequence &shortcut)
{
    auto *a = menu->addAction(caption);
    a->setObjectName(name);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    // Menu items, bar items and submenus share this table. A name used twice would make later
    // lookups find the newer action instead of the first, so names have to differ across both menu
    // bars and the popups.
    items.insert(name, a);
    return a;
}

// Adds a menu item whose key also works directly in the grid, without the menu being open. The key
// and the handler are both optional.
QAction *TDAJBIFORM::addGridItem(QMenu *menu, QWidget *grid, const char *name,
                                 const QString &caption, const QKeySequence &key,
                                 void (TDAJBIFORM::*handler)())
{
    QAction *a = addItem(menu, QString::fromLatin1(name), caption, key);
    if (!key.isEmpty()) {
        // With this context the key acts only while the focus is in a widget that owns the action
        // or in one of its children, which is why the action is added to the grid too. Several
        // grids can then use the same key without making it ambiguous for Qt.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        grid->addAction(a);
    }
    // A null handler leaves the action registered but unconnected by this method.
    if (handler)
        onCommand(a, &QAction::triggered, handler);
    return a;
}

// The menu and its action are separate objects, so the menu gets the suffix: for NExtLim the
// action keeps that name and the menu becomes NExtLimMenu. The table holds the action, because
// showing, hiding and enabling a submenu goes through it.
QMenu *TDAJBIFORM::addSubmenu(QMenu *menu, const QString &name, const QString &caption)
{
    auto *sub = menu->addMenu(caption);
    sub->setObjectName(name + QStringLiteral("Menu"));
    sub->menuAction()->setObjectName(name);
    items.insert(name, sub->menuAction());
    return sub;
}

QAction *TDAJBIFORM::addBarItem(QMenuBar *bar, const QString &name, const QString &caption,
                                const QKeySequence &shortcut)
{
    auto *a = bar->addAction(caption);
    a->setObjectName(name);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    items.insert(name, a);
    return a;
}

// Does for a bar what addSubmenu does for a menu, with the same suffix rule, so item() hands back
// the action and its menu() leads to the entries.
QMenu *TDAJBIFORM::addBarSubmenu(QMenuBar *bar, const QString &name, const QString &caption)
{
    auto *sub = bar->addMenu(caption);
    sub->setObjectName(name + QStringLiteral("Menu"));
    sub->menuAction()->setObjectName(name);
    items.insert(name, sub->menuAction());
    return sub;
}

// The captions are left empty here, except for the language menu, and StartUpLanguage fills them
// by name. An item added here without an entry in that table would show up blank.
void TDAJBIFORM::buildMainMenu()
{
    MainMenu = named(new QMenuBar(this), QStringLiteral("MainMenu"));
    // A native menu bar, as on macOS, would leave the window. These bars have to stay inside the
    // holder, since switching views means showing one and hiding the other.
    MainMenu->setNativeMenuBar(false);
    // Items created without onCommand get no handler in this method, but they are registered and
    // can be reached by name.
    addBarItem(MainMenu, QStringLiteral("NAbout"), QString());
    addBarItem(MainMenu, QStringLiteral("NSetup"), QString());
    addBarItem(MainMenu, QStringLiteral("NPasw"), QString());
    onCommand(addBarItem(MainMenu, QStringLiteral("NDBPkzt"), QString()), &QAction::triggered,
              &TDAJBIFORM::NDBPkztClick);
    onCommand(addBarItem(MainMenu, QStringLiteral("NParams"), QString()), &QAction::triggered,
              &TDAJBIFORM::NParamsClick);
    QMenu *service = addBarSubmenu(MainMenu, QStringLiteral("NService"), QString());
    onCommand(addItem(service, QStringLiteral("NFromSilma"), QString()), &QAction::triggered,
              &TDAJBIFORM::NFromSilmaClick);
    onCommand(addItem(service, QStringLiteral("NPack"), QString()), &QAction::triggered,
              &TDAJBIFORM::NPackClick);
    service->addSeparator();
    onCommand(addItem(service, QStringLiteral("NAut"), QString()), &QAction::triggered,
              &TDAJBIFORM::NAutClick);
    service->addSeparator();
    onCommand(addItem(service, QStringLiteral("NAFull"), QString()), &QAction::triggered,
              &TDAJBIFORM::NAFullClick);
    onCommand(addItem(service, QStringLiteral("NRprFull"), QString()), &QAction::triggered,
              &TDAJBIFORM::NRprFullClick);
    service->addSeparator();
    addItem(service, QStringLiteral("NClear"), QString());
    onCommand(addItem(service, QStringLiteral("NTables"), QString()), &QAction::triggered,
              &TDAJBIFORM::NTablesClick);
    QMenu *help = addBarSubmenu(MainMenu, QStringLiteral("NHelp"), QString());
    onCommand(addItem(help, QStringLiteral("N2"), QString()), &QAction::triggered,
              &TDAJBIFORM::N2Click);
    onCommand(addItem(help, QStringLiteral("N4"), QString()), &QAction::triggered,
              &TDAJBIFORM::N4Click);
    // Hiding the submenu's action takes its two entries out of reach as well.
    item(QStringLiteral("NHelp"))->setVisible(false);
    onCommand(addBarItem(MainMenu, QStringLiteral("NSave"), QString()), &QAction::triggered,
              &TDAJBIFORM::NSaveClick);
    // UpdateCommandStates passes over hidden items in its loop over this bar, so it sets the state
    // of this one separately.
    item(QStringLiteral("NSave"))->setVisible(false);
    onCommand(addBarItem(MainMenu, QStringLiteral("NExit"), QString()), &QAction::triggered,
              &TDAJBIFORM::NExitClick);
    // The language menu is kept hidden: the texts are always Bulgarian.
    addBarSubmenu(MainMenu, QStringLiteral("NLanguage"), QStringLiteral("Език"));
    item(QStringLiteral("NLanguage"))->setVisible(false);
}

// These captions are given directly and their names do not occur in the StartUpLanguage table, so
// a text of this bar is changed here.
void TDAJBIFORM::buildRationMenu()
{
    MainDjbMenu = named(new QMenuBar(this), QStringLiteral("MainDjbMenu"));
    MainDjbMenu->setNativeMenuBar(false);
    auto *b = MainDjbMenu;
    addBarItem(b, QStringLiteral("Setup1"), QStringLiteral("Setup"));
    QMenu *r = addBarSubmenu(b, QStringLiteral("MRezept"), QStringLiteral("ДАЖБИ"));
    addItem(r, QStringLiteral("MNewRecept"),
            QStringLiteral("Нова дажба за същата категория животни"));
    addItem(r, QStringLiteral("MOpenRecept"), QStringLiteral("Избор на дажба"));
    addItem(r, QStringLiteral("MSaveRecept"), QStringLiteral("Запис на дажбата"),
            QKeySequence(Qt::CTRL | Qt::Key_S));
    addItem(r, QStringLiteral("MSaveAsRecept"),
            QStringLiteral("Запис като друга дажба за същата категория животни"));
    r->addSeparator();
    addItem(r, QStringLiteral("NNewAnimal"),
            QStringLiteral("Дажба за друга категория животни със същите суровини"));
    r->addSeparator();
    addItem(r, QStringLiteral("NOsnKnc"), QStringLiteral("Съставяне на основна дажба/концентрат"));
    r->addSeparator();
    addItem(r, QStringLiteral("NSaveAsNorm"), QStringLiteral("Актуализиране на НОРМАТА"));
    r->addSeparator();
    // "Изход" of the ration menu leaves the ration, as "СПИСЪК ЖИВОТНИ" does:
    // the window itself cannot be closed while a ration is open.
    addItem(r, QStringLiteral("MExit"), QStringLiteral("Изход"));

    QMenu *s = addBarSubmenu(b, QStringLiteral("MSrvn"), QStringLiteral("Суровини"));
    addItem(s, QStringLiteral("NDjbHrSt"), QStringLiteral("Хранителна стойност"),
            QKeySequence(Qt::CTRL | Qt::Key_H));
    s->addSeparator();
    onCommand(addItem(s, QStringLiteral("NCeniData"), QStringLiteral("Цени от дата ...")),
              &QAction::triggered, &TDAJBIFORM::NCeniDataClick);
    addItem(s, QStringLiteral("NRestrDB"), QStringLiteral("Ограничения от БД"));
    addItem(s, QStringLiteral("NSOrderAsDB"), QStringLiteral("Подреждане като в БД"),
            QKeySequence(Qt::CTRL | Qt::Key_N));
    addItem(s, QStringLiteral("NHrStBD"),
            QStringLiteral("Хранителна стойност на суровините от БД"));
    addItem(s, QStringLiteral("NSumRestr"), QStringLiteral("Общи ограничения от БД"));
    s->addSeparator();
    addItem(s, QStringLiteral("NRounding"), QStringLiteral("Закръгляне"),
            QKeySequence(Qt::CTRL | Qt::Key_Z));
    s->addSeparator();
    addItem(s, QStringLiteral("NSZero"),
            QStringLiteral("Изтриване на суровините с нулево съдържание"),
            QKeySequence(Qt::CTRL | Qt::Key_T));
    s->addSeparator();
    addItem(s, QStringLiteral("NADefault"),
            QStringLiteral("Включване на всички стандартни суровини"));
    addItem(s, QStringLiteral("NODefault"),
            QStringLiteral("Включване на всички стандартни суровини за основна дажба"));
    addItem(s, QStringLiteral("NKDefault"),
            QStringLiteral("Включване на всички стандартни суровини за концентрат"));

    QMenu *p = addBarSubmenu(b, QStringLiteral("MPkzt"), QStringLiteral("Показатели"));
    addItem(p, QStringLiteral("NMain"), QStringLiteral("Балансиране по всички основни показатели"));
    addItem(p, QStringLiteral("NSub"),
            QStringLiteral("Балансиране по всички второстепенни показатели"));
    addItem(p, QStringLiteral("NNoSub"),
            QStringLiteral("Изключване на всички второстепенни показатели от баланиране"));
    addItem(p, QStringLiteral("NNoME"), QStringLiteral("Изключване на всички МЕ от баланиране"));
    addItem(p, QStringLiteral("NAllME"), QStringLiteral("Балансиране по всички МЕ"));
    QMenu *ext = addSubmenu(p, QStringLiteral("NExtLim"), QStringLiteral("Разширени граници"));
    addItem(ext, QStringLiteral("NAllExtMin"), QStringLiteral("Разширени минимуми"));
    addItem(ext, QStringLiteral("NAllExtMax"), QStringLiteral("Разширени максимуми"));
    addItem(p, QStringLiteral("NRightLim"), QStringLiteral("Точни граници"));
    p->addSeparator();
    addItem(p, QStringLiteral("NAddPkzt"), QStringLiteral("Добавяне"));
    p->addSeparator();
    // Shares its handler with NDBPkzt of the main menu, so a change to NDBPkztClick affects both
    // views.
    onCommand(addItem(p, QStringLiteral("NDjbDBPkzt"), QStringLiteral("Редакция в базата данни")),
              &QAction::triggered, &TDAJBIFORM::NDBPkztClick);
    p->addSeparator();
    addItem(p, QStringLiteral("NRestrPkzt"), QStringLiteral("Възстановяване от БД"));
    addItem(p, QStringLiteral("NOrderAsDB"), QStringLiteral("Подреждане като в БД"));
    addItem(p, QStringLiteral("NRestoreParams"),
            QStringLiteral("Възстановяване на параметрите по подразбиране"));

    addBarItem(b, QStringLiteral("MOpt"), QStringLiteral("БАЛАНСИРАНЕ"), QKeySequence(Qt::Key_F10));
    onCommand(addBarItem(b, QStringLiteral("MDokum"), QStringLiteral("Документация"),
                         QKeySequence(Qt::CTRL | Qt::Key_Q)),
              &QAction::triggered, &TDAJBIFORM::MDokumClick);
    addBarItem(b, QStringLiteral("NSpis"), QStringLiteral("СПИСЪК ЖИВОТНИ"));
}

// Sets the window title, the main menu's captions and the message texts. It needs the menus and
// Label2 to exist already.
void TDAJBIFORM::StartUpLanguage()
{
    m_caption = QStringLiteral("ЗЕЛТА 2004 - СЪСТАВЯНЕ НА ИНДИВИДУАЛНИ И ГРУПОВИ ДАЖБИ И СМЕСКИ ЗА "
                               "ПРЕЖИВНИ И ДРУГИ ЖИВОТНИ");
    setWindowTitle(m_caption);
    Label2->setText(QStringLiteral("ПАКЕТИРАНЕ НА БАЗАТА ДАННИ"));
    // The label is in no layout, so nothing else would fit its size to the new text.
    Label2->adjustSize();
    const struct {
        const char *name;
        const char *caption;
    } captions[] = {
        {"NAbout", "За програмата"},
        {"NSetup", "Setup"},
        {"NPasw", "Парола"},
        {"NDBPkzt", "Показатели"},
        {"NParams", "Параметри"},
        {"NService", "Сервиз"},
        {"NFromSilma", "Копиране на суровини от СИЛМА2000"},
        {"NPack", "Пакетиране"},
        {"NAut", "Възстановяване от автоматичен архив"},
        {"NAFull", "Пълен архив на базата данни"},
        {"NRprFull", "Възстановяване на базата данни"},
        {"NClear", "Изчистване на настройките"},
        {"NTables", "Таблици"},
        {"NHelp", "Помощ"},
        {"N2", "Съдържание"},
        {"N4", "Търсене по тема"},
        {"NSave", "Запис"},
        {"NExit", "Изход"},
    };
    // The names are plain ASCII while the captions are Cyrillic in UTF-8, hence the two
    // conversions. Read as Latin-1, the six letters of "Парола" take two bytes each and would turn
    // into twelve wrong characters. A name that item() does not find is skipped.
    for (const auto &c : captions)
        if (QAction *a = item(QString::fromLatin1(c.name)))
            a->setText(QString::fromUtf8(c.caption));

    MsgDBFolderLabel = QStringLiteral("Каталог с базата данни");
    MsgFolder = QStringLiteral("Каталог");
    MsgHoldsOldArchive = QStringLiteral("съдържа стар архив.");
    MsgCreateNewInPlace = QStringLiteral("Да се създаде ли нов на негово място?");
    MsgPackAdvice1 = QStringLiteral("Преди пакетиране е добре предварително");
    MsgPackAdvice2 = QStringLiteral("да архивирате базата данни за предпазване");
    MsgPackAdvice3 = QStringLiteral("от случаен срив по време на пакетиране.");
    MsgPackConfirm = QStringLiteral("Ще пакетирате ли?");
    MsgRestoreWarn1 = QStringLiteral("При възстановяване от архива");
    MsgRestoreWarn2 = QStringLiteral("настоящата база данни ще се изтрие");
    MsgRestoreConfirm = QStringLiteral("Ще възстановявате ли?");
}

// ---------------------------------------------------------------------------
// Views

void TDAJBIFORM::buildCatalogueView()
{
    WhatAnimalPanel = named(new QWidget(ViewSplitter), QStringLiteral("WhatAnimalPanel"));
    auto *al = new QVBoxLayout(WhatAnimalPanel);
    al->setContentsMargins(0, 0, 0, 0);
    al->setSpacing(0);
    AnimalToolBar = named(new QToolBar(WhatAnimalPanel), QStringLiteral("AnimalToolBar"));
    AnimalToolBar->setIconSize(QSize(16, 16));
    AnimalTree = named(new TreeView(WhatAnimalPanel), QStringLiteral("AnimalTree"));
    AnimalTree->setImages(treeImages());
    AnimalTree->setIndentation(25);
    AnimalTree->setMouseTracking(true);
    OtherCatPanel = named(new QFrame(WhatAnimalPanel), QStringLiteral("OtherCatPanel"));
    // A child widget normally lets its parent's background show through. Without this flag the red
    // set in the palette below would not be painted.
    OtherCatPanel->setAutoFillBackground(true);
    {
        QPalette pal = OtherCatPanel->palette();
        pal.setColor(QPalette::Window, Qt::red);
        OtherCatPanel->setPalette(pal);
    }
    BOIzbor =
        named(new QPushButton(QStringLiteral("Избор"), OtherCatPanel), QStringLiteral("BOIzbor"));
    BOIzbor->setDefault(true);
    BOOtkaz =
        named(new QPushButton(QStringLiteral("Отказ"), OtherCatPanel), QStringLiteral("BOOtkaz"));
    // The two buttons are in no layout. The filter sees the panel's resize events and moves
    // BOOtkaz so that it keeps its distance from the right edge.
    OtherCatPanel->installEventFilter(this);
    OtherCatPanel->hide();
    // Only the tree has a stretch factor, so it takes the spare height while the toolbar and the
    // category panel keep their own.
    al->addWidget(AnimalToolBar);
    al->addWidget(AnimalTree, 1);
    al->addWidget(OtherCatPanel);
    // Creating the panel with the splitter as parent already inserts it, and addWidget then puts
    // it at the end, so the order of the panes follows the order of the addWidget calls.
    ViewSplitter->addWidget(WhatAnimalPanel);

    SrvnPanel = named(new QWidget(ViewSplitter), QStringLiteral("SrvnPanel"));
    auto *sl = new QVBoxLayout(SrvnPanel);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(0);
    SrvnToolBar = named(new QToolBar(SrvnPanel), QStringLiteral("SrvnToolBar"));
    SrvnToolBar->setIconSize(QSize(16, 16));
    SrvnTree = named(new TreeView(SrvnPanel), QStringLiteral("SrvnTree"));
    SrvnTree->setImages(treeImages());
    sl->addWidget(SrvnToolBar);
    sl->addWidget(SrvnTree, 1);
    ViewSplitter->addWidget(SrvnPanel);
}

void TDAJBIFORM::buildRationView()
{
    // Ingredients of the ration with its header, note, restrictions, totals.
    SrvnDjbPanel = named(new QWidget(ViewSplitter), QStringLiteral("SrvnDjbPanel"));
    auto *rl = new QVBoxLayout(SrvnDjbPanel);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);
    DNPanel = strip(SrvnDjbPanel, QStringLiteral("DNPanel"));
    LName = named(new QLabel(QStringLiteral("Дажба"), DNPanel), QStringLiteral("LName"));
    EName = named(new QLineEdit(DNPanel), QStringLiteral("EName"));
    // The name takes at most what the ration's name field holds (the same
    // for the three kinds): the user sees the limit while typing instead of
    // a name cut on saving.
    if (const db::FieldDef *name =
            StoredTableDef(QStringLiteral("DAllrcp.DB")).field(QStringLiteral("ALLRCP_NAME")))
        EName->setMaxLength(name->size);
    LDate = named(new QLabel(QStringLiteral("Дата"), DNPanel), QStringLiteral("LDate"));
    PDate = named(new QDateEdit(DNPanel), QStringLiteral("PDate"));
    PDate->setCalendarPopup(true);
    PDate->setLocale(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
    PDate->setDate(QDate::currentDate());
    // The date is only picked from the calendar: typed keys are discarded.
    PDate->installEventFilter(this);
    LSrvn = named(new QLabel(QStringLiteral("Суровина"), DNPanel), QStringLiteral("LSrvn"));
    ESrvn = named(new QLineEdit(DNPanel), QStringLiteral("ESrvn"));
    ESrvn->setMaxLength(50);
    SrvnDBNavi = named(new DBNavigator(DNPanel), QStringLiteral("SrvnDBNavi"));
    simpr = named(new QLineEdit(DNPanel), QStringLiteral("simpr"));
    Compy = named(new QLineEdit(DNPanel), QStringLiteral("Compy"));
    simpr->hide();
    Compy->hide();
    // The header's controls have no layout. A resize of this strip, like that of the other watched
    // strips, leads eventFilter to call ResizingDjbForm.
    DNPanel->installEventFilter(this);
    rl->addWidget(DNPanel);

    auto *middle = new QWidget(SrvnDjbPanel);
    auto *mh = new QHBoxLayout(middle);
    mh->setContentsMargins(0, 0, 0, 0);
    mh->setSpacing(0);
    // The upper pane holds the ingredient grid with the note beside it, the lower one the
    // restrictions. Showing the restrictions therefore takes height from the grid and not from the
    // totals line.
    RestrSplitter = named(new QSplitter(Qt::Vertical, middle), QStringLiteral("RestrSplitter"));
    auto *gridAndNote = new QWidget(RestrSplitter);
    auto *gn = new QHBoxLayout(gridAndNote);
    gn->setContentsMargins(0, 0, 0, 0);
    gn->setSpacing(0);
    RcSrvnDBGrid = dataGrid(gridAndNote, QStringLiteral("RcSrvnDBGrid"));
    ZabPanel = named(new QWidget(gridAndNote), QStringLiteral("ZabPanel"));
    auto *zl = new QVBoxLayout(ZabPanel);
    zl->setContentsMargins(4, 0, 4, 0);
    zl->setSpacing(0);
    ZCPanel = named(new QLabel(QStringLiteral("Забележка"), ZabPanel), QStringLiteral("ZCPanel"));
    ZCPanel->setAlignment(Qt::AlignCenter);
    ZCPanel->setFrameShape(QFrame::StyledPanel);
    DBZabMemo = named(new QPlainTextEdit(ZabPanel), QStringLiteral("DBZabMemo"));
    DBZabMemo->setReadOnly(true);
    zl->addWidget(ZCPanel);
    zl->addWidget(DBZabMemo, 1);
    // A hidden widget takes no room in a layout, so the grid has the full width until the note is
    // shown.
    ZabPanel->hide();
    gn->addWidget(RcSrvnDBGrid, 1);
    gn->addWidget(ZabPanel);
    RestrSplitter->addWidget(gridAndNote);

    RestrPanel = strip(RestrSplitter, QStringLiteral("RestrPanel"));
    auto *rh = new QHBoxLayout(RestrPanel);
    rh->setContentsMargins(0, 0, 0, 0);
    rh->setSpacing(0);
    RestrNaviPanel = strip(RestrPanel, QStringLiteral("RestrNaviPanel"));
    LRestr1 = named(new QLabel(QStringLiteral("Ограничения за"), RestrNaviPanel),
                    QStringLiteral("LRestr1"));
    LRestr2 = named(new QLabel(QStringLiteral("сухото вещество"), RestrNaviPanel),
                    QStringLiteral("LRestr2"));
    RestrDBNavi = named(new DBNavigator(RestrNaviPanel), QStringLiteral("RestrDBNavi"));
    RestrDBGrid = dataGrid(RestrPanel, QStringLiteral("RestrDBGrid"));
    rh->addWidget(RestrNaviPanel);
    rh->addWidget(RestrDBGrid, 1);
    RestrSplitter->addWidget(RestrPanel);
    // The handle can be fetched only now that the restrictions are in the splitter as its second
    // pane.
    Splitter9 = RestrSplitter->handle(1);
    Splitter9->setObjectName(QStringLiteral("Splitter9"));
    // The ingredient grid takes what the restrictions leave: they keep their
    // panel's height, the grid grows and shrinks with the window.
    RestrSplitter->setStretchFactor(0, 1);
    RestrSplitter->setStretchFactor(1, 0);
    // The pane cannot be dragged shut, and a size below its minimum is raised to that minimum.
    // ShowRationView uses this when it asks for a height of 1.
    RestrSplitter->setCollapsible(1, false);
    RestrPanel->hide();
    mh->addWidget(RestrSplitter);
    rl->addWidget(middle, 1);

    SrvnAllPanel = strip(SrvnDjbPanel, QStringLiteral("SrvnAllPanel"));
    LLKol = named(new QLabel(QStringLiteral("Общо количество:"), SrvnAllPanel),
                  QStringLiteral("LLKol"));
    LKol = named(new QLabel(SrvnAllPanel), QStringLiteral("LKol"));
    LLCena = named(new QLabel(QStringLiteral("Стойност:"), SrvnAllPanel), QStringLiteral("LLCena"));
    LCena = named(new QLabel(SrvnAllPanel), QStringLiteral("LCena"));
    CBalanceME = named(
        new QCheckBox(QStringLiteral("Балансиране с витамини и МЕ само от премикси"), SrvnAllPanel),
        QStringLiteral("CBalanceME"));
    CFullkol = named(new QCheckBox(QStringLiteral("Желано количество"), SrvnAllPanel),
                     QStringLiteral("CFullkol"));
    EFullKol = named(new QLineEdit(SrvnAllPanel), QStringLiteral("EFullKol"));
    LLOst = named(new QLabel(QStringLiteral("Недостиг"), SrvnAllPanel), QStringLiteral("LLOst"));
    LOst = named(new QLabel(SrvnAllPanel), QStringLiteral("LOst"));
    rl->addWidget(SrvnAllPanel);
    // This is pane 2 of ViewSplitter, the third number in the size lists that the two Show methods
    // pass.
    ViewSplitter->addWidget(SrvnDjbPanel);

    // Parameters, observed indicators, the indicator chooser and the
    // dependency editor under the views.
    DjbPanel = named(new QWidget(BottomSplitter), QStringLiteral("DjbPanel"));
    auto *dl = new QHBoxLayout(DjbPanel);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->setSpacing(0);
    DjbSplitter = named(new QSplitter(Qt::Horizontal, DjbPanel), QStringLiteral("DjbSplitter"));
    dl->addWidget(DjbSplitter);

    ParamPanel = named(new QWidget(DjbSplitter), QStringLiteral("ParamPanel"));
    auto *pl = new QVBoxLayout(ParamPanel);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(0);
    ParDjbPanel = strip(ParamPanel, QStringLiteral("ParDjbPanel"));
    LParamDjb =
        named(new QLabel(QStringLiteral("Параметри"), ParDjbPanel), QStringLiteral("LParamDjb"));
    ParamDBNavi = named(new DBNavigator(ParDjbPanel), QStringLiteral("ParamDBNavi"));
    ParamDBGrid = dataGrid(ParamPanel, QStringLiteral("ParamDBGrid"));
    CutPanel = strip(ParamPanel, QStringLiteral("CutPanel"));
    // Needed for the same reason as on OtherCatPanel: the palette colour is painted only when the
    // panel fills its own background.
    CutPanel->setAutoFillBackground(true);
    {
        QPalette pal = CutPanel->palette();
        pal.setColor(QPalette::Window, Qt::magenta);
        CutPanel->setPalette(pal);
    }
    CutSpeedButton = named(new QToolButton(CutPanel), QStringLiteral("CutSpeedButton"));
    CutSpeedButton->setText(QStringLiteral("Преместване"));
    {
        // Fuchsia, as the rows that take part in the move.
        QPalette fuchsia = CutSpeedButton->palette();
        fuchsia.setColor(QPalette::ButtonText, Qt::magenta);
        CutSpeedButton->setPalette(fuchsia);
    }
    CutPanel->hide();
    NaviPanel = strip(ParamPanel, QStringLiteral("NaviPanel"));
    BParamYes = named(new QPushButton(QStringLiteral("Запис като подразбиращи се"), NaviPanel),
                      QStringLiteral("BParamYes"));
    BParamYes->setDefault(true);
    BDBEdit = named(new QPushButton(QStringLiteral("Редакция в БД"), NaviPanel),
                    QStringLiteral("BDBEdit"));
    pl->addWidget(ParDjbPanel);
    pl->addWidget(ParamDBGrid, 1);
    pl->addWidget(CutPanel);
    pl->addWidget(NaviPanel);
    DjbSplitter->addWidget(ParamPanel);
    // The handle between the parameters and the indicators does not exist until PkztPanel is
    // added, so the pointer is null up to that point near the end of this method.
    Splitter2 = nullptr;

    PkztPanel = named(new QWidget(DjbSplitter), QStringLiteral("PkztPanel"));
    auto *kl = new QVBoxLayout(PkztPanel);
    kl->setContentsMargins(0, 0, 0, 0);
    kl->setSpacing(0);
    // The observed indicators and the chooser share this row, with the dependency editor below it.
    // The chooser and the editor start hidden, which leaves the whole area to the indicator grid.
    auto *upper = new QWidget(PkztPanel);
    auto *uh = new QHBoxLayout(upper);
    uh->setContentsMargins(0, 0, 0, 0);
    uh->setSpacing(2);
    PkztDjbPanel = named(new QWidget(upper), QStringLiteral("PkztDjbPanel"));
    auto *pdl = new QVBoxLayout(PkztDjbPanel);
    pdl->setContentsMargins(0, 0, 0, 0);
    pdl->setSpacing(0);
    PkztUpDjbPanel = strip(PkztDjbPanel, QStringLiteral("PkztUpDjbPanel"));
    LPkztDjb = named(new QLabel(QStringLiteral("Наблюдавани показатели"), PkztUpDjbPanel),
                     QStringLiteral("LPkztDjb"));
    PkztDBNavi = named(new DBNavigator(PkztUpDjbPanel), QStringLiteral("PkztDBNavi"));
    RcPkztDBGrid = dataGrid(PkztDjbPanel, QStringLiteral("RcPkztDBGrid"));
    pdl->addWidget(PkztUpDjbPanel);
    pdl->addWidget(RcPkztDBGrid, 1);
    AllPkztPanel = named(new QWidget(upper), QStringLiteral("AllPkztPanel"));
    auto *apl = new QVBoxLayout(AllPkztPanel);
    apl->setContentsMargins(0, 0, 0, 0);
    apl->setSpacing(0);
    FPPanel = strip(AllPkztPanel, QStringLiteral("FPPanel"));
    SBEdit = named(new QToolButton(FPPanel), QStringLiteral("SBEdit"));
    LNabl = named(new QLabel(QStringLiteral("Наблюдавани показатели"), FPPanel),
                  QStringLiteral("LNabl"));
    AllPkztDBNavi = named(new DBNavigator(FPPanel), QStringLiteral("AllPkztDBNavi"));
    // The list only moves through the catalogue; it never changes it.
    for (auto b : {DBNavigator::Insert, DBNavigator::Delete, DBNavigator::Edit, DBNavigator::Post,
                   DBNavigator::Cancel, DBNavigator::Refresh})
        AllPkztDBNavi->setButtonVisible(b, false);
    CPFind = named(new QComboBox(FPPanel), QStringLiteral("CPFind"));
    CPFind->setEditable(true);
    BPFind = named(new QToolButton(FPPanel), QStringLiteral("BPFind"));
    BPFind->setText(QStringLiteral("Търси"));
    FPPanel->installEventFilter(this);
    PListDBGrid = dataGrid(AllPkztPanel, QStringLiteral("PListDBGrid"));
    apl->addWidget(FPPanel);
    apl->addWidget(PListDBGrid, 1);
    AllPkztPanel->hide();
    uh->addWidget(PkztDjbPanel, 1);
    uh->addWidget(AllPkztPanel);
    kl->addWidget(upper, 1);

    DpndPanel = named(new QWidget(PkztPanel), QStringLiteral("DpndPanel"));
    auto *dpl = new QHBoxLayout(DpndPanel);
    dpl->setContentsMargins(0, 0, 0, 0);
    dpl->setSpacing(0);
    auto *terms = new QWidget(DpndPanel);
    auto *tl = new QVBoxLayout(terms);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(0);
    CapDpndPanel = strip(terms, QStringLiteral("CapDpndPanel"));
    LDpndUp =
        named(new QLabel(QStringLiteral("Зависимост"), CapDpndPanel), QStringLiteral("LDpndUp"));
    DpndDBNavi = named(new DBNavigator(CapDpndPanel), QStringLiteral("DpndDBNavi"));
    BSave = named(new QPushButton(QStringLiteral("ДА"), CapDpndPanel), QStringLiteral("BSave"));
    BCancel =
        named(new QPushButton(QStringLiteral("Отказ"), CapDpndPanel), QStringLiteral("BCancel"));
    CapDpndPanel->installEventFilter(this);
    PkztUpDjbPanel->installEventFilter(this);
    DpndDBGrid = dataGrid(terms, QStringLiteral("DpndDBGrid"));
    FormPanel = strip(terms, QStringLiteral("FormPanel"));
    LDpnd = named(new QLabel(FormPanel), QStringLiteral("LDpnd"));
    tl->addWidget(CapDpndPanel);
    tl->addWidget(DpndDBGrid, 1);
    tl->addWidget(FormPanel);
    auto *opr = named(new QWidget(DpndPanel), QStringLiteral("OprPanel"));
    OprPanel = opr;
    auto *ol = new QVBoxLayout(opr);
    ol->setContentsMargins(0, 0, 0, 0);
    ol->setSpacing(0);
    CapOprPanel = strip(opr, QStringLiteral("CapOprPanel"));
    LIOPkzt =
        named(new QLabel(QStringLiteral("Показатели"), CapOprPanel), QStringLiteral("LIOPkzt"));
    LioDBNavi = named(new DBNavigator(CapOprPanel), QStringLiteral("LioDBNavi"));
    // The list only moves through the catalogue; it never changes it.
    for (auto b : {DBNavigator::Insert, DBNavigator::Delete, DBNavigator::Edit, DBNavigator::Post,
                   DBNavigator::Cancel, DBNavigator::Refresh})
        LioDBNavi->setButtonVisible(b, false);
    DListDBGrid = dataGrid(opr, QStringLiteral("DListDBGrid"));
    FOPanel = strip(opr, QStringLiteral("FOPanel"));
    COFind = named(new QComboBox(FOPanel), QStringLiteral("COFind"));
    COFind->setEditable(true);
    BOFind = named(new QToolButton(FOPanel), QStringLiteral("BOFind"));
    BOFind->setText(QStringLiteral("Търси"));
    FOPanel->installEventFilter(this);
    ol->addWidget(CapOprPanel);
    ol->addWidget(DListDBGrid, 1);
    ol->addWidget(FOPanel);
    dpl->addWidget(terms, 1);
    dpl->addWidget(opr);
    DpndPanel->hide();
    // The row above has the same stretch factor, so the two share the height about evenly while
    // the dependency editor is shown.
    kl->addWidget(DpndPanel, 1);
    DjbSplitter->addWidget(PkztPanel);
    Splitter2 = DjbSplitter->handle(1);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));

    // Becomes the lower pane of BottomSplitter, so its handle 1, which the constructor fetches,
    // exists from here on. Extra height is shared 3 to 2 in favour of the views.
    BottomSplitter->addWidget(DjbPanel);
    BottomSplitter->setStretchFactor(0, 3);
    BottomSplitter->setStretchFactor(1, 2);

    // The find boxes search with their button or Ctrl+F.
    onCommand(BPFind, &QToolButton::clicked, &TDAJBIFORM::BPFindClick);
    onCommand(BOFind, &QToolButton::clicked, &TDAJBIFORM::BOFindClick);
    // An editable combo box hands its keys to its line edit directly, past
    // the line edit's event filters: the combo boxes themselves are watched.
    CPFind->installEventFilter(this);
    COFind->installEventFilter(this);
}

// isVisibleTo asks whether the bar would show if the holder did. Plain visibility would be false
// for both bars while the window itself is not on screen, and the main menu would then be reported
// even for a ration.
QMenuBar *TDAJBIFORM::Menu() const
{
    return MainDjbMenu->isVisibleTo(menuWidget()) ? MainDjbMenu : MainMenu;
}

// Sets both bars in one go, so one is shown and the other hidden. An argument other than
// MainDjbMenu, null included, selects the main menu.
void TDAJBIFORM::setMenu(QMenuBar *menu)
{
    const bool ration = menu == MainDjbMenu;
    MainMenu->setVisible(!ration);
    MainDjbMenu->setVisible(ration);
}

// There is no separate flag: the answer changes the moment setMenu runs. Code that needs to know
// the view being left has to ask before that call.
bool TDAJBIFORM::rationViewShown() const
{
    return Menu() == MainDjbMenu;
}

void TDAJBIFORM::ApplyFormColor(const QColor &color)
{
    m_formColor = color;
    // A style sheet or palette set again re-polishes every widget below it:
    // only what does not have the colour yet is given it (the start and each
    // return to the catalogue ask for the colour the window already has).
    if (!autoFillBackground() || palette().color(QPalette::Window) != color) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, color);
        setPalette(pal);
        setAutoFillBackground(true);
    }
    // Grids take the colour as the colour of their fixed cells.
    const QString header =
        QStringLiteral("QHeaderView::section { background-color: %1; }").arg(color.name());
    // The colour enters the style sheet in hex form, so FullDjbColor (152, 203, 203) becomes
    // #98cbcb. The sheet is compared as a whole, which means that a grid carrying a different
    // style sheet has it replaced here.
    for (QTableView *g : findChildren<QTableView *>())
        if (g->styleSheet() != header)
            g->setStyleSheet(header);
    // The handles get a darker shade that matches the ration kind: dark green, dark red, or teal
    // for a colour that is neither of the two special ones.
    const QColor splitter = color == KncDjbColor   ? QColor(Qt::darkGreen)
                            : color == OsnDjbColor ? QColor(128, 0, 0)
                                                   : QColor(0, 128, 128);
    const QString handle =
        QStringLiteral("QSplitter::handle { background-color: %1; }").arg(splitter.name());
    for (QSplitter *s : findChildren<QSplitter *>())
        if (s->styleSheet() != handle)
            s->setStyleSheet(handle);
}

// Serves both the start of the window and the return from a ration. The menu is switched early
// because the view counts as the catalogue only from then on, and the command states come last
// because they depend on the view and on the focus.
void TDAJBIFORM::ShowCatalogueView()
{
    WhatAnimalPanel->show();
    SrvnPanel->show();
    SrvnDjbPanel->hide();
    DjbPanel->hide();
    OtherCatPanel->hide();
    setMenu(MainMenu);
    ApplyFormColor(FullDjbColor);
    simpr->hide();
    Compy->hide();
    // The two precisions go back to fixed values on each return, together with hiding the two
    // boxes, so changes made during a ration do not carry over into the next one.
    SimplexPrec = 8;
    CompyPrec = 4;
    AnimalTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The catalogue view as it was before the ration opened: its splitter
    // sizes (the ration view gives the animal panel no width) and the tree
    // commands, with the animal tree focused.
    const QList<int> sizes = ViewSplitter->property("catalogueSizes").value<QList<int>>();
    // On the first call the property is not set yet, the list is empty and the size test fails. A
    // stored list is used only if it has one entry for each pane and gives the animal panel some
    // width.
    if (sizes.size() == ViewSplitter->count() && sizes.value(0) > 0) {
        ViewSplitter->setSizes(sizes);
    } else if (ViewSplitter->count() >= 2 && ViewSplitter->sizes().value(0) == 0) {
        // Without usable stored sizes the animal panel would stay at width 0. It gets 40 percent
        // instead: at a window width of 1024 the sizes are 410, 614 and 0 for the hidden ration
        // panel. The lower bound of 1 keeps the second pane from being given nothing.
        QList<int> fresh(ViewSplitter->count(), 0);
        fresh[0] = qRound(width() * 0.4);
        fresh[1] = std::max(1, width() - fresh[0]);
        ViewSplitter->setSizes(fresh);
    }
    // A disabled widget does not accept the focus, so the tree is enabled first. The command
    // states then see it as focused and bring up its buttons.
    AnimalTree->setEnabled(true);
    AnimalTree->setFocus();
    UpdateCommandStates();
}

// Kind 2 takes the concentrate colour, percent quantities and no parameter panel; kind 1 takes the
// base ration colour; other values are treated as a full ration. The method changes only the look
// of the window and loads no data.
void TDAJBIFORM::ShowRationView(int kind)
{
    // The catalogue sizes are saved only when coming from the catalogue, and before the panel is
    // hidden. When one ration view follows another the animal panel already has width 0, and
    // saving that would lose the layout the user had.
    if (!rationViewShown() && ViewSplitter->sizes().value(0) > 0)
        ViewSplitter->setProperty("catalogueSizes", QVariant::fromValue(ViewSplitter->sizes()));
    WhatAnimalPanel->hide();
    SrvnPanel->show();
    SrvnDjbPanel->show();
    DjbPanel->show();
    AllPkztPanel->hide();
    DpndPanel->hide();
    ParamPanel->setVisible(kind != 2);
    const int w = width();
    // Two thirds go to the ration and the rest to the ingredient tree: a width of 1024 gives 0,
    // 348 and 676. The tree's share is computed as the remainder, so rounding leaves no gap.
    ViewSplitter->setSizes({0, w - qRound(0.66 * w), qRound(0.66 * w)});
    setMenu(MainDjbMenu);
    ApplyFormColor(kind == 2 ? KncDjbColor : kind == 1 ? OsnDjbColor : FullDjbColor);
    SetQuantityColumnTitles(kind);
    ResizingDjbForm();
    // The restrictions at their panel's least height, the rest to the
    // ingredient grid.
    RestrSplitter->setSizes({QWIDGETSIZE_MAX / 2, 1});
    // The parameters as wide as their panel's buttons and their grid's
    // columns need, the rest to the indicators and the dependency editor.
    if (ParamPanel->isVisibleTo(this)) {
        // The handle's width is taken off first, since the sizes cover the panes alone. With 900
        // available and 300 needed the split is 300 and 600. If the parameters would use up the
        // whole width, the sizes are left as they are, because the remainder would be zero or
        // negative.
        const int total = DjbSplitter->width() - DjbSplitter->handleWidth();
        const int params = std::max(ParamPanel->minimumWidth(), ParamGridWidth());
        if (total > params)
            DjbSplitter->setSizes({params, total - params});
    }
}

// Adds up what the parameter grid needs to show its columns in full. The scroll bar is counted
// even when it is not shown, so that it does not cover the last column once there are more rows.
// dataGrid hides the row header, and a hidden one adds nothing.
int TDAJBIFORM::ParamGridWidth() const
{
    const QHeaderView *rows = ParamDBGrid->verticalHeader();
    int w = 2 * ParamDBGrid->frameWidth() +
            (rows->isVisibleTo(ParamDBGrid) ? rows->sizeHint().width() : 0) +
            ParamDBGrid->verticalScrollBar()->sizeHint().width();
    for (const DBGridColumn &c : ParamDBGrid->columns())
        if (c.visible)
            w += c.width;
    return w;
}

// Kind 2 is measured in percent with 3 as the precision, the others in kilograms with 6.
// QuantityPrecision is a global, so the change reaches beyond this window, and the method has to
// run whenever the kind of the open ration changes.
void TDAJBIFORM::SetQuantityColumnTitles(int kind)
{
    // The ingredient grid's fields take their titles from the ration
    // session's working table; here the totals line and the precision.
    if (kind == 2) {
        CFullkol->setText(QStringLiteral("Желано количество [%]"));
        LLOst->setText(QStringLiteral("Недостиг [%]"));
        ::QuantityPrecision = 3;
    } else {
        CFullkol->setText(QStringLiteral("Желано количество [kg]"));
        LLOst->setText(QStringLiteral("Недостиг [kg]"));
        ::QuantityPrecision = 6;
    }
}

// ---------------------------------------------------------------------------
// Locks

void TDAJBIFORM::setPending(Pending pending)
{
    // Storing the value and working out the states belong together: with the value changed alone,
    // menus and trees would stay as the previous state left them.
    m_pending = pending;
    UpdateCommandStates();
}

// A child of the tree counts as the tree itself, so an open name editor inside it does not switch
// off its commands.
bool TDAJBIFORM::treeFocused(const TreeView *tree) const
{
    // While no window is active (a message box or the chooser just closed
    // and the window is not active again yet), the window's own focus widget
    // is where the focus goes.
    const QWidget *f = QApplication::activeWindow() ? QApplication::focusWidget() : focusWidget();
    return tree->hasFocus() || (f && (f == tree || tree->isAncestorOf(f)));
}

// Works out the enabled states afresh from the pending value, the menu lock, the session's state
// and the focus, so it can be called at any time and repeatedly. The steps go from general to
// special, and a later one may override an earlier one.
void TDAJBIFORM::UpdateCommandStates()
{
    const Pending p = m_pending;
    const bool idle = p == Pending::None;
    const bool ration = rationViewShown();

    // The catalogue view's menu: everything while nothing is pending, then
    // the menu lock of a damaged database on top.
    for (QAction *a : MainMenu->actions())
        if (a->isVisible())
            a->setEnabled(idle && !m_menuLocked);
    // These entries ignore the pending value, because their parent NService is disabled by the
    // loop above while something is pending.
    for (QAction *a : item(QStringLiteral("NService"))->menu()->actions())
        a->setEnabled(!m_menuLocked);
    // Has to follow the general disabling, since it hands back a few commands. About and exit stay
    // usable under the lock; the two restore commands do so only if restoring is allowed, and
    // NService with them, as they could not be reached otherwise. While something is pending
    // nothing is handed back.
    if (m_menuLocked && idle) {
        item(QStringLiteral("NAbout"))->setEnabled(true);
        item(QStringLiteral("NExit"))->setEnabled(true);
        item(QStringLiteral("NService"))->setEnabled(m_restoreAllowed);
        item(QStringLiteral("NRprFull"))->setEnabled(m_restoreAllowed);
        item(QStringLiteral("NAut"))->setEnabled(m_restoreAllowed);
    }
    // The item is hidden, so the loop above skipped it. Its state follows the pending value alone
    // and not the menu lock.
    item(QStringLiteral("NSave"))->setEnabled(idle);
    // The ration view's menu holds still while a name edit or a lock of the
    // ration editor is pending.
    for (QAction *a : MainDjbMenu->actions())
        if (a->isVisible())
            a->setEnabled(idle);

    // The trees: the one whose command is pending stays usable. While the
    // ration editor waits for another category, the animal tree and the
    // panel with "Избор" and "Отказ" are all that acts.
    const bool pickingCategory = Session && Session->state() == RationSession::State::OtherCategory;
    const bool animalOn =
        idle || p == Pending::AnimalName || p == Pending::AnimalMark || pickingCategory;
    // The group choice of a ration saved as an ingredient works in the
    // ingredient tree, whatever has the focus meanwhile.
    const bool choosingGroup = Session && Session->state() == RationSession::State::GroupChoice;
    const bool srvnOn = idle || p == Pending::SrvnName || p == Pending::SrvnMark || choosingGroup;
    AnimalTree->setEnabled(animalOn);
    SrvnTree->setEnabled(srvnOn);
    OtherCatPanel->setEnabled(idle || p == Pending::AnimalName || pickingCategory);

    // Up, down and level up move through the focused tree; a cut waiting
    // for its paste holds them, a copy waiting for its target does not.
    const bool animalCut = MarkedAnimalNode && TreeView::stateIndex(MarkedAnimalNode) == 4;
    const bool animalFocus = animalOn && treeFocused(AnimalTree);
    const bool animalMoves = animalFocus && (idle || (p == Pending::AnimalMark && !animalCut));
    // Up and down are also held while the category panel is on screen, whereas level up stays
    // available there.
    toolButton(QStringLiteral("ATBUp"))->setEnabled(animalMoves && !OtherCatPanel->isVisible());
    toolButton(QStringLiteral("ATBDn"))->setEnabled(animalMoves && !OtherCatPanel->isVisible());
    toolButton(QStringLiteral("ATBLUp"))->setEnabled(animalMoves);
    // For a focused tree the detailed item states are worked out by its own method; otherwise the
    // toolbar is switched off as a whole. The ingredient tree below follows the same pattern,
    // except that its toolbar is left as it is while a group is being picked.
    if (animalFocus)
        SetAnimalPopupItems();
    else
        AnimalToolBar->setEnabled(false);

    const bool srvnCut = MarkedSrvnNode && TreeView::stateIndex(MarkedSrvnNode) == 4;
    const bool srvnFocus = srvnOn && treeFocused(SrvnTree);
    const bool srvnMoves = srvnFocus && (idle || (p == Pending::SrvnMark && !srvnCut));
    toolButton(QStringLiteral("STBUp"))->setEnabled(srvnMoves);
    toolButton(QStringLiteral("STBDn"))->setEnabled(srvnMoves);
    toolButton(QStringLiteral("STBLUp"))->setEnabled(srvnMoves);
    if (srvnFocus)
        SetSrvnPopupItems();
    else if (!groupPickingMode())
        SrvnToolBar->setEnabled(false);
    // Comes last so that it overrides the branch above: in the ration view, something pending that
    // is neither an ingredient's name nor its mark turns this toolbar off even when the tree has
    // the focus.
    if (ration && !idle && p != Pending::SrvnMark && p != Pending::SrvnName)
        SrvnToolBar->setEnabled(false);
}

// A tree is kept usable by borrowing the pending value of its name edit. If both flags are set the
// animal tree wins; with neither, both trees are locked.
void TDAJBIFORM::DisableMenusAndTrees(bool keepAnimalTree, bool keepSrvnTree)
{
    setPending(keepAnimalTree ? Pending::AnimalName
               : keepSrvnTree ? Pending::SrvnName
                              : Pending::Locked);
}

// Drops whatever was pending, a waiting cut or copy included. unlockAfterNameEdit is the variant
// that returns to a waiting mark.
void TDAJBIFORM::EnableMenusAndTrees()
{
    setPending(Pending::None);
}

// This lock is kept apart from the pending value, so EnableMenusAndTrees does not lift it:
// UpdateCommandStates puts it on again each time.
void TDAJBIFORM::LockMainMenu(bool allowRestore)
{
    m_menuLocked = true;
    m_restoreAllowed = allowRestore;
    UpdateCommandStates();
}

namespace {
// Marks a header control that the ration view's lock disabled.
const char *const kLockedByRationUi = "lockedByRationUi";
} // namespace

// The flags name what stays usable, not what gets locked: a true srvnGrid leaves the ingredient
// grid enabled. UnlockRationUi is the counterpart and must follow once the edit has ended.
void TDAJBIFORM::LockRationUi(bool srvnGrid, bool pkztGrid, bool paramGrid, bool restrGrid,
                              bool srvnTree)
{
    // In the catalogue view the pending value is the whole lock. The method then returns before
    // m_rationUiLocked is set, so the unlock does not touch the ration's panels either.
    setPending(Pending::Locked);
    if (!rationViewShown())
        return;
    m_rationUiLocked = true;
    for (QWidget *panel : {static_cast<QWidget *>(NaviPanel), static_cast<QWidget *>(SrvnAllPanel)})
        panel->setEnabled(false);
    // The header is locked; while the ingredient grid stays enabled, so does
    // its own navigator in the header: its post and cancel end the row's
    // edit, as the grid's keys do.
    if (!srvnGrid) {
        DNPanel->setEnabled(false);
    } else {
        for (QWidget *w : DNPanel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // A control that is already disabled gets no mark, so the unlock does not enable
            // something that was off for another reason. It also means that locking twice keeps
            // the marks of the first call. Direct children are enough, because disabling a widget
            // disables what is inside it.
            if (w == SrvnDBNavi || !w->isEnabled())
                continue;
            w->setProperty(kLockedByRationUi, true);
            w->setEnabled(false);
        }
    }
    // The grids are switched on as well as off according to their flags, so a second call with
    // other flags moves the permission from one grid to another.
    RcSrvnDBGrid->setEnabled(srvnGrid);
    RcPkztDBGrid->setEnabled(pkztGrid);
    ParamDBGrid->setEnabled(paramGrid);
    RestrDBGrid->setEnabled(restrGrid);
    // setPending above normally disables the ingredient tree, so the exception has to be made
    // after it.
    if (srvnTree)
        SrvnTree->setEnabled(true);
}

// Clears the pending value in either view and undoes the panel lock only if one was set, so
// calling it without a preceding lock does no harm to the panels.
void TDAJBIFORM::UnlockRationUi()
{
    setPending(Pending::None);
    if (!m_rationUiLocked)
        return;
    m_rationUiLocked = false;
    // Only the controls marked by LockRationUi are enabled again. Setting the property to an empty
    // variant removes it, so a leftover mark cannot affect a later unlock.
    for (QWidget *w : DNPanel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->property(kLockedByRationUi).toBool()) {
            w->setProperty(kLockedByRationUi, QVariant());
            w->setEnabled(true);
        }
    // Enabling the header panel does not enable children that were disabled in their own right, so
    // controls that were off before the lock stay off. The casts are needed because the list has
    // to have a single element type.
    for (QWidget *w : {static_cast<QWidget *>(NaviPanel), static_cast<QWidget *>(DNPanel),
                       static_cast<QWidget *>(SrvnAllPanel), static_cast<QWidget *>(RcSrvnDBGrid),
                       static_cast<QWidget *>(RcPkztDBGrid), static_cast<QWidget *>(ParamDBGrid),
                       static_cast<QWidget *>(RestrDBGrid)})
        w->setEnabled(true);
}

// A name can be edited while a cut or copied node still waits for its target. The pending value
// then goes back to that mark instead of to none; a marked animal is looked for before a marked
// ingredient.
void TDAJBIFORM::unlockAfterNameEdit()
{
    setPending(MarkedAnimalNode ? Pending::AnimalMark
               : MarkedSrvnNode ? Pending::SrvnMark
                                : Pending::None);
}

// A null node gives false without asking the tree, so a caller can pass a lookup result directly.
bool TDAJBIFORM::startTreeEdit(TreeView *tree, QTreeWidgetItem *node)
{
    return node && tree->startEdit(node);
}

void TDAJBIFORM::restartTreeEdit(TreeView *tree, QTreeWidgetItem *node)
{
    tree->restartEdit(node);
}

// Ends a name edit that could not be completed: the open record is cancelled, the editing flag
// cleared, and then either the old text is put back or the new node removed. With later set the
// removal waits for the event loop, so that tree code still working with the node can finish
// first.
void TDAJBIFORM::abandonNameEdit(TreeView *tree, QTreeWidgetItem *node, bool later)
{
    const bool animal = tree == AnimalTree;
    db::Table &t = animal ? DM->AnimalTable : DM->SrvnTable;
    // cancel is called only while the table has an edit or insert open. An exception from it is
    // swallowed on purpose, as the tree and the locks have to be put right even when the table
    // fails.
    try {
        if (t.state() == db::Table::State::Edit || t.state() == db::Table::State::Insert)
            t.cancel();
    } catch (const std::exception &) {
    }
    (animal ? AnimalEditing : SrvnEditing) = false;
    // Without a node there is no text to restore and nothing to remove, so the pending value stays
    // as it is.
    if (!node)
        return;
    // A node with data stands for a stored record and is kept; it gets back the name remembered
    // for the current node. A node without data was just added and takes the path below.
    if (TreeView::hasNodeData(node)) {
        node->setText(0, animal ? AnimalNodeText : SrvnNodeText);
        unlockAfterNameEdit();
        return;
    }
    // A new node that could not be stored goes away with its edit.
    const auto drop = [this, tree, node] {
        // The removal may run later, when the tree may have been refilled and the node deleted
        // already. The search therefore compares addresses without touching the node, and does
        // nothing to the tree if it is no longer there.
        for (QTreeWidgetItem *n = tree->topLevelItem(0); n; n = tree->nextInTreeOrder(n))
            if (n == node) {
                QTreeWidgetItem *parent = node->parent();
                // TreesLoading is raised around the selection change and the deletion. It goes
                // back to its earlier value rather than to false, so a load that was already under
                // way stays marked.
                const bool loading = TreesLoading;
                TreesLoading = true;
                // Selecting the parent first settles where the selection goes; otherwise Qt would
                // pick a neighbour when the current node is deleted.
                if (parent)
                    tree->setCurrentItem(parent);
                tree->deleteNode(node);
                TreesLoading = loading;
                // The remembered name has to follow the new current node, because the next
                // abandoned edit would put this text back.
                if (parent)
                    (tree == AnimalTree ? AnimalNodeText : SrvnNodeText) = parent->text(0);
                // The loop has to end here: its step would read the node that was just deleted.
                break;
            }
        unlockAfterNameEdit();
    };
    // The tree is the timer's context object, so the pending call is dropped if the tree is
    // destroyed before the event loop reaches it.
    if (later)
        QTimer::singleShot(0, tree, drop);
    else
        drop();
}

// ---------------------------------------------------------------------------
// Commands

void TDAJBIFORM::NExitClick()
{
    // Closing goes through the window's close event, which can still refuse, instead of ending the
    // application directly.
    close();
}

void TDAJBIFORM::N2Click()
{
    // The help file is not shipped; the help menu stays hidden.
}

void TDAJBIFORM::N4Click() {}

void TDAJBIFORM::BPFindClick()
{
    // The two find handlers differ only in their combo box and grid; the searched fields come from
    // the session for both.
    FindTextInGrid(CPFind, PListDBGrid, Session->FindFields, QStringLiteral("PKZT_CODE ID"));
}

void TDAJBIFORM::BOFindClick()
{
    FindTextInGrid(COFind, DListDBGrid, Session->FindFields, QStringLiteral("PKZT_CODE ID"));
}

// Handles focus changes of the trees, search keys, date keys and strip resizes in one place.
// Returning true swallows an event, which happens for two kinds of key press; the rest goes on to
// the base class and then to the widget.
bool TDAJBIFORM::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == AnimalTree || watched == SrvnTree) &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // A popup menu or another window taking the focus is no leaving.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // The enter and exit methods run only for real focus moves within the window. Opening a
        // popup on a tree therefore does not count as leaving it, and its commands keep their
        // target.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            const bool in = event->type() == QEvent::FocusIn;
            if (watched == AnimalTree)
                in ? animalTreeEnter() : animalTreeExit();
            else
                in ? srvnTreeEnter() : srvnTreeExit();
        } else if (event->type() == QEvent::FocusIn && reason == Qt::ActiveWindowFocusReason) {
            // Back from another window (the norm editor of a copy, a dialog):
            // the tree's buttons follow the state that changed meanwhile.
            UpdateCommandStates();
        }
    }
    // The filter is installed on some panels before the two combo boxes are created, so their
    // pointers are tested before they are compared.
    if (event->type() == QEvent::KeyPress && CPFind && COFind &&
        (watched == CPFind || watched == COFind)) {
        auto *k = static_cast<QKeyEvent *>(event);
        // The modifier test looks at Ctrl alone, so Ctrl+Shift+F starts the search as well. The
        // key is swallowed so that the combo box does not act on it too.
        if (k->key() == Qt::Key_F && (k->modifiers() & Qt::ControlModifier)) {
            watched == CPFind ? BPFindClick() : BOFindClick();
            return true;
        }
    }
    // The test is whether the key carries text: a digit does and stops here, while an arrow key
    // has empty text and reaches the date edit.
    if (watched == PDate && (event->type() == QEvent::KeyPress)) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (!k->text().isEmpty())
            return true; // PDateKeyPress: typed keys are discarded
    }
    // The event arrives after the panel has its new size, so width() is current. BOOtkaz mirrors
    // the left margin of BOIzbor: with a panel 400 wide, a margin of 10 and a button 80 wide it
    // moves to x 310, leaving 10 on the right.
    if (event->type() == QEvent::Resize) {
        if (watched == OtherCatPanel)
            BOOtkaz->move(OtherCatPanel->width() - BOIzbor->x() - BOOtkaz->width(), BOOtkaz->y());
        else if (watched == DNPanel || watched == CapDpndPanel || watched == PkztUpDjbPanel ||
                 watched == FOPanel || watched == FPPanel)
            ResizingDjbForm();
    }
    return QMainWindow::eventFilter(watched, event);
}
