#pragma once

// The dialog OsnKncForm "Основна дажба/концентрат от пълна дажба": the rows
// of the split with the parts typed into the base ration and concentrate
// columns, its menu and popup, the two names and totals, "Запис" and
// "Отказ". A thin form over RationSplit.

#include <QDialog>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class RationSplit;
class StringGrid;

class TOsnKncForm : public QDialog {
    Q_OBJECT
public:
    TOsnKncForm(RationSplit &split, const QString &djbName, int nameLength,
                QWidget *parent = nullptr);

    QLineEdit *EOName = nullptr;
    QLineEdit *EKName = nullptr;
    QLabel *LOTotal = nullptr;
    QLabel *LKTotal = nullptr;
    QLabel *LSaveFor = nullptr;
    StringGrid *OKGrid = nullptr;
    QMenu *OKPopup = nullptr;
    QPushButton *BSave = nullptr;
    QPushButton *BCancel = nullptr;
    QAction *item(const QString &objectName) const;

    // Writes both rations ("Запис"); the dialog closes with OK when written.
    void BSaveClick();
    // Closing: the save question while the split has changes.
    void done(int result) override;

private:
    bool trySave();
    void showRows();
    void showTotals();
    void cellEdited(int col, int row, const QString &text);
    void popupShown();
    int currentRow() const;
    QAction *addAction(QWidget *owner, const char *name, const QString &caption,
                       void (TOsnKncForm::*handler)());
    void wholeToBase();
    void wholeToConcentrate();
    void restToBase();
    void restToConcentrate();
    void autoSplitRow();
    void autoSplitAll();
    void noBase();
    void noConcentrate();

    RationSplit &m_split;
};
