// The group value table without its window: the fill with its moisture and
// dry-matter repairs and measure conversion, both views, typed values with
// the dry-matter rescaling, x10 and /10, the sorts, saving in one
// transaction and the copy of standard terms.

#include <QTest>

#include <cmath>

#include "common/DialogScript.h"
#include "core/Measure.h"
#include "core/RealUtil.h"
#include "ingredients/HrStFixture.h"
#include "ingredients/HrStoinModel.h"
#include "ingredients/SrPkModel.h"
#include "platform/db/DbError.h"
#include "platform/db/Session.h"

namespace {

// A model over the given ingredients, filled as the command fills it.
struct Table {
    SrPkModel m;
    Table(HrStFixture &, const QList<qint32> &codes, quint8 mode = 0)
    {
        m.TableMode = mode;
        m.FillColumns();
        QList<SrPkSource> sources;
        for (qint32 c : codes)
            sources.append({c, false});
        m.FillRows(sources);
    }
    QString cell(qint32 pkzt, qint32 srvn) const { return m.Cell(m.ColOf(pkzt), m.RowOf(srvn)); }
    // The names of the rows from the top.
    QStringList names() const
    {
        QStringList r;
        for (int i = 1; i < m.RowCount(); ++i)
            r << m.Cell(0, i);
        return r;
    }
};

// Ingredients named A, B, ... whose first two indicator columns (moisture
// and dry matter, in catalogue order) show the given texts.
QList<qint32> lettered(HrStFixture &f, int n)
{
    QList<qint32> codes;
    for (int i = 0; i < n; ++i)
        codes << f.ingredient(QString(QChar(u'A' + i)));
    return codes;
}

void setFirstTwo(Table &t, const QList<QPair<QString, QString>> &values)
{
    for (int r = 1; r <= values.size(); ++r) {
        t.m.SetCell(1, r, values.at(r - 1).first);
        t.m.SetCell(2, r, values.at(r - 1).second);
    }
}

void exec(HrStFixture &f, const QString &sql)
{
    db::Statement q(&f.session(), sql);
    q.exec();
}

} // namespace

