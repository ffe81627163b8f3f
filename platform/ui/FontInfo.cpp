/*
 * Converts Qt fonts and colours to and from the numbers of a font record, and puts a whole
 * FontInfo on a widget and reads it back. QFont has no place for the colour code, character set
 * and pitch, so applyWidgetFont() keeps them in dynamic properties of the widget, and widgetFont()
 * reads the same properties. The code of the colour is kept, not just the colour it gave, so a
 * system colour comes back as a system colour.
 */
#include "platform/ui/FontInfo.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>
#include <cmath>

namespace {
const char *const kColorProperty = "zeltaFontColor";
const char *const kCharsetProperty = "zeltaFontCharset";
const char *const kPitchProperty = "zeltaFontPitch";

// An index without a case of its own gives the window text role. ColorWindowText relies on this:
// the low byte of 0xFF000008 is 8, which has no case.
QPalette::ColorRole systemRole(quint32 index)
{
    switch (index) {
    case 5:
        return QPalette::Base;
    case 13:
        return QPalette::Highlight;
    case 14:
        return QPalette::HighlightedText;
    case 15:
        return QPalette::Button;
    case 16:
        return QPalette::Mid;
    case 17:
        return QPalette::PlaceholderText;
    case 18:
        return QPalette::ButtonText;
    case 23:
        return QPalette::ToolTipText;
    case 24:
        return QPalette::ToolTipBase;
    default:
        return QPalette::WindowText;
    }
}
} // namespace

quint8 fontStyleBits(const QFont &font)
{
    quint8 s = 0;
    if (font.bold())
        s |= FontStyleBold;
    if (font.italic())
        s |= FontStyleItalic;
    if (font.underline())
        s |= FontStyleUnderline;
    if (font.strikeOut())
        s |= FontStyleStrikeOut;
    return s;
}

void setFontStyleBits(QFont &font, quint8 style)
{
    // A clear bit also resets its attribute, so bits from an earlier call do not linger.
    font.setBold(style & FontStyleBold);
    font.setItalic(style & FontStyleItalic);
    font.setUnderline(style & FontStyleUnderline);
    font.setStrikeOut(style & FontStyleStrikeOut);
}

int fontPointSize(const QFont &font)
{
    if (font.pointSize() > 0)
        return font.pointSize();
    // pointSize() is not positive for a font sized in pixels. At 96 dpi 16 pixels give 16 * 72 /
    // 96 = 12 points.
    if (font.pixelSize() > 0)
        return int(std::lround(font.pixelSize() * 72.0 / 96.0));
    return int(std::lround(font.pointSizeF()));
}

QColor colorFromCode(quint32 code)
{
    // The high bit decides first; only the low byte then counts as the index, whatever the bits
    // between hold.
    if (code & SystemColorFlag) {
        const QPalette pal = qobject_cast<QApplication *>(QCoreApplication::instance())
                                 ? QApplication::palette()
                                 : QPalette();
        return pal.color(QPalette::Active, systemRole(code & 0xFFu));
    }
    // Red is in the low byte, the reverse of QRgb: 0x0000FF is pure red and 0xFF0000 pure blue.
    return QColor(int(code & 0xFF), int((code >> 8) & 0xFF), int((code >> 16) & 0xFF));
}

quint32 colorToCode(const QColor &color)
{
    // A colour given as HSV or the like is converted first. Alpha is dropped, and the result never
    // names a system colour.
    const QColor c = color.toRgb();
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

FontInfo widgetFont(const QWidget *widget)
{
    FontInfo f;
    if (!widget)
        return f;
    f.font = widget->font();
    // A property that was never set reads as an invalid variant, and the default of FontInfo
    // stays.
    const QVariant color = widget->property(kColorProperty);
    if (color.isValid())
        f.color = color.toUInt();
    const QVariant charset = widget->property(kCharsetProperty);
    if (charset.isValid())
        f.charset = quint8(charset.toUInt());
    const QVariant pitch = widget->property(kPitchProperty);
    if (pitch.isValid())
        f.pitch = quint8(pitch.toUInt());
    return f;
}

void applyWidgetFont(QWidget *widget, const FontInfo &font)
{
    if (!widget)
        return;
    widget->setFont(font.font);
    QPalette pal = widget->palette();
    // A system colour is resolved here, once; the palette set below holds the plain colour.
    const QColor c = colorFromCode(font.color);
    // The colour of enabled text; disabled controls keep the style's greyed
    // text, so that they still look disabled.
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
        for (const QPalette::ColorRole r :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            pal.setColor(g, r, c);
    widget->setPalette(pal);
    widget->setProperty(kColorProperty, font.color);
    widget->setProperty(kCharsetProperty, uint(font.charset));
    widget->setProperty(kPitchProperty, uint(font.pitch));
}
