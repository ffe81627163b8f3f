#pragma once

#include "balancing/RationLp.h"
#include "core/RealUtil.h"

#include <QString>

#include <map>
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
    FakeMatrix &cell(int pkzt, int srvn, double v)
    {
        cells[{pkzt, srvn}] = v;
        return *this;
    }

    void GetSpValue(const QString &pkztCode, const QString &srvnCode, double &value, bool &premix,
                    bool &micro, bool &zero) const override
    {
        value = 0.0;
        premix = micro = false;
        zero = true;
        const auto c = cols.find(pkztCode.toInt());
        const auto r = rows.find(srvnCode.toInt());
        if (c == cols.end() || r == rows.end())
            return;
        micro = c->second.micro;
        premix = r->second.premix;
        const auto v = cells.find({pkztCode.toInt(), srvnCode.toInt()});
        if (v == cells.end())
            return;
        value = v->second;
        zero = RealEqual(c->second.prec, value, 0.0);
    }
    bool ColumnDim(qint32 pkztCode, int &dim) const override
    {
        const auto c = cols.find(pkztCode);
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
    ReceptLists(const ReceptLists &) = delete;
    ~ReceptLists()
    {
        FreeReceptList(srvn);
        FreeReceptList(pkzt);
    }
    TReceptSrvn &addSrvn(int code, double price = 100.0, quint8 vid = 4)
    {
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
