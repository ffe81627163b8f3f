// The catalogue import from the main window's menu and its window: the
// folder check, the grids, relate mode, a refused save that keeps the window
// open, the close question, and the new group in the ingredient tree.

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include "ImportFixture.h"
#include "common/CaptionsFit.h"
#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/TreeTexts.h"
#include "core/DMu.h"
#include "core/StartUp.h"
#include "maintenance/ChoisDir.h"
#include "maintenance/ImportCmd.h"
#include "maintenance/OtSilma.h"
#include "platform/db/Aliases.h"
#include "platform/ui/Modal.h"
#include "platform/ui/StringGrid.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"

namespace {

// The message that loading the source raises about its one indicator with an unknown unit. Tests
// that load the catalogues queue an OK for it first.
const QString RefusedAtLoad = QStringLiteral(
    "Редовете на СИЛМА2000 с непозната мярка не се копират:\nПоказател \"Лош показател\" (код "
    "13): непозната мярка 25");

// Writes the three Paradox tables of a source catalogue, creating the folder when needed. The
// third name is in small letters, and the test that removes this table must spell it the same way.
void writeSource(const QString &folder)
{
    const QDir d(folder);
    d.mkpath(QStringLiteral("."));
    paradoxfixture::writeTable(d.filePath("PKZT.DB"), paradoxfixture::sourceIndicatorColumns(),
                               importfixture::sourceIndicators());
    paradoxfixture::writeTable(d.filePath("SRVN.DB"), paradoxfixture::sourceRawMaterialColumns(),
                               importfixture::sourceRawMaterials());
    paradoxfixture::writeTable(d.filePath("hrst.db"), paradoxfixture::sourceValueColumns(),
                               importfixture::sourceValues());
}

} // namespace

// Each test has a fresh main window and a fresh source folder. Some go through the menu, where one
// modal handler serves the folder chooser and then the import window; others build TOtSilmaForm
// directly, set CatalogFolder and call LoadCatalogs. Answers to messages are queued in
// DialogScript before the step that needs them.
class TestOtSilma : public QObject {
    Q_OBJECT

    MainWindowFixture *f = nullptr;
    TDAJBIFORM *w = nullptr;
    QTemporaryDir m_dir;
    // The source folder of the current test. Its name carries the time in milliseconds, because
    // m_dir is shared by all tests and some of them damage the tables in it.
    QString m_source;

private Q_SLOTS:
    void init()
    {
        SetDclDjbTexts();
        f = new MainWindowFixture;
        f->addAnimal(1, 0, QStringLiteral("Говеда"), false, 1);
        f->addSrvn(1, 0, QStringLiteral("Обемисти"), false, 1);
        // The source has "ечемик", the same name but for the first letter's case. The pair lets
        // the tests see a relation found without regard to case, and an update.
        f->addSrvn(2, 1, QStringLiteral("Ечемик"), true, 1, 0, 4);
        // Lies inside the fixture's folder, so an import folder remembered by one test is not
        // offered in the next.
        SettingsFolder = QDir(f->folder()).filePath(QStringLiteral("Settings"));
        QDir().mkpath(SettingsFolder);
        m_source =
            m_dir.filePath(QStringLiteral("SILMA%1").arg(QDateTime::currentMSecsSinceEpoch()));
        writeSource(m_source);
        w = f->openWindow();
    }
    void cleanup()
    {
        // The main window goes before the fixture that holds its database.
        delete w;
        w = nullptr;
        delete f;
        f = nullptr;
    }

