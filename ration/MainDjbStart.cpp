// The start and the end of the main window's life: its creation on the
// database folder of the alias "Deved", the first show, the activation with
// the login and the start backup, the close with its refusals and the exit
// backup; and the commands setup, clearing the settings, password and about.

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>

#include <memory>

#include "core/DMSchema.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/IZP.h"
#include "core/PasW.h"
#include "core/RPasw.h"
#include "core/StartUp.h"
#include "core/StpUtil.h"
#include "core/about.h"
#include "core/utility.h"
#include "maintenance/DbFiles.h"
#include "maintenance/Rescue.h"
#include "platform/db/DbError.h"
#include "platform/db/EnsureIndex.h"
#include "platform/db/Schema.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FormActivation.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationPanels.h"
#include "ration/RationSession.h"

bool StartFailed = false;
bool LoginCancelled = false;

namespace {

const char *const OkTableName = "TDOK";

// Sets a font on a grid of the ration editor: through the grid helper on a
// data grid, on the view itself otherwise.
void setGridFont(QTableView *grid, const QFont &font, const QString &boldField)
{
    if (!grid)
        return;
    if (auto *g = qobject_cast<DBGrid *>(grid))
        ApplyGridFont(g, font, boldField);
    else
        grid->setFont(font);
}

// The data module's session on DataFolder, opened when it is not yet.
void attachDatabase()
{
    const QString file = DataFolder + QStringLiteral("/") + QLatin1String(DatabaseFileName);
    if (DM->database() && DM->database()->filePath() == file)
        return;
    // A restore that a killed process left half done is finished first.
    dbfiles::completeInterruptedRestore(DataFolder);
    DM->setDatabase(OpenDataFolderDatabase());
    // Working tables and fields declared since the database was made are
    // added before anything checks them. A missing catalogue, norm or ration
    // table is damage, not an older layout: the table check reports it. A
    // database that cannot be written keeps its layout, and the check names
    // what is missing.
    QStringList stored;
    for (const db::TableDef &t : StoredTableDefs())
        stored << t.name;
    try {
        db::upgradeDatabase(DM->database(), db::Schema::global(), stored);
    } catch (const db::DbError &) {
    }
}

// Orders the indicator list of the chooser and the dependency editor by the
// catalogue's order and, on a database that can be written, gives the
// catalogue its order index back when the file lacks it (a database of an
// older installation, or one copied without its indexes), so that the list
// stays quick on a large catalogue; one that cannot be written reads in the
// same order without it. Throws when the index cannot be created.
void IndexPkztList(RationPanelsHost *panels, bool writable)
{
    if (panels)
        panels->PListTable.setIndexFieldNames(QStringLiteral("PKZT_ORDER"));
    if (writable)
        db::ensureIndex(DM->database(), DM->PokazTable.tableDef(), QStringLiteral("ORDER_INDEX"));
}

} // namespace

