// The main window on a small database: its menus, the two catalogue trees
// and what their commands write to DAnimals.DB and DSrvn.DB.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/ModalForm.h"
#include "common/UserCommands.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "norms/NormNew.h"
#include "platform/db/Session.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"

namespace {

// Looks among the direct children for the first item whose column 0 equals text, and gives nullptr
// when there is none. The comparison is exact, letter case included. parent must not be null, so
// in a nested call such as child(child(root, a), b) the inner name has to exist.
QTreeWidgetItem *child(QTreeWidgetItem *parent, const QString &text)
{
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    return nullptr;
}

// Collects the column 0 texts of the direct children in display order, which lets a test check
// membership and order of a group with one comparison. A node without children gives an empty
// list.
QStringList childTexts(const QTreeWidgetItem *parent)
{
    QStringList r;
    for (int i = 0; i < parent->childCount(); ++i)
        r << parent->child(i)->text(0);
    return r;
}

// The captions of a menu's items in order, "-" for a separator.
QStringList menuLayout(const QMenu *menu)
{
    QStringList r;
    // The strings taken from the items are object names, not the displayed texts, so an expected
    // layout lists names such as "NPack" and does not depend on the wording of a caption.
    for (QAction *a : menu->actions())
        r << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    return r;
}

} // namespace

// Each test drives the window through its public trees, actions and callbacks, then checks two
// sides of the result: the node in the tree and the row read back through the fixture. The
// starting data has groups 1 "Говеда" and 4 "Овце" with categories 3, 2 and 5, and groups 1
// "Обемисти" and 4 "Концентрати" with ingredients 3, 2 and 5, 6. The codes in the checks refer to
// these rows.
class TestMainWindow : public QObject {
    Q_OBJECT

    MainWindowFixture *f = nullptr;
    // The window under test, owned here. A test that changes tables behind the window's back
    // deletes it and opens another from the same fixture; any node pointer taken before that is
    // then dangling.
    TDAJBIFORM *w = nullptr;

    // Read from the tree at each call and not cached, so the accessors stay valid after a test has
    // reopened the window.
    QTreeWidgetItem *animalRoot() const { return w->AnimalTree->topLevelItem(0); }
    QTreeWidgetItem *srvnRoot() const { return w->SrvnTree->topLevelItem(0); }

