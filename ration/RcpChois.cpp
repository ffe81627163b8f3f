/*
 * Runs a modal list over a header table that the caller has already restricted and opened, and
 * ends with a result code for open, new or cancel. The constructor builds the widgets, then notes
 * the state of the data module's AllRcpTable and SrvnTable and lifts the ingredient filter for the
 * time the dialog lives. ListKind must be set before setHeaderTable, because field names are
 * composed from it. showEvent then matches the commands to an empty or filled list. The noted
 * state is put back once, by done or else by the destructor.
 */
#include "ration/RcpChois.h"

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/GloUtil.h"
#include "core/utility.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/TableDataLink.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One layout name serves all three list kinds, which is why setHeaderTable has to rename the
// fields after loading.
const QString LayoutFile = QStringLiteral("ALLRCP");

} // namespace

// Constructing the form already changes DM->SrvnTable, so a form that is created but never shown
// must still be destroyed for the ingredient table to get its filter back.
TRcChoiseForm::TRcChoiseForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RcChoiseForm"));
    setWindowTitle(QStringLiteral("Избор на дажба"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    BPanel = new QFrame(this);
    BPanel->setObjectName(QStringLiteral("BPanel"));
    BPanel->setFrameShape(QFrame::StyledPanel);
    auto *bar = new QHBoxLayout(BPanel);
    bar->setContentsMargins(8, 8, 20, 8);
    bar->setSpacing(20);
    AllRcpDBNavi = new DBNavigator(BPanel);
    AllRcpDBNavi->setObjectName(QStringLiteral("AllRcpDBNavi"));
    // The buttons that would change or refresh the table are hidden, leaving the navigator for
    // moving between rows. Deleting goes through NDelClick, which asks first and records the
    // linked ingredient.
    for (DBNavigator::Button b : {DBNavigator::Insert, DBNavigator::Delete, DBNavigator::Edit,
                                  DBNavigator::Post, DBNavigator::Cancel, DBNavigator::Refresh})
        AllRcpDBNavi->setButtonVisible(b, false);
    BNew = new QPushButton(QStringLiteral("Нова дажба"), BPanel);
    BNew->setObjectName(QStringLiteral("BNew"));
    BIzbor = new QPushButton(QStringLiteral("Избор"), BPanel);
    BIzbor->setObjectName(QStringLiteral("BIzbor"));
    BIzbor->setDefault(true);
    BOtkaz = new QPushButton(QStringLiteral("Отказ"), BPanel);
    BOtkaz->setObjectName(QStringLiteral("BOtkaz"));
    bar->addWidget(AllRcpDBNavi);
    bar->addWidget(BNew);
    bar->addWidget(BIzbor);
    bar->addWidget(BOtkaz);
    bar->addStretch(1);
    layout->addWidget(BPanel);

    AllRcpDBGrid = new DBGrid(this);
    AllRcpDBGrid->setObjectName(QStringLiteral("AllRcpDBGrid"));
    AllRcpDBGrid->setReadOnly(true);
    AllRcpDBGrid->setUserInsertAllowed(false);
    layout->addWidget(AllRcpDBGrid, 1);

    ChoisePopup = new QMenu(this);
    ChoisePopup->setObjectName(QStringLiteral("ChoisePopup"));
    NIzbor = ChoisePopup->addAction(QStringLiteral("Избор"));
    NIzbor->setObjectName(QStringLiteral("NIzbor"));
    NIzbor->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    NDel = ChoisePopup->addAction(QStringLiteral("Изтриване"));
    NDel->setObjectName(QStringLiteral("NDel"));
    NDel->setShortcut(QKeySequence(QStringLiteral("Ctrl+Del")));
    ChoisePopup->addSeparator();
    PVid = ChoisePopup->addAction(QStringLiteral("Код и име суровина"));
    PVid->setObjectName(QStringLiteral("PVid"));
    addActions({NIzbor, NDel});
    AllRcpDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(AllRcpDBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        ChoisePopupPopup();
        ChoisePopup->popup(AllRcpDBGrid->viewport()->mapToGlobal(p));
    });

    // The value 6 differs from QDialog::Accepted (1) and QDialog::Rejected (0), so the caller can
    // tell a new ration from the other two endings.
    ConnectCommand(BNew, &QPushButton::clicked, this, [this] { done(ModalResultYes); });
    ConnectCommand(BIzbor, &QPushButton::clicked, this, &QDialog::accept);
    ConnectCommand(BOtkaz, &QPushButton::clicked, this, &QDialog::reject);
    ConnectCommand(NIzbor, &QAction::triggered, this, &TRcChoiseForm::NIzborClick);
    // The delete and its cascade write the database: a refusal is shown by
    // the command guard and the chooser stays.
    ConnectCommand(NDel, &QAction::triggered, this,
                   [this] { RunCommand(QStringLiteral("NDelClick"), [this] { NDelClick(); }); });
    connect(AllRcpDBGrid, &QAbstractItemView::doubleClicked, this, &TRcChoiseForm::NIzborClick);
    connect(AllRcpDBGrid, &DBGrid::titleClicked, this, &TRcChoiseForm::AllRcpDBGridTitleClick);

    // FormCreate: remember what the dialog changes of the data module's tables.
    if (DM) {
        m_rcpOrder = DM->AllRcpTable.indexFieldNames();
        db::Table &srvn = DM->SrvnTable;
        m_srvnFilter = srvn.filter();
        m_srvnFiltered = srvn.filtered();
        m_srvnWasOpen = srvn.active();
        // Only an open, non-empty table has a current ingredient to return to. Otherwise
        // m_srvnCode stays 0, which restoreState reads as no position.
        if (m_srvnWasOpen && !srvn.isEmpty())
            m_srvnCode = srvn.field(QStringLiteral("SRVN_CODE")).asInteger();
        if (!m_srvnWasOpen)
            srvn.open();
        // With the previous filter left on, the locate in ChoisePopupPopup could miss an
        // ingredient that the filter hides.
        srvn.setFiltered(false);
        srvn.setFilter(QString());
        srvn.refresh();
    }
    resize(420, 360);
}

