#pragma once

#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "platform/db/Schema.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"

// A small table of ingredients in a database of its own in a temporary
// folder: code, name, amount (shown "#.00"), a Boolean mark, a calculated
// double of the amount.
struct TableFixture {
    QTemporaryDir dir;
    std::shared_ptr<db::Session> session;
    db::TableDef def;
    std::unique_ptr<db::Table> table;

    explicit TableFixture(const QList<std::tuple<QString, double, bool>> &rows = {})
    {
        session = db::Session::create(dir.filePath(QStringLiteral("deved.sqlite")));
        def.name = QStringLiteral("DGridTest");
        db::FieldDef amount = db::floatField(QStringLiteral("SRVN_KOL"));
        amount.displayFormat = QStringLiteral("0.00");
        def.fields = {db::autoIncField(QStringLiteral("SRVN_CODE")),
                      db::stringField(QStringLiteral("SRVN_NAME"), 40), amount,
                      db::booleanField(QStringLiteral("SRVN_EACH")),
                      db::calcField(QStringLiteral("SRVN_DOUBLE"), db::FieldType::Float)};
        session->createTable(def);
        table = openTable();
        for (const auto &[name, kol, each] : rows) {
            table->append();
            table->field(QStringLiteral("SRVN_NAME")).setAsString(name);
            table->field(QStringLiteral("SRVN_KOL")).setAsFloat(kol);
            table->field(QStringLiteral("SRVN_EACH")).setAsBoolean(each);
            table->post();
        }
        table->first();
    }

    // Another table object on the same table, open on its first row.
    std::unique_ptr<db::Table> openTable()
    {
        auto t = std::make_unique<db::Table>(def);
        t->setSession(session);
        t->onCalcFields = [](db::Table &tb) {
            tb.field(QStringLiteral("SRVN_DOUBLE"))
                .setAsFloat(2 * tb.field(QStringLiteral("SRVN_KOL")).asFloat());
        };
        t->open();
        return t;
    }

    // The names of the stored rows in key order, read through a new object.
    QStringList storedNames()
    {
        auto t = openTable();
        QStringList names;
        for (t->first(); !t->eof(); t->next())
            names << t->field(QStringLiteral("SRVN_NAME")).asString();
        return names;
    }
};
