/*
 * Exercises the grid helpers on a database grid that is joined through a data link to a small
 * fixture table. makeGrid builds that chain and must rebuild it as a whole, because each part
 * refers to the one before it. Layout tests write files into a temporary settings folder and load
 * them back. The copy and find tests move the table's cursor and then check where it ends up and
 * what text or message results. One copy test builds a table of its own, because the field names
 * decide how many decimals are shown.
 */
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTest>

#include "common/DialogScript.h"
#include "common/TableFixture.h"
#include "core/DclDjb.h"
#include "core/utility.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/StringGrid.h"
#include "platform/ui/TableDataLink.h"

namespace {
// The default width of 80 is relied on later, where a rejected layout must leave column 1 at 80.
DBGridColumn col(const QString &field, const QString &title, int width = 80)
{
    DBGridColumn c;
    c.fieldName = field;
    c.title = title;
    c.width = width;
    return c;
}

// The tests address these columns by index, so their order and number matter. SRVN_EACH has no
// title on purpose, to show what the copy does with an empty one.
QList<DBGridColumn> designed()
{
    return {col("SRVN_NAME", "Суровина", 150), col("SRVN_KOL", "Количество"), col("SRVN_EACH", ""),
            col("SRVN_CODE", "Код")};
}

using Rows = QList<std::tuple<QString, double, bool>>;
} // namespace

// The grid helpers over a table: saved layouts, the copy into a string grid
// for printing, the find box.
class TestGridUtil : public QObject {
    Q_OBJECT

    QTemporaryDir m_settings;
    // Members are destroyed in reverse order, so the grid goes before its link and the link before
    // the table.
    std::unique_ptr<TableFixture> m_fx;
    std::unique_ptr<TableDataLink> m_link;
    std::unique_ptr<DBGrid> m_grid;

    void makeGrid(const Rows &rows)
    {
        // The link holds a plain pointer to the fixture's table, so grid and link are released
        // before the fixture is replaced.
        m_grid.reset();
        m_link.reset();
        m_fx = std::make_unique<TableFixture>(rows);
        m_link = std::make_unique<TableDataLink>(m_fx->table.get());
        // The text before the semicolon is shown for true, the one after it for false.
        m_link->setDisplayValues(QStringLiteral("SRVN_EACH"), QStringLiteral("Да;Не"));
        m_grid = std::make_unique<DBGrid>();
        m_grid->setColumns(designed());
        m_grid->setDataLink(m_link.get());
    }
    QString settingsFile(const QString &name) { return QDir(SettingsFolder).filePath(name); }

private Q_SLOTS:
    void init()
    {
        // SettingsFolder is a global; pointing it at the temporary folder keeps the layout files
        // out of the real settings.
        SettingsFolder = m_settings.path();
        // These rows are records 1 to 3, which the find tests use as start and result.
        makeGrid({{QStringLiteral("Царевица"), 5, true},
                  {QStringLiteral("Ечемик"), 3.25, false},
                  {QStringLiteral("Соя"), 1, true}});
    }
    void cleanup()
    {
        m_grid.reset();
        m_link.reset();
        m_fx.reset();
        // The folder outlives the single test, so its files are removed to keep a saved layout
        // from reaching the next one.
        for (const QString &f : QDir(SettingsFolder).entryList(QDir::Files))
            QFile::remove(settingsFile(f));
    }

    void aSavedLayoutLoadsBack()
    {
        const QString path = GridLayoutPath(QStringLiteral("RSrvnGrid"));
        QCOMPARE(path, settingsFile(QStringLiteral("RSrvnGrid.GRD")));
        m_grid->setColumnWidth(0, 222);
        m_grid->column(3).visible = false;
        // Changing a column's record directly does not go through the grid's own setters, so the
        // grid is told afterwards.
        m_grid->columnsChanged();
        QVERIFY(m_grid->saveLayout(path));
        // Back to a width of 150 and a visible code column, so that the load has something to
        // restore.
        m_grid->setColumns(designed());
        LoadGridLayout(m_grid.get(), path, 1280);
        QCOMPARE(m_grid->columns().size(), 4);
        QCOMPARE(m_grid->columns()[0].width, 222);
        QVERIFY(!m_grid->columns()[3].visible);
        // Checks the view as well as the column record, since both must follow the loaded layout.
        QVERIFY(m_grid->isColumnHidden(3));
        // Loading must not leave its temporary file behind, here or after a rejected layout.
        QVERIFY(!QFile::exists(settingsFile(QStringLiteral("TMPGRIDP.TGP"))));
    }

