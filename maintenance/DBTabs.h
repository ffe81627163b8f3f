#pragma once

// The table lister ("DBTable Fields"): every table of the database with its
// fields and indexes in an editable grid, its export to a workbook, and the
// rebuild of the tables from the grid into DataFolder/NewTables.

#include <QDialog>

class QAction;
class QMenuBar;
class StringGrid;

class TBDTabsForm : public QDialog {
    Q_OBJECT
public:
    explicit TBDTabsForm(QWidget *parent = nullptr);

    StringGrid *StringGrid1 = nullptr;
    QMenuBar *MainMenu = nullptr;
    QAction *N1 = nullptr; // "Към Excel"
    QAction *N3 = nullptr; // "Нови таблици"
    QAction *N2 = nullptr; // "Изход"

    // Builds the listing.
    void FormShow();
    // The export of the listing to a workbook.
    void N1Click();
    // The rebuild into NewTables.
    void N3Click();
    void N2Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Sizes the window to the fitted grid, within the screen.
    void fitToListing(int gridWidth, int gridHeight);
    bool m_listed = false;
};
