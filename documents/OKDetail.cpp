#include "documents/OKDetail.h"

#include "core/RealUtil.h"
#include "platform/ui/StringGrid.h"

namespace {

bool positive(qint8 prec, double x)
{
    return RealCompare(prec, x, 0.0) == 1;
}

QString amountText(qint8 prec, double x)
{
    return RealToText(0, prec, true, x);
}

} // namespace

TOneIngr::TOneIngr(const QString &name, double amount, qint8 prec)
    : Name(name.left(255)), Amount(amount), Prec(prec)
{
}

void TOneIngr::ScaleTo(double sum, double wanted)
{
    Scaled = 0.0;
    if (positive(Prec, sum))
        Scaled = Amount * wanted / sum;
    Scaled = RoundReal(Prec, Scaled);
}

bool TOneIngr::IsPositive() const
{
    return positive(Prec, Scaled);
}

TOneOsnKnc::TOneOsnKnc(const QString &name, quint8 vid, double wanted, qint8 prec)
    : Name(name.left(255)), Vid(vid), Wanted(wanted), Prec(prec)
{
}

void TOneOsnKnc::AddIngr(qint32 code, const QString &name, double amount, qint8 prec)
{
    if (code <= 0 || name.isEmpty() || !positive(prec, amount))
        return;
    IngrList.emplace_back(QString::number(code), std::make_unique<TOneIngr>(name, amount, prec));
}

void TOneOsnKnc::SumIngr()
{
    Sum = 0.0;
    for (const auto &line : IngrList)
        Sum += line.second->Amount;
}

void TOneOsnKnc::ScaleIngr()
{
    size_t i = 0;
    while (i < IngrList.size()) {
        TOneIngr &ingr = *IngrList[i].second;
        ingr.ScaleTo(Sum, Wanted);
        if (!ingr.IsPositive())
            IngrList.erase(IngrList.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
}

void TOneOsnKnc::DeleteIngr(int index)
{
    if (index >= 0 && index < count())
        IngrList.erase(IngrList.begin() + index);
}

void TOsnKnc::AddOne(qint32 code, const QString &name, quint8 vid, double wanted, qint8 prec)
{
    if (code <= 0 || name.isEmpty() || !positive(prec, wanted))
        return;
    m_lines.emplace_back(QString::number(code),
                         std::make_unique<TOneOsnKnc>(name, vid, wanted, prec));
}

void TOsnKnc::AddDetail(const QString &codeText, const QString &name, double amount, qint8 prec)
{
    if (codeText.isEmpty() || name.isEmpty() || !positive(prec, amount))
        return;
    bool ok = false;
    const int code = codeText.trimmed().toInt(&ok);
    if (!ok || code <= 0)
        return;
    auto entry = std::make_unique<TDetIngr>();
    entry->Name = name.left(255);
    entry->Amount = amount;
    entry->Prec = prec;
    DetailList.emplace_back(codeText.left(255), std::move(entry));
}

int TOsnKnc::findDetail(const QString &codeText) const
{
    for (int i = 0; i < detailCount(); ++i)
        if (detailCode(i).compare(codeText, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TOsnKnc::IngrToDetail()
{
    for (const auto &line : m_lines) {
        const TOneOsnKnc &one = *line.second;
        for (const auto &c : one.IngrList) {
            const int i = findDetail(c.first);
            if (i >= 0)
                detail(i).Amount += c.second->Scaled;
            else
                AddDetail(c.first, c.second->Name, c.second->Scaled, c.second->Prec);
        }
    }
}

void TOsnKnc::OsnKncToGrid(int index, StringGrid &grid) const
{
    grid.setRowCount(1);
    grid.setColCount(3);
    if (index < 0 || index >= count() || item(index).count() == 0)
        return;
    const TOneOsnKnc &one = item(index);
    grid.setCell(0, 0, QString());
    grid.setCell(1, 0, QStringLiteral("Компонент"));
    grid.setCell(2, 0, QStringLiteral("Кол.[kg]"));
    grid.setRowCount(one.count() + 1);
    for (int i = 0; i < one.count(); ++i) {
        const TOneIngr &c = one.ingr(i);
        grid.setCell(0, i + 1, QString::number(i + 1));
        grid.setCell(1, i + 1, c.Name);
        grid.setCell(2, i + 1, amountText(c.Prec, c.Scaled));
    }
}

void TOsnKnc::DetailToGrid(StringGrid &grid) const
{
    grid.setRowCount(1);
    grid.setColCount(3);
    if (DetailList.empty())
        return;
    grid.setCell(0, 0, QString());
    grid.setCell(1, 0, QStringLiteral("Суровина"));
    grid.setCell(2, 0, QStringLiteral("Кол.[kg]"));
    grid.setRowCount(detailCount() + 1);
    for (int i = 0; i < detailCount(); ++i) {
        const TDetIngr &d = detail(i);
        grid.setCell(0, i + 1, QString::number(i + 1));
        grid.setCell(1, i + 1, d.Name);
        grid.setCell(2, i + 1, amountText(d.Prec, d.Amount));
    }
}

void TOsnKnc::Clear()
{
    DetailList.clear();
    m_lines.clear();
}

void TOsnKnc::Delete(int index)
{
    if (index >= 0 && index < count())
        m_lines.erase(m_lines.begin() + index);
}