    // Gives the tree the focus before moving the current node, because the move buttons follow the
    // focused tree. A failing QVERIFY returns from this helper and not from the calling test,
    // which is marked as failed but runs on.
    void select(TreeView *tree, QTreeWidgetItem *node)
    {
        tree->setFocus();
        QVERIFY(tree->selectNode(node));
    }
    // The item Name of the tree's popup chosen on its current node.
    bool choose(TreeView *tree, const char *name)
    {
        return ChooseContextItemAtCurrent(tree, QString::fromLatin1(name));
    }
    // Types a name into the edit the tree started and ends it.
    void finishEdit(TreeView *tree, QTreeWidgetItem *node, const QString &text)
    {
        // Calls the tree's edit callback directly, without the in-place editor. This makes a
        // refused name easy to repeat with another text; tests about the editor itself type into
        // nameEditor() instead.
        QVERIFY(tree->onEdited);
        tree->onEdited(node, text);
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row, so no row sees what
    // an earlier one wrote. The tables are filled before the window opens, since the window loads
    // its trees from them.
    void init()
    {
        f = new MainWindowFixture;
        AddTwoSpeciesTrees(*f);
        w = f->openWindow();
    }
    // The window goes first, as it works on the fixture's database. Both pointers may already have
    // been replaced by the test, and deleting a null pointer has no effect.
    void cleanup()
    {
        delete w;
        w = nullptr;
        delete f;
        f = nullptr;
    }

    // Checks that a freshly opened window shows siblings by their stored order and not by code:
    // "Юници" has code 3 and "Крави" code 2, yet "Юници" comes first because its order is 1.
    void treesShowTheTablesInOrder()
    {
        QCOMPARE(animalRoot()->text(0), QStringLiteral("ВИДОВЕ И КАТЕГОРИИ ЖИВОТНИ"));
        QCOMPARE(childTexts(animalRoot()), (QStringList{"Говеда", "Овце"}));
        QCOMPARE(childTexts(child(animalRoot(), "Говеда")), (QStringList{"Юници", "Крави"}));
        QCOMPARE(srvnRoot()->text(0), QStringLiteral("ФУРАЖИ"));
        QCOMPARE(childTexts(srvnRoot()), (QStringList{"Обемисти", "Концентрати"}));
        QTreeWidgetItem *g1 = child(srvnRoot(), "Обемисти");
        QTreeWidgetItem *g2 = child(srvnRoot(), "Концентрати");
        QCOMPARE(childTexts(g1), (QStringList{"Царевичен силаж", "Люцерна сено"}));
        QCOMPARE(childTexts(g2), (QStringList{"Ечемик", "Царевица"}));
        // Images: group 0; ingredient by SRVN_EACH 0, 1, 2, 3 -> 2, 13, 9, 14.
        QCOMPARE(TreeView::imageIndex(g1), 0);
        // Index 3 is the stored selected image of a group; what is drawn for it is decided by
        // shownImage, checked in aSelectedGroupIsDrawnAsAFolder.
        QCOMPARE(TreeView::selectedIndex(g1), 3);
        QCOMPARE(TreeView::imageIndex(child(g1, "Люцерна сено")), 2);
        QCOMPARE(TreeView::imageIndex(child(g1, "Царевичен силаж")), 13);
        QCOMPARE(TreeView::selectedIndex(child(g1, "Царевичен силаж")), 15);
        QCOMPARE(TreeView::imageIndex(child(g2, "Ечемик")), 9);
        QCOMPARE(TreeView::imageIndex(child(g2, "Царевица")), 14);
        // The node carries its row's code, which ties the tree to the table: "Ечемик" is row 5,
        // the same number the database checks below use.
        QCOMPARE(TDAJBIFORM::srvnRec(child(g2, "Ечемик")).Code, 5);
        QCOMPARE(TDAJBIFORM::srvnRec(child(g2, "Ечемик")).Vid, 4);
        QCOMPARE(TreeView::imageIndex(child(child(animalRoot(), "Говеда"), "Крави")), 2);
    }

    // Checks the bar and captions the window starts with. isVisibleTo(w) tells whether a widget
    // would show if the window did, so these checks work on a window that has not been shown.
    void catalogueMenuHoldsItsItems()
    {
        QVERIFY(w->MainMenu->isVisibleTo(w));
        QVERIFY(!w->MainDjbMenu->isVisibleTo(w));
        QStringList top;
        // Hidden actions stay in actions(), so the list is filtered by visibility to get what the
        // user sees on the bar.
        for (QAction *a : w->MainMenu->actions())
            if (a->isVisible())
                top << a->text();
        QCOMPARE(top, (QStringList{"За програмата", "Setup", "Парола", "Показатели", "Параметри",
                                   "Сервиз", "Изход"}));
        QCOMPARE(menuLayout(w->item("NService")->menu()),
                 (QStringList{"NFromSilma", "NPack", "-", "NAut", "-", "NAFull", "NRprFull", "-",
                              "NClear", "NTables"}));
        QCOMPARE(w->item("NAut")->text(), QStringLiteral("Възстановяване от автоматичен архив"));
        QVERIFY(!w->item("NHelp")->isVisible());
        QVERIFY(!w->item("NSave")->isVisible());
        QCOMPARE(w->windowTitle(),
                 QStringLiteral("ЗЕЛТА 2004 - СЪСТАВЯНЕ НА ИНДИВИДУАЛНИ И ГРУПОВИ "
                                "ДАЖБИ И СМЕСКИ ЗА ПРЕЖИВНИ И ДРУГИ ЖИВОТНИ"));
        QCOMPARE(MsgPackConfirm, QStringLiteral("Ще пакетирате ли?"));
        QCOMPARE(w->formColor(), QColor(152, 203, 203));
    }

    // Pins the order and grouping of the ration menus and their shortcuts. Some of these keys are
    // also used by the trees, for example Ctrl+N and Ctrl+Q; the shortcut tests at the end settle
    // which command wins.
    void rationMenuHoldsItsItems()
    {
        QCOMPARE(menuLayout(w->item("MRezept")->menu()),
                 (QStringList{"MNewRecept", "MOpenRecept", "MSaveRecept", "MSaveAsRecept", "-",
                              "NNewAnimal", "-", "NOsnKnc", "-", "NSaveAsNorm", "-", "MExit"}));
        QCOMPARE(menuLayout(w->item("MSrvn")->menu()),
                 (QStringList{"NDjbHrSt", "-", "NCeniData", "NRestrDB", "NSOrderAsDB", "NHrStBD",
                              "NSumRestr", "-", "NRounding", "-", "NSZero", "-", "NADefault",
                              "NODefault", "NKDefault"}));
        QCOMPARE(menuLayout(w->item("MPkzt")->menu()),
                 (QStringList{"NMain", "NSub", "NNoSub", "NNoME", "NAllME", "NExtLim", "NRightLim",
                              "-", "NAddPkzt", "-", "NDjbDBPkzt", "-", "NRestrPkzt", "NOrderAsDB",
                              "NRestoreParams"}));
        // Here hidden actions would be listed too, because this loop has no visibility filter: the
        // bar's full content is compared.
        QStringList top;
        for (QAction *a : w->MainDjbMenu->actions())
            top << a->objectName();
        QCOMPARE(top,
                 (QStringList{"Setup1", "MRezept", "MSrvn", "MPkzt", "MOpt", "MDokum", "NSpis"}));
        QCOMPARE(w->item("MSaveRecept")->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
        QCOMPARE(w->item("NDjbHrSt")->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
        QCOMPARE(w->item("NSOrderAsDB")->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
        QCOMPARE(w->item("NRounding")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
        QCOMPARE(w->item("NSZero")->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
        QCOMPARE(w->item("MOpt")->shortcut(), QKeySequence(QStringLiteral("F10")));
        QCOMPARE(w->item("MDokum")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
        QCOMPARE(w->item("NOsnKnc")->text(),
                 QStringLiteral("Съставяне на основна дажба/концентрат"));
        QCOMPARE(menuLayout(w->item("NExtLim")->menu()), (QStringList{"NAllExtMin", "NAllExtMax"}));
    }

    void viewsSwitchPanelsMenuAndColour_data()
    {
        // Qt Test pairs a function with the one of the same name plus _data. The column names and
        // types declared here must match the QFETCH lines of the test, or the fetch fails at run
        // time.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("paramPanel");
        QTest::newRow("full") << 0 << QColor(152, 203, 203) << true;
        QTest::newRow("base") << 1 << QColor(255, 145, 145) << true;
        QTest::newRow("concentrate") << 2 << QColor(148, 255, 40) << false;
    }
    // Runs one ration view per row and then goes back to the catalogue, so both directions of the
    // switch are covered. The animal panel gives way to the ration panels and returns afterwards,
    // together with the catalogue colour.
    void viewsSwitchPanelsMenuAndColour()
    {
        QFETCH(int, kind);
        QFETCH(QColor, colour);
        QFETCH(bool, paramPanel);
        w->DjbKind = kind;
        w->ShowRationView(kind);
        QVERIFY(w->rationViewShown());
        QVERIFY(w->MainDjbMenu->isVisibleTo(w));
        QVERIFY(!w->WhatAnimalPanel->isVisibleTo(w));
        QVERIFY(w->SrvnPanel->isVisibleTo(w));
        QVERIFY(w->SrvnDjbPanel->isVisibleTo(w));
        QVERIFY(w->DjbPanel->isVisibleTo(w));
        // The concentrate view (kind 2) is the one without the parameter panel; the full and base
        // rations keep it.
        QCOMPARE(w->ParamPanel->isVisibleTo(w), paramPanel);
        QCOMPARE(w->formColor(), colour);
        // The ESrvn field shows for kinds 1 and 2 and is hidden for the full ration, kind 0.
        QCOMPARE(w->ESrvn->isVisibleTo(w), kind != 0);
        // A concentrate is stated in percent and the other two kinds in kilograms, so the caption
        // has to change with the view.
        QCOMPARE(w->CFullkol->text(), kind == 2 ? QStringLiteral("Желано количество [%]")
                                                : QStringLiteral("Желано количество [kg]"));
        // The parameter strip is 2 x bevel + 20 higher than its taller control.
        QCOMPARE(w->ParDjbPanel->height(),
                 std::max(w->LParamDjb->height(), w->ParamDBNavi->height()) + 2 + 20);
        // The move button of the parameter rows: bold and fuchsia.
        QVERIFY(w->CutSpeedButton->font().bold());
        QCOMPARE(w->CutSpeedButton->palette().color(QPalette::ButtonText), QColor(Qt::magenta));
        w->ShowCatalogueView();
        QVERIFY(!w->rationViewShown());
        QVERIFY(w->WhatAnimalPanel->isVisibleTo(w));
        QVERIFY(!w->DjbPanel->isVisibleTo(w));
        QCOMPARE(w->formColor(), QColor(152, 203, 203));
    }

    // The locked state leaves a way to recover: "NService" must stay enabled on the bar, since the
    // two restore commands that remain available are inside it.
    void lockMainMenuLeavesOnlyAboutExitAndRestore()
    {
        w->LockMainMenu(true);
        QStringList enabled;
        for (QAction *a : w->MainMenu->actions())
            if (a->isEnabled() && a->isVisible())
                enabled << a->objectName();
        QCOMPARE(enabled, (QStringList{"NAbout", "NService", "NExit"}));
        QStringList service;
        for (QAction *a : w->item("NService")->menu()->actions())
            if (a->isEnabled() && !a->isSeparator())
                service << a->objectName();
        QCOMPARE(service, (QStringList{"NAut", "NRprFull"}));
    }

    // An edit disables the menus for its duration and then puts back what it found. Starting from
    // a locked menu shows the difference between restoring the earlier state and simply enabling
    // everything.
    void lockedMenuComesBackAfterATreeEdit_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("rename") << "rename";
        QTest::newRow("new category") << "new";
    }
    void lockedMenuComesBackAfterATreeEdit()
    {
        QFETCH(QString, edit);
        DialogScript script;
        w->LockMainMenu(true);
        QTreeWidgetItem *cows = child(child(animalRoot(), "Говеда"), "Крави");
        QTreeWidgetItem *node = cows;
        if (edit == "rename") {
            select(w->AnimalTree, cows);
            // Starts the rename through the callback the tree uses, which returns true when the
            // edit may begin. No in-place editor opens, so finishEdit can end it directly.
            QVERIFY(w->AnimalTree->onEditing(cows));
        } else {
            select(w->AnimalTree, cows->parent());
            w->item("NAddAnimal")->trigger();
            // Adding makes the new node current, and it is this node, not "Крави", whose name is
            // then finished.
            node = w->AnimalTree->currentItem();
        }
        QCOMPARE(w->pending(), TDAJBIFORM::Pending::AnimalName);
        // The lock had left "NExit" enabled, so finding it disabled here shows that the pending
        // name holds the menu on top of the lock.
        QVERIFY(!w->item("NExit")->isEnabled());
        QVERIFY(!w->SrvnTree->isEnabled());
        finishEdit(w->AnimalTree, node, QStringLiteral("Бикове"));
        QCOMPARE(w->pending(), TDAJBIFORM::Pending::None);
        QStringList enabled;
        for (QAction *a : w->MainMenu->actions())
            if (a->isEnabled() && a->isVisible())
                enabled << a->objectName();
        QCOMPARE(enabled, (QStringList{"NAbout", "NService", "NExit"}));
        QVERIFY(w->item("NRprFull")->isEnabled());
        QVERIFY(w->item("NAut")->isEnabled());
        // "NPack" was off because of the lock before the edit began, so it must still be off now.
        // Enabling it here would lose the lock.
        QVERIFY(!w->item("NPack")->isEnabled());
        QVERIFY(w->AnimalTree->isEnabled());
        QVERIFY(w->SrvnTree->isEnabled());
    }

    // Follows the move buttons through three states: enabled with the animal tree focused,
    // disabled while a cut is pending, and handed over when the ingredient tree takes the focus.
    void moveButtonsFollowTheFocusAndTheCut()
    {
        // The window has to be active, because hasFocus() is false for a widget in an inactive
        // window.
        QVERIFY(ShowActive(w));
        QTreeWidgetItem *cows = child(child(animalRoot(), "Говеда"), "Крави");
        select(w->AnimalTree, cows);
        QVERIFY(w->AnimalTree->hasFocus());
        // "Крави" is the last child of its group and "ATBDn" is enabled all the same: the buttons'
        // state depends on the focus and the pending operation here, not on whether a move would
        // change something.
        for (const char *b : {"ATBUp", "ATBDn", "ATBLUp"})
            QVERIFY2(w->toolButton(b)->isEnabled(), b);
        w->item("NACut")->trigger();
        QCOMPARE(w->pending(), TDAJBIFORM::Pending::AnimalMark);
        // A cut waiting for its paste holds the moves, level up included.
        for (const char *b : {"ATBUp", "ATBDn", "ATBLUp"})
            QVERIFY2(!w->toolButton(b)->isEnabled(), b);
        QVERIFY(!w->SrvnTree->isEnabled());
        QTest::keyClick(w->AnimalTree, Qt::Key_Escape);
        QCOMPARE(w->pending(), TDAJBIFORM::Pending::None);
        for (const char *b : {"ATBUp", "ATBDn", "ATBLUp"})
            QVERIFY2(w->toolButton(b)->isEnabled(), b);
        // The other tree takes the focus and the buttons with it.
        select(w->SrvnTree, child(srvnRoot(), "Обемисти"));
        QVERIFY(!w->toolButton("ATBUp")->isEnabled());
        QVERIFY(w->toolButton("STBUp")->isEnabled());
    }

    // Checks that LoadAllNeed forgets values it can no longer find and does not merely overwrite
    // those it finds. Keeping code 7 from an earlier database would point at an unrelated row of
    // the new one.
    void keyIndicatorsAreLookedUpAgainWithTheTables()
    {
        // Codes of the database before a restore.
        DM->WlagaCode = 7;
        DM->SuhoCode = 8;
        SuhoOzn = QStringLiteral("СВ");
        w->LoadAllNeed();
        // The table has neither indicator at this point, so both codes fall back to 0 and the
        // short name becomes empty.
        QCOMPARE(DM->WlagaCode, 0);
        QCOMPARE(DM->SuhoCode, 0);
        QCOMPARE(QString(SuhoOzn), QString());
        // The rows are found by name, which is why the codes are picked freely: "Влага" must give
        // 5 and "Сухо вещество" 3. The short name "СВ2" differs from the stale "СВ", so a leftover
        // value would show.
        f->exec(QStringLiteral("INSERT INTO DPkzt (\"PKZT_CODE ID\", PKZT_NAME, PKZT_OZN) VALUES "
                               "(3, 'Сухо вещество', 'СВ2'), (5, 'Влага', 'ВЛ')"));
        w->LoadAllNeed();
        QCOMPARE(DM->WlagaCode, 5);
        QCOMPARE(DM->SuhoCode, 3);
        QCOMPARE(QString(SuhoOzn), QStringLiteral("СВ2"));
    }

    void nameEditsTakeNoMoreThanTheFieldHolds_data()
    {
        QTest::addColumn<bool>("animal");
        QTest::addColumn<int>("length");
        QTest::newRow("category: ANIMAL_NAME") << true << 70;
        QTest::newRow("ingredient: SRVN_NAME") << false << 255;
    }
    // Types five characters more than the limit, 75 for a category and 260 for an ingredient, and
    // expects the excess to be dropped in the editor. If it were cut only on storing, the tree
    // would show a name that the table does not hold.
    void nameEditsTakeNoMoreThanTheFieldHolds()
    {
        QFETCH(bool, animal);
        QFETCH(int, length);
        QVERIFY(ShowActive(w));
        TreeView *tree = animal ? w->AnimalTree : w->SrvnTree;
        // Both nodes have code 2 in their own tables, which is why the last check can read row 2
        // in either case.
        QTreeWidgetItem *node = animal ? child(child(animalRoot(), "Говеда"), "Крави")
                                       : child(child(srvnRoot(), "Обемисти"), "Люцерна сено");
        select(tree, node);
        QVERIFY(tree->startEdit(node));
        QLineEdit *editor = tree->nameEditor();
        QVERIFY(editor);
        QCOMPARE(editor->maxLength(), length);
        // Typing past the limit: the node and the row keep one and the same name.
        editor->selectAll();
        QTest::keyClicks(editor, QString(length + 5, QLatin1Char('x')));
        QCOMPARE(editor->text().size(), length);
        DialogScript script;
        QTest::keyClick(editor, Qt::Key_Return);
        // The view commits the edit once the key is handled.
        QTRY_VERIFY(!tree->isEditing());
        QCOMPARE(node->text(0), QString(length, QLatin1Char('x')));
        QCOMPARE(animal ? f->animal(2).name : f->srvn(2).name, node->text(0));
    }

    void treeKeepsFocusAndButtonsAfterANewName_data()
    {
        QTest::addColumn<bool>("animal");
        QTest::newRow("animal tree") << true;
        QTest::newRow("ingredient tree") << false;
    }
    // Goes through the real editor, since closing it is what can take the focus away from the
    // tree. The move buttons depend on that focus, so they are checked together with it.
    void treeKeepsFocusAndButtonsAfterANewName()
    {
        QFETCH(bool, animal);
        QVERIFY(ShowActive(w));
        TreeView *tree = animal ? w->AnimalTree : w->SrvnTree;
        // The add command puts the new node under the current one, so a group is selected first.
        select(tree, animal ? child(animalRoot(), "Говеда") : child(srvnRoot(), "Обемисти"));
        w->item(animal ? "NAddAnimal" : "NAddSrvn")->trigger();
        QLineEdit *editor = tree->nameEditor();
        QVERIFY(editor);
        editor->selectAll();
        // keyClicks converts characters to Latin-1, so the name is typed in Latin letters.
        // Cyrillic names in the other tests go in through setText or finishEdit.
        QTest::keyClicks(editor, QStringLiteral("Bivoli"));
        DialogScript script;
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!tree->isEditing());
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("Bivoli"));
        // The focus may come back a little later, while events are processed, so it is waited for
        // before the buttons are checked.
        QTRY_VERIFY(tree->hasFocus());
        const char *up = animal ? "ATBUp" : "STBUp";
        const char *levelUp = animal ? "ATBLUp" : "STBLUp";
        QVERIFY(w->toolButton(up)->isEnabled());
        QVERIFY(w->toolButton(levelUp)->isEnabled());
        QVERIFY(w->item("NExit")->isEnabled());
    }

    // The stored selected index and the drawn image are separate: shownImage turns a group's 3
    // into 1 at drawing time and passes the other values checked here through. For an ingredient,
    // 3 stays 3.
    void aSelectedGroupIsDrawnAsAFolder()
    {
        QTreeWidgetItem *group = child(srvnRoot(), "Обемисти");
        QTreeWidgetItem *hay = child(group, "Люцерна сено");
        QCOMPARE(TreeView::selectedIndex(group), 3);
        QVERIFY(w->SrvnTree->shownImage);
        QCOMPARE(w->SrvnTree->shownImage(group, 3), 1);
        QCOMPARE(w->SrvnTree->shownImage(group, 0), 0);
        QCOMPARE(w->SrvnTree->shownImage(hay, 3), 3);
        QCOMPARE(w->SrvnTree->shownImage(hay, TreeView::imageIndex(hay)),
                 TreeView::imageIndex(hay));
    }

    void toolBarsShowOneSeparatorBetweenGroups_data()
    {
        QTest::addColumn<bool>("animal");
        QTest::addColumn<QString>("node");
        QTest::newRow("animal group") << true << "Говеда";
        QTest::newRow("animal category") << true << "Крави";
        QTest::newRow("ingredient group") << false << "Обемисти";
        QTest::newRow("ingredient") << false << "Ечемик";
    }
    // Reduces a tool bar to a string, 'b' for a visible button and '|' for a visible separator.
    // "bb|b" passes; "bb||b" would mean that a hidden group left its separator behind, and "|bb"
    // that the first group did.
    void toolBarsShowOneSeparatorBetweenGroups()
    {
        QFETCH(bool, animal);
        QFETCH(QString, node);
        TreeView *tree = animal ? w->AnimalTree : w->SrvnTree;
        QTreeWidgetItem *n = nullptr;
        // Walks the whole tree from the root and stops at the first node with the wanted text, so
        // a row can name a group or a leaf without saying how deep it lies.
        for (QTreeWidgetItem *i = tree->topLevelItem(0); i && !n; i = tree->nextInTreeOrder(i))
            if (i->text(0) == node)
                n = i;
        QVERIFY(n);
        select(tree, n);
        // Applies the popup's rule for the current node, which also sets the tool bar, so the
        // string below is built from the state for this node.
        animal ? w->SetAnimalPopupItems() : w->SetSrvnPopupItems();
        QString shown;
        for (QAction *a : (animal ? w->AnimalToolBar : w->SrvnToolBar)->actions())
            if (a->isVisible())
                shown += a->isSeparator() ? QLatin1Char('|') : QLatin1Char('b');
        QVERIFY2(!shown.contains(QLatin1String("||")), qPrintable(shown));
        QVERIFY2(!shown.startsWith(QLatin1Char('|')) && !shown.endsWith(QLatin1Char('|')),
                 qPrintable(shown));
    }

    // --- animal tree -------------------------------------------------------

    void animalPopupByNode_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QStringList>("visibleEnabled");
        QTest::addColumn<QStringList>("hidden");
        // An empty node name stands for the root, whose caption is not a group or category name.
        QTest::newRow("root") << QString() << QStringList{"NAAdd"}
                              << QStringList{"NADelete", "NACut",     "NNorm",
                                             "NDeved",   "NCopyNorm", "NPasteNorm"};
        QTest::newRow("group") << QStringLiteral("Говеда")
                               << QStringList{"NAAdd", "NADelete", "NACut"}
                               << QStringList{"NNorm", "NDeved", "NCopyNorm", "NPasteNorm"};
        QTest::newRow("category") << QStringLiteral("Крави")
                                  << QStringList{"NADelete", "NACut", "NNorm", "NDeved",
                                                 "NCopyNorm"}
                                  << QStringList{"NAAdd"};
    }
    void animalPopupByNode()
    {
        QFETCH(QString, node);
        QFETCH(QStringList, visibleEnabled);
        QFETCH(QStringList, hidden);
        QTreeWidgetItem *n = animalRoot();
        // The names used in the rows are either the group "Говеда" or a category inside it, so two
        // cases are enough to find the node.
        if (!node.isEmpty())
            n = node == "Говеда" ? child(animalRoot(), node)
                                 : child(child(animalRoot(), "Говеда"), node);
        select(w->AnimalTree, n);
        w->SetAnimalPopupItems(); // runs the popup's rule and mirrors it on the tool bar
        for (const QString &name : visibleEnabled) {
            QVERIFY2(w->item(name)->isVisible() && w->item(name)->isEnabled(), qPrintable(name));
        }
        for (const QString &name : hidden)
            QVERIFY2(!w->item(name)->isVisible(), qPrintable(name));
        // Nothing has been cut or copied in this test, so both paste commands must be off
        // whichever node is current.
        QVERIFY(!w->item("NAPaste")->isEnabled());
        QVERIFY(!w->item("NPasteNorm")->isEnabled());
        // The tool buttons mirror the popup: they stay in place, enabled as
        // their items are shown and enabled.
        for (const auto &[button, name] :
             {std::pair{"ATBGPlus", "NAAdd"}, std::pair{"ATBNorm", "NNorm"}}) {
            // For "Крави" the add item is hidden, yet its button stays on the bar and is merely
            // disabled. Buttons that disappeared would shift their neighbours from node to node.
            QVERIFY(w->toolButtonShown(button));
            QCOMPARE(w->toolButton(button)->isEnabled(),
                     w->item(name)->isVisible() && w->item(name)->isEnabled());
        }
    }

    // Follows a new category from the temporary node to its row. Until a name is accepted the node
    // exists in the tree alone, and a refused name leaves the edit open and the table unchanged.
    void addedCategoryIsStoredAfterTheLastSibling()
    {
        DialogScript script;
        QTreeWidgetItem *group = child(animalRoot(), "Говеда");
        select(w->AnimalTree, group);
        w->item("NAddAnimal")->trigger();
        QVERIFY(w->AnimalEditing);
        QVERIFY(!w->item("NExit")->isEnabled()); // the menus wait for the name
        QTreeWidgetItem *added = w->AnimalTree->currentItem();
        QCOMPARE(added->parent(), group);
        QCOMPARE(added->text(0), QStringLiteral("Нов вид животни"));
        // A node without data is one that has no row yet; the data, with the code in it, is there
        // once the name has been stored.
        QVERIFY(!TreeView::hasNodeData(added));

        // A default name and a sibling's name in other letter case are refused.
        script.ok().ok();
        // This is the default name of a group, in lower case, given to a category. It is still
        // treated as a missing name, so the check covers both default names and ignores letter
        // case.
        finishEdit(w->AnimalTree, added, QStringLiteral("нова група"));
        finishEdit(w->AnimalTree, added, QStringLiteral("КРАВИ"));
        QCOMPARE(script.texts(), (QStringList{"Липсва име!", "Повтярящо се име!"}));
        QVERIFY(w->AnimalEditing);
        // Five rows are the two groups and three categories the test started with.
        QCOMPARE(f->animalCount(), 5);

        finishEdit(w->AnimalTree, added, QStringLiteral("Телета"));
        QVERIFY(!w->AnimalEditing);
        QVERIFY(w->item("NExit")->isEnabled());
        const int code = TDAJBIFORM::animalCode(added);
        // Codes 1 to 5 are taken, so a code above 5 shows that no existing row was reused.
        QVERIFY(code > 5);
        const auto row = f->animal(code);
        QCOMPARE(row.name, QStringLiteral("Телета"));
        QCOMPARE(row.owner, 1);
        QCOMPARE(row.order, 3); // the largest order of the group + 1
        QVERIFY(row.anml);
    }

    // A name must be unique among its siblings, ignoring letter case, but a node does not count as
    // its own duplicate. The test covers a sibling's name, the node's own name in capitals, and a
    // name used in another group.
    void renameRefusesDuplicateAndStoresInPlace()
    {
        DialogScript script;
        QTreeWidgetItem *group = child(animalRoot(), "Говеда");
        QTreeWidgetItem *cows = child(group, "Крави");
        select(w->AnimalTree, cows);
        QTest::keyClick(w->AnimalTree, Qt::Key_F2);
        QVERIFY(w->AnimalEditing);
        script.ok();
        finishEdit(w->AnimalTree, cows, QStringLiteral("юници"));
        QCOMPARE(script.texts(), QStringList{"Повтярящо се име!"});
        QCOMPARE(f->animal(2).name, QStringLiteral("Крави"));
        // The name is asked for again: its own name in other letter case,
        // typed there, is accepted; the tree is not rebuilt.
        QTRY_VERIFY(w->AnimalTree->nameEditor());
        // The root's address is kept to detect a rebuild: reloading the tree would create new
        // items, while a rename in place leaves this pointer and the current node as they were.
        QTreeWidgetItem *before = animalRoot();
        QLineEdit *editor = w->AnimalTree->nameEditor();
        editor->setText(QStringLiteral("КРАВИ"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!w->AnimalTree->isEditing());
        QCOMPARE(f->animal(2).name, QStringLiteral("КРАВИ"));
        QCOMPARE(animalRoot(), before);
        QCOMPARE(w->AnimalTree->currentItem(), cows);
        // The same name under another group is accepted.
        QTreeWidgetItem *ewes = child(child(animalRoot(), "Овце"), "Овце майки");
        select(w->AnimalTree, ewes);
        QTest::keyClick(w->AnimalTree, Qt::Key_F2);
        QVERIFY(w->AnimalEditing);
        finishEdit(w->AnimalTree, ewes, QStringLiteral("Юници"));
        QCOMPARE(f->animal(5).name, QStringLiteral("Юници"));
    }

    // Pasting has two meanings, by target: onto a group the node becomes its last child, onto a
    // category it goes in just before it. Both are traced here with "Юници", which leaves for
    // "Овце" and then returns in front of "Крави".
    void cutAndPasteMovesCategoryAndRenumbers()
    {
        QVERIFY(ShowActive(w));
        QTreeWidgetItem *cattle = child(animalRoot(), "Говеда");
        QTreeWidgetItem *sheep = child(animalRoot(), "Овце");
        QTreeWidgetItem *heifers = child(cattle, "Юници");
        select(w->AnimalTree, heifers);
        QVERIFY(choose(w->AnimalTree, "NACut"));
        // State image 4 marks a cut node, 5 the source of a norm copy, and -1 means no mark.
        QCOMPARE(TreeView::stateIndex(heifers), 4);
        QVERIFY(!w->item("NExit")->isEnabled());
        QVERIFY(!w->SrvnTree->isEnabled());
        // Not onto the group that holds it.
        select(w->AnimalTree, cattle);
        w->AnimalPopupPopup();
        QVERIFY(!w->item("NAPaste")->isEnabled());
        select(w->AnimalTree, sheep);
        w->AnimalPopupPopup();
        QVERIFY(w->item("NAPaste")->isEnabled());
        QVERIFY(choose(w->AnimalTree, "NAPaste"));
        // The same item is moved and not recreated, so the pointer taken before the cut can still
        // be used for the second move.
        QCOMPARE(heifers->parent(), sheep);
        QCOMPARE(TreeView::stateIndex(heifers), -1);
        QVERIFY(!w->MarkedAnimalNode);
        QVERIFY(w->item("NExit")->isEnabled());
        QVERIFY(w->SrvnTree->isEnabled());
        QCOMPARE(f->animal(3).owner, 4);
        QCOMPARE(f->animal(3).order, 2); // after "Овце майки" (order 1)
        QCOMPARE(f->animal(2).order, 1); // the old group renumbered 1..n
        QCOMPARE(childTexts(sheep), (QStringList{"Овце майки", "Юници"}));

        // Before a category of another group: that group becomes its owner.
        QTreeWidgetItem *cows = child(cattle, "Крави");
        select(w->AnimalTree, heifers);
        QVERIFY(choose(w->AnimalTree, "NACut"));
        select(w->AnimalTree, cows);
        QVERIFY(choose(w->AnimalTree, "NAPaste"));
        QCOMPARE(childTexts(cattle), (QStringList{"Юници", "Крави"}));
        QCOMPARE(f->animal(3).owner, 1);
        QCOMPARE(f->animal(3).order, 1);
        QCOMPARE(f->animal(2).order, 2);
    }

    // Escape must bring back the states found before the cut. With a locked menu those are mixed:
    // "NAbout" was on and "NParams" off, so neither enabling nor disabling everything would pass.
    void escapeEndsACutAndRestoresEnabledStates()
    {
        QVERIFY(ShowActive(w));
        // A damaged-tables report locked the menu before the cut.
        w->LockMainMenu(true);
        QTreeWidgetItem *cows = child(child(animalRoot(), "Говеда"), "Крави");
        select(w->AnimalTree, cows);
        QVERIFY(choose(w->AnimalTree, "NACut"));
        QVERIFY(!w->item("NAbout")->isEnabled());
        QTest::keyClick(w->AnimalTree, Qt::Key_Escape);
        QVERIFY(!w->MarkedAnimalNode);
        QCOMPARE(TreeView::stateIndex(cows), -1);
        QVERIFY(w->item("NAbout")->isEnabled());
        QVERIFY(!w->item("NParams")->isEnabled()); // as it was before the cut
        QVERIFY(w->item("NExit")->isEnabled());
        QVERIFY(w->item("NRprFull")->isEnabled());
        QVERIFY(w->SrvnTree->isEnabled());
    }

    // A group dropped into its own subtree would become its own ancestor and drop out of the tree.
    // Dropping onto the present parent is refused too, as the node is already there.
    void dropOfAGroupIntoItsOwnSubtreeChangesNothing()
    {
        QTreeWidgetItem *cattle = child(animalRoot(), "Говеда");
        QTreeWidgetItem *cows = child(cattle, "Крави");
        QVERIFY(!w->AnimalTree->canDrop(cattle, cows));
        QVERIFY(!w->AnimalTree->canDrop(cows, cattle)); // onto its own parent
        // A permitted drop writes the new owner to the table, like a paste: "Крави" now belongs to
        // group 4.
        QVERIFY(w->AnimalTree->dropNode(cows, child(animalRoot(), "Овце")));
        QCOMPARE(f->animal(2).owner, 4);
    }

    // A move swaps the order values of two neighbours. "Крави" goes up from 2 to 1 and "Юници"
    // takes 2, while at the end of the group a move down leaves the tree unchanged.
    void upAndDownExchangeOrders()
    {
        QVERIFY(ShowActive(w));
        QTreeWidgetItem *cattle = child(animalRoot(), "Говеда");
        QTreeWidgetItem *cows = child(cattle, "Крави");
        select(w->AnimalTree, cows);
        QToolButton *down = w->toolButton(QStringLiteral("ATBDn"));
        QVERIFY(down->isVisible());
        QTest::mouseClick(down, Qt::LeftButton); // the last child: nothing happens
        QCOMPARE(childTexts(cattle), (QStringList{"Юници", "Крави"}));
        QVERIFY(ClickEnabled(w->toolButton(QStringLiteral("ATBUp"))));
        QCOMPARE(childTexts(cattle), (QStringList{"Крави", "Юници"}));
        QCOMPARE(f->animal(2).order, 1);
        QCOMPARE(f->animal(3).order, 2);
    }

    void deletingAGroupDeletesItsSubtree()
    {
        QVERIFY(ShowActive(w));
        DialogScript script;
        QTreeWidgetItem *cattle = child(animalRoot(), "Говеда");
        select(w->AnimalTree, cattle);
        // Answering No comes first, to show that asking has not deleted anything yet: the count is
        // still five.
        script.no();
        QVERIFY(choose(w->AnimalTree, "NADelete"));
        QCOMPARE(f->animalCount(), 5);
        const QStringList asked = script.texts();
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked[0].startsWith(QStringLiteral("С изтриването на\nГОВЕДА\n")));
        QVERIFY(asked[0].endsWith(QStringLiteral("Сигурни ли сте, че искате да изтриете?")));
        script.yes();
        QVERIFY(choose(w->AnimalTree, "NADelete"));
        // Three rows go with the group: "Говеда" itself, "Юници" and "Крави". "Овце" and its
        // category remain.
        QCOMPARE(f->animalCount(), 2);
        QCOMPARE(childTexts(animalRoot()), QStringList{"Овце"});
    }

    void aNewNodeIsDiscardedByDelete()
    {
        QVERIFY(ShowActive(w));
        DialogScript script;
        select(w->AnimalTree, animalRoot());
        // With false the new node is a group, which is why the question below names it "Нова
        // група" and not "Нов вид животни".
        w->AddAnimalNode(false);
        QTreeWidgetItem *added = w->AnimalTree->currentItem();
        w->AnimalPopupPopup(); // only "Изтриване" while the name is pending
        QVERIFY(w->item("NADelete")->isEnabled());
        QVERIFY(!w->item("NAAdd")->isEnabled());
        script.yes();
        QVERIFY(choose(w->AnimalTree, "NADelete"));
        QCOMPARE(script.texts(), QStringList{"Изтриване на Нова група?"});
        // The node was never stored, so discarding it brings the tree back to the two groups and
        // ends the pending edit, which frees the menus.
        QCOMPARE(childTexts(animalRoot()), (QStringList{"Говеда", "Овце"}));
        QVERIFY(!w->AnimalEditing);
        QVERIFY(w->item("NExit")->isEnabled());
        Q_UNUSED(added);
    }

    // --- ingredient tree ---------------------------------------------------

    void ingredientPopupByNode()
    {
        QTreeWidgetItem *g1 = child(srvnRoot(), "Обемисти");
        select(w->SrvnTree, g1);
        w->SrvnPopupPopup();
        QVERIFY(w->item("NSAdd")->isVisible() && w->item("NSAdd")->isEnabled());
        QVERIFY(w->item("NFullCeno")->isVisible());
        QVERIFY(!w->item("NDefault")->isVisible());
        QVERIFY(w->item("NSDelete")->isEnabled());
        QVERIFY(!w->item("NInDjb")->isVisible());
        QTreeWidgetItem *silage = child(g1, "Царевичен силаж");
        select(w->SrvnTree, silage);
        w->SrvnPopupPopup();
        QVERIFY(!w->item("NSAdd")->isVisible());
        QVERIFY(w->item("NDefault")->isVisible() && w->item("NDefault")->isEnabled());
        // "Царевичен силаж" has SRVN_EACH 1: the mark for base rations is set and the one for
        // concentrates is not.
        QVERIFY(w->item("NOsnDefault")->isChecked());
        QVERIFY(!w->item("NKncDefault")->isChecked());
        QCOMPARE(w->item("NOsnDefault")->text(),
                 QStringLiteral("Включва се във всяка нова осн.дажба"));
        QCOMPARE(w->item("NWhatKind")->text(), QStringLiteral("Обемист фураж"));
        QVERIFY(w->item("NWhatKind")->isVisible());
        select(w->SrvnTree, srvnRoot());
        w->SrvnPopupPopup();
        QVERIFY(!w->item("NSDelete")->isVisible());
        QVERIFY(!w->item("NSCut")->isVisible());
    }

    // SRVN_EACH combines two marks, 1 for base rations and 2 for concentrates. From 1, switching
    // the base mark off gives 0 and switching the concentrate mark on gives 3, as does the command
    // for every ration.
    void standardMarksToggle_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("each");
        QTest::addColumn<int>("image");
        // "Царевичен силаж" starts with SRVN_EACH 1 (image 13).
        QTest::newRow("every ration") << "NDefault" << 3 << 14;
        QTest::newRow("base ration off") << "NOsnDefault" << 0 << 2;
        QTest::newRow("concentrate on") << "NKncDefault" << 3 << 14;
    }
    void standardMarksToggle()
    {
        QFETCH(QString, command);
        QFETCH(int, each);
        QFETCH(int, image);
        QTreeWidgetItem *silage = child(child(srvnRoot(), "Обемисти"), "Царевичен силаж");
        select(w->SrvnTree, silage);
        w->item(command)->trigger();
        QCOMPARE(f->srvn(3).each, each);
        QCOMPARE(TreeView::imageIndex(silage), image);
        // The selected image has to change along with the normal one, or the node would show its
        // old mark while selected.
        QCOMPARE(TreeView::selectedIndex(silage), TDAJBIFORM::SrvnSelectedImage(image));
        w->item(command)->trigger(); // twice: back to where it was, except "every ration" from 1
        if (command != "NDefault")
            QCOMPARE(f->srvn(3).each, 1);
    }

    // An ingredient's name is compared with the whole tree, groups included: "обемисти" is refused
    // under "Концентрати" although that group lies elsewhere. Default names and an empty text
    // count as missing.
    void addedIngredientNeedsANameUniqueInTheWholeTree()
    {
        DialogScript script;
        QTreeWidgetItem *g2 = child(srvnRoot(), "Концентрати");
        select(w->SrvnTree, g2);
        w->item("NAddSrvn")->trigger();
        QTreeWidgetItem *added = w->SrvnTree->currentItem();
        QCOMPARE(added->text(0), QStringLiteral("Нова суровина"));
        QVERIFY(!w->AnimalTree->isEnabled());
        // Three refusals follow, so three OK answers are queued; the fourth name is accepted
        // without a message.
        script.ok().ok().ok();
        finishEdit(w->SrvnTree, added, QStringLiteral("НОВА ГРУПА"));
        finishEdit(w->SrvnTree, added, QStringLiteral("обемисти")); // a group elsewhere
        finishEdit(w->SrvnTree, added, QString());
        QCOMPARE(script.texts(), (QStringList{"Липсва име!", "Повтарящо се име!", "Липсва име!"}));
        finishEdit(w->SrvnTree, added, QStringLiteral("Пшеница"));
        QVERIFY(w->AnimalTree->isEnabled());
        const int code = TDAJBIFORM::srvnRec(added).Code;
        const auto row = f->srvn(code);
        QCOMPARE(row.name, QStringLiteral("Пшеница"));
        QCOMPARE(row.owner, 4);
        // "Ечемик" and "Царевица" hold orders 1 and 2, so the new ingredient gets 3. The checks
        // after it pin the values a new row starts with.
        QCOMPARE(row.order, 3);
        QVERIFY(row.isSrvn);
        QCOMPARE(row.each, 0);
        QCOMPARE(row.prec, 6);
    }

    // Moves "Люцерна сено" in front of "Царевица" and checks that both groups are renumbered
    // without gaps: 1, 2, 3 in the new group and 1 for the ingredient left in the old one.
    void pasteBeforeAnIngredientOfAnotherGroupMovesItForGood()
    {
        QVERIFY(ShowActive(w));
        QTreeWidgetItem *g1 = child(srvnRoot(), "Обемисти");
        QTreeWidgetItem *g2 = child(srvnRoot(), "Концентрати");
        QTreeWidgetItem *hay = child(g1, "Люцерна сено");
        select(w->SrvnTree, hay);
        QVERIFY(choose(w->SrvnTree, "NSCut"));
        QCOMPARE(TreeView::stateIndex(hay), 4);
        select(w->SrvnTree, child(g2, "Царевица"));
        w->SrvnPopupPopup();
        QVERIFY(w->item("NSPaste")->isEnabled());
        QVERIFY(choose(w->SrvnTree, "NSPaste"));
        QCOMPARE(childTexts(g2), (QStringList{"Ечемик", "Люцерна сено", "Царевица"}));
        QCOMPARE(f->srvn(2).owner, 4);
        QCOMPARE(f->srvn(5).order, 1);
        QCOMPARE(f->srvn(2).order, 2);
        QCOMPARE(f->srvn(6).order, 3);
        QCOMPARE(f->srvn(3).order, 1); // the old group renumbered
        // After a restart the tree shows it in the same place.
        delete w;
        w = f->openWindow();
        QCOMPARE(childTexts(child(srvnRoot(), "Концентрати")),
                 (QStringList{"Ечемик", "Люцерна сено", "Царевица"}));
    }

    // The name appears in capitals in the question, and the row must be gone from the table as
    // well as the node from the tree.
    void deletingAnIngredientAsksAndDeletesItsRow()
    {
        QVERIFY(ShowActive(w));
        DialogScript script;
        QTreeWidgetItem *g2 = child(srvnRoot(), "Концентрати");
        select(w->SrvnTree, child(g2, "Ечемик"));
        script.yes();
        QVERIFY(choose(w->SrvnTree, "NSDelete"));
        QCOMPARE(script.texts(),
                 QStringList{"Сигурни ли сте, че искате да изтриете суровината\nЕЧЕМИК?\n"
                             "Тя ще се изтрие от всички норми и дажби."});
        QVERIFY(!f->hasSrvn(5));
        QCOMPARE(childTexts(g2), QStringList{"Царевица"});
    }

    void deletingAnIngredientAsksAboutItsRationBeforeWriting_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes deletes the base ration") << true;
        QTest::newRow("No unlinks it") << false;
    }
    void deletingAnIngredientAsksAboutItsRationBeforeWriting()
    {
        QFETCH(bool, yes);
        // "Царевичен силаж" stands for a stored base ration of "Крави".
        f->addComposite(1, 7, 2, 3, {5});
        f->exec(
            QStringLiteral("UPDATE DSrvn SET SRVN_OKCODE = 7, SRVN_VID = 1 WHERE SRVN_CODE = 3"));
        // The open window had loaded its nodes before the rows were changed, so it is replaced by
        // one that reads the new link.
        delete w;
        w = f->openWindow();
        DialogScript script;
        QList<bool> inTransaction;
        // Notes at each dialog whether a transaction is open. A transaction held across a question
        // could keep others waiting for as long as it stays unanswered.
        Dialogs::setShowHook(
            [&](const Dialogs::Shown &) { inTransaction << DM->database()->inTransaction(); });
        // The first answer confirms deleting the ingredient, and the second, taken from the data
        // row, decides about the ration.
        script.yes().answer(yes ? Dialogs::Answer::Yes : Dialogs::Answer::No);
        select(w->SrvnTree, child(child(srvnRoot(), "Обемисти"), "Царевичен силаж"));
        w->item("NSDelete")->trigger();
        // The hook refers to a local list, so it has to be removed before this function ends; a
        // dialog in a later test would otherwise write to a list that no longer exists.
        Dialogs::setShowHook({});
        const QStringList texts = script.texts();
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts[1], QStringLiteral("Изтриване на основната дажба Състав 7 ?"));
        // Nobody else waits on the database while the user thinks.
        QCOMPARE(inTransaction, (QList<bool>{false, false}));
        QVERIFY(!f->hasSrvn(3));
        db::Statement st(DM->database().get(),
                         QStringLiteral("SELECT ALLOSN_SRVN FROM DAllOsn WHERE ALLOSN_CODE = 7"));
        // With Yes the ration's row is gone and step() finds nothing. With No the row is still
        // there, but its link to the deleted ingredient has to be null.
        QCOMPARE(st.step(), !yes);
        if (!yes)
            QVERIFY(st.isNull(0));
    }

