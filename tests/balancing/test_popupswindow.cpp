// The popups of the indicator grid and the parameter grid on the real window:
// their items, which of them a full ration and a concentrate offer, the
// title click on "Дост.за" and the items' commands.

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "balancing/Sufficiency.h"
#include "common/DialogScript.h"
#include "common/FormulaNorms.h"
#include "common/MainWindowFixture.h"
#include "common/RationGridSteps.h"
#include "common/RationWindowSteps.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationSession.h"

// Qt Test runs init() and cleanup() around each test function and each of its data rows, so a
// ration opened in one test is gone in the next. The tests call the popup handlers themselves and
// then read the state of the items, so a handler has to run again after every move of the table's
// cursor. The globals EstimParamCode and ProgramInserting outlive the window, so the tests set
// them explicitly.
class TestPopupsWindow : public QObject {
    Q_OBJECT

    MainWindowFixture *f = nullptr;
    // Valid from init() to cleanup(); the sessions and tables the tests refer to are reached
    // through it.
    TDAJBIFORM *w = nullptr;

    // The item is named by its Latin-1 action name. A failed QVERIFY leaves only this helper, not
    // the calling test, so callers check the table they need themselves.
    void open(const char *item, bool concentrateNote)
    {
        QVERIFY(OpenNewRationOfCows(w, QString::fromLatin1(item), concentrateNote));
    }

private Q_SLOTS:
    // The cows and the norms are added before the window is opened, so it starts with them in
    // place.
    void init()
    {
        f = new MainWindowFixture;
        AddCows(*f);
        AddFormulaNorms(*f);
        w = f->openWindow();
        w->show();
    }
    // Qt Test calls this after a failed test too, so a failure does not leave its window open for
    // the next one.
    void cleanup() { CloseWindow(w, f); }

    // Ctrl+E belongs to an item in each of the two menus, NExtMin and NEstim, so every item is
    // looked up inside its own menu before its shortcut is compared.
    void itemsOfThePopups()
    {
        // An empty key sequence in the last column means that the item must have no shortcut.
        const struct {
            const char *menu, *name;
            QString caption;
            QKeySequence key;
        } cases[] = {
            {"FullPopup", "NExtMin", QStringLiteral("Разширен минимум"),
             QKeySequence(Qt::CTRL | Qt::Key_E)},
            {"FullPopup", "NExtMax", QStringLiteral("Разширен максимум"),
             QKeySequence(Qt::CTRL | Qt::Key_G)},
            {"FullPopup", "NToward", QStringLiteral("Отчитане спрямо ..."), {}},
            {"FullPopup", "NNoToward", QStringLiteral("Без относително отчитане"), {}},
            {"CutPastePopup", "NEstim", QStringLiteral("ОЦЕНКА НА ДОСТАТЪЧНОСТ"),
             QKeySequence(Qt::CTRL | Qt::Key_E)},
            {"CutPastePopup", "PCut", QStringLiteral("Преместване (Cut)"),
             QKeySequence(Qt::CTRL | Qt::Key_R)},
        };
        for (const auto &c : cases) {
            QAction *a = PopupItem(w, c.menu, c.name);
            // Has to stop the test here, as the following lines dereference the action.
            QVERIFY2(a, c.name);
            QCOMPARE(a->text(), c.caption);
            QCOMPARE(a->shortcut(), c.key);
            // The lookup by name alone must give the same action as the lookup by menu; the other
            // tests rely on it.
            QCOMPARE(w->item(QString::fromLatin1(c.name)), a);
        }
        // A separator stands after the estimate.
        const auto params = w->findChild<QMenu *>(QStringLiteral("CutPastePopup"))->actions();
        // Guards the two indexed reads below and also demands something after the separator.
        QVERIFY(params.size() > 2);
        QCOMPARE(params.at(0)->objectName(), QStringLiteral("NEstim"));
        QVERIFY(params.at(1)->isSeparator());
    }

