/*
 * Shows the listing of ListTables in an editable grid and hands that grid on to a workbook or to
 * RebuildTables. The first show fills the grid and sizes the window; from then on the grid is the
 * only copy of the listing, so cell edits go into the export and into the rebuild. Row 0 holds the
 * column titles as ordinary cells. Database work is caught here and turned into messages, while
 * the listing format and the rebuild rules live in the model.
 */
#include "maintenance/DBTabs.h"

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/DimGrid.h"
#include "core/GloUtil.h"
#include "documents/ToExcel.h"
#include "maintenance/DBTabsModel.h"
#include "platform/db/DbError.h"
#include "platform/db/FailureText.h"
#include "platform/db/Session.h"
#include "platform/office/Workbook.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Hourglass.h"
#include "platform/ui/StringGrid.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

TBDTabsForm::TBDTabsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BDTabsForm"));
    setWindowTitle(QStringLiteral("DBTable Fields"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    MainMenu->setNativeMenuBar(false);
    N1 = MainMenu->addAction(QStringLiteral("Към Excel"));
    N1->setObjectName(QStringLiteral("N1"));
    N3 = MainMenu->addAction(QStringLiteral("Нови таблици"));
    N3->setObjectName(QStringLiteral("N3"));
    N2 = MainMenu->addAction(QStringLiteral("Изход"));
    N2->setObjectName(QStringLiteral("N2"));
    layout->setMenuBar(MainMenu);
    StringGrid1 = new StringGrid(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    // With no fixed rows or columns the titles are plain cells, which is why N3Click has to skip
    // row 0 itself.
    StringGrid1->setFixedRows(0);
    StringGrid1->setFixedCols(0);
    StringGrid1->setEditable(true);
    layout->addWidget(StringGrid1);
    ConnectCommand(N1, &QAction::triggered, this, &TBDTabsForm::N1Click);
    ConnectCommand(N3, &QAction::triggered, this, &TBDTabsForm::N3Click);
    ConnectCommand(N2, &QAction::triggered, this, &TBDTabsForm::N2Click);
}

void TBDTabsForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The listing is built once per form; building it again at a later show would wipe out the
    // user's edits.
    if (!m_listed)
        FormShow();
}

void TBDTabsForm::FormShow()
{
    m_listed = true;
    // The title stands before the query, so if ListTables throws, the grid still opens with that
    // one row.
    QVector<ListingRow> rows{ListingTitle()};
    try {
        if (DM && DM->database())
            rows += ListTables(*DM->database());
    } catch (const db::DbError &e) {
        Dialogs::error(db::FailureText(e.message()));
    }
    StringGrid1->setColCount(6);
    StringGrid1->setRowCount(int(rows.size()));
    // A row shorter than six cells is filled up with empty ones.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 6; ++c)
            StringGrid1->setCell(c, r, c < rows[r].size() ? rows[r][c] : QString());
    int w = 0, h = 0;
    FitStringGrid(StringGrid1, w, h);
    fitToListing(w, h);
}

void TBDTabsForm::fitToListing(int gridWidth, int gridHeight)
{
    // The window shows every column of the listing whole and as many rows as
    // the screen leaves, and its caption whole in the title bar.
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    // Nine tenths of the free screen: 1920 x 1040 allows 1728 x 936, and a taller listing is cut
    // to 936 and scrolled. The fixed size serves when no screen is known.
    const QSize room = s ? s->availableGeometry().size() * 0.9 : QSize(1024, 768);
    const int frame = 2 * StringGrid1->frameWidth();
    const int bar = StringGrid1->verticalScrollBar()->sizeHint().width();
    const int menu = MainMenu->sizeHint().height();
    // Room for both scroll bars is counted even if they stay hidden, so that one appearing does
    // not cover cells.
    const int width = std::max(gridWidth + frame + bar, CaptionBarWidth(this));
    const int height =
        menu + gridHeight + frame + StringGrid1->horizontalScrollBar()->sizeHint().height();
    resize(std::min(width, room.width()), std::min(height, room.height()));
}

void TBDTabsForm::N1Click()
{
    ArManyYesCols align, print;
    // Both lists need an entry for each grid column.
    for (int c = 0; c < StringGrid1->colCount(); ++c) {
        align << 1;
        print << 1;
    }
    office::Worksheet sheet;
    int lastRow = 0, lastCol = 0;
    QString error;
    bool written = false;
    const QString file = office::exportFileName(windowTitle(), QStringLiteral("xlsx"), &error);
    if (!file.isEmpty()) {
        // The inner block ends the hourglass before a message or the workbook opens.
        Hourglass hourglass;
        GridToExcel(sheet, 1, 1, lastRow, lastCol, *StringGrid1, align, print);
        written = office::writeWorkbook(sheet, file, &error);
    }
    // Also reached when no file name was obtained; the text is then the one exportFileName left in
    // error.
    if (!written) {
        Dialogs::error(error);
        return;
    }
    OpenWrittenWorkbook(file);
}

// Rebuilds from the cells as they stand now, not from a new listing. The open database is only the
// source of the rows; the result goes to the folder named by NewTablesFolder.
void TBDTabsForm::N3Click()
{
    if (!DM || !DM->database())
        return;
    QVector<ListingRow> rows;
    // Starts below the titles. Blank rows are passed on too, since RebuildTables takes them as the
    // end of a table.
    for (int r = 1; r < StringGrid1->rowCount(); ++r) {
        ListingRow row;
        for (int c = 0; c < 6; ++c)
            row << StringGrid1->cell(c, r);
        rows << row;
    }
    // The message is kept until the hourglass block has ended and shown after it; a rebuild that
    // succeeds shows nothing.
    QString failure;
    {
        Hourglass hourglass;
        try {
            RebuildTables(rows, *DM->database(), NewTablesFolder(DataFolder));
        } catch (const RebuildError &e) {
            failure = e.message();
        } catch (const db::DbError &e) {
            failure = db::FailureText(e.message());
        }
    }
    if (!failure.isEmpty())
        Dialogs::error(failure);
}

void TBDTabsForm::N2Click()
{
    close();
}
