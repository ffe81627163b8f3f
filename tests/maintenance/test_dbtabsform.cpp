// The table lister's window from the main window's menu: its listing, the
// rebuild into NewTables, a typed name outside that folder refused, and the
// export of the listing to a workbook.

#include <QAction>
#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/ZipReader.h"
#include "core/DclDjb.h"
#include "maintenance/DBTabs.h"
#include "platform/db/Session.h"
#include "platform/office/Workbook.h"
#include "platform/ui/Modal.h"
#include "platform/ui/StringGrid.h"
#include "ration/MainDjb.h"

namespace {

// Gives the first row whose table and third cell both match, or -1. An index on a single field has
// that field's name in the third cell too, but field rows are listed before index rows, so the
// field is the one found.
int rowOf(const StringGrid *g, const QString &table, const QString &field)
{
    for (int r = 0; r < g->rowCount(); ++r)
        if (g->cell(0, r) == table && g->cell(2, r) == field)
            return r;
    return -1;
}

} // namespace

// The tests open the lister through the menu entry of a real main window over a fixture database,
// and work on it inside a modal handler. DialogScript holds the answers to message boxes, queued
// before the step that raises them, and gives back their texts afterwards.
class TestDbTabsForm : public QObject {
    Q_OBJECT

    MainWindowFixture *f = nullptr;
    TDAJBIFORM *w = nullptr;

    // Runs the lister from the menu; the body works on its window.
    void runLister(const std::function<void(TBDTabsForm *)> &body)
    {
        // Stays false when the menu opens no dialog or one of another type, so the check after the
        // trigger also covers a body that did not run.
        bool shown = false;
        Modal::ScopedHandler handler{[&](QDialog *d) {
            auto *form = qobject_cast<TBDTabsForm *>(d);
            shown = form != nullptr;
            if (form) {
                // Called directly to fill the grid before the body reads it; one test calls it
                // again to have the listing made anew.
                form->FormShow();
                body(form);
            }
            return int(QDialog::Rejected);
        }};
        // The handler and the body run inside this call, so locals captured by reference are still
        // alive and their results can be read right after it.
        w->item(QStringLiteral("NTables"))->trigger();
        QVERIFY(shown);
    }

private Q_SLOTS:
    void init()
    {
        f = new MainWindowFixture;
        f->addAnimal(1, 0, QStringLiteral("Говеда"), false, 1);
        f->addSrvn(1, 0, QStringLiteral("Обемисти"), false, 1);
        f->addSrvn(2, 1, QStringLiteral("Люцерна сено"), true, 1, 0, 3);
        f->addSrvn(5, 1, QStringLiteral("Ечемик"), true, 2, 0, 4);
        w = f->openWindow();
    }
    void cleanup()
    {
        // The window is deleted before the fixture whose database it works on.
        delete w;
        w = nullptr;
        delete f;
        f = nullptr;
    }

    void listsAndRebuilds()
    {
        DialogScript script;
        runLister([&](TBDTabsForm *form) {
            StringGrid *g = form->StringGrid1;
            QCOMPARE(g->cell(0, 0), QStringLiteral("Таблица"));
            QCOMPARE(g->cell(5, 0), QStringLiteral("Size"));
            const int name = rowOf(g, "DSrvn.DB", "SRVN_NAME");
            // Rules out both the -1 of a miss and row 0, which holds the titles. A failed check in
            // here leaves only the lambda, not the test.
            QVERIFY(name > 0);
            QCOMPARE(g->cell(3, name), QStringLiteral(" TStringField "));
            QCOMPARE(g->cell(5, name), QStringLiteral(" 255 "));
            form->N3->trigger();
        });
        // No answers were queued, and the rebuild must finish without any message.
        QCOMPARE(script.texts(), QStringList());
        auto rebuilt = db::Session::open(QDir(DataFolder).filePath("NewTables/deved.sqlite"));
        // The inner query sorts the rows before group_concat joins them into one text. The gap
        // between codes 2 and 5 shows that the codes were kept.
        db::Statement st(rebuilt.get(), "SELECT group_concat(SRVN_CODE || ':' || SRVN_NAME, ',') "
                                        "FROM (SELECT * FROM DSrvn ORDER BY SRVN_CODE)");
        QVERIFY(st.step());
        QCOMPARE(st.text(0), QStringLiteral("1:Обемисти,2:Люцерна сено,5:Ечемик"));
    }

