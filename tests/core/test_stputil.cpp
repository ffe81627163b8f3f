/*
 * Checks how the program's settings are read from and written to small binary files in
 * SettingsFolder. The tests set global settings, call the load or save functions, and compare
 * either the globals or the raw bytes on disk; hex(), doubles() and padded() build those bytes
 * independently of the code under test. Two policies for missing or short files run through the
 * tests: currency, margins, header and sections fall back to defaults, while fonts and the
 * estimate code keep the value already held. init() must point SettingsFolder at a fresh folder
 * before each test. The last tests cover deleting settings files and working without a printer.
 */
#include <QDir>
#include <QFile>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cstring>

#include "common/DialogScript.h"
#include "core/DclDjb.h"
#include "core/StpUtil.h"
#include "core/utility.h"

#include <QWidget>
#include <cmath>

namespace {
// Two digits make one byte, so "0700" is a file of two bytes.
QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

// Lays the values out as consecutive 8-byte little-endian doubles, whatever the byte order of the
// machine. The bits are copied with memcpy because reading a double through an integer pointer is
// undefined in C++. The value 10 becomes 00 00 00 00 00 00 24 40.
QByteArray doubles(std::initializer_list<double> values)
{
    QByteArray out;
    for (double v : values) {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        char b[8];
        qToLittleEndian(bits, b);
        out.append(b, 8);
    }
    return out;
}

// Fills up with zero bytes to the given size; it doesn't shorten, so size should be at least the
// length of bytes. The three bytes 02 eb e2 padded to 256 get 253 zeros.
QByteArray padded(QByteArray bytes, int size)
{
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}
} // namespace

// The settings files: their defaults, their repairs and their bytes.
class TestStpUtil : public QObject {
    Q_OBJECT

    QTemporaryDir *m_dir = nullptr;

