/*
 * Turns the CSV files of a content folder into records for a ContentSink, checking cells and
 * replacing names by the codes the sink returned for earlier records. readCsv parses one file into
 * a CsvTable; Loader then runs its steps in a fixed order, where each step works on the shared
 * m_table and fills the hashes that later steps look up. The first bad cell or refused record puts
 * a text into m_error and ends the run. Records already handed over are not withdrawn here, so the
 * caller has to discard them, as main does by committing only after success.
 */
#include "data/ShippedContent.h"

#include "core/IZP.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>

#include <cmath>
#include <functional>

bool readCsv(const QString &path, CsvTable &table, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: cannot open (%2)").arg(path, file.errorString());
        return false;
    }
    const QString text = QString::fromUtf8(file.readAll());
    table = CsvTable();
    table.fileName = QFileInfo(path).fileName();

    QStringList cells;
    QString cell;
    bool inQuotes = false;
    bool atLineStart = true;
    bool comment = false;
    int line = 1;
    int rowLine = 1;
    auto endRow = [&]() -> bool {
        // No comma follows the last cell of a row, so it is still in the buffer and is added here.
        cells << cell;
        cell.clear();
        // An empty line yields exactly one empty cell and is skipped. A line with a lone comma
        // yields two and counts as a row.
        const bool blank = cells.size() == 1 && cells.first().isEmpty();
        if (!blank) {
            if (table.header.isEmpty()) {
                table.header = cells;
            } else if (cells.size() != table.header.size()) {
                error = QStringLiteral("%1:%2: %3 cells, the header has %4")
                            .arg(table.fileName)
                            .arg(rowLine)
                            .arg(cells.size())
                            .arg(table.header.size());
                return false;
            } else {
                table.rows << cells;
                table.lineNumbers << rowLine;
            }
        }
        cells.clear();
        return true;
    };

    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Nothing inside a comment line is interpreted, so a quote or comma there cannot upset the
        // parsing of the next row.
        if (comment) {
            if (c == u'\n') {
                comment = false;
                atLineStart = true;
                ++line;
            }
            continue;
        }
        // A # opens a comment only as the very first character of a line outside quotes; after a
        // blank or inside a cell it is data.
        if (atLineStart && !inQuotes) {
            rowLine = line;
            if (c == u'#') {
                comment = true;
                continue;
            }
        }
        atLineStart = false;
        if (inQuotes) {
            if (c == u'"') {
                // Two quotes in a row within a quoted cell stand for one: "a""b" gives a"b. The
                // extra step over the second quote keeps it from being taken as the closing one.
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    cell += u'"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                if (c == u'\n')
                    ++line;
                // Commas, line feeds and carriage returns are kept as part of the cell while the
                // quote is open.
                cell += c;
            }
        } else if (c == u'"') {
            // A quote opens a quoted stretch wherever it stands, not just at the start of a cell:
            // ab"c,d"e is the single cell abc,de.
            inQuotes = true;
        } else if (c == u',') {
            cells << cell;
            cell.clear();
        } else if (c == u'\r') {
            // CR LF and LF both end a line
        } else if (c == u'\n') {
            if (!endRow())
                return false;
            atLineStart = true;
            ++line;
        } else {
            cell += c;
        }
    }
    // Text that ends inside quotes has swallowed all the rows after the opening quote; the line
    // given is where that row began.
    if (inQuotes) {
        error = QStringLiteral("%1:%2: unterminated quote").arg(table.fileName).arg(rowLine);
        return false;
    }
    // Takes in a last row without a line end. After a final line feed both buffers are empty, so
    // no extra row arises.
    if (!cell.isEmpty() || !cells.isEmpty()) {
        if (!endRow())
            return false;
    }
    if (table.header.isEmpty()) {
        error = QStringLiteral("%1: no header row").arg(table.fileName);
        return false;
    }
    return true;
}

namespace {

// The state of one load: the codes that later files refer to by name.
class Loader {
public:
    // The sink is kept by reference and has to outlive the loader.
    Loader(const QString &folder, ContentSink &sink) : m_folder(folder), m_sink(sink) {}