bool TDAJBIFORM::FormCreate()
{
    // The window's life handlers run for a window made by FormCreate only;
    // Activation marks it.
    if (!Activation)
        Activation = new FormActivation(this, [this] { FormActivate(); });
    StartFailed = !SetFolders();
    StartStep = 200;
    if (StartFailed)
        return false;
    // One copy of the program per database folder; a second one ends here
    // without touching anything.
    if (QString message; !LockDataFolder(DataFolder, message)) {
        Dialogs::error(message);
        StartFailed = true;
        return false;
    }

    StartStep = 201;
    LoginCancelled = false;
    ApplyFormColor(FullDjbColor);
    EstimParamCode = 0;
    FontChangeLevel = 0;
    simpr->hide();
    Compy->hide();
    // The panels and grids fill their parents through their layouts.

    if (!m_lifeCommandsConnected) {
        m_lifeCommandsConnected = true;
        const auto command = [this](const char *name, void (TDAJBIFORM::*handler)()) {
            if (QAction *a = item(QLatin1String(name)))
                onCommand(a, &QAction::triggered, handler);
        };
        command("NSetup", &TDAJBIFORM::NSetupClick);
        command("Setup1", &TDAJBIFORM::NSetupClick);
        command("NClear", &TDAJBIFORM::NClearClick);
        command("NPasw", &TDAJBIFORM::NPaswClick);
        command("NAbout", &TDAJBIFORM::NAboutClick);
    }
    StartStep = 202;
    SetAnimalToolHints();
    StartStep = 203;
    SetSrvnToolHints();
    StartStep = 204;
    ShowCatalogueView();
    StartStep = 205;
    StartUpLanguage();
    StartStep = 206;

    try {
        FirstShow = true;
        // A permanent label: a menu hover's hint does not erase it.
        auto *folderLabel = statusBar()->findChild<QLabel *>(QStringLiteral("DBFolderLabel"));
        if (!folderLabel) {
            folderLabel = new QLabel(statusBar());
            folderLabel->setObjectName(QStringLiteral("DBFolderLabel"));
            statusBar()->addWidget(folderLabel, 1);
        }
        folderLabel->setText(MsgDBFolderLabel + QStringLiteral(": ") + DataFolder);
        unsetCursor();
        CtrlHeightUnit = ScrollBar1->sizeHint().height() + 4;
        StartStep = 212;
    } catch (const std::exception &e) {
        if (DM->AnimalTable.active())
            DM->AnimalTable.close();
        if (DM->SrvnTable.active())
            DM->SrvnTable.close();
        Dialogs::error(
            QStringLiteral("Error in FormCreate 1;  Last Row = ") + QString::number(StartStep) +
            QStringLiteral("\n\n") + QString::fromUtf8(e.what()) + QStringLiteral("\n\n") +
            QStringLiteral("Ако операционната ви система е Windows Vista или по-висока,\n"
                           "стартирайте програмата като администратор.\n"
                           "(Run as Administrator)\n"
                           "Ако и тогава не работи нормално, обадете се в КВЕЛБ."));
        StartFailed = true;
        return false;
    }

    // The database file opening is part of opening the first table.
    try {
        attachDatabase();
        DM->AnimalTable.open();
    } catch (const std::exception &) {
        Dialogs::error(QStringLiteral("Bad AnimalTable"));
        StartFailed = true;
        return false;
    }
    StartStep = 207;
    try {
        DM->SrvnTable.open();
    } catch (const std::exception &) {
        Dialogs::error(QStringLiteral("Bad SrvnTable"));
        DM->AnimalTable.close();
        StartFailed = true;
        return false;
    }
    StartStep = 208;
    // A database that cannot be written is said once; the program goes on
    // for reading, and each refused write is shown by its command.
    const bool writable = DataFolderWritable(DM->database());
    if (!writable)
        Dialogs::warning(QStringLiteral("Базата данни в каталог\n") +
                         QDir::toNativeSeparators(DataFolder) +
                         QStringLiteral("\nне може да се променя (няма права за запис или дискът е "
                                        "само за четене).\nПромените няма да се запишат."));
    StartStep = 209;
    StartStep = 210;

    DM->LoadLastPrice();
    LoadAllNeed();
    SetAnimalPopupItems();
    SetSrvnPopupItems();

    try {
        ClearNormCopy();
        UpdateDjbLayout();
        DesignFont = widgetFont(this);
        FontToRecord(DesignFont, ScreenFont);
        FontToRecord(DesignFont, PrinterFont);
        DMRestrGroups = {3, 4};
        // Last in the block, so that a database refusing the index still
        // gets the fonts and groups above.
        IndexPkztList(panels(), writable);
    } catch (const std::exception &) {
        Dialogs::error(QStringLiteral("Error in FormCreate 2"));
    }

    const int animalWidth = qRound(width() * 0.4);
    // The splitter keeps the proportion when the window is shown maximised.
    QList<int> sizes(ViewSplitter->count(), 0);
    if (sizes.size() >= 2) {
        sizes[0] = animalWidth;
        sizes[1] = std::max(1, width() - animalWidth);
        ViewSplitter->setSizes(sizes);
    }
    WhatAnimalPanel->resize(animalWidth, WhatAnimalPanel->height());
    return true;
}

