/*
 * Drives a TPkztCatalog over a catalogue that each test builds afresh, and reads the outcome back
 * from the tables. A test makes a CatalogFixture, fills rows through it, calls open() to get the
 * catalogue, moves to a row with go(), and then calls the command under test. Commands that ask
 * the user something take their answers from a DialogScript, which has to be loaded before the
 * command runs because the dialog opens inside it. Stored results are checked with f.value(),
 * f.order(), f.orders() and f.count(), while the state of a pending edit, insert or move is read
 * from the catalogue object.
 */
#include <QTest>

#include "common/DialogScript.h"
#include "common/SqlRows.h"
#include "core/RealUtil.h"
#include "indicators/CatalogFixture.h"
#include "platform/db/DbError.h"

// The record rules of the indicator catalogue without its window: the checks
// before a row is stored, the placing of a new row, the delete cascade, the
// protected names, precision steps, reordering, the reference indicator and
// the copy into all norms.

using db::Table;

namespace {

// The key column's name contains a blank, so it has to be spelled exactly like this wherever it is
// passed to locate() or f.value().
const QString Code = QStringLiteral("PKZT_CODE ID");

// Types the name and designation into the pending row and posts it; the
// messages shown.
QStringList postRow(TPkztCatalog &c, const QString &name, const QString &ozn, DialogScript &s)
{
    Table &t = c.PokazTable();
    t.field(QStringLiteral("PKZT_NAME")).setAsString(name);
    t.field(QStringLiteral("PKZT_OZN")).setAsString(ozn);
    try {
        // A refused post leaves by db::Abort after its message was shown. It is swallowed here so
        // that the caller can compare the messages and look at the row still in edit.
        t.post();
    } catch (const db::Abort &) {
    }
    return s.texts();
}

} // namespace

// QtTest runs each private slot as a test of its own, and runs X once per row of X_data. QFETCH
// finds a column by name and type, so both have to match the addColumn call.
class TestPkztCatalog : public QObject {
    Q_OBJECT

private slots:
    // The rows are typed into a catalogue that holds "Суров протеин" with CP, an indicator with
    // CF, and a formula parameter LW. An empty message means that the post has to succeed. Where
    // one fault is being tested, the other field gets a harmless value such as "XX" or "Нов", so
    // that the message can come from one rule alone.
    void validation_data()
    {
        QTest::addColumn<bool>("editOwn");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ozn");
        QTest::addColumn<QString>("message");
        const QString dupName = QStringLiteral("Повтарящо се име.");
        const QString letter = QStringLiteral("Първият символ на означението трябва да е буква.");
        const QString param =
            QStringLiteral("Означението на показателя дублира означение на параметър.");
        const QString func = QStringLiteral("Означението на показателя дублира функция.");
        const QString dupOzn = QStringLiteral("Повтарящо се означение.");
        QTest::newRow("name of another, other case") << false << "суров ПРОТЕИН"
                                                     << "XX" << dupName;
        // Blanks at the ends and doubled blanks inside do not make a name different: "  Суров
        // протеин " still collides with "Суров протеин".
        QTest::newRow("name with extra blanks") << false << "  Суров  протеин "
                                                << "XX" << dupName;
        QTest::newRow("designation of another") << false << "Нов"
                                                << "cp" << dupOzn;
        // The row being edited is left out of the duplicate search; otherwise no indicator could
        // be posted again under its own name and designation.
        QTest::newRow("own name and designation") << true << "Суров протеин"
                                                  << "CP"
                                                  << "";
        QTest::newRow("digit first") << false << "Нов"
                                     << "1A" << letter;
        // The rule for the first character accepts Cyrillic letters as well as Latin ones.
        QTest::newRow("two Cyrillic letters") << false << "Нов"
                                              << "Пр"
                                              << "";
        QTest::newRow("parameter designation") << false << "Нов"
                                               << "lw" << param;
        QTest::newRow("function EXP") << false << "Нов"
                                      << "EXP" << func;
        QTest::newRow("function exp") << false << "Нов"
                                      << "exp" << func;
        QTest::newRow("placeholder function") << false << "Нов"
                                              << "zerofunc" << func;
        // Both faults are reported in one message, the name's line first and the designation's
        // second.
        QTest::newRow("two faults, two lines") << false << "суров ПРОТЕИН"
                                               << "1A" << dupName + u'\n' + letter;
        // A blank name ends the check at once: "1A" would otherwise add the line about the first
        // letter, and the expected text has none.
        QTest::newRow("blank name before all") << false << "   "
                                               << "1A" << QStringLiteral("Липсва име.");
        QTest::newRow("blank designation") << false << "Нов"
                                           << "  " << QStringLiteral("Липсва означение.");
    }
    void validation()
    {
        QFETCH(bool, editOwn);
        QFETCH(QString, name);
        QFETCH(QString, ozn);
        QFETCH(QString, message);
        CatalogFixture f;
        const qint32 cp = f.indicator(QStringLiteral("Суров протеин"), QStringLiteral("CP"), 1);
        f.indicator(QStringLiteral("Сурови влакнини"), QStringLiteral("CF"), 2);
        // The parameter that the "lw" row collides with. It is spelled in capitals here, so that
        // row also shows that the comparison ignores case.
        AppendFormulaParam(FormulaParams, QStringLiteral("LW"), 1, QString());
        TPkztCatalog &c = f.open();
        DialogScript s;
        // An edit of CP's own row tests the exclusion of the row itself; a new row is compared
        // with both stored indicators.
        if (editOwn) {
            f.go(cp);
            c.PokazTable().edit();
        } else {
            QVERIFY(c.NewIndicator());
        }
        if (!message.isEmpty())
            s.ok();
        const QStringList shown = postRow(c, name, ozn, s);
        // The list has one element even for two faults, so two separate dialogs would fail here.
        QCOMPARE(shown, message.isEmpty() ? QStringList() : QStringList{message});
        // A refused row stays as typed, in its edit.
        QCOMPARE(c.Editing(), !message.isEmpty());
        if (!message.isEmpty())
            QCOMPARE(c.PokazTable().field(QStringLiteral("PKZT_NAME")).asString(), name);
    }

