// Tree commands on a database that refuses writes: each ends with the
// engine's error in a message, the program goes on, and the trees still show
// what the tables hold.

#include <QAction>
#include <QTest>

#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "core/DMu.h"
#include "platform/db/DbError.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"

namespace {

// Looks at direct children only and returns the first whose column 0 text matches exactly. The
// parent is dereferenced unchecked, so in a nested call the outer node must exist.
QTreeWidgetItem *child(QTreeWidgetItem *parent, const QString &text)
{
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    return nullptr;
}

// Every node as "parent/name" in tree order.
QStringList shape(const TreeView *tree)
{
    // Lists nodes depth first, each parent's entry before those of its children, so a move,
    // rename, addition, removal or reordering changes the list. An entry looks like
    // "Обемисти/Люцерна сено".
    QStringList r;
    // The lambda calls itself through this variable, which is why it needs a named std::function
    // and captures by reference.
    const std::function<void(const QTreeWidgetItem *)> walk = [&](const QTreeWidgetItem *n) {
        for (int i = 0; i < n->childCount(); ++i) {
            r << n->text(0) + QLatin1Char('/') + n->child(i)->text(0);
            walk(n->child(i));
        }
    };
    // The walk starts at the first top-level item, which appears only as the parent part of its
    // children's entries.
    walk(tree->topLevelItem(0));
    return r;
}

} // namespace

class TestWriteFailures : public QObject {
    Q_OBJECT

    MainWindowFixture *f = nullptr;
    TDAJBIFORM *w = nullptr;

    QTreeWidgetItem *animalRoot() const { return w->AnimalTree->topLevelItem(0); }
    QTreeWidgetItem *srvnRoot() const { return w->SrvnTree->topLevelItem(0); }
    // A failed QVERIFY here returns from this helper only; the test is marked failed but its body
    // carries on.
    void select(TreeView *tree, QTreeWidgetItem *node)
    {
        tree->setFocus();
        QVERIFY(tree->selectNode(node));
    }

private Q_SLOTS:
    // Runs before each data row. The rows are added before the window opens, so the trees have
    // them from the start.
    void init()
    {
        f = new MainWindowFixture;
        AddTwoSpeciesTrees(*f);
        w = f->openWindow();
    }
    // Runs after each data row, also a failed one. The window goes before the fixture it was
    // opened from.
    void cleanup()
    {
        delete w;
        w = nullptr;
        delete f;
        f = nullptr;
    }

