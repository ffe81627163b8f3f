/*
 * Copies an SQLite database into a new file, tests databases for damage, and swaps a restored
 * database with its companion files into a data folder so that a swap stopped half way can be
 * settled later. A RestoreSwap is staged, then committed, then either finished or rolled back. Its
 * progress also lives on disk, in two subfolders of the data folder: one holds the incoming files
 * and their manifest, the other the files they replaced. After a stop, completeInterruptedRestore
 * decides from the contents of these folders whether the swap stands or undoSwap must reverse it.
 * The order of the renames, markers and syncs therefore carries meaning and must not be changed
 * casually.
 */
#include "maintenance/DbFiles.h"

#include "core/StartUp.h"
#include "maintenance/CopyFils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace dbfiles {

namespace {

// Stands in the staging folder and lists the staged names, one per line, the database file last.
const char *const ManifestName = "manifest";
// Markers in the aside folder: the swap is being undone; the files that the
// swap brought in without a predecessor are already removed.
const char *const UndoingMarker = ".undoing";
const char *const UndoMovedMarker = ".undo-moved";

// One hook for the whole process, kept in a function-local static, so a hook set once sees the
// steps of each swap and undo. An empty function switches it off.
std::function<void(int)> &stepHook()
{
    static std::function<void(int)> hook;
    return hook;
}

// The name is passed on as the bytes of the local file name encoding, so that std::filesystem and
// the Qt calls mean the same file.
fs::path toPath(const QString &s)
{
    return fs::path(QFile::encodeName(s).toStdString());
}

QString join(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name);
}

// An error while looking counts as "not there", because the error code is dropped.
bool exists(const QString &path)
{
    std::error_code ec;
    return fs::exists(toPath(path), ec);
}

bool renameFile(const QString &from, const QString &to, QString &error)
{
    std::error_code ec;
    // A rename replaces an existing target in one step, but works only within one file system.
    // That is why the staging and aside folders lie inside the data folder.
    fs::rename(toPath(from), toPath(to), ec);
    if (ec) {
        error = QStringLiteral("%1 -> %2: %3")
                    .arg(from, to, QString::fromLocal8Bit(ec.message().c_str()));
        return false;
    }
    return true;
}

// A file that is already gone is no error, which lets an interrupted undo run its removals again.
bool removeFile(const QString &path, QString &error)
{
    std::error_code ec;
    fs::remove(toPath(path), ec);
    if (ec) {
        error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(ec.message().c_str()));
        return false;
    }
    return true;
}

// Best effort: errors are dropped, and what could not be deleted stays for a later call.
void removeTree(const QString &path)
{
    std::error_code ec;
    fs::remove_all(toPath(path), ec);
}

// The marker is an empty file; its existence is the whole message. Both the file and its folder
// are synced, so that the marker is on disk before the caller goes on to the moves that it
// announces.
bool writeMarker(const QString &folder, const char *name)
{
    QFile f(join(folder, QString::fromLatin1(name)));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.close();
    return syncPath(f.fileName()) && syncPath(folder);
}

void step(int &counter)
{
    // The count goes up and the hook runs before the file operation, so a hook called with 3 sees
    // the folders as they are after two operations.
    ++counter;
    if (const auto &hook = stepHook())
        hook(counter);
}

QStringList readManifest(const QString &staging, bool &found)
{
    QFile f(join(staging, QString::fromLatin1(ManifestName)));
    found = f.open(QIODevice::ReadOnly);
    if (!found)
        return {};
    QStringList names;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.isEmpty())
            names << QString::fromUtf8(line);
    // A manifest without names counts as missing. Callers use names.last() as the database file,
    // so a found list must not be empty.
    found = !names.isEmpty();
    return names;
}

