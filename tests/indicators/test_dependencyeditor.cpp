/*
 * Drives TPkztDpndEditor without a form, over a catalogue filled by CatalogFixture. The fixture
 * stores indicators and terms first; then open gives the catalogue, go sets the indicator to edit
 * and Open loads its terms into the working table. A determinant is added in two steps: the
 * candidates are positioned on it, then AddDeterminant, which has no argument, takes the current
 * one. Save carries the working table to DPDPND and Cancel drops it, so results are checked both
 * on the editor and by plain SQL.
 */
#include <QTest>

#include "common/DialogScript.h"
#include "common/SeparatorScope.h"
#include "indicators/CatalogFixture.h"
#include "indicators/PkztDpnd.h"

// The dependency editor of the indicator catalogue on its working table: the
// candidates it offers, the cycle check, the displayed formula, the save and
// the cancel.

using db::Table;

namespace {

const QString Code = QStringLiteral("PKZT_CODE ID");

// False means the code is not among the rows offered now, so a test can also use it to prove that
// an indicator is hidden.
bool pickCandidate(TPkztCatalog &c, qint32 code)
{
    return c.Candidates().locate(Code, code);
}

// Reads DPDPND past the editor, so edits not yet saved do not show. A row reads
// order:determinant:dependent's measure:determinant's measure:coefficient, with "-" for a NULL
// coefficient, which keeps it distinct from a stored 0.
QStringList storedTerms(CatalogFixture &f, qint32 dcode)
{
    db::Statement st(&f.session(),
                     QStringLiteral("SELECT PDPND_ORDER, PDPND_OCODE, PDPND_DDIM, PDPND_ODIM, "
                                    "PDPND_KOEF FROM DPDPND WHERE PDPND_DCODE = ? ORDER BY "
                                    "PDPND_ORDER"));
    st.bind(1, dcode);
    QStringList rows;
    while (st.step())
        rows << QStringLiteral("%1:%2:%3:%4:%5")
                    .arg(st.int64(0))
                    .arg(st.int64(1))
                    .arg(st.int64(2))
                    .arg(st.int64(3))
                    .arg(st.isNull(4) ? QStringLiteral("-") : st.value(4).toString());
    return rows;
}

} // namespace

class TestDependencyEditor : public QObject {
    Q_OBJECT

private slots:
    // Qt runs init and cleanup around each test function and each data row. The expected texts,
    // such as "0.5*X", need the point as decimal separator whatever the machine's locale.
    void init() { m_sep = std::make_unique<SeparatorScope>(u'.'); }
    void cleanup() { m_sep.reset(); }

    // With A depending on C and C on B, A cannot become a determinant of B.
    void cycleRefused()
    {
        CatalogFixture f;
        const qint32 a = f.indicator(QStringLiteral("Алфа"), QStringLiteral("A"), 1);
        const qint32 b = f.indicator(QStringLiteral("Бета"), QStringLiteral("B"), 2);
        const qint32 cc = f.indicator(QStringLiteral("Гама"), QStringLiteral("C"), 3);
        // The arguments are dependent, determinant, order and coefficient. The chain A -> C -> B
        // is two steps long, so comparing only A's direct determinants with B would miss the
        // cycle.
        f.term(a, cc, 1, 1.0);
        f.term(cc, b, 1, 1.0);
        TPkztCatalog &c = f.open();
        TPkztDpndEditor e(c);
        f.go(b);
        QVERIFY(e.Open());
        DialogScript s;
        QVERIFY(pickCandidate(c, a));
        // The answer is queued before the call because the message comes up inside AddDeterminant.
        s.ok();
        QVERIFY(!e.AddDeterminant());
        QCOMPARE(s.texts(),
                 QStringList{QStringLiteral(
                     "БЕТА не може да зависи от АЛФА защото е налице обратната зависимост!")});
        QVERIFY(e.DpndTable().isEmpty());
        e.Cancel();
    }

