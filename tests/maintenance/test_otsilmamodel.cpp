// The import's rules without its window: loading and matching the two
// catalogues by name, the states a target row goes through while the user
// chooses, and the save: exactly the expected rows, prices by the working
// date, values through the indicator code map, the new group, and a failure
// in the middle that leaves the catalogue as it was.

#include <QTest>

#include "ImportFixture.h"
#include "common/DialogScript.h"
#include "maintenance/OtSilmaModel.h"
#include "platform/db/DbError.h"

using importfixture::Fixture;

namespace {

// The whole dialog text, compared character by character. The indicator is named in capitals
// whatever its spelling in the catalogues, and here the two sides hold it as "Суха маса".
const QString MismatchWarning =
    QStringLiteral("Различен тип на показателите в СИЛМА2000 и дажбите\nСУХА МАСА");

// Loads with the measure-kind warning of the fixture answered.
void load(OtSilmaModel &m, const Fixture &f, DialogScript &script)
{
    // The folder is set and the answer queued before the load, because the warning comes up inside
    // LoadCatalogs and takes its answer from the script.
    m.CatalogFolder = f.source;
    script.ok();
    QString error;
    // A failed check in this helper returns from the helper alone. The calling test goes on, so
    // its later failures may only follow from this one.
    QVERIFY2(m.LoadCatalogs(&error), qPrintable(error));
    QCOMPARE(script.texts(), QStringList{MismatchWarning});
}


// A page's target rows as "mark|own|related".
QStringList targets(const ImportPage &p)
{
    // An own row without a relation ends in an empty part, "|Енергия|". A row still to be added
    // has no own name, "X||Калций". An X beside an own name means an update.
    QStringList out;
    for (const ImportTargetRow &t : p.Target)
        out << QStringLiteral("%1|%2|%3").arg(t.mark ? "X" : "", t.ownName, t.relName);
    return out;
}

// A source row is marked while some target row holds it, either related to an own row or waiting
// to be added. Unmarked rows are the ones still free to add.
QStringList sourceMarks(const ImportPage &p)
{
    QStringList out;
    for (const ImportSourceRow &s : p.Source)
        out << (s.mark ? "X|" : "|") + s.name;
    return out;
}

} // namespace

