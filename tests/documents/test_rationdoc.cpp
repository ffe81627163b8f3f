// The ration document of a fixture ration: its preparation from the working
// tables, the designer's sections and column files, the layout on the
// recording canvas and the text and spreadsheet exports.

#include <QtTest>

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTemporaryDir>

#include "../common/ActiveWindow.h"
#include "../common/SeparatorScope.h"
#include "../ration/ComposeFixture.h"
#include "core/RealUtil.h"
#include "core/StpUtil.h"
#include "documents/DocDsgn.h"
#include "documents/DocPrepare.h"
#include "documents/DocPrint.h"
#include "documents/ToExcel.h"
#include "platform/office/Workbook.h"
#include "platform/print/PrintCanvas.h"
#include "platform/ui/StringGrid.h"
#include "platform/ui/TableDataLink.h"

namespace {

// A double click on the cell (Column, Row) of a designer's grid: the user's
// way to show or hide its column. False when the grid does not show it.
bool doubleClickCell(StringGrid &g, int column, int row)
{
    // The grid takes column first and the model index takes row first, so the two swap here. The
    // rectangle is in viewport coordinates, which is why the clicks below go to the viewport and
    // not to the grid itself.
    const QRect r = g.visualRect(g.model()->index(row, column));
    if (!g.isVisible() || !r.isValid())
        return false;
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, r.center());
    return true;
}

// Builds one column from its field and title; everything else in the column keeps its default. The
// field name must be Latin-1, while the title may be any text.
DBGridColumn col(const char *field, const QString &title)
{
    DBGridColumn c;
    c.fieldName = QString::fromLatin1(field);
    c.title = title;
    return c;
}

// Built on the first call and kept for the whole run, so the returned reference stays valid. The
// list order sets the grid order: the grids have a title row 0 and a column 0 of their own, so the
// first field lands in grid column 1.
const QList<DBGridColumn> &srvnColumns()
{
    static const QList<DBGridColumn> c{col("RCSRVN_ORDER", QStringLiteral("№")),
                                       col("RCSRVN_CalcNAME", QStringLiteral("Суровина")),
                                       col("RCSRVN_KOLICH", QStringLiteral("Кол.[kg]")),
                                       col("RCSRVN_CENA", QStringLiteral("Цена"))};
    return c;
}
// Sections 3 and 4 share this list. Section 3 also passes the indicator field list, and so "- %"
// and "Печат" are expected in section 4 only.
const QList<DBGridColumn> &pkztColumns()
{
    static const QList<DBGridColumn> c{col("RCPKZT_ORDER", QStringLiteral("№")),
                                       col("RCPKZT_CalcNAME", QStringLiteral("ПОКАЗАТЕЛ")),
                                       col("RCPKZT_STOIN", QStringLiteral("Стойн.")),
                                       col("RCPKZT_MINUS", QStringLiteral("- %")),
                                       col("RCPKZT_PRINT", QStringLiteral("Печат"))};
    return c;
}
// Three columns, on which columnFileRoundTrip relies: the saved SumDoc.DDS must hold three
// records. The quantity is grid column 2, the one that test double clicks.
const QList<DBGridColumn> &restrColumns()
{
    static const QList<DBGridColumn> c{col("RESTR_CODE", QStringLiteral("Група")),
                                       col("RESTR_KOLICH", QStringLiteral("Кол.")),
                                       col("RESTR_MAX", QStringLiteral("Max [kg]"))};
    return c;
}
// DPARAM_NEED is both a column here and the selector field of section 2 in designer().
const QList<DBGridColumn> &paramColumns()
{
    static const QList<DBGridColumn> c{col("DPARAM_CalcNAME", QStringLiteral("Параметър")),
                                       col("DPARAM_STOIN", QStringLiteral("Стойн.")),
                                       col("DPARAM_NEED", QStringLiteral("Да"))};
    return c;
}

