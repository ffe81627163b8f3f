/*
 * Builds a small fixed-size dialog whose measures follow from its texts and fonts. The constructor
 * creates the widgets once, and FormShow fills and places them, both there and at each showing, so
 * a screen font changed in between is taken up. The order inside FormShow matters: texts and fonts
 * come first, then the label sizes, then the panels around them and last the size of the dialog.
 */
#include "core/about.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

#include "core/DclDjb.h"
#include "core/utility.h"
#include "platform/ui/CommandGuard.h"

namespace {

// The logo: a band of fields under the sky, seven times as wide as high.
QPixmap logo(int height)
{
    // The shapes are placed in fractions of the height, so the picture keeps its proportions at
    // another size. At height 40 it is 280 by 40 pixels.
    QPixmap pm(7 * height, height);
    QPainter p(&pm);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(90, 160, 230));
    sky.setColorAt(1, QColor(200, 230, 255));
    p.fillRect(pm.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 150, 40));
    // The ellipses reach past the edges and the pixmap cuts them off. At height 40 this one runs
    // from x -40 to 160 and from y 22 to 70, so only its top shows as a hill.
    p.drawEllipse(QRectF(-height, height * 0.55, 5.0 * height, height * 1.2));
    p.setBrush(QColor(120, 190, 60));
    p.drawEllipse(QRectF(2.5 * height, height * 0.6, 6.0 * height, height * 1.2));
    p.setBrush(QColor(240, 200, 40));
    p.drawEllipse(QRectF(5.6 * height, height * 0.12, height * 0.35, height * 0.35));
    return pm;
}

// The width of each of the upper panel's two bevels.
constexpr int BevelWidth = 1;

} // namespace

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    // CustomizeWindowHint switches off the default title bar hints, so the window gets just those
    // listed here, without minimise and maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::yellow);
    setPalette(pal);
    setAutoFillBackground(true);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(BevelWidth);
    Panel1Inner = new QFrame(Panel1);
    Panel1Inner->setObjectName(QStringLiteral("Panel1Inner"));
    Panel1Inner->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1Inner->setLineWidth(BevelWidth);
    // The labels are children of Panel1, so their positions in FormShow count from the panel's
    // corner.
    auto label = [this](const QString &name) {
        auto *l = new QLabel(Panel1);
        l->setObjectName(name);
        return l;
    };
    ProgramIcon = label(QStringLiteral("ProgramIcon"));
    ProgramIcon->setScaledContents(true);
    ProductName = label(QStringLiteral("ProductName"));
    Comments = label(QStringLiteral("Comments"));
    Comments2 = label(QStringLiteral("Comments2"));
    Version = label(QStringLiteral("Version"));
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    OKButton = new QPushButton(Panel2);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    ConnectCommand(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    FormShow();
}

void TAboutBox::showEvent(QShowEvent *event)
{
    // The layout comes before the centring below, which needs the final size.
    FormShow();
    QDialog::showEvent(event);
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void TAboutBox::FormShow()
{
    setWindowTitle(QStringLiteral("За програмата ЗЕЛТА 2004"));
    ProductName->setText(QStringLiteral("ЗЕЛТА 2004"));
    Comments->setText(QStringLiteral("Съставяне и оптимизирание на"));
    Comments2->setText(QStringLiteral("дажби за преживни и други животни"));
    Version->setText(QStringLiteral("версия") + QStringLiteral(" 3.51"));
    OKButton->setText(QStringLiteral("ДА"));

    if (!ScreenFont.Name.isEmpty())
        ApplyFontRecord(ScreenFont, this);
    // The screen font's size is overridden by fixed ones, 9, 14 and 11 points, while its family
    // stays.
    QFont f = font();
    f.setPointSize(9);
    setFont(f);
    QFont name = f;
    name.setBold(true);
    name.setPointSize(14);
    ProductName->setFont(name);
    QFont comment = f;
    comment.setBold(true);
    comment.setPointSize(11);
    Comments->setFont(comment);
    Comments2->setFont(comment);
    Version->setFont(f);

    const int logoH = 40;
    ProgramIcon->setPixmap(logo(logoH));
    // The contents start inside both bevels.
    const int bevels = 2 * BevelWidth;
    ProgramIcon->setGeometry(10, bevels, 7 * logoH, logoH);

    const QList<QLabel *> lines{ProductName, Comments, Comments2, Version};
    // QRect's right() and bottom() give the last pixel inside, hence the + 1 here and below. The
    // icon ends at 10 + 280 = 290, so the panel is at least 320 wide, and a longer text widens it.
    int widest = ProgramIcon->geometry().right() + 1;
    for (QLabel *l : lines) {
        l->resize(l->sizeHint());
        widest = std::max(widest, l->width());
    }
    const int panelW = widest + 30;
    int y = ProgramIcon->geometry().bottom() + 1 + 25;
    ProductName->move((panelW - ProductName->width()) / 2, y);
    y = ProductName->geometry().bottom() + 1 + 15;
    Comments->move((panelW - Comments->width()) / 2, y);
    y = Comments->geometry().bottom() + 1 + 5;
    Comments2->move((panelW - Comments2->width()) / 2, y);
    y = Comments2->geometry().bottom() + 1 + 15;
    Version->move((panelW - Version->width()) / 2, y);
    const int panelH = Version->geometry().bottom() + 1 + 15;
    Panel1->setGeometry(0, 0, panelW, panelH);
    Panel1Inner->setGeometry(
        Panel1->rect().adjusted(BevelWidth, BevelWidth, -BevelWidth, -BevelWidth));
    // The inner frame shares its parent with the labels and covers nearly the whole panel, so it
    // has to lie beneath them.
    Panel1Inner->lower();

    const QFontMetrics bfm(OKButton->font());
    OKButton->resize(5 * bfm.horizontalAdvance(OKButton->text()), bfm.height() + 20);
    // The lower panel is twice as high as the button, which leaves half a button height free above
    // and below it.
    Panel2->setGeometry(0, panelH, panelW, 2 * OKButton->height());
    OKButton->move((panelW - OKButton->width()) / 2, OKButton->height() / 2);
    setFixedSize(panelW, panelH + Panel2->height());
}
