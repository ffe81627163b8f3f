/*
 * Gives one database table the behaviour of a scrolling, editable cursor. An open table keeps the
 * rowids of its view in m_keys, a parallel list of cached rows in m_rows, a position m_pos and a
 * buffer m_values that the Field objects read and write. Opening checks the declared fields
 * against the physical columns, builds the SQL and loads the keys; navigation then moves m_pos and
 * refills the buffer. Edits change the buffer until post() writes them, and calls that move or
 * re-read the view post a pending edit first. Other code can mark the view out of date at little
 * cost, because ensureKeys() reads it again when it is next used.
 */
#include "platform/db/Table.h"

#include "platform/db/DbError.h"
#include "platform/db/Filter.h"
#include "platform/db/Session.h"
#include "platform/db/Transaction.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

#include <sqlite3.h>

namespace db {

namespace {

// A working table (its name begins with "TD") is scratch, rebuilt whenever a
// ration opens: a post to it that is a command of its own, outside any
// transaction, need not wait for the disk at its commit. Stored tables keep
// their synchronous commit.
class ScratchCommit {
public:
    // The session is held as a plain pointer and must outlive this object. The decision is taken
    // once, here, so the destructor turns full syncing back on exactly when the constructor turned
    // it off, even if a transaction has begun or ended in between.
    ScratchCommit(Session *session, const QString &tableName)
        : m_session(session),
          m_on(session && !session->inTransaction() && tableName.startsWith(QLatin1String("TD")))
    {
        // SQLite refuses to change the synchronous setting inside a transaction, which is one more
        // reason for m_on to be false there.
        if (m_on)
            m_session->execute(QStringLiteral("PRAGMA synchronous=OFF"));
    }
    ~ScratchCommit()
    {
        if (m_on)
            m_session->execute(QStringLiteral("PRAGMA synchronous=FULL"));
    }
    ScratchCommit(const ScratchCommit &) = delete;
    ScratchCommit &operator=(const ScratchCommit &) = delete;

private:
    Session *m_session;
    bool m_on;
};

// One separator for the whole process, created on first use, so it can be read during the start-up
// of other static objects. It is not kept per table or per field.
QChar &decimalSeparatorRef()
{
    static QChar separator = QLatin1Char('.');
    return separator;
}

bool isText(FieldType t)
{
    return t == FieldType::String || t == FieldType::Memo;
}

// Makes two spellings of a declared type comparable: "varchar (20)" and "VARCHAR(20)" both give
// "VARCHAR(20)".
QString normalizedType(const QString &type)
{
    QString t = type.toUpper();
    t.remove(QLatin1Char(' '));
    return t;
}

// Derives a field type from the declared SQL type, for columns that have no field declaration to
// go by. The order of the tests matters, since several are substring matches. A type that matches
// none of them, such as TEXT, becomes a Memo.
FieldType typeFromSql(const ColumnInfo &c, int &size)
{
    const QString t = normalizedType(c.type);
    size = 0;
    // Must come before the test for "INT", which SMALLINT also contains.
    if (t == QLatin1String("SMALLINT"))
        return FieldType::SmallInt;
    if (t.contains(QLatin1String("INT")))
        return c.primaryKey ? FieldType::AutoInc : FieldType::Integer;
    if (t.startsWith(QLatin1String("VARCHAR")) || t.startsWith(QLatin1String("CHAR"))) {
        const int open = int(t.indexOf(QLatin1Char('(')));
        // For "VARCHAR(30)" the bracket is at 7 and the length is 11, so mid(8, 2) gives "30". A
        // type without a length gets 20.
        size = open > 0 ? t.mid(open + 1, t.size() - open - 2).toInt() : 20;
        return FieldType::String;
    }
    if (t == QLatin1String("BOOLEAN"))
        return FieldType::Boolean;
    if (t == QLatin1String("DATE"))
        return FieldType::Date;
    // Substrings are enough here: "DOUBLE PRECISION" arrives as "DOUBLEPRECISION" and still
    // matches "DOUB".
    if (t.contains(QLatin1String("DOUB")) || t.contains(QLatin1String("REAL")) ||
        t.contains(QLatin1String("FLOA")))
        return FieldType::Float;
    return FieldType::Memo;
}

// Used for the message of a layout mismatch in checkLayout().
QString typeName(FieldType t)
{
    switch (t) {
    case FieldType::AutoInc:
        return QStringLiteral("AutoInc");
    case FieldType::Integer:
        return QStringLiteral("Integer");
    case FieldType::SmallInt:
        return QStringLiteral("SmallInt");
    case FieldType::Float:
        return QStringLiteral("Float");
    case FieldType::String:
        return QStringLiteral("String");
    case FieldType::Boolean:
        return QStringLiteral("Boolean");
    case FieldType::Date:
        return QStringLiteral("Date");
    case FieldType::Memo:
        return QStringLiteral("Memo");
    }
    return QString();
}

} // namespace

// -------------------------------------------------------------------- Field

void Field::setDecimalSeparator(QChar separator)
{
    decimalSeparatorRef() = separator;
}
QChar Field::decimalSeparator()
{
    return decimalSeparatorRef();
}

bool Field::isNull() const
{
    return m_table->buffer().at(m_index).isNull();
}

QVariant Field::value() const
{
    return m_table->buffer().at(m_index);
}

// Gives the value the row had when edit() read it. In other states there is no separate old value,
// so the current one is returned.
QVariant Field::oldValue() const
{
    if (m_table->m_state == Table::State::Edit && m_index < m_table->m_oldValues.size())
        return m_table->m_oldValues.at(m_index);
    return value();
}

void Field::setValue(const QVariant &value)
{
    m_table->setFieldValue(m_index, value);
}

// A null reads as 0. A Float is rounded to the nearest whole number with halves going away from
// zero, so 2.5 gives 3 and -2.5 gives -3.
qint32 Field::asInteger() const
{
    const QVariant v = value();
    if (v.isNull())
        return 0;
    if (m_def.type == FieldType::Float)
        return qint32(std::llround(v.toDouble()));
    return v.toInt();
}

double Field::asFloat() const
{
    const QVariant v = value();
    return v.isNull() ? 0.0 : v.toDouble();
}

// The text form that does not depend on the display settings: a point as decimal separator, no
// display format, dates as day.month.year. A null gives a null string. Text for the screen comes
// from displayText().
QString Field::asString() const
{
    const QVariant v = value();
    if (v.isNull())
        return QString();
    switch (m_def.type) {
    case FieldType::Float:
        // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 gives "0.3" and not
        // "0.30000000000000004".
        return QString::number(v.toDouble(), 'g', 15);
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Date:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    default:
        return v.toString();
    }
}

bool Field::asBoolean() const
{
    const QVariant v = value();
    return !v.isNull() && v.toBool();
}

QDate Field::asDate() const
{
    const QVariant v = value();
    return v.isNull() ? QDate() : v.toDate();
}

// Differs from asString() only for Float fields, which use the field's display format if it has
// one, or else its precision, and the process-wide decimal separator.
QString Field::displayText() const
{
    const QVariant v = value();
    if (v.isNull())
        return QString();
    if (m_def.type == FieldType::Float) {
        const double d = v.toDouble();
        if (!m_def.displayFormat.isEmpty())
            return formatFloat(m_def.displayFormat, d, decimalSeparator());
        QString s = QString::number(d, 'g', m_def.precision > 0 ? m_def.precision : 15);
        if (decimalSeparator() != QLatin1Char('.'))
            s.replace(QLatin1Char('.'), decimalSeparator());
        return s;
    }
    return asString();
}

// Formats a number by a pattern in which 0 is a digit that must appear and # a fraction digit that
// may. Only these characters and the first point count, so "#,##0.00" turns 1234.5 into "1234.50"
// with no grouping.
QString formatFloat(const QString &pattern, double value, QChar decimalSeparator)
{
    const int point = int(pattern.indexOf(QLatin1Char('.')));
    const QString intPart = point >= 0 ? pattern.left(point) : pattern;
    const QString fracPart = point >= 0 ? pattern.mid(point + 1) : QString();
    // The zeros give the least number of decimals and zeros plus # the greatest: "0.0##" means
    // between one and three.
    const int minFrac = int(fracPart.count(QLatin1Char('0')));
    const int maxFrac = minFrac + int(fracPart.count(QLatin1Char('#')));
    const int minInt = int(intPart.count(QLatin1Char('0')));
    // The sign is left out here and decided at the end, when it is known whether any digit other
    // than zero remains.
    QString digits = QString::number(std::fabs(value), 'f', maxFrac);
    QString whole = digits;
    QString frac;
    const int dot = int(digits.indexOf(QLatin1Char('.')));
    if (dot >= 0) {
        whole = digits.left(dot);
        frac = digits.mid(dot + 1);
    }
    // Drops only the optional zeros: 2.5 with "0.##" becomes "2.50" and then "2.5", while "0.00"
    // keeps "2.50".
    while (frac.size() > minFrac && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    // Without a 0 before the point a lone zero is not shown, so 0.5 with "#.##" gives ".5".
    if (whole == QLatin1String("0") && minInt == 0)
        whole.clear();
    while (whole.size() < minInt)
        whole.prepend(QLatin1Char('0'));
    QString result = whole;
    if (!frac.isEmpty())
        result += decimalSeparator + frac;
    // Zero with "#.##" has lost both parts by now and would show as nothing.
    if (result.isEmpty())
        result = QStringLiteral("0");
    // A value that rounds to zero gets no minus sign: -0.001 with "0.00" gives "0.00" and not
    // "-0.00".
    bool nonZero = false;
    for (QChar c : result)
        nonZero = nonZero || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
    const bool negative = value < 0 && nonZero;
    return negative ? QLatin1Char('-') + result : result;
}

// -------------------------------------------------------------------- Table

Table::Table(QObject *parent) : QObject(parent) {}

Table::Table(const TableDef &def, QObject *parent) : QObject(parent)
{
    setTableDef(def);
}

// The session keeps a plain pointer to an open table, so it has to be removed before the object
// goes. Holding m_openSession as a shared pointer guarantees that the session still exists at this
// point.
Table::~Table()
{
    if (m_openSession)
        m_openSession->detach(this);
}

void Table::setSession(std::shared_ptr<Session> session)
{
    if (active())
        throw DbError(QStringLiteral("Cannot change the database of an open table"));
    m_session = std::move(session);
}

// An open table stays with the session it was opened on, even when the current session is replaced
// meanwhile. A closed one uses its own session or, without one, whatever is current at the time of
// the call.
std::shared_ptr<Session> Table::session() const
{
    if (m_openSession)
        return m_openSession;
    return m_session ? m_session : Session::current();
}

void Table::setTableName(const QString &tableName)
{
    if (active())
        throw DbError(QStringLiteral("Cannot change the table of an open table object"));
    m_def.name = baseTableName(tableName);
}

void Table::setTableDef(const TableDef &def)
{
    if (active())
        throw DbError(QStringLiteral("Cannot change the fields of an open table"));
    m_def = def;
    m_def.name = baseTableName(def.name);
    buildFields(m_def.fields);
}

void Table::addField(const FieldDef &field)
{
    if (active())
        throw DbError(QStringLiteral("Cannot change the fields of an open table"));
    m_def.fields.append(field);
    buildFields(m_def.fields);
}

// Replaces all Field objects. Pointers and references obtained earlier, and onChange handlers set
// on the old fields, do not survive a call of setTableDef(), addField() or an open() that takes
// its fields from the table; look fields up and attach handlers afterwards.
void Table::buildFields(const QList<FieldDef> &defs)
{
    m_fields.clear();
    for (int i = 0; i < defs.size(); ++i)
        m_fields.push_back(std::unique_ptr<Field>(new Field(this, i, defs[i])));
}

// Names are compared without regard to case and the first declared match wins. Returns null for an
// unknown name, where field() throws.
Field *Table::findField(const QString &name) const
{
    for (const auto &f : m_fields)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field &Table::field(const QString &name) const
{
    Field *f = findField(name);
    if (!f)
        throw DbError(QStringLiteral("%1: Field '%2' not found").arg(m_def.name, name));
    return *f;
}

QStringList Table::fieldNames() const
{
    QStringList names;
    for (const auto &f : m_fields)
        names << f->fieldName();
    return names;
}

bool Table::exists() const
{
    auto s = session();
    return s && s->tableExists(m_def.name);
}

void Table::createTable()
{
    auto s = session();
    if (!s)
        throw DbError(QStringLiteral("No database is open"));
    s->createTable(m_def);
}

// Deletes all rows of the physical table, including those a filter hides, and works on a closed
// table too. It is refused during an edit because the buffer would then belong to a row that no
// longer exists.
void Table::emptyTable()
{
    if (m_state == State::Edit || m_state == State::Insert)
        throw DbError(
            QStringLiteral("%1: Cannot empty a table that is being edited").arg(m_def.name));
    auto s = session();
    if (!s)
        throw DbError(QStringLiteral("No database is open"));
    const QString name = s->physicalName(m_def.name);
    if (name.isEmpty())
        throw DbError(QStringLiteral("Table %1 does not exist").arg(m_def.name));
    s->execute(QStringLiteral("DELETE FROM %1").arg(quoteIdentifier(name)));
    if (active()) {
        // The old position and current key mean nothing after the delete, so they are dropped
        // before reposition() reads the view again.
        m_keysValid = false;
        m_hasCurrent = false;
        m_pos = -1;
        reposition();
        notifyReset();
    }
}

// ------------------------------------------------------------ open / close

void Table::checkActive() const
{
    if (m_state == State::Inactive)
        throw DbError(QStringLiteral("%1: Cannot perform this operation on a closed dataset")
                          .arg(m_def.name));
}

// Ties the declared fields to the physical columns and throws on the first that is absent or of
// another type. It fills m_physicalName, m_columns (the column name for each field index),
// m_dataFields (the indexes of fields that are stored) and m_rowidField. It needs m_openSession to
// be set.
void Table::checkLayout()
{
    const auto &session = m_openSession;
    m_physicalName = session->physicalName(m_def.name);
    if (m_physicalName.isEmpty())
        throw DbError(QStringLiteral("Table %1 does not exist").arg(m_def.name));
    const QList<ColumnInfo> columns = session->columns(m_physicalName);
    if (m_def.fields.isEmpty()) {
        // An object without declared fields takes those of the table.
        QList<FieldDef> defs;
        for (const ColumnInfo &c : columns) {
            FieldDef f;
            f.name = c.name;
            f.type = typeFromSql(c, f.size);
            // The database assigns this value, so setFieldValue() must refuse to change it.
            if (f.type == FieldType::AutoInc)
                f.readOnly = true;
            defs << f;
        }
        // The adopted fields become the declaration, so a later check compares the table with them
        // instead of adopting anew.
        m_def.fields = defs;
        buildFields(defs);
    }
    // A column of a composite key is also marked as primary key but does not identify a row by
    // itself, hence the count.
    int pkCount = 0;
    for (const ColumnInfo &c : columns)
        pkCount += c.primaryKey ? 1 : 0;
    m_columns = QVector<QString>(fieldCount());
    m_dataFields.clear();
    m_rowidField = -1;
    for (int i = 0; i < fieldCount(); ++i) {
        const FieldDef &def = field(i).def();
        // Calculated fields have no column; their entry in m_columns stays empty and they stay out
        // of m_dataFields, which keeps them out of the generated SQL.
        if (def.calculated)
            continue;
        const ColumnInfo *found = nullptr;
        for (const ColumnInfo &c : columns)
            if (c.name.compare(def.name, Qt::CaseInsensitive) == 0)
                found = &c;
        if (!found)
            throw DbError(QStringLiteral("Table %1: field %2 not found").arg(m_def.name, def.name));
        // Both sides are normalized, so case and spaces in the declared type do not matter, but a
        // length does: VARCHAR(20) and VARCHAR(30) are different.
        const QString expected = normalizedType(def.sqlType());
        const QString actual = normalizedType(found->type);
        const bool keyOk = def.type != FieldType::AutoInc || (found->primaryKey && pkCount == 1);
        if (expected != actual || !keyOk)
            throw DbError(QStringLiteral("Table %1: field %2 is %3 %4 in the table, declared %5 %6")
                              .arg(m_def.name, def.name, found->type,
                                   found->primaryKey ? QStringLiteral("key") : QString(),
                                   typeName(def.type), def.sqlType())
                              .simplified());
        m_columns[i] = found->name;
        m_dataFields.push_back(i);
        // In SQLite a single key column declared exactly INTEGER is another name for the rowid.
        // Changing that field therefore changes the row's key, which post() has to follow.
        if (found->primaryKey && pkCount == 1 && actual == QLatin1String("INTEGER"))
            m_rowidField = i;
    }
    // Recorded only after every field has passed. If the check throws, the old number stays and
    // the next loadKeys() after a schema change checks again.
    m_checkedGeneration = session->schemaGeneration();
}

// Builds the single-row SELECT and compiles the filter. It reads m_physicalName, m_columns and
// m_dataFields, so checkLayout() has to run first, and it must run again whenever the layout, the
// filter text or the filtered switch changes.
void Table::prepareSql()
{
    QStringList cols;
    for (int i : m_dataFields)
        cols << quoteIdentifier(m_columns[i]);
    // With calculated fields alone there is no column to select; NULL keeps the statement valid,
    // and fetchRow() can still tell whether the row exists.
    m_selectRowSql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                         .arg(cols.isEmpty() ? QStringLiteral("NULL") : cols.join(QLatin1Char(',')),
                              quoteIdentifier(m_physicalName));
    // The filter is compiled against the physical table's fields.
    m_compiledFilter = CompiledFilter();
    if (m_filtered && !m_filterText.trimmed().isEmpty()) {
        const QList<ColumnInfo> columns = m_openSession->columns(m_physicalName);
        // Names are looked up among all physical columns, so a filter may use a column that has no
        // field in this object.
        m_compiledFilter =
            compileFilter(m_filterText, [&](const QString &name) -> std::optional<FilterField> {
                for (const ColumnInfo &c : columns) {
                    if (c.name.compare(name, Qt::CaseInsensitive) == 0) {
                        int size = 0;
                        FieldType type = typeFromSql(c, size);
                        // A declared field knows its type better than the SQL type tells, so it
                        // takes precedence.
                        if (const Field *f = findField(c.name); f && !f->isCalculated())
                            type = f->dataType();
                        return FilterField{c.name, type};
                    }
                }
                return std::nullopt;
            });
    }
}

// Text columns sort with the ZNOCASE collation, others by their plain value. Throws for a field
// the table does not have.
QString Table::orderClause() const
{
    QStringList parts;
    const QList<ColumnInfo> columns = m_openSession->columns(m_physicalName);
    for (const QString &name : m_orderFields) {
        const ColumnInfo *found = nullptr;
        for (const ColumnInfo &c : columns)
            if (c.name.compare(name, Qt::CaseInsensitive) == 0)
                found = &c;
        if (!found)
            throw DbError(
                QStringLiteral("Table %1: no field %2 to order by").arg(m_def.name, name));
        int size = 0;
        const bool text = isText(typeFromSql(*found, size));
        parts << quoteIdentifier(found->name) +
                     (text ? QStringLiteral(" COLLATE ZNOCASE") : QString());
    }
    // The rowid comes last to give rows with equal values a fixed order between two reads. With no
    // order fields it is the whole order, and post() relies on that to place a new key.
    parts << QStringLiteral("rowid");
    return parts.join(QLatin1Char(','));
}

// Does nothing on an open table. The session is chosen before beforeOpen runs, and that handler
// may still declare fields because the table is inactive until the layout has been checked.
void Table::open()
{
    if (active())
        return;
    auto s = m_session ? m_session : Session::current();
    if (!s)
        throw DbError(QStringLiteral("Table %1: no database is open").arg(m_def.name));
    if (beforeOpen)
        beforeOpen(*this);
    m_openSession = s;
    try {
        checkLayout();
        prepareSql();
        m_keysValid = false;
        m_hasCurrent = false;
        m_pos = -1;
        // Browse is set before the rows are read because loadKeys() and calculate() switch to a
        // state of their own for the handlers and then return to this one.
        m_state = State::Browse;
        m_modified = false;
        loadKeys();
        m_pos = m_keys.empty() ? -1 : 0;
        m_bof = true;
        m_eof = m_keys.empty();
        loadCurrent();
    } catch (...) {
        // A failed open leaves the object closed, with no session held, and it can be opened
        // again.
        m_state = State::Inactive;
        m_openSession.reset();
        m_keys.clear();
        throw;
    }
    // Attached only after success, so the session never holds a pointer to a table that failed to
    // open.
    s->attach(this);
    if (afterOpen)
        afterOpen(*this);
    if (afterScroll)
        afterScroll(*this);
    emit stateChanged(m_state);
    notifyReset();
}

// A trial of open(): it checks layout, filter and order against the database and throws as open()
// would, but runs no handlers, keeps no rows and leaves the table closed.
void Table::checkOpens()
{
    if (active())
        return;
    auto s = m_session ? m_session : Session::current();
    if (!s)
        throw DbError(QStringLiteral("Table %1: no database is open").arg(m_def.name));
    // Set for the duration of the check because checkLayout(), prepareSql() and orderClause() read
    // it. It is released on both ways out.
    m_openSession = s;
    try {
        checkLayout();
        prepareSql();
        QString sql = QStringLiteral("SELECT rowid");
        for (int i : m_dataFields)
            sql += QLatin1Char(',') + quoteIdentifier(m_columns[i]);
        // One row is enough to make SQLite compile the statement and use the table. The filter is
        // compiled above but takes no part in this query.
        sql += QStringLiteral(" FROM ") + quoteIdentifier(m_physicalName) +
               QStringLiteral(" ORDER BY ") + orderClause() + QStringLiteral(" LIMIT 1");
        Statement st(s.get(), sql);
        st.step();
    } catch (...) {
        m_openSession.reset();
        throw;
    }
    m_openSession.reset();
}

// An edit in progress is not posted: its values are lost unless beforeClose posts them, which it
// can, since the table is still open when it runs. afterClose sees the closed table.
void Table::close()
{
    if (!active())
        return;
    if (beforeClose)
        beforeClose(*this);
    m_openSession->detach(this);
    m_openSession.reset();
    m_keys.clear();
    m_keys.shrink_to_fit();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_keysValid = false;
    m_hasCurrent = false;
    m_pos = -1;
    m_eof = m_bof = true;
    m_modified = false;
    m_values.clear();
    m_oldValues.clear();
    m_state = State::Inactive;
    if (afterClose)
        afterClose(*this);
    emit stateChanged(m_state);
    notifyReset();
}

// -------------------------------------------------------------- the view

void Table::loadKeys()
{
    // The physical schema has changed since the last check, so column names and SQL text may no
    // longer fit and are built again before use.
    if (m_openSession->schemaGeneration() != m_checkedGeneration) {
        checkLayout();
        prepareSql();
    }
    // m_rows always has one entry for each key at the same index. Code that adds or removes an
    // entry in one list must do the same in the other.
    m_keys.clear();
    m_rows.clear();
    // The filter text and the handler work together: the text narrows the rows in SQL and the
    // handler then sees only those that passed.
    const bool recordFilter = m_filtered && onFilterRecord;
    // The rows are read with their keys; the first ones are kept, so that a
    // walk over a small view reads nothing more.
    QString sql = QStringLiteral("SELECT rowid");
    for (int i : m_dataFields)
        sql += QLatin1Char(',') + quoteIdentifier(m_columns[i]);
    sql += QStringLiteral(" FROM ") + quoteIdentifier(m_physicalName);
    if (!m_compiledFilter.sql.isEmpty())
        sql += QStringLiteral(" WHERE ") + m_compiledFilter.sql;
    sql += QStringLiteral(" ORDER BY ") + orderClause();
    Statement st(m_openSession.get(), sql);
    st.bindAll(m_compiledFilter.params);
    const int columns = int(m_dataFields.size());
    if (!recordFilter) {
        while (st.step()) {
            m_keys.push_back(st.int64(0));
            if (m_keys.size() <= RowCacheLimit) {
                QVector<QVariant> row(fieldCount());
                // Column 0 of the result is the rowid, so the c-th stored field is in column c +
                // 1.
                for (int c = 0; c < columns; ++c)
                    row[m_dataFields[c]] = fromStorage(m_dataFields[c], st.value(c + 1));
                m_rows.push_back(std::move(row));
            } else {
                // Beyond the limit an empty row marks the place; loadCurrent(), valueAt() and
                // rowAt() fetch it by key when it is wanted. This bounds what one load keeps in
                // memory.
                m_rows.emplace_back();
            }
        }
    } else {
        // The handler reads fields through the buffer, so each candidate row is put there in turn.
        // Buffer and state are put back afterwards, also when the handler throws, or an edit in
        // progress would be lost.
        QVector<QVariant> saved = m_values;
        const State savedState = m_state;
        QVector<QVariant> row(fieldCount());
        try {
            while (st.step()) {
                for (int c = 0; c < int(m_dataFields.size()); ++c)
                    row[m_dataFields[c]] = fromStorage(m_dataFields[c], st.value(c + 1));
                m_values = row;
                // In this state setFieldValue() refuses stored fields, and buffer() does not try
                // to refresh the view, which would start this read again from within itself.
                m_state = State::Filter;
                if (onFilterRecord(*this)) {
                    m_keys.push_back(st.int64(0));
                    // The untouched copy is kept and not the buffer, so values the handler gives
                    // to calculated fields do not enter the cache.
                    if (m_keys.size() <= RowCacheLimit)
                        m_rows.push_back(row);
                    else
                        m_rows.emplace_back();
                }
            }
        } catch (...) {
            m_values = saved;
            m_state = savedState;
            throw;
        }
        m_values = saved;
        m_state = savedState;
    }
    // Set last, so a read that failed half-way is repeated at the next use.
    m_keysValid = true;
}

// Tries the current position first, the usual case. Otherwise it walks the list, as the keys are
// sorted only when no order fields are set. Returns -1 for a row outside the view.
int Table::indexOfKey(qint64 key) const
{
    if (m_pos >= 0 && m_pos < int(m_keys.size()) && m_keys[size_t(m_pos)] == key)
        return m_pos;
    const auto it = std::find(m_keys.begin(), m_keys.end(), key);
    return it == m_keys.end() ? -1 : int(it - m_keys.begin());
}

// Reads the keys again and finds the current row in them.
void Table::reposition()
{
    const int oldPos = m_pos;
    loadKeys();
    const int n = int(m_keys.size());
    int pos = m_hasCurrent ? indexOfKey(m_currentKey) : -1;
    // When the current row has left the view, the same position is kept as far as it exists:
    // position 4 with three rows left becomes 2. An empty view gives -1.
    if (pos < 0)
        pos = n == 0 ? -1 : std::clamp(oldPos, 0, n - 1);
    m_pos = pos;
    if (n == 0)
        m_eof = m_bof = true;
    // A row being edited or inserted keeps its buffer.
    if (m_state == State::Browse)
        loadCurrent();
}

// Every method that uses m_keys calls this first. It re-reads the whole view when the keys are
// invalid, or just the current row when only the buffer is out of date.
void Table::ensureKeys()
{
    if (!m_keysValid)
        reposition();
    else if (m_stale && m_state == State::Browse)
        loadCurrent();
}

// Only sets flags, so it may be called often. The keys flag makes the next navigation re-read the
// view; the stale flag makes a plain field read in Browse state do so too. post() sets the first
// alone, since its buffer already holds the new row.
void Table::invalidateRows()
{
    m_keysValid = false;
    m_stale = true;
}

// Reads one row by key, past the cache. Returns false and leaves values alone when the row is
// gone. Calculated fields come back null; the caller runs calculate().
bool Table::fetchRow(qint64 key, QVector<QVariant> &values)
{
    Statement st(m_openSession.get(), m_selectRowSql);
    st.bind(1, key);
    if (!st.step())
        return false;
    values = QVector<QVariant>(fieldCount());
    for (int c = 0; c < int(m_dataFields.size()); ++c)
        values[m_dataFields[c]] = fromStorage(m_dataFields[c], st.value(c));
    return true;
}

void Table::clearBuffer()
{
    m_values = QVector<QVariant>(fieldCount());
}

// Reads the row at m_pos into the buffer; a row that another object deleted
// is dropped from the view.
void Table::loadCurrent()
{
    m_stale = false;
    // Each pass either fills the buffer or removes one vanished row, so the loop ends. With keys
    // 7, 8, 9 at position 2 and row 9 deleted elsewhere, 9 is dropped, the position becomes 1 and
    // row 8 is loaded.
    for (;;) {
        if (m_pos < 0 || m_pos >= int(m_keys.size())) {
            m_hasCurrent = false;
            m_pos = m_keys.empty() ? -1 : int(m_keys.size()) - 1;
            if (m_pos < 0) {
                // An empty view still has a full-width buffer of nulls, and the calculated fields
                // are worked out from those.
                clearBuffer();
                calculate(m_values);
                return;
            }
        }
        const qint64 key = m_keys[size_t(m_pos)];
        QVector<QVariant> values;
        // A cached row is used without asking the database, so a change made elsewhere shows only
        // after the view is read again or the row is edited.
        if (!m_rows[size_t(m_pos)].isEmpty()) {
            m_values = m_rows[size_t(m_pos)];
            m_currentKey = key;
            m_hasCurrent = true;
            calculate(m_values);
            return;
        }
        if (fetchRow(key, values)) {
            m_values = values;
            m_currentKey = key;
            m_hasCurrent = true;
            calculate(m_values);
            return;
        }
        m_keys.erase(m_keys.begin() + m_pos);
        m_rows.erase(m_rows.begin() + m_pos);
    }
}

// Fills the calculated fields of a row by running onCalcFields. The handler can reach fields only
// through m_values, so a row other than the buffer is swapped in for the call and out again
// afterwards. The m_calculating flag stops a handler that reads other rows from starting the
// calculation anew.
void Table::calculate(QVector<QVariant> &values)
{
    if (!onCalcFields || m_calculating)
        return;
    bool any = false;
    for (const auto &f : m_fields)
        any = any || f->isCalculated();
    if (!any)
        return;
    QVector<QVariant> saved;
    const bool other = &values != &m_values;
    if (other) {
        saved = m_values;
        m_values = values;
    }
    // Cleared first, so a field the handler leaves unset is null and does not keep the value of an
    // earlier calculation.
    for (const auto &f : m_fields)
        if (f->isCalculated())
            m_values[f->index()] = QVariant();
    const State savedState = m_state;
    m_state = State::CalcFields;
    m_calculating = true;
    try {
        onCalcFields(*this);
    } catch (...) {
        m_calculating = false;
        m_state = savedState;
        if (other)
            m_values = saved;
        throw;
    }
    m_calculating = false;
    m_state = savedState;
    if (other) {
        values = m_values;
        m_values = saved;
    }
}

// The access path for Field reads. It widens the buffer with nulls when needed, so the fields of a
// closed table read as null, and refreshes a stale buffer in Browse state only, which protects
// values being edited.
const QVector<QVariant> &Table::buffer()
{
    if (m_values.size() != fieldCount())
        m_values.resize(fieldCount());
    if (m_stale && m_state == State::Browse)
        ensureKeys();
    return m_values;
}

QVector<QVariant> &Table::writableBuffer()
{
    buffer();
    return m_values;
}

// While controls are disabled nothing is emitted; the last enableControls() sends a single
// dataReset for all that was held back.
void Table::notifyReset()
{
    if (m_disableCount > 0) {
        m_resetPending = true;
        return;
    }
    emit dataReset();
}

void Table::notifyCurrent()
{
    if (m_disableCount > 0) {
        m_resetPending = true;
        return;
    }
    emit currentChanged();
}

// With filtering off or the table closed the text is merely stored, and an error in it shows when
// it is compiled later. Otherwise the view is rebuilt at once and moves to its first row.
void Table::setFilter(const QString &filter)
{
    if (filter == m_filterText)
        return;
    if (active() && m_filtered) {
        // A pending edit is posted while the old filter still applies, since post() consults the
        // compiled filter to judge whether the row's place changes.
        checkBrowseMode();
        const QString old = m_filterText;
        m_filterText = filter;
        try {
            prepareSql();
        } catch (...) {
            m_filterText = old;
            // The failed attempt has already emptied the compiled filter. Compiling the old text
            // again keeps the filter in force in step with the text.
            prepareSql();
            throw;
        }
        m_keysValid = false;
        first();
        notifyReset();
    } else {
        m_filterText = filter;
    }
}

void Table::setFiltered(bool on)
{
    if (on == m_filtered)
        return;
    if (active()) {
        checkBrowseMode();
        m_filtered = on;
        try {
            prepareSql();
        } catch (...) {
            m_filtered = !on;
            prepareSql();
            throw;
        }
        m_keysValid = false;
        first();
        notifyReset();
    } else {
        m_filtered = on;
    }
}

QString Table::indexFieldNames() const
{
    return m_orderFields.join(QLatin1Char(';'));
}

// Takes names separated by semicolons; " Name ; Date;" gives Name and Date. An open table is
// sorted again with its current row kept by key. On a closed one an unknown name is noticed only
// at open().
void Table::setIndexFieldNames(const QString &names)
{
    QStringList fields;
    for (const QString &n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!n.trimmed().isEmpty())
            fields << n.trimmed();
    // Cleared even when the order stays the same, because the order is now given by fields and not
    // by an index name.
    m_indexName.clear();
    if (fields == m_orderFields)
        return;
    if (active())
        checkBrowseMode();
    const QStringList old = m_orderFields;
    m_orderFields = fields;
    if (active()) {
        try {
            reposition();
        } catch (...) {
            m_orderFields = old;
            // The failed read may have emptied the key list, so the view is loaded again in the
            // old order before the exception goes on.
            reposition();
            throw;
        }
        notifyReset();
    }
}

void Table::setIndexName(const QString &name)
{
    if (name.isEmpty()) {
        setIndexFieldNames(QString());
        return;
    }
    const IndexDef *index = m_def.index(name);
    if (!index)
        throw DbError(QStringLiteral("Table %1: index %2 not found").arg(m_def.name, name));
    setIndexFieldNames(index->fields.join(QLatin1Char(';')));
    // Set last, because setIndexFieldNames() clears it.
    m_indexName = index->name;
}

// ------------------------------------------------------------ navigation

void Table::moveTo(int index)
{
    if (beforeScroll)
        beforeScroll(*this);
    m_pos = index;
    loadCurrent();
    if (afterScroll)
        afterScroll(*this);
    notifyCurrent();
}

void Table::first()
{
    checkActive();
    checkBrowseMode();
    ensureKeys();
    if (m_keys.empty()) {
        m_eof = m_bof = true;
        return;
    }
    moveTo(0);
    m_bof = true;
    // Tested again after the move, because loadCurrent() may have dropped rows that were deleted
    // elsewhere, down to the last one.
    m_eof = m_keys.empty();
}

void Table::last()
{
    checkActive();
    checkBrowseMode();
    ensureKeys();
    if (m_keys.empty()) {
        m_eof = m_bof = true;
        return;
    }
    moveTo(int(m_keys.size()) - 1);
    m_eof = true;
    m_bof = m_keys.empty();
}

// The end flag is raised by the attempt to pass the last row and not by reaching it. With three
// rows, the third next() after opening sets it, so a loop that runs until the end sees all three.
void Table::next()
{
    checkActive();
    checkBrowseMode();
    ensureKeys();
    if (m_pos + 1 < int(m_keys.size())) {
        moveTo(m_pos + 1);
        m_bof = false;
        m_eof = false;
    } else {
        m_eof = true;
        m_bof = m_keys.empty();
    }
}

void Table::prior()
{
    checkActive();
    checkBrowseMode();
    ensureKeys();
    if (m_pos > 0) {
        moveTo(m_pos - 1);
        m_bof = false;
        m_eof = false;
    } else {
        m_bof = true;
        m_eof = m_keys.empty();
    }
}

// Returns the number of rows really moved, negative towards the start. A move cut short raises the
// flag on that side: from position 3 of 10, a distance of 20 moves 6 and sets the end flag, and -5
// moves -3 and sets the start flag.
int Table::moveBy(int distance)
{
    checkActive();
    checkBrowseMode();
    ensureKeys();
    const int n = int(m_keys.size());
    if (n == 0) {
        m_eof = m_bof = true;
        return 0;
    }
    const int target = std::clamp(m_pos + distance, 0, n - 1);
    const int moved = target - m_pos;
    if (moved != 0)
        moveTo(target);
    m_eof = distance > 0 && moved < distance;
    m_bof = distance < 0 && moved > distance;
    return moved;
}

// Counts the rows of the view after filtering. A row being inserted is not included until it is
// posted.
int Table::recordCount()
{
    checkActive();
    ensureKeys();
    return int(m_keys.size());
}

bool Table::isEmpty()
{
    return recordCount() == 0;
}

// Counts from 1; 0 means there is no current row or a new one is being inserted.
int Table::recNo()
{
    checkActive();
    if (m_state == State::Insert)
        return 0;
    ensureKeys();
    return m_hasCurrent ? m_pos + 1 : 0;
}

// A number outside the view is ignored, though a pending edit has been posted by then.
void Table::setRecNo(int recNo)
{
    checkActive();
    checkBrowseMode();
    ensureKeys();
    if (recNo >= 1 && recNo <= int(m_keys.size()) && recNo - 1 != m_pos)
        moveTo(recNo - 1);
}

void Table::refresh()
{
    checkActive();
    checkBrowseMode();
    reposition();
    notifyReset();
}

// The current row's place as a grid shows it, counted from 0. A row being inserted has a place of
// its own: after the last row when appending, otherwise in front of the row that was current.
int Table::currentIndex()
{
    if (!active())
        return -1;
    if (m_state == State::Insert) {
        ensureKeys();
        return m_appending ? int(m_keys.size()) : std::max(0, m_insertIndex);
    }
    ensureKeys();
    return m_hasCurrent ? m_pos : -1;
}

// Reads a field of any displayed row without moving the cursor. The current row comes from the
// buffer, so unsaved edits show. An index outside the view or a row deleted meanwhile gives a
// null.
QVariant Table::valueAt(int index, int fieldIndex)
{
    checkActive();
    ensureKeys();
    if (fieldIndex < 0 || fieldIndex >= fieldCount())
        return QVariant();
    if (m_state == State::Insert) {
        const int at = currentIndex();
        if (index == at)
            return m_values.value(fieldIndex);
        // The new row occupies one display place, so rows after it are one further down than in
        // m_keys. With an insert at 2, display row 2 is the buffer and display row 3 is stored row
        // 2.
        if (index > at)
            --index;
    } else if (index == m_pos && m_hasCurrent) {
        return buffer().value(fieldIndex);
    }
    if (index < 0 || index >= int(m_keys.size()))
        return QVariant();
    QVector<QVariant> values = m_rows[size_t(index)];
    if (values.isEmpty()) {
        if (!fetchRow(m_keys[size_t(index)], values))
            return QVariant();
        m_rows[size_t(index)] = values; // a grid asks for the row's other fields next
    }
    // Worked out on the local copy and only when asked for; the entries of m_rows hold stored
    // values alone.
    if (field(fieldIndex).isCalculated())
        calculate(values);
    return values.value(fieldIndex);
}

// The whole-row counterpart of valueAt(), with the same shift during an insert. A row that cannot
// be read comes back as nulls at full width, so callers can index it by field.
QVector<QVariant> Table::rowAt(int index)
{
    checkActive();
    ensureKeys();
    if (m_state == State::Insert) {
        const int at = currentIndex();
        if (index == at)
            return m_values;
        if (index > at)
            --index;
    } else if (index == m_pos && m_hasCurrent) {
        return buffer();
    }
    if (index < 0 || index >= int(m_keys.size()))
        return QVector<QVariant>(fieldCount());
    QVector<QVariant> values = m_rows[size_t(index)];
    if (values.isEmpty()) {
        if (!fetchRow(m_keys[size_t(index)], values))
            return QVector<QVariant>(fieldCount());
        m_rows[size_t(index)] = values;
    }
    calculate(values);
    return values;
}

// Asks the database for rows that match, then takes the first of them in view order. A match
// hidden by a filter does not count. When nothing is found the cursor stays where it is.
bool Table::locate(const QString &fieldNames, const QVariantList &values, LocateOptions options)
{
    checkActive();
    checkBrowseMode();
    ensureKeys();
    const QStringList names = fieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.isEmpty() || names.size() != values.size())
        throw DbError(QStringLiteral("Table %1: locate needs one value per field").arg(m_def.name));
    QStringList conditions;
    QVariantList params;
    for (int i = 0; i < names.size(); ++i) {
        const Field &f = field(names[i].trimmed());
        if (f.isCalculated())
            throw DbError(QStringLiteral("Table %1: cannot locate on calculated field %2")
                              .arg(m_def.name, f.fieldName()));
        const QString column = quoteIdentifier(m_columns[f.index()]);
        QVariant v = values[i];
        if (v.typeId() == QMetaType::QString && !isText(f.dataType()))
            v = valueFromText(v.toString(), f.dataType());
        else
            v = toStorage(f.index(), v);
        // toStorage() turns empty text into null, so a search for either must find both forms in a
        // text column.
        if (v.isNull()) {
            conditions << (isText(f.dataType())
                               ? QStringLiteral("(%1 IS NULL OR %1 = '')").arg(column)
                               : QStringLiteral("%1 IS NULL").arg(column));
            continue;
        }
        const QString collate =
            isText(f.dataType()) && options.testFlag(LocateOption::CaseInsensitive)
                ? QStringLiteral(" COLLATE ZNOCASE")
                : QString();
        if (isText(f.dataType()) && options.testFlag(LocateOption::PartialKey)) {
            // Compares just the beginning: for "Ab" the first two characters of the column are
            // tested. The value occurs twice in the condition and is therefore bound twice.
            conditions << QStringLiteral("substr(%1, 1, length(?))%2 = ?").arg(column, collate);
            params << v << v;
        } else {
            conditions << column + collate + QStringLiteral(" = ?");
            params << v;
        }
    }
    Statement st(m_openSession.get(), QStringLiteral("SELECT rowid FROM %1 WHERE %2")
                                          .arg(quoteIdentifier(m_physicalName),
                                               conditions.join(QStringLiteral(" AND "))));
    st.bindAll(params);
    QSet<qint64> candidates;
    while (st.step())
        candidates.insert(st.int64(0));
    if (candidates.isEmpty())
        return false;
    int found = -1;
    // A single match can use the quick check of the current position. With several, the walk over
    // m_keys decides which comes first in the view, as the query itself has no order.
    if (candidates.size() == 1) {
        const qint64 key = *candidates.cbegin();
        found = indexOfKey(key);
    } else {
        for (size_t i = 0; i < m_keys.size(); ++i) {
            if (candidates.contains(m_keys[i])) {
                found = int(i);
                break;
            }
        }
    }
    if (found < 0)
        return false;
    moveTo(found);
    m_eof = m_bof = false;
    return true;
}

// Searches by the leading fields of the current order: with the order "A;B;C" and two values it
// looks for A and B. Without an order it uses the single INTEGER key. More values than fields, or
// none, makes locate() throw.
bool Table::findKey(const QVariantList &values)
{
    QStringList names = m_orderFields;
    if (names.isEmpty()) {
        if (m_rowidField < 0)
            throw DbError(QStringLiteral("Table %1 has no key to find").arg(m_def.name));
        names << field(m_rowidField).fieldName();
    }
    while (names.size() > values.size())
        names.removeLast();
    return locate(names.join(QLatin1Char(';')), values);
}

// Marks the row by its rowid and not by its position, so the mark still fits after sorting or
// re-reading. A row being inserted has no rowid yet and gives an invalid bookmark.
Bookmark Table::bookmark()
{
    checkActive();
    ensureKeys();
    if (!m_hasCurrent || m_state == State::Insert)
        return Bookmark();
    return Bookmark{m_currentKey, true};
}

// True only when the row is in the present view; one that a filter hides counts as absent.
bool Table::bookmarkValid(const Bookmark &bookmark)
{
    if (!active() || !bookmark.valid)
        return false;
    ensureKeys();
    return indexOfKey(bookmark.key) >= 0;
}

void Table::gotoBookmark(const Bookmark &bookmark)
{
    checkActive();
    checkBrowseMode();
    ensureKeys();
    const int index = bookmark.valid ? indexOfKey(bookmark.key) : -1;
    if (index < 0)
        throw DbError(QStringLiteral("%1: Record not found").arg(m_def.name));
    moveTo(index);
    m_eof = m_bof = false;
}

// --------------------------------------------------------------- editing

void Table::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    if (m_disableCount == 0)
        emit stateChanged(state);
}

// Converts a value given by the program or typed by a user to the one form that is kept for the
// field's type, or throws with the field's name. A null stays null.
QVariant Table::toStorage(int fieldIndex, const QVariant &value) const
{
    const Field &f = field(fieldIndex);
    if (!value.isValid() || value.isNull())
        return QVariant();
    bool ok = true;
    switch (f.dataType()) {
    case FieldType::AutoInc:
    case FieldType::Integer:
    case FieldType::SmallInt: {
        qlonglong v = 0;
        if (value.typeId() == QMetaType::Double) {
            const double d = value.toDouble();
            // Only whole numbers pass: 3.0 is accepted and 3.5 is refused, not rounded.
            ok = std::isfinite(d) && d == std::floor(d);
            v = qlonglong(d);
        } else if (value.typeId() == QMetaType::QString) {
            const QString s = value.toString().trimmed();
            if (s.isEmpty())
                return QVariant();
            v = s.toLongLong(&ok);
        } else {
            v = value.toLongLong(&ok);
        }
        // SQLite would store a larger number without complaint, so the 16-bit and 32-bit limits
        // are enforced here.
        const qlonglong lo =
            f.dataType() == FieldType::SmallInt ? -32768 : std::numeric_limits<qint32>::min();
        const qlonglong hi =
            f.dataType() == FieldType::SmallInt ? 32767 : std::numeric_limits<qint32>::max();
        if (!ok || v < lo || v > hi)
            throw DbError(
                QStringLiteral(
                    "'%1' is not a valid value for field '%2'. The allowed range is %3 to %4")
                    .arg(value.toString(), f.fieldName())
                    .arg(lo)
                    .arg(hi));
        return QVariant(qint32(v));
    }
    case FieldType::Float: {
        double d = 0;
        if (value.typeId() == QMetaType::QString) {
            const QVariant parsed = valueFromText(value.toString(), FieldType::Float);
            if (value.toString().trimmed().isEmpty())
                return QVariant();
            ok = parsed.isValid();
            d = parsed.toDouble();
        } else {
            d = value.toDouble(&ok);
        }
        if (!ok || !std::isfinite(d))
            throw DbError(QStringLiteral("'%1' is not a valid floating point value for field '%2'")
                              .arg(value.toString(), f.fieldName()));
        return QVariant(d);
    }
    case FieldType::String:
    case FieldType::Memo: {
        QString s = value.toString();
        // Text that is too long is cut without an error: "abcdefg" in a field of size 5 becomes
        // "abcde". A Memo has no limit.
        if (f.dataType() == FieldType::String && f.size() > 0 && s.size() > f.size())
            s.truncate(f.size());
        // Empty text is kept as null, so the required check in post() catches it too.
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    case FieldType::Boolean:
        if (value.typeId() == QMetaType::QString) {
            const QVariant parsed = valueFromText(value.toString(), FieldType::Boolean);
            if (!parsed.isValid())
                throw DbError(QStringLiteral("'%1' is not a valid boolean value for field '%2'")
                                  .arg(value.toString(), f.fieldName()));
            return parsed;
        }
        return QVariant(value.toBool());
    case FieldType::Date: {
        const QDate d = value.typeId() == QMetaType::QString
                            ? valueFromText(value.toString(), FieldType::Date).toDate()
                            : value.toDate();
        if (!d.isValid())
            throw DbError(QStringLiteral("'%1' is not a valid date for field '%2'")
                              .arg(value.toString(), f.fieldName()));
        return QVariant(d);
    }
    }
    return value;
}

// The way back from the database. SQLite columns may hold values of another type than declared, so
// each is converted to the field's type. Unlike toStorage() it does not throw.
QVariant Table::fromStorage(int fieldIndex, const QVariant &value) const
{
    if (value.isNull())
        return QVariant();
    switch (field(fieldIndex).dataType()) {
    case FieldType::AutoInc:
    case FieldType::Integer:
    case FieldType::SmallInt:
        return QVariant(value.toInt());
    case FieldType::Float:
        return QVariant(value.toDouble());
    case FieldType::String:
    case FieldType::Memo:
        return QVariant(value.toString());
    case FieldType::Boolean:
        return QVariant(value.toLongLong() != 0);
    case FieldType::Date: {
        const QDate d = value.typeId() == QMetaType::QString
                            ? QDate::fromString(value.toString(), Qt::ISODate)
                            : value.toDate();
        // Text that is not an ISO date reads as null, so one bad value does not stop the whole
        // view from loading.
        return d.isValid() ? QVariant(d) : QVariant();
    }
    }
    return value;
}

// The path of Field::setValue(). Calculated fields are simply written to the buffer, with no
// change mark and no events. Stored fields need an edit or insert in progress and must not be
// read-only.
void Table::setFieldValue(int index, const QVariant &value)
{
    Field &f = field(index);
    if (f.isCalculated()) {
        if (!active())
            checkActive();
        writableBuffer()[index] = value.isNull() ? QVariant() : value;
        return;
    }
    if (m_state == State::Filter || m_state == State::CalcFields)
        throw DbError(
            QStringLiteral("%1: Field '%2' cannot be modified").arg(m_def.name, f.fieldName()));
    if (m_state != State::Edit && m_state != State::Insert)
        throw DbError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(m_def.name));
    if (f.isReadOnly())
        throw DbError(
            QStringLiteral("%1: Field '%2' cannot be modified").arg(m_def.name, f.fieldName()));
    // Converted before anything is touched, so a refused value leaves the buffer and the change
    // marks as they were.
    const QVariant stored = toStorage(index, value);
    m_values[index] = stored;
    // Only fields marked here are considered for the UPDATE in post().
    m_changed[index] = true;
    m_modified = true;
    // The handler sees the new value and may set further fields. The calculation follows it and so
    // takes those into account.
    if (f.onChange)
        f.onChange(f);
    if (autoCalcFields)
        calculate(m_values);
    if (m_disableCount == 0)
        emit fieldChanged(index);
}

// Starts editing the current row, or an insert when the view is empty. Does nothing if an edit or
// insert is already under way.
void Table::edit()
{
    checkActive();
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    ensureKeys();
    if (!m_hasCurrent) {
        insert();
        return;
    }
    if (beforeEdit)
        beforeEdit(*this);
    // The row as stored now: another object may have changed it.
    QVector<QVariant> values;
    if (!fetchRow(m_currentKey, values)) {
        // Makes the next use read the view again, which removes the vanished row. The state is
        // still Browse.
        m_keysValid = false;
        throw DbError(QStringLiteral("%1: Record/Key deleted.").arg(m_def.name));
    }
    m_values = values;
    if (m_pos >= 0 && m_pos < int(m_rows.size()) && m_keys[size_t(m_pos)] == m_currentKey)
        m_rows[size_t(m_pos)] = values;
    calculate(m_values);
    // Taken after the calculation, so oldValue() also works for calculated fields. post() compares
    // against this copy.
    m_oldValues = m_values;
    m_changed = QVector<bool>(fieldCount(), false);
    m_modified = false;
    setState(State::Edit);
    if (afterEdit)
        afterEdit(*this);
}

void Table::insert()
{
    startInsert(false);
}

void Table::append()
{
    startInsert(true);
}

// Leaves m_pos, m_currentKey and m_hasCurrent alone, so cancel() can return to the row that was
// current before.
void Table::startInsert(bool appending)
{
    checkActive();
    checkBrowseMode();
    if (beforeInsert)
        beforeInsert(*this);
    if (beforeScroll)
        beforeScroll(*this);
    m_appending = appending;
    m_insertIndex = appending ? -1 : (m_hasCurrent ? m_pos : 0);
    clearBuffer();
    m_oldValues = m_values;
    m_changed = QVector<bool>(fieldCount(), false);
    m_modified = false;
    // The state changes before onNewRecord runs, because the handler sets default values and
    // setFieldValue() accepts them only in Insert state.
    setState(State::Insert);
    if (onNewRecord)
        onNewRecord(*this);
    calculate(m_values);
    if (afterInsert)
        afterInsert(*this);
    if (afterScroll)
        afterScroll(*this);
    notifyReset();
}

// Called before moving or re-reading, so leaving a row saves it. If post() throws, the caller's
// action does not take place and the row stays in the buffer.
void Table::checkBrowseMode()
{
    if (m_state == State::Edit || m_state == State::Insert)
        post();
}

// Writes the buffer as an INSERT or an UPDATE and returns to Browse state. An error before or
// during the write leaves the edit open with its values, so it can be corrected or cancelled.
void Table::post()
{
    checkActive();
    if (m_state != State::Edit && m_state != State::Insert)
        throw DbError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(m_def.name));
    if (beforePost)
        beforePost(*this);
    if (m_state != State::Edit && m_state != State::Insert)
        return; // the handler posted or cancelled the row itself
    for (int i : m_dataFields) {
        const FieldDef &d = field(i).def();
        // An AutoInc field may be null here, since the database supplies its value.
        if (d.required && m_values[i].isNull() && d.type != FieldType::AutoInc)
            throw DbError(
                QStringLiteral("%1: Field '%2' must have a value").arg(m_def.name, d.name));
    }
    Session *s = m_openSession.get();
    const ScratchCommit scratch(s, m_def.name);
    const QString table = quoteIdentifier(m_physicalName);
    if (m_state == State::Insert) {
        QStringList cols;
        QStringList marks;
        QVariantList params;
        for (int i : m_dataFields) {
            // Nulls are left out so that column defaults can apply. With Id as AutoInc, Name "A"
            // and Note null, the statement names only Name. The row is read back below to pick up
            // what the database filled in.
            if (m_values[i].isNull() || field(i).dataType() == FieldType::AutoInc)
                continue;
            cols << quoteIdentifier(m_columns[i]);
            marks << QStringLiteral("?");
            params << m_values[i];
        }
        const QString sql =
            cols.isEmpty()
                ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        {
            Statement st(s, sql);
            st.bindAll(params);
            st.exec();
        }
        // Belongs to the connection and changes with its next insert, so it is taken right away.
        const qint64 key = sqlite3_last_insert_rowid(s->handle());
        // Placing the row in the view: with no filter and the key order, the
        // new key goes into its sorted place; otherwise the view is read again
        // when it is next used.
        const bool simple = m_orderFields.isEmpty() && m_compiledFilter.sql.isEmpty() &&
                            !(m_filtered && onFilterRecord);
        if (m_keysValid && simple) {
            const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), key);
            // The position is computed before the insertion, which may invalidate the iterator.
            // New key 4 among 1, 2, 5 goes to position 2.
            m_pos = int(it - m_keys.begin());
            m_keys.insert(it, key);
            // An empty entry keeps the lists parallel until the row has been read back below.
            m_rows.emplace(m_rows.begin() + m_pos);
        } else {
            m_keysValid = false;
        }
        m_currentKey = key;
        m_hasCurrent = true;
    } else {
        QStringList sets;
        QVariantList params;
        // A filter handler may look at any field, so after an edit its verdict has to be asked
        // again.
        bool viewChanged = m_filtered && onFilterRecord;
        qint64 newKey = m_currentKey;
        for (int i : m_dataFields) {
            if (!m_changed[i])
                continue;
            const QVariant &now = m_values[i];
            const QVariant &was = m_oldValues[i];
            // A value changed and then changed back is not written: 5 to 7 to 5 leaves the column
            // out. Two nulls count as equal.
            if (now.isNull() == was.isNull() && (now.isNull() || now == was))
                continue;
            sets << quoteIdentifier(m_columns[i]) + QStringLiteral(" = ?");
            params << now;
            if (m_orderFields.contains(m_columns[i], Qt::CaseInsensitive) ||
                m_compiledFilter.fields.contains(m_columns[i], Qt::CaseInsensitive))
                viewChanged = true;
            if (i == m_rowidField) {
                viewChanged = true;
                newKey = now.toLongLong();
            }
        }
        // With nothing really changed no statement is run at all.
        if (!sets.isEmpty()) {
            Statement st(s, QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                                .arg(table, sets.join(QLatin1Char(','))));
            // The old key goes last, matching the place of its mark, and is used even when the key
            // itself is among the changed fields.
            params << m_currentKey;
            st.bindAll(params);
            st.exec();
            // No row was changed, so another object has deleted it since edit() read it.
            if (sqlite3_changes(s->handle()) == 0) {
                m_keysValid = false;
                throw DbError(QStringLiteral("%1: Record/Key deleted.").arg(m_def.name));
            }
        }
        if (viewChanged)
            m_keysValid = false;
        // With the new key remembered, a later reposition() finds the row in its new place.
        m_currentKey = newKey;
    }
    m_appending = false;
    m_insertIndex = -1;
    m_modified = false;
    // Set directly and not through setState(), so that listeners hear of it only after the buffer
    // has been read back.
    m_state = State::Browse;
    if (m_keysValid) {
        QVector<QVariant> values;
        if (fetchRow(m_currentKey, values))
            m_values = values;
        // If the row could not be read, values is empty and the cache entry becomes a placeholder
        // again.
        if (m_pos >= 0 && m_pos < int(m_keys.size()) && m_keys[size_t(m_pos)] == m_currentKey)
            m_rows[size_t(m_pos)] = values;
        calculate(m_values);
    } else {
        // Read again lazily; until then the buffer holds the posted row.
        QVector<QVariant> values;
        if (fetchRow(m_currentKey, values)) {
            m_values = values;
            calculate(m_values);
        }
    }
    if (m_disableCount == 0)
        emit stateChanged(m_state);
    notifyReset();
    if (afterPost)
        afterPost(*this);
}

