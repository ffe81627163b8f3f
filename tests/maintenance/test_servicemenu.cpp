// The "Сервиз" commands run from the main window's menu: the window hands
// them its trees and tables and gets them back loaded.

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "ChooseFolder.h"
#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/TreeTexts.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "maintenance/ChoisDir.h"
#include "platform/db/Table.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"

// Each case gets a new main window over a small fixture database with one group and one leaf in
// each tree, and triggers menu actions by their object names. Answers to dialogs are set up before
// the trigger, because the command runs its dialogs inside that call. Outcomes are then read from
// the DM tables and from the tree's item texts, which covers both the stored rows and what the
// user sees.
class TestServiceMenu : public QObject {
    Q_OBJECT

    MainWindowFixture *f = nullptr;
    TDAJBIFORM *w = nullptr;

    // The stored group sits below a root item, hence the child of the top-level item. Looked up on
    // every call, so no item pointer is held across a command that reloads the tree.
    QTreeWidgetItem *srvnGroup() const { return w->SrvnTree->topLevelItem(0)->child(0); }

private Q_SLOTS:
    void init()
    {
        f = new MainWindowFixture;
        f->addAnimal(1, 0, QStringLiteral("Говеда"), false, 1);
        f->addAnimal(2, 1, QStringLiteral("Крави"), true, 1);
        f->addSrvn(1, 0, QStringLiteral("Обемисти"), false, 1);
        f->addSrvn(2, 1, QStringLiteral("Люцерна сено"), true, 1, 0, 3);
        w = f->openWindow();
    }
    void cleanup()
    {
        // The window goes before the fixture that opened it and owns its data.
        delete w;
        w = nullptr;
        delete f;
        f = nullptr;
    }

    void packFromTheMenuKeepsTreesAndTables()
    {
        // Puts the cursor on a known row, so that the check of SRVN_CODE after the pack can tell a
        // kept position from a lost one.
        QVERIFY(DM->SrvnTable.locate(QStringLiteral("SRVN_CODE"), 2));
        {
            DialogScript script;
            // Yes accepts the question, ok closes a message.
            script.yes().ok();
            w->item(QStringLiteral("NPack"))->trigger();
            QVERIFY(!script.shown().isEmpty());
        }
        QVERIFY(w->Label2->isHidden());
        QVERIFY(DM->SrvnTable.active());
        QVERIFY(DM->AnimalTable.active());
        QCOMPARE(DM->SrvnTable.field(QStringLiteral("SRVN_CODE")).asInteger(), 2);
        QCOMPARE(treeChildTexts(srvnGroup()), QStringList{QStringLiteral("Люцерна сено")});
    }

    void declinedPackLeavesTheCaptionHidden()
    {
        DialogScript script;
        script.no();
        w->item(QStringLiteral("NPack"))->trigger();
        // Exactly one dialog: after a "no" the command ends without a further message.
        QCOMPARE(script.shown().size(), 1);
        QVERIFY(w->Label2->isHidden());
        QVERIFY(DM->SrvnTable.active());
    }

    void archiveThenRestoreFromTheMenuReloadsTheTrees()
    {
        QTemporaryDir archive;
        {
            DialogScript script;
            ChooseFolder choose(archive.path());
            w->item(QStringLiteral("NAFull"))->trigger();
            // Archiving into the chosen folder asks and reports nothing.
            QCOMPARE(script.texts(), QStringList());
        }
        QVERIFY(QFile::exists(QDir(archive.path()).filePath(QStringLiteral("deved.sqlite"))));

        // A change made after the archive was written.
        f->exec(QStringLiteral("INSERT INTO DSrvn (SRVN_CODE, SRVN_OWNER, SRVN_NAME, SRVN_SRVN, "
                               "SRVN_ORDER) VALUES (3, 1, 'Ечемик', 1, 2)"));
        // Proves the row exists before the restore; otherwise its absence afterwards would mean
        // nothing.
        QVERIFY(f->hasSrvn(3));

        {
            DialogScript script;
            script.yes();
            ChooseFolder choose(archive.path());
            w->item(QStringLiteral("NRprFull"))->trigger();
            QCOMPARE(script.texts(),
                     QStringList{QStringLiteral(
                         "При възстановяване от архива\nнастоящата база данни ще се изтрие\n\n"
                         "Ще възстановявате ли?")});
        }
        QVERIFY(DM->SrvnTable.active());
        QVERIFY(!f->hasSrvn(3));
        QVERIFY(!DM->SrvnTable.locate(QStringLiteral("SRVN_CODE"), 3));
        QCOMPARE(treeChildTexts(srvnGroup()), QStringList{QStringLiteral("Люцерна сено")});
    }

    void folderChooserStartsInTheDataRoot()
    {
        QString shown;
        Modal::ScopedHandler h([&](QDialog *d) {
            // The cast holds only while the folder chooser is the one dialog reaching this
            // handler. Rejecting it stops the command before it touches data.
            shown = static_cast<TDirForm *>(d)->Directory();
            return int(QDialog::Rejected);
        });
        const QString keep = DataRoot;
        DataRoot = f->folder();
        DialogScript script;
        w->item(QStringLiteral("NAFull"))->trigger();
        // Absolute paths make the comparison independent of how the folder is spelled, such as a
        // trailing slash.
        QCOMPARE(QDir(shown).absolutePath(), QDir(DataRoot).absolutePath());
        w->item(QStringLiteral("NRprFull"))->trigger();
        QCOMPARE(QDir(shown).absolutePath(), QDir(DataRoot).absolutePath());
        DataRoot = keep;
    }
};

QTEST_MAIN(TestServiceMenu)
#include "test_servicemenu.moc"
