// The ration model without a window: the matrix's cells, rows and columns,
// the preparing of the working tables with their keep flags, the limit terms'
// record filter and the editor's state machine.

#include <QTest>

#include "core/DmFixture.h"
#include "ration/RationSession.h"

namespace {

// Tests the matrix and the session of the ration without widgets, the table tests running against
// a fixture's database. The helpers build a column description and put one row into each of six
// working tables. The matrix tests read cells by position and by code after adds, moves and
// removals. The session tests prepare the tables with different keep flags, move the current
// indicator and step through the editor's states, whose begin and end calls must pair up.
std::unique_ptr<TNaDiPrec> column(qint8 prec, bool micro = false)
{
    auto c = std::make_unique<TNaDiPrec>();
    c->Prec = prec;
    c->IsMicro = micro;
    return c;
}

// Counts the rows of a working table in the database.
int rows(DmFixture &f, const char *table)
{
    return f.count(QString::fromLatin1(table));
}

// Puts one row into each of the six tables, so a later count of 0 means emptied and 1 means
// carried over.
void fillEveryTable(DmFixture &f)
{
    for (const char *t : {"TDRcsrvn", "TDROsKn", "TDRcpkzt", "TDRADPND", "TDRParam", "TDRESTR"}) {
        const QString name = QString::fromLatin1(t);
        if (name == QLatin1String("TDRcpkzt"))
            f.session().execute(QStringLiteral("INSERT INTO TDRcpkzt (RCPKZT_CODE) VALUES (1)"));
        else if (name == QLatin1String("TDRADPND"))
            f.session().execute(
                QStringLiteral("INSERT INTO TDRADPND (RADPND_DCODE, RADPND_ORDER) VALUES (1, 1)"));
        else if (name == QLatin1String("TDROsKn"))
            f.session().execute(QStringLiteral("INSERT INTO TDROsKn (ROSNKNC_SCODE) VALUES (5)"));
        else if (name == QLatin1String("TDRcsrvn"))
            f.session().execute(QStringLiteral("INSERT INTO TDRcsrvn (RCSRVN_CODE) VALUES (5)"));
        else if (name == QLatin1String("TDRParam"))
            f.session().execute(QStringLiteral("INSERT INTO TDRParam (DPARAM_PCODE) VALUES (2)"));
        else
            f.session().execute(QStringLiteral("INSERT INTO TDRESTR (RESTR_CODE) VALUES (3)"));
    }
}

} // namespace

class TestRationModel : public QObject {
    Q_OBJECT
private slots:
    void matrixKeepsCellsWithTheirRowsAndColumns()
    {
        RationMatrix m;
        QCOMPARE(m.gridRowCount(), 2); // one empty row below the header
        // The number handed to column() is the precision of the cell text: 1 turns 88.04 into
        // "88.0" while the number itself stays whole, and 0 later gives the new column's cells the
        // text "0".
        m.addColumn(7, column(1), QStringLiteral("СВ"));
        m.addColumn(12, column(2, true), QStringLiteral("Ca"));
        const int r40 = m.addRow(40, nullptr, QStringLiteral("Царевица"));
        const int r41 = m.addRow(41, nullptr, QStringLiteral("Ечемик"));
        QCOMPARE(r40, 1);
        QCOMPARE(r41, 2);
        m.setValueAndText(1, r40, 88.04);
        QCOMPARE(m.text(1, r40), QStringLiteral("88.0"));
        QCOMPARE(m.value(1, r40), 88.04);
        m.setValue(2, r41, 0.5);
        m.setText(2, r41, QStringLiteral("0.50"));
        // A column added later gives the existing rows zeros.
        const int c3 = m.addColumn(99, column(0), QStringLiteral("X"));
        QCOMPARE(m.text(c3, r41), QStringLiteral("0"));
        QCOMPARE(m.value(c3, r41), 0.0);

        // Moves carry the cells with them.
        m.moveColumn(2, 1);
        // Column 12 has taken place 1 and pushed column 7 to place 2, so the 88.04 written at
        // column 1 is now read at column 2.
        QCOMPARE(m.colCode(1), 12);
        QCOMPARE(m.value(2, m.rowOf(40)), 88.04);
        m.moveRow(2, 1);
        QCOMPARE(m.rowCode(1), 41);
        QCOMPARE(m.value(m.colOf(12), 1), 0.5);
        // Codes still find the cell after both moves, while the positions kept in r40 and r41 are
        // out of date from here on.
        QCOMPARE(m.valueByCode(40, 7), 88.04);
        // It starts as true so that the check proves the call clears it. A real cell may hold 0.0,
        // so the returned value alone cannot tell that the column is missing.
        bool found = true;
        QCOMPARE(m.valueByCode(40, 1234, &found), 0.0);
        QVERIFY(!found);

        m.removeRow(m.rowOf(41));
        QCOMPARE(m.dataRowCount(), 1);
        // Row 41 stood first after the move, so its removal brings row 40 back up to place 1; a
        // code without a row gives -1.
        QCOMPARE(m.rowOf(41), -1);
        QCOMPARE(m.rowTitle(1), QStringLiteral("Царевица"));
    }

