// Saving the open ration into the stored tables of its kind, and a base
// ration or concentrate as an ingredient of the catalogue.

#include "ration/RationSave.h"

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/IZP.h"
#include "core/RealUtil.h"
#include "ingredients/CeniModel.h"
#include "platform/db/DbError.h"
#include "platform/db/FailureText.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"

#include <optional>
#include "platform/ui/Dialogs.h"
#include "platform/ui/Hourglass.h"
#include "ration/LocalHrSt.h"

#include <QHash>
#include <QSet>

#include <set>
#include <tuple>

using db::Field;
using db::Table;

namespace {

QString str(const char *s)
{
    return QString::fromLatin1(s);
}

// The name as the duplicate tests compare it: no blanks, letter case ignored.
QString nameKey(const QString &name)
{
    // "Dry Cow 1" and "drycow1" both become DRYCOW1 and so count as the same name; a name of
    // blanks only gives an empty key, which checkHeader takes as no name.
    QString out;
    out.reserve(name.size());
    for (const QChar c : name)
        if (!c.isSpace())
            out += c;
    return out.toUpper();
}

bool blank(const QString &text)
{
    for (const QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

// A stored table limited to the rows of a filter while it is written; closed
// and unfiltered afterwards.
class Limited {
public:
    Limited(Table &t, const QString &filter) : m_t(t) { set(filter); }
    // The table is closed here, so values of its current row must be taken inside the scope;
    // writeRation reads the code of a new header before its Limited ends. The filter is cleared on
    // an exception as well.
    ~Limited()
    {
        m_t.close();
        m_t.setFilter(QString());
        m_t.setFiltered(false);
    }
    void set(const QString &filter)
    {
        m_t.close();
        m_t.setFilter(filter);
        m_t.setFiltered(true);
        m_t.open();
    }
    Limited(const Limited &) = delete;
    Limited &operator=(const Limited &) = delete;

private:
    Table &m_t;
};

// A working table shown with its filter switched off while it is read; the
// switch is set back afterwards.
class Unfiltered {
public:
    // The old state is captured in the initialiser list, before the body switches the filter off.
    // Declare it ahead of WorkRows, which copies the rows in its constructor and would otherwise
    // see only the filtered ones.
    explicit Unfiltered(Table &t) : m_t(t), m_on(t.filtered()) { m_t.setFiltered(false); }
    ~Unfiltered() { m_t.setFiltered(m_on); }
    Unfiltered(const Unfiltered &) = delete;
    Unfiltered &operator=(const Unfiltered &) = delete;

private:
    Table &m_t;
    bool m_on;
};

QString rationFilter(const QString &prefix, qint32 animal, qint32 code)
{
    return QStringLiteral("(") + prefix + QStringLiteral("ACODE='") + QString::number(animal) +
           QStringLiteral("') and (") + prefix + QStringLiteral("RCODE='") + QString::number(code) +
           QStringLiteral("')");
}

// The rows of a working table read once, without moving its current row and
// without its calculated fields.
class WorkRows {
public:
    // The field positions are mapped before the active test; a closed table then counts as one
    // without rows, so the writers loop zero times over it.
    explicit WorkRows(Table &t) : m_t(t)
    {
        for (int i = 0; i < t.fieldCount(); ++i)
            m_index.insert(t.field(i).fieldName(), i);
        if (!t.active())
            return;
        const int n = t.recordCount();
        m_rows.reserve(n);
        for (int i = 0; i < n; ++i)
            m_rows.push_back(t.rowAt(i));
    }
    int size() const { return int(m_rows.size()); }
    const QVariant &at(int row, const char *field) const
    {
        // The name must be spelled as the table spells it: QHash::value answers 0 for an unknown
        // name, which is the first column. The reference points into the copy and lives as long as
        // this object.
        return m_rows[size_t(row)][m_index.value(QString::fromLatin1(field))];
    }
    int integer(int row, const char *field) const { return at(row, field).toInt(); }

private:
    Table &m_t;
    QHash<QString, int> m_index;
    std::vector<QVector<QVariant>> m_rows;
};

// Keeps a working table still during the save: controls detached, the
// calculated fields not computed, the current row given back.
class Still {
public:
    // Each pointer is optional, and a null one leaves that switch alone. Create it before
    // WorkRows, so that the rows are copied with the calculated fields off, and let it outlive the
    // writing.
    Still(Table &t, quint8 *calcMode, bool *calcOn = nullptr)
        : m_t(t), m_mode(calcMode), m_on(calcOn)
    {
        if (m_mode) {
            m_oldMode = *m_mode;
            *m_mode = RationSession::CalcNone;
        }
        if (m_on) {
            m_oldOn = *m_on;
            *m_on = false;
        }
        m_t.disableControls();
        if (m_t.active() && !m_t.isEmpty())
            m_mark = m_t.bookmark();
    }
    ~Still()
    {
        if (m_mode)
            *m_mode = m_oldMode;
        if (m_on)
            *m_on = m_oldOn;
        // A destructor that lets an exception out ends the program, so a failed jump is swallowed
        // and the controls are attached again in either case.
        try {
            if (m_mark && m_t.active() && m_t.bookmarkValid(m_mark))
                m_t.gotoBookmark(m_mark);
        } catch (const std::exception &) {
            // The row is gone; the table stays where it is.
        }
        m_t.enableControls();
    }
    Still(const Still &) = delete;
    Still &operator=(const Still &) = delete;

private:
    Table &m_t;
    quint8 *m_mode;
    bool *m_on;
    quint8 m_oldMode = 0;
    bool m_oldOn = true;
    db::Bookmark m_mark;
};

// A working value into a stored field; NULL stays NULL.
void put(Table &t, const QString &field, const QVariant &v)
{
    t.field(field).setValue(v);
}

// A formula in stored form as a one-line memo; empty when the text is.
QVariant storedFormula(const QVariant &text, bool blankIsEmpty)
{
    const QString t = text.toString();
    // NULL clears the stored field. Ingredient formulas pass blankIsEmpty as true, so a text of
    // blanks is treated as none; terms and groups pass false and send such a text to SaveConvert.
    if (t.isEmpty() || (blankIsEmpty && blank(t)))
        return QVariant();
    QString out;
    if (!SaveConvert(t, FormulaParams, out) || out.isEmpty())
        return QVariant();
    return out;
}

// The stored tables of one kind and the prefixes of their field names. For a concentrate terms,
// sums and params stay null, so the writers of those parts must not run for it; writeRation sees
// to that.
struct Stored {
    Table *ind = nullptr, *terms = nullptr, *srvn = nullptr, *sums = nullptr, *params = nullptr;
    QString indP, termsP, srvnP, sumsP, paramsP;
};

Stored storedTables(quint8 kind)
{
    Stored t;
    if (kind == RationSession::FullRation) {
        t = {&DM->RPAllTable, &DM->RDpndTable, &DM->RSAllTable, &DM->RSumAllTable, &DM->RParamTable,
             str("RPALL_"),   str("RDPND_"),   str("RSALL_"),   str("RSUMALL_"),   str("RPARAM_")};
    } else if (kind == RationSession::BaseRation) {
        t = {&DM->OPallTable, &DM->ODpndTable, &DM->OSAllTable, &DM->OSumAllTable, &DM->OParamTable,
             str("OPALL_"),   str("ODPND_"),   str("OSALL_"),   str("OSUMALL_"),   str("OPARAM_")};
    } else {
        t.ind = &DM->KPAllTable;
        t.indP = str("KPALL_");
        t.srvn = &DM->KSAllTable;
        t.srvnP = str("KSALL_");
    }
    return t;
}

// Finds the stored row by its key fields or appends one with the ration's
// codes and the key values.
void editOrAppend(Table &t, const QString &p, qint32 animal, qint32 code, const QStringList &keys,
                  const QVariantList &values)
{
    QStringList names;
    for (const QString &k : keys)
        names << p + k;
    // The search uses the key fields alone, without the ration's codes, so t must already be
    // limited to one ration or a row of another ration could be hit. On return t is in edit or
    // append state, and the caller has to fill in the other fields and post.
    if (t.locate(names.join(QLatin1Char(';')), values)) {
        t.edit();
        return;
    }
    t.append();
    t.field(p + QStringLiteral("RCODE")).setAsInteger(code);
    t.field(p + QStringLiteral("ACODE")).setAsInteger(animal);
    for (int i = 0; i < names.size(); ++i)
        t.field(names[i]).setValue(values[i]);
}

// Deletes every row of the limited table whose key is not kept.
template <typename Key, typename KeyOf>
void deleteOthers(Table &t, const std::set<Key> &kept, KeyOf key)
{
    // The loop header has no step: after a delete the next row is already current, and only a kept
    // row is stepped over. An empty kept set clears the whole limited range, which is how a ration
    // emptied of rows loses its stored ones.
    for (t.first(); !t.eof();) {
        if (kept.count(key(t)))
            t.next();
        else
            t.deleteRecord();
    }
}

} // namespace

// ---------------------------------------------------------------------------

RationSave::RationSave(RationSession &session, SaveHost host) : s(session), m_host(std::move(host))
{
}

void RationSave::installSaver(std::function<SaveHost()> hostFactory)
{
    // Each save gets a RationSave and a SaveHost of its own, so the host's callbacks are fetched
    // when the save starts. Without a factory an empty SaveHost is used, which is why optional
    // callbacks are tested before they are called.
    RationSession::setSaver([hostFactory](RationSession &session, bool asNew) {
        RationSave save(session, hostFactory ? hostFactory() : SaveHost{});
        return save.SaveDjb(asNew);
    });
}

bool RationSave::SaveDjb(bool asNew)
{
    if (s.DjbKind > RationSession::Concentrate)
        return false;
    return saveKind(s.DjbKind, asNew);
}

void RationSave::showError(const std::exception &e)
{
    // Some handlers call this inside an Hourglass scope, so it is suspended before the dialog
    // waits for the user. Database errors get their wording from FailureText, others show what()
    // as it is.
    Hourglass::suspend();
    const auto *dbError = dynamic_cast<const db::DbError *>(&e);
    Dialogs::error(dbError ? db::FailureText(dbError->message())
                           : QString::fromLocal8Bit(e.what()));
}

// Runs in a fixed order: questions, header check, one transaction for ration and ingredient, then
// the tree, the local files and, if still open, the choice of a group. A failure before the commit
// leaves the session with its old codes and returns false; after it the answer is true whatever
// becomes of the files or the ingredient, because the ration is stored.
bool RationSave::saveKind(quint8 kind, bool asNew)
{
    const bool composite = kind != RationSession::FullRation;
    const qint32 oldCode = s.DjbCode;
    const qint32 oldSrvn = s.DjbSrvnCode;
    const QDate oldDate = date();

    // Questions first: nothing is written while they are open.
    bool goOn = true, asSrvn = false;
    if (composite) {
        CheckSaveAsSrvn(asNew, s.DjbSrvnCode, goOn, asSrvn);
        if (!goOn)
            return false;
        // An empty ingredient name takes the first 50 characters of the ration's name, before
        // checkHeader tests it for blanks.
        if (srvnName().isEmpty() && m_host.setSrvnName)
            m_host.setSrvnName(name().left(50));
    }
    // Code 0 stands for a ration not stored yet: writeRation appends a header for it, and a 0
    // ingredient code makes srvnExists answer false.
    if (asNew) {
        s.DjbCode = 0;
        if (composite)
            s.DjbSrvnCode = 0;
    }
    // The date is put back as well, since writeRation sets today's date for a new ration before
    // the transaction is known to succeed.
    auto restore = [&] {
        s.DjbCode = oldCode;
        s.DjbSrvnCode = oldSrvn;
        if (m_host.setRationDate && date() != oldDate)
            m_host.setRationDate(oldDate);
    };
    Table &header = *DM->tableByName(RationSession::headerTableName(kind));
    const QString hp = RationSession::headerPrefix(kind);
    try {
        // checkHeader reads the rows of this table as they stand, so the limit to the animal's
        // headers must be in place around the call.
        Limited limit(header, hp + QStringLiteral("ANMCODE='") + QString::number(s.DjbAnimalCode) +
                                  QStringLiteral("'"));
        if (!checkHeader(kind, asNew, asSrvn)) {
            restore();
            return false;
        }
        // checkHeader may have turned the code to 0 for a new ration, so the test comes after it.
        // A non-zero code without a header in this category ends the save.
        if (s.DjbCode != 0 && !header.locate(hp + QStringLiteral("CODE"), QVariant(s.DjbCode))) {
            restore();
            return false;
        }
    } catch (const std::exception &e) {
        restore();
        showError(e);
        return false;
    }

    // The ingredient is written in the same transaction when it exists and
    // the ration has quantities; its premix question comes before.
    const bool withQuantities = RealCompare(6, s.DjbTotalKol, 0.0) == 1;
    // False for an ingredient that is still to be created: its group is not known yet, so it is
    // left to SaveDjbAsSrvn at the end.
    const bool srvnNow = asSrvn && withQuantities && srvnExists(s.DjbSrvnCode);
    bool premixOnly = false;
    if (srvnNow) {
        Hourglass::suspend();
        premixOnly = Dialogs::confirm(premixQuestion());
    }

    m_tree = {};
    std::optional<LocalHrStWrite> files;
    {
        Hourglass busy;
        db::Transaction transaction;
        try {
            writeRation(kind, asNew);
            if (srvnNow) {
                qint32 code = s.DjbSrvnCode;
                WriteDjbAsSrvn(s.DjbCode, code, 0, premixOnly);
                s.DjbSrvnCode = code;
            }
            // The local values under temporary names before the commit: a
            // file that cannot be written stores nothing.
            files.emplace(*s.matrix(), s.DjbCode, kind);
            // The mark of the put in place before the commit: a crash after
            // the commit leaves it, and the next opening finishes the put in
            // place since the database then holds the ration it describes.
            files->markDue();
            transaction.commit();
        } catch (const std::exception &e) {
            // Rolled back before the dialog opens, so the transaction is not held while the
            // message waits. m_tree is emptied because the nodes it describes were not stored.
            transaction.rollback();
            restore();
            m_tree = {};
            showError(e);
            return false;
        }
    }
    // Only now, since tree nodes shown for a rolled-back ingredient would have no row behind them.
    applyTreeUpdate();
    // The ration is stored. Files that cannot be put in place now wait under
    // their mark for the next opening, which finishes it.
    s.DjbChanged = false;
    try {
        files->commit();
    } catch (const std::exception &) {
        Hourglass::suspend();
        Dialogs::warning(QStringLiteral("Дажбата е записана.\n") + LocalHrStLeftForOpening());
    }

    // Without quantities the ration is not an ingredient; a new ingredient
    // waits for its group.
    if (asSrvn && !srvnNow)
        SaveDjbAsSrvn();
    return true;
}

// ---------------------------------------------------------------------------
// Header check

bool RationSave::CheckDjbHeader(bool asNew)
{
    return checkHeader(RationSession::FullRation, asNew, false);
}

bool RationSave::CheckOsnHeader(bool asNew, bool asSrvn)
{
    return checkHeader(RationSession::BaseRation, asNew, asSrvn);
}

bool RationSave::CheckKncHeader(bool asNew, bool asSrvn)
{
    return checkHeader(RationSession::Concentrate, asNew, asSrvn);
}

bool RationSave::checkHeader(quint8 kind, bool asNew, bool asSrvn)
{
    const QString entered = nameKey(name());
    if (entered.isEmpty()) {
        Dialogs::error(
            kind == RationSession::Concentrate ? QStringLiteral("Въведете име на концентрата!")
            : kind == RationSession::BaseRation ? QStringLiteral("Въведете име на основната дажба!")
                                                : QStringLiteral("Въведете име на дажбата!"));
        return false;
    }
    const bool composite = kind != RationSession::FullRation;
    if (composite && asSrvn && blank(srvnName())) {
        Dialogs::error(QStringLiteral("Въведете име на суровината!"));
        return false;
    }
    QDate d = (s.DjbCode <= 0 || asNew) ? QDate::currentDate() : date();

    // Every header of the category, read once.
    Table &header = *DM->tableByName(RationSession::headerTableName(kind));
    const QString hp = RationSession::headerPrefix(kind);
    struct Row {
        qint32 code;
        QString key;
        QDate date;
    };
    std::vector<Row> rows;
    {
        const int code = header.field(hp + QStringLiteral("CODE")).index();
        const int nm = header.field(hp + QStringLiteral("NAME")).index();
        const int dt = header.field(hp + QStringLiteral("DATE")).index();
        const int n = header.recordCount();
        rows.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            const QVector<QVariant> r = header.rowAt(i);
            rows.push_back({r[code].toInt(), nameKey(r[nm].toString()), r[dt].toDate()});
        }
    }

    bool asNewAnswer = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i];
        const bool same = r.key == entered && r.date == d;
        // The ration's own header, met only while it is still to be overwritten. An unchanged name
        // and date need no question, and the row is not a duplicate of itself.
        if (!asNewAnswer && s.DjbCode > 0 && r.code == s.DjbCode) {
            if (same)
                continue;
            const QString question =
                kind == RationSession::BaseRation
                    ? QStringLiteral("ПРОМЕНЕНО ИМЕ ИЛИ ДАТА НА ОСНОВНАТА ДАЖБА!\n\nЗапис като "
                                     "нова основна дажба?")
                : kind == RationSession::Concentrate
                    ? QStringLiteral(
                          "ПРОМЕНЕНО ИМЕ ИЛИ ДАТА НА ДАЖБАТА!\n\nЗапис като нов концентрат?")
                    : QStringLiteral(
                          "ПРОМЕНЕНО ИМЕ ИЛИ ДАТА НА ДАЖБАТА!\n\nЗапис като нова дажба?");
            switch (Dialogs::yesNoCancel(question)) {
            case Dialogs::Answer::Yes:
                // Stored as a new ration dated today: every header is tested
                // again, the ration's own one like any other.
                asNewAnswer = true;
                d = QDate::currentDate();
                // The largest size_t; the loop's ++i wraps it to 0, so the next header tested is
                // the first. asNewAnswer keeps the question from coming a second time.
                i = size_t(-1);
                continue;
            case Dialogs::Answer::No:
                // The ration keeps its code and takes the new name or date; the remaining headers
                // are still tested for a duplicate.
                continue;
            default:
                return false;
            }
        }
        // If ration 7 is given the name and date of ration 9, row 9 stops the save here, whether
        // row 7 was already answered with No or comes later.
        if (same) {
            Dialogs::error(QStringLiteral("Повтарящи се име и дата!"));
            return false;
        }
    }
    if (!composite || !asSrvn) {
        if (asNewAnswer) {
            s.DjbCode = 0;
            if (composite)
                s.DjbSrvnCode = 0;
        }
        return true;
    }
    if (asNewAnswer) {
        // With own code 0 no row is exempt: the new ingredient may not share the name of the one
        // the ration had until now either.
        if (!CheckSrvnNameUnique(0, srvnName()))
            return false;
        s.DjbCode = 0;
        s.DjbSrvnCode = 0;
        return true;
    }
    return CheckSrvnNameUnique(s.DjbSrvnCode, srvnName());
}

