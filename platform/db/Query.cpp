/*
 * Parses the text set by setSql() with one regular expression, maps its type word to a FieldType,
 * and has the session run a statement built anew from those parts. The session is the one given to
 * the constructor or, without one, the current session at the time of the call. After the change
 * the session's cached layouts are dropped.
 */
#include "platform/db/Query.h"

#include "platform/db/DbError.h"
#include "platform/db/Schema.h"
#include "platform/db/Session.h"

#include <QRegularExpression>

namespace db {

Query::Query(std::shared_ptr<Session> session) : m_session(std::move(session)) {}

void Query::execSql()
{
    auto session = m_session ? m_session : Session::current();
    if (!session)
        throw DbError(QStringLiteral("No database is open"));
    // Groups: 1 the table, 2 the field, 3 the type word, 4 an optional size. The anchors at both
    // ends refuse a second statement behind the first.
    static const QRegularExpression form(
        QStringLiteral(
            "^\\s*ALTER\\s+TABLE\\s+(\"[^\"]+\"|[A-Za-z0-9_.]+)\\s+ADD\\s+(?:COLUMN\\s+)?"
            "(\"[^\"]+\"|\\[[^\\]]+\\]|[A-Za-z_][A-Za-z0-9_]*)\\s+"
            "([A-Za-z]+)\\s*(?:\\(\\s*(\\d+)\\s*\\))?\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(m_sql);
    if (!m.hasMatch())
        throw DbError(QStringLiteral("Unsupported SQL statement: %1").arg(m_sql));
    auto unquote = [](QString s) {
        if (s.startsWith(QLatin1Char('"')) || s.startsWith(QLatin1Char('[')))
            s = s.mid(1, s.size() - 2);
        return s;
    };
    // A file name is accepted as well: "DPkzt.DB" loses its extension and is then looked up for
    // the spelling the database uses; an empty result means no such table.
    const QString tableName = session->physicalName(baseTableName(unquote(m.captured(1))));
    if (tableName.isEmpty())
        throw DbError(QStringLiteral("Table %1 does not exist").arg(unquote(m.captured(1))));
    FieldDef field;
    field.name = unquote(m.captured(2));
    const QString type = m.captured(3).toUpper();
    // 0 stands for no size given. Only the CHAR types below use it: CHAR(30) gives 30, plain CHAR
    // 20.
    const int size = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    if (type == QLatin1String("INTEGER") || type == QLatin1String("INT"))
        field.type = FieldType::Integer;
    else if (type == QLatin1String("SMALLINT"))
        field.type = FieldType::SmallInt;
    else if (type == QLatin1String("FLOAT") || type == QLatin1String("NUMERIC") ||
             type == QLatin1String("DOUBLE"))
        field.type = FieldType::Float;
    else if (type == QLatin1String("CHAR") || type == QLatin1String("VARCHAR")) {
        field.type = FieldType::String;
        field.size = size > 0 ? size : 20;
    } else if (type == QLatin1String("BOOLEAN"))
        field.type = FieldType::Boolean;
    else if (type == QLatin1String("DATE"))
        field.type = FieldType::Date;
    else if (type == QLatin1String("MEMO") || type == QLatin1String("BLOB"))
        field.type = FieldType::Memo;
    else
        throw DbError(QStringLiteral("Unsupported field type %1 in: %2").arg(type, m_sql));
    session->execute(
        QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
            .arg(quoteIdentifier(tableName), quoteIdentifier(field.name), field.sqlType()));
    // Table objects read the new layout when they next open.
    session->schemaChanged();
}

} // namespace db