// A dialog destroyed without having gone through done still gives the data module its state back
// here.
TRcChoiseForm::~TRcChoiseForm()
{
    if (!m_restored)
        restoreState();
    // Without a header table the grid never received its columns, and saving would overwrite the
    // stored layout with that unprepared state.
    if (m_table)
        AllRcpDBGrid->saveLayout(GridLayoutPath(LayoutFile));
    // m_link is destroyed right after this body, whereas the grid and the navigator are child
    // widgets deleted later by the base class. Detaching them first keeps them from holding a dead
    // link.
    AllRcpDBGrid->setDataLink(nullptr);
    AllRcpDBNavi->setDataLink(nullptr);
}

// Field names of the three header tables differ only in this prefix: kind 2 with NAME gives
// ALLKNC_NAME. Any value other than 1 and 2 is treated as full rations.
QString TRcChoiseForm::prefix() const
{
    return ListKind == 2   ? QStringLiteral("ALLKNC_")
           : ListKind == 1 ? QStringLiteral("ALLOSN_")
                           : QStringLiteral("ALLRCP_");
}

// The data link is attached last, after default columns, saved layout and renaming, so the grid is
// never bound to columns named for another kind.
void TRcChoiseForm::setHeaderTable(db::Table *table)
{
    m_table = table;
    m_link = std::make_unique<TableDataLink>(table);
    AllRcpDBGrid->setColumns(
        {DBGridColumn{prefix() + QStringLiteral("DATE"), QStringLiteral("Дата"), 90},
         DBGridColumn{prefix() + QStringLiteral("NAME"), QStringLiteral("Име"), 220}});
    LoadGridLayout(AllRcpDBGrid, LayoutFile);
    // A saved layout names the fields of the kind it was saved with.
    for (int i = 0; i < AllRcpDBGrid->columns().size(); ++i) {
        // Columns are recognised by a part of their name, not by position. A layout saved with
        // base rations holds ALLOSN_DATE; opened for concentrates it becomes ALLKNC_DATE.
        DBGridColumn &c = AllRcpDBGrid->column(i);
        if (c.fieldName.contains(QLatin1String("DATE")))
            c.fieldName = prefix() + QStringLiteral("DATE");
        else if (c.fieldName.contains(QLatin1String("NAME")))
            c.fieldName = prefix() + QStringLiteral("NAME");
    }
    AllRcpDBGrid->columnsChanged();
    AllRcpDBGrid->setDataLink(m_link.get());
}

// The palette colours the dialog's own surface; the grid's header sections get the colour through
// a style sheet.
void TRcChoiseForm::setColor(const QColor &color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    setAutoFillBackground(true);
    AllRcpDBGrid->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: %1; }").arg(color.name()));
}

void TRcChoiseForm::showEvent(QShowEvent *event)
{
    AllRcpDBNavi->setDataLink(m_link.get());
    AllRcpDBNavi->setFixedHeight(BNew->sizeHint().height());
    FitNavigator(AllRcpDBNavi);
    // Emptiness is checked at each showing, since the caller opens the table beforehand. BNew is
    // left enabled, so a category with no rations can still get its first one.
    const bool empty = !m_table || !m_table->active() || m_table->isEmpty();
    BIzbor->setEnabled(!empty);
    AllRcpDBGrid->setContextMenuPolicy(empty ? Qt::NoContextMenu : Qt::CustomContextMenu);
    NIzbor->setEnabled(!empty);
    NDel->setEnabled(!empty);
    ApplyFontRecord(ScreenFont, this);
    QDialog::showEvent(event);
}

