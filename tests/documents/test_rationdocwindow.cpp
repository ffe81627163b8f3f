// "Документация" on the real window: the document window of the open
// ration, and the ration editor left as it was, after an error as well.

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "common/DialogScript.h"
#include "common/MainWindowFixture.h"
#include "common/RationGridSteps.h"
#include "common/RationWindowSteps.h"
#include "core/DclDjb.h"
#include "core/RealUtil.h"
#include "core/StpUtil.h"
#include "documents/DocDsgn.h"
#include "documents/DocPrint.h"
#include "norms/FullKind.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/office/Workbook.h"
#include "platform/print/PrintCanvas.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Modal.h"
#include "platform/ui/StringGrid.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationCompose.h"
#include "ration/RationSession.h"
#include "ration/RcpChois.h"

namespace {

// The texts the document draws on a large page.
QStringList renderedTexts(TDocPriForm *doc)
{
    // The canvas records the texts drawn on it, so a test can ask what the document would show
    // without a printer or an image.
    RecordingCanvas canvas(72);
    TPageGeometry geo;
    // With margins of 20 on each side, a page of 3000 by 4000 leaves 2960 by 3960 for the content,
    // so the sections have ample room.
    geo.Left = geo.Right = geo.Top = geo.Bottom = 20;
    geo.PageWidth = 3000;
    geo.PageHeight = 4000;
    int page = 1;
    doc->RenderRationDocument(canvas, geo, false, 100, page, 1, 1000);
    return canvas.texts();
}

// init() stores the feed under this name and longNameWholeAtTheFirstOpening() looks for it in the
// tree and in the grid, so all three places must use this one constant.
const QString LongName = QStringLiteral("Витаминно-минерален концентрат");

} // namespace

// Nearly every test here opens the document window through the MDokum action, which does not
// return until that window is closed. The test therefore installs a Modal::ScopedHandler first,
// copies what it needs into local variables while the dialog exists, and checks them after the
// action has returned. The checks stay outside because a failing QVERIFY returns without a value,
// which a handler that must return an int cannot do.
class TestRationDocWindow : public QObject {
    Q_OBJECT
    MainWindowFixture *f = nullptr;
    // Opened by the fixture in init() and handed back with it to CloseWindow() in cleanup(), so it
    // is valid only between the two.
    TDAJBIFORM *w = nullptr;
    // One folder serves the whole run, since Qt Test calls all slots on the same object. A design
    // file saved by one test is still there for the next one, and only the design in memory is set
    // anew by init().
    QTemporaryDir settings;

    QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
    {
        return FindTreeNode(tree, text);
    }
    // Builds the ration that most tests start from: corn, code 5, with a quantity of 10, and a
    // second feed to which no quantity is given here. The second name must be the one init()
    // stored for code 6, or the tree has no such node.
    void openRationWithCorn(const QString &second = QStringLiteral("Слама"))
    {
        OpenNewFullRation(w);
        // The action works on the current node of the tree, so the node is selected before each
        // trigger.
        w->SrvnTree->setCurrentItem(node(w->SrvnTree, QStringLiteral("Царевица")));
        w->item(QStringLiteral("NInDjb"))->trigger();
        w->SrvnTree->setCurrentItem(node(w->SrvnTree, second));
        w->item(QStringLiteral("NInDjb"))->trigger();
        db::Table &t = w->Session->RcSrvnTable;
        QVERIFY(t.locate(QStringLiteral("RCSRVN_CODE"), 5));
        t.edit();
        t.field(QStringLiteral("RCSRVN_KOLICH")).setAsFloat(10.0);
        t.post();
        // The quantity was posted straight to the table and not typed in the grid, so the
        // recalculation is called explicitly.
        RationCompose(*w->Session).QuantityChanged();
        // This name comes back in the heading that documentOfTheOpenRation() expects, "ДАЖБА:
        // Лятна".
        w->EName->setText(QStringLiteral("Лятна"));
    }

private Q_SLOTS:
    // Runs before every test. The rows go into the database before the window is opened, and the
    // global document settings are set after it, so nothing done while opening the window can
    // replace them.
    void init()
    {
        f = new MainWindowFixture;
        AddCowsAndFeeds(*f);
        f->addSrvn(5, 1, QStringLiteral("Царевица"), true, 4, 0, 4);
        // Feed 6 bears the long name in a single test only. The name is chosen here because the
        // window opens with the feeds already stored. The comparison is with the slot's name as
        // text, so renaming that slot means changing this string too.
        f->addSrvn(6, 1,
                   QByteArray(QTest::currentTestFunction()) == "longNameWholeAtTheFirstOpening"
                       ? LongName
                       : QStringLiteral("Слама"),
                   true, 5, 0, 3);
        AddIndicators(*f);
        // Only feed 5 gets indicator values: 12 for indicator 1 and 88 for indicator 2. Feed 6 has
        // none from this statement.
        f->exec(QStringLiteral("INSERT INTO DHrSt (HRST_ORDER, HRST_SRVN, HRST_PKZT, HRST_STOIN, "
                               "HRST_DIM) VALUES (1, 5, 1, 12, 1), (2, 5, 2, 88, 1)"));
        w = f->openWindow();
        SettingsFolder = settings.path();
        // These are globals that a test may change, as the concentrate test does with the Print
        // flags, so each test begins from the defaults.
        DocSections = DefaultDocSections();
        DocHeader = DefaultDocHeader();
        // With no printer present, printing asks for a file name, which
        // documentIntoAPdfWithoutAPrinter() relies on whatever printers the machine has.
        PrinterPresent = false;
        // A fixed value keeps sizes derived from it the same on every screen.
        ScreenPixelsPerInch = 96;
        ShowOnCows(w);
    }
    // Qt Test calls this after a failed test as well, so the window and the fixture are released
    // in either case.
    void cleanup() { CloseWindow(w, f); }