// A full ration: А 10 kg and a base ration of 25 kg stored as А 6 and Б 4.
class DocFixture {
public:
    // Builds the whole ration in an order that matters: settings, catalogue, the opened ration,
    // its rows, then the links. Without withBase the ration holds only А, for the tests that need
    // a single ingredient or add their own.
    explicit DocFixture(bool withBase = true)
    {
        // The settings folder and the two design globals outlive a test. Pointing the folder at an
        // empty temporary directory and resetting the globals before any form exists makes each
        // fixture start from the default design, whatever an earlier test stored.
        m_oldSettings = SettingsFolder;
        SettingsFolder = m_settings.path();
        DocSections = DefaultDocSections();
        DocHeader = DefaultDocHeader();
        fx.keyIndicators(1);
        a = fx.ingredient(QStringLiteral("А"), 3, 0);
        b = fx.ingredient(QStringLiteral("Б"), 3, 0);
        // The returned code ties the base ration together: SRVN_OKCODE of the base ingredient
        // names this header, and the component rows below carry the same code in OSALL_RCODE.
        const qint32 header =
            fx.db().add(fx.dm().AllOsnTable,
                        {{"ALLOSN_ANMCODE", ComposeFixture::Animal}, {"ALLOSN_NAME", "О"}});
        base = fx.ingredient(QStringLiteral("Основна"), 1, 0);
        fx.db().session().execute(
            QStringLiteral("UPDATE DSrvn SET SRVN_OKCODE = %1 WHERE SRVN_CODE = %2")
                .arg(header)
                .arg(base));
        const qint32 parts[2] = {a, b};
        // The parts sum to 10, so 25 kg of the base scales them by 2.5: 6 becomes 15 kg of А and 4
        // becomes 10 kg of Б. The expected values in modelOfTheRation come from here.
        const double q[2] = {6, 4};
        for (int i = 0; i < 2; ++i)
            fx.db().add(fx.dm().OSAllTable, {{"OSALL_RCODE", header},
                                             {"OSALL_ACODE", ComposeFixture::Animal},
                                             {"OSALL_SCODE", parts[i]},
                                             {"OSALL_ORDER", i + 1},
                                             {"OSALL_KOLICH", q[i]}});
        // the catalogue's ingredient table is open while the window lives
        if (!fx.dm().SrvnTable.active())
            fx.dm().SrvnTable.open();
        // The catalogue rows must exist by now. DropSrvn has to come before setKolich, which looks
        // for the ingredient's row in the ration and fails when there is none. The quantities, 10
        // and 25, add up to the 35 kg that designer() puts in the header.
        RationCompose &c = fx.open(RationSession::FullRation, 0);
        QVERIFY(c.DropSrvn(ComposeFixture::Animal, a));
        setKolich(a, 10);
        if (withBase) {
            QVERIFY(c.DropSrvn(ComposeFixture::Animal, base));
            setKolich(base, 25);
        }
        RationSession &s = fx.session();
        // indicator, restriction and parameter rows as the norms would give
        for (int i = 0; i < 2; ++i) {
            // The first pass writes wlaga with order 1 and value 4, the second suho with order 2
            // and value 30.5.
            const qint32 code = i ? fx.suho : fx.wlaga;
            // Opening the ration may already have made a row for this indicator. Editing it when
            // found avoids a second row with the same code.
            if (s.RcPkztTable.locate(QStringLiteral("RCPKZT_CODE"), code)) {
                s.RcPkztTable.edit();
            } else {
                s.RcPkztTable.append();
                s.RcPkztTable.field(QStringLiteral("RCPKZT_CODE")).setAsInteger(code);
            }
            s.RcPkztTable.field(QStringLiteral("RCPKZT_ORDER")).setAsInteger(i + 1);
            s.RcPkztTable.field(QStringLiteral("RCPKZT_STOIN")).setAsFloat(i ? 30.5 : 4.0);
            // Only the second indicator is marked for print. The nutritive value section selects
            // by this field and shows one row, while the design section has no selector and shows
            // both.
            s.RcPkztTable.field(QStringLiteral("RCPKZT_PRINT")).setAsBoolean(i == 1);
            s.RcPkztTable.post();
        }
        if (!s.RestrTable.active())
            s.RestrTable.open();
        if (s.RestrTable.locate(QStringLiteral("RESTR_CODE"), 3)) {
            s.RestrTable.edit();
        } else {
            s.RestrTable.append();
            s.RestrTable.field(QStringLiteral("RESTR_CODE")).setAsInteger(3);
        }
        // The half gives the restriction section a number with a decimal part, which the separator
        // test needs: it is looked for as "12,5" in the lines and as 12.5 in the workbook.
        s.RestrTable.field(QStringLiteral("RESTR_KOLICH")).setAsFloat(12.5);
        s.RestrTable.post();
        if (!s.DParamTable.active())
            s.DParamTable.open();
        s.DParamTable.append();
        s.DParamTable.field(QStringLiteral("DPARAM_PCODE"))
            .setAsInteger(fx.param(QStringLiteral("ТЖ")));
        s.DParamTable.field(QStringLiteral("DPARAM_STOIN")).setAsFloat(550);
        s.DParamTable.field(QStringLiteral("DPARAM_NEED")).setAsBoolean(true);
        s.DParamTable.post();
        // The edits above left the cursor on the last row changed; the tests start from the first
        // ingredient.
        s.RcSrvnTable.first();
        // The order fixes the link numbers designer() uses: 0 ingredients, 1 indicators, 2
        // restrictions, 3 parameters. They are not the section numbers, since section 1 reads link
        // 2 and section 2 reads link 3.
        for (db::Table *t : {&s.RcSrvnTable, &s.RcPkztTable, &s.RestrTable, &s.DParamTable}) {
            auto *l = new TableDataLink(t, &m_owner);
            for (const QString &f : t->fieldNames())
                if (t->field(f).dataType() == db::FieldType::Boolean)
                    l->setDisplayValues(f, QStringLiteral("X;"));
            links << l;
        }
    }
    // The body runs before the members are destroyed, so the global folder stops naming the
    // temporary directory before that directory is removed.
    ~DocFixture() { SettingsFolder = m_oldSettings; }

    // Changes the quantity of an ingredient already in the ration and leaves the cursor on its
    // row. QVERIFY returns from the function it stands in, so this must stay void; on a missing
    // row it records the failure and writes nothing.
    void setKolich(qint32 code, double kg)
    {
        db::Table &t = fx.session().RcSrvnTable;
        QVERIFY(t.locate(QStringLiteral("RCSRVN_CODE"), code));
        t.edit();
        t.field(QStringLiteral("RCSRVN_KOLICH")).setAsFloat(kg);
        t.post();
    }

