// Saving the ration on the main window: the saver with what only the window
// knows (the header fields, the category path, the totals caption, the
// ingredient tree), "Запис като друга дажба за същата категория животни" and
// the group choice of a ration saved as a new ingredient. The rules are
// RationSave's; these methods only gather the window's state.

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidgetItemIterator>

#include "platform/ui/Modal.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/OsnKnc.h"
#include "ration/RationSave.h"
#include "ration/RationSession.h"
#include "ration/RationSplit.h"

namespace {

bool ingredientImage(int image)
{
    return image == 2 || image == 9 || image == 13 || image == 14;
}

QEventLoop *groupLoop = nullptr;

// Enter and Esc of the group choice, wherever the focus is in the window:
// Enter takes the tree's current node, Esc abandons the ingredient.
class GroupChoiceKeys : public QObject {
public:
    explicit GroupChoiceKeys(TDAJBIFORM *window) : QObject(window), m_window(window)
    {
        qApp->installEventFilter(this);
    }
    ~GroupChoiceKeys() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() != m_window)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (!enter && key != Qt::Key_Escape)
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // The key comes as a key press, not as another command's shortcut.
            event->accept();
            return true;
        }
        m_window->groupChoiceKey(enter);
        return true;
    }

private:
    TDAJBIFORM *m_window;
};

QPointer<GroupChoiceKeys> groupKeys;

} // namespace

std::function<void(TDAJBIFORM &)> TDAJBIFORM::GroupChoiceWait;

void TDAJBIFORM::connectSave()
{
    RationSave::installSaver([this] { return saveHost(); });
    if (QAction *a = item(QStringLiteral("MSaveAsRecept")))
        onCommand(a, &QAction::triggered, &TDAJBIFORM::MSaveAsReceptClick);
    if (QAction *a = item(QStringLiteral("NOsnKnc")))
        onCommand(a, &QAction::triggered, &TDAJBIFORM::NOsnKncClick);
    connect(SrvnTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *node) {
        if (Session->state() == RationSession::State::GroupChoice)
            guarded(QStringLiteral("SrvnTreeDblClick"), [&] { groupChosen(node); });
    });
}

SaveHost TDAJBIFORM::saveHost()
{
    SaveHost h;
    h.rationName = [this] { return EName->text(); };
    h.rationDate = [this] { return PDate->date(); };
    h.setRationDate = [this](const QDate &d) { PDate->setDate(d); };
    h.srvnName = [this] { return ESrvn->text(); };
    h.setSrvnName = [this](const QString &t) { ESrvn->setText(t); };
    h.categoryPath = [this] { return toolTip(); };
    h.totalCaption = [this] { return LKol->text(); };
    h.beginGroupChoice = [this] { beginGroupChoice(); };
    h.addSrvnNode = [this](qint32 group, qint32 code, const QString &name, int vid, bool me) {
        QTreeWidgetItem *owner = nullptr;
        for (QTreeWidgetItemIterator it(SrvnTree); *it; ++it) {
            QTreeWidgetItem *n = *it;
            TreeView::setStateIndex(n, TreeView::stateIndex(n) == 8 ? -1 : TreeView::stateIndex(n));
            if (!owner && hasSrvnRec(n) && !ingredientImage(TreeView::imageIndex(n)) &&
                srvnRec(n).Code == group)
                owner = n;
        }
        if (!owner)
            return;
        QTreeWidgetItem *node = SrvnTree->addNode(owner, name, 2, 3, 8);
        SrvnNodeRec rec;
        rec.Code = code;
        rec.Vid = vid;
        rec.IsMe = me;
        TreeView::setNodeData(node, QVariant::fromValue(rec));
        SrvnTree->setCurrentItem(node);
    };
    h.renameSrvnNode = [this](qint32 code, const QString &name) {
        for (QTreeWidgetItemIterator it(SrvnTree); *it; ++it)
            if (hasSrvnRec(*it) && ingredientImage(TreeView::imageIndex(*it)) &&
                srvnRec(*it).Code == code) {
                (*it)->setText(0, name);
                return;
            }
    };
    return h;
}

// "Запис като друга дажба за същата категория животни"
void TDAJBIFORM::MSaveAsReceptClick()
{
    Session->SaveDjb(true);
}

void TDAJBIFORM::beginGroupChoice()
{
    RationSession &s = *Session;
    if (!s.beginGroupChoice())
        return;
    LockRationUi();
    for (const char *b : {"STBUp", "STBDn"})
        if (QToolButton *t = toolButton(QString::fromLatin1(b)))
            t->setEnabled(false);
    SrvnPanel->setEnabled(true);
    SrvnTree->setEnabled(true);
    delete groupKeys;
    groupKeys = new GroupChoiceKeys(this);
    QApplication::setOverrideCursor(Qt::PointingHandCursor);
    SrvnPanel->setFocus();
    SrvnTree->setFocus();
    // The ration stays open and unchanged until the ingredient is written or
    // abandoned, also when the save was made on the way out of it.
    if (GroupChoiceWait) {
        GroupChoiceWait(*this);
        if (s.state() == RationSession::State::GroupChoice)
            endGroupChoice();
        return;
    }
    QEventLoop loop;
    groupLoop = &loop;
    loop.exec();
    groupLoop = nullptr;
}

void TDAJBIFORM::endGroupChoice()
{
    if (Session->state() != RationSession::State::GroupChoice)
        return;
    if (groupPickingMode())
        QApplication::restoreOverrideCursor();
    UnlockRationUi();
    for (const char *b : {"STBUp", "STBDn"})
        if (QToolButton *t = toolButton(QString::fromLatin1(b)))
            t->setEnabled(true);
    Session->endGroupChoice();
    delete groupKeys;
    if (groupLoop)
        groupLoop->quit();
}

void TDAJBIFORM::groupChoiceKey(bool enter)
{
    if (Session->state() != RationSession::State::GroupChoice)
        return;
    if (enter)
        guarded(QStringLiteral("SrvnTreeKeyPress"), [&] { groupChosen(SrvnTree->currentItem()); });
    else
        endGroupChoice();
}

void TDAJBIFORM::groupChosen(QTreeWidgetItem *node)
{
    // Only a group takes the new ingredient.
    if (!node || !hasSrvnRec(node) || ingredientImage(TreeView::imageIndex(node)))
        return;
    if (groupPickingMode())
        QApplication::restoreOverrideCursor();
    RationSave save(*Session, saveHost());
    save.WriteInGroup(srvnRec(node).Code);
    endGroupChoice();
}

// "Съставяне на основна дажба/концентрат"
void TDAJBIFORM::NOsnKncClick()
{
    RationSession &s = *Session;
    if (!s.rationOpen() || s.DjbKind != RationSession::FullRation)
        return;
    RationSplit split(s, s.DjbAnimalCode);
    if (!split.fill())
        return;
    TOsnKncForm form(split, EName->text(), EName->maxLength(), this);
    Modal::run(&form);
}
