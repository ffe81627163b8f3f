// Saving a ration without a window: the round trip of every kind through the
// stored tables and the per-ration files, the header check, saving as new,
// a failure in the middle of a save, and a base ration or concentrate stored
// as an ingredient with values computed by hand.

#include <QScopeGuard>
#include <QTest>

#include "ComposeFixture.h"
#include "core/DclDjb.h"
#include "platform/db/DbError.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "ration/LocalHrSt.h"
#include "ration/RationSave.h"

#include <QDir>
#include <QFile>

namespace {

// The tables that dumpStored compares before and after a save. A change in a table missing from
// this list would go unnoticed by the tests that expect nothing to be stored.
const QStringList StoredNames{"DAllrcp",  "DRPALL",   "DRDpnd",  "DRSAll",  "DROKAll",
                              "DRSumAll", "DRPARAM",  "DAllOsn", "DOPALL",  "DODpnd",
                              "DOSAll",   "DOSumAll", "DOPARAM", "DAllKnc", "DKPALL",
                              "DKSAll",   "DSrvn",    "DHrSt",   "DCENI"};

// Every row of a table as text, in key order.
QStringList dumpTable(db::Session &session, const QString &table)
{
    QStringList rows;
    // A table name cannot be bound as a parameter, so it is quoted and put into the text. The
    // fixed order by rowid lets two dumps be compared line by line.
    db::Statement st(
        &session,
        QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(db::quoteIdentifier(table)));
    while (st.step()) {
        QStringList r;
        // NULL is written as a word so that a field that lost its value differs from one holding
        // an empty string.
        for (int c = 0; c < st.columnCount(); ++c)
            r << (st.isNull(c) ? QStringLiteral("NULL") : st.text(c));
        rows << r.join(QLatin1Char('|'));
    }
    return rows;
}

QMap<QString, QStringList> dumpStored(db::Session &session)
{
    QMap<QString, QStringList> all;
    for (const QString &t : StoredNames)
        all.insert(t, dumpTable(session, t));
    return all;
}

// The stored fields of every row of a working table (keys numbered by the
// database left out), every row also where a display filter hides it.
QStringList dumpWork(db::Table &t)
{
    // The filter is switched off because the record count and the row index would otherwise cover
    // only what is displayed. Its former state is put back at the end, so that dumping does not
    // change what the session shows.
    const bool filtered = t.filtered();
    t.setFiltered(false);
    QStringList rows;
    for (int i = 0; i < t.recordCount(); ++i) {
        const QVector<QVariant> v = t.rowAt(i);
        QStringList r;
        for (int f = 0; f < t.fieldCount(); ++f) {
            const db::Field &fd = t.field(f);
            if (fd.isCalculated() || fd.dataType() == db::FieldType::AutoInc)
                continue;
            // An empty flag reads as false.
            const QVariant x = fd.dataType() == db::FieldType::Boolean ? QVariant(v[f].toBool()) : v[f];
            // The field name goes in front of the value, so a failed comparison shows which field
            // differs.
            r << fd.fieldName() + QLatin1Char('=') +
                     (x.isNull() ? QStringLiteral("NULL") : x.toString());
        }
        rows << r.join(QLatin1Char('|'));
    }
    t.setFiltered(filtered);
    return rows;
}

// Each cell is labelled with the codes of its row and column, not with their positions. Rows and
// columns count from 1, and value() takes the column first. The column's Dim and Prec are repeated
// in every cell, so a lost unit or precision shows up too.
QStringList dumpMatrix(const RationMatrix &m)
{
    QStringList cells;
    for (int r = 1; r <= m.dataRowCount(); ++r)
        for (int c = 1; c <= m.dataColCount(); ++c)
            cells << QStringLiteral("%1/%2=%3 %4 %5")
                         .arg(m.rowCode(r))
                         .arg(m.colCode(c))
                         .arg(m.value(c, r))
                         .arg(int(m.column(c).Dim))
                         .arg(int(m.column(c).Prec));
    return cells;
}

// Tables that are not open are left out together with their names. Two dumps therefore agree only
// when the same tables were open both times, which also checks what a reopening opens.
QStringList dumpSession(RationSession &s)
{
    QStringList all;
    for (db::Table *t : {&s.RcSrvnTable, &s.RcPkztTable, &s.RADpndTable, &s.DParamTable,
                         &s.RestrTable, &s.ROsnKncTable})
        if (t->active())
            all << t->tableName() << dumpWork(*t);
    return all << dumpMatrix(*s.matrix());
}

// Stands in for the editor's header fields. A save reads them and can write the date and the
// ingredient name back, so the tests look here for what it changed.
struct Header {
    explicit Header(QString n = {}, QDate d = QDate::currentDate(), QString s = {},
                    QString t = QStringLiteral("8 kg"))
        : name(std::move(n)), date(d), srvn(std::move(s)), total(std::move(t))
    {
    }
    QString name;
    QDate date;
    QString srvn;
    QString total;
};

// The callbacks hold a reference to the header, so it has to outlive the host and every save made
// with it; a name changed between two saves is seen by the second. The callbacks for the
// ingredient tree and for choosing a group stay unset, and the tests that reach them add their
// own.
SaveHost hostOf(Header &h)
{
    SaveHost host;
    host.rationName = [&h] { return h.name; };
    host.rationDate = [&h] { return h.date; };
    host.setRationDate = [&h](const QDate &d) { h.date = d; };
    host.srvnName = [&h] { return h.srvn; };
    host.setSrvnName = [&h](const QString &t) { h.srvn = t; };
    host.categoryPath = [] { return QStringLiteral("Крави/Дойни"); };
    host.totalCaption = [&h] { return h.total; };
    return host;
}

// A catalogue and a stored ration of each kind with every kind of row.
class SaveFixture : public ComposeFixture {
public:
    SaveFixture()
    {
        keyIndicators();
        cp = indicator("СУРОВ ПРОТЕИН", "СП", 2, 1);
        ca = indicator("КАЛЦИЙ", "Ca", 2, 2, true);
        zm = param(QStringLiteral("ЖМ"));
        x = ingredient("Сено", 3, 200.0);
        y = ingredient("Премикс", 4, 1000.0, true);
        // The numbers are chosen for hand calculation. In a ration of 6 kg x and 2 kg y the shares
        // are 0.75 and 0.25, so the second indicator comes to 0.75*2 + 0.25*40 = 11.5.
        for (auto [srvn, c, v] : {std::tuple{x, cp, 10.0},
                                  {x, ca, 2.0},
                                  {x, suho, 900.0},
                                  std::tuple{y, cp, 5.0},
                                  {y, ca, 40.0},
                                  {y, suho, 950.0}})
            value(srvn, c, v, 2);
    }