    // The designer filled as the ration menu's command fills it.
    std::unique_ptr<TDocDsgnForm> designer()
    {
        auto d = std::make_unique<TDocDsgnForm>();
        // The size is set before the sections are loaded, because each load passes the form's
        // width on to LoadSectionGrid.
        d->resize(1000, 700);
        // Loads one section's grid from its column file, the default columns and a table link. The
        // result decides whether the section can be printed at all. The selector names the field
        // that picks the rows; an empty one lets every row in.
        auto load = [&](int s, const char *selector, const QList<DBGridColumn> &cols, int link,
                        const QStringList &fields = {}) {
            d->sections[size_t(s)].Print->setEnabled(LoadSectionGrid(
                QString::fromLatin1(SectionColumnFiles[s]), QString::fromLatin1(selector),
                *d->sections[size_t(s)].Grid, cols, links[link], fields, d->width()));
        };
        load(0, "RCSRVN_KOLICH", srvnColumns(), 0);
        load(1, "", restrColumns(), 2);
        load(2, "DPARAM_NEED", paramColumns(), 3);
        load(3, "RCPKZT_PRINT", pkztColumns(), 1, DocIndicatorFields());
        load(4, "", pkztColumns(), 1);
        // The matrix section is filled from the session's matrix and not from a table link, so it
        // has its own loader.
        d->CHrStPrint->setEnabled(d->LoadMatrixSection(*fx.session().matrix()));
        // The header texts are fixed here instead of being worked out from the ration, so the
        // tests can compare the document with known strings.
        d->EDName->setText(QStringLiteral("Зимна"));
        d->EVidAnimal->setText(QStringLiteral("Крави/Дойни"));
        d->EFoother->setText(QStringLiteral("Зимна / долу"));
        d->LDKol->setText(QStringLiteral("35 kg"));
        d->LDCena->setText(QStringLiteral("0 лв"));
        d->VisibleTabCount = 0;
        // A grid with nothing but its own column 0 has no data columns, so its tab is hidden. The
        // count must agree with the tabs shown, because tab positions are numbered among the shown
        // ones; setTabShown is therefore paired with the count here.
        for (int s = 0; s < 6; ++s) {
            const bool on = d->sections[size_t(s)].Grid->colCount() > 1;
            d->setTabShown(s, on);
            d->VisibleTabCount += on;
        }
        return d;
    }
    // Checks the print switch of one section and clears the other five. With -1 no index matches
    // and all six are off.
    static void onlySection(TDocDsgnForm &d, int section)
    {
        for (int s = 0; s < 6; ++s)
            d.sections[size_t(s)].Print->setChecked(s == section);
    }
    // Lays the document out on a recording canvas and returns the drawn texts as separate pieces,
    // so a number may come back split at its decimal separator. When pages is given, it receives
    // the number of the last page.
    static QStringList render(TDocPriForm &w, int *pages = nullptr)
    {
        RecordingCanvas canvas(72);
        TPageGeometry g;
        g.Left = g.Right = g.Top = g.Bottom = 20;
        // The page is large enough for the few rows of the fixture to fit on one. A second page in
        // newPageSection therefore comes from the section's own page break and not from overflow.
        g.PageWidth = 3000;
        g.PageHeight = 4000;
        g.CellGap = 2;
        g.FooterZone = 30;
        // Starts at the first page and is moved on by the layout, which is how the page count gets
        // back to the caller.
        int page = 1;
        w.RenderRationDocument(canvas, g, false, 100, page, 1, 1000);
        if (pages)
            *pages = page;
        return canvas.texts();
    }

    ComposeFixture fx;
    // Codes of А, Б and the base ration, zero until the constructor has created them.
    qint32 a = 0, b = 0, base = 0;
    // Plain pointers that own nothing; the links are created with m_owner as their owner.
    QList<TableDataLink *> links;

private:
    QTemporaryDir m_settings;
    QString m_oldSettings;
    // Declared last and so destroyed first: the links it owns go while the tables of fx still
    // exist. Moving it above fx would turn that order round.
    QObject m_owner;
};

// Looks for a part of a text. QStringList::contains, used elsewhere in the tests, wants the whole
// string to match.
bool containsAny(const QStringList &texts, const QString &what)
{
    for (const QString &t : texts)
        if (t.contains(what))
            return true;
    return false;
}

// Flattens the cells to texts in the sheet's own order. QString::number writes a point in any
// locale and keeps six significant digits: 12.5 gives "12.5", but 9.448486 gives "9.44849". Tests
// of finer precision must compare the cell's number instead.
QStringList sheetTexts(office::Worksheet &sheet)
{
    QStringList out;
    for (auto it = sheet.cells().begin(); it != sheet.cells().end(); ++it)
        out << (it->type == office::Worksheet::Cell::Type::Number ? QString::number(it->number)
                                                                  : it->text);
    return out;
}

} // namespace

// Qt Test runs each private slot as a test and feeds the rows of a function ending in _data to the
// one of the same name. Apart from headerTexts, each test makes a DialogScript and then its own
// fixture, so tables and design start afresh.
class TestRationDoc : public QObject {
    Q_OBJECT
private slots:
    void modelOfTheRation()
    {
        DialogScript script;
        DocFixture f;
        TOsnKnc model;
        FillDocumentModel(f.fx.session(), f.fx.dm(), model);
        QCOMPARE(model.count(), 1);
        QCOMPARE(model.item(0).count(), 2);
        // 6 of 10 parts in 25 kg is 15, and 4 of 10 parts is 10.
        QCOMPARE(model.item(0).ingr(0).Scaled, 15.0);
        QCOMPARE(model.item(0).ingr(1).Scaled, 10.0);
        // The detail list merges equal ingredients: А appears both directly and inside the base
        // ration yet counts once, and the base ration itself is broken up into its parts.
        QCOMPARE(model.detailCount(), 2);
        QCOMPARE(model.detail(0).Amount, 25.0); // 10 in the ration + 15 from the base
        QCOMPARE(model.detail(1).Amount, 10.0);
    }

