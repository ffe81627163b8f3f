/*
 * Tests table by table whether the live or an archived database opens, and offers a backup only
 * when that test finds nothing. One merged table list feeds both the name listing and the check,
 * so the two agree in content and order. An empty report is the sign of success between the check
 * and the backup. The backup's steps depend on their order: leftovers go first, then an
 * interrupted restore is settled, and only then are the tables checked, the user asked and the
 * files copied.
 */
#include "maintenance/Rescue.h"

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "maintenance/CopyFils.h"
#include "maintenance/DbFiles.h"
#include "platform/db/DbError.h"
#include "platform/db/Schema.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/ui/Dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

// Holds its own copy of the definition but only borrows object, which stays null for tables known
// from the schema alone.
struct CheckedTable {
    QString name;
    db::TableDef def;
    const db::Table *object = nullptr; // the data module's object, if any
};

// The data module's tables in its order, then the working tables that the
// subsystems declared (and any other declared table the module lacks).
QList<CheckedTable> checkedTables()
{
    QList<CheckedTable> result;
    QSet<QString> seen;
    if (DM) {
        for (const db::Table *t : DM->tables()) {
            if (t->tableName().isEmpty())
                continue;
            result.append({t->tableName(), t->tableDef(), t});
            seen.insert(t->tableName().toUpper());
        }
    }
    // Names are compared in upper case and the first one wins, so a table in both sources keeps
    // the module's definition. Without a data module the schema supplies the whole list.
    for (const db::TableDef &def : db::Schema::global().tables()) {
        if (def.name.isEmpty() || seen.contains(def.name.toUpper()))
            continue;
        result.append({def.name, def, nullptr});
        seen.insert(def.name.toUpper());
    }
    return result;
}

} // namespace

QStringList CheckedTableNames()
{
    QStringList names;
    for (const CheckedTable &t : checkedTables())
        names << t.name;
    return names;
}

void CheckTables(bool AdviseAdministrator, const QString &Folder, QString &Report)
{
    Report.clear();
    const bool archive = !Folder.isEmpty();
    const QString closing = archive ? QStringLiteral("Не се извличат данни от архив.")
                                    : QStringLiteral("Не се прави архив.");
    const QString place = archive ? QStringLiteral("на архива") : QStringLiteral("на базата данни");
    const QString damage = archive ? QStringLiteral("Архивът е повреден.")
                                   : QStringLiteral("Базата данни е повредена.");
    try {
        // Stays null when there is no file or it does not open; every table then fails and the
        // page check is skipped.
        std::shared_ptr<db::Session> session;
        if (archive) {
            const QString path = dbfiles::databasePath(Folder);
            if (QFileInfo(path).isFile()) {
                try {
                    session = db::Session::open(path);
                } catch (const db::DbError &) {
                    // Not a database: every table fails below.
                }
            }
        } else {
            session = DM && DM->database() ? DM->database() : db::Session::current();
        }

        const QList<CheckedTable> tables = checkedTables();
        QSet<QString> failed; // upper-case names
        int counted = 0;
        for (const CheckedTable &t : tables) {
            // Counts skipped tables too, so the administrator advice needs every table to fail.
            // With 12 tables, one of them active and 11 failed, 11 differs from 12 and the advice
            // is not given.
            ++counted;
            if (!archive && t.object && t.object->active())
                continue;
            bool opened = false;
            if (session) {
                try {
                    // A separate object does the test, leaving the module's own table as it is.
                    // Only a DbError marks the single table; another exception ends the whole
                    // check with the general damage text.
                    db::Table scratch(t.def);
                    scratch.setSession(session);
                    scratch.checkOpens();
                    opened = true;
                } catch (const db::DbError &) {
                }
            }
            if (!opened)
                failed.insert(t.name.toUpper());
        }

        // A table can open and still hold damaged pages.
        if (session) {
            const QStringList check = dbfiles::quickCheck(session->handle());
            // Only a list of exactly one "ok" passes; an empty result counts as damage too.
            if (check != QStringList{QStringLiteral("ok")}) {
                bool named = false;
                for (const QString &physical : dbfiles::unreadableTables(session->handle())) {
                    for (const CheckedTable &t : tables) {
                        if (t.name.compare(physical, Qt::CaseInsensitive) == 0) {
                            failed.insert(t.name.toUpper());
                            named = true;
                        }
                    }
                }
                // Damage that matches no listed table gets the general text, which also replaces
                // names collected earlier.
                if (!named) {
                    Report = damage + QStringLiteral("\n") + closing;
                    return;
                }
            }
        }

        if (failed.isEmpty())
            return;
        QStringList names;
        // Walking the list instead of the set keeps the table order and the original spelling.
        for (const CheckedTable &t : tables)
            if (failed.contains(t.name.toUpper()))
                names << t.name;
        Report = QStringLiteral("Таблиците ") + names.join(QStringLiteral(", ")) +
                 QStringLiteral(" ") + place + QStringLiteral(" ") +
                 QStringLiteral("са повредени или липсват.");
        if (!AdviseAdministrator)
            Report += QStringLiteral("\n") + closing;
        else if (names.size() == counted)
            Report += QStringLiteral("\n\n") +
                      QStringLiteral("Стартирайте програмата като администратор.") +
                      QStringLiteral("\n") + QStringLiteral("(Run as Administrator)");
    } catch (...) {
        Report = damage + QStringLiteral("\n") + closing;
    }
}

QString BackupStamp(const QDateTime &when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return QString::number(d.year()) + QLatin1Char('-') + two(d.month()) + QLatin1Char('-') +
           two(d.day()) + QLatin1Char('-') + two(t.hour()) + two(t.minute()) + two(t.second());
}

void RemoveUnfinishedBackups(const QString &ArchDay)
{
    // An empty path would make QDir scan the current directory.
    if (ArchDay.isEmpty())
        return;
    // Must match BackupStamp plus a hyphen and one Latin letter. A backup made with a longer
    // suffix would not match, and its folder would stay even without a database.
    static const QRegularExpression stamped(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}-\\d{6}-[A-Za-z]$"));
    const QDir root(ArchDay);
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString folder = root.filePath(name);
        RemoveCopyLeftovers(folder);
        if (!stamped.match(name).hasMatch() ||
            !dbfiles::filesNamedNoCase(folder, dbfiles::databaseFileName()).isEmpty())
            continue;
        QDir(folder).removeRecursively();
    }
}

void AutoBackup(bool AdviseAdministrator, const QString &Suffix, QString &Report)
{
    RemoveUnfinishedBackups(ArchDayFolder);
    // A restore that a killed process left half done is settled before the
    // database is looked at.
    dbfiles::completeInterruptedRestore(DataFolder, true);
    CheckTables(AdviseAdministrator, QString(), Report);
    if (!Report.isEmpty())
        return;
    QString folder = ArchDayFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // The stamp is taken before the question, so the folder shown is the one used, however late
    // the answer comes.
    folder += BackupStamp(QDateTime::currentDateTime()) + QLatin1Char('-');
    if (!Dialogs::confirm(QStringLiteral("Backup на базата данни и дажбите в\nкаталог ") + folder +
                          Suffix + QStringLiteral(" ?")))
        return;
    CopyDatabaseTo(folder + Suffix + QLatin1Char('/'), true);
}