    bool run(QString &error)
    {
        BuildFormulaFuncs();
        // Each step may use only what earlier ones stored. The price file is handled twice for
        // this reason: readPrices must precede ingredients, which stores the latest price, and
        // prices must follow it, since its records need the ingredient codes. Likewise normTerms
        // needs the norm rows made by normIndicators.
        const std::function<bool()> steps[] = {
            [this] { return indicators(); },      [this] { return indicatorTerms(); },
            [this] { return parameterUnits(); },  [this] { return parameters(); },
            [this] { return readPrices(); },      [this] { return ingredients(); },
            [this] { return nutritiveValues(); }, [this] { return prices(); },
            [this] { return animals(); },         [this] { return normParameters(); },
            [this] { return normIndicators(); },  [this] { return normTerms(); },
            [this] { return normGroups(); },      [this] { return normIngredients(); },
        };
        for (const auto &step : steps) {
            if (!step()) {
                error = m_error;
                return false;
            }
        }
        return true;
    }

private:
    // What later steps need of a stored indicator: the code the sink gave it, and the order, dim
    // and prec that nutritiveValues copies into its records.
    struct Indicator {
        qint64 code;
        int order;
        int dim;
        int prec;
    };
    // The key of a DNPkAll record and the dim given in that row; normTerms writes both into the
    // terms that belong to it.
    struct NormRow {
        qint64 key;
        int dim;
    };

    // Replaces m_table, so from here on cell and fail refer to this file. The named columns are
    // checked once, which lets cell index by name without a test; a step must list here each
    // column it reads. Further columns and another column order are accepted.
    bool open(const QString &name, const QStringList &columns)
    {
        if (!readCsv(QDir(m_folder).filePath(name), m_table, m_error))
            return false;
        for (const QString &column : columns) {
            if (m_table.column(column) < 0)
                return fail(-1, QStringLiteral("missing column %1").arg(column));
        }
        return true;
    }

    bool fail(int row, const QString &message)
    {
        m_error = row < 0 ? QStringLiteral("%1: %2").arg(m_table.fileName, message)
                          : QStringLiteral("%1:%2: %3")
                                .arg(m_table.fileName)
                                .arg(m_table.lineNumbers.at(row))
                                .arg(message);
        return false;
    }

    // The column must have passed the check in open, as a missing one would give a negative index.
    // Blanks at both ends are dropped even when the cell was quoted, so names compare without
    // them.
    QString cell(int row, const QString &column) const
    {
        return m_table.rows.at(row).at(m_table.column(column)).trimmed();
    }

    // An integer cell; empty gives a null value when allowed.
    bool integer(int row, const QString &column, QVariant &value, bool allowEmpty = true)
    {
        const QString text = cell(row, column);
        if (text.isEmpty()) {
            value = QVariant();
            // An empty cell succeeds with a null value when allowed; otherwise the right-hand side
            // records the error and gives false.
            return allowEmpty || fail(row, QStringLiteral("%1 is empty").arg(column));
        }
        bool ok = false;
        // Text such as 3.0 or 1e2 is refused, not rounded, because toInt accepts whole numbers
        // only.
        const int number = text.toInt(&ok);
        if (!ok)
            return fail(row, QStringLiteral("%1 \"%2\" is not a whole number").arg(column, text));
        value = number;
        return true;
    }

    // Empty gives null and not 0, so "no value" and "zero" remain distinct in the database. A
    // caller that needs a number has to test for null itself, as readPrices and normParameters do.
    bool real(int row, const QString &column, QVariant &value)
    {
        const QString text = cell(row, column);
        if (text.isEmpty()) {
            value = QVariant();
            return true;
        }
        bool ok = false;
        const double number = text.toDouble(&ok);
        // The decimal sign is a point in any locale: 2.5 passes, 2,5 does not. Texts like inf and
        // nan can convert successfully, hence the separate test for a finite value.
        if (!ok || !std::isfinite(number))
            return fail(row, QStringLiteral("%1 \"%2\" is not a number").arg(column, text));
        value = number;
        return true;
    }

    bool flag(int row, const QString &column, bool &value)
    {
        // Unlike the numeric cells, a flag may not be left empty; only 0 and 1 pass.
        const QString text = cell(row, column);
        if (text == u"1" || text == u"0") {
            value = text == u"1";
            return true;
        }
        return fail(row, QStringLiteral("%1 must be 0 or 1").arg(column));
    }

    // A formula in display form turned into stored form; empty stays null.
    bool formula(int row, const QString &column, QVariant &value)
    {
        const QString text = cell(row, column);
        if (text.isEmpty()) {
            value = QVariant();
            return true;
        }
        QString stored;
        // Names are resolved against m_params, which parameters fills, so formula columns can be
        // read only in steps after it. An empty conversion result counts as a failure too, which
        // keeps a blank formula from being stored in place of null.
        if (!SaveConvert(text, m_params, stored) || stored.isEmpty())
            return fail(row,
                        QStringLiteral("%1 \"%2\" names an unknown parameter").arg(column, text));
        value = stored;
        return true;
    }

    bool append(int row, const QString &table, const ContentFields &fields, qint64 *key = nullptr)
    {
        QString error;
        // Only a negative result means failure. TableSink gives 0 for a table without an automatic
        // key, so a key should be asked for only where the table has one. It is left untouched on
        // failure.
        const qint64 code = m_sink.append(table, fields, error);
        if (code < 0)
            return fail(row, QStringLiteral("%1: %2").arg(table, error));
        if (key)
            *key = code;
        return true;
    }