    void spValue_data()
    {
        QTest::addColumn<QString>("pkzt");
        QTest::addColumn<QString>("srvn");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("micro");
        QTest::addColumn<bool>("zeroOrMissing");
        QTest::newRow("value") << "12"
                               << "40"
                               << "0.50" << 0.5 << true << false;
        QTest::newRow("zero text") << "12"
                                   << "40"
                                   << "0.00" << 0.0 << true << true;
        QTest::newRow("empty text") << "12"
                                    << "40"
                                    << "" << 0.0 << true << true;
        // The text is not zero, yet it lies under the column's two decimals: 0.001 is returned
        // unchanged and still flagged as zero.
        QTest::newRow("below precision") << "12"
                                         << "40"
                                         << "0.001" << 0.001 << true << true;
        QTest::newRow("no column") << "13"
                                   << "40"
                                   << "0.50" << 0.0 << false << true;
        QTest::newRow("no row") << "12"
                                << "42"
                                << "0.50" << 0.0 << false << true;
    }
    void spValue()
    {
        QFETCH(QString, pkzt);
        QFETCH(QString, srvn);
        QFETCH(QString, text);
        QFETCH(double, value);
        QFETCH(bool, micro);
        QFETCH(bool, zeroOrMissing);
        RationMatrix m;
        m.addColumn(12, column(2, true), QStringLiteral("Ca"));
        auto row = std::make_unique<TIntShort>();
        row->IsMe = true;
        const int r = m.addRow(40, std::move(row), QStringLiteral("Премикс"));
        // An empty text gets the number 7.0 beside it, and the expected result is 0.0, which shows
        // that the text decides and not the stored number.
        m.setValue(1, r, text.isEmpty() ? 7.0 : text.toDouble());
        m.setText(1, r, text);
        // Starting at -1 shows that a missing row or column sets the result to 0.0 and does not
        // leave it untouched.
        double v = -1;
        bool isMe = false, isMicro = false, zero = false;
        m.GetSpValue(pkzt, srvn, v, isMe, isMicro, zero);
        QCOMPARE(v, value);
        QCOMPARE(isMicro, micro);
        // The row is set up as IsMe and the column as micro, so both flags share one expectation:
        // true when the cell exists, false when its row or column is missing.
        QCOMPARE(isMe, micro);
        QCOMPARE(zero, zeroOrMissing);
    }