    // Replaces any earlier content. The file is closed when f goes out of scope, so a load called
    // next sees all the bytes. A failing QVERIFY leaves only this helper, and the calling test
    // runs on.
    void put(const QString &name, const QByteArray &bytes)
    {
        QFile f(QDir(m_dir->path()).filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A missing file and an empty one both give an empty array; use exists() where the difference
    // matters.
    QByteArray get(const QString &name)
    {
        QFile f(QDir(m_dir->path()).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool exists(const QString &name) { return QFile::exists(QDir(m_dir->path()).filePath(name)); }

private Q_SLOTS:
    // The currency symbol is fixed here because it is the default for a missing or unusable
    // currency file; taken from the machine's locale, the expected texts would vary. The other
    // settings aren't reset, so each test sets those it depends on.
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        SettingsFolder = m_dir->path();
        LocaleCurrencySymbol = QStringLiteral("лв");
    }
    void cleanup()
    {
        delete m_dir;
        m_dir = nullptr;
        SettingsFolder.clear();
    }

    // Every setting first gets a value that differs from its default. That separates what
    // LoadSetup() replaces when no file exists from what it leaves alone: the fonts and
    // EstimParamCode must come through unchanged.
    void emptyFolderGivesTheDefaults()
    {
        TFontRec font;
        font.Name = QStringLiteral("Designed");
        font.Size = 9;
        ScreenFont = font;
        PrinterFont = font;
        EstimParamCode = 42;
        CurrencyName = QStringLiteral("старо");
        PageMargins = TPageMargins{5, 5, 5, 5, 3};
        DocHeader = TDocHeaderRec{};
        DocSections = TDocSectionsRec{};

        LoadSetup();

        QCOMPARE(TodayDate, QDate::currentDate());
        QCOMPARE(CurrencyName.text(), QStringLiteral("лв"));
        QCOMPARE(PageMargins.Top, 0.0);
        QCOMPARE(PageMargins.Bottom, 0.0);
        QCOMPARE(PageMargins.Left, 0.0);
        QCOMPARE(PageMargins.Right, 0.0);
        QCOMPARE(PageMargins.LineSpacing, 1.2);
        // By default the sections print in index order, and only the one at index 1 starts a new
        // page and keeps its layout.
        for (int i = 0; i < 6; ++i) {
            QVERIFY(DocSections.Sections[i].Print);
            QCOMPARE(DocSections.Sections[i].Order, i);
            QCOMPARE(DocSections.Sections[i].NewPage, i == 1);
            QCOMPARE(DocSections.Sections[i].KeepLayout, i == 1);
        }
        QVERIFY(DocSections.ShowComponents && DocSections.FullDetail);
        const TDocHeaderRec h = DocHeader;
        QVERIFY(h.Title && h.AnimalKind && h.RationName && h.Footer && h.Date && h.Quantity &&
                h.Value);
        QCOMPARE(ScreenFont.Name.text(), QStringLiteral("Designed"));
        QCOMPARE(PrinterFont.Size, 9);
        QCOMPARE(EstimParamCode, 42);
    }

    // The record is 256 bytes: a length byte, the text in Windows-1251, then filler. A text of
    // blanks or of length 0 counts as no currency and gives the locale's symbol. In "short file"
    // the text itself is readable, but the record is incomplete, so it is rejected as a whole.
    void currencyName_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("three blanks") << padded(hex("03202020"), 256) << QStringLiteral("лв");
        QTest::newRow("empty text") << padded(hex("00"), 256) << QStringLiteral("лв");
        QTest::newRow("euro") << padded(hex("03455552"), 256) << QStringLiteral("EUR");
        QTest::newRow("cyrillic") << padded(hex("04ebe5e2e0"), 256) << QStringLiteral("лева");
        QTest::newRow("short file") << hex("03455552") << QStringLiteral("лв");
    }
    void currencyName()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        put(QStringLiteral("VLTA.STP"), file);
        LoadCurrencyName();
        QCOMPARE(CurrencyName.text(), expected);
    }

    // The orders must be a permutation of 0..5. One bad entry resets all six to index order
    // instead of being repaired alone: {0, 1, 2, 3, 4, 4} has no 5 and becomes {0, 1, 2, 3, 4, 5}.
    void sectionOrders_data()
    {
        QTest::addColumn<QList<int>>("orders");
        QTest::addColumn<QList<int>>("expected");
        const QList<int> straight{0, 1, 2, 3, 4, 5};
        QTest::newRow("a repeated order") << QList<int>{0, 1, 2, 3, 4, 4} << straight;
        QTest::newRow("beyond 5") << QList<int>{0, 1, 2, 3, 4, 6} << straight;
        QTest::newRow("negative") << QList<int>{-1, 1, 2, 3, 4, 5} << straight;
        QTest::newRow("a valid permutation")
            << QList<int>{5, 4, 3, 2, 1, 0} << QList<int>{5, 4, 3, 2, 1, 0};
    }
    // Each flag follows a different pattern over the indexes, so swapped or shifted fields would
    // show. Only the orders may be repaired; the flags and the two document-wide options must
    // survive even when the orders are reset.
    void sectionOrders()
    {
        QFETCH(QList<int>, orders);
        QFETCH(QList<int>, expected);
        TDocSectionsRec rec;
        for (int i = 0; i < 6; ++i) {
            rec.Sections[i].Print = i % 2 == 0;
            rec.Sections[i].NewPage = i == 3;
            rec.Sections[i].KeepLayout = i == 4;
            rec.Sections[i].Order = orders[i];
        }
        rec.ShowComponents = false;
        rec.FullDetail = true;
        put(QStringLiteral("CmnDDoc.DDS"), DocSectionsToBytes(rec));
        LoadDocSetup();
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(DocSections.Sections[i].Order, expected[i]);
            QCOMPARE(DocSections.Sections[i].Print, i % 2 == 0);
            QCOMPARE(DocSections.Sections[i].NewPage, i == 3);
            QCOMPARE(DocSections.Sections[i].KeepLayout, i == 4);
        }
        QVERIFY(!DocSections.ShowComponents);
        QVERIFY(DocSections.FullDetail);
    }