    // The header's total at the precision the quantities are printed at:
    // the finest precision of the ingredients with a quantity, whatever the
    // ration's own totals line carries.
    void headerQuantityAtThePrintedPrecision_data()
    {
        QTest::addColumn<int>("precA");
        QTest::addColumn<int>("precB");
        QTest::addColumn<int>("printed");
        // The finer precision belongs to А in this row and to Б in the next, so taking simply the
        // first or the last ingredient's precision would fail one of them.
        QTest::newRow("grams and tens of grams") << 3 << 2 << 3;
        QTest::newRow("tenths and hundredths") << 1 << 2 << 2;
    }
    void headerQuantityAtThePrintedPrecision()
    {
        QFETCH(int, precA);
        QFETCH(int, precB);
        QFETCH(int, printed);
        DialogScript script;
        DocFixture f(false);
        f.fx.db().session().execute(
            QStringLiteral("UPDATE DSrvn SET SRVN_PREC = %1 WHERE SRVN_CODE = %2")
                .arg(precA)
                .arg(f.a));
        f.fx.db().session().execute(
            QStringLiteral("UPDATE DSrvn SET SRVN_PREC = %1 WHERE SRVN_CODE = %2")
                .arg(precB)
                .arg(f.b));
        RationSession &s = f.fx.session();
        QVERIFY(f.fx.compose().DropSrvn(ComposeFixture::Animal, f.b));
        f.setKolich(f.a, 10.1234);
        f.setKolich(f.b, 39.197672);
        // The sum of the two quantities, 10.1234 + 39.197672, set by hand so that it has more
        // decimals than either row prints. At three decimals it reads 49.321, at two 49.32.
        s.DjbTotalKol = 49.321072;
        // setKolich left the cursor on Б, which is not the first row, so a walk that ends by
        // returning to the start would be noticed.
        const qint32 current = s.RcSrvnTable.field(QStringLiteral("RCSRVN_CODE")).asInteger();
        QCOMPARE(DocQuantityText(s, f.fx.dm()),
                 RealToText(0, printed, true, 49.321072) + QStringLiteral(" kg"));
        // the walk leaves the ration on its row
        QCOMPARE(s.RcSrvnTable.field(QStringLiteral("RCSRVN_CODE")).asInteger(), current);
    }

