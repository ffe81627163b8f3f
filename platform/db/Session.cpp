/*
 * Wraps one SQLite connection per database file: opening and checking it, running statements,
 * describing tables and nesting transactions. open() hands out the live session of a file if there
 * is one, through a registry of weak pointers; otherwise the header is checked, the connection set
 * up and the session registered. A Statement borrows a prepared statement from the session's cache
 * and gives it back when destroyed, so it must not outlive the session. Code that changes the
 * layout has to call schemaChanged(), which empties the column cache. A rollback does so itself.
 */
#include "platform/db/Session.h"

#include "platform/db/DbError.h"
#include "platform/db/Schema.h"
#include "platform/db/Table.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace db {

namespace {

// Text columns are ordered by this collation: letters of any script compare
// without regard to case, as the catalogues' name orders expect; rows
// whose texts differ only in case keep the order of their keys.
int compareNoCase(void *, int len1, const void *s1, int len2, const void *s2)
{
    // SQLite passes lengths in bytes and no terminator. An index built with this collation depends
    // on its order, so a change here would leave such an index wrongly sorted.
    const QString a = QString::fromUtf8(static_cast<const char *>(s1), len1);
    const QString b = QString::fromUtf8(static_cast<const char *>(s2), len2);
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QHash<QString, std::weak_ptr<Session>> &registry()
{
    static QHash<QString, std::weak_ptr<Session>> sessions;
    return sessions;
}

std::shared_ptr<Session> &currentSession()
{
    static std::shared_ptr<Session> session;
    return session;
}

QString registryKey(const QString &filePath)
{
    const QFileInfo info(filePath);
    const QString canonical = info.canonicalFilePath();
    // The canonical path resolves links, so two spellings of one file share a key; it is empty for
    // a file that does not exist yet.
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

quint32 bigEndian32(const unsigned char *p)
{
    // Cast before shifting, since a byte of 0x80 or more shifted by 24 would reach the sign bit of
    // an int.
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// Looks at the file header before SQLite does, so that a file that is not a
// database or has lost its end is refused with a message that says so.
void checkDatabaseFile(const QString &filePath)
{
    QFile file(filePath);
    if (!file.exists())
        throw DbError(
            QStringLiteral("Cannot open the database %1: the file does not exist").arg(filePath));
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(
            QStringLiteral("Cannot open the database %1: %2").arg(filePath, file.errorString()));
    const QByteArray header = file.read(100);
    const qint64 size = file.size();
    if (size == 0)
        throw DbError(
            QStringLiteral("Cannot open the database %1: the file is empty").arg(filePath));
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        throw DbError(
            QStringLiteral("Cannot open the database %1: the file is not an SQLite database")
                .arg(filePath));
    const auto *h = reinterpret_cast<const unsigned char *>(header.constData());
    // The page size is a power of two from 512 to 65536; the largest does not fit in two bytes and
    // is stored as 1.
    quint32 pageSize = (quint32(h[16]) << 8) | quint32(h[17]);
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        throw DbError(QStringLiteral("Cannot open the database %1: the file header is damaged")
                          .arg(filePath));
    const quint32 pageCount = bigEndian32(h + 28);
    // The page count in the header holds only if it is not zero and the change counter at 24
    // equals the copy at 92 made when the count was written. Then 10 pages of 4096 bytes need at
    // least 40960 bytes; otherwise the size must merely be whole pages.
    const bool countValid = pageCount != 0 && bigEndian32(h + 92) == bigEndian32(h + 24);
    if (countValid ? size < qint64(pageSize) * pageCount : size % pageSize != 0)
        throw DbError(
            QStringLiteral("Cannot open the database %1: the file is truncated").arg(filePath));
}

} // namespace

// ---------------------------------------------------------------- Statement

Statement::Statement(Session *session, const QString &sql) : m_session(session), m_sql(sql)
{
    m_stmt = session->takeStatement(sql, m_cached);
}

Statement::~Statement()
{
    m_session->giveBack(m_sql, m_stmt, m_cached);
}

void Statement::bind(int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(m_stmt, index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QDate:
            // Dates are stored as ISO text, such as "2004-03-05", which sorts in date order. The
            // string is a temporary, so SQLITE_TRANSIENT has SQLite copy it.
            rc = sqlite3_bind_text16(m_stmt, index, value.toDate().toString(Qt::ISODate).utf16(),
                                     -1, SQLITE_TRANSIENT);
            break;
        default: {
            const QString s = value.toString();
            rc = sqlite3_bind_text16(m_stmt, index, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
        }
        }
    }
    if (rc != SQLITE_OK)
        m_session->fail(QStringLiteral("Cannot bind a value"));
}

void Statement::bindAll(const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values[i]);
}

// True while there is a row to read, false at the end. After false a further call would run the
// statement again from the start.
bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Reset before throwing, so the failed statement does not stay active and hold its locks.
    sqlite3_reset(m_stmt);
    m_session->fail(QString());
}

void Statement::exec()
{
    while (step()) {
    }
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QVariant Statement::value(int column) const
{
    // The type is that of the stored value, not the declared column: a Boolean comes back as an
    // integer 0 or 1, a date as text.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_TEXT:
        return QVariant(text(column));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, column)),
                                   sqlite3_column_bytes(m_stmt, column)));
    default:
        return QVariant();
    }
}

qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

QString Statement::text(int column) const
{
    const auto *p = reinterpret_cast<const char16_t *>(sqlite3_column_text16(m_stmt, column));
    const int bytes = sqlite3_column_bytes16(m_stmt, column);
    return p ? QString::fromUtf16(p, bytes / 2) : QString();
}

// ------------------------------------------------------------------ Session

Session::Session(const QString &filePath, sqlite3 *db) : m_filePath(filePath), m_db(db) {}

Session::~Session()
{
    for (auto it = m_statements.begin(); it != m_statements.end(); ++it)
        sqlite3_finalize(it->stmt);
    if (m_depth > 0)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(m_db);
    auto &sessions = registry();
    const QString key = registryKey(m_filePath);
    auto it = sessions.find(key);
    // A new session for the same file may have taken the entry already; that one is not expired
    // and stays.
    if (it != sessions.end() && it->expired())
        sessions.erase(it);
}

std::shared_ptr<Session> Session::open(const QString &filePath)
{
    return openFile(filePath, false);
}

std::shared_ptr<Session> Session::create(const QString &filePath)
{
    if (QFileInfo::exists(filePath))
        throw DbError(
            QStringLiteral("Cannot create the database %1: the file exists").arg(filePath));
    return openFile(filePath, true);
}

std::shared_ptr<Session> Session::openFile(const QString &filePath, bool create)
{
    const QString key = registryKey(filePath);
    if (!create) {
        auto found = registry().value(key).lock();
        if (found)
            return found;
        checkDatabaseFile(filePath);
    }
    sqlite3 *handle = nullptr;
    // SQLITE_OPEN_NOMUTEX leaves out the connection's lock, so two threads must not use a session
    // at the same time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX |
                      (create ? SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE : 0);
    const QByteArray path = QFile::encodeName(filePath);
    int rc = sqlite3_open_v2(path.constData(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        // The handle can be set even after a failure: it holds the message, which is read first,
        // and still has to be closed.
        const QString message = handle ? QString::fromUtf8(sqlite3_errmsg(handle))
                                       : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(handle);
        throw DbError(QStringLiteral("Cannot open the database %1: %2").arg(filePath, message));
    }
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, 5000);
    sqlite3_create_collation_v2(handle, "ZNOCASE", SQLITE_UTF8, nullptr, compareNoCase, nullptr);
    // From here the session owns the handle and closes it if a step below throws. The key is taken
    // again because a new file had no canonical path before.
    std::shared_ptr<Session> session(new Session(registryKey(filePath), handle));
    try {
        session->execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
        session->execute(QStringLiteral("PRAGMA synchronous=FULL"));
        session->execute(QStringLiteral("PRAGMA foreign_keys=OFF"));
        // Reads of a large catalogue stay in memory: a 64 MB page cache and
        // the file mapped for reading (writes still go through the journal).
        session->execute(QStringLiteral("PRAGMA cache_size=-65536"));
        session->execute(QStringLiteral("PRAGMA mmap_size=268435456"));
        // Reading the schema makes SQLite look at the whole header, roll back a
        // journal left by a killed process and refuse a file that is no database.
        Statement probe(session.get(), QStringLiteral("SELECT count(*) FROM sqlite_schema"));
        probe.step();
    } catch (const DbError &e) {
        throw DbError(QStringLiteral("Cannot open the database %1: %2").arg(filePath, e.message()));
    }
    // Registered last, so open() cannot hand out a session that failed its probe.
    registry().insert(session->m_filePath, session);
    return session;
}

std::shared_ptr<Session> Session::current()
{
    return currentSession();
}

void Session::setCurrent(std::shared_ptr<Session> session)
{
    currentSession() = std::move(session);
}

void Session::fail(const QString &what) const
{
    // The message belongs to the latest call on the connection, so nothing may run on it between
    // the failure and this.
    const QString engine = QString::fromUtf8(sqlite3_errmsg(m_db));
    throw DbError(what.isEmpty() ? engine : what + QStringLiteral(": ") + engine);
}

sqlite3_stmt *Session::takeStatement(const QString &sql, bool &cached)
{
    auto it = m_statements.find(sql);
    // A statement in use is still being stepped or bound by another Statement of the same text;
    // sharing it would disturb that one's rows, so a second is prepared.
    if (it != m_statements.end() && !it->inUse) {
        it->inUse = true;
        cached = true;
        return it->stmt;
    }
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, sql.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT,
                                      &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(QString());
    }
    if (it == m_statements.end()) {
        m_statements.insert(sql, CachedStatement{stmt, true});
        cached = true;
    } else {
        cached = false; // the cached one is busy in an outer caller
    }
    return stmt;
}