    // Serves each hash from name to code or record. The match is exact, letter case included, and
    // value changes only on success. No name is ever stored empty, so an empty cell fails here;
    // for optional references the callers test for emptiness first and keep their default.
    template <typename Map>
    bool lookup(int row, const Map &map, const QString &column, typename Map::mapped_type &value)
    {
        const QString name = cell(row, column);
        const auto it = map.constFind(name);
        if (it == map.constEnd())
            return fail(row, QStringLiteral("%1 \"%2\" is not defined").arg(column, name));
        value = *it;
        return true;
    }

    bool indicators()
    {
        if (!open(QStringLiteral("indicators.csv"),
                  {"name", "ozn", "dim", "ddim", "prec", "zero", "me", "toward"}))
            return false;
        for (int r = 0; r < m_table.rows.size(); ++r) {
            QVariant dim, ddim, prec, toward;
            bool zero = false, me = false;
            if (!integer(r, "dim", dim, false) || !integer(r, "ddim", ddim, false) ||
                !integer(r, "prec", prec, false) || !flag(r, "zero", zero) || !flag(r, "me", me))
                return false;
            const QString name = cell(r, "name");
            const QString ozn = cell(r, "ozn");
            if (name.isEmpty() || ozn.isEmpty())
                return fail(r, QStringLiteral("name and designation are required"));
            if (m_indicatorByOzn.contains(ozn))
                return fail(r, QStringLiteral("designation %1 is used twice").arg(ozn));
            // The reference is looked up among the rows stored so far. An indicator can thus point
            // only to one higher up in the file, and not to itself, since its own entry is added
            // after the record is written.
            if (!cell(r, "toward").isEmpty()) {
                Indicator ref;
                if (!lookup(r, m_indicatorByOzn, "toward", ref))
                    return false;
                toward = ref.code;
            }
            // The display order is the position among the data rows, counted from 1; moving a row
            // in the file changes it.
            const int order = r + 1;
            qint64 code = 0;
            if (!append(r, "DPkzt",
                        {{"PKZT_ORDER", order},
                         {"PKZT_NAME", name},
                         {"PKZT_OZN", ozn},
                         {"PKZT_DIM", dim},
                         {"PKZT_DDIM", ddim},
                         {"PKZT_PREC", prec},
                         {"PKZT_ZERO", zero},
                         {"PKZT_ME", me},
                         {"PKZT_TOWARD", toward}},
                        &code))
                return false;
            m_indicatorByOzn.insert(ozn, {code, order, dim.toInt(), prec.toInt()});
            // Kept beside the hash because a QHash has no order, while nutritiveValues goes
            // through the indicators in file order.
            m_indicatorOzns << ozn;
        }
        return true;
    }

    bool indicatorTerms()
    {
        if (!open(QStringLiteral("indicator_terms.csv"),
                  {"dependent", "order", "determining", "ddim", "odim", "koef"}))
            return false;
        for (int r = 0; r < m_table.rows.size(); ++r) {
            Indicator dependent;
            // A blank determining cell is stored as code 0, not as null, and marks a term that
            // depends on no other indicator.
            qint64 determining = 0;
            QVariant order, ddim, odim, koef;
            if (!lookup(r, m_indicatorByOzn, "dependent", dependent) ||
                !integer(r, "order", order, false) || !integer(r, "ddim", ddim) ||
                !integer(r, "odim", odim) || !real(r, "koef", koef))
                return false;
            if (!cell(r, "determining").isEmpty()) {
                Indicator ref;
                if (!lookup(r, m_indicatorByOzn, "determining", ref))
                    return false;
                determining = ref.code;
            }
            if (!append(r, "DPDPND",
                        {{"PDPND_ORDER", order},
                         {"PDPND_DCODE", dependent.code},
                         {"PDPND_OCODE", determining},
                         {"PDPND_DDIM", ddim},
                         {"PDPND_ODIM", odim},
                         {"PDPND_KOEF", koef}}))
                return false;
        }
        return true;
    }

    bool parameterUnits()
    {
        if (!open(QStringLiteral("parameter_units.csv"), {"name"}))
            return false;
        for (int r = 0; r < m_table.rows.size(); ++r) {
            const QString name = cell(r, "name");
            // The name is the only handle parameters.csv has on a unit, so it must be present and
            // unique.
            if (name.isEmpty() || m_unitByName.contains(name))
                return fail(r, QStringLiteral("unit name empty or used twice"));
            qint64 code = 0;
            if (!append(r, "DPARDIM", {{"PARDIM_NAME", name}}, &code))
                return false;
            m_unitByName.insert(name, code);
        }
        return true;
    }