// Each test that loads builds its own fixture, script and model in that order. The model is
// therefore destroyed first, while the database and the script still exist.
class TestOtSilmaModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadRelatesByNameIgnoringCase()
    {
        Fixture f;
        DialogScript script;
        OtSilmaModel m;
        load(m, f, script);
        // Ordered by name; the indicator of an unknown measure is refused.
        QCOMPARE(sourceMarks(m.Pkzt),
                 (QStringList{"|Калций", "X|СУРОВ ПРОТЕИН", "X|Суха маса", "|Фосфор"}));
        // The positions matter to the later tests: 0 is "Енергия" with no relation, 1 "Суров
        // протеин", 2 "Суха маса". A relation found by the load carries no X, since nothing is to
        // be written until the user marks it.
        QCOMPARE(targets(m.Pkzt), (QStringList{"|Енергия|", "|Суров протеин|СУРОВ ПРОТЕИН",
                                               "|Суха маса|Суха маса"}));
        QCOMPARE(m.Pkzt.Target[1].relMeasure, QStringLiteral("g/kg"));
        // rel holds the data of the related source row. Its code, 10 here, is what the save later
        // pairs with the own code 2.
        QCOMPARE(m.Pkzt.Target[1].rel.Code, 10);
        const QStringList refused = m.TakeRefused();
        QCOMPARE(refused.size(), 1);
        QVERIFY(refused[0].contains(QStringLiteral("Лош показател")));
        QVERIFY(refused[0].contains(QStringLiteral("25")));
        // Raw materials: groups are left out; "Ечемик" and "ечемик" relate.
        QCOMPARE(targets(m.Srvn), (QStringList{"|Ечемик|ечемик", "|Люцерна|", "|Царевица|"}));
        QCOMPARE(sourceMarks(m.Srvn), (QStringList{"X|ечемик", "|Премикс", "|Соя"}));
    }

    void loadFailures_data()
    {
        // An empty name removes nothing, so each data row causes just one kind of failure.
        QTest::addColumn<QString>("remove");
        QTest::addColumn<bool>("badField");
        QTest::newRow("no SRVN.DB") << "SRVN.DB" << false;
        QTest::newRow("a field missing") << "" << true;
    }
    void loadFailures()
    {
        QFETCH(QString, remove);
        QFETCH(bool, badField);
        Fixture f;
        DialogScript script;
        if (!remove.isEmpty())
            QVERIFY(QFile::remove(QDir(f.source).filePath(remove)));
        if (badField) {
            auto cols = paradoxfixture::sourceIndicatorColumns();
            // The rows and the column's place stay as they were and just the name differs, so the
            // load has to notice the absent field by its name.
            cols[6].name = QStringLiteral("PKZT_MERKA");
            paradoxfixture::writeTable(QDir(f.source).filePath("PKZT.DB"), cols,
                                       importfixture::sourceIndicators());
        }
        OtSilmaModel m;
        m.CatalogFolder = f.source;
        QString error;
        // No answer is queued. A failed load tells its reason through the return value and the
        // error text, not through a dialog.
        QVERIFY(!m.LoadCatalogs(&error));
        QVERIFY(!error.isEmpty());
    }

    void emptySourceAndOwnCatalogues()
    {
        Fixture f;
        DialogScript script;
        DM->database()->execute("DELETE FROM DPkzt");
        f.writeSource({}, importfixture::sourceRawMaterials(), {});
        OtSilmaModel m;
        m.CatalogFolder = f.source;
        // No answer is queued here either: with both indicator lists empty no pair can differ in
        // measure kind, so the warning does not come up.
        QVERIFY(m.LoadCatalogs());
        QVERIFY(!m.Pkzt.SourceEnabled);
        // An empty list still holds one row for the grid to show. Its size is therefore no sign of
        // data; SourceEnabled and onlyPlaceholder tell the difference.
        QCOMPARE(m.Pkzt.Source.size(), 1);
        QVERIFY(m.Pkzt.onlyPlaceholder());
        // The single source row is a filler too, and adding all must not turn it into a row that
        // the save would write.
        m.Pkzt.addAll();
        QVERIFY(m.Pkzt.onlyPlaceholder());
    }

    void addAllIntoAnEmptyCatalogueReusesThePlaceholder()
    {
        Fixture f;
        DialogScript script;
        DM->database()->execute("DELETE FROM DPkzt");
        OtSilmaModel m;
        m.CatalogFolder = f.source;
        QVERIFY(m.LoadCatalogs());
        QVERIFY(m.Pkzt.onlyPlaceholder());
        // Four source rows give four target rows and not five: the first takes over the
        // placeholder and the other three are appended. The current row ends on the last one,
        // index 3.
        m.Pkzt.addAll();
        QCOMPARE(targets(m.Pkzt),
                 (QStringList{"X||Калций", "X||СУРОВ ПРОТЕИН", "X||Суха маса", "X||Фосфор"}));
        for (const ImportTargetRow &t : m.Pkzt.Target)
            QVERIFY(t.toAdd());
        QCOMPARE(m.Pkzt.TargetRow, 3);
        // Cancelling every add leaves the placeholder again.
        m.Pkzt.cancelAllAdds();
        QVERIFY(m.Pkzt.onlyPlaceholder());
        // Cancelling also frees the source rows, so that they can be added again.
        QCOMPARE(sourceMarks(m.Pkzt),
                 (QStringList{"|Калций", "|СУРОВ ПРОТЕИН", "|Суха маса", "|Фосфор"}));
    }

    void addingAnExistingNameMarksTheOwnRow()
    {
        Fixture f;
        DialogScript script;
        OtSilmaModel m;
        load(m, f, script);
        // Undo the loaded relation of "Ечемик", then add the source row again.
        m.Srvn.Target[0].relName.clear();
        // A relation is kept on both sides, as relName in the target and as the mark in the
        // source. Both have to be cleared for the pair to look unrelated.
        m.Srvn.Source[0].mark = false;
        // The two arguments are the first and last source row of a block, both included, so (0, 0)
        // is one row.
        m.Srvn.addRows(0, 0);
        // "ечемик" finds "Ечемик" in spite of the case, so no fourth row appears. Unlike the load,
        // which only relates, adding also marks the own row for update.
        QCOMPARE(targets(m.Srvn), (QStringList{"X|Ечемик|ечемик", "|Люцерна|", "|Царевица|"}));
        QVERIFY(m.Srvn.Target[0].toUpdate());
        // An own row already related: "Заето място!" and nothing changes.
        m.Srvn.Source[0].mark = false;
        script.ok();
        m.Srvn.addRows(0, 0);
        // Reading the texts also empties the list: the warning of the load, read in load(), is not
        // in it any more.
        QCOMPARE(script.texts(), QStringList{"Заето място!"});
        QCOMPARE(m.Srvn.Target.size(), 3);
        // A measure of another kind: information, and the relation is made.
        m.Pkzt.Target[2].relName.clear();
        // "Суха маса" stands at index 2 in both lists, so the same number frees both sides of the
        // pair.
        m.Pkzt.Source[2].mark = false;
        script.ok();
        m.Pkzt.addRows(2, 2);
        QCOMPARE(script.texts(), QStringList{"СУХА МАСА\nразличен тип в базата данни и в архива"});
        QVERIFY(m.Pkzt.Target[2].toUpdate());
    }

    void cancellingTheOnlyAddLeavesThePlaceholder()
    {
        Fixture f;
        DialogScript script;
        DM->database()->execute("DELETE FROM DPkzt");
        OtSilmaModel m;
        m.CatalogFolder = f.source;
        QVERIFY(m.LoadCatalogs());
        m.Pkzt.addRows(3, 3);
        QCOMPARE(targets(m.Pkzt), QStringList{"X||Фосфор"});
        // A row to add has no own record yet. It can be cancelled or related by hand to an own
        // row, but there is nothing in the catalogue for it to update.
        QVERIFY(m.Pkzt.canCancelAdd() && m.Pkzt.canRelate() && !m.Pkzt.canUpdate());
        // Works on the current row, which addRows left on the row it had just made.
        m.Pkzt.cancelAdd();
        QVERIFY(m.Pkzt.onlyPlaceholder());
        QVERIFY(!m.Pkzt.Source[3].mark);
    }

    void updateAllThenUnmarkAll()
    {
        Fixture f;
        DialogScript script;
        OtSilmaModel m;
        load(m, f, script);
        m.Pkzt.addRows(0, 0); // "Калций" to add
        // Touches own rows that have a relation. "Енергия" has none and stays unmarked, and the X
        // of "Калций" still means an add.
        m.Pkzt.markAllUpdate();
        QCOMPARE(targets(m.Pkzt), (QStringList{"|Енергия|", "X|Суров протеин|СУРОВ ПРОТЕИН",
                                               "X|Суха маса|Суха маса", "X||Калций"}));
        // Clears the update marks alone. Undoing an add is left to cancelAdd and cancelAllAdds, so
        // "Калций" keeps its X.
        m.Pkzt.unmarkAll();
        QCOMPARE(targets(m.Pkzt), (QStringList{"|Енергия|", "|Суров протеин|СУРОВ ПРОТЕИН",
                                               "|Суха маса|Суха маса", "X||Калций"}));
        // One row: the popup's items follow its state.
        m.Pkzt.selectTarget(1);
        QVERIFY(m.Pkzt.canUpdate() && !m.Pkzt.canUnmark() && !m.Pkzt.canCancelAdd());
        QCOMPARE(m.Pkzt.SourceRow, 1); // the related source row follows
        m.Pkzt.markUpdate();
        QVERIFY(!m.Pkzt.canUpdate() && m.Pkzt.canUnmark());
        m.Pkzt.unmark();
        QVERIFY(m.Pkzt.canUpdate());
        // The same name in another case is no relation to undo.
        QVERIFY(!m.Pkzt.canUndoRelate());
        // Following works from the source side too: "Калций" at source row 0 leads to its row to
        // add, target row 3.
        m.Pkzt.selectSource(0);
        QCOMPARE(m.Pkzt.TargetRow, 3);
        // Rows 0 to 2 are all taken by now, so the block offers nothing. With row 3, the free
        // "Фосфор", it does: one free row is enough.
        QVERIFY(!m.Pkzt.blockAddable(0, 2));
        QVERIFY(m.Pkzt.blockAddable(0, 3));
    }

    void relateByHandThenUndo()
    {
        Fixture f;
        DialogScript script;
        OtSilmaModel m;
        load(m, f, script);
        m.Pkzt.addRows(3, 3); // "Фосфор" to add, appended as row 3
        QCOMPARE(m.Pkzt.TargetRow, 3);
        // Takes the current row, 3, as the one to be related; relateTo then names the own row that
        // shall receive it.
        m.Pkzt.beginRelate();
        QVERIFY(m.Pkzt.relating());
        // A related row cannot take it: a beep, relate mode goes on.
        QVERIFY(!m.Pkzt.relateTo(1));
        QVERIFY(m.Pkzt.relating());
        QCOMPARE(m.Pkzt.TargetRow, 3);
        QVERIFY(m.Pkzt.relateTo(0));
        QVERIFY(!m.Pkzt.relating());
        // The row to add is gone, merged into "Енергия", so three rows are left. The new relation
        // is not marked for update by itself.
        QCOMPARE(targets(m.Pkzt), (QStringList{"|Енергия|Фосфор", "|Суров протеин|СУРОВ ПРОТЕИН",
                                               "|Суха маса|Суха маса"}));
        QCOMPARE(m.Pkzt.TargetRow, 0);
        // The source data moves along with the name. Were the old data kept, the save would map
        // the wrong source code.
        QCOMPARE(m.Pkzt.Target[0].rel.Code, 12);
        // Undo is offered here because the names differ; a pair with equal names would be related
        // again by the next load.
        QVERIFY(m.Pkzt.canUndoRelate());
        // The related row splits again: "Енергия" loses its relation and "Фосфор" comes back at
        // the end as a row to add.
        m.Pkzt.undoRelate();
        QCOMPARE(targets(m.Pkzt), (QStringList{"|Енергия|", "|Суров протеин|СУРОВ ПРОТЕИН",
                                               "|Суха маса|Суха маса", "X||Фосфор"}));
        // Measure and code have to survive the way there and back, since the row will be saved
        // from them.
        QCOMPARE(m.Pkzt.Target[3].relMeasure, QStringLiteral("g/kg"));
        QCOMPARE(m.Pkzt.Target[3].rel.Code, 12);
        QCOMPARE(m.Pkzt.TargetRow, 3);
        QVERIFY(m.Pkzt.Source[3].mark);
    }

    void saveWritesExactlyTheChosenRows()
    {
        Fixture f;
        DialogScript script;
        OtSilmaModel m;
        load(m, f, script);
        // Taking the refusals empties the list, so the one found after the save can only come from
        // the save.
        m.TakeRefused();
        // Rows already taken are passed over, so two of the four source indicators are added.
        m.Pkzt.addAll();        // "Калций", "Фосфор"
        m.Pkzt.markAllUpdate(); // "Суров протеин", "Суха маса"
        m.Srvn.addAll();        // "Премикс", "Соя"
        m.Srvn.markAllUpdate(); // "Ечемик"
        // Keeps the own names of updated raw materials: row 4 below stays "Ечемик" and not
        // "ечемик". Indicators do not follow this choice, and code 2 takes the source spelling
        // "СУРОВ ПРОТЕИН".
        m.CIme = false;
        const auto result = m.Save({QStringLiteral("ФУРАЖИ"), QStringLiteral("Фуражи"),
                                    QStringLiteral("От СИЛМА 2000-3")});
        // The two lists run in step, one entry for each target row. "Енергия", code 3, is paired
        // with "0" because it has no source, and the added rows hold their new codes 4 and 5.
        QCOMPARE(m.IndicatorTargetCodes, (QStringList{"3", "2", "1", "4", "5"}));
        QCOMPARE(m.IndicatorSourceCodes, (QStringList{"0", "10", "14", "11", "12"}));
        QCOMPARE(f.rows("SELECT * FROM DPkzt ORDER BY 1"),
                 (QStringList{"1|1|Суха маса|СВ|1|1|1|0|0|NULL", "2|2|СУРОВ ПРОТЕИН|СП|2|2|0|0|0|1",
                              "3|3|Енергия|ОЕ|7|7|2|0|0|NULL", "4|4|Калций|Ca|2|2|2|1|0|NULL",
                              "5|5|Фосфор|P|2|2|2|0|1|NULL"}));
        // Rows 5 and 6 are the added raw materials, numbered 1 and 2 within their group. Both name
        // owner 7, the new group, although its code is higher than theirs. The last column shows
        // only the length of SRVN_EDIT, or NULL.
        QCOMPARE(f.rows("SELECT SRVN_CODE, SRVN_ORDER, SRVN_NAME, SRVN_CENA, SRVN_WEIGHT, "
                        "SRVN_PREC, SRVN_PRINT, SRVN_VID, SRVN_OWNER, SRVN_SRVN, SRVN_ME, "
                        "SRVN_EACH, length(SRVN_EDIT) FROM DSrvn ORDER BY 1"),
                 (QStringList{"1|1|Фуражи|NULL|NULL|NULL|NULL|NULL|0|0|NULL|NULL|NULL",
                              "2|1|Царевица|NULL|NULL|NULL|NULL|4|1|1|NULL|NULL|NULL",
                              "3|2|Люцерна|NULL|NULL|NULL|NULL|3|1|1|NULL|NULL|NULL",
                              "4|3|Ечемик|12.5|1.5|2|1|4|1|1|0|0|60",
                              "5|1|Премикс|3.2|1.5|2|1|10|7|1|1|0|NULL",
                              "6|2|Соя|NULL|1.5|2|1|17|7|1|1|0|3",
                              "7|2|От СИЛМА 2000-4|NULL|NULL|NULL|NULL|NULL|0|0|NULL|0|NULL"}));
        QCOMPARE(result.GroupCode, 7);
        QCOMPARE(result.GroupName, QStringLiteral("От СИЛМА 2000-4"));
        // The result lists the added raw materials. The updated "Ечемик" is not among them.
        QCOMPARE(result.RawMaterials.size(), 2);
        QCOMPARE(result.RawMaterials[0].Name, QStringLiteral("Премикс"));
        QVERIFY(result.RawMaterials[0].IsMe);
        QCOMPARE(result.RawMaterials[1].Vid, 17);
        // One price row for the day of each priced raw material.
        QCOMPARE(f.rows("SELECT CENI_SCODE, CENI_DATE, CENI_CENA FROM DCENI ORDER BY 1, 2"),
                 (QStringList{"2|2024-01-02|0.41", "3|2024-01-02|0.22", "4|2025-03-10|12.5",
                              "5|2025-03-10|3.2"}));
        // Values through the code map; an unknown measure is refused; the
        // value of an unrelated own indicator stays; a related one the source
        // lacks goes.
        QCOMPARE(f.rows("SELECT HRST_SRVN, HRST_PKZT, HRST_STOIN, HRST_DIM, HRST_PREC FROM DHrSt "
                        "ORDER BY 1, 2"),
                 (QStringList{"4|2|115.5|2|1", "4|3|12|7|2", "4|4|1.2|2|2", "5|4|3.3|2|2",
                              "6|2|440|2|1"}));
        // One refusal names both the raw material and the indicator. "Фосфор" got code 5, and the
        // expected values hold no row 4|5.
        const QStringList refused = m.TakeRefused();
        QCOMPARE(refused.size(), 1);
        QVERIFY(refused[0].contains(QStringLiteral("ечемик")));
        QVERIFY(refused[0].contains(QStringLiteral("Фосфор")));
    }

    void anUpdateWithoutNameAndPriceKeepsThem()
    {
        Fixture f;
        DialogScript script;
        // A price that differs from the 12.5 of the source, so that keeping and overwriting cannot
        // look alike.
        DM->database()->execute("UPDATE DSrvn SET SRVN_CENA = 9.99 WHERE SRVN_CODE = 4");
        OtSilmaModel m;
        load(m, f, script);
        m.Srvn.markAllUpdate();
        m.CIme = false;
        m.CCena = false;
        m.Save({});
        // The weight still arrives from the source, so the two switches hold back the name and the
        // price and not the whole update.
        QCOMPARE(
            f.rows("SELECT SRVN_NAME, SRVN_CENA, SRVN_WEIGHT, SRVN_VID, SRVN_EACH, SRVN_ME FROM "
                   "DSrvn WHERE SRVN_CODE = 4"),
            QStringList{"Ечемик|9.99|1.5|4|0|0"});
        // Without the price the history stays empty as well, even though the raw material has a
        // price of its own.
        QCOMPARE(f.rows("SELECT count(*) FROM DCENI WHERE CENI_SCODE = 4"), QStringList{"0"});
    }

    void onlyIndicatorsChosen()
    {
        Fixture f;
        DialogScript script;
        OtSilmaModel m;
        load(m, f, script);
        // Taken after the load and before the save, whole tables at a time, so any row the save
        // touches by mistake shows up.
        const QStringList srvn = f.rows("SELECT * FROM DSrvn");
        const QStringList values = f.rows("SELECT * FROM DHrSt");
        const QStringList prices = f.rows("SELECT * FROM DCENI");
        m.Pkzt.addRows(0, 0);
        const auto result = m.Save({});
        // Zero stands for no group: with no raw material added, none is created.
        QCOMPARE(result.GroupCode, 0);
        QCOMPARE(f.rows("SELECT PKZT_ORDER, PKZT_NAME FROM DPkzt WHERE \"PKZT_CODE ID\" = 4"),
                 QStringList{"4|Калций"});
        QCOMPARE(f.rows("SELECT * FROM DSrvn"), srvn);
        QCOMPARE(f.rows("SELECT * FROM DHrSt"), values);
        QCOMPARE(f.rows("SELECT * FROM DCENI"), prices);
    }

    void priceHistory_data()
    {
        // Bracketed date and price pairs, pasted into the SQL below. The import always brings 12.5
        // on the working date 2025-03-10.
        QTest::addColumn<QString>("history");
        QTest::addColumn<QStringList>("expected");
        // The price in force on the working date is already 12.5, so no row is written.
        QTest::newRow("same price earlier")
            << "('2025-01-01', 12.5)" << QStringList{"2025-01-01|12.5"};
        QTest::newRow("another price earlier")
            << "('2025-01-01', 12.0)" << QStringList{"2025-01-01|12.0", "2025-03-10|12.5"};
        // The row of the same day is overwritten; a day does not get a second price.
        QTest::newRow("another price that day")
            << "('2025-03-10', 11.0)" << QStringList{"2025-03-10|12.5"};
        QTest::newRow("a later row stays") << "('2025-01-01', 12.5), ('2025-04-01', 13.0)"
                                           << QStringList{"2025-01-01|12.5", "2025-04-01|13.0"};
        // A later price says nothing about the working date, so 12.5 is inserted before it.
        QTest::newRow("only a later row")
            << "('2025-04-01', 13.0)" << QStringList{"2025-03-10|12.5", "2025-04-01|13.0"};
    }
    void priceHistory()
    {
        QFETCH(QString, history);
        QFETCH(QStringList, expected);
        Fixture f;
        DialogScript script;
        // column1 and column2 are the names SQLite gives to the columns of a VALUES list. The
        // fixed 4 is the code of "Ечемик".
        DM->database()->execute(
            "INSERT INTO DCENI(CENI_SCODE, CENI_DATE, CENI_CENA) SELECT 4, column1, column2 FROM "
            "(VALUES " +
            history + ")");
        OtSilmaModel m;
        load(m, f, script);
        m.Srvn.markAllUpdate();
        m.Save({});
        // Formatted to one decimal so that a whole price reads "12.0" and the text comparison does
        // not depend on how a number is printed.
        QCOMPARE(f.rows("SELECT CENI_DATE, printf('%.1f', CENI_CENA) FROM DCENI WHERE "
                        "CENI_SCODE = 4 ORDER BY CENI_DATE"),
                 expected);
    }

    void failureInTheMiddleLeavesTheCatalogue()
    {
        Fixture f;
        DialogScript script;
        OtSilmaModel m;
        load(m, f, script);
        m.Pkzt.addAll();
        m.Pkzt.markAllUpdate();
        m.Srvn.addAll();
        m.Srvn.markAllUpdate();
        // The value of the last raw material is refused by the database.
        DM->database()->execute(
            "CREATE TRIGGER fail BEFORE INSERT ON DHrSt WHEN NEW.HRST_STOIN = 440 "
            "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
        // Read after the trigger is made, so that the trigger itself is no difference.
        const QStringList before = maintfixture::databaseContent(f.databasePath());
        // In SQLite, ABORT takes back the failing statement and leaves an open transaction as it
        // is. The rows written earlier vanish only if the save rolls back itself before the error
        // leaves it.
        QVERIFY_THROWS_EXCEPTION(db::DbError, m.Save({}));
        QCOMPARE(maintfixture::databaseContent(f.databasePath()), before);
        // The catalogue's own table objects still work.
        DM->SrvnTable.refresh();
        // The four rows of before; neither the new raw materials nor their group remain.
        QCOMPARE(DM->SrvnTable.recordCount(), 4);
    }

    void groupNames_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("name");
        QTest::newRow("none") << QStringList{"ФУРАЖИ", "Фуражи"} << "От СИЛМА 2000-1";
        // One more than the highest number, so the gap at 2 is not filled.
        QTest::newRow("-1 and -3")
            << QStringList{"От СИЛМА 2000-1", "От СИЛМА 2000-3"} << "От СИЛМА 2000-4";
        // The stem with a number in the middle of a text does not count; the digits have to end
        // it.
        QTest::newRow("no digit at the end")
            << QStringList{"Стари От СИЛМА 2000-2 група"} << "От СИЛМА 2000-1";
        // The digits at the end are read as they come, without asking for the hyphen: 2000 plus
        // one gives 2001.
        QTest::newRow("the stem alone") << QStringList{"От СИЛМА 2000"} << "От СИЛМА 2000-2001";
        // Unlike the matching of catalogue names, this comparison heeds the case.
        QTest::newRow("another case") << QStringList{"от силма 2000-7"} << "От СИЛМА 2000-1";
    }
    void groupNames()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, name);
        // There is no fixture in this test, so the texts are set up here before the name is built.
        SetDclDjbTexts();
        QCOMPARE(OtSilmaModel::NextGroupName(texts), name);
    }
};

// Runs on a core application without a display, so no real window may be opened; the dialogs are
// answered by DialogScript.
QTEST_GUILESS_MAIN(TestOtSilmaModel)
#include "test_otsilmamodel.moc"