// Files of a folder, hidden ones included, no folders.
QStringList filesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Undoes a swap, in whatever step it stopped: the files that came in without
// a predecessor of their exact name are removed, then every kept-aside file
// goes back. Each of the two phases can be repeated after an interruption.
bool undoSwap(const QString &data, const QString &staging, const QString &aside,
              const QStringList &names, int &counter, QString &error)
{
    bool ok = true;
    // Without an aside folder nothing was moved yet, and dropping the two folders is the whole
    // undo.
    if (QFileInfo(aside).isDir()) {
        // Written before the first change. When a committed swap is rolled back, the database has
        // already left the staging folder, and without this marker completeInterruptedRestore
        // would take the swap for a completed one.
        if (!exists(join(aside, QString::fromLatin1(UndoingMarker))) &&
            !writeMarker(aside, UndoingMarker)) {
            error = QStringLiteral("В папката %1 не може да се записва.").arg(aside);
            return false;
        }
        // Phase one must not run again once files have started to go back. A returned old file is
        // in the data folder and neither in staging nor aside, exactly like a file that came in
        // without a predecessor, and would be deleted.
        if (!exists(join(aside, QString::fromLatin1(UndoMovedMarker)))) {
            for (const QString &n : names) {
                // Skipped are names still in staging (never moved in), names with a predecessor
                // aside (the rename of phase two overwrites them) and names not in the data
                // folder. If 12.LPH replaced 12.lph, only 12.lph is aside, so 12.LPH is removed
                // here and 12.lph returns in phase two.
                if (exists(join(staging, n)) || exists(join(aside, n)) || !exists(join(data, n)))
                    continue;
                step(counter);
                ok = removeFile(join(data, n), error) && ok;
            }
            // Both folders stay after a failure, so that the undo can be repeated from them.
            if (!ok)
                return false;
            syncPath(data);
            if (!writeMarker(aside, UndoMovedMarker)) {
                error = QStringLiteral("В папката %1 не може да се записва.").arg(aside);
                return false;
            }
        }
        // The database file last, so that the other files are back first.
        QStringList back;
        const QString db = databaseFileName();
        for (const QString &f : filesOf(aside))
            if (f != QLatin1String(UndoingMarker) && f != QLatin1String(UndoMovedMarker) && f != db)
                back << f;
        if (exists(join(aside, db)))
            back << db;
        for (const QString &f : back) {
            step(counter);
            // A failed rename does not stop the loop; the remaining files still go back, and error
            // keeps the text of the last failure.
            ok = renameFile(join(aside, f), join(data, f), error) && ok;
        }
        if (!ok)
            return false;
        syncPath(data);
    }
    removeTree(aside);
    removeTree(staging);
    syncPath(data);
    return true;
}

} // namespace

// ---------------------------------------------------------------- file set

QString databaseFileName()
{
    return QString::fromLatin1(DatabaseFileName);
}

// The exact spelling wins over other spellings; without it the first match in name order is taken.
// If there is none, the path with the exact name is returned although no such file exists.
QString databasePath(const QString &folder)
{
    const QStringList found = filesNamedNoCase(folder, databaseFileName());
    if (found.contains(databaseFileName()))
        return join(folder, databaseFileName());
    return join(folder, found.isEmpty() ? databaseFileName() : found.first());
}

bool isCompanionFile(const QString &fileName)
{
    static const QSet<QString> rationSuffixes = {
        QStringLiteral("LPH"), QStringLiteral("LSH"), QStringLiteral("LHS"),
        QStringLiteral("OPH"), QStringLiteral("OSH"), QStringLiteral("OHS"),
        QStringLiteral("KPH"), QStringLiteral("KSH"), QStringLiteral("KHS")};
    if (fileName.compare(QLatin1String("OTDim.OTD"), Qt::CaseInsensitive) == 0)
        return true;
    // The last dot decides: "12.lph" gives LPH and matches, "12.LPH.bak" gives BAK and does not. A
    // name without a dot (-1) or with its only dot in front (0) is refused.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    return rationSuffixes.contains(fileName.mid(dot + 1).toUpper());
}

QStringList companionFiles(const QString &folder)
{
    QStringList result;
    for (const QString &f : filesOf(folder))
        if (isCompanionFile(f))
            result << f;
    result.sort();
    return result;
}

// On a case-sensitive file system this can return several files, for instance 12.LPH and 12.lph,
// so callers loop over the result.
QStringList filesNamedNoCase(const QString &folder, const QString &name)
{
    QStringList result;
    for (const QString &f : filesOf(folder))
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            result << f;
    return result;
}

// ---------------------------------------------------------------- snapshot