    void importFromTheMenu()
    {
        DialogScript script;
        // One OK for the unit refused while loading, one for the unit refused while saving.
        script.ok().ok();
        QString chooserStart;
        bool windowShown = false;
        // Called once for each dialog. The type of the dialog tells which step the import has
        // reached.
        Modal::ScopedHandler handler{[&](QDialog *d) -> int {
            if (auto *chooser = qobject_cast<TDirForm *>(d)) {
                chooserStart = chooser->LCatalog->text();
                // Typed with a separator at the end, to see below that it is taken off before the
                // folder is remembered.
                chooser->EFolder->setText(m_source + QStringLiteral("/"));
                chooser->BIzbor->click();
                return chooser->result();
            }
            auto *form = qobject_cast<TOtSilmaForm *>(d);
            windowShown = true;
            // The grids show the lists: the own "Ечемик" relates to "ечемик".
            if (form->TaSrGrid->cell(1, 1) != QStringLiteral("Ечемик") ||
                form->TaSrGrid->cell(2, 1) != QStringLiteral("ечемик") ||
                form->SoSrGrid->cell(0, 1) != QStringLiteral("X"))
                return QDialog::Rejected;
            // Marks the indicators and raw materials to add and the related ones to update;
            // nothing is saved until BAct is clicked.
            form->AddPkzt->trigger();
            form->AddSrvn->trigger();
            form->OvrSrvn->trigger();
            form->BAct->click();
            return form->result();
        }};
        w->item(QStringLiteral("NFromSilma"))->trigger();
        QVERIFY(windowShown);
        // With new settings no folder is remembered yet, so the chooser starts empty.
        QCOMPARE(chooserStart, QString());
        const QStringList texts = script.texts();
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts[0], RefusedAtLoad);
        QVERIFY(texts[1].contains(QStringLiteral("непозната мярка 99")));
        // The new group, last under the root, with the appended raw
        // materials; the updated one stays where it was.
        QTreeWidgetItem *root = w->SrvnTree->topLevelItem(0);
        QTreeWidgetItem *group = root->child(root->childCount() - 1);
        QCOMPARE(group->text(0), QStringLiteral("От СИЛМА 2000-1"));
        QCOMPARE(treeChildTexts(group), (QStringList{"Премикс", "Соя"}));
        // The tree is left standing on the group just made, so the user sees what was imported.
        QCOMPARE(w->SrvnTree->currentItem(), group);
        const int groupCode = TreeView::nodeData(group).value<SrvnNodeRec>().Code;
        QCOMPARE(f->srvn(groupCode).owner, 0);
        // One group was already under the root, so the new one takes the second place.
        QCOMPARE(f->srvn(groupCode).order, 2);
        const int premix = TreeView::nodeData(group->child(0)).value<SrvnNodeRec>().Code;
        QVERIFY(TreeView::nodeData(group->child(0)).value<SrvnNodeRec>().IsMe);
        QCOMPARE(f->srvn(premix).owner, groupCode);
        // The updated raw material takes the source's spelling but keeps its code 2 and its place
        // in its old group, both in the database and in the tree.
        QCOMPARE(f->srvn(2).name, QStringLiteral("ечемик"));
        QCOMPARE(root->child(0)->child(0)->text(0), QStringLiteral("ечемик"));
        // The main window goes on using this table, so it has to be open again once the import is
        // over.
        QVERIFY(DM->SrvnTable.active());
        // The folder is remembered without its final separator.
        QFile slm(QDir(SettingsFolder).filePath(QStringLiteral("OTSILMA.SLM")));
        QVERIFY(slm.open(QIODevice::ReadOnly));
        // The file holds one line in the local 8-bit encoding, ended by CR and LF. Reading it back
        // through RememberedImportFolder must give the folder without the line ending.
        QCOMPARE(slm.readAll(), m_source.toLocal8Bit() + "\r\n");
        QCOMPARE(RememberedImportFolder(), m_source);
    }

    // The import window on both pages: every title of its grids whole in
    // the bold it is drawn in, every caption whole, and the yellow update
    // options on the window's green rather than on a pale panel.
    void textsAreWholeAndReadable()
    {
        DialogScript script;
        script.ok();
        QStringList cut;
        // Starts at zero, so a handler that leaves before measuring cannot pass the limit of 3.
        double contrast = 0;
        bool windowShown = false;
        Modal::ScopedHandler handler{[&](QDialog *d) -> int {
            if (auto *chooser = qobject_cast<TDirForm *>(d)) {
                chooser->EFolder->setText(m_source + QStringLiteral("/"));
                chooser->BIzbor->click();
                return chooser->result();
            }
            auto *form = qobject_cast<TOtSilmaForm *>(d);
            if (!form)
                return QDialog::Rejected;
            windowShown = true;
            form->show();
            // Widths, visibility and the grabbed picture mean something only once the window is
            // really on the screen.
            if (!QTest::qWaitForWindowExposed(form))
                return QDialog::Rejected;
            for (int page = 0; page < 2; ++page) {
                form->ArhPages->setCurrentIndex(page);
                // Lets the events of the page change run, so the grids of this page are laid out
                // before they are measured.
                QTest::qWait(20);
                cut += captions::Cut(form);
                // the titles (the fixed row) are drawn bold: each column as
                // wide as its title in bold inside the cell's margins
                for (StringGrid *g : form->findChildren<StringGrid *>()) {
                    // A grid on the other page is hidden now and is measured when its own page is
                    // current.
                    if (!g->isVisible())
                        continue;
                    QFont bold = g->font();
                    bold.setBold(true);
                    // The room the style leaves beside a cell's text: the focus frame margin and
                    // one pixel, on both sides. With a margin of 2 that makes 6, and need adds one
                    // more pixel to the text's width.
                    const int margins =
                        2 * (g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1);
                    for (int c = 1; c < g->colCount(); ++c) {
                        const int need =
                            QFontMetrics(bold).horizontalAdvance(g->cell(c, 0)) + margins + 1;
                        if (g->colWidth(c) < need)
                            cut << QStringLiteral("%1 title \"%2\": %3 < %4")
                                       .arg(g->objectName(), g->cell(c, 0))
                                       .arg(g->colWidth(c))
                                       .arg(need);
                    }
                }
            }
            // the background behind the options as the window shows it,
            // right of the last of them
            const QImage shot = form->grab().toImage();
            // A point three pixels in from the panel's right edge, at half its height, mapped to
            // the window because the picture is of the whole window.
            const QPoint at = form->ObnPanel->mapTo(
                form, QPoint(form->ObnPanel->width() - 3, form->ObnPanel->height() / 2));
            const QColor behind = shot.pixelColor(at);
            if (const QString folder = qEnvironmentVariable("ZELTA_SCREENSHOT"); !folder.isEmpty())
                shot.save(folder + QStringLiteral("/import.png"));
            // The relative luminance used for contrast on screens: each sRGB channel is made
            // linear, then weighted by how bright the eye sees it. Black gives 0, white 1, and
            // pure yellow 0.2126 + 0.7152 = 0.9278.
            auto luminance = [](const QColor &c) {
                auto lin = [](double v) {
                    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
                };
                return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
            };
            const double yellow = luminance(QColor(Qt::yellow));
            // Yellow is taken as the lighter of the two. On white the ratio is 0.9778 / 1.05,
            // about 0.93; to reach 3 the background's luminance may be at most about 0.276.
            contrast = (yellow + 0.05) / (luminance(behind) + 0.05);
            form->hide();
            return QDialog::Rejected;
        }};
        script.yes();
        w->item(QStringLiteral("NFromSilma"))->trigger();
        QVERIFY(windowShown);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        QVERIFY2(contrast >= 3.0, qPrintable(QString::number(contrast)));
    }

    void aFolderWithoutTheTablesIsRefused()
    {
        // The other two tables stay, so a single missing one must be enough for the refusal.
        QVERIFY(QFile::remove(QDir(m_source).filePath(QStringLiteral("hrst.db"))));
        DialogScript script;
        script.ok();
        // Remembered beforehand, so the chooser has to open with this folder already shown.
        RememberImportFolder(m_source);
        QString chooserStart;
        Modal::ScopedHandler handler{[&](QDialog *d) -> int {
            auto *chooser = qobject_cast<TDirForm *>(d);
            if (!chooser)
                return QDialog::Accepted; // the import window must not show
            chooserStart = chooser->LCatalog->text();
            chooser->EFolder->setText(m_source);
            chooser->BIzbor->click();
            return chooser->result();
        }};
        const QStringList before = QStringList{f->srvn(2).name};
        w->item(QStringLiteral("NFromSilma"))->trigger();
        QCOMPARE(chooserStart, m_source);
        QCOMPARE(script.texts(),
                 QStringList{"Посоченият каталог не съдържа\nвалидна база данни на СИЛМА 2000."});
        // The user's own raw material still has its name, so nothing was updated before the
        // refusal.
        QCOMPARE(QStringList{f->srvn(2).name}, before);
    }

    void theSharedDatabaseInUse_data()
    {
        QTest::addColumn<bool>("retry");
        QTest::newRow("no") << false;
        QTest::newRow("yes, and it fails again") << true;
    }
    void theSharedDatabaseInUse()
    {
        QFETCH(bool, retry);
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        // Engine aliases are saved under the configuration folder. A folder of the test's own
        // keeps the real settings untouched, and the reload makes the program take up the alias
        // just written.
        qputenv("XDG_CONFIG_HOME", (m_source + QStringLiteral("-config")).toUtf8());
        db::Aliases aliases;
        aliases.add(QStringLiteral("VARNET"), m_source);
        QVERIFY(aliases.save());
        ReloadEngineAliases();
        // A table that cannot be read, as one held by the other product.
        QFile pkzt(QDir(m_source).filePath(QStringLiteral("PKZT.DB")));
        // The file still exists, so the folder passes the check for its tables, but its six bytes
        // cannot be read as a Paradox table.
        QVERIFY(pkzt.open(QIODevice::WriteOnly | QIODevice::Truncate));
        pkzt.write("locked");
        pkzt.close();
        DialogScript script;
        // "No" gives up after the first question. "Yes" tries again, fails on the same file and
        // brings a second message, which needs an OK of its own.
        script.answer(retry ? Dialogs::Answer::Yes : Dialogs::Answer::No);
        if (retry)
            script.ok();
        QString chooserStart;
        Modal::ScopedHandler handler{[&](QDialog *d) -> int {
            auto *chooser = qobject_cast<TDirForm *>(d);
            if (!chooser)
                return QDialog::Accepted; // the import window must not show
            chooserStart = chooser->LCatalog->text();
            chooser->EFolder->setText(m_source);
            chooser->BIzbor->click();
            return chooser->result();
        }};
        w->item(QStringLiteral("NFromSilma"))->trigger();
        // Put back before the comparisons, since a failed one returns at once and would leave
        // later tests with this configuration.
        qputenv("XDG_CONFIG_HOME", oldConfig);
        ReloadEngineAliases();
        // Nothing was remembered in this test, so the starting folder can only come from the
        // alias.
        QCOMPARE(chooserStart, m_source);
        QStringList expected{"С базата данни на СИЛМА\nв момента работи друг потребител\nи може "
                             "би актуализира информацията.\n\nЩе копирате ли суровини?"};
        if (retry)
            expected << "С базата данни на СИЛМА\nв момента не може да се работи.\n\nСлед "
                        "малко опитайте отново.";
        QCOMPARE(script.texts(), expected);
        // A folder that could not be read is not remembered for the next time.
        QVERIFY(!QFile::exists(QDir(SettingsFolder).filePath(QStringLiteral("OTSILMA.SLM"))));
    }

    void relateModeLocksTheSave()
    {
        DialogScript script;
        script.ok();
        TOtSilmaForm form;
        form.CatalogFolder = m_source;
        QVERIFY(form.LoadCatalogs());
        // Takes the load message off the script, so later calls give only newer texts.
        script.texts();
        // The popup menu that sets which actions are enabled has not been opened, and a disabled
        // action ignores its trigger.
        form.PAdd->setEnabled(true);
        form.SoPkGrid->setCurrentCell(1, 1);
        form.SoPkGrid->selectRow(1);
        form.PAdd->trigger(); // "Калций", a row to add
        // The added row is marked with X in the first column, shows the source's name in the
        // fourth and becomes the current one.
        QCOMPARE(form.TaPkGrid->cell(0, 1), QStringLiteral("X"));
        QCOMPARE(form.TaPkGrid->cell(3, 1), QStringLiteral("Калций"));
        QCOMPARE(form.TaPkGrid->row(), 1);
        form.TargetPopupPopup(true);
        // A row still to be added can be related to an existing one or dropped from the list, but
        // there is nothing to overwrite yet.
        QVERIFY(form.PRel->isEnabled() && form.PDel->isEnabled() && !form.POvr->isEnabled());
        form.PRel->trigger();
        // While a partner for the row is being picked, saving, adding, the source grid and the
        // other page are all shut off, so the lists cannot change under the half-made relation.
        QVERIFY(!form.BAct->isEnabled());
        QVERIFY(!form.YesAdd->isEnabled());
        QVERIFY(!form.SoPkGrid->isEnabled());
        QVERIFY(!form.ArhPages->isTabVisible(1));
        // Escape leaves the mode without relating anything: the controls come back and the added
        // row is as it was.
        QTest::keyClick(form.TaPkGrid, Qt::Key_Escape);
        QVERIFY(form.BAct->isEnabled());
        QVERIFY(form.YesAdd->isEnabled());
        QVERIFY(form.ArhPages->isTabVisible(1));
        QCOMPARE(form.TaPkGrid->cell(3, 1), QStringLiteral("Калций"));
    }

    void aFailedSaveKeepsTheWindowAndTheCatalogue()
    {
        DialogScript script;
        script.ok();
        TOtSilmaForm form;
        form.CatalogFolder = m_source;
        QVERIFY(form.LoadCatalogs());
        script.texts();
        form.AddPkzt->trigger();
        form.AddSrvn->trigger();
        // Fails the save on one raw material, when other rows may already have been written. ABORT
        // undoes only the statement that failed, so taking back the earlier rows is left to the
        // save itself.
        f->exec("CREATE TRIGGER fail BEFORE INSERT ON DSrvn WHEN NEW.SRVN_NAME = 'Соя' "
                "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
        // Taken after the trigger is created, as a picture made before it would differ by the
        // trigger alone.
        const QStringList before =
            maintfixture::databaseContent(QDir(f->folder()).filePath("deved.sqlite"));
        // QDialog emits finished when it closes with a result, so a count of zero means the window
        // is still open for another try.
        QSignalSpy finished(&form, &QDialog::finished);
        script.ok();
        form.BAct->click();
        const QStringList texts = script.texts();
        QCOMPARE(texts.size(), 1);
        // the engine's failure told in Bulgarian, its text after it
        QVERIFY2(texts[0].startsWith(QStringLiteral("Error in BActClick\n\nДискът е пълен")),
                 qPrintable(texts[0]));
        QVERIFY(texts[0].contains(QStringLiteral("(database or disk is full)")));
        QCOMPARE(finished.count(), 0);
        QCOMPARE(maintfixture::databaseContent(QDir(f->folder()).filePath("deved.sqlite")), before);
    }

    void closingAsksFirst()
    {
        DialogScript script;
        script.ok();
        TOtSilmaForm form;
        form.CatalogFolder = m_source;
        QVERIFY(form.LoadCatalogs());
        script.texts();
        form.AddSrvn->trigger();
        QSignalSpy finished(&form, &QDialog::finished);
        // The first answer is "no": the window stays and the row marked for adding keeps its X, so
        // none of the user's choices are lost.
        script.no();
        form.BOtkaz->click();
        QCOMPARE(script.texts(),
                 QStringList{"ОТКАЗ ОТ КОПИРАНЕ НА ПОКАЗАТЕЛИ И СУРОВИНИ ОТ СИЛМА2000 ?"});
        QCOMPARE(finished.count(), 0);
        QCOMPARE(form.TaSrGrid->cell(0, 2), QStringLiteral("X"));
        // With "yes" the dialog finishes exactly once and as rejected, the result by which a
        // caller knows that nothing was imported.
        script.yes();
        form.BOtkaz->click();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished[0][0].toInt(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(TestOtSilma)
#include "test_otsilma.moc"
