#pragma once

// A table object: the program's view of one table of the database, with a
// current row, a filter and its switch, an order, states browse/edit/insert
// with post and cancel, bookmarks and the events the editors hang their rules
// on. Several objects may stand on one table; a post through one is seen by
// the others after their refresh or reopen.
//
// Rows are read through a key set: opening (and refreshing) reads the keys of
// the rows that pass the filter, in the table's order, and the current row is
// read by its key when the table moves. A post writes the row at once; the
// row then stands where the order and the filter put it: an inserted row
// takes its place in the order, an edited row whose filter field no longer
// matches leaves the view and the row after it becomes current. (To change
// the filter or order field of every row of a view, walk the view in another
// order, or refresh and start again from the first row.)
//
// Errors are DbError exceptions; a handler refuses an operation by throwing
// (db::Abort when it has shown its own message). A refused post leaves the
// table in edit or insert state with the values as they were.

#include "platform/db/Filter.h"
#include "platform/db/Schema.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

namespace db {

class Session;
class Table;

// A field of a table object. Values are QVariant: invalid when NULL,
// otherwise int (AutoInc, Integer, SmallInt), double, QString, bool or QDate.
// An empty text is stored as NULL.
class Field {
public:
    const QString &fieldName() const { return m_def.name; }
    FieldType dataType() const { return m_def.type; }
    int size() const { return m_def.size; }
    bool isCalculated() const { return m_def.calculated; }
    bool isReadOnly() const { return m_def.readOnly || m_def.type == FieldType::AutoInc; }
    int index() const { return m_index; }
    const FieldDef &def() const { return m_def; }
    // Display properties (label, width, format, visibility) may be changed.
    FieldDef &def() { return m_def; }
    Table &table() const { return *m_table; }

    bool isNull() const;
    QVariant value() const;
    // The value when the current edit began (the stored value).
    QVariant oldValue() const;
    void setValue(const QVariant &value);
    void clear() { setValue(QVariant()); }

    // NULL reads as 0, "", false or an invalid date.
    qint32 asInteger() const;
    double asFloat() const;
    QString asString() const;
    bool asBoolean() const;
    QDate asDate() const;
    void setAsInteger(qint32 v) { setValue(QVariant(v)); }
    void setAsFloat(double v) { setValue(QVariant(v)); }
    void setAsString(const QString &v) { setValue(QVariant(v)); }
    void setAsBoolean(bool v) { setValue(QVariant(v)); }
    void setAsDate(const QDate &v) { setValue(v.isValid() ? QVariant(v) : QVariant()); }

    // The value as a grid shows it: Floats by their display format ("#.00")
    // or their default text, dates as dd.MM.yyyy, NULL as "".
    QString displayText() const;
    QString displayLabel() const
    {
        return m_def.displayLabel.isEmpty() ? m_def.name : m_def.displayLabel;
    }

    // Called after the field's value was set in edit or insert state.
    std::function<void(Field &)> onChange;