    void preparingEmptiesWhatDoesNotCarryOver_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("keepIndicators");
        QTest::addColumn<bool>("keepIngredients");
        QTest::addColumn<QList<int>>("left"); // rows left in srvn, oskn, pkzt, adpnd, param, restr
        QTest::newRow("full, nothing kept") << 0 << false << false << QList<int>{0, 0, 0, 0, 0, 0};
        QTest::newRow("full, indicators kept")
            << 0 << true << false << QList<int>{0, 0, 1, 1, 1, 1};
        QTest::newRow("base, ingredients kept")
            << 1 << false << true << QList<int>{1, 1, 0, 0, 0, 0};
        // The last three tables keep their row though no flag is set; the checks below also expect
        // RestrTable and DParamTable to stay closed for kind 2.
        QTest::newRow("concentrate, nothing kept")
            << 2 << false << false << QList<int>{0, 0, 0, 1, 1, 1};
    }
    void preparingEmptiesWhatDoesNotCarryOver()
    {
        QFETCH(int, kind);
        QFETCH(bool, keepIndicators);
        QFETCH(bool, keepIngredients);
        QFETCH(QList<int>, left);
        DmFixture f;
        fillEveryTable(f);
        RationSession s;
        s.prepareTables(quint8(kind), keepIndicators, keepIngredients);
        const QList<int> counts{rows(f, "TDRcsrvn"), rows(f, "TDROsKn"),  rows(f, "TDRcpkzt"),
                                rows(f, "TDRADPND"), rows(f, "TDRParam"), rows(f, "TDRESTR")};
        QCOMPARE(counts, left);
        QVERIFY(s.RcSrvnTable.active());
        QVERIFY(s.RcPkztTable.active());
        QVERIFY(s.ROsnKncTable.active());
        QCOMPARE(s.RestrTable.active(), kind != 2);
        QCOMPARE(s.DParamTable.active(), kind != 2);
        QCOMPARE(bool(s.MinDpndOrder), kind != 2);
        QVERIFY(f.dm().PokazTable.active());
        s.closeTables();
        for (db::Table *t : s.rationTables())
            QVERIFY(!t->active());
        QVERIFY(!f.dm().PokazTable.active());
    }

    // The limit terms shown are those of the current indicator.
    void limitTermsFollowTheCurrentIndicator()
    {
        DmFixture f;
        f.session().execute(QStringLiteral("INSERT INTO TDRcpkzt (RCPKZT_CODE, RCPKZT_ORDER) "
                                           "VALUES (1, 1), (2, 2)"));
        f.session().execute(QStringLiteral("INSERT INTO TDRADPND (RADPND_DCODE, RADPND_ORDER) "
                                           "VALUES (1, 1), (2, 2), (2, 3)"));
        RationSession s;
        s.prepareTables(RationSession::FullRation, true, false);
        s.RcPkztTable.first();
        QCOMPARE(s.RADpndTable.recordCount(), 1);
        s.RcPkztTable.next();
        QCOMPARE(s.RADpndTable.recordCount(), 2);
        // A filter text makes the record filter accept every row.
        s.RADpndTable.setFilter(QStringLiteral("RADPND_DCODE='1'"));
        QCOMPARE(s.RADpndTable.recordCount(), 1);
        s.RADpndTable.setFilter(QString());
        // With the indicator table closed there is no current indicator to compare with, so after
        // a refresh all three rows pass.
        s.RcPkztTable.close();
        s.RADpndTable.refresh();
        QCOMPARE(s.RADpndTable.recordCount(), 3);
    }

    void stateMachine()
    {
        RationSession s;
        QCOMPARE(s.state(), RationSession::State::Catalogue);
        QVERIFY(!s.beginEdit());
        QVERIFY(!s.beginOtherCategory());
        s.opened(RationSession::BaseRation, 7);
        QCOMPARE(s.state(), RationSession::State::Ration);
        QCOMPARE(s.FindFields, QStringList({"PKZT_NAME", "PKZT_OZN"}));
        // An edit and the choice of another category exclude each other, so endEdit must come
        // before beginOtherCategory, and endOtherCategory before beginGroupChoice.
        QVERIFY(s.beginEdit());
        QVERIFY(!s.beginOtherCategory());
        s.endEdit();
        QVERIFY(s.beginOtherCategory());
        QCOMPARE(s.state(), RationSession::State::OtherCategory);
        QVERIFY(!s.beginGroupChoice());
        s.endOtherCategory();
        QVERIFY(s.beginGroupChoice());
        s.endGroupChoice();
        s.left();
        QCOMPARE(s.state(), RationSession::State::Catalogue);
        QCOMPARE(s.DjbKind, quint8(RationSession::BaseRation)); // kept for "Избор на дажба"
    }

    // Without an installed saving, a save reports failure: nothing is lost.
    void saveWithoutSavingFails()
    {
        RationSession s;
        QVERIFY(!s.SaveDjb());
        int loaded = 0;
        // The three arguments land in different decimal places, so 1, 2 and 3 give 123 and a
        // swapped pair would show.
        RationSession::setLoader([&](RationSession &, quint8 kind, qint32 animal, qint32 code, bool,
                                     bool) { loaded = kind * 100 + animal * 10 + code; });
        s.LoadDjb(1, 2, 3, false, false);
        QCOMPARE(loaded, 123);
        // The loader is static and holds a reference to the local variable; left in place it would
        // outlive that variable.
        RationSession::setLoader({});
    }
};

QTEST_GUILESS_MAIN(TestRationModel)
#include "test_rationmodel.moc"
