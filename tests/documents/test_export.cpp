// Tables of the previews as text lines, as worksheet cells, as written .xlsx
// files (read back from their XML) and as RTF documents (read back by a small
// RTF reader).

#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "common/SeparatorScope.h"
#include "common/StringGridFixture.h"
#include "common/ZipReader.h"
#include "core/DclDjb.h"
#include "documents/TextGrid.h"
#include "documents/ToExcel.h"
#include "platform/office/RtfWriter.h"
#include "platform/office/Workbook.h"
#include "platform/ui/StringGrid.h"

namespace {

// One cell as the file describes it. The style is an index into the cell formats of styles.xml,
// not a format itself, and 0 also stands for a cell that names no style.
struct XlsxCell {
    QString type; // "n" number, "s" text
    QString value;
    int style = 0;
};

// The cells of the first worksheet by A1 name, shared strings resolved; the
// column widths by column number; the font names of the styles.
struct Xlsx {
    // Holds just the cells that the sheet lists, keyed by names such as "B4". A cell that was not
    // written is absent, and value() then gives an empty one.
    QMap<QString, XlsxCell> cells;
    QMap<int, double> widths;
    QStringList fonts;
    // The number format of each cell style, by the style's index.
    QList<QString> styleFormats;
    // Set as soon as the sheet has a single formula element, whichever cell it belongs to.
    bool formulas = false;

    // Goes from the cell to its style and from the style to the format text. An absent cell counts
    // as style 0, so a mistyped reference gives the format of that style and no error.
    QString numberFormat(const QString &ref) const
    {
        return styleFormats.value(cells.value(ref).style);
    }

    // Reads three parts of the archive in a fixed order. The shared strings come first because the
    // cells refer to them by index and are resolved as soon as they are met; the styles can come
    // last because numberFormat() looks them up later.
    explicit Xlsx(const QString &file)
    {
        const auto zip = readZip(file);
        QStringList shared;
        QXmlStreamReader s(zip.value(QStringLiteral("xl/sharedStrings.xml")));
        QString text;
        bool inSi = false;
        while (!s.atEnd()) {
            s.readNext();
            if (s.isStartElement() && s.name() == QLatin1String("si")) {
                inSi = true;
                text.clear();
            } else if (s.isStartElement() && s.name() == QLatin1String("t") && inSi) {
                // Appends instead of assigning, since one shared string may be split over several
                // text runs. The string is complete only at the closing "si".
                text += s.readElementText();
            } else if (s.isEndElement() && s.name() == QLatin1String("si")) {
                shared << text;
                inSi = false;
            }
        }
        QXmlStreamReader x(zip.value(QStringLiteral("xl/worksheets/sheet1.xml")));
        QString ref;
        XlsxCell cell;
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement())
                continue;
            if (x.name() == QLatin1String("col")) {
                const auto a = x.attributes();
                // One "col" element covers a span of columns: min 2 and max 4 set the same width
                // for columns 2, 3 and 4.
                for (int c = a.value(QLatin1String("min")).toInt();
                     c <= a.value(QLatin1String("max")).toInt(); ++c)
                    widths[c] = a.value(QLatin1String("width")).toDouble();
            } else if (x.name() == QLatin1String("c")) {
                ref = x.attributes().value(QLatin1String("r")).toString();
                // Starts from a blank cell so that nothing of the previous one remains where an
                // attribute is missing.
                cell = XlsxCell{};
                cell.type = x.attributes().value(QLatin1String("t")).toString();
                // The format leaves out the type of a numeric cell, so a missing attribute is read
                // as "n".
                if (cell.type.isEmpty())
                    cell.type = QStringLiteral("n");
                cell.style = x.attributes().value(QLatin1String("s")).toInt();
                // Stored before the value is seen, so a cell with a style but no value is recorded
                // too. The "v" element that follows finds it again through ref.
                cells[ref] = cell;
            } else if (x.name() == QLatin1String("f")) {
                formulas = true;
            } else if (x.name() == QLatin1String("v")) {
                QString v = x.readElementText();
                // For a string cell the value is a position in the shared strings, so "3" means
                // the fourth string. An index out of range gives an empty text.
                if (cells[ref].type == QLatin1String("s"))
                    v = shared.value(v.toInt());
                cells[ref].value = v;
            }
        }
        QXmlStreamReader st(zip.value(QStringLiteral("xl/styles.xml")));
        // the spreadsheet's own formats that the writer names by number
        QMap<int, QString> formats{
            {0, QString()}, {1, QStringLiteral("0")}, {2, QStringLiteral("0.00")}};
        bool inCellXfs = false;
        while (!st.atEnd()) {
            st.readNext();
            if (st.isStartElement() && st.name() == QLatin1String("name"))
                fonts << st.attributes().value(QLatin1String("val")).toString();
            if (st.isStartElement() && st.name() == QLatin1String("numFmt"))
                formats[st.attributes().value(QLatin1String("numFmtId")).toInt()] =
                    st.attributes().value(QLatin1String("formatCode")).toString();
            // "xf" elements also occur in cellStyleXfs, and counting those would shift the
            // indexes. The flag goes up at the opening tag of cellXfs and down at its closing tag;
            // tokens with other names leave it alone.
            if (st.name() == QLatin1String("cellXfs"))
                inCellXfs = st.isStartElement();
            // Appended in file order, so the position in the list is the number a cell gives as
            // its style. The custom formats must be known by now, which holds because numFmts
            // stands before cellXfs in the part.
            if (inCellXfs && st.isStartElement() && st.name() == QLatin1String("xf"))
                styleFormats << formats.value(
                    st.attributes().value(QLatin1String("numFmtId")).toInt());
        }
    }
};

