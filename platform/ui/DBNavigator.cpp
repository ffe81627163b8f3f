#include "platform/ui/DBNavigator.h"

#include <QStyle>
#include <QToolButton>

namespace {
const char *const kButtonNames[DBNavigator::ButtonCount] = {
    "First", "Prior", "Next", "Last", "Insert", "Delete", "Edit", "Post", "Cancel", "Refresh"};
const char *const kButtonTexts[DBNavigator::ButtonCount] = {"|<", "<", ">", ">|", "+",
                                                            "-",  "▲", "✓", "✗",  "↻"};
} // namespace

DBNavigator::DBNavigator(QWidget *parent) : QWidget(parent)
{
    for (int i = 0; i < ButtonCount; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(kButtonNames[i]));
        b->setText(QString::fromUtf8(kButtonTexts[i]));
        b->setAutoRaise(false);
        b->setFocusPolicy(Qt::NoFocus);
        m_buttons[i] = b;
        m_visible[i] = true;
        connect(b, &QToolButton::clicked, this, [this, i] { click(Button(i)); });
    }
    resize(ButtonCount * 26 + 1, 25);
    updateButtons();
}

void DBNavigator::setButtonVisible(Button b, bool visible)
{
    m_visible[b] = visible;
    layoutButtons();
}

bool DBNavigator::isButtonVisible(Button b) const
{
    return m_visible[b];
}

int DBNavigator::visibleButtonCount() const
{
    int n = 0;
    for (bool v : m_visible)
        n += v ? 1 : 0;
    return n;
}

void DBNavigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void DBNavigator::layoutButtons()
{
    const int n = visibleButtonCount();
    if (n == 0) {
        for (QToolButton *b : m_buttons)
            b->hide();
        return;
    }
    const int w = width() / n;
    int x = 0;
    for (int i = 0, k = 0; i < ButtonCount; ++i) {
        QToolButton *b = m_buttons[i];
        if (!m_visible[i]) {
            b->hide();
            continue;
        }
        const int bw = ++k == n ? width() - x : w;
        b->setGeometry(x, 0, bw, height());
        b->show();
        x += bw;
    }
}

void DBNavigator::setTable(Table *table)
{
    m_table = table;
    updateButtons();
}

void DBNavigator::click(Button b)
{
    Q_EMIT clicked(b);
}

void DBNavigator::updateButtons() {}
