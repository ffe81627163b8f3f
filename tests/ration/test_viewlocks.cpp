// No command of the ration view leaves it locked: every item of the ration
// menu bar and of the grids' popups, run on a full ration, a base ration and a
// concentrate with every window it opens refused and every question answered
// either way, gives back the menus, the panels and every grid. The items that
// start something a second step ends are run with that step.

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "common/DialogScript.h"
#include "common/FormulaNorms.h"
#include "common/MainWindowFixture.h"
#include "common/RationGridSteps.h"
#include "common/RationWindowSteps.h"
#include "core/DclDjb.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TableDataLink.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationPanels.h"
#include "ration/RationSession.h"

namespace {

// The ration kinds: the menu item that opens a new one and whether it shows
// the note on norms of its own.
struct Kind {
    const char *name;
    const char *command;
    bool note;
};
constexpr Kind Kinds[] = {
    {"full", "NFullDajba", false},
    {"base", "NOsnDajba", false},
    {"concentrate", "NKncDajba", true},
};

// The menus whose items are run; the popups are prepared as their grids
// prepare them before they show.
const char *const Menus[] = {"MainDjbMenu", "FullPopup",  "PlusMinus",    "PkztDim",
                             "RcSrvnMenu",  "RestrPopup", "CutPastePopup"};

// Items not run: NSpis and MExit leave the ration view.
// The items that start something a second step ends (a cut, the marking of
// a group, an edit of a cell or a formula, the dependency editor, the
// indicator chooser) are run with that step: the paste or Esc, the post or
// the cancel, the editor's and the chooser's own buttons.
bool notRun(const QString &name)
{
    return name == QLatin1String("NSpis") || name == QLatin1String("MExit");
}

// "Избор на дажба" closes the ration before the chooser shows; refused, the
// chooser leaves the catalogue view.
bool mayLeave(const QString &name)
{
    return name == QLatin1String("MOpenRecept");
}

void collect(QMenu *menu, QStringList &out)
{
    for (QAction *a : menu->actions()) {
        if (a->isSeparator() || a->objectName().isEmpty())
            continue;
        if (a->menu())
            collect(a->menu(), out);
        else
            out << a->objectName();
    }
}

// The names of the commands of Menu, submenus included.
QStringList commandsOf(QWidget *window, const char *menu)
{
    QStringList out;
    if (auto *bar = window->findChild<QMenuBar *>(QString::fromLatin1(menu))) {
        for (QAction *a : bar->actions()) {
            if (a->isSeparator() || a->objectName().isEmpty())
                continue;
            if (a->menu())
                collect(a->menu(), out);
            else
                out << a->objectName();
        }
    } else if (auto *m = window->findChild<QMenu *>(QString::fromLatin1(menu))) {
        collect(m, out);
    }
    return out;
}

const char *const Held[] = {"RcSrvnDBGrid", "RcPkztDBGrid", "ParamDBGrid", "RestrDBGrid",
                            "DNPanel",      "SrvnAllPanel", "NaviPanel"};

} // namespace

class TestViewLocks : public QObject {
    Q_OBJECT
    MainWindowFixture *f = nullptr;
    TDAJBIFORM *w = nullptr;

    QAction *it(const QString &name) { return w->item(name); }

    // A new ration of Kind with one ingredient, its indicators from the norms.
    bool open(const QString &kind)
    {
        for (const Kind &k : Kinds)
            if (kind == QLatin1String(k.name)) {
                if (!OpenNewRationOfCows(w, QString::fromLatin1(k.command), k.note))
                    return false;
                DialogScript script;
                for (int i = 0; i < 4; ++i)
                    script.ok();
                for (const char *feed : {"Ечемик", "Царевица"}) {
                    if (!SelectTreeNode(w->SrvnTree, QString::fromUtf8(feed)))
                        return false;
                    it(QStringLiteral("NInDjb"))->trigger();
                }
                script.texts();
                return w->rationViewShown() && w->Session->RcSrvnTable.recordCount() > 0 &&
                       w->Session->RcPkztTable.recordCount() > 0;
            }
        return false;
    }

    // Empty when the view is usable; otherwise what is still held.
    QString held()
    {
        QStringList out;
        if (!it(QStringLiteral("NSpis"))->isEnabled())
            out << QStringLiteral("NSpis");
        for (const char *name : Held) {
            auto *widget = w->findChild<QWidget *>(QLatin1String(name));
            if (!widget || !widget->isEnabled())
                out << QLatin1String(name);
        }
        return out.join(QLatin1Char(' '));
    }

