#pragma once

// The dialog OsnKncForm "Основна дажба/концентрат от пълна дажба": the rows
// of the split with the parts typed into the base ration and concentrate
// columns, its menu and popup, the two names and totals, the navigator,
// "Запис" and "Отказ". A thin form over RationSplit.

#include <QDialog>

#include <memory>

class DBGrid;
class DBNavigator;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class RationSplit;
class SplitDataLink;

class TOsnKncForm : public QDialog {
    Q_OBJECT
public:
    TOsnKncForm(RationSplit &split, const QString &djbName, int nameLength,
                QWidget *parent = nullptr);
    ~TOsnKncForm() override;

    QWidget *TopPanel = nullptr;
    QWidget *BottomPanel = nullptr;
    QLineEdit *EOName = nullptr;
    QLineEdit *EKName = nullptr;
    QLabel *LOTotal = nullptr;
    QLabel *LKTotal = nullptr;
    QLabel *LSaveFor = nullptr;
    DBGrid *OKGrid = nullptr;
    DBNavigator *OKDBNavi = nullptr;
    QMenu *OKPopup = nullptr;
    QPushButton *BSave = nullptr;
    QPushButton *BCancel = nullptr;
    QAction *item(const QString &objectName) const;
    SplitDataLink *dataLink() const { return m_link.get(); }

    // Writes both rations ("Запис"); the dialog closes with OK when written.
    void BSaveClick();
    // Closing: refused while a row is in edit; the save question while the
    // split has changes.
    void done(int result) override;
    // The split's table with the two rations' lines above it: 1 into the
    // preview, 2 to the printer.
    void PrintSplit(int mode);

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool trySave();
    void showTotals();
    void showTotalLabels();
    void popupShown();
    int currentRow() const;
    bool editing() const;
    void setCommandsEnabled(bool on);
    // Column widths from their titles and texts, the halves of the top panel
    // from their lines, the window from both, within the screen.
    void fitColumns();
    void fitWindow();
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
    void printPreview();
    void print();

    RationSplit &m_split;
    std::unique_ptr<SplitDataLink> m_link;
    QWidget *m_osnHalf = nullptr;
    QWidget *m_kncHalf = nullptr;
    bool m_fitted = false;
};
