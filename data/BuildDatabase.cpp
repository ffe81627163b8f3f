// Builds the shipped database: a new database file holding every table the
// program declares (stored and working tables), with the starter catalogue of
// data/content loaded into it.
//
//   zelta_build_database CONTENT_FOLDER OUTPUT_FILE
//
// Then the sample rations are composed, balanced and saved by the ration
// editor's model code; their per-ration files go into the folder "rations"
// beside OUTPUT_FILE. The file and the folder are written beside their places
// and renamed into place only when everything loaded, so a failed build never
// leaves a half-filled database.

#include "data/SampleRations.h"
#include "data/ShippedContent.h"

#include "core/DMu.h"
#include "platform/db/DbError.h"
#include "platform/db/Schema.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <map>
#include <memory>

namespace {

// Writes content rows through table objects, so that every value is stored
// exactly as the program itself stores it.
class TableSink : public ContentSink {
public:
    explicit TableSink(std::shared_ptr<db::Session> session) : m_session(std::move(session)) {}

    qint64 append(const QString &tableName, const ContentFields &fields, QString &error) override
    {
        try {
            db::Table *table = tableFor(tableName, error);
            if (!table)
                return -1;
            table->append();
            for (const auto &[name, value] : fields) {
                db::Field *field = table->findField(name);
                if (!field || field->isCalculated() || field->isReadOnly()) {
                    table->cancel();
                    error = QStringLiteral("%1 is not a writable field of the table").arg(name);
                    return -1;
                }
                field->setValue(value);
            }
            table->post();
            for (const db::FieldDef &def : table->tableDef().fields) {
                if (def.type == db::FieldType::AutoInc)
                    return table->field(def.name).value().toLongLong();
            }
            return 0;
        } catch (const db::DbError &e) {
            error = e.message();
            return -1;
        }
    }

private:
    db::Table *tableFor(const QString &tableName, QString &error)
    {
        auto it = m_tables.find(tableName);
        if (it != m_tables.end())
            return it->second.get();
        const db::TableDef *def = db::Schema::global().find(tableName);
        if (!def) {
            error = QStringLiteral("no such table in the schema");
            return nullptr;
        }
        auto table = std::make_unique<db::Table>(*def);
        table->setSession(m_session);
        table->open();
        return m_tables.emplace(tableName, std::move(table)).first->second.get();
    }

    std::shared_ptr<db::Session> m_session;
    std::map<QString, std::unique_ptr<db::Table>> m_tables;
};

int fail(const QString &message)
{
    std::fprintf(stderr, "zelta_build_database: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return fail(QStringLiteral("usage: zelta_build_database CONTENT_FOLDER OUTPUT_FILE"));
    const QString content = QString::fromLocal8Bit(argv[1]);
    const QString output = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    const QString partial = output + QStringLiteral(".partial");
    const QString rations = QFileInfo(output).absolutePath() + QStringLiteral("/rations");
    const QString partialRations = rations + QStringLiteral(".partial");

    // Nothing may be shown while building: a message means a content error.
    Dialogs::setScripted(true);

    QFile::remove(partial);
    QString error;
    bool ok = false;
    try {
        CreateDatabase(partial);
        {
            auto session = db::Session::open(partial);
            db::Transaction transaction(session);
            TableSink sink(session);
            ok = loadShippedContent(content, sink, error);
            if (ok)
                transaction.commit();
        }
        if (ok) {
            QDir(partialRations).removeRecursively();
            ok = QDir().mkpath(partialRations);
            if (!ok)
                error = QStringLiteral("cannot write %1").arg(partialRations);
        }
        if (ok) {
            ok = Dialogs::takeShown().isEmpty();
            if (!ok)
                error = QStringLiteral("message while loading the content");
        }
        if (ok) {
            auto session = db::Session::open(partial);
            ok = buildSampleRations(session, partialRations, error);
            db::Session::setCurrent(nullptr);
        }
    } catch (const db::DbError &e) {
        error = e.message();
        ok = false;
    }
    const auto shown = Dialogs::takeShown();
    if (ok && !shown.isEmpty()) {
        ok = false;
        error = QStringLiteral("message while loading: %1").arg(shown.first().text);
    }
    if (!ok) {
        QFile::remove(partial);
        QDir(partialRations).removeRecursively();
        return fail(error);
    }
    QFile::remove(output);
    QDir(rations).removeRecursively();
    if (!QFile::rename(partial, output) || !QDir().rename(partialRations, rations)) {
        QFile::remove(partial);
        QDir(partialRations).removeRecursively();
        return fail(QStringLiteral("cannot write %1").arg(output));
    }
    return 0;
}
