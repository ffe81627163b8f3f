#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <QVariant>
#include <QVector>

#include "platform/ui/CellEditEnding.h"

// The cells of a string grid: a text and an attached value per cell.
class StringGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit StringGridModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void resize(int cols, int rows);
    QString cell(int col, int row) const;
    void setCell(int col, int row, const QString &text);
    QVariant object(int col, int row) const;
    void setObject(int col, int row, const QVariant &value);
    void clearCells();

    int fixedRows = 1;
    int fixedCols = 1;
    bool editable = false;

private:
    int at(int col, int row) const { return row * m_cols + col; }
    int m_cols = 0;
    int m_rows = 0;
    QVector<QString> m_cells;
    QVector<QVariant> m_objects;
};

// A grid of texts addressed by column and row, the fixed rows and columns
// at the top and left drawn as titles.
class StringGrid : public QTableView, public PendingCellEdit {
    Q_OBJECT
public:
    explicit StringGrid(QWidget *parent = nullptr);

    int colCount() const { return m_model->columnCount(); }
    int rowCount() const { return m_model->rowCount(); }
    void setColCount(int n);
    void setRowCount(int n);
    int fixedRows() const { return m_model->fixedRows; }
    int fixedCols() const { return m_model->fixedCols; }
    void setFixedRows(int n);
    void setFixedCols(int n);

    QString cell(int col, int row) const { return m_model->cell(col, row); }
    void setCell(int col, int row, const QString &text) { m_model->setCell(col, row, text); }
    QVariant object(int col, int row) const { return m_model->object(col, row); }
    void setObject(int col, int row, const QVariant &v) { m_model->setObject(col, row, v); }
    // Empties every cell; the size stays.
    void clearCells() { m_model->clearCells(); }

    int colWidth(int col) const { return columnWidth(col); }
    void setColWidth(int col, int width) { setColumnWidth(col, width); }
    int defaultRowHeight() const { return m_defaultRowHeight; }
    // Sets the default height and the height of every row.
    void setDefaultRowHeight(int height);
    int gridLineWidth() const { return 1; }

    // The current cell; -1 when there is none.
    int row() const;
    int col() const;
    void setCurrentCell(int col, int row);

    void setEditable(bool on) { m_model->editable = on; }

    // The ending of a cell edit by another control of the window.
    bool hasPendingCellEdit() const override;
    bool endPendingCellEdit() override;
    bool handlesOwnEnding(const QWidget *actor) const override;

    // Typed keys go to the cell they are typed into, never to a search that
    // moves the cursor to a cell starting with them.
    void keyboardSearch(const QString &) override {}
    StringGridModel *cells() const { return m_model; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

Q_SIGNALS:
    // A cell's text was typed in.
    void cellEdited(int col, int row, const QString &text);

private:
    QWidget *openEditor() const;
    StringGridModel *m_model;
    int m_defaultRowHeight = 0;
};
