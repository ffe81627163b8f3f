// The ration session on the real window: opening each kind through the
// chooser or as new, the save question on leaving, the other-category path
// and the base ration that stands for an ingredient.

#include <QAction>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/RationWindowSteps.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationSession.h"
#include "ration/RcpChois.h"
#include "ration/SPDjb.h"

// Drives the real main window through its menu items and checks what the ration session, the grids
// and the trees show afterwards. For each test init builds a small database, opens the window on
// it and selects a category; cleanup takes both down. Modal dialogs would block, so their answers
// are arranged before the command that raises them: open() handles the chooser, while DialogScript
// answers the message boxes and records their texts. Leaving a ration by a menu item matters in
// many tests, since that is where unsaved changes raise a question.
class TestRationSession : public QObject {
    Q_OBJECT
    MainWindowFixture *f = nullptr;
    TDAJBIFORM *w = nullptr;
    QString m_oldSettings;

    QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
    {
        return FindTreeNode(tree, text);
    }
    // A failed QVERIFY in here returns from this helper only; the calling test is marked as failed
    // but runs on.
    void selectCategory(const QString &name = QStringLiteral("Крави"))
    {
        QTreeWidgetItem *n = node(w->AnimalTree, name);
        QVERIFY(n);
        w->AnimalTree->setCurrentItem(n);
    }
    static QString openItem(int kind)
    {
        return kind == 2   ? QStringLiteral("NKncDajba")
               : kind == 1 ? QStringLiteral("NOsnDajba")
                           : QStringLiteral("NFullDajba");
    }
    // Opens a ration of the kind, the chooser ending with result.
    void open(int kind, int result, TRcChoiseForm **seen = nullptr, QString *caption = nullptr)
    {
        // The handler answers for the user while it is in scope, so it has to exist before
        // trigger() below, which raises the chooser. A dialog that is not the chooser is rejected.
        Modal::ScopedHandler handler([&](QDialog *d) {
            auto *form = qobject_cast<TRcChoiseForm *>(d);
            if (!form)
                return int(QDialog::Rejected);
            if (seen)
                *seen = form;
            if (caption)
                *caption = form->windowTitle() + QLatin1Char('|') + form->BNew->text();
            // For a new ration the button itself is clicked and the result read from the form, so
            // the button's own handler is exercised and not just a made-up result.
            if (result == TRcChoiseForm::ModalResultYes) {
                form->BNew->click();
                return form->result();
            }
            return result;
        });
        w->item(openItem(kind))->trigger();
    }

private Q_SLOTS:
    void init()
    {
        f = new MainWindowFixture;
        // Grid layouts are written beside the test's database.
        m_oldSettings = SettingsFolder;
        SettingsFolder = f->folder();
        f->addAnimal(1, 0, QStringLiteral("Говеда"), false, 1);
        f->addAnimal(2, 1, QStringLiteral("Крави"), true, 1);
        f->addAnimal(3, 1, QStringLiteral("Юници"), true, 2);
        f->addSrvn(1, 0, QStringLiteral("Обемисти"), false, 1);
        f->addSrvn(2, 1, QStringLiteral("Люцерна сено"), true, 1, 0, 3);
        f->addSrvn(4, 0, QStringLiteral("Концентрати"), false, 2);
        f->addSrvn(5, 4, QStringLiteral("Ечемик"), true, 1, 0, 4);
        f->addSrvn(7, 4, QStringLiteral("Основна смеска"), true, 2, 0, 1);
        // One full ration for category 2 and one for category 3. With Крави selected only 30 may
        // be listed, so accepting the chooser's current row opens 30.
        f->exec(QStringLiteral("INSERT INTO DAllrcp (ALLRCP_CODE, ALLRCP_ANMCODE, ALLRCP_NAME, "
                               "ALLRCP_DATE) VALUES (30, 2, 'Зимна', '2026-01-05'), "
                               "(31, 3, 'Чужда', '2026-01-06')"));
        f->addComposite(1, 10, 2, 7, {5});
        // The link between base ration 10 and ingredient 7 is stored on both sides: the composite
        // above names 7, and the ingredient's own row points back to 10.
        f->exec(
            QStringLiteral("UPDATE DSrvn SET SRVN_OKCODE = 10, SRVN_SRVN = 1 WHERE SRVN_CODE = 7"));
        f->addComposite(2, 20, 2, 0, {5});
        w = f->openWindow();
        w->show();
        selectCategory();
    }
    void cleanup()
    {
        // The window goes before the fixture that opened it, and the pointers are cleared so that
        // no stale address stays behind for the next test.
        delete w;
        w = nullptr;
        delete f;
        f = nullptr;
        SettingsFolder = m_oldSettings;
    }