    bool parameters()
    {
        if (!open(QStringLiteral("parameters.csv"), {"name", "ozn", "unit"}))
            return false;
        for (int r = 0; r < m_table.rows.size(); ++r) {
            const QString name = cell(r, "name");
            const QString ozn = cell(r, "ozn");
            if (name.isEmpty() || ozn.isEmpty())
                return fail(r, QStringLiteral("name and designation are required"));
            // Designations are unique across parameters and indicators together: if CP is already
            // an indicator, a parameter CP is refused.
            if (m_paramByOzn.contains(ozn) || m_indicatorByOzn.contains(ozn))
                return fail(r, QStringLiteral("designation %1 is used twice").arg(ozn));
            // Stays null when the parameter has no unit; a unit that is given must exist in
            // parameter_units.csv.
            QVariant unit;
            QString unitName = cell(r, "unit");
            if (!unitName.isEmpty()) {
                qint64 code = 0;
                if (!lookup(r, m_unitByName, "unit", code))
                    return false;
                unit = code;
            }
            qint64 code = 0;
            if (!append(r, "DPARAM",
                        {{"PARAM_ORDER", r + 1},
                         {"PARAM_NAME", name},
                         {"PARAM_OZN", ozn},
                         {"PARAM_DIM", unit}},
                        &code))
                return false;
            m_paramByOzn.insert(ozn, code);
            // Runs only after the record is stored, because the list needs the code that the sink
            // returned.
            AppendFormulaParam(m_params, ozn, int(code), unitName);
        }
        return true;
    }

    // Prices are read before the ingredients, whose current price is the
    // latest dated one.
    bool readPrices()
    {
        if (!open(QStringLiteral("prices.csv"), {"ingredient", "date", "price"}))
            return false;
        // The rows are copied since ingredients will replace m_table, and prices needs them again
        // after that.
        m_prices = m_table;
        for (int r = 0; r < m_prices.rows.size(); ++r) {
            const QDate date = QDate::fromString(cell(r, "date"), Qt::ISODate);
            QVariant price;
            if (!date.isValid())
                return fail(r, QStringLiteral("date must be YYYY-MM-DD"));
            // The null test is needed as real accepts an empty cell. A price of 0 is refused as
            // well.
            if (!real(r, "price", price) || price.isNull() || price.toDouble() <= 0)
                return fail(r, QStringLiteral("price must be above 0"));
            const QString name = cell(r, "ingredient");
            // A name seen for the first time gets a pair with an invalid date, which the next test
            // treats as older than any date. With rows 2024-03-01 at 0.40 and 2024-01-15 at 0.35
            // the price kept is 0.40, whatever their order; for equal dates the earlier row wins.
            // The names themselves are checked later, at the end of ingredients.
            auto &latest = m_latestPrice[name];
            if (!latest.first.isValid() || date > latest.first)
                latest = {date, price.toDouble()};
        }
        return true;
    }

