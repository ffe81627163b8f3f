#pragma once

// The table lister of the "Сервиз" menu: every table of the database with
// its fields (type and size) and its indexes, read only. The main window
// creates it, shows it modally and frees it; nothing is read back.

#include <QDialog>

#include <memory>

class QTableWidget;
class QPushButton;
namespace db {
class Session;
}

class TBDTabsForm : public QDialog {
    Q_OBJECT
public:
    explicit TBDTabsForm(std::shared_ptr<db::Session> session, QWidget *parent = nullptr);

    QTableWidget *TabsGrid = nullptr;
    QPushButton *BClose = nullptr;

    // Fills the grid from the database: one row per field, then one per index.
    void LoadTables();

private:
    std::shared_ptr<db::Session> m_session;
};
