// The properties of one ingredient ("Характеристики" on an ingredient of the
// tree): what the dialog shows for a stored row, what "Запис" writes, the
// precision keys, the inclusion boxes, the notes, composite ingredients, and
// the tree node that follows the stored row.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/ModalForm.h"
#include "common/RationGridSteps.h"
#include "common/RationWindowSteps.h"
#include "common/UserCommands.h"
#include "core/DMu.h"
#include "core/Measure.h"
#include "core/RealUtil.h"
#include "ingredients/InfoForm.h"
#include "ingredients/SManyPrp.h"
#include "ingredients/SrvnProp.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Modal.h"
#include "platform/ui/StringGrid.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationMatrix.h"
#include "ration/RationSession.h"

namespace {

// The value comes straight from the database, so the tests check what was really written and not
// what the form or a tree node holds. A NULL column and a missing row both give an invalid
// QVariant, whose toInt() is 0; where that difference matters, test isNull() first. The column
// name goes into the text because SQL cannot bind a name, while the code is bound as a parameter.
QVariant stored(int code, const char *field)
{
    db::Statement q(
        DM->database().get(),
        QStringLiteral("SELECT %1 FROM DSrvn WHERE SRVN_CODE = ?").arg(QLatin1String(field)));
    q.bind(1, code);
    return q.step() && !q.isNull(0) ? q.value(0) : QVariant();
}

// Searches every depth of the tree for the exact name and gives the first match, or null when
// there is none. Names used with it should be unique in the tree, or another node may be picked.
QTreeWidgetItem *node(QTreeWidget *tree, const QString &name)
{
    const auto found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// A missing widget ends the whole test program through qFatal: QVERIFY returns without a value and
// so cannot be used in a function that has to give a pointer.
template <class W> W *child(QWidget *w, const QString &name)
{
    W *c = w->findChild<W *>(name);
    if (!c)
        qFatal("no %s", qPrintable(name));
    return c;
}

// "Характеристики" of the ingredient tree's popup on its current node.
bool ChooseProperties(TDAJBIFORM *w)
{
    // The caller sets the current item first. The same command serves both kinds of node: on
    // "Сено" it opens TSrvnPropForm, on the group "Фуражи" TSManyPrpForm.
    return ChooseContextItemAtCurrent(w->SrvnTree, QStringLiteral("NProperties"));
}

// Opens the dialog through the tree's command on ingredient 2 after the SQL
// given, lets Act work on it and gives its result.
struct PropRun {
    MainWindowFixture f;
    // Declared after f so that it is destroyed before it: the window goes while the fixture it was
    // opened from still exists.
    std::unique_ptr<TDAJBIFORM> w;
    explicit PropRun(const QString &sql = QString())
    {
        f.addSrvn(1, 0, QStringLiteral("Фуражи"), false, 1);
        f.addSrvn(2, 1, QStringLiteral("Сено"), true, 1);
        // The SQL has to run before the window is opened, so that the tree is built from the
        // changed row and agrees with the dialog.
        if (!sql.isEmpty())
            f.exec(sql);
        w.reset(f.openWindow());
    }
    // May be called several times on one PropRun: the window stays open, so a later call starts
    // from the row the earlier one stored. The result is whatever act returns, or -1 if act did
    // not run.
    int run(const std::function<int(TSrvnPropForm *)> &act)
    {
        int result = -1;
        // qFail records the failure without leaving the function, so the code below still runs;
        // QVERIFY would need a void function.
        if (!ShowActive(w.get()))
            QTest::qFail("the main window did not become active", __FILE__, __LINE__);
        w->SrvnTree->setCurrentItem(node(w->SrvnTree, QStringLiteral("Сено")));
        bool given = false;
        // Two things can go wrong: the form does not appear, or the command is not given. The
        // callback sets given while RunInModalForm runs, so it has to be tested after that call,
        // which the order of the || ensures.
        if (!RunInModalForm<TSrvnPropForm>(
                [&] { given = ChooseProperties(w.get()); },
                [&](TSrvnPropForm *form) { result = act(form); }) ||
            !given)
            QTest::qFail("\"Характеристики\" did not open the dialog", __FILE__, __LINE__);
        return result;
    }
};

// Presses "Запис" as a user would and reads the dialog's result afterwards, which is Accepted when
// the save closed the form. Call it last in an act, after everything to be read from the form has
// been read.
int save(TSrvnPropForm *form)
{
    child<QPushButton>(form, QStringLiteral("BSave"))->click();
    return form->result();
}

} // namespace

// Each test builds its own fixture, so rows changed by one are not seen by another. Those with a
// _data partner run once for each of its rows.
class TestSrvnProp : public QObject {
    Q_OBJECT

private slots:
    // The property windows are yellow: one ingredient's and a group's, each
    // opened by "Характеристики" on its node, and the additional information
    // of a ration ingredient.
    void propertyWindowsAreYellow()
    {
        PropRun r;
        QColor one, group;
        QVERIFY(ShowActive(r.w.get()));
        r.w->SrvnTree->setCurrentItem(node(r.w->SrvnTree, QStringLiteral("Сено")));
        // A QVERIFY inside a lambda leaves just the lambda; the failure is recorded, but the test
        // itself goes on. The colour is copied out here, while the form is still open.
        QVERIFY(RunInModalForm<TSrvnPropForm>(
            [&] { QVERIFY(ChooseProperties(r.w.get())); },
            [&](TSrvnPropForm *form) { one = form->palette().color(QPalette::Window); }));
        r.w->SrvnTree->setCurrentItem(node(r.w->SrvnTree, QStringLiteral("Фуражи")));
        QVERIFY(RunInModalForm<TSManyPrpForm>(
            [&] { QVERIFY(ChooseProperties(r.w.get())); },
            [&](TSManyPrpForm *form) { group = form->palette().color(QPalette::Window); }));
        QCOMPARE(one, QColor(Qt::yellow));
        QCOMPARE(group, QColor(Qt::yellow));
        // Built directly and not shown, so the colour must already be set by the constructor.
        TInfoForm info;
        QCOMPARE(info.palette().color(QPalette::Window), QColor(Qt::yellow));
    }

