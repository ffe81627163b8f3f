/*
 * Works on tables in place and puts back what the user sees: current row, filter and bound
 * controls. A freeze and its release belong together around a stretch of work, with the caller's
 * bookmark carrying the row between them. The filtered delete keeps its own copy of the table's
 * state and restores it on success and on failure alike.
 */
#include "core/TableUtil.h"

#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"

void FreezeTable(db::Table &table, db::Bookmark &bookmark)
{
    bookmark = db::Bookmark();
    if (!table.active())
        return;
    if (!table.isEmpty())
        bookmark = table.bookmark();
    table.disableControls();
}

void GoFreeBook(db::Table &table, db::Bookmark &bookmark)
{
    if (!table.active()) {
        // A bookmark kept from the freeze means that the table was open then and has been closed
        // since, so there is no row to go back to.
        if (bookmark.valid) {
            Dialogs::error(QStringLiteral("Error in GoFreeBook,"));
            bookmark = db::Bookmark();
        }
        return;
    }
    try {
        if (bookmark.valid && !table.isEmpty() && table.bookmarkValid(bookmark))
            table.gotoBookmark(bookmark);
    } catch (...) {
        bookmark = db::Bookmark();
        // Without this, a failed jump would leave the bound controls disabled after the exception
        // has gone on.
        table.enableControls();
        throw;
    }
    bookmark = db::Bookmark();
    table.enableControls();
    table.refresh();
}

namespace {

bool isDigits(const QString &value)
{
    if (value.isEmpty())
        return false;
    for (QChar c : value)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool isIntegerField(const db::Field *f)
{
    return f && !f->isCalculated() &&
           (f->dataType() == db::FieldType::Integer || f->dataType() == db::FieldType::AutoInc ||
            f->dataType() == db::FieldType::SmallInt);
}

} // namespace

void FilteredDelete(db::Table &table, const QString &keyField, const QString &field,
                    const QString &value)
{
    // The value is set between quotes in the filter below, where a quote inside it would end the
    // literal early.
    if (!isDigits(value))
        return;
    const db::Field *key = table.findField(keyField);
    if (!isIntegerField(key))
        return;
    const bool wasOpen = table.active();
    const QString oldFilter = table.filter();
    const bool wasFiltered = table.filtered();
    qint32 oldKey = 0;
    if (wasOpen) {
        table.checkBrowseMode();
        if (!table.isEmpty())
            oldKey = key->asInteger();
    }
    const QString name = table.findField(field) ? table.findField(field)->fieldName() : field;
    auto restore = [&] {
        table.setFilter(oldFilter);
        table.setFiltered(wasFiltered);
        if (wasOpen) {
            table.refresh();
            // An oldKey of 0 means that no row was remembered; the row then stays where the
            // refresh put it.
            if (!table.isEmpty() && oldKey > 0)
                table.locate(key->fieldName(), oldKey);
        } else {
            table.close();
        }
    };
    try {
        db::Transaction transaction(table.session());
        table.setFilter(name + QStringLiteral("='") + value + QLatin1Char('\''));
        table.setFiltered(true);
        table.open();
        table.refresh();
        table.first();
        // The filter hides the other rows and each delete shrinks what is left, so the loop needs
        // no step to a next row.
        while (!table.isEmpty())
            table.deleteRecord();
        transaction.commit();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void RenumberInOrder(db::Table &table, const QString &orderField)
{
    table.setIndexFieldNames(orderField);
    // The rows are collected before a number is written: posting into the index field can move a
    // row, and walking at the same time could skip or repeat rows. Values 3, 7, 9 become 1, 2, 3.
    QList<db::Bookmark> rows;
    for (table.first(); !table.eof(); table.next())
        rows << table.bookmark();
    int n = 0;
    for (const db::Bookmark &b : rows) {
        table.gotoBookmark(b);
        table.edit();
        table.field(orderField).setAsInteger(++n);
        table.post();
    }
}
