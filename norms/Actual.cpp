/*
 * Builds a dialog of three check boxes and a Yes/Cancel pair, and places everything by hand from
 * font metrics. The constructor creates the widgets and lays them out once; showing the dialog
 * repeats the layout, so it fits the state at that moment. Nothing here acts on the ticks: the
 * buttons only accept or reject, and the boxes are left for the caller to read.
 */
#include "norms/Actual.h"

#include "core/DclDjb.h"
#include "core/GloUtil.h"
#include "core/utility.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QPushButton>

#include "platform/ui/CommandGuard.h"
#include <algorithm>
#include <cmath>

namespace {

QFrame *panel(QWidget *parent, const char *name)
{
    auto *f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(QFrame::NoFrame);
    return f;
}

QCheckBox *check(QWidget *parent, const char *name, const QString &caption, bool checked)
{
    auto *c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(checked);
    return c;
}

} // namespace

TActualForm::TActualForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ActualForm"));
    setWindowTitle(QStringLiteral("Актуализиране на норми"));
    // No close box and no system menu: the two buttons are the ways out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    UPanel = panel(this, "UPanel");
    LPanel = panel(this, "LPanel");
    RPanel = panel(this, "RPanel");
    DPanel = panel(this, "DPanel");
    InfoBox = new QGroupBox(QStringLiteral(" Актуализиране на "), this);
    InfoBox->setObjectName(QStringLiteral("InfoBox"));
    CNormPkzt = check(InfoBox, "CNormPkzt", QStringLiteral("Норми за показатели"), true);
    CRestr = check(InfoBox, "CRestr", QStringLiteral("Общи ограничения за сухото вещество"), true);
    CNormSrvn = check(InfoBox, "CNormSrvn", QStringLiteral("Ограничения за суровините"), false);
    YesBtn = new QPushButton(QStringLiteral("Да"), DPanel);
    YesBtn->setObjectName(QStringLiteral("YesBtn"));
    YesBtn->setDefault(true);
    CncBtn = new QPushButton(QStringLiteral("Отказ"), DPanel);
    CncBtn->setObjectName(QStringLiteral("CncBtn"));
    ConnectCommand(YesBtn, &QPushButton::clicked, this, &QDialog::accept);
    ConnectCommand(CncBtn, &QPushButton::clicked, this, &QDialog::reject);
    LayoutActualForm();
}

// Lays out again because CRestr can be hidden after construction, which changes the height and
// possibly the width.
void TActualForm::showEvent(QShowEvent *event)
{
    LayoutActualForm();
    QDialog::showEvent(event);
}

void TActualForm::LayoutActualForm()
{
    // Must come before the metrics are taken, since every size below derives from this font.
    ApplyFontRecord(ScreenFont, this);
    const QFontMetrics fm(font());
    int top = fm.height() + 5;
    int widest = 0;
    int bottom = top;
    for (QCheckBox *c : {CNormPkzt, CRestr, CNormSrvn}) {
        // isHidden is true only after an explicit hide; isVisible would also be false for all
        // boxes while the dialog itself is not yet shown.
        if (c == CRestr && CRestr->isHidden())
            continue;
        FitCheckBox(c, fm);
        const int w = c->width();
        c->move(5, top);
        widest = std::max(widest, w);
        // With a top of 25 and a box 20 high, bottom is 45 and the next box starts at 50. A
        // skipped box leaves no gap.
        bottom = top + c->height();
        top = bottom + 5;
    }
    // at least the caption as the title bar shows it beside its icon
    const int w = std::max(std::max({5 + widest, fm.horizontalAdvance(InfoBox->title()),
                                     fm.horizontalAdvance(windowTitle())}) +
                               CtrlHeightUnit,
                           CaptionBarWidth(this) - 20);
    const int h = bottom + 10;
    UPanel->setGeometry(0, 0, w + 20, 10);
    LPanel->setGeometry(0, 10, 10, h);
    InfoBox->setGeometry(10, 10, w, h);
    RPanel->setGeometry(10 + w, 10, 10, h);
    // Both buttons take the larger width and height of the two, so they come out equal.
    int bw = 0, bh = 0;
    for (QPushButton *b : {YesBtn, CncBtn}) {
        int x = 0, y = 0;
        MeasureBitBtn(b, fm, x, y);
        bw = std::max(bw, x);
        bh = std::max(bh, y);
    }
    bw += 5;
    bh += 5;
    DPanel->setGeometry(0, 10 + h, UPanel->width(), bh + 10);
    // Splits the free width into three equal gaps. A panel of 260 with buttons of 80 gives 33.3,
    // so the buttons start at 33 and 147.
    const double gap = (DPanel->width() - 2.0 * bw) / 3.0;
    const int y = int(std::lround((DPanel->height() - bh) / 2.0));
    YesBtn->setGeometry(int(std::lround(gap)), y, bw, bh);
    CncBtn->setGeometry(int(std::lround(2 * gap + bw)), y, bw, bh);
    setFixedSize(UPanel->width(), DPanel->y() + DPanel->height());
}
