#pragma once

#include <initializer_list>

#include "platform/db/Table.h"
#include "platform/db/Transaction.h"

namespace db {

// Runs a change of the given tables in one transaction; after a failure the
// tables drop an edit they were in and show their rows as they were again,
// and the failure goes on to the caller.
template <typename F> void inTransaction(std::initializer_list<Table *> tables, F &&change)
{
    try {
        Transaction tx;
        change();
        tx.commit();
    } catch (...) {
        for (Table *t : tables)
            if (t->active()) {
                if (t->state() != Table::State::Browse)
                    t->cancel();
                t->refresh();
            }
        throw;
    }
}

} // namespace db
