// The print engine's layout on the recording canvas: every character is half
// the font height wide, so positions can be worked out by hand. The page is
// 200 x 200 pixels at 72 pixels per inch with the font at 10 points (letters
// 10 pixels high, 5 wide), margins of 10, cell gap 2 and a footer zone of 24.

#include <QtTest>

#include "common/StringGridFixture.h"
#include "documents/PrnGrid.h"
#include "platform/print/PrintCanvas.h"
#include "platform/ui/StringGrid.h"

namespace {

using Op = RecordingCanvas::Op;

struct Walk {
    RecordingCanvas canvas{72};
    TPrintWalk w;
    explicit Walk(int from = 1, int to = 1000, int pageWidth = 200, int pageHeight = 200)
    {
        canvas.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        w.Canvas = &canvas;
        w.Geometry.CellGap = 2;
        w.Geometry.Left = w.Geometry.Right = w.Geometry.Top = w.Geometry.Bottom = 10;
        w.Geometry.PageWidth = pageWidth;
        w.Geometry.PageHeight = pageHeight;
        w.Geometry.FooterZone = 24;
        w.From = from;
        w.To = to;
        w.NormalSize = 10;
        w.LineSpacing = 1.0;
        w.begin();
    }
    TGridResult grid(const StringGrid &g, const ArManyYesCols &align, const ArManyYesCols &print,
                     int key = 0, bool keep = false)
    {
        return PrintGrid(w, g, align, print, key, false, keep);
    }
    // Texts drawn on each page, split at the new sheets.
    QList<QStringList> sheets() const
    {
        QList<QStringList> r{{}};
        for (const auto &i : canvas.items) {
            if (i.op == Op::NewPage)
                r.append(QStringList());
            else if (i.op == Op::Text)
                r.last() << i.text;
        }
        return r;
    }
    QList<int> yOf(const QString &text) const
    {
        QList<int> r;
        for (const auto &i : canvas.items)
            if (i.op == Op::Text && i.text == text)
                r << i.y1;
        return r;
    }
};

// A grid of n data rows "r1".."rn" under the header "Name" beside a number.
std::unique_ptr<StringGrid> rowsGrid(int n)
{
    QList<QStringList> rows{{QStringLiteral("Name"), QStringLiteral("No")}};
    for (int i = 1; i <= n; ++i)
        rows << QStringList{QStringLiteral("r%1").arg(i), QString::number(i)};
    return makeStringGrid(rows);
}

} // namespace

