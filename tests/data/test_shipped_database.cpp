/*
 * Checks the content of the built database and the script that installs it. The first tests open a
 * private copy, read whole tables into maps through rows() and verify the rules between them:
 * unique names, gapless orders, valid references, values within range and formulas that evaluate.
 * On that data a linear programme is then solved for each animal category to show that its norms
 * can be met together. The last tests run the install script for temporary home folders.
 * initTestCase has to declare the tables, open the session and load the formula parameters before
 * the content can be read.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "common/DialogScript.h"
#include "common/LpTestPrograms.h"
#include "core/DMSchema.h"
#include "core/DMu.h"
#include "core/IZP.h"
#include "core/Measure.h"
#include "core/RealUtil.h"
#include "platform/db/Aliases.h"
#include "platform/db/DbError.h"
#include "platform/db/Schema.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"

#include <algorithm>
#include <cmath>
#include <memory>

// The shipped database (built by data/zelta_build_database from data/content)
// and its installation by tools/install-database.
using Row = QVariantMap;

// Qt Test calls the private slots that return void and take no arguments, in the order of
// declaration. The helpers among them that return a value are therefore not run as tests.
class TestShippedDatabase : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Session on the copied database, shared by the content tests from initTestCase to
    // cleanupTestCase.
    std::shared_ptr<db::Session> m_session;

    // Every row of a table, in key order.
    QList<Row> rows(const QString &tableName)
    {
        QList<Row> result;
        // The definition comes from the global schema, so DeclareStoredTables must have run before
        // the first call.
        const db::TableDef *def = db::Schema::global().find(tableName);
        if (!def) {
            // qFail records the failure but doesn't leave the calling test, which goes on with an
            // empty list.
            QTest::qFail(qPrintable(QStringLiteral("no table ") + tableName), __FILE__, __LINE__);
            return result;
        }
        db::Table table(*def);
        table.setSession(m_session);
        table.open();
        for (table.first(); !table.eof(); table.next()) {
            Row row;
            for (int i = 0; i < table.fieldCount(); ++i) {
                // Calculated fields are left out, so a row holds just the stored columns, keyed by
                // field name.
                if (!table.field(i).isCalculated())
                    row.insert(table.field(i).fieldName(), table.field(i).value());
            }
            result << row;
        }
        table.close();
        return result;
    }

    // Fails unless the values are 1..n in some order.
    static bool ordersWithoutGaps(QList<int> orders)
    {
        // Sorting works on the by-value parameter, so the caller's list is untouched. For {3, 1,
        // 2} the sorted values match 1, 2, 3; for {1, 1, 3} the second place holds 1 instead of 2
        // and the answer is false. An empty list passes.
        std::sort(orders.begin(), orders.end());
        for (int i = 0; i < orders.size(); ++i) {
            if (orders[i] != i + 1)
                return false;
        }
        return true;
    }

    // A stored formula is accepted by the formula language and, with the
    // category's default parameter values, evaluates to a number.
    static QString checkFormula(const QString &stored, const QHash<int, double> &values,
                                double &result)
    {
        // The text passes through the stages in order: stored form to display form, display form
        // to infix items, infix to postfix, then evaluation. The first stage that refuses returns
        // a message naming itself or the error. An empty return means success, and only then may
        // result be used.
        QString display;
        if (!LoadConvert(stored, FormulaParams, display))
            return QStringLiteral("LoadConvert refuses ") + stored;
        TItemArray infix, postfix;
        QString error;
        RightSyntax(display, infix, error, 255);
        if (!error.isEmpty())
            return display + QStringLiteral(": ") + error;
        bool fail = false;
        IPZ(infix, postfix, fail);
        if (fail)
            return display + QStringLiteral(": IPZ fails");
        // The check runs on a copy, which leaves the postfix list intact for the calculation
        // below.
        TItemArray check = postfix;
        CheckIPZ(check, fail);
        if (fail)
            return display + QStringLiteral(": CheckIPZ fails");
        // Parameters are replaced by plain numbers before the calculation. A parameter for which
        // the category has no default is reported as an error instead of counting as zero.
        for (TFormulaItem &item : postfix) {
            if (item.Kind == FormulaKind::Parameter) {
                if (!values.contains(item.Code))
                    return display + QStringLiteral(": a parameter without default value");
                item.Kind = FormulaKind::Number;
                item.Value = values.value(item.Code);
            }
        }
        int status = -1;
        CalcIPZ(postfix, result, status);
        if (status != FormulaStatus::Ok)
            return display + QStringLiteral(": evaluation status %1").arg(status);
        return {};
    }

    // The path is fixed when the test is compiled; the source folder used by install() comes from
    // the environment at run time.
    static QString shippedDatabase() { return QStringLiteral(ZELTA_SHIPPED_DATABASE); }

    // Gives an empty array for a file that can't be opened. Two such files would compare as equal,
    // so the install test first checks that the database exists.
    static QByteArray fileHash(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }

    // Runs tools/install-database for a user whose home is home.
    static int install(const QString &home, QString *output = nullptr)
    {
        // Runs the script with HOME pointing to the given folder. The two XDG variables are
        // removed because they take precedence over the defaults under HOME and would lead the
        // script to the folders of whoever runs the tests. Returns the exit code, or -1 when the
        // script doesn't finish or crashes.
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        process.setProcessEnvironment(env);
        // With the channels merged, the output handed to the caller also contains the error
        // messages.
        process.setProcessChannelMode(QProcess::MergedChannels);
        const QString script = QDir(qEnvironmentVariable("ZELTA_SOURCE_DIR"))
                                   .filePath(QStringLiteral("tools/install-database"));
        // The script gets the folder one level above the one that holds the database.
        const QString build =
            QFileInfo(shippedDatabase()).dir().absolutePath() + QStringLiteral("/..");
        process.start(QStringLiteral("bash"), {script, build});
        // Covers a process that never started as well as one still running after 30 seconds;
        // output is left unchanged in both cases.
        if (!process.waitForFinished(30000))
            return -1;
        if (output)
            *output = QString::fromUtf8(process.readAll());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // With XDG_DATA_HOME removed, the data folder is .local/share under the home, the standard
    // default.
    static QString defaultFolder(const QString &home)
    {
        return home + QStringLiteral("/.local/share/QUELB/Zelta2004/DevedDB2004");
    }
    // The matching default for settings is .config under the home.
    static QString aliasesFile(const QString &home)
    {
        return home + QStringLiteral("/.config/QUELB/aliases.ini");
    }

private Q_SLOTS:
    // The tests read a copy: the built file stays as the build made it.
    void initTestCase()
    {
        // If a check fails in initTestCase, Qt Test skips the test functions, so they can rely on
        // the session and the parameter list.
        QVERIFY2(QFile::exists(shippedDatabase()), qPrintable(shippedDatabase()));
        QVERIFY(m_dir.isValid());
        const QString copy = m_dir.filePath(QStringLiteral("deved.sqlite"));
        QVERIFY(QFile::copy(shippedDatabase(), copy));
        // QFile::copy takes over the permissions of the source. Setting them here makes the copy
        // writable even when the built file is read-only.
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // rows() looks up its definitions in the schema, so this has to precede the reading of
        // DPARAM below.
        DeclareStoredTables();
        m_session = db::Session::open(copy);
        BuildFormulaFuncs();
        // the parameter list the formulas are read with, as start-up builds it
        FormulaParams.clear();
        // checkFormula converts stored formulas with this global list. It is cleared first, so
        // that it holds exactly the parameters of the shipped file.
        for (const Row &row : rows(QStringLiteral("DPARAM")))
            AppendFormulaParam(FormulaParams, row.value(QStringLiteral("PARAM_OZN")).toString(),
                               row.value(QStringLiteral("PARAM_CODE")).toInt(), QString());
    }

    // Releases the session while the temporary folder with the copy still exists.
    void cleanupTestCase() { m_session.reset(); }

    // The data module opens every one of its tables on the shipped file.
    void dataModuleOpensEveryTable()
    {
        // The data module gets the test's session before any table is opened, so its tables work
        // on the copy.
        TDM dm;
        dm.setDatabase(m_session);
        QCOMPARE(int(dm.tables().size()), 32);
        for (db::Table *table : dm.tables()) {
            // The error is caught here to put the table's name in front of the message; otherwise
            // it wouldn't be clear which of the 32 failed.
            try {
                table->open();
            } catch (const db::DbError &e) {
                QFAIL(qPrintable(table->tableName() + QStringLiteral(": ") + e.message()));
            }
            QVERIFY(table->active());
            table->close();
        }
        QVERIFY(dm.PokazTable.tableName().compare(QStringLiteral("DPkzt"), Qt::CaseInsensitive) ==
                0);
        dm.SrvnTable.open();
        // The lower bounds for ingredients and animals catch a file whose tables open but were
        // never filled.
        QVERIFY(dm.SrvnTable.recordCount() >= 20);
        dm.SrvnTable.close();
        dm.AnimalTable.open();
        QVERIFY(dm.AnimalTable.recordCount() >= 6);
        dm.AnimalTable.close();
    }

    // Every table the program declares is in the file, with its declared
    // layout; the working tables ship empty.
    void everyDeclaredTableOpens()
    {
        // The loop below would pass on an empty schema, so the number of definitions is checked
        // first.
        QVERIFY(db::Schema::global().tables().size() >= 32);
        for (const db::TableDef &def : db::Schema::global().tables()) {
            db::Table table(def);
            table.setSession(m_session);
            try {
                table.open();
            } catch (const db::DbError &e) {
                QFAIL(qPrintable(def.name + QStringLiteral(": ") + e.message()));
            }
            // The working tables are recognised by the prefix TD in their names.
            if (def.name.startsWith(QStringLiteral("TD")))
                QVERIFY2(table.isEmpty(), qPrintable(def.name));
            table.close();
        }
    }

    void indicatorsFollowTheCatalogueRules()
    {
        const QList<Row> indicators = rows(QStringLiteral("DPkzt"));
        QVERIFY(indicators.size() >= 12);
        QSet<QString> names, designations;
        QList<int> orders;
        int micro = 0;
        for (const Row &row : indicators) {
            const int code = row.value(QStringLiteral("PKZT_CODE ID")).toInt();
            // Codes start at 1, which leaves 0 free: the later tests read 0 as "not found" or
            // "none".
            QVERIFY(code >= 1 && code <= 255);
            const QString name = row.value(QStringLiteral("PKZT_NAME")).toString();
            const QString ozn = row.value(QStringLiteral("PKZT_OZN")).toString();
            QVERIFY2(!name.trimmed().isEmpty() && name.size() <= 50, qPrintable(name));
            // Names are collected in upper case, so two that differ only in letter case count as
            // duplicates. The designations below are treated the same way.
            QVERIFY2(!names.contains(name.toUpper()), qPrintable(name));
            names.insert(name.toUpper());
            QVERIFY2(!ozn.isEmpty() && ozn.size() <= 10 && ozn.at(0).isLetter(), qPrintable(ozn));
            QVERIFY2(!designations.contains(ozn.toUpper()), qPrintable(ozn));
            // A negative index means that no formula function bears this name. An indicator
            // designated like a function would be ambiguous in a formula.
            QVERIFY2(FormulaFuncIndex(ozn) < 0, qPrintable(ozn));
            designations.insert(ozn.toUpper());
            orders << row.value(QStringLiteral("PKZT_ORDER")).toInt();
            const int dim = row.value(QStringLiteral("PKZT_DIM")).toInt();
            const int ddim = row.value(QStringLiteral("PKZT_DDIM")).toInt();
            // The range is checked before both numbers are used as indexes into Measures; a failed
            // QVERIFY leaves the function, so the next line never reads outside 1..MeasureCount.
            QVERIFY(dim >= 1 && dim <= MeasureCount && ddim >= 1 && ddim <= MeasureCount);
            // The two measures of an indicator may differ, but they must be of the same kind.
            QCOMPARE(Measures[dim].Kind, Measures[ddim].Kind);
            QVERIFY(row.value(QStringLiteral("PKZT_PREC")).toInt() >= -1);
            if (row.value(QStringLiteral("PKZT_ME")).toBool())
                ++micro;
        }
        // The orders must be exactly 1..n over the whole catalogue, whatever the sequence of the
        // rows.
        QVERIFY(ordersWithoutGaps(orders));
        QVERIFY(micro >= 4);
        // The literals are in upper case because the set of names is.
        for (const char *needed : {"ВЛАГА", "СУХО ВЕЩЕСТВО", "СУРОВ ПРОТЕИН", "СУРОВИ ВЛАКНИНИ",
                                   "НЕУТРАЛНО-ДЕТЕРГЕНТНИ ВЛАКНИНИ", "НЕТНА ЕНЕРГИЯ ЗА ЛАКТАЦИЯ",
                                   "КАЛЦИЙ", "ФОСФОР", "НАТРИЙ"})
            QVERIFY2(names.contains(QString::fromUtf8(needed)), needed);

        // A dependent indicator defined by a coefficient.
        const QList<Row> terms = rows(QStringLiteral("DPDPND"));
        QVERIFY(!terms.isEmpty());
        // Each term must refer to an indicator by a positive code and carry a coefficient; a null
        // one would leave the dependency undefined.
        for (const Row &term : terms) {
            QVERIFY(term.value(QStringLiteral("PDPND_DCODE")).toInt() > 0);
            QVERIFY(!term.value(QStringLiteral("PDPND_KOEF")).isNull());
        }
    }

    void parametersFollowTheCatalogueRules()
    {
        const QList<Row> units = rows(QStringLiteral("DPARDIM"));
        QSet<int> unitCodes;
        QSet<QString> unitNames;
        for (const Row &unit : units) {
            // The unit codes are collected first, to check further down that each parameter refers
            // to an existing unit.
            unitCodes.insert(unit.value(QStringLiteral("PARDIM_CODE")).toInt());
            const QString name = unit.value(QStringLiteral("PARDIM_NAME")).toString();
            QVERIFY(!name.isEmpty() && !unitNames.contains(name));
            unitNames.insert(name);
        }
        // Indicators and parameters share one space of designations, so those of the indicators
        // are gathered here before the parameters are compared with them.
        QSet<QString> indicatorOzns;
        for (const Row &row : rows(QStringLiteral("DPkzt")))
            indicatorOzns.insert(row.value(QStringLiteral("PKZT_OZN")).toString().toUpper());
        QSet<QString> names, designations;
        QList<int> orders;
        for (const Row &row : rows(QStringLiteral("DPARAM"))) {
            const QString name = row.value(QStringLiteral("PARAM_NAME")).toString();
            const QString ozn = row.value(QStringLiteral("PARAM_OZN")).toString();
            QVERIFY(!name.isEmpty() && !names.contains(name.toUpper()));
            names.insert(name.toUpper());
            QVERIFY2(!ozn.isEmpty() && ozn.size() <= 6 && ozn.at(0).isLetter(), qPrintable(ozn));
            // The designation must be new among the parameters and absent among the indicators, in
            // any letter case. The next check excludes function names as well.
            QVERIFY(!designations.contains(ozn.toUpper()) &&
                    !indicatorOzns.contains(ozn.toUpper()));
            QVERIFY(FormulaFuncIndex(ozn) < 0);
            designations.insert(ozn.toUpper());
            orders << row.value(QStringLiteral("PARAM_ORDER")).toInt();
            QVERIFY2(unitCodes.contains(row.value(QStringLiteral("PARAM_DIM")).toInt()),
                     qPrintable(name));
        }
        QVERIFY(ordersWithoutGaps(orders));
        QVERIFY(names.contains(QStringLiteral("ЖИВА МАСА")));
    }

    void ingredientTreeAndPricesFollowTheRules()
    {
        const QList<Row> tree = rows(QStringLiteral("DSrvn"));
        QHash<int, Row> byCode;
        QSet<QString> names;
        QHash<int, QList<int>> ordersByOwner;
        // The first pass only collects. Owners are checked afterwards, since a child may come
        // before its owner in key order.
        for (const Row &row : tree) {
            byCode.insert(row.value(QStringLiteral("SRVN_CODE")).toInt(), row);
            const QString name = row.value(QStringLiteral("SRVN_NAME")).toString();
            // Names must be unique in the whole tree, unlike the animal names, which need to be
            // unique only under one owner.
            QVERIFY2(!names.contains(name), qPrintable(name));
            names.insert(name);
            ordersByOwner[row.value(QStringLiteral("SRVN_OWNER")).toInt()]
                << row.value(QStringLiteral("SRVN_ORDER")).toInt();
        }
        for (auto it = ordersByOwner.cbegin(); it != ordersByOwner.cend(); ++it) {
            // The orders count from 1 separately under each owner.
            QVERIFY(ordersWithoutGaps(it.value()));
            // Owner 0 stands for the top level. Any other owner must exist and be a group: a row
            // with SRVN_SRVN set is an ingredient and can't have children.
            QVERIFY(it.key() == 0 ||
                    (byCode.contains(it.key()) &&
                     !byCode[it.key()].value(QStringLiteral("SRVN_SRVN")).toBool()));
        }

        QHash<int, QList<Row>> prices;
        // Prices are grouped by ingredient code, so the loop below can fetch a history with a
        // single lookup.
        for (const Row &price : rows(QStringLiteral("DCENI")))
            prices[price.value(QStringLiteral("CENI_SCODE")).toInt()] << price;
        QSet<int> kinds;
        int ingredients = 0;
        for (const Row &row : tree) {
            const int code = row.value(QStringLiteral("SRVN_CODE")).toInt();
            const QString name = row.value(QStringLiteral("SRVN_NAME")).toString();
            // A group carries neither a kind nor prices. It is done after these two checks,
            // because the remaining rules concern ingredients.
            if (!row.value(QStringLiteral("SRVN_SRVN")).toBool()) {
                QVERIFY(row.value(QStringLiteral("SRVN_VID")).isNull());
                QVERIFY(!prices.contains(code));
                continue;
            }
            ++ingredients;
            const int vid = row.value(QStringLiteral("SRVN_VID")).toInt();
            QVERIFY2(vid >= 3 && vid <= 5, qPrintable(name));
            kinds.insert(vid);
            QVERIFY(row.value(QStringLiteral("SRVN_OKCODE")).isNull());

            // Two or three dated prices, each day once, no price repeating
            // the one before it; the current price is the latest.
            QList<Row> history = prices.value(code);
            QVERIFY2(history.size() >= 2, qPrintable(name));
            // The rows come in key order, which needn't be the order of the dates, and the checks
            // below compare neighbours in time.
            std::sort(history.begin(), history.end(), [](const Row &a, const Row &b) {
                return a.value(QStringLiteral("CENI_DATE")).toDate() <
                       b.value(QStringLiteral("CENI_DATE")).toDate();
            });
            // The starting values let the first entry pass: a positive price differs from 0, and a
            // valid date differs from the null one. With prices 120 and then 130, previous goes
            // from 0 to 120 to 130, and SRVN_CENA has to be 130.
            double previous = 0;
            QDate previousDate;
            for (const Row &price : history) {
                const QDate date = price.value(QStringLiteral("CENI_DATE")).toDate();
                const double value = price.value(QStringLiteral("CENI_CENA")).toDouble();
                // After sorting, equal dates are neighbours, so comparing with the previous one
                // finds any day that occurs twice.
                QVERIFY(date.isValid() && date != previousDate);
                QVERIFY2(value > 0 && !RealEqual(2, value, previous), qPrintable(name));
                previous = value;
                previousDate = date;
            }
            QVERIFY2(RealEqual(2, row.value(QStringLiteral("SRVN_CENA")).toDouble(), previous),
                     qPrintable(name));
        }
        QVERIFY(ingredients >= 20);
        // The range check above allows kinds 3 to 5; this makes sure that each of them really
        // occurs.
        QCOMPARE(kinds, (QSet<int>{3, 4, 5}));
    }

    // One value row per ingredient and indicator, in the indicator's measure,
    // within the measure's range; moisture and dry matter follow the
    // dry-matter basis rule.
    void nutritiveValuesLieInTheirMeasuresRanges()
    {
        QHash<int, Row> indicators;
        int wlaga = 0, suho = 0;
        for (const Row &row : rows(QStringLiteral("DPkzt"))) {
            const int code = row.value(QStringLiteral("PKZT_CODE ID")).toInt();
            indicators.insert(code, row);
            // Moisture and dry matter are found by their names, the same constants the program
            // uses, so the test doesn't depend on their codes.
            if (row.value(QStringLiteral("PKZT_NAME")).toString() == WlagaName)
                wlaga = code;
            if (row.value(QStringLiteral("PKZT_NAME")).toString() == SuhoName)
                suho = code;
        }
        QVERIFY(wlaga > 0 && suho > 0);
        QHash<int, QHash<int, Row>> values;
        for (const Row &row : rows(QStringLiteral("DHrSt"))) {
            const int srvn = row.value(QStringLiteral("HRST_SRVN")).toInt();
            const int pkzt = row.value(QStringLiteral("HRST_PKZT")).toInt();
            // The outer lookup creates an empty entry for a new ingredient, so the test for a
            // second value also works on its first row.
            QVERIFY2(!values[srvn].contains(pkzt), "two values of one indicator");
            values[srvn].insert(pkzt, row);
        }
        int perDryMatter = 0, asFed = 0;
        for (const Row &ingredient : rows(QStringLiteral("DSrvn"))) {
            if (!ingredient.value(QStringLiteral("SRVN_SRVN")).toBool())
                continue;
            const QString name = ingredient.value(QStringLiteral("SRVN_NAME")).toString();
            const auto &own = values.value(ingredient.value(QStringLiteral("SRVN_CODE")).toInt());
            // As duplicates are already excluded, equal sizes mean that an ingredient has a row
            // for each indicator, even where the value itself is unknown.
            QCOMPARE(own.size(), indicators.size());
            for (const Row &value : own) {
                // value() returns a copy; binding it to a const reference keeps that copy alive to
                // the end of the loop body.
                const Row &indicator =
                    indicators.value(value.value(QStringLiteral("HRST_PKZT")).toInt());
                const int dim = value.value(QStringLiteral("HRST_DIM")).toInt();
                QCOMPARE(dim, indicator.value(QStringLiteral("PKZT_DIM")).toInt());
                // A null value is allowed and means unknown. Only its measure has been checked by
                // then.
                if (value.value(QStringLiteral("HRST_STOIN")).isNull())
                    continue;
                const double v = value.value(QStringLiteral("HRST_STOIN")).toDouble();
                const TMeasureRec &m = Measures[dim];
                const QString what = name + QStringLiteral(" / ") +
                                     indicator.value(QStringLiteral("PKZT_NAME")).toString();
                QVERIFY2(v >= 0, qPrintable(what));
                // The range is applied only if its upper end is more than twice the lower one in
                // magnitude. A range of 0 to 100 is checked, as 100 > 0; a range of -5 to 5 isn't,
                // as 5 is not above 10.
                if (std::fabs(m.RangeMax) > 2 * std::fabs(m.RangeMin))
                    QVERIFY2(v >= m.RangeMin && v <= m.RangeMax, qPrintable(what));
            }
            // Moisture may not be unknown: without it the basis of the other values can't be told.
            QVERIFY2(!own.value(wlaga).value(QStringLiteral("HRST_STOIN")).isNull(),
                     qPrintable(name));
            const double moisture = own.value(wlaga).value(QStringLiteral("HRST_STOIN")).toDouble();
            const double dryMatter = own.value(suho).value(QStringLiteral("HRST_STOIN")).toDouble();
            QVERIFY(moisture >= 0 && moisture < 100);
            // A dry matter of 100 beside a moisture of, say, 12 marks values given per dry matter.
            // Otherwise the two must add up to 100, as 88 and 12 do. An ingredient with no
            // moisture and a dry matter of 100 takes the second branch.
            if (RealEqual(1, dryMatter, 100) && !RealEqual(1, moisture, 0))
                ++perDryMatter;
            else {
                QVERIFY2(RealEqual(1, dryMatter + moisture, 100), qPrintable(name));
                ++asFed;
            }
        }
        // Both bases have to occur, so neither branch of the rule goes untested.
        QVERIFY(perDryMatter > 0 && asFed > 0);
    }

    // Every feed has its crude fibre, and the Weende fibre of a feed never
    // exceeds its neutral-detergent fibre; the premixes keep none.
    void crudeFibreOfEveryFeed()
    {
        const QHash<QString, int> codes = indicatorCodes();
        const int fibre = codes.value(QStringLiteral("СВЛ"));
        const int ndf = codes.value(QStringLiteral("НДВ"));
        // An unknown designation yields 0, so this catches a renamed indicator before its code is
        // used.
        QVERIFY(fibre > 0 && ndf > 0);
        QHash<int, QHash<int, QVariant>> values;
        // The values are kept as variants, to tell an unknown fibre content from one of zero.
        for (const Row &row : rows(QStringLiteral("DHrSt")))
            values[row.value(QStringLiteral("HRST_SRVN")).toInt()].insert(
                row.value(QStringLiteral("HRST_PKZT")).toInt(),
                row.value(QStringLiteral("HRST_STOIN")));
        int feeds = 0;
        for (const Row &ingredient : rows(QStringLiteral("DSrvn"))) {
            if (!ingredient.value(QStringLiteral("SRVN_SRVN")).toBool())
                continue;
            const QByteArray name =
                ingredient.value(QStringLiteral("SRVN_NAME")).toString().toUtf8();
            const auto &own = values.value(ingredient.value(QStringLiteral("SRVN_CODE")).toInt());
            // Rows with SRVN_ME set are the premixes. A missing row gives an invalid variant,
            // which also counts as null.
            if (ingredient.value(QStringLiteral("SRVN_ME")).toBool()) {
                QVERIFY2(own.value(fibre).isNull(), name.constData());
                continue;
            }
            QVERIFY2(!own.value(fibre).isNull(), name.constData());
            // An unknown neutral-detergent fibre reads as 0, so a feed with crude fibre above zero
            // but no such value fails here too.
            QVERIFY2(own.value(fibre).toDouble() <= own.value(ndf).toDouble(), name.constData());
            // The comparison adds 1 or 0. A feed may have a fibre content of zero, but it isn't
            // counted towards the minimum below.
            feeds += own.value(fibre).toDouble() > 0;
        }
        QVERIFY(feeds >= 15);
    }

    void animalTreeFollowsTheRules()
    {
        const QList<Row> animals = rows(QStringLiteral("DAnimals"));
        QHash<int, Row> byCode;
        // All codes are collected before any owner is looked up, since the order of the rows says
        // nothing about the depth in the tree.
        for (const Row &row : animals)
            byCode.insert(row.value(QStringLiteral("ANIMAL_CODE")).toInt(), row);
        QHash<int, QList<int>> orders;
        QHash<int, QSet<QString>> names;
        int categories = 0;
        for (const Row &row : animals) {
            const int owner = row.value(QStringLiteral("ANIMAL_OWNER")).toInt();
            const QString name = row.value(QStringLiteral("ANIMAL_NAME")).toString();
            // The set belongs to the owner, so the same name may appear in different branches.
            QVERIFY2(!name.isEmpty() && !names[owner].contains(name), qPrintable(name));
            names[owner].insert(name);
            orders[owner] << row.value(QStringLiteral("ANIMAL_ORDER")).toInt();
            // An owner is either 0 or an existing row without ANIMAL_ANML, that is, a group. Rows
            // with the flag are the categories that carry norms.
            QVERIFY(owner == 0 || (byCode.contains(owner) &&
                                   !byCode[owner].value(QStringLiteral("ANIMAL_ANML")).toBool()));
            if (row.value(QStringLiteral("ANIMAL_ANML")).toBool())
                ++categories;
        }
        // as_const keeps the range loop from detaching the hash, which would copy it if it were
        // shared.
        for (const QList<int> &o : std::as_const(orders))
            QVERIFY(ordersWithoutGaps(o));
        QVERIFY(categories >= 6);
    }

    // At least two categories have complete norms, every formula of which the
    // formula language accepts and evaluates with the category's defaults.
    void normsAreCompleteAndTheirFormulasValid()
    {
        // The defaults are read first because all formulas below are evaluated with the values of
        // their own category.
        QHash<int, QHash<int, double>> defaults; // category -> parameter -> value
        QHash<int, QList<int>> paramOrders;
        for (const Row &row : rows(QStringLiteral("DNPARAM"))) {
            const int category = row.value(QStringLiteral("NPARAM_ACODE")).toInt();
            QVERIFY(!row.value(QStringLiteral("NPARAM_STOIN")).isNull());
            defaults[category].insert(row.value(QStringLiteral("NPARAM_PCODE")).toInt(),
                                      row.value(QStringLiteral("NPARAM_STOIN")).toDouble());
            paramOrders[category] << row.value(QStringLiteral("NPARAM_ORDER")).toInt();
        }
        for (const QList<int> &o : std::as_const(paramOrders))
            QVERIFY(ordersWithoutGaps(o));

        QHash<int, Row> norms; // NPKALL_KEY -> row
        QHash<int, QList<int>> normOrders;
        for (const Row &row : rows(QStringLiteral("DNPkAll"))) {
            // The terms refer to a norm by its key, so the norms are indexed before the terms are
            // read.
            norms.insert(row.value(QStringLiteral("NPKALL_KEY")).toInt(), row);
            normOrders[row.value(QStringLiteral("NPKALL_ACODE")).toInt()]
                << row.value(QStringLiteral("NPKALL_ORDER")).toInt();
            const QVariant minus = row.value(QStringLiteral("NPKALL_MINUS"));
            const QVariant plus = row.value(QStringLiteral("NPKALL_PLUS"));
            // Either deviation may be null. A given lower one can't be positive and a given upper
            // one can't be negative, so both widen the limit or leave it as it is.
            QVERIFY(minus.isNull() || minus.toDouble() <= 0);
            QVERIFY(plus.isNull() || plus.toDouble() >= 0);
        }
        for (const QList<int> &o : std::as_const(normOrders))
            QVERIFY(ordersWithoutGaps(o));

        QHash<int, int> termsPerCategory;
        for (const Row &term : rows(QStringLiteral("DNDPND"))) {
            const int category = term.value(QStringLiteral("NDPND_ACODE")).toInt();
            // The category and the indicator are stored in the norm and again in the term, and the
            // two copies must agree. A term that points to no norm gets an empty row, whose
            // category reads as 0 and so doesn't match.
            const Row norm = norms.value(term.value(QStringLiteral("NDPND_NCODE")).toInt());
            QCOMPARE(norm.value(QStringLiteral("NPKALL_ACODE")).toInt(), category);
            QCOMPARE(norm.value(QStringLiteral("NPKALL_PCODE")).toInt(),
                     term.value(QStringLiteral("NDPND_DCODE")).toInt());
            double value = 0;
            const QString error = checkFormula(term.value(QStringLiteral("NDPND_MKOEF")).toString(),
                                               defaults.value(category), value);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            // A limit of zero or less passes the formula language but makes no sense as a norm, so
            // the number is checked as well as the syntax.
            QVERIFY(value > 0);
            ++termsPerCategory[category];
        }

        QHash<int, QSet<int>> groups;
        for (const Row &row : rows(QStringLiteral("DNSumAll"))) {
            const int category = row.value(QStringLiteral("NSUMALL_ACODE")).toInt();
            // The set ignores repeated rows of a group; that there are exactly two rows is checked
            // in everyCategoryHasNorms.
            groups[category].insert(row.value(QStringLiteral("NSUMALL_VIDCODE")).toInt());
            for (const char *f : {"NSUMALL_FMIN", "NSUMALL_FMAX"}) {
                const QVariant stored = row.value(QString::fromLatin1(f));
                // A limit without a formula is allowed and is passed over here.
                if (stored.isNull())
                    continue;
                double value = 0;
                const QString error =
                    checkFormula(stored.toString(), defaults.value(category), value);
                QVERIFY2(error.isEmpty(), qPrintable(error));
                QVERIFY(value > 0);
            }
        }
        QHash<int, int> ingredientLimits;
        for (const Row &row : rows(QStringLiteral("DNSrAll"))) {
            const int category = row.value(QStringLiteral("NSRALL_ACODE")).toInt();
            ++ingredientLimits[category];
            for (const char *f : {"NSRALL_FMIN", "NSRALL_FMAX"}) {
                const QVariant stored = row.value(QString::fromLatin1(f));
                if (stored.isNull())
                    continue;
                double value = 0;
                const QString error =
                    checkFormula(stored.toString(), defaults.value(category), value);
                // Unlike the group limits above, the number isn't compared with zero: these
                // formulas only have to evaluate.
                QVERIFY2(error.isEmpty(), qPrintable(error));
            }
        }

        int complete = 0;
        // Only categories that have terms come up here. One is complete with exactly the groups 3
        // and 4, at least one parameter default and at least one limit on an ingredient.
        for (auto it = termsPerCategory.cbegin(); it != termsPerCategory.cend(); ++it) {
            const int category = it.key();
            if (groups.value(category) == QSet<int>{3, 4} && !defaults.value(category).isEmpty() &&
                ingredientLimits.value(category) > 0)
                ++complete;
        }
        QVERIFY(complete >= 2);
    }

    // The energy norm of the 650 kg cow is the GfE (2001) requirement for its
    // default yield: the formula survived its conversion to stored form.
    void energyNormMatchesItsSource()
    {
        int category = 0;
        // Codes are looked up by name or designation throughout this test, so it doesn't depend on
        // the numbering in the shipped file.
        for (const Row &row : rows(QStringLiteral("DAnimals"))) {
            if (row.value(QStringLiteral("ANIMAL_NAME")).toString() ==
                QStringLiteral("Лактиращи крави 650 кг"))
                category = row.value(QStringLiteral("ANIMAL_CODE")).toInt();
        }
        QVERIFY(category > 0);
        QHash<int, double> values;
        QHash<QString, int> paramCode;
        for (const Row &row : rows(QStringLiteral("DPARAM")))
            paramCode.insert(row.value(QStringLiteral("PARAM_OZN")).toString(),
                             row.value(QStringLiteral("PARAM_CODE")).toInt());
        for (const Row &row : rows(QStringLiteral("DNPARAM"))) {
            // These are the defaults of this one category. They serve both the formula in the file
            // and the expected value below, so changing a default doesn't break the test.
            if (row.value(QStringLiteral("NPARAM_ACODE")).toInt() == category)
                values.insert(row.value(QStringLiteral("NPARAM_PCODE")).toInt(),
                              row.value(QStringLiteral("NPARAM_STOIN")).toDouble());
        }
        int nel = 0;
        for (const Row &row : rows(QStringLiteral("DPkzt"))) {
            if (row.value(QStringLiteral("PKZT_OZN")).toString() == QStringLiteral("НЕЛ"))
                nel = row.value(QStringLiteral("PKZT_CODE ID")).toInt();
        }
        const double lw = values.value(paramCode.value(QStringLiteral("ЖМ")));
        const double milk = values.value(paramCode.value(QStringLiteral("НАД")));
        const double fat = values.value(paramCode.value(QStringLiteral("МАСЛ")));
        const double protein = values.value(paramCode.value(QStringLiteral("ПРОТ")));
        // Maintenance grows with the live weight to the power 0.75; each kg of milk adds energy
        // for its fat and protein. For example, 650 kg, 30 kg of milk, 4.0 % fat and 3.4 % protein
        // give 0.293 x 128.7 + 30 x 3.284 = 37.7 + 98.5, about 136.2.
        const double expected =
            0.293 * std::pow(lw, 0.75) + milk * (0.38 * fat + 0.21 * protein + 1.05);
        bool found = false;
        for (const Row &term : rows(QStringLiteral("DNDPND"))) {
            // Only the lower limits of this category for the energy indicator are compared;
            // NDPND_MINMAX is set for a lower limit.
            if (term.value(QStringLiteral("NDPND_ACODE")).toInt() != category ||
                term.value(QStringLiteral("NDPND_DCODE")).toInt() != nel ||
                !term.value(QStringLiteral("NDPND_MINMAX")).toBool())
                continue;
            double value = 0;
            QVERIFY(
                checkFormula(term.value(QStringLiteral("NDPND_MKOEF")).toString(), values, value)
                    .isEmpty());
            // The two calculations may round differently in the last digits, hence the small
            // tolerance instead of equality.
            QVERIFY2(std::fabs(value - expected) < 1e-6, qPrintable(QString::number(value)));
            found = true;
        }
        // Without this the test would also pass if no term matched at all.
        QVERIFY(found);
    }

    // Codes by name of the animal categories, and the default parameter
    // values of each category.
    QHash<QString, int> categoryCodes()
    {
        QHash<QString, int> codes;
        for (const Row &row : rows(QStringLiteral("DAnimals"))) {
            // Groups of the tree are left out, as norms belong to categories only.
            if (row.value(QStringLiteral("ANIMAL_ANML")).toBool())
                codes.insert(row.value(QStringLiteral("ANIMAL_NAME")).toString(),
                             row.value(QStringLiteral("ANIMAL_CODE")).toInt());
        }
        return codes;
    }
    QHash<int, QHash<int, double>> parameterDefaults()
    {
        // The outer key is the category and the inner one the parameter code, the form in which
        // checkFormula takes its values.
        QHash<int, QHash<int, double>> defaults;
        for (const Row &row : rows(QStringLiteral("DNPARAM")))
            defaults[row.value(QStringLiteral("NPARAM_ACODE")).toInt()].insert(
                row.value(QStringLiteral("NPARAM_PCODE")).toInt(),
                row.value(QStringLiteral("NPARAM_STOIN")).toDouble());
        return defaults;
    }
    QHash<QString, int> indicatorCodes()
    {
        // The key is the designation as stored, so a lookup must use the same letter case. value()
        // gives 0 for an unknown one, which is why the callers check for a code above 0.
        QHash<QString, int> codes;
        for (const Row &row : rows(QStringLiteral("DPkzt")))
            codes.insert(row.value(QStringLiteral("PKZT_OZN")).toString(),
                         row.value(QStringLiteral("PKZT_CODE ID")).toInt());
        return codes;
    }

    // Every category of the animal tree has indicator norms with limits, both
    // dry-matter group limits, raw-material limits and parameter defaults.
    void everyCategoryHasNorms()
    {
        const QHash<QString, int> categories = categoryCodes();
        QVERIFY(categories.size() >= 10);
        // Five row counts by category code. A category without rows in a table is missing from
        // that hash and reads as 0, so it fails below with its name.
        QHash<int, int> norms, terms, groups, limits, params;
        for (const Row &row : rows(QStringLiteral("DNPkAll")))
            ++norms[row.value(QStringLiteral("NPKALL_ACODE")).toInt()];
        for (const Row &row : rows(QStringLiteral("DNDPND")))
            ++terms[row.value(QStringLiteral("NDPND_ACODE")).toInt()];
        for (const Row &row : rows(QStringLiteral("DNSumAll")))
            ++groups[row.value(QStringLiteral("NSUMALL_ACODE")).toInt()];
        for (const Row &row : rows(QStringLiteral("DNSrAll")))
            ++limits[row.value(QStringLiteral("NSRALL_ACODE")).toInt()];
        for (const Row &row : rows(QStringLiteral("DNPARAM")))
            ++params[row.value(QStringLiteral("NPARAM_ACODE")).toInt()];
        for (auto it = categories.cbegin(); it != categories.cend(); ++it) {
            const int c = it.value();
            const QByteArray name = it.key().toUtf8();
            QVERIFY2(norms.value(c) >= 10, name.constData());
            // A norm takes its limits from its terms, so there must be at least as many terms as
            // norms.
            QVERIFY2(terms.value(c) >= norms.value(c), name.constData());
            // Exactly two group rows are expected, one for each of the two dry-matter groups.
            QVERIFY2(groups.value(c) == 2, name.constData());
            QVERIFY2(limits.value(c) >= 2, name.constData());
            QVERIFY2(params.value(c) >= 2, name.constData());
        }
    }

    // A norm formula evaluated with its category's defaults lies in the range
    // that the feeding standards give for such an animal. Energy is net energy
    // for lactation (MJ per day), dry matter kg per day, crude protein g per day.
    void normFormulasLieInPublishedRanges_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("indicator");
        // True selects the lower limit of the indicator, false the upper one. The next two columns
        // are the bounds, both inclusive, within which the evaluated limit must lie.
        QTest::addColumn<bool>("lower");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        // GfE (2001): 650 kg, 30 kg milk of 4.0 % fat: about 136 MJ NEL
        QTest::newRow("cow 650 kg, energy") << QStringLiteral("Лактиращи крави 650 кг")
                                            << QStringLiteral("НЕЛ") << true << 125.0 << 145.0;
        // NRC (2001): 650-680 kg cow three to four weeks before calving, 13-14 Mcal NEL
        QTest::newRow("dry cow, energy")
            << QStringLiteral("Сухостойни крави") << QStringLiteral("НЕЛ") << true << 50.0 << 62.0;
        // NRC (2001), intake in late gestation: 1.9-2.0 % of live weight; upper limit 110 %
        QTest::newRow("dry cow, intake")
            << QStringLiteral("Сухостойни крави") << QStringLiteral("СВ") << false << 12.5 << 15.0;
        // 250 kg heifer gaining 800 g: INRA about 4.8 UFL (34 MJ), NRC (2001) 8.5-9 Mcal
        QTest::newRow("heifer 250 kg, energy")
            << QStringLiteral("Юници 6-12 месеца") << QStringLiteral("НЕЛ") << true << 32.0 << 40.0;
        // 450 kg heifer gaining 800 g: GfE (2001) about 85 MJ ME, i.e. about 51 MJ NEL;
        // NRC (2001) NEm + NEg 11-12 Mcal
        QTest::newRow("heifer 450 kg, energy") << QStringLiteral("Юници 12-24 месеца")
                                               << QStringLiteral("НЕЛ") << true << 48.0 << 60.0;
        // NRC (2001): 450 kg heifer, 9.5-10.5 kg DM; upper limit 110 % of the prediction
        QTest::newRow("heifer 450 kg, intake")
            << QStringLiteral("Юници 12-24 месеца") << QStringLiteral("СВ") << false << 9.0 << 11.5;
        // NRC (2001): 450 kg heifer, 800 g: metabolizable protein about 600 g
        QTest::newRow("heifer 450 kg, protein") << QStringLiteral("Юници 12-24 месеца")
                                                << QStringLiteral("СП") << true << 800.0 << 1100.0;
        // 275 kg bull gaining 1300 g: DLG about 70 MJ ME, i.e. 42-48 MJ NEL
        QTest::newRow("bull 275 kg, energy")
            << QStringLiteral("Бичета 200-350 кг") << QStringLiteral("НЕЛ") << true << 40.0 << 50.0;
        // 450 kg bull gaining 1400 g: INRA 8-8.5 UFV; NASEM (2016) NEm 8.4 + NEg 5.5-6 Mcal
        QTest::newRow("bull 450 kg, energy")
            << QStringLiteral("Бичета 350-550 кг") << QStringLiteral("НЕЛ") << true << 60.0 << 75.0;
        // NASEM (2016): 450 kg bull, 1400 g: 11-13 % crude protein of 10-10.5 kg DM
        QTest::newRow("bull 450 kg, protein") << QStringLiteral("Бичета 350-550 кг")
                                              << QStringLiteral("СП") << true << 1000.0 << 1400.0;
        // NRC (2007): 70 kg ewe suckling twins, 24-28 MJ ME, i.e. 13-17 MJ NEL
        QTest::newRow("ewe in milk, energy")
            << QStringLiteral("Овце в лактация") << QStringLiteral("НЕЛ") << true << 13.0 << 17.0;
        // NRC (2007): 65 kg ewe, last third of gestation, 14-15 MJ ME, i.e. 8-9 MJ NEL
        QTest::newRow("pregnant ewe, energy")
            << QStringLiteral("Овце в сухостой") << QStringLiteral("НЕЛ") << true << 7.0 << 10.0;
        // NRC (2007): 30 kg lamb gaining 250 g, 13.5-15 MJ ME, i.e. 7.5-10 MJ NEL
        QTest::newRow("lamb, energy")
            << QStringLiteral("Агнета за угояване") << QStringLiteral("НЕЛ") << true << 7.5 << 10.0;
        // NRC (2007): 30 kg lamb, 1.2-1.5 kg DM; lower limit 90 % of the prediction
        QTest::newRow("lamb, intake")
            << QStringLiteral("Агнета за угояване") << QStringLiteral("СВ") << true << 1.1 << 1.4;
    }
    void normFormulasLieInPublishedRanges()
    {
        QFETCH(QString, category);
        QFETCH(QString, indicator);
        QFETCH(bool, lower);
        QFETCH(double, low);
        QFETCH(double, high);
        const int animal = categoryCodes().value(category);
        const int pkzt = indicatorCodes().value(indicator);
        // A misspelt category or designation in a data row gives code 0 and fails here, not later
        // as a missing norm.
        QVERIFY(animal > 0 && pkzt > 0);
        const QHash<int, double> values = parameterDefaults().value(animal);
        int found = 0;
        for (const Row &term : rows(QStringLiteral("DNDPND"))) {
            // Terms with a determining indicator, where NDPND_OCODE isn't 0, are skipped: their
            // number is a coefficient of another amount and can't be compared with a range per
            // day.
            if (term.value(QStringLiteral("NDPND_ACODE")).toInt() != animal ||
                term.value(QStringLiteral("NDPND_DCODE")).toInt() != pkzt ||
                term.value(QStringLiteral("NDPND_MINMAX")).toBool() != lower ||
                term.value(QStringLiteral("NDPND_OCODE")).toInt() != 0)
                continue;
            double value = 0;
            const QString error =
                checkFormula(term.value(QStringLiteral("NDPND_MKOEF")).toString(), values, value);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QVERIFY2(value >= low && value <= high, qPrintable(QString::number(value)));
            ++found;
        }
        // Exactly one term must match. None would mean that the norm is missing; two would add up
        // to the limit, so neither alone could be judged.
        QCOMPARE(found, 1);
    }

    // A least-cost ration of every category from the standard ingredients
    // (those marked for every new base ration or concentrate) meets all its
    // norms: indicator limits, raw-material limits and dry-matter group limits,
    // every limit taken at its category's defaults without tolerances. GLPK
    // decides; the columns are kg of dry matter of each ingredient.
    void newRationOfEachCategoryIsFeasible()
    {
        const QHash<QString, int> categories = categoryCodes();
        const QHash<QString, int> pkztByOzn = indicatorCodes();
        const QHash<int, QHash<int, double>> defaults = parameterDefaults();
        const int wlaga = pkztByOzn.value(QStringLiteral("ВЛ"));
        const int suho = pkztByOzn.value(QStringLiteral("СВ"));
        // The measure of each indicator decides below whether its values have to be scaled.
        QHash<int, int> pkztDim;
        for (const Row &row : rows(QStringLiteral("DPkzt")))
            pkztDim.insert(row.value(QStringLiteral("PKZT_CODE ID")).toInt(),
                           row.value(QStringLiteral("PKZT_DIM")).toInt());
        QHash<int, QHash<int, double>> raw; // ingredient -> indicator -> stored value
        for (const Row &row : rows(QStringLiteral("DHrSt"))) {
            // Unknown values are left out and so count as 0 in the programme: they add nothing
            // towards a lower limit.
            if (!row.value(QStringLiteral("HRST_STOIN")).isNull())
                raw[row.value(QStringLiteral("HRST_SRVN")).toInt()].insert(
                    row.value(QStringLiteral("HRST_PKZT")).toInt(),
                    row.value(QStringLiteral("HRST_STOIN")).toDouble());
        }
        // One variable of the programme, that is, one ingredient. Values and price are converted
        // to 1 kg of dry matter, so the solution can be read directly in kg of dry matter.
        struct Column {
            int code;
            int vid;
            double dryMatter;                // kg DM per kg as fed
            double price;                    // per kg DM
            QHash<int, double> perDryMatter; // amount in the norm's unit per kg DM
        };
        std::vector<Column> columns;
        QHash<int, int> columnOf;
        for (const Row &row : rows(QStringLiteral("DSrvn"))) {
            const int each = row.value(QStringLiteral("SRVN_EACH")).toInt();
            // Takes ingredients only, and of those the ones whose SRVN_EACH is 1, 2 or 3. Groups
            // and other ingredients get no column.
            if (!row.value(QStringLiteral("SRVN_SRVN")).toBool() || each < 1 || each > 3)
                continue;
            const int code = row.value(QStringLiteral("SRVN_CODE")).toInt();
            const QHash<int, double> &v = raw.value(code);
            // A moisture of 12 gives 0.88 kg of dry matter per kg as fed. The price stays 0 until
            // it is set below, as it needs this share.
            Column c{code,
                     row.value(QStringLiteral("SRVN_VID")).toInt(),
                     (100 - v.value(wlaga)) / 100,
                     0,
                     {}};
            // a dry matter of 100 with moisture gives the values per kg of dry matter
            const bool perDm = RealEqual(1, v.value(suho), 100) && v.value(wlaga) > 0;
            // Values given as fed are raised to the dry-matter basis: with a dry matter of 88 the
            // factor is 100 / 88 = 1.136, so a content of 10 becomes 11.36. Values already per dry
            // matter keep the factor 1.
            const double toDm = perDm ? 1 : 100 / v.value(suho);
            // Values in measure 1 are also multiplied by 0.01, so 20 becomes 0.2 per kg of dry
            // matter. The other measures are taken as they are.
            for (auto it = v.cbegin(); it != v.cend(); ++it)
                c.perDryMatter.insert(it.key(), it.value() * toDm *
                                                    (pkztDim.value(it.key()) == 1 ? 0.01 : 1));
            // A kg of dry matter contains 1 kg of dry matter, whatever the table says. This has to
            // follow the loop, which inserts the converted table value under the same key.
            c.perDryMatter.insert(suho, 1);
            // Dividing by 1000 and then by the dry-matter share turns the stored price into one
            // per kg of dry matter: 300 with a share of 0.88 gives 0.3 / 0.88 = 0.341.
            c.price = row.value(QStringLiteral("SRVN_CENA")).toDouble() / 1000 / c.dryMatter;
            // The size before the push is the index of the new column. The limits on single
            // ingredients find their column through this map.
            columnOf.insert(code, int(columns.size()));
            columns.push_back(c);
        }
        QVERIFY(columns.size() >= 8);
        const int n = int(columns.size());

        // These tables are read once, outside the loop, as rows() opens and scans a table at each
        // call.
        const QList<Row> normRows = rows(QStringLiteral("DNPkAll"));
        const QList<Row> termRows = rows(QStringLiteral("DNDPND"));
        const QList<Row> groupRows = rows(QStringLiteral("DNSumAll"));
        const QList<Row> limitRows = rows(QStringLiteral("DNSrAll"));
        for (auto it = categories.cbegin(); it != categories.cend(); ++it) {
            const int animal = it.value();
            const QHash<int, double> &values = defaults.value(animal);
            // A failed check inside the lambda records the failure but returns from the lambda
            // only, not from the test.
            auto evaluate = [&](const QVariant &stored, double &result) {
                const QString error = checkFormula(stored.toString(), values, result);
                QVERIFY2(error.isEmpty(), qPrintable(error));
            };
            LpTestProgramme lp;
            lp.colCount = n;
            // The order of the costs must match that of the columns, since the rows below address
            // both by the same index.
            for (const Column &c : columns)
                lp.cost.push_back(c.price);
            // indicator limits: amount - sum of koef x determining amount >=/<= free term
            QHash<QPair<int, bool>, LpTestRow> limits;
            for (const Row &term : termRows) {
                if (term.value(QStringLiteral("NDPND_ACODE")).toInt() != animal)
                    continue;
                const int pkzt = term.value(QStringLiteral("NDPND_DCODE")).toInt();
                const bool lower = term.value(QStringLiteral("NDPND_MINMAX")).toBool();
                // Several terms may form one limit, so the row is found by indicator and
                // direction, and each further term is added to it. The lookup creates an empty row
                // the first time.
                LpTestRow &r = limits[{pkzt, lower}];
                // Empty coefficients mark a new row. It starts with the amount of the indicator in
                // each ingredient; 'G' stands for at least and 'L' for at most.
                if (r.coef.empty()) {
                    r.coef.assign(n, 0);
                    r.sense = lower ? 'G' : 'L';
                    for (int j = 0; j < n; ++j)
                        r.coef[j] = columns[j].perDryMatter.value(pkzt);
                }
                double koef = 0;
                evaluate(term.value(QStringLiteral("NDPND_MKOEF")), koef);
                const int determining = term.value(QStringLiteral("NDPND_OCODE")).toInt();
                // A term without a determining indicator is a plain amount and goes to the
                // right-hand side, where several such terms add up.
                if (determining == 0) {
                    r.rhs += koef;
                } else {
                    // A term that depends on another indicator is moved to the left-hand side,
                    // because that amount is itself unknown. With a coefficient of 0.5, an
                    // ingredient holding 6 of the limited and 10 of the determining indicator gets
                    // 6 - 0.5 x 10 = 1.
                    for (int j = 0; j < n; ++j)
                        r.coef[j] -= koef * columns[j].perDryMatter.value(determining);
                }
            }
            int normCount = 0;
            for (const Row &norm : normRows)
                normCount += norm.value(QStringLiteral("NPKALL_ACODE")).toInt() == animal;
            // Guards against norms without terms: they would leave no row, and the programme would
            // be easier to solve than the real task.
            QVERIFY(limits.size() >= normCount);
            for (const LpTestRow &r : std::as_const(limits))
                lp.rows.push_back(r);
            // dry-matter group limits
            for (const Row &group : groupRows) {
                if (group.value(QStringLiteral("NSUMALL_ACODE")).toInt() != animal)
                    continue;
                const int vid = group.value(QStringLiteral("NSUMALL_VIDCODE")).toInt();
                // Builds one row for a bound of the group. A formula takes precedence over the
                // fixed number; if both are null there is no bound and no row, which differs from
                // a bound of 0.
                auto bound = [&](const char *number, const char *formula, char sense) {
                    QVariant fixed = group.value(QString::fromLatin1(number));
                    double rhs = fixed.toDouble();
                    if (!group.value(QString::fromLatin1(formula)).isNull())
                        evaluate(group.value(QString::fromLatin1(formula)), rhs);
                    else if (fixed.isNull())
                        return;
                    LpTestRow r{std::vector<double>(n, 0), sense, rhs};
                    // The row sums the dry matter of the ingredients of this kind, as each
                    // variable is already in kg of dry matter.
                    for (int j = 0; j < n; ++j)
                        r.coef[j] = columns[j].vid == vid ? 1 : 0;
                    lp.rows.push_back(r);
                };
                bound("NSUMALL_MINSUW", "NSUMALL_FMIN", 'G');
                bound("NSUMALL_MAXSUW", "NSUMALL_FMAX", 'L');
            }
            // raw-material limits of the standard ingredients
            for (const Row &limit : limitRows) {
                // A limit on an ingredient that has no column is skipped, because this ration
                // can't contain that ingredient.
                if (limit.value(QStringLiteral("NSRALL_ACODE")).toInt() != animal ||
                    !columnOf.contains(limit.value(QStringLiteral("NSRALL_SCODE")).toInt()))
                    continue;
                const int j = columnOf.value(limit.value(QStringLiteral("NSRALL_SCODE")).toInt());
                // Works like the lambda for the groups, but for a single column. The formula may
                // be a null pointer where the limit has only a fixed number.
                auto bound = [&](const char *field, const char *formula, bool asFed, char sense) {
                    QVariant fixed = limit.value(QString::fromLatin1(field));
                    double rhs = fixed.toDouble();
                    if (formula && !limit.value(QString::fromLatin1(formula)).isNull())
                        evaluate(limit.value(QString::fromLatin1(formula)), rhs);
                    else if (fixed.isNull())
                        return;
                    LpTestRow r{std::vector<double>(n, 0), sense, rhs};
                    // A limit in kg as fed needs the variable converted back: with a dry-matter
                    // share of 0.88, 1 kg of dry matter is 1.136 kg of feed.
                    r.coef[j] = asFed ? 1 / columns[j].dryMatter : 1;
                    lp.rows.push_back(r);
                };
                bound("NSRALL_MINSU", "NSRALL_FMIN", false, 'G');
                bound("NSRALL_MAXSU", "NSRALL_FMAX", false, 'L');
                // The two limits as fed have no formula field. They are added beside those in dry
                // matter, so an ingredient can be bound by both.
                bound("NSRALL_MIN", nullptr, true, 'G');
                bound("NSRALL_MAX", nullptr, true, 'L');
            }
            const GlpkOutcome outcome = solveWithGlpk(lp);
            // Contradictory norms leave the programme without a solution, and the message then
            // names the category.
            QVERIFY2(outcome.optimal, qPrintable(it.key()));
            QString mix;
            for (int j = 0; j < n; ++j) {
                // Leaves out amounts that are zero but for rounding, so the printed mixture lists
                // only the ingredients used.
                if (outcome.x[j] > 1e-6)
                    mix +=
                        QStringLiteral(" %1:%2").arg(columns[j].code).arg(outcome.x[j], 0, 'f', 3);
            }
            // Printed for the reader, not checked: the test demands that a solution exists, not a
            // certain price or mixture.
            qInfo("%s: %.2f per day, kg DM by ingredient code%s", qPrintable(it.key()),
                  outcome.objective, qPrintable(mix));
        }
    }

    // A new user gets the database, the folders beside it and the alias; a
    // second install leaves the user's database as it is.
    void installPutsTheDatabaseInPlaceOnce_data()
    {
        QTest::addColumn<QString>("homeName");
        QTest::newRow("plain home") << QStringLiteral("home");
        // a comma must not turn the alias path into a list when read back
        QTest::newRow("home with comma and blank") << QStringLiteral("Иван, Петров");
    }
    void installPutsTheDatabaseInPlaceOnce()
    {
        // Each data row gets its own temporary folder, so the first install always meets a home
        // without database or alias.
        QFETCH(QString, homeName);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString home = tmp.filePath(homeName);
        QVERIFY(QDir().mkpath(home));

        QString output;
        QCOMPARE(install(home, &output), 0);
        const QString folder = defaultFolder(home);
        const QString database = folder + QStringLiteral("/deved.sqlite");
        // Shows the script's output on failure, as an exit code of 0 alone doesn't tell what was
        // done.
        QVERIFY2(QFile::exists(database), qPrintable(output));
        QCOMPARE(fileHash(database), fileHash(shippedDatabase()));
        // the files of the sample rations beside it
        const QDir rations(QFileInfo(shippedDatabase()).absolutePath() +
                           QStringLiteral("/rations"));
        // The loop below would also pass on an empty folder, so a minimum of files is required
        // first.
        QVERIFY(rations.entryList(QDir::Files).size() >= 30);
        for (const QString &name : rations.entryList(QDir::Files))
            QCOMPARE(fileHash(folder + u'/' + name), fileHash(rations.filePath(name)));
        // These two folders belong next to the database folder, not inside it.
        QVERIFY(QFileInfo(folder + QStringLiteral("/../Settings")).isDir());
        QVERIFY(QFileInfo(folder + QStringLiteral("/../ArchDay")).isDir());
        // The installed database must be writable for its user, whatever the permissions of the
        // built file.
        QVERIFY(QFileInfo(database).isWritable());

        QSettings aliases(aliasesFile(home), QSettings::IniFormat);
        aliases.beginGroup(QStringLiteral("Deved"));
        const QVariant path = aliases.value(QStringLiteral("PATH"));
        // QSettings reads an unquoted value with a comma as a string list. The type is therefore
        // checked before the text, which is what the second data row is for.
        QCOMPARE(path.typeId(), QMetaType::QString);
        QCOMPARE(path.toString(), folder);
        // and as the program's own alias registry reads it
        QCOMPARE(db::Aliases(aliasesFile(home)).path(QStringLiteral("Deved")), folder);

        // the user's own data since the first install
        {
            // The appended bytes make the file differ from the shipped one, so a second install
            // that copied it again would change the hash. The block closes the file before it is
            // hashed.
            QFile file(database);
            QVERIFY(file.open(QIODevice::Append));
            file.write("user data");
        }
        const QByteArray userHash = fileHash(database);
        const QByteArray aliasesBefore = fileHash(aliasesFile(home));
        // The repeated run also has to report success, although it changes neither the database
        // nor the aliases file.
        QCOMPARE(install(home, &output), 0);
        QCOMPARE(fileHash(database), userHash);
        QCOMPARE(fileHash(aliasesFile(home)), aliasesBefore);
    }

    // A user who already has an alias "Deved" (any letter case) or the
    // default folder gets nothing: neither database nor alias.
    void installLeavesAnExistingSetupAlone()
    {
        {
            QTemporaryDir home;
            QVERIFY(QDir().mkpath(home.filePath(QStringLiteral(".config/QUELB"))));
            QFile ini(aliasesFile(home.path()));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            // The group is in lower case and points to another folder; it must still be recognised
            // as the alias.
            ini.write("[Other]\nPATH=/srv/x\n\n[deved]\nPATH=/srv/zelta\n");
            // Closing writes the buffered text to disk, so the hash below covers the complete
            // file.
            ini.close();
            const QByteArray before = fileHash(ini.fileName());
            // Leaving an existing setup alone is a normal outcome for the script, not an error.
            QCOMPARE(install(home.path()), 0);
            QVERIFY(!QFileInfo::exists(defaultFolder(home.path())));
            QCOMPARE(fileHash(ini.fileName()), before);
        }
        {
            QTemporaryDir home;
            const QString folder = defaultFolder(home.path());
            // Here only the folder exists, empty and without an alias. That is enough to stop the
            // install, and no aliases file may be created either.
            QVERIFY(QDir().mkpath(folder));
            QCOMPARE(install(home.path()), 0);
            QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/deved.sqlite")));
            QVERIFY(!QFileInfo::exists(aliasesFile(home.path())));
        }
    }

    // An existing aliases file keeps its groups; the new alias is added.
    void installAddsTheAliasToAnExistingFile()
    {
        QTemporaryDir home;
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral(".config/QUELB"))));
        QFile ini(aliasesFile(home.path()));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The text deliberately ends without a line break. If the script appended its group
        // directly, the header would become part of this path, and the comparison with /srv/other
        // below would fail.
        ini.write("[Other]\nPATH=/srv/other");
        ini.close();
        QCOMPARE(install(home.path()), 0);
        // Reading the result through QSettings checks that the file as a whole is still valid, not
        // just that the new text is in it.
        QSettings aliases(ini.fileName(), QSettings::IniFormat);
        QCOMPARE(aliases.value(QStringLiteral("Other/PATH")).toString(),
                 QStringLiteral("/srv/other"));
        QCOMPARE(aliases.value(QStringLiteral("Deved/PATH")).toString(),
                 defaultFolder(home.path()));
    }
};

// The generated main runs initTestCase first and cleanupTestCase last, around the tests above.
QTEST_MAIN(TestShippedDatabase)
#include "test_shipped_database.moc"
