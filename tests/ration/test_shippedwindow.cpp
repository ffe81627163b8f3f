// The ration editor's windows on a copy of the shipped database, as a new user
// works with the sample ration of the 650 kg lactating cow: what the matrix
// window, the indicator chooser and the dependency editor change is shown at
// once in the indicator grid.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QToolBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "norms/FullKind.h"
#include "platform/db/DbError.h"
#include "platform/ui/DBGrid.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Modal.h"
#include "platform/ui/StringGrid.h"
#include "platform/ui/TreeView.h"
#include "ration/LocalHrSt.h"
#include "common/RationWindowSteps.h"
#include "ration/MainDjb.h"
#include "ration/OsnKnc.h"
#include "ration/RationCompose.h"
#include "ration/RationMatrix.h"
#include "ration/RationMatrixRules.h"
#include "ration/RationPanels.h"
#include "ration/RationSession.h"
#include "ration/RcpChois.h"
#include "ration/SPDjb.h"

class TestShippedWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The global folders as they were before the run; `cleanupTestCase` puts them back.
    QString m_oldData, m_oldSettings;
    // Owned by the test: created in `init`, deleted and nulled in `cleanup`.
    TDAJBIFORM *w = nullptr;

    // Walks the ration's indicators and returns the code of the first one with this name, or 0 if
    // there is none, which is why callers check for a value above 0. The table's cursor moves: it
    // stays on the row found, or at the end.
    static qint32 indicatorNamed(RationSession &s, const QString &name)
    {
        db::Table &t = s.RcPkztTable;
        for (t.first(); !t.eof(); t.next())
            if (t.field(QStringLiteral("RCPKZT_CalcNAME")).asString() == name)
                return t.field(QStringLiteral("RCPKZT_CODE")).asInteger();
        return 0;
    }
    // Moves the table's cursor to the indicator's row. The result is an invalid QVariant if the
    // ration lacks the indicator, so `isNull()` is true both for a missing row and for an empty
    // field.
    static QVariant valueOf(RationSession &s, qint32 code, const char *field = "RCPKZT_STOIN")
    {
        if (!s.RcPkztTable.locate(QStringLiteral("RCPKZT_CODE"), code))
            return QVariant();
        return s.RcPkztTable.field(QLatin1String(field)).value();
    }

    // Every tree node marked as in the ration stands for an ingredient of
    // the ration, and the matrix has one row per ingredient, numbered 1..n.
    void rationAndMarksAgree()
    {
        // A check that fails in this helper returns from the helper only; the test is recorded as
        // failed, but the calling function goes on.
        RationSession &s = *w->Session;
        RationCompose c(s);
        for (QTreeWidgetItem *n = w->SrvnTree->topLevelItem(0); n;
             n = w->SrvnTree->nextInTreeOrder(n))
            if (TreeView::stateIndex(n) == 6)
                QVERIFY2(c.srvnInRation(TDAJBIFORM::srvnRec(n).Code), qPrintable(n->text(0)));
        QCOMPARE(s.matrix()->dataRowCount(), s.RcSrvnTable.recordCount());
        // The set finds an ingredient that was entered twice. The equal row counts above would not
        // show it if table and matrix had both gained the extra row.
        QSet<qint32> codes;
        QList<int> orders;
        for (s.RcSrvnTable.first(); !s.RcSrvnTable.eof(); s.RcSrvnTable.next()) {
            const qint32 code = s.RcSrvnTable.field(QStringLiteral("RCSRVN_CODE")).asInteger();
            QVERIFY(!codes.contains(code));
            codes.insert(code);
            QVERIFY(s.matrix()->rowOf(code) > 0);
            orders << s.RcSrvnTable.field(QStringLiteral("RCSRVN_ORDER")).asInteger();
        }
        // The rows come in the table's own sequence, so the numbers are sorted before they are
        // compared with 1, 2, 3 and so on. Numbers 2, 1, 3 pass; 1, 1, 3 fail at the second place,
        // where 2 is expected, and a gap fails in the same way.
        std::sort(orders.begin(), orders.end());
        for (int i = 0; i < orders.size(); ++i)
            QCOMPARE(orders[i], i + 1);
    }

    // The part of `refusedPutLeavesTheRationWhole` for the commands that put in several
    // ingredients at once. The first run of the command is made to fail and must leave an empty
    // ration; the second run, without the obstacle, must fill it without duplicates.
    void refusedStandardIngredients(const QString &command, const QString &failure)
    {
        // `init` left the sample ration open, so it is closed first; `CloseRation` reports through
        // `ok` whether it did so.
        bool ok = false;
        w->CloseRation(0, ok);
        QVERIFY(ok);
        Dialogs::takeShown();
        // a new full ration without its standard ingredients
        OpenNewFullRation(w);
        QVERIFY(w->rationViewShown());
        // Empties the record of messages, so that the count taken after the command covers the
        // command alone.
        Dialogs::takeShown();
        RationSession &s = *w->Session;
        QCOMPARE(s.RcSrvnTable.recordCount(), 0);
        QAction *item = w->item(command);
        QVERIFY(item && item->isEnabled());
        // The hook already on the table is kept: the counting hook passes each post on to it, and
        // it is put back afterwards.
        const db::Table::Event post = s.RcSrvnTable.beforePost;
        // Captured by reference in the hook below, so the hook has to be off the table before this
        // function returns.
        int posts = 0;
        if (failure == "read-only")
            DM->database()->execute(QStringLiteral("PRAGMA query_only = ON"));
        else
            // the second ingredient is refused, after the first went in
            s.RcSrvnTable.beforePost = [&posts, post](db::Table &t) {
                // Only inserts are counted; posts of edited rows pass. The first insert makes
                // `posts` 1 and goes in, the second makes it 2 and throws, and a third would go in
                // again, so a command that carried on after the error would leave rows behind.
                if (t.state() == db::Table::State::Insert && ++posts == 2)
                    throw db::DbError(QStringLiteral("database or disk is full"));
                if (post)
                    post(t);
            };
        item->trigger();
        DM->database()->execute(QStringLiteral("PRAGMA query_only = OFF"));
        s.RcSrvnTable.beforePost = post;
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        Dialogs::takeUnexpected();
        // One message for the whole command, not one for each ingredient.
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().text.startsWith(QLatin1String("Error in ")),
                 qPrintable(shown.first().text));
        // Proves that the refusal came part-way: at least one insert had passed the hook before
        // the one that threw.
        if (failure != "read-only")
            QVERIFY(posts >= 2);
        // The insert under way was cancelled, and both tables notify their grids again; a table
        // left with its controls disabled would leave its grid frozen.
        QCOMPARE(s.RcSrvnTable.state(), db::Table::State::Browse);
        QVERIFY(!s.RcSrvnTable.controlsDisabled());
        QVERIFY(!s.RcPkztTable.controlsDisabled());
        // The ingredient that went in before the refusal has to be gone as well, from the table
        // and from the matrix.
        QCOMPARE(s.RcSrvnTable.recordCount(), 0);
        QCOMPARE(s.matrix()->dataRowCount(), 0);
        rationAndMarksAgree();

        // The same command again, now without an obstacle. More than one row is required, since a
        // command with a single ingredient could not fail part-way; the agreement check then finds
        // any ingredient left over from the first run and put in twice.
        item->trigger();
        Dialogs::takeShown();
        Dialogs::takeUnexpected();
        QVERIFY(s.RcSrvnTable.recordCount() > 1);
        rationAndMarksAgree();
        // the grid shows every row of its table
        QCOMPARE(w->RcSrvnDBGrid->model()->rowCount(), s.RcSrvnTable.recordCount());
    }

    // Searches all descendants of the window, so it also finds actions that belong to popup menus.
    // Returns null if no action has this object name.
    static QAction *PopupItemOf(QWidget *window, const char *name)
    {
        for (QAction *a : window->findChildren<QAction *>())
            if (a->objectName() == QLatin1String(name))
                return a;
        return nullptr;
    }