    // vid is a piece of SQL, which lets a row say NULL; item is an index into RVidItems; an
    // invalid saved means that NULL is expected. NULL, 0 and 7 all check item 3 and are saved as
    // NULL, so a plain save replaces a 0 or an unknown kind. Kind 3 is item 0 and kind 5 is item
    // 2; kind 4, item 1, is covered by the test with the open ration.
    void kindShownAndSaved_data()
    {
        QTest::addColumn<QString>("vid");
        QTest::addColumn<int>("item");
        QTest::addColumn<QVariant>("saved");
        QTest::newRow("empty") << QStringLiteral("NULL") << 3 << QVariant();
        QTest::newRow("0") << QStringLiteral("0") << 3 << QVariant();
        QTest::newRow("7") << QStringLiteral("7") << 3 << QVariant();
        QTest::newRow("roughage") << QStringLiteral("3") << 0 << QVariant(3);
        QTest::newRow("intermediate") << QStringLiteral("5") << 2 << QVariant(5);
    }
    void kindShownAndSaved()
    {
        QFETCH(QString, vid);
        QFETCH(int, item);
        QFETCH(QVariant, saved);
        PropRun r(QStringLiteral("UPDATE DSrvn SET SRVN_VID = %1 WHERE SRVN_CODE = 2").arg(vid));
        bool checked = false;
        QCOMPARE(r.run([&](TSrvnPropForm *form) {
            // Has to be read before save, since it tests what the dialog showed for the stored
            // kind.
            checked = form->RVidItems[item]->isChecked();
            return save(form);
        }),
                 int(QDialog::Accepted));
        QVERIFY(checked);
        // Nullness is compared on its own because toInt() turns NULL into 0 and would hide a 0
        // left in the row.
        QCOMPARE(stored(2, "SRVN_VID").isNull(), saved.isNull());
        if (!saved.isNull())
            QCOMPARE(stored(2, "SRVN_VID").toInt(), saved.toInt());
        QCOMPARE(r.f.srvn(2).prec, 6);
    }

