#pragma once

// What a query finds, as texts the tests compare.

#include <QStringList>

#include "platform/db/Session.h"

// The rows of the query, the values of a row joined by "|", NULL as "NULL".
inline QStringList queryRows(db::Session &s, const QString &sql)
{
    QStringList out;
    db::Statement st(&s, sql);
    while (st.step()) {
        QStringList r;
        for (int c = 0; c < st.columnCount(); ++c)
            r << (st.isNull(c) ? QStringLiteral("NULL") : st.value(c).toString());
        out << r.join(QLatin1Char('|'));
    }
    return out;
}