bool RationSave::CheckSrvnNameUnique(qint32 ownCode, const QString &name)
{
    // A table object of its own: the data module's ingredient table keeps its
    // current row.
    Table t;
    t.setTableName(QStringLiteral("DSrvn"));
    t.open();
    const int code = t.field(QStringLiteral("SRVN_CODE")).index();
    const int nm = t.field(QStringLiteral("SRVN_NAME")).index();
    // Only letter case is ignored here; blanks count, so this test is narrower than one with
    // nameKey.
    const QString key = name.toUpper();
    const int n = t.recordCount();
    for (int i = 0; i < n; ++i) {
        const QVector<QVariant> r = t.rowAt(i);
        if (r[code].toInt() != ownCode && r[nm].toString().toUpper() == key) {
            Dialogs::error(QStringLiteral("Повтярящо се име на суровина!"));
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// The rows of the ration

void RationSave::writeRation(quint8 kind, bool)
{
    // The header goes first, since the filters and rows of the other tables need its code, which a
    // new ration gets only from the post.
    Table &header = *DM->tableByName(RationSession::headerTableName(kind));
    const QString hp = RationSession::headerPrefix(kind);
    {
        Limited limit(header, hp + QStringLiteral("ANMCODE='") + QString::number(s.DjbAnimalCode) +
                                  QStringLiteral("'"));
        if (s.DjbCode != 0) {
            if (!header.locate(hp + QStringLiteral("CODE"), QVariant(s.DjbCode)))
                throw db::DbError(QStringLiteral("Record not found"));
            header.edit();
        } else {
            header.append();
            header.field(hp + QStringLiteral("ANMCODE")).setAsInteger(s.DjbAnimalCode);
            if (m_host.setRationDate)
                m_host.setRationDate(QDate::currentDate());
        }
        header.field(hp + QStringLiteral("NAME")).setAsString(name());
        // s.DjbCode is still 0 here for a new ration, which makes the date today's even when the
        // host has no setRationDate.
        header.field(hp + QStringLiteral("DATE"))
            .setAsDate(s.DjbCode != 0 ? date() : QDate::currentDate());
        header.post();
        // Read while the new row is current and before Limited closes the table. From here on the
        // non-zero code serves the filters of the other writers.
        if (s.DjbCode == 0)
            s.DjbCode = header.field(hp + QStringLiteral("CODE")).asInteger();
    }
    writeIndicators(kind);
    if (kind != RationSession::Concentrate)
        writeTerms(kind);
    writeIngredients(kind);
    if (kind == RationSession::FullRation)
        writeComponents();
    if (kind != RationSession::Concentrate) {
        writeGroups(kind);
        writeParams(kind);
    }
}

// The pattern that the other writers vary: hold the working table still, copy its rows, open the
// stored table limited to this ration, edit or append a row per key, then delete the rows whose
// key did not come up. Still has to precede WorkRows, which copies at once.
void RationSave::writeIndicators(quint8 kind)
{
    const Stored st = storedTables(kind);
    Table &t = *st.ind;
    const QString &p = st.indP;
    Still still(s.RcPkztTable, &s.PkztCalcMode);
    const WorkRows w(s.RcPkztTable);
    Limited limit(t, rationFilter(p, s.DjbAnimalCode, s.DjbCode));
    std::set<qint32> kept;
    // True for a base ration as well; only concentrates store KMIN and KMAX in place of the five
    // fields below.
    const bool full = kind != RationSession::Concentrate;
    for (int i = 0; i < w.size(); ++i) {
        const qint32 code = w.integer(i, "RCPKZT_CODE");
        kept.insert(code);
        editOrAppend(t, p, s.DjbAnimalCode, s.DjbCode, {QStringLiteral("PCODE")}, {code});
        put(t, p + QStringLiteral("ORDER"), w.at(i, "RCPKZT_ORDER"));
        put(t, p + QStringLiteral("STOIN"), w.at(i, "RCPKZT_STOIN"));
        put(t, p + QStringLiteral("DIM"), w.at(i, "RCPKZT_DIM"));
        put(t, p + QStringLiteral("PREC"), w.at(i, "RCPKZT_PREC"));
        put(t, p + QStringLiteral("PRINT"), w.at(i, "RCPKZT_PRINT").toBool());
        put(t, p + QStringLiteral("BALMIN"), w.at(i, "RCPKZT_BALMIN").toBool());
        put(t, p + QStringLiteral("BALMAX"), w.at(i, "RCPKZT_BALMAX").toBool());
        if (full) {
            put(t, p + QStringLiteral("MINUS"), w.at(i, "RCPKZT_MINUS"));
            put(t, p + QStringLiteral("PLUS"), w.at(i, "RCPKZT_PLUS"));
            put(t, p + QStringLiteral("YESMINUS"), w.at(i, "RCPKZT_YESMINUS").toBool());
            put(t, p + QStringLiteral("YESPLUS"), w.at(i, "RCPKZT_YESPLUS").toBool());
            put(t, p + QStringLiteral("TOWARD"), w.at(i, "RCPKZT_TOWARD"));
        } else {
            put(t, p + QStringLiteral("KMIN"), w.at(i, "RCPKZT_KMIN"));
            put(t, p + QStringLiteral("KMAX"), w.at(i, "RCPKZT_KMAX"));
        }
        t.post();
    }
    const QString field = p + QStringLiteral("PCODE");
    deleteOthers(t, kept, [&field](Table &x) { return x.field(field).asInteger(); });
}

void RationSave::writeTerms(quint8 kind)
{
    const Stored st = storedTables(kind);
    Table &t = *st.terms;
    const QString &p = st.termsP;
    // Every term, also those the display filter hides.
    const Unfiltered unfiltered(s.RADpndTable);
    const WorkRows w(s.RADpndTable);
    Limited limit(t, rationFilter(p, s.DjbAnimalCode, s.DjbCode));
    using Triple = std::tuple<qint32, qint32, bool>;
    // A term is identified by three values: the same pair of codes may occur once for each side of
    // MINMAX, and a key of two would let one overwrite the other.
    std::set<Triple> kept;
    for (int i = 0; i < w.size(); ++i) {
        const qint32 dc = w.integer(i, "RADPND_DCODE");
        const qint32 oc = w.integer(i, "RADPND_OCODE");
        const bool mm = w.at(i, "RADPND_MINMAX").toBool();
        kept.insert({dc, oc, mm});
        editOrAppend(t, p, s.DjbAnimalCode, s.DjbCode,
                     {QStringLiteral("DCODE"), QStringLiteral("OCODE"), QStringLiteral("MINMAX")},
                     {dc, oc, mm});
        put(t, p + QStringLiteral("DDIM"), w.at(i, "RADPND_DDIM"));
        put(t, p + QStringLiteral("ODIM"), w.at(i, "RADPND_ODIM"));
        put(t, p + QStringLiteral("ORDER"), w.at(i, "RADPND_ORDER"));
        const QVariant v = w.at(i, "RADPND_STOIN");
        // A missing value becomes 0 here, while the two DIM fields and ORDER keep NULL.
        put(t, p + QStringLiteral("STOIN"), v.isNull() ? QVariant(0.0) : v);
        put(t, p + QStringLiteral("MKOEF"), storedFormula(w.at(i, "RADPND_MKOEF"), false));
        t.post();
    }
    const QString d = p + QStringLiteral("DCODE");
    const QString o = p + QStringLiteral("OCODE");
    const QString m = p + QStringLiteral("MINMAX");
    deleteOthers(t, kept, [&](Table &x) {
        return Triple{x.field(d).asInteger(), x.field(o).asInteger(), x.field(m).asBoolean()};
    });
}

void RationSave::writeIngredients(quint8 kind)
{
    const Stored st = storedTables(kind);
    Table &t = *st.srvn;
    const QString &p = st.srvnP;
    Still still(s.RcSrvnTable, &s.SrvnCalcMode);
    const WorkRows w(s.RcSrvnTable);
    Limited limit(t, rationFilter(p, s.DjbAnimalCode, s.DjbCode));
    std::set<qint32> kept;
    for (int i = 0; i < w.size(); ++i) {
        const qint32 code = w.integer(i, "RCSRVN_CODE");
        kept.insert(code);
        editOrAppend(t, p, s.DjbAnimalCode, s.DjbCode, {QStringLiteral("SCODE")}, {code});
        put(t, p + QStringLiteral("ORDER"), w.at(i, "RCSRVN_ORDER"));
        put(t, p + QStringLiteral("KOLICH"), w.at(i, "RCSRVN_KOLICH"));
        put(t, p + QStringLiteral("CENA"), w.at(i, "RCSRVN_CENA"));
        // Passed on unconverted, unlike the two flags after it, so NULL or a number stays what it
        // was; the rounding treats only 1 as fixed.
        put(t, p + QStringLiteral("FIXED"), w.at(i, "RCSRVN_FIXED"));
        put(t, p + QStringLiteral("BALMIN"), w.at(i, "RCSRVN_BALMIN").toBool());
        put(t, p + QStringLiteral("BALMAX"), w.at(i, "RCSRVN_BALMAX").toBool());
        if (kind == RationSession::Concentrate) {
            // MIN and MAX of a concentrate come from KMIN and KMAX of the working row; the other
            // kinds take the fields of the same name and add further limits, two of them formulas.
            put(t, p + QStringLiteral("MIN"), w.at(i, "RCSRVN_KMIN"));
            put(t, p + QStringLiteral("MAX"), w.at(i, "RCSRVN_KMAX"));
        } else {
            put(t, p + QStringLiteral("MIN"), w.at(i, "RCSRVN_MIN"));
            put(t, p + QStringLiteral("MAX"), w.at(i, "RCSRVN_MAX"));
            put(t, p + QStringLiteral("MINSU"), w.at(i, "RCSRVN_MINSU"));
            put(t, p + QStringLiteral("MAXSU"), w.at(i, "RCSRVN_MAXSU"));
            put(t, p + QStringLiteral("FMIN"), storedFormula(w.at(i, "RCSRVN_FMIN"), true));
            put(t, p + QStringLiteral("FMAX"), storedFormula(w.at(i, "RCSRVN_FMAX"), true));
            if (kind == RationSession::FullRation) {
                put(t, p + QStringLiteral("SUOBM"), w.at(i, "RCSRVN_SUOBM"));
                put(t, p + QStringLiteral("SUKNC"), w.at(i, "RCSRVN_SUKNC"));
            }
        }
        t.post();
    }
    // A full ration's component rows of a removed ingredient go with it
    // through the delete cascade.
    const QString field = p + QStringLiteral("SCODE");
    deleteOthers(t, kept, [&field](Table &x) { return x.field(field).asInteger(); });
}

void RationSave::writeComponents()
{
    Table &t = DM->ROKAllTable;
    const QString p = QStringLiteral("ROKALL_");
    const WorkRows srvn(s.RcSrvnTable);
    // Components whose ingredient is not in the ration are skipped, which keeps their keys out of
    // kept, so rows stored earlier for them are deleted at the end.
    std::set<qint32> inRation;
    for (int i = 0; i < srvn.size(); ++i)
        inRation.insert(srvn.integer(i, "RCSRVN_CODE"));
    // Every component, whatever filter the components' table shows.
    const Unfiltered unfiltered(s.ROsnKncTable);
    const WorkRows w(s.ROsnKncTable);
    Limited limit(t, rationFilter(p, s.DjbAnimalCode, s.DjbCode));
    using Pair = std::pair<qint32, qint32>;
    std::set<Pair> kept;
    for (int i = 0; i < w.size(); ++i) {
        const qint32 sc = w.integer(i, "ROSNKNC_SCODE");
        const qint32 kc = w.integer(i, "ROSNKNC_KOMPCODE");
        if (!inRation.count(sc))
            continue;
        kept.insert({sc, kc});
        // Written out instead of using editOrAppend: OKCODE is no part of the key and is set only
        // on a new row, so an existing row keeps its own.
        if (t.locate(QStringLiteral("ROKALL_SCODE;ROKALL_KOMPCODE"), {sc, kc})) {
            t.edit();
        } else {
            t.append();
            t.field(QStringLiteral("ROKALL_ACODE")).setAsInteger(s.DjbAnimalCode);
            t.field(QStringLiteral("ROKALL_RCODE")).setAsInteger(s.DjbCode);
            t.field(QStringLiteral("ROKALL_SCODE")).setAsInteger(sc);
            t.field(QStringLiteral("ROKALL_OKCODE")).setValue(w.at(i, "ROSNKNC_OKCODE"));
            t.field(QStringLiteral("ROKALL_KOMPCODE")).setAsInteger(kc);
        }
        put(t, QStringLiteral("ROKALL_KOLICH"), w.at(i, "ROSNKNC_KOLICH"));
        t.post();
    }
    deleteOthers(t, kept, [](Table &x) {
        return Pair{x.field(QStringLiteral("ROKALL_SCODE")).asInteger(),
                    x.field(QStringLiteral("ROKALL_KOMPCODE")).asInteger()};
    });
}

void RationSave::writeGroups(quint8 kind)
{
    const Stored st = storedTables(kind);
    Table &t = *st.sums;
    const QString &p = st.sumsP;
    Still still(s.RestrTable, nullptr);
    const WorkRows w(s.RestrTable);
    Limited limit(t, rationFilter(p, s.DjbAnimalCode, s.DjbCode));
    // The working rows only update or add stored ones; no row is deleted here, so a group that is
    // missing in the working table keeps its stored row.
    for (int i = 0; i < w.size(); ++i) {
        editOrAppend(t, p, s.DjbAnimalCode, s.DjbCode, {QStringLiteral("VIDCODE")},
                     {w.at(i, "RESTR_CODE")});
        put(t, p + QStringLiteral("BMIN"), w.at(i, "RESTR_BMIN").toBool());
        put(t, p + QStringLiteral("BMAX"), w.at(i, "RESTR_BMAX").toBool());
        put(t, p + QStringLiteral("FMIN"), storedFormula(w.at(i, "RESTR_FMIN"), false));
        put(t, p + QStringLiteral("FMAX"), storedFormula(w.at(i, "RESTR_FMAX"), false));
        t.post();
    }
}

void RationSave::writeParams(quint8 kind)
{
    const Stored st = storedTables(kind);
    Table &t = *st.params;
    const QString &p = st.paramsP;
    Still still(s.DParamTable, nullptr, &s.ParamCalcOn);
    const WorkRows w(s.DParamTable);
    Limited limit(t, rationFilter(p, s.DjbAnimalCode, s.DjbCode));
    int order = 0;
    for (int i = 0; i < w.size(); ++i) {
        const qint32 code = w.integer(i, "DPARAM_PCODE");
        const QVariant v = w.at(i, "DPARAM_STOIN");
        if (v.isNull()) {
            if (t.locate(p + QStringLiteral("PCODE"), code))
                t.deleteRecord();
            continue;
        }
        editOrAppend(t, p, s.DjbAnimalCode, s.DjbCode, {QStringLiteral("PCODE")}, {code});
        // Counted over the stored rows alone: values 5, NULL and 7 give orders 1 and 2, and the
        // parameter without a value loses its row.
        put(t, p + QStringLiteral("ORDER"), ++order);
        put(t, p + QStringLiteral("STOIN"), v);
        t.post();
    }
}

// ---------------------------------------------------------------------------
// The ration as an ingredient

void RationSave::AskSaveAsSrvn(bool &goOn, bool &asSrvn)
{
    const QString q = s.DjbKind == RationSession::Concentrate
                          ? QStringLiteral("Запис на концентрата като суровина?")
                          : QStringLiteral("Запис на основната дажба като суровина?");
    // No still saves the ration, only without an ingredient; any other answer than Yes or No stops
    // the whole save through goOn.
    switch (Dialogs::yesNoCancel(q)) {
    case Dialogs::Answer::Yes:
        goOn = true;
        asSrvn = true;
        break;
    case Dialogs::Answer::No:
        goOn = true;
        asSrvn = false;
        break;
    default:
        goOn = false;
        asSrvn = false;
    }
}

void RationSave::CheckSaveAsSrvn(bool asNew, qint32 srvnCode, bool &goOn, bool &asSrvn)
{
    goOn = true;
    asSrvn = true;
    if (asNew || srvnCode < 1 || !srvnExists(srvnCode))
        AskSaveAsSrvn(goOn, asSrvn);
}

// A table object of its own leaves the cursor and filter of the shared ingredient table alone.
// Codes below 1 are answered without opening it.
bool RationSave::srvnExists(qint32 code) const
{
    if (code < 1)
        return false;
    Table t;
    t.setTableName(QStringLiteral("DSrvn"));
    t.open();
    return t.locate(QStringLiteral("SRVN_CODE"), code);
}

// Price per 1000 units of quantity: a total cost of 4.5 for a quantity of 15 gives 4.5 / 15 * 1000
// = 300. A total that is not above 0 gives 0 and avoids the division.
double RationSave::srvnPrice() const
{
    if (RealCompare(6, s.DjbTotalKol, 0.0) != 1)
        return 0.0;
    return RoundReal(2, s.DjbTotalCena / s.DjbTotalKol * 1000.0);
}

// An ingredient that exists is rewritten in a transaction of its own. For one to be created only
// the choice of a group is started; the writing is then up to WriteInGroup, which takes the
// group's code.
void RationSave::SaveDjbAsSrvn()
{
    if (RealCompare(6, s.DjbTotalKol, 0.0) != 1) {
        Dialogs::error(noQuantities());
        return;
    }
    if (srvnExists(s.DjbSrvnCode)) {
        const bool premixOnly = Dialogs::confirm(premixQuestion());
        m_tree = {};
        Hourglass busy;
        db::Transaction transaction;
        try {
            qint32 code = s.DjbSrvnCode;
            WriteDjbAsSrvn(s.DjbCode, code, 0, premixOnly);
            s.DjbSrvnCode = code;
            transaction.commit();
        } catch (const std::exception &e) {
            transaction.rollback();
            showError(e);
            return;
        }
        applyTreeUpdate();
        return;
    }
    Dialogs::information(chooseGroupInfo());
    if (m_host.beginGroupChoice)
        m_host.beginGroupChoice();
}

bool RationSave::WriteInGroup(qint32 groupCode)
{
    const bool premixOnly = Dialogs::confirm(premixQuestion());
    m_tree = {};
    // If the write fails the session goes back to this code, since the changes to the catalogue
    // were rolled back.
    const qint32 oldSrvn = s.DjbSrvnCode;
    {
        Hourglass busy;
        db::Transaction transaction;
        try {
            qint32 code = s.DjbSrvnCode;
            WriteDjbAsSrvn(s.DjbCode, code, groupCode, premixOnly);
            s.DjbSrvnCode = code;
            transaction.commit();
        } catch (const std::exception &e) {
            transaction.rollback();
            s.DjbSrvnCode = oldSrvn;
            showError(e);
            return false;
        }
    }
    applyTreeUpdate();
    return true;
}

// Writes the catalogue row, its price, its nutritive values and the ration's link to it; it must
// run inside the caller's transaction. The total quantity has to be above 0, because the shares
// divide by it; saveKind and SaveDjbAsSrvn test this first. groupCode counts only for a new
// ingredient, and srvnCode comes back changed only then.
void RationSave::WriteDjbAsSrvn(qint32 rationCode, qint32 &srvnCode, qint32 groupCode,
                                bool premixOnly)
{
    const quint8 kind = s.DjbKind;
    const double price = srvnPrice();
    const QString srvn = srvnName();
    const qint32 entryCode = srvnCode;

    // The ingredient's row.
    Table t;
    t.setTableName(QStringLiteral("DSrvn"));
    t.open();
    bool created = false;
    if (srvnCode > 0 && t.locate(QStringLiteral("SRVN_CODE"), srvnCode)) {
        // A change of letter case alone is stored but does not rename the tree node.
        if (t.field(QStringLiteral("SRVN_NAME")).asString().toUpper() != srvn.toUpper())
            m_tree.rename = true;
        t.edit();
    } else {
        // New ingredients go to the end of their group: with orders 1, 2 and 5 the next is 6, and
        // an empty group starts at 1. A second table object carries the group filter so that t
        // stays unfiltered.
        int highest = 0;
        {
            Table g;
            g.setTableName(QStringLiteral("DSrvn"));
            g.setFilter(QStringLiteral("SRVN_OWNER='") + QString::number(groupCode) +
                        QStringLiteral("'"));
            g.setFiltered(true);
            g.open();
            const int order = g.field(QStringLiteral("SRVN_ORDER")).index();
            for (int i = 0, n = g.recordCount(); i < n; ++i)
                highest = std::max(highest, g.valueAt(i, order).toInt());
        }
        t.append();
        // These fields are set once, at creation; a later save leaves group, order, precision and
        // the premix answer in the row as they are.
        t.field(QStringLiteral("SRVN_OWNER")).setAsInteger(groupCode);
        t.field(QStringLiteral("SRVN_ORDER")).setAsInteger(highest + 1);
        t.field(QStringLiteral("SRVN_SRVN")).setAsBoolean(true);
        t.field(QStringLiteral("SRVN_EACH")).setAsInteger(0);
        t.field(QStringLiteral("SRVN_OKCODE")).setAsInteger(rationCode);
        t.field(QStringLiteral("SRVN_VID")).setAsInteger(kind);
        t.field(QStringLiteral("SRVN_ME")).setAsBoolean(premixOnly);
        t.field(QStringLiteral("SRVN_PREC"))
            .setAsInteger(kind == RationSession::BaseRation ? 3 : 6);
        t.field(QStringLiteral("SRVN_KPREC")).setAsInteger(6);
        created = true;
    }
    t.field(QStringLiteral("SRVN_NAME")).setAsString(srvn);
    t.field(QStringLiteral("SRVN_CENA")).setAsFloat(price);
    // An existing row keeps its own VID, which may be NULL; then the kind stands in for it without
    // being stored.
    const int vid = t.field(QStringLiteral("SRVN_VID")).isNull()
                        ? kind
                        : t.field(QStringLiteral("SRVN_VID")).asInteger();
    if (vid == 1 || vid == 2) {
        Field &obm = t.field(QStringLiteral("SRVN_SUOBM"));
        Field &knc = t.field(QStringLiteral("SRVN_SUKNC"));
        if (RealCompare(1, s.DjbTotalKol, 0.0) != 1) {
            obm.clear();
            knc.clear();
        } else {
            // Share of each dry matter in the total: 6 of 15 gives 0.4. A part not above 0 is
            // stored as NULL instead of 0.
            if (RealCompare(1, s.DjbRoughageDM, 0.0) == 1)
                obm.setAsFloat(s.DjbRoughageDM / s.DjbTotalKol);
            else
                obm.clear();
            if (RealCompare(1, s.DjbConcentratedDM, 0.0) == 1)
                knc.setAsFloat(s.DjbConcentratedDM / s.DjbTotalKol);
            else
                knc.clear();
        }
        QString note = m_host.categoryPath ? m_host.categoryPath() : QString();
        if (kind == RationSession::BaseRation)
            note += QStringLiteral("\nПрепоръчително количество: ") +
                    (m_host.totalCaption ? m_host.totalCaption() : QString());
        t.field(QStringLiteral("SRVN_READ")).setAsString(note);
    }
    t.post();
    // Read after the post, when a new row has its code. ME comes from the row, so an existing
    // ingredient reports its stored flag and not premixOnly.
    const qint32 code = t.field(QStringLiteral("SRVN_CODE")).asInteger();
    const bool me = t.field(QStringLiteral("SRVN_ME")).asBoolean();
    t.close();
    if (created)
        srvnCode = code;
    // The price is dated at the working date; the current price is then the
    // newest non-zero dated one (a ration with no priced component keeps the
    // price the ingredient had).
    bool stored = false;
    const QDate working = TodayDate.isValid() ? TodayDate : QDate::currentDate();
    DM->SavePriceForDate(QString::number(code), false, working, price, stored);
    Ceni::SyncCurrentPrice(code);

    // Shares of the rows, then the totals of the columns.
    RationMatrix &m = *s.matrix();
    {
        const WorkRows w(s.RcSrvnTable);
        // Quantities are looked up by code, so the matrix and the working table need not be in the
        // same order. A row without a quantity gets share 0; a quantity of 3 in a total of 12
        // gives 0.25.
        QHash<qint32, QVariant> qty;
        for (int i = 0; i < w.size(); ++i)
            qty.insert(w.integer(i, "RCSRVN_CODE"), w.at(i, "RCSRVN_KOLICH"));
        for (int r = 1; r <= m.dataRowCount(); ++r) {
            const QVariant q = qty.value(m.rowCode(r));
            m.row(r).Share = q.isNull() ? 0.0 : q.toDouble() / s.DjbTotalKol;
        }
    }
    for (int c = 1; c <= m.dataColCount(); ++c) {
        TNaDiPrec &col = m.column(c);
        // The total is an average weighted by share: values 8 and 4 with shares 0.25 and 0.75 give
        // 2 + 3 = 5, the value per unit of the mixture.
        double total = 0.0;
        for (int r = 1; r <= m.dataRowCount(); ++r) {
            if (premixOnly && !col.IsMicro && m.row(r).IsMe)
                continue;
            total += m.row(r).Share * m.value(c, r);
        }
        col.Total = total;
    }

    // The tree follows once the write is committed.
    if (created) {
        m_tree.add = true;
        m_tree.group = groupCode;
    }
    m_tree.code = code;
    m_tree.name = srvn;
    m_tree.vid = vid;
    m_tree.me = me;

    // The nutritive values.
    QHash<qint32, bool> zero;
    {
        Table p;
        p.setTableName(QStringLiteral("DPkzt"));
        p.open();
        const int pc = p.field(QStringLiteral("PKZT_CODE ID")).index();
        const int pz = p.field(QStringLiteral("PKZT_ZERO")).index();
        // Being in this map means the indicator exists in the catalogue; the mapped bool is its
        // PKZT_ZERO flag. Both are used below.
        for (int i = 0, n = p.recordCount(); i < n; ++i) {
            const QVector<QVariant> r = p.rowAt(i);
            zero.insert(r[pc].toInt(), r[pz].toBool());
        }
    }
    Table h;
    h.setTableName(QStringLiteral("DHrSt"));
    h.setFilter(QStringLiteral("HRST_SRVN='") + QString::number(code) + QStringLiteral("'"));
    h.setFiltered(true);
    h.open();
    int order = 0;
    // One value row per matrix column. Rows of indicators that have no column in the matrix are
    // left alone.
    for (int c = 1; c <= m.dataColCount(); ++c) {
        const qint32 pkzt = m.colCode(c);
        const bool found = h.locate(QStringLiteral("HRST_PKZT"), pkzt);
        if (!zero.contains(pkzt)) {
            // The indicator is gone from the catalogue, so its old value goes too and no order
            // number is used up.
            if (found)
                h.deleteRecord();
            continue;
        }
        const TNaDiPrec &col = m.column(c);
        if (found) {
            h.edit();
        } else {
            h.append();
            h.field(QStringLiteral("HRST_SRVN")).setAsInteger(code);
            h.field(QStringLiteral("HRST_PKZT")).setAsInteger(pkzt);
        }
        h.field(QStringLiteral("HRST_ORDER")).setAsInteger(++order);
        h.field(QStringLiteral("HRST_DIM")).setAsInteger(col.Dim);
        h.field(QStringLiteral("HRST_PREC")).setAsInteger(col.Prec);
        Field &v = h.field(QStringLiteral("HRST_STOIN"));
        // A total that is 0 at the column's precision is stored as 0 only where the flag asks for
        // it, otherwise as NULL. With Prec 2 and a total of 0.001 the flag decides; 1.236 is
        // stored as 1.24.
        if (RealEqual(col.Prec, col.Total, 0.0)) {
            if (zero.value(pkzt))
                v.setAsFloat(0.0);
            else
                v.clear();
        } else {
            v.setAsFloat(RoundReal(col.Prec, col.Total));
        }
        h.post();
    }
    h.close();

    // The stored ration's link to its new ingredient.
    if (srvnCode != entryCode && srvnCode > 0) {
        Table header;
        header.setTableName(RationSession::headerTableName(kind));
        header.open();
        const QString hp = RationSession::headerPrefix(kind);
        if (header.locate(hp + QStringLiteral("CODE"), rationCode)) {
            header.edit();
            header.field(hp + QStringLiteral("SRVN")).setAsInteger(srvnCode);
            header.post();
        }
    }
}

void RationSave::applyTreeUpdate()
{
    // Adding takes precedence, since a new node already carries the name. Clearing m_tree
    // afterwards keeps a second call from repeating the change.
    if (m_tree.add && m_host.addSrvnNode)
        m_host.addSrvnNode(m_tree.group, m_tree.code, m_tree.name, m_tree.vid, m_tree.me);
    else if (m_tree.rename && m_host.renameSrvnNode)
        m_host.renameSrvnNode(m_tree.code, m_tree.name);
    m_tree = {};
}

// One text for the three places that ask it: saveKind, SaveDjbAsSrvn and WriteInGroup.
QString RationSave::premixQuestion()
{
    return QStringLiteral("Витамини и микроелементи\nсамо от премиксите?");
}

QString RationSave::noQuantities()
{
    return QStringLiteral("Няма количества. Не се записва като суровина");
}

QString RationSave::chooseGroupInfo()
{
    return QStringLiteral("Посочете група суровини. ESC - отказ от запис.");
}
