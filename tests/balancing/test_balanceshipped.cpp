// End to end on the shipped database, as a new user would: a new full ration
// for the 650 kg lactating cow with its standard ingredients, balanced with
// F10 on the real window; every balanced indicator ends within its limits.
// With ZELTA_SCREENSHOT set to a file name the balanced ration is pictured.

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cmath>
#include <map>
#include <optional>

#include "balancing/Optima.h"
#include "common/DialogScript.h"
#include "common/ModalForm.h"
#include "common/RationLpByGlpk.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/Measure.h"
#include "core/RealUtil.h"
#include "norms/FullKind.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationMatrix.h"
#include "ration/RationSession.h"
#include "ration/RcpChois.h"

class TestBalanceShipped : public QObject {
    Q_OBJECT
private slots:
    void newFullRationForTheLactatingCowIsBalanced()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("deved.sqlite"));
        QVERIFY(QFile::copy(QStringLiteral(ZELTA_SHIPPED_DATABASE), file));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        const QString oldData = DataFolder;
        const QString oldSettings = SettingsFolder;
        DataFolder = dir.path();
        // Grid layouts go to the test's own folder, never the working folder.
        SettingsFolder = dir.path();
        {
            auto session = db::Session::open(file);
            db::Session::setCurrent(session);
            DM = new TDM;
            DM->setDatabase(session);
        }
        // Every message is recorded and takes the safest answer.
        Dialogs::setScripted(true);
        auto *w = new TDAJBIFORM;
        DAJBIFORM = w;
        QVERIFY(w->OpenTreeTablesAndLoad());
        w->resize(1280, 900);
        w->show();

        const auto found = w->AnimalTree->findItems(QStringLiteral("Лактиращи крави 650 кг"),
                                                    Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(found.size(), 1);
        w->AnimalTree->setCurrentItem(found.first());
        // "Нова дажба" in the chooser, then the kind of the full ration, each
        // form in its own modal loop as the program runs them.
        QAction *full = w->item(QStringLiteral("NFullDajba"));
        QVERIFY(full && full->isEnabled());
        const bool kindAsked = RunInModalForm<TFullKindForm>(
            [&] {
                QVERIFY(RunInModalForm<TRcChoiseForm>([full] { full->trigger(); },
                                                      [](TRcChoiseForm *chooser) {
                                                          QTest::mouseClick(chooser->BNew,
                                                                            Qt::LeftButton);
                                                      }));
            },
            [](TFullKindForm *layout) {
                if (layout->itemIndex() < 0)
                    layout->setItemIndex(0);
                QTest::mouseClick(layout->YesBtn, Qt::LeftButton);
            });
        QVERIFY(kindAsked);
        QVERIFY(w->rationViewShown());
        RationSession &s = *w->Session;
        // The sample ration opens without a word.
        {
            const QStringList said = TakeMessages();
            QVERIFY2(said.isEmpty(), qPrintable(said.join(QStringLiteral(" | "))));
        }
        QVERIFY(s.RcSrvnTable.recordCount() >= 3);
        const int standard = s.RcSrvnTable.recordCount();

        // Four more: hay, maize, soybean meal and barley, put in from the
        // ingredient tree with "В ДАЖБАТА".
        for (const QString &name :
             {QStringLiteral("Люцерново сено"), QStringLiteral("Царевица, зърно"),
              QStringLiteral("Соев шрот, 48 % протеин"), QStringLiteral("Ечемик, зърно")}) {
            const auto nodes = w->SrvnTree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
            QVERIFY2(nodes.size() == 1, qPrintable(name));
            w->SrvnTree->setCurrentItem(nodes.first());
            w->item(QStringLiteral("NInDjb"))->trigger();
        }
        {
            const QStringList said = TakeMessages();
            QVERIFY2(said.isEmpty(), qPrintable(said.join(QStringLiteral(" | "))));
        }
        QCOMPARE(s.RcSrvnTable.recordCount(), standard + 4);

        // As the ration opened: vitamins and micro-elements from the premixes
        // only.
        QVERIFY(w->CBalanceME->isChecked());
        QElapsedTimer timer;
        timer.start();
        w->item(QStringLiteral("MOpt"))->trigger();
        const qint64 took = timer.nsecsElapsed();
        const QStringList texts = TakeMessages();
        qInfo("balancing: %s, %.2f ms from F10 to the message",
              qPrintable(texts.join(QStringLiteral(" | "))), took / 1e6);
        for (s.RcSrvnTable.first(); !s.RcSrvnTable.eof(); s.RcSrvnTable.next())
            qInfo("  %s: %s kg",
                  qPrintable(s.RcSrvnTable.field(QStringLiteral("RCSRVN_CalcNAME")).asString()),
                  qPrintable(s.RcSrvnTable.field(QStringLiteral("RCSRVN_KOLICH")).asString()));
        // The success alone: an error beside it is a failure.
        QCOMPARE(texts, QStringList({QStringLiteral("УСПЕШНО БАЛАНСИРАНЕ НА ПОКАЗАТЕЛИТЕ")}));
        QVERIFY(s.DjbChanged);

        // Every balanced indicator within its limits at its precision.
        int balanced = 0;
        for (s.RcPkztTable.first(); !s.RcPkztTable.eof(); s.RcPkztTable.next()) {
            db::Table &t = s.RcPkztTable;
            const int prec = t.field(QStringLiteral("RCPKZT_PREC")).asInteger();
            const db::Field &value = t.field(QStringLiteral("RCPKZT_STOIN"));
            const double v = value.isNull() ? 0.0 : value.asFloat();
            const QString name = t.field(QStringLiteral("RCPKZT_CalcNAME")).asString();
            const db::Field &min = t.field(QStringLiteral("RCPKZT_CalcMIN"));
            const db::Field &max = t.field(QStringLiteral("RCPKZT_CalcMAX"));
            // The limits shown are evaluated from the indicator values as
            // rounded for display (150 x the dry matter shown at 0.1 kg); the
            // balancing meets them on the exact values: one unit of the last
            // decimal shown is the margin.
            const double unit = std::pow(10.0, -std::max(prec, 0));
            if (t.field(QStringLiteral("RCPKZT_BALMIN")).asBoolean() && !min.isNull()) {
                ++balanced;
                QVERIFY2(
                    v >= min.asFloat() - unit,
                    qPrintable(
                        QStringLiteral("%1: %2 below %3").arg(name).arg(v).arg(min.asFloat())));
            }
            if (t.field(QStringLiteral("RCPKZT_BALMAX")).asBoolean() && !max.isNull()) {
                ++balanced;
                QVERIFY2(
                    v <= max.asFloat() + unit,
                    qPrintable(
                        QStringLiteral("%1: %2 above %3").arg(name).arg(v).arg(max.asFloat())));
            }
        }
        qInfo("%d ingredients, %d balanced limits, daily cost %.4f", s.RcSrvnTable.recordCount(),
              balanced, s.DjbTotalCena);
        QVERIFY(balanced > 0);

        // The daily cost is the least one: GLPK's optimum of the programme
        // built here from the tables.
        const GlpkOutcome glpk = RationLeastCostByGlpk(s, false, true);
        QVERIFY(glpk.optimal);
        double cost = 0.0;
        for (s.RcSrvnTable.first(); !s.RcSrvnTable.eof(); s.RcSrvnTable.next()) {
            const db::Field &q = s.RcSrvnTable.field(QStringLiteral("RCSRVN_KOLICH"));
            cost += (q.isNull() ? 0.0 : q.asFloat()) *
                    s.RcSrvnTable.field(QStringLiteral("RCSRVN_CENA")).asFloat();
        }
        qInfo("cost %.9f, GLPK %.9f", cost, glpk.objective);
        QVERIFY(std::fabs(cost - glpk.objective) <= 1e-6 * std::fabs(glpk.objective));

        const QByteArray shot = qgetenv("ZELTA_SCREENSHOT");
        if (!shot.isEmpty())
            w->grab().save(QString::fromLocal8Bit(shot));

        // Every ingredient of the catalogue in the ration: the time of F10
        // on the largest ration the shipped catalogue makes.
        // An ingredient the category's norms do not recommend is put in after
        // the question, answered Yes; nothing else is said (groups and
        // ingredients already in the ration take nothing more).
        const auto notRecommended = [](const QString &text) {
            return text.contains(QStringLiteral("не е препоръчителна за категорията")) &&
                   text.endsWith(QStringLiteral("Ще я включвате ли в дажбата?"));
        };
        Dialogs::setAnswerer([&](Dialogs::Kind kind, const QString &text) {
            return kind == Dialogs::Kind::Confirmation && notRecommended(text)
                       ? Dialogs::Answer::Yes
                       : Dialogs::Answer::No;
        });
        for (QTreeWidgetItem *n = w->SrvnTree->topLevelItem(0); n;
             n = w->SrvnTree->nextInTreeOrder(n)) {
            w->SrvnTree->setCurrentItem(n);
            w->item(QStringLiteral("NInDjb"))->trigger();
        }
        Dialogs::setAnswerer({});
        int asked = 0;
        for (const QString &text : TakeMessages()) {
            QVERIFY2(notRecommended(text), qPrintable(text));
            ++asked;
        }
        qInfo("%d ingredients not recommended, put in after the question", asked);
        timer.restart();
        w->item(QStringLiteral("MOpt"))->trigger();
        const qint64 tookAll = timer.nsecsElapsed();
        const QStringList again = TakeMessages();
        qInfo("%d ingredients, %d indicators: %s, %.2f ms from F10 to the message",
              s.RcSrvnTable.recordCount(), s.RcPkztTable.recordCount(),
              qPrintable(again.join(QStringLiteral(" | "))), tookAll / 1e6);
        QCOMPARE(again, QStringList({QStringLiteral("УСПЕШНО БАЛАНСИРАНЕ НА ПОКАЗАТЕЛИТЕ")}));

        // The window goes without a word.
        Dialogs::setScripted(true);
        delete w;
        DAJBIFORM = nullptr;
        const QStringList leaving = TakeMessages();
        QVERIFY2(leaving.isEmpty(), qPrintable(leaving.join(QStringLiteral(" | "))));
        Dialogs::setScripted(false);
        delete DM;
        DM = nullptr;
        db::Session::setCurrent(nullptr);
        DataFolder = oldData;
        SettingsFolder = oldSettings;
    }
};

QTEST_MAIN(TestBalanceShipped)
#include "test_balanceshipped.moc"