bool TDAJBIFORM::OpenTreeTablesAndLoad()
{
    try {
        DM->AnimalTable.open();
    } catch (const std::exception &) {
        Dialogs::error(QStringLiteral("Bad AnimalTable"));
        return false;
    }
    try {
        DM->SrvnTable.open();
    } catch (const std::exception &) {
        Dialogs::error(QStringLiteral("Bad SrvnTable"));
        DM->AnimalTable.close();
        return false;
    }
    LoadAllNeed();
    SetAnimalPopupItems();
    SetSrvnPopupItems();
    return true;
}

void TDAJBIFORM::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous() || !Activation)
        return;
    FormShow();
    if (Activation)
        Activation->formShown();
}

void TDAJBIFORM::FormShow()
{
    if (StartFailed)
        return;
    Label2->hide();
    if (FirstShow) {
        ScreenPixelsPerInch = logicalDpiY();
        try {
            LoadSetup();
        } catch (const std::exception &) {
            Dialogs::error(QStringLiteral("StartUp ERROR in MainSlm"));
        }
        FontChangeLevel = 11;
    }
    if (FontChangeLevel > 0) {
        ApplyFontRecord(ScreenFont, this);
        if (FontChangeLevel / 10 > 0)
            UpdateDjbLayout();
        FontChangeLevel = 0;
    }
    try {
        if (AnimalTree->hasFocus()) {
            for (const char *b : {"ATBUp", "ATBDn", "ATBLUp"})
                toolButton(QLatin1String(b))->setEnabled(true);
            SetAnimalPopupItems();
        }
        if (SrvnTree->hasFocus()) {
            for (const char *b : {"STBUp", "STBDn", "STBLUp"})
                toolButton(QLatin1String(b))->setEnabled(true);
            SetSrvnPopupItems();
        }
    } catch (const std::exception &) {
        Dialogs::error(QStringLiteral("Error in FormShow"));
    }
    DM->CompletePkztReDim();
    EnsureOkOrderField();
}

void TDAJBIFORM::FormActivate()
{
    if (StartFailed) {
        close();
        return;
    }
    if (!ScreenFont.Name.isEmpty())
        ApplyFontRecord(ScreenFont, this);
    Label2->move(50, 50);
    try {
        LoginCancelled = !RunLogin(this);
        // A cancelled login ends the program; a changed ration that is open
        // gets the question every leaving asks first. "Отказ" there gives the
        // prompt back, so the password is never bypassed.
        while (LoginCancelled && !mayEndWithoutLogin())
            LoginCancelled = !RunLogin(this);
        if (LoginCancelled) {
            close();
            FirstShow = false;
            return;
        }
    } catch (const std::exception &) {
        Dialogs::error(QStringLiteral("Error in FormActivate"));
    }
    if (FirstShow) {
        QString report;
        AutoBackup(true, QStringLiteral("F"), report);
        TableCheckError = report;
        if (!report.isEmpty()) {
            LockMainMenu(true);
            Dialogs::error(report);
        }
    }
    FirstShow = false;
}

bool TDAJBIFORM::mayEndWithoutLogin()
{
    RationSession &s = *Session;
    if (!s.rationOpen() || !s.DjbChanged)
        return true;
    switch (Dialogs::yesNoCancel(RationSession::saveQuestion())) {
    case Dialogs::Answer::Yes:
        // A save that fails leaves the ration unsaved: the prompt comes back.
        return s.SaveDjb();
    case Dialogs::Answer::No:
        return true;
    default:
        return false;
    }
}

void TDAJBIFORM::closeEvent(QCloseEvent *event)
{
    // Closing abandons a pending group choice, as Esc does; the window's own
    // rules then apply.
    if (Session && Session->state() == RationSession::State::GroupChoice)
        endGroupChoice();
    if (!Activation) {
        // A window that was not created on the database (a test's window):
        // only the refusals apply.
        if (commandPending() || rationViewShown())
            event->ignore();
        else
            QMainWindow::closeEvent(event);
        return;
    }
    if (FormClose())
        QMainWindow::closeEvent(event);
    else
        event->ignore();
}