    bool ingredients()
    {
        if (!open(QStringLiteral("ingredients.csv"),
                  {"name", "parent", "ingredient", "vid", "prec", "kprec", "me", "each", "source"}))
            return false;
        // Counts the children met so far under each owner, with owner 0 as the top level. The
        // first two rows under one group get order 1 and 2, and the first row under another starts
        // at 1 again.
        QHash<qint64, int> childCount;
        for (int r = 0; r < m_table.rows.size(); ++r) {
            const QString name = cell(r, "name");
            // Names are unique over the whole tree, groups included, because the other files refer
            // to an ingredient by its bare name without a path.
            if (name.isEmpty() || m_srvnByName.contains(name))
                return fail(r, QStringLiteral("name empty or used twice in the tree"));
            qint64 owner = 0;
            if (!cell(r, "parent").isEmpty()) {
                // Only groups from rows above are found, so a parent must come before its children
                // and an ingredient can have none.
                if (!lookup(r, m_groupByName, "parent", owner))
                    return false;
            }
            bool isIngredient = false, me = false;
            QVariant vid, prec, kprec, each;
            if (!flag(r, "ingredient", isIngredient) || !flag(r, "me", me) ||
                !integer(r, "vid", vid) || !integer(r, "prec", prec) ||
                !integer(r, "kprec", kprec) || !integer(r, "each", each, false))
                return false;
            // These three may be blank for a group but not for an ingredient, which is why integer
            // lets them pass as null and the test follows here.
            if (isIngredient && (vid.isNull() || prec.isNull() || kprec.isNull()))
                return fail(r, QStringLiteral("an ingredient needs vid, prec and kprec"));
            // An ingredient without a dated price keeps a null price; this is no error.
            QVariant price;
            const auto latest = m_latestPrice.constFind(name);
            if (latest != m_latestPrice.constEnd())
                price = latest->second;
            const QString source = cell(r, "source");
            qint64 code = 0;
            if (!append(r, "DSrvn",
                        {{"SRVN_ORDER", ++childCount[owner]},
                         {"SRVN_NAME", name},
                         {"SRVN_CENA", price},
                         {"SRVN_PREC", prec},
                         {"SRVN_PRINT", false},
                         {"SRVN_VID", vid},
                         {"SRVN_OWNER", owner},
                         {"SRVN_SRVN", isIngredient},
                         {"SRVN_ME", me},
                         {"SRVN_EACH", each},
                         {"SRVN_KPREC", kprec},
                         {"SRVN_READ", source.isEmpty() ? QVariant() : QVariant(source)}},
                        &code))
                return false;
            m_srvnByName.insert(name, code);
            if (isIngredient) {
                m_ingredientByName.insert(name, code);
                // The size is taken after the insert above, so the first ingredient gets 1. Groups
                // are not counted: group, ingredient, group, ingredient gives the two ingredients
                // 1 and 2.
                m_treeOrder.insert(name, m_ingredientByName.size());
            } else {
                m_groupByName.insert(name, code);
            }
        }
        // Runs once the whole tree is known. A price row that names a group fails as well as one
        // with an unknown name. A QHash has no fixed order, so with several wrong names any one of
        // them may be reported.
        for (auto it = m_latestPrice.constBegin(); it != m_latestPrice.constEnd(); ++it) {
            if (!m_ingredientByName.contains(it.key())) {
                // Puts the price table back so that the message names prices.csv and not
                // ingredients.csv.
                m_table = m_prices;
                return fail(-1, QStringLiteral("price of an unknown ingredient %1").arg(it.key()));
            }
        }
        return true;
    }

    bool nutritiveValues()
    {
        // The required columns are built from the stored indicators, so a new row in
        // indicators.csv calls for a new column here, even if its cells are blank.
        if (!open(QStringLiteral("nutritive_values.csv"),
                  QStringList{"ingredient"} + m_indicatorOzns))
            return false;
        QSet<QString> seen;
        for (int r = 0; r < m_table.rows.size(); ++r) {
            qint64 srvn = 0;
            if (!lookup(r, m_ingredientByName, "ingredient", srvn))
                return false;
            // A second row would give the ingredient two records for each indicator.
            if (seen.contains(cell(r, "ingredient")))
                return fail(r, QStringLiteral("ingredient listed twice"));
            seen.insert(cell(r, "ingredient"));
            // Writes one record per indicator even when the cell is empty, with a null value then:
            // 2 ingredients and 30 indicators make 60 records. Order, dim and prec are copied from
            // the indicator, since this file has no columns for them.
            for (const QString &ozn : std::as_const(m_indicatorOzns)) {
                const Indicator &indicator = m_indicatorByOzn[ozn];
                QVariant value;
                if (!real(r, ozn, value))
                    return false;
                if (!append(r, "DHrSt",
                            {{"HRST_ORDER", indicator.order},
                             {"HRST_SRVN", srvn},
                             {"HRST_PKZT", indicator.code},
                             {"HRST_STOIN", value},
                             {"HRST_DIM", indicator.dim},
                             {"HRST_PREC", indicator.prec}}))
                    return false;
            }
        }
        return true;
    }

    bool prices()
    {
        // Works on the copy from readPrices, where the dates and prices were already checked, so
        // the date is parsed again below without a test. All dated prices are stored, not just the
        // latest.
        m_table = m_prices;
        for (int r = 0; r < m_table.rows.size(); ++r) {
            qint64 srvn = 0;
            QVariant price;
            if (!lookup(r, m_ingredientByName, "ingredient", srvn) || !real(r, "price", price))
                return false;
            if (!append(r, "DCENI",
                        {{"CENI_SCODE", srvn},
                         {"CENI_DATE", QDate::fromString(cell(r, "date"), Qt::ISODate)},
                         {"CENI_CENA", price}}))
                return false;
        }
        return true;
    }

