#include "maintenance/ServiceCmds.h"

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/StartUp.h"
#include "maintenance/ChoisDir.h"
#include "maintenance/CopyFils.h"
#include "maintenance/DbFiles.h"
#include "maintenance/Rescue.h"
#include "platform/db/DbError.h"
#include "platform/db/FailureText.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Hourglass.h"
#include "platform/ui/Modal.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QWidget>

namespace {

// The commands' texts; only the Bulgarian set exists, every language shows it.
const QString MsgFolder = QStringLiteral("Каталог");
const QString MsgHoldsOldArchive = QStringLiteral("съдържа стар архив.");
const QString MsgCreateNewInPlace = QStringLiteral("Да се създаде ли нов на негово място?");
const QString MsgRestoreWarn1 = QStringLiteral("При възстановяване от архива");
const QString MsgRestoreWarn2 = QStringLiteral("настоящата база данни ще се изтрие");
const QString MsgRestoreConfirm = QStringLiteral("Ще възстановявате ли?");
const QString MsgPackAdvice1 = QStringLiteral("Преди пакетиране е добре предварително");
const QString MsgPackAdvice2 = QStringLiteral("да архивирате базата данни за предпазване");
const QString MsgPackAdvice3 = QStringLiteral("от случаен срив по време на пакетиране.");
const QString MsgPackConfirm = QStringLiteral("Ще пакетирате ли?");

void saveTables(const ServiceHost &host)
{
    if (host.saveTables) {
        host.saveTables();
        return;
    }
    qint32 srvn = 0, animal = 0;
    CloseDMTables(srvn, animal);
    ReopenDMTables(srvn, animal);
}

void freeAllNeed(const ServiceHost &host)
{
    if (host.freeAllNeed) {
        host.freeAllNeed();
    } else if (DM) {
        DM->SrvnTable.close();
        DM->AnimalTable.close();
    }
}

// False when the tables did not open; a message the host showed stays its
// only one, an engine error comes back in error.
bool loadAllNeed(const ServiceHost &host, QString &error)
{
    try {
        if (host.loadAllNeed)
            return host.loadAllNeed();
        if (DM) {
            DM->AnimalTable.open();
            DM->SrvnTable.open();
        }
        return true;
    } catch (const db::DbError &e) {
        error = db::FailureText(e.message());
        return false;
    }
}

// Runs the folder chooser; the chosen folder with a final separator, or empty
// when the user cancelled or chose nothing.
QString chooseFolder(const ServiceHost &host, quint8 mode, const QString &start)
{
    TDirForm form(host.window);
    form.Mode = mode;
    // Without a folder of its own the chooser starts in the data root, never
    // in the folder the program was started from.
    form.SetDirectory(start.isEmpty() ? DataRoot : start);
    if (Modal::run(&form) != QDialog::Accepted)
        return QString();
    QString folder = form.EFolder->text();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// Whether a folder already holds a copy of a database: its database file or
// a per-ration file among the ordinary (not hidden) files.
bool holdsArchive(const QString &folder)
{
    for (const QString &f : QDir(folder).entryList(QDir::Files)) {
        if (f.compare(dbfiles::databaseFileName(), Qt::CaseInsensitive) == 0)
            return true;
        if (dbfiles::isCompanionFile(f) &&
            f.compare(QLatin1String("OTDim.OTD"), Qt::CaseInsensitive) != 0)
            return true;
    }
    return false;
}

std::shared_ptr<db::Session> currentDatabase()
{
    return DM && DM->database() ? DM->database() : db::Session::current();
}

// Opens the database file of the database folder for the data module.
void openDatabase()
{
    auto session = OpenDataFolderDatabase();
    if (DM)
        DM->setDatabase(session);
    else
        db::Session::setCurrent(session);
}

// Lets go of every table and of the connection; false when something still
// holds the connection.
bool releaseDatabase(const ServiceHost &host)
{
    freeAllNeed(host);
    std::weak_ptr<db::Session> held = currentDatabase();
    if (DM) {
        DM->closeAll();
        DM->setDatabase(nullptr);
    }
    db::Session::setCurrent(nullptr);
    return held.expired();
}

// Opens the database again and loads the tables after an attempt that left
// the old database in place. False, with the engine's reason when it gave
// one, when the database or its tables did not open.
bool reopenDatabase(const ServiceHost &host, QString &error)
{
    try {
        openDatabase();
    } catch (const db::DbError &e) {
        error = db::FailureText(e.message());
        return false;
    }
    return loadAllNeed(host, error);
}

// What the user needs when a failed restore could not give the old database
// back: that it did not open, why, where the old database file is (in the
// database folder, or kept aside beside it when it could not be put back) and
// where the archive is, so that either can be copied by hand.
QString notReopenedText(const QString &reason, const QString &archive)
{
    const QString aside = QDir(QDir(DataFolder).filePath(dbfiles::RestoreSwap::asideFolderName()))
                              .filePath(dbfiles::databaseFileName());
    const QString old = QFileInfo::exists(aside) ? aside : dbfiles::databasePath(DataFolder);
    QString text = QStringLiteral("Старата база данни не може да бъде отворена отново.");
    if (!reason.isEmpty())
        text += QStringLiteral("\n") + reason;
    text += QStringLiteral("\nСтарата база данни: ") + QDir::toNativeSeparators(old) +
            QStringLiteral("\nАрхивът: ") + QDir::toNativeSeparators(QDir::cleanPath(archive));
    return text;
}

// Reopens the old database after a failed restore and shows one message:
// the failure, and when the old database did not open again, that too.
void restoreFailed(const ServiceHost &host, QString failure, const QString &archive)
{
    QString reason;
    if (!reopenDatabase(host, reason))
        failure += (failure.isEmpty() ? QString() : QStringLiteral("\n\n")) +
                   notReopenedText(reason, archive);
    if (!failure.isEmpty())
        Dialogs::error(failure);
}

} // namespace

void CloseDMTables(qint32 &SrvnCode, qint32 &AnimalCode)
{
    SrvnCode = 0;
    AnimalCode = 0;
    if (!DM)
        return;
    // An open table is remembered as open even when it has no row.
    const auto close = [](db::Table &t, const char *codeField) {
        if (!t.active())
            return qint32(0);
        const db::Field &code = t.field(QLatin1String(codeField));
        const qint32 c = t.eof() && t.bof() ? 0 : code.asInteger();
        t.close();
        return c > 0 ? c : OpenWithoutRow;
    };
    SrvnCode = close(DM->SrvnTable, "SRVN_CODE");
    AnimalCode = close(DM->AnimalTable, "ANIMAL_CODE");
}

void ReopenDMTables(qint32 SrvnCode, qint32 AnimalCode)
{
    if (!DM)
        return;
    if (SrvnCode != 0) {
        DM->SrvnTable.open();
        if (SrvnCode > 0)
            DM->SrvnTable.locate(QStringLiteral("SRVN_CODE"), SrvnCode);
    }
    if (AnimalCode != 0) {
        DM->AnimalTable.open();
        if (AnimalCode > 0)
            DM->AnimalTable.locate(QStringLiteral("ANIMAL_CODE"), AnimalCode);
    }
}

void NAFullClick(const ServiceHost &host)
{
    saveTables(host);
    const QString folder = chooseFolder(host, 0, QString());
    if (folder.isEmpty())
        return;
    if (holdsArchive(folder) &&
        !Dialogs::confirm(MsgFolder + QStringLiteral(" ") + folder + QStringLiteral(" ") +
                          MsgHoldsOldArchive + QStringLiteral("\n") + MsgCreateNewInPlace))
        return;
    Hourglass hourglass;
    QString failed;
    const int code = CopyDatabaseFiles(DataFolder, folder, failed);
    if (code != 0)
        Dialogs::error(CopyErrorText(code, failed));
}

void NRprFullClick(const ServiceHost &host, bool fromAutomaticBackups)
{
    saveTables(host);
    const QString folder = chooseFolder(host, 1, fromAutomaticBackups ? ArchDayFolder : QString());
    if (folder.isEmpty())
        return;
    QString report;
    CheckTables(false, folder, report);
    if (!report.isEmpty()) {
        Dialogs::error(report);
        return;
    }
    if (!Dialogs::confirm(MsgRestoreWarn1 + QStringLiteral("\n") + MsgRestoreWarn2 +
                          QStringLiteral("\n\n") + MsgRestoreConfirm))
        return;

    Hourglass hourglass;
    const QString db = dbfiles::databaseFileName();
    // The archive is copied beside the database first, while the program still
    // works on the current one, and the copy is checked.
    dbfiles::RestoreSwap swap(DataFolder);
    int code = 0;
    QString file;
    if (!swap.stage(folder, code, file)) {
        Dialogs::error(CopyErrorText(code, file));
        return;
    }
    {
        QString stagedReport;
        CheckTables(false, QDir(DataFolder).filePath(dbfiles::RestoreSwap::stagingFolderName()),
                    stagedReport);
        if (!stagedReport.isEmpty()) {
            Dialogs::error(stagedReport);
            return;
        }
    }

    QString error;
    if (!releaseDatabase(host)) {
        // Something still works on the database: it stays as it is.
        restoreFailed(host, CopyErrorText(3, db), folder);
        return;
    }
    if (!swap.commit(error)) {
        // The swap undid itself: the old database is in place.
        restoreFailed(host, CopyErrorText(3, error), folder);
        return;
    }
    QString failure;
    bool opened = false;
    try {
        openDatabase();
        opened = loadAllNeed(host, failure);
    } catch (const db::DbError &e) {
        failure = db::FailureText(e.message());
    }
    if (!opened) {
        // The restored database does not work: the old one goes back.
        releaseDatabase(host);
        QString rollBackError;
        const bool back = swap.rollBack(rollBackError);
        if (!back && !rollBackError.isEmpty())
            failure += (failure.isEmpty() ? QString() : QStringLiteral("\n")) + rollBackError;
        restoreFailed(host, failure, folder);
        return;
    }
    swap.finish();
}

void NPackClick(const ServiceHost &host)
{
    if (host.packCaption)
        host.packCaption->show();
    if (!Dialogs::confirm(MsgPackAdvice1 + QStringLiteral("\n") + MsgPackAdvice2 +
                          QStringLiteral("\n") + MsgPackAdvice3 + QStringLiteral("\n\n") +
                          MsgPackConfirm)) {
        if (host.packCaption)
            host.packCaption->hide();
        return;
    }
    qint32 srvnCode = 0, animalCode = 0;
    CloseDMTables(srvnCode, animalCode);
    QString failure;
    {
        Hourglass hourglass;
        try {
            const auto session = currentDatabase();
            if (!session)
                throw db::DbError(QStringLiteral("Няма отворена база данни."));
            if (session->inTransaction())
                throw db::DbError(
                    QStringLiteral("Базата данни не може да бъде пакетирана, докато в нея се "
                                   "записва.\nЗавършете започнатото действие и повторете "
                                   "пакетирането."));
            if (!session->tableNames().isEmpty()) {
                // Rebuilds every index, then rewrites the file without the
                // space of deleted rows.
                session->execute(QStringLiteral("REINDEX"));
                session->execute(QStringLiteral("VACUUM"));
            }
        } catch (const db::DbError &e) {
            failure = db::FailureText(e.message());
        }
        if (host.packCaption)
            host.packCaption->hide();
        try {
            ReopenDMTables(srvnCode, animalCode);
        } catch (const db::DbError &e) {
            if (failure.isEmpty())
                failure = db::FailureText(e.message());
        }
    }
    if (!failure.isEmpty())
        Dialogs::error(failure);
}