    void aTypedNameOutsideTheFolderIsRefused()
    {
        DialogScript script;
        script.ok();
        const QString outside = QDir(DataFolder).filePath(QStringLiteral("../DSrvn.sqlite"));
        runLister([&](TBDTabsForm *form) {
            StringGrid *g = form->StringGrid1;
            // Every row of the table is renamed, as the rebuild takes the table's name from the
            // listing and its rows must agree.
            for (int r = 0; r < g->rowCount(); ++r)
                if (g->cell(0, r) == QStringLiteral("DSrvn.DB"))
                    g->setCell(0, r, QStringLiteral("../DSrvn.DB"));
            form->N3->trigger();
        });
        const QStringList texts = script.texts();
        QCOMPARE(texts.size(), 1);
        QVERIFY(texts[0].contains(QStringLiteral("../DSrvn.DB")));
        QVERIFY(!QFile::exists(outside));
    }

    // A failure of the engine is told in Bulgarian, its own text after it:
    // the rebuild into a file that is no database, the listing of a database
    // whose file was damaged under the program.
    void enginesFailuresAreToldInBulgarian_data()
    {
        QTest::addColumn<bool>("listing");
        QTest::newRow("rebuild") << false;
        QTest::newRow("listing") << true;
    }
    void enginesFailuresAreToldInBulgarian()
    {
        QFETCH(bool, listing);
        // Ends at the opening bracket, where the engine's own text begins, so the comparison does
        // not depend on that wording.
        const QString told = QStringLiteral("Файлът не е база данни на програмата.\nВъзстановете "
                                            "базата данни от архив.\n\n(");
        const QByteArray garbage(4096, 'x');
        QFile main(QDir(DataFolder).filePath(QStringLiteral("deved.sqlite")));
        QByteArray header;
        if (!listing) {
            QVERIFY(QDir(DataFolder).mkpath(QStringLiteral("NewTables")));
            // The file object lives only in this block, so its bytes are written out and the file
            // is closed before the rebuild opens it.
            QFile target(QDir(DataFolder).filePath(QStringLiteral("NewTables/deved.sqlite")));
            QVERIFY(target.open(QIODevice::WriteOnly));
            target.write(garbage);
        }
        DialogScript script;
        script.ok();
        runLister([&](TBDTabsForm *form) {
            if (listing) {
                // the file's header overwritten while the program has it open
                QVERIFY(main.open(QIODevice::ReadWrite));
                // SQLite's file header is the first 100 bytes. They are kept here and put back
                // after the listing has failed, so the fixture closes a sound database.
                header = main.read(100);
                main.seek(0);
                main.write(garbage.left(100));
                // Without the flush the bytes could still be in QFile's buffer, and the listing
                // would read the old header.
                main.flush();
                form->FormShow();
                main.seek(0);
                main.write(header);
                main.close();
            } else {
                form->N3->trigger();
            }
        });
        const QStringList texts = script.texts();
        QVERIFY2(texts.size() == 1 && texts[0].startsWith(told), qPrintable(texts.join(u'|')));
    }

    void exportsTheListing()
    {
        // the workbook goes to the export folder of the test's own cache
        QTemporaryDir cache;
        const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        // Puts the variable back at the end of the test, also when a failed check returns early.
        const auto restore = qScopeGuard([&] { qputenv("XDG_CACHE_HOME", oldCache); });
        DialogScript script;
        QString opened;
        // Takes the path of the finished workbook instead of having it opened in another program.
        // The former handler is put back before the checks, so a failure there does not leave this
        // one installed with a dangling reference.
        const auto previous = office::setOpenHandler([&](const QString &file) {
            opened = file;
            return true;
        });
        runLister([&](TBDTabsForm *form) { form->N1->trigger(); });
        office::setOpenHandler(previous);
        QVERIFY(!opened.isEmpty());
        const auto zip = readZip(opened);
        // A workbook is a zip archive whose cell texts are gathered in this part as UTF-8. One
        // column title and one table name show that both the heading and the rows were exported.
        const QByteArray strings = zip.value(QStringLiteral("xl/sharedStrings.xml"));
        QVERIFY(strings.contains(QStringLiteral("Вид поле/име индекс").toUtf8()));
        QVERIFY(strings.contains("DSrvn.DB"));
        QFile::remove(opened);
    }
};

QTEST_MAIN(TestDbTabsForm)
#include "test_dbtabsform.moc"
