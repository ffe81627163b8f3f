/*
 * Presents a database table to the user interface as a DataLink. The current row is read from the
 * table's live fields, so unsaved edits show, while other rows come from m_rows, a cache that
 * rowValues fills in blocks and that is emptied when the table resets or changes state. Edits,
 * posts, moves and deletions run through guarded, which turns database exceptions into a false
 * result and, where the caller gave a place for it, an error text. setFieldText turns typed text
 * into a field value; valueText and editText go the other way.
 */
#include "platform/ui/TableDataLink.h"

#include "platform/db/DbError.h"
#include "platform/db/FailureText.h"
#include "platform/db/Numbers.h"
#include "platform/db/Transaction.h"

namespace {
bool isNumberType(db::FieldType t)
{
    return t == db::FieldType::AutoInc || t == db::FieldType::Integer ||
           t == db::FieldType::SmallInt || t == db::FieldType::Float;
}

// Reads a number typed with either decimal sign.
bool readNumber(const QString &text, double &value)
{
    QString s = text.trimmed();
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    value = s.toDouble(&ok);
    return ok;
}
} // namespace

TableDataLink::TableDataLink(db::Table *table, QObject *parent) : DataLink(parent), m_table(table)
{
    if (!table)
        return;
    // The rows read for the grid are read again after every change of the
    // table: a reset, a post or cancel, a move off a row that was edited.
    connect(table, &db::Table::dataReset, this, [this] {
        // The cache goes first, so a slot that reads rows during the signal gets them from the
        // table again.
        m_rows.clear();
        Q_EMIT dataChanged();
    });
    connect(table, &db::Table::currentChanged, this, [this] {
        if (m_table)
            Q_EMIT currentRowChanged(m_table->currentIndex());
    });
    connect(table, &db::Table::stateChanged, this, [this](db::Table::State) {
        m_rows.clear();
        Q_EMIT stateChanged();
    });
    connect(table, &db::Table::fieldChanged, this, [this](int) { Q_EMIT currentValuesChanged(); });
}

// Runs f and reports whether it finished. A DbError leaves its text in error; an Abort leaves
// error empty, so a false result without text gives the caller nothing to show. Exceptions of
// other types pass through.
template <typename F> bool TableDataLink::guarded(QString *error, F &&f)
{
    if (error)
        error->clear();
    if (!m_table)
        return false;
    try {
        f();
        return true;
    } catch (const db::DbError &e) {
        if (error)
            *error = db::FailureText(e.message());
    } catch (const db::Abort &) {
        // The handler that refused has told the user already.
    }
    return false;
}

void TableDataLink::setDisplayValues(const QString &fieldName, const QString &texts)
{
    m_displayValues.insert(fieldName.toUpper(), texts);
}

bool TableDataLink::isOpen() const
{
    return m_table && m_table->active();
}

int TableDataLink::rowCount() const
{
    if (!isOpen())
        return 0;
    int n = m_table->recordCount();
    // The row being inserted is counted on top of the stored records: with 10 records there are 11
    // rows while the table is in the Insert state.
    if (m_table->state() == db::Table::State::Insert)
        ++n;
    return n;
}

int TableDataLink::currentRow() const
{
    return isOpen() ? m_table->currentIndex() : -1;
}

bool TableDataLink::moveTo(int row)
{
    if (!isOpen() || row < 0 || row >= rowCount())
        return false;
    // Rows here count from 0 and record numbers from 1, so row 0 is record 1.
    return guarded(nullptr, [&] { m_table->setRecNo(row + 1); });
}

DataLink::State TableDataLink::state() const
{
    if (!isOpen())
        return State::Inactive;
    switch (m_table->state()) {
    case db::Table::State::Edit:
        return State::Edit;
    case db::Table::State::Insert:
        return State::Insert;
    case db::Table::State::Inactive:
        return State::Inactive;
    default:
        return State::Browse;
    }
}

bool TableDataLink::isModified() const
{
    return isOpen() && m_table->modified();
}

bool TableDataLink::controlsDisabled() const
{
    return m_table && m_table->controlsDisabled();
}