    void documentOfTheOpenRation()
    {
        DialogScript script;
        openRationWithCorn();
        db::Table &t = w->Session->RcSrvnTable;
        // The helper left the table on row 5. Moving to row 6 gives the command a position to
        // preserve, which is checked once the window has closed.
        QVERIFY(t.locate(QStringLiteral("RCSRVN_CODE"), 6));
        QStringList texts;
        QString kind;
        bool srvnShown = false;
        {
            // Called for a dialog in place of a user. A dialog of another type is rejected at
            // once, which leaves the variables empty and makes the checks below fail instead of
            // leaving the test waiting.
            Modal::ScopedHandler handler([&](QDialog *d) {
                auto *doc = qobject_cast<TDocPriForm *>(d);
                if (!doc)
                    return int(QDialog::Rejected);
                TDocDsgnForm *g = doc->designer();
                kind = g->EVidAnimal->text();
                srvnShown = g->tabShown(0);
                // The document is drawn here, while its window exists; the strings are copied and
                // outlive it.
                texts = renderedTexts(doc);
                return int(QDialog::Rejected);
            });
            w->item(QStringLiteral("MDokum"))->trigger();
        }
        QVERIFY(srvnShown);
        QCOMPARE(kind, QStringLiteral("Говеда/Крави"));
        QVERIFY(texts.contains(QStringLiteral("ДАЖБА: Лятна")));
        QVERIFY(texts.contains(QStringLiteral("СЪСТАВ")));
        QVERIFY(texts.contains(QStringLiteral("Царевица")));
        // a concentrate's sections are not offered for a full ration's
        // document, and every other section is there
        QVERIFY(texts.contains(QStringLiteral("ХРАНИТЕЛНА СТОЙНОСТ НА ИЗПОЛЗУВАНИТЕ СУРОВИНИ")));
        // Checked after the command has ended: the table must notify its controls again and stand
        // on the row it had before.
        QVERIFY(!t.controlsDisabled());
        QCOMPARE(t.field(QStringLiteral("RCSRVN_CODE")).asInteger(), 6);
        // An empty list means that no message appeared at any point of the test.
        QCOMPARE(script.texts(), QStringList());
    }

