/*
 * Turns the database's structure into rows of text and builds a new database from such rows.
 * ListTables writes a block for each table: a blank row, a Fields heading with the fields, then an
 * Indexes heading with the indexes. RebuildTables reads the same blocks back, collects each into a
 * NewTable, lets createTable make it, and copies the rows once all tables exist. Both directions
 * share the Kinds table and the index naming, so a change to the cell format has to be made on
 * both sides. Errors leave as RebuildError for a bad listing and as DbError from the database.
 */
#include "maintenance/DBTabsModel.h"

#include "maintenance/DbFiles.h"
#include "platform/db/DbError.h"
#include "platform/db/Schema.h"
#include "platform/db/Session.h"
#include "platform/db/Transaction.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace {

// letter is what a rebuild reads, text is only shown, and sql is the column type a rebuild writes.
// kindOf, createStatements and ListTables use positions in Kinds as numbers (0 auto-increment, 4
// string, 5 memo), so a new kind goes at the end or those numbers change as well.
struct Kind {
    const char *letter;
    const char *text;
    const char *sql;
};

// The field kinds of a listing, in the order they are tested.
const Kind Kinds[] = {
    {"+", " TAutoIncField ", "INTEGER PRIMARY KEY AUTOINCREMENT"},
    {"S", " TSmallintField ", "SMALLINT"},
    {"I", " TIntegerField ", "INTEGER"},
    {"N", " TFloatField ", "DOUBLE"},
    {"A", " TStringField ", "VARCHAR"},
    {"M", " TMemoField ", "TEXT"},
    {"D", " TDateField ", "DATE"},
    {"T", " TTimeField ", "TIME"},
    {"L", " TBooleanField ", "BOOLEAN"},
};

// Makes declared types comparable: "varchar (30)" becomes "VARCHAR(30)".
QString normalized(const QString &type)
{
    QString t = type.toUpper();
    t.remove(QLatin1Char(' '));
    return t;
}

// The kind of a column, with its size; -1 for a kind the listing does not
// name.
int kindOf(const QString &sqlType, bool autoInc, int &size)
{
    const QString t = normalized(sqlType);
    size = 0;
    // The declared type of a counter is plain INTEGER, so only the caller can tell it apart, and
    // this test has to come before the one for INTEGER.
    if (autoInc)
        return 0;
    if (t == QLatin1String("SMALLINT"))
        return 1;
    if (t == QLatin1String("INTEGER") || t == QLatin1String("INT"))
        return 2;
    if (t == QLatin1String("DOUBLE") || t == QLatin1String("REAL") || t == QLatin1String("FLOAT"))
        return 3;
    if (t.startsWith(QLatin1String("VARCHAR")) || t.startsWith(QLatin1String("CHAR"))) {
        const int open = int(t.indexOf(QLatin1Char('(')));
        // For VARCHAR(30) the bracket is at 7 and the length is 11, so mid(8, 2) gives 30. A type
        // without a size counts as 20, the same default createStatements uses.
        size = open > 0 ? t.mid(open + 1, t.size() - open - 2).toInt() : 20;
        return 4;
    }
    if (t == QLatin1String("TEXT"))
        return 5;
    if (t == QLatin1String("DATE"))
        return 6;
    if (t == QLatin1String("TIME"))
        return 7;
    if (t == QLatin1String("BOOLEAN"))
        return 8;
    return -1;
}

