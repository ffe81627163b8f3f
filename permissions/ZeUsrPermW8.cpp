/*
 * Shows a window with one button and lays it out from the measured widths of its texts, so the
 * sizes follow the font in use. The constructor creates the button without a geometry; the show
 * event supplies it.
 */
#include "permissions/ZeUsrPermW8.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QShowEvent>

#include <cmath>

#include "permissions/GrantPermissions.h"
#include "platform/ui/CommandGuard.h"

TForm1 *Form1 = nullptr;

namespace {

// Pixels from a real: the nearest whole number, halves to even.
int pixels(double value)
{
    // With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(value));
}

} // namespace

TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Zelta Permissions"));
    QFont f(QStringLiteral("MS Sans Serif"));
    setFont(f);
    Button1 = new QPushButton(QStringLiteral("System Permissions"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    ConnectCommand(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window, and need no new layout.
    if (!event->spontaneous())
        FormShow();
}

void TForm1::FormShow()
{
    QFont f = font();
    f.setPointSize(10);
    setFont(f);
    const QFontMetrics metrics(f);
    const int windowWidth = 3 * metrics.horizontalAdvance(windowTitle());
    const int buttonWidth = pixels(1.3 * metrics.horizontalAdvance(Button1->text()));
    const int buttonHeight = pixels(1.5 * metrics.height());
    const int buttonLeft = pixels(0.5 * (windowWidth - buttonWidth));
    const int buttonTop = buttonHeight;
    Button1->setGeometry(buttonLeft, buttonTop, buttonWidth, buttonHeight);
    // With a font height of 24 the button is 36 high at top 36, and the window 180 high.
    resize(windowWidth, 4 * buttonTop + buttonHeight);
}

void TForm1::Button1Click()
{
    perm::GrantPermissions();
    close();
}