    // At the designer's first opening a long ingredient name is whole in
    // its section: the columns are fitted to the width the form is shown at.
    void longNameWholeAtTheFirstOpening()
    {
        DialogScript script;
        openRationWithCorn(LongName);
        db::Table &t = w->Session->RcSrvnTable;
        QVERIFY(t.locate(QStringLiteral("RCSRVN_CODE"), 6));
        // The helper gave a quantity to feed 5 only, so the feed with the long name gets its own
        // here.
        t.edit();
        t.field(QStringLiteral("RCSRVN_KOLICH")).setAsFloat(2.0);
        t.post();
        RationCompose(*w->Session).QuantityChanged();
        // need stays 0 if the name is found in no cell. Without the check of need > 0 after the
        // command, 0 >= 0 would then pass as a wide enough column.
        int width = 0, need = 0, formWidth = 0;
        {
            Modal::ScopedHandler handler([&](QDialog *d) {
                auto *doc = qobject_cast<TDocPriForm *>(d);
                if (!doc)
                    return int(QDialog::Rejected);
                TDocDsgnForm *g = doc->designer();
                const StringGrid &grid = *g->SrvnGrid;
                formWidth = g->width();
                // Row 0 and column 0 are skipped; the name is looked for in the cells after them.
                for (int r = 1; r < grid.rowCount(); ++r)
                    for (int c = 1; c < grid.colCount(); ++c)
                        if (grid.cell(c, r) == LongName) {
                            width = grid.colWidth(c);
                            // The column must hold the text in the grid's own font plus 8 pixels.
                            // A name 200 pixels wide needs a column of at least 208.
                            need = QFontMetrics(grid.font()).horizontalAdvance(LongName) + 8;
                        }
                return int(QDialog::Rejected);
            });
            w->item(QStringLiteral("MDokum"))->trigger();
        }
        QVERIFY(need > 0);
        QVERIFY2(
            width >= need,
            qPrintable(QStringLiteral("%1 < %2 (form %3)").arg(width).arg(need).arg(formWidth)));
        QCOMPARE(script.texts(), QStringList());
    }

    // A balanced quantity of many decimals prints at the ingredient's
    // precision in the document of the open ration.
    void quantityAtItsPrecision()
    {
        DialogScript script;
        openRationWithCorn();
        db::Table &t = w->Session->RcSrvnTable;
        QVERIFY(t.locate(QStringLiteral("RCSRVN_CODE"), 5));
        t.edit();
        t.field(QStringLiteral("RCSRVN_KOLICH")).setAsFloat(9.44848583463378);
        t.post();
        RationCompose(*w->Session).QuantityChanged();
        // The precision is read from the ingredient's row after the recalculation, and the
        // expected text is made from it with RealToText(), so the test holds no rounded number of
        // its own.
        const int prec = t.field(QStringLiteral("RCSRVN_CalcPREC")).asInteger();
        const QString shown = RealToText(0, prec, false, 9.44848583463378);
        QStringList cells, texts;
        {
            Modal::ScopedHandler handler([&](QDialog *d) {
                auto *doc = qobject_cast<TDocPriForm *>(d);
                if (!doc)
                    return int(QDialog::Rejected);
                const StringGrid &g = *doc->designer()->SrvnGrid;
                // All cells past the first row and column are collected, because the check does
                // not depend on which column shows the quantity.
                for (int r = 1; r < g.rowCount(); ++r)
                    for (int c = 1; c < g.colCount(); ++c)
                        cells << g.cell(c, r);
                // The drawn page and the text lines are two outputs of the same document, and
                // neither may show the unrounded number.
                texts = renderedTexts(doc) + doc->DocumentTextLines();
                return int(QDialog::Rejected);
            });
            w->item(QStringLiteral("MDokum"))->trigger();
        }
        QVERIFY2(cells.contains(shown), qPrintable(shown + " | " + cells.join(u'|')));
        // These digits are the first eight decimals of 9.44848583463378. A text rounded to seven
        // decimals or fewer cannot contain them, so finding them means that the raw value got
        // through.
        for (const QString &text : texts + cells)
            QVERIFY2(!text.contains(QStringLiteral("44848583")), qPrintable(text));
        QCOMPARE(script.texts(), QStringList());
    }