    // The popup Menu prepared as its grid prepares it before it shows.
    void prepare(const QString &menu)
    {
        if (menu == QLatin1String("FullPopup"))
            w->FullPopupPopup();
        else if (menu == QLatin1String("PkztDim"))
            w->PkztDimPopup();
        else if (menu == QLatin1String("RcSrvnMenu"))
            w->RcSrvnMenuPopup();
        else if (menu == QLatin1String("RestrPopup"))
            w->RestrPopupPopup();
        else if (menu == QLatin1String("CutPastePopup"))
            w->CutPastePopupPopup();
    }

    // Ends what the command left pending with its own second step: the
    // editor's save (its cancel when the save is refused) or cancel, the
    // chooser's close, the post or the cancel of an edit, the paste or Esc
    // after a cut or a marking. False when nothing was pending.
    bool endPending(bool forward)
    {
        RationPanelsHost &p = *w->panels();
        if (w->DpndPanel->isVisible()) {
            if (forward)
                w->BSave->click();
            if (w->DpndPanel->isVisible())
                w->BCancel->click();
            return true;
        }
        if (w->OtherCatPanel->isVisible()) {
            if (forward && w->BOIzbor->isEnabled())
                w->BOIzbor->click();
            else
                w->BOOtkaz->click();
            return true;
        }
        if (w->AllPkztPanel->isVisible()) {
            if (p.mode == RationChooser::Reference)
                w->findChild<QAction *>(QStringLiteral("PListEsc"))->trigger();
            else
                w->SBEdit->click();
            return true;
        }
        for (DBGrid *g : {w->RcSrvnDBGrid, w->RcPkztDBGrid, w->ParamDBGrid, w->RestrDBGrid}) {
            auto *link = qobject_cast<TableDataLink *>(g->dataLink());
            const db::Table *t = link ? link->table() : nullptr;
            const bool editing =
                g->isCellEditing() || (t && (t->state() == db::Table::State::Edit ||
                                             t->state() == db::Table::State::Insert));
            if (!editing)
                continue;
            if (!forward || !g->postEdit())
                g->cancelEdit();
            return true;
        }
        // A cut row: pasted, or the move ended with Esc.
        const auto endCut = [&](const char *paste, QWidget *grid) {
            if (forward)
                w->item(QString::fromLatin1(paste))->trigger();
            else
                QTest::keyClick(grid, Qt::Key_Escape);
            return true;
        };
        if (w->PkztCutCode >= 0)
            return endCut("NPaste", w->RcPkztDBGrid);
        if (w->SrvnCutCode >= 0)
            return endCut("RSrvnPaste", w->RcSrvnDBGrid);
        if (w->CutPanel->isVisible() || p.params.movePending()) {
            if (forward && w->CutPanel->isVisible()) {
                // the current row marked, then moved
                w->ParamDBGrid->selectionModel()->select(w->ParamDBGrid->currentIndex(),
                                                         QItemSelectionModel::Select |
                                                             QItemSelectionModel::Rows);
                w->CutSpeedButton->click();
            } else if (forward) {
                w->CutPastePopupPopup();
                if (w->item(QStringLiteral("PPaste"))->isEnabled())
                    w->item(QStringLiteral("PPaste"))->trigger();
                else
                    QTest::keyClick(w->ParamDBGrid, Qt::Key_Escape);
            } else {
                QTest::keyClick(w->ParamDBGrid, Qt::Key_Escape);
            }
            return true;
        }
        return false;
    }

    // Runs the item Name with every window refused and every message
    // answered with Answer; true when it was offered.
    bool run(const QString &name, Dialogs::Answer answer)
    {
        QAction *a = it(name);
        if (!a || !a->isEnabled() || !a->isVisible())
            return false;
        Modal::ScopedHandler refuse([](QDialog *) { return int(QDialog::Rejected); });
        DialogScript script;
        for (int i = 0; i < 24; ++i)
            script.answer(answer);
        a->trigger();
        QCoreApplication::processEvents();
        for (int step = 0; step < 4 && endPending(answer == Dialogs::Answer::Yes); ++step)
            QCoreApplication::processEvents();
        // The program's own report of a failure is a fault of the command.
        for (const QString &text : script.texts())
            if (text.startsWith(QLatin1String("Error in ")))
                QTest::qFail(qPrintable(name + QStringLiteral(": ") + text), __FILE__, __LINE__);
        return true;
    }

private Q_SLOTS:
    void init()
    {
        f = new MainWindowFixture;
        AddCowsAndFeeds(*f);
        f->addSrvn(2, 1, QStringLiteral("Ечемик"), true, 1, 0, 4);
        f->addSrvn(3, 1, QStringLiteral("Царевица"), true, 2, 0, 3);
        AddFormulaNorms(*f);
        f->exec(QStringLiteral("INSERT INTO DPARAM (PARAM_CODE, PARAM_OZN, PARAM_NAME, "
                               "PARAM_ORDER) VALUES (1, 'ЖМ', 'Жива маса', 1), (2, 'НАД', "
                               "'Надой', 2), (3, 'П3', 'П3', 3)"));
        DMRestrGroups = {3, 4}; // as the window's start-up sets them
        w = f->openWindow();
        w->show();
    }
    void cleanup() { CloseWindow(w, f); }

