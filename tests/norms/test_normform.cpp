// The norm editor window over its model: it loads the norms when shown, asks
// before closing with unsaved changes (Yes saves, No drops, Cancel stays),
// refuses to close during a pending step, leaves no row inserted by the user,
// and runs the formula editor from its buttons.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "common/DialogScript.h"
#include "norms/NormFixture.h"
#include "norms/NormNew.h"
#include "platform/ui/DBGrid.h"

namespace {

QString S(const char *s)
{
    return QString::fromLatin1(s);
}

std::unique_ptr<TNormForm> showForm(NormFixture &n)
{
    auto form = std::make_unique<TNormForm>();
    form->AnimalCode = n.cow;
    form->Norms().FillNormSrvn(n.srvn);
    form->show();
    return form;
}

void editWeight(TNormForm &form, NormFixture &n, double value)
{
    db::Table &p = form.Norms().DParamTable;
    QVERIFY(p.locate(S("DPARAM_PCODE"), n.weight));
    p.edit();
    p.field(S("DPARAM_STOIN")).setAsFloat(value);
    p.post();
}

} // namespace

class TestNormForm : public QObject {
    Q_OBJECT
private slots:
    void closeQuestion_data();
    void closeQuestion();
    void closesQuietlyWithoutEdits();
    void pendingStepsKeepItOpen();
    void noUserInserts();
    void formulaEditorButtons();
};

void TestNormForm::closeQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<double>("stored");
    QTest::newRow("yes saves") << int(Dialogs::Answer::Yes) << true << 700.0;
    QTest::newRow("no drops") << int(Dialogs::Answer::No) << true << 650.0;
    QTest::newRow("cancel stays") << int(Dialogs::Answer::Cancel) << false << 650.0;
}

void TestNormForm::closeQuestion()
{
    QFETCH(int, answer);
    NormFixture n;
    n.storeCowNorms();
    auto form = showForm(n);
    QVERIFY(form->findChild<DBGrid *>(S("PkztDBGrid")));
    QCOMPARE(form->Norms().NrPkztTable.recordCount(), 3);
    editWeight(*form, n, 700);
    DialogScript script;
    script.answer(Dialogs::Answer(answer));
    form->findChild<QAction *>(S("NPExit"))->trigger();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("Запис на направените промени?")});
    QTEST(!form->isVisible(), "closed");
    QTEST(n.stored("DNPARAM", "NPARAM_PCODE", n.weight, "NPARAM_STOIN").toDouble(), "stored");
    if (form->isVisible()) {
        // The edits are kept; a second close can still save them.
        QVERIFY(form->Norms().NormChanged);
        script.yes();
        form->close();
        QVERIFY(!form->isVisible());
        QCOMPARE(n.stored("DNPARAM", "NPARAM_PCODE", n.weight, "NPARAM_STOIN").toDouble(), 700.0);
    }
}

void TestNormForm::closesQuietlyWithoutEdits()
{
    NormFixture n;
    n.storeCowNorms();
    const auto before = n.dump();
    auto form = showForm(n);
    DialogScript script;
    form->close();
    QVERIFY(!form->isVisible());
    QVERIFY(script.texts().isEmpty());
    QCOMPARE(n.dump(), before);
}

void TestNormForm::pendingStepsKeepItOpen()
{
    NormFixture n;
    n.storeCowNorms();
    auto form = showForm(n);
    NormEditor &e = form->Norms();
    DialogScript script;
    // A row being edited: refused with the message.
    e.NrPkztTable.edit();
    script.ok();
    form->close();
    QVERIFY(form->isVisible());
    QCOMPARE(script.texts(),
             QStringList{QStringLiteral("Запишете или откжете промените в таблиците")});
    e.NrPkztTable.cancel();
    // A pending cut: refused silently until Esc ends it.
    e.NrPkztTable.first();
    form->findChild<QAction *>(S("NCut"))->trigger();
    QCOMPARE(e.PkztCutCode, n.dm);
    QVERIFY(!form->findChild<QAction *>(S("NPExit"))->isEnabled());
    form->close();
    QVERIFY(form->isVisible());
    QTest::keyClick(form.get(), Qt::Key_Escape);
    QCOMPARE(e.PkztCutCode, -1);
    QVERIFY(form->isVisible());
    QVERIFY(form->findChild<QAction *>(S("NPExit"))->isEnabled());
    form->close();
    QVERIFY(!form->isVisible());
    QVERIFY(script.texts().isEmpty());
}

void TestNormForm::noUserInserts()
{
    NormFixture n;
    n.storeCowNorms();
    auto form = showForm(n);
    for (const char *name : {"PkztDBGrid", "ParamDBGrid", "SrvnDBGrid", "RestrDBGrid"}) {
        auto *g = form->findChild<DBGrid *>(S(name));
        QVERIFY2(g, name);
        QVERIFY(!g->userInsert(true));
    }
    QCOMPARE(form->Norms().NrPkztTable.recordCount(), 3);
    QVERIFY(!form->Norms().NormChanged);
}

void TestNormForm::formulaEditorButtons()
{
    NormFixture n;
    n.storeCowNorms();
    auto form = showForm(n);
    NormEditor &e = form->Norms();
    QVERIFY(e.NrPkztTable.locate(S("NRPKZT_CODE"), n.energy));
    form->findChild<QAction *>(S("NEditMax"))->trigger();
    QVERIFY(form->findChild<QWidget *>(S("DpndPanel"))->isVisible());
    QCOMPARE(form->findChild<QLabel *>(S("LForm"))->text(), QStringLiteral("200"));
    QVERIFY(!form->findChild<QAction *>(S("NPExit"))->isEnabled());
    QVERIFY(e.SetCoefficient(QStringLiteral("Мл*8")));
    form->findChild<QPushButton *>(S("BSave"))->click();
    QVERIFY(!form->findChild<QWidget *>(S("DpndPanel"))->isVisible());
    QVERIFY(form->findChild<QAction *>(S("NPExit"))->isEnabled());
    QVERIFY(e.NrPkztTable.locate(S("NRPKZT_CODE"), n.energy));
    QCOMPARE(e.NrPkztTable.field(S("NRPKZT_CalcMAX")).asString(), QStringLiteral("Мл*8"));
    DialogScript script;
    script.no();
    form->close();
    QVERIFY(!form->isVisible());
}

QTEST_MAIN(TestNormForm)
#include "test_normform.moc"
