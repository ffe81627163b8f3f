#include "core/GloUtil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "core/DclDjb.h"
#include "platform/ui/DBNavigator.h"

namespace {
int glyphHeight(const QAbstractButton *button)
{
    return button->icon().isNull() ? 0 : button->iconSize().height();
}

int bitBtnWidth(const QAbstractButton *button, const QFontMetrics &canvas)
{
    const QString caption = button->text();
    int w = CaptionWidth(canvas, caption) + glyphHeight(button) + 10;
    if (!caption.isEmpty())
        w += 5;
    return w;
}

int roundHalfUp(double x)
{
    return int(std::lround(x));
}

// The least width the button's style needs to show its caption and icon
// whole, in the button's own font: the caption and icon with the style's
// margins and frame. A style's least width for every button with a caption
// (Fusion's 80 pixels) is a matter of looks and is not counted.
int styleWidth(const QAbstractButton *button)
{
    if (qobject_cast<const QToolButton *>(button))
        return button->sizeHint().width();
    const QFontMetrics fm(button->font());
    QSize contents = fm.size(Qt::TextShowMnemonic, button->text());
    if (!button->icon().isNull()) {
        contents.rwidth() += button->iconSize().width() + 4;
        contents.setHeight(qMax(contents.height(), button->iconSize().height()));
    }
    QStyleOptionButton opt;
    opt.initFrom(button); // no text: see above
    if (auto *p = qobject_cast<const QPushButton *>(button);
        p && (p->autoDefault() || p->isDefault()))
        opt.features |= QStyleOptionButton::AutoDefaultButton;
    return button->style()->sizeFromContents(QStyle::CT_PushButton, &opt, contents, button).width();
}

// The least height that holds the caption (in the button's own font) or the
// icon inside the frame the style draws around them.
int styleHeight(const QAbstractButton *button)
{
    const QStyle *style = button->style();
    int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    if (auto *p = qobject_cast<const QPushButton *>(button);
        p && (p->autoDefault() || p->isDefault()))
        frame += style->pixelMetric(QStyle::PM_ButtonDefaultIndicator, nullptr, button);
    return qMax(button->fontMetrics().height(), glyphHeight(button)) + 2 * frame;
}

// The rule's size, never less than the style needs.
void setButtonSize(QAbstractButton *button, int w, int h)
{
    button->setFixedSize(qMax(w, styleWidth(button)), qMax(h, styleHeight(button)));
}
} // namespace

int TextHeightAg(const QFontMetrics &canvas)
{
    return canvas.height();
}
int CharWidthN(const QFontMetrics &canvas)
{
    return canvas.horizontalAdvance(QLatin1Char('n'));
}

int CaptionWidth(const QFontMetrics &canvas, const QString &caption)
{
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) {
            ++i; // "&&" shows one "&"; "&x" shows "x"
        }
        shown += caption[i];
    }
    return canvas.horizontalAdvance(shown);
}

QFont CaptionBarFont()
{
    // The desktop's title font, bold, and never smaller than the
    // application's: window managers draw titles a size larger rather than
    // smaller.
    QFont title = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    const QFont app = QApplication::font();
    if (title.pointSizeF() < app.pointSizeF())
        title.setPointSizeF(app.pointSizeF());
    title.setPointSizeF(title.pointSizeF() + 1);
    title.setBold(true);
    return title;
}

QString CaptionBarText(const QWidget *window)
{
    if (!window || window->windowTitle().isEmpty())
        return QString();
    // The window system shows the application's name after the caption
    // (Qt's " — " + display name on X11), unless the caption ends with it.
    QString title = window->windowTitle();
    title.remove(QStringLiteral("[*]"));
    const QString app = QGuiApplication::applicationDisplayName();
    if (!app.isEmpty() && !title.endsWith(app))
        title += QStringLiteral(" \u2014 ") + app;
    return title;
}

