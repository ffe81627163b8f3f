/*
 * Holds the open ration as a set of working tables plus a small state machine. Construction gives
 * the tables their layouts and calculated-field handlers and ties the limit terms to the current
 * indicator. An opening runs prepareTables, then LoadDjb, then opened; leaving uses closeTables,
 * releasePerRation, releaseMatrix and left. Edit, category and group-choice modes start from the
 * Ration state and return to it. Loading and saving are delegated to two functions shared by all
 * sessions, and the remaining static functions supply captions, table names and column visibility
 * by kind.
 */
#include "ration/RationSession.h"

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "ration/RationWorkTables.h"

namespace {

// A function-local static is built on first use, so a loader can be installed during static
// initialisation of another unit whatever the order.
RationSession::Loader &loaderSlot()
{
    static RationSession::Loader loader;
    return loader;
}

RationSession::Saver &saverSlot()
{
    static RationSession::Saver saver;
    return saver;
}

void declareTable(db::Table &t, const char *name, const char *objectName)
{
    t.setTableDef(RationWorkTableDef(QString::fromLatin1(name)));
    t.setObjectName(QString::fromLatin1(objectName));
}

} // namespace

RationSession::RationSession()
{
    declareTable(RcSrvnTable, RationTables::Srvn, "RcSrvnTable");
    declareTable(RcPkztTable, RationTables::Pkzt, "RcPkztTable");
    declareTable(RADpndTable, RationTables::ADpnd, "RADpndTable");
    declareTable(LDpndTable, RationTables::LDpnd, "LDpndTable");
    declareTable(DParamTable, RationTables::Param, "DParamTable");
    declareTable(RestrTable, RationTables::Restr, "RestrTable");
    declareTable(ROsnKncTable, RationTables::OsnKnc, "ROsnKncTable");
    declareTable(OKTable, RationTables::Ok, "OKTable");
    // The split dialog computes the split table's calculated fields on its
    // own object; this one only checks the table's layout.
    OKTable.autoCalcFields = false;

    // The handlers capture this; that holds because the tables are members and the session can be
    // neither copied nor assigned.
    RcSrvnTable.onCalcFields = [this](db::Table &t) { RcSrvnTableCalcFields(t); };
    RcPkztTable.onCalcFields = [this](db::Table &t) { RcPkztTableCalcFields(t); };
    DParamTable.onCalcFields = [this](db::Table &t) { DParamTableCalcFields(t); };
    RestrTable.onCalcFields = [this](db::Table &t) { RestrTableCalcFields(t); };

    // The limit terms follow the current indicator: while the table is
    // filtered without a filter text it shows only the terms of the current
    // row of the indicator table (every row while a filter text is set or
    // the indicator table is closed).
    RcPkztTable.afterScroll = [this](db::Table &) {
        // In the other calculation modes, moving through the indicator table does not refresh the
        // terms at each row.
        if (PkztCalcMode == CalcAll)
            followCurrentIndicator();
    };
    RADpndTable.onFilterRecord = [this](db::Table &t) {
        if (!t.filter().isEmpty() || !RcPkztTable.active())
            return true;
        // An open indicator table without rows hides all terms, while a closed one lets them all
        // through.
        if (RcPkztTable.isEmpty())
            return false;
        // A row whose code is null matches no term, so its integer reading is not compared.
        const db::Field &code = RcPkztTable.field(QStringLiteral("RCPKZT_CODE"));
        return !code.isNull() &&
               t.field(QStringLiteral("RADPND_DCODE")).asInteger() == code.asInteger();
    };
}

RationSession::~RationSession() = default;

// Refreshing makes the table run its filter handler again. With a filter text set, the handler
// accepts each row whatever the current indicator is, so no refresh is needed then.
void RationSession::followCurrentIndicator()
{
    if (RADpndTable.active() && RADpndTable.filtered() && RADpndTable.filter().isEmpty())
        RADpndTable.refresh();
}

