#pragma once

// The one SQL statement of the program's own: adding a field to an older
// table, "ALTER TABLE <table> ADD <field> <type>". The statement is parsed and
// rebuilt from the table and field names and one of the field types
// (INTEGER, SMALLINT, FLOAT, NUMERIC, CHAR(n), VARCHAR(n), BOOLEAN, DATE,
// MEMO); no other SQL is accepted.

#include <QString>

#include <memory>

namespace db {

class Session;

class Query {
public:
    explicit Query(std::shared_ptr<Session> session = {});
    void setSql(const QString &sql) { m_sql = sql; }
    const QString &sql() const { return m_sql; }
    // Throws DbError when the statement is not of that form or fails.
    void execSql();

private:
    std::shared_ptr<Session> m_session;
    QString m_sql;
};

} // namespace db