    // Even stored terms that already form a cycle end the check.
    void cycleCheckEndsOnCyclicTerms()
    {
        CatalogFixture f;
        const QList<qint32> k = f.indicators(4);
        // The two terms form the loop 0 -> 1 -> 0, which does not contain indicator 3. A walk from
        // 0 that did not remember where it had been would run forever; one that does ends without
        // meeting 3, so the determinant is accepted.
        f.term(k.at(0), k.at(1), 1, 1.0);
        f.term(k.at(1), k.at(0), 1, 1.0);
        TPkztCatalog &c = f.open();
        TPkztDpndEditor e(c);
        f.go(k.at(3));
        QVERIFY(e.Open());
        QVERIFY(pickCandidate(c, k.at(0)));
        QVERIFY(e.AddDeterminant());
        e.Cancel();
    }

    void displayedFormula_data()
    {
        QTest::addColumn<QString>("koef");
        QTest::addColumn<QString>("formula");
        // A coefficient of 1 or -1 shows as the bare sign, yet it is stored as a number, unlike
        // the empty and 0 cases below.
        QTest::newRow("1") << "1"
                           << "X";
        QTest::newRow("-1") << "-1"
                            << "-X";
        QTest::newRow("0.5") << "0.5"
                             << "0.5*X";
        // The semicolon separates terms without a coefficient from those before them, as in
        // "2*X;W". Here X stands alone, so none is shown.
        QTest::newRow("none: after the semicolon") << ""
                                                   << "X";
        QTest::newRow("0 counts as none") << "0"
                                          << "X";
    }
    void displayedFormula()
    {
        QFETCH(QString, koef);
        QFETCH(QString, formula);
        CatalogFixture f;
        const qint32 a = f.indicator(QStringLiteral("A"), QStringLiteral("A"), 1);
        const qint32 x = f.indicator(QStringLiteral("X"), QStringLiteral("X"), 2);
        TPkztCatalog &c = f.open();
        TPkztDpndEditor e(c);
        f.go(a);
        QVERIFY(e.Open());
        QVERIFY(pickCandidate(c, x));
        QVERIFY(e.AddDeterminant());
        // SetKoefText names no term: it works on the current one, which is the term just added.
        QVERIFY(e.SetKoefText(koef));
        QCOMPARE(e.Formula(), formula);
        e.Save();
        QCOMPARE(c.FormulaText(a), formula);
        // Empty and "0" both end as NULL. For "0.5" the expected row is 1:x:1:1:0.5, with x the
        // determinant's code.
        const QString stored = koef.isEmpty() || koef == u"0" ? QStringLiteral("-") : koef;
        QCOMPARE(storedTerms(f, a), QStringList{QStringLiteral("1:%1:1:1:%2").arg(x).arg(stored)});
    }

    void candidates()
    {
        CatalogFixture f;
        // The names matter here: moisture and dry matter are given by the shared constants, and
        // the rule that they exclude each other depends on them.
        const qint32 w = f.indicator(WlagaName, QStringLiteral("W"), 1);
        const qint32 d = f.indicator(SuhoName, QStringLiteral("DM"), 2);
        const qint32 a = f.indicator(QStringLiteral("A"), QStringLiteral("A"), 3);
        const qint32 x = f.indicator(QStringLiteral("X"), QStringLiteral("X"), 4);
        f.term(a, x, 1, 2.0);
        TPkztCatalog &c = f.open();
        TPkztDpndEditor e(c);
        f.go(a);
        QVERIFY(e.Open());
        QCOMPARE(e.Formula(), QStringLiteral("2*X"));
        QVERIFY(!e.Candidate(a));
        QVERIFY(!e.Candidate(x));
        QVERIFY(e.Candidate(w));
        QVERIFY(pickCandidate(c, w));
        QVERIFY(e.AddDeterminant());
        // With moisture in the formula dry matter is not offered.
        QVERIFY(!e.Candidate(d));
        QVERIFY(!pickCandidate(c, d));
        // None of the four is left: A is the edited indicator, X and W are terms already, and W
        // rules out dry matter.
        QCOMPARE(c.Candidates().recordCount(), 0);
        QCOMPARE(e.Formula(), QStringLiteral("2*X;W"));
        e.Cancel();
    }

