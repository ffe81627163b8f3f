// The edit rules of the ration's grids: the tolerances of an indicator row
// with their application flags, and the checks of a typed ingredient row in
// their order, for a full ration and a concentrate.

#include <QTest>

#include "ComposeFixture.h"
#include "platform/db/DbError.h"
#include "ration/RationGridRules.h"

// Feeds field values to the row checks and compares the refusal text, where an empty string means
// the row is accepted. PkztToleranceRefusal and SrvnRowRefusal hand that text back to the caller,
// while RationGridEdit applies the checks for the grid: its before-post step turns a refusal into
// db::Abort and its after-post step brings the flags up to date. For an indicator row the test
// calls both steps by hand around post(). Tests that need an open ration build their own
// ComposeFixture, so no rows pass from one case to the next.
class TestGridRules : public QObject {
    Q_OBJECT
private slots:
    void tolerances_data()
    {
        QTest::addColumn<QVariant>("minus");
        QTest::addColumn<QVariant>("plus");
        QTest::addColumn<QString>("refusal");
        const QString minusText = QStringLiteral("Стойността на \"- %\" трябва да е <=0");
        const QString plusText = QStringLiteral("Стойността на \"+ %\" трябва да е >=0");
        QTest::newRow("-5 accepted") << QVariant(-5.0) << QVariant() << QString();
        QTest::newRow("0 accepted") << QVariant(0.0) << QVariant(0.0) << QString();
        QTest::newRow("5 refused") << QVariant(5.0) << QVariant() << minusText;
        QTest::newRow("empty counts as -10/10") << QVariant() << QVariant() << QString();
        QTest::newRow("+ below 0 refused") << QVariant() << QVariant(-1.0) << plusText;
        // Both sides are wrong here, 1 for the minus and -1 for the plus. The minus text alone
        // comes back, which fixes the order of the two checks.
        QTest::newRow("- first") << QVariant(1.0) << QVariant(-1.0) << minusText;
    }
    void tolerances()
    {
        QFETCH(QVariant, minus);
        QFETCH(QVariant, plus);
        QFETCH(QString, refusal);
        QCOMPARE(PkztToleranceRefusal(minus, plus), refusal);
    }