    // A second ingredient of another dry-matter group makes the program write
    // the restriction rows: nothing stays locked. A user's edit of a
    // restriction still locks the rest of the view until it is cancelled.
    void restrictionWritesAndEdits()
    {
        QVERIFY(open(QStringLiteral("full")));
        QVERIFY(w->Session->RestrTable.recordCount() > 0);
        QCOMPARE(held(), QString());
        QVERIFY(!w->commandPending());
        DialogScript script;
        w->RestrPopupPopup();
        QVERIFY(it(QStringLiteral("NRestrMin"))->isEnabled());
        it(QStringLiteral("NRestrMin"))->trigger();
        QVERIFY(w->RestrDBGrid->isCellEditing());
        QCOMPARE(held(), QStringLiteral("NSpis RcSrvnDBGrid RcPkztDBGrid ParamDBGrid DNPanel "
                                        "SrvnAllPanel NaviPanel"));
        w->RestrDBGrid->cancelEdit();
        QCOMPARE(held(), QString());
        QVERIFY(!w->commandPending());
    }

    void commandLeavesTheViewUsable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("notOffered");
        // Which commands each kind of ration offers, read from a ration of
        // that kind as the case opens it: a command the ration does not offer
        // (hidden or disabled for its kind) is a row that checks it is still
        // not offered; every other row runs.
        QMap<QString, QString> why;
        for (const Kind &k : Kinds) {
            init();
            if (!open(QString::fromLatin1(k.name)))
                qFatal("no %s ration opened", k.name);
            for (const char *menu : Menus) {
                prepare(QString::fromLatin1(menu));
                for (const QString &command : commandsOf(w, menu)) {
                    QAction *a = it(command);
                    QString reason;
                    if (!a)
                        reason = QStringLiteral("not among the view's items");
                    else if (!a->isVisible())
                        reason = QStringLiteral("hidden");
                    else if (!a->isEnabled())
                        reason = QStringLiteral("disabled");
                    why[QStringLiteral("%1 %2 %3").arg(QLatin1String(k.name),
                                                       QLatin1String(menu), command)] = reason;
                }
            }
            cleanup();
        }
        MainWindowFixture fixture;
        TDAJBIFORM *window = fixture.openWindow();
        QMap<QString, int> left;
        for (const Kind &k : Kinds)
            for (const char *menu : Menus)
                for (const QString &command : commandsOf(window, menu)) {
                    if (notRun(command))
                        continue;
                    const QString reason = why.value(QStringLiteral("%1 %2 %3").arg(
                        QLatin1String(k.name), QLatin1String(menu), command));
                    if (!reason.isEmpty())
                        ++left[QStringLiteral("%1 for a %2 ration").arg(reason, QLatin1String(k.name))];
                    for (const auto &[answer, word] :
                         {std::pair{Dialogs::Answer::Yes, "yes"}, {Dialogs::Answer::No, "no"}})
                        QTest::addRow("%s %s %s %s", k.name, menu, qPrintable(command), word)
                            << QString::fromLatin1(k.name) << QString::fromLatin1(menu) << command
                            << int(answer) << reason;
                }
        for (auto i = left.cbegin(); i != left.cend(); ++i)
            qInfo("commands not offered: %d %s", i.value(), qPrintable(i.key()));
        delete window;
    }
    void commandLeavesTheViewUsable()
    {
        QFETCH(QString, kind);
        QFETCH(QString, menu);
        QFETCH(QString, command);
        QFETCH(int, answer);
        QFETCH(QString, notOffered);
        QVERIFY(open(kind));
        QCOMPARE(held(), QString());
        QCOMPARE(w->Session->RcSrvnTable.recordCount(), 2);
        prepare(menu);
        if (!notOffered.isEmpty()) {
            // The ration's kind and state do not offer it: still not offered.
            QAction *a = it(command);
            QVERIFY2(!a || !a->isVisible() || !a->isEnabled(),
                     "offered here, though a ration of this kind does not offer it");
            QSKIP(qPrintable(notOffered + QStringLiteral(" for a ration of this kind")));
        }
        QVERIFY2(run(command, Dialogs::Answer(answer)),
                 "not offered, though a ration of this kind offers it");
        if (!w->rationViewShown()) {
            QVERIFY2(mayLeave(command), "left the ration view");
            QVERIFY(!w->commandPending());
            QVERIFY(w->MainMenu->isEnabled());
            return;
        }
        QCOMPARE(held(), QString());
        QVERIFY(!w->commandPending());
    }
};

QTEST_MAIN(TestViewLocks)
#include "test_viewlocks.moc"