int snapshotDatabase(const QString &source, const QString &target, QString *error)
{
    // The return codes: 2 when the source cannot be read, 3 when the target cannot be created or
    // replaced, 4 when writing fails. 0 is success.
    auto fail = [&](int code, const QString &text) {
        if (error)
            *error = text;
        return code;
    };
    if (!QFileInfo(source).isFile())
        return fail(2, QStringLiteral("%1: the file does not exist").arg(source));

    sqlite3 *src = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(source).constData(), &src, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails. It carries the message
        // and must still be closed, so the text is copied first.
        const QString text = QString::fromUtf8(src ? sqlite3_errmsg(src) : "out of memory");
        sqlite3_close_v2(src);
        return fail(2, text);
    }
    // Waits up to 5000 ms for a lock held by another connection before the copy gives up.
    sqlite3_busy_timeout(src, 5000);

    // The copy grows under a name of its own beside the target, so the target is replaced only by
    // a finished file. Leftovers of an earlier run go first, since an old journal would be applied
    // to the new copy.
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    QFile::remove(part + QStringLiteral("-journal"));
    sqlite3 *dst = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(part).constData(), &dst,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        const QString text = QString::fromUtf8(dst ? sqlite3_errmsg(dst) : "out of memory");
        sqlite3_close_v2(dst);
        sqlite3_close_v2(src);
        QFile::remove(part);
        return fail(3, text);
    }
    sqlite3_exec(dst, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);

    int code = 0;
    QString text;
    sqlite3_backup *backup = sqlite3_backup_init(dst, "main", src, "main");
    if (!backup) {
        code = 3;
        text = QString::fromUtf8(sqlite3_errmsg(dst));
    } else {
        // All pages in one step: the source stays read-locked for the whole
        // copy, so that the copy is one committed state of it.
        const int rc = sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE) {
            // The low byte of an extended result code is its primary code: SQLITE_IOERR_WRITE is
            // 778, and 778 & 0xff is 10, SQLITE_IOERR, which gives code 4.
            const int primary = rc & 0xff;
            code = (primary == SQLITE_FULL || primary == SQLITE_IOERR)        ? 4
                   : primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN ? 3
                                                                              : 2;
            text = QString::fromUtf8(sqlite3_errstr(rc));
            // The message belongs to the connection, so it is copied before src is closed below.
            const QString srcText = QString::fromUtf8(sqlite3_errmsg(src));
            if (sqlite3_errcode(src) != SQLITE_OK)
                text += QStringLiteral(": ") + srcText;
        }
    }
    sqlite3_close_v2(src);
    if (sqlite3_close_v2(dst) != SQLITE_OK && code == 0) {
        code = 4;
        text = QStringLiteral("cannot close %1").arg(part);
    }
    // The content must be on disk before the rename; otherwise a power cut could leave the target
    // name on an incomplete file.
    if (code == 0 && !syncPath(part)) {
        code = 4;
        text = QStringLiteral("cannot write %1").arg(part);
    }
    if (code == 0) {
        // A journal beside the old copy would be played into the new one.
        for (const char *suffix : {"-journal", "-wal", "-shm"})
            QFile::remove(target + QLatin1String(suffix));
        QString renameError;
        if (!renameFile(part, target, renameError)) {
            code = 3;
            text = renameError;
        } else {
            syncPath(QFileInfo(target).absolutePath());
        }
    }
    if (code != 0) {
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
        return fail(code, text);
    }
    return 0;
}

// The list is never empty. A sound database gives the single line "ok"; anything else is a finding
// of the check or the engine's own error text.
QStringList quickCheck(sqlite3 *db)
{
    QStringList lines;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) != SQLITE_OK) {
        lines << QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(st);
        return lines;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        lines << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    if (rc != SQLITE_DONE)
        lines << QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    if (lines.isEmpty())
        lines << QStringLiteral("no result");
    return lines;
}

namespace {

// Steps through a query, reading every column of every row; false when the
// engine fails on the way.
bool readsThrough(sqlite3 *db, const QByteArray &sql)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const int n = sqlite3_column_count(st);
        for (int c = 0; c < n; ++c) {
            // Stepping alone may leave long values unread. Asking for each value makes SQLite
            // fetch its overflow pages too, so damage there shows up as well.
            sqlite3_column_blob(st, c);
            sqlite3_column_bytes(st, c);
        }
    }
    sqlite3_finalize(st);
    // The loop ends on the last row or on an error; only SQLITE_DONE means that the query got to
    // its end.
    return rc == SQLITE_DONE;
}

