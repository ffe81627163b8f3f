#pragma once

#include "balancing/Balance.h"
#include "balancing/RationLp.h"
#include "common/LpTestPrograms.h"
#include "core/RealUtil.h"

#include <QString>

#include <map>
#include <optional>
#include <utility>

// A ration matrix for the balancing tests: columns with a measure and a
// precision, rows with a name and a premix flag, and cells; a missing cell
// reads as the text "0".
class FakeMatrix : public TRationMatrixView {
public:
    struct Col {
        int dim = 2;
        int prec = 2;
        bool micro = false;
    };
    struct Row {
        QString title;
        bool premix = false;
    };

    // The arguments come in another order than the members of Col: micro stands before prec here,
    // so that the precision can be left out more easily.
    FakeMatrix &col(int code, int dim, bool micro = false, int prec = 2)
    {
        cols[code] = Col{dim, prec, micro};
        return *this;
    }
    FakeMatrix &row(int code, const QString &title, bool premix = false)
    {
        rows[code] = Row{title, premix};
        return *this;
    }
    // The column code comes first and the row code second, as in GetSpValue. Setting a cell again
    // replaces its value.
    FakeMatrix &cell(int pkzt, int srvn, double v)
    {
        cells[{pkzt, srvn}] = v;
        return *this;
    }

    void GetSpValue(const QString &pkztCode, const QString &srvnCode, double &value, bool &premix,
                    bool &micro, bool &zero) const override
    {
        // The outputs are set before any lookup, so each early return leaves a complete answer:
        // value 0, no flags, zero true.
        value = 0.0;
        premix = micro = false;
        zero = true;
        const auto c = cols.find(pkztCode.toInt());
        const auto r = rows.find(srvnCode.toInt());
        if (c == cols.end() || r == rows.end())
            return;
        // The flags belong to the column and the row, so they are reported even when the cell
        // between them is missing.
        micro = c->second.micro;
        premix = r->second.premix;
        const auto v = cells.find({pkztCode.toInt(), srvnCode.toInt()});
        if (v == cells.end())
            return;
        value = v->second;
        // Zero is judged at the precision of the column and not exactly, so a small enough value
        // counts as zero while `value` still carries it.
        zero = RealEqual(c->second.prec, value, 0.0);
    }
    bool ColumnDim(qint32 pkztCode, int &dim) const override
    {
        const auto c = cols.find(pkztCode);
        // For an unknown column `dim` is left untouched, and only the return value tells of it.
        if (c == cols.end())
            return false;
        dim = c->second.dim;
        return true;
    }
    QString RowTitle(qint32 srvnCode) const override
    {
        const auto r = rows.find(srvnCode);
        return r == rows.end() ? QString() : r->second.title;
    }
    qint32 DryMatterCode() const override { return dryMatterCode; }
    double AmountScale() const override { return amountScale; }

    std::map<int, Col> cols;
    std::map<int, Row> rows;
    std::map<std::pair<int, int>, double> cells;
    qint32 dryMatterCode = 1;
    double amountScale = 1.0;
};

// Records for the lists of a balancing; the lists own them.
struct ReceptLists {
    TStringList srvn;
    TStringList pkzt;
    ReceptLists() = default;
    // The lists hold raw pointers that the destructor frees; a copy would free the same records a
    // second time.
    ReceptLists(const ReceptLists &) = delete;
    ~ReceptLists()
    {
        FreeReceptList(srvn);
        FreeReceptList(pkzt);
    }
    TReceptSrvn &addSrvn(int code, double price = 100.0, quint8 vid = 4)
    {
        // The record lives on the heap and the list keeps its pointer, so the returned reference
        // stays good while further records are added.
        auto *s = new TReceptSrvn;
        s->Cena = price;
        s->Vid = vid;
        s->Name = QStringLiteral("Фураж %1").arg(code);
        srvn.add(QString::number(code), s);
        return *s;
    }
    TReceptPkzt &addPkzt(int code, const QString &name, int dim = 2)
    {
        auto *p = new TReceptPkzt;
        p->Name = name;
        // Both measures are set alike; a test that needs them to differ changes one through the
        // returned reference.
        p->Dim = p->RcDim = static_cast<quint8>(dim);
        p->Prec = 3;
        pkzt.add(QString::number(code), p);
        return *p;
    }
    static void addTerm(TStringList &terms, int code, double k)
    {
        terms.add(QString::number(code), new TReal(k));
    }
};

