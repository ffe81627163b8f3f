/*
 * Draws a strip of tool buttons and turns each press into calls on the bound DataLink. A press
 * first has typed text written into the row, then asks beforeAction, then acts, shows a refusal
 * that carries a message, recomputes which buttons are live and emits clicked. The link's signals
 * lead to the same recomputation, so the buttons also follow changes made elsewhere. Visibility is
 * kept apart from enabling: it decides the layout and the size hint, and a pending row move
 * narrows it for a while.
 */
#include "platform/ui/DBNavigator.h"

#include <QToolButton>

#include "platform/ui/Dialogs.h"

namespace {
// Indexed by Button, as are the texts below, so both lists must keep the order of the enum.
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
        // A press leaves the keyboard focus where it was, so a grid's cell editor can still be
        // open when click() runs.
        b->setFocusPolicy(Qt::NoFocus);
        m_buttons[i] = b;
        m_visible[i] = true;
        connect(b, &QToolButton::clicked, this, [this, i] { click(Button(i)); });
    }
    resize(sizeHint());
    updateButtons();
}

void DBNavigator::setButtonVisible(Button b, bool visible)
{
    if (m_visible[b] == visible)
        return;
    m_visible[b] = visible;
    // The size hint depends on the number of shown buttons, so a parent layout must ask again. The
    // explicit layout after it covers the case where the widget's own size stays the same and no
    // resize event comes.
    updateGeometry();
    layoutButtons();
}

QSize DBNavigator::sizeHint() const
{
    // The buttons share one size: that of the widest text.
    QSize button(25, 25);
    // Hidden buttons are measured too, so showing or hiding one never changes the shared width.
    for (const QToolButton *b : m_buttons)
        button = button.expandedTo(b->sizeHint());
    return {visibleButtonCount() * button.width() + 1, button.height()};
}

QSize DBNavigator::minimumSizeHint() const
{
    return sizeHint();
}

void DBNavigator::setMoving(bool moving)
{
    if (moving == isMoving())
        return;
    if (moving) {
        // A copy, because setButtonVisible() changes m_visible while the loop runs. Only buttons
        // that were already shown stay, and of those only First to Last.
        const std::array<bool, ButtonCount> before = m_visible;
        for (int b = 0; b < ButtonCount; ++b)
            setButtonVisible(Button(b), before[b] && b <= Last);
        m_beforeMove = before;
        return;
    }
    const std::array<bool, ButtonCount> before = *m_beforeMove;
    m_beforeMove.reset();
    for (int b = 0; b < ButtonCount; ++b)
        setButtonVisible(Button(b), before[b]);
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
    // Also keeps the division below from dividing by zero.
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
        // The last shown button takes what the division left over: at width 101 with four shown,
        // three get 25 and the last 26.
        const int bw = ++k == n ? width() - x : w;
        b->setGeometry(x, 0, bw, height());
        b->show();
        x += bw;
    }
}

void DBNavigator::setDataLink(DataLink *link)
{
    // Signals of the former link must no longer reach this navigator. With a null link nothing is
    // connected and updateButtons() disables every button.
    for (const auto &c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_link = link;
    if (link) {
        m_connections << connect(link, &DataLink::dataChanged, this, &DBNavigator::updateButtons);
        m_connections << connect(link, &DataLink::currentRowChanged, this,
                                 &DBNavigator::updateButtons);
        m_connections << connect(link, &DataLink::stateChanged, this, &DBNavigator::updateButtons);
        m_connections << connect(link, &DataLink::viewsChanged, this, &DBNavigator::updateButtons);
    }
    updateButtons();
}

void DBNavigator::click(Button b)
{
    DataLink *link = m_link;
    if (!link || !link->isOpen() || !m_buttons[b]->isEnabled())
        return;
    // What is still typed in a grid goes into the row before it is posted or
    // left, and before the owner looks at the row; the grid keeps a refused
    // text in its editor and nothing else happens.
    const bool posts = b != Delete && b != Cancel && b != Edit;
    if (posts && link->isEditing() && !link->updateRecord())
        return;
    if (beforeAction && !beforeAction(b))
        return;
    // The callback may have closed the table. The row count and position are read only after it
    // for the same reason: it may have changed them.
    if (!link->isOpen())
        return;
    QString error;
    bool ok = true;
    const int rows = link->rowCount();
    const int row = link->currentRow();
    // A refused post stops the move, so the edited row stays current.
    auto moveTo = [&](int target) { ok = link->checkBrowseMode(&error) && link->moveTo(target); };
    switch (b) {
    case First:
        moveTo(0);
        break;
    case Prior:
        moveTo(qMax(0, row - 1));
        break;
    case Next:
        moveTo(qMin(rows - 1, row + 1));
        break;
    case Last:
        moveTo(rows - 1);
        break;
    case Insert:
        ok = link->checkBrowseMode(&error) && link->insert(false, &error);
        break;
    case Delete:
        // A row still being inserted has not been posted, so cancelling the insert is enough to
        // drop it.
        if (link->state() == DataLink::State::Insert)
            link->cancel();
        else
            ok = link->remove(&error);
        break;
    case Edit:
        ok = link->edit(&error);
        break;
    case Post:
        ok = link->post(&error);
        break;
    case Cancel:
        link->cancel();
        break;
    case Refresh:
        ok = link->checkBrowseMode(&error);
        if (ok)
            link->refresh();
        break;
    }
    // A refusal without a message, such as a failed moveTo(), passes silently.
    if (!ok && !error.isEmpty())
        Dialogs::error(error);
    updateButtons();
    // Emitted after a refused action too, but not after one of the early returns above.
    Q_EMIT clicked(b);
}

void DBNavigator::updateButtons()
{
    const DataLink *link = m_link;
    const bool open = link && link->isOpen();
    const int rows = open ? link->rowCount() : 0;
    const int row = open ? link->currentRow() : -1;
    const bool editing = open && link->isEditing();
    // No button acts while a grid of the table is disabled: the rows are
    // held by a sub-editor or a lock, and a move or a post would act on a
    // row the user does not see being changed.
    if (open && !link->viewsEnabled()) {
        for (QToolButton *b : m_buttons)
            b->setEnabled(false);
        return;
    }
    // With three rows and row 2 current, First and Prior are live, while Next and Last are not,
    // since 2 < 2 fails. An open, empty table in browse state has row -1 and leaves just Insert
    // and Refresh live.
    m_buttons[First]->setEnabled(open && row > 0);
    m_buttons[Prior]->setEnabled(open && row > 0);
    m_buttons[Next]->setEnabled(open && row >= 0 && row < rows - 1);
    m_buttons[Last]->setEnabled(open && row >= 0 && row < rows - 1);
    m_buttons[Insert]->setEnabled(open);
    m_buttons[Delete]->setEnabled(open && rows > 0);
    m_buttons[Edit]->setEnabled(open && rows > 0 && !editing);
    m_buttons[Post]->setEnabled(editing);
    m_buttons[Cancel]->setEnabled(editing);
    m_buttons[Refresh]->setEnabled(open);
}
