// The balancing settings on the real window: the hidden solver precision
// edits behind F12 in the ration name edit, the menu commands through the
// command guard, the desired total of a base ration and the premix box.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "balancing/Sufficiency.h"
#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/RationGridSteps.h"
#include "common/RationWindowSteps.h"
#include "common/UserCommands.h"
#include "core/DclDjb.h"
#include "core/RealUtil.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationSession.h"

// Each test drives the widgets of a freshly opened main window and checks the globals, labels and
// message texts that follow. init builds the fixture, its cows and the window, and cleanup closes
// them, so a test starts by opening a new ration through its menu item. Edits are changed by
// setText followed by a hand-sent editingFinished, as setText alone doesn't send that signal.
// Where a message is expected, a DialogScript is set up beforehand to answer it and to record its
// text.
class TestSettingsWindow : public QObject {
    Q_OBJECT

    MainWindowFixture *f = nullptr;
    // The window comes from the fixture, and CloseWindow is given both; neither pointer is kept
    // from one test to the next.
    TDAJBIFORM *w = nullptr;

    void open(const char *item, bool concentrateNote)
    {
        QVERIFY(OpenNewRationOfCows(w, QString::fromLatin1(item), concentrateNote));
    }

    // Joins the two parts with the separator of the current locale, so that the text reads as a
    // number everywhere: "2" and "5" give 2,5 where the separator is a comma.
    static QString dec(const char *a, const char *b)
    {
        return QString::fromLatin1(a) + LocaleDecimalSeparator + QString::fromLatin1(b);
    }

private Q_SLOTS:
    void init()
    {
        f = new MainWindowFixture;
        // The cows have to be in the database before the window opens and loads its tree.
        AddCows(*f);
        w = f->openWindow();
        w->show();
    }
    void cleanup() { CloseWindow(w, f); }

    void f12ShowsAndResetsTheSolverPrecisions()
    {
        open("NKncDajba", true);
        QVERIFY(w->simpr->isHidden());
        // The window acts on the release of the key, and each F12 toggles the edits. isHidden is
        // asked because it tells the widget's own state, whether or not its parents are on screen.
        QTest::keyRelease(w->EName, Qt::Key_F12);
        QVERIFY(!w->simpr->isHidden() && !w->Compy->isHidden());
        QCOMPARE(w->simpr->text(), QStringLiteral("8"));
        QCOMPARE(w->Compy->text(), QStringLiteral("4"));
        // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, while the edit keeps
        // the text as typed. A negative number brings back the default 8 in both places; an empty
        // edit counts as 0 and stays empty.
        const struct {
            QString text;
            int simplex;
            QString shown;
        } cases[] = {{dec("2", "5"), 2, dec("2", "5")},
                     {dec("3", "5"), 4, dec("3", "5")},
                     {QStringLiteral("-1"), 8, QStringLiteral("8")},
                     {QString(), 0, QString()}};
        for (const auto &c : cases) {
            w->simpr->setText(c.text);
            emit w->simpr->editingFinished();
            QCOMPARE(SimplexPrec, c.simplex);
            QCOMPARE(w->simpr->text(), c.shown);
        }
        // Text that is no number also falls back to the default, here 4. The valid 6 that follows
        // leaves a value for the second F12 to reset.
        w->Compy->setText(QStringLiteral("x"));
        emit w->Compy->editingFinished();
        QCOMPARE(CompyPrec, 4);
        QCOMPARE(w->Compy->text(), QStringLiteral("4"));
        w->Compy->setText(QStringLiteral("6"));
        emit w->Compy->editingFinished();
        QCOMPARE(CompyPrec, 6);
        QTest::keyRelease(w->EName, Qt::Key_F12);
        QVERIFY(w->simpr->isHidden() && w->Compy->isHidden());
        // The last case left SimplexPrec at 0 and CompyPrec was 6, so 8 and 4 can only come from
        // hiding the edits.
        QCOMPARE(SimplexPrec, 8);
        QCOMPARE(CompyPrec, 4);
        // Any other key does nothing.
        QTest::keyRelease(w->EName, Qt::Key_F11);
        QVERIFY(w->simpr->isHidden());
    }