// Returns to Browse state and reads the current row again, which after an insert is the row that
// was current before it. It emits nothing; cancel() and deleteRecord() see to that.
void Table::discardEdits()
{
    m_appending = false;
    m_insertIndex = -1;
    m_modified = false;
    m_state = State::Browse;
    if (m_hasCurrent) {
        QVector<QVariant> values;
        if (fetchRow(m_currentKey, values)) {
            m_values = values;
            if (m_pos >= 0 && m_pos < int(m_rows.size()) && m_keys[size_t(m_pos)] == m_currentKey)
                m_rows[size_t(m_pos)] = values;
            calculate(m_values);
        } else {
            m_keysValid = false;
        }
    } else {
        clearBuffer();
    }
}

// Harmless when nothing is being edited, where post() would throw.
void Table::cancel()
{
    checkActive();
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    if (beforeCancel)
        beforeCancel(*this);
    // Cancelling an insert returns to a row: the scroll events run around it.
    const bool scrolls = m_state == State::Insert;
    if (scrolls && beforeScroll)
        beforeScroll(*this);
    discardEdits();
    if (m_disableCount == 0)
        emit stateChanged(m_state);
    notifyReset();
    if (afterCancel)
        afterCancel(*this);
    if (scrolls && afterScroll)
        afterScroll(*this);
}

