#pragma once

// What a query finds, as texts the tests compare.

#include <QList>
#include <QStringList>
#include <QVariantList>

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

// The rows of the query, each as its values.
inline QList<QVariantList> queryValues(db::Session &s, const QString &sql)
{
    QList<QVariantList> out;
    db::Statement st(&s, sql);
    while (st.step()) {
        QVariantList r;
        for (int c = 0; c < st.columnCount(); ++c)
            r << st.value(c);
        out << r;
    }
    return out;
}
