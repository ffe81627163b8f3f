#pragma once

// One connection per database file. The file opens with a rollback journal
// and synchronous=FULL: a write outside a transaction is on disk when it
// returns, a transaction is on disk at its commit, and a process killed in the
// middle of one leaves the file as it was before it began.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

class Session;
class Table;
struct TableDef;

// A prepared statement taken from the session's cache; reset and given back
// when it goes out of scope. Values are bound and read as QVariant.
class Statement {
public:
    Statement(Session *session, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(int index, const QVariant &value); // 1-based
    void bindAll(const QVariantList &values);
    // Advances to the next row; false at the end. Throws DbError.
    bool step();
    // Runs a statement that returns no rows.
    void exec();
    int columnCount() const;
    QVariant value(int column) const;
    qint64 int64(int column) const;
    bool isNull(int column) const;
    QString text(int column) const;

private:
    Session *m_session;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_cached = false;
    QString m_sql;
};

// A column of a physical table as the database describes it.
struct ColumnInfo {
    QString name;
    QString type;
    bool primaryKey = false;
};

class Session {
public:
    // The session of an existing database file; the same object for every
    // caller while one is alive. Throws DbError with a clear message when the
    // file is missing, empty, truncated or not a database.
    static std::shared_ptr<Session> open(const QString &filePath);
    // A new, empty database file (which must not exist).
    static std::shared_ptr<Session> create(const QString &filePath);

    // The session that table objects without one of their own use: the
    // program's database, set at start-up.
    static std::shared_ptr<Session> current();
    static void setCurrent(std::shared_ptr<Session> session);

    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    const QString &filePath() const { return m_filePath; }
    sqlite3 *handle() const { return m_db; }

    // Runs SQL statements that return nothing (internal use and tests).
    void execute(const QString &sql);
    bool tableExists(const QString &tableName);
    QStringList tableNames();
    // The physical columns of a table; empty when the table does not exist.
    QList<ColumnInfo> columns(const QString &tableName);
    // The table's name as the database spells it, or empty.
    QString physicalName(const QString &tableName);
    void createTable(const TableDef &table);
    void dropTable(const QString &tableName);
    // "ok" when PRAGMA integrity_check finds nothing wrong.
    QString integrityCheck();

    // Transactions nest: the outermost is a real transaction, inner ones are
    // save points. Use the Transaction scope rather than these.
    void begin();
    void commit();
    void rollback();
    int transactionDepth() const { return m_depth; }
    bool inTransaction() const { return m_depth > 0; }

    // Incremented by every change of the physical schema; table objects use
    // it to know when their checked layout must be read again.
    quint64 schemaGeneration() const { return m_schemaGeneration; }
    // Called after a change of a table's layout made with plain SQL.
    void schemaChanged();

    // Table objects register while open, so that a rollback can tell them that
    // their rows may be stale.
    void attach(Table *table);
    void detach(Table *table);

    [[noreturn]] void fail(const QString &what) const;

private:
    friend class Statement;
    explicit Session(const QString &filePath, sqlite3 *db);
    static std::shared_ptr<Session> openFile(const QString &filePath, bool create);
    sqlite3_stmt *takeStatement(const QString &sql, bool &cached);
    void giveBack(const QString &sql, sqlite3_stmt *stmt, bool cached);

    QString m_filePath;
    sqlite3 *m_db = nullptr;
    int m_depth = 0;
    quint64 m_schemaGeneration = 1;
    struct CachedStatement {
        sqlite3_stmt *stmt = nullptr;
        bool inUse = false;
    };
    QHash<QString, CachedStatement> m_statements;
    QHash<QString, QList<ColumnInfo>> m_columns;
    QSet<Table *> m_tables;
};

} // namespace db
