/*
 * Runs the ration editor's model classes without a window to make one ration of each of three
 * kinds for every category row of DAnimals. buildSampleRations first points the globals
 * DataFolder, DM, DMRestrGroups and the current session at the given database, then drives
 * RationCompose, BalanceDjb and RationSave in turn over one RationSession per ration. A step that
 * fails skips the later steps of that ration and adds a text to the error list, while the loop
 * goes on, so one run reports several failures. Only a run without errors empties the TD tables.
 */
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
#include <QStringList>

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
        // The image depends on SRVN_EACH alone: 3 gives 14, 2 gives 9, 1 gives 13, and another
        // value such as 0 gives 2.
        const int image = each == 3 ? 14 : each == 2 ? 9 : each == 1 ? 13 : 2;
        nodes << RationTreeNode{qint32(st.value(0).toInt()), image, st.value(2).toInt()};
    }
    return nodes;
}

struct Category {
    qint32 code;
    QString name;
};

// The list is read to its end before the first ration is built, so no statement stays open on
// DAnimals while the loop writes to the same database.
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

// The name depends on the kind only, so rations of one kind share it across categories; error
// texts therefore put the category name in front.
QString sampleRationName(quint8 kind)
{
    switch (kind) {
    case RationSession::BaseRation:
        return QStringLiteral("Примерна основна дажба");
    case RationSession::Concentrate:
        return QStringLiteral("Примерен концентрат");
    default:
        return QStringLiteral("Примерна дажба");
    }
}

QDate sampleRationDate()
{
    return QDate(2025, 10, 1);
}

bool buildSampleRations(const std::shared_ptr<db::Session> &session, const QString &dataFolder,
                        QString &error)
{
    // The caller's folder is put back near the end. The session, however, stays the current one on
    // return, and main clears it.
    const QString oldFolder = DataFolder;
    DataFolder = dataFolder;
    db::Session::setCurrent(session);
    TDM dm;
    dm.setDatabase(session);
    // DM points at a local object here, so it must be null again before the function returns, or
    // it would dangle.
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
    // Read once and captured by reference in each host below, so the list must outlive the loops.
    const QList<RationTreeNode> nodes = ingredientNodes(session.get());
    QStringList errors;
    for (const Category &category : categories(session.get())) {
        for (const quint8 kind :
             {RationSession::FullRation, RationSession::BaseRation, RationSession::Concentrate}) {
            const QString what = category.name + QStringLiteral(", ") + sampleRationName(kind);
            RationSession s;
            s.prepareTables(kind, false, false);
            s.createMatrix();
            RationHost host;
            host.askLayout = []() -> std::optional<int> { return 0; };
            host.treeNodes = [&nodes] { return nodes; };
            RationCompose compose(s, host);
            bool done = compose.LoadDjb(kind, category.code, 0, false, false);
            if (!done)
                errors << what + QStringLiteral(": the new ration did not load");
            if (done) {
                // balanced as the editor opens a ration: vitamins and
                // micro-elements from the premixes only, a concentrate to
                // its desired total of 100 %
                TBalanceHost balanceHost;
                balanceHost.desiredTotalTakesPart = [kind] {
                    return kind == RationSession::Concentrate;
                };
                balanceHost.readDesiredTotal = [](double &total) {
                    total = 100.0;
                    return true;
                };
                balanceHost.premixRule = [] { return true; };
                // The lambda refers to compose, which is declared earlier in the same loop body
                // and so outlives the balancing host.
                balanceHost.recalculate = [&compose] { compose.QuantityChanged(); };
                SessionBalanceRation ration(s, balanceHost);
                const quint8 result = BalanceDjb(ration);
                // Success needs result 0 and exactly one message with the expected text. A second
                // message, say a warning, makes the size 2 and fails the ration even when the
                // result is 0.
                const auto shown = Dialogs::takeShown();
                Dialogs::takeUnexpected();
                // the one message of a successful balancing
                done = result == 0 && shown.size() == 1 &&
                       shown.first().text == QStringLiteral("УСПЕШНО БАЛАНСИРАНЕ НА ПОКАЗАТЕЛИТЕ");
                if (!done)
                    errors << what + QStringLiteral(": balancing ends with %1 (%2)")
                                         .arg(result)
                                         .arg(shown.isEmpty() ? QString() : shown.first().text);
            }
            if (done) {
                SaveHost saveHost;
                saveHost.rationName = [kind] { return sampleRationName(kind); };
                saveHost.categoryPath = [&category] { return category.name; };
                saveHost.srvnName = [] { return QString(); };
                RationSave save(s, saveHost);
                // a base ration or concentrate is kept as a ration only, not
                // as an ingredient of the tree
                if (kind != RationSession::FullRation)
                    Dialogs::pushAnswer(Dialogs::Answer::No);
                // For kinds other than the full ration the answer has to be queued before this
                // call, as nobody is there to give it during the save.
                if (!save.SaveDjb(true)) {
                    const auto shown = Dialogs::takeShown();
                    errors << what + QStringLiteral(": the ration was not saved (%1)")
                                         .arg(shown.isEmpty() ? QString() : shown.last().text);
                }
                // Emptied after each save, because the next ration passes with a single message
                // only and main treats messages left after the build as an error.
                Dialogs::takeShown();
                Dialogs::takeUnexpected();
            }
            // Reached after a failed step as well, so the tables are closed before the next ration
            // prepares its own.
            s.closeTables();
        }
    }
    const bool ok = errors.isEmpty();
    error = errors.join(QStringLiteral("\n"));
    DM = nullptr;
    DataFolder = oldFolder;
    if (ok) {
        // the working tables the editor filled ship empty
        db::Transaction transaction(session);
        // The prefix test is case-sensitive and selects by name alone: a table named TDx is
        // emptied, while DSrvn and DAnimals keep their rows. A new permanent table must therefore
        // not begin with TD.
        for (const db::TableDef &def : db::Schema::global().tables()) {
            if (def.name.startsWith(QStringLiteral("TD")))
                session->execute(QStringLiteral("DELETE FROM \"%1\"").arg(def.name));
        }
        transaction.commit();
    }
    return ok;
}
