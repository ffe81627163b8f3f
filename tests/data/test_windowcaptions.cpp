// The captions of the norm editor, the layout question of a new full ration,
// the question what to refresh from the norms,
// the nutritive value editor and the price dialogs show whole at 1366 x 768
// in the screen font, on a copy of the shipped database: labels, buttons,
// check and radio boxes, group titles, tabs and window titles take the room
// their texts need, and no two controls lie over one another. Each window is
// pictured in the folder ZELTA_SCREENSHOT names, when it names one.

#include <QApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QScreen>
#include <QTabBar>
#include <QTest>

#include "common/ActiveWindow.h"
#include "common/CaptionsFit.h"
#include "common/DialogScript.h"
#include "common/ShippedCopy.h"
#include "common/UserCommands.h"
#include "core/GloUtil.h"
#include "core/OperFunc.h"
#include "indicators/PkztNew.h"
#include "ingredients/FullCeni.h"
#include "ingredients/Hrstoin.h"
#include "ingredients/NewDate.h"
#include "ingredients/SManyCn.h"
#include "ingredients/SrvnCeni.h"
#include "maintenance/DBTabs.h"
#include "norms/Actual.h"
#include "norms/FullKind.h"
#include "norms/NormNew.h"
#include "platform/ui/StringGrid.h"

#include <functional>
#include <memory>

namespace {

// The numbers are record codes in the shipped database, so both constants hold only while that
// catalogue keeps its numbering.
const int Cow650 = 4;  // "Лактиращи крави 650 кг"
const int Lucerne = 2; // "Люцерново сено": values and three prices

using Opener = std::function<std::unique_ptr<QWidget>()>;

// A wider screen font than the test server's own.
void WideScreenFont()
{
    // Changes the global font record, so it has to run before the form is constructed. That is why
    // the rows call it inside their opener, just ahead of building the window. cleanup() puts the
    // old font back.
    ScreenFont.Name = QStringLiteral("DejaVu Serif");
    ScreenFont.Size = 12;
}

// The screen font a size larger than the test server's own.
void LargerScreenFont()
{
    ScreenFont.Name = QStringLiteral("DejaVu Sans");
    ScreenFont.Size = 10;
}

// Builds the norm editor for one animal category. The page is the index of the tab to select, 0
// for indicators and 1 for raw materials, and concentrate asks for that page's view for
// concentrates. Unlike the other openers this one shows the form itself, before it switches the
// tab and uses the menu.
std::unique_ptr<QWidget> normEditor(int page, bool concentrate = false)
{
    auto form = std::make_unique<TNormForm>();
    form->AnimalCode = Cow650;
    form->AnimalName = QStringLiteral("Лактиращи крави 650 кг");
    form->setWindowTitle(form->AnimalName + QStringLiteral("    -    норми"));
    // Filled after AnimalCode is set and before the form is shown.
    form->Norms().FillNormSrvn(NormEditor::RawMaterialsInTreeOrder());
    // This is the full size that captionsAreWhole allows, so a form that insists on more room than
    // 1366 x 768 fails the size check there.
    form->resize(1366, 768);
    form->show();
    // Page 0 is taken to be the one the form opens on, so the tab is touched just for another
    // index.
    if (page != 0)
        form->findChild<QTabBar *>(QStringLiteral("TabSet1"))->setCurrentIndex(page);
    // The menu item's name depends on the page: "NKonc" for page 0, "NSKonc" otherwise. The menu
    // is used just when concentrate is set, because the && stops before it. qFail records the
    // failure but does not leave this function, so the form is still returned.
    if (concentrate &&
        !ChooseMenuItem(form.get(), QString::fromLatin1(page == 0 ? "NKonc" : "NSKonc")))
        QTest::qFail("the view for concentrates was not offered", __FILE__, __LINE__);
    return form;
}

// No size is set here, so the tests measure the size the dialog takes by itself.
std::unique_ptr<QWidget> fullKind()
{
    return std::make_unique<TFullKindForm>();
}

std::unique_ptr<QWidget> refreshFromNorms()
{
    return std::make_unique<TActualForm>();
}

// The title is set by hand, with a long ingredient name in capitals, so that the caption check has
// a real text to measure. The code must be in place before the test shows the form.
std::unique_ptr<QWidget> nutritiveValue()
{
    auto form = std::make_unique<THrStoinForm>();
    form->SrvnCode = Lucerne;
    form->setWindowTitle(QStringLiteral("Хранителна стойност на ЛЮЦЕРНОВО СЕНО"));
    form->resize(1366, 768);
    return form;
}

// FillHistory() follows the assignment of SrvnCode, since the form has no other hint here of which
// ingredient is meant.
std::unique_ptr<QWidget> onePrice()
{
    auto form = std::make_unique<TSrvnCeniForm>();
    form->SrvnCode = Lucerne;
    form->FillHistory();
    return form;
}

// The rows must be added before FillPrices() is called. The first one is the ingredient of
// Lucerne, written out as the number 2.
std::unique_ptr<QWidget> manyPrices()
{
    auto form = std::make_unique<TSManyCnForm>();
    form->AddRow(2, QStringLiteral("Люцерново сено"));
    form->AddRow(3, QStringLiteral("Ливадно сено"));
    form->AddRow(4, QStringLiteral("Царевичен силаж"));
    form->FillPrices();
    return form;
}

// The ingredients are given by code with an empty name, and FillTable() comes after the last of
// them has been added.
std::unique_ptr<QWidget> priceList()
{
    auto form = std::make_unique<TFullCeniForm>();
    for (const int code : {2, 3, 4})
        form->AddIngredient(code, QString());
    form->FillTable();
    form->setWindowTitle(QStringLiteral("Разгънат ценоразпис"));
    return form;
}

// The indicator catalogue, "Показатели" of the catalogue view.
std::unique_ptr<QWidget> indicatorCatalogue()
{
    // The mode is chosen before the form is first shown, so the window that gets measured is the
    // catalogue and not the form's default mode.
    auto form = std::make_unique<TGreenPokazForm>();
    form->CatalogMode = true;
    return form;
}

// adjustSize() brings the window to its size hint, so the width compared with the caption in
// titleBarShowsTheCaption is the dialog's own and not an arbitrary default.
std::unique_ptr<QWidget> dayOfPrices()
{
    auto form = std::make_unique<TNewDateForm>();
    form->setWindowTitle(QStringLiteral("Ценоразпис от дата"));
    form->adjustSize();
    return form;
}

} // namespace