    void openStoredRationOfEachKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("caption");
        // The expected text joins the dialog's title and the caption of its New button with '|',
        // the way open() builds it.
        QTest::addColumn<QString>("chooser");
        QTest::newRow("full") << 0 << 30 << "ЗЕЛТА 2004 - дажба за КРАВИ"
                              << "ПЪЛНИ ДАЖБИ|Нова пълна дажба";
        QTest::newRow("base") << 1 << 10 << "ЗЕЛТА 2004 - основна дажба за КРАВИ"
                              << "ОСНОВНИ ДАЖБИ|Нова осн.дажба";
        QTest::newRow("concentrate") << 2 << 20 << "ЗЕЛТА 2004 - концентрат за КРАВИ"
                                     << "КОНЦЕНТРАТИ|Нов концентрат";
    }
    void openStoredRationOfEachKind()
    {
        QFETCH(int, kind);
        QFETCH(int, code);
        QFETCH(QString, caption);
        QFETCH(QString, chooser);
        DialogScript script;
        QString seenCaption;
        TRcChoiseForm *form = nullptr;
        open(kind, QDialog::Accepted, &form, &seenCaption);
        QVERIFY(form);
        QCOMPARE(seenCaption, chooser);
        QVERIFY(w->rationViewShown());
        QCOMPARE(w->Session->state(), RationSession::State::Ration);
        QCOMPARE(int(w->Session->DjbKind), kind);
        QCOMPARE(w->Session->DjbCode, code);
        QCOMPARE(w->windowTitle(), caption);
        QCOMPARE(w->toolTip(), QStringLiteral("Говеда/Крави"));
        QVERIFY(w->Session->RcSrvnTable.active());
        QCOMPARE(w->Session->RestrTable.active(), kind != 2);
        QVERIFY(w->SPDjbForm);
        // The grid's layout depends on the kind: the quantity column changes its title from
        // kilograms to percent for a concentrate, RCSRVN_KMIN shows for a concentrate only, and
        // RCSRVN_MINSU for the other two only.
        const int kol = w->RcSrvnDBGrid->columnIndex(QStringLiteral("RCSRVN_KOLICH"));
        QCOMPARE(w->RcSrvnDBGrid->columns().at(kol).title,
                 kind == 2 ? QStringLiteral("% кол.") : QStringLiteral("Кол.(kg)"));
        const int kmin = w->RcSrvnDBGrid->columnIndex(QStringLiteral("RCSRVN_KMIN"));
        QCOMPARE(w->RcSrvnDBGrid->columns().at(kmin).visible, kind == 2);
        const int minSu = w->RcSrvnDBGrid->columnIndex(QStringLiteral("RCSRVN_MINSU"));
        QCOMPARE(w->RcSrvnDBGrid->columns().at(minSu).visible, kind != 2);
        // The header table is closed again without its filter.
        db::Table *header = DM->tableByName(RationSession::headerTableName(quint8(kind)));
        QVERIFY(!header->active());
        QVERIFY(header->filter().isEmpty());
        // Only the category's rations were listed: none of the other category.
        QVERIFY(script.texts().isEmpty());
    }

    void newRationFromTheChooser_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("full") << 0 << QStringList();
        QTest::newRow("concentrate")
            << 2
            << QStringList{"Задайте собствени норми за\nСУРОВ ПРОТЕИН и БАЛАНС НА ПРОТЕИНА В "
                           "ТЪРБУХА\nако е необходимо."};
    }
    void newRationFromTheChooser()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, messages);
        DialogScript script;
        // The answer is queued ahead of open(), as the message comes up during the opening. The
        // full ration raises none and so gets no answer.
        if (!messages.isEmpty())
            script.ok();
        open(kind, TRcChoiseForm::ModalResultYes);
        QVERIFY(w->rationViewShown());
        QCOMPARE(w->Session->DjbCode, 0);
        QVERIFY(w->EName->text().isEmpty());
        QCOMPARE(script.texts(), messages);
    }

    void cancelledChooserKeepsTheCatalogueView()
    {
        DialogScript script;
        open(0, QDialog::Rejected);
        QVERIFY(!w->rationViewShown());
        // Cancelling leaves a special code in the session while its state is still the catalogue.
        // No filter may remain on the header table after the list is closed.
        QCOMPARE(w->Session->DjbCode, RationSession::CancelledCode);
        QCOMPARE(w->Session->state(), RationSession::State::Catalogue);
        QVERIFY(DM->AllRcpTable.filter().isEmpty());
    }

    // "СПИСЪК ЖИВОТНИ" and the ration menu's "Изход" both leave the ration.
    void leavingAsksAboutChanges_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("СПИСЪК ЖИВОТНИ") << QStringLiteral("NSpis");
        QTest::newRow("Изход") << QStringLiteral("MExit");
    }
    void leavingAsksAboutChanges()
    {
        QFETCH(QString, command);
        DialogScript script;
        open(0, QDialog::Accepted);
        w->EName->setText(QStringLiteral("Лятна"));
        // The change handler is called directly, so the changed flag does not depend on which
        // signal setText sends.
        w->ENameChange();
        QVERIFY(w->Session->DjbChanged);
        // Cancel keeps the ration open as it was.
        script.cancel();
        w->item(command)->trigger();
        // Reading the texts also empties the record; that is why the second command below again
        // expects just one question.
        QCOMPARE(script.texts(), QStringList{"Запис на направените промени?"});
        QVERIFY(w->rationViewShown());
        QCOMPARE(w->EName->text(), QStringLiteral("Лятна"));
        // No leaves it without saving.
        script.no();
        w->item(command)->trigger();
        QCOMPARE(script.texts(), QStringList{"Запис на направените промени?"});
        QVERIFY(!w->rationViewShown());
        QCOMPARE(w->windowTitle(), QStringLiteral("ЗЕЛТА 2004 - ДАЖБИ ЗА ПРЕЖИВНИ ЖИВОТНИ"));
        QVERIFY(!w->Session->RcSrvnTable.active());
        QVERIFY(!w->SPDjbForm);
        QCOMPARE(w->Session->state(), RationSession::State::Catalogue);
        // Yes with a save that fails keeps the ration open: nothing is lost.
        open(0, QDialog::Accepted);
        w->EName->clear();
        w->ENameChange();
        // Two answers are needed: Yes to the save question, then OK to the message that the
        // cleared name is missing. The changed flag stays set, so the next try to leave asks
        // again.
        script.yes().ok();
        w->item(command)->trigger();
        QCOMPARE(script.texts(),
                 (QStringList{"Запис на направените промени?", "Въведете име на дажбата!"}));
        QVERIFY(w->rationViewShown());
        QVERIFY(w->Session->DjbChanged);
        script.no();
        w->item(command)->trigger();
        script.texts();
    }

    void newRationOfTheSameCategoryIsChanged()
    {
        DialogScript script;
        open(0, QDialog::Accepted);
        {
            // the new full ration asks which ready components it will hold
            Modal::ScopedHandler layout([](QDialog *) { return int(QDialog::Accepted); });
            // The inner handler ends with its block, before the save question further down has to
            // be answered by the script.
            w->item(QStringLiteral("MNewRecept"))->trigger();
        }
        QVERIFY(w->rationViewShown());
        QCOMPARE(w->Session->DjbCode, 0);
        QVERIFY(w->Session->DjbChanged);
        script.no();
        w->item(QStringLiteral("NSpis"))->trigger();
        QCOMPARE(script.texts(), QStringList{"Запис на направените промени?"});
    }

    void otherCategoryAndCancel()
    {
        DialogScript script;
        open(0, QDialog::Accepted);
        w->item(QStringLiteral("NNewAnimal"))->trigger();
        QCOMPARE(w->Session->state(), RationSession::State::OtherCategory);
        QVERIFY(w->OtherCatPanel->isVisible());
        QVERIFY(w->WhatAnimalPanel->isVisible());
        QVERIFY(!w->DjbPanel->isEnabled());
        // Only the animal tree and the two buttons act.
        QVERIFY(w->AnimalTree->isEnabled());
        QVERIFY(w->OtherCatPanel->isEnabled());
        QVERIFY(w->BOOtkaz->isEnabled());
        QVERIFY(!w->item(QStringLiteral("NSpis"))->isEnabled());
        // "Избор" on a group does nothing.
        w->AnimalTree->setCurrentItem(node(w->AnimalTree, QStringLiteral("Говеда")));
        w->BOIzbor->click();
        QCOMPARE(w->Session->state(), RationSession::State::OtherCategory);
        // Cancel undoes the whole mode: the panels hide, the menu acts again and ration 30 is
        // still the loaded one.
        w->BOOtkaz->click();
        QCOMPARE(w->Session->state(), RationSession::State::Ration);
        QVERIFY(!w->OtherCatPanel->isVisible());
        QVERIFY(!w->WhatAnimalPanel->isVisible());
        QVERIFY(w->DjbPanel->isEnabled());
        QVERIFY(w->item(QStringLiteral("NSpis"))->isEnabled());
        QCOMPARE(w->Session->DjbCode, 30);
        QVERIFY(script.texts().isEmpty());
    }

    void otherCategoryWithTheSameIngredients()
    {
        DialogScript script;
        open(0, QDialog::Accepted);
        w->item(QStringLiteral("NNewAnimal"))->trigger();
        selectCategory(QStringLiteral("Юници"));
        w->BOIzbor->click();
        QCOMPARE(w->Session->state(), RationSession::State::Ration);
        // Choosing Юници turns stored ration 30 into a new one: its code falls to 0 and it counts
        // as changed, while the window title takes the new category in capitals.
        QCOMPARE(w->Session->DjbCode, 0);
        QVERIFY(w->Session->DjbChanged);
        QCOMPARE(w->windowTitle(), QStringLiteral("ЗЕЛТА 2004 - дажба за ЮНИЦИ"));
        QVERIFY(w->SPDjbForm);
        QVERIFY(script.texts().isEmpty());
    }

    void linkedBaseRationShowsItsIngredient()
    {
        DialogScript script;
        open(1, QDialog::Accepted);
        QCOMPARE(w->Session->DjbSrvnCode, 7);
        QCOMPARE(w->ESrvn->text(), QStringLiteral("Основна смеска"));
        QTreeWidgetItem *n = node(w->SrvnTree, QStringLiteral("Основна смеска"));
        // 8 is the state index the ingredient's node carries while its base ration is open; after
        // leaving, it is back to -1.
        QCOMPARE(TreeView::stateIndex(n), 8);
        w->item(QStringLiteral("NSpis"))->trigger();
        QCOMPARE(TreeView::stateIndex(n), -1);
        QVERIFY(script.texts().isEmpty());
    }

    // Deleting a base ration linked to an ingredient removes the ingredient's
    // node even when the chooser is then cancelled.
    void deletedLinkedBaseRationLeavesTheTree()
    {
        DialogScript script;
        // Yes is for the delete question, which comes up inside the chooser. The handler triggers
        // the delete and then rejects the form, so the window has to learn of the deletion without
        // any ration being chosen.
        script.yes();
        Modal::ScopedHandler handler([&](QDialog *d) {
            auto *form = qobject_cast<TRcChoiseForm *>(d);
            form->NDel->trigger();
            return int(QDialog::Rejected);
        });
        w->item(QStringLiteral("NOsnDajba"))->trigger();
        QCOMPARE(script.texts(),
                 QStringList{"Заедно с основната дажба ще се изтрие\nсъответстващата й суровина."
                             "\n\nИзтриване на основната дажба?"});
        QVERIFY(!f->hasSrvn(7));
        QVERIFY(!node(w->SrvnTree, QStringLiteral("Основна смеска")));
        QVERIFY(!w->rationViewShown());
    }

    // A column that becomes visible with a width of 5 pixels gets the width
    // of its title plus 10.
    void narrowColumnGetsItsTitleWidth()
    {
        DialogScript script;
        script.ok();
        open(2, TRcChoiseForm::ModalResultYes);
        script.texts();
        const int i = w->RcSrvnDBGrid->columnIndex(QStringLiteral("RCSRVN_MINSU"));
        QVERIFY(!w->RcSrvnDBGrid->columns().at(i).visible);
        // The width is set while the column is hidden; opening a full ration shows the column and
        // finds it at 5 pixels. With a title 60 pixels wide, for example, the width becomes 70.
        w->RcSrvnDBGrid->column(i).width = 5;
        w->RcSrvnDBGrid->columnsChanged();
        // The new concentrate was not touched, so it is left without a question; the empty list of
        // texts at the end confirms it.
        w->item(QStringLiteral("NSpis"))->trigger();
        open(0, QDialog::Accepted);
        const DBGridColumn &c = w->RcSrvnDBGrid->columns().at(
            w->RcSrvnDBGrid->columnIndex(QStringLiteral("RCSRVN_MINSU")));
        QVERIFY(c.visible);
        QCOMPARE(c.width, w->RcSrvnDBGrid->fontMetrics().horizontalAdvance(c.title) + 10);
        QVERIFY(script.texts().isEmpty());
    }

    // A working table that cannot be prepared ends the opening with the
    // engine's message, back in the catalogue view.
    void failedOpeningReturnsToTheCatalogue()
    {
        // With this working table gone the preparing fails after the chooser was accepted, that
        // is, in the middle of the opening.
        f->exec(QStringLiteral("DROP TABLE TDROsKn"));
        DialogScript script;
        script.ok();
        open(0, QDialog::Accepted);
        const QStringList shown = script.texts();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first().startsWith(QStringLiteral("Error in NFullDajbaClick")));
        QVERIFY(shown.first().contains(QStringLiteral("TDROsKn")));
        // Whatever the opening had already set up must be undone: no ingredient form, no active
        // ingredient table, and the catalogue state.
        QVERIFY(!w->rationViewShown());
        QVERIFY(!w->SPDjbForm);
        QVERIFY(!w->Session->RcSrvnTable.active());
        QCOMPARE(w->Session->state(), RationSession::State::Catalogue);
    }

    // The ingredient's note is shown whole, however long.
    void noteShownWhole()
    {
        DialogScript script;
        open(0, QDialog::Accepted);
        const QString note(400, QChar(u'з'));
        // The flag marks the append as the program's own, since rows the user starts to insert are
        // refused. It lives outside this test, so it has to be reset after the post.
        ProgramInserting = true;
        db::Table &t = w->Session->RcSrvnTable;
        t.append();
        t.field(QStringLiteral("RCSRVN_CODE")).setValue(5);
        t.field(QStringLiteral("RCSRVN_ORDER")).setValue(1);
        t.field(QStringLiteral("RCSRVN_NOTE")).setValue(note);
        t.post();
        ProgramInserting = false;
        t.first();
        QCOMPARE(w->DBZabMemo->toPlainText(), note);
        QVERIFY(w->DBZabMemo->isReadOnly());
        // The row holds only code 5, yet the grid's column 1 has to show the name that init gave
        // to this ingredient.
        QCOMPARE(w->RcSrvnDBGrid->model()->data(w->RcSrvnDBGrid->model()->index(0, 1)).toString(),
                 QStringLiteral("Ечемик"));
        script.no();
        w->item(QStringLiteral("NSpis"))->trigger();
        script.texts();
    }

    // Rows the user starts to insert in the ration's grids are refused; the
    // program's own appends go through.
    void userInsertsAreRefused()
    {
        DialogScript script;
        open(0, QDialog::Accepted);
        for (DBGrid *g : {w->RcSrvnDBGrid, w->RcPkztDBGrid, w->ParamDBGrid, w->RestrDBGrid})
            QVERIFY2(!g->userInsert(true), qPrintable(g->objectName()));
        // A refused insert must leave no half-started row: the table is back in Browse state and
        // the count stays 0, as ration 30 was stored with a header only.
        QCOMPARE(w->Session->RcSrvnTable.recordCount(), 0);
        QCOMPARE(w->Session->RcSrvnTable.state(), db::Table::State::Browse);
        script.texts();
    }

    void matrixNeedsIngredients()
    {
        DialogScript script;
        open(0, QDialog::Accepted);
        script.ok();
        // Ration 30 has no ingredient rows, so the command has nothing to put into the matrix and
        // answers with a message.
        w->item(QStringLiteral("NDjbHrSt"))->trigger();
        QCOMPARE(script.texts(), QStringList{"Липсват суровини."});
    }
};

// QTEST_MAIN creates the QApplication that the widgets need.
QTEST_MAIN(TestRationSession)
#include "test_rationsession.moc"
