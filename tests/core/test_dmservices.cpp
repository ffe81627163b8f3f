/*
 * Runs the data module's service routines against small databases filled by hand and checks both
 * what they return and what they leave stored. Each test builds its own fixture, adds the few rows
 * it needs, calls one routine and then reads the result back, often past the table objects, so
 * that filters and cursors cannot colour the answer. Dialogs are answered from a script prepared
 * before the call. Many tests also check the state left behind: which tables are open, the filter,
 * the current row and whether the unit-change journal still exists.
 */
#include <QTest>

#include "common/DialogScript.h"
#include "core/DMu.h"
#include "core/DMuServices.h"
#include "core/DclDjb.h"
#include "core/DmFixture.h"
#include "platform/db/DbError.h"
#include "platform/ui/StringGrid.h"

// The data module's routines on a small database: dated prices, the key
// indicators and the live-weight parameter found by name, the completion of
// an interrupted unit change, moisture and dry matter, compositions, the
// alignment of stored measures and the reopening of the two open tables.

namespace {

// Five ascending dates, one in each month from January to May. The month number alone tells them
// apart, which is how the price history is written below.
const QDate d1(2004, 1, 5), d2(2004, 2, 5), d3(2004, 3, 5), d4(2004, 4, 5), d5(2004, 5, 5);

// Adds short helpers to the fixture for the rows these tests need. Since each test creates its own
// object, assigned codes start afresh and do not depend on what other tests did.
class ServicesDb : public DmFixture {
public:
    // Returns the new ingredient's code. The two precisions differ on purpose, 3 decimals against
    // 2, so that a composition test can tell which of them was applied.
    qint32 ingredient(const QString &name)
    {
        return add(dm().SrvnTable, {{"SRVN_NAME", name},
                                    {"SRVN_OWNER", 0},
                                    {"SRVN_SRVN", true},
                                    {"SRVN_PREC", 3},
                                    {"SRVN_KPREC", 2}});
    }
    // Writes the row directly and not through SavePriceForDate, so histories with zeros and
    // repeated prices can be set up, which that routine would tidy away.
    void price(qint32 s, const QDate &d, double p)
    {
        add(dm().CeniTable, {{"CENI_SCODE", s}, {"CENI_DATE", d}, {"CENI_CENA", p}});
    }
    // The ingredient's history in date order, as "date=price" texts.
    QStringList history(qint32 s)
    {
        // Reads with its own statement, so an open table or a filter on CeniTable has no influence
        // on the result. Parameters are counted from 1 here and result columns from 0.
        db::Statement st(&session(), QStringLiteral("SELECT CENI_DATE, CENI_CENA FROM DCENI "
                                                    "WHERE CENI_SCODE = ? ORDER BY CENI_DATE"));
        st.bind(1, s);
        QStringList r;
        while (st.step()) {
            // The column may come back as a date value or as ISO text, and both are accepted.
            const QDate d = st.value(0).toDate().isValid()
                                ? st.value(0).toDate()
                                : QDate::fromString(st.text(0), Qt::ISODate);
            // Keeps the month and drops day and year, so 5 February 2004 at 10 becomes "2=10". Two
            // dates in the same month of a test history could not be told apart.
            r << QStringLiteral("%1=%2").arg(d.month()).arg(st.value(1).toDouble());
        }
        return r;
    }
    // Each indicator gets the next place in the catalogue, in the order in which a test adds them.
    qint32 indicator(const QString &name, const QString &ozn, int dim)
    {
        return add(
            dm().PokazTable,
            {{"PKZT_NAME", name}, {"PKZT_OZN", ozn}, {"PKZT_DIM", dim}, {"PKZT_ORDER", ++m_order}});
    }
    // States that indicator dcode, in measure ddim, equals koef times indicator ocode, in measure
    // odim. The coefficient is a QVariant so that an empty one can be stored as null.
    qint32 dependency(qint32 dcode, int ddim, qint32 ocode, int odim, const QVariant &koef)
    {
        return add(dm().PDpndTable, {{"PDPND_DCODE", dcode},
                                     {"PDPND_DDIM", ddim},
                                     {"PDPND_OCODE", ocode},
                                     {"PDPND_ODIM", odim},
                                     {"PDPND_KOEF", koef}});
    }
    // Reads the stored row by its key, so the test sees what reached the database.
    QVariant pdpnd(qint32 key, const QString &field)
    {
        return value("DPDPND", "PDPND_KEY", key, field);
    }
    // Leaves behind the file that an interrupted unit change would have left. SameKind is derived
    // as the opposite of kindChanged: 0 gives 1 and 1 gives 0. A failed QVERIFY in this helper
    // marks the test as failed but returns from the helper alone, so the calling test continues.
    void journal(qint32 code, int measure, int kindChanged)
    {
        TUnitChangeRec rec;
        rec.Code = code;
        rec.NewMeasure = quint8(measure);
        rec.KindChanged = quint8(kindChanged);
        rec.SameKind = quint8(!kindChanged);
        QVERIFY(WriteUnitChangeFile(UnitChangeFilePath(), rec));
    }

private:
    // Place given to the last indicator added; it is raised before use, so the first one gets 1.
    int m_order = 0;
};

} // namespace

