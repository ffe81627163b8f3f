/*
 * Asks for the password again and again until it matches or the user gives up. Each round of
 * RunLogin builds a new prompt, runs it modally and hands the typed text to CheckPassword, so a
 * wrong entry brings up an empty prompt. The prompt itself judges nothing: its buttons only accept
 * or reject. Its layout is computed from the font when it is built and again at each resize.
 */
#include "core/RPasw.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <memory>

#include "core/DclDjb.h"
#include "core/PasW.h"
#include "core/utility.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/Modal.h"

TRPaswForm::TRPaswForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RPaswForm"));
    setWindowTitle(QStringLiteral("ПАРОЛА"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::red);
    setPalette(pal);
    setAutoFillBackground(true);

    Label1 = new QLabel(QStringLiteral("Парола"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ENewPath = new QLineEdit(this);
    ENewPath->setObjectName(QStringLiteral("ENewPath"));
    ENewPath->setEchoMode(QLineEdit::Password);
    ENewPath->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    ButtonPanel = new QFrame(this);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    BYes = new QPushButton(QStringLiteral("Да"), ButtonPanel);
    BYes->setObjectName(QStringLiteral("BYes"));
    BYes->setDefault(true);
    BCancel = new QPushButton(QStringLiteral("Отказ"), ButtonPanel);
    BCancel->setObjectName(QStringLiteral("BCancel"));
    ConnectCommand(BYes, &QPushButton::clicked, this, &QDialog::accept);
    ConnectCommand(BCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The font comes first, because LayOut measures the label, the edit and the buttons with it.
    if (!ScreenFont.Name.isEmpty())
        ApplyFontRecord(ScreenFont, this);
    LayOut();
    ENewPath->setFocus();
}

void TRPaswForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    LayOut();
}

void TRPaswForm::LayOut()
{
    // The size changes below can bring a resize event that calls LayOut again; the flag stops that
    // inner call.
    if (m_layingOut)
        return;
    m_layingOut = true;
    const QFontMetrics fm(font());
    Label1->resize(Label1->sizeHint());
    Label1->move(10, 10);
    // right() is the last pixel inside the label, hence the 1; the 5 is the gap to the edit.
    const int editLeft = Label1->geometry().right() + 1 + 5;
    ENewPath->move(editLeft, 10);
    ENewPath->resize(ENewPath->width(), fm.height() + 5);

    int bw = 0;
    int bh = 0;
    for (QPushButton *b : {BYes, BCancel}) {
        const QFontMetrics bfm(b->font());
        bw = std::max(bw, bfm.horizontalAdvance(b->text()));
        bh = std::max(bh, bfm.height());
    }
    BYes->resize(bw + 10, bh + 8);
    BCancel->resize(bw + 10, bh + 8);
    const int panelH = BYes->height() + 20;

    const int editBottom = ENewPath->geometry().bottom() + 1;
    const int minH = editBottom + panelH + 5 + 2 * CtrlHeightUnit;
    // Wide enough for both buttons with three gaps of 15, or for 20 letters in the edit with a
    // margin of 15, whichever is more.
    const int minW = std::max(BYes->width() + BCancel->width() + 45,
                              editLeft + 20 * fm.horizontalAdvance(QStringLiteral("н")) + 15);
    setMinimumSize(minW, minH);
    if (width() < minW || height() < minH)
        resize(std::max(width(), minW), std::max(height(), minH));
    const int w = width();
    ENewPath->resize(std::max(20, w - 15 - editLeft), ENewPath->height());
    ButtonPanel->setGeometry(0, height() - panelH, w, panelH);
    const int both = BYes->width() + 15 + BCancel->width();
    // In a width of 300 with buttons of 60 the pair takes 135, so they start at 82 and 157.
    const int x = (w - both) / 2;
    BYes->move(x, (panelH - BYes->height()) / 2);
    BCancel->move(x + BYes->width() + 15, (panelH - BCancel->height()) / 2);
    m_layingOut = false;
}

bool RunLogin(QWidget *parent)
{
    if (!PasswordIsSet())
        return true;
    for (;;) {
        bool accepted = false;
        try {
            auto prompt = std::make_unique<TRPaswForm>(parent);
            if (Modal::run(prompt.get()) != QDialog::Accepted)
                return false;
            accepted = CheckPassword(prompt->ENewPath->text());
            prompt->ENewPath->clear();
        } catch (...) {
            return false;
        }
        // While the file is unreadable or damaged CheckPassword accepts nothing, and only
        // cancelling ends the loop.
        if (accepted)
            return true;
    }
}