    // The decimal separator of display texts, set once from the locale.
    static void setDecimalSeparator(QChar separator);
    static QChar decimalSeparator();

private:
    friend class Table;
    Field(Table *table, int index, const FieldDef &def) : m_table(table), m_index(index), m_def(def)
    {
    }
    Table *m_table;
    int m_index;
    FieldDef m_def;
};

// A pattern of '#', '0' and '.' as the display formats use it: "#.00" shows
// 12.5 as "12.50" and 0.5 as ".50".
QString formatFloat(const QString &pattern, double value,
                    QChar decimalSeparator = QLatin1Char('.'));

// A saved position: the row's key.
struct Bookmark {
    qint64 key = 0;
    bool valid = false;
    explicit operator bool() const { return valid; }
};

enum class LocateOption { CaseInsensitive = 1, PartialKey = 2 };
Q_DECLARE_FLAGS(LocateOptions, LocateOption)

class Table : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert, CalcFields, Filter };
    Q_ENUM(State)

    explicit Table(QObject *parent = nullptr);
    // A table object declared with a table's name, fields and indexes.
    explicit Table(const TableDef &def, QObject *parent = nullptr);
    ~Table() override;

    // ---- declaration (while closed)
    void setSession(std::shared_ptr<Session> session);
    // The session the table uses: its own, else Session::current().
    std::shared_ptr<Session> session() const;
    // "DSrvn.DB" and "DSrvn" name the same table.
    void setTableName(const QString &tableName);
    const QString &tableName() const { return m_def.name; }
    // The fields the object declares; opening checks the data fields against
    // the physical table. With no fields declared, the object takes the
    // physical table's fields when it opens.
    void setTableDef(const TableDef &def);
    const TableDef &tableDef() const { return m_def; }
    void addField(const FieldDef &field);

    // ---- physical table
    bool exists() const;
    void createTable();
    // Removes every row; the table keeps its layout and its key counter.
    void emptyTable();

    // ---- open and close
    // Throws DbError when the table does not exist or a declared field is
    // missing or of another type or size.
    void open();
    // Whether the table would open: throws as open() does, and also when its
    // rows cannot be read in the table's order, but reads no more than the
    // first row and stays closed. For a check of the tables that does not
    // browse them.
    void checkOpens();
    // Pending edits are discarded.
    void close();
    bool active() const { return m_state != State::Inactive; }
    void setActive(bool on) { on ? open() : close(); }

    // ---- fields
    int fieldCount() const { return int(m_fields.size()); }
    Field &field(int index) const { return *m_fields.at(size_t(index)); }
    // Throws DbError "Field 'X' not found".
    Field &field(const QString &name) const;
    Field &fieldByName(const QString &name) const { return field(name); }
    Field *findField(const QString &name) const;
    QStringList fieldNames() const;

    // ---- filter and order
    void setFilter(const QString &filter);
    const QString &filter() const { return m_filterText; }
    void setFiltered(bool on);
    bool filtered() const { return m_filtered; }
    // Rows for which it gives false are left out while the filter is on. It
    // reads the row's fields; calculated fields are not computed for it.
    std::function<bool(Table &)> onFilterRecord;
    // Order by field names separated by ';' ("SRVN_OWNER;SRVN_ORDER"); empty:
    // the order of the primary key. The current row stays current.
    void setIndexFieldNames(const QString &names);
    QString indexFieldNames() const;
    // Order by a declared index ("ORDER_INDEX").
    void setIndexName(const QString &name);
    const QString &indexName() const { return m_indexName; }

    // ---- navigation
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    int recordCount();
    bool isEmpty();
    // 1-based number of the current row in the view; 0 when there is none.
    int recNo();
    void setRecNo(int recNo);
    // Reads the view again; the current row stays current when it still is
    // in the view, otherwise the row now at its place becomes current.
    void refresh();
    // Moves to the first row (in the view's order) whose fields equal the
    // values; true when found, otherwise the current row stays.
    bool locate(const QString &fieldNames, const QVariantList &values, LocateOptions options = {});
    bool locate(const QString &fieldName, const QVariant &value, LocateOptions options = {})
    {
        return locate(fieldName, QVariantList{value}, options);
    }
    // Locate on the order's fields (the primary key when no order is set).
    bool findKey(const QVariantList &values);

    Bookmark bookmark();
    bool bookmarkValid(const Bookmark &bookmark);
    // Throws DbError "Record not found" when the row left the view.
    void gotoBookmark(const Bookmark &bookmark);

    // ---- editing
    State state() const { return m_state; }
    // Edit on an empty view inserts.
    void edit();
    // A new row before the current one; append: after the last one.
    void insert();
    void append();
    void post();
    void cancel();
    // Deletes the current row (or cancels an insert). The before- and
    // after-delete events and the delete run in one transaction: a cascade
    // done by the events is kept or undone with the row.
    void deleteRecord();
    // Posts a pending edit or insert.
    void checkBrowseMode();
    bool modified() const { return m_modified; }

    // ---- bound controls
    // While disabled, no signal is sent; enabling again sends dataReset().
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // ---- calculated fields
    bool autoCalcFields = true;
    std::function<void(Table &)> onCalcFields;

    // ---- grid access (without moving the current row)
    // The index of the current row in the view, -1 when none; while inserting,
    // the index the new row is shown at.
    int currentIndex();
    // The value of a field of the row at an index of the view (calculated
    // fields included); the current row gives its buffer.
    QVariant valueAt(int index, int fieldIndex);
    // Every field of the row at an index of the view, as valueAt gives them,
    // read at once (for a grid that shows several fields of a row).
    QVector<QVariant> rowAt(int index);

    // ---- events
    using Event = std::function<void(Table &)>;
    Event beforeOpen, afterOpen, beforeClose, afterClose;
    Event beforeInsert, afterInsert, onNewRecord;
    Event beforeEdit, afterEdit;
    Event beforePost, afterPost;
    Event beforeCancel, afterCancel;
    Event beforeDelete, afterDelete;
    Event beforeScroll, afterScroll;

    // Told by the session after a rollback: keys and the current row may be
    // stale and are read again when next used.
    void invalidateRows();