// Pads to three digits: F and 7 give F007. Longer numbers are not cut, so 1000 gives F1000.
QString number(QChar prefix, int n)
{
    return prefix + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

// Every row gets six cells, the ones left out being empty.
ListingRow row(const QString &a, const QString &b = QString(), const QString &c = QString(),
               const QString &d = QString(), const QString &e = QString(),
               const QString &f = QString())
{
    return {a, b, c, d, e, f};
}

QString fileName(const QString &table)
{
    return table + QStringLiteral(".DB");
}

// ---- rebuild ---------------------------------------------------------------

struct NewField {
    // Spelled as in the listing; indexes look it up without regard to letter case.
    QString name;
    int kind = 0;
    // 0 when the listing gives no usable size; a string column then becomes 20 long.
    int size = 0;
};

struct NewIndex {
    QStringList fields;
    QString name; // empty: the primary index
    bool unique = false;
};

// The designation of a unique secondary index in the listing.
const char *const UniqueMark = " Unique ";

// One block of the listing, gathered completely before any SQL is run for it.
struct NewTable {
    QString file;
    QList<NewField> fields;
    QList<NewIndex> indexes;
};

QString blanksRemoved(QString s)
{
    s.remove(QLatin1Char(' '));
    return s;
}

// The table a listing names: the file name less its extension, refused when
// it is no plain name.
QString tableNameOf(const QString &file)
{
    const QString base = db::baseTableName(file);
    if (base.trimmed().isEmpty() || file.contains(QLatin1Char('/')) ||
        file.contains(QLatin1Char('\\')) || file.contains(QLatin1String("..")) ||
        file.contains(QLatin1Char(':')) ||
        base.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
        throw RebuildError(
            QStringLiteral("Invalid table name \"%1\": a table name is a plain name").arg(file));
    return base;
}

// Gives the CREATE TABLE statement first and the CREATE INDEX statements after it, the order in
// which they must run. Nothing is executed here, so a wrong definition throws before the target is
// touched.
QStringList createStatements(const QString &table, const NewTable &def)
{
    // Returns the field as declared, so an index that names it in another letter case still gets
    // the column's own spelling.
    auto fieldOf = [&](const QString &name, const QString &index) -> const NewField & {
        for (const NewField &f : def.fields)
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                return f;
        throw RebuildError(
            QStringLiteral("Table %1: no field %2 for the index %3").arg(def.file, name, index));
    };
    QString autoIncField;
    for (const NewField &f : def.fields)
        if (f.kind == 0 && autoIncField.isEmpty())
            autoIncField = f.name;
    // The primary index is the table's key: on the auto-increment field it is
    // that field itself, on one other field that field's PRIMARY KEY, on
    // several a key of the table, as the live tables declare them.
    QStringList primary;
    // Only the first index without a name is the primary one, hence the break.
    for (const NewIndex &i : def.indexes) {
        if (!i.name.isEmpty())
            continue;
        for (const QString &name : i.fields)
            primary << fieldOf(name, i.name).name;
        break;
    }
    // With an auto-increment field the key is that field; a primary index on
    // other fields is then made a unique index.
    bool primaryIsKey = autoIncField.isEmpty() && !primary.isEmpty();
    if (!autoIncField.isEmpty() && primary.size() == 1 &&
        primary[0].compare(autoIncField, Qt::CaseInsensitive) == 0)
        primaryIsKey = true;
    // The auto-increment column carries its own PRIMARY KEY, and SQLite allows one per table, so
    // no second key may be declared. primaryIsKey, worked out before the clearing, still remembers
    // whether the primary index is that same column.
    if (!autoIncField.isEmpty())
        primary.clear();
    // No auto-increment field and primary index A: the column A gets PRIMARY KEY. Primary index
    // A;B: neither column does, and the clause PRIMARY KEY (A, B) is added after the columns.
    const bool fieldKey = primary.size() == 1;
    QStringList columns;
    for (const NewField &f : def.fields) {
        QString type = QString::fromLatin1(Kinds[f.kind].sql);
        if (f.kind == 0) {
            // One counter per table; a second auto-increment field is a
            // plain integer.
            if (f.name.compare(autoIncField, Qt::CaseInsensitive) != 0)
                type = QStringLiteral("INTEGER");
        } else if (f.kind == 4) {
            type += QStringLiteral("(%1)").arg(f.size > 0 ? f.size : 20);
        }
        if (fieldKey && f.name.compare(primary[0], Qt::CaseInsensitive) == 0)
            type += QStringLiteral(" PRIMARY KEY");
        columns << db::quoteIdentifier(f.name) + QLatin1Char(' ') + type;
    }
    if (primary.size() > 1) {
        QStringList keys;
        for (const QString &k : primary)
            keys << db::quoteIdentifier(k);
        columns << QStringLiteral("PRIMARY KEY (%1)").arg(keys.join(QStringLiteral(", ")));
    }
    QStringList statements{
        QStringLiteral("CREATE TABLE %1 (%2)")
            .arg(db::quoteIdentifier(table), columns.join(QStringLiteral(", ")))};
    // Starts as true when the primary index did not become the key. With an auto-increment field
    // Id and a primary index on Code, the loop below therefore does not skip that index but makes
    // it a unique index on Code.
    bool primarySeen = !primaryIsKey;
    for (const NewIndex &i : def.indexes) {
        if (i.name.isEmpty() && !primarySeen) {
            primarySeen = true;
            continue; // the key of the table, above
        }
        // Plain columns, as the live tables' indexes have them: the letter
        // case is ignored where rows are ordered, and a file with an index of
        // a collation of the program's own could not be checked or read by
        // any other SQLite tool.
        QStringList cols;
        for (const QString &name : i.fields)
            cols << db::quoteIdentifier(fieldOf(name, i.name).name);
        // SQLite index names are shared by the whole database, so the table's name goes in front:
        // index ByName of table T is stored as T__ByName. ListTables takes the prefix off again.
        statements << QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                          .arg(i.name.isEmpty() || i.unique ? QStringLiteral("UNIQUE ") : QString(),
                               db::quoteIdentifier(table + QStringLiteral("__") + i.name),
                               db::quoteIdentifier(table), cols.join(QStringLiteral(", ")));
    }
    return statements;
}

// Replaces one table of the target. The name, the fields and the statements are checked before the
// transaction begins, and dropping and creating share one commit, so that the old table goes only
// together with the arrival of the new one.
void createTable(const std::shared_ptr<db::Session> &session, const QString &folder,
                 const NewTable &def)
{
    const QString table = tableNameOf(def.file);
    if (def.fields.isEmpty())
        throw RebuildError(QStringLiteral("Table %1 has no fields").arg(def.file));
    const QStringList statements = createStatements(table, def);
    db::Session &target = *session;
    db::Transaction transaction(session);
    // The old table may be spelled in another letter case; it is dropped under the name it really
    // has.
    const QString existing = target.physicalName(table);
    if (!existing.isEmpty()) {
        try {
            target.execute(QStringLiteral("DROP TABLE %1").arg(db::quoteIdentifier(existing)));
        } catch (const db::DbError &) {
            throw RebuildError(QStringLiteral("Can not delete ") +
                               QDir::toNativeSeparators(folder) + QDir::separator() +
                               fileName(existing));
        }
    }
    for (const QString &sql : statements)
        target.execute(sql);
    transaction.commit();
    // Tells the session of the new structure, which copyRows later asks for through physicalName
    // and columns.
    target.schemaChanged();
}

struct ColumnSet {
    QList<db::ColumnInfo> columns;
    // The single INTEGER key column, empty if there is none. It needs no AUTOINCREMENT: SQLite
    // numbers such a column itself in either case.
    QString autoInc;
    QHash<QString, int> sizes; // string columns by upper-case name
};

ColumnSet columnsOf(db::Session &s, const QString &table)
{
    ColumnSet c;
    c.columns = s.columns(table);
    int keys = 0;
    // Keys are counted first because a column of a key over several columns is not numbered by
    // SQLite and has to be copied like the others.
    for (const db::ColumnInfo &i : c.columns)
        keys += i.primaryKey ? 1 : 0;
    for (const db::ColumnInfo &i : c.columns) {
        int size = 0;
        if (i.primaryKey && keys == 1 && normalized(i.type) == QLatin1String("INTEGER") &&
            c.autoInc.isEmpty())
            c.autoInc = i.name;
        // Passes false so that a key column is judged by its declared type.
        if (kindOf(i.type, false, size) == 4)
            c.sizes.insert(i.name.toUpper(), size);
    }
    return c;
}

// The last code the table's counter has given, or 0 if it has none. SQLite creates sqlite_sequence
// only with the first AUTOINCREMENT table, and a query on the missing table would fail.
qint64 sequenceOf(db::Session &s, const QString &table)
{
    if (!s.tableExists(QStringLiteral("sqlite_sequence")))
        return 0;
    db::Statement st(&s, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"));
    st.bind(1, table);
    return st.step() ? st.int64(0) : 0;
}

// Copies the columns that both tables have, matched by name without regard to letter case; a new
// column takes its default and a removed one is dropped. read, write and sizes run in parallel,
// one entry per copied column. The caller holds the transaction.
void copyRows(db::Session &source, db::Session &target, const QString &table)
{
    const QString targetName = target.physicalName(table);
    if (targetName.isEmpty())
        throw db::DbError(QStringLiteral("Table %1 does not exist in the new tables").arg(table));
    const ColumnSet from = columnsOf(source, table);
    const ColumnSet to = columnsOf(target, targetName);
    // Codes are carried over only when both sides have such a key. If only the target has one,
    // SQLite gives new codes in the order of insertion.
    const bool keepCodes = !from.autoInc.isEmpty() && !to.autoInc.isEmpty();
    QStringList read, write;
    QList<int> sizes;
    for (const db::ColumnInfo &c : from.columns) {
        // The key is left out here and added once after the loop, since its name may differ
        // between the two tables.
        if (c.name.compare(from.autoInc, Qt::CaseInsensitive) == 0)
            continue;
        for (const db::ColumnInfo &t : to.columns) {
            if (t.name.compare(c.name, Qt::CaseInsensitive) == 0 &&
                t.name.compare(to.autoInc, Qt::CaseInsensitive) != 0) {
                read << db::quoteIdentifier(c.name);
                write << db::quoteIdentifier(t.name);
                sizes << to.sizes.value(t.name.toUpper(), 0);
            }
        }
    }
    if (keepCodes) {
        read << db::quoteIdentifier(from.autoInc);
        write << db::quoteIdentifier(to.autoInc);
        sizes << 0;
    }
    // Without a common column there is nothing to insert, and an empty column list would not be
    // valid SQL.
    if (write.isEmpty())
        return;
    QStringList marks;
    for (int i = 0; i < write.size(); ++i)
        marks << QStringLiteral("?");
    // The fixed order makes newly given codes follow the order of the source rows.
    db::Statement select(&source, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                      .arg(read.join(QLatin1Char(',')),
                                           db::quoteIdentifier(source.physicalName(table))));
    const QString insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(db::quoteIdentifier(targetName),
                                       write.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    while (select.step()) {
        db::Statement insert(&target, insertSql);
        for (int i = 0; i < write.size(); ++i) {
            QVariant v = select.value(i);
            // SQLite does not enforce the length of a VARCHAR, so the cut is made here: "ABCDE"
            // going into a column of 3 becomes "ABC". Numbers and nulls pass unchanged, and size 0
            // means no limit.
            if (sizes[i] > 0 && v.typeId() == QMetaType::QString)
                v = v.toString().left(sizes[i]);
            insert.bind(i + 1, v);
        }
        insert.exec();
    }
    if (keepCodes) {
        // The counter goes on after the source's: no code is given twice.
        const qint64 seq = sequenceOf(source, source.physicalName(table));
        if (seq > 0) {
            // If the source's counter stands at 120 but its highest remaining code is 95, the
            // inserts leave the target at 95 and this raises it to 120. max keeps a higher counter
            // from being lowered.
            db::Statement up(&target, QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) "
                                                     "WHERE name = ?"));
            up.bind(1, seq);
            up.bind(2, targetName);
            up.exec();
            // A table that received no rows has no counter entry yet, so the UPDATE changes
            // nothing and the entry is added here.
            db::Statement add(&target,
                              QStringLiteral("INSERT INTO sqlite_sequence(name, seq) SELECT ?, ? "
                                             "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence "
                                             "WHERE name = ?)"));
            add.bind(1, targetName);
            add.bind(2, seq);
            add.bind(3, targetName);
            add.exec();
        }
    }
}

// Whether the table was made with an AUTOINCREMENT key: a counter that never
// gives a code twice.
bool declaresAutoIncrement(db::Session &s, const QString &table)
{
    db::Statement st(&s, QStringLiteral("SELECT sql FROM sqlite_schema WHERE type = 'table' AND "
                                        "name = ? COLLATE NOCASE"));
    st.bind(1, table);
    // Looks in the stored CREATE text, since the column information does not tell a counter from a
    // plain INTEGER PRIMARY KEY.
    return st.step() && st.text(0).contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
}

} // namespace

ListingRow ListingTitle()
{
    return row(QStringLiteral("Таблица"), QStringLiteral("№"), QStringLiteral("Поле"),
               QStringLiteral("Вид поле/име индекс"), QStringLiteral("Означение"),
               QStringLiteral("Size"));
}

// Describes each table in rows that RebuildTables can read back. Numbers start again at F001 and
// I001 for every table, and F000 and I000 mark the two headings.
QVector<ListingRow> ListTables(db::Session &session)
{
    QVector<ListingRow> rows;
    for (const QString &table : session.tableNames()) {
        const QString file = fileName(table);
        // The blank row separates the tables on screen and closes the previous block in a rebuild.
        rows << row(QString());
        rows << row(file, QStringLiteral("F000"), QStringLiteral("Fields"));
        const QList<db::ColumnInfo> columns = session.columns(table);
        int keys = 0;
        for (const db::ColumnInfo &c : columns)
            keys += c.primaryKey ? 1 : 0;
        // Null for a table the program's schema does not declare; its memo fields are then listed
        // without a size.
        const db::TableDef *declared = db::Schema::global().find(table);
        const bool counter = declaresAutoIncrement(session, table);
        QString keyField;
        int n = 0;
        for (const db::ColumnInfo &c : columns) {
            // The row's own key (an INTEGER PRIMARY KEY) is listed as its
            // primary index; it is an auto-increment field only when the
            // table keeps a counter for it.
            const bool key =
                c.primaryKey && keys == 1 && normalized(c.type) == QLatin1String("INTEGER");
            if (key)
                keyField = c.name;
            int size = 0;
            const int kind = kindOf(c.type, key && counter, size);
            QString sizeText;
            if (kind == 4)
                sizeText = QString::number(size);
            if (kind == 5 && declared)
                if (const db::FieldDef *f = declared->field(c.name); f && f->size > 0)
                    sizeText = QString::number(f->size);
            // A type outside Kinds leaves its cells empty; a rebuild refuses such a field until a
            // letter is entered.
            rows << row(file, number(QLatin1Char('F'), ++n), c.name,
                        kind < 0 ? QString() : QString::fromLatin1(Kinds[kind].text),
                        kind < 0 ? QString() : QStringLiteral(" %1 ").arg(Kinds[kind].letter),
                        sizeText.isEmpty() ? QString() : QStringLiteral(" %1 ").arg(sizeText));
        }
        rows << row(file, QStringLiteral("I000"), QStringLiteral("Indexes"));
        int i = 0;
        // SQLite keeps no index entry for an INTEGER PRIMARY KEY, so this row comes from the
        // column list. Its empty name marks it as the primary index.
        if (!keyField.isEmpty())
            rows << row(file, number(QLatin1Char('I'), ++i), keyField, QString());
        // The other indexes in the order they were made.
        db::Statement st(&session,
                         QStringLiteral("SELECT m.name, coalesce(i.\"unique\", 0) FROM "
                                        "sqlite_schema m LEFT JOIN pragma_index_list(m.tbl_name) i "
                                        "ON i.name = m.name WHERE m.type='index' AND "
                                        "m.tbl_name = ? ORDER BY m.rowid"));
        st.bind(1, table);
        QStringList indexes;
        QList<bool> unique;
        while (st.step()) {
            indexes << st.text(0);
            unique << (st.text(1) == QLatin1String("1"));
        }
        for (qsizetype k = 0; k < indexes.size(); ++k) {
            const QString &index = indexes[k];
            QStringList fields;
            db::Statement info(
                &session, QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"));
            info.bind(1, index);
            while (info.step())
                fields << info.text(0);
            // T__ByName is listed as ByName. An index SQLite made for a constraint loses its name:
            // a key over A and B thus appears as a nameless "A;B", which a rebuild turns back into
            // PRIMARY KEY (A, B).
            QString name = index;
            const QString prefix = table + QStringLiteral("__");
            if (name.startsWith(prefix, Qt::CaseInsensitive))
                name = name.mid(prefix.size());
            else if (name.startsWith(QLatin1String("sqlite_autoindex_")))
                name.clear();
            // The mark is left off nameless indexes, because createStatements makes those unique
            // or the key anyway.
            rows << row(file, number(QLatin1Char('I'), ++i), fields.join(QLatin1Char(';')), name,
                        unique[k] && !name.isEmpty() ? QString::fromLatin1(UniqueMark) : QString());
        }
    }
    return rows;
}

QString NewTablesFolder(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("NewTables"));
}

// Reads the listing row by row, with current as the table being collected, and creates each table
// when its block ends. Each table is committed on its own, so an error in a later block leaves the
// earlier tables in place. The rows are copied only after the last block.
void RebuildTables(const QVector<ListingRow> &rows, db::Session &source, const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw RebuildError(QStringLiteral("Can not create ") + QDir::toNativeSeparators(folder));
    const QString path = QDir(folder).filePath(dbfiles::databaseFileName());
    // A database left by an earlier rebuild is opened and its tables are replaced one by one.
    std::shared_ptr<db::Session> target =
        QFileInfo::exists(path) ? db::Session::open(path) : db::Session::create(path);

    std::optional<NewTable> current;
    // Finishes the open block, if there is one. It may be called twice in a row: after a blank row
    // the following Fields heading finds current empty and nothing happens.
    auto close = [&] {
        if (current)
            createTable(target, folder, *current);
        current.reset();
    };
    auto cell = [](const ListingRow &r, int c) { return c < r.size() ? r[c] : QString(); };
    for (const ListingRow &r : rows) {
        if (cell(r, 0).isEmpty()) {
            close();
            continue;
        }
        if (cell(r, 2) == QLatin1String("Fields")) {
            close();
            current = NewTable{cell(r, 0), {}, {}};
            continue;
        }
        // Rows ahead of the first Fields heading belong to no table and are passed over.
        if (cell(r, 2) == QLatin1String("Indexes") || !current)
            continue;
        const QString kindCell = cell(r, 1);
        if (kindCell.startsWith(QLatin1Char('F'))) {
            // The row T.DB, F002, Name, TStringField, A, 30 becomes a string field Name of size
            // 30. The letter alone decides the kind, and the type text beside it is not read, so
            // changing a type means changing the letter.
            const QString letter = blanksRemoved(cell(r, 4));
            int kind = -1;
            for (int k = 0; k < int(std::size(Kinds)); ++k)
                if (letter == QLatin1String(Kinds[k].letter))
                    kind = k;
            if (kind < 0)
                throw RebuildError(QStringLiteral("Table %1, field %2: unknown field type \"%3\"")
                                       .arg(current->file, cell(r, 2), letter));
            bool ok = false;
            // An empty, unreadable or negative size becomes 0, which stands for the default
            // length.
            int size = blanksRemoved(cell(r, 5)).toInt(&ok);
            if (!ok)
                size = 0;
            current->fields << NewField{cell(r, 2), kind, size > 0 ? size : 0};
        } else if (kindCell.startsWith(QLatin1Char('I'))) {
            QStringList fields;
            for (const QString &f : cell(r, 2).split(QLatin1Char(';'), Qt::SkipEmptyParts))
                if (!f.trimmed().isEmpty())
                    fields << f.trimmed();
            // A cell of blanks counts as no name and so means the primary index; any other name is
            // kept exactly as typed.
            const QString name = blanksRemoved(cell(r, 3)).isEmpty() ? QString() : cell(r, 3);
            const bool unique = blanksRemoved(cell(r, 4))
                                    .compare(blanksRemoved(QString::fromLatin1(UniqueMark)),
                                             Qt::CaseInsensitive) == 0;
            current->indexes << NewIndex{fields, name, unique};
        }
    }
    // The last table has no blank row after it and would be lost without this call.
    close();

    // The rows, in one transaction.
    db::Transaction transaction(target);
    // Goes by the tables of the source, so one that the target does not have ends the copy with an
    // error. With the single commit after the loop, rows arrive for all tables or for none.
    for (const QString &table : source.tableNames())
        copyRows(source, *target, table);
    transaction.commit();
}
