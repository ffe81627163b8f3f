// The split of a full ration into a base ration and a concentrate, without
// the dialog: the automatic split by kind, the check of typed parts, the
// concentrate's kg per kg, and the stored concentrate opened again with the
// same percentages.

#include <QTest>

#include "SplitFixture.h"
#include "core/RealUtil.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "ration/LocalHrSt.h"
#include "ration/OsnKnc.h"
#include "ration/RationSplit.h"

#include "platform/ui/DBGrid.h"
#include "ration/SplitDataLink.h"
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

class TestSplit : public QObject {
    Q_OBJECT
private slots:
    // Kind 5 halves, kind 3 goes to the base ration, kind 4 to the
    // concentrate; a typed part above the full quantity is refused.
    void automaticSplitAndTypedParts()
    {
        DialogScript script;
        SplitFixture fx;
        fx.ration({{5, 9.0}, {3, 4.0}, {4, 5.0}});
        RationSplit split(fx.session(), ComposeFixture::Animal);
        QVERIFY(split.fill());
        QCOMPARE(split.KolPrec, 1);
        split.autoSplitAll();
        const auto &r = split.rows();
        QCOMPARE(r[0].oKol.value(), 4.5);
        QCOMPARE(r[0].kKol.value(), 4.5);
        QCOMPARE(r[1].oKol.value(), 4.0);
        QVERIFY(!r[1].kKol);
        QVERIFY(!r[2].oKol);
        QCOMPARE(r[2].kKol.value(), 5.0);
        QCOMPARE(split.OsnTotal, 8.5);
        QCOMPARE(split.KncTotal, 9.5);

        script.ok();
        QVERIFY(!split.setParts(2, 6.0, std::nullopt));
        QCOMPARE(script.texts(), QStringList{"Общо до 5 kg!"});
        QCOMPARE(split.rows()[2].kKol.value(), 5.0);
    }

    // Concentrate parts of 2 and 6 kg are 0.25 and 0.75 of a kg; the stored
    // concentrate holds 25 and 75 % and opens again with them.
    void concentrateSharesAndReopening()
    {
        DialogScript script;
        SplitFixture fx;
        fx.ration({{4, 2.0}, {4, 6.0}, {3, 10.0}}, 3);
        RationSplit split(fx.session(), ComposeFixture::Animal);
        QVERIFY(split.fill());
        split.autoSplitAll();
        QCOMPARE(split.rows()[0].kg.value(), 0.25);
        QCOMPARE(split.rows()[1].kg.value(), 0.75);
        QCOMPARE(split.KolPrec, 3);
        QCOMPARE(split.saveForText(), RealToText(0, 3, false, 1.0));
        QVERIFY(split.save(QStringLiteral("Осн"), QStringLiteral("Конц")));
        QCOMPARE(script.texts(), QStringList());
        QVERIFY(split.NewOsnCode > 0 && split.NewKncCode > 0);
        QCOMPARE(fx.db().count("DOSAll", "OSALL_RCODE", split.NewOsnCode), 1);
        QCOMPARE(fx.db().count("DKSAll", "KSALL_RCODE", split.NewKncCode), 2);
        // Both rations have their files.
        for (const auto &[code, kind] : {std::pair{split.NewOsnCode, 1}, {split.NewKncCode, 2}})
            for (const QString &f : LocalHrStFiles(code, quint8(kind)))
                QVERIFY2(QFile::exists(f), qPrintable(f));

        const qint32 knc = split.NewKncCode;
        fx.session().closeTables();
        fx.session().releaseMatrix();
        fx.open(RationSession::Concentrate, knc);
        QCOMPARE(
            fx.srvn(fx.session().RcSrvnTable.isEmpty() ? 0 : split.rows()[0].code, "RCSRVN_KOLICH")
                .toDouble(),
            25.0);
        QCOMPARE(fx.srvn(split.rows()[1].code, "RCSRVN_KOLICH").toDouble(), 75.0);
        QCOMPARE(fx.session().DjbTotalKol, 100.0);
    }