// Makes a name usable as an SQL identifier by doubling the quotes inside it: a"b becomes "a""b".
QByteArray quoted(const QString &name)
{
    QString s = name;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return (QLatin1Char('"') + s + QLatin1Char('"')).toUtf8();
}

} // namespace

// Tests each table on its own and then through each of its indexes, and returns the names of the
// tables where either reading fails. Descending type order puts "table" before "index" for the
// same table.
QStringList unreadableTables(sqlite3 *db)
{
    QList<QPair<QString, QString>> objects; // table, index (empty for the table)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT type, name, tbl_name FROM sqlite_schema WHERE "
                               "type IN ('table','index') AND name NOT LIKE 'sqlite_%' "
                               "ORDER BY tbl_name, type DESC",
                               -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return {};
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto text = [&](int c) {
                return QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
            };
            objects.append({text(2), text(0) == QLatin1String("index") ? text(1) : QString()});
        }
        sqlite3_finalize(st);
    }
    QStringList damaged;
    for (const auto &[table, index] : objects) {
        // One failure is enough to list a table; its remaining indexes are skipped, which also
        // keeps the name from appearing twice.
        if (damaged.contains(table))
            continue;
        // NOT INDEXED makes SQLite read the table itself, while INDEXED BY forces the walk through
        // the named index. Left to choose, the engine could answer from the other one and miss the
        // damage.
        const QByteArray sql = index.isEmpty() ? "SELECT * FROM " + quoted(table) + " NOT INDEXED"
                                               : "SELECT count(*) FROM " + quoted(table) +
                                                     " INDEXED BY " + quoted(index);
        if (!readsThrough(db, sql))
            damaged << table;
    }
    return damaged;
}

