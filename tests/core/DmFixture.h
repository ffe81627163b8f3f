#pragma once

// A fresh database in a temporary folder with the data module on it, and
// small helpers to put rows in and count what is left. The folder is the
// DataFolder of the test, so the per-ration files and the unit-change journal
// lie in it too.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

#include <memory>

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "platform/db/Schema.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"

class DmFixture {
public:
    DmFixture()
    {
        m_oldDataFolder = DataFolder;
        DataFolder = m_dir.path();
        const QString file = m_dir.filePath(QStringLiteral("deved.sqlite"));
        CreateDatabase(file);
        m_session = db::Session::open(file);
        m_dm = std::make_unique<TDM>();
        m_dm->setDatabase(m_session);
        DM = m_dm.get();
    }
    ~DmFixture()
    {
        // A later test of the same executable must not reach a freed module.
        if (DM == m_dm.get())
            DM = nullptr;
        m_dm.reset();
        DataFolder = m_oldDataFolder;
    }
    DmFixture(const DmFixture &) = delete;
    DmFixture &operator=(const DmFixture &) = delete;

    TDM &dm() { return *m_dm; }
    db::Session &session() { return *m_session; }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Appends a row through the table object (opened when closed, closed
    // again afterwards) and gives its key.
    qint32 add(db::Table &t, const QVariantMap &values)
    {
        const bool wasOpen = t.active();
        if (!wasOpen)
            t.open();
        t.append();
        for (auto it = values.begin(); it != values.end(); ++it)
            t.field(it.key()).setValue(it.value());
        t.post();
        qint32 key = 0;
        for (int i = 0; i < t.fieldCount(); ++i)
            if (t.field(i).dataType() == db::FieldType::AutoInc ||
                t.field(i).fieldName() == QLatin1String("SRVN_CODE")) {
                key = t.field(i).asInteger();
                break;
            }
        if (!wasOpen)
            t.close();
        return key;
    }

    // Rows of a table whose field equals the value (all rows without a field).
    int count(const QString &table, const QString &field = QString(),
              const QVariant &value = QVariant())
    {
        QString sql = QStringLiteral("SELECT COUNT(*) FROM %1").arg(db::quoteIdentifier(table));
        if (!field.isEmpty())
            sql += value.isValid()
                       ? QStringLiteral(" WHERE %1 = ?").arg(db::quoteIdentifier(field))
                       : QStringLiteral(" WHERE %1 IS NULL").arg(db::quoteIdentifier(field));
        db::Statement st(m_session.get(), sql);
        if (!field.isEmpty() && value.isValid())
            st.bind(1, value);
        st.step();
        return int(st.int64(0));
    }

    // One field of the row whose key field equals the key; invalid when none
    // or NULL.
    QVariant value(const QString &table, const QString &keyField, qint64 key, const QString &field)
    {
        db::Statement st(m_session.get(),
                         QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                             .arg(db::quoteIdentifier(field), db::quoteIdentifier(table),
                                  db::quoteIdentifier(keyField)));
        st.bind(1, key);
        if (!st.step())
            return QVariant();
        return st.value(0);
    }

    void touch(const QString &name)
    {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    bool exists(const QString &name) const { return QFile::exists(path(name)); }

    // Lets the removal of per-ration files of committed deletes run.
    void settle()
    {
        QCoreApplication::processEvents();
        m_dm->FlushLocalHrStDeletes();
    }

private:
    QTemporaryDir m_dir;
    QString m_oldDataFolder;
    std::shared_ptr<db::Session> m_session;
    std::unique_ptr<TDM> m_dm;
};