    // Typing -5 into "- %" sets its flag; 0 clears it; a concentrate's
    // balancing marks go with an empty limit.
    void toleranceFlagsAfterPost()
    {
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators(1);
        fx.open(RationSession::FullRation, 0);
        db::Table &t = fx.session().RcPkztTable;
        QVERIFY(!t.isEmpty());
        RationGridEdit e;
        // Stands in for the grid: it sets the marks of a typed cell, then runs the check, the post
        // and the follow-up in that order. The check has to come before post() because its
        // db::Abort must find the row still in edit.
        auto type = [&](const QVariant &minus) {
            t.edit();
            t.field(QStringLiteral("RCPKZT_MINUS")).setValue(minus);
            e.PkztGridEdit = true;
            e.MinusTyped = true;
            e.pkztBeforePost(t);
            t.post();
            QVERIFY(e.pkztAfterPost(t, RationSession::FullRation));
        };
        type(-5.0);
        QVERIFY(t.field(QStringLiteral("RCPKZT_YESMINUS")).asBoolean());
        QVERIFY(!e.MinusTyped && !e.PkztGridEdit);
        // The -5 above left the flag set, so this step shows that 0 really clears it.
        type(0.0);
        QVERIFY(!t.field(QStringLiteral("RCPKZT_YESMINUS")).asBoolean());
        // refused: the message, db::Abort, the row stays in edit
        t.edit();
        // The typing marks are not set again for this edit, and pkztBeforePost refuses the 5 all
        // the same.
        t.field(QStringLiteral("RCPKZT_MINUS")).setValue(5.0);
        // The answer is queued before the call because the message is shown inside pkztBeforePost.
        script.ok();
        QVERIFY_THROWS_EXCEPTION(db::Abort, e.pkztBeforePost(t));
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("Стойността на \"- %\" трябва да е <=0")});
        t.cancel();
        // not the grid's edit: nothing
        QVERIFY(!e.pkztAfterPost(t, RationSession::FullRation));
    }

    // A case holds the ration kind, the fields to type and the expected message. Where a case
    // breaks two rules, the message tells which check runs first.
    void ingredientRow_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariantMap>("fields");
        QTest::addColumn<QString>("refusal");
        using M = QVariantMap;
        const int full = RationSession::FullRation;
        const int conc = RationSession::Concentrate;
        const QString minZero = QStringLiteral("Минимумът трябва да е по-голям от 0.");
        const QString order =
            QStringLiteral("Минимумът трябва да е по-малък или равен на максимума.");
        QTest::newRow("quantity accepted") << full << M{{"RCSRVN_KOLICH", 5.0}} << QString();
        QTest::newRow("negative quantity")
            << full << M{{"RCSRVN_KOLICH", -1.0}} << QStringLiteral("Количеството трябва да е >=0");
        QTest::newRow("negative price")
            << full << M{{"RCSRVN_CENA", -0.01}} << QStringLiteral("Цената трябва да е >=0");
        // -0.001 passes although -0.01 above is refused: the sign is judged at cent precision,
        // where -0.001 is 0.
        QTest::newRow("price below a cent is 0") << full << M{{"RCSRVN_CENA", -0.001}} << QString();
        QTest::newRow("minimum 0") << full << M{{"RCSRVN_MIN", 0.0}} << minZero;
        QTest::newRow("dry-matter minimum 0") << full << M{{"RCSRVN_MINSU", 0.0}} << minZero;
        QTest::newRow("negative maximum")
            << full << M{{"RCSRVN_MAX", -1.0}} << QStringLiteral("Максимумът трябва да е >=0");
        QTest::newRow("max below min")
            << full << M{{"RCSRVN_MIN", 2.0}, {"RCSRVN_MAX", 1.0}} << order;
        // The minimum of 0 would give the "greater than 0" text, but the dry-matter pair 2 and 1
        // is judged first and gives the order text.
        QTest::newRow("dry matter before kg")
            << full << M{{"RCSRVN_MIN", 0.0}, {"RCSRVN_MINSU", 2.0}, {"RCSRVN_MAXSU", 1.0}}
            << order;
        QTest::newRow("concentrate 0.5") << conc << M{{"RCSRVN_KMIN", 0.5}} << QString();
        QTest::newRow("concentrate 1.5") << conc << M{{"RCSRVN_KMIN", 1.5}}
                                         << QStringLiteral("Минимумът трябва да е между 0 и 1");
        QTest::newRow("concentrate max 1.5")
            << conc << M{{"RCSRVN_KMAX", 1.5}}
            << QStringLiteral("Максимумът трябва да е между 0 и 1.");
        QTest::newRow("concentrate max below min")
            << conc << M{{"RCSRVN_KMIN", 0.5}, {"RCSRVN_KMAX", 0.25}} << order;
        // A concentrate's minimum may be 0, the lower end of its range 0 to 1, while the same
        // value in RCSRVN_MIN is refused for a full ration.
        QTest::newRow("concentrate min 0") << conc << M{{"RCSRVN_KMIN", 0.0}} << QString();
    }
    void ingredientRow()
    {
        QFETCH(int, kind);
        QFETCH(QVariantMap, fields);
        QFETCH(QString, refusal);
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators(1);
        const qint32 a = fx.ingredient("А", 4, 0);
        fx.value(a, fx.suho, 90, 1);
        RationCompose &c = fx.open(quint8(kind), 0);
        QVERIFY(c.DropSrvn(ComposeFixture::Animal, a));
        db::Table &t = fx.session().RcSrvnTable;
        QVERIFY(t.locate(QStringLiteral("RCSRVN_CODE"), a));
        t.edit();
        // Empties the six limits first, so that a limit already in the row cannot cause a refusal
        // the case does not name.
        for (const char *f : {"RCSRVN_MIN", "RCSRVN_MAX", "RCSRVN_MINSU", "RCSRVN_MAXSU",
                              "RCSRVN_KMIN", "RCSRVN_KMAX"})
            t.field(QString::fromLatin1(f)).clear();
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            t.field(it.key()).setValue(it.value());
        // The context is empty, so no desired total is supplied. The row is judged while still in
        // edit and then cancelled, never posted.
        QCOMPARE(SrvnRowRefusal(t, quint8(kind), SrvnQuantityContext{}), refusal);
        t.cancel();
    }

    // With a desired total: a quantity raised past it is refused, one that
    // stays within it or is lowered is not; an unreadable total refuses
    // without a message of its own here.
    void desiredTotal()
    {
        DialogScript script;
        ComposeFixture fx;
        fx.keyIndicators(1);
        const qint32 a = fx.ingredient("А", 4, 0);
        fx.value(a, fx.suho, 90, 1);
        RationCompose &c = fx.open(RationSession::Concentrate, 0);
        QVERIFY(c.DropSrvn(ComposeFixture::Animal, a));
        db::Table &t = fx.session().RcSrvnTable;
        t.edit();
        std::optional<double> desired = 100.0;
        // The 30 is the row's former quantity and the 90 the ration's total with it. A typed 41
        // gives 90 - 30 + 41 = 101, over the desired 100; a typed 40 gives exactly 100 and passes.
        // The lambda reads desired by reference, so the later reset() reaches the same context.
        SrvnQuantityContext ctx{[&] { return desired; }, 30.0, 90.0};
        t.field(QStringLiteral("RCSRVN_KOLICH")).setAsFloat(41.0);
        QCOMPARE(SrvnRowRefusal(t, RationSession::Concentrate, ctx),
                 QStringLiteral("Превишаване на зададеното количество."));
        t.field(QStringLiteral("RCSRVN_KOLICH")).setAsFloat(40.0);
        QCOMPARE(SrvnRowRefusal(t, RationSession::Concentrate, ctx), QString());
        // Lowering 30 to 20 still leaves 150 - 30 + 20 = 140, above 100, yet it is accepted.
        // Otherwise a ration already over its total could not be reduced step by step.
        ctx.totalKol = 150.0; // already above: lowering is allowed
        t.field(QStringLiteral("RCSRVN_KOLICH")).setAsFloat(20.0);
        QCOMPARE(SrvnRowRefusal(t, RationSession::Concentrate, ctx), QString());
        // With no value the returned text is empty, just as for an accepted row. A caller must
        // therefore look at the unreadable flag as well as the text.
        desired.reset();
        t.field(QStringLiteral("RCSRVN_KOLICH")).setAsFloat(41.0);
        bool unreadable = false;
        QCOMPARE(SrvnRowRefusal(t, RationSession::Concentrate, ctx, &unreadable), QString());
        QVERIFY(unreadable);
        RationGridEdit e;
        // Marks the quantity as typed. srvnBeforePost then stops the post with db::Abort, and the
        // empty script shows that it adds no message.
        e.typed.kolich = true;
        QVERIFY_THROWS_EXCEPTION(db::Abort, e.srvnBeforePost(t, RationSession::Concentrate, ctx));
        QCOMPARE(script.texts(), QStringList());
        t.cancel();
    }
};

QTEST_GUILESS_MAIN(TestGridRules)
#include "test_gridrules.moc"
