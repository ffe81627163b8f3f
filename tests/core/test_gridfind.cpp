/*
 * Drives the search box over a string grid and checks the millimetre to pixel sizing of the
 * preview box. A search takes its text from the combo, starts below the current row, goes round
 * past the end and tries the current row last; it either moves the current row or reports the
 * missing text. Grid and combo are made anew for each test, so no search history carries over.
 */
#include <QComboBox>
#include <QTest>

#include "common/DialogScript.h"
#include "core/DclDjb.h"
#include "core/utility.h"
#include "platform/ui/StringGrid.h"

// The find box over a string grid and the preview box sizing.
class TestGridFind : public QObject {
    Q_OBJECT

    StringGrid *m_grid = nullptr;
    QComboBox *m_combo = nullptr;

private Q_SLOTS:
    void init()
    {
        m_grid = new StringGrid;
        m_grid->setColCount(2);
        m_grid->setRowCount(5);
        // Row 0 is a title, leaving rows 1 to 4 to be searched.
        m_grid->setFixedRows(1);
        m_grid->setFixedCols(1);
        const QStringList names{"Суровина", "Царевица", "Ечемик", "Пшеница", "Соя шрот"};
        for (int r = 0; r < 5; ++r)
            m_grid->setCell(0, r, names[r]);
        m_combo = new QComboBox;
        m_combo->setEditable(true);
        m_grid->setCurrentCell(1, 1);
    }
    void cleanup()
    {
        // Neither widget has a parent, so they are deleted by hand.
        delete m_grid;
        delete m_combo;
    }

    void findsTheNextRowRoundTheGrid_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("found");
        QTest::newRow("next row") << 1 << "ЕЧЕМ" << 2;
        QTest::newRow("lower case") << 1 << "шрот" << 4;
        // From row 4 the search goes on at row 1 and skips the title row.
        QTest::newRow("wraps past the last row") << 4 << "царев" << 1;
        QTest::newRow("only the current row holds it") << 3 << "Пшен" << 3;
        QTest::newRow("two matches: the one after the current")
            << 2 << "ЦА" << 3; // "Пшеница" holds "ца" too
        QTest::newRow("the title row is never searched") << 1 << "Суров" << -1;
    }
    void findsTheNextRowRoundTheGrid()
    {
        QFETCH(int, from);
        QFETCH(QString, text);
        QFETCH(int, found);
        m_grid->setCurrentCell(1, from);
        m_combo->setEditText(text);
        DialogScript script;
        // The answer is queued before the search, because the message comes up during that call.
        if (found < 0)
            script.ok();
        FindTextInStringGrid(m_grid, m_combo);
        if (found < 0) {
            QCOMPARE(script.texts(),
                     QStringList{QStringLiteral("Текстът ") + text + QStringLiteral(" липсва!")});
            // A failed search leaves the current row where it was.
            QCOMPARE(m_grid->row(), from);
        } else {
            QCOMPARE(m_grid->row(), found);
            QCOMPARE(script.shown().size(), 0);
        }
    }

    void searchHistoryKeepsOneEntryPerText()
    {
        m_combo->setEditText(QStringLiteral("соя"));
        FindTextInStringGrid(m_grid, m_combo);
        m_combo->setEditText(QStringLiteral("ечемик"));
        FindTextInStringGrid(m_grid, m_combo);
        // This differs from the first text in case alone, so it replaces that entry instead of
        // adding a third, and "ечемик" moves up to index 0.
        m_combo->setEditText(QStringLiteral("СОЯ"));
        FindTextInStringGrid(m_grid, m_combo);
        QCOMPARE(m_combo->count(), 2);
        QCOMPARE(m_combo->itemText(0), QStringLiteral("ечемик"));
        QCOMPARE(m_combo->currentText(), QStringLiteral("СОЯ"));
    }

    void previewBoxWithoutPrinterIsAnA4Page()
    {
        // Without a printer the page size falls back to A4, 210 by 297 mm.
        PrinterPresent = false;
        ScreenPixelsPerInch = 96;
        QWidget box;
        SizePreviewBox(&box, 50);
        // At 50 per cent and 96 pixels per inch, 210 mm gives 396.85, so 397, and 297 mm gives
        // 561.26, so 561, plus 20 for the height.
        QCOMPARE(box.geometry(),
                 QRect(20, 20, qRound(0.5 * 96 * 210 / 25.4), qRound(0.5 * 96 * 297 / 25.4) + 20));
        QCOMPARE(MmToPixels(25.4), 96);
        // 10 * 96 / 25.4 is 37.8, which rounds up to 38.
        QCOMPARE(MmToPixels(10), 38);
    }
};

QTEST_MAIN(TestGridFind)
#include "test_gridfind.moc"