    // A stored ration of the kind named "Дажба 1" dated today.
    qint32 storedRation(quint8 kind, const QString &name = QStringLiteral("Дажба 1"))
    {
        const QString hp = RationSession::headerPrefix(kind);
        db::Table *h = dm().tableByName(RationSession::headerTableName(kind));
        // The header goes in first because its new code is the key that every row below carries.
        const qint32 code = db().add(
            *h,
            {{hp + "ANMCODE", Animal}, {hp + "NAME", name}, {hp + "DATE", QDate::currentDate()}});
        // Adds the ration and animal codes under the table's own prefix, so each call below lists
        // only the fields that matter to it.
        auto row = [&](db::Table &t, const QString &p, QVariantMap v) {
            v.insert(p + "RCODE", code);
            v.insert(p + "ACODE", Animal);
            db().add(t, v);
        };
        // A concentrate has only indicator and ingredient rows, here 75 and 25 that add up to 100,
        // and leaves before the terms, sums and parameters of the other two kinds.
        if (kind == RationSession::Concentrate) {
            const QString p = QStringLiteral("KPALL_");
            row(dm().KPAllTable, p,
                {{p + "PCODE", cp},
                 {p + "ORDER", 1},
                 {p + "DIM", 2},
                 {p + "PREC", 1},
                 {p + "KMIN", 100.0},
                 {p + "BALMIN", true},
                 {p + "PRINT", true}});
            const QString sp = QStringLiteral("KSALL_");
            row(dm().KSAllTable, sp,
                {{sp + "SCODE", x},
                 {sp + "ORDER", 1},
                 {sp + "KOLICH", 75.0},
                 {sp + "CENA", 200.0},
                 {sp + "MIN", 0.1},
                 {sp + "MAX", 0.9}});
            row(dm().KSAllTable, sp,
                {{sp + "SCODE", y},
                 {sp + "ORDER", 2},
                 {sp + "KOLICH", 25.0},
                 {sp + "CENA", 1000.0},
                 {sp + "FIXED", 1}});
            return code;
        }
        // A full and a base ration get the same rows; only the tables and the field prefixes
        // differ, so one set of expectations serves both.
        const bool full = kind == RationSession::FullRation;
        const QString ip = full ? QStringLiteral("RPALL_") : QStringLiteral("OPALL_");
        const QString dp = full ? QStringLiteral("RDPND_") : QStringLiteral("ODPND_");
        const QString sp = full ? QStringLiteral("RSALL_") : QStringLiteral("OSALL_");
        const QString gp = full ? QStringLiteral("RSUMALL_") : QStringLiteral("OSUMALL_");
        const QString pp = full ? QStringLiteral("RPARAM_") : QStringLiteral("OPARAM_");
        db::Table &ind = full ? dm().RPAllTable : dm().OPallTable;
        db::Table &terms = full ? dm().RDpndTable : dm().ODpndTable;
        db::Table &srvn = full ? dm().RSAllTable : dm().OSAllTable;
        db::Table &sums = full ? dm().RSumAllTable : dm().OSumAllTable;
        db::Table &params = full ? dm().RParamTable : dm().OParamTable;
        row(ind, ip,
            {{ip + "PCODE", cp},
             {ip + "ORDER", 1},
             {ip + "DIM", 2},
             {ip + "PREC", 1},
             {ip + "MINUS", 5.0},
             {ip + "YESMINUS", true},
             {ip + "PRINT", true},
             {ip + "TOWARD", suho}});
        row(ind, ip, {{ip + "PCODE", ca}, {ip + "ORDER", 2}, {ip + "DIM", 2}, {ip + "PREC", 2}});
        row(ind, ip, {{ip + "PCODE", suho}, {ip + "ORDER", 3}, {ip + "DIM", 1}, {ip + "PREC", 3}});
        row(terms, dp,
            {{dp + "DCODE", cp},
             {dp + "OCODE", suho},
             {dp + "MINMAX", true},
             {dp + "ORDER", 1},
             {dp + "MKOEF", stored("0.1")}});
        // This formula uses the parameter stored at the end as 500, which gives 500*0.01 = 5.
        // Changing the parameter in roundTrip therefore has to reach the formulas as well.
        row(terms, dp,
            {{dp + "DCODE", cp},
             {dp + "OCODE", 0},
             {dp + "MINMAX", true},
             {dp + "ORDER", 2},
             {dp + "MKOEF", stored("ЖМ*0.01")}});
        // 6 kg at 200 and 2 kg at 1000 per tonne cost 1.2 + 2.0 = 3.2. Over 8 kg that is the 400
        // per tonne which baseRationAsIngredient expects.
        row(srvn, sp,
            {{sp + "SCODE", x},
             {sp + "ORDER", 1},
             {sp + "KOLICH", 6.0},
             {sp + "CENA", 200.0},
             {sp + "MIN", 1.0},
             {sp + "MAX", 10.0},
             {sp + "FMIN", stored("ЖМ*0.002")},
             {sp + "BALMIN", true}});
        row(srvn, sp,
            {{sp + "SCODE", y},
             {sp + "ORDER", 2},
             {sp + "KOLICH", 2.0},
             {sp + "CENA", 1000.0},
             {sp + "FIXED", 1}});
        row(sums, gp, {{gp + "VIDCODE", 3}, {gp + "FMIN", stored("1")}, {gp + "BMIN", true}});
        row(params, pp, {{pp + "PCODE", zm}, {pp + "ORDER", 1}, {pp + "STOIN", 500.0}});
        return code;
    }