int CaptionBarWidth(const QWidget *window)
{
    if (!window || window->windowTitle().isEmpty())
        return 0;
    const QFontMetrics fm(CaptionBarFont());
    const int bar = std::max(
        window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window), fm.height() + 8);
    // the icon and three buttons, each about as wide as the bar is high, and
    // the margins of the title on both sides
    return fm.horizontalAdvance(CaptionBarText(window)) + 4 * bar + 2 * fm.height();
}

void FitNavigator(DBNavigator *navigator)
{
    if (!navigator)
        return;
    const int n = navigator->visibleButtonCount();
    if (n == 0)
        return;
    navigator->setFixedWidth(n * (navigator->height() + 1) + 1);
}

void FitBitBtn(QAbstractButton *button, const QFontMetrics &canvas)
{
    if (!button)
        return;
    const int h = qMax(TextHeightAg(canvas), glyphHeight(button)) + 7;
    setButtonSize(button, bitBtnWidth(button, canvas), h);
}

void FitSpeedButton(QAbstractButton *button, const QFontMetrics &canvas)
{
    FitBitBtn(button, canvas);
}

void FitButton(QAbstractButton *button, const QFontMetrics &canvas)
{
    if (!button)
        return;
    setButtonSize(button, CaptionWidth(canvas, button->text()) + 10, TextHeightAg(canvas) + 12);
}

void MeasureBitBtn(const QAbstractButton *button, const QFontMetrics &canvas, int &W, int &H)
{
    if (!button)
        return;
    W = qMax(bitBtnWidth(button, canvas), styleWidth(button));
    H = qMax(qMax(TextHeightAg(canvas), glyphHeight(button)) + 5, styleHeight(button));
}

void FitEdit(QLineEdit *edit, const QFontMetrics &canvas, int MinChars, int MaxChars)
{
    if (!edit)
        return;
    const int n = CharWidthN(canvas);
    if (MinChars > 0 && (MaxChars == 0 || MinChars < MaxChars))
        edit->setMinimumWidth(MinChars * n);
    if (MaxChars > 0 && MinChars < MaxChars)
        edit->setMaximumWidth(MaxChars * n);
    edit->setFixedHeight(TextHeightAg(canvas) + 8);
}

void FitComboBox(QComboBox *combo, const QFontMetrics &canvas, int MinChars)
{
    if (!combo)
        return;
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i)
        widest = qMax(widest, canvas.horizontalAdvance(combo->itemText(i)));
    const bool hasItems = combo->count() > 0;
    int minW = 0;
    int maxW = 0;
    if (MinChars > 0 && (!hasItems || MinChars < widest)) {
        minW = roundHalfUp(1.5 * CtrlHeightUnit) + MinChars * CharWidthN(canvas);
        combo->setMinimumWidth(minW);
    }
    if (hasItems && MinChars < widest) {
        maxW = 3 * CtrlHeightUnit + widest;
        combo->setMaximumWidth(maxW);
    }
    const int w = qMax(qMax(maxW, minW), 6 * CtrlHeightUnit);
    const int h = qMax(TextHeightAg(canvas) + 5, int(CtrlHeightUnit));
    combo->setFixedHeight(h);
    combo->resize(qBound(combo->minimumWidth(), w, combo->maximumWidth()), h);
}

void FitCheckBox(QCheckBox *box, const QFontMetrics &canvas)
{
    if (!box)
        return;
    // The rule's width, and never less than the style needs for its box and
    // caption: the caption is not cut where the style's box and spacing are
    // wider than the rule allows.
    box->setFixedSize(qMax(CaptionWidth(canvas, box->text()) + roundHalfUp(1.5 * CtrlHeightUnit),
                           box->sizeHint().width()),
                      qMax(TextHeightAg(canvas) + 5, int(CtrlHeightUnit)));
}

void FitDatePicker(QDateTimeEdit *picker, const QFontMetrics &canvas)
{
    if (!picker)
        return;
    // never narrower than the style needs to show the whole date
    picker->setFixedSize(qMax(12 * CharWidthN(canvas) + roundHalfUp(1.5 * CtrlHeightUnit),
                              picker->sizeHint().width()),
                         qMax(TextHeightAg(canvas) + 5, int(CtrlHeightUnit)) + 5);
}