// A full ration kept in memory, drawn at random: feeds with upper bounds of
// 15 kg, the dry matter (indicator 1, %) and indicators in g/kg whose limits
// are per kg of dry matter (a formula term of the dry matter) or constant.
class GeneratedRation : public TBalanceRation {
public:
    // 40 feeds, 30 indicators: 20 minimums per kg of dry matter, 5 maximums
    // per kg of dry matter, 5 constant ranges; limits drawn around a
    // reference mix, so the ration can be balanced.
    explicit GeneratedRation(std::uint64_t seed, int feeds = 40, int indicators = 30)
    {
        // Every number below comes from this one sequence, so a seed gives the same ration each
        // time. An added, removed or reordered draw changes everything drawn after it.
        LpRandom rnd(seed);
        // Index 0 stays unused, so that the feed index c runs from 1 here while its row is srvn[c
        // - 1].
        std::vector<double> reference(feeds + 1, 0.0), dm(feeds + 1, 0.0);
        for (int c = 1; c <= feeds; ++c) {
            TBalanceSrvnRow row;
            row.Code = 100 + c;
            row.Name = QStringLiteral("Фураж %1").arg(c);
            // Kind 3 stands for moister feeds here, with 20 to 90 % dry matter, against 85 to 92 %
            // for kind 4.
            row.Vid = rnd.chance(0.4) ? 3 : 4;
            row.Cena = rnd.uniform(0.05, 1.0);
            row.Max = 15.0;
            row.MaxSu = 15.0;
            row.BalMax = true;
            srvn << row;
            dm[c] = row.Vid == 3 ? rnd.uniform(20, 90) : rnd.uniform(85, 92);
            cells[{1, row.Code}] = dm[c];
            // The first three feeds are always in the reference mix. With at least 0.5 kg each at
            // 20 % or more they bring 0.3 kg of dry matter, which keeps the division by refDm
            // below away from zero. The top of 6 kg is well under the bound of 15 kg.
            if (c <= 3 || rnd.chance(0.25))
                reference[c] = rnd.uniform(0.5, 6.0);
        }
        // The dry matter content is a percentage, hence the 0.01: 4 kg at 90 % add 3.6 kg.
        double refDm = 0;
        for (int c = 1; c <= feeds; ++c)
            refDm += 0.01 * dm[c] * reference[c];
        TBalancePkztRow dryMatter;
        dryMatter.Code = 1;
        dryMatter.Name = QStringLiteral("Сухо вещество");
        dryMatter.Dim = 1;
        pkzt << dryMatter;
        dims[1] = 1;
        for (int p = 0; p < indicators; ++p) {
            const qint32 code = 10 + p;
            dims[code] = 2;
            double content = 0;
            for (int c = 1; c <= feeds; ++c) {
                // About a fifth of the cells are 0, so a feed may contribute nothing to an
                // indicator; such zeros are stored as cells too.
                const double v = rnd.chance(0.8) ? rnd.uniform(1, 300) : 0.0;
                cells[{code, srvn[c - 1].Code}] = v;
                content += v * reference[c];
            }
            TBalancePkztRow row;
            row.Code = code;
            row.Name = QStringLiteral("Показател %1").arg(p);
            row.Dim = 2;
            row.Prec = 2;
            // The grams of the indicator in the reference mix per kg of its dry matter.
            const double perDm = content / refDm;
            // The position alone decides the sort of limit, so a ration of 10 indicators has
            // minimums only, and constant ranges appear from the 26th on.
            if (p < 25) {
                // A limit per kg of dry matter: a term of the dry matter.
                const bool lower = p < 20;
                // With 3000 g in 10 kg of dry matter perDm is 300; a minimum gets q = 255 and a
                // calculated limit of 2550 g, which the reference mix exceeds.
                const double q = perDm * (lower ? 0.85 : 1.2);
                (lower ? row.BalMin : row.BalMax) = true;
                (lower ? row.CalcMin : row.CalcMax) = q * refDm;
                (lower ? row.CalcFMin : row.CalcFMax) = QStringLiteral("q*СВ");
                // The term names indicator 1, the dry matter, with q as its factor; code 0 in the
                // branch below marks a constant.
                terms[{code, lower}] = {{1, q}};
            } else {
                row.BalMin = row.BalMax = true;
                row.CalcMin = content * 0.9;
                row.CalcMax = content * 1.1;
                row.CalcFMin = row.CalcFMax = QStringLiteral("c");
                terms[{code, true}] = {{0, content * 0.9}};
                terms[{code, false}] = {{0, content * 1.1}};
            }
            pkzt << row;
        }
    }

