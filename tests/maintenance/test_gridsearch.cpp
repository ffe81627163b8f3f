// The find of the import window's grids: letter case ignored, anywhere in a
// cell, from the row after the current one with wrapping, and the message of
// a miss with the text as typed.

#include <QTest>

#include "common/DialogScript.h"
#include "maintenance/GridSearch.h"
#include "platform/ui/StringGrid.h"

class TestGridSearch : public QObject {
    Q_OBJECT

    static void fill(StringGrid &g, const QStringList &names)
    {
        g.setColCount(2);
        g.setRowCount(int(names.size()) + 1);
        g.setFixedRows(1);
        g.setFixedCols(1);
        g.setSelectionBehavior(QAbstractItemView::SelectRows);
        for (int i = 0; i < names.size(); ++i)
            g.setCell(1, i + 1, names[i]);
        g.setCurrentCell(1, 1);
    }

private Q_SLOTS:
    void findsAndWraps()
    {
        DialogScript script;
        StringGrid g;
        fill(g, {"Царевица", "ЕЧЕМИК пролетен", "Люцерна", "зимен ечемик"});
        FindInGrid("ечем", &g, {1}, true);
        QCOMPARE(g.row(), 2);
        FindInGrid("ечем", &g, {1}, true);
        QCOMPARE(g.row(), 4);
        FindInGrid("ечем", &g, {1}, true);
        QCOMPARE(g.row(), 2);
        // A single match stays current, without a message.
        FindInGrid("люц", &g, {1}, true);
        QCOMPARE(g.row(), 3);
        FindInGrid("люц", &g, {1}, true);
        QCOMPARE(g.row(), 3);
        QCOMPARE(g.col(), 1);
        // Columns outside the set are passed over.
        FindInGrid("люц", &g, {0}, false);
        QCOMPARE(g.row(), 3);
        QVERIFY(script.texts().isEmpty());
    }

    void aMissShowsTheTextAsTyped()
    {
        DialogScript script;
        StringGrid g;
        fill(g, {"Царевица"});
        script.ok();
        FindInGrid("Соя", &g, {1}, true);
        QCOMPARE(script.texts(), QStringList{"Текстът \"Соя\" липсва!"});
        QCOMPARE(g.row(), 1);
        // An empty text only moves the focus.
        FindInGrid("", &g, {1}, true);
        QVERIFY(script.texts().isEmpty());
    }

    void thePlaceholderNeverMatches()
    {
        DialogScript script;
        StringGrid g;
        fill(g, {""});
        script.ok();
        FindInGrid("а", &g, {1}, true);
        QCOMPARE(script.texts().size(), 1);
    }
};

QTEST_MAIN(TestGridSearch)
#include "test_gridsearch.moc"