    void desiredTotalOfABaseRation()
    {
        open("NOsnDajba", false);
        RationSession &s = *w->Session;
        QCOMPARE(int(s.DjbKind), int(RationSession::BaseRation));
        // The total is set directly, without entering ingredients; the figures below are all
        // measured against this 12.5.
        s.DjbTotalKol = 12.5;
        QVERIFY(w->CFullkol->isEnabled() && !w->CFullkol->isChecked());
        // An empty edit takes the total quantity: no shortfall.
        w->EFullKol->clear();
        w->CFullkol->click();
        QVERIFY(w->EFullKol->isEnabled());
        QCOMPARE(w->EFullKol->text(), RealToText(0, QuantityPrecision, false, 12.5));
        // Desired and actual total are both 12.5, and a difference of zero is shown as empty text,
        // though its caption is visible.
        QVERIFY(w->LOst->text().isEmpty());
        QVERIFY(!w->LLOst->isHidden());

        w->EFullKol->setText(QStringLiteral("20"));
        emit w->EFullKol->editingFinished();
        // The shortfall is the desired total less the quantity: 20 - 12.5 = 7.5.
        QCOMPARE(w->LOst->text(), RealToText(0, QuantityPrecision, false, 7.5));
        {
            DialogScript script;
            script.ok();
            w->EFullKol->setText(QStringLiteral("10"));
            emit w->EFullKol->editingFinished();
            // 10 is below the 12.5 already in the ration. The message only informs: once it is
            // answered, the edit still holds 10.
            QCOMPARE(script.texts(), QStringList{SufficiencyTexts::totalBelowQuantity()});
        }
        QCOMPARE(w->EFullKol->text(), RealToText(0, QuantityPrecision, false, 10.0));
        {
            // a negative desired total is refused with its message
            DialogScript script;
            script.ok();
            w->EFullKol->setText(QStringLiteral("-5"));
            emit w->EFullKol->editingFinished();
            QCOMPARE(script.texts(),
                     QStringList{QStringLiteral("Числото трябва да е по-голямо или равно на 0 !")});
        }

        w->CFullkol->click();
        QVERIFY(!w->EFullKol->isEnabled());
        QVERIFY(w->LLOst->isHidden() && w->LOst->isHidden());
    }

    void commandsOfTheIndicatorMenu()
    {
        open("NOsnDajba", false);
        RationSession &s = *w->Session;
        // Clearing the flag here and again between the commands ties each later true to the one
        // command just triggered.
        s.DjbChanged = false;
        QVERIFY(w->CBalanceME->isChecked());
        w->item(QStringLiteral("NNoME"))->trigger();
        QVERIFY(!w->CBalanceME->isChecked());
        w->item(QStringLiteral("NMain"))->trigger();
        QVERIFY(s.DjbChanged);
        s.DjbChanged = false;
        w->item(QStringLiteral("NRightLim"))->trigger();
        QVERIFY(s.DjbChanged);
        // The command must leave the table's controls enabled, or the grid would stop following
        // its rows.
        QVERIFY(!s.RcPkztTable.controlsDisabled());

        // The title of "Дост.за" without the estimated parameter in the
        // ration: the information, no estimate.
        EstimParamCode = 0;
        {
            DialogScript script;
            script.ok();
            DBGrid *grid = w->RcPkztDBGrid;
            // The column is looked up by its field name, so the click finds its title even if the
            // columns are reordered.
            QVERIFY(ClickTitle(grid, grid->columnIndex(QStringLiteral("RCPKZT_DOST"))));
            QCOMPARE(script.texts(), QStringList{SufficiencyTexts::noParameter()});
        }
        // The way out through the message has to leave the controls enabled too.
        QVERIFY(!s.RcPkztTable.controlsDisabled());
    }
};

QTEST_MAIN(TestSettingsWindow)
#include "test_settingswindow.moc"
