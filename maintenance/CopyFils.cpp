/*
 * Copies the database's file set between folders and reports failures as numeric codes.
 * CopyDatabaseTo is the layer with messages: it prepares the target folder, calls
 * CopyDatabaseFiles and cleans up after a failure. CopyDatabaseFiles takes a snapshot of the
 * database file first and then passes each companion file to CopyOneFile, stopping at the first
 * code that is not 0. The code and the name in FailedFile travel back up to the error text.
 */
#include "maintenance/CopyFils.h"

#include "core/DclDjb.h"
#include "maintenance/DbFiles.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Hourglass.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <filesystem>
#include <system_error>

int CopyOneFile(const QString &Source, const QString &Target)
{
    // Equal names give 1 even when no such file exists; the canonical paths below also catch one
    // file reached through a link or another path.
    if (Source == Target)
        return 1;
    const QFileInfo sourceInfo(Source);
    const QFileInfo targetInfo(Target);
    if (targetInfo.exists() && sourceInfo.exists() &&
        sourceInfo.canonicalFilePath() == targetInfo.canonicalFilePath())
        return 1;

    QFile in(Source);
    if (!sourceInfo.isFile() || !in.open(QIODevice::ReadOnly))
        return 2;
    // Written under a temporary name and renamed when complete: a failed copy
    // leaves the old target as it was.
    QSaveFile out(Target);
    // Without this, QSaveFile could write straight into the target where no temporary file can be
    // made, and a failure would then damage the old copy. Such a folder gives 3 instead.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return 3;
    QByteArray block(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(block.data(), block.size());
        if (n < 0) {
            out.cancelWriting();
            return 2;
        }
        // Zero is the end of the file: 150000 bytes come as 65536, 65536 and 18928, then 0. An
        // empty source ends at once and yields an empty target.
        if (n == 0)
            break;
        if (out.write(block.constData(), n) != n) {
            out.cancelWriting();
            return 4;
        }
    }
    // The rename happens in commit, so an error that shows only here still counts as an incomplete
    // write.
    return out.commit() ? 0 : 4;
}

// Goes by the name endings alone, so it belongs only in folders meant for copies.
void RemoveCopyLeftovers(const QString &Folder)
{
    const QDir d(Folder);
    for (const QString &f :
         d.entryList({QStringLiteral("*.part"), QStringLiteral("*.part-journal")},
                     QDir::Files | QDir::Hidden))
        QFile::remove(d.filePath(f));
}

namespace {

// Removes the target's files that another spelling of name would leave beside
// the copy.
void removeOtherSpellings(const QString &folder, const QString &name)
{
    for (const QString &f : dbfiles::filesNamedNoCase(folder, name))
        if (f != name)
            QFile::remove(QDir(folder).filePath(f));
}

} // namespace

int CopyDatabaseFiles(const QString &SourceFolder, const QString &TargetFolder, QString &FailedFile)
{
    const QDir target(TargetFolder);
    const QString db = dbfiles::databaseFileName();
    const QString source = dbfiles::databasePath(SourceFolder);
    // On a file system that tells letter case apart, an old copy under another spelling would stay
    // beside the new one as a second database. Its journal belongs to it and goes too.
    for (const QString &f : dbfiles::filesNamedNoCase(TargetFolder, db)) {
        if (f == db)
            continue;
        QFile::remove(target.filePath(f));
        QFile::remove(target.filePath(f + QStringLiteral("-journal")));
    }
    int code = dbfiles::snapshotDatabase(source, target.filePath(db));
    if (code != 0) {
        // FailedFile is written only on failure; after a 0 it keeps what the caller had in it.
        FailedFile = QFileInfo(source).fileName();
        return code;
    }
    for (const QString &f : dbfiles::companionFiles(SourceFolder)) {
        removeOtherSpellings(TargetFolder, f);
        code = CopyOneFile(QDir(SourceFolder).filePath(f), target.filePath(f));
        if (code != 0) {
            FailedFile = f;
            return code;
        }
    }
    // Reached only when every file has been copied.
    dbfiles::syncPath(TargetFolder);
    return 0;
}

QString CopyErrorText(int Code, const QString &FileName)
{
    return QStringLiteral("Error #") + QString::number(Code) + QStringLiteral(" - copyfile ") +
           FileName + QStringLiteral("in ARCHIV: MAINPROG");
}

bool CopyDatabaseTo(const QString &Target, bool CreateFolder)
{
    Hourglass hourglass;
    QString folder = Target;
    while (folder.size() > 1 &&
           (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    // Noted before the folder is created, because after a failure it decides between removing the
    // whole folder and removing only leftovers. A folder that already held files must never take
    // the first way.
    const bool made = CreateFolder && !QFileInfo(folder).isDir();
    if (made) {
        std::error_code ec;
        // The overload with an error code reports a failure without throwing; encodeName gives the
        // path in the file system's own encoding.
        std::filesystem::create_directories(
            std::filesystem::path(QFile::encodeName(folder).toStdString()), ec);
        if (ec) {
            Dialogs::error(QStringLiteral("ForceDirectories: Error 1 - ") +
                           QString::number(ec.value()));
            return false;
        }
        if (!QFileInfo(folder).isDir()) {
            Dialogs::error(QStringLiteral("Не може да се създаде резервен каталог\nError 2 - ") +
                           QString::number(errno));
            return false;
        }
    }
    QString failed;
    const int code = CopyDatabaseFiles(DataFolder, folder, failed);
    if (code != 0) {
        // A folder made for this copy goes with it; in a folder that was
        // there, what the failed copy left goes.
        if (made) {
            std::error_code ec;
            std::filesystem::remove_all(
                std::filesystem::path(QFile::encodeName(folder).toStdString()), ec);
        } else {
            RemoveCopyLeftovers(folder);
        }
        Dialogs::error(CopyErrorText(code, failed));
        return false;
    }
    Hourglass::suspend();
    Dialogs::information(QStringLiteral("Успешен Backup ") + Target + QStringLiteral("\n") +
                         QStringLiteral("в директория ") + ArchDayFolder);
    return true;
}
