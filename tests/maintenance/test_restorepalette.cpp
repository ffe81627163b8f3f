// The formula palette after "Възстановяване от автоматичен архив" in the same
// run: the database under the program is replaced, and the palette that the
// norm editor or the ration editor opens afterwards still lists the norm
// parameters with their designations.

#include <QAction>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "ChooseFolder.h"
#include "common/ActiveWindow.h"
#include "common/DialogScript.h"
#include "common/ModalForm.h"
#include "common/RationWindowSteps.h"
#include "common/ShippedCopy.h"
#include "core/OperFunc.h"
#include "norms/NormNew.h"
#include "platform/db/Table.h"
#include "ration/MainDjb.h"
#include "ration/RationPanels.h"

namespace {

QString S(const char *s)
{
    return QString::fromLatin1(s);
}

const QString Cows = QStringLiteral("Лактиращи крави 650 кг");

// The designations the palette's parameter list shows, in its order.
QStringList listedParameters(TOperFuncForm *palette)
{
    QStringList ozn;
    db::Table &t = palette->paramTable();
    if (!t.active() || t.isEmpty())
        return ozn;
    const db::Bookmark here = t.bookmark();
    for (t.first(); !t.eof(); t.next())
        ozn << t.field(S("DPARAM_CalcOZN")).asString();
    t.gotoBookmark(here);
    return ozn;
}

// The designations of the parameter catalogue, in its order.
QStringList catalogueParameters()
{
    QStringList ozn;
    db::Statement st(DM->database().get(),
                     S("SELECT PARAM_OZN FROM DPARAM ORDER BY PARAM_ORDER, PARAM_CODE"));
    while (st.step())
        ozn << st.text(0);
    return ozn;
}

} // namespace

class TestRestorePalette : public QObject {
    Q_OBJECT

    std::unique_ptr<ShippedCopy> m_data;
    TDAJBIFORM *w = nullptr;

    // Runs the case inside the norm editor of the cows, opened by "Норми".
    bool inNormEditor(const std::function<void(TNormForm *)> &inside)
    {
        w->AnimalTree->setFocus();
        if (!SelectTreeNode(w->AnimalTree, Cows))
            return false;
        return RunInModalForm<TNormForm>([this] { w->item(S("NNorm"))->trigger(); }, inside);
    }

private Q_SLOTS:
    void init()
    {
        m_data = std::make_unique<ShippedCopy>(QStringLiteral(ZELTA_SHIPPED_DATABASE));
        QVERIFY(m_data->ok());
        w = m_data->window();
        QVERIFY(ShowActive(w));
    }
    void cleanup()
    {
        w = nullptr;
        m_data.reset();
    }

    // The restore brings back the norm editor's table as the archive held
    // it; a database whose norm editor never ran holds it empty too.
    void parametersListedAfterARestore_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<bool>("restore");
        QTest::newRow("norm editor after a restore") << S("norms") << true;
        QTest::newRow("ration editor after a restore") << S("ration") << true;
        QTest::newRow("ration editor, norm editor never run") << S("ration") << false;
    }
    void parametersListedAfterARestore()
    {
        QFETCH(QString, editor);
        QFETCH(bool, restore);
        const QStringList catalogue = catalogueParameters();
        QVERIFY(!catalogue.isEmpty());

        if (restore) {
            // The archive holds the database as the run began.
            QTemporaryDir archive;
            {
                DialogScript script;
                ChooseFolder choose(archive.path());
                w->item(S("NAFull"))->trigger();
                QCOMPARE(script.texts(), QStringList());
            }
            // The norm editor was used before the restore.
            QVERIFY(inNormEditor([](TNormForm *) {}));
            DialogScript script;
            script.yes();
            ChooseFolder choose(archive.path());
            w->item(S("NAut"))->trigger();
            QCOMPARE(script.texts().size(), 1);
            QCOMPARE(choose.runs, 1);
            QVERIFY(DM->AnimalTable.active());
            QVERIFY(ShowActive(w));
        }

        QStringList listed;
        if (editor == QLatin1String("norms")) {
            QVERIFY(inNormEditor([&](TNormForm *form) {
                form->FullPopup->findChild<QAction *>(S("NParOpFu"))->trigger();
                QVERIFY(OperFuncForm && OperFuncForm->isVisible());
                listed = listedParameters(OperFuncForm);
            }));
        } else {
            QVERIFY(SelectTreeNode(w->AnimalTree, Cows));
            DialogScript script;
            OpenNewRation(w, S("NOsnDajba"));
            QVERIFY(w->rationViewShown());
            QVERIFY(OperFuncForm && !OperFuncForm->isVisible());
            w->item(S("NParOpFu"))->trigger();
            QVERIFY(OperFuncForm->isVisible());
            listed = listedParameters(OperFuncForm);
            QCOMPARE(script.texts(), QStringList());
        }
        listed.sort();
        QStringList expected = catalogue;
        expected.sort();
        QCOMPARE(listed, expected);
    }

    // A ration whose indicator chooser was used, then left: the restore
    // finds nothing holding the database and replaces it.
    void restoreAfterTheIndicatorChooser()
    {
        QTemporaryDir archive;
        {
            DialogScript script;
            ChooseFolder choose(archive.path());
            w->item(S("NAFull"))->trigger();
            QCOMPARE(script.texts(), QStringList());
        }
        {
            QVERIFY(SelectTreeNode(w->AnimalTree, Cows));
            DialogScript script;
            OpenNewRation(w, S("NOsnDajba"));
            QVERIFY(w->rationViewShown());
            w->item(S("NAddPkzt"))->trigger();
            QVERIFY(w->panels()->PListTable.active());
            w->findChild<QToolButton *>(S("SBEdit"))->click();
            QVERIFY(!w->panels()->PListTable.active());
            w->item(S("NSpis"))->trigger();
            QVERIFY(!w->rationViewShown());
            QCOMPARE(script.texts(), QStringList());
        }
        // A change made after the archive was written, which the restore undoes.
        DM->database()->execute(S("UPDATE DPARAM SET PARAM_NAME = 'changed'"));
        DialogScript script;
        script.yes();
        ChooseFolder choose(archive.path());
        w->item(S("NAut"))->trigger();
        QCOMPARE(script.texts().size(), 1);
        db::Statement st(DM->database().get(),
                         S("SELECT COUNT(*) FROM DPARAM WHERE PARAM_NAME = 'changed'"));
        QVERIFY(st.step());
        QCOMPARE(st.int64(0), 0);
    }
};

QTEST_MAIN(TestRestorePalette)
#include "test_restorepalette.moc"