// A width as the file stores it: the characters shown plus the cell's
// padding, in whole pixels of a 7-pixel digit.
double storedWidth(double characters)
{
    // For 27.14 characters: 27.14 * 7 + 0.5 is cut to 190, and 5 pixels of padding make 195. Then
    // 195 / 7 * 256 is cut to 7131, and 7131 / 256 gives 27.85546875. The same steps turn 8.43
    // into 64 pixels and 9.140625.
    const int pixels = int(characters * 7 + 0.5) + 5;
    return std::trunc(pixels / 7.0 * 256) / 256;
}

// A small RTF reader: the text of the document body, paragraphs as lines.
QStringList readRtf(const QByteArray &rtf)
{
    // A line gets here when its "par" word is met. Text after the last "par" is dropped, so the
    // writer has to end the final line with one too.
    QStringList lines;
    QString line;
    int depth = 0;
    int skipDepth = -1; // inside a destination group such as the font table
    // Counts the plain characters still to be passed over after a Unicode escape.
    int skipChars = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const char ch = rtf[i];
        if (ch == '{') {
            ++depth;
            // Remembers the depth of the font table's group. The test for skipDepth < 0 keeps the
            // outermost depth when groups are nested: in {\rtf1{\fonttbl{\f0 ...;}} the table
            // opens at depth 2, the closing brace at depth 3 is ignored, and the one at depth 2
            // ends the skipping.
            if (i + 1 < rtf.size() && rtf[i + 1] == '\\' && rtf.mid(i + 2, 7) == "fonttbl" &&
                skipDepth < 0)
                skipDepth = depth;
            continue;
        }
        if (ch == '}') {
            // Compared before depth is lowered, because skipDepth was taken after it had been
            // raised.
            if (depth == skipDepth)
                skipDepth = -1;
            --depth;
            continue;
        }
        if (ch == '\\') {
            const char next = i + 1 < rtf.size() ? rtf[i + 1] : 0;
            // An escaped backslash or brace is a character of the text. Stepping over it here
            // keeps an escaped brace from being counted as the start or end of a group.
            if (next == '\\' || next == '{' || next == '}') {
                if (skipDepth < 0)
                    line += QLatin1Char(next);
                ++i;
                continue;
            }
            // A control word is a run of letters, then an optional number that may be negative,
            // then at most one space. j stops after the letters and k after the number; without
            // digits the number reads as 0.
            qsizetype j = i + 1;
            while (j < rtf.size() && std::isalpha(uchar(rtf[j])))
                ++j;
            const QByteArray word = rtf.mid(i + 1, j - i - 1);
            qsizetype k = j;
            if (k < rtf.size() && (rtf[k] == '-' || std::isdigit(uchar(rtf[k])))) {
                ++k;
                while (k < rtf.size() && std::isdigit(uchar(rtf[k])))
                    ++k;
            }
            const int number = rtf.mid(j, k - j).toInt();
            // A single space after a control word ends the word and is not text. A second one
            // would be kept.
            if (k < rtf.size() && rtf[k] == ' ')
                ++k;
            // One short of the next character, because the loop adds 1 itself. This comes before
            // the check for a skipped group, so words inside the font table are passed over whole.
            i = k - 1;
            if (skipDepth >= 0)
                continue;
            if (word == "par") {
                lines << line;
                line.clear();
            } else if (word == "tab") {
                line += QLatin1Char('\t');
            } else if (word == "u") {
                // RTF gives the code as a signed 16-bit number, so codes above 32767 are written
                // negative: -3 becomes 65533. A positive one such as 8364 passes unchanged and
                // gives the euro sign.
                line += QChar(char16_t(quint16(qint16(number))));
                // A reader that knows the escape must ignore the substitute written after it for
                // older readers, one character by default. Without this the text would show an
                // extra character after each escape.
                skipChars = 1;
            }
            continue;
        }
        // Line breaks in the file are mere layout in RTF, and the check stands before the count
        // below so that they do not use it up.
        if (ch == '\n' || ch == '\r' || skipDepth >= 0)
            continue;
        if (skipChars > 0) {
            --skipChars;
            continue;
        }
        line += QLatin1Char(ch);
    }
    return lines;
}

} // namespace

