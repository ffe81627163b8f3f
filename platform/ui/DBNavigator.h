#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "platform/ui/DataLink.h"

class QToolButton;

// The record navigator: ten buttons that move through a table and edit it.
class DBNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    static constexpr int ButtonCount = 10;

    explicit DBNavigator(QWidget *parent = nullptr);

    void setDataLink(DataLink *link);
    DataLink *dataLink() const { return m_link; }
    // Asked before a button's action; false skips it (a delete confirmation).
    std::function<bool(Button)> beforeAction;

    QToolButton *button(Button b) const { return m_buttons[b]; }
    void setButtonVisible(Button b, bool visible);
    bool isButtonVisible(Button b) const;
    int visibleButtonCount() const;
    // While a move of the grid's rows is pending (a row cut and waiting for
    // its paste), the navigator shows its moves alone (first, prior, next,
    // last, as many as it showed): no button may change a row before the
    // paste. When the move ends it shows again the buttons it showed before.
    void setMoving(bool moving);
    bool isMoving() const { return m_beforeMove.has_value(); }

    // Presses a button as the user would.
    void click(Button b);
    // Enables the buttons by the table's state and position.
    void updateButtons();

    // As wide as its shown buttons side by side, each at least the size its
    // text needs: a layout never squeezes the navigator out of sight.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // After a button's action ran.
    void clicked(DBNavigator::Button button);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutButtons();

    std::array<QToolButton *, ButtonCount> m_buttons{};
    std::array<bool, ButtonCount> m_visible{};
    // The buttons shown before the pending move.
    std::optional<std::array<bool, ButtonCount>> m_beforeMove;
    QPointer<DataLink> m_link;
    QList<QMetaObject::Connection> m_connections;
};