    bool animals()
    {
        if (!open(QStringLiteral("animals.csv"), {"name", "parent", "category"}))
            return false;
        QHash<qint64, int> childCount;
        QSet<QPair<qint64, QString>> names;
        for (int r = 0; r < m_table.rows.size(); ++r) {
            const QString name = cell(r, "name");
            qint64 owner = 0;
            // A blank parent leaves owner at 0, the top level. Otherwise the group has to stand
            // higher up in the file, as in ingredients.
            if (!cell(r, "parent").isEmpty() && !lookup(r, m_animalGroupByName, "parent", owner))
                return false;
            bool category = false;
            if (!flag(r, "category", category))
                return false;
            // Within one group a name may occur once; the same name under another owner passes
            // this test.
            if (name.isEmpty() || names.contains({owner, name}))
                return fail(r, QStringLiteral("name empty or used twice in one group"));
            names.insert({owner, name});
            qint64 code = 0;
            if (!append(r, "DAnimals",
                        {{"ANIMAL_NAME", name},
                         {"ANIMAL_OWNER", owner},
                         {"ANIMAL_ANML", category},
                         {"ANIMAL_ORDER", ++childCount[owner]}},
                        &code))
                return false;
            if (category) {
                // Categories face a stricter rule than groups, because the norm files name a
                // category without its parent.
                if (m_categoryByName.contains(name))
                    return fail(r, QStringLiteral("category names must be unique in this file"));
                m_categoryByName.insert(name, code);
            } else {
                // Groups with the same name may exist under different parents. The insert replaces
                // the earlier entry, so rows further down that name this parent are attached to
                // the latest such group.
                m_animalGroupByName.insert(name, code);
            }
        }
        return true;
    }

    bool normParameters()
    {
        if (!open(QStringLiteral("norm_parameters.csv"),
                  {"category", "parameter", "order", "value"}))
            return false;
        for (int r = 0; r < m_table.rows.size(); ++r) {
            qint64 category = 0, parameter = 0;
            QVariant order, value;
            if (!lookup(r, m_categoryByName, "category", category) ||
                !lookup(r, m_paramByOzn, "parameter", parameter) ||
                !integer(r, "order", order, false) || !real(r, "value", value))
                return false;
            // An empty cell passes real as null, so the missing value has to be caught here.
            if (value.isNull())
                return fail(r, QStringLiteral("a default value is required"));
            if (!append(r, "DNPARAM",
                        {{"NPARAM_ORDER", order},
                         {"NPARAM_ACODE", category},
                         {"NPARAM_PCODE", parameter},
                         {"NPARAM_STOIN", value}}))
                return false;
        }
        return true;
    }

    bool normIndicators()
    {
        if (!open(QStringLiteral("norm_indicators.csv"),
                  {"category", "order", "indicator", "dim", "prec", "minus", "plus", "toward",
                   "kmin", "kmax", "osn", "knc", "full"}))
            return false;
        for (int r = 0; r < m_table.rows.size(); ++r) {
            qint64 category = 0;
            Indicator indicator;
            QVariant order, dim, prec, minus, plus, toward, kmin, kmax;
            bool osn = false, knc = false, full = false;
            if (!lookup(r, m_categoryByName, "category", category) ||
                !lookup(r, m_indicatorByOzn, "indicator", indicator) ||
                !integer(r, "order", order, false) || !integer(r, "dim", dim, false) ||
                !integer(r, "prec", prec, false) || !real(r, "minus", minus) ||
                !real(r, "plus", plus) || !real(r, "kmin", kmin) || !real(r, "kmax", kmax) ||
                !flag(r, "osn", osn) || !flag(r, "knc", knc) || !flag(r, "full", full))
                return false;
            // The reference may be any known indicator; unlike the determining one in normTerms,
            // it need not be in the norm of this category.
            if (!cell(r, "toward").isEmpty()) {
                Indicator ref;
                if (!lookup(r, m_indicatorByOzn, "toward", ref))
                    return false;
                toward = ref.code;
            }
            // Both are signed deviations: -5 and 10 pass, while 5 as minus is refused. Null,
            // meaning none given, passes, and 0 is allowed on either side.
            if ((!minus.isNull() && minus.toDouble() > 0) ||
                (!plus.isNull() && plus.toDouble() < 0))
                return fail(r, QStringLiteral("minus must be 0 or negative, plus 0 or positive"));
            // The line feed between the parts keeps pairs apart that would otherwise join to the
            // same text, such as AB with C and A with BC. normTerms builds its keys in the same
            // way, so the two must change together.
            const QString key = cell(r, "category") + u'\n' + cell(r, "indicator");
            if (m_normRows.contains(key))
                return fail(r, QStringLiteral("indicator listed twice for the category"));
            qint64 normKey = 0;
            if (!append(r, "DNPkAll",
                        {{"NPKALL_ACODE", category},
                         {"NPKALL_ORDER", order},
                         {"NPKALL_PCODE", indicator.code},
                         {"NPKALL_DIM", dim},
                         {"NPKALL_PREC", prec},
                         {"NPKALL_MINUS", minus},
                         {"NPKALL_PLUS", plus},
                         {"NPKALL_TOWARD", toward},
                         {"NPKALL_KMIN", kmin},
                         {"NPKALL_KMAX", kmax},
                         {"NPKALL_OSN", osn},
                         {"NPKALL_KNC", knc},
                         {"NPKALL_FULL", full}},
                        &normKey))
                return false;
            // The dim kept is the one of this norm row, which may differ from that of the
            // indicator itself.
            m_normRows.insert(key, {normKey, dim.toInt()});
        }
        return true;
    }