    void componentsOfCompositeIngredientsStay_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("base ration") << 1;
        QTest::newRow("concentrate") << 2;
    }
    // An ingredient that is part of a composite in use as an ingredient cannot be deleted, and
    // neither can its group. Once no ingredient stands for the composite, the same deletion goes
    // through.
    void componentsOfCompositeIngredientsStay()
    {
        // "Готова смес" (code 7) stands for a stored ration made of barley.
        QFETCH(int, kind);
        f->addSrvn(7, 4, QStringLiteral("Готова смес"), true, 3, 0, kind);
        // The stored ration has code 1, belongs to category 2, is represented by ingredient 7 and
        // contains ingredient 5, "Ечемик". That last link is what blocks the deletion.
        f->addComposite(kind, 1, 2, 7, {5});
        delete w;
        w = f->openWindow();
        QVERIFY(ShowActive(w));
        DialogScript script;
        QTreeWidgetItem *g2 = child(srvnRoot(), "Концентрати");
        select(w->SrvnTree, child(g2, "Ечемик"));
        // A single OK is enough because the refusal is a notice; no question about deleting is
        // asked first.
        script.ok();
        QVERIFY(choose(w->SrvnTree, "NSDelete"));
        QCOMPARE(script.texts(),
                 QStringList{"ЕЧЕМИК влиза в състава на \nосновни дажби или концентрати,\n"
                             "използуващи се като суровини.\n\nНе може да се трие."});
        QVERIFY(f->hasSrvn(5));
        // Nor the group that holds it.
        select(w->SrvnTree, g2);
        script.ok();
        QVERIFY(choose(w->SrvnTree, "NSDelete"));
        QCOMPARE(script.texts(),
                 QStringList{
                     "Суровини от групата\nКОНЦЕНТРАТИ\nса компоненти на основни дажби или "
                     "концентрати\nизползуващи се като суровини.\n\nГрупата няма да се изтрие."});
        QVERIFY(f->hasSrvn(4));
        QVERIFY(f->hasSrvn(6));
        // The group still holds "Ечемик", "Царевица" and the added "Готова смес".
        QCOMPARE(g2->childCount(), 3);
        // A component of a stored ration that no ingredient stands for goes.
        f->exec(QStringLiteral("UPDATE DAllOsn SET ALLOSN_SRVN = NULL"));
        f->exec(QStringLiteral("UPDATE DAllKnc SET ALLKNC_SRVN = NULL"));
        select(w->SrvnTree, child(g2, "Ечемик"));
        script.yes();
        QVERIFY(choose(w->SrvnTree, "NSDelete"));
        // texts() gives the dialogs shown since it was last read, so one entry here means that the
        // usual question alone was asked.
        QCOMPARE(script.texts().size(), 1);
        QVERIFY(!f->hasSrvn(5));
    }

    // Checks the rule on both levels, the canDrop test and dropNode itself, and then that the
    // table still has "Концентрати" directly under the root, owner 0.
    void aGroupIsNotDroppedIntoItsOwnSubgroup()
    {
        f->addSrvn(8, 4, QStringLiteral("Зърнени"), false, 3);
        delete w;
        w = f->openWindow();
        QTreeWidgetItem *g2 = child(srvnRoot(), "Концентрати");
        QTreeWidgetItem *grains = child(g2, "Зърнени");
        QVERIFY(!w->SrvnTree->canDrop(g2, grains));
        QVERIFY(!w->SrvnTree->dropNode(g2, grains));
        QCOMPARE(f->srvn(4).owner, 0);
        // A group dropped onto another group becomes its last child.
        QVERIFY(w->SrvnTree->dropNode(grains, child(srvnRoot(), "Обемисти")));
        QCOMPARE(f->srvn(8).owner, 1);
        // "Обемисти" already has two ingredients with orders 1 and 2, so the dropped group gets 3.
        QCOMPARE(f->srvn(8).order, 3);
        QCOMPARE(grains->parent(), child(srvnRoot(), "Обемисти"));
    }

    // Follows a copy of ingredient limits from marking the source to its end. The mark survives a
    // No, so another target can still be chosen, and is cleared after a Yes.
    void normCopyIsMarkedAskedAndEnded()
    {
        QVERIFY(ShowActive(w));
        f->exec(QStringLiteral("INSERT INTO DPARAM (PARAM_CODE, PARAM_NAME, PARAM_OZN) VALUES (1, "
                               "'ЖИВА МАСА', 'ЖМ')"));
        DialogScript script;
        QTreeWidgetItem *cattle = child(animalRoot(), "Говеда");
        QTreeWidgetItem *cows = child(cattle, "Крави");
        QTreeWidgetItem *heifers = child(cattle, "Юници");
        select(w->AnimalTree, cows);
        w->item("NCopySrvn")->trigger();
        QCOMPARE(TreeView::stateIndex(cows), 5);
        // Holds the code of the marked category, here 2 for "Крави"; 0 means that no copy is
        // pending, as checked at the end.
        QCOMPARE(w->CopyNormSource, 2);
        QVERIFY(!w->item("NExit")->isEnabled());
        // Only another category without a mark may take the copy.
        w->AnimalPopupPopup();
        QVERIFY(!w->item("NPasteNorm")->isEnabled());
        select(w->AnimalTree, heifers);
        w->AnimalPopupPopup();
        QVERIFY(w->item("NPasteNorm")->isEnabled());
        QVERIFY(!w->item("NAPaste")->isEnabled());
        script.no();
        QVERIFY(choose(w->AnimalTree, "NPasteNorm"));
        QCOMPARE(script.texts(), QStringList{"Копиране на\nограниченията за суровините\n"
                                             "от категория КРАВИ\nв категория ЮНИЦИ"});
        QCOMPARE(TreeView::stateIndex(cows), 5); // No keeps the mark
        // Yes copies and opens the norm editor of the category, modal.
        script.yes();
        bool given = false;
        QString editor;
        // The first function runs the command that opens the form and the second inspects the form
        // while it is open. Both store what they find in locals, which are checked after the modal
        // run has ended.
        QVERIFY(RunInModalForm<TNormForm>(
            [&] { given = choose(w->AnimalTree, "NPasteNorm"); },
            [&](TNormForm *form) { editor = form->objectName(); }));
        QVERIFY(given);
        QCOMPARE(editor, QStringLiteral("NormForm"));
        QCOMPARE(TreeView::stateIndex(cows), -1);
        QCOMPARE(w->CopyNormSource, 0);
        QVERIFY(!w->MarkedAnimalNode);
        QVERIFY(w->item("NExit")->isEnabled());
    }

    // --- shortcuts -----------------------------------------------------------

    void ctrlKAddsUnderAGroupAndMarksAnIngredient()
    {
        QVERIFY(ShowActive(w));
        QTreeWidgetItem *g2 = child(srvnRoot(), "Концентрати");
        select(w->SrvnTree, child(g2, "Ечемик")); // SRVN_EACH 2
        QTest::keyClick(w->SrvnTree, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(f->srvn(5).each, 0);
        QVERIFY(!w->SrvnEditing);
        select(w->SrvnTree, g2);
        QTest::keyClick(w->SrvnTree, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(w->SrvnEditing);
        QCOMPARE(w->SrvnTree->currentItem()->text(0), QStringLiteral("Нова суровина"));
        DialogScript script;
        // Discards the unnamed node again, so that the test does not end with an edit still open.
        script.yes();
        QVERIFY(choose(w->SrvnTree, "NSDelete"));
    }

    // Ctrl+N belongs both to the ingredient tree and to "NSOrderAsDB" in the ration menu. The
    // focus decides, and exactly one of the two commands may run for a key press.
    void treeShortcutsTakePrecedenceOverTheRationMenu()
    {
        QVERIFY(ShowActive(w));
        w->ShowRationView(0);
        QSignalSpy order(w->item("NSOrderAsDB"), &QAction::triggered);
        int editorRuns = 0;
        // Counts how often the dialog named "HrStoinForm" is opened. Together with the spy on the
        // menu action this shows which command took the key and that the other did not.
        Modal::ScopedHandler modal([&](QDialog *d) {
            if (d->objectName() == QStringLiteral("HrStoinForm"))
                ++editorRuns;
            return 0;
        });
        // Ctrl+N in the ingredient tree: the nutritive value of the ingredient.
        QTreeWidgetItem *barley = child(child(srvnRoot(), "Концентрати"), "Ечемик");
        select(w->SrvnTree, barley);
        QTest::keyClick(w->SrvnTree, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(editorRuns, 1);
        QCOMPARE(order.count(), 0);
        // Elsewhere in the ration view: the ration menu's command.
        w->EName->setFocus();
        QTest::keyClick(w->EName, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(order.count(), 1);
        QCOMPARE(editorRuns, 1);
        w->ShowCatalogueView();
    }

    // Checks that a hidden ration menu does not react to its keys. Ctrl+Q has three users, the
    // menu and the two trees, and in this view it must reach the paste of the focused tree.
    void rationMenuShortcutsSleepInTheCatalogueView()
    {
        QVERIFY(ShowActive(w));
        QSignalSpy docs(w->item("MDokum"), &QAction::triggered);
        QSignalSpy animalPaste(w->item("NAPaste"), &QAction::triggered);
        QSignalSpy srvnPaste(w->item("NSPaste"), &QAction::triggered);
        // Ctrl+Q is the ration menu's "Документация" and each tree's paste:
        // in the catalogue view the tree's paste runs.
        QTreeWidgetItem *hay = child(child(srvnRoot(), "Обемисти"), "Люцерна сено");
        select(w->SrvnTree, hay);
        QTest::keyClick(w->SrvnTree, Qt::Key_R, Qt::ControlModifier); // cut
        QCOMPARE(TreeView::stateIndex(hay), 4);
        select(w->SrvnTree, child(srvnRoot(), "Концентрати"));
        QTest::keyClick(w->SrvnTree, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(srvnPaste.count(), 1);
        QCOMPARE(hay->parent()->text(0), QStringLiteral("Концентрати"));
        QCOMPARE(f->srvn(2).owner, 4);

        // The same sequence in the other tree, whose paste action is a separate one with its own
        // spy, so a key that went to the wrong tree would show in the counts.
        QTreeWidgetItem *heifers = child(child(animalRoot(), "Говеда"), "Юници");
        select(w->AnimalTree, heifers);
        QTest::keyClick(w->AnimalTree, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(TreeView::stateIndex(heifers), 4);
        select(w->AnimalTree, child(animalRoot(), "Овце"));
        QTest::keyClick(w->AnimalTree, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(animalPaste.count(), 1);
        QCOMPARE(heifers->parent()->text(0), QStringLiteral("Овце"));
        QCOMPARE(docs.count(), 0);
        // With no cut pending the tree's paste is off and still nothing of
        // the ration menu runs.
        QTest::keyClick(w->AnimalTree, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(animalPaste.count(), 1);
        QCOMPARE(docs.count(), 0);
    }

    // A large catalogue fills the whole tree (its time is measured by
    // bench_catalogue_trees, BM_LoadSrvn5000).
    void fillsFiveThousandIngredients()
    {
        // Replaces what init() prepared with a fixture that lacks the two species trees, so the
        // root holds just the groups added here: 200 with 25 ingredients each, 5000 in total.
        delete w;
        w = nullptr;
        delete f;
        f = new MainWindowFixture;
        f->addCatalogue(200, 25);
        w = f->openWindow();
        // Opening the window has already filled the tree. Loading again and still finding 200
        // groups, not 400, shows that a second load does not add to the first.
        w->LoadSrvn();
        QCOMPARE(srvnRoot()->childCount(), 200);
        QCOMPARE(srvnRoot()->child(199)->childCount(), 25);
    }
};

// Supplies main() with an application object and runs the private slots as tests. The .moc include
// after it is needed because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
