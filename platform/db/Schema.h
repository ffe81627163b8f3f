#pragma once

// Declarations of tables: their fields with types and sizes, their indexes,
// and the registry of every table a new database must hold.

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace db {

enum class FieldType {
    AutoInc,  // 32-bit key assigned by the table on insert; read-only
    Integer,  // 32-bit signed
    SmallInt, // 16-bit signed
    Float,    // 64-bit floating point
    String,   // text of at most size characters
    Boolean,
    Date, // calendar date without time
    Memo, // text of any length
};

struct FieldDef {
    QString name;
    FieldType type = FieldType::Integer;
    int size = 0;            // String: maximum characters; Memo: the declared size
    bool calculated = false; // not stored: computed by the table's calc-fields event
    bool required = false;
    QString displayLabel;  // empty: the field name
    int displayWidth = 0;  // characters; 0: from the type and size
    QString displayFormat; // Float: a pattern such as "#.00"
    int precision = 15;    // Float: significant digits of the default text
    bool visible = true;
    bool readOnly = false; // AutoInc fields are always read-only

    // The SQL column type of the field; it carries the size of a String, so
    // that the check on open compares type and size in one step.
    QString sqlType() const;
};

// Shorthands for declarations.
FieldDef autoIncField(const QString &name);
FieldDef integerField(const QString &name);
FieldDef smallIntField(const QString &name);
FieldDef floatField(const QString &name);
FieldDef stringField(const QString &name, int size = 20);
FieldDef booleanField(const QString &name);
FieldDef dateField(const QString &name);
FieldDef memoField(const QString &name, int size = 4);
FieldDef calcField(const QString &name, FieldType type, int size = 0);

struct IndexDef {
    QString name;
    QStringList fields;
    bool unique = false;
};

struct TableDef {
    QString name; // the table's base name: "DPkzt", "TDRcsrvn"
    QList<FieldDef> fields;
    QList<IndexDef> indexes;
    // The key when it is not an AutoInc field: an integer field that becomes
    // the table's primary key (unique). Empty: the AutoInc field, if any.
    QString primaryKey;

    const FieldDef *field(const QString &fieldName) const;
    const IndexDef *index(const QString &indexName) const;
    // The CREATE TABLE and CREATE INDEX statements of the table.
    QStringList createStatements() const;
};

// "DPkzt.DB" -> "DPkzt": the table a file name of the original names.
QString baseTableName(const QString &tableFileName);
// An SQL identifier in double quotes: "PKZT_CODE ID" stays one name.
QString quoteIdentifier(const QString &name);

// Every table a new database is created with. The data module declares the
// stored tables; each subsystem declares its own working tables, from a
// function that start-up (and the database build step) calls before a
// database is created. Declaring a table twice under one name replaces it.
class Schema {
public:
    static Schema &global();

    void declare(const TableDef &table);
    void declare(const QList<TableDef> &tables);
    const TableDef *find(const QString &tableName) const;
    const QList<TableDef> &tables() const { return m_tables; }
    void clear() { m_tables.clear(); }

private:
    QList<TableDef> m_tables;
};

// Creates a new database file holding every table of the schema, empty. The
// file must not exist yet. Throws DbError.
void createDatabase(const QString &filePath, const Schema &schema = Schema::global());

class Session;

// Brings an existing database up to the schema before its tables are
// checked: creates every declared table the file lacks, except those named in
// notCreated (tables whose absence means damage, which the check reports),
// and adds every stored field a table lacks (a key field cannot be added and
// is left to the check), all in one transaction. Returns what was added ("DNew", "DSrvn.SRVN_X");
// nothing is written when nothing is missing. Throws DbError and leaves the
// file as it was when a change fails.
QStringList upgradeDatabase(const std::shared_ptr<Session> &session,
                            const Schema &schema = Schema::global(),
                            const QStringList &notCreated = {});

} // namespace db

namespace db {

// Declares tables in the global schema when the program starts: a subsystem
// puts one of these beside the declarations of its working tables, in the
// same source file as code the program uses, so that the file is linked:
//   static const db::SchemaDeclaration declared{RationWorkTables()};
struct SchemaDeclaration {
    explicit SchemaDeclaration(const QList<TableDef> &tables) { Schema::global().declare(tables); }
};

} // namespace db
