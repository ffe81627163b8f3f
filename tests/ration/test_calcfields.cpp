// The calculated fields of the ration's working tables and the switches that
// limit them.

#include <QTest>

#include "core/DmFixture.h"
#include "core/RclcHrSt.h"
#include "ration/RationMatrix.h"
#include "ration/RationSession.h"

// Each test writes its rows by SQL, opens a session over them with prepareTables() and reads
// calculated fields back through calc(). Both flags of prepareTables() are true here, and the rows
// written beforehand are still there after it. The totals, switches and formulas that the fields
// draw on are set by hand on the session, as no composer takes part.
class TestCalcFields : public QObject {
    Q_OBJECT

    static QVariant calc(db::Table &t, const char *field)
    {
        // The refresh makes the calculated fields follow settings changed on the session since the
        // last read. Only the first row is read, so a test needs just one row in the table.
        t.refresh();
        t.first();
        return t.field(QString::fromLatin1(field)).value();
    }

private slots:
    void ingredientFields_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("share");
        QTest::addColumn<QString>("fixed");
        // The share is 2.5 kg of a total of 10 kg, so 25 %.
        QTest::newRow("all") << 0 << "Ечемик" << QVariant(25.0) << "*";
        // Mode 1 keeps the name from the catalogue but leaves out the share and the fixed mark;
        // 255 leaves out all three.
        QTest::newRow("catalogue only") << 1 << "Ечемик" << QVariant() << "";
        QTest::newRow("none") << 255 << "" << QVariant() << "";
    }
    void ingredientFields()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        QFETCH(QVariant, share);
        QFETCH(QString, fixed);
        DmFixture f;
        f.session().execute(QStringLiteral("INSERT INTO DSrvn (SRVN_CODE, SRVN_NAME, SRVN_PREC, "
                                           "SRVN_VID, SRVN_ME) VALUES (5, 'Ечемик', 2, 4, 0)"));
        f.session().execute(
            QStringLiteral("INSERT INTO TDRcsrvn (RCSRVN_CODE, RCSRVN_ORDER, RCSRVN_KOLICH, "
                           "RCSRVN_CENA, RCSRVN_FIXED, RCSRVN_MAX) VALUES (5, 1, 2.5, 300, 1, 2)"));
        f.dm().SrvnTable.open();
        RationSession s;
        s.prepareTables(RationSession::FullRation, true, true);
        s.DjbTotalKol = 10;
        s.DjbTotalCena = 3;
        s.SrvnCalcMode = quint8(mode);
        QCOMPARE(calc(s.RcSrvnTable, "RCSRVN_CalcNAME").toString(), name);
        QCOMPARE(calc(s.RcSrvnTable, "RCSRVN_CalcPROKOL"), share);
        QCOMPARE(calc(s.RcSrvnTable, "RCSRVN_CalcFIXED").toString(), fixed);
        if (mode == 0) {
            QCOMPARE(calc(s.RcSrvnTable, "RCSRVN_CalcPREC").toInt(), 2);
            // 2.5 kg is above its upper limit of 2 kg.
            QCOMPARE(calc(s.RcSrvnTable, "RCSRVN_CalcOUT").toString(), QStringLiteral("!"));
            // 2.5 x 300 / 1000 = 0.75, a quarter of the total cost of 3, so the price counts per
            // 1000 kg.
            QCOMPARE(calc(s.RcSrvnTable, "RCSRVN_CalcPROCENA").toDouble(), 25.0);
        }
    }

    // The "!" mark compares like with like: the quantity with the kg (or, in
    // a concentrate, the share x 100) limits, the quantity's dry matter with
    // the dry-matter limits; an empty limit is no limit, but for an empty
    // maximum of the quantity, which stands at 1000 kg. The share of the
    // total is in % for every kind.
    void outsideLimitsMark_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("limits"); // SQL assignments of the row
        QTest::addColumn<double>("kol");
        QTest::addColumn<QString>("mark");
        QTest::newRow("no limits, 150 kg") << 0 << "" << 150.0 << "";
        QTest::newRow("no maximum, 1000 kg") << 0 << "" << 1000.0 << "";
        // The default maximum itself is still within: 1000 passes and 1000.5 is marked.
        QTest::newRow("no maximum, above 1000 kg") << 0 << "" << 1000.5 << "!";
        QTest::newRow("a maximum above 1000 kg") << 0 << ", RCSRVN_MAX = 2000" << 1500.0 << "";
        QTest::newRow("below the kg minimum") << 0 << ", RCSRVN_MIN = 3" << 2.0 << "!";
        // 2 kg at 50 % dry matter: 1 kg dry matter
        QTest::newRow("dry matter within its limits")
            << 0 << ", RCSRVN_MINSU = 0.5, RCSRVN_MAXSU = 1.5" << 2.0 << "";
        QTest::newRow("dry matter above its maximum") << 0 << ", RCSRVN_MAXSU = 0.8" << 2.0 << "!";
        // The limits become 20 and 30 after the factor of 100, and 25 lies between them.
        QTest::newRow("concentrate within 0.2..0.3")
            << 2 << ", RCSRVN_KMIN = 0.2, RCSRVN_KMAX = 0.3" << 25.0 << "";
        QTest::newRow("concentrate above 0.2") << 2 << ", RCSRVN_KMAX = 0.2" << 25.0 << "!";
    }
    void outsideLimitsMark()
    {
        QFETCH(int, kind);
        QFETCH(QString, limits);
        QFETCH(double, kol);
        QFETCH(QString, mark);
        DmFixture f;
        f.session().execute(QStringLiteral("INSERT INTO DSrvn (SRVN_CODE, SRVN_NAME, SRVN_PREC, "
                                           "SRVN_KPREC, SRVN_VID, SRVN_ME) VALUES "
                                           "(5, 'Ечемик', 2, 2, 4, 0)"));
        f.session().execute(QStringLiteral("INSERT INTO TDRcsrvn (RCSRVN_CODE, RCSRVN_ORDER, "
                                           "RCSRVN_KOLICH) VALUES (5, 1, %1)")
                                .arg(kol));
        // The assignment of the code changes nothing; it is there for the limits text to follow,
        // which is why each non-empty text starts with a comma.
        if (!limits.isEmpty())
            f.session().execute(QStringLiteral("UPDATE TDRcsrvn SET RCSRVN_CODE = 5") + limits);
        f.dm().SrvnTable.open();
        // Has to equal the code of the matrix column added below, which holds the ingredient's dry
        // matter.
        f.dm().SuhoCode = 1;
        RationSession s;
        s.DjbKind = quint8(kind);
        s.prepareTables(quint8(kind), true, true);
        RationMatrix &m = s.createMatrix();
        auto col = std::make_unique<TNaDiPrec>();
        col->Dim = 1; // %
        col->Prec = 1;
        m.addColumn(1, std::move(col), QStringLiteral("СВ"));
        m.addRow(5, std::make_unique<TIntShort>(), QStringLiteral("Ечемик"));
        // Addressed by position: the row is 1 here although its code is 5. At 50 % a quantity of 2
        // kg holds 1 kg of dry matter.
        m.setValueAndText(1, 1, 50.0);
        // With a total of 100 the share in % equals the quantity, so kol is also the expected
        // share: 25 kg gives 25 %.
        s.DjbTotalKol = 100;
        QCOMPARE(calc(s.RcSrvnTable, "RCSRVN_CalcOUT").toString(), mark);
        QCOMPARE(calc(s.RcSrvnTable, "RCSRVN_CalcPROKOL").toDouble(), kol);
        f.dm().SuhoCode = 0;
    }

    void indicatorLimitsAfterTolerances_data()
    {
        QTest::addColumn<QVariant>("minus");
        QTest::addColumn<bool>("yesMinus");
        QTest::addColumn<QVariant>("plus");
        QTest::addColumn<bool>("yesPlus");
        QTest::addColumn<QVariant>("min");
        QTest::addColumn<QVariant>("max");
        // The base minimum is 100. A tolerance of -10 lowers it to 90 when applied; without a plus
        // tolerance the maximum stays empty.
        QTest::newRow("minus applied")
            << QVariant(-10.0) << true << QVariant() << false << QVariant(90.0) << QVariant();
        QTest::newRow("minus not applied")
            << QVariant(-10.0) << false << QVariant() << false << QVariant(100.0) << QVariant();
        // No maximum is given, so it is derived from the minimum: 100 raised by 20 gives 120.
        QTest::newRow("plus without maximum")
            << QVariant() << false << QVariant(20.0) << true << QVariant(100.0) << QVariant(120.0);
        // A plus tolerance that is present but not applied still yields a maximum, equal to the
        // minimum of 100.
        QTest::newRow("plus not applied")
            << QVariant() << false << QVariant(20.0) << false << QVariant(100.0) << QVariant(100.0);
    }
    void indicatorLimitsAfterTolerances()
    {
        QFETCH(QVariant, minus);
        QFETCH(bool, yesMinus);
        QFETCH(QVariant, plus);
        QFETCH(bool, yesPlus);
        QFETCH(QVariant, min);
        QFETCH(QVariant, max);
        DmFixture f;
        f.session().execute(QStringLiteral("INSERT INTO DPkzt (\"PKZT_CODE ID\", PKZT_NAME, "
                                           "PKZT_OZN, PKZT_DIM, PKZT_PREC) VALUES (3, 'Протеин', "
                                           "'СП', 2, 1)"));
        // The tolerances are bound as parameters so that an empty QVariant reaches the row as
        // null, which is not the same as a tolerance of 0.
        db::Statement ins(&f.session(),
                          QStringLiteral("INSERT INTO TDRcpkzt (RCPKZT_CODE, RCPKZT_ORDER, "
                                         "RCPKZT_PREC, RCPKZT_DIM, RCPKZT_STOIN, RCPKZT_MINUS, "
                                         "RCPKZT_YESMINUS, RCPKZT_PLUS, RCPKZT_YESPLUS) VALUES "
                                         "(3, 1, 1, 2, 95, ?, ?, ?, ?)"));
        ins.bindAll({minus, yesMinus, plus, yesPlus});
        ins.exec();
        f.session().execute(QStringLiteral("INSERT INTO TDRADPND (RADPND_ORDER, RADPND_DCODE, "
                                           "RADPND_OCODE, RADPND_MKOEF, RADPND_MINMAX) VALUES "
                                           "(1, 3, 0, '100', 1)"));
        RationSession s;
        s.prepareTables(RationSession::FullRation, true, true);
        // The same minimum goes into the session's own list by hand, keyed by the indicator's code
        // as text; both places are kept at 100.
        s.MinDpndOrder->Add(QStringLiteral("3"))->Stored = QStringLiteral("100");
        QCOMPARE(calc(s.RcPkztTable, "RCPKZT_CalcNAME").toString(), QStringLiteral("Протеин"));
        QCOMPARE(calc(s.RcPkztTable, "RCPKZT_CalcDIM").toString(), QStringLiteral("g"));
        QVERIFY(!calc(s.RcPkztTable, "RCPKZT_CalcFMIN").toString().isEmpty());
        QCOMPARE(calc(s.RcPkztTable, "RCPKZT_CalcMIN"), min);
        QCOMPARE(calc(s.RcPkztTable, "RCPKZT_CalcMAX"), max);
        // 95 below a minimum of 100 (not balanced) shows in the units digit.
        QCOMPARE(calc(s.RcPkztTable, "RCPKZT_CalcOUT").toInt(), min.toDouble() > 95 ? 1 : 0);
    }

    void restrictionStatus_data()
    {
        QTest::addColumn<QVariant>("minValue");
        QTest::addColumn<QString>("minFormula");
        QTest::addColumn<bool>("balanced");
        QTest::addColumn<int>("status");
        // The quantity is 5 in every case: a minimum of 1 is met, a minimum of 9 is not.
        QTest::newRow("within") << QVariant(1.0) << "1" << false << 0;
        QTest::newRow("below, not balanced") << QVariant(9.0) << "9" << false << 1;
        QTest::newRow("below, balanced") << QVariant(9.0) << "9" << true << 2;
        // Formula text with no computed value has a status of its own, 3, instead of passing as no
        // limit.
        QTest::newRow("formula without value") << QVariant() << "A*2" << false << 3;
    }
    void restrictionStatus()
    {
        QFETCH(QVariant, minValue);
        QFETCH(QString, minFormula);
        QFETCH(bool, balanced);
        QFETCH(int, status);
        DmFixture f;
        db::Statement ins(&f.session(),
                          QStringLiteral("INSERT INTO TDRESTR (RESTR_CODE, RESTR_MIN, "
                                         "RESTR_FMIN, RESTR_BMIN, RESTR_KOLICH) "
                                         "VALUES (3, ?, ?, ?, 5)"));
        ins.bindAll({minValue, minFormula, balanced});
        ins.exec();
        RationSession s;
        s.prepareTables(RationSession::FullRation, true, true);
        QCOMPARE(calc(s.RestrTable, "RESTR_CalcNAME").toString(), QStringLiteral("обем. фуражи"));
        QCOMPARE(calc(s.RestrTable, "RESTR_CalcOUT").toInt(), status);
    }

    void parameterNames()
    {
        DmFixture f;
        f.session().execute(QStringLiteral("INSERT INTO DPARDIM (PARDIM_CODE, PARDIM_NAME) VALUES "
                                           "(1, 'kg')"));
        f.session().execute(QStringLiteral("INSERT INTO DPARAM (PARAM_CODE, PARAM_NAME, PARAM_OZN, "
                                           "PARAM_DIM) VALUES (4, 'Жива маса', 'ЖМ', 1)"));
        // The working row holds just the code and its order; code 4 leads to the parameter's name,
        // and that parameter's dimension 1 to kg.
        f.session().execute(QStringLiteral("INSERT INTO TDRParam (DPARAM_PCODE, DPARAM_ORDER) "
                                           "VALUES (4, 1)"));
        RationSession s;
        s.prepareTables(RationSession::FullRation, true, true);
        QCOMPARE(calc(s.DParamTable, "DPARAM_CalcNAME").toString(), QStringLiteral("Жива маса"));
        QCOMPARE(calc(s.DParamTable, "DPARAM_CalcDIM").toString(), QStringLiteral("kg"));
        // Switched off on an open table: the refresh in calc() is what lets the change show.
        s.ParamCalcOn = false;
        QVERIFY(calc(s.DParamTable, "DPARAM_CalcNAME").isNull());
    }
};

// Runs on a QCoreApplication, so nothing here may create widgets. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestCalcFields)
#include "test_calcfields.moc"