// Lets an Opener travel through the columns of a test table. The macro has to stand at global
// scope, hence its place after the unnamed namespace, whose alias is still visible here.
Q_DECLARE_METATYPE(Opener)

class TestWindowCaptions : public QObject {
    Q_OBJECT
    std::unique_ptr<ShippedCopy> m_copy;
    // The global screen font as it was before the current row; init() fills it and cleanup()
    // writes it back.
    TFontRec m_screenFont;

private Q_SLOTS:
    // The program's name as the program gives it: the window system shows
    // it after every caption.
    void initTestCase() { QApplication::setApplicationDisplayName(QStringLiteral("Zelta2004")); }
    // Runs before each data row, so a row starts with a fresh copy of the database and cannot see
    // what an earlier window changed.
    void init()
    {
        m_screenFont = ScreenFont;
        // A fixed day keeps whatever depends on today's date the same on each run.
        TodayDate = QDate(2026, 3, 1);
        m_copy = std::make_unique<ShippedCopy>(QStringLiteral(ZELTA_SHIPPED_DATABASE));
        QVERIFY(m_copy->ok());
        m_copy->openCatalogue();
        // This global would otherwise carry its contents from one row into the next.
        OldFormulaParams.clear();
        // Comes after openCatalogue(), because the prices are read from the catalogue that call
        // opens.
        DM->LoadLastPrice();
    }
    void cleanup()
    {
        // The window under test is a local of the test function and is already destroyed here, so
        // it does not outlive its database.
        m_copy.reset();
        ScreenFont = m_screenFont;
    }