class TestSrPkModel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { CalcPrecision = 6; }

    // What a row shows after the fill and what the fill wrote back. An
    // invalid value is a missing row.
    void fillRepairs_data()
    {
        QTest::addColumn<QVariant>("moisture");
        QTest::addColumn<QVariant>("dm");
        QTest::addColumn<int>("proteinDim");
        QTest::addColumn<QStringList>("shown"); // moisture, dm, protein
        QTest::addColumn<double>("storedMoisture");
        QTest::addColumn<double>("storedDm");
        QTest::newRow("no values")
            << QVariant() << QVariant() << 0 << QStringList{"0.0", "100.0", "0"} << 0.0 << 100.0;
        QTest::newRow("per kg of dry matter")
            << QVariant(12.0) << QVariant(100.0) << 1 << QStringList{"12.0", "88.0", "8.80"} << 12.0
            << 100.0;
        QTest::newRow("sum above 100") << QVariant(25.0) << QVariant(80.0) << 1
                                       << QStringList{"25.0", "75.0", "10.00"} << 25.0 << 75.0;
        QTest::newRow("moisture 120") << QVariant(120.0) << QVariant(88.0) << 1
                                      << QStringList{"0.0", "100.0", "10.00"} << 0.0 << 100.0;
        QTest::newRow("dry matter missing") << QVariant(12.0) << QVariant() << 1
                                            << QStringList{"12.0", "88.0", "10.00"} << 12.0 << 88.0;
        // 100 g/kg in a column of %: x 1/10.
        QTest::newRow("other measure") << QVariant(12.0) << QVariant(88.0) << 2
                                       << QStringList{"12.0", "88.0", "1.00"} << 12.0 << 88.0;
    }
    void fillRepairs()
    {
        QFETCH(QVariant, moisture);
        QFETCH(QVariant, dm);
        QFETCH(int, proteinDim);
        QFETCH(QStringList, shown);
        QFETCH(double, storedMoisture);
        QFETCH(double, storedDm);
        HrStFixture f;
        const qint32 s = f.barley;
        if (moisture.isValid())
            f.value(s, f.wlaga, moisture, 1, 1, 1);
        if (dm.isValid())
            f.value(s, f.suho, dm, 2, 1, 1);
        if (proteinDim == 1)
            f.value(s, f.protein, 10.0, 3, 1, 2);
        else if (proteinDim == 2)
            f.value(s, f.protein, 10.0, 3, 2, 2);
        Table t(f, {s, 9999});
        QCOMPARE(t.m.DataRows(), 1); // an unknown code gives no row
        QCOMPARE((QStringList{t.cell(f.wlaga, s), t.cell(f.suho, s), t.cell(f.protein, s)}), shown);
        QCOMPARE(t.cell(f.fat, s), QStringLiteral("0"));
        QCOMPARE(f.stored(s, f.wlaga).toDouble(), storedMoisture);
        QCOMPARE(f.stored(s, f.suho).toDouble(), storedDm);
        if (!moisture.isValid()) {
            QCOMPARE(f.stored(s, f.wlaga, QStringLiteral("HRST_ORDER")).toInt(), 1);
            QCOMPARE(f.stored(s, f.suho, QStringLiteral("HRST_ORDER")).toInt(), 2);
        }
        QVERIFY(!t.m.AnyChanged());
    }

    // Both views work on the shown texts: to the dry matter one decimal
    // more, a zero of a non-negative indicator blank; back as fed only rows
    // with moisture.
    void viewSwitch()
    {
        HrStFixture f;
        f.asFed(f.barley);
        f.value(f.wheat, f.wlaga, 0.0, 1, 1, 1);
        f.value(f.wheat, f.suho, 100.0, 2, 1, 1);
        f.value(f.wheat, f.protein, 20.0, 3, 1, 2);
        Table t(f, {f.barley, f.wheat});
        t.m.CSuhoAllChange(ViewDryMatter);
        QCOMPARE(t.cell(f.wlaga, f.barley), QStringLiteral("12.0"));
        QCOMPARE(t.cell(f.suho, f.barley), QStringLiteral("100.0"));
        QCOMPARE(t.cell(f.protein, f.barley), QStringLiteral("11.364"));
        QCOMPARE(t.cell(f.nitrogen, f.barley), QStringLiteral("1.8182"));
        QCOMPARE(t.cell(f.fat, f.barley), QString());
        QCOMPARE(t.cell(f.protein, f.wheat), QStringLiteral("20.000"));
        t.m.CSuhoAllChange(ViewAsFed);
        QCOMPARE(t.cell(f.suho, f.barley), QStringLiteral("88.0"));
        QCOMPARE(t.cell(f.protein, f.barley), QStringLiteral("10.000"));
        QCOMPARE(t.cell(f.protein, f.wheat), QStringLiteral("20.000"));
        QVERIFY(!t.m.AnyChanged());
        QVERIFY(!t.m.Edited(t.m.ColOf(f.protein), 1));
        // Reloading a row in the dry-matter view shows it per kg of dry matter.
        t.m.CSuhoAllChange(ViewDryMatter);
        t.m.ReloadSrvnRow(t.m.RowOf(f.barley));
        QCOMPARE(t.cell(f.suho, f.barley), QStringLiteral("100.0"));
        QCOMPARE(t.cell(f.protein, f.barley), QStringLiteral("11.36"));
    }

    // A typed dry matter or moisture as fed asks whether the other values
    // follow; the partner cell always follows.
    void dmEdit_data()
    {
        QTest::addColumn<bool>("onDm");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("rescale");
        QTest::addColumn<QStringList>("shown"); // moisture, dm, protein, nitrogen
        QTest::newRow("dm 90, Yes")
            << true << "90" << true << QStringList{"10.0", "90", "10.23", "1.636"};
        QTest::newRow("dm 90, No")
            << true << "90" << false << QStringList{"10.0", "90", "10.00", "1.600"};
        QTest::newRow("moisture 20, Yes")
            << false << "20" << true << QStringList{"20", "80.0", "9.09", "1.455"};
    }
    void dmEdit()
    {
        QFETCH(bool, onDm);
        QFETCH(QString, typed);
        QFETCH(bool, rescale);
        QFETCH(QStringList, shown);
        HrStFixture f;
        f.asFed(f.barley);
        Table t(f, {f.barley, f.wheat});
        DialogScript script;
        const int c = t.m.ColOf(onDm ? f.suho : f.wlaga);
        QVERIFY(t.m.StartCellEdit(c, 1));
        script.answer(rescale ? Dialogs::Answer::Yes : Dialogs::Answer::No);
        QVERIFY(t.m.FinishCellEdit(typed));
        QCOMPARE((QStringList{t.cell(f.wlaga, f.barley), t.cell(f.suho, f.barley),
                              t.cell(f.protein, f.barley), t.cell(f.nitrogen, f.barley)}),
                 shown);
        QVERIFY(t.m.Row(1)->Changed);
        QVERIFY(!t.m.Row(2)->Changed);
        QVERIFY(t.m.Edited(t.m.ColOf(f.wlaga), 1) && t.m.Edited(t.m.ColOf(f.suho), 1));
        QCOMPARE(t.m.Edited(t.m.ColOf(f.protein), 1), rescale);
    }

    // Refused texts keep the edit open until the old text is given back.
    void refusedEntry_data()
    {
        QTest::addColumn<int>("column"); // 0 moisture, 1 dm, 2 protein, 3 signed
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("dm 0") << 1 << "0"
                              << "Сухото вещество не може да е 0% !";
        QTest::newRow("dm 150") << 1 << "150"
                                << "Стойността на сухото вещество е\nпо-голяма от 0 и\n"
                                   "по-малка или равна на 100%";
        QTest::newRow("moisture 100") << 0 << "100"
                                      << "Влагата не може да е 100% !";
        QTest::newRow("negative") << 2 << "-1"
                                  << "Числото трябва да е по-голямо или равно на 0 !";
        QTest::newRow("no number") << 2 << "1x"
                                   << "Неправилно въведено реално число";
        QTest::newRow("signed negative") << 3 << "-1" << QString();
        QTest::newRow("blanks go") << 2 << "1 5" << QString();
        QTest::newRow("cleared") << 2 << "" << QString();
    }
    void refusedEntry()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        HrStFixture f;
        const qint32 balance =
            f.indicator(QStringLiteral("Баланс"), QStringLiteral("Б"), 6, 1, 1, true);
        f.asFed(f.barley);
        Table t(f, {f.barley});
        const qint32 codes[] = {f.wlaga, f.suho, f.protein, balance};
        const int c = t.m.ColOf(codes[column]);
        DialogScript script;
        QVERIFY(t.m.StartCellEdit(c, 1));
        if (message.isEmpty()) {
            QVERIFY(t.m.FinishCellEdit(typed));
            const QString expected = typed == "1 5"    ? QStringLiteral("15")
                                     : typed.isEmpty() ? QStringLiteral("0.00")
                                                       : typed;
            QCOMPARE(t.m.Cell(c, 1), expected);
            QVERIFY(t.m.Row(1)->Changed);
            return;
        }
        script.ok();
        QVERIFY(!t.m.FinishCellEdit(typed));
        QCOMPARE(script.texts(), QStringList{message});
        QVERIFY(t.m.Editing());
        QVERIFY(!t.m.StartCellEdit(t.m.ColOf(f.fat), 1));
        QVERIFY(t.m.FinishCellEdit(t.m.EditOldText));
        QVERIFY(!t.m.Editing());
        QVERIFY(!t.m.Row(1)->Changed);
    }

    // Editing is refused for a composite ingredient, for an ingredient of
    // the open ration, and for the dry matter in the dry-matter view.
    void startRefused()
    {
        HrStFixture f;
        const qint32 base = f.ingredient(QStringLiteral("Смеска"), 1);
        SrPkModel m;
        m.TableMode = 1;
        m.FillColumns();
        m.FillRows({{f.barley, true}, {base, false}, {f.wheat, false}});
        DialogScript script;
        script.ok().ok();
        QVERIFY(!m.StartCellEdit(3, 1));
        QVERIFY(!m.StartCellEdit(3, 2));
        QCOMPARE(script.texts(),
                 (QStringList{"Хранителната стойност на суровината се редактира в дажбата.",
                              "Суровина - основна дажба. \nХранителната стойност не се редактира "
                              "директно."}));
        m.CSuhoAllChange(ViewDryMatter);
        QVERIFY(!m.StartCellEdit(m.SuhoCol(), 3));
        QVERIFY(m.StartCellEdit(m.ColOf(f.protein), 3));
    }

    void times10()
    {
        HrStFixture f;
        const qint32 ash = f.indicator(QStringLiteral("Пепел"), QStringLiteral("П"), 6, 1, 1);
        f.asFed(f.barley);
        f.value(f.barley, ash, 0.5, 5, 1, 1);
        Table t(f, {f.barley, f.wheat});
        const int p = t.m.ColOf(f.protein);
        DialogScript script;
        // Moisture or dry matter in the selection: refused, nothing changes.
        script.ok();
        QVERIFY(!t.m.Del10Click(QRect(QPoint(t.m.SuhoCol(), 1), QPoint(p, 2)), true));
        QCOMPARE(script.texts(), QStringList{"В селектираната област попада влага или сухо "
                                             "вещество.\nНяма да се извърши автоматична "
                                             "корекция."});
        script.no();
        QVERIFY(!t.m.Del10Click(QRect(QPoint(p, 1), QPoint(p, 1)), true));
        QCOMPARE(t.cell(f.protein, f.barley), QStringLiteral("10.00"));
        script.texts();
        script.yes();
        QVERIFY(t.m.Del10Click(QRect(QPoint(p, 1), QPoint(t.m.ColOf(f.nitrogen), 1)), true));
        QCOMPARE(script.texts(), QStringList{"Сигурни ли сте, ще умножавате всички маркирани "
                                             "стойности по 10 ?"});
        QCOMPARE(t.cell(f.protein, f.barley), QStringLiteral("100.00"));
        QCOMPARE(t.cell(f.nitrogen, f.barley), QStringLiteral("16.000"));
        script.yes();
        QVERIFY(t.m.Del10Click(QRect(QPoint(t.m.ColOf(ash), 1), QPoint(t.m.ColOf(ash), 1)), false));
        QCOMPARE(t.cell(ash, f.barley), RealToText(0, 1, false, 0.05));
        QVERIFY(t.m.Row(1)->Changed);
        QVERIFY(!t.m.Row(2)->Changed);
        QVERIFY(t.m.Edited(p, 1));
    }

    void singleSort_data()
    {
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("descending") << true << QStringList{"A", "C", "B"};
        QTest::newRow("ascending") << false << QStringList{"B", "C", "A"};
    }
    void singleSort()
    {
        QFETCH(bool, descending);
        QFETCH(QStringList, order);
        HrStFixture f;
        Table t(f, lettered(f, 3));
        setFirstTwo(t, {{"5", "1"}, {"", "1"}, {"3", "1"}});
        if (!descending)
            t.m.NVyzhClick();
        QCOMPARE(t.m.Descending, descending);
        QVERIFY(t.m.NSortClick());
        QCOMPARE(t.names(), order);
    }

    // Equal rows swap on every run; either direction item swaps the
    // direction.
    void tiesReversed()
    {
        HrStFixture f;
        Table t(f, lettered(f, 3));
        setFirstTwo(t, {{"1", "0"}, {"1", "0"}, {"0", "0"}});
        t.m.NSortClick();
        QCOMPARE(t.names(), (QStringList{"B", "A", "C"}));
        t.m.NSortClick();
        QCOMPARE(t.names(), (QStringList{"A", "B", "C"}));
        t.m.NNizhClick();
        QVERIFY(!t.m.Descending);
        t.m.NSortClick();
        QCOMPARE(t.names(), (QStringList{"C", "B", "A"}));
        t.m.NVyzhClick();
        QVERIFY(t.m.Descending);
    }

    void ratioSort_data()
    {
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("descending") << true << QStringList{"C", "E", "A", "D", "B"};
        QTest::newRow("ascending") << false << QStringList{"C", "A", "E", "D", "B"};
    }
    void ratioSort()
    {
        QFETCH(bool, descending);
        QFETCH(QStringList, order);
        HrStFixture f;
        Table t(f, lettered(f, 5));
        setFirstTwo(t, {{"2", "4"}, {"0", "5"}, {"3", "0"}, {"0", "0"}, {"6", "3"}});
        QCOMPARE(t.m.RowRatioClass(2).Class, quint8(1));
        QCOMPARE(t.m.RowRatioClass(3).Class, quint8(2));
        QCOMPARE(t.m.RowRatioClass(4).Class, quint8(3));
        QCOMPARE(t.m.RowRatioClass(5).Ratio, 2.0);
        t.m.Descending = descending;
        QVERIFY(t.m.NDoubleSortClick());
        QCOMPARE(t.names(), order);
    }

    // In the dry-matter view the value sorts refuse moisture and dry matter.
    void sortRefusedInDmView()
    {
        HrStFixture f;
        f.asFed(f.barley);
        f.value(f.wheat, f.protein, 5.0, 3, 1, 2);
        Table t(f, {f.barley, f.wheat});
        t.m.CSuhoAllChange(ViewDryMatter);
        DialogScript script;
        script.ok();
        QVERIFY(!t.m.NSortClick());
        QCOMPARE(script.texts(), QStringList{QString::fromUtf8(SrPkSortDmText)});
        // Protein first and dry matter second: the ratio sort is refused too.
        t.m.MoveCol(t.m.ColOf(f.protein), 1);
        QVERIFY(t.m.NSortClick());
        script.ok();
        QVERIFY(!t.m.NDoubleSortClick());
        script.texts();
        t.m.MoveCol(t.m.SuhoCol(), 1);
        t.m.CSuhoAllChange(ViewAsFed);
        t.m.Descending = false;
        QVERIFY(t.m.NSortClick());
        QCOMPARE(t.names(), (QStringList{QStringLiteral("Ечемик"), QStringLiteral("Пшеница")}));
    }

    // The order sorts put rows and columns back, each with its texts, marks
    // and edited marks; the mark sorts keep each group's order.
    void orderAndMarkSorts()
    {
        HrStFixture f;
        QList<qint32> codes = lettered(f, 4);
        Table t(f, codes, 1);
        setFirstTwo(t, {{"1", "a"}, {"4", "b"}, {"2", "c"}, {"3", "d"}});
        t.m.ToggleChoice(2);
        t.m.ToggleChoice(4);
        t.m.Row(3)->Mark = 0;
        t.m.ToggleChoice(3); // in the ration: stays
        QCOMPARE(t.m.Row(3)->Mark, qint8(0));
        t.m.NSRcpSortClick();
        QCOMPARE(t.names(), (QStringList{"B", "D", "C", "A"}));
        t.m.NSortClick();
        t.m.MoveCol(3, 1);
        t.m.MoveRow(1, 4);
        t.m.Col(2)->Mark = 0;
        t.m.NPRcpSortClick();
        QCOMPARE(t.m.ColCode(1), f.wlaga);
        t.m.NSDBSortClick();
        t.m.NPDBSortClick();
        QCOMPARE(t.names(), (QStringList{"A", "B", "C", "D"}));
        for (int c = 1; c < t.m.ColCount(); ++c)
            QCOMPARE(t.m.Col(c)->Order, c);
        QCOMPARE(t.m.Cell(2, 3), QStringLiteral("c"));
        QCOMPARE(t.m.Cell(1, 4), QStringLiteral("3"));
        QCOMPARE(t.m.ChosenCodes(), (QList<qint32>{codes[1], codes[3]}));
    }

    // Saving writes every column of a changed row; a new row takes the typed
    // precision, an existing one keeps its own and its measure.
    void saveChangedRows()
    {
        HrStFixture f;
        f.asFed(f.barley);
        f.asFed(f.wheat);
        exec(f,
             QStringLiteral("UPDATE DHrSt SET HRST_DIM = 2, HRST_STOIN = 16 WHERE HRST_SRVN = %1 "
                            "AND HRST_PKZT = %2")
                 .arg(f.barley)
                 .arg(f.nitrogen));
        Table t(f, {f.barley, f.wheat});
        QCOMPARE(t.cell(f.nitrogen, f.barley), QStringLiteral("1.600"));
        DialogScript script;
        QVERIFY(t.m.StartCellEdit(t.m.ColOf(f.fat), 1));
        QVERIFY(t.m.FinishCellEdit(QStringLiteral("12.345")));
        QVERIFY(t.m.StartCellEdit(t.m.ColOf(f.protein), 1));
        QVERIFY(t.m.FinishCellEdit(QStringLiteral("12.345")));
        QVERIFY(t.m.StartCellEdit(t.m.ColOf(f.nitrogen), 1));
        QVERIFY(t.m.FinishCellEdit(QStringLiteral("2")));
        exec(f, QStringLiteral("UPDATE DHrSt SET HRST_STOIN = 99 WHERE HRST_SRVN = %1 AND "
                               "HRST_PKZT = %2")
                    .arg(f.wheat)
                    .arg(f.protein));
        script.yes();
        QVERIFY(t.m.FormClose());
        QCOMPARE(f.stored(f.barley, f.fat).toDouble(), 12.345);
        QCOMPARE(f.stored(f.barley, f.fat, QStringLiteral("HRST_PREC")).toInt(), 3);
        QCOMPARE(f.stored(f.barley, f.fat, QStringLiteral("HRST_ORDER")).toInt(), 5);
        QCOMPARE(f.stored(f.barley, f.protein).toDouble(), 12.345);
        QCOMPARE(f.stored(f.barley, f.protein, QStringLiteral("HRST_PREC")).toInt(), 2);
        // 2 % stored in g/kg.
        QCOMPARE(f.stored(f.barley, f.nitrogen).toDouble(), 20.0);
        QCOMPARE(f.stored(f.barley, f.nitrogen, QStringLiteral("HRST_DIM")).toInt(), 2);
        QCOMPARE(f.rowsOf(f.barley), 5);
        // The unchanged row is not written.
        QCOMPARE(f.stored(f.wheat, f.protein).toDouble(), 99.0);
        QVERIFY(!t.m.AnyChanged());
        QVERIFY(!t.m.Edited(t.m.ColOf(f.fat), 1));
    }

    // A save writes the edited cells only, from the numbers behind them:
    // values the user never touched keep their stored numbers; a rescaled
    // row and a row saved in the other basis are computed from the stored
    // numbers, not from the rounded texts.
    void saveKeepsStoredNumbers_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("column"); // 1 dry matter, 4 fat
        QTest::addColumn<QString>("typed");
        // moisture, dry matter, protein, nitrogen, fat
        QTest::addColumn<QList<double>>("expected");
        QTest::newRow("as fed, one value typed")
            << int(ViewAsFed) << 4 << "3" << QList<double>{12, 88, 10.057, 1.6004, 3};
        QTest::newRow("as fed, dry matter typed and the row rescaled")
            << int(ViewAsFed) << 1 << "90"
            << QList<double>{10, 90, 10.057 * 90 / 88, 1.6004 * 90 / 88, -1};
        QTest::newRow("per kg of dry matter, one value typed")
            << int(ViewDryMatter) << 4 << "3"
            << QList<double>{12, 100, 10.057 * 100 / 88, 1.6004 * 100 / 88, 3};
    }
    void saveKeepsStoredNumbers()
    {
        QFETCH(int, view);
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QList<double>, expected);
        HrStFixture f;
        f.asFed(f.barley);
        exec(f, QStringLiteral("UPDATE DHrSt SET HRST_STOIN = CASE HRST_PKZT WHEN %1 THEN 10.057 "
                               "ELSE 1.6004 END WHERE HRST_PKZT IN (%1, %2)")
                    .arg(f.protein)
                    .arg(f.nitrogen));
        Table t(f, {f.barley});
        QCOMPARE(t.cell(f.protein, f.barley), QStringLiteral("10.06"));
        DialogScript script;
        t.m.CSuhoAllChange(view);
        const qint32 codes[] = {f.wlaga, f.suho, f.protein, f.nitrogen, f.fat};
        QVERIFY(t.m.StartCellEdit(t.m.ColOf(codes[column]), 1));
        if (column == 1)
            script.yes();
        QVERIFY(t.m.FinishCellEdit(typed));
        t.m.NSaveClick();
        for (int i = 0; i < 5; ++i) {
            const QVariant v = f.stored(f.barley, codes[i]);
            if (expected.at(i) < 0)
                QVERIFY2(!v.isValid() || v.toDouble() == 0.0, qPrintable(v.toString()));
            else
                QVERIFY2(std::fabs(v.toDouble() - expected.at(i)) < 1e-9,
                         qPrintable(QStringLiteral("%1: %2").arg(i).arg(v.toDouble(), 0, 'g', 12)));
        }
        // Saved again unchanged, nothing moves.
        t.m.NSaveClick();
        QVERIFY(!t.m.AnyChanged());
    }

    // A value kept in a measure of another kind than its column's is written
    // back only when typed, and then through the ratio it is shown with:
    // saving its ingredient twice leaves it as it was. A row stored per kg of
    // dry matter and saved as fed has every value rewritten as fed, this one
    // too.
    void otherKindValueKeptOverSaves_data()
    {
        QTest::addColumn<bool>("perDm");
        QTest::addColumn<QString>("typed"); // empty: the cell is not typed into
        QTest::addColumn<double>("stored");
        QTest::newRow("as fed, untouched") << false << QString() << 409.3;
        QTest::newRow("as fed, typed") << false << "2" << RoundReal(1, 2.0 * Measures[8].Factor);
        QTest::newRow("per kg of dry matter, untouched")
            << true << QString() << RoundReal(1, 409.3 * 0.88);
        QTest::newRow("per kg of dry matter, typed")
            << true << "2" << RoundReal(1, 2.0 * Measures[8].Factor);
    }
    void otherKindValueKeptOverSaves()
    {
        QFETCH(bool, perDm);
        QFETCH(QString, typed);
        QFETCH(double, stored);
        HrStFixture f;
        f.asFed(f.barley);
        exec(f, QStringLiteral("UPDATE DHrSt SET HRST_DIM = 8, HRST_PREC = 1, HRST_STOIN = 409.3 "
                               "WHERE HRST_SRVN = %1 AND HRST_PKZT = %2")
                    .arg(f.barley)
                    .arg(f.nitrogen));
        if (perDm)
            exec(f, QStringLiteral("UPDATE DHrSt SET HRST_STOIN = 100 WHERE HRST_SRVN = %1 AND "
                                   "HRST_PKZT = %2")
                        .arg(f.barley)
                        .arg(f.suho));
        DialogScript script;
        for (int save = 0; save < 2; ++save) {
            Table t(f, {f.barley});
            QVERIFY(t.m.StartCellEdit(t.m.ColOf(f.protein), 1));
            QVERIFY(t.m.FinishCellEdit(save ? QStringLiteral("11") : QStringLiteral("12")));
            if (!typed.isEmpty() && save == 0) {
                QVERIFY(t.m.StartCellEdit(t.m.ColOf(f.nitrogen), 1));
                QVERIFY(t.m.FinishCellEdit(typed));
            }
            t.m.NSaveClick();
            QCOMPARE(f.stored(f.barley, f.nitrogen).toDouble(), stored);
            QCOMPARE(f.stored(f.barley, f.nitrogen, QStringLiteral("HRST_DIM")).toInt(), 8);
            QCOMPARE(f.stored(f.barley, f.suho).toDouble(), 88.0);
        }
        QCOMPARE(f.stored(f.barley, f.protein).toDouble(), 11.0);
    }

    // Every changed row goes in one transaction: a failure on the second row
    // leaves the first as it was, and the rows stay changed.
    void saveIsOneTransaction()
    {
        HrStFixture f;
        f.asFed(f.barley);
        f.asFed(f.wheat);
        Table t(f, {f.barley, f.wheat});
        DialogScript script;
        script.yes();
        QVERIFY(t.m.Del10Click(
            QRect(QPoint(t.m.ColOf(f.protein), 1), QPoint(t.m.ColOf(f.protein), 2)), true));
        exec(f, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON DHrSt WHEN NEW.HRST_SRVN = "
                               "%1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                    .arg(f.wheat));
        QVERIFY_THROWS_EXCEPTION(db::DbError, t.m.NSaveClick());
        QCOMPARE(f.stored(f.barley, f.protein).toDouble(), 10.0);
        QVERIFY(t.m.Row(1)->Changed && t.m.Row(2)->Changed);
        exec(f, QStringLiteral("DROP TRIGGER refuse"));
        t.m.NSaveClick();
        QCOMPARE(f.stored(f.barley, f.protein).toDouble(), 100.0);
        QCOMPARE(f.stored(f.wheat, f.protein).toDouble(), 100.0);
    }

    // Standard terms go to the marked rows, once per pair of indicators, in
    // the ingredient's measures; terms that would form a cycle write nothing.
    void standardTerms()
    {
        HrStFixture f;
        f.asFed(f.barley);
        exec(f, QStringLiteral("UPDATE DHrSt SET HRST_DIM = 2 WHERE HRST_SRVN = %1 AND "
                               "HRST_PKZT = %2")
                    .arg(f.barley)
                    .arg(f.nitrogen));
        auto standard = [&](qint32 d, qint32 o, double k) {
            f.add(f.dm().PDpndTable, {{"PDPND_DCODE", d},
                                      {"PDPND_OCODE", o},
                                      {"PDPND_ORDER", 1},
                                      {"PDPND_DDIM", 1},
                                      {"PDPND_ODIM", 1},
                                      {"PDPND_KOEF", k}});
        };
        standard(f.nitrogen, f.protein, 0.16);
        f.term(f.barley, f.fat, f.protein, 0.5);
        Table t(f, {f.barley, f.wheat});
        t.m.ToggleRowMarks(1, 1);
        DialogScript script;
        script.yes().yes();
        QVERIFY(t.m.CopyStandardTerms(false));
        QVERIFY(t.m.CopyStandardTerms(false));
        QCOMPARE(f.termsOf(f.barley), 2);
        QCOMPARE(f.termsOf(f.wheat), 0);
        QCOMPARE(f.count(QStringLiteral("DSDPND"), QStringLiteral("SDPND_DCODE"), f.nitrogen), 1);
        // 0.16 % of N per % of protein is 1.6 g/kg.
        db::Statement q(&f.session(), QStringLiteral("SELECT SDPND_KOEF, SDPND_DDIM FROM DSDPND "
                                                     "WHERE SDPND_DCODE = ?"));
        q.bind(1, f.nitrogen);
        QVERIFY(q.step());
        QCOMPARE(q.value(0).toDouble(), 1.6);
        QCOMPARE(q.value(1).toInt(), 2);
        // protein from fat closes a cycle with fat from protein.
        standard(f.protein, f.fat, 2.0);
        script.yes().ok();
        QVERIFY(!t.m.CopyStandardTerms(false));
        QCOMPARE(script.texts().last().section(QLatin1Char('\n'), 0, 0),
                 QString::fromUtf8(HrStCycleText));
        QCOMPARE(f.termsOf(f.barley), 2);
        // Only the marked columns' dependents: nitrogen's column is not marked.
        t.m.ToggleColMarks(t.m.ColOf(f.fat), t.m.ColOf(f.fat));
        script.yes();
        QVERIFY(t.m.CopyStandardTerms(true));
        QCOMPARE(f.termsOf(f.barley), 2);
    }

    void find()
    {
        HrStFixture f;
        const qint32 a = f.ingredient(QStringLiteral("ЦАРЕВИЦА"));
        Table t(f, {f.barley, a, f.wheat});
        QCOMPARE(t.m.FindRow(QStringLiteral("цар"), 1), 2);
        QCOMPARE(t.m.FindRow(QStringLiteral("пш"), 1), 3);
        QCOMPARE(t.m.FindRow(QStringLiteral("е"), 3), 1);
        QCOMPARE(t.m.FindRow(QStringLiteral("ябълка"), 1), -1);
        QCOMPARE(t.m.FindCol(QStringLiteral("азот"), 1), t.m.ColOf(f.nitrogen));
        QCOMPARE(t.m.FindCol(QStringLiteral("св"), 3), t.m.SuhoCol());
    }

    // Printing: every row and column without marks, only the marked ones
    // otherwise; zero prints blank.
    void printRows()
    {
        HrStFixture f;
        f.asFed(f.barley);
        Table t(f, {f.barley, f.wheat});
        t.m.SetCell(t.m.ColOf(f.protein), 2, QStringLiteral("0.00"));
        QList<QStringList> rows = t.m.PrintRows();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(0), (QStringList{"", "ВЛ", "СВ", "СП", "N", "СМ"}));
        QCOMPARE(rows.at(1).at(1), QString(Measures[1].Name));
        QCOMPARE(rows.at(2), (QStringList{"Ечемик", "12.0", "88.0", "10.00", "1.600", ""}));
        t.m.ToggleColMarks(t.m.ColOf(f.protein), t.m.ColOf(f.nitrogen));
        t.m.ToggleRowMarks(2, 2);
        rows = t.m.PrintRows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(2), (QStringList{"Пшеница", "", ""}));
    }
};

QTEST_GUILESS_MAIN(TestSrPkModel)
#include "test_srpkmodel.moc"