    // The seven bytes map to the header fields in turn: 00 clears Title, ff and 02 set AnimalKind
    // and RationName, and the last byte sets Value.
    void anyNonZeroByteIsTrue()
    {
        put(QStringLiteral("HeaderDoc.DDS"), hex("00ff0200000001"));
        LoadDocSetup();
        QVERIFY(!DocHeader.Title);
        QVERIFY(DocHeader.AnimalKind);
        QVERIFY(DocHeader.RationName);
        QVERIFY(!DocHeader.Footer);
        QVERIFY(DocHeader.Value);
        // A short header file gives the defaults.
        put(QStringLiteral("HeaderDoc.DDS"), hex("000000"));
        // The three zero bytes would switch Title off if they were used. It comes back true, so a
        // short file is ignored entirely and not applied field by field.
        LoadDocSetup();
        QVERIFY(DocHeader.Title && DocHeader.Date);
    }

    // Unlike the other files, a short margins file is used as far as it goes. Whole 8-byte values
    // are taken in turn, a partial one is dropped, and missing margins become 0. Line spacing is
    // replaced by 1.2 when it is zero at one decimal: 0.04 rounds to 0.0 and is replaced, while
    // 0.06 rounds to 0.1 and is kept as 0.06, not as the rounded value.
    void margins_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<double>>("expected");
        QTest::newRow("line spacing 0.04 is zero at one decimal")
            << doubles({10, 11, 12, 13, 0.04}) << QList<double>{10, 11, 12, 13, 1.2};
        QTest::newRow("line spacing 0.06 rounds to 0.1")
            << doubles({10, 11, 12, 13, 0.06}) << QList<double>{10, 11, 12, 13, 0.06};
        QTest::newRow("line spacing 0")
            << doubles({1, 2, 3, 4, 0}) << QList<double>{1, 2, 3, 4, 1.2};
        QTest::newRow("three records") << doubles({7, 8, 9}) << QList<double>{7, 8, 9, 0, 1.2};
        // These 28 bytes hold three values and half of a fourth, so Right is 0 just as with
        // exactly three.
        QTest::newRow("three and a half records")
            << doubles({7, 8, 9}) + QByteArray(4, '\x01') << QList<double>{7, 8, 9, 0, 1.2};
        QTest::newRow("empty file") << QByteArray() << QList<double>{0, 0, 0, 0, 1.2};
    }
    void margins()
    {
        QFETCH(QByteArray, file);
        QFETCH(QList<double>, expected);
        put(QStringLiteral("MARGINS.STP"), file);
        // The value 99 occurs in no row, so a margin that LoadMargins() failed to set would stand
        // out.
        PageMargins = TPageMargins{99, 99, 99, 99, 99};
        LoadMargins();
        const QList<double> got{PageMargins.Top, PageMargins.Bottom, PageMargins.Left,
                                PageMargins.Right, PageMargins.LineSpacing};
        QCOMPARE(got, expected);
    }

    // Covers both cases at once: the screen font and estimate files are too short, and the printer
    // font file is never written.
    void fontAndEstimateKeepTheirValueWhenShortOrMissing()
    {
        TFontRec font;
        font.Name = QStringLiteral("Keep");
        font.Size = 12;
        ScreenFont = font;
        PrinterFont = font;
        EstimParamCode = 5;
        // A full font record has 268 bytes, 256 for the name and 12 for the rest, so this one is a
        // single byte short. The estimate file below has two of its four bytes.
        put(QStringLiteral("SCRFONT.STP"), QByteArray(267, '\x01'));
        put(QStringLiteral("ESTIM.STP"), hex("0700"));
        LoadScreenFont();
        LoadPrinterFont();
        LoadEstimParam();
        QCOMPARE(ScreenFont.Name.text(), QStringLiteral("Keep"));
        QCOMPARE(PrinterFont.Size, 12);
        QCOMPARE(EstimParamCode, 5);
    }

    // The screen font read from its file keeps to the screen font dialog's
    // sizes 8..16; the printer font keeps any size a font can take, and a
    // record with a size no font can take leaves the font held as it was.
    void fontSizeWhenRead_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("read");
        QTest::addColumn<QString>("name");
        const QString stored = QStringLiteral("DejaVu Sans");
        const QString held = QStringLiteral("Held Font");
        // An out-of-range screen size is pulled to the nearer limit and the rest of the record is
        // still used: 500 gives 16, and 0 gives 8 with the stored name.
        QTest::addRow("screen 500") << "SCRFONT.STP" << 500 << 16 << stored;
        QTest::addRow("screen 16") << "SCRFONT.STP" << 16 << 16 << stored;
        QTest::addRow("screen 8") << "SCRFONT.STP" << 8 << 8 << stored;
        QTest::addRow("screen 0") << "SCRFONT.STP" << 0 << 8 << stored;
        QTest::addRow("screen -20") << "SCRFONT.STP" << -20 << 8 << stored;
        QTest::addRow("printer 500") << "PRNFONT.STP" << 500 << 500 << stored;
        QTest::addRow("printer 72") << "PRNFONT.STP" << 72 << 72 << stored;
        QTest::addRow("printer 4") << "PRNFONT.STP" << 4 << 4 << stored;
        QTest::addRow("printer 1") << "PRNFONT.STP" << 1 << 1 << stored;
        // Here the whole record is refused, so both the name and the size 11 come from the font
        // held before the load.
        QTest::addRow("printer 0") << "PRNFONT.STP" << 0 << 11 << held;
        QTest::addRow("printer -20") << "PRNFONT.STP" << -20 << 11 << held;
    }
    // The stored and the held font differ in name, which tells a corrected record from a rejected
    // one; the size alone might not.
    void fontSizeWhenRead()
    {
        QFETCH(QString, file);
        QFETCH(int, stored);
        QFETCH(int, read);
        QFETCH(QString, name);
        TFontRec font;
        font.Name = QStringLiteral("DejaVu Sans");
        font.Size = stored;
        put(file, FontRecToBytes(font));
        TFontRec held;
        held.Name = QStringLiteral("Held Font");
        held.Size = 11;
        ScreenFont = held;
        PrinterFont = held;
        file == "SCRFONT.STP" ? LoadScreenFont() : LoadPrinterFont();
        // Both operands are globals of the same type, so the reference binds to the loaded font
        // itself and no copy is made.
        const TFontRec &loaded = file == "SCRFONT.STP" ? ScreenFont : PrinterFont;
        QCOMPARE(loaded.Name.text(), name);
        QCOMPARE(loaded.Size, read);
    }

    // Pins the on-disk format byte by byte. A round trip alone would still pass if saving and
    // loading changed in the same way, leaving existing files unreadable.
    void writtenFilesHoldTheExpectedBytes()
    {
        CurrencyName = QStringLiteral("лв");
        EstimParamCode = 0x01020304;
        PageMargins = TPageMargins{10, 20, 2.5, -1, 1.2};
        DocHeader = DefaultDocHeader();
        DocHeader.Footer = false;
        DocSections = DefaultDocSections();
        // An order outside 0..5 is written as it stands; the repair happens on loading. The value
        // 0x100 gives 00 01 00 00, which shows that the field takes four bytes, lowest first.
        DocSections.Sections[5].Order = 0x100;
        DocSections.FullDetail = false;
        TFontRec font;
        font.Name = QStringLiteral("Arial");
        font.Size = 10;
        font.Color = 0xFF000008u;
        font.Style = 3;
        font.Charset = 204;
        font.Pitch = 2;
        ScreenFont = font;
        // The same record is reused, so Charset is still 204 here. Both files nevertheless hold 1
        // in that place, as saving doesn't take it from the font.
        font.Name = QStringLiteral("Щ");
        font.Size = -11;
        font.Color = 0x00123456;
        font.Style = 0;
        font.Pitch = 0;
        PrinterFont = font;

        SaveSetup();

        QCOMPARE(get(QStringLiteral("VLTA.STP")), padded(hex("02ebe2"), 256));
        QCOMPARE(get(QStringLiteral("ESTIM.STP")), hex("04030201"));
        // Five doubles in the order Top, Bottom, Left, Right, LineSpacing. The negative margin is
        // stored unchanged, as 00 00 00 00 00 00 f0 bf.
        QCOMPARE(get(QStringLiteral("MARGINS.STP")), hex("0000000000002440"
                                                         "0000000000003440"
                                                         "0000000000000440"
                                                         "000000000000f0bf"
                                                         "333333333333f33f"));
        QCOMPARE(get(QStringLiteral("HeaderDoc.DDS")), hex("01010100010101"));
        // Each section takes eight bytes: three flags, a zero filler and the order. Four more
        // bytes follow with the two document-wide options and filler, 52 in all.
        QCOMPARE(get(QStringLiteral("CmnDDoc.DDS")), hex("0100000000000000"
                                                         "0101010001000000"
                                                         "0100000002000000"
                                                         "0100000003000000"
                                                         "0100000004000000"
                                                         "0100000000010000"
                                                         "01000000"));
        // Name field of 256 bytes, size, colour, style, character set 1, pitch.
        QCOMPARE(get(QStringLiteral("SCRFONT.STP")),
                 padded(hex("05417269616c"), 256) + hex("0a000000"
                                                        "080000ff"
                                                        "03"
                                                        "01"
                                                        "02"
                                                        "00"));
        // The size -11 is stored as a signed 32-bit number, f5 ff ff ff, and the colour 0x00123456
        // as 56 34 12 00.
        QCOMPARE(get(QStringLiteral("PRNFONT.STP")), padded(hex("01d9"), 256) + hex("f5ffffff"
                                                                                    "56341200"
                                                                                    "00"
                                                                                    "01"
                                                                                    "00"
                                                                                    "00"));
    }

    // The values differ from the defaults, so a setting that fell back to its default on loading
    // would be noticed. The euro sign is among the characters that Windows-1251 can hold.
    void savedSettingsLoadBack()
    {
        CurrencyName = QStringLiteral("Евро €");
        EstimParamCode = 77;
        PageMargins = TPageMargins{1.5, 2.5, 3.5, 4.5, 1.5};
        DocHeader = DefaultDocHeader();
        DocHeader.Date = false;
        DocSections = DefaultDocSections();
        DocSections.Sections[2].Print = false;
        TFontRec font;
        font.Name = QStringLiteral("DejaVu Sans");
        font.Size = 11;
        font.Style = 5;
        font.Charset = 1;
        ScreenFont = font;
        SaveSetup();

        CurrencyName = QString();
        // The estimate code and the font must be changed before loading, because a failed load
        // would leave the saved values in memory and the checks would pass anyway. Margins, header
        // and sections don't need this, as a failed load gives them defaults.
        EstimParamCode = 0;
        ScreenFont = TFontRec{};
        LoadSetup();
        QCOMPARE(CurrencyName.text(), QStringLiteral("Евро €"));
        QCOMPARE(EstimParamCode, 77);
        QCOMPARE(PageMargins.Left, 3.5);
        QCOMPARE(PageMargins.LineSpacing, 1.5);
        QVERIFY(!DocHeader.Date);
        QVERIFY(!DocSections.Sections[2].Print);
        QCOMPARE(ScreenFont.Name.text(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(ScreenFont.Size, 11);
        QCOMPARE(ScreenFont.Style, quint8(5));
    }

    // Saving neither fails nor drops the character: the lira sign becomes one question mark, 3f,
    // after the length 1. The original text can't be recovered from the file.
    void aCurrencyOutsideTheCodePageIsStoredAsQuestionMarks()
    {
        CurrencyName = QStringLiteral("₺");
        SaveCurrencyName();
        QCOMPARE(get(QStringLiteral("VLTA.STP")), padded(hex("013f"), 256));
    }

    // A folder that bears the sections file's name makes opening it for writing fail.
    // SaveDocSetup() writes the sections first and goes on to the header only if that worked, so
    // the two files don't drift apart.
    void headerIsWrittenOnlyWhenTheSectionsFileCouldBe()
    {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("CmnDDoc.DDS")));
        DocHeader = DefaultDocHeader();
        DocSections = DefaultDocSections();
        SaveDocSetup();
        QVERIFY(!exists(QStringLiteral("HeaderDoc.DDS")));
    }

    // Saving must not create the folder, and loading from it behaves as with an empty one, giving
    // the default currency.
    void aMissingFolderIsSkippedSilently()
    {
        SettingsFolder = QDir(m_dir->path()).filePath(QStringLiteral("none"));
        SaveSetup();
        LoadSetup();
        QVERIFY(!QFileInfo::exists(SettingsFolder));
        QCOMPARE(CurrencyName.text(), QStringLiteral("лв"));
    }

    // The kept names mark the limits of the patterns: the .DDS and .TGP files aren't covered,
    // "x.STP.bak" has the extension only in the middle, and "STP" has no dot.
    void clearSettingsDeletesItsPatternsInAnyCase()
    {
        const QStringList gone{"VLTA.STP", "scrfont.stp", "RPkztGrid.GRD", "x.Grd",
                               "a.RLG",    "b.clm",       "c.CAR"};
        const QStringList kept{"HeaderDoc.DDS", "CmnDDoc.DDS", "TMPGRIDP.TGP", "x.STP.bak", "STP"};
        for (const QString &n : gone + kept)
            put(n, "x");
        // A folder whose name matches a pattern has to survive, as only files are deleted.
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.STP")));
        ClearSettings();
        for (const QString &n : gone)
            QVERIFY2(!exists(n), qPrintable(n));
        for (const QString &n : kept)
            QVERIFY2(exists(n), qPrintable(n));
        QVERIFY(exists(QStringLiteral("folder.STP")));
    }

    // PrinterReady() depends on PrinterPresent: when false it shows one message and returns false,
    // when true it says nothing. The messages are set up first because the expected text is built
    // from them.
    void withoutAPrinterOnlyThePreviewIsOffered()
    {
        SetUtilityMessages();
        DialogScript script;
        PrinterPresent = false;
        script.ok();
        QVERIFY(!PrinterReady());
        QCOMPARE(script.texts(), QStringList{MsgNoPrinter + QLatin1Char('\n') + MsgPreviewOnly});
        // The preview box is then an A4 page at the screen's resolution.
        ScreenPixelsPerInch = 96;
        QWidget box;
        SizePreviewBox(&box, 100);
        // At 96 pixels per inch, 210 mm is 793.7 pixels, rounded to 794, and 297 mm is 1122.5,
        // rounded to 1123; the box is 20 pixels taller than that, 1143.
        QCOMPARE(box.width(), int(std::lround(96 * 210 / 25.4)));
        QCOMPARE(box.height(), int(std::lround(96 * 297 / 25.4)) + 20);
        PrinterPresent = true;
        QVERIFY(PrinterReady());
        // The earlier message has already been read through texts(), so an empty list here means
        // that the second call added none.
        QVERIFY(script.texts().isEmpty());
    }
};

// The printer test creates a QWidget, which requires a running QApplication; this macro provides
// one when the test is built with Qt Widgets.
QTEST_MAIN(TestStpUtil)
#include "test_stputil.moc"