// Follows one table from the grid to text lines, worksheet cells and files, then covers where
// exported files go and who may read them. The tests share the cache folder and the global printer
// font, and init() brings both to a known state before each data row.
class TestExport : public QObject {
    Q_OBJECT
    // The user's cache folder of the test, where the export folder lies.
    QTemporaryDir m_cache;
    QString exportPath() const
    {
        return m_cache.filePath(QStringLiteral("QUELB/Zelta2004-export"));
    }
    // Uses lstat, so a symbolic link is described as a link and not as what it points to. If the
    // entry is missing the structure stays zero, and the checks of its kind fail.
    static struct stat entryStat(const QString &path)
    {
        struct stat st = {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        return st;
    }

private slots:
    // Redirects the user's cache to the temporary folder before a test asks for the export folder,
    // so the real cache of whoever runs the tests is left alone.
    void initTestCase() { qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache.path())); }
    void init()
    {
        // cellTypes expects exactly this font and size in the cells, and writtenWorkbook finds the
        // family in the file.
        PrinterFont.Name = QStringLiteral("DejaVu Sans"), PrinterFont.Size = 11;
        // Two removals, because the entry may be a folder or, after plantedLinkIsRefused, a link
        // whose target is gone. Removing the folder's contents does not take away such a link, but
        // QFile::remove does.
        QDir(exportPath()).removeRecursively();
        QFile::remove(exportPath());
    }

    // The rows fix what the print code of a column means: 1 prints it always, 0 prints it when it
    // holds data below the header, and -1 never prints it.
    void gridToLines_data()
    {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<ArManyYesCols>("colPrint");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("headers only") << QList<QStringList>{{"Име", "Стойност"}}
                                      << ArManyYesCols{1, 1} << QStringList{"Име\tСтойност"};
        // Column B has no data but must be printed, so its header stays and each empty cell
        // becomes "xxxx".
        QTest::newRow("always printed, empty data")
            << QList<QStringList>{{"A", "B"}, {"a", ""}, {"b", ""}} << ArManyYesCols{1, 1}
            << QStringList{"A\tB", "a\txxxx", "b\txxxx"};
        QTest::newRow("printed when filled, empty data")
            << QList<QStringList>{{"A", "B"}, {"a", ""}} << ArManyYesCols{1, 0}
            << QStringList{"A", "a"};
        QTest::newRow("never printed") << QList<QStringList>{{"A", "B"}, {"a", "b"}}
                                       << ArManyYesCols{-1, 1} << QStringList{"B", "b"};
        // One code for three columns: A has its 1, while B and C are filled up with 0. B is empty
        // and drops out, C holds "c" and stays.
        QTest::newRow("short ColPrint lengthened with 0")
            << QList<QStringList>{{"A", "B", "C"}, {"a", "", "c"}} << ArManyYesCols{1}
            << QStringList{"A\tC", "a\tc"};
        // The number of lines still equals the number of grid rows, even with nothing left to put
        // in them.
        QTest::newRow("no column shown: empty lines")
            << QList<QStringList>{{"A"}, {"a"}} << ArManyYesCols{-1} << QStringList{"", ""};
    }
    void gridToLines()
    {
        QFETCH(QList<QStringList>, rows);
        QFETCH(ArManyYesCols, colPrint);
        QFETCH(QStringList, lines);
        const auto g = makeStringGrid(rows);
        QStringList out;
        GridToLines(*g, colPrint, out);
        QCOMPARE(out, lines);
        // The array is passed by reference and lengthened in place, so the caller's own copy
        // changes and covers the grid's columns afterwards.
        QVERIFY(colPrint.size() >= g->colCount());
    }

    // Letters count from 1 to 26 with no zero digit, so 26 is still "Z" and 27 starts "AA". For
    // 256: 9 * 26 + 22 gives the 9th and the 22nd letter, "IV".
    void columnNames_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("name");
        QTest::newRow("1") << 1 << "A";
        QTest::newRow("26") << 26 << "Z";
        QTest::newRow("27") << 27 << "AA";
        QTest::newRow("52") << 52 << "AZ";
        QTest::newRow("53") << 53 << "BA";
        QTest::newRow("256") << 256 << "IV";
        QTest::newRow("0") << 0 << "";
    }
    void columnNames()
    {
        QFETCH(int, column);
        QFETCH(QString, name);
        QCOMPARE(ExcelColumnName(column), name);
    }

    void excelSafeText()
    {
        QCOMPARE(ExcelSafeText(QStringLiteral("12-15 - x")), QStringLiteral("12–15 – x"));
        // Each hyphen is replaced by one dash and the two are not merged, so the length of a text
        // does not change.
        QCOMPARE(ExcelSafeText(QStringLiteral("--")).size(), 2);
    }

    // With the comma as decimal separator "1,5" (and "2.25") are numbers,
    // "12-15" a text with an en dash, "=SUM(A1)" a text and never a formula.
    void cellTypes_data()
    {
        // Only one of "value" and "written" is compared in a row, depending on "number"; the other
        // is a filler.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("written");
        // a number shows with the decimals of its text
        QTest::addColumn<QString>("format");
        QTest::newRow("comma decimal") << "1,5" << true << 1.5 << ""
                                       << "0.0";
        QTest::newRow("point decimal") << "2.25" << true << 2.25 << ""
                                       << "0.00";
        // The comma is the decimal separator here, so this is 3 with three decimals and not three
        // thousand.
        QTest::newRow("trailing zeros") << "3,000" << true << 3.0 << ""
                                        << "0.000";
        QTest::newRow("whole") << "100" << true << 100.0 << ""
                               << "0";
        QTest::newRow("range") << "12-15" << false << 0.0 << "12–15"
                               << "";
        QTest::newRow("formula-like") << "=SUM(A1)" << false << 0.0 << "=SUM(A1)"
                                      << "";
        QTest::newRow("word") << "Суха маса" << false << 0.0 << "Суха маса"
                              << "";
    }
    void cellTypes()
    {
        QFETCH(QString, text);
        QFETCH(bool, number);
        QFETCH(double, value);
        QFETCH(QString, written);
        QFETCH(QString, format);
        // The separator must be in force before GridToExcel reads the texts, as it decides whether
        // "1,5" counts as a number.
        SeparatorScope comma(QLatin1Char(','));
        const auto g = makeStringGrid({{"Head"}, {text}});
        office::Worksheet sheet;
        ArManyYesCols align{4}, print{1};
        int lastRow = 0, lastCol = 0;
        GridToExcel(sheet, 1, 1, lastRow, lastCol, *g, align, print);
        // The header takes row 1, so the tested text lies in row 2.
        const auto *cell = sheet.cell(2, 1);
        QVERIFY(cell);
        QCOMPARE(cell->type == office::Worksheet::Cell::Type::Number, number);
        if (number)
            QCOMPARE(cell->number, value);
        else
            QCOMPARE(cell->text, written);
        QCOMPARE(cell->numberFormat, format);
        // Align code 4 comes out as right aligned for numbers and texts alike.
        QCOMPARE(cell->align, int(office::AlignRight));
        QCOMPARE(cell->fontName, QStringLiteral("DejaVu Sans"));
        QCOMPARE(cell->fontSize, 11);
    }

    // The grid has 3 rows and 2 columns, so a start at row 3, column 26 ends at row 5, column 27.
    // The last row and column are those actually written.
    void startCells_data()
    {
        QTest::addColumn<int>("startRow");
        QTest::addColumn<int>("startCol");
        QTest::addColumn<int>("lastRow");
        QTest::addColumn<int>("lastCol");
        QTest::addColumn<QString>("firstCell");
        QTest::newRow("column 26 is Z") << 3 << 26 << 5 << 27 << "Z3";
        QTest::newRow("column 27 is AA") << 1 << 27 << 3 << 28 << "AA1";
        // Column 256 is the limit: "A" still fits and "B" would need column 257, so it is left out
        // and the last column stays 256.
        QTest::newRow("last column cuts the rest") << 1 << 256 << 3 << 256 << "IV1";
        // Nothing written is reported as the cell before the start: 4 - 1 = 3 and 257 - 1 = 256.
        // The row below follows the same rule with 0 - 1 = -1 and 1 - 1 = 0.
        QTest::newRow("column 257 writes nothing") << 4 << 257 << 3 << 256 << "";
        QTest::newRow("row 0 writes nothing") << 0 << 1 << -1 << 0 << "";
    }
    void startCells()
    {
        QFETCH(int, startRow);
        QFETCH(int, startCol);
        QFETCH(int, lastRow);
        QFETCH(int, lastCol);
        QFETCH(QString, firstCell);
        const auto g = makeStringGrid({{"A", "B"}, {"a1", "b1"}, {"a2", "b2"}});
        office::Worksheet sheet;
        ArManyYesCols align{1, 1}, print{1, 1};
        // Values that no row of the table expects, so the comparison also proves that both results
        // are set when nothing is written.
        int lr = -7, lc = -7;
        GridToExcel(sheet, startRow, startCol, lr, lc, *g, align, print);
        QCOMPARE(lr, lastRow);
        QCOMPARE(lc, lastCol);
        QCOMPARE(sheet.cells().isEmpty(), firstCell.isEmpty());
        if (!firstCell.isEmpty()) {
            // The lowest key must be the top left cell of the table, which is where the header "A"
            // belongs.
            const auto key = sheet.cells().firstKey();
            QCOMPARE(ExcelCellName(office::Worksheet::rowOf(key), office::Worksheet::colOf(key)),
                     firstCell);
            QCOMPARE(sheet.cells().first().text, QStringLiteral("A"));
        }
    }

    // A column with ColPrint 1 and no data is in the text lines but not in
    // the workbook; a grid of headers only writes its header line.
    void emptyColumnsAndHeadersOnly()
    {
        const auto g = makeStringGrid({{"A", "Empty", "C"}, {"a", "", "1"}});
        office::Worksheet sheet;
        ArManyYesCols align{1, 1, 2}, print{1, 1, 1};
        int lr = 0, lc = 0;
        GridToExcel(sheet, 1, 1, lr, lc, *g, align, print);
        // "C" moves left into the place of the dropped column, so the sheet has no gap and the
        // last column is 2 although the grid has 3.
        QCOMPARE(lc, 2);
        QCOMPARE(sheet.cell(1, 2)->text, QStringLiteral("C"));
        QCOMPARE(sheet.cell(2, 2)->number, 1.0);

        const auto headers = makeStringGrid({{"Име", "Стойност"}});
        office::Worksheet only;
        // The align and print arrays still have three entries for this grid of two columns; the
        // extra ones do no harm.
        GridToExcel(only, 1, 1, lr, lc, *headers, align, print);
        QCOMPARE(lr, 1);
        QCOMPARE(lc, 2);
        QCOMPARE(only.cell(1, 2)->text, QStringLiteral("Стойност"));
    }

    void linesToExcel()
    {
        office::Worksheet sheet;
        int last = 0;
        LinesToExcel(sheet, 5, 1, {}, last);
        // With no lines the last row is the one before the start, 5 - 1 = 4, so a caller can go on
        // from it in either case. Two lines from row 5 end at 6.
        QCOMPARE(last, 4);
        LinesToExcel(sheet, 5, 2, {"1,5", "a-b"}, last);
        QCOMPARE(last, 6);
        // Lines are written as text: "1,5" stays a string here, while cellTypes has GridToExcel
        // turn the same text into a number.
        QCOMPARE(sheet.cell(5, 2)->type, office::Worksheet::Cell::Type::Text);
        QCOMPARE(sheet.cell(6, 2)->text, QStringLiteral("a–b"));
        QCOMPARE(sheet.cell(6, 2)->align, int(office::AlignLeft));
        // Column 257 is past the limit, so the line is not written and the result is again the row
        // before the start, 1 - 1 = 0.
        LinesToExcel(sheet, 1, 257, {"x"}, last);
        QCOMPARE(last, 0);
    }

    // The written workbook holds the values with their types, the widths
    // widened to the grid's (pixels x 0.1357, never narrower) and the print
    // font; a text beginning with "=" is a string, not a formula.
    void writtenWorkbook()
    {
        SeparatorScope comma(QLatin1Char(','));
        QTemporaryDir dir;
        const auto g = makeStringGrid({{"Показател", "Стойност"},
                                       {"Суха маса", "1,5"},
                                       {"=1+1", "12-15"},
                                       {"Протеин", "100"}});
        // 200 pixels make 200 * 0.1357 = 27.14 characters, wider than the default of 8.43. The 20
        // pixels of the second column make about 2.7, which is narrower.
        g->setColWidth(0, 200);
        g->setColWidth(1, 20);
        office::Worksheet sheet;
        int last = 0, lastCol = 0;
        LinesToExcel(sheet, 1, 1, {"ЦЕНИ"}, last);
        ArManyYesCols align{1, 4}, print{1, 1};
        // The title ends in row 1, so the table starts at 1 + 2 = 3 and row 2 stays blank. Its
        // header is row 3 and its data rows are 4 to 6, which gives the cell names checked below.
        GridToExcel(sheet, last + 2, 1, last, lastCol, *g, align, print);
        const QString file = dir.filePath(QStringLiteral("t.xlsx"));
        QString error;
        QVERIFY2(office::writeWorkbook(sheet, file, &error), qPrintable(error));
        const Xlsx x(file);
        QCOMPARE(x.cells.value("A1").value, QStringLiteral("ЦЕНИ"));
        QCOMPARE(x.cells.value("A3").value, QStringLiteral("Показател"));
        QCOMPARE(x.cells.value("B4").type, QStringLiteral("n"));
        QCOMPARE(x.cells.value("B4").value.toDouble(), 1.5);
        QCOMPARE(x.cells.value("B5").type, QStringLiteral("s"));
        QCOMPARE(x.cells.value("B5").value, QStringLiteral("12–15"));
        QCOMPARE(x.cells.value("A5").type, QStringLiteral("s"));
        QCOMPARE(x.cells.value("A5").value, QStringLiteral("=1+1"));
        QVERIFY(!x.formulas);
        QCOMPARE(x.cells.value("B6").value.toDouble(), 100.0);
        // numbers keep the decimals of their texts in the file
        QCOMPARE(x.numberFormat("B4"), QStringLiteral("0.0"));
        QCOMPARE(x.numberFormat("B6"), QStringLiteral("0"));
        // A text cell has no number format of its own, so the empty general format is expected.
        QCOMPARE(x.numberFormat("A3"), QString());
        QCOMPARE(x.widths.value(1), storedWidth(200 * 0.1357));
        // column 2 is narrower on the grid than the default width: kept
        QCOMPARE(x.widths.value(2, storedWidth(8.43)), storedWidth(8.43));
        QVERIFY(x.fonts.contains(QStringLiteral("DejaVu Sans")));
    }

    void unwritableWorkbookSaysWhy()
    {
        office::Worksheet sheet;
        sheet.setText(1, 1, QStringLiteral("x"));
        QString error;
        QVERIFY(
            !office::writeWorkbook(sheet, QStringLiteral("/nonexistent/folder/t.xlsx"), &error));
        // The reason must name the path, so that a user who is shown it can tell which file could
        // not be written.
        QVERIFY(error.contains(QStringLiteral("/nonexistent/folder/t.xlsx")));
    }

    // Whether the desktop has an application for workbooks, as its opener
    // looks it up in the XDG folders; with none, opening a written workbook
    // reports failure (and starts nothing), so the user can be told.
    void desktopApplicationForWorkbooks_data()
    {
        QTest::addColumn<QString>("desktopEntry"); // in data/applications/calc.desktop
        QTest::addColumn<QString>("mimeApps");     // config/mimeapps.list
        QTest::addColumn<bool>("found");
        const QString sheet =
            QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
        const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Calc\n"
                                             "Exec=calc %U\n");
        // Both texts are empty, so neither file is created and the lookup finds bare folders.
        QTest::newRow("no application") << QString() << QString() << false;
        QTest::newRow("an application for other files")
            << entry + QStringLiteral("MimeType=text/plain;\n") << QString() << false;
        QTest::newRow("an application for workbooks")
            << entry + QStringLiteral("MimeType=text/csv;") + sheet + QStringLiteral(";\n")
            << QString() << true;
        // An entry marked Hidden counts as deleted, so its matching type must not be taken into
        // account.
        QTest::newRow("a hidden one")
            << entry + QStringLiteral("Hidden=true\nMimeType=") + sheet + QStringLiteral(";\n")
            << QString() << false;
        // The entry itself claims no type here; the link to workbooks comes solely from the user's
        // list of defaults.
        QTest::newRow("the user's default") << entry
                                            << QStringLiteral("[Default Applications]\n") + sheet +
                                                   QStringLiteral("=calc.desktop\n")
                                            << true;
        // The list names calc.desktop, but no such entry exists, so the default leads nowhere.
        QTest::newRow("a default that is not installed")
            << QString()
            << QStringLiteral("[Default Applications]\n") + sheet +
                   QStringLiteral("=calc.desktop\n")
            << false;
    }
    void desktopApplicationForWorkbooks()
    {
        QFETCH(QString, desktopEntry);
        QFETCH(QString, mimeApps);
        QFETCH(bool, found);
        QTemporaryDir desktop;
        const QString data = desktop.filePath(QStringLiteral("data"));
        const QString config = desktop.filePath(QStringLiteral("config"));
        QVERIFY(QDir().mkpath(data + QStringLiteral("/applications")));
        QVERIFY(QDir().mkpath(config));
        // An empty text writes no file at all, so the rows test a missing file and not an empty
        // one.
        auto write = [](const QString &file, const QString &text) {
            if (text.isEmpty())
                return;
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text.toUtf8());
        };
        write(data + QStringLiteral("/applications/calc.desktop"), desktopEntry);
        write(config + QStringLiteral("/mimeapps.list"), mimeApps);
        const char *variables[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME",
                                   "XDG_CONFIG_DIRS"};
        QList<QByteArray> old;
        for (const char *v : variables)
            old << qgetenv(v);
        // Runs on each way out, including the early return of a failed check, so later tests do
        // not look into these temporary folders.
        const auto restore = qScopeGuard([&] {
            for (int i = 0; i < 4; ++i)
                qputenv(variables[i], old[i]);
        });
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        // Points at a folder that does not exist, so applications installed on the machine cannot
        // influence the result. XDG_CONFIG_DIRS is treated the same way.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(desktop.filePath(QStringLiteral("none"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(desktop.filePath(QStringLiteral("none"))));

        const QString file = desktop.filePath(QStringLiteral("Дажба.xlsx"));
        office::Worksheet sheet;
        sheet.setText(1, 1, QStringLiteral("x"));
        // The workbook really exists, so a failure to open it below comes from the lack of an
        // application and not from a missing file.
        QVERIFY(office::writeWorkbook(sheet, file, nullptr));
        const QString type =
            QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
        QCOMPARE(office::desktopHasApplicationFor(type), found);
        // Opening is tried only where no application is found; in the other rows it would start a
        // program.
        if (!found)
            QVERIFY(!office::openDocument(file));
    }

    void exportFileNameTellsWhatItHolds()
    {
        // The title looks like a path on purpose. The leading "../" disappears, the "/" becomes
        // "_", the colon and space together become one "_", and the dot in "12.03" stays.
        const QString f =
            office::exportFileName(QStringLiteral("../ЦЕНИ/на: 12.03"), QStringLiteral("xlsx"));
        const QFileInfo info(f);
        // No part of the title may act as a folder, so the file has to lie directly in the export
        // folder.
        QCOMPARE(info.absolutePath(), QFileInfo(office::exportFolder()).absoluteFilePath());
        QVERIFY(info.fileName().startsWith(QStringLiteral("ЦЕНИ_на_12.03-")));
        QVERIFY(info.fileName().endsWith(QStringLiteral(".xlsx")));
    }

    // The exports lie in a folder of the user's own, closed to the others
    // (also one that was left open), and each file is the user's alone.
    void exportFolderIsTheUsersOwn_data()
    {
        QTest::addColumn<bool>("openBefore");
        QTest::newRow("new folder") << false;
        QTest::newRow("folder left open to all") << true;
    }
    void exportFolderIsTheUsersOwn()
    {
        QFETCH(bool, openBefore);
        if (openBefore) {
            QVERIFY(QDir().mkpath(exportPath()));
            // Set with chmod because the mode that mkpath gives is narrowed by the process's
            // umask.
            QVERIFY(::chmod(QFile::encodeName(exportPath()).constData(), 0777) == 0);
        }
        QString error;
        // Asking for a name is enough to create the folder or close an open one, as its mode is
        // checked below before any workbook is written.
        const QString file =
            office::exportFileName(QStringLiteral("Цени"), QStringLiteral("xlsx"), &error);
        QVERIFY2(!file.isEmpty(), qPrintable(error));
        QCOMPARE(QFileInfo(file).absolutePath(), exportPath());
        const struct stat folder = entryStat(exportPath());
        QVERIFY(S_ISDIR(folder.st_mode));
        QCOMPARE(folder.st_uid, ::geteuid());
        // The mask 07777 includes the set-id and sticky bits, so those must be clear as well.
        QCOMPARE(folder.st_mode & 07777, mode_t(0700));
        office::Worksheet sheet;
        sheet.setText(1, 1, QStringLiteral("x"));
        QVERIFY2(office::writeWorkbook(sheet, file, &error), qPrintable(error));
        const struct stat written = entryStat(file);
        QVERIFY(S_ISREG(written.st_mode));
        QCOMPARE(written.st_uid, ::geteuid());
        QCOMPARE(written.st_mode & 07777, mode_t(0600));
        // a workbook written to a name of the caller's own is the user's too
        const QString other = m_cache.filePath(QStringLiteral("own.xlsx"));
        // This file lies outside the export folder, which shows that the mode comes from
        // writeWorkbook and not from the folder.
        QVERIFY2(office::writeWorkbook(sheet, other, &error), qPrintable(error));
        QCOMPARE(entryStat(other).st_mode & 07777, mode_t(0600));
    }

    // A link planted in the export folder's place, or in a workbook's, is
    // refused with the reason and never followed.
    void plantedLinkIsRefused()
    {
        QTemporaryDir elsewhere;
        // Only the parent is created, which leaves the export folder's own name free for the link.
        QVERIFY(QDir().mkpath(m_cache.filePath(QStringLiteral("QUELB"))));
        QVERIFY(QFile::link(elsewhere.path(), exportPath()));
        QString error;
        const QString file =
            office::exportFileName(QStringLiteral("Цени"), QStringLiteral("xlsx"), &error);
        QVERIFY(file.isEmpty());
        QVERIFY2(error.contains(exportPath()), qPrintable(error));
        // Nothing was created through the link, and the next check shows that the link itself was
        // neither removed nor replaced.
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        QVERIFY(QFileInfo(exportPath()).isSymLink());

        const QString victim = elsewhere.filePath(QStringLiteral("victim.txt"));
        {
            // The inner block closes the file, so its contents are on disk before the link to it
            // is tried.
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep");
        }
        const QString planted = m_cache.filePath(QStringLiteral("planted.xlsx"));
        QVERIFY(QFile::link(victim, planted));
        office::Worksheet sheet;
        sheet.setText(1, 1, QStringLiteral("x"));
        QVERIFY(!office::writeWorkbook(sheet, planted, &error));
        QVERIFY(error.contains(planted));
        QFile f(victim);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The refusal alone would not show that the target was left untouched, so its contents are
        // read again.
        QCOMPARE(f.readAll(), QByteArray("keep"));
    }

    void rtfReadsBack()
    {
        QTemporaryDir dir;
        // The lines cover what the format treats specially: an empty line, tabs, braces and a
        // backslash, Cyrillic letters, and the euro sign, which lies outside Latin-1.
        const QStringList lines{
            "ПОКАЗАТЕЛИ", "", "Име\tСтойност", "Суха маса\t86,5", "{скоби} и \\ наклонена",
            "€ и ünï"};
        const QString file = dir.filePath(QStringLiteral("t.rtf"));
        QString error;
        QVERIFY(office::writeRtfFile(file, lines, QStringLiteral("DejaVu Sans"), 10, &error));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray rtf = f.readAll();
        QVERIFY(rtf.startsWith("{\\rtf1"));
        // only ASCII in the file: every other character is escaped
        for (const char ch : rtf)
            QVERIFY(uchar(ch) < 0x80);
        // Since readRtf drops text without a closing "par", equality also shows that the last line
        // is ended properly.
        QCOMPARE(readRtf(rtf), lines);
        QVERIFY(!office::writeRtfFile(dir.filePath(QStringLiteral("no/such/folder/t.rtf")), lines,
                                      QString(), 10, &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_MAIN(TestExport)
#include "test_export.moc"