Q_SIGNALS:
    void stateChanged(db::Table::State state);
    // The current row moved or was read again.
    void currentChanged();
    // A field of the current row's buffer changed in edit or insert state.
    void fieldChanged(int fieldIndex);
    // The view was opened, closed, filtered, ordered, refreshed or written.
    void dataReset();

private:
    friend class Field;
    const QVector<QVariant> &buffer();
    QVector<QVariant> &writableBuffer();
    void setFieldValue(int index, const QVariant &value);
    void checkActive() const;
    void setState(State state);
    // The common start of insert() and append().
    void startInsert(bool appending);
    void buildFields(const QList<FieldDef> &defs);
    void checkLayout();
    void prepareSql();
    void ensureKeys();
    void loadKeys();
    void reposition();
    bool fetchRow(qint64 key, QVector<QVariant> &values);
    void loadCurrent();
    void clearBuffer();
    void calculate(QVector<QVariant> &values);
    void moveTo(int index);
    int indexOfKey(qint64 key) const;
    void notifyReset();
    void notifyCurrent();
    QVariant toStorage(int fieldIndex, const QVariant &value) const;
    QVariant fromStorage(int fieldIndex, const QVariant &value) const;
    QString orderClause() const;
    void discardEdits();

    std::shared_ptr<Session> m_session;     // set by setSession
    std::shared_ptr<Session> m_openSession; // the one in use while open
    TableDef m_def;
    QString m_physicalName;
    std::vector<std::unique_ptr<Field>> m_fields;
    std::vector<int> m_dataFields; // indexes of the stored fields
    QVector<QString> m_columns;    // physical column name per field ("" for calculated)
    int m_rowidField = -1;         // the field that is the row key, if any
    quint64 m_checkedGeneration = 0;

    QString m_filterText;
    bool m_filtered = false;
    CompiledFilter m_compiledFilter;
    QStringList m_orderFields;
    QString m_indexName;

    QString m_selectRowSql;
    std::vector<qint64> m_keys;
    // The rows of the view as read with the keys (data fields only); empty
    // where not kept. Rows posted through this object are kept current.
    std::vector<QVector<QVariant>> m_rows;
    static constexpr size_t RowCacheLimit = 5000;
    bool m_keysValid = false;
    int m_pos = -1;
    bool m_hasCurrent = false;
    qint64 m_currentKey = 0;
    bool m_eof = true;
    bool m_bof = true;
    bool m_stale = false;

    State m_state = State::Inactive;
    QVector<QVariant> m_values;
    QVector<QVariant> m_oldValues;
    QVector<bool> m_changed;
    bool m_modified = false;
    bool m_appending = false;
    int m_insertIndex = -1;
    int m_disableCount = 0;
    bool m_resetPending = false;
    bool m_calculating = false;
};

} // namespace db

Q_DECLARE_OPERATORS_FOR_FLAGS(db::LocateOptions)