    // With a ration open, an ingredient of the ration changed from roughage
    // to concentrated feed moves its dry matter between the ration's totals
    // as soon as the command ends: the matrix row follows the stored kind.
    void kindChangeMovesTheOpenRationsDryMatter()
    {
        // Window and fixture are plain pointers here because both are handed to CloseWindow at the
        // end, unlike in PropRun.
        auto *f = new MainWindowFixture;
        AddCowsAndFeeds(*f);
        f->addSrvn(7, 1, QStringLiteral("Царевичен силаж"), true, 1, 0, 3);
        AddIndicators(*f);
        f->exec(QStringLiteral("INSERT INTO DHrSt (HRST_SRVN, HRST_PKZT, HRST_STOIN, HRST_DIM, "
                               "HRST_ORDER) VALUES (7, 1, 70, 1, 1), (7, 2, 30, 1, 2)"));
        TDAJBIFORM *w = OpenOnCows(*f);
        {
            // The script lives in an inner block, so it ends before CloseWindow runs.
            DialogScript script;
            OpenNewFullRation(w);
            w->SrvnTree->setCurrentItem(node(w->SrvnTree, QStringLiteral("Царевичен силаж")));
            w->item(QStringLiteral("NInDjb"))->trigger();
            db::Table &t = w->Session->RcSrvnTable;
            QVERIFY(t.locate(QStringLiteral("RCSRVN_CODE"), 7));
            auto *grid = w->findChild<DBGrid *>(QStringLiteral("RcSrvnDBGrid"));
            // The cell is taken from the table's current row, so locate must already have moved to
            // ingredient 7.
            const QModelIndex kol = grid->model()->index(
                t.currentIndex(), grid->columnIndex(QStringLiteral("RCSRVN_KOLICH")));
            grid->setCurrentIndex(kol);
            Q_EMIT grid->doubleClicked(kol);
            QVERIFY(grid->model()->setData(kol, QStringLiteral("10"), Qt::EditRole));
            t.post();
            // The quantity 10 and the value 30 stored for indicator 2 give 10 * 30 / 100 = 3.0;
            // the 70 of indicator 1 would give 7.0. The totals are read after post, once the
            // quantity is in the table.
            QVERIFY(qAbs(w->Session->DjbRoughageDM - 3.0) < 1e-9);
            QVERIFY(qAbs(w->Session->DjbConcentratedDM) < 1e-9);
            {
                QVERIFY(ShowActive(w));
                w->SrvnTree->setCurrentItem(node(w->SrvnTree, QStringLiteral("Царевичен силаж")));
                bool given = false;
                QVERIFY(RunInModalForm<TSrvnPropForm>([&] { given = ChooseProperties(w); },
                                                      [&](TSrvnPropForm *form) {
                                                          // Item 1 is the concentrated feed, stored as kind 4.
                                                          form->RVidItems[1]->setChecked(true);
                                                          save(form);
                                                      }));
                QVERIFY(given);
            }
            QCOMPARE(stored(7, "SRVN_VID").toInt(), 4);
            RationMatrix *m = w->Session->matrix();
            // The row number must be above 0 before it is used to read the matrix.
            QVERIFY(m && m->rowOf(7) > 0);
            QCOMPARE(int(m->row(m->rowOf(7)).Vid), 4);
            // The whole 3.0 has to change sides: roughage falls from 3.0 to 0 and concentrated
            // rises from 0 to 3.0. Checking both catches a total that was added to but not taken
            // from.
            QVERIFY(qAbs(w->Session->DjbRoughageDM) < 1e-9);
            QVERIFY(qAbs(w->Session->DjbConcentratedDM - 3.0) < 1e-9);
            // An empty list shows that no message came up during the whole sequence.
            QCOMPARE(script.texts(), QStringList());
        }
        CloseWindow(w, f);
    }

