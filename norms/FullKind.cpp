#include "norms/FullKind.h"

#include "core/DclDjb.h"
#include "core/GloUtil.h"
#include "core/utility.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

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

} // namespace

QStringList TFullKindForm::items()
{
    return {QStringLiteral("няма да съдържа готови компоненти"),
            QStringLiteral("ще съдържа готова основна дажба"),
            QStringLiteral("ще съдържа готов концентрат"),
            QStringLiteral("ще съдържа готови основна дажба и концентрат")};
}

TFullKindForm::TFullKindForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FullKindForm"));
    setWindowTitle(QStringLiteral("Стандартно включени суровини"));
    // No close box and no system menu: "Да" is the only way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    UPanel = panel(this, "UPanel");
    LPanel = panel(this, "LPanel");
    RPanel = panel(this, "RPanel");
    DPanel = panel(this, "DPanel");
    RadioGroup1 = new QGroupBox(QStringLiteral(" КАКВА ДАЖБА ЩЕ СЪСТАВЯТЕ ? "), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    m_group = new QButtonGroup(this);
    int i = 0;
    for (const QString &text : items()) {
        auto *b = new QRadioButton(text, RadioGroup1);
        b->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
        m_group->addButton(b, i++);
        m_buttons << b;
    }
    m_buttons.first()->setChecked(true);
    YesBtn = new QPushButton(QStringLiteral("Да"), DPanel);
    YesBtn->setObjectName(QStringLiteral("YesBtn"));
    YesBtn->setDefault(true);
    ConnectCommand(YesBtn, &QPushButton::clicked, this, &QDialog::accept);
    LayoutFullKindForm();
}

int TFullKindForm::itemIndex() const
{
    return m_group->checkedId();
}

void TFullKindForm::setItemIndex(int index)
{
    if (QAbstractButton *b = m_group->button(index))
        b->setChecked(true);
}

int TFullKindForm::itemCount() const
{
    return int(m_buttons.size());
}

void TFullKindForm::LayoutFullKindForm()
{
    ApplyFontRecord(ScreenFont, this);
    const QFontMetrics fm(font());
    // 2. Width: the widest of the group's caption and items, one layout unit
    // of margin on each side; at least the form's caption.
    int w = fm.horizontalAdvance(RadioGroup1->title());
    for (QRadioButton *b : m_buttons)
        w = std::max(w, fm.horizontalAdvance(b->text()) +
                            b->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) + 8);
    w += 2 * CtrlHeightUnit;
    // At least the caption, as the title bar shows it beside its icon: a
    // narrower dialog shows its caption cut.
    w = std::max(w, fm.horizontalAdvance(windowTitle()));
    w = std::max(w, CaptionBarWidth(this) - 2 * 10);
    // 3. Height; at least the group's caption and each item as tall as its
    // style needs (a small font must not clip the items' circles).
    const int itemH = fm.height() + 15;
    const int top = fm.height() + 6; // below the group's caption
    int radioH = fm.height() + 4;
    for (QRadioButton *b : m_buttons)
        radioH = std::max(radioH, b->sizeHint().height());
    const int h = std::max(itemCount() * itemH, top + itemCount() * radioH + 4);
    // 4-5.
    UPanel->setGeometry(0, 0, 0, 10);
    LPanel->setGeometry(0, UPanel->height(), 10, h);
    RadioGroup1->setGeometry(LPanel->x() + LPanel->width(), LPanel->y(), w, h);
    RPanel->setGeometry(RadioGroup1->x() + w, LPanel->y(), LPanel->width(), h);
    UPanel->setGeometry(0, 0, RPanel->x() + RPanel->width(), 10);
    const int step = std::max(1, (h - top) / std::max(1, itemCount()));
    for (int i = 0; i < itemCount(); ++i)
        m_buttons[i]->setGeometry(CtrlHeightUnit, top + i * step, w - 2 * CtrlHeightUnit + 8,
                                  radioH);
    // 6. The button in the middle of the bottom panel.
    int bw = 0, bh = 0;
    MeasureBitBtn(YesBtn, fm, bw, bh);
    bw += 5;
    bh += 5;
    DPanel->setGeometry(UPanel->x(), RadioGroup1->y() + h, UPanel->width(), bh + 10);
    YesBtn->setGeometry(int(std::lround((DPanel->width() - bw) / 2.0)),
                        int(std::lround((DPanel->height() - bh) / 2.0)), bw, bh);
    setFixedSize(UPanel->width(), DPanel->y() + DPanel->height());
}