    // A concentrate's document has no group-restriction and no parameter
    // section, whatever the stored design says; "За документа" changes the
    // document only, "Запис" also the stored design.
    void concentrateAndTheDesignerResults()
    {
        DialogScript script;
        // Every section is switched on, so one that is missing from the document is missing
        // because of the kind of ration and not because of the design.
        for (TDocSectionRec &r : DocSections.Sections)
            r.Print = true;
        // The answer is queued before the command, since the message appears while the command is
        // still running.
        script.ok(); // the information on a concentrate's norms
        {
            Modal::ScopedHandler handler([&](QDialog *d) {
                if (auto *chooser = qobject_cast<TRcChoiseForm *>(d)) {
                    // The click closes the chooser with its own result, and the handler passes
                    // that result on as the dialog's answer.
                    chooser->BNew->click();
                    return chooser->result();
                }
                return int(QDialog::Rejected);
            });
            w->item(QStringLiteral("NKncDajba"))->trigger();
        }
        script.texts();
        // The rest of the test means nothing for another kind of ration, so the kind is checked
        // first.
        QCOMPARE(int(w->Session->DjbKind), int(RationSession::Concentrate));
        w->SrvnTree->setCurrentItem(node(w->SrvnTree, QStringLiteral("Царевица")));
        w->item(QStringLiteral("NInDjb"))->trigger();
        db::Table &t = w->Session->RcSrvnTable;
        QVERIFY(t.locate(QStringLiteral("RCSRVN_CODE"), 5));
        t.edit();
        t.field(QStringLiteral("RCSRVN_KOLICH")).setAsFloat(100.0);
        t.post();
        QStringList texts, lines;
        // These start at the opposite of what is expected, as do the two saved flags below, so a
        // handler that never reaches the document fails the test.
        bool sumShown = true, paramShown = true;
        const QString cmn = SettingsFilePath(QString::fromLatin1(DocSectionsFileName));
        bool savedAfterYes = true, savedAfterOk = false;
        {
            // This handler is entered again while it runs: for the document window it triggers
            // NDesign, which opens the designer, and the inner call answers that dialog before the
            // trigger returns.
            Modal::ScopedHandler handler([&](QDialog *d) {
                if (auto *g = qobject_cast<TDocDsgnForm *>(d)) {
                    // the first call answers "За документа", the second "Запис"
                    if (!QFile::exists(cmn) && g->property("asked").isNull()) {
                        // The mark tells the second call from the first. The file alone cannot,
                        // because it is still absent after "За документа". The mark lasts only
                        // because both calls get the same designer object.
                        g->setProperty("asked", true);
                        g->BDoc->click();
                    } else {
                        g->BSave->click();
                    }
                    return g->result();
                }
                auto *doc = qobject_cast<TDocPriForm *>(d);
                if (!doc)
                    return int(QDialog::Rejected);
                TDocDsgnForm *g = doc->designer();
                // Tabs 1 and 2 belong to the sections whose headings are looked for under the same
                // numbers below.
                sumShown = g->tabShown(1);
                paramShown = g->tabShown(2);
                texts = renderedTexts(doc);
                lines = doc->DocumentTextLines();
                doc->NDesign->trigger();
                // The file is looked for after each answer: absent after the first, present after
                // the second.
                savedAfterYes = QFile::exists(cmn);
                doc->NDesign->trigger();
                savedAfterOk = QFile::exists(cmn);
                return int(QDialog::Rejected);
            });
            w->item(QStringLiteral("MDokum"))->trigger();
        }
        QVERIFY(!sumShown);
        QVERIFY(!paramShown);
        QVERIFY(texts.contains(DocSectionHeading(0)));
        // Each section must be missing from both outputs; the text lines use the heading in the
        // form that the second argument selects.
        for (int s : {1, 2}) {
            QVERIFY(!texts.contains(DocSectionHeading(s)));
            QVERIFY(!lines.contains(DocSectionHeading(s, true)));
        }
        QVERIFY(!savedAfterYes);
        QVERIFY(savedAfterOk);
        // Saving writes a file for the ingredient section, but none for a section that the
        // concentrate does not offer.
        QVERIFY(QFile::exists(SettingsFilePath(QStringLiteral("SrvnDoc.DDS"))));
        QVERIFY(!QFile::exists(SettingsFilePath(QStringLiteral("SumDoc.DDS"))));
    }

