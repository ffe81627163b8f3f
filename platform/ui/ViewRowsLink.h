#pragma once

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QTableView>

#include <functional>
#include <utility>

#include "platform/ui/DataLink.h"

// The rows of a view kept in memory as a navigator sees them: it only moves
// the current row (first, prior, next, last); nothing is edited through it.
// With no current cell the first row is the current one. `open`, when given,
// says whether the rows are there to move through at all.
class ViewRowsLink : public DataLink {
public:
    ViewRowsLink(QTableView *view, std::function<void(int)> moveTo,
                 std::function<bool()> open = {})
        : DataLink(view), m_view(view), m_moveTo(std::move(moveTo)), m_open(std::move(open))
    {
        attachView(view);
        QAbstractItemModel *m = view->model();
        connect(m, &QAbstractItemModel::modelReset, this, &DataLink::dataChanged);
        connect(m, &QAbstractItemModel::layoutChanged, this, &DataLink::dataChanged);
        connect(m, &QAbstractItemModel::rowsInserted, this, &DataLink::dataChanged);
        connect(m, &QAbstractItemModel::rowsRemoved, this, &DataLink::dataChanged);
        connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this] { Q_EMIT currentRowChanged(currentRow()); });
    }
    // What `open` says changed: the navigator asks again.
    void openChanged()
    {
        Q_EMIT dataChanged();
        Q_EMIT viewsChanged();
    }

    bool isOpen() const override { return !m_open || m_open(); }
    int rowCount() const override { return m_view->model()->rowCount(); }
    int currentRow() const override
    {
        const QModelIndex i = m_view->currentIndex();
        return i.isValid() ? i.row() : (rowCount() > 0 ? 0 : -1);
    }
    bool moveTo(int row) override
    {
        if (row < 0 || row >= rowCount())
            return false;
        m_moveTo(row);
        return true;
    }
    State state() const override { return State::Browse; }
    bool isModified() const override { return false; }
    bool controlsDisabled() const override { return false; }
    FieldInfo fieldInfo(const QString &) const override { return {}; }
    QString displayText(int, const QString &) const override { return {}; }
    QVariant value(int, const QString &) const override { return {}; }
    QString editText(const QString &) const override { return {}; }
    bool edit(QString *) override { return false; }
    bool insert(bool, QString *) override { return false; }
    bool setFieldText(const QString &, const QString &, QString *) override { return false; }
    bool post(QString *) override { return true; }
    void cancel() override {}
    bool remove(QString *) override { return false; }
    void refresh() override {}

private:
    QTableView *m_view;
    std::function<void(int)> m_moveTo;
    std::function<bool()> m_open;
};