    void aLayoutThatNoLongerFitsKeepsTheCurrentOne_data()
    {
        QTest::addColumn<QList<DBGridColumn>>("saved");
        QTest::addColumn<QByteArray>("raw");
        QList<DBGridColumn> gone = designed();
        // The number of columns still matches, so only the field name can give the mismatch away.
        // The width of 300 would betray a layout that was applied in part.
        gone[1].fieldName = QStringLiteral("SRVN_OLD");
        gone[1].width = 300;
        QTest::newRow("a field the table no longer has") << gone << QByteArray();
        QList<DBGridColumn> fewer = designed();
        fewer.removeLast();
        fewer[0].width = 300;
        QTest::newRow("fewer columns") << fewer << QByteArray();
        QTest::newRow("a damaged file") << QList<DBGridColumn>{} << QByteArray("{\"format\":");
        QTest::newRow("a foreign file")
            << QList<DBGridColumn>{} << QByteArray("\x00\x01\x02 columns binary", 20);
    }
    void aLayoutThatNoLongerFitsKeepsTheCurrentOne()
    {
        QFETCH(QList<DBGridColumn>, saved);
        QFETCH(QByteArray, raw);
        const QString path = GridLayoutPath(QStringLiteral("RPkztGrid"));
        // Rows with raw bytes are written as they stand; the others go through the regular save,
        // so the file is valid and only its content does not fit.
        if (raw.isEmpty()) {
            QVERIFY(GridLayoutFile::save(path, saved));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(raw);
        }
        // 140 differs from both the designed 150 and the saved 300, so the check can tell keeping
        // the current layout from resetting it.
        m_grid->setColumnWidth(0, 140);
        LoadGridLayout(m_grid.get(), path, 1280);
        const QList<DBGridColumn> now = m_grid->columns();
        QCOMPARE(now.size(), 4);
        QCOMPARE(now[0].fieldName, QStringLiteral("SRVN_NAME"));
        QCOMPARE(now[0].width, 140);
        QCOMPARE(now[1].fieldName, QStringLiteral("SRVN_KOL"));
        QCOMPARE(now[1].width, 80);
        QVERIFY(!QFile::exists(settingsFile(QStringLiteral("TMPGRIDP.TGP"))));
    }

    void aWideColumnIsCutToTheScreen()
    {
        QList<DBGridColumn> wide = designed();
        wide[1].width = 3000;
        const QString path = GridLayoutPath(QStringLiteral("ALLRCP"));
        QVERIFY(GridLayoutFile::save(path, wide));
        LoadGridLayout(m_grid.get(), path, 1280);
        // The limit is two fifths of the screen width passed in: 1280 gives 512, so 3000 is cut to
        // that.
        QCOMPARE(m_grid->columns()[1].width, 512);
        QCOMPARE(m_grid->columnWidth(1), 512);
        // A missing file keeps the layout, cut the same way.
        m_grid->column(0).width = 900;
        m_grid->columnsChanged();
        LoadGridLayout(m_grid.get(), GridLayoutPath(QStringLiteral("NONE")), 1280);
        QCOMPARE(m_grid->columns()[0].width, 512);
    }

    void gridFontWithOneBoldColumn()
    {
        QFont f(QStringLiteral("DejaVu Sans"), 11);
        // The field is named in small letters while the column has capitals, so the match must
        // ignore case.
        ApplyGridFont(m_grid.get(), f, QStringLiteral("srvn_kol"));
        QVERIFY(m_grid->columns()[1].font->bold());
        QVERIFY(m_grid->columns()[1].titleFont->bold());
        QVERIFY(!m_grid->columns()[0].font->bold());
        QCOMPARE(m_grid->columns()[0].font->pointSize(), 11);
        // The header asks the model for its font, so the bold title has to arrive there too.
        QCOMPARE(m_grid->model()->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold(),
                 true);
        // An empty field name marks no column and must also undo the earlier bold one.
        ApplyGridFont(m_grid.get(), f, QString());
        for (const DBGridColumn &c : m_grid->columns())
            QVERIFY(!c.font->bold());
    }