    // Choosing "Междинен фураж" gives the node kind 5; Отказ after changes
    // stores nothing and leaves the node.
    void nodeFollowsTheSavedRow()
    {
        PropRun r(QStringLiteral("UPDATE DSrvn SET SRVN_VID = 3 WHERE SRVN_CODE = 2"));
        r.run([](TSrvnPropForm *form) {
            // Kind and inclusion are both changed before the dialog is rejected, so there is
            // something that could wrongly reach the row or the node.
            form->RVidItems[2]->setChecked(true);
            child<QCheckBox>(form, QStringLiteral("CEachFull"))->click();
            form->reject();
            return form->result();
        });
        // The same item is read again after the second run, so the save has to update the node in
        // place; rebuilding the tree would leave this pointer dangling.
        QTreeWidgetItem *n = node(r.w->SrvnTree, QStringLiteral("Сено"));
        // Copied as a number because the node's record changes with the second run.
        const int vidBefore = TDAJBIFORM::srvnRec(n).Vid;
        QCOMPARE(stored(2, "SRVN_VID").toInt(), 3);
        QCOMPARE(TreeView::imageIndex(n), 2);
        r.run([](TSrvnPropForm *form) {
            form->RVidItems[2]->setChecked(true);
            child<QCheckBox>(form, QStringLiteral("CEachFull"))->click();
            return save(form);
        });
        QCOMPARE(stored(2, "SRVN_VID").toInt(), 5);
        QCOMPARE(stored(2, "SRVN_EACH").toInt(), 3);
        QCOMPARE(TDAJBIFORM::srvnRec(n).Vid, 5);
        QVERIFY(vidBefore != 5);
        // The image goes from 2 to 14. In groupForm a node of kind 3 with inclusion 3 has 14 as
        // well, so this image is not peculiar to kind 5.
        QCOMPARE(TreeView::imageIndex(n), 14);
    }

    // The inclusion boxes: 3 shows all checked with the two lower disabled;
    // checking both lower ones gives 3.
    void inclusionBoxes()
    {
        // The three boxes share one number: CEachOsn alone is stored as 1, and both lower boxes
        // together as 3, the same as CEachFull.
        PropRun r(QStringLiteral("UPDATE DSrvn SET SRVN_EACH = 3 WHERE SRVN_CODE = 2"));
        bool allChecked = false, lowerDisabled = false;
        r.run([&](TSrvnPropForm *form) {
            allChecked = form->CEachFull->isChecked() && form->CEachOsn->isChecked() &&
                         form->CEachKnc->isChecked();
            lowerDisabled = !form->CEachOsn->isEnabled() && !form->CEachKnc->isEnabled();
            return save(form);
        });
        QVERIFY(allChecked);
        QVERIFY(lowerDisabled);
        QCOMPARE(stored(2, "SRVN_EACH").toInt(), 3);
        r.run([&](TSrvnPropForm *form) {
            form->CEachFull->click(); // clears all three
            // click() does nothing on a disabled box, so this works because clearing CEachFull has
            // also enabled the lower two.
            form->CEachOsn->click();
            return save(form);
        });
        QCOMPARE(stored(2, "SRVN_EACH").toInt(), 1);
        // Starts from the 1 just stored, with CEachOsn already checked, so one click completes the
        // pair. The form must then check CEachFull and disable the lower boxes by itself.
        r.run([&](TSrvnPropForm *form) {
            form->CEachKnc->click();
            lowerDisabled = !form->CEachOsn->isEnabled() && form->CEachFull->isChecked();
            return save(form);
        });
        QVERIFY(lowerDisabled);
        QCOMPARE(stored(2, "SRVN_EACH").toInt(), 3);
    }