bool TDAJBIFORM::FormClose()
{
    if (StartFailed)
        return true;
    SaveEstimParam();
    // A pending command or an open ration keeps the window open; a cancelled
    // login always ends the program, so the password cannot be bypassed.
    const bool busy = commandPending() || Menu()->objectName().compare(MainDjbMenu->objectName(),
                                                                       Qt::CaseInsensitive) == 0;
    if (busy && !LoginCancelled)
        return false;
    FreeAllNeed();
    for (db::Table *t : DM->tables()) {
        try {
            t->close();
        } catch (const std::exception &) {
        }
    }
    if (TableCheckError.isEmpty() && !LoginCancelled) {
        QString report;
        AutoBackup(true, QStringLiteral("S"), report);
        if (!report.isEmpty()) {
            TableCheckError = report;
            LockMainMenu(true);
            Dialogs::error(report);
        }
    }
    return true;
}

void TDAJBIFORM::FreeAllNeed()
{
    try {
        DM->AnimalTable.close();
        try {
            DM->SrvnTable.close();
        } catch (const std::exception &) {
        }
    } catch (const std::exception &) {
    }
    FormulaFuncs.clear();
    FormulaParams.clear();
    // The node records are values held by the tree nodes; the trees are
    // emptied when they are loaded again.
}

void TDAJBIFORM::EnsureOkOrderField()
{
    // Older databases hold TDOK.db without OK_ORDER. A database whose schema
    // has no TDOK at all (the table is not declared) has nothing to upgrade.
    const std::shared_ptr<db::Session> session = DM->database();
    if (!session)
        return;
    const QString table = QLatin1String(OkTableName);
    try {
        if (!session->tableExists(table)) {
            if (db::Schema::global().find(table))
                Dialogs::error(QStringLiteral("Неуспешна обработка на OKTable"));
            return;
        }
        for (const db::ColumnInfo &c : session->columns(table))
            if (c.name.compare(QLatin1String("OK_ORDER"), Qt::CaseInsensitive) == 0)
                return;
        session->execute(QStringLiteral("ALTER TABLE ") + db::quoteIdentifier(table) +
                         QStringLiteral(" ADD OK_ORDER INTEGER"));
        session->schemaChanged();
    } catch (const std::exception &) {
        Dialogs::error(QStringLiteral("Неуспешна обработка на OKTable"));
    }
}

// ---------------------------------------------------------------------------
// Commands

void TDAJBIFORM::NSetupClick()
{
    NSaveClick();
    if (!ShowSetupDialog())
        return;
    const quint8 level = CompareFontToRecord(this, ScreenFont);
    if (level == 0)
        return;
    ApplyFontRecord(ScreenFont, this);
    AnimalTree->setFont(font());
    SrvnTree->setFont(font());
    if (level / 10 > 0)
        UpdateDjbLayout();
    for (QTableView *g : {PListDBGrid, DListDBGrid, DpndDBGrid, RcPkztDBGrid, RcSrvnDBGrid,
                          ParamDBGrid, RestrDBGrid})
        setGridFont(g, font(), QString());
}

void TDAJBIFORM::NClearClick()
{
    NSaveClick();
    ClearSettings();
    LoadSetup();
    applyWidgetFont(this, DesignFont);
    ScreenPixelsPerInch = logicalDpiY();
    for (QTableView *g : {PListDBGrid, DListDBGrid, DpndDBGrid, RcPkztDBGrid, ParamDBGrid})
        setGridFont(g, font(), QString());
    setGridFont(RcSrvnDBGrid, font(), QStringLiteral("RCSRVN_KOLICH"));
    ResizingDjbForm();
}

void TDAJBIFORM::NPaswClick()
{
    std::unique_ptr<TPasForm> form;
    try {
        form = std::make_unique<TPasForm>(this);
    } catch (const std::exception &) {
        return;
    }
    NSaveClick();
    Modal::run(form.get());
}

void TDAJBIFORM::NAboutClick()
{
    std::unique_ptr<TAboutBox> box;
    try {
        box = std::make_unique<TAboutBox>(this);
    } catch (const std::exception &) {
        return;
    }
    Modal::run(box.get());
}