    void copyIntoAStringGrid_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("names");
        // The 0 for "Соя" is a value and not an empty field, so the filter on SRVN_KOL keeps that
        // row, while the Boolean filter drops the row holding false.
        const Rows three{{"Царевица", 5, true}, {"Ечемик", 3.25, false}, {"Соя", 0, true}};
        QTest::newRow("every row") << three << "" << QStringList{"Царевица", "Ечемик", "Соя"};
        QTest::newRow("a Boolean filter") << three << "SRVN_EACH" << QStringList{"Царевица", "Соя"};
        QTest::newRow("a filter on a field that is not empty")
            << three << "SRVN_KOL" << QStringList{"Царевица", "Ечемик", "Соя"};
        QTest::newRow("one row is copied") << Rows{{"Овес", 2, false}} << "" << QStringList{"Овес"};
        QTest::newRow("no row taken")
            << Rows{{"Овес", 2, false}, {"Ръж", 1, false}} << "SRVN_EACH" << QStringList{};
        QTest::newRow("an empty table") << Rows{} << "" << QStringList{};
    }
    void copyIntoAStringGrid()
    {
        QFETCH(Rows, rows);
        QFETCH(QString, filter);
        QFETCH(QStringList, names);
        // Replaces the grid made in init with one over this row's data.
        makeGrid(rows);
        // The copy walks through the table, so the cursor starts on the last row to show that it
        // is put back.
        m_fx->table->last();
        const int recNo = m_fx->table->recNo();
        StringGrid strings;
        // Leftover text must be gone after the call, even if no row is copied.
        strings.setCell(1, 1, QStringLiteral("old"));
        ArManyYesCols align, print;
        const bool copied = DBGridToStringGrid(m_grid.get(), &strings, filter, align, print);
        // The result is false when no row was taken, whether the table is empty or the filter
        // refused them all.
        QCOMPARE(copied, !names.isEmpty());
        QCOMPARE(m_fx->table->recNo(), recNo);
        if (names.isEmpty()) {
            for (int r = 0; r < strings.rowCount(); ++r)
                for (int c = 0; c < strings.colCount(); ++c)
                    QVERIFY(strings.cell(c, r).isEmpty());
            return;
        }
        QCOMPARE(strings.colCount(), 4);
        QCOMPARE(strings.rowCount(), 1 + names.size());
        QCOMPARE(strings.cell(0, 0), QStringLiteral("Суровина"));
        // The empty title of SRVN_EACH arrives as a single blank.
        QCOMPARE(strings.cell(2, 0), QStringLiteral(" "));
        // Text columns, including the one showing Да or Не, give 1, the real quantity gives 4 and
        // the code 2.
        QCOMPARE(align, (ArManyYesCols{1, 4, 1, 2}));
        QCOMPARE(print, (ArManyYesCols{1, 1, 1, 1}));
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(strings.cell(0, 1 + i), names[i]);
        // Finds where the first source row landed below the title. A row that was filtered out
        // gives -1 + 1 = 0, and its values are not compared.
        const int row = 1 + int(names.indexOf(std::get<0>(rows.first())));
        if (row > 0) {
            // The quantity is copied with two decimals, so 5 becomes "5.00".
            QCOMPARE(strings.cell(1, row), QString::number(std::get<1>(rows.first()), 'f', 2));
            QCOMPARE(strings.cell(2, row),
                     std::get<2>(rows.first()) ? QStringLiteral("Да") : QStringLiteral("Не"));
        }
    }

    // The copy for printing shows a real at the precision of its field: an
    // indicator's value at the row's precision, a price at the currency's,
    // a real of no precision of its own at the calculation precision without
    // trailing zeros.
    void copiedRealsAtTheirPrecision_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("prec");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // The same number runs through three precisions: 2 gives "9.45", 0 gives "9", and a null
        // falls back to six decimals, "9.448486".
        QTest::newRow("indicator value")
            << "RCPKZT_STOIN" << QVariant(2) << 9.44848583463378 << "9.45";
        QTest::newRow("indicator in whole units")
            << "RCPKZT_STOIN" << QVariant(0) << 9.44848583463378 << "9";
        QTest::newRow("row without precision")
            << "RCPKZT_STOIN" << QVariant() << 9.44848583463378 << "9.448486";
        // RCPKZT_MINUS must ignore the precision of 0 stored in its row, which would otherwise
        // leave just "2".
        QTest::newRow("widening, not at the indicator's precision")
            << "RCPKZT_MINUS" << QVariant(0) << 2.123456789 << "2.123457";
        QTest::newRow("price") << "RCSRVN_CENA" << QVariant() << 123.456789 << "123.46";
        QTest::newRow("norm's limit in a concentrate")
            << "NRPKZT_KMIN" << QVariant(3) << 0.123456789 << "0.123";
        // At six decimals this would read 5.000000; the trailing zeros and the point are dropped.
        QTest::newRow("whole number") << "RCPKZT_MINUS" << QVariant() << 5.0 << "5";
    }
    void copiedRealsAtTheirPrecision()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, prec);
        QFETCH(double, value);
        QFETCH(QString, text);
        QTemporaryDir dir;
        auto session = db::Session::create(dir.filePath(QStringLiteral("deved.sqlite")));
        db::TableDef def;
        def.name = QStringLiteral("TPrintTest");
        // The fields carry the names that the precision rules go by.
        def.fields = {db::smallIntField(QStringLiteral("RCPKZT_PREC")),
                      db::floatField(QStringLiteral("RCPKZT_STOIN")),
                      db::floatField(QStringLiteral("RCPKZT_MINUS")),
                      db::floatField(QStringLiteral("RCSRVN_CENA")),
                      db::smallIntField(QStringLiteral("NRPKZT_PREC")),
                      db::floatField(QStringLiteral("NRPKZT_KMIN"))};
        session->createTable(def);
        db::Table t(def);
        t.setSession(session);
        t.open();
        t.append();
        // Both precision fields get the same value, so a row of data need not say which one its
        // field depends on. An empty QVariant leaves them null.
        t.field(QStringLiteral("RCPKZT_PREC")).setValue(prec);
        t.field(QStringLiteral("NRPKZT_PREC")).setValue(prec);
        t.field(field).setAsFloat(value);
        t.post();
        TableDataLink link(&t);
        DBGrid grid;
        // The grid shows the value alone, so its precision has to come from a field of the table
        // that has no column.
        grid.setColumns({col(field, QStringLiteral("Стойн."))});
        grid.setDataLink(&link);
        StringGrid strings;
        ArManyYesCols align, print;
        QVERIFY(DBGridToStringGrid(&grid, &strings, QString(), align, print));
        QCOMPARE(strings.cell(0, 1), text);
        QCOMPARE(align, ArManyYesCols{4});
    }

    void findTextInGrid_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("found"); // -1: not found
        QTest::newRow("the next row") << 1 << "ечем" << 2;
        // From the last record the search continues at the first, and case does not matter.
        QTest::newRow("round past the last row") << 3 << "ЦАР" << 1;
        QTest::newRow("only the current row holds it") << 2 << "Ечемик" << 2;
        // A number is matched by its text, so "3.25" is found through the quantity field.
        QTest::newRow("in another field") << 1 << "3.25" << 2;
        QTest::newRow("nowhere") << 2 << "ръж" << -1;
    }
    void findTextInGrid()
    {
        QFETCH(int, from);
        QFETCH(QString, text);
        QFETCH(int, found);
        m_fx->table->setRecNo(from);
        QComboBox combo;
        combo.setEditable(true);
        combo.setEditText(text);
        DialogScript script;
        if (found < 0)
            script.ok();
        FindTextInGrid(&combo, m_grid.get(),
                       {QStringLiteral("SRVN_NAME"), QStringLiteral("SRVN_KOL"),
                        QStringLiteral("NO_SUCH_FIELD")},
                       QStringLiteral("SRVN_CODE"));
        // A failed search has visited the other rows, so it must return to the record it started
        // from.
        QCOMPARE(m_fx->table->recNo(), found < 0 ? from : found);
        const auto shown = script.shown();
        if (found < 0) {
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].kind, Dialogs::Kind::Information);
            QCOMPARE(shown[0].text, QStringLiteral("Текстът ") + text + QStringLiteral(" липсва."));
        } else {
            QCOMPARE(shown.size(), 0);
        }
        // The text enters the history whether or not it was found.
        QCOMPARE(combo.itemText(0), text);
    }

    void findDoesNothingOnOneRowOrWhileEditing()
    {
        makeGrid({{QStringLiteral("Овес"), 2, false}});
        QComboBox combo;
        combo.setEditable(true);
        // This text is not in the table, so a search that did run would bring up the message.
        combo.setEditText(QStringLiteral("липсващо"));
        DialogScript script;
        FindTextInGrid(&combo, m_grid.get(), {QStringLiteral("SRVN_NAME")},
                       QStringLiteral("SRVN_CODE"));
        QCOMPARE(script.shown().size(), 0);
        QCOMPARE(combo.count(), 1); // the history still takes the text

        makeGrid({{QStringLiteral("Овес"), 2, false}, {QStringLiteral("Ръж"), 1, false}});
        // A search would leave the row being edited, so it must not start at all.
        m_fx->table->edit();
        combo.setEditText(QStringLiteral("Ръж"));
        FindTextInGrid(&combo, m_grid.get(), {QStringLiteral("SRVN_NAME")},
                       QStringLiteral("SRVN_CODE"));
        // "Ръж" is in record 2; staying on record 1 shows that nothing was searched.
        QCOMPARE(m_fx->table->recNo(), 1);
        QCOMPARE(m_fx->table->state(), db::Table::State::Edit);
        // Unlike the single row case, the call ends before the history is touched, so "Ръж" is not
        // added.
        QCOMPARE(combo.count(), 1);
    }
};

QTEST_MAIN(TestGridUtil)
#include "test_gridutil.moc"