private slots:
    // The order matters: the files are copied and the folder globals redirected before the session
    // is opened and the data module is created on it.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString file = m_dir.filePath(QStringLiteral("deved.sqlite"));
        QVERIFY(QFile::copy(QStringLiteral(ZELTA_SHIPPED_DATABASE), file));
        // `QFile::copy` takes over the permissions of the source, so a write-protected original
        // would give a copy that the tests could not write to.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        // The per-ration files lie in a subfolder beside the shipped database but are copied flat
        // next to the database copy, because `DataFolder` points there. A missing subfolder gives
        // an empty list, and nothing is copied.
        const QDir rations(QFileInfo(QStringLiteral(ZELTA_SHIPPED_DATABASE)).absolutePath() +
                           QStringLiteral("/rations"));
        for (const QString &name : rations.entryList(QDir::Files))
            QVERIFY(QFile::copy(rations.filePath(name), m_dir.filePath(name)));
        m_oldData = DataFolder;
        DataFolder = m_dir.path();
        m_oldSettings = SettingsFolder;
        SettingsFolder = m_dir.path();
        auto session = db::Session::open(file);
        db::Session::setCurrent(session);
        DM = new TDM;
        DM->setDatabase(session);
        // Every message is recorded and takes the safest answer.
        Dialogs::setScripted(true);
        DMRestrGroups = {3, 4};
    }
    // Takes the set-up down in reverse: the data module goes first, then the current session, then
    // the folder globals get their old values.
    void cleanupTestCase()
    {
        Dialogs::takeShown();
        Dialogs::takeUnexpected();
        Dialogs::setScripted(false);
        delete DM;
        DM = nullptr;
        db::Session::setCurrent(nullptr);
        DataFolder = m_oldData;
        SettingsFolder = m_oldSettings;
    }

    // The sample ration of the 650 kg cow, opened from the animal tree.
    void init()
    {
        // The global pointer is set before anything is loaded and refers to the same window as
        // `w`; `cleanup` clears both.
        w = new TDAJBIFORM;
        DAJBIFORM = w;
        QVERIFY(w->OpenTreeTablesAndLoad());
        // A fixed size and a shown window give the widgets real geometry, which the tests of label
        // positions and splitter widths depend on.
        w->resize(1280, 900);
        w->show();
        const auto found = w->AnimalTree->findItems(QStringLiteral("Лактиращи крави 650 кг"),
                                                    Qt::MatchExactly | Qt::MatchRecursive);
        // Exactly one match, at any depth of the tree; with two nodes of this name the tests might
        // work on another ration than they expect.
        QCOMPARE(found.size(), 1);
        w->AnimalTree->setCurrentItem(found.first());
        {
            // Stands in for the user at modal dialogs as long as it is in scope. The ration
            // chooser is accepted with the row it comes up with; any other dialog is rejected, so
            // that it cannot open something unexpected.
            Modal::ScopedHandler handler([](QDialog *d) {
                return qobject_cast<TRcChoiseForm *>(d) ? int(QDialog::Accepted)
                                                        : int(QDialog::Rejected);
            });
            w->item(QStringLiteral("NFullDajba"))->trigger();
        }
        QVERIFY(w->rationViewShown());
        // Opening the ration has nothing to say, and the test starts with an empty record of
        // messages.
        QCOMPARE(Dialogs::takeShown().size(), 0);
        // A global that outlives the window; a value set by an earlier test would otherwise reach
        // this one.
        EstimParamCode = 0;
    }
    // Runs after a failed test too, so it puts back settings that a test may have left changed
    // when a check ended it early.
    void cleanup()
    {
        Dialogs::setScripted(true);
        // The hook may hold references to local variables of the test that has just ended, so it
        // is dropped before the window goes.
        TDAJBIFORM::GroupChoiceWait = nullptr;
        delete w;
        w = nullptr;
        DAJBIFORM = nullptr;
        // Also discards what was recorded while the window was being deleted.
        Dialogs::takeShown();
        Dialogs::takeUnexpected();
        EstimParamCode = 0;
    }

    // A value changed in the matrix window ("Хранителна стойност", then
    // "Изход"): the indicator values follow at once.
    void matrixEditIsRecomputed()
    {
        RationSession &s = *w->Session;
        const qint32 cp = indicatorNamed(s, QStringLiteral("СУРОВ ПРОТЕИН"));
        QVERIFY(cp > 0);
        // Read before the edit; the value recomputed afterwards is measured against it.
        const double before = valueOf(s, cp).toDouble();
        RationMatrix &m = *s.matrix();
        const int col = m.colOf(cp);
        QVERIFY(col > 0);
        // the first ingredient with a quantity and some crude protein
        int row = -1;
        double quantity = 0.0, cell = 0.0;
        // The loop's `next()` still runs after a match, before `row < 0` ends it, so the table
        // then stands one row past the ingredient. Row, quantity and cell are therefore copied to
        // locals here.
        for (s.RcSrvnTable.first(); !s.RcSrvnTable.eof() && row < 0; s.RcSrvnTable.next()) {
            const db::Field &q = s.RcSrvnTable.field(QStringLiteral("RCSRVN_KOLICH"));
            const int r = m.rowOf(s.RcSrvnTable.field(QStringLiteral("RCSRVN_CODE")).asInteger());
            // All of these are needed for a visible effect: with no quantity or a zero cell,
            // doubling the cell would leave the indicator's total as it was.
            if (!q.isNull() && q.asFloat() > 0 && r > 0 && m.value(col, r) > 0) {
                row = r;
                quantity = q.asFloat();
                cell = m.value(col, r);
            }
        }
        QVERIFY(row > 0);
        bool accepted = false;
        QString caption;
        {
            Modal::ScopedHandler handler([&](QDialog *d) {
                auto *f = qobject_cast<TSPDjbForm *>(d);
                if (!f)
                    return int(QDialog::Rejected);
                // Taken down while the dialog is at hand and compared after the command has
                // returned.
                caption = f->windowTitle();
                const MatrixKeyColumns keys =
                    MatrixKeyColumnsOf(*f->matrix(), DM->SuhoCode, DM->WlagaCode);
                // Enters twice the old figure as text with one decimal, for example "340.0" for a
                // cell of 170, together with the text the cell shows now. The outcome is kept in
                // `accepted`, since a check inside the handler could not end the test.
                accepted = AcceptMatrixCell(*f->matrix(), col, row,
                                            QString::number(2 * cell, 'f', 1),
                                            f->matrix()->text(col, row), f->view(), keys);
                return int(QDialog::Accepted);
            });
            // The handler answers within this call, so the recomputed values can be read as soon
            // as it returns.
            w->item(QStringLiteral("NDjbHrSt"))->trigger();
        }
        QVERIFY(accepted);
        QCOMPARE(caption, QStringLiteral("Хранителна стойност на суровините в дажбата"));
        QCOMPARE(Dialogs::takeShown().size(), 0);
        QVERIFY(s.DjbChanged);
        const double after = valueOf(s, cp).toDouble();
        // Doubling the cell should add cell * quantity * 0.001 to the total. Half of that is asked
        // for, so that rounding cannot fail the test: with a cell of 170 and a quantity of 4 the
        // total has to rise by more than 0.34.
        QVERIFY2(after > before + 0.5 * cell * quantity * 0.001,
                 qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    }

    // Indicators added with the chooser have their values once its done
    // button closes it.
    void chooserDoneButtonGivesTheNewIndicatorsValues()
    {
        RationSession &s = *w->Session;
        w->item(QStringLiteral("NAddPkzt"))->trigger();
        db::Table &list = w->panels()->PListTable;
        QVERIFY(!list.isEmpty());
        list.first();
        // The column's name really contains a space; plain SQL has to put it in double quotes, as
        // the DELETE in a later test does.
        const qint32 code = list.field(QStringLiteral("PKZT_CODE ID")).asInteger();
        // "Избор" of the list's popup (Ctrl+I) takes it as a double click does
        QAction *choose = w->item(QStringLiteral("NIzbor"));
        QVERIFY(choose);
        QCOMPARE(choose->text(), QStringLiteral("Избор"));
        QCOMPARE(choose->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
        choose->trigger();
        // The choice puts the indicator into the ration's table at once; its matrix column and its
        // value are looked for only after the chooser has been closed.
        QVERIFY(s.RcPkztTable.locate(QStringLiteral("RCPKZT_CODE"), code));
        w->findChild<QToolButton *>(QStringLiteral("SBEdit"))->click();
        QCOMPARE(Dialogs::takeShown().size(), 0);
        QVERIFY(s.matrix()->colOf(code) > 0);
        // Fails both if the indicator's row is gone and if its value is still empty.
        QVERIFY(!valueOf(s, code).isNull());
        // the indicator grid has the focus again
        QCOMPARE(w->focusWidget(), static_cast<QWidget *>(w->RcPkztDBGrid));
    }

    // "ДА" in the dependency editor estimates "Дост.за" again for the limits
    // as they now stand.
    void dependencyEditorYesEstimatesSufficiency()
    {
        RationSession &s = *w->Session;
        const qint32 nel = indicatorNamed(s, QStringLiteral("НЕТНА ЕНЕРГИЯ ЗА ЛАКТАЦИЯ"));
        QVERIFY(nel > 0);
        // Counts the indicators whose "Дост.за" is filled in. Each call runs the table to its end,
        // so a test that needs a certain row has to locate it again afterwards.
        auto estimates = [&] {
            int n = 0;
            db::Table &t = s.RcPkztTable;
            for (t.first(); !t.eof(); t.next())
                n += t.field(QStringLiteral("RCPKZT_DOST")).asString().isEmpty() ? 0 : 1;
            return n;
        };
        // `init` set `EstimParamCode` to 0, and nothing is estimated yet; without this check,
        // estimates that were there from the start could pass for the editor's work.
        QCOMPARE(estimates(), 0);
        EstimParamCode = 2; // the daily milk yield
        // The count above left the table at its end, so the indicator is made current again before
        // the editor opens.
        QVERIFY(s.RcPkztTable.locate(QStringLiteral("RCPKZT_CODE"), nel));
        w->OpenDpndEditor(1);
        QVERIFY(w->panels()->dpnd.isOpen());
        QAction *defining = w->item(QStringLiteral("NOprPkzt"));
        QVERIFY(defining);
        QCOMPARE(defining->text(), QStringLiteral("Определящ показател"));
        // The editor is confirmed with its limits untouched; the confirmation alone has to bring
        // the estimates.
        w->findChild<QPushButton *>(QStringLiteral("BSave"))->click();
        QCOMPARE(Dialogs::takeShown().size(), 0);
        QVERIFY(estimates() > 0);
    }

    // The dependency editor's formula line: the formula whole, right of the
    // indicator's designation ("НЕЛ = 150*СВ..." shows more than its first
    // character).
    void dependencyEditorShowsTheWholeFormula()
    {
        RationSession &s = *w->Session;
        const qint32 nel = indicatorNamed(s, QStringLiteral("НЕТНА ЕНЕРГИЯ ЗА ЛАКТАЦИЯ"));
        QVERIFY(nel > 0);
        // Makes the indicator the current row before the popup command is run.
        QVERIFY(s.RcPkztTable.locate(QStringLiteral("RCPKZT_CODE"), nel));
        QAction *edit = PopupItemOf(w, "NEditMin");
        QVERIFY(edit);
        edit->trigger();
        QVERIFY(w->panels()->dpnd.isOpen());
        const QString formula = w->LForm->text();
        // With a formula of a single character, a label cut down to its first character would look
        // right.
        QVERIFY(formula.size() > 1);
        QVERIFY(w->LForm->isVisible());
        // Both labels have the same parent, so the `x` and `y` values compared below are in the
        // same coordinates.
        QCOMPARE(w->LForm->parentWidget(), w->LDpnd->parentWidget());
        // The text is measured in the label's own font: a formula that needs 180 pixels passes at
        // a width of 180 and fails at 179.
        QVERIFY2(w->LForm->width() >= w->LForm->fontMetrics().horizontalAdvance(formula),
                 qPrintable(QStringLiteral("%1 px for \"%2\"").arg(w->LForm->width()).arg(formula)));
        // The formula may begin where the designation ends but not overlap it: a designation at x
        // 10 with a width of 40 allows 50 or more.
        QVERIFY(w->LForm->x() >= w->LDpnd->x() + w->LDpnd->width());
        QCOMPARE(w->LForm->y(), w->LDpnd->y());
        // Leaves the editor by its cancel button, so the limits are not confirmed, and clears
        // whatever was recorded on the way.
        w->findChild<QPushButton *>(QStringLiteral("BCancel"))->click();
        Dialogs::takeShown();
        Dialogs::takeUnexpected();
    }

    // Leaving a changed ration through its question ("СПИСЪК ЖИВОТНИ", or
    // "Избор на дажба" and "Отказ" in the chooser), the question a real box
    // that takes the focus: the animal tree's tool buttons act at once.
    void animalToolButtonsActAfterLeaving_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("СПИСЪК ЖИВОТНИ") << "NSpis";
        QTest::newRow("Избор на дажба, Отказ") << "MOpenRecept";
    }
    void animalToolButtonsActAfterLeaving()
    {
        QFETCH(QString, command);
        QVERIFY(ShowActive(w));
        // The flag alone is enough to bring up the question about saving; no value is actually
        // edited.
        w->Session->DjbChanged = true;
        Dialogs::takeShown();
        Dialogs::takeUnexpected();
        // Queued before the command runs, because the question comes up within `trigger()`. "No"
        // leaves the ration without a save.
        Dialogs::pushAnswer(Dialogs::Answer::No);
        Dialogs::setRealBoxes(true);
        // Turns the real boxes off again however the function ends, also when a check returns
        // early.
        const auto boxesOff = qScopeGuard([] { Dialogs::setRealBoxes(false); });
        {
            // Rejects each dialog that comes up, which is the chooser's "Отказ" in the second row.
            Modal::ScopedHandler handler([](QDialog *) { return int(QDialog::Rejected); });
            w->item(command)->trigger();
        }
        QVERIFY(!w->rationViewShown());
        // The question and nothing else.
        QCOMPARE(Dialogs::takeShown().size(), 1);
        // Whether or not the window is active again yet, the tree is its
        // focus and its buttons act.
        QCOMPARE(w->focusWidget(), static_cast<QWidget *>(w->AnimalTree));
        // The toolbar's state follows events that may still be on their way, so the check is
        // repeated until it holds or the time runs out.
        QTRY_VERIFY(w->AnimalToolBar->isEnabled());
        QVERIFY(w->toolButton(QStringLiteral("ATBFull"))->isEnabled());
        QVERIFY(ShowActive(w));
        QTRY_VERIFY(w->AnimalTree->hasFocus());
        QVERIFY(w->AnimalToolBar->isEnabled());
    }

    // A drop, "В ДАЖБАТА" or one of the standard-ingredient commands that the
    // database refuses (the insert of an ingredient's row fails; for the
    // standard ingredients of a new ration without them, part-way): the
    // error is shown, the insert cancelled, both grids follow their tables
    // again, the matrix and the tree's marks are as they were; the next
    // attempt puts each ingredient in once.
    void refusedPutLeavesTheRationWhole_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("failure");
        // Two failures times five commands give ten rows, named like "drop, read-only".
        for (const char *failure : {"read-only", "refused post"})
            for (const char *command : {"drop", "NInDjb", "NADefault", "NODefault", "NKDefault"})
                QTest::addRow("%s, %s", command, failure)
                    << QString::fromLatin1(command) << QString::fromLatin1(failure);
    }
    void refusedPutLeavesTheRationWhole()
    {
        QFETCH(QString, command);
        QFETCH(QString, failure);
        // The three standard-ingredient commands need a new, empty ration and a failure part-way;
        // the other two put a single ingredient into the sample ration and are handled below.
        if (command.endsWith(QLatin1String("Default"))) {
            refusedStandardIngredients(command, failure);
            return;
        }
        RationSession &s = *w->Session;
        // an ingredient of the catalogue that the ration does not hold
        QTreeWidgetItem *node = nullptr;
        qint32 code = 0;
        for (QTreeWidgetItem *n = w->SrvnTree->topLevelItem(0); n && !node;
             n = w->SrvnTree->nextInTreeOrder(n)) {
            // Looks the node up in the catalogue by its text. A node without a matching row is
            // passed over, and so is an ingredient that the ration already holds; the first one
            // left is taken.
            db::Statement st(DM->database().get(),
                             QStringLiteral("SELECT SRVN_CODE FROM DSrvn WHERE SRVN_NAME = ? AND "
                                            "SRVN_VID >= 3"));
            st.bind(1, n->text(0));
            if (st.step() && !s.RcSrvnTable.locate(QStringLiteral("RCSRVN_CODE"),
                                                   st.value(0).toInt())) {
                node = n;
                code = st.value(0).toInt();
            }
        }
        QVERIFY(node);
        // What the ration looked like before the attempt; after the refusal it has to be the same
        // again.
        const int rows = s.RcSrvnTable.recordCount();
        const int matrixRows = s.matrix()->dataRowCount();
        const double total = s.DjbTotalKol;
        const db::Table::Event post = s.RcSrvnTable.beforePost;
        if (failure == "read-only")
            DM->database()->execute(QStringLiteral("PRAGMA query_only = ON"));
        else
            s.RcSrvnTable.beforePost = [](db::Table &) {
                // Every post throws here, with no counting, since only one ingredient is put in.
                throw db::DbError(QStringLiteral("database or disk is full"));
            };
        // Names the ingredient for both ways of putting it in: neither the drop, called with no
        // source, nor the command is told which one is meant.
        w->SrvnTree->setCurrentItem(node);
        // Used twice, first against the obstacle and then without it, so both attempts take the
        // same path.
        auto put = [&] {
            if (command == "drop")
                w->RcSrvnDBGrid->onDragDrop(nullptr, 0);
            else
                w->item(QStringLiteral("NInDjb"))->trigger();
        };
        put();
        // Lifted before the checks begin, because a failing one would return and leave the
        // database read-only for later tests.
        DM->database()->execute(QStringLiteral("PRAGMA query_only = OFF"));
        s.RcSrvnTable.beforePost = post;
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        Dialogs::takeUnexpected();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().text.startsWith(QLatin1String("Error in ")),
                 qPrintable(shown.first().text));
        // The refused insert is no longer pending; a table still in insert mode would carry the
        // unfinished row into the next attempt.
        QCOMPARE(s.RcSrvnTable.state(), db::Table::State::Browse);
        QVERIFY(!s.RcSrvnTable.controlsDisabled());
        QVERIFY(!s.RcPkztTable.controlsDisabled());
        QCOMPARE(s.RcSrvnTable.recordCount(), rows);
        QCOMPARE(s.matrix()->dataRowCount(), matrixRows);
        // A row number below 1 means that the matrix has no row for the ingredient.
        QVERIFY(s.matrix()->rowOf(code) < 1);
        QCOMPARE(s.DjbTotalKol, total);
        // State 6 marks a node as in the ration, so the refused ingredient must not show it.
        QVERIFY(TreeView::stateIndex(node) != 6);

        put();
        // Once the database takes it, it goes in without a word.
        {
            const QStringList said = TakeMessages();
            QVERIFY2(said.isEmpty(), qPrintable(said.join(QStringLiteral(" | "))));
        }
        QCOMPARE(s.RcSrvnTable.recordCount(), rows + 1);
        QCOMPARE(s.matrix()->dataRowCount(), matrixRows + 1);
        // The row count has shown that one row was added; this shows that it belongs to the
        // ingredient and is its only one, as each match adds 1.
        int held = 0;
        for (s.RcSrvnTable.first(); !s.RcSrvnTable.eof(); s.RcSrvnTable.next())
            held += s.RcSrvnTable.field(QStringLiteral("RCSRVN_CODE")).asInteger() == code;
        QCOMPARE(held, 1);
    }

    // A database that cannot be written: opening a ration of any kind, stored
    // or new, says once and plainly why no ration opens, and the catalogue
    // view stays usable; once it can be written the ration opens.
    void readOnlyDatabaseOpensNoRation_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("stored");
        // Three kinds of ration, each opened from storage and as a new one, give six rows.
        for (const char *command : {"NFullDajba", "NOsnDajba", "NKncDajba"})
            for (const bool stored : {true, false})
                QTest::addRow("%s, %s", command, stored ? "stored" : "new")
                    << QString::fromLatin1(command) << stored;
    }
    void readOnlyDatabaseOpensNoRation()
    {
        QFETCH(QString, command);
        QFETCH(bool, stored);
        // The sample ration is closed first, so that `rationOpen()` below speaks of this opening
        // alone.
        bool ok = false;
        w->CloseRation(0, ok);
        QVERIFY(ok);
        Dialogs::takeShown();
        // One attempt, with its handler in scope only for that call. It is used twice, so the
        // dialogs are answered alike with the database read-only and writable.
        auto open = [&] {
            Modal::ScopedHandler handler([stored](QDialog *d) {
                if (auto *chooser = qobject_cast<TRcChoiseForm *>(d)) {
                    if (stored)
                        return int(QDialog::Accepted);
                    // The button is clicked on the dialog itself, and the result it sets is handed
                    // back as if the user had ended the dialog.
                    chooser->BNew->click();
                    return chooser->result();
                }
                if (auto *form = qobject_cast<TFullKindForm *>(d)) {
                    // If a new ration asks for its kind, the first one on offer is taken.
                    form->setItemIndex(0);
                    form->YesBtn->click();
                    return form->result();
                }
                return int(QDialog::Rejected);
            });
            w->item(command)->trigger();
        };
        // Switched on only for the opening; the ration above was closed while the database could
        // still be written.
        DM->database()->execute(QStringLiteral("PRAGMA query_only = ON"));
        open();
        DM->database()->execute(QStringLiteral("PRAGMA query_only = OFF"));
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        Dialogs::takeUnexpected();
        QCOMPARE(shown.size(), 1);
        // The plain explanation, not the general "Error in " text that other refusals give.
        QCOMPARE(shown.first().text, RationSession::readOnlyOpenText());
        QVERIFY(!w->rationViewShown());
        // A refused opening leaves nothing half done: no open ration in the session, no command
        // still pending, and the same command ready for another try.
        QVERIFY(!w->Session->rationOpen());
        QVERIFY(!w->commandPending());
        QVERIFY(w->item(command)->isEnabled());
        open();
        Dialogs::takeShown();
        Dialogs::takeUnexpected();
        QVERIFY(w->rationViewShown());
    }

    // The database made unwritable while a changed ration is open, then
    // "Запис": one message; the ration stays open, changed and as it was on
    // screen; leaving it asks the usual question.
    void unwritableDatabaseSaveSaysItOnce_data()
    {
        // Two ways of making the database unwritable, each with scripted and with real message
        // boxes.
        QTest::addColumn<bool>("realBoxes");
        QTest::addColumn<bool>("journal");
        QTest::newRow("read-only, scripted") << false << false;
        QTest::newRow("read-only, real boxes") << true << false;
        QTest::newRow("no journal, scripted") << false << true;
        QTest::newRow("no journal, real boxes") << true << true;
    }
    void unwritableDatabaseSaveSaysItOnce()
    {
        QFETCH(bool, realBoxes);
        QFETCH(bool, journal);
        RationSession &s = *w->Session;
        db::Table &t = s.RcSrvnTable;
        t.first();
        const qint32 first = t.field(QStringLiteral("RCSRVN_CODE")).asInteger();
        // The quantity as stored; the table is to hold one more, and the database must go on
        // holding this figure until a save succeeds.
        const double quantity = t.field(QStringLiteral("RCSRVN_KOLICH")).asFloat();
        t.edit();
        t.field(QStringLiteral("RCSRVN_KOLICH")).setAsFloat(quantity + 1.0);
        t.post();
        // Recomputes the totals for the changed quantity, so that the label read below already
        // shows the edited ration.
        RationCompose(s, w->composeHost()).QuantityChanged();
        s.DjbChanged = true;
        const int rows = t.recordCount();
        const QString total = w->LKol->text();
        QVERIFY(ShowActive(w));
        Dialogs::takeShown();
        Dialogs::takeUnexpected();
        // Answers the one message about the refused save.
        Dialogs::pushAnswer(Dialogs::Answer::Ok);
        if (realBoxes)
            Dialogs::setRealBoxes(true);
        const auto boxesOff = qScopeGuard([] { Dialogs::setRealBoxes(false); });
        // The folder refuses the journal of every write, as one whose rights
        // were taken away does.
        const QString journalPath = DM->database()->filePath() + QStringLiteral("-journal");
        if (journal)
            QVERIFY(QDir().mkdir(journalPath));
        else
            DM->database()->execute(QStringLiteral("PRAGMA query_only = ON"));
        w->item(QStringLiteral("MSaveRecept"))->trigger();
        // Whatever the window does after the box (focus back, repaint) says
        // nothing more.
        w->repaint();
        // Delivers the focus and paint events that closing the box left in the queue; a second
        // message would come up here and be counted.
        QCoreApplication::processEvents();
        QCOMPARE(Dialogs::takeShown().size(), 1);
        QVERIFY(w->rationViewShown());
        // The refused save must not clear the flag, or leaving the ration would drop the edit
        // without asking.
        QVERIFY(s.DjbChanged);
        QCOMPARE(w->RcSrvnDBGrid->model()->rowCount(), rows);
        QCOMPARE(w->LKol->text(), total);
        // Leaving asks the usual question; Yes is refused once more and the
        // ration stays, No leaves it.
        Dialogs::pushAnswer(Dialogs::Answer::Yes);
        // The answers are used in order: "Yes" for the question, then "Ok" for the message that
        // the save was refused. Together they make the two texts expected below.
        Dialogs::pushAnswer(Dialogs::Answer::Ok);
        w->item(QStringLiteral("NSpis"))->trigger();
        QCoreApplication::processEvents();
        QStringList texts;
        for (const auto &m : Dialogs::takeShown())
            texts << m.text;
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts.first(), QStringLiteral("Запис на направените промени?"));
        QVERIFY(w->rationViewShown());
        // The database can be written again: nothing of the refused saves
        // was stored, and the ration is as it was edited.
        DM->database()->execute(QStringLiteral("PRAGMA query_only = OFF"));
        // Only the journal variant made the directory; `rmdir` also requires it to be empty.
        QVERIFY(!journal || QDir().rmdir(journalPath));
        QCOMPARE(t.recordCount(), rows);
        QVERIFY(t.locate(QStringLiteral("RCSRVN_CODE"), first));
        QCOMPARE(t.field(QStringLiteral("RCSRVN_KOLICH")).asFloat(), quantity + 1.0);
        {
            // Reads the stored row past the session's tables. With 10 stored, the table above
            // holds 11 and this query must still give 10, which shows that neither refused save
            // got through in part.
            db::Statement st(DM->database().get(),
                             QStringLiteral("SELECT RSALL_KOLICH FROM DRSAll WHERE RSALL_RCODE = ? "
                                            "AND RSALL_SCODE = ?"));
            st.bind(1, s.DjbCode);
            st.bind(2, first);
            QVERIFY(st.step());
            QCOMPARE(st.value(0).toDouble(), quantity);
        }
        // The changes are still unsaved, so the question comes once more; "No" now leaves the
        // ration.
        Dialogs::pushAnswer(Dialogs::Answer::No);
        w->item(QStringLiteral("NSpis"))->trigger();
        QVERIFY(!w->rationViewShown());
        Dialogs::takeShown();
        Dialogs::takeUnexpected();
        Dialogs::setRealBoxes(false);
    }

    // An indicator added through "Редакция в базата данни" of the indicator
    // catalogue while the ration is open gets its column in the matrix, zero
    // in every ingredient's row, and the matrix grid shows it.
    void indicatorAddedInTheCatalogueGetsItsColumn()
    {
        RationSession &s = *w->Session;
        RationMatrix &m = *s.matrix();
        const int cols = m.dataColCount();
        qint32 added = 0;
        {
            // Does the user's work in the catalogue: while the dialog is up, a row is inserted
            // straight into its table. The dialog then ends as rejected, so the new column may not
            // depend on how it was closed.
            Modal::ScopedHandler handler([&](QDialog *d) {
                // The form is recognised by its class name as text, so its type need not be
                // declared here.
                if (!d->inherits("TGreenPokazForm"))
                    return int(QDialog::Rejected);
                db::Statement st(DM->database().get(),
                                 QStringLiteral("INSERT INTO DPkzt (PKZT_ORDER, PKZT_NAME, "
                                                "PKZT_OZN, PKZT_DIM, PKZT_PREC, PKZT_ZERO) VALUES "
                                                "(999, 'НОВ ПОКАЗАТЕЛ', 'НП', 1, 2, 0)"));
                st.exec();
                // Gives the key of the insert just made on this connection, so it is read before
                // anything else is inserted. If the dialog does not come up, `added` stays 0 and
                // the check below fails.
                db::Statement id(DM->database().get(), QStringLiteral("SELECT last_insert_rowid()"));
                if (id.step())
                    added = qint32(id.int64(0));
                return int(QDialog::Rejected);
            });
            w->item(QStringLiteral("NDjbDBPkzt"))->trigger();
        }
        QVERIFY(added > 0);
        QVERIFY(w->rationViewShown());
        QCOMPARE(m.dataColCount(), cols + 1);
        const int c = m.colOf(added);
        QVERIFY(c > 0);
        // The inserted row comes back in the column: PKZT_OZN as its title, PKZT_PREC 2 as its
        // precision, and PKZT_ZERO 0 as a column that takes no negative values.
        QCOMPARE(m.colTitle(c), QStringLiteral("НП"));
        QCOMPARE(int(m.column(c).Prec), 2);
        QVERIFY(m.column(c).NonNeg);
        // Matrix rows are counted from 1. A zero is shown as "0", without the two decimals of the
        // column's precision.
        for (int r = 1; r <= m.dataRowCount(); ++r) {
            QCOMPARE(m.value(c, r), 0.0);
            QCOMPARE(m.text(c, r), QStringLiteral("0"));
        }
        QVERIFY(w->SPDjbForm);
        // The grid is compared with `colCount()`, the number of all columns, not with the count of
        // data columns used above.
        QCOMPARE(w->SPDjbForm->SPGrid->colCount(), m.colCount());
        QVERIFY(!s.RcPkztTable.controlsDisabled());
        Dialogs::takeShown();
        Dialogs::takeUnexpected();
        bool ok = false;
        // Clears the flag so that closing neither asks about the ration nor stores it with the
        // extra indicator.
        s.DjbChanged = false;
        w->CloseRation(0, ok);
        QVERIFY(ok);
        // The later tests share the database, so the indicator is taken out again, after the
        // ration that used it has been closed. The double quotes are needed for the space in the
        // column's name.
        db::Statement del(DM->database().get(),
                          QStringLiteral("DELETE FROM DPkzt WHERE \"PKZT_CODE ID\" = ?"));
        del.bind(1, added);
        del.exec();
    }

    // "Избор" for another category that the database refuses: the error is
    // shown and the window is back in a usable catalogue view, with its
    // caption, its menu and its commands, and it may close.
    void refusedOtherCategoryReturnsToTheCatalogue()
    {
        w->item(QStringLiteral("NNewAnimal"))->trigger();
        QVERIFY(w->Session->state() == RationSession::State::OtherCategory);
        const auto found = w->AnimalTree->findItems(QStringLiteral("Сухостойни крави"),
                                                    Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(found.size(), 1);
        // The category has to be current before the button is pressed; the database is made
        // read-only only after that, so the refusal falls on the choice itself.
        w->AnimalTree->setCurrentItem(found.first());
        DM->database()->execute(QStringLiteral("PRAGMA query_only = ON"));
        w->findChild<QPushButton *>(QStringLiteral("BOIzbor"))->click();
        DM->database()->execute(QStringLiteral("PRAGMA query_only = OFF"));
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        Dialogs::takeUnexpected();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().text.startsWith(QLatin1String("Error in ")),
                 qPrintable(shown.first().text));
        QVERIFY(!w->rationViewShown());
        QVERIFY(!w->Session->rationOpen());
        QCOMPARE(w->windowTitle(), RationSession::catalogueCaption());
        // No command counts as still running, and the menu offers the openings again.
        QVERIFY(!w->commandPending());
        QVERIFY(w->item(QStringLiteral("NFullDajba"))->isEnabled());
        // the next opening works
        {
            Modal::ScopedHandler handler([](QDialog *d) {
                return qobject_cast<TRcChoiseForm *>(d) ? int(QDialog::Accepted)
                                                        : int(QDialog::Rejected);
            });
            w->item(QStringLiteral("NFullDajba"))->trigger();
        }
        QVERIFY(w->rationViewShown());
        bool ok = false;
        w->CloseRation(0, ok);
        QVERIFY(ok);
        // `close()` returns true only if the window accepts it; a session stuck in the
        // other-category state could refuse.
        QVERIFY(w->close());
    }

    // The group choice of a base ration saved as an ingredient, after the
    // focus went to another control: the ingredient tree stays usable, and
    // Enter (the tree's current group) or Esc (the ingredient abandoned) end
    // the choice wherever the focus is.
    void groupChoiceOutlivesAFocusChange_data()
    {
        // With true the group is chosen; with false the choice is given up.
        QTest::addColumn<bool>("enter");
        QTest::newRow("Enter") << true;
        QTest::newRow("Esc") << false;
    }
    void groupChoiceOutlivesAFocusChange()
    {
        QFETCH(bool, enter);
        bool ok = false;
        w->CloseRation(0, ok);
        QVERIFY(ok);
        Dialogs::takeShown();
        {
            Modal::ScopedHandler handler([](QDialog *d) {
                if (auto *chooser = qobject_cast<TRcChoiseForm *>(d)) {
                    // Starts a new base ration instead of opening a stored one.
                    chooser->BNew->click();
                    return chooser->result();
                }
                return int(QDialog::Rejected);
            });
            w->item(QStringLiteral("NOsnDajba"))->trigger();
        }
        QVERIFY(w->rationViewShown());
        RationSession &s = *w->Session;
        const auto hay = w->SrvnTree->findItems(QStringLiteral("Люцерново сено"),
                                                Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(hay.size(), 1);
        // The group that holds the hay, made current during the choice so that Enter has a group
        // to take.
        QTreeWidgetItem *group = hay.first()->parent();
        w->SrvnTree->setCurrentItem(hay.first());
        w->item(QStringLiteral("NInDjb"))->trigger();
        {
            const QStringList said = TakeMessages();
            QVERIFY2(said.isEmpty(), qPrintable(said.join(QStringLiteral(" | "))));
        }
        const qint32 hayCode = TDAJBIFORM::srvnRec(hay.first()).Code;
        QVERIFY(s.RcSrvnTable.locate(QStringLiteral("RCSRVN_CODE"), hayCode));
        // The ration gets a quantity before it is saved, and the totals are recomputed from it.
        s.RcSrvnTable.edit();
        s.RcSrvnTable.field(QStringLiteral("RCSRVN_KOLICH")).setAsFloat(4.0);
        s.RcSrvnTable.post();
        RationCompose(s, w->composeHost()).QuantityChanged();
        // Different names for the two rows, which share one database, so the second does not meet
        // a name stored by the first.
        w->EName->setText(enter ? QStringLiteral("Base 1") : QStringLiteral("Base 2"));
        // `setText` does not emit `textEdited`, which Qt reserves for typing, so the signal is
        // sent by hand to let the window notice the name.
        Q_EMIT w->EName->textEdited(w->EName->text());
        QVERIFY(QTest::qWaitForWindowExposed(w));

        // Both start with the value that fails: if the hook below is not called at all, the checks
        // after the save show it.
        bool usable = false, choosing = true;
        // Called by the window while it waits for the group, inside the save command. It refers to
        // locals of this test, and `cleanup` removes it.
        TDAJBIFORM::GroupChoiceWait = [&](TDAJBIFORM &win) {
            win.SrvnTree->setCurrentItem(group);
            // A disabled control cannot take the focus, so the name field is enabled before the
            // focus is moved to it.
            win.EName->setEnabled(true);
            win.EName->setFocus();
            QCoreApplication::processEvents();
            // Read after the focus change has been processed, when the tree could have been
            // disabled by it.
            usable = win.SrvnTree->isEnabled();
            // There is no focused widget if the application is not active; the key then goes to
            // the window itself.
            QWidget *focused = QApplication::focusWidget();
            QTest::keyClick(focused ? focused : static_cast<QWidget *>(&win),
                            enter ? Qt::Key_Return : Qt::Key_Escape);
            // Read right after the key press, so it tells whether the key itself ended the choice.
            choosing = win.Session->state() == RationSession::State::GroupChoice;
        };
        QStringList texts;
        {
            DialogScript script;
            // The answers for the save's questions, in the order in which they come. The texts are
            // fetched while the script still exists.
            script.yes().ok().no();
            w->item(QStringLiteral("MSaveRecept"))->trigger();
            texts = script.texts();
        }
        QVERIFY2(texts.contains(QStringLiteral("Посочете група суровини. ESC - отказ от запис.")),
                 qPrintable(texts.join(QLatin1Char('|'))));
        // The rest of the test relies on recorded messages, so scripted mode is set again once the
        // script is gone.
        Dialogs::setScripted(true);
        QVERIFY(usable);
        QVERIFY(!choosing);
        QCOMPARE(s.state(), RationSession::State::Ration);
        QVERIFY(!TDAJBIFORM::groupPickingMode());
        QVERIFY(w->SrvnTree->isEnabled());
        QVERIFY(w->item(QStringLiteral("MSaveRecept"))->isEnabled());
        // Enter gives the ration an ingredient code; Esc leaves it without one.
        QCOMPARE(s.DjbSrvnCode > 0, enter);
        // After Esc no ingredient stands for the ration, so there is no node whose mark could be
        // checked.
        if (!enter)
            return;

        // The base ration now stands for an ingredient: an opening of it that
        // the database refuses leaves no mark on the ingredient's node, so it
        // can go into the next ration.
        w->CloseRation(0, ok);
        QVERIFY(ok);
        QVERIFY(!w->rationViewShown());
        bool marked = false;
        {
            Modal::ScopedHandler handler([&](QDialog *d) {
                if (!qobject_cast<TRcChoiseForm *>(d))
                    return int(QDialog::Rejected);
                // the chooser's row is the base ration; then the database fails
                DM->database()->execute(QStringLiteral("PRAGMA query_only = ON"));
                // The database becomes read-only only now, so the chooser itself still opens
                // normally and the refusal falls on the opening of the accepted row.
                return int(QDialog::Accepted);
            });
            w->item(QStringLiteral("NOsnDajba"))->trigger();
        }
        DM->database()->execute(QStringLiteral("PRAGMA query_only = OFF"));
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QVERIFY(!w->rationViewShown());
        // State 8 is the mark looked for, another one than the 6 of ingredients in the ration. The
        // whole tree is searched, and one marked node is enough to fail.
        for (QTreeWidgetItem *n = w->SrvnTree->topLevelItem(0); n;
             n = w->SrvnTree->nextInTreeOrder(n))
            marked = marked || TreeView::stateIndex(n) == 8;
        QVERIFY(!marked);
    }

    // Leaving the ration ("Изход") gives the catalogue view back as it was:
    // the animal panel with its width, the animal tree focused and its
    // toolbar acting.
    void leavingRestoresTheCatalogueView()
    {
        QApplication::setActiveWindow(w);
        // Not every platform lets a test activate its window, so the outcome is kept and the
        // toolbar is checked only if it worked.
        const bool active = QTest::qWaitForWindowActive(w);
        // While a ration is open the animal panel is folded to width 0; leaving has to unfold it.
        QCOMPARE(w->ViewSplitter->sizes().value(0), 0);
        w->item(QStringLiteral("NSpis"))->trigger();
        // An unchanged ration is left without a question.
        QCOMPARE(Dialogs::takeShown().size(), 0);
        QVERIFY(!w->rationViewShown());
        // Lets the layout settle before the widths are read.
        QCoreApplication::processEvents();
        const QList<int> sizes = w->ViewSplitter->sizes();
        QVERIFY(sizes.value(0) > 100);
        QVERIFY(w->AnimalTree->isEnabled());
        QCOMPARE(QApplication::focusWidget() == w->AnimalTree || w->focusWidget() == w->AnimalTree,
                 true);
        // the toolbar follows the focus of an active window
        if (active)
            QVERIFY(w->AnimalToolBar->isEnabled());
        // again, to the same sizes
        {
            Modal::ScopedHandler handler([](QDialog *d) {
                return qobject_cast<TRcChoiseForm *>(d) ? int(QDialog::Accepted)
                                                        : int(QDialog::Rejected);
            });
            w->item(QStringLiteral("NFullDajba"))->trigger();
        }
        QVERIFY(w->rationViewShown());
        w->item(QStringLiteral("NSpis"))->trigger();
        QCoreApplication::processEvents();
        // A second round trip has to end at the same widths; a restore that lost a few pixels each
        // time would show here.
        QCOMPARE(w->ViewSplitter->sizes(), sizes);
    }

    // A per-ration file that cannot be written (its temporary name is taken)
    // stores nothing: the save leaves the stored ration and its files as they
    // were and the ration changed; the split stores neither ration, and its
    // next "Запис" stores both with their files.
    void refusedFileStoresNothing_data()
    {
        QTest::addColumn<bool>("split");
        QTest::newRow("save") << false;
        QTest::newRow("split") << true;
    }
    void refusedFileStoresNothing()
    {
        QFETCH(bool, split);
        RationSession &s = *w->Session;
        const auto db = DM->database();
        // Returns the first column of the first row, or -1 if there is none, which no count or
        // code equals.
        auto number = [&](const QString &sql) {
            db::Statement st(db.get(), sql);
            return st.step() ? st.value(0).toInt() : -1;
        };
        // A file that cannot be opened reads as empty. The values are therefore checked to be
        // non-empty first, so that the later comparison cannot pass with two unreadable files.
        auto read = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QStringList own = LocalHrStFiles(s.DjbCode, RationSession::FullRation);
        const QByteArray ownValues = read(own.at(2));
        QVERIFY(!ownValues.isEmpty());
        // The code that the next base ration will get: `sqlite_sequence` holds the last one given,
        // so 12 leads to 13, and a table without an entry leads to 1. It is needed because the
        // file has to be blocked before the ration exists.
        const int nextOsn = number(QStringLiteral(
                                "SELECT COALESCE((SELECT seq FROM sqlite_sequence WHERE name = "
                                "'DAllOsn'), 0) + 1"));
        const QString blocked =
            (split ? LocalHrStFiles(nextOsn, RationSession::BaseRation) : own).at(2) +
            QStringLiteral(".tmp");
        // A directory under the temporary name keeps the file of that name from being created.
        QVERIFY(QDir().mkdir(blocked));
        // Only plain files are listed, so the blocking directory itself does not count as a
        // leftover.
        auto leftovers = [&] {
            QStringList l = QDir(DataFolder).entryList({QStringLiteral("*.tmp"),
                                                        QStringLiteral("*.commit")},
                                                       QDir::Files);
            return l;
        };

        if (!split) {
            const int code = s.DjbCode;
            s.RcSrvnTable.first();
            const qint32 first = s.RcSrvnTable.field(QStringLiteral("RCSRVN_CODE")).asInteger();
            const double quantity = s.RcSrvnTable.field(QStringLiteral("RCSRVN_KOLICH")).asFloat();
            s.RcSrvnTable.edit();
            s.RcSrvnTable.field(QStringLiteral("RCSRVN_KOLICH")).setAsFloat(quantity + 1.0);
            s.RcSrvnTable.post();
            s.DjbChanged = true;
            // Asks the database anew on each call, past the edited table in memory; -1 means that
            // the row is missing.
            auto stored = [&] {
                db::Statement q(db.get(), QStringLiteral("SELECT RSALL_KOLICH FROM DRSAll WHERE "
                                                         "RSALL_RCODE = ? AND RSALL_SCODE = ?"));
                q.bind(1, code);
                q.bind(2, first);
                return q.step() ? q.value(0).toDouble() : -1.0;
            };
            // The edit so far lives only in the session; this is the figure that the refused save
            // has to leave in place.
            QCOMPARE(stored(), quantity);
            w->item(QStringLiteral("MSaveRecept"))->trigger();
            const QList<Dialogs::Shown> shown = Dialogs::takeShown();
            QCOMPARE(shown.size(), 1);
            QVERIFY2(shown.first().text.contains(QStringLiteral("не може да бъде записан")),
                     qPrintable(shown.first().text));
            QVERIFY(s.DjbChanged);
            // Only the file was blocked, yet the database row must be unchanged as well: rows and
            // files are stored together or not at all.
            QCOMPARE(stored(), quantity);
            QCOMPARE(read(own.at(2)), ownValues);
            QCOMPARE(leftovers(), QStringList());
            QVERIFY(QDir().rmdir(blocked));
            // With the name free again, the same command stores the edit and clears the flag
            // without a message.
            w->item(QStringLiteral("MSaveRecept"))->trigger();
            QCOMPARE(Dialogs::takeShown().size(), 0);
            QVERIFY(!s.DjbChanged);
            QCOMPARE(stored(), quantity + 1.0);
            QCOMPARE(leftovers(), QStringList());
            return;
        }

        // Counts before the split; the refused save must leave both as they are, the second one
        // must raise each by one.
        const int osn = number(QStringLiteral("SELECT COUNT(*) FROM DAllOsn"));
        const int knc = number(QStringLiteral("SELECT COUNT(*) FROM DAllKnc"));
        QStringList first, second;
        // Start at -1, which no count equals, so the test fails if the form does not come up.
        int osnAfterFirst = -1, kncAfterFirst = -1;
        {
            // Both saves are made within one run of the form, because the second has to start from
            // the state that the refused one left behind.
            Modal::ScopedHandler handler([&](QDialog *d) {
                auto *form = qobject_cast<TOsnKncForm *>(d);
                if (!form)
                    return int(QDialog::Rejected);
                form->item(QStringLiteral("NAuto"))->trigger();
                form->BSave->click();
                // The messages are taken after each click, so those of the refused save and those
                // of the repeated one stay apart.
                for (const auto &m : Dialogs::takeShown())
                    first << m.text;
                // Counted between the two saves, before the second can add its rows.
                osnAfterFirst = number(QStringLiteral("SELECT COUNT(*) FROM DAllOsn"));
                kncAfterFirst = number(QStringLiteral("SELECT COUNT(*) FROM DAllKnc"));
                QDir().rmdir(blocked);
                form->BSave->click();
                for (const auto &m : Dialogs::takeShown())
                    second << m.text;
                return form->result();
            });
            w->item(QStringLiteral("NOsnKnc"))->trigger();
        }
        QCOMPARE(first.size(), 1);
        QVERIFY2(first.first().contains(QStringLiteral("не може да бъде записан")), qPrintable(first.first()));
        QCOMPARE(osnAfterFirst, osn);
        QCOMPARE(kncAfterFirst, knc);
        QCOMPARE(second, QStringList());
        QCOMPARE(number(QStringLiteral("SELECT COUNT(*) FROM DAllOsn")), osn + 1);
        QCOMPARE(number(QStringLiteral("SELECT COUNT(*) FROM DAllKnc")), knc + 1);
        // The rows just added are taken to be those with the highest codes, and their codes lead
        // to the names of their files.
        const int osnCode = number(QStringLiteral("SELECT MAX(ALLOSN_CODE) FROM DAllOsn"));
        const int kncCode = number(QStringLiteral("SELECT MAX(ALLKNC_CODE) FROM DAllKnc"));
        for (const QString &f : LocalHrStFiles(osnCode, RationSession::BaseRation) +
                                    LocalHrStFiles(kncCode, RationSession::Concentrate))
            QVERIFY2(QFileInfo::exists(f), qPrintable(f));
        QCOMPARE(leftovers(), QStringList());
    }
};

// Provides the `main` that creates the application and runs the private slots as tests. The
// include after it is needed because a class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_MAIN(TestShippedWindow)
#include "test_shippedwindow.moc"