    // Opens a stored ration (code) or a new one (0) as the editor does.
    RationCompose &openRation(quint8 kind, qint32 code)
    {
        // The code is set after opening, because the save uses it to tell an update of a stored
        // ration from a new one; 0 stands for new.
        RationCompose &c = open(kind, code);
        session().DjbCode = code;
        return c;
    }
    void reopen(quint8 kind, qint32 code)
    {
        // The tables are closed and the matrix released first, so that nothing from the earlier
        // opening can pass for stored data. A matrix reference taken before this call must not be
        // used after it.
        session().closeTables();
        session().releaseMatrix();
        openRation(kind, code);
    }

    qint32 cp = 0, ca = 0, zm = 0, x = 0, y = 0;
};

// The files of the data folder besides the database, by name.
QMap<QString, QByteArray> folderFiles()
{
    // The prefix test also skips files that SQLite keeps beside the database under the same name.
    // A file that cannot be opened is left out of the result without a message.
    QMap<QString, QByteArray> files;
    const QDir dir(DataFolder);
    for (const QString &name : dir.entryList(QDir::Files)) {
        if (name.startsWith(QStringLiteral("deved.sqlite")))
            continue;
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            files.insert(name, f.readAll());
    }
    return files;
}

// Puts the data folder's files besides the database back as they were.
void restoreFolderFiles(const QMap<QString, QByteArray> &files)
{
    // Everything present now is removed first, so files that appeared after the snapshot do not
    // survive next to the restored ones.
    const QDir dir(DataFolder);
    for (const QString &name : folderFiles().keys())
        QFile::remove(dir.filePath(name));
    for (auto it = files.begin(); it != files.end(); ++it) {
        QFile f(dir.filePath(it.key()));
        // A failed QVERIFY leaves only this helper; the failure is recorded, but the test that
        // called it runs on.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(it.value());
    }
}

// Folders are listed too, so a leftover of either kind is seen. An empty list means that no put in
// place is still waiting.
QStringList leftovers()
{
    return QDir(DataFolder).entryList({QStringLiteral("*.tmp"), QStringLiteral("*.commit")},
                                      QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

// Every test body builds its own dialog script and fixture. Answers are queued before the call
// that will ask for them, in the order of the questions. Reading the script's texts also empties
// them, so a later check sees only the messages shown since.
class TestSave : public QObject {
    Q_OBJECT
private slots:
    // What the editor shows of a stored ration comes back after a save and a
    // new opening: every working row and every matrix cell, the local
    // values from the per-ration files and the edits made before the save.
    void roundTrip_data()
    {
        QTest::addColumn<int>("kind");
        // The number is cast to the ration kind. The test bodies rely on it further: kind 2 has no
        // parameters, and any kind but 0 is asked about being saved as an ingredient.
        QTest::newRow("full ration") << 0;
        QTest::newRow("base ration") << 1;
        QTest::newRow("concentrate") << 2;
    }
    void roundTrip()
    {
        QFETCH(int, kind);
        DialogScript script;
        SaveFixture fx;
        const qint32 code = fx.storedRation(quint8(kind));
        RationCompose &c = fx.openRation(quint8(kind), code);
        RationSession &s = fx.session();
        // Edits: a quantity, a local matrix value, a parameter value.
        db::Table &sv = s.RcSrvnTable;
        QVERIFY(sv.locate(QStringLiteral("RCSRVN_CODE"), fx.x));
        sv.edit();
        // Both values differ from the stored ones, 75 for the concentrate and 6 for the others, so
        // a save that skipped the row would be noticed.
        sv.field(QStringLiteral("RCSRVN_KOLICH")).setAsFloat(kind == 2 ? 70.0 : 7.5);
        sv.post();
        RationMatrix &m = *s.matrix();
        // The catalogue holds 5 for this cell. Reading 6.5 after the reopening proves that the
        // ration's own value was kept apart from the catalogue.
        m.setValueAndText(m.colOf(fx.cp), m.rowOf(fx.y), 6.5);
        if (kind != 2) {
            QVERIFY(s.DParamTable.locate(QStringLiteral("DPARAM_PCODE"), fx.zm));
            s.DParamTable.edit();
            s.DParamTable.field(QStringLiteral("DPARAM_STOIN")).setAsFloat(550.0);
            s.DParamTable.post();
            // The parameter has just gone from 500 to 550. Without this the dump would hold
            // formula results for the old value and could not match the reopened ration.
            c.RecalcFormulas();
        }
        c.QuantityChanged();
        s.DjbChanged = true;
        // Taken after the last edit and before the save, as this is the state that has to come
        // back.
        const QStringList before = dumpSession(s);

        Header h{QStringLiteral("Дажба 1")};
        if (kind != 0)
            script.no(); // not as an ingredient
        RationSave save(s, hostOf(h));
        QVERIFY(save.SaveDjb(false));
        QVERIFY(!s.DjbChanged);
        QCOMPARE(s.DjbCode, code);
        // Only a base ration or a concentrate is offered as an ingredient; a full ration saves
        // without a single dialog.
        QCOMPARE(script.texts().size(), kind != 0 ? 1 : 0);

        fx.reopen(quint8(kind), code);
        QCOMPARE(dumpSession(s), before);
        QVERIFY(s.matrix()->LocalValues);
        QCOMPARE(script.texts(), QStringList());
    }

    // The header check: every message and what it leaves stored.
    void headerCheck_data()
    {
        // The last column is the number of headers after the save. Two are stored beforehand, so 3
        // means that a new one was added and 2 that one was updated or nothing was written.
        QTest::addColumn<bool>("openStored");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("answer"); // to the changed-name question; -1 none
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("headers");
        const QString changed =
            QStringLiteral("ПРОМЕНЕНО ИМЕ ИЛИ ДАТА НА ДАЖБАТА!\n\nЗапис като нова дажба?");
        const QString dup = QStringLiteral("Повтарящи се име и дата!");
        QTest::newRow("unchanged: no question")
            << true << "Дажба 1" << -1 << QStringList() << true << 2;
        QTest::newRow("blank name")
            << false << "   " << -1 << QStringList{"Въведете име на дажбата!"} << false << 2;
        // The comparison ignores case and blanks anywhere in the name, so this one equals the
        // stored first ration of the same date.
        QTest::newRow("new, same name but blanks and case")
            << false << " дажба1 " << -1 << QStringList{dup} << false << 2;
        // No means keeping the same ration under the new name. That name, blanks and case aside,
        // belongs to the other stored ration, so a second message follows and nothing is saved.
        QTest::newRow("renamed to a header after its own, No")
            << true << "ДАЖБА  2" << int(Dialogs::Answer::No) << QStringList{changed, dup} << false
            << 2;
        QTest::newRow("renamed, Cancel") << true << "Дажба 3" << int(Dialogs::Answer::Cancel)
                                         << QStringList{changed} << false << 2;
        // No without a clash writes the new name into the ration's own header, so the count stays
        // at 2.
        QTest::newRow("renamed, No: the same header")
            << true << "Дажба 3" << int(Dialogs::Answer::No) << QStringList{changed} << true << 2;
        QTest::newRow("renamed, Yes: a new header")
            << true << "Дажба 3" << int(Dialogs::Answer::Yes) << QStringList{changed} << true << 3;
    }
    void headerCheck()
    {
        QFETCH(bool, openStored);
        QFETCH(QString, name);
        QFETCH(int, answer);
        QFETCH(QStringList, texts);
        QFETCH(bool, saved);
        QFETCH(int, headers);
        DialogScript script;
        SaveFixture fx;
        const qint32 own = fx.storedRation(0);
        fx.storedRation(0, QStringLiteral("Дажба 2"));
        fx.openRation(0, openStored ? own : 0);
        RationSession &s = fx.session();
        s.DjbChanged = true;
        const QMap<QString, QStringList> stored = dumpStored(fx.db().session());
        // The changed-name question comes before the duplicate message, so its answer has to be
        // queued ahead of the plain confirmations.
        if (answer >= 0)
            script.answer(Dialogs::Answer(answer));
        // Every expected text other than the question is a message that needs one OK.
        for (const QString &t : texts)
            if (t != QLatin1String("ПРОМЕНЕНО ИМЕ ИЛИ ДАТА НА ДАЖБАТА!\n\nЗапис като нова дажба?"))
                script.ok();
        Header h{name};
        RationSave save(s, hostOf(h));
        QCOMPARE(save.SaveDjb(false), saved);
        QCOMPARE(script.texts(), texts);
        QCOMPARE(fx.db().count(QStringLiteral("DAllrcp")), headers);
        // The changed mark is cleared only by a save that went through; after a refusal the user's
        // edits still count as unsaved.
        QCOMPARE(s.DjbChanged, !saved);
        if (!saved) {
            QCOMPARE(dumpStored(fx.db().session()), stored);
            QCOMPARE(s.DjbCode, openStored ? own : 0);
        } else if (headers == 3) {
            QVERIFY(s.DjbCode != own);
            // Two stored rations with two ingredient rows each, plus the two copied for the new
            // one, make 6.
            QCOMPARE(dumpTable(fx.db().session(), "DRSAll").size(), 6);
        } else {
            QCOMPARE(s.DjbCode, own);
        }
    }

    // Saving as new leaves the ration it came from as it was and copies
    // every row under a new header dated today.
    void saveAsNewLeavesTheOriginal()
    {
        DialogScript script;
        SaveFixture fx;
        const qint32 code = fx.storedRation(0);
        fx.openRation(0, code);
        RationSession &s = fx.session();
        const auto rowsOf = [&](const QString &table, const QString &field, qint32 c) {
            return fx.db().count(table, field, c);
        };
        const QStringList before = dumpTable(fx.db().session(), "DRSAll");
        // The date lies three days back so that the check below can tell whether the save moved it
        // to today.
        Header h{QStringLiteral("Дажба 1 копие"), QDate::currentDate().addDays(-3)};
        RationSave save(s, hostOf(h));
        QVERIFY(save.SaveDjb(true));
        QVERIFY(s.DjbCode != code && s.DjbCode > 0);
        QCOMPARE(h.date, QDate::currentDate());
        // The dump is in rowid order and the copies are added after the originals, so the first
        // two rows must be the original's, unchanged.
        QCOMPARE(dumpTable(fx.db().session(), "DRSAll").mid(0, 2), before);
        QCOMPARE(rowsOf("DRPALL", "RPALL_RCODE", s.DjbCode), rowsOf("DRPALL", "RPALL_RCODE", code));
        QCOMPARE(rowsOf("DRSAll", "RSALL_RCODE", s.DjbCode), 2);
        QCOMPARE(rowsOf("DRDpnd", "RDPND_RCODE", s.DjbCode), 2);
        QCOMPARE(rowsOf("DRPARAM", "RPARAM_RCODE", s.DjbCode), 1);
        // The expected number comes from the working table, since the save writes its rows and not
        // just the one that the fixture stored.
        QCOMPARE(rowsOf("DRSumAll", "RSUMALL_RCODE", s.DjbCode), s.RestrTable.recordCount());
        QCOMPARE(script.texts(), QStringList());
    }

    // Rows removed from the working tables leave the stored ones; a cleared
    // parameter loses its row; a concentrate writes no rows of the other kinds.
    void removedRowsAndConcentrateTables()
    {
        DialogScript script;
        SaveFixture fx;
        const qint32 code = fx.storedRation(0);
        RationCompose &c = fx.openRation(0, code);
        RationSession &s = fx.session();
        // Removes the row in the working table only; the stored row has to disappear through the
        // save.
        QVERIFY(s.RcSrvnTable.locate(QStringLiteral("RCSRVN_CODE"), fx.y));
        s.RcSrvnTable.deleteRecord();
        s.DParamTable.locate(QStringLiteral("DPARAM_PCODE"), fx.zm);
        s.DParamTable.edit();
        s.DParamTable.field(QStringLiteral("DPARAM_STOIN")).clear();
        s.DParamTable.post();
        c.QuantityChanged();
        Header h{QStringLiteral("Дажба 1")};
        QVERIFY(RationSave(s, hostOf(h)).SaveDjb(false));
        QCOMPARE(fx.db().count("DRSAll", "RSALL_RCODE", code), 1);
        QCOMPARE(fx.db().count("DRPARAM", "RPARAM_RCODE", code), 0);

        const qint32 knc = fx.storedRation(2, QStringLiteral("Конц"));
        fx.reopen(2, knc);
        // Rows of the other kinds in the working tables are not the
        // concentrate's.
        s.RADpndTable.open();
        s.RADpndTable.append();
        s.RADpndTable.field(QStringLiteral("RADPND_DCODE")).setAsInteger(fx.cp);
        s.RADpndTable.field(QStringLiteral("RADPND_OCODE")).setAsInteger(0);
        s.RADpndTable.post();
        s.RADpndTable.close();
        // Both kinds' tables are counted together, so a row written to either of them by the
        // concentrate's save would change the sum.
        const int terms = fx.db().count("DRDpnd") + fx.db().count("DODpnd");
        const int params = fx.db().count("DRPARAM") + fx.db().count("DOPARAM");
        script.no();
        Header k{QStringLiteral("Конц")};
        QVERIFY(RationSave(s, hostOf(k)).SaveDjb(false));
        QCOMPARE(fx.db().count("DRDpnd") + fx.db().count("DODpnd"), terms);
        QCOMPARE(fx.db().count("DRPARAM") + fx.db().count("DOPARAM"), params);
        QCOMPARE(fx.db().count("DKSAll", "KSALL_RCODE", knc), 2);
        QCOMPARE(script.texts(), QStringList{"Запис на концентрата като суровина?"});
    }

    // A failure in the middle of a save leaves every stored table as it was
    // and the open ration unsaved with its codes and date.
    void failureLeavesTheStoredTables_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("stored ration") << true;
        QTest::newRow("new ration") << false;
    }
    void failureLeavesTheStoredTables()
    {
        QFETCH(bool, stored);
        DialogScript script;
        SaveFixture fx;
        const qint32 code = stored ? fx.storedRation(0) : 0;
        fx.openRation(0, code);
        RationSession &s = fx.session();
        s.DjbChanged = true;
        int posts = 0;
        // Fails at the second ingredient row, when the first has already been posted. The stored
        // tables can then be unchanged only if the whole save is undone.
        fx.dm().RSAllTable.beforePost = [&posts](db::Table &) {
            if (++posts == 2)
                throw db::DbError(QStringLiteral("disk full"));
        };
        // A new ration opens without ingredients, so two are put in by hand; otherwise the second
        // post, and with it the failure, would never come.
        if (!stored) {
            bool placed = false, formula = false;
            fx.compose().openPutTables(ComposeFixture::Animal);
            for (qint32 srvn : {fx.x, fx.y})
                fx.compose().PutSrvnInRation(0, ComposeFixture::Animal, srvn, true, true, true,
                                             false, false, false, false, false, 255, placed,
                                             formula);
            fx.compose().closePutTables();
        }
        QCOMPARE(s.RcSrvnTable.recordCount(), 2);
        // Taken after the rows are placed and just before the save, so only the save's own effect
        // is compared.
        const QMap<QString, QStringList> before = dumpStored(fx.db().session());
        const QStringList files = QDir(DataFolder).entryList(QDir::Files);
        script.ok();
        // The new ration gets yesterday's date, so a date changed by the failed save would show.
        // The stored one keeps today, since another date would bring up the changed-name question.
        Header h{QStringLiteral("Дажба 1"), QDate::currentDate().addDays(-1)};
        if (stored)
            h.date = QDate::currentDate();
        const QDate date = h.date;
        QVERIFY(!RationSave(s, hostOf(h)).SaveDjb(false));
        // The hook is removed before the second save, which has to pass, and before the counter it
        // refers to goes out of scope.
        fx.dm().RSAllTable.beforePost = nullptr;
        QCOMPARE(script.texts(), QStringList{"disk full"});
        QCOMPARE(dumpStored(fx.db().session()), before);
        QCOMPARE(QDir(DataFolder).entryList(QDir::Files), files);
        QCOMPARE(s.DjbCode, code);
        QCOMPARE(h.date, date);
        QVERIFY(s.DjbChanged);
        // The next save goes through.
        h.date = QDate::currentDate();
        QVERIFY(RationSave(s, hostOf(h)).SaveDjb(false));
        // For the new ration the code was 0 until now; the successful save gave it one, and both
        // ingredient rows are stored under it.
        QCOMPARE(fx.db().count("DRSAll", "RSALL_RCODE", s.DjbCode), 2);
    }

    // A crash during a save: after the commit the next opening puts the new
    // files in place, since the database holds the new ration; before it the
    // new files are dropped and the old ones serve the old ration.
    void crashDuringASaveLeavesFilesThatFitTheDatabase_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("committed");
        // Runs through both crash points for each of the three kinds, six cases in all.
        for (const auto &[kind, name] : {std::pair{0, "full ration"}, {1, "base ration"},
                                         {2, "concentrate"}})
            for (const bool committed : {true, false})
                QTest::addRow("%s, %s", name,
                              committed ? "just after the commit" : "just before the commit")
                    << kind << committed;
    }
    void crashDuringASaveLeavesFilesThatFitTheDatabase()
    {
        QFETCH(int, kind);
        QFETCH(bool, committed);
        DialogScript script;
        SaveFixture fx;
        const qint32 code = fx.storedRation(quint8(kind));
        fx.openRation(quint8(kind), code);
        RationSession &s = fx.session();
        // The matrix is fetched again on every call because the reopening replaces it; a reference
        // kept from before would no longer be valid.
        auto localValue = [&] {
            RationMatrix &m = *s.matrix();
            return m.value(m.colOf(fx.cp), m.rowOf(fx.y));
        };
        auto setLocalValue = [&](double v) {
            RationMatrix &m = *s.matrix();
            m.setValueAndText(m.colOf(fx.cp), m.rowOf(fx.y), v);
            s.DjbChanged = true;
        };
        Header h{QStringLiteral("Дажба 1")};
        // The first save goes through and leaves files with 6.5. They are the old state that a
        // crash before the commit has to bring back.
        setLocalValue(6.5);
        if (kind != 0)
            script.no(); // not as an ingredient
        QVERIFY(RationSave(s, hostOf(h)).SaveDjb(false));

        // The next save changes a quantity and the local value; a crash at
        // the step leaves the data folder as the probe finds it.
        db::Table &sv = s.RcSrvnTable;
        QVERIFY(sv.locate(QStringLiteral("RCSRVN_CODE"), fx.x));
        // Read before the edit, so the expected quantity follows whatever the kind stores: 6 for
        // the full and base rations, 75 for the concentrate.
        const double oldQuantity = sv.field(QStringLiteral("RCSRVN_KOLICH")).asFloat();
        const double newQuantity = oldQuantity + 1.0;
        sv.edit();
        sv.field(QStringLiteral("RCSRVN_KOLICH")).setAsFloat(newQuantity);
        sv.post();
        setLocalValue(7.5);
        QMap<QString, QByteArray> atTheCrash;
        // The save reports its steps by name: "marked" comes before the database commit and
        // "committed" right after it.
        const char *step = committed ? "committed" : "marked";
        // Copies the folder at the chosen step. Before the commit it also throws, so the database
        // goes back to the old ration as after a power cut. After the commit the save may run to
        // its end, because the database already holds the new ration and only the files have to be
        // set back.
        SetLocalHrStSaveProbe([&](const char *at) {
            if (qstrcmp(at, step) != 0)
                return;
            atTheCrash = folderFiles();
            if (!committed)
                throw db::DbError(QStringLiteral("power cut"));
        });
        // The probe is global and refers to local variables, so it is unset even when a failed
        // check leaves the test early.
        const auto unset = qScopeGuard([] { SetLocalHrStSaveProbe(nullptr); });
        if (kind != 0)
            script.no();
        // The thrown error is shown as a message, which needs its own answer after the one to the
        // ingredient question.
        if (!committed)
            script.ok();
        QCOMPARE(RationSave(s, hostOf(h)).SaveDjb(false), committed);
        QVERIFY(!atTheCrash.isEmpty());
        // Undoes whatever the save did to the files after the chosen step, including any cleaning
        // up, so the reopening starts from the crash.
        restoreFolderFiles(atTheCrash);
        // Drops the dialogs of the save, so that the next check covers the reopening alone.
        script.texts();

        fx.reopen(quint8(kind), code);
        QCOMPARE(script.texts(), QStringList());
        QVERIFY(sv.locate(QStringLiteral("RCSRVN_CODE"), fx.x));
        // The quantity comes from the database and the local value below from the files; both have
        // to belong to the same save, new or old.
        QCOMPARE(sv.field(QStringLiteral("RCSRVN_KOLICH")).asFloat(),
                 committed ? newQuantity : oldQuantity);
        QVERIFY(s.matrix()->LocalValues);
        QCOMPARE(localValue(), committed ? 7.5 : 6.5);
        QCOMPARE(leftovers(), QStringList());
    }

    // A put in place left by a crash that cannot be finished (a folder
    // stands where a file goes): the ration opens with the database's
    // values, says so, and the opening after the folder is gone finishes it.
    void unfinishedPutInPlaceOpensWithTheDatabaseValues()
    {
        DialogScript script;
        SaveFixture fx;
        const qint32 code = fx.storedRation(0);
        fx.openRation(0, code);
        RationSession &s = fx.session();
        auto localValue = [&] {
            RationMatrix &m = *s.matrix();
            return m.value(m.colOf(fx.cp), m.rowOf(fx.y));
        };
        // Read before the edit. This is what the cell has to show again while the ration's own
        // files cannot be used.
        const double catalogue = localValue();
        RationMatrix &m = *s.matrix();
        m.setValueAndText(m.colOf(fx.cp), m.rowOf(fx.y), 7.5);
        s.DjbChanged = true;
        QMap<QString, QByteArray> atTheCrash;
        // This probe only copies the folder and does not throw, so the save succeeds and the
        // database holds the new ration.
        SetLocalHrStSaveProbe([&](const char *at) {
            if (qstrcmp(at, "committed") == 0)
                atTheCrash = folderFiles();
        });
        const auto unset = qScopeGuard([] { SetLocalHrStSaveProbe(nullptr); });
        Header h{QStringLiteral("Дажба 1")};
        QVERIFY(RationSave(s, hostOf(h)).SaveDjb(false));
        restoreFolderFiles(atTheCrash);
        const QString values = LocalHrStFiles(code, RationSession::FullRation).at(2);
        QFile::remove(values);
        // A folder with the file's name blocks the put in place, as a file cannot take its place.
        QVERIFY(QDir().mkdir(values));

        script.ok();
        fx.reopen(0, code);
        QCOMPARE(script.texts(), QStringList{LocalHrStNotInPlace()});
        QVERIFY(!s.matrix()->LocalValues);
        QCOMPARE(localValue(), catalogue);
        // rmdir removes only an empty folder, so this also checks that the failed attempt put
        // nothing inside it.
        QVERIFY(QDir().rmdir(values));
        // The second opening finds the waiting files still there and finishes the work, so the
        // failed attempt must not have thrown them away.
        fx.reopen(0, code);
        QCOMPARE(script.texts(), QStringList());
        QVERIFY(s.matrix()->LocalValues);
        QCOMPARE(localValue(), 7.5);
        QCOMPARE(leftovers(), QStringList());
    }

    // Files that cannot be put in place after the commit: the ration is
    // stored and saved, the message says so, and its next opening puts the
    // files in place.
    void storedWhenItsFilesWaitForTheOpening()
    {
        DialogScript script;
        SaveFixture fx;
        const qint32 code = fx.storedRation(0);
        fx.openRation(0, code);
        RationSession &s = fx.session();
        RationMatrix &m = *s.matrix();
        m.setValueAndText(m.colOf(fx.cp), m.rowOf(fx.y), 7.5);
        s.DjbChanged = true;
        const QString values = LocalHrStFiles(code, RationSession::FullRation).at(2);
        // The ration has not been saved yet, so its values file does not exist and the name is
        // free for the folder.
        QVERIFY(QDir().mkdir(values));
        Header h{QStringLiteral("Дажба 1")};
        script.ok();
        // The result is true although the files are not in place: the database commit decides
        // whether the ration counts as saved.
        QVERIFY(RationSave(s, hostOf(h)).SaveDjb(false));
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("Дажбата е записана.\n") + LocalHrStLeftForOpening()});
        QVERIFY(!s.DjbChanged);
        QVERIFY(QDir().rmdir(values));
        fx.reopen(0, code);
        QCOMPARE(script.texts(), QStringList());
        // The first matrix reference ended with the reopening, so a new one is taken.
        RationMatrix &again = *s.matrix();
        QCOMPARE(again.value(again.colOf(fx.cp), again.rowOf(fx.y)), 7.5);
        QCOMPARE(leftovers(), QStringList());
    }

    // A base ration saved as a new ingredient: the quantity-weighted values,
    // with the premixes' part in the other indicators or not, its price per
    // tonne, its row, its group and the ration's link.
    void baseRationAsIngredient_data()
    {
        QTest::addColumn<bool>("premixOnly");
        QTest::addColumn<double>("cp");
        QTest::newRow("values from every row") << false << 8.8;          // 0.75*10 + 0.25*5 = 8.75
        QTest::newRow("vitamins from the premixes only") << true << 7.5; // 0.75*10
    }
    void baseRationAsIngredient()
    {
        QFETCH(bool, premixOnly);
        QFETCH(double, cp);
        DialogScript script;
        SaveFixture fx;
        // A group is a row of the ingredient table with SRVN_SRVN false; the new ingredient will
        // point to it as its owner.
        const qint32 group = fx.db().add(
            fx.dm().SrvnTable, {{"SRVN_NAME", "Смески"}, {"SRVN_SRVN", false}, {"SRVN_OWNER", 0}});
        const qint32 code = fx.storedRation(1);
        fx.openRation(1, code);
        RationSession &s = fx.session();
        QCOMPARE(s.DjbTotalKol, 8.0);
        Header h{QStringLiteral("Дажба 1"), QDate::currentDate(), QStringLiteral("Смеска 1")};
        SaveHost host = hostOf(h);
        qint32 newCode = 0, nodeGroup = -1;
        host.addSrvnNode = [&](qint32 g, qint32 c, const QString &, int, bool) {
            nodeGroup = g;
            newCode = c;
        };
        // Plays the user's click on a group, and does so at once, inside the running save. A
        // second RationSave over the same session writes the ingredient, so what it needs has to
        // be reachable through the session and the host.
        host.beginGroupChoice = [&] { QVERIFY(RationSave(s, host).WriteInGroup(group)); };
        // The answers follow the order of the dialogs: save as an ingredient, the prompt to choose
        // a group, then the question about the premixes.
        script.yes().ok().answer(premixOnly ? Dialogs::Answer::Yes : Dialogs::Answer::No);
        s.DjbChanged = true;
        QVERIFY(RationSave(s, host).SaveDjb(false));
        QCOMPARE(script.texts(), (QStringList{"Запис на основната дажба като суровина?",
                                              "Посочете група суровини. ESC - отказ от запис.",
                                              "Витамини и микроелементи\nсамо от премиксите?"}));
        QVERIFY(newCode > 0);
        QCOMPARE(nodeGroup, group);
        QCOMPARE(s.DjbSrvnCode, newCode);
        db::Table &t = fx.dm().SrvnTable;
        t.open();
        QVERIFY(t.locate(QStringLiteral("SRVN_CODE"), newCode));
        QCOMPARE(t.field("SRVN_NAME").asString(), QStringLiteral("Смеска 1"));
        QCOMPARE(t.field("SRVN_CENA").asFloat(), 400.0); // 3.2 / 8 * 1000
        QCOMPARE(t.field("SRVN_OWNER").asInteger(), group);
        QCOMPARE(t.field("SRVN_VID").asInteger(), 1);
        QCOMPARE(t.field("SRVN_OKCODE").asInteger(), code);
        QCOMPARE(t.field("SRVN_ME").asBoolean(), premixOnly);
        QCOMPARE(t.field("SRVN_PREC").asInteger(), 3);
        // Joined from the category path and the total caption that the host supplies.
        QCOMPARE(t.field("SRVN_READ").asString(),
                 QStringLiteral("Крави/Дойни\nПрепоръчително количество: 8 kg"));
        t.close();
        QCOMPARE(fx.db().count("DCENI", "CENI_SCODE", newCode), 1);
        // A missing row gives a text instead of an empty value. The check for an empty value below
        // then fails if the row was not written at all.
        auto hrst = [&](qint32 pkzt) {
            db::Table v;
            v.setTableName(QStringLiteral("DHrSt"));
            v.open();
            if (!v.locate(QStringLiteral("HRST_SRVN;HRST_PKZT"), {newCode, pkzt}))
                return QVariant(QStringLiteral("<no row>"));
            return v.field(QStringLiteral("HRST_STOIN")).value();
        };
        // With every row counted, 8.75 rounds to 8.8 at one decimal; with the premix left out the
        // sum is 7.5. The share is still taken of the full 8 kg in both cases.
        QCOMPARE(hrst(fx.cp).toDouble(), cp);   // at precision 1
        QCOMPARE(hrst(fx.ca).toDouble(), 11.5); // 0.75*2 + 0.25*40, premixes count
        QVERIFY(hrst(fx.wlaga).isNull());       // 0 and not a zero-valued indicator
        db::Table &osn = fx.dm().AllOsnTable;
        osn.open();
        QVERIFY(osn.locate(QStringLiteral("ALLOSN_CODE"), code));
        QCOMPARE(osn.field("ALLOSN_SRVN").asInteger(), newCode);
        osn.close();

        // The next save updates the ingredient without asking whether to.
        h.srvn = QStringLiteral("Смеска 1 нова");
        // The only question left is the one about the premixes. The link from the first save
        // answers the other two, so neither the offer nor the group prompt appears.
        script.no();
        s.DjbChanged = true;
        QString renamed;
        host.renameSrvnNode = [&](qint32, const QString &n) { renamed = n; };
        QVERIFY(RationSave(s, host).SaveDjb(false));
        QCOMPARE(script.texts(), QStringList{"Витамини и микроелементи\nсамо от премиксите?"});
        QCOMPARE(renamed, h.srvn);
        // Still one ingredient for this ration, so the second save updated the row and did not add
        // another.
        QCOMPARE(fx.db().count("DSrvn", "SRVN_OKCODE", code), 1);
    }

    // The ingredient's price row is dated at the working date; saved again
    // with no priced component, the ingredient keeps its newest non-zero
    // price as its current price.
    void baseRationPriceAtWorkingDate()
    {
        const QDate keepToday = TodayDate;
        // The working date is a global that later tests would see, so it is put back even when a
        // check fails halfway.
        const auto restore = qScopeGuard([&] { TodayDate = keepToday; });
        // A set date that differs from the header's, which stays at the current date to match the
        // stored ration. The price row then shows which of the two was used.
        TodayDate = QDate(2026, 5, 1);
        DialogScript script;
        SaveFixture fx;
        const qint32 group = fx.db().add(
            fx.dm().SrvnTable, {{"SRVN_NAME", "Смески"}, {"SRVN_SRVN", false}, {"SRVN_OWNER", 0}});
        const qint32 code = fx.storedRation(1);
        fx.openRation(1, code);
        RationSession &s = fx.session();
        Header h{QStringLiteral("Дажба 1"), QDate::currentDate(), QStringLiteral("Смеска 1")};
        SaveHost host = hostOf(h);
        qint32 newCode = 0;
        host.addSrvnNode = [&](qint32, qint32 c, const QString &, int, bool) { newCode = c; };
        host.beginGroupChoice = [&] { QVERIFY(RationSave(s, host).WriteInGroup(group)); };
        script.yes().ok().no();
        s.DjbChanged = true;
        QVERIFY(RationSave(s, host).SaveDjb(false));
        QVERIFY(newCode > 0);
        // Reads the stored rows directly, as "date price" lines in date and key order, so an extra
        // row on the same day would be seen as well.
        auto prices = [&] {
            QStringList r;
            db::Statement q(DM->database().get(),
                            QStringLiteral("SELECT CENI_DATE, CENI_CENA FROM DCENI WHERE "
                                           "CENI_SCODE = ? ORDER BY CENI_DATE, CENI_KEY"));
            q.bind(1, newCode);
            while (q.step())
                r << q.value(0).toDate().toString(Qt::ISODate) + QStringLiteral(" ") +
                         QString::number(q.value(1).toDouble());
            return r;
        };
        // A missing row or an empty price gives -1, which no expected price can equal.
        auto current = [&] {
            db::Statement q(DM->database().get(),
                            QStringLiteral("SELECT SRVN_CENA FROM DSrvn WHERE SRVN_CODE = ?"));
            q.bind(1, newCode);
            return q.step() && !q.isNull(0) ? q.value(0).toDouble() : -1.0;
        };
        QCOMPARE(prices(), QStringList{QStringLiteral("2026-05-01 400")});
        QCOMPARE(current(), 400.0);

        // No component priced any more.
        db::Table &rows = s.RcSrvnTable;
        for (rows.first(); !rows.eof(); rows.next()) {
            rows.edit();
            rows.field(QStringLiteral("RCSRVN_CENA")).clear();
            rows.post();
        }
        // The total is set by hand because the loop above clears the prices without having the
        // totals worked out again.
        s.DjbTotalCena = 0.0;
        script.no();
        s.DjbChanged = true;
        QVERIFY(RationSave(s, host).SaveDjb(false));
        // The second save writes no zero price: the one row stays, and the current price is still
        // taken from it.
        QCOMPARE(prices(), QStringList{QStringLiteral("2026-05-01 400")});
        QCOMPARE(current(), 400.0);
    }

    // A ration without quantities is stored but not as an ingredient.
    void noQuantitiesNoIngredient()
    {
        DialogScript script;
        SaveFixture fx;
        const qint32 code = fx.storedRation(1);
        fx.openRation(1, code);
        RationSession &s = fx.session();
        db::Table &sv = s.RcSrvnTable;
        // Empties the quantities but keeps the rows, so the ration still has something to store
        // while its total is nothing.
        for (sv.first(); !sv.eof(); sv.next()) {
            sv.edit();
            sv.field(QStringLiteral("RCSRVN_KOLICH")).clear();
            sv.post();
        }
        fx.compose().QuantityChanged();
        const int ingredients = fx.db().count("DSrvn");
        Header h{QStringLiteral("Дажба 1"), QDate::currentDate(), QStringLiteral("Смеска")};
        // Yes accepts the offer to save as an ingredient; the OK then confirms the message that
        // there are no quantities.
        script.yes().ok();
        QVERIFY(RationSave(s, hostOf(h)).SaveDjb(false));
        QCOMPARE(script.texts(), (QStringList{"Запис на основната дажба като суровина?",
                                              "Няма количества. Не се записва като суровина"}));
        QCOMPARE(fx.db().count("DSrvn"), ingredients);
        // Both ingredient rows are stored with an empty quantity, not with 0.
        QCOMPARE(fx.db().count("DOSAll", "OSALL_KOLICH", QVariant()), 2);
    }

    // The ingredient name: empty, or another ingredient's (case ignored).
    void ingredientNameChecked_data()
    {
        QTest::addColumn<QString>("srvn");
        QTest::addColumn<QString>("text");
        QTest::newRow("blank") << "  "
                               << "Въведете име на суровината!";
        QTest::newRow("taken") << "СЕНО"
                               << "Повтярящо се име на суровина!";
    }
    void ingredientNameChecked()
    {
        QFETCH(QString, srvn);
        QFETCH(QString, text);
        DialogScript script;
        SaveFixture fx;
        // A new concentrate without rows is enough, because the name is checked before anything is
        // written.
        fx.openRation(2, 0);
        RationSession &s = fx.session();
        // Drops anything shown by the opening, so the comparison below covers the save alone.
        script.texts();
        const QMap<QString, QStringList> before = dumpStored(fx.db().session());
        Header h{QStringLiteral("Конц"), QDate::currentDate(), srvn};
        script.yes().ok();
        // A bad ingredient name stops the whole save: the concentrate itself is not stored either,
        // as the unchanged dump shows.
        QVERIFY(!RationSave(s, hostOf(h)).SaveDjb(false));
        QCOMPARE(script.texts(), (QStringList{"Запис на концентрата като суровина?", text}));
        QCOMPARE(dumpStored(fx.db().session()), before);
    }
};

QTEST_GUILESS_MAIN(TestSave)
#include "test_save.moc"