DataLink::FieldInfo TableDataLink::fieldInfo(const QString &fieldName) const
{
    FieldInfo info;
    const db::Field *f = m_table ? m_table->findField(fieldName) : nullptr;
    if (!f)
        return info;
    const db::FieldType t = f->dataType();
    info.exists = true;
    info.dataType = int(t);
    info.calculated = f->isCalculated();
    info.readOnly = f->isReadOnly();
    info.isNumber = isNumberType(t);
    info.isInteger = info.isNumber && t != db::FieldType::Float;
    info.isReal = t == db::FieldType::Float;
    info.isBoolean = t == db::FieldType::Boolean;
    info.hasDisplayFormat = info.isReal && !f->def().displayFormat.isEmpty();
    info.displayValues = m_displayValues.value(fieldName.toUpper());
    if (t == db::FieldType::String && f->size() > 0)
        info.maxLength = f->size();
    return info;
}

QString TableDataLink::valueText(const db::FieldDef &def, const QVariant &value,
                                 const QString &displayValues)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (def.type) {
    case db::FieldType::Float: {
        const double v = value.toDouble();
        // Without a display format the number gets def.precision significant digits, or 15 if none
        // is set; a double holds 15 decimal digits without showing binary rounding, so 0.1 stays
        // 0.1.
        QString s = def.displayFormat.isEmpty()
                        ? QString::number(v, 'g', def.precision > 0 ? def.precision : 15)
                        : db::formatFloat(def.displayFormat, v, db::Field::decimalSeparator());
        if (def.displayFormat.isEmpty() && db::Field::decimalSeparator() != QLatin1Char('.'))
            s.replace(QLatin1Char('.'), db::Field::decimalSeparator());
        return s;
    }
    case db::FieldType::Date:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case db::FieldType::Boolean: {
        // For the texts "Да;Не" the semicolon is at 2, so true gives the two characters before it
        // and false what follows from 3. Without a semicolon the texts are ignored and True or
        // False is shown.
        const qsizetype semi = displayValues.indexOf(QLatin1Char(';'));
        if (semi >= 0)
            return value.toBool() ? displayValues.left(semi) : displayValues.mid(semi + 1);
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    }
    default:
        return value.toString();
    }
}

// Returns the cached values of a row, reading its block first if needed, or null if the row could
// not be read. The pointer leads into m_rows and is good until that hash next changes, so a caller
// takes what it needs at once.
const QVector<QVariant> *TableDataLink::rowValues(int row) const
{
    auto it = m_rows.constFind(row);
    if (it != m_rows.constEnd())
        return &*it;
    // The cache is emptied as a whole, not row by row, so it stays below 1024 rows plus one block.
    if (m_rows.size() >= 1024)
        m_rows.clear();
    // Rows are wanted a screen or a walk at a time: read the block around
    // the row in one read transaction of the database.
    constexpr int Block = 64;
    // Row 100 belongs to the block 64 to 127; with 110 rows the reading stops at 109.
    const int first = row - row % Block;
    const int last = qMin(first + Block, rowCount());
    const int current = m_table->currentIndex();
    // The cast is needed because guarded is not const, being shared with the edits; the cache
    // written here is mutable. If a row fails, those inserted before it stay, and the lookup below
    // tells whether the wanted one is among them.
    const_cast<TableDataLink *>(this)->guarded(nullptr, [&] {
        db::Transaction read(m_table->session());
        for (int r = first; r < last; ++r)
            if (r != current && !m_rows.contains(r))
                m_rows.insert(r, m_table->rowAt(r));
        read.commit();
    });
    it = m_rows.constFind(row);
    return it != m_rows.constEnd() ? &*it : nullptr;
}

QVariant TableDataLink::value(int row, const QString &fieldName) const
{
    if (!isOpen() || row < 0)
        return QVariant();
    const db::Field *f = m_table->findField(fieldName);
    if (!f)
        return QVariant();
    if (row == m_table->currentIndex())
        return f->value();
    const QVector<QVariant> *values = rowValues(row);
    return values ? values->value(f->index()) : QVariant();
}

QString TableDataLink::displayText(int row, const QString &fieldName) const
{
    if (!isOpen())
        return QString();
    const db::Field *f = m_table->findField(fieldName);
    if (!f)
        return QString();
    return valueText(f->def(), value(row, fieldName), m_displayValues.value(fieldName.toUpper()));
}