// LDpndTable and OKTable are left out, so closeTables does not touch them.
QList<db::Table *> RationSession::rationTables()
{
    return {&RcSrvnTable, &ROsnKncTable, &RcPkztTable, &RestrTable, &RADpndTable, &DParamTable};
}

// Replaces an existing matrix; pointers obtained earlier from matrix() are invalid afterwards.
RationMatrix &RationSession::createMatrix()
{
    m_matrix = std::make_unique<RationMatrix>();
    return *m_matrix;
}

void RationSession::releaseMatrix()
{
    m_matrix.reset();
}

// ---------------------------------------------------------------------------
// State machine

bool RationSession::beginEdit()
{
    // Asking again while an edit is under way succeeds, unlike the other two begin steps, which
    // refuse a repeat. From RationEdit the answer is true, from OtherCategory or GroupChoice it is
    // false.
    if (m_state != State::Ration)
        return m_state == State::RationEdit;
    m_state = State::RationEdit;
    return true;
}

void RationSession::endEdit()
{
    // Ignored in other states, so a late call cannot end a category or group choice by mistake.
    if (m_state == State::RationEdit)
        m_state = State::Ration;
}

bool RationSession::beginOtherCategory()
{
    if (m_state != State::Ration)
        return false;
    m_state = State::OtherCategory;
    return true;
}

void RationSession::endOtherCategory()
{
    if (m_state == State::OtherCategory)
        m_state = State::Ration;
}

bool RationSession::beginGroupChoice()
{
    if (m_state != State::Ration)
        return false;
    m_state = State::GroupChoice;
    return true;
}

void RationSession::endGroupChoice()
{
    if (m_state == State::GroupChoice)
        m_state = State::Ration;
}

// ---------------------------------------------------------------------------
// Opening and leaving

void RationSession::prepareTables(quint8 kind, bool keepIndicators, bool keepIngredients)
{
    // A base ration takes the same path as a full one here; a concentrate has no limit terms,
    // parameters or dry-matter limits to prepare.
    const bool full = kind != Concentrate;
    // Leaves the table closed; the open calls further down reopen it.
    auto empty = [](db::Table &t) {
        t.close();
        t.emptyTable();
    };
    // A concentrate only closes this table. Its rows are emptied here when a full or base ration
    // opens without keepIndicators.
    if (!full)
        RestrTable.close();
    // The components go or stay together with the ingredients they belong to.
    if (!keepIngredients) {
        empty(RcSrvnTable);
        empty(ROsnKncTable);
    }
    if (!keepIndicators) {
        empty(RcPkztTable);
        if (full) {
            empty(RADpndTable);
            empty(DParamTable);
            empty(RestrTable);
        }
    }
    if (full) {
        DParamTable.setIndexFieldNames(QStringLiteral("DPARAM_ORDER"));
        DParamTable.open();
        if (DM) {
            DM->PokazTable.open();
            DM->PardimTable.open();
            DM->ParamTable.open();
        }
        // New graphs are made even when the limit terms are kept, so what the previous graphs held
        // is dropped.
        MinDpndOrder = std::make_unique<TOrderDpnd>();
        MaxDpndOrder = std::make_unique<TOrderDpnd>();
        RADpndTable.setIndexFieldNames(QStringLiteral("RADPND_ORDER"));
        // With no filter text set, this brings in the handler from the constructor, which shows
        // the terms of the current indicator.
        RADpndTable.setFiltered(true);
    } else if (DM) {
        DM->PokazTable.open();
    }
    RcSrvnTable.setIndexFieldNames(QStringLiteral("RCSRVN_ORDER"));
    RcPkztTable.setIndexFieldNames(QStringLiteral("RCPKZT_ORDER"));
    RcSrvnTable.open();
    ROsnKncTable.open();
    RcPkztTable.open();
    if (full) {
        // Opened after RcPkztTable because its filter reads the current indicator; while that
        // table is closed the filter would let all terms through.
        RADpndTable.open();
        RestrTable.setIndexFieldNames(QStringLiteral("RESTR_CODE"));
        RestrTable.open();
    }
    MarkedParamRows.clear();
    // Tells an existing but empty list from no list at all; releasePerRation clears it.
    MarkedParamRowsCreated = true;
}