    // The steps skip 0: "+" on -1 gives 1 and "-" on 1 gives -1. The keys stop at 8 and at -1, yet
    // a stored value below -1 is accepted: -2 is kept, and "+" takes -3 to -2. Any new limit has
    // to leave such rows unchanged when they are saved.
    void precisionKeys_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("+ on 8") << 8 << "+" << 8;
        QTest::newRow("- on -1") << -1 << "-" << -1;
        QTest::newRow("+ on -1") << -1 << "+" << 1;
        QTest::newRow("- on 1") << 1 << "-" << -1;
        QTest::newRow("+ on 2") << 2 << "+" << 3;
        QTest::newRow("other key") << 2 << "a" << 2;
        QTest::newRow("-2 kept") << -2 << "a" << -2;
        QTest::newRow("+ on -3") << -3 << "+" << -2;
    }
    void precisionKeys()
    {
        QFETCH(int, start);
        QFETCH(QString, key);
        QFETCH(int, result);
        // SRVN_KPREC is NULL so that its default is tested too: the field shows the mask for 6,
        // and saving stores 6 although it was not touched.
        PropRun r(QStringLiteral("UPDATE DSrvn SET SRVN_PREC = %1, SRVN_KPREC = NULL WHERE "
                                 "SRVN_CODE = 2")
                      .arg(start));
        QString shown, kshown;
        r.run([&](TSrvnPropForm *form) {
            auto *e = child<QLineEdit>(form, QStringLiteral("EPrec"));
            QTest::keyClicks(e, key);
            shown = e->text();
            kshown = child<QLineEdit>(form, QStringLiteral("EKPrec"))->text();
            return save(form);
        });
        // The field shows a mask and not the number, so the expected text comes from
        // PrecisionMask. This tests which precision is shown, not how the mask looks.
        QCOMPARE(shown, PrecisionMask(result));
        QCOMPARE(kshown, PrecisionMask(6));
        QCOMPARE(stored(2, "SRVN_PREC").toInt(), result);
        QCOMPARE(stored(2, "SRVN_KPREC").toInt(), 6);
    }