// Each test creates its own ServicesDb, so they can be run singly or in another order.
class TestDmServices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Displayed quantities such as "2.5" are compared as text further down, so the separator is
    // fixed for the whole run and does not depend on the locale.
    void initTestCase() { db::Field::setDecimalSeparator(QChar(u'.')); }

    void createClearsTheKeyCodes()
    {
        ServicesDb f;
        // Starts from nonzero codes, so that the reset can be seen.
        f.dm().WlagaCode = 3;
        f.dm().SuhoCode = 4;
        f.dm().MassCode = 5;
        f.dm().DataModuleCreate();
        QCOMPARE(f.dm().WlagaCode + f.dm().SuhoCode + f.dm().MassCode, 0);
        for (db::Table *t : f.dm().tables())
            QVERIFY(!t->active());
    }

    // ---- prices

    void lastPrice()
    {
        ServicesDb f;
        const qint32 s = f.ingredient("Царевица");
        const qint32 zeros = f.ingredient("Ечемик");
        const qint32 none = f.ingredient("Овес");
        // Prices are entered out of date order, so the latest must be found by date and not by the
        // last row written.
        f.price(s, d1, 10);
        f.price(s, d3, 0.004); // zero at 2 decimals
        f.price(s, d2, 12);
        // A price dated after the working date is the latest all the same.
        f.price(s, QDate::currentDate().addYears(1), 0);
        f.price(zeros, d1, 0);
        f.price(zeros, d2, 0.001);
        // Starts at a value no price has, which shows that the routine really writes its result.
        double p = -1;
        QDate d;
        // Going back from the newest date: next year's price is 0, and 0.004 on d3 rounds to 0.00,
        // so both are passed over and 12 on d2 is the answer.
        f.dm().GetLastPrice(QString::number(s), p, d);
        QCOMPARE(p, 12.0);
        QCOMPARE(d, d2);
        // With no price left above zero the result is 0 and a null date, although rows exist.
        f.dm().GetLastPrice(QString::number(zeros), p, d);
        QCOMPARE(p, 0.0);
        QVERIFY(d.isNull());
        f.dm().GetLastPrice(QString::number(none), p, d);
        QCOMPARE(p, 0.0);
        // A price dated in the future is the latest one.
        const qint32 future = f.ingredient("Соя");
        f.price(future, d1, 30);
        f.price(future, QDate::currentDate().addYears(2), 31);
        f.dm().GetLastPrice(QString::number(future), p, d);
        QCOMPARE(p, 31.0);
        QCOMPARE(d, QDate::currentDate().addYears(2));
        // A code that is not a plain number must give price 0 and must not be taken up into the
        // filter as a condition.
        f.dm().GetLastPrice(QStringLiteral("1 or 1"), p, d);
        QCOMPARE(p, 0.0);
        // The routine opens and filters the price table for its own use and has to leave it
        // closed, with the filter removed.
        QVERIFY(!f.dm().CeniTable.active());
        QVERIFY(f.dm().CeniTable.filter().isEmpty());
        QVERIFY(!f.dm().CeniTable.filtered());

        // Start-up: every ingredient takes its latest price, or none.
        db::Table &srvn = f.dm().SrvnTable;
        srvn.open();
        QVERIFY(srvn.locate("SRVN_CODE", zeros));
        f.add(f.dm().SrvnTable, {{"SRVN_NAME", "Стара цена"}, {"SRVN_CENA", 99.0}});
        // Adding a row through the same table moves the cursor, so the row that must survive the
        // call is chosen again.
        QVERIFY(srvn.locate("SRVN_CODE", zeros));
        // Goes through all ingredients, but has to return to the row that was current and keep the
        // table open.
        f.dm().LoadLastPrice();
        QVERIFY(srvn.active());
        QCOMPARE(srvn.field("SRVN_CODE").asInteger(), zeros);
        QCOMPARE(f.value("DSrvn", "SRVN_CODE", s, "SRVN_CENA").toDouble(), 12.0);
        // An ingredient without a usable price gets null and not 0.
        QVERIFY(f.value("DSrvn", "SRVN_CODE", zeros, "SRVN_CENA").isNull());
        QVERIFY(f.value("DSrvn", "SRVN_CODE", none, "SRVN_CENA").isNull());
        QCOMPARE(f.value("DSrvn", "SRVN_CODE", future, "SRVN_CENA").toDouble(), 31.0);
        // An invalid QVariant counts the nulls. They are the one with zero prices, the one without
        // prices and the one whose old 99.0 had no history behind it.
        QCOMPARE(f.count("DSrvn", "SRVN_CENA", QVariant()), 3);
        srvn.close();
        // The same call on a closed table must leave it closed.
        f.dm().LoadLastPrice();
        QVERIFY(!srvn.active());
    }

    // Each row gives the call's arguments, the scripted answer, whether a price is stored and the
    // history expected afterwards. The letter S in the code column stands for the ingredient's
    // real code, which is known once the row exists.
    void savePrice_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("ask");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QStringList>("history");
        // Holds a leading zero and two repeats, which a successful save must clear out and a
        // refused one must leave alone.
        const QStringList before{"1=0", "2=10", "3=10", "4=12", "5=12"};
        // The history before: d1 0, d2 10, d3 10, d4 12, d5 12.
        QTest::newRow("same price on its date")
            << "S" << true << d4 << 12.004 << "" << false << before;
        // A price of 0 is not stored even on a date that is still free, and the tidying does not
        // take place either.
        QTest::newRow("zero price")
            << "S" << true << QDate(2004, 6, 1) << 0.0 << "" << false << before;
        QTest::newRow("empty code") << "" << true << d4 << 15.0 << "" << false << before;
        // Becomes the real code followed by "+x", which must be refused although it begins with a
        // valid number.
        QTest::newRow("code with a letter") << "S+x" << true << d4 << 15.0 << "" << false << before;
        // June has no price, so nothing is asked. Afterwards the zero in January goes, March
        // repeats February and May repeats April, so both go too; 10 in June differs from the 12
        // before it and stays.
        QTest::newRow("new date: repeats and leading zero go")
            << "S" << true << QDate(2004, 6, 1) << 10.0 << "" << true
            << QStringList{"2=10", "4=12", "6=10"};
        // March becomes 12, so April and May now repeat it and are removed with the leading zero,
        // leaving two prices.
        QTest::newRow("other price, Yes")
            << "S" << true << d3 << 12.0 << "Yes" << true << QStringList{"2=10", "3=12"};
        // Refusing leaves the history exactly as it was, repeats included.
        QTest::newRow("other price, No") << "S" << true << d3 << 12.0 << "No" << false << before;
        // With ask set to false the existing 10 on d2 is replaced without a dialog. March then
        // differs from February, so it is kept this time.
        QTest::newRow("other price without asking")
            << "S" << false << d2 << 11.0 << "" << true << QStringList{"2=11", "3=10", "4=12"};
    }
    void savePrice()
    {
        QFETCH(QString, code);
        QFETCH(bool, ask);
        QFETCH(QDate, date);
        QFETCH(double, price);
        QFETCH(QString, answer);
        QFETCH(bool, stored);
        QFETCH(QStringList, history);
        ServicesDb f;
        const qint32 s = f.ingredient("Царевица");
        // A second ingredient with a repeated price of its own. Its history must come through
        // untouched, which shows that the tidying stays with one ingredient.
        const qint32 other = f.ingredient("Ечемик");
        f.price(s, d1, 0);
        f.price(s, d2, 10);
        f.price(s, d3, 10);
        f.price(s, d4, 12);
        f.price(s, d5, 12);
        f.price(other, d1, 5);
        f.price(other, d2, 5);
        code.replace(QStringLiteral("S"), QString::number(s));
        // The answer has to be queued before the call, because the dialog comes up inside it.
        DialogScript script;
        if (answer == "Yes")
            script.yes();
        else if (answer == "No")
            script.no();
        // Starts as the opposite of the expected result, so a routine that did not set it would
        // fail.
        bool ok = !stored;
        f.dm().SavePriceForDate(code, ask, date, price, ok);
        QCOMPARE(ok, stored);
        QCOMPARE(f.history(s), history);
        QCOMPARE(f.history(other), QStringList({"1=5", "2=5"}));
        // Compared when an answer was scripted. The list has one entry, so the question must come
        // up exactly once.
        if (!answer.isEmpty())
            QCOMPARE(script.texts(),
                     QStringList{QStringLiteral("За тази дата има цена. Ще коригирате ли?")});
        QVERIFY(!f.dm().CeniTable.active());
        QVERIFY(f.dm().CeniTable.filter().isEmpty());
    }

    // ---- key indicators and the live-weight parameter

    void keyRowsByNameWhateverTheCase()
    {
        ServicesDb f;
        // An indicator that is not looked for comes first, so taking simply the first row would
        // fail.
        f.indicator("Протеин", "CP", 1);
        // Names are stored in mixed and lower case, and the search must find them whatever the
        // case.
        const qint32 suho = f.indicator("Сухо Вещество", "СВ", 1);
        const qint32 wlaga = f.indicator("влага", "W", 1);
        f.add(f.dm().ParamTable, {{"PARAM_NAME", "Млечност"}, {"PARAM_OZN", "ML"}});
        const qint32 mass =
            f.add(f.dm().ParamTable, {{"PARAM_NAME", "Жива маса"}, {"PARAM_OZN", "JM"}});
        DialogScript script;
        f.dm().WlagaAndSuho();
        f.dm().MassIdentific();
        QCOMPARE(f.dm().WlagaCode, wlaga);
        QCOMPARE(f.dm().SuhoCode, suho);
        // Besides the code, the designation of the dry-matter indicator is kept in a global text
        // for display.
        QCOMPARE(SuhoOzn.text(), QStringLiteral("СВ"));
        QCOMPARE(f.dm().MassCode, mass);
        QVERIFY(!f.dm().PokazTable.active());
        QVERIFY(!f.dm().ParamTable.active());
    }

    void keyRowsMissing()
    {
        ServicesDb f;
        f.indicator("Протеин", "CP", 1);
        // Begins like the name of the moisture indicator but is another word, so a match on the
        // beginning of the name is not enough.
        f.indicator("Влажност", "W", 1);
        // A code left from before must be set to 0 when the parameter is not found, and not be
        // kept.
        f.dm().MassCode = 7;
        DialogScript script;
        f.dm().WlagaAndSuho();
        f.dm().MassIdentific();
        QCOMPARE(f.dm().WlagaCode, 0);
        QCOMPARE(f.dm().SuhoCode, 0);
        QCOMPARE(f.dm().MassCode, 0);
    }

    // ---- completion of an interrupted unit change

    void unitChangeCompletion()
    {
        ServicesDb f;
        const qint32 x = f.indicator("Фосфор", "P", 2); // already changed from % to g/kg
        const qint32 y = f.indicator("Калций", "Ca", 1);
        // Here x is the dependent side. One percent is 10 g/kg, so the number for x grows tenfold
        // and the coefficient goes from 2 to 20.
        const qint32 dep = f.dependency(x, 1, y, 1, 2.0); // x = 2 y
        // Here x is the determining side. Its number grows tenfold while y stays the same, so the
        // coefficient falls from 2 to 0.2.
        const qint32 det = f.dependency(y, 1, x, 1, 2.0); // y = 2 x
        // An empty coefficient has nothing to convert and stays null, but the row's measure is
        // still brought up to date.
        const qint32 empty = f.dependency(x, 1, 0, 0, QVariant());
        // Already carries measure 2, and that is how a converted row is recognised. Multiplying it
        // again would give 300.
        const qint32 done = f.dependency(x, 2, y, 1, 30.0); // converted before the stop
        // Does not mention x and has to stay as it is.
        const qint32 other = f.dependency(y, 1, y, 1, 5.0);
        f.journal(x, 2, 0);
        DialogScript script;
        f.dm().CompletePkztReDim();
        // The journal is erased once the work is complete; its presence means that something is
        // still to be done.
        QVERIFY(!QFile::exists(UnitChangeFilePath()));
        QCOMPARE(f.pdpnd(dep, "PDPND_KOEF").toDouble(), 20.0);
        QCOMPARE(f.pdpnd(dep, "PDPND_DDIM").toInt(), 2);
        QCOMPARE(f.pdpnd(det, "PDPND_KOEF").toDouble(), 0.2);
        QCOMPARE(f.pdpnd(det, "PDPND_ODIM").toInt(), 2);
        QCOMPARE(f.pdpnd(det, "PDPND_DDIM").toInt(), 1);
        QVERIFY(f.pdpnd(empty, "PDPND_KOEF").isNull());
        QCOMPARE(f.pdpnd(empty, "PDPND_DDIM").toInt(), 2);
        QCOMPARE(f.pdpnd(done, "PDPND_KOEF").toDouble(), 30.0);
        QCOMPARE(f.pdpnd(other, "PDPND_KOEF").toDouble(), 5.0);

        // The journal left behind by a stop after the rows were written but
        // before it was erased: the second run converts nothing again.
        f.journal(x, 2, 0);
        // All rows of x carry the new measure by now, so this run just erases the journal. Without
        // that check 20 would become 200.
        f.dm().CompletePkztReDim();
        QVERIFY(!QFile::exists(UnitChangeFilePath()));
        QCOMPARE(f.pdpnd(dep, "PDPND_KOEF").toDouble(), 20.0);
        QCOMPARE(f.pdpnd(det, "PDPND_KOEF").toDouble(), 0.2);
        QVERIFY(!f.dm().PDpndTable.active());
    }

    void unitChangeOfAnotherKind()
    {
        ServicesDb f;
        // Moves from measure 7 to 8 with the kind marked as changed. No factor is applied between
        // kinds, so the measure is updated and the coefficient keeps its value.
        const qint32 x = f.indicator("Енергия", "E", 8);
        const qint32 dep = f.dependency(x, 7, 0, 0, 2.0);
        f.journal(x, 8, 1);
        f.dm().CompletePkztReDim();
        QCOMPARE(f.pdpnd(dep, "PDPND_DDIM").toInt(), 8);
        QCOMPARE(f.pdpnd(dep, "PDPND_KOEF").toDouble(), 2.0);
    }

    void coefficientThatVanishes()
    {
        ServicesDb f;
        const qint32 x = f.indicator("Витамин", "V", 1);
        // The dependent code 1000 belongs to no indicator in this database, so x takes part on the
        // determining side alone.
        const qint32 det = f.dependency(1000, 1, x, 1, 0.00000005);
        f.journal(x, 3, 0); // % to mg/kg divides the coefficient by 10000
        f.dm().CompletePkztReDim();
        QCOMPARE(f.pdpnd(det, "PDPND_ODIM").toInt(), 3);
        // 0.00000005 divided by 10000 is 0.000000000005, too small to be kept. It is stored as
        // null, not as 0, while the measure still changes.
        QVERIFY(f.pdpnd(det, "PDPND_KOEF").isNull());
    }

    // Journals that can be read but not carried out: two with a measure that is refused and one
    // whose indicator does not exist.
    void journalErasedWithoutChange_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("measure");
        QTest::newRow("measure 14") << 1 << 14;
        QTest::newRow("measure 0") << 1 << 0;
        QTest::newRow("missing indicator") << 99 << 2;
    }
    void journalErasedWithoutChange()
    {
        QFETCH(int, code);
        QFETCH(int, measure);
        ServicesDb f;
        const qint32 x = f.indicator("Фосфор", "P", 1);
        // The data rows name code 1 directly, so the test first makes sure that the fresh database
        // really gave this code.
        QCOMPARE(x, 1);
        // For code 99 the dependency exists although its indicator does not, so there is a row
        // that could be converted by mistake.
        const qint32 dep = f.dependency(code, 1, 0, 0, 2.0);
        f.journal(code, measure, 0);
        DialogScript script;
        f.dm().CompletePkztReDim();
        // Such a journal is erased, since running it again could not succeed either, and the
        // dependency keeps its measure and coefficient.
        QVERIFY(!QFile::exists(UnitChangeFilePath()));
        QCOMPARE(f.pdpnd(dep, "PDPND_DDIM").toInt(), 1);
        QCOMPARE(f.pdpnd(dep, "PDPND_KOEF").toDouble(), 2.0);
    }

    void unreadableJournalStays()
    {
        ServicesDb f;
        const qint32 x = f.indicator("Фосфор", "P", 1);
        const qint32 dep = f.dependency(x, 1, 0, 0, 2.0);
        {
            // The bytes are written directly and not through WriteUnitChangeFile. The enclosing
            // block closes the file, so its content is on disk before the completion reads it.
            QFile j(UnitChangeFilePath());
            QVERIFY(j.open(QIODevice::WriteOnly));
            j.write(QByteArray::fromHex("01000000020001"));
        }
        f.dm().CompletePkztReDim();
        // In contrast to a journal with refused values, one that cannot be read is kept, and no
        // row is changed.
        QVERIFY(QFile::exists(UnitChangeFilePath()));
        QCOMPARE(f.pdpnd(dep, "PDPND_DDIM").toInt(), 1);
    }

    void failedCompletionKeepsTheJournal()
    {
        ServicesDb f;
        const qint32 x = f.indicator("Фосфор", "P", 2);
        const qint32 a = f.dependency(x, 1, 0, 0, 2.0);
        const qint32 b = f.dependency(x, 1, 0, 0, 3.0);
        f.journal(x, 2, 0);
        int posts = 0;
        // Stops the completion at its second row, when the first has already been posted. This
        // makes it visible whether the two belong to one transaction.
        f.dm().PDpndTable.beforePost = [&posts](db::Table &) {
            if (++posts == 2)
                throw db::DbError(QStringLiteral("disk full"));
        };
        DialogScript script;
        // The failure is reported in a message box, which needs one answer. The exception itself
        // must not leave the routine.
        script.ok();
        f.dm().CompletePkztReDim();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Error in CompletePkztReDim")});
        // Nothing of the half-done completion stays; the next run finishes it.
        QVERIFY(QFile::exists(UnitChangeFilePath()));
        // The first row was posted before the error, yet shows its old coefficient and measure, so
        // its change was undone.
        QCOMPARE(f.pdpnd(a, "PDPND_KOEF").toDouble(), 2.0);
        QCOMPARE(f.pdpnd(a, "PDPND_DDIM").toInt(), 1);
        // The hook refers to a local counter that is destroyed before the fixture, and it must not
        // interfere with the second run.
        f.dm().PDpndTable.beforePost = nullptr;
        // Starts again from unchanged rows and the kept journal, so 2 becomes 20 and 3 becomes 30,
        // each converted once.
        f.dm().CompletePkztReDim();
        QVERIFY(!QFile::exists(UnitChangeFilePath()));
        QCOMPARE(f.pdpnd(a, "PDPND_KOEF").toDouble(), 20.0);
        QCOMPARE(f.pdpnd(b, "PDPND_KOEF").toDouble(), 30.0);
    }

    // ---- moisture and dry matter

    void moistureAndDm_data()
    {
        QTest::addColumn<QVariant>("storedM");
        QTest::addColumn<QVariant>("storedD");
        QTest::addColumn<double>("moisture");
        QTest::addColumn<double>("dm");
        QTest::addColumn<bool>("perDm");
        QTest::addColumn<QVariant>("rowM"); // after the call; invalid: no row
        QTest::addColumn<QVariant>("rowD");
        // An invalid QVariant means that no row is stored for the indicator, which is different
        // from a stored 0.
        const QVariant none;
        QTest::newRow("no dry-matter row")
            << QVariant(12.0) << none << 12.0 << 88.0 << false << QVariant(12.0) << QVariant(88.0);
        // Dry matter stored as 100 marks values given per kg of dry matter. The row keeps its 100,
        // while the result is still worked out from moisture: 100 - 12 = 88.
        QTest::newRow("per kg of dry matter") << QVariant(12.0) << QVariant(100.0) << 12.0 << 88.0
                                              << true << QVariant(12.0) << QVariant(100.0);
        // Moisture over 100 is impossible and falls back to 0, so dry matter becomes 100 whatever
        // was stored.
        QTest::newRow("moisture above 100") << QVariant(120.0) << QVariant(90.0) << 0.0 << 100.0
                                            << false << QVariant(0.0) << QVariant(100.0);
        // Moisture decides when the two do not add up: 10 + 80 is 90, so dry matter is corrected
        // to 90 and moisture stays.
        QTest::newRow("sum below 100") << QVariant(10.0) << QVariant(80.0) << 10.0 << 90.0 << false
                                       << QVariant(10.0) << QVariant(90.0);
        QTest::newRow("sum above 100, dry matter below")
            << QVariant(15.0) << QVariant(90.0) << 15.0 << 85.0 << false << QVariant(15.0)
            << QVariant(85.0);
        QTest::newRow("consistent") << QVariant(14.0) << QVariant(86.0) << 14.0 << 86.0 << false
                                    << QVariant(14.0) << QVariant(86.0);
        QTest::newRow("nothing stored")
            << none << none << 0.0 << 100.0 << false << QVariant(0.0) << QVariant(100.0);
        // A negative dry matter is replaced in the same way, by 100 - 0.
        QTest::newRow("dry matter negative") << QVariant(0.0) << QVariant(-5.0) << 0.0 << 100.0
                                             << false << QVariant(0.0) << QVariant(100.0);
    }
    void moistureAndDm()
    {
        QFETCH(QVariant, storedM);
        QFETCH(QVariant, storedD);
        QFETCH(double, moisture);
        QFETCH(double, dm);
        QFETCH(bool, perDm);
        QFETCH(QVariant, rowM);
        QFETCH(QVariant, rowD);
        ServicesDb f;
        TDM &m = f.dm();
        const qint32 w = f.indicator("ВЛАГА", "W", 1);
        const qint32 sv = f.indicator("СУХО ВЕЩЕСТВО", "DM", 1);
        const qint32 cp = f.indicator("Протеин", "CP", 2);
        // Has to run after the two indicators exist and before the call below, because it finds
        // the codes by which moisture and dry matter are recognised.
        m.WlagaAndSuho();
        const qint32 s = f.ingredient("Царевица");
        // A row of another indicator in place 4. It sets the last place in use and must come
        // through unchanged.
        f.add(m.HrStTable,
              {{"HRST_SRVN", s}, {"HRST_PKZT", cp}, {"HRST_ORDER", 4}, {"HRST_STOIN", 95.0}});
        if (storedM.isValid())
            f.add(m.HrStTable,
                  {{"HRST_SRVN", s}, {"HRST_PKZT", w}, {"HRST_ORDER", 1}, {"HRST_STOIN", storedM}});
        if (storedD.isValid())
            f.add(
                m.HrStTable,
                {{"HRST_SRVN", s}, {"HRST_PKZT", sv}, {"HRST_ORDER", 2}, {"HRST_STOIN", storedD}});
        // The column list keeps the addresses of these two objects, so they have to live as long
        // as it is in use.
        TNaDiPrec wc, dc;
        wc.Dim = 1;
        wc.Prec = 1;
        dc.Dim = 1;
        dc.Prec = 2;
        TStringList cols;
        // Columns are found by the indicator's code written as text; the attached object gives the
        // measure and precision for a row that has to be added.
        cols.add(QString::number(w), &wc);
        cols.add(QString::number(sv), &dc);
        m.HrStTable.setIndexFieldNames("HRST_ORDER");
        // The table is handed over already open and limited to one ingredient.
        m.HrStTable.setFilter(QStringLiteral("HRST_SRVN='%1'").arg(s));
        m.HrStTable.setFiltered(true);
        m.HrStTable.open();
        // All three results start at values that differ from the expected ones, so each has to be
        // set by the call.
        double d = -1, mo = -1;
        bool per = !perDm;
        m.EnsureMoistureAndDm(cols, s, d, mo, per);
        QCOMPARE(mo, moisture);
        QCOMPARE(d, dm);
        QCOMPARE(per, perDm);
        // Reads the row from the database with a fresh statement. The field name is put into the
        // text because a column name cannot be bound as a parameter. A missing row gives an
        // invalid value.
        const auto stored = [&](qint32 pkzt, const QString &field) {
            db::Statement st(&f.session(), QStringLiteral("SELECT %1 FROM DHrSt WHERE "
                                                          "HRST_SRVN = ? AND HRST_PKZT = ?")
                                               .arg(field));
            st.bind(1, s);
            st.bind(2, pkzt);
            return st.step() ? st.value(0) : QVariant();
        };
        QCOMPARE(stored(w, "HRST_STOIN").toDouble(), rowM.toDouble());
        QCOMPARE(stored(sv, "HRST_STOIN").toDouble(), rowD.toDouble());
        if (!storedD.isValid()) {
            // An appended row takes the column's measure and precision and the
            // place after the last row.
            QCOMPARE(stored(sv, "HRST_PREC").toInt(), 2);
            // Place 4 is the last in use. If moisture was stored, dry matter is the one row added
            // and gets 5; if neither was, moisture takes 5 and dry matter 6.
            QCOMPARE(stored(sv, "HRST_ORDER").toInt(), storedM.isValid() ? 5 : 6);
        }
        QCOMPARE(f.count("DHrSt", "HRST_PKZT", cp), 1);
    }

    void moistureWithoutColumnIsNotWritten()
    {
        ServicesDb f;
        TDM &m = f.dm();
        const qint32 w = f.indicator("ВЛАГА", "W", 1);
        f.indicator("СУХО ВЕЩЕСТВО", "DM", 1);
        m.WlagaAndSuho();
        const qint32 s = f.ingredient("Царевица");
        f.add(m.HrStTable,
              {{"HRST_SRVN", s}, {"HRST_PKZT", w}, {"HRST_ORDER", 1}, {"HRST_STOIN", 20.0}});
        // Without a column there is no measure or precision for a new row, so the result is
        // computed but not stored.
        TStringList cols; // neither indicator has a column
        m.HrStTable.setFilter(QStringLiteral("HRST_SRVN='%1'").arg(s));
        m.HrStTable.setFiltered(true);
        m.HrStTable.open();
        double d = 0, mo = 0;
        bool per = true;
        m.EnsureMoistureAndDm(cols, s, d, mo, per);
        QCOMPARE(mo, 20.0);
        QCOMPARE(d, 80.0);
        QVERIFY(!per);
        // Dry matter comes out as 100 - 20 = 80, yet the moisture row stays the only one in the
        // table.
        QCOMPARE(f.count("DHrSt"), 1);
    }

    // ---- compositions

    void composition()
    {
        ServicesDb f;
        TDM &m = f.dm();
        const qint32 a = f.ingredient("Царевица");
        const qint32 b = f.ingredient("Ечемик");
        const qint32 o = f.add(m.AllOsnTable, {{"ALLOSN_NAME", "Основна"}});
        const qint32 zero = f.add(m.AllOsnTable, {{"ALLOSN_NAME", "Празна"}});
        f.add(m.OSAllTable, {{"OSALL_RCODE", o}, {"OSALL_SCODE", a}, {"OSALL_KOLICH", 2.5}});
        // Below the ingredient's precision of 3 decimals: counts as 0.
        f.add(m.OSAllTable, {{"OSALL_RCODE", o}, {"OSALL_SCODE", b}, {"OSALL_KOLICH", 0.0004}});
        // No ingredient has code 999, so this line is left out of the composition.
        f.add(m.OSAllTable, {{"OSALL_RCODE", o}, {"OSALL_SCODE", 999}, {"OSALL_KOLICH", 1.0}});
        f.add(m.OSAllTable, {{"OSALL_RCODE", o}, {"OSALL_SCODE", b}, {"OSALL_KOLICH", 4.0}});
        // shown and printed at the ingredient's precision
        f.add(m.OSAllTable,
              {{"OSALL_RCODE", o}, {"OSALL_SCODE", a}, {"OSALL_KOLICH", 9.44848583463378}});
        f.add(m.OSAllTable, {{"OSALL_RCODE", zero}, {"OSALL_SCODE", a}, {"OSALL_KOLICH", 0.0}});
        // 0.004 would count at 3 decimals but is 0 at 2, so this row shows which precision the
        // concentrate uses.
        f.add(m.KSAllTable, {{"KSALL_RCODE", o}, {"KSALL_SCODE", b}, {"KSALL_KOLICH", 0.004}});
        m.SrvnTable.open();
        // The routine looks up names in this table; the last check makes sure that it came back to
        // this row.
        QVERIFY(m.SrvnTable.locate("SRVN_CODE", b));
        m.OSAllTable.setFiltered(true);
        m.OSAllTable.open();
        QStringList list;
        m.CompositionToList(1, o, list);
        // Five rows give three lines: the one below the precision and the one with an unknown code
        // are gone. The two rows of the first ingredient are listed separately and not added up.
        QCOMPARE(list, QStringList({"Царевица - 2.5 kg", "Ечемик - 4 kg", "Царевица - 9.448 kg"}));
        list.clear();
        // The composition's one row has quantity 0, so nothing is added to the list.
        m.CompositionToList(1, zero, list);
        QVERIFY(list.isEmpty());
        m.KSAllTable.setFiltered(true);
        m.KSAllTable.open();
        // A concentrate counts at the ingredients' concentrate precision (2).
        m.CompositionToList(2, o, list);
        QVERIFY(list.isEmpty());
        StringGrid grid;
        // Three columns for number, name and quantity, with row 0 left for the heading. Cells are
        // addressed by column first and then row.
        grid.setColCount(3);
        grid.setRowCount(1);
        m.CompositionToGrid(1, o, grid);
        // One heading row and the same three lines as in the list.
        QCOMPARE(grid.rowCount(), 4);
        QCOMPARE(grid.cell(2, 3), QStringLiteral("9.448"));
        QCOMPARE(grid.cell(0, 1), QStringLiteral("1"));
        QCOMPARE(grid.cell(1, 1), QStringLiteral("Царевица"));
        QCOMPARE(grid.cell(2, 1), QStringLiteral("2.5"));
        QCOMPARE(grid.cell(0, 2), QStringLiteral("2"));
        QCOMPARE(grid.cell(1, 2), QStringLiteral("Ечемик"));
        QCOMPARE(grid.cell(2, 2), QStringLiteral("4"));
        // An empty composition leaves the grid with the rows it had, so the size is still 4.
        m.CompositionToGrid(1, zero, grid);
        QCOMPARE(grid.rowCount(), 4);
        QCOMPARE(m.SrvnTable.field("SRVN_CODE").asInteger(), b);
    }

    // ---- measures of an indicator's stored rows

    void syncMeasures()
    {
        ServicesDb f;
        TDM &m = f.dm();
        const qint32 s = f.ingredient("Царевица");
        // Measure 3 is of the same kind as the new measure 2, so the row may keep it.
        const qint32 sameKind =
            f.add(m.HrStTable,
                  {{"HRST_SRVN", s}, {"HRST_PKZT", 5}, {"HRST_DIM", 3}, {"HRST_STOIN", 7.0}});
        // Measure 7 is of another kind than 2 and has to be replaced.
        const qint32 otherKind =
            f.add(m.HrStTable,
                  {{"HRST_SRVN", s}, {"HRST_PKZT", 5}, {"HRST_DIM", 7}, {"HRST_STOIN", 8.0}});
        const qint32 noMeasure = f.add(m.HrStTable, {{"HRST_SRVN", s}, {"HRST_PKZT", 5}});
        const qint32 otherIndicator =
            f.add(m.HrStTable, {{"HRST_SRVN", s}, {"HRST_PKZT", 6}, {"HRST_DIM", 7}});
        // Filter, filtered state and current row are set up beforehand, so the test can see that
        // the routine restores them.
        m.HrStTable.setFilter(QStringLiteral("HRST_SRVN='%1'").arg(s));
        m.HrStTable.setFiltered(true);
        m.HrStTable.open();
        QVERIFY(m.HrStTable.locate("HRST_KEY", otherIndicator));
        // Key, indicator and measure fields are passed by name, so the same routine can serve
        // other tables of this shape.
        m.SyncPkztDim(5, 2, m.HrStTable, "HRST_KEY", "HRST_PKZT", "HRST_DIM");
        const auto dim = [&](qint32 key) {
            return f.value("DHrSt", "HRST_KEY", key, "HRST_DIM").toInt();
        };
        QCOMPARE(dim(sameKind), 3);
        QCOMPARE(dim(otherKind), 2);
        QCOMPARE(dim(noMeasure), 2);
        QCOMPARE(dim(otherIndicator), 7);
        // Just the measure is aligned; the stored quantity 8 is not converted.
        QCOMPARE(f.value("DHrSt", "HRST_KEY", otherKind, "HRST_STOIN").toDouble(), 8.0);
        QCOMPARE(m.HrStTable.filter(), QStringLiteral("HRST_SRVN='%1'").arg(s));
        QCOMPARE(m.HrStTable.field("HRST_KEY").asInteger(), otherIndicator);
        // All four rows are visible again, the one of the other indicator included, so no narrower
        // filter was left behind.
        QCOMPARE(m.HrStTable.recordCount(), 4);
    }

    // ---- the two open tables

    void reopenKeepsTheRowAndPostsAnEdit()
    {
        ServicesDb f;
        TDM &m = f.dm();
        f.ingredient("Царевица");
        const qint32 b = f.ingredient("Ечемик");
        f.add(m.AnimalTable, {{"ANIMAL_NAME", "Крави"}});
        const qint32 a = f.add(m.AnimalTable, {{"ANIMAL_NAME", "Телета"}});
        m.SrvnTable.open();
        m.AnimalTable.open();
        QVERIFY(m.SrvnTable.locate("SRVN_CODE", b));
        QVERIFY(m.AnimalTable.locate("ANIMAL_CODE", a));
        // The edit is left open without a post, so closing the table could lose the new name.
        m.SrvnTable.edit();
        m.SrvnTable.field("SRVN_NAME").setAsString("Ечемик пролетен");
        // Must post the pending edit first, then reopen both tables and find each current row
        // again by its code.
        m.ReopenSrvnAndAnimalTables();
        QCOMPARE(m.SrvnTable.field("SRVN_CODE").asInteger(), b);
        QCOMPARE(m.AnimalTable.field("ANIMAL_CODE").asInteger(), a);
        // Read from the database and not from the open table, which proves that the edit was
        // stored.
        QCOMPARE(f.value("DSrvn", "SRVN_CODE", b, "SRVN_NAME").toString(),
                 QStringLiteral("Ечемик пролетен"));
        m.AnimalTable.close();
        // With one table closed beforehand, the call must not open it.
        m.ReopenSrvnAndAnimalTables();
        QVERIFY(!m.AnimalTable.active());
    }
};

// Gives this source its own main(), so it is built as a test program separate from other sources
// that do the same.
QTEST_MAIN(TestDmServices)
#include "test_dmservices.moc"
