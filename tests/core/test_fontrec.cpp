/*
 * Checks how font settings pass between a FontInfo or a widget and a TFontRec; the character set
 * comes out as 1 in both directions. FontToRecord() fills a record, ApplyFontRecord() writes one
 * into a FontInfo or into a widget's font and palette, and the compare functions give the
 * difference as a number. Each test builds its own fonts, records and labels, so the order in
 * which they run does not matter.
 */
#include <QLabel>
#include <QTest>

#include "core/utility.h"

namespace {
// The default charset of 1 is the one that the record functions hand out. Tests pass another
// value, such as 204 or 7, to show that it gets replaced.
FontInfo makeFont(const QString &family, int size, quint8 style, quint32 color, quint8 charset = 1)
{
    FontInfo f;
    f.font = QFont(family);
    f.font.setPointSize(size);
    setFontStyleBits(f.font, style);
    f.color = color;
    f.charset = charset;
    return f;
}
} // namespace

// Font records: taken from a font, applied to one, compared.
class TestFontRec : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordTakesTheFontWithTheDefaultCharset()
    {
        FontInfo f = makeFont(QStringLiteral("DejaVu Sans"), 11, FontStyleBold | FontStyleUnderline,
                              0x000000FF, 204);
        f.pitch = FontPitchFixed;
        TFontRec rec;
        FontToRecord(f, rec);
        QCOMPARE(rec.Name.text(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(rec.Size, 11);
        QCOMPARE(rec.Color, 0x000000FFu);
        QCOMPARE(rec.Style, quint8(FontStyleBold | FontStyleUnderline));
        QCOMPARE(rec.Pitch, quint8(FontPitchFixed));
        QCOMPARE(rec.Charset, quint8(1));

        // A family of 300 characters is cut to the 255 that the record's name holds.
        FontInfo longName = f;
        longName.font.setFamily(QString(300, QLatin1Char('F')));
        FontToRecord(longName, rec);
        QCOMPARE(rec.Name.size(), 255);
    }

    void applyingARecordGivesTheDefaultCharset()
    {
        TFontRec rec;
        rec.Name = QStringLiteral("DejaVu Serif");
        rec.Size = 14;
        rec.Color = 0x00102030;
        rec.Style = FontStyleItalic | FontStyleStrikeOut;
        rec.Charset = 204;
        rec.Pitch = FontPitchVariable;
        // The starting values differ from the record's, so a field that was not applied shows up
        // below.
        FontInfo f = makeFont(QStringLiteral("x"), 8, FontStyleBold, 0, 7);
        ApplyFontRecord(rec, f);
        QCOMPARE(f.font.family(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(f.font.pointSize(), 14);
        // The style is replaced and not merged: the bold bit set in makeFont() must be gone.
        QVERIFY(!f.font.bold());
        QVERIFY(f.font.italic() && f.font.strikeOut());
        QCOMPARE(f.color, 0x00102030u);
        QCOMPARE(f.charset, quint8(1));
        QCOMPARE(f.pitch, quint8(FontPitchVariable));
        // The record's own character set still counts in a comparison.
        QCOMPARE(CompareFontToRecord(f, rec), quint8(1));
        // With 1 on both sides the last difference goes away, and the result falls from 1 to 0.
        rec.Charset = 1;
        QCOMPARE(CompareFontToRecord(f, rec), quint8(0));
    }

    // A record without a name (no font chosen yet) keeps the family the
    // widget has from the desktop: an empty family would leave the face to
    // each text's script, measured in one face and drawn in another.
    void aRecordWithoutANameKeepsTheFamily()
    {
        QLabel window;
        const QString family = window.font().family();
        QVERIFY(!family.isEmpty());
        TFontRec rec;
        rec.Size = 12;
        ApplyFontRecord(rec, &window);
        QCOMPARE(window.font().family(), family);
        QCOMPARE(window.font().pointSize(), 12);
        // The FontInfo form keeps its family in the same way as the widget form.
        FontInfo f = makeFont(QStringLiteral("DejaVu Serif"), 8, 0, 0, 0);
        ApplyFontRecord(rec, f);
        QCOMPARE(f.font.family(), QStringLiteral("DejaVu Serif"));
    }

    void widgetsCarryTheAppliedRecord()
    {
        QLabel window, other;
        TFontRec rec;
        rec.Name = QStringLiteral("DejaVu Sans");
        rec.Size = 13;
        rec.Color = 0x000000FF;
        rec.Style = FontStyleBold;
        rec.Charset = 1;
        ApplyFontRecord(rec, &window);
        QCOMPARE(window.font().pointSize(), 13);
        // The lowest byte of the colour is red: 0x000000FF gives QColor(255, 0, 0).
        QCOMPARE(window.palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(CompareFontToRecord(&window, rec), quint8(0));
        TFontRec back;
        FontToRecord(&window, back);
        QCOMPARE(back.Name.text(), rec.Name.text());
        QCOMPARE(back.Color, rec.Color);
        ApplyFontRecord(rec, &other);
        QCOMPARE(CompareFonts(&window, &other), quint8(0));
    }

    // The record's colour is that of enabled text: a disabled control still
    // shows greyed text, as it did before.
    void disabledControlsStayGreyed()
    {
        QLabel label;
        // Read before the record is applied, since applying it changes the label's palette.
        const QColor greyed = label.palette().color(QPalette::Disabled, QPalette::WindowText);
        TFontRec rec;
        rec.Name = QStringLiteral("DejaVu Sans");
        rec.Size = 10;
        rec.Color = 0x00000000; // black
        ApplyFontRecord(rec, &label);
        QCOMPARE(label.palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::black));
        QCOMPARE(label.palette().color(QPalette::Inactive, QPalette::WindowText),
                 QColor(Qt::black));
        QCOMPARE(label.palette().color(QPalette::Disabled, QPalette::WindowText), greyed);
        // A fresh label supplies the expected colour, so this holds under whatever palette the
        // desktop gives.
        QCOMPARE(label.palette().color(QPalette::Disabled, QPalette::ButtonText),
                 QLabel().palette().color(QPalette::Disabled, QPalette::ButtonText));
    }

    // The expected number has two independent parts. A difference in name, size or style adds 10,
    // and one in colour or character set adds 1, however many of them differ. "Tahoma" with colour
    // 5 against "Arial" with colour 0 gives 10 + 1 = 11.
    void compare_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("style");
        QTest::addColumn<uint>("color");
        QTest::addColumn<int>("charset");
        QTest::addColumn<int>("expected");
        QTest::newRow("equal") << "Arial" << 10 << 1 << 0u << 1 << 0;
        QTest::newRow("colour only") << "Arial" << 10 << 1 << 5u << 1 << 1;
        QTest::newRow("character set only") << "Arial" << 10 << 1 << 0u << 204 << 1;
        // Names are compared with their letter case, so "ARIAL" counts as another font.
        QTest::newRow("letter case of the name") << "ARIAL" << 10 << 1 << 0u << 1 << 10;
        QTest::newRow("size") << "Arial" << 11 << 1 << 0u << 1 << 10;
        QTest::newRow("style") << "Arial" << 10 << 0 << 0u << 1 << 10;
        QTest::newRow("name and colour") << "Tahoma" << 10 << 1 << 5u << 1 << 11;
        QTest::newRow("all") << "Tahoma" << 9 << 2 << 5u << 204 << 11;
    }
    void compare()
    {
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(int, style);
        QFETCH(uint, color);
        QFETCH(int, charset);
        QFETCH(int, expected);
        // The fixed side of each row is Arial, size 10, style 1, colour 0 and charset 1; rows are
        // read as differences from it.
        const FontInfo a = makeFont(QStringLiteral("Arial"), 10, 1, 0);
        const FontInfo b = makeFont(name, size, quint8(style), color, quint8(charset));
        QCOMPARE(int(CompareFonts(a, b)), expected);
        QCOMPARE(int(CompareFonts(b, a)), expected);
        // A record with the row's values must give the same number as the FontInfo did, which
        // keeps the two comparisons in step.
        TFontRec rec;
        rec.Name = name;
        rec.Size = size;
        rec.Style = quint8(style);
        rec.Color = color;
        rec.Charset = quint8(charset);
        QCOMPARE(int(CompareFontToRecord(a, rec)), expected);
    }
};

QTEST_MAIN(TestFontRec)
#include "test_fontrec.moc"