    // Typed designations keep only the characters a designation may hold.
    void designationCharacters()
    {
        CatalogFixture f;
        TPkztCatalog &c = f.open();
        QVERIFY(c.NewIndicator());
        // The filter works on assignment, before any post. From "A b*c!Дъ9" the blank and the
        // asterisk are dropped, while letters of both alphabets, their case, the exclamation mark
        // and the digit stay.
        c.PokazTable().field(QStringLiteral("PKZT_OZN")).setAsString(QStringLiteral("A b*c!Дъ9"));
        QCOMPARE(c.PokazTable().field(QStringLiteral("PKZT_OZN")).asString(),
                 QStringLiteral("Abc!Дъ9"));
        // The row has no name and could not be posted, so the insert is dropped.
        c.PokazTable().cancel();
    }

    // The column former lists the orders, after the insert, of the rows that were there before, in
    // the sequence they were created. With 5 rows and the 3rd current, the new row takes 3 and the
    // old 3, 4, 5 become 4, 5, 6, hence "1,2,4,5,6". A currentOrder of 0 means that there is no
    // row to stand on.
    void insertPlacement_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("currentOrder");
        QTest::addColumn<bool>("append");
        QTest::addColumn<int>("newOrder");
        QTest::addColumn<QString>("former");
        QTest::newRow("before the 3rd of 5") << 5 << 3 << false << 3 << "1,2,4,5,6";
        QTest::newRow("before the 1st of 2") << 2 << 1 << false << 1 << "2,3";
        // An append goes behind the current row: standing on 5 it gets 6 and shifts nothing, where
        // an insert would go in front of the 5th.
        QTest::newRow("appended after the last") << 5 << 5 << true << 6 << "1,2,3,4,5";
        QTest::newRow("into an empty catalogue") << 0 << 0 << false << 1 << "";
    }
    void insertPlacement()
    {
        QFETCH(int, rows);
        QFETCH(int, currentOrder);
        QFETCH(bool, append);
        QFETCH(int, newOrder);
        QFETCH(QString, former);
        CatalogFixture f;
        const QList<qint32> codes = f.indicators(rows);
        TPkztCatalog &c = f.open();
        DialogScript s;
        int disabled = 0, enabled = 0;
        // The hooks are set before the insert because they are called from inside it and from the
        // post. The checks ask for at least one call, not for an exact number.
        c.DisableCatalogCommands = [&] { ++disabled; };
        c.EnableCatalogCommands = [&] { ++enabled; };
        // Orders start at 1 and the list of codes at 0.
        if (currentOrder > 0)
            f.go(codes.at(currentOrder - 1));
        if (append)
            c.PokazTable().append(); // the grid's Down key on the last row
        else
            QVERIFY(c.NewIndicator());
        // Both ways of starting a row, append() on the table and NewIndicator(), have to give the
        // same pending state and the same defaults, so the checks from here on do not depend on
        // the branch taken.
        QVERIFY(c.NameEditPending);
        QVERIFY(disabled > 0);
        QCOMPARE(c.PokazTable().field(QStringLiteral("PKZT_DIM")).asInteger(), 1);
        QCOMPARE(c.PokazTable().field(QStringLiteral("PKZT_DDIM")).asInteger(), 1);
        QCOMPARE(c.PokazTable().field(QStringLiteral("PKZT_PREC")).asInteger(), 3);
        QCOMPARE(postRow(c, QStringLiteral("Нов"), QStringLiteral("NEW"), s), QStringList());
        // The posted row stays the current one even though the rows after it were renumbered, so
        // its code can be read here.
        const qint32 added = c.CurrentCode();
        QCOMPARE(f.order(added), newOrder);
        QCOMPARE(f.orders(codes), former);
        QVERIFY(!c.NameEditPending);
        QVERIFY(enabled > 0);
        // -1 means that no insert is waiting for a place. A value left over would misplace the
        // next new row.
        QCOMPARE(c.InsertPosition, -1);
        // Twin() has to find a code as soon as its row is posted; deleteCascade checks that it no
        // longer finds a deleted one.
        QVERIFY(c.Twin(added));
    }

    void cancelledInsertForgetsItsPlace()
    {
        CatalogFixture f;
        const QList<qint32> codes = f.indicators(3);
        TPkztCatalog &c = f.open();
        f.go(codes.at(1));
        QVERIFY(c.NewIndicator());
        // The place is noted when the insert starts, as the order of the row that was current: the
        // second of three gives 2.
        QCOMPARE(c.InsertPosition, 2);
        c.PokazTable().cancel();
        QCOMPARE(c.InsertPosition, -1);
        QVERIFY(!c.NameEditPending);
        QCOMPARE(f.orders(codes), QStringLiteral("1,2,3"));
    }

    void newIndicatorNeedsACompleteCurrentRow()
    {
        CatalogFixture f;
        // The fixture stores a row without a designation, which a normal post would refuse with
        // "Липсва означение.".
        f.indicator(QStringLiteral("Без означение"), QString(), 1);
        TPkztCatalog &c = f.open();
        DialogScript s;
        s.ok();
        QVERIFY(!c.NewIndicator());
        QCOMPARE(s.texts(), QStringList{QStringLiteral("Липсват достатъчно данни за показателя")});
        // The refusal comes before the table enters an insert, so there is nothing to cancel
        // afterwards.
        QCOMPARE(c.PokazTable().state(), Table::State::Browse);
    }

    // Deleting the second of four: the others are numbered 1..3 and every row
    // of the deleted code goes from the tables that refer to it.
    void deleteCascade()
    {
        CatalogFixture f;
        TDM &m = f.dm();
        const QList<qint32> codes = f.indicators(4);
        const qint32 gone = codes.at(1);
        const qint32 other = codes.at(2);
        // Three terms: the deleted code as owner of a formula, as operand in another's formula,
        // and in neither place. The first two have to go and the third has to stay, which is why
        // the count of DPDPND is 1 further down.
        f.term(gone, other, 1, 2.0);
        f.term(other, gone, 1, 3.0);
        f.term(codes.at(3), other, 1, 1.0);
        {
            Table &p = m.PokazTable;
            p.open();
            p.locate(Code, codes.at(0));
            p.edit();
            // The first indicator now refers to the one about to be deleted. It has to survive the
            // delete with its reference emptied.
            p.field(QStringLiteral("PKZT_TOWARD")).setAsInteger(gone);
            p.post();
            p.close();
        }
        // A pair of rows in the same group, one for the deleted code and one for another, so that
        // a delete by group instead of by code would show up in the count.
        f.add(m.HrStTable, {{"HRST_SRVN", 1}, {"HRST_PKZT", gone}});
        f.add(m.HrStTable, {{"HRST_SRVN", 1}, {"HRST_PKZT", other}});
        // In the dependency tables the deleted code stands once in each column. Both rows have to
        // go, so the expected count is 0; a cascade over one column would leave 1.
        f.add(m.SDpndTable, {{"SDPND_DCODE", gone}, {"SDPND_OCODE", other}});
        f.add(m.SDpndTable, {{"SDPND_DCODE", other}, {"SDPND_OCODE", gone}});
        f.add(m.NPkAllTable, {{"NPKALL_ACODE", 1}, {"NPKALL_PCODE", gone}});
        // This norm row belongs to another indicator and merely refers to the deleted one. Its key
        // is kept to check later that the row is still there to be read and that its reference was
        // emptied. The ration row rp below plays the same part.
        const qint32 norm = f.add(
            m.NPkAllTable, {{"NPKALL_ACODE", 1}, {"NPKALL_PCODE", other}, {"NPKALL_TOWARD", gone}});
        f.add(m.NDpndTable, {{"NDPND_DCODE", gone}, {"NDPND_OCODE", other}});
        f.add(m.NDpndTable, {{"NDPND_DCODE", other}, {"NDPND_OCODE", gone}});
        f.add(m.RPAllTable, {{"RPALL_PCODE", gone}});
        const qint32 rp = f.add(m.RPAllTable, {{"RPALL_PCODE", other}, {"RPALL_TOWARD", gone}});
        f.add(m.RDpndTable, {{"RDPND_DCODE", gone}, {"RDPND_OCODE", other}});
        f.add(m.RDpndTable, {{"RDPND_DCODE", other}, {"RDPND_OCODE", gone}});
        // The rows of base rations and concentrates stay.
        f.add(m.OPallTable, {{"OPALL_PCODE", gone}});
        f.add(m.KPAllTable, {{"KPALL_PCODE", gone}});

        TPkztCatalog &c = f.open();
        DialogScript s;
        f.go(gone);
        s.yes();
        c.DeleteIndicator();
        const auto shown = s.shown();
        // One question covers the whole cascade; a second dialog for some of the tables would fail
        // here.
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.at(0).text.contains(QStringLiteral("ПОКАЗАТЕЛ 2 ?")));
        QCOMPARE(f.count("DPkzt", "PKZT_CODE ID", gone), 0);
        // The remaining orders 1, 3, 4 close up to 1, 2, 3.
        QCOMPARE(f.orders({codes.at(0), codes.at(2), codes.at(3)}), QStringLiteral("1,2,3"));
        QCOMPARE(f.count("DPDPND", "PDPND_DCODE", gone) + f.count("DPDPND", "PDPND_OCODE", gone),
                 0);
        QCOMPARE(f.count("DPDPND"), 1);
        QCOMPARE(f.count("DHrSt", "HRST_PKZT", gone), 0);
        QCOMPARE(f.count("DHrSt"), 1);
        QCOMPARE(f.count("DSDPND"), 0);
        QCOMPARE(f.count("DNPkAll", "NPKALL_PCODE", gone), 0);
        QCOMPARE(f.count("DNDPND"), 0);
        QCOMPARE(f.count("DRPALL", "RPALL_PCODE", gone), 0);
        QCOMPARE(f.count("DRDpnd"), 0);
        QCOMPARE(f.count("DOPALL"), 1);
        QCOMPARE(f.count("DKPALL"), 1);
        // An invalid value means that the field is empty. Rows that only refer to the deleted code
        // lose the reference and are otherwise kept.
        QVERIFY(!f.value("DPkzt", Code, codes.at(0), "PKZT_TOWARD").isValid());
        QVERIFY(!f.value("DNPkAll", "NPKALL_KEY", norm, "NPKALL_TOWARD").isValid());
        QVERIFY(!f.value("DRPALL", "RPALL_KEY", rp, "RPALL_TOWARD").isValid());
        QVERIFY(!c.Twin(gone));
        QVERIFY(c.DeletedCode.isEmpty());
    }

    // A delete closes up the catalogue order as it stood, whatever column the
    // window is sorted by: the others keep their places relative to each other.
    void deleteKeepsTheOrder_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::newRow("sorted by order") << QStringLiteral("PKZT_ORDER");
        QTest::newRow("sorted by name") << QStringLiteral("PKZT_NAME");
        QTest::newRow("sorted by designation") << QStringLiteral("PKZT_OZN");
    }
    void deleteKeepsTheOrder()
    {
        QFETCH(QString, sort);
        CatalogFixture f;
        // The three sorts give three different sequences, so renumbering in display order would be
        // caught. By order the rows run Delta, Bravo, Echo, Alpha, Charlie; by name they start
        // with Alpha; by designation they run Delta, Alpha, Echo, Charlie, Bravo. Without Bravo
        // the right result is the first sequence, whatever the sort.
        const QStringList names{"Delta", "Bravo", "Echo", "Alpha", "Charlie"};
        const QStringList ozns{"Q", "Z", "X", "W", "Y"};
        QList<qint32> codes;
        for (int i = 0; i < names.size(); ++i)
            codes << f.indicator(names.at(i), ozns.at(i), i + 1);
        TPkztCatalog &c = f.open();
        // The sort is set before the delete, so that the renumbering runs while the window shows
        // the rows in that sequence.
        c.SortBy(sort);
        f.go(codes.at(1));
        DialogScript s;
        s.yes();
        c.DeleteIndicator();
        QCOMPARE(s.shown().size(), 1);
        // The rows are read by a query of their own, with the columns joined by a bar, so the
        // window's sort has no part in the comparison.
        QCOMPARE(queryRows(f.session(), QStringLiteral("SELECT PKZT_ORDER, PKZT_NAME FROM DPkzt "
                                                       "ORDER BY PKZT_ORDER")),
                 (QStringList{"1|Delta", "2|Echo", "3|Alpha", "4|Charlie"}));
        // The window stays sorted as the user left it.
        QCOMPARE(c.SortField(), sort);
    }

    // The delete is refused for moisture and dry matter, outside the
    // catalogue mode and while a move is pending, whichever control asks.
    void deleteRefused_data()
    {
        QTest::addColumn<int>("which"); // 0 moisture, 1 dry matter, 2 other
        QTest::addColumn<bool>("catalogMode");
        QTest::addColumn<bool>("moving");
        QTest::newRow("moisture") << 0 << true << false;
        QTest::newRow("dry matter") << 1 << true << false;
        QTest::newRow("outside the catalogue mode") << 2 << false << false;
        QTest::newRow("while a move is pending") << 2 << true << true;
    }
    void deleteRefused()
    {
        QFETCH(int, which);
        QFETCH(bool, catalogMode);
        QFETCH(bool, moving);
        CatalogFixture f;
        // The two protected rows are created under the names WlagaName and SuhoName; a row stored
        // under another name would be deletable like the third one.
        const qint32 w = f.indicator(WlagaName, QStringLiteral("W"), 1);
        const qint32 d = f.indicator(SuhoName, QStringLiteral("DM"), 2);
        const qint32 o = f.indicator(QStringLiteral("Друг"), QStringLiteral("O"), 3);
        TPkztCatalog &c = f.open();
        c.CatalogMode = catalogMode;
        const qint32 code = which == 0 ? w : which == 1 ? d : o;
        f.go(code);
        // The move is started on the very row that the delete is then asked for.
        if (moving)
            QVERIFY(c.Cut());
        DialogScript s;
        // The rule holds at three levels: MayDelete() answers false, DeleteIndicator() returns
        // without deleting, and the table's own delete throws db::Abort. The last one matters
        // because that path does not pass through DeleteIndicator().
        QVERIFY(!c.MayDelete());
        c.DeleteIndicator();
        // The navigator's delete goes straight to the table.
        QVERIFY_THROWS_EXCEPTION(db::Abort, c.PokazTable().deleteRecord());
        QCOMPARE(f.count("DPkzt"), 3);
    }

    void moistureKeepsItsName()
    {
        CatalogFixture f;
        const qint32 w = f.indicator(WlagaName, QStringLiteral("W"), 1);
        const qint32 d = f.indicator(SuhoName, QStringLiteral("DM"), 2);
        TPkztCatalog &c = f.open();
        DialogScript s;
        for (const qint32 code : {w, d}) {
            f.go(code);
            c.PokazTable().edit();
            // The post goes through without a message: the typed name is quietly put back while
            // the designation is stored. Building the designation from the code keeps the two rows
            // from colliding with each other.
            QCOMPARE(postRow(c, QStringLiteral("Нещо друго"), QStringLiteral("X%1").arg(code), s),
                     QStringList());
        }
        QCOMPARE(f.value("DPkzt", Code, w, "PKZT_NAME").toString(), WlagaName);
        QCOMPARE(f.value("DPkzt", Code, d, "PKZT_NAME").toString(), SuhoName);
        // The designation is theirs to change.
        QCOMPARE(f.value("DPkzt", Code, d, "PKZT_OZN").toString(), QStringLiteral("X%1").arg(d));
    }

    void newMoistureIsRegistered()
    {
        CatalogFixture f;
        TPkztCatalog &c = f.open();
        // 0 means that no moisture indicator is known yet.
        QCOMPARE(f.dm().WlagaCode, 0);
        DialogScript s;
        QVERIFY(c.NewIndicator());
        postRow(c, QStringLiteral("влага"), QStringLiteral("W"), s);
        // Posting a row with the special name is enough to register its code; the catalogue is not
        // reopened in between.
        QCOMPARE(f.dm().WlagaCode, c.CurrentCode());
        // The display fields of the two specials.
        QVERIFY(c.NewIndicator());
        postRow(c, QStringLiteral("Сухо вещество"), QStringLiteral("DM"), s);
        QCOMPARE(f.dm().SuhoCode, c.CurrentCode());
        // Each of the two is shown as 100 minus the other's designation, although no terms were
        // stored for either.
        QCOMPARE(c.FormulaText(f.dm().SuhoCode), QStringLiteral("100-W"));
        QCOMPARE(c.FormulaText(f.dm().WlagaCode), QStringLiteral("100-DM"));
    }

    // A step passes over 0, from -1 to 1 and back, and stays within -1 and 127. An empty precision
    // is stepped as if it were 0, giving 1 upwards and -1 downwards.
    void precisionSteps_data()
    {
        QTest::addColumn<QVariant>("start");
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("result");
        QTest::newRow("+ on -1") << QVariant(-1) << true << 1;
        QTest::newRow("- on 1") << QVariant(1) << false << -1;
        QTest::newRow("- on -1") << QVariant(-1) << false << -1;
        QTest::newRow("+ on 3") << QVariant(3) << true << 4;
        QTest::newRow("- on 3") << QVariant(3) << false << 2;
        QTest::newRow("+ on empty") << QVariant() << true << 1;
        QTest::newRow("- on empty") << QVariant() << false << -1;
        // A stored value below the lowest step goes to -1 at once, not to -3.
        QTest::newRow("+ on -4") << QVariant(-4) << true << -1;
        QTest::newRow("+ on 127") << QVariant(127) << true << 127;
    }
    void precisionSteps()
    {
        QFETCH(QVariant, start);
        QFETCH(bool, up);
        QFETCH(int, result);
        CatalogFixture f;
        // The row is written with the QVariant as it is, so that it can start with an empty
        // precision or with -4, values that the steps themselves do not produce.
        const qint32 code =
            f.add(f.dm().PokazTable,
                  {{"PKZT_NAME", "A"}, {"PKZT_OZN", "A"}, {"PKZT_ORDER", 1}, {"PKZT_PREC", start}});
        TPkztCatalog &c = f.open();
        up ? c.PrecisionUp() : c.PrecisionDown();
        // Outside an edit a step posts itself, so the new value can be read from the database
        // straight away.
        QCOMPARE(c.PokazTable().state(), Table::State::Browse);
        QCOMPARE(f.value("DPkzt", Code, code, "PKZT_PREC").toInt(), result);
    }

    void togglesPostAtOnceOrJoinTheEdit()
    {
        CatalogFixture f;
        const qint32 code = f.indicator(QStringLiteral("A"), QStringLiteral("A"), 1);
        TPkztCatalog &c = f.open();
        // With no edit open the toggle opens one and posts it.
        c.ToggleZero();
        QVERIFY(f.value("DPkzt", Code, code, "PKZT_ZERO").toBool());
        c.PokazTable().edit();
        // Inside an open edit the toggle only changes the pending row. The database keeps the old
        // value until the post, so a cancel could still take the change back.
        c.ToggleMe();
        QVERIFY(c.Editing());
        QVERIFY(!f.value("DPkzt", Code, code, "PKZT_ME").toBool());
        c.PokazTable().post();
        QVERIFY(f.value("DPkzt", Code, code, "PKZT_ME").toBool());
    }

    void sortedByNameNoMoves()
    {
        CatalogFixture f;
        f.indicators(3);
        TPkztCatalog &c = f.open();
        QVERIFY(c.MayCut());
        // Pasting places a row in front of a neighbour in catalogue order, which has a meaning
        // only while the rows are shown in that order. In any other sort the commands that start a
        // move or end it with a paste are therefore refused.
        c.SortBy(QStringLiteral("PKZT_NAME"));
        QVERIFY(!c.SortedByOrder());
        QVERIFY(!c.MayCut());
        QVERIFY(!c.Cut());
        QVERIFY(!c.StartMarking());
        QVERIFY(!c.MayPaste());
        // While a single move is pending the sort stays.
        c.SortBy(QStringLiteral("PKZT_ORDER"));
        QVERIFY(c.Cut());
        // After Cut() the request to sort is ignored. This differs from marking a group, where the
        // sort does change; see pasteAfterSortingByNameCancels.
        c.SortBy(QStringLiteral("PKZT_NAME"));
        QVERIFY(c.SortedByOrder());
    }

    // Moved rows land in front of the target. 5 onto 2 gives 1,5,2,3,4,6, and 2 onto 5 gives
    // 1,3,4,2,5,6. Moving 2 onto 3 changes nothing, as it already stands there. A group keeps its
    // catalogue order, not the order of marking: 5 and 2 marked in that sequence and pasted onto 4
    // give 1,3,2,5,4,6.
    void moves_data()
    {
        QTest::addColumn<QList<int>>("marked"); // former orders
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("result"); // former orders in their new order
        QTest::newRow("5 onto 2") << QList<int>{5} << 2 << "1,5,2,3,4,6";
        QTest::newRow("2 onto 5") << QList<int>{2} << 5 << "1,3,4,2,5,6";
        QTest::newRow("onto the next row") << QList<int>{2} << 3 << "1,2,3,4,5,6";
        QTest::newRow("group 2 and 5 onto 4") << QList<int>{5, 2} << 4 << "1,3,2,5,4,6";
        QTest::newRow("group 1 and 6 onto 3") << QList<int>{1, 6} << 3 << "2,1,6,3,4,5";
    }
    void moves()
    {
        QFETCH(QList<int>, marked);
        QFETCH(int, target);
        QFETCH(QString, result);
        CatalogFixture f;
        const QList<qint32> codes = f.indicators(6);
        TPkztCatalog &c = f.open();
        // A single row is taken with Cut() from the current position; several go through
        // StartMarking() and then TakeGroup() with their codes.
        if (marked.size() == 1) {
            f.go(codes.at(marked.at(0) - 1));
            QVERIFY(c.Cut());
        } else {
            QVERIFY(c.StartMarking());
            QList<qint32> group;
            for (int o : marked)
                group << codes.at(o - 1);
            c.TakeGroup(group);
        }
        QVERIFY(c.MovePending());
        f.go(codes.at(target - 1));
        QVERIFY(c.MayPaste());
        c.Paste();
        QVERIFY(c.Idle());
        // For each place from 1 to 6 the former number of the row now standing there is collected.
        // A row whose order fell outside that range would be absent from the text.
        QStringList arranged;
        for (int pos = 1; pos <= 6; ++pos)
            for (int i = 0; i < 6; ++i)
                if (f.order(codes.at(i)) == pos)
                    arranged << QString::number(i + 1);
        QCOMPARE(arranged.join(u','), result);
        // After the paste the moved row is current. For a group it is the one with the highest
        // former order: 5 for the group 5 and 2, and 6 for the group 1 and 6.
        QCOMPARE(c.CurrentCode(),
                 codes.at(marked.size() == 1 ? marked.at(0) - 1
                                             : std::max(marked.at(0), marked.at(1)) - 1));
    }

    void cancelledMoveWritesNothing()
    {
        CatalogFixture f;
        const QList<qint32> codes = f.indicators(4);
        TPkztCatalog &c = f.open();
        int enabled = 0;
        c.EnableCatalogCommands = [&] { ++enabled; };
        f.go(codes.at(3));
        QVERIFY(c.Cut());
        // A new row would shift orders under the pending move, so it is refused until the move
        // ends.
        QVERIFY(!c.NewIndicator());
        f.go(codes.at(0));
        c.CancelMove();
        QVERIFY(c.Idle());
        // The hook is set after open(), so the count covers the move alone: cancelling enables the
        // commands exactly once.
        QCOMPARE(enabled, 1);
        // Pasting on the marked row itself cancels too.
        QVERIFY(c.Cut());
        // There is no go() between Cut() and Paste(), so the target is the marked row itself.
        c.Paste();
        QVERIFY(c.Idle());
        // Marking can also be cancelled before any row was taken.
        QVERIFY(c.StartMarking());
        c.CancelMove();
        // One comparison at the end covers all three cancelled moves, as none of them may touch an
        // order.
        QCOMPARE(f.orders(codes), QStringLiteral("1,2,3,4"));
    }

    void pasteAfterSortingByNameCancels()
    {
        CatalogFixture f;
        const QList<qint32> codes = f.indicators(4);
        TPkztCatalog &c = f.open();
        QVERIFY(c.StartMarking());
        c.TakeGroup({codes.at(0)});
        // Marking a group does not block the sort, so the paste itself has to notice that the rows
        // are no longer in catalogue order. It then ends the move without writing anything.
        c.SortBy(QStringLiteral("PKZT_NAME"));
        f.go(codes.at(3));
        c.Paste();
        QVERIFY(c.Idle());
        QCOMPARE(f.orders(codes), QStringLiteral("1,2,3,4"));
    }

    void reference()
    {
        CatalogFixture f;
        const qint32 w = f.indicator(WlagaName, QStringLiteral("W"), 1);
        const qint32 d = f.indicator(SuhoName, QStringLiteral("DM"), 2);
        const qint32 a = f.indicator(QStringLiteral("A"), QStringLiteral("A"), 3);
        const qint32 b = f.indicator(QStringLiteral("B"), QStringLiteral("B"), 4);
        TPkztCatalog &c = f.open();
        f.go(a);
        // Neither the indicator itself nor its present reference is offered.
        QVERIFY(!c.ReferenceCandidate(a));
        // Nothing is stored as reference yet, and that counts as a reference to dry matter;
        // choosing dry matter again would change nothing.
        QVERIFY(!c.ReferenceCandidate(d));
        QVERIFY(c.ReferenceCandidate(b));
        c.ChooseReference(b);
        QCOMPARE(f.value("DPkzt", Code, a, "PKZT_TOWARD").toInt(), b);
        QCOMPARE(c.PokazTable().field(QStringLiteral("PKZT_CalcTOWARD")).asString(),
                 QStringLiteral("B"));
        // With B stored, the two swap: B is now the present reference and dry matter is on offer
        // again.
        QVERIFY(!c.ReferenceCandidate(b));
        QVERIFY(c.ReferenceCandidate(d));
        // Dry matter, moisture and the indicator itself are not stored as references. Choosing any
        // of them empties the field, and the column falls back to the designation of dry matter.
        for (const qint32 chosen : {d, w, a}) {
            // B is stored first in each pass, so that there is a reference for the next call to
            // clear.
            c.ChooseReference(b);
            c.ChooseReference(chosen);
            QVERIFY(!f.value("DPkzt", Code, a, "PKZT_TOWARD").isValid());
            QCOMPARE(c.PokazTable().field(QStringLiteral("PKZT_CalcTOWARD")).asString(),
                     QStringLiteral("DM"));
        }
        // A reference to a code no longer in the catalogue shows dry matter
        // and is cleared by the panel's close button.
        c.PokazTable().edit();
        // No row has the code 999. It is written through the table, as a reference whose indicator
        // is gone would look.
        c.PokazTable().field(QStringLiteral("PKZT_TOWARD")).setAsInteger(999);
        c.PokazTable().post();
        QCOMPARE(c.PokazTable().field(QStringLiteral("PKZT_CalcTOWARD")).asString(),
                 QStringLiteral("DM"));
        c.ClearLostReferences();
        QVERIFY(!f.value("DPkzt", Code, a, "PKZT_TOWARD").isValid());
        // Clearing the lost references leaves the user on the row where he was.
        QCOMPARE(c.CurrentCode(), a);
        // Moisture has no reference to fall back to, so its column stays empty.
        f.go(w);
        QCOMPARE(c.PokazTable().field(QStringLiteral("PKZT_CalcTOWARD")).asString(), QString());
    }

    void addToAllNorms()
    {
        CatalogFixture f;
        TDM &m = f.dm();
        // Dimension and precision are both 2, unlike the 1 and 3 that a new row starts with, so
        // the copied values can be told from defaults.
        const qint32 cp = f.indicator(QStringLiteral("Протеин"), QStringLiteral("CP"), 1, 2, 2);
        const qint32 other = f.indicator(QStringLiteral("Друг"), QStringLiteral("O"), 2);
        auto animal = [&](const char *name, bool category) {
            return f.add(m.AnimalTable, {{"ANIMAL_NAME", name}, {"ANIMAL_ANML", category}});
        };
        // A group is not a category and must get no norm row; the four animals after it are
        // categories.
        const qint32 group = animal("Група", false);
        const qint32 four = animal("Четири", true);
        const qint32 three = animal("Три", true);
        const qint32 none = animal("Без", true);
        const qint32 has = animal("Има го", true);
        for (int o = 1; o <= 4; ++o)
            f.add(m.NPkAllTable,
                  {{"NPKALL_ACODE", four}, {"NPKALL_PCODE", other}, {"NPKALL_ORDER", o}});
        // The new row goes behind the highest order, not behind the number of rows: with 2, 5 and
        // 7 it gets 8, where counting would give 4.
        for (int o : {2, 5, 7})
            f.add(m.NPkAllTable,
                  {{"NPKALL_ACODE", three}, {"NPKALL_PCODE", other}, {"NPKALL_ORDER", o}});
        // This category already has the indicator. Its row must be neither doubled nor
        // overwritten, so it still reads 3/0/0/0 after the copy.
        f.add(m.NPkAllTable, {{"NPKALL_ACODE", has}, {"NPKALL_PCODE", cp}, {"NPKALL_ORDER", 3}});
        // The animal table is open, filtered, on a row of its own.
        m.AnimalTable.setFilter(QStringLiteral("ANIMAL_ANML='TRUE'"));
        m.AnimalTable.setFiltered(true);
        m.AnimalTable.open();
        QVERIFY(m.AnimalTable.locate(QStringLiteral("ANIMAL_CODE"), three));
        {
            // The indicator gets a reference before the copy, so that the reference can be checked
            // in the norm rows too.
            Table &p = m.PokazTable;
            p.open();
            p.locate(Code, cp);
            p.edit();
            p.field(QStringLiteral("PKZT_TOWARD")).setAsInteger(other);
            p.post();
            p.close();
        }
        TPkztCatalog &c = f.open();
        f.go(cp);
        c.AddToAllNorms();
        // Gives the indicator's rows in one category as order/dimension/precision/reference,
        // joined by blanks. No row gives an empty text, and a second copy would show as a second
        // group.
        auto orderIn = [&](qint32 category) {
            db::Statement st(&f.session(), QStringLiteral("SELECT NPKALL_ORDER, NPKALL_DIM, "
                                                          "NPKALL_PREC, NPKALL_TOWARD FROM "
                                                          "DNPkAll WHERE NPKALL_ACODE = ? AND "
                                                          "NPKALL_PCODE = ?"));
            // Parameters are numbered from 1, the result columns below from 0.
            st.bind(1, category);
            st.bind(2, cp);
            QStringList rows;
            while (st.step())
                rows << QStringLiteral("%1/%2/%3/%4")
                            .arg(st.int64(0))
                            .arg(st.int64(1))
                            .arg(st.int64(2))
                            .arg(st.int64(3));
            return rows.join(u' ');
        };
        const QString tail = QStringLiteral("/2/2/%1").arg(other);
        QCOMPARE(orderIn(four), QStringLiteral("5") + tail);
        QCOMPARE(orderIn(three), QStringLiteral("8") + tail);
        QCOMPARE(orderIn(none), QStringLiteral("1") + tail);
        QCOMPARE(orderIn(has), QStringLiteral("3/0/0/0"));
        QCOMPARE(orderIn(group), QString());
        // The copy has to walk through the categories, yet the animal table must come out as it
        // went in: open, with the same filter, on the same row. The norm table is left closed.
        QVERIFY(m.AnimalTable.active());
        QVERIFY(m.AnimalTable.filtered());
        QCOMPARE(m.AnimalTable.filter(), QStringLiteral("ANIMAL_ANML='TRUE'"));
        QCOMPARE(m.AnimalTable.field(QStringLiteral("ANIMAL_CODE")).asInteger(), three);
        QVERIFY(!m.NPkAllTable.active());
    }

    // Automatic codes above 255 are indicators like any other.
    void codeAbove255()
    {
        CatalogFixture f;
        const qint32 d = f.indicator(SuhoName, QStringLiteral("DM"), 1);
        const qint32 a = f.indicator(QStringLiteral("A"), QStringLiteral("A"), 2);
        // The next automatic code is set before the append, so the new row gets 300.
        f.nextIndicatorCode(300);
        TPkztCatalog &c = f.open();
        DialogScript s;
        f.go(a);
        c.PokazTable().append();
        postRow(c, QStringLiteral("Голям код"), QStringLiteral("BIG"), s);
        const qint32 big = c.CurrentCode();
        QCOMPARE(big, 300);
        QCOMPARE(f.order(big), 3);
        f.term(a, big, 1, 0.5);
        // The term was stored by the fixture while the catalogue was open, so the catalogue has to
        // read the terms again before its formula column can show them.
        c.ReloadTerms();
        f.go(a);
        QVERIFY(c.ReferenceCandidate(big));
        c.ChooseReference(big);
        QCOMPARE(f.value("DPkzt", Code, a, "PKZT_TOWARD").toInt(), 300);
        QCOMPARE(c.PokazTable().field(QStringLiteral("PKZT_CalcTOWARD")).asString(),
                 QStringLiteral("BIG"));
        // The coefficient is written with the locale's decimal separator, so the expected text is
        // put together from parts instead of being fixed as "0.5*BIG".
        QCOMPARE(c.PokazTable().field(QStringLiteral("PKZT_CalcDPND")).asString(),
                 QStringLiteral("0") + LocaleDecimalSeparator + QStringLiteral("5*BIG"));
        // The other direction: the row with the large code is itself the one whose reference is
        // chosen, and dry matter is again stored as an empty field.
        f.go(big);
        c.ChooseReference(d);
        QVERIFY(!f.value("DPkzt", Code, big, "PKZT_TOWARD").isValid());
    }

    // A coefficient of 1 is left out, -1 leaves just the minus sign, and a missing coefficient
    // reads like 1. Several terms are joined by a semicolon.
    void formulaColumn_data()
    {
        QTest::addColumn<QVariantList>("koefs"); // one per term; invalid: none
        QTest::addColumn<QString>("text");
        QTest::newRow("coefficient 1") << QVariantList{1.0} << "X";
        QTest::newRow("coefficient -1") << QVariantList{-1.0} << "-X";
        QTest::newRow("without coefficient") << QVariantList{QVariant()} << "X";
        QTest::newRow("two terms") << QVariantList{2.0, QVariant()} << "2*X;Y";
    }
    void formulaColumn()
    {
        QFETCH(QVariantList, koefs);
        QFETCH(QString, text);
        CatalogFixture f;
        const qint32 a = f.indicator(QStringLiteral("A"), QStringLiteral("A"), 1);
        const qint32 x = f.indicator(QStringLiteral("X"), QStringLiteral("X"), 2);
        const qint32 y = f.indicator(QStringLiteral("Y"), QStringLiteral("Y"), 3);
        // The first term refers to X and a later one to Y, and the third argument numbers the
        // terms from 1.
        for (int i = 0; i < koefs.size(); ++i)
            f.term(a, i == 0 ? x : y, i + 1, koefs.at(i));
        TPkztCatalog &c = f.open();
        QCOMPARE(c.FormulaText(a), text);
    }

    void longFormulaLeavesTheColumnEmpty()
    {
        CatalogFixture f;
        const qint32 a = f.indicator(QStringLiteral("A"), QStringLiteral("A"), 1);
        // Thirty terms such as "1.5*ABCDEFGH10" come to 439 characters with their separators: ten
        // of 13, twenty of 14 and 29 semicolons. A text of that length is left out as a whole, not
        // cut, since a shortened formula would read as a different one.
        for (int i = 0; i < 30; ++i) {
            const qint32 o = f.indicator(QStringLiteral("O%1").arg(i),
                                         QStringLiteral("ABCDEFGH%1").arg(i), i + 2);
            f.term(a, o, i + 1, 1.5);
        }
        TPkztCatalog &c = f.open();
        QCOMPARE(c.FormulaText(a), QString());
    }
};

// Runs without a GUI application, so no test here may create a widget. The moc file is included
// after the class because Q_OBJECT stands in a source file, not in a header.
QTEST_GUILESS_MAIN(TestPkztCatalog)
#include "test_pkztcatalog.moc"