void RationSession::opened(quint8 kind, qint32 animalCode)
{
    DjbKind = kind;
    DjbAnimalCode = animalCode;
    FindFields = {QStringLiteral("PKZT_NAME"), QStringLiteral("PKZT_OZN")};
    // From here rationOpen() is true and the begin steps are accepted, whatever the state was
    // before.
    m_state = State::Ration;
}

void RationSession::closeTables()
{
    // Closing does not delete rows, which lets the keep flags of prepareTables carry them into the
    // next opening.
    for (db::Table *t : rationTables())
        t->close();
    if (DM) {
        DM->PokazTable.close();
        DM->ParamTable.close();
        DM->PardimTable.close();
    }
}

void RationSession::releasePerRation()
{
    // The matrix is not released here, so it can outlive a change of category for the same
    // ingredients.
    MarkedParamRows.clear();
    MarkedParamRowsCreated = false;
    MinDpndOrder.reset();
    MaxDpndOrder.reset();
    FindFields.clear();
}

void RationSession::left()
{
    // DjbKind, DjbCode and DjbChanged keep their last values.
    m_state = State::Catalogue;
    DjbAnimalCode = 0;
}

// ---------------------------------------------------------------------------
// Seams

void RationSession::setLoader(Loader loader)
{
    // Takes effect for existing sessions too. An empty function removes the loader again.
    loaderSlot() = std::move(loader);
}

void RationSession::setSaver(Saver saver)
{
    saverSlot() = std::move(saver);
}

void RationSession::LoadDjb(quint8 kind, qint32 animalCode, qint32 code, bool keepIndicators,
                            bool keepIngredients)
{
    // Without a loader the tables stay as prepareTables left them and the ration counts as
    // unchanged.
    if (loaderSlot())
        loaderSlot()(*this, kind, animalCode, code, keepIndicators, keepIngredients);
    else
        DjbChanged = false;
}

bool RationSession::SaveDjb(bool asNew)
{
    // A missing saver reports false, so the caller does not take the ration for stored.
    return saverSlot() ? saverSlot()(*this, asNew) : false;
}

// ---------------------------------------------------------------------------
// Texts

QString RationSession::windowCaption(quint8 kind, const QString &categoryName)
{
    // A kind that is neither Concentrate nor BaseRation gets the full ration's text, as in the
    // other functions by kind.
    const QString prefix = kind == Concentrate ? QStringLiteral("ЗЕЛТА 2004 - концентрат за ")
                           : kind == BaseRation ? QStringLiteral("ЗЕЛТА 2004 - основна дажба за ")
                                                : QStringLiteral("ЗЕЛТА 2004 - дажба за ");
    return prefix + categoryName.toUpper();
}

QString RationSession::catalogueCaption()
{
    return QStringLiteral("ЗЕЛТА 2004 - ДАЖБИ ЗА ПРЕЖИВНИ ЖИВОТНИ");
}

QString RationSession::chooserCaption(quint8 kind)
{
    return kind == Concentrate  ? QStringLiteral("КОНЦЕНТРАТИ")
           : kind == BaseRation ? QStringLiteral("ОСНОВНИ ДАЖБИ")
                                : QStringLiteral("ПЪЛНИ ДАЖБИ");
}

QString RationSession::chooserNewCaption(quint8 kind)
{
    return kind == Concentrate  ? QStringLiteral("Нов концентрат")
           : kind == BaseRation ? QStringLiteral("Нова осн.дажба")
                                : QStringLiteral("Нова пълна дажба");
}

QString RationSession::readOnlyOpenText()
{
    return QStringLiteral("Дажбата не може да бъде отворена: базата данни е само за четене.\n"
                          "Съставянето на дажба записва в базата данни. Проверете правата за "
                          "запис на папката с данните и на файловете в нея.");
}

QString RationSession::headerTableName(quint8 kind)
{
    return kind == Concentrate  ? QStringLiteral("DAllKnc")
           : kind == BaseRation ? QStringLiteral("DAllOsn")
                                : QStringLiteral("DAllrcp");
}