    // The flag is passed on to open() and turns the expectations round: a concentrate gets none of
    // the limit items.
    void fullRationOffersTheLimitItems_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<bool>("concentrate");
        QTest::newRow("full") << QByteArray("NFullDajba") << false;
        QTest::newRow("base") << QByteArray("NOsnDajba") << false;
        QTest::newRow("concentrate") << QByteArray("NKncDajba") << true;
    }
    void fullRationOffersTheLimitItems()
    {
        QFETCH(QByteArray, command);
        QFETCH(bool, concentrate);
        // Skips only the current data row; the other opening commands are still tested.
        if (!w->item(QString::fromLatin1(command)))
            QSKIP("no such opening command");
        open(command.constData(), concentrate);
        db::Table &t = w->Session->RcPkztTable;
        QVERIFY(t.active());
        w->FullPopupPopup();
        // Visibility depends on the kind of ration and on whether there are rows at all, while the
        // enabled state, checked in the loop below, depends on the current row.
        QCOMPARE(w->item(QStringLiteral("NExtMin"))->isVisible(), !concentrate && !t.isEmpty());
        QCOMPARE(w->item(QStringLiteral("NExtMax"))->isVisible(), !concentrate && !t.isEmpty());
        QCOMPARE(w->item(QStringLiteral("NToward"))->isEnabled(), !concentrate && !t.isEmpty());
        if (t.isEmpty())
            return;
        // Walk the rows: each item is offered exactly when its row allows it.
        t.first();
        // The handler judges the row under the cursor, hence the new call for each row.
        while (!t.eof()) {
            const bool fmin = !t.field(QStringLiteral("RCPKZT_CalcFMIN")).asString().isEmpty();
            const bool fmax = !t.field(QStringLiteral("RCPKZT_CalcFMAX")).asString().isEmpty();
            const db::Field &minus = t.field(QStringLiteral("RCPKZT_MINUS"));
            const db::Field &plus = t.field(QStringLiteral("RCPKZT_PLUS"));
            const bool toward = !t.field(QStringLiteral("RCPKZT_TOWARD")).asString().isEmpty();
            w->FullPopupPopup();
            // The null check comes first, so a missing tolerance is not read as a number. With a
            // minimum formula, -5 enables the item, while -0.0004 counts as zero and does not.
            QCOMPARE(w->item(QStringLiteral("NExtMin"))->isEnabled(),
                     !concentrate && !minus.isNull() && minus.asFloat() < -0.0005 && fmin);
            // Unlike the minimum, the extended maximum accepts either formula: a row with a plus
            // of 5 and only a minimum formula still offers it.
            QCOMPARE(w->item(QStringLiteral("NExtMax"))->isEnabled(),
                     !concentrate && !plus.isNull() && plus.asFloat() > 0.0005 && (fmin || fmax));
            QCOMPARE(w->item(QStringLiteral("NNoToward"))->isEnabled(), !concentrate && toward);
            t.next();
        }
    }

    // A row with tolerances and a reference indicator but no limit formula:
    // the extended limits are not offered, clearing the reference is (not
    // for a concentrate, whose extended limits are hidden).
    void rowWithoutFormulas_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<bool>("concentrate");
        QTest::newRow("base") << QByteArray("NOsnDajba") << false;
        QTest::newRow("concentrate") << QByteArray("NKncDajba") << true;
    }
    void rowWithoutFormulas()
    {
        QFETCH(QByteArray, command);
        QFETCH(bool, concentrate);
        open(command.constData(), concentrate);
        db::Table &t = w->Session->RcPkztTable;
        QVERIFY(t.active());
        // The global stays true from append to post. No check that can return may stand in
        // between, or the flag would remain set for later tests.
        ProgramInserting = true;
        t.append();
        t.field(QStringLiteral("RCPKZT_CODE")).setAsInteger(900);
        t.field(QStringLiteral("RCPKZT_ORDER")).setAsInteger(t.recordCount() + 1);
        // Both tolerances are well past the 0.0005 threshold, so only the missing formulas can
        // disable the extended limits.
        t.field(QStringLiteral("RCPKZT_MINUS")).setAsFloat(-5);
        t.field(QStringLiteral("RCPKZT_PLUS")).setAsFloat(5);
        t.field(QStringLiteral("RCPKZT_TOWARD")).setAsString(QStringLiteral("7"));
        t.post();
        ProgramInserting = false;
        // Puts the cursor on the new row, which is the one the popup handler then judges.
        QVERIFY(t.locate(QStringLiteral("RCPKZT_CODE"), 900));
        w->FullPopupPopup();
        QCOMPARE(w->item(QStringLiteral("NExtMin"))->isVisible(), !concentrate);
        QVERIFY(!w->item(QStringLiteral("NExtMin"))->isEnabled());
        QVERIFY(!w->item(QStringLiteral("NExtMax"))->isEnabled());
        QCOMPARE(w->item(QStringLiteral("NToward"))->isEnabled(), !concentrate);
        QCOMPARE(w->item(QStringLiteral("NNoToward"))->isEnabled(), !concentrate);
    }

    void extendedMinimumTogglesOnTheRow()
    {
        open("NOsnDajba", false);
        db::Table &t = w->Session->RcPkztTable;
        QVERIFY2(!t.isEmpty(), "the ration has no indicators");
        // The first row that offers the extended minimum.
        t.first();
        bool found = false;
        // The cursor does not advance once a row is found, so the command below acts on that row.
        while (!t.eof() && !found) {
            w->FullPopupPopup();
            found = w->item(QStringLiteral("NExtMin"))->isEnabled();
            if (!found)
                t.next();
        }
        QVERIFY2(found, "no indicator with a minimum formula and a tolerance");
        const QString code = t.field(QStringLiteral("RCPKZT_CODE")).asString();
        const bool before = t.field(QStringLiteral("RCPKZT_YESMINUS")).asBoolean();
        w->Session->DjbChanged = false;
        w->item(QStringLiteral("NExtMin"))->trigger();
        // The command must leave the cursor on its row; otherwise the next comparison would read
        // the flag of another indicator.
        QCOMPARE(t.field(QStringLiteral("RCPKZT_CODE")).asString(), code);
        QCOMPARE(t.field(QStringLiteral("RCPKZT_YESMINUS")).asBoolean(), !before);
        // If the command suspends the grid's updates, it has to resume them before it returns.
        QVERIFY(!t.controlsDisabled());
        // The check mark is read only after the handler has run again on the changed row.
        w->FullPopupPopup();
        QCOMPARE(w->item(QStringLiteral("NExtMin"))->isChecked(), !before);
    }

    void estimateItemOfTheParameterGrid()
    {
        open("NOsnDajba", false);
        db::Table &par = w->Session->DParamTable;
        QVERIFY(par.active());
        w->CutPastePopupPopup();
        // With no parameters there is nothing to estimate, so the item must be disabled and the
        // rest of the test does not apply.
        if (par.isEmpty()) {
            QVERIFY(!w->item(QStringLiteral("NEstim"))->isEnabled());
            return;
        }
        par.first();
        const qint32 code = par.field(QStringLiteral("DPARAM_PCODE")).asInteger();
        // Zeroed first, so that the match below comes from the command and not from an earlier
        // estimate.
        EstimParamCode = 0;
        w->item(QStringLiteral("NEstim"))->trigger();
        QCOMPARE(EstimParamCode, code);
        // The estimate has to be finished when trigger() returns, with the indicator grid's
        // updates switched on again.
        QVERIFY(!SufficiencyEstimateRunning());
        QVERIFY(!w->Session->RcPkztTable.controlsDisabled());
    }

    void titleClickOnSufficiency()
    {
        open("NOsnDajba", false);
        // With no parameter chosen, the title click has nothing to estimate and must answer with a
        // message.
        EstimParamCode = 0;
        const int column = w->RcPkztDBGrid->columnIndex(QStringLiteral("RCPKZT_DOST"));
        QVERIFY(column >= 0);
        {
            // The script lives only in this block: it answers one message with OK and records its
            // text. The click on the other title happens after it has gone.
            DialogScript script;
            script.ok();
            // The signal is emitted directly, so no mouse position or header geometry is involved.
            emit w->RcPkztDBGrid->titleClicked(column);
            QCOMPARE(script.texts(), QStringList{SufficiencyTexts::noParameter()});
        }
        // Another title asks nothing.
        emit w->RcPkztDBGrid->titleClicked(0);
        QVERIFY(!w->Session->RcPkztTable.controlsDisabled());
    }
};

// The tests create real widgets, so they need the full application object that QTEST_MAIN
// provides.
QTEST_MAIN(TestPopupsWindow)
#include "test_popupswindow.moc"
