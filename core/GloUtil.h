#pragma once

#include <QFontMetrics>

class DBNavigator;
class QAbstractButton;
class QComboBox;
class QCheckBox;
class QDateTimeEdit;
class QLineEdit;
class QWidget;

// Sizing of controls from the font they are drawn with rather than from fixed
// pixel sizes. The metrics stand for the canvas that carries that font; a
// height is that of "Ag", a character width that of "n". A button or check
// box is never made smaller than its style needs to show its caption whole in
// its own font: a wider font or a style with wider margins than the rule
// allows for does not cut the caption.

void FitNavigator(DBNavigator *navigator);
void FitBitBtn(QAbstractButton *button, const QFontMetrics &canvas);
void FitSpeedButton(QAbstractButton *button, const QFontMetrics &canvas);
void FitButton(QAbstractButton *button, const QFontMetrics &canvas);
// The size FitBitBtn would give (height 2 pixels less); the button stays.
void MeasureBitBtn(const QAbstractButton *button, const QFontMetrics &canvas, int &W, int &H);
void FitEdit(QLineEdit *edit, const QFontMetrics &canvas, int MinChars, int MaxChars);
void FitComboBox(QComboBox *combo, const QFontMetrics &canvas, int MinChars);
void FitCheckBox(QCheckBox *box, const QFontMetrics &canvas);
void FitDatePicker(QDateTimeEdit *picker, const QFontMetrics &canvas);

// The width a window needs for its title bar to show its caption whole
// under a window manager: the caption in the title bar's font beside the
// window's icon and its buttons. The title bar's font is the desktop's title
// font, bold and a size above the application's font at least.
int CaptionBarWidth(const QWidget *window);
QFont CaptionBarFont();
// The caption as the title bar shows it: with the application's name after
// it, as the window system adds it.
QString CaptionBarText(const QWidget *window);

// The text metrics the sizing uses.
int TextHeightAg(const QFontMetrics &canvas);
int CharWidthN(const QFontMetrics &canvas);
// Width of a control's caption as it is shown (a mnemonic "&" takes no room).
int CaptionWidth(const QFontMetrics &canvas, const QString &caption);