    void specialsAreShownOnly()
    {
        CatalogFixture f;
        f.indicator(WlagaName, QStringLiteral("W"), 1);
        const qint32 d = f.indicator(SuhoName, QStringLiteral("DM"), 2);
        f.indicator(QStringLiteral("A"), QStringLiteral("A"), 3);
        TPkztCatalog &c = f.open();
        TPkztDpndEditor e(c);
        f.go(d);
        QVERIFY(e.Open());
        QVERIFY(!e.Editable());
        // The line is fixed for dry matter and comes from no stored term, so Save must leave
        // DPDPND empty.
        QCOMPARE(e.FormulaLine(), QStringLiteral("DM = 100-W"));
        QVERIFY(!e.AddFreeTerm());
        e.Save();
        QCOMPARE(f.count("DPDPND"), 0);
    }

    void deletingTheLastTermEmptiesTheStoredFormula()
    {
        CatalogFixture f;
        const qint32 a = f.indicator(QStringLiteral("A"), QStringLiteral("A"), 1);
        const qint32 x = f.indicator(QStringLiteral("X"), QStringLiteral("X"), 2);
        f.term(a, x, 1, 2.0);
        TPkztCatalog &c = f.open();
        TPkztDpndEditor e(c);
        f.go(a);
        QVERIFY(e.Open());
        DialogScript s;
        s.yes();
        e.DeleteTerm();
        QCOMPARE(s.texts(),
                 QStringList{QStringLiteral("Изтриване на\nX\nот определящите показатели?")});
        QCOMPARE(e.Formula(), QString());
        // A deleted determinant returns to the candidates at once, before the save.
        QVERIFY(e.Candidate(x));
        e.Save();
        QCOMPARE(f.count("DPDPND"), 0);
        QCOMPARE(c.FormulaText(a), QString());
    }

    void cancelWritesNothing()
    {
        CatalogFixture f;
        const QList<qint32> k = f.indicators(4);
        f.term(k.at(0), k.at(1), 1, 2.0);
        f.term(k.at(0), k.at(2), 2, 3.0);
        TPkztCatalog &c = f.open();
        TPkztDpndEditor e(c);
        f.go(k.at(0));
        // Taken before Open, so it holds what Cancel must leave behind after a delete, two
        // additions and a coefficient change.
        const QStringList before = storedTerms(f, k.at(0));
        QVERIFY(e.Open());
        DialogScript s;
        s.yes();
        e.DeleteTerm();
        QVERIFY(pickCandidate(c, k.at(3)));
        QVERIFY(e.AddDeterminant());
        QVERIFY(e.AddFreeTerm());
        QVERIFY(e.SetKoefText(QStringLiteral("5")));
        e.Cancel();
        QCOMPARE(storedTerms(f, k.at(0)), before);
        QVERIFY(!e.IsOpen());
        QVERIFY(!e.DpndTable().active());
    }

    void saveWritesMeasuresOrdersAndTheFreeTerm()
    {
        CatalogFixture f;
        const qint32 a = f.indicator(QStringLiteral("A"), QStringLiteral("A"), 1, 2);
        const qint32 x = f.indicator(QStringLiteral("X"), QStringLiteral("X"), 2, 3);
        const qint32 y = f.indicator(QStringLiteral("Y"), QStringLiteral("Y"), 3, 1);
        // The term is stored with measure 1 for A, although A now has 2. Saving brings the row up
        // to date, so it is expected back as 1:y:2:1:4.
        f.term(a, y, 1, 4.0, 1, 1);
        TPkztCatalog &c = f.open();
        TPkztDpndEditor e(c);
        f.go(a);
        QVERIFY(e.Open());
        QVERIFY(pickCandidate(c, x));
        QVERIFY(e.AddDeterminant());
        QVERIFY(e.SetKoefText(QStringLiteral("0.25")));
        QVERIFY(e.AddFreeTerm());
        QVERIFY(e.SetKoefText(QStringLiteral("1.5")));
        QCOMPARE(e.Formula(), QStringLiteral("4*Y+0.25*X+1.5"));
        e.Save();
        // The free term has no determinant, so its code and measure are 0; it still takes the next
        // order, 3, and A's measure, 2.
        QCOMPARE(storedTerms(f, a), (QStringList{QStringLiteral("1:%1:2:1:4").arg(y),
                                                 QStringLiteral("2:%1:2:3:0.25").arg(x),
                                                 QStringLiteral("3:0:2:0:1.5")}));
    }