QString RationSession::headerPrefix(quint8 kind)
{
    // Must agree with headerTableName, because callers join the prefix with a field suffix: for a
    // base ration, NAME gives ALLOSN_NAME in DAllOsn.
    return kind == Concentrate  ? QStringLiteral("ALLKNC_")
           : kind == BaseRation ? QStringLiteral("ALLOSN_")
                                : QStringLiteral("ALLRCP_");
}

bool RationSession::indicatorColumnVisible(quint8 kind, const QString &field)
{
    // Full and base rations hide two named columns, while a concentrate shows only those listed. A
    // column added to the table therefore appears for the first two by default and must be listed
    // to appear for a concentrate.
    if (kind != Concentrate)
        return field != QLatin1String("RCPKZT_KMIN") && field != QLatin1String("RCPKZT_KMAX");
    static const QStringList shown{
        QStringLiteral("RCPKZT_ORDER"),    QStringLiteral("RCPKZT_CalcNAME"),
        QStringLiteral("RCPKZT_CalcOZN"),  QStringLiteral("RCPKZT_CalcDIM"),
        QStringLiteral("RCPKZT_CalcPREC"), QStringLiteral("RCPKZT_BALMIN"),
        QStringLiteral("RCPKZT_BALMAX"),   QStringLiteral("RCPKZT_STOIN"),
        QStringLiteral("RCPKZT_PRESTOIN"), QStringLiteral("RCPKZT_PRINT"),
        QStringLiteral("RCPKZT_KMIN"),     QStringLiteral("RCPKZT_KMAX")};
    return shown.contains(field);
}

bool RationSession::ingredientColumnVisible(quint8 kind, const QString &field)
{
    if (kind != Concentrate)
        return field != QLatin1String("RCSRVN_KMIN") && field != QLatin1String("RCSRVN_KMAX");
    // Here both branches name the hidden columns, so a new column appears for all kinds.
    static const QStringList hidden{QStringLiteral("RCSRVN_MIN"),   QStringLiteral("RCSRVN_MAX"),
                                    QStringLiteral("RCSRVN_MINSU"), QStringLiteral("RCSRVN_MAXSU"),
                                    QStringLiteral("RCSRVN_FMIN"),  QStringLiteral("RCSRVN_FMAX")};
    return !hidden.contains(field);
}

QList<QPair<QString, QString>> RationSession::srvnGridTitles()
{
    // Read at each call, so titles follow a changed designation once they are requested again.
    const QString s = SuhoOzn;
    return {{QStringLiteral("RCSRVN_MINSU"), QStringLiteral("Min ") + s + QStringLiteral("[kg]")},
            {QStringLiteral("RCSRVN_MAXSU"), QStringLiteral("Max ") + s + QStringLiteral("[kg]")},
            {QStringLiteral("RCSRVN_KOLICH"), QStringLiteral("Кол.[kg]")},
            {QStringLiteral("RCSRVN_FMIN"), QStringLiteral("Min ") + s + QStringLiteral("-f")},
            {QStringLiteral("RCSRVN_FMAX"), QStringLiteral("Max ") + s + QStringLiteral("-f")}};
}

QList<QPair<QString, QString>> RationSession::restrGridTitles()
{
    const QString s = SuhoOzn;
    return {{QStringLiteral("RESTR_CalcNAME"), QStringLiteral("Общо ") + s + QStringLiteral(" от")},
            {QStringLiteral("RESTR_KOLICH"), QStringLiteral("Кол.") + s + QStringLiteral(" [kg]")}};
}

QString RationSession::concentrateNormsInfo()
{
    return QStringLiteral("Задайте собствени норми за\nСУРОВ ПРОТЕИН и БАЛАНС НА ПРОТЕИНА В "
                          "ТЪРБУХА\nако е необходимо.");
}

QString RationSession::saveQuestion()
{
    return QStringLiteral("Запис на направените промени?");
}

QString RationSession::saveForCategoryQuestion()
{
    return QStringLiteral("Запис за текущата категория?");
}