    // Tab leaves a precision field for the next control, Esc closes the
    // dialog without storing; only "+" and "-" are the field's own keys.
    void precisionFieldsLetTabAndEscThrough_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("quantity") << "EPrec";
        QTest::newRow("concentrate") << "EKPrec";
    }
    void precisionFieldsLetTabAndEscThrough()
    {
        QFETCH(QString, field);
        // The two fields start with different values, 2 and 3, so a mix-up between them would show
        // in the final comparisons.
        PropRun r(QStringLiteral("UPDATE DSrvn SET SRVN_PREC = 2, SRVN_KPREC = 3 WHERE "
                                 "SRVN_CODE = 2"));
        bool tabLeft = false, stillOpen = true;
        const int result = r.run([&](TSrvnPropForm *form) {
            // Tab moves the focus, and focusWidget() reports it, just in an active window, so the
            // dialog must be active before any key is sent.
            QApplication::setActiveWindow(form);
            form->activateWindow();
            if (!QTest::qWaitForWindowActive(form)) {
                qWarning("the dialog was not activated");
                // This equals the result the test expects, but tabLeft is still false, so the test
                // fails anyway.
                return int(QDialog::Rejected);
            }
            auto *e = child<QLineEdit>(form, field);
            e->setFocus(Qt::OtherFocusReason);
            // Makes a real change, for instance 2 to 3 in EPrec, so that Esc has something to
            // discard; without it the unchanged row would prove nothing.
            QTest::keyClicks(e, QStringLiteral("+"));
            QTest::keyClick(e, Qt::Key_Tab);
            tabLeft = QApplication::focusWidget() != e;
            // Tab has moved the focus away, and Esc must be tried from the precision field itself.
            e->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(e, Qt::Key_Escape);
            stillOpen = form->isVisible();
            return form->result();
        });
        QVERIFY(tabLeft);
        QVERIFY(!stillOpen);
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(stored(2, "SRVN_PREC").toInt(), 2);
        QCOMPARE(stored(2, "SRVN_KPREC").toInt(), 3);
    }

    // Notes lose their blank lines at both ends; blank lines only store an
    // empty field.
    void notes()
    {
        // The line breaks are C++ escapes, so the SQL text holds real newlines.
        PropRun r(QStringLiteral("UPDATE DSrvn SET SRVN_READ = '\n\nпрочети\n\n' WHERE "
                                 "SRVN_CODE = 2"));
        QString read;
        r.run([&](TSrvnPropForm *form) {
            read = form->ReadMemo->toPlainText();
            // The second line holds two spaces and still counts as blank. Leading and trailing
            // blank lines go, but the one between "ред 1" and "ред 2" has to stay.
            form->EditMemo->setPlainText(QStringLiteral("\n  \nред 1\n\nред 2\n\n"));
            return save(form);
        });
        QCOMPARE(read, QStringLiteral("прочети"));
        QCOMPARE(stored(2, "SRVN_EDIT").toString(), QStringLiteral("ред 1\n\nред 2"));
        // The read note was not edited, yet its row has lost the outer newlines: the memo was
        // filled with the trimmed text and the save wrote that back.
        QCOMPARE(stored(2, "SRVN_READ").toString(), QStringLiteral("прочети"));
        QStringList after;
        r.run([&](TSrvnPropForm *form) {
            form->EditMemo->setPlainText(QStringLiteral("\n \n"));
            after = form->PrintLinesAfter();
            return save(form);
        });
        QVERIFY(after.isEmpty());
        // The field must be NULL and not an empty string, which isNull() would not accept.
        QVERIFY(stored(2, "SRVN_EDIT").isNull());
    }

    // A base ration used as an ingredient whose stored ration is gone: the
    // bare kind name, no component grid; saving keeps kind, inclusion,
    // premix flag and the concentrate precision.
    void compositeIngredient()
    {
        // No ration with code 99 is added here, which makes the link a broken one. The other
        // columns get values that differ from what a save of empty controls would be likely to
        // write.
        PropRun r(QStringLiteral("UPDATE DSrvn SET SRVN_VID = 1, SRVN_OKCODE = 99, SRVN_EACH = 2, "
                                 "SRVN_ME = 1, SRVN_KPREC = 3 WHERE SRVN_CODE = 2"));
        QString linked, me;
        bool radioHidden = false, gridHidden = false;
        r.run([&](TSrvnPropForm *form) {
            linked = form->LNameCode->text();
            me = form->LME->text();
            // isHidden() asks about the widget's own state, so the answer does not depend on
            // whether its parents are visible.
            radioHidden = form->RVidSrvn->isHidden() && form->CheckPanel->isHidden();
            gridHidden = form->IngrGrid->isHidden();
            // The precision is the one thing changed, so the save has a difference to write while
            // the rest must come through as it was.
            QTest::keyClicks(form->EPrec, QStringLiteral("-"));
            return save(form);
        });
        QCOMPARE(linked, QStringLiteral("Основна дажба"));
        QCOMPARE(me, QStringLiteral("С гарантирани микроелементи"));
        QVERIFY(radioHidden);
        QVERIFY(gridHidden);
        // Kind 1 has to survive although the radio buttons that choose a kind are hidden; the save
        // must not take the kind from them.
        QCOMPARE(stored(2, "SRVN_VID").toInt(), 1);
        QCOMPARE(stored(2, "SRVN_EACH").toInt(), 2);
        QCOMPARE(stored(2, "SRVN_ME").toBool(), true);
        QCOMPARE(stored(2, "SRVN_KPREC").toInt(), 3);
        // One "-" from the 6 that an ingredient added without a precision has, so 6 - 1 = 5.
        QCOMPARE(stored(2, "SRVN_PREC").toInt(), 5);
        QCOMPARE(TDAJBIFORM::srvnRec(node(r.w->SrvnTree, QStringLiteral("Сено"))).Vid, 1);
    }

    // "Характеристики" on a group: every ingredient below it, sub-groups
    // included; "Обемисти фуражи" and "Запис" store kind 3 but keep a base
    // ration ingredient's kind; the nodes follow; closing with changes asks.
    void groupForm()
    {
        PropRun r;
        r.f.addSrvn(3, 1, QStringLiteral("Подгрупа"), false, 2);
        r.f.addSrvn(4, 3, QStringLiteral("Слама"), true, 1, 0, 4);
        r.f.addSrvn(5, 1, QStringLiteral("Основна"), true, 3, 0, 1);
        // The constructor has already opened a window, without the three new rows. A second one is
        // opened to get them into the tree, and reset then deletes the first.
        r.w.reset(r.f.openWindow());
        DialogScript script;
        QString caption;
        int rows = 0;
        bool keptOnCancel = false;
        auto inside = [&](TSManyPrpForm *form) {
            caption = form->windowTitle();
            rows = form->RowsCount();
            form->findChild<QAction *>(QStringLiteral("NObem"))->trigger();
            // Saves the kind before the inclusion is touched, so the later "no" can discard the
            // inclusion alone.
            form->findChild<QAction *>(QStringLiteral("NSave"))->trigger();
            form->findChild<QAction *>(QStringLiteral("NNoAll"))->trigger();
            // An answer is queued just before the exit that asks the question. Cancel must leave
            // the form open with its change still marked; the "no" that follows closes it without
            // storing.
            script.cancel();
            form->findChild<QAction *>(QStringLiteral("NExit"))->trigger();
            keptOnCancel = !form->result() && form->Model().Modified;
            script.no();
            form->findChild<QAction *>(QStringLiteral("NExit"))->trigger();
            QVERIFY(!form->isVisible());
        };
        // Done after the window was opened, so the node does not yet follow this inclusion; the
        // image checked at the end needs the save to refresh it from the row.
        r.f.exec(QStringLiteral("UPDATE DSrvn SET SRVN_EACH = 3 WHERE SRVN_CODE = 4"));
        QVERIFY(ShowActive(r.w.get()));
        r.w->SrvnTree->setCurrentItem(node(r.w->SrvnTree, QStringLiteral("Фуражи")));
        bool given = false;
        QVERIFY(RunInModalForm<TSManyPrpForm>([&] { given = ChooseProperties(r.w.get()); },
                                              inside));
        QVERIFY(given);
        QCOMPARE(caption, QStringLiteral("Характеристики на Фуражи"));
        // Ingredients 2, 4 and 5; the sub-group 3 is searched but is not a row itself.
        QCOMPARE(rows, 3);
        QVERIFY(keptOnCancel);
        // The question appears twice, once for each exit, so the save before them asked nothing.
        QCOMPARE(script.texts(), (QStringList{QStringLiteral("Запис на направените промени?"),
                                              QStringLiteral("Запис на направените промени?")}));
        QCOMPARE(stored(2, "SRVN_VID").toInt(), 3);
        QCOMPARE(stored(4, "SRVN_VID").toInt(), 3);
        QCOMPARE(stored(5, "SRVN_VID").toInt(), 1);
        // No after "Не се включват автоматично": the inclusion stays.
        QCOMPARE(stored(4, "SRVN_EACH").toInt(), 3);
        QTreeWidgetItem *straw = node(r.w->SrvnTree, QStringLiteral("Слама"));
        QCOMPARE(TDAJBIFORM::srvnRec(straw).Vid, 3);
        // Kind 3 without inclusion has image 2 in nodeFollowsTheSavedRow; here the stored
        // inclusion 3 makes it 14.
        QCOMPARE(TreeView::imageIndex(straw), 14);
    }
};

// Creates the QApplication that the widgets need. The .moc include has to stay below the class,
// because a Q_OBJECT class declared in a .cpp file gets its meta-object code from there.
QTEST_MAIN(TestSrvnProp)
#include "test_srvnprop.moc"