    // Eight commands under two failures give 16 rows, and the two deletes bring it to 18. The
    // deletes have no "refused post" row because that failure is raised from beforePost.
    void refusedWriteIsShownAndTheTreeKeepsTheRows_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("failure");
        for (const char *failure : {"read-only", "refused post"}) {
            for (const char *command : {"NSPaste", "NAPaste", "SrvnDrop", "AnimalDrop",
                                        "SrvnRename", "AnimalRename", "NAddSrvn", "NAddAnimal"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(command, failure)))
                    << QString::fromLatin1(command) << QString::fromLatin1(failure);
        }
        QTest::newRow("NSDelete, read-only") << "NSDelete"
                                             << "read-only";
        QTest::newRow("NADelete, read-only") << "NADelete"
                                             << "read-only";
    }
    void refusedWriteIsShownAndTheTreeKeepsTheRows()
    {
        QFETCH(QString, command);
        QFETCH(QString, failure);
        DialogScript script;
        QTreeWidgetItem *hay = child(child(srvnRoot(), "Обемисти"), "Люцерна сено");
        QTreeWidgetItem *corn = child(child(srvnRoot(), "Концентрати"), "Царевица");
        QTreeWidgetItem *heifers = child(child(animalRoot(), "Говеда"), "Юници");
        QTreeWidgetItem *sheep = child(animalRoot(), "Овце");
        // Taken before any cut or failure, as the reference for the comparison at the end.
        const QStringList srvnBefore = shape(w->SrvnTree);
        const QStringList animalsBefore = shape(w->AnimalTree);

        // The cut that a paste needs is made before the database fails.
        if (command == "NSPaste") {
            select(w->SrvnTree, hay);
            w->item("NSCut")->trigger();
            select(w->SrvnTree, corn);
            // No menu is opened here, so its popup handler is called by hand before the paste
            // action is expected to be enabled.
            w->SrvnPopupPopup();
        } else if (command == "NAPaste") {
            select(w->AnimalTree, heifers);
            w->item("NACut")->trigger();
            select(w->AnimalTree, sheep);
            w->AnimalPopupPopup();
        }
        if (failure == "read-only") {
            // SQLite then rejects every write on this connection while reads still work, so the
            // tables can be checked afterwards. Its message contains "readonly", which is looked
            // for below.
            DM->database()->execute(QStringLiteral("PRAGMA query_only = ON"));
        } else {
            // Throws before the record is posted. Both tables get the hook, so it serves commands
            // on either tree.
            const auto refuse = [](db::Table &) {
                throw db::DbError(QStringLiteral("database or disk is full"));
            };
            DM->SrvnTable.beforePost = refuse;
            DM->AnimalTable.beforePost = refuse;
        }

        if (command == "NSPaste" || command == "NAPaste") {
            QVERIFY(w->item(command)->isEnabled());
            // The answer is queued before the trigger, since the error dialog comes up while the
            // command runs.
            script.ok();
            w->item(command)->trigger();
        } else if (command == "SrvnDrop") {
            script.ok();
            w->SrvnTree->onDragDrop(hay, child(srvnRoot(), "Концентрати"));
        } else if (command == "AnimalDrop") {
            script.ok();
            w->AnimalTree->onDragDrop(heifers, sheep);
        } else if (command == "SrvnRename" || command == "AnimalRename") {
            TreeView *tree = command == "SrvnRename" ? w->SrvnTree : w->AnimalTree;
            QTreeWidgetItem *node = command == "SrvnRename" ? hay : heifers;
            select(tree, node);
            // The tree must first agree to edit the node; the new name is then handed over through
            // onEdited, where the error is expected.
            QVERIFY(tree->onEditing(node));
            script.ok();
            tree->onEdited(node, QStringLiteral("Ново име"));
        } else if (command == "NAddSrvn" || command == "NAddAnimal") {
            TreeView *tree = command == "NAddSrvn" ? w->SrvnTree : w->AnimalTree;
            select(tree, command == "NAddSrvn" ? hay->parent() : sheep);
            w->item(command)->trigger();
            QTreeWidgetItem *node = tree->currentItem();
            // The add command makes a new node current without data behind it. The write is
            // attempted once the name arrives, so the dialog answer is queued only after this
            // check.
            QVERIFY(!TreeView::hasNodeData(node));
            script.ok();
            tree->onEdited(node, QStringLiteral("Нов възел"));
        } else if (command == "NSDelete") {
            select(w->SrvnTree, corn);
            // Two dialogs in order: yes to the confirmation, then ok to the error.
            script.yes().ok();
            w->item(command)->trigger();
        } else if (command == "NADelete") {
            select(w->AnimalTree, child(sheep, "Овце майки"));
            script.yes().ok();
            w->item(command)->trigger();
        }
        QCoreApplication::processEvents();

        const QList<Dialogs::Shown> shown = script.shown();
        QVERIFY(!shown.isEmpty());
        // The error is the last dialog; for a delete, the confirmation comes before it.
        const QString error = shown.last().text;
        QVERIFY2(error.startsWith(QLatin1String("Error in ")), qPrintable(error));
        QVERIFY2(error.contains(failure == "read-only" ? QLatin1String("readonly")
                                                       : QLatin1String("full")),
                 qPrintable(error));
        // The data layer rolled back; the trees did not move ahead of it.
        if (command != "NSPaste" && command != "NAPaste") {
            // For an add, this also proves that the node without data has been taken out of the
            // tree again.
            QCOMPARE(shape(w->SrvnTree), srvnBefore);
            QCOMPARE(shape(w->AnimalTree), animalsBefore);
        }
        // Rows 2 and 3 are the hay and the heifers, the nodes that the paste, drop and rename
        // cases work on; both must keep owner and name.
        QCOMPARE(f->srvn(2).owner, 1);
        QCOMPARE(f->animal(3).owner, 1);
        QCOMPARE(f->srvn(2).name, QStringLiteral("Люцерна сено"));
        QCOMPARE(f->animal(3).name, QStringLiteral("Юници"));
        QVERIFY(f->hasSrvn(6));
        // A delete that got through would leave fewer than five, an add would make six.
        QCOMPARE(f->animalCount(), 5);
        if (command == "NSPaste" || command == "NAPaste") {
            // The cut is still pending; the tree shows the rows.
            QCOMPARE(hay->parent()->text(0), QStringLiteral("Обемисти"));
            QCOMPARE(heifers->parent()->text(0), QStringLiteral("Говеда"));
        } else {
            // Outside the paste cases no cut was made, so a failed command must leave nothing
            // pending.
            QVERIFY(!w->commandPending());
        }
    }
};

QTEST_MAIN(TestWriteFailures)
#include "test_writefailures.moc"