QString TableDataLink::editText(const QString &fieldName) const
{
    if (!isOpen())
        return QString();
    const db::Field *f = m_table->findField(fieldName);
    if (!f || f->isNull())
        return QString();
    if (f->dataType() == db::FieldType::Float) {
        // The whole value, not the shown rounding.
        QString s = QString::number(f->asFloat(), 'g', 15);
        s.replace(QLatin1Char('.'), db::Field::decimalSeparator());
        return s;
    }
    return valueText(f->def(), f->value(), m_displayValues.value(fieldName.toUpper()));
}

bool TableDataLink::edit(QString *error)
{
    return guarded(error, [&] { m_table->edit(); });
}

bool TableDataLink::insert(bool append, QString *error)
{
    return guarded(error, [&] { append ? m_table->append() : m_table->insert(); });
}

bool TableDataLink::setFieldText(const QString &fieldName, const QString &text, QString *error)
{
    if (error)
        error->clear();
    if (!isOpen())
        return false;
    db::Field *f = m_table->findField(fieldName);
    if (!f)
        return false;
    // The trimmed text is for parsing numbers, Booleans and dates; strings and memos keep their
    // spaces. An empty entry leaves v an invalid variant, and that is what the field is given.
    const QString t = text.trimmed();
    QVariant v;
    switch (f->dataType()) {
    case db::FieldType::String:
    case db::FieldType::Memo:
        v = text.isEmpty() ? QVariant() : QVariant(text);
        break;
    case db::FieldType::AutoInc:
    case db::FieldType::Integer:
    case db::FieldType::SmallInt: {
        if (t.isEmpty())
            break;
        bool ok = false;
        const int n = t.toInt(&ok);
        // The text is read as an int first, so 40000 parses but is refused for a SmallInt.
        if (!ok || (f->dataType() == db::FieldType::SmallInt && (n < -32768 || n > 32767))) {
            if (error)
                *error = QStringLiteral("Неправилно въведено цяло число");
            return false;
        }
        v = n;
        break;
    }
    case db::FieldType::Float: {
        if (t.isEmpty())
            break;
        double d = 0;
        if (!readNumber(t, d) || !std::isfinite(d)) {
            if (error)
                *error = QStringLiteral("Неправилно въведено реално число");
            return false;
        }
        if (db::NumberTooLarge(d)) {
            if (error)
                *error = QStringLiteral("Числото е твърде голямо !");
            return false;
        }
        v = d;
        break;
    }
    case db::FieldType::Boolean: {
        if (t.isEmpty())
            break;
        // The field's own texts are tried before True and False, without regard to case: with
        // "Да;Не", "да" gives true. With no texts set the split yields a single part, and the
        // English words decide.
        const QStringList parts =
            m_displayValues.value(fieldName.toUpper()).split(QLatin1Char(';'));
        if (parts.size() == 2 && !parts[0].isEmpty() &&
            t.compare(parts[0], Qt::CaseInsensitive) == 0)
            v = true;
        else if (parts.size() == 2 && t.compare(parts[1], Qt::CaseInsensitive) == 0)
            v = false;
        else if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            v = true;
        else if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            v = false;
        else {
            if (error)
                *error = QStringLiteral("'%1' is not a valid boolean value").arg(text);
            return false;
        }
        break;
    }
    case db::FieldType::Date: {
        if (t.isEmpty())
            break;
        // A single-digit day or month is accepted as well as the padded form valueText writes, so
        // a shown date can be typed back unchanged.
        const QDate d = QDate::fromString(t, QStringLiteral("d.M.yyyy"));
        if (!d.isValid()) {
            if (error)
                *error = QStringLiteral("'%1' is not a valid date").arg(text);
            return false;
        }
        v = d;
        break;
    }
    }
    return guarded(error, [&] { f->setValue(v); });
}

bool TableDataLink::post(QString *error)
{
    return guarded(error, [&] { m_table->post(); });
}

void TableDataLink::cancel()
{
    guarded(nullptr, [&] { m_table->cancel(); });
}

bool TableDataLink::remove(QString *error)
{
    return guarded(error, [&] { m_table->deleteRecord(); });
}

void TableDataLink::refresh()
{
    guarded(nullptr, [&] { m_table->refresh(); });
}