    // With no concentrate part the question comes first; on Yes only the
    // base ration is written.
    void withoutConcentrate()
    {
        DialogScript script;
        SplitFixture fx;
        fx.ration({{3, 4.0}});
        RationSplit split(fx.session(), ComposeFixture::Animal);
        QVERIFY(split.fill());
        split.autoSplitAll();
        script.yes();
        QVERIFY(split.save(QStringLiteral("Осн"), QStringLiteral("Конц")));
        QCOMPARE(script.texts(), QStringList{"Без концентрат поради липса на компоненти?"});
        QVERIFY(split.NewOsnCode > 0);
        QCOMPARE(split.NewKncCode, 0);
        QCOMPARE(fx.db().count("DAllKnc"), 0);
    }

    // The proposed names: the full ration's name, then with -1, -2 while
    // taken by a base ration of the category on the working date, shortened
    // from its end to fit.
    void proposedNames()
    {
        DialogScript script;
        SplitFixture fx;
        fx.ration({{3, 4.0}});
        RationSplit split(fx.session(), ComposeFixture::Animal);
        QVERIFY(split.fill());
        const QDate today = TodayDate.isValid() ? TodayDate : QDate::currentDate();
        auto header = [&](const QString &name, const QDate &d) {
            fx.db().add(fx.dm().AllOsnTable, {{"ALLOSN_ANMCODE", ComposeFixture::Animal},
                                              {"ALLOSN_NAME", name},
                                              {"ALLOSN_DATE", d}});
        };
        QCOMPARE(split.proposeName(1, QStringLiteral("Зимна"), 20), QStringLiteral("Зимна"));
        header(QStringLiteral(" зимна "), today);
        header(QStringLiteral("Зимна-1"), today);
        header(QStringLiteral("Зимна-2"), today.addDays(-1)); // another day: free
        QCOMPARE(split.proposeName(1, QStringLiteral("Зимна"), 20), QStringLiteral("Зимна-2"));
        QCOMPARE(split.proposeName(2, QStringLiteral("Зимна"), 20), QStringLiteral("Зимна"));
        const QString full = QStringLiteral("ABCDEFGHIJKLMNOPQRST");
        header(full, today);
        QCOMPARE(split.proposeName(1, full, 20), QStringLiteral("ABCDEFGHIJKLMNOPQR-1"));
        QCOMPARE(script.texts(), QStringList());
    }

    // Nothing to store, or a name missing or taken: one message, nothing
    // written.
    void refusedSaves_data()
    {
        QTest::addColumn<bool>("parts");
        QTest::addColumn<QString>("osn");
        QTest::addColumn<QString>("knc");
        QTest::addColumn<QString>("text");
        QTest::newRow("no parts")
            << false << "О"
            << "К"
            << "Поради липса на компоненти\nне се прави запис на основна дажба\nне се прави "
               "запис на концентрат";
        QTest::newRow("base name missing")
            << true << "  "
            << "К"
            << "Липсва име на основна дажба.\n\nНе се прави запис нито на основна дажба, нито "
               "на концентрат.";
        QTest::newRow("both names taken")
            << true << "Заета"
            << "заета "
            << "Повтарящо се име на основна дажба.\nПовтарящо се име на концентрат.\n\nНе се "
               "прави запис нито на основна дажба, нито на концентрат.";
    }
    void refusedSaves()
    {
        QFETCH(bool, parts);
        QFETCH(QString, osn);
        QFETCH(QString, knc);
        QFETCH(QString, text);
        DialogScript script;
        SplitFixture fx;
        fx.ration({{5, 9.0}});
        const QDate today = TodayDate.isValid() ? TodayDate : QDate::currentDate();
        fx.db().add(fx.dm().AllOsnTable, {{"ALLOSN_ANMCODE", ComposeFixture::Animal},
                                          {"ALLOSN_NAME", "Заета"},
                                          {"ALLOSN_DATE", today}});
        fx.db().add(fx.dm().AllKncTable, {{"ALLKNC_ANMCODE", ComposeFixture::Animal},
                                          {"ALLKNC_NAME", "Заета"},
                                          {"ALLKNC_DATE", today}});
        RationSplit split(fx.session(), ComposeFixture::Animal);
        QVERIFY(split.fill());
        if (parts)
            split.autoSplitAll();
        script.ok();
        QVERIFY(!split.save(osn, knc));
        QCOMPARE(script.texts(), QStringList{text});
        QCOMPARE(fx.db().count("DAllOsn"), 1);
        QCOMPARE(fx.db().count("DAllKnc"), 1);
        QCOMPARE(split.NewOsnCode + split.NewKncCode, 0);
    }