class TestPrnGrid : public QObject {
    Q_OBJECT
private slots:
    void pageInRange_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("counting walk") << 5 << 0 << 0 << false;
        QTest::newRow("reversed range: every page") << 5 << 3 << 1 << true;
        QTest::newRow("negative bound: every page") << 5 << -1 << 7 << true;
        QTest::newRow("after the range") << 5 << 1 << 4 << false;
        QTest::newRow("inside") << 5 << 5 << 5 << true;
    }
    void pageInRange()
    {
        QFETCH(int, page);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, drawn);
        QCOMPARE(PageInRange(page, from, to), drawn);
    }

    void roundsHalvesToEven()
    {
        QCOMPARE(RoundHalfEven(2.5), 2);
        QCOMPARE(RoundHalfEven(3.5), 4);
        QCOMPARE(RoundHalfEven(-0.5), 0);
        QCOMPARE(RoundHalfEven(1.4999), 1);
    }

    // 16 rows fit a page (rows at y 10 .. 160; a row at 170 would pass the
    // break line 176): the header and 40 rows take three pages; the printer
    // starts two new sheets, and every page begins with the header row again.
    void rowsOverflowPages_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("sheets");
        QTest::addColumn<QStringList>("firstTexts");
        QTest::newRow("all pages") << 1 << 1000 << 2 << QStringList{"Name", "No", "r1"};
        QTest::newRow("page 2 only") << 2 << 2 << 0 << QStringList{"Name", "No", "r16"};
        QTest::newRow("counting") << 0 << 0 << 0 << QStringList{};
    }
    void rowsOverflowPages()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, sheets);
        QFETCH(QStringList, firstTexts);
        Walk walk(from, to);
        const auto g = rowsGrid(40);
        walk.grid(*g, {1, 2}, {1, 1});
        QCOMPARE(walk.w.Page, 3);
        QCOMPARE(walk.canvas.count(Op::NewPage), sheets);
        QCOMPARE(walk.canvas.texts().mid(0, firstTexts.size()), firstTexts);
        if (from == 1) {
            // the part on page 1 is closed by a rule at the break line
            bool closed = false;
            for (const auto &i : walk.canvas.items)
                closed = closed || (i.op == Op::Line && i.y1 == 170 && i.y2 == 170 && i.x1 != i.x2);
            QVERIFY(closed);
            QCOMPARE(walk.yOf(QStringLiteral("Name")).size(), 3);
            QCOMPARE(walk.yOf(QStringLiteral("r16")), QList<int>{20});
        }
    }

    // Numbers aligned on the decimal sign: every separator at one x, a whole
    // number ending there; the header is right-aligned.
    void decimalColumnAlignsSeparators()
    {
        Walk walk;
        const auto g =
            makeStringGrid({{"Key", "Value"}, {"a", "12.5"}, {"b", "3"}, {"c", "100.25"}});
        walk.grid(*g, {1, 4}, {1, 1});
        QList<int> separators;
        for (const auto &i : walk.canvas.items)
            if (i.op == Op::Text && i.text == QLatin1String("."))
                separators << i.x1;
        QCOMPARE(separators.size(), 2);
        QCOMPARE(separators[0], separators[1]);
        const auto *three = walk.canvas.find(QStringLiteral("3"));
        QVERIFY(three);
        QCOMPARE(three->x1 + walk.canvas.textWidth(QStringLiteral("3")), separators[0]);
        const auto *twelve = walk.canvas.find(QStringLiteral("12"));
        QCOMPARE(twelve->x1 + walk.canvas.textWidth(QStringLiteral("12")), separators[0]);
        QCOMPARE(walk.canvas.find(QStringLiteral("25"))->x1, separators[0] + 5);
    }

    void emptyColumns_data()
    {
        QTest::addColumn<int>("colPrint");
        QTest::addColumn<bool>("headerPrinted");
        QTest::newRow("printed only when filled") << 0 << false;
        QTest::newRow("always printed") << 1 << true;
        QTest::newRow("never printed") << -1 << false;
    }
    void emptyColumns()
    {
        QFETCH(int, colPrint);
        QFETCH(bool, headerPrinted);
        Walk walk;
        const auto g = makeStringGrid({{"Key", "Empty", "Full"}, {"a", "", "x"}, {"b", "", "y"}});
        walk.grid(*g, {1, 1, 1}, {1, qint8(colPrint), 1});
        QCOMPARE(walk.canvas.find(QStringLiteral("Empty")) != nullptr, headerPrinted);
        QVERIFY(walk.canvas.find(QStringLiteral("Full")));
    }

    void headersOnlyDrawNothing()
    {
        Walk walk;
        const auto g = makeStringGrid({{"Key", "Value"}});
        const int y = walk.w.Y;
        const TGridResult r = walk.grid(*g, {1, 1}, {1, 1});
        QCOMPARE(walk.canvas.items.size(), 0);
        QCOMPARE(walk.w.Y, y);
        QCOMPARE(r.BottomY, y);
    }

    // Seven columns of 50 pixels (54 with the gaps) on a line of 180: three
    // strips, the key column in front of the later two. Keep layout puts each
    // strip on its own page at the table's height; without it they follow
    // one another.
    void strips_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::addColumn<int>("pages");
        QTest::newRow("keep layout") << true << 3;
        QTest::newRow("strips follow") << false << 1;
    }
    void strips()
    {
        QFETCH(bool, keep);
        QFETCH(int, pages);
        Walk walk;
        QList<QStringList> rows{{}, {}};
        for (int c = 0; c < 7; ++c) {
            rows[0] << QStringLiteral("Header%1___").arg(c);
            rows[1] << QStringLiteral("v%1").arg(c);
        }
        const auto g = makeStringGrid(rows);
        walk.w.Y = 30;
        walk.grid(*g, ArManyYesCols(7, 1), ArManyYesCols(7, 1), 0, keep);
        QCOMPARE(walk.w.Page, pages);
        const QList<int> keyRows = walk.yOf(QStringLiteral("Header0___"));
        QCOMPARE(keyRows.size(), 3);
        if (keep) {
            QCOMPARE(keyRows, (QList<int>{30, 30, 30}));
            QCOMPARE(walk.sheets().size(), 3);
            QCOMPARE(walk.sheets()[1].mid(0, 3),
                     (QStringList{"Header0___", "Header3___", "Header4___"}));
        } else {
            // two rows of 10 and one row of space between strips
            QCOMPARE(keyRows, (QList<int>{30, 60, 90}));
        }
    }

    // A key column wider than half the room stays in the first strip only.
    void wideKeyIsNotRepeated()
    {
        Walk walk;
        const auto g =
            makeStringGrid({{"KeyKeyKeyKeyKeyKeyKe", "Col1______", "Col2______", "Col3______"},
                            {"k", "a", "b", "c"}});
        walk.grid(*g, ArManyYesCols(4, 1), ArManyYesCols(4, 1));
        QCOMPARE(walk.yOf(QStringLiteral("KeyKeyKeyKeyKeyKeyKe")).size(), 1);
        QCOMPARE(walk.yOf(QStringLiteral("Col3______")).size(), 1);
    }

    // A column wider than the room leaves the strips: it follows the table as
    // a key-and-column table whose texts wrap after a blank or one of the
    // break characters, each piece within the room.
    void overWideColumnWraps()
    {
        Walk walk;
        const QString longText =
            QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa");
        const auto g =
            makeStringGrid({{"K", "Text", "N"}, {"k1", longText, "1"}, {"k2", "x", "2"}});
        const TGridResult r = walk.grid(*g, {1, 1, 2}, {1, 1, 1});
        QCOMPARE(r.WideColumnNote, QStringLiteral("   Text\r\n"));
        const int room = 200 - 20 - 4 - (2 * 5 + 4);
        QStringList pieces;
        int tableBottom = 0;
        for (const auto &i : walk.canvas.items) {
            if (i.op != Op::Text)
                continue;
            if (i.text == QLatin1String("N"))
                tableBottom = i.y1;
            if (longText.contains(i.text) && i.text.size() > 3) {
                pieces << i.text;
                QVERIFY(walk.canvas.textWidth(i.text) <= room);
                QVERIFY(i.y1 > tableBottom);
            }
        }
        QVERIFY(pieces.size() >= 2);
        QCOMPARE(pieces.join(QString()), longText);
        for (int i = 0; i + 1 < pieces.size(); ++i)
            QVERIFY(pieces[i].endsWith(QLatin1Char(' ')));
        // "Text" heads both the table of the key and the wide column
        QCOMPARE(walk.yOf(QStringLiteral("Text")).size(), 1);
        QCOMPARE(walk.yOf(QStringLiteral("k1")).size(), 2);
    }

    void wrapPieces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("room");
        QTest::addColumn<QStringList>("pieces");
        // 5 pixels a character: a room of 30 holds 6
        QTest::newRow("after a blank") << "abc defgh" << 30 << QStringList{"abc ", "defgh"};
        QTest::newRow("after a slash") << "ab/cdefgh" << 30 << QStringList{"ab/", "cdefgh"};
        QTest::newRow("hard cut") << "abcdefghij" << 30 << QStringList{"abcdef", "ghij"};
        QTest::newRow("break char at position 1 is not used")
            << "-bcdefghij" << 30 << QStringList{"-bcdef", "ghij"};
        QTest::newRow("one character wider than the room") << "abc" << 3 << QStringList{"abc"};
        QTest::newRow("empty cell") << "" << 30 << QStringList{""};
    }
    void wrapPieces()
    {
        QFETCH(QString, text);
        QFETCH(int, room);
        QFETCH(QStringList, pieces);
        Walk walk;
        QCOMPARE(WrapPieces(walk.canvas, text, room), pieces);
    }

    // Over-wide column rows that overflow a page repeat the header record.
    void overWideColumnRepeatsHeaderOnNewPage()
    {
        Walk walk;
        QList<QStringList> rows{{"K", "Text"}};
        for (int i = 0; i < 30; ++i)
            rows << QStringList{QStringLiteral("k%1").arg(i), QString(40, QLatin1Char('w'))};
        const auto g = makeStringGrid(rows);
        walk.grid(*g, {1, 1}, {1, 1});
        const QList<QStringList> sheets = walk.sheets();
        int first = -1;
        for (int i = 0; i < sheets.size() && first < 0; ++i)
            if (sheets[i].contains(QStringLiteral("Text")))
                first = i;
        QVERIFY(first >= 0);
        QVERIFY(sheets.size() - first >= 2);
        for (int i = first; i < sheets.size(); ++i)
            QCOMPARE(sheets[i].count(QStringLiteral("Text")), 1);
    }

    // Running text: an item that would pass the right margin starts the next
    // line; NewLine breaks the page before the footer zone.
    void runningText()
    {
        Walk walk;
        PrintTextItem(walk.w, QString(20, QLatin1Char('a')), false, 0); // 100 px
        PrintTextItem(walk.w, QString(16, QLatin1Char('b')), false, 0); // 115 + 80 passes 190
        QCOMPARE(walk.canvas.items[0].x1, 10);
        QCOMPARE(walk.canvas.items[1].x1, 10);
        QCOMPARE(walk.canvas.items[1].y1, 20);
        QCOMPARE(walk.w.X, 10 + 17 * 5);
        // 200 - 10 - 24 = 166: lines at 20 .. 160 fit, the next breaks
        for (int i = 0; i < 15; ++i)
            NewLine(walk.w);
        QCOMPARE(walk.w.Page, 2);
        QCOMPARE(walk.w.Y, 10);
        QCOMPARE(walk.canvas.count(Op::NewPage), 1);
    }

    void alignedTitleAndText()
    {
        Walk walk;
        PrintTitle(walk.w, QStringLiteral("Title"), true, 3);
        const auto &t = walk.canvas.items.last();
        QCOMPARE(t.size, 12);
        QVERIFY(t.bold);
        // 12-point letters are 6 wide: (180 - 30) / 2 = 75
        QCOMPARE(t.x1, 10 + 75);
        QCOMPARE(walk.w.Y, 10);
        PrintTextItem(walk.w, QStringLiteral("right"), false, 2);
        QCOMPARE(walk.canvas.items.last().x1, 190 - 25);
    }

    // The footer keeps the page number and shortens its text to fit.
    void footer()
    {
        Walk walk;
        walk.w.Footer = QString(60, QLatin1Char('f'));
        walk.w.Page = 7;
        PrintFooter(walk.w);
        QCOMPARE(walk.canvas.items.size(), 2);
        const auto &text = walk.canvas.items[0];
        const auto &number = walk.canvas.items[1];
        QCOMPARE(number.text, QStringLiteral("7"));
        QCOMPARE(number.size, 8);
        // 8-point letters are 4 wide; the number ends 2 pixels before the margin
        QCOMPARE(number.x1, 190 - 4 - 2);
        QCOMPARE(number.y1, 200 - 8 - 2);
        QCOMPARE(text.x1, 10);
        QVERIFY(text.text.size() * 4 <= RoundHalfEven((number.x1 - 10) * 0.8));
        QVERIFY(text.text.size() < 60);
        QCOMPARE(walk.canvas.fontSize(), 10);
    }

    // In preview the sizes follow the zoom.
    void previewScalesSizes()
    {
        Walk walk;
        walk.w.Preview = true;
        walk.w.Scale = 50;
        QCOMPARE(walk.w.size(), 5);
        QCOMPARE(walk.w.size(1.2), 6);
        QCOMPARE(walk.w.size(0.8), 4);
    }
};

QTEST_MAIN(TestPrnGrid)
#include "test_prngrid.moc"
