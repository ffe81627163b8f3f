#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

// Style bits and pitch codes of a stored font record.
enum : quint8 {
    FontStyleBold = 1,
    FontStyleItalic = 2,
    FontStyleUnderline = 4,
    FontStyleStrikeOut = 8,
};
enum : quint8 { FontPitchDefault = 0, FontPitchVariable = 1, FontPitchFixed = 2 };
constexpr quint8 DefaultCharset = 1;

// System colours: the high bit and the index of the colour.
constexpr quint32 SystemColorFlag = 0x80000000u;
constexpr quint32 ColorWindowText = 0xFF000008u;

// A font as a form or a control carries it: the Qt font with the colour of
// its text, its character set and its pitch.
struct FontInfo {
    QFont font;
    quint32 color = ColorWindowText;
    quint8 charset = DefaultCharset;
    quint8 pitch = FontPitchDefault;
};

quint8 fontStyleBits(const QFont &font);
void setFontStyleBits(QFont &font, quint8 style);
// Point size of a font; a font sized in pixels is converted at 96 dpi.
int fontPointSize(const QFont &font);

// Colour codes and Qt colours. A system colour maps to the application
// palette's matching role.
QColor colorFromCode(quint32 code);
quint32 colorToCode(const QColor &color);

// The font of a widget, with the colour, character set and pitch that were
// last applied to it (window text colour, default set and pitch otherwise).
FontInfo widgetFont(const QWidget *widget);
// Gives a widget the font, its text colour and remembers colour, character
// set and pitch for widgetFont().
void applyWidgetFont(QWidget *widget, const FontInfo &font);
