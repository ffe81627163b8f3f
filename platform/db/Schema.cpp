/*
 * Turns table declarations into SQL and uses them to build or complete a database file. Subsystems
 * fill a Schema with declare(); createDatabase() then creates its tables in a new file, while
 * upgradeDatabase() compares it with an open session and adds what is lacking. Both get their SQL
 * from createStatements() and sqlType(), so a column added later has the same type as in a new
 * file. Names are compared without regard to case.
 */
#include "platform/db/Schema.h"

#include "platform/db/DbError.h"
#include "platform/db/Session.h"
#include "platform/db/Transaction.h"

#include <QFileInfo>

namespace db {

QString FieldDef::sqlType() const
{
    switch (type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
        // SQLite accepts AUTOINCREMENT only on a column whose type is exactly INTEGER.
        return QStringLiteral("INTEGER");
    case FieldType::SmallInt:
        return QStringLiteral("SMALLINT");
    case FieldType::Float:
        return QStringLiteral("DOUBLE");
    case FieldType::String:
        return QStringLiteral("VARCHAR(%1)").arg(size > 0 ? size : 20);
    case FieldType::Boolean:
        return QStringLiteral("BOOLEAN");
    case FieldType::Date:
        return QStringLiteral("DATE");
    case FieldType::Memo:
        return QStringLiteral("TEXT");
    }
    return QString();
}

static FieldDef makeField(const QString &name, FieldType type, int size = 0)
{
    FieldDef f;
    f.name = name;
    f.type = type;
    f.size = size;
    if (type == FieldType::AutoInc)
        f.readOnly = true;
    return f;
}

FieldDef autoIncField(const QString &name)
{
    return makeField(name, FieldType::AutoInc);
}
FieldDef integerField(const QString &name)
{
    return makeField(name, FieldType::Integer);
}
FieldDef smallIntField(const QString &name)
{
    return makeField(name, FieldType::SmallInt);
}
FieldDef floatField(const QString &name)
{
    return makeField(name, FieldType::Float);
}
FieldDef stringField(const QString &name, int size)
{
    return makeField(name, FieldType::String, size);
}
FieldDef booleanField(const QString &name)
{
    return makeField(name, FieldType::Boolean);
}
FieldDef dateField(const QString &name)
{
    return makeField(name, FieldType::Date);
}
FieldDef memoField(const QString &name, int size)
{
    return makeField(name, FieldType::Memo, size);
}
FieldDef calcField(const QString &name, FieldType type, int size)
{
    FieldDef f = makeField(name, type, size);
    // The flag keeps the field out of the SQL: createStatements() and upgradeDatabase() pass over
    // it.
    f.calculated = true;
    f.readOnly = false;
    return f;
}

// Returns a pointer into the list, good until the list changes, or null when no name matches.
const FieldDef *TableDef::field(const QString &fieldName) const
{
    for (const FieldDef &f : fields)
        if (f.name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

const IndexDef *TableDef::index(const QString &indexName) const
{
    for (const IndexDef &i : indexes)
        if (i.name.compare(indexName, Qt::CaseInsensitive) == 0)
            return &i;
    return nullptr;
}

QString quoteIdentifier(const QString &name)
{
    QString q = name;
    // A quote inside the name is doubled, so it cannot end the identifier: a"b becomes "a""b".
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString baseTableName(const QString &tableFileName)
{
    const QString name = QFileInfo(tableFileName).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Cuts the last extension only: "a.b.DB" gives "a.b". A dot in first place is kept as part of
    // the name.
    return dot > 0 ? name.left(dot) : name;
}

QStringList TableDef::createStatements() const
{
    QStringList columns;
    for (const FieldDef &f : fields) {
        if (f.calculated)
            continue;
        QString col = quoteIdentifier(f.name) + QLatin1Char(' ') + f.sqlType();
        // The key is declared on its column, so a table may have an AutoInc field or a primaryKey
        // naming another field, not both: SQLite refuses two PRIMARY KEY columns.
        if (f.type == FieldType::AutoInc)
            col += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
        else if (!primaryKey.isEmpty() && f.name.compare(primaryKey, Qt::CaseInsensitive) == 0)
            col += QStringLiteral(" PRIMARY KEY");
        columns << col;
    }
    QStringList statements;
    statements << QStringLiteral("CREATE TABLE %1 (%2)")
                      .arg(quoteIdentifier(name), columns.join(QStringLiteral(", ")));
    // After the table, which the indexes refer to. Index names are shared by the whole database in
    // SQLite, so the table's name is put in front: index ByName of DPkzt is DPkzt__ByName.
    for (const IndexDef &i : indexes) {
        QStringList cols;
        for (const QString &f : i.fields)
            cols << quoteIdentifier(f);
        statements << QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                          .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(),
                               quoteIdentifier(name + QStringLiteral("__") + i.name),
                               quoteIdentifier(name), cols.join(QStringLiteral(", ")));
    }
    return statements;
}

Schema &Schema::global()
{
    // Built on first use, so declarations run by static objects of other source files find it
    // ready whatever their order.
    static Schema schema;
    return schema;
}

void Schema::declare(const TableDef &table)
{
    for (TableDef &t : m_tables) {
        if (t.name.compare(table.name, Qt::CaseInsensitive) == 0) {
            // Replaced in place, so the table keeps its position in the creation order.
            t = table;
            return;
        }
    }
    m_tables.append(table);
}

void Schema::declare(const QList<TableDef> &tables)
{
    for (const TableDef &t : tables)
        declare(t);
}

const TableDef *Schema::find(const QString &tableName) const
{
    const QString base = baseTableName(tableName);
    for (const TableDef &t : m_tables)
        if (t.name.compare(base, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

void createDatabase(const QString &filePath, const Schema &schema)
{
    if (QFileInfo::exists(filePath))
        throw DbError(
            QStringLiteral("Cannot create the database %1: the file exists").arg(filePath));
    auto session = Session::create(filePath);
    Transaction transaction(session);
    for (const TableDef &t : schema.tables())
        session->createTable(t);
    transaction.commit();
}

// Works in two passes: the first only reads and lists what is missing, the second writes. An
// up-to-date file thus needs no write transaction.
QStringList upgradeDatabase(const std::shared_ptr<Session> &session, const Schema &schema,
                            const QStringList &notCreated)
{
    // Points into the schema's own lists, so the schema must not change until the function
    // returns.
    struct Change {
        const TableDef *table;
        const FieldDef *field; // null: the whole table
    };
    QList<Change> changes;
    for (const TableDef &t : schema.tables()) {
        if (t.name.isEmpty())
            continue;
        if (!session->tableExists(t.name)) {
            if (!notCreated.contains(t.name, Qt::CaseInsensitive))
                changes.append({&t, nullptr});
            continue;
        }
        const QList<ColumnInfo> columns = session->columns(t.name);
        for (const FieldDef &f : t.fields) {
            // Calculated fields have no column, and SQLite cannot add a PRIMARY KEY column to an
            // existing table.
            if (f.calculated || f.type == FieldType::AutoInc ||
                (!t.primaryKey.isEmpty() && f.name.compare(t.primaryKey, Qt::CaseInsensitive) == 0))
                continue;
            bool present = false;
            for (const ColumnInfo &c : columns)
                present = present || c.name.compare(f.name, Qt::CaseInsensitive) == 0;
            if (!present)
                changes.append({&t, &f});
        }
    }
    QStringList added;
    if (changes.isEmpty())
        return added;
    // The cached layouts are stale whether the changes commit or not.
    struct Forget {
        Session *s;
        ~Forget() { s->schemaChanged(); }
    } forget{session.get()};
    // Declared after forget and so destroyed before it: the layouts are dropped once the
    // transaction has ended.
    Transaction tx(session);
    for (const Change &c : changes) {
        if (!c.field) {
            for (const QString &sql : c.table->createStatements())
                session->execute(sql);
            added << c.table->name;
        } else {
            // The table is named as the file spells it. Rows already there hold NULL in the new
            // column, as no default is given.
            session->execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                 .arg(quoteIdentifier(session->physicalName(c.table->name)),
                                      quoteIdentifier(c.field->name), c.field->sqlType()));
            added << c.table->name + QLatin1Char('.') + c.field->name;
        }
    }
    tx.commit();
    return added;
}

} // namespace db