    // A base ration's file that cannot be put in place after the commit (a
    // folder stands where it goes): both rations are stored, the concentrate
    // with its files, the message says what was stored, the form closes, and
    // the base ration's next opening puts its files in place.
    void storedWhenAFileWaitsForTheOpening()
    {
        DialogScript script;
        SplitFixture fx;
        fx.ration({{5, 9.0}});
        RationSplit split(fx.session(), ComposeFixture::Animal);
        QVERIFY(split.fill());
        TOsnKncForm form(split, QStringLiteral("Д"), 20);
        form.item(QStringLiteral("NAuto"))->trigger();
        db::Statement next(&fx.db().session(),
                           QStringLiteral("SELECT COALESCE((SELECT seq FROM sqlite_sequence WHERE "
                                          "name = 'DAllOsn'), 0) + 1"));
        QVERIFY(next.step());
        const qint32 osn = qint32(next.int64(0));
        const QString blocked = LocalHrStFiles(osn, RationSession::BaseRation).at(2);
        QVERIFY(QDir().mkdir(blocked));
        script.ok();
        form.BSave->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(split.NewOsnCode, osn);
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("Записани са основна дажба \"%1\" и концентрат "
                                            "\"%2\".\n")
                                     .arg(form.EOName->text(), form.EKName->text()) +
                             LocalHrStLeftForOpening(RationSession::BaseRation)});
        QCOMPARE(fx.db().count("DAllOsn"), 1);
        QCOMPARE(fx.db().count("DAllKnc"), 1);
        for (const QString &f : LocalHrStFiles(split.NewKncCode, RationSession::Concentrate))
            QVERIFY2(QFileInfo(f).isFile(), qPrintable(f));
        QVERIFY(!split.SplitChanged);

        QVERIFY(QDir().rmdir(blocked));
        fx.session().closeTables();
        fx.session().releaseMatrix();
        fx.open(RationSession::BaseRation, osn);
        QCOMPARE(script.texts(), QStringList());
        QVERIFY(fx.session().matrix()->LocalValues);
        for (const QString &f : LocalHrStFiles(osn, RationSession::BaseRation))
            QVERIFY2(QFileInfo(f).isFile(), qPrintable(f));
        QCOMPARE(QDir(DataFolder).entryList({QStringLiteral("*.tmp"), QStringLiteral("*.commit")}),
                 QStringList());
    }

    // "Отказ" after Yes to the save question: both rations are stored and
    // have their files, never rations without them.
    void cancelAfterYesStillWritesTheFiles()
    {
        DialogScript script;
        SplitFixture fx;
        fx.ration({{5, 9.0}});
        RationSplit split(fx.session(), ComposeFixture::Animal);
        QVERIFY(split.fill());
        TOsnKncForm form(split, QStringLiteral("Д"), 20);
        form.item(QStringLiteral("NAuto"))->trigger();
        script.yes();
        form.BCancel->click();
        QCOMPARE(script.texts(), QStringList{"Запис на основна дажба и концентрат?"});
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(split.NewOsnCode > 0 && split.NewKncCode > 0);
        for (const auto &[code, kind] : {std::pair{split.NewOsnCode, 1}, {split.NewKncCode, 2}})
            for (const QString &f : LocalHrStFiles(code, quint8(kind)))
                QVERIFY2(QFile::exists(f), qPrintable(f));
        // Typed parts: above the full quantity refused in the grid too.
        QAbstractItemModel *cells = form.OKGrid->model();
        const QModelIndex base = cells->index(0, 2);
        script.ok();
        cells->setData(base, QStringLiteral("10"), Qt::EditRole);
        QCOMPARE(script.texts(), QStringList{"Общо до 9 kg!"});
        QCOMPARE(form.dataLink()->displayText(0, QStringLiteral("OK_OKOL")),
                 RealToText(0, 1, false, 4.5));
        // A negative or non-numeric part is said, and the part stays.
        for (const char *typed : {"-2", "abc"}) {
            script.ok();
            cells->setData(base, QString::fromLatin1(typed), Qt::EditRole);
            QCOMPARE(form.dataLink()->displayText(0, QStringLiteral("OK_OKOL")),
                     RealToText(0, 1, false, 4.5));
        }
        QCOMPARE(script.texts(), (QStringList{"Числото трябва да е по-голямо или равно на 0 !",
                                              "Неправилно въведено реално число"}));
    }
};

QTEST_MAIN(TestSplit)
#include "test_split.moc"