// On a row being inserted this only cancels; on a row being edited the changes are dropped first.
// Otherwise the stored row is deleted and the one after it becomes current.
void Table::deleteRecord()
{
    checkActive();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_state == State::Edit)
        discardEdits();
    ensureKeys();
    if (!m_hasCurrent)
        throw DbError(QStringLiteral("%1: Cannot perform this operation on an empty dataset")
                          .arg(m_def.name));
    // Kept apart because the handlers below may move the cursor; the row chosen at the start is
    // the one deleted.
    const qint64 key = m_currentKey;
    // Covers the handlers as well as the DELETE, so related rows removed in beforeDelete or
    // afterDelete go together with this one. An exception leaves before the commit at the end.
    Transaction transaction(m_openSession);
    if (beforeDelete)
        beforeDelete(*this);
    if (beforeScroll)
        beforeScroll(*this);
    {
        Statement st(
            m_openSession.get(),
            QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoteIdentifier(m_physicalName)));
        st.bind(1, key);
        st.exec();
    }
    if (m_keysValid) {
        const int index = indexOfKey(key);
        if (index >= 0) {
            m_keys.erase(m_keys.begin() + index);
            m_rows.erase(m_rows.begin() + index);
            // The next row has moved into this index. Of keys 3, 4, 5, deleting 4 leaves position
            // 1 on 5; deleting 5 leaves position 2, which is brought back to 1 below.
            m_pos = index;
        }
    } else {
        // A handler has invalidated the view. The deleted key must not be searched for, so the
        // view is loaded again and the position number alone is kept.
        m_hasCurrent = false;
        loadKeys();
    }
    if (m_pos >= int(m_keys.size()))
        m_pos = int(m_keys.size()) - 1;
    loadCurrent();
    // Stays false while rows remain, so a loop that deletes until the end empties the view.
    m_eof = m_keys.empty();
    m_bof = m_keys.empty();
    notifyReset();
    if (afterDelete)
        afterDelete(*this);
    if (afterScroll)
        afterScroll(*this);
    transaction.commit();
}

// ----------------------------------------------------------- controls

void Table::disableControls()
{
    ++m_disableCount;
}

// A call without a matching disableControls() is ignored. The last one sends the state and a full
// reset even if nothing changed, so listeners catch up with whatever happened.
void Table::enableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0) {
        m_resetPending = false;
        emit stateChanged(m_state);
        emit dataReset();
    }
}

} // namespace db