    void GetSpValue(const QString &pkztCode, const QString &srvnCode, double &value, bool &premix,
                    bool &micro, bool &zero) const override
    {
        premix = micro = false;
        const auto v = cells.find({pkztCode.toInt(), srvnCode.toInt()});
        value = v == cells.end() ? 0.0 : v->second;
        // An exact comparison is enough, since the zero cells are stored as exactly 0.0.
        zero = value == 0.0;
    }
    bool ColumnDim(qint32 code, int &dim) const override
    {
        const auto d = dims.find(code);
        if (d == dims.end())
            return false;
        dim = d->second;
        return true;
    }
    QString RowTitle(qint32 code) const override { return QString::number(code); }
    qint32 DryMatterCode() const override { return 1; }
    quint8 Kind() const override { return 0; }
    QList<TBalanceSrvnRow> SrvnRows() const override { return srvn; }
    QList<TBalancePkztRow> PkztRows() const override { return pkzt; }
    QList<TBalanceTermRow> Terms(qint32 code, bool minMax) const override
    {
        const auto t = terms.find({code, minMax});
        return t == terms.end() ? QList<TBalanceTermRow>() : t->second;
    }
    std::optional<QList<TBalanceRestrRow>> RestrRows() const override
    {
        // An empty list says that there are no restrictions, which differs from an optional
        // without a value.
        return QList<TBalanceRestrRow>{};
    }
    bool DesiredTotalTakesPart() const override { return false; }
    bool ReadDesiredTotal(double &) override { return false; }
    bool PremixRule() const override { return false; }
    void Freeze() override {}
    void Thaw() override {}
    quint8 PkztCalcMode() const override { return mode; }
    void SetPkztCalcMode(quint8 m) override { mode = m; }
    void WriteQuantities(const QList<QPair<qint32, std::optional<double>>> &amounts) override
    {
        // The list is kept as it came, for the tests to inspect, and is also copied into the rows,
        // so that SrvnRows afterwards returns the new amounts. An amount without a value empties
        // Kolich.
        written = amounts;
        for (const auto &[code, amount] : amounts)
            for (TBalanceSrvnRow &row : srvn)
                if (row.Code == code)
                    row.Kolich = amount;
    }
    void Recalculate() override {}

    QList<TBalanceSrvnRow> srvn;
    QList<TBalancePkztRow> pkzt;
    std::map<std::pair<int, int>, double> cells;
    std::map<int, int> dims;
    // The key is the indicator code with true for the lower limit and false for the upper one.
    std::map<std::pair<qint32, bool>, QList<TBalanceTermRow>> terms;
    quint8 mode = 0;
    QList<QPair<qint32, std::optional<double>>> written;
};