    bool normTerms()
    {
        if (!open(QStringLiteral("norm_terms.csv"),
                  {"category", "indicator", "bound", "order", "determining", "koef"}))
            return false;
        QSet<QString> triples;
        for (int r = 0; r < m_table.rows.size(); ++r) {
            qint64 category = 0;
            Indicator indicator;
            QVariant order, koef;
            if (!lookup(r, m_categoryByName, "category", category) ||
                !lookup(r, m_indicatorByOzn, "indicator", indicator) ||
                !integer(r, "order", order, false) || !formula(r, "koef", koef))
                return false;
            const QString bound = cell(r, "bound");
            if (bound != u"min" && bound != u"max")
                return fail(r, QStringLiteral("bound must be min or max"));
            // A term belongs to a norm record, so its indicator must already be listed for the
            // same category. The iterator stays valid below because this step does not change
            // m_normRows.
            const auto norm =
                m_normRows.constFind(cell(r, "category") + u'\n' + cell(r, "indicator"));
            if (norm == m_normRows.constEnd())
                return fail(r, QStringLiteral("the indicator has no norm row in the category"));
            // Both stay 0 for a term without a determining indicator.
            qint64 determining = 0;
            int odim = 0;
            if (!cell(r, "determining").isEmpty()) {
                Indicator ref;
                if (!lookup(r, m_indicatorByOzn, "determining", ref))
                    return false;
                // Being a known indicator is not enough: the determining one must also have a norm
                // row in this category.
                if (!m_normRows.contains(cell(r, "category") + u'\n' + cell(r, "determining")))
                    return fail(r, QStringLiteral("the determining indicator is not in the norm"));
                determining = ref.code;
                // This dim comes from the indicator, whereas the dim of the dependent side is
                // taken from its norm row.
                odim = ref.dim;
            }
            // Identifies a term by codes and bound: category 7, indicator 12, no determining
            // indicator and min give 7/12/0/min. As 0 takes part too, each bound can have at most
            // one term without a determining indicator.
            const QString triple = QStringLiteral("%1/%2/%3/%4")
                                       .arg(category)
                                       .arg(indicator.code)
                                       .arg(determining)
                                       .arg(bound);
            if (triples.contains(triple))
                return fail(r,
                            QStringLiteral("a term repeats its determining indicator and bound"));
            triples.insert(triple);
            if (!append(r, "DNDPND",
                        {{"NDPND_NCODE", norm->key},
                         {"NDPND_ACODE", category},
                         {"NDPND_ORDER", order},
                         {"NDPND_DCODE", indicator.code},
                         {"NDPND_OCODE", determining},
                         {"NDPND_DDIM", norm->dim},
                         {"NDPND_ODIM", odim},
                         {"NDPND_MINMAX", bound == u"min"},
                         {"NDPND_MKOEF", koef}}))
                return false;
        }
        return true;
    }

    bool normGroups()
    {
        if (!open(QStringLiteral("norm_groups.csv"),
                  {"category", "group", "min", "max", "fmin", "fmax"}))
            return false;
        for (int r = 0; r < m_table.rows.size(); ++r) {
            qint64 category = 0;
            QVariant group, min, max, fmin, fmax;
            if (!lookup(r, m_categoryByName, "category", category) ||
                !integer(r, "group", group, false) || !real(r, "min", min) ||
                !real(r, "max", max) || !formula(r, "fmin", fmin) || !formula(r, "fmax", fmax))
                return false;
            // The same two group numbers are set in DMRestrGroups by buildSampleRations.
            if (group.toInt() != 3 && group.toInt() != 4)
                return fail(r,
                            QStringLiteral("group must be 3 (roughage) or 4 (concentrated feed)"));
            // A bound of 0 or below is no bound.
            for (QVariant *bound : {&min, &max}) {
                // Judged after rounding to two decimals: 0.004 becomes 0 and is stored as null,
                // 0.006 rounds to 0.01 and is kept with its own value. Negative numbers become
                // null as well, without an error.
                if (!bound->isNull() && std::round(bound->toDouble() * 100) <= 0)
                    *bound = QVariant();
            }
            if (!append(r, "DNSumAll",
                        {{"NSUMALL_ACODE", category},
                         {"NSUMALL_MINSUW", min},
                         {"NSUMALL_MAXSUW", max},
                         {"NSUMALL_VIDCODE", group},
                         {"NSUMALL_FMIN", fmin},
                         {"NSUMALL_FMAX", fmax}}))
                return false;
        }
        return true;
    }