    // The workbook of a document has the column widths that the designer
    // gives its sections when it is shown, also when it never was.
    void workbookWidthsWithoutTheDesigner()
    {
        DialogScript script;
        openRationWithCorn();
        QMap<int, double> before, after;
        QList<int> gridWidths;
        {
            Modal::ScopedHandler handler([&](QDialog *d) {
                auto *doc = qobject_cast<TDocPriForm *>(d);
                if (!doc)
                    return int(QDialog::Rejected);
                // The first sheet is filled before the designer has been shown, the second after
                // it, and the two sets of widths must be equal.
                office::Worksheet first;
                doc->FillWorksheet(first);
                before = first.columnWidths();
                TDocDsgnForm *g = doc->designer();
                g->show();
                // The widths are read only once the window is really on screen. If that fails,
                // "after" stays empty and the check below reports it.
                if (!QTest::qWaitForWindowExposed(g))
                    return int(QDialog::Rejected);
                for (int c = 0; c < g->SrvnGrid->colCount(); ++c)
                    gridWidths << g->SrvnGrid->colWidth(c);
                g->hide();
                office::Worksheet second;
                doc->FillWorksheet(second);
                after = second.columnWidths();
                return int(QDialog::Rejected);
            });
            w->item(QStringLiteral("MDokum"))->trigger();
        }
        // Two empty maps would be equal too, so the comparison counts only when there are widths.
        QVERIFY(!after.isEmpty());
        QCOMPARE(before, after);
        // At least one column must be wider than the default; otherwise two sheets of untouched
        // default widths would pass.
        QVERIFY(std::any_of(before.cbegin(), before.cend(),
                            [](double w) { return w > office::DefaultColumnWidth; }));
        // the ingredient names are wider than a 100-pixel form's cap allows
        QVERIFY2(*std::max_element(gridWidths.begin(), gridWidths.end()) > 30,
                 qPrintable(QString::number(gridWidths.size())));
    }

    // With no printer installed, "Печат" of the document window writes the
    // document into a PDF file that the user names.
    void documentIntoAPdfWithoutAPrinter()
    {
        DialogScript script;
        openRationWithCorn();
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("dajba.pdf"));
        {
            // Serves two dialogs, one inside the other: the document window triggers printing, and
            // the file dialog that this opens is answered by the same handler before the trigger
            // returns.
            Modal::ScopedHandler handler([&](QDialog *d) {
                if (auto *f = qobject_cast<QFileDialog *>(d)) {
                    f->selectFile(pdf);
                    return int(QDialog::Accepted);
                }
                if (auto *doc = qobject_cast<TDocPriForm *>(d))
                    doc->NPrint->trigger();
                return int(QDialog::Rejected);
            });
            w->item(QStringLiteral("MDokum"))->trigger();
        }
        QCOMPARE(script.texts(), QStringList());
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A PDF file begins with this mark, so the check shows that a document was written and not
        // just an empty file.
        QVERIFY(file.readAll().startsWith("%PDF"));
    }

    // An error in the walk over the ration ends the command with its
    // message; the ingredient grid is enabled and on its row.
    void errorInTheWalk()
    {
        DialogScript script;
        openRationWithCorn();
        db::Table &t = w->Session->RcSrvnTable;
        QVERIFY(t.locate(QStringLiteral("RCSRVN_CODE"), 6));
        db::Table &k = w->Session->ROsnKncTable;
        if (!k.active())
            k.open();
        // A record is added because a filter is called for records; an empty table would give it
        // nothing to throw on.
        k.append();
        k.field(QStringLiteral("ROSNKNC_SCODE")).setAsInteger(99);
        k.field(QStringLiteral("ROSNKNC_KOMPCODE")).setAsInteger(5);
        k.post();
        // Set after the post, so that preparing the record does not raise the error itself. From
        // here on, a filtered read of this table throws.
        k.onFilterRecord = [](db::Table &) -> bool { throw db::DbError("injected"); };
        script.ok();
        bool shown = false;
        {
            // Takes any dialog, whatever its type, so "shown" stays false only if the document
            // window never opened. The error message is answered by the script.
            Modal::ScopedHandler handler([&](QDialog *) {
                shown = true;
                return int(QDialog::Rejected);
            });
            w->item(QStringLiteral("MDokum"))->trigger();
        }
        // Removed before the checks and before cleanup() closes the window, so later reads of the
        // table do not throw.
        k.onFilterRecord = nullptr;
        QVERIFY(!shown);
        const QStringList shownTexts = script.texts();
        // Exactly one message: the error is reported, and reported once.
        QCOMPARE(shownTexts.size(), 1);
        QVERIFY(shownTexts.first().contains(QStringLiteral("injected")));
        QVERIFY(!t.controlsDisabled());
        QVERIFY(w->RcSrvnDBGrid->isEnabled());
        QCOMPARE(t.field(QStringLiteral("RCSRVN_CODE")).asInteger(), 6);
    }
};

QTEST_MAIN(TestRationDocWindow)
#include "test_rationdocwindow.moc"
