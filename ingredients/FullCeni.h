#pragma once

#include <QDialog>

#include "ingredients/CeniModel.h"

class QAbstractTableModel;
class QComboBox;
class QMenuBar;
class QPushButton;
class QTableView;
class QTreeWidgetItem;

// "Разгънат ценоразпис": the price history of the ingredients below a group
// as one read-only table, one column per price day, with marks that restrict
// the printout. Shown modally over FullCeniModel.
class TFullCeniForm : public QDialog {
    Q_OBJECT
public:
    explicit TFullCeniForm(QWidget *parent = nullptr);
    ~TFullCeniForm() override;

    // Adds an ingredient row (false when its code is not in DSrvn).
    bool AddIngredient(qint32 code, const QString &name)
    {
        return m_model.AddIngredient(code, name);
    }
    // Reads the prices and shows them.
    void FillTable();

    void NSDBSortClick();
    void NSRcpSortClick();
    void N1Click();
    void PrintPreview1Click();
    void NSMarkClick();
    void NPMarkClick();
    void NAllSrvnClick();
    void NNoSrvnClick();
    void NAllPkztClick();
    void NNoPkztClick();
    void SrvnButtonClick();

    FullCeniModel &Model() { return m_model; }

    QMenuBar *MainMenu;
    QComboBox *CFind;
    QPushButton *SrvnButton;
    QTableView *SrPkGrid;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void sectionMoved(Qt::Orientation o, int from, int to);
    void print(bool preview);

    FullCeniModel m_model;
    QAbstractTableModel *m_view = nullptr;
    bool m_moving = false;
};