// Works for files and folders alike, since a read-only descriptor is enough for fsync. Syncing a
// folder is what makes renames and new names in it durable.
bool syncPath(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// ---------------------------------------------------------------- restore

RestoreSwap::RestoreSwap(const QString &dataFolder)
    : m_dataFolder(dataFolder), m_staging(join(dataFolder, stagingFolderName())),
      m_aside(join(dataFolder, asideFolderName()))
{
}

// A non-empty m_names without m_committed means staged but not yet swapped, so both folders can
// go. After a commit they stay for finish, rollBack or completeInterruptedRestore.
RestoreSwap::~RestoreSwap()
{
    // A swap neither committed nor finished leaves nothing behind.
    if (!m_committed && !m_names.isEmpty())
        cleanUp();
}

QString RestoreSwap::stagingFolderName()
{
    return QStringLiteral(".restore-new");
}

QString RestoreSwap::asideFolderName()
{
    return QStringLiteral(".restore-old");
}

void RestoreSwap::setStepHook(std::function<void(int)> hook)
{
    // Replaces the hook of the whole process, not of one RestoreSwap.
    stepHook() = std::move(hook);
}

void RestoreSwap::cleanUp()
{
    removeTree(m_aside);
    removeTree(m_staging);
    m_names.clear();
}

// Fills the staging folder without changing the current database or its companion files. On
// failure code tells the kind of error and fileName the file or folder concerned.
bool RestoreSwap::stage(const QString &archiveFolder, int &code, QString &fileName)
{
    m_names.clear();
    m_committed = false;
    // A swap left unfinished is settled first; one that must wait for the next
    // start is not overwritten.
    completeInterruptedRestore(m_dataFolder, true);
    // Folders that are still there belong to a swap that could not be settled now, and staging
    // over them would destroy the old files kept aside.
    if (exists(m_staging) || exists(m_aside) || !QDir().mkpath(m_staging)) {
        code = 3;
        fileName = m_staging;
        return false;
    }
    const QString db = databaseFileName();
    // The archive's database may be spelled with other letter case; the staged copy gets the exact
    // name.
    const QString source = databasePath(archiveFolder);
    QString error;
    code = snapshotDatabase(source, join(m_staging, db), &error);
    if (code != 0) {
        fileName = QFileInfo(source).fileName();
        removeTree(m_staging);
        return false;
    }
    QStringList names;
    for (const QString &f : companionFiles(archiveFolder)) {
        code = CopyOneFile(join(archiveFolder, f), join(m_staging, f));
        if (code == 0 && !syncPath(join(m_staging, f)))
            code = 4;
        if (code != 0) {
            fileName = f;
            removeTree(m_staging);
            return false;
        }
        names << f;
    }
    // The database name must be the last entry: completeInterruptedRestore finds it by
    // names.last().
    names << db;

    // Written after the copies, so its presence means that staging is complete. QSaveFile puts it
    // under its name only on commit, so a half-written list is never read.
    QSaveFile manifest(join(m_staging, QString::fromLatin1(ManifestName)));
    if (!manifest.open(QIODevice::WriteOnly)) {
        code = 3;
        fileName = manifest.fileName();
        removeTree(m_staging);
        return false;
    }
    manifest.write(names.join(QLatin1Char('\n')).toUtf8() + '\n');
    if (!manifest.commit() || !syncPath(manifest.fileName()) || !syncPath(m_staging) ||
        !syncPath(m_dataFolder)) {
        code = 4;
        fileName = QString::fromLatin1(ManifestName);
        removeTree(m_staging);
        return false;
    }
    m_names = names;
    code = 0;
    return true;
}

// Moves the staged files in and the old ones aside, the database last. A failure after the journal
// check goes through undo, which adds its own error text to the first one.
bool RestoreSwap::commit(QString &error)
{
    if (m_names.isEmpty()) {
        error = QStringLiteral("nothing staged");
        return false;
    }
    const QString db = databaseFileName();
    const QString current = join(m_dataFolder, db);

    // A journal left by a killed writer belongs to the current database; it
    // must be rolled back into it, not into the file that replaces it.
    // The engine plays a hot journal back when it next reads the file; a
    // journal that is left after that and that no connection holds (no
    // writer can be kept out) belongs to no transaction and goes.
    const QString journal = current + QStringLiteral("-journal");
    if (exists(journal)) {
        bool inUse = true;
        sqlite3 *h = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(current).constData(), &h, SQLITE_OPEN_READWRITE,
                            nullptr) == SQLITE_OK &&
            sqlite3_exec(h, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) ==
                SQLITE_OK &&
            sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
            inUse = false;
            sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        sqlite3_close_v2(h);
        if (!inUse && exists(journal) && !QFile::remove(journal))
            inUse = true;
        if (inUse && exists(journal) && QFileInfo(journal).size() > 0) {
            error = QStringLiteral("%1 is still in use").arg(current);
            return false;
        }
    }

    // Counts the steps of the swap and of a following undo in one series. With two new companion
    // files, an existing database and nothing else to move, the files are steps 1 and 2, keeping
    // the database aside is 3 and replacing it 4.
    int counter = 0;
    auto undo = [&]() {
        QString undoError;
        if (!undoSwap(m_dataFolder, m_staging, m_aside, m_names, counter, undoError))
            error += QStringLiteral("; ") + undoError;
        // With no names left the destructor does not clean up. After a failed undo the aside
        // folder may hold the only copy of old files, and completeInterruptedRestore can still put
        // them back.
        m_names.clear();
        return false;
    };

    // Must start empty, because an undo moves the files it finds there into the data folder.
    removeTree(m_aside);
    if (!QDir().mkpath(m_aside) || !syncPath(m_dataFolder)) {
        error = QStringLiteral("Папката %1 не може да бъде създадена.").arg(m_aside);
        return undo();
    }
    for (const QString &n : m_names) {
        if (n == db)
            continue;
        // Other spellings go aside too; otherwise 12.lph would stay beside the restored 12.LPH as
        // a second file for the same name.
        for (const QString &old : filesNamedNoCase(m_dataFolder, n)) {
            step(counter);
            if (!renameFile(join(m_dataFolder, old), join(m_aside, old), error))
                return undo();
        }
        step(counter);
        if (!renameFile(join(m_staging, n), join(m_dataFolder, n), error))
            return undo();
    }
    // The per-ration files of rations the archive does not hold (and a unit
    // journal it has none of) belong to the current database only: they go
    // aside with it, so that a new ration of the restored database, which may
    // get the same code, never reads them as its own.
    for (const QString &f : companionFiles(m_dataFolder)) {
        // The comparison is by exact spelling, which is enough here: other spellings of the staged
        // names were moved aside in the loop above.
        if (m_names.contains(f))
            continue;
        step(counter);
        if (!renameFile(join(m_dataFolder, f), join(m_aside, f), error))
            return undo();
    }
    // The companion files must be settled on disk before the database is touched, because a later
    // start judges the whole swap by the database file alone.
    syncPath(m_aside);
    syncPath(m_dataFolder);

    // The current database stays reachable from the aside folder; the folder's
    // database file itself is replaced by one rename.
    if (exists(current)) {
        step(counter);
        std::error_code ec;
        // A hard link gives the old content a second name while the first stays in place, so the
        // data folder is not without its database in between. Where linking fails, a synced copy
        // takes its place.
        fs::create_hard_link(toPath(current), toPath(join(m_aside, db)), ec);
        if (ec) {
            const QString part = join(m_aside, db + QStringLiteral(".part"));
            if (CopyOneFile(current, part) != 0 || !syncPath(part) ||
                !renameFile(part, join(m_aside, db), error)) {
                QFile::remove(part);
                if (error.isEmpty())
                    error = QStringLiteral("Файлът %1 не може да бъде запазен настрана.").arg(current);
                return undo();
            }
        }
        syncPath(m_aside);
    }
    for (const QString &old : filesNamedNoCase(m_dataFolder, db)) {
        // Another spelling of the database file would be taken for it.
        if (old == db)
            continue;
        step(counter);
        if (!renameFile(join(m_dataFolder, old), join(m_aside, old), error))
            return undo();
    }
    step(counter);
    // This rename decides the swap. Before it, completeInterruptedRestore undoes the swap; after
    // it, with the database gone from staging and no undo begun, the swap counts as completed.
    if (!renameFile(join(m_staging, db), current, error))
        return undo();
    syncPath(m_dataFolder);
    syncPath(m_staging);
    m_committed = true;
    return true;
}

