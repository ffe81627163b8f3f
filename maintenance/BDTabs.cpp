/*
 * Lists the structure of the database in a read-only grid as soon as the dialog is built. The
 * constructor lays out the grid and the OK button and then calls LoadTables, which walks the
 * tables in name order and asks the shared session for the columns and indexes of each. A later
 * change of the database shows only after another call of LoadTables, which starts from an empty
 * grid.
 */
#include "maintenance/BDTabs.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/db/Session.h"

TBDTabsForm::TBDTabsForm(std::shared_ptr<db::Session> session, QWidget *parent)
    : QDialog(parent), m_session(std::move(session))
{
    setObjectName(QStringLiteral("BDTabsForm"));
    setWindowTitle(QStringLiteral("DBTable Fields"));
    auto *layout = new QVBoxLayout(this);
    TabsGrid = new QTableWidget(this);
    TabsGrid->setObjectName(QStringLiteral("TabsGrid"));
    TabsGrid->setColumnCount(3);
    TabsGrid->setHorizontalHeaderLabels(
        {QStringLiteral("Table"), QStringLiteral("Field"), QStringLiteral("Type")});
    TabsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TabsGrid->verticalHeader()->hide();
    TabsGrid->horizontalHeader()->setStretchLastSection(true);
    BClose = new QPushButton(QStringLiteral("OK"), this);
    BClose->setObjectName(QStringLiteral("BClose"));
    BClose->setDefault(true);
    connect(BClose, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(TabsGrid, 1);
    layout->addWidget(BClose, 0, Qt::AlignRight);
    resize(520, 480);
    // Comes last because LoadTables writes into TabsGrid, which must already exist with its three
    // columns.
    LoadTables();
}

void TBDTabsForm::LoadTables()
{
    TabsGrid->setRowCount(0);
    if (!m_session)
        return;
    const auto add = [this](const QString &table, const QString &field, const QString &type) {
        const int row = TabsGrid->rowCount();
        TabsGrid->insertRow(row);
        TabsGrid->setItem(row, 0, new QTableWidgetItem(table));
        TabsGrid->setItem(row, 1, new QTableWidgetItem(field));
        TabsGrid->setItem(row, 2, new QTableWidgetItem(type));
    };
    QStringList tables = m_session->tableNames();
    tables.sort(Qt::CaseInsensitive);
    for (const QString &t : tables) {
        // SQLite keeps its internal tables, such as sqlite_sequence, under this prefix.
        if (t.startsWith(QLatin1String("sqlite_")))
            continue;
        for (const db::ColumnInfo &c : m_session->columns(t))
            add(t, c.name, c.primaryKey ? c.type + QStringLiteral(" KEY") : c.type);
        // SQLite stores no SQL text for the indexes it makes itself for PRIMARY KEY and UNIQUE
        // constraints, so the sql test leaves those made by CREATE INDEX.
        db::Statement st(m_session.get(),
                         QStringLiteral("SELECT name FROM sqlite_schema WHERE type='index' AND "
                                        "tbl_name=?1 AND sql IS NOT NULL ORDER BY name"));
        st.bind(1, t);
        while (st.step())
            add(t, st.text(0), QStringLiteral("INDEX"));
    }
    TabsGrid->resizeColumnsToContents();
}