// Double-click arrives here whatever the enabled state of the commands, so the table is checked
// again before the dialog is accepted.
void TRcChoiseForm::NIzborClick()
{
    if (m_table && m_table->active() && !m_table->isEmpty())
        done(QDialog::Accepted);
}

// ANMCODE leads both orders, then the clicked column, then the other one to settle equal values.
// For full rations a click on the date gives ALLRCP_ANMCODE;ALLRCP_DATE;ALLRCP_NAME.
void TRcChoiseForm::AllRcpDBGridTitleClick(int column)
{
    if (!m_table || !m_table->active() || m_table->isEmpty())
        return;
    const QString field = AllRcpDBGrid->columns().value(column).fieldName;
    const QString p = prefix();
    if (field.contains(QLatin1String("DATE")))
        m_table->setIndexFieldNames(p + "ANMCODE;" + p + "DATE;" + p + "NAME");
    else if (field.contains(QLatin1String("NAME")))
        m_table->setIndexFieldNames(p + "ANMCODE;" + p + "NAME;" + p + "DATE");
}

void TRcChoiseForm::NDelClick()
{
    if (!m_table || !m_table->active() || m_table->isEmpty())
        return;
    // The linked ingredient code is read before the delete, while the row still exists. 0 means no
    // link; full rations are not asked for one.
    qint32 linked = 0;
    if (ListKind != 0) {
        const db::Field &f = m_table->field(prefix() + QStringLiteral("SRVN"));
        linked = f.isNull() ? 0 : f.asInteger();
    }
    QString question;
    if (ListKind == 0) {
        question = QStringLiteral("Изтриване на дажбата?");
    } else if (ListKind == 1) {
        if (linked > 0)
            question = QStringLiteral("Заедно с основната дажба ще се изтрие\nсъответстващата й "
                                      "суровина.\n\n");
        question += QStringLiteral("Изтриване на основната дажба?");
    } else {
        if (linked > 0)
            question = QStringLiteral("Заедно с концентрата ще се изтрие\nсъответстващата му "
                                      "суровина.\n\n");
        question += QStringLiteral("Изтриване на концентрата?");
    }
    // The question waits for the user, so the table is checked once more before the current row is
    // deleted.
    if (!Dialogs::confirm(question) || !m_table->active())
        return;
    // The code is noted only after the delete has returned. A delete that throws leaves
    // DeletedSrvnCodes as it was.
    m_table->deleteRecord();
    if (ListKind != 0 && linked > 0)
        DeletedSrvnCodes << QString::number(linked);
    const bool empty = m_table->isEmpty();
    BIzbor->setEnabled(!empty);
    NIzbor->setEnabled(!empty);
    NDel->setEnabled(!empty);
}

// PVid is an information line, hidden unless every check passes: a base ration or concentrate, a
// positive ingredient code, and that ingredient present in the open table.
void TRcChoiseForm::ChoisePopupPopup()
{
    PVid->setVisible(false);
    if (ListKind == 0 || !m_table || !m_table->active() || m_table->isEmpty() || !DM)
        return;
    const db::Field &f = m_table->field(prefix() + QStringLiteral("SRVN"));
    if (f.isNull() || f.asInteger() <= 0)
        return;
    const qint32 code = f.asInteger();
    db::Table &srvn = DM->SrvnTable;
    // The locate moves the current row of the shared ingredient table; restoreState brings it back
    // to m_srvnCode.
    if (!srvn.active() || !srvn.locate(QStringLiteral("SRVN_CODE"), code))
        return;
    PVid->setText((ListKind == 1 ? QStringLiteral("Суровина-основна дажба")
                                 : QStringLiteral("Суровина-концентрат")) +
                  QStringLiteral(": ") + srvn.field(QStringLiteral("SRVN_NAME")).asString() +
                  QStringLiteral("; ") + QStringLiteral("код") + QStringLiteral(": ") +
                  QString::number(code));
    PVid->setVisible(true);
}

// The flag is set first, so done followed by the destructor restores only once.
void TRcChoiseForm::restoreState()
{
    m_restored = true;
    if (!DM)
        return;
    DM->AllRcpTable.setIndexFieldNames(m_rcpOrder);
    db::Table &srvn = DM->SrvnTable;
    srvn.setFilter(m_srvnFilter);
    srvn.setFiltered(m_srvnFiltered);
    // Refreshing comes after the filter is back, and the locate after that, so the position is
    // looked for among the rows the filter lets through. A table the dialog opened itself is
    // closed again.
    if (m_srvnWasOpen) {
        srvn.refresh();
        if (m_srvnCode != 0)
            srvn.locate(QStringLiteral("SRVN_CODE"), m_srvnCode);
    } else {
        srvn.close();
    }
}

// Accepting, rejecting and the new-ration button all end here. The tables are restored before the
// base class ends the dialog, so the caller continues with their former order and filter.
void TRcChoiseForm::done(int result)
{
    if (!m_restored)
        restoreState();
    QDialog::done(result);
}