    void termMoves_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("onto");
        QTest::addColumn<QString>("formula");
        // The cut term lands before the target, and the target is counted with the cut term still
        // in its place. First onto fourth: T4 is row 4, T1 goes before it, giving 2, 3, 1, 4, 5.
        QTest::newRow("third onto first") << 3 << 1 << "3*T3+T1+2*T2+4*T4+5*T5";
        QTest::newRow("first onto fourth") << 1 << 4 << "2*T2+3*T3+T1+4*T4+5*T5";
        // T2 is put before T3, where it already was, so the formula stays the same.
        QTest::newRow("onto the next one") << 2 << 3 << "T1+2*T2+3*T3+4*T4+5*T5";
    }
    void termMoves()
    {
        QFETCH(int, from);
        QFETCH(int, onto);
        QFETCH(QString, formula);
        CatalogFixture f;
        const qint32 a = f.indicator(QStringLiteral("A"), QStringLiteral("A"), 1);
        QList<qint32> t;
        for (int i = 1; i <= 5; ++i) {
            t << f.indicator(QStringLiteral("T%1").arg(i), QStringLiteral("T%1").arg(i), i + 1);
            // The coefficient equals the term's number, so the formula shows that it moves
            // together with its sign.
            f.term(a, t.last(), i, double(i));
        }
        TPkztCatalog &c = f.open();
        TPkztDpndEditor e(c);
        f.go(a);
        QVERIFY(e.Open());
        Table &w = e.DpndTable();
        w.setRecNo(from);
        QVERIFY(e.CutTerm());
        w.setRecNo(onto);
        e.PasteTerm();
        QCOMPARE(e.Formula(), formula);
        // After the paste the moved term is the current record. Record numbers start at 1 and the
        // list at 0, hence from - 1.
        QCOMPARE(w.field(QStringLiteral("DPND_CODE")).asInteger(), t.at(from - 1));
        e.Cancel();
    }

    void formulaTooLong()
    {
        CatalogFixture f;
        const qint32 a = f.indicator(QStringLiteral("A"), QStringLiteral("A"), 1);
        QList<qint32> t;
        // Each sign has eight characters, OZNAKA00 to OZNAKA29. Thirty of them take 240, so with
        // separators the formula cannot stay below 241 and one addition must be refused.
        for (int i = 0; i < 30; ++i)
            t << f.indicator(QStringLiteral("O%1").arg(i),
                             QStringLiteral("OZNAKA%1").arg(i, 2, 10, QLatin1Char('0')), i + 2);
        TPkztCatalog &c = f.open();
        TPkztDpndEditor e(c);
        f.go(a);
        QVERIFY(e.Open());
        DialogScript s;
        int added = 0;
        for (qint32 code : t) {
            QVERIFY(pickCandidate(c, code));
            // Which addition will be refused is not known beforehand, so an answer is prepared in
            // each round. Reading texts after a success empties the record, leaving only the
            // refusal's message for the check below.
            s.ok();
            if (!e.AddDeterminant())
                break;
            s.texts();
            ++added;
        }
        QCOMPARE(s.texts(), QStringList{QStringLiteral("Прекалено дълга формула.")});
        QVERIFY(added > 10 && added < 30);
        // The refused term must not remain in the formula.
        QVERIFY(e.Formula().size() < 241);
        e.Cancel();
    }

private:
    std::unique_ptr<SeparatorScope> m_sep;
};

// No widgets are created and the dialogs are answered by script, so an application without a GUI
// is enough.
QTEST_GUILESS_MAIN(TestDependencyEditor)
#include "test_dependencyeditor.moc"