void Session::giveBack(const QString &sql, sqlite3_stmt *stmt, bool cached)
{
    if (!stmt)
        return;
    if (!cached) {
        sqlite3_finalize(stmt);
        return;
    }
    // A statement left without a reset can keep a read lock on the file; clearing frees the bound
    // copies and lets no old value reach the next user.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        it->inUse = false;
}

void Session::execute(const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(m_db));
        sqlite3_free(error);
        throw DbError(message);
    }
}

void Session::schemaChanged()
{
    m_columns.clear();
    ++m_schemaGeneration;
}

bool Session::tableExists(const QString &tableName)
{
    return !physicalName(tableName).isEmpty();
}

// Finds the table without regard to ASCII case and returns the spelling in the file: "dpkzt.DB"
// gives "DPkzt". Empty means it is absent.
QString Session::physicalName(const QString &tableName)
{
    Statement st(this, QStringLiteral("SELECT name FROM sqlite_schema WHERE type='table' AND "
                                      "name=? COLLATE NOCASE"));
    st.bind(1, baseTableName(tableName));
    return st.step() ? st.text(0) : QString();
}

QStringList Session::tableNames()
{
    QStringList names;
    Statement st(this, QStringLiteral("SELECT name FROM sqlite_schema WHERE type='table' AND "
                                      "name NOT LIKE 'sqlite_%' ORDER BY name"));
    while (st.step())
        names << st.text(0);
    return names;
}

QList<ColumnInfo> Session::columns(const QString &tableName)
{
    const QString key = baseTableName(tableName).toUpper();
    auto it = m_columns.constFind(key);
    if (it != m_columns.constEnd())
        return *it;
    QList<ColumnInfo> result;
    Statement st(this, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?)"));
    st.bind(1, baseTableName(tableName));
    while (st.step())
        result.append(ColumnInfo{st.text(0), st.text(1), st.int64(2) != 0});
    // An absent table gives an empty list, which is cached too, so creating the table must be
    // followed by schemaChanged().
    m_columns.insert(key, result);
    return result;
}

void Session::createTable(const TableDef &table)
{
    if (tableExists(table.name))
        throw DbError(QStringLiteral("Table %1 already exists").arg(table.name));
    for (const QString &sql : table.createStatements())
        execute(sql);
    schemaChanged();
}

void Session::dropTable(const QString &tableName)
{
    execute(
        QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoteIdentifier(baseTableName(tableName))));
    schemaChanged();
}

QString Session::integrityCheck()
{
    QStringList lines;
    Statement st(this, QStringLiteral("PRAGMA integrity_check"));
    while (st.step())
        lines << st.text(0);
    return lines.join(QLatin1Char('\n'));
}

void Session::begin()
{
    // BEGIN IMMEDIATE takes the write lock now, so a busy database shows here and not in the
    // middle of the work. Inner levels are savepoints named by depth: sp1, then sp2. The depth
    // grows only after success.
    if (m_depth == 0)
        execute(QStringLiteral("BEGIN IMMEDIATE"));
    else
        execute(QStringLiteral("SAVEPOINT sp%1").arg(m_depth));
    ++m_depth;
}

void Session::commit()
{
    if (m_depth <= 0)
        throw DbError(QStringLiteral("No transaction to commit"));
    // At depth 3 this releases sp2, the savepoint begin() made at depth 2. If it fails the depth
    // stays, so rollback() still applies.
    if (m_depth == 1)
        execute(QStringLiteral("COMMIT"));
    else
        execute(QStringLiteral("RELEASE sp%1").arg(m_depth - 1));
    --m_depth;
}

void Session::rollback()
{
    // Unlike in commit(), a missing transaction is no error here, and the results of the SQLite
    // calls below are ignored.
    if (m_depth <= 0)
        return;
    --m_depth;
    if (m_depth == 0) {
        // SQLite ends the transaction itself after some errors, such as a full disk; autocommit is
        // then on again and a ROLLBACK would fail.
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
        const QByteArray name = QStringLiteral("sp%1").arg(m_depth).toUtf8();
        sqlite3_exec(m_db, ("ROLLBACK TO " + name).constData(), nullptr, nullptr, nullptr);
        // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE removes it.
        sqlite3_exec(m_db, ("RELEASE " + name).constData(), nullptr, nullptr, nullptr);
    }
    // Layout changes may have been undone too; rows of open tables may be stale.
    schemaChanged();
    // Works on a copy because invalidateRows() might attach or detach tables; one detached
    // meanwhile is passed over.
    const QSet<Table *> tables = m_tables;
    for (Table *t : tables)
        if (m_tables.contains(t))
            t->invalidateRows();
}

void Session::attach(Table *table)
{
    // A plain pointer, so a table must detach before it is destroyed.
    m_tables.insert(table);
}

void Session::detach(Table *table)
{
    m_tables.remove(table);
}

} // namespace db