    // Each row pairs the name used for the picture with a function that builds the window. The
    // building is deferred on purpose: this table is filled before init() saves the font, so a
    // font changed here directly would be saved as the normal one and stay for all rows.
    void captionsAreWhole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Opener>("open");
        QTest::newRow("norm editor, indicators")
            << QStringLiteral("norms-indicators") << Opener([] { return normEditor(0); });
        QTest::newRow("norm editor, raw materials")
            << QStringLiteral("norms-rawmaterials") << Opener([] { return normEditor(1); });
        QTest::newRow("norm editor, indicators for a concentrate")
            << QStringLiteral("norms-indicators-konc")
            << Opener([] { return normEditor(0, true); });
        QTest::newRow("norm editor, raw materials for a concentrate")
            << QStringLiteral("norms-rawmaterials-konc")
            << Opener([] { return normEditor(1, true); });
        QTest::newRow("norm editor, larger screen font")
            << QStringLiteral("norms-larger") << Opener([] {
                   LargerScreenFont();
                   return normEditor(1);
               });
        QTest::newRow("layout question") << QStringLiteral("fullkind") << Opener(fullKind);
        QTest::newRow("layout question, small screen font")
            << QStringLiteral("fullkind-small") << Opener([] {
                   ScreenFont.Name = QStringLiteral("DejaVu Sans");
                   ScreenFont.Size = 6;
                   return fullKind();
               });
        QTest::newRow("refresh from the norms")
            << QStringLiteral("actual") << Opener(refreshFromNorms);
        QTest::newRow("refresh from the norms, small screen font")
            << QStringLiteral("actual-small") << Opener([] {
                   ScreenFont.Name = QStringLiteral("DejaVu Sans");
                   ScreenFont.Size = 6;
                   return refreshFromNorms();
               });
        QTest::newRow("nutritive value") << QStringLiteral("hrstoin") << Opener(nutritiveValue);
        QTest::newRow("nutritive value, wide screen font")
            << QStringLiteral("hrstoin-wide") << Opener([] {
                   WideScreenFont();
                   return nutritiveValue();
               });
        QTest::newRow("price of one ingredient") << QStringLiteral("srvnceni") << Opener(onePrice);
        QTest::newRow("price of one ingredient, wide screen font")
            << QStringLiteral("srvnceni-wide") << Opener([] {
                   WideScreenFont();
                   return onePrice();
               });
        QTest::newRow("prices of a group") << QStringLiteral("smanycn") << Opener(manyPrices);
        QTest::newRow("price list") << QStringLiteral("fullceni") << Opener(priceList);
        QTest::newRow("prices of a group, wide screen font")
            << QStringLiteral("smanycn-wide") << Opener([] {
                   WideScreenFont();
                   return manyPrices();
               });
        QTest::newRow("price list, wide screen font")
            << QStringLiteral("fullceni-wide") << Opener([] {
                   WideScreenFont();
                   return priceList();
               });
        QTest::newRow("day of prices") << QStringLiteral("newdate") << Opener(dayOfPrices);
        QTest::newRow("indicator catalogue")
            << QStringLiteral("greenpokaz") << Opener(indicatorCatalogue);
        QTest::newRow("indicator catalogue, wide screen font")
            << QStringLiteral("greenpokaz-wide") << Opener([] {
                   WideScreenFont();
                   return indicatorCatalogue();
               });
    }
    // Opens the window of the row, shows it, and checks in turn its size, its font and its texts.
    // A dialog raised on the way also fails the test through the script.
    void captionsAreWhole()
    {
        QFETCH(QString, name);
        QFETCH(Opener, open);
        // Must exist before open() is called, so that messages raised while the window is being
        // built are caught as well.
        DialogScript script;
        std::unique_ptr<QWidget> w = open();
        QVERIFY(w);
        QVERIFY(ShowActive(w.get()));
        // Gives the event loop 50 ms to finish layout and painting before anything is measured or
        // pictured.
        QTest::qWait(50);
        // The picture is taken ahead of the checks, so a window that fails them is still saved.
        // The row "fullkind-small" gives captions-fullkind-small.png.
        const QString folder = qEnvironmentVariable("ZELTA_SCREENSHOT");
        if (!folder.isEmpty())
            w->grab().save(folder + QStringLiteral("/captions-") + name + QStringLiteral(".png"));
        QVERIFY2(w->width() <= 1366 && w->height() <= 768,
                 qPrintable(QStringLiteral("%1 x %2").arg(w->width()).arg(w->height())));
        // the window is drawn in the screen font
        if (!ScreenFont.Name.text().isEmpty())
            QCOMPARE(w->font().family(), ScreenFont.Name.text());
        const QStringList names{QStringLiteral("Показател за хранителност"),
                                QStringLiteral("Суровина"),
                                QStringLiteral("Параметър"),
                                QStringLiteral("Общо СВ от"),
                                QStringLiteral("Показател за хранителна стойност"),
                                QStringLiteral("ПОКАЗАТЕЛ")};
        // Cut() reports its findings as a list. Joining them into the message shows all the faults
        // of a window in one run.
        const QStringList cut = captions::Cut(w.get(), names);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        // Hidden before the script is read, so that a message raised by hiding the window counts
        // too.
        w->hide();
        QCOMPARE(script.texts(), QStringList());
    }

    // The dialogs that size themselves leave their title bar room for the
    // caption in the title bar's font (bold, a size above the screen
    // font's), followed by the program's name as the window system adds it
    // (" — Zelta2004"), beside the icon and the buttons a window manager
    // draws.
    void titleBarShowsTheCaption_data()
    {
        QTest::addColumn<Opener>("open");
        QTest::newRow("layout question") << Opener(fullKind);
        // At 6 points the contents ask for less width, which makes the caption more likely to
        // decide how wide the dialog must be.
        QTest::newRow("layout question, small screen font") << Opener([] {
            ScreenFont.Name = QStringLiteral("DejaVu Sans");
            ScreenFont.Size = 6;
            return fullKind();
        });
        QTest::newRow("refresh from the norms") << Opener(refreshFromNorms);
        QTest::newRow("day of prices") << Opener(dayOfPrices);
        QTest::newRow("tables") << Opener([] { return std::make_unique<TBDTabsForm>(); });
    }
    void titleBarShowsTheCaption()
    {
        QFETCH(Opener, open);
        DialogScript script;
        std::unique_ptr<QWidget> w = open();
        QVERIFY(ShowActive(w.get()));
        const QFont title = CaptionBarFont();
        QVERIFY(title.bold());
        QVERIFY(title.pointSizeF() > QApplication::font().pointSizeF());
        const QFontMetrics fm(title);
        // the caption and at least an icon and three buttons as wide as the
        // title is high
        const QString shown =
            w->windowTitle() + QStringLiteral(" \u2014 ") + QApplication::applicationDisplayName();
        // Room for the text plus four squares of the title's height. A caption 300 pixels wide in
        // a font 20 pixels high needs 300 + 4 * 20 = 380 pixels.
        const int need = fm.horizontalAdvance(shown) + 4 * fm.height();
        QVERIFY2(w->width() >= need, qPrintable(QStringLiteral("%1 \"%2\": %3 < %4")
                                                    .arg(captions::Name(w.get()), shown)
                                                    .arg(w->width())
                                                    .arg(need)));
        w->hide();
        QCOMPARE(script.texts(), QStringList());
    }

    // The table listing opens showing every column of the shipped
    // database's listing whole, within the screen.
    void tableListingShowsItsColumns()
    {
        DialogScript script;
        TBDTabsForm form;
        QVERIFY(ShowActive(&form));
        QTest::qWait(50);
        StringGrid *g = form.StringGrid1;
        // Guards the width checks below, which a nearly empty listing would pass without proving
        // anything.
        QVERIFY(g->rowCount() > 100);
        bool listed = false;
        // Looks for one long field name in column 2 and stops at the first match, so the widths
        // are measured with that name present.
        for (int r = 0; r < g->rowCount() && !listed; ++r)
            listed = g->cell(2, r).trimmed() == QStringLiteral("ALLKNC_ANMCODE");
        QVERIFY(listed);
        const QRect screen = form.screen()->availableGeometry();
        QVERIFY(form.width() <= screen.width() && form.height() <= screen.height());
        // The header's length is the sum of its column widths. If it exceeds the viewport, part of
        // a column can be reached only by scrolling sideways.
        QVERIFY2(g->horizontalHeader()->length() <= g->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2")
                                .arg(g->horizontalHeader()->length())
                                .arg(g->viewport()->width())));
        // A window that fits the screen merely by being very low would hide most of the listing,
        // so at least half the height is asked for.
        QVERIFY(form.height() >= screen.height() / 2);
        if (const QString folder = qEnvironmentVariable("ZELTA_SCREENSHOT"); !folder.isEmpty())
            form.grab().save(folder + QStringLiteral("/captions-tables.png"));
        const QStringList cut = captions::Cut(&form);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        form.hide();
        QCOMPARE(script.texts(), QStringList());
    }
};

QTEST_MAIN(TestWindowCaptions)
#include "test_windowcaptions.moc"