// Also reverses a successful commit, as long as finish has not run, because the old files and the
// manifest names are still there. If there was no database before, the restored one is removed.
bool RestoreSwap::rollBack(QString &error)
{
    int counter = 0;
    const bool ok = undoSwap(m_dataFolder, m_staging, m_aside, m_names, counter, error);
    m_names.clear();
    m_committed = false;
    return ok;
}

// Gives up the way back. The aside folder goes first: if the process stops in between, the
// manifest left in staging still shows a completed swap.
void RestoreSwap::finish()
{
    removeTree(m_aside);
    removeTree(m_staging);
    syncPath(m_dataFolder);
    m_names.clear();
}

// Returns None both when there is nothing to settle and when an undo has to wait because the
// database is in use; in the second case the folders stay.
RestoreRecovery completeInterruptedRestore(const QString &dataFolder, bool databaseInUse)
{
    const QString staging = join(dataFolder, RestoreSwap::stagingFolderName());
    const QString aside = join(dataFolder, RestoreSwap::asideFolderName());
    if (!exists(staging) && !exists(aside))
        return RestoreRecovery::None;
    bool found = false;
    const QStringList names = readManifest(staging, found);
    if (!found) {
        // Stopped while staging: nothing of the database folder was touched.
        removeTree(aside);
        removeTree(staging);
        return RestoreRecovery::RolledBack;
    }
    // The swap stands when the database has left staging and no undo was begun. With the undoing
    // marker present, the same missing file means a rollback that still has to be carried through.
    const bool replaced = !exists(join(staging, names.last())) &&
                          !exists(join(aside, QString::fromLatin1(UndoingMarker)));
    if (replaced) {
        removeTree(aside);
        removeTree(staging);
        syncPath(dataFolder);
        return RestoreRecovery::Completed;
    }
    // The database file is replaced only after the other files; when it has
    // been, putting the old one back is a change of the open database.
    if (databaseInUse && !exists(join(staging, names.last())))
        return RestoreRecovery::None;
    int counter = 0;
    QString error;
    undoSwap(dataFolder, staging, aside, names, counter, error);
    return RestoreRecovery::RolledBack;
}

} // namespace dbfiles
