#include "data/SampleRations.h"

#include "balancing/Balance.h"
#include "balancing/SessionBalance.h"
#include "core/DMu.h"
#include "core/IZP.h"
#include "platform/db/Schema.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"
#include "ration/RationCompose.h"
#include "ration/RationSave.h"
#include "ration/RationSession.h"

#include <QList>

namespace {

// The ingredient nodes of the tree in tree order, imaged by their standard
// marks, as the main window gives them to a new ration.
QList<RationTreeNode> ingredientNodes(db::Session *session)
{
    QList<RationTreeNode> nodes;
    db::Statement st(session,
                     QStringLiteral("SELECT SRVN_CODE, SRVN_EACH, SRVN_VID FROM DSrvn "
                                    "WHERE SRVN_SRVN = 1 ORDER BY SRVN_OWNER, SRVN_ORDER"));
    while (st.step()) {
        const int each = st.value(1).toInt();
        const int image = each == 3 ? 14 : each == 2 ? 9 : each == 1 ? 13 : 2;
        nodes << RationTreeNode{qint32(st.value(0).toInt()), image, st.value(2).toInt()};
    }
    return nodes;
}

struct Category {
    qint32 code;
    QString name;
};

QList<Category> categories(db::Session *session)
{
    QList<Category> result;
    db::Statement st(session, QStringLiteral("SELECT ANIMAL_CODE, ANIMAL_NAME FROM DAnimals WHERE "
                                             "ANIMAL_ANML = 1 ORDER BY ANIMAL_CODE"));
    while (st.step())
        result << Category{qint32(st.value(0).toInt()), st.value(1).toString()};
    return result;
}

} // namespace

QString sampleRationName()
{
    return QStringLiteral("Примерна дажба");
}

QDate sampleRationDate()
{
    return QDate(2025, 10, 1);
}

bool buildSampleRations(const std::shared_ptr<db::Session> &session, const QString &dataFolder,
                        QString &error)
{
    const QString oldFolder = DataFolder;
    DataFolder = dataFolder;
    db::Session::setCurrent(session);
    TDM dm;
    dm.setDatabase(session);
    DM = &dm;
    DMRestrGroups = {3, 4};
    BuildFormulaFuncs();
    BuildFormulaParams();
    dm.WlagaAndSuho();
    // the catalogue tables the editor's calculated fields read, open as in the main window
    dm.AnimalTable.open();
    dm.SrvnTable.open();
    dm.PokazTable.open();
    dm.ParamTable.open();
    const QList<RationTreeNode> nodes = ingredientNodes(session.get());
    bool ok = true;
    for (const Category &category : categories(session.get())) {
        RationSession s;
        s.prepareTables(RationSession::FullRation, false, false);
        s.createMatrix();
        RationHost host;
        host.askLayout = []() -> std::optional<int> { return 0; };
        host.treeNodes = [&nodes] { return nodes; };
        RationCompose compose(s, host);
        if (!compose.LoadDjb(RationSession::FullRation, category.code, 0, false, false)) {
            error = category.name + QStringLiteral(": the new ration did not load");
            ok = false;
        }
        if (ok) {
            TBalanceHost balanceHost;
            balanceHost.desiredTotalTakesPart = [] { return false; };
            balanceHost.premixRule = [] { return false; };
            balanceHost.recalculate = [&compose] { compose.QuantityChanged(); };
            SessionBalanceRation ration(s, balanceHost);
            const quint8 result = BalanceDjb(ration);
            const auto shown = Dialogs::takeShown();
            Dialogs::takeUnexpected();
            // the one message of a successful balancing
            if (result != 0 || shown.size() != 1 ||
                shown.first().text != QStringLiteral("УСПЕШНО БАЛАНСИРАНЕ НА ПОКАЗАТЕЛИТЕ")) {
                error = category.name + QStringLiteral(": balancing ends with %1 (%2)")
                                            .arg(result)
                                            .arg(shown.isEmpty() ? QString() : shown.first().text);
                ok = false;
            }
        }
        if (ok) {
            SaveHost saveHost;
            saveHost.rationName = [] { return sampleRationName(); };
            saveHost.categoryPath = [&category] { return category.name; };
            RationSave save(s, saveHost);
            if (!save.SaveFullDjb(true)) {
                const auto shown = Dialogs::takeShown();
                error = category.name + QStringLiteral(": the ration was not saved (%1)")
                                            .arg(shown.isEmpty() ? QString() : shown.first().text);
                ok = false;
            }
        }
        s.closeTables();
        if (!ok)
            break;
    }
    DM = nullptr;
    DataFolder = oldFolder;
    if (ok) {
        // the working tables the editor filled ship empty
        db::Transaction transaction(session);
        for (const db::TableDef &def : db::Schema::global().tables()) {
            if (def.name.startsWith(QStringLiteral("TD")))
                session->execute(QStringLiteral("DELETE FROM \"%1\"").arg(def.name));
        }
        transaction.commit();
    }
    return ok;
}