    bool normIngredients()
    {
        if (!open(QStringLiteral("norm_ingredients.csv"),
                  {"category", "ingredient", "minsu", "maxsu", "min", "max", "kmin", "kmax", "fmin",
                   "fmax", "note"}))
            return false;
        for (int r = 0; r < m_table.rows.size(); ++r) {
            qint64 category = 0, srvn = 0;
            QVariant minsu, maxsu, min, max, kmin, kmax, fmin, fmax;
            if (!lookup(r, m_categoryByName, "category", category) ||
                !lookup(r, m_ingredientByName, "ingredient", srvn) || !real(r, "minsu", minsu) ||
                !real(r, "maxsu", maxsu) || !real(r, "min", min) || !real(r, "max", max) ||
                !real(r, "kmin", kmin) || !real(r, "kmax", kmax) || !formula(r, "fmin", fmin) ||
                !formula(r, "fmax", fmax))
                return false;
            // Formulas count as dry-matter limits, so a row with fmin and max is refused just like
            // one with minsu and max. A row with no limits at all passes.
            const bool dryMatter =
                !minsu.isNull() || !maxsu.isNull() || !fmin.isNull() || !fmax.isNull();
            if (dryMatter && (!min.isNull() || !max.isNull()))
                return fail(r, QStringLiteral("a row keeps either dry-matter or as-fed limits"));
            // Shares are fractions and not percentages: 0.15 passes, 15 is refused. Blank cells
            // mean no limit and are skipped.
            for (const QVariant *share : {&kmin, &kmax}) {
                if (!share->isNull() && (share->toDouble() < 0 || share->toDouble() > 1))
                    return fail(r, QStringLiteral("concentrate shares lie in 0..1"));
            }
            // The order is the ingredient's place in the tree and not the row's place in this
            // file. The lookup above has proved the name, so the entry exists in m_treeOrder.
            if (!append(r, "DNSrAll",
                        {{"NSRALL_ORDER", m_treeOrder.value(cell(r, "ingredient"))},
                         {"NSRALL_ACODE", category},
                         {"NSRALL_SCODE", srvn},
                         {"NSRALL_MINSU", minsu},
                         {"NSRALL_MAXSU", maxsu},
                         {"NSRALL_MIN", min},
                         {"NSRALL_MAX", max},
                         {"NSRALL_KMIN", kmin},
                         {"NSRALL_KMAX", kmax},
                         {"NSRALL_FMIN", fmin},
                         {"NSRALL_FMAX", fmax}}))
                return false;
            // A note goes into a table of its own, tied to the limits by the same category and
            // ingredient codes, and a record is written only when there is a text.
            const QString note = cell(r, "note");
            if (!note.isEmpty() &&
                !append(
                    r, "DNORMZBL",
                    {{"NORMZBL_ACODE", category}, {"NORMZBL_SCODE", srvn}, {"NORMZBL_NOTE", note}}))
                return false;
        }
        return true;
    }

    QString m_folder;
    ContentSink &m_sink;
    // Set by readCsv or fail. As the run ends with the first failing step, it holds the text of
    // that one failure.
    QString m_error;
    // The file the current step works on; a step that needs rows later has to copy them first.
    CsvTable m_table;
    CsvTable m_prices;

    QHash<QString, Indicator> m_indicatorByOzn;
    QStringList m_indicatorOzns;
    QHash<QString, qint64> m_unitByName;
    QHash<QString, qint64> m_paramByOzn;
    // Grows with each stored parameter and is read by formula, so it is complete only after
    // parameters has ended.
    TFormulaParamList m_params;
    QHash<QString, QPair<QDate, double>> m_latestPrice;
    // Holds groups and ingredients together and serves only to find repeated names. The two hashes
    // below divide the same entries, so that a parent must be a group and a price, value or limit
    // must belong to an ingredient.
    QHash<QString, qint64> m_srvnByName;
    QHash<QString, qint64> m_groupByName;
    QHash<QString, qint64> m_ingredientByName;
    QHash<QString, int> m_treeOrder;
    QHash<QString, qint64> m_animalGroupByName;
    QHash<QString, qint64> m_categoryByName;
    // The key is category, line feed and designation, as made in normIndicators.
    QHash<QString, NormRow> m_normRows;
};

} // namespace

// The loader lives for one call, so no codes carry over to another load. The error text is written
// only when the result is false.
bool loadShippedContent(const QString &folder, ContentSink &sink, QString &error)
{
    Loader loader(folder, sink);
    return loader.run(error);
}