    // An error in the walk leaves the ration grid enabled on its row and
    // the components table's filter as it was.
    void errorInTheWalkRestores()
    {
        DialogScript script;
        DocFixture f;
        RationSession &s = f.fx.session();
        QVERIFY(s.RcSrvnTable.locate(QStringLiteral("RCSRVN_CODE"), f.a));
        const QString filter = s.ROsnKncTable.filter();
        const bool filtered = s.ROsnKncTable.filtered();
        // The filter callback runs inside the walk over the components, so throwing from it breaks
        // the walk off after it has changed the state of the tables.
        s.ROsnKncTable.onFilterRecord = [](db::Table &) -> bool {
            throw std::runtime_error("injected");
        };
        TOsnKnc model;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, FillDocumentModel(s, f.fx.dm(), model));
        // Taken off before the checks, so that nothing they or the cleanup do with this table can
        // throw again.
        s.ROsnKncTable.onFilterRecord = nullptr;
        QVERIFY(!s.RcSrvnTable.controlsDisabled());
        QCOMPARE(s.RcSrvnTable.field(QStringLiteral("RCSRVN_CODE")).asInteger(), f.a);
        // The calculation mode is part of the state to be put back, along with the controls, the
        // row and the filter.
        QCOMPARE(s.SrvnCalcMode, RationSession::CalcAll);
        QCOMPARE(s.ROsnKncTable.filter(), filter);
        QCOMPARE(s.ROsnKncTable.filtered(), filtered);
    }

    // Leaves only the name, the quantity and the footer switched on. The canvas must show all
    // three, while the text lines and the worksheet hold just the name, an empty line and the
    // quantity: the footer belongs to the printed page.
    void allSectionsOffGivesTheHeaderOnly()
    {
        DialogScript script;
        DocFixture f;
        auto d = f.designer();
        for (QCheckBox *c : {d->CTitle, d->CVidAnimal, d->CDate, d->CCena})
            c->setChecked(false);
        d->CName->setChecked(true);
        d->CFoother->setChecked(true);
        d->CKol->setChecked(true);
        DocFixture::onlySection(*d, -1);
        TDocPriForm w(d.get());
        FillDocumentModel(f.fx.session(), f.fx.dm(), w.OsnKnc);
        const QStringList texts = DocFixture::render(w);
        QVERIFY(texts.contains(QStringLiteral("ДАЖБА: Зимна")));
        QVERIFY(texts.contains(QStringLiteral("Kоличество: 35 kg")));
        QVERIFY(containsAny(texts, QStringLiteral("Зимна / долу")));
        for (int s = 0; s < 6; ++s)
            QVERIFY2(!texts.contains(DocSectionHeading(s)), qPrintable(DocSectionHeading(s)));
        QVERIFY(!texts.contains(QStringLiteral("Състав на основни дажби и концентрати")));
        const QStringList header{QStringLiteral("ДАЖБА: Зимна"), QString(),
                                 QStringLiteral("Kоличество: 35 kg")};
        QCOMPARE(w.DocumentTextLines(), header);
        office::Worksheet sheet;
        w.FillWorksheet(sheet);
        QStringList cells = sheetTexts(sheet);
        QCOMPARE(cells, (QStringList{QStringLiteral("ДАЖБА: Зимна"), QString(),
                                     QStringLiteral("Kоличество: 35 kg")}));
    }

    void eachSectionAlone_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("absent");
        // 15 is the share of А in 25 kg of the base ration and comes from the base composition
        // table. 25 is the quantity of the base ration and also the total of А in the table by
        // components.
        QTest::newRow("composition") << 0
                                     << QStringList{"Суровина",
                                                    "Кол.[kg]",
                                                    "Основна",
                                                    "Състав на основни дажби и концентрати",
                                                    "Подробно по компоненти",
                                                    "Компонент",
                                                    "15",
                                                    "25"}
                                     << QStringList{"ПОКАЗАТЕЛ"};
        // The restriction is 12.5, but a decimal-aligned cell is drawn in pieces, so the canvas
        // holds "12" as a text of its own. The "30" of the nutritive value row stands for 30.5 in
        // the same way.
        QTest::newRow("group restrictions")
            << 1 << QStringList{"Група", "12"} << QStringList{"Суровина"};
        QTest::newRow("parameters")
            << 2 << QStringList{"Параметър", "ТЖ", "550"} << QStringList{"Суровина"};
        // only the rows marked for print, only the nine indicator columns
        QTest::newRow("nutritive value") << 3 << QStringList{"ПОКАЗАТЕЛ", "СУХО ВЕЩЕСТВО", "30"}
                                         << QStringList{"ВЛАГА", "- %", "Печат"};
        QTest::newRow("design") << 4 << QStringList{"ВЛАГА", "СУХО ВЕЩЕСТВО", "- %", "Печат"}
                                << QStringList{"Суровина"};
        QTest::newRow("matrix") << 5 << QStringList{"СВ", "%", "Основна", "при естествена влажност"}
                                << QStringList{"ПОКАЗАТЕЛ"};
    }
    void eachSectionAlone()
    {
        QFETCH(int, section);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, absent);
        DialogScript script;
        DocFixture f;
        auto d = f.designer();
        // The matrix row expects this text among the drawn ones; the document takes it from the
        // designer's label.
        d->LFullSuho->setText(QStringLiteral("при естествена влажност"));
        DocFixture::onlySection(*d, section);
        // Switched on for each row of the data, but only the composition row expects the two
        // tables that they add.
        d->COsnKnc->setChecked(true);
        d->CFull->setChecked(true);
        QVERIFY(d->sections[size_t(section)].Print->isEnabled());
        TDocPriForm w(d.get());
        FillDocumentModel(f.fx.session(), f.fx.dm(), w.OsnKnc);
        const QStringList texts = DocFixture::render(w);
        // Checks both ways: the chosen section has its heading and the other five do not.
        for (int s = 0; s < 6; ++s)
            QCOMPARE(texts.contains(DocSectionHeading(s)), s == section);
        for (const QString &t : shown)
            QVERIFY2(texts.contains(t), qPrintable(t + " | " + texts.join(',')));
        for (const QString &t : absent)
            QVERIFY2(!texts.contains(t), qPrintable(t));
        // the exports hold the same section
        const QStringList lines = w.DocumentTextLines();
        // The text lines use the second form of the heading, and the worksheet uses the first one
        // passed through ExcelSafeText, so each export is compared with its own form.
        QVERIFY(lines.contains(DocSectionHeading(section, true)));
        office::Worksheet sheet;
        w.FillWorksheet(sheet);
        QVERIFY(sheetTexts(sheet).contains(ExcelSafeText(DocSectionHeading(section))));
    }

    // A ration of one ingredient has its composition section.
    void oneIngredientIsASection()
    {
        DialogScript script;
        DocFixture f(false);
        QCOMPARE(f.fx.session().RcSrvnTable.recordCount(), 1);
        auto d = f.designer();
        QVERIFY(d->CSrvnPrint->isEnabled());
        // The title row and the single ingredient.
        QCOMPARE(d->SrvnGrid->rowCount(), 2);
        DocFixture::onlySection(*d, 0);
        TDocPriForm w(d.get());
        const QStringList texts = DocFixture::render(w);
        QVERIFY(texts.contains(QStringLiteral("СЪСТАВ")));
        QVERIFY(texts.contains(QStringLiteral("А")));
    }

    // Moves, visibility and widths saved in the column file and read back.
    void columnFileRoundTrip()
    {
        DialogScript script;
        DocFixture f;
        // B hidden, then A shown, in odd case; a record of a field no
        // longer shown; bytes past the name's length not zero
        QByteArray bytes;
        // Appends one record of 257 bytes: the name's length in byte 0, the name from byte 1, the
        // visibility in byte 256. The filler 'z' after the name would show up in the field name if
        // a reader ignored the length. The replacement is as long as what it replaces, so the size
        // holds.
        auto rec = [&](const QByteArray &name, bool visible) {
            QByteArray r(257, 'z');
            r[0] = char(name.size());
            r.replace(1, name.size(), name);
            r[256] = char(visible);
            bytes += r;
        };
        rec("rcsrvn_kolich", false);
        rec("RCSRVN_GONE", true);
        rec("RcSrvn_CalcName", true);
        {
            // The block closes the file, and with that writes it out, before the designer opens
            // it.
            QFile out(SettingsFilePath(QStringLiteral("SrvnDoc.DDS")));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        auto d = f.designer();
        StringGrid &g = *d->SrvnGrid;
        // Four fields and column 0; the record of the unknown field adds nothing. Columns named in
        // the file come first in the file's order, matched without regard to case, and those it
        // does not name follow, here "№" first.
        QCOMPARE(g.colCount(), 5);
        QCOMPARE(g.cell(1, 0), QStringLiteral("Кол.[kg]"));
        QCOMPARE(g.cell(2, 0), QStringLiteral("Суровина"));
        QCOMPARE(g.cell(3, 0), QStringLiteral("№"));
        QVERIFY(!SectionColumn(g, 1).Visible);
        QVERIFY(SectionColumn(g, 2).Visible);
        QCOMPARE(SectionColumn(g, 1).Align, quint8(4));
        // a hidden column is not printed
        DocFixture::onlySection(*d, 0);
        // With the two extra tables off, the section's own grid is what is left to draw, so the
        // search for the hidden title is about that grid alone.
        d->COsnKnc->setChecked(false);
        d->CFull->setChecked(false);
        {
            TDocPriForm w(d.get());
            const QStringList t = DocFixture::render(w);
            QVERIFY2(!t.contains(QStringLiteral("Кол.[kg]")), qPrintable(t.join(QLatin1Char(','))));
        }
        // the user moves the name column first and shows the quantity again
        MoveGridColumn(g, 2, 1);
        // doubleClickCell needs a visible grid: the form must be on screen and the section's tab
        // active before each click, hence the change of tab again further down.
        QVERIFY(ShowActive(d.get()));
        d->setActiveSection(0);
        QVERIFY(doubleClickCell(g, 2, 1));
        QVERIFY(SectionColumn(g, 2).Visible);
        // hide the restriction table's quantity column and save
        d->setActiveSection(1);
        QVERIFY(doubleClickCell(*d->SumGrid, 2, 1));
        d->StoreSwitches();
        d->SaveDesign();
        const QList<TDocColumnRec> srvn =
            DocColumnFile::read(SettingsFilePath(QStringLiteral("SrvnDoc.DDS")));
        // The record of the unknown field is gone after saving, while the kept names retain the
        // odd case they were read with.
        QCOMPARE(srvn.size(), 4);
        QCOMPARE(srvn[0].FieldName, QStringLiteral("RcSrvn_CalcName"));
        QCOMPARE(srvn[1].FieldName, QStringLiteral("rcsrvn_kolich"));
        QVERIFY(srvn[1].Visible);
        QFile file(SettingsFilePath(QStringLiteral("SumDoc.DDS")));
        // Each of the three restriction columns has its record, the hidden one included, since
        // hiding changes only the flag.
        QCOMPARE(file.size(), 3 * 257);
        // the next document reads the design back
        auto next = f.designer();
        QCOMPARE(next->SrvnGrid->cell(1, 0), QStringLiteral("Суровина"));
        QVERIFY(SectionColumn(*next->SrvnGrid, 2).Visible);
        QVERIFY(!SectionColumn(*next->SumGrid, 2).Visible);
        QCOMPARE(next->SumGrid->cell(2, 0), QStringLiteral("Кол."));
    }

    // "Отказ" puts the columns' visibility and the switches back.
    void cancelRestoresTheStoredDesign()
    {
        DialogScript script;
        DocFixture f;
        auto d = f.designer();
        // Set to the opposite of the stored value, so that the check at the end can pass only if
        // the switch was really put back.
        d->CName->setChecked(!DocHeader.RationName);
        QVERIFY(ShowActive(d.get()));
        d->setActiveSection(1);
        QVERIFY(doubleClickCell(*d->SumGrid, 1, 1));
        QVERIFY(!SectionColumn(*d->SumGrid, 1).Visible);
        // The name that rejecting the dialog returns to; the edit is then changed to something
        // else.
        d->SavedNameText = QStringLiteral("Зимна");
        d->EDName->setText(QStringLiteral("друго"));
        TDocPriForm w(d.get());
        // Hands over the dialog's result directly, so no modal dialog has to run.
        w.ApplyDesignResult(QDialog::Rejected);
        QVERIFY(SectionColumn(*d->SumGrid, 1).Visible);
        QCOMPARE(d->CName->isChecked(), DocHeader.RationName);
        QCOMPARE(d->EDName->text(), QStringLiteral("Зимна"));
    }

    // A new-page section after another starts a page and prints the footer
    // on the page it leaves; as the first one laid out it does not.
    void newPageSection()
    {
        DialogScript script;
        DocFixture f;
        auto d = f.designer();
        DocFixture::onlySection(*d, -1);
        d->CSrvnPrint->setChecked(true);
        d->CPkztDetPrint->setChecked(true);
        // Section 4 is the one CPkztDetPrint switches on, and it is laid out after the
        // composition.
        d->sections[4].NewPage->setChecked(true);
        d->CFoother->setChecked(true);
        TDocPriForm w(d.get());
        int pages = 0;
        DocFixture::render(w, &pages);
        QCOMPARE(pages, 2);
        // The same window is rendered again. The switches are read at each layout, so the change
        // takes effect without building a new window.
        d->CSrvnPrint->setChecked(false);
        DocFixture::render(w, &pages);
        QCOMPARE(pages, 1);
    }

    // With the parameter and restriction tabs hidden, visiting the
    // indicator tab and leaving it keeps its place among the four shown.
    void tabPositionsAmongTheShownTabs()
    {
        DialogScript script;
        DocFixture f;
        auto d = f.designer();
        d->setTabShown(1, false);
        d->setTabShown(2, false);
        // setTabShown does not stand in for the count, so it is set here to match the shown tabs
        // 0, 3, 4 and 5.
        d->VisibleTabCount = 4;
        d->setActiveSection(3);
        // Among those four, section 3 is the second. The number shown to the user counts from 1
        // and MoveActiveTab from 0, hence the subtraction; moving to its own place must leave the
        // order unchanged.
        QCOMPARE(d->sections[3].Nomer->value(), 2);
        QCOMPARE(d->sections[3].Nomer->maximum(), 4);
        d->MoveActiveTab(d->sections[3].Nomer->value() - 1);
        QCOMPARE(d->pageOrder(), (QList<int>{0, 1, 2, 3, 4, 5}));
        // moved to the first shown place, it stands before the composition
        d->MoveActiveTab(0);
        // Hidden tabs keep their places in the full order: 3 goes in front of 0, and 1 and 2 still
        // follow 0.
        QCOMPARE(d->pageOrder(), (QList<int>{3, 0, 1, 2, 4, 5}));
        d->StoreSwitches();
        // StoreSwitches writes the order, counted from 0, to the DocSections global. A newly made
        // form reads it from there, which is why the bare designer below needs no grids loaded.
        QCOMPARE(DocSections.Sections[3].Order, 0);
        QCOMPARE(DocSections.Sections[0].Order, 1);
        // the next designer reads the order back
        TDocDsgnForm next;
        QCOMPARE(next.pageOrder(), (QList<int>{3, 0, 1, 2, 4, 5}));
    }

    // Moving a row renumbers the column of the order field.
    void rowMoveRenumbers()
    {
        DialogScript script;
        DocFixture f;
        auto d = f.designer();
        StringGrid &g = *d->SrvnGrid;
        // Column 1 holds "№" and column 2 the name; rows 1 and 2 are the first data rows, below
        // the titles. After the move the name must be in row 2 while the numbers read 1 and 2 by
        // place again.
        const QString first = g.cell(2, 1);
        MoveGridRow(g, 1, 2);
        RenumberOrderColumn(g);
        QCOMPARE(g.cell(2, 2), first);
        QCOMPARE(g.cell(1, 1), QStringLiteral("1"));
        QCOMPARE(g.cell(1, 2), QStringLiteral("2"));
    }

    // Under a decimal comma every number of the document, its text lines
    // and its workbook carries the comma, as the grids show them.
    void decimalCommaEverywhere()
    {
        DialogScript script;
        SeparatorScope comma(QLatin1Char(','));
        // The fields keep a separator of their own, which the scope above does not stand in for,
        // so it is saved and put back by hand.
        const QChar fieldSeparator = db::Field::decimalSeparator();
        DocFixture f;
        db::Field::setDecimalSeparator(QLatin1Char(','));
        auto d = f.designer();
        for (int s = 0; s < 6; ++s)
            d->sections[size_t(s)].Print->setChecked(d->sections[size_t(s)].Print->isEnabled());
        d->COsnKnc->setChecked(true);
        d->CFull->setChecked(true);
        TDocPriForm w(d.get());
        FillDocumentModel(f.fx.session(), f.fx.dm(), w.OsnKnc);
        const QStringList texts = DocFixture::render(w);
        const QStringList lines = w.DocumentTextLines();
        office::Worksheet sheet;
        w.FillWorksheet(sheet);
        // Put back before the first check, because a failing check returns from the test at once
        // and would leave the comma set for the tests that follow.
        db::Field::setDecimalSeparator(fieldSeparator);
        // A point between two digits, so titles such as "Кол." and "Стойн." do not count.
        const QRegularExpression pointNumber(QStringLiteral("\\d\\.\\d"));
        for (const QString &t : texts + lines)
            QVERIFY2(!t.contains(pointNumber), qPrintable(t));
        // decimal-aligned cells are drawn in parts around the comma
        const QString drawn = texts.join(u'|');
        // 12.5 is drawn as "12", "," and "5", which the joining sign turns into |12|,|5|.
        QVERIFY2(drawn.contains(QStringLiteral("|12|,|5|")), qPrintable(drawn));
        QVERIFY(drawn.contains(QStringLiteral("|30|,|5|")));
        QVERIFY(containsAny(lines, QStringLiteral("12,5")));
        // the workbook reads the comma texts as numbers
        QVERIFY(sheetTexts(sheet).contains(QStringLiteral("12.5")));
    }

    // Numbers of many decimals print at the precision of their field: an
    // ingredient's quantity at the ingredient's precision, a price at the
    // currency's, an indicator's value at the indicator's, any other real at
    // the calculation precision without trailing zeros; the workbook keeps
    // them as numbers of that many decimals.
    void printedNumbersAtTheirPrecision_data()
    {
        // Picks the field the value is written to: 0 and 1 the quantity, 2 the price, 3 and 4 the
        // indicator, 5 the parameter, 6 the group restriction. The format has as many zeros after
        // the point as the text has decimals, so 30.5123456789 gives "30.5" with "0.0", or "31"
        // with "0" at whole units.
        QTest::addColumn<int>("what");
        QTest::addColumn<int>("section");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("format");
        QTest::newRow("quantity") << 0 << 0 << 9.44848583463378 << "9.448486"
                                  << "0.000000";
        QTest::newRow("quantity at two decimals") << 1 << 0 << 9.44848583463378 << "9.45"
                                                  << "0.00";
        QTest::newRow("price") << 2 << 0 << 123.456789 << "123.46"
                               << "0.00";
        QTest::newRow("indicator") << 3 << 3 << 30.5123456789 << "30.5"
                                   << "0.0";
        QTest::newRow("indicator, whole units") << 4 << 3 << 30.5123456789 << "31"
                                                << "0";
        QTest::newRow("parameter") << 5 << 2 << 550.123456789 << "550.123457"
                                   << "0.000000";
        QTest::newRow("group restriction") << 6 << 1 << 12.3456789012 << "12.345679"
                                           << "0.000000";
    }
    void printedNumbersAtTheirPrecision()
    {
        QFETCH(int, what);
        QFETCH(int, section);
        QFETCH(double, value);
        QFETCH(QString, text);
        QFETCH(QString, format);
        DialogScript script;
        DocFixture f;
        RationSession &s = f.fx.session();
        // Writes to the row the cursor is on, so each branch first finds its row.
        auto set = [](db::Table &t, const char *field, const QVariant &v) {
            t.edit();
            t.field(QString::fromLatin1(field)).setValue(v);
            t.post();
        };
        if (what <= 2) {
            if (what == 1)
                f.fx.db().session().execute(
                    QStringLiteral("UPDATE DSrvn SET SRVN_PREC = 2 WHERE SRVN_CODE = %1").arg(f.a));
            QVERIFY(s.RcSrvnTable.locate(QStringLiteral("RCSRVN_CODE"), f.a));
            set(s.RcSrvnTable, what == 2 ? "RCSRVN_CENA" : "RCSRVN_KOLICH", value);
        } else if (what <= 4) {
            QVERIFY(s.RcPkztTable.locate(QStringLiteral("RCPKZT_CODE"), f.fx.suho));
            set(s.RcPkztTable, "RCPKZT_PREC", what == 3 ? 1 : 0);
            set(s.RcPkztTable, "RCPKZT_STOIN", value);
        } else if (what == 5) {
            s.DParamTable.first();
            set(s.DParamTable, "DPARAM_STOIN", value);
        } else {
            QVERIFY(s.RestrTable.locate(QStringLiteral("RESTR_CODE"), 3));
            set(s.RestrTable, "RESTR_KOLICH", value);
        }
        // Made only after the tables are changed, because the grids are filled while the designer
        // is being loaded.
        auto d = f.designer();
        DocFixture::onlySection(*d, section);
        const StringGrid &grid = *d->sections[size_t(section)].Grid;
        QStringList cells;
        // Skips the title row and column 0.
        for (int r = 1; r < grid.rowCount(); ++r)
            for (int c = 1; c < grid.colCount(); ++c)
                cells << grid.cell(c, r);
        QVERIFY2(cells.contains(text), qPrintable(cells.join(u'|')));
        TDocPriForm w(d.get());
        FillDocumentModel(s, f.fx.dm(), w.OsnKnc);
        // The value with all its decimals, such as 550.123456789. It must not turn up even as part
        // of a longer text, neither on the canvas nor in the lines.
        const QString raw = QString::number(value, 'g', 15);
        const QStringList drawn = DocFixture::render(w);
        QVERIFY2(!containsAny(drawn, raw), qPrintable(drawn.join(u'|')));
        const QStringList lines = w.DocumentTextLines();
        QVERIFY2(!containsAny(lines, raw), qPrintable(lines.join(u'|')));
        bool inLines = false;
        // The rounded text is looked for in the lines, where tabs separate whole cells; on the
        // canvas it may be split at the separator.
        for (const QString &l : lines)
            inLines = inLines || l.split(u'\t').contains(text);
        QVERIFY2(inLines, qPrintable(lines.join(u'|')));
        office::Worksheet sheet;
        w.FillWorksheet(sheet);
        const office::Worksheet::Cell *number = nullptr;
        // Exact comparison of doubles works here because the cell is expected to hold the number
        // read from the rounded text: 9.448486 and not 9.44848583463378. The pointer stays good as
        // long as the sheet is not changed.
        for (const office::Worksheet::Cell &c : sheet.cells())
            if (c.type == office::Worksheet::Cell::Type::Number && c.number == text.toDouble())
                number = &c;
        QVERIFY2(number, qPrintable(sheetTexts(sheet).join(u'|')));
        QCOMPARE(number->numberFormat, format);
    }

    // The first name of the list is left out and the rest are joined with slashes; an empty list
    // gives an empty text. The footer puts the name and " / " before the date, or starts with the
    // date when the name is empty. Only the beginning is compared, with the day in two digits.
    void headerTexts()
    {
        QCOMPARE(DocAnimalKindText({"R", "A", "B", "C"}), QStringLiteral("A/B/C"));
        QCOMPARE(DocAnimalKindText({"R", "C"}), QStringLiteral("C"));
        QCOMPARE(DocAnimalKindText({}), QString());
        const QDate day(2004, 3, 5);
        QVERIFY(
            DocFooterText(QString(), day, QStringLiteral("К")).startsWith(QStringLiteral("05")));
        QVERIFY(DocFooterText(QStringLiteral("Д"), day, QStringLiteral("К"))
                    .startsWith(QStringLiteral("Д / 05")));
    }
};

QTEST_MAIN(TestRationDoc)
#include "test_rationdoc.moc"
