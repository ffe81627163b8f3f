#include "ration/OsnKnc.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ReadEdit.h"
#include "core/RealUtil.h"
#include "platform/db/DbError.h"
#include "platform/db/FailureText.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StringGrid.h"
#include "ration/RationSplit.h"

namespace {

enum Col { CName, CFull, COsn, CKnc, CKg, CProc, CRest, ColCount };

QString number(const std::optional<double> &v, int prec)
{
    return v ? RealToText(0, prec, false, *v) : QString();
}

} // namespace

TOsnKncForm::TOsnKncForm(RationSplit &split, const QString &djbName, int nameLength,
                         QWidget *parent)
    : QDialog(parent), m_split(split)
{
    setObjectName(QStringLiteral("OsnKncForm"));
    setWindowTitle(QStringLiteral("Основна дажба/концентрат от пълна дажба"));
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QMenuBar(this);
    layout->setMenuBar(bar);
    addAction(bar, "NAuto", QStringLiteral("Автоматично разпределяне"), &TOsnKncForm::autoSplitAll);
    addAction(bar, "NNoOsn", QStringLiteral("Без основна дажба"), &TOsnKncForm::noBase);
    addAction(bar, "NNoKnc", QStringLiteral("Без концентрат"), &TOsnKncForm::noConcentrate);

    auto *top = new QHBoxLayout;
    auto half = [&](const QString &title, QLineEdit *&edit, const char *editName, QLabel *&total,
                    const char *totalName, const QString &unit) {
        auto *box = new QVBoxLayout;
        box->addWidget(new QLabel(title, this));
        edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(editName));
        edit->setMaxLength(nameLength);
        box->addWidget(edit);
        auto *line = new QHBoxLayout;
        line->addWidget(new QLabel(QStringLiteral("Общо:"), this));
        total = new QLabel(this);
        total->setObjectName(QString::fromLatin1(totalName));
        line->addWidget(total);
        line->addWidget(new QLabel(unit, this));
        box->addLayout(line);
        top->addLayout(box);
        return line;
    };
    half(QStringLiteral("Основна дажба"), EOName, "EOName", LOTotal, "LOTotal",
         QStringLiteral("kg"));
    QHBoxLayout *k = half(QStringLiteral("Концентрат"), EKName, "EKName", LKTotal, "LKTotal",
                          QStringLiteral("Kg"));
    k->addWidget(new QLabel(QStringLiteral("Запис за: "), this));
    LSaveFor = new QLabel(this);
    LSaveFor->setObjectName(QStringLiteral("LSaveFor"));
    k->addWidget(LSaveFor);
    k->addWidget(new QLabel(QStringLiteral("Kg"), this));
    layout->addLayout(top);

    OKGrid = new StringGrid(this);
    OKGrid->setObjectName(QStringLiteral("OKGrid"));
    OKGrid->setFixedCols(0);
    OKGrid->setFixedRows(1);
    OKGrid->setColCount(ColCount);
    OKGrid->setEditable(true);
    const QStringList titles{QStringLiteral("Суровина"),       QStringLiteral("Кол.[kg]"),
                             QStringLiteral("Осн.дажба [kg]"), QStringLiteral("Конц.[kg]"),
                             QStringLiteral("В 1 kg конц."),   QStringLiteral("% в конц."),
                             QStringLiteral("Ост.[kg]")};
    OKGrid->setRowCount(1);
    for (int c = 0; c < ColCount; ++c)
        OKGrid->setCell(c, 0, titles[c]);
    connect(OKGrid, &StringGrid::cellEdited, this, &TOsnKncForm::cellEdited);
    layout->addWidget(OKGrid);

    OKPopup = new QMenu(this);
    OKPopup->setObjectName(QStringLiteral("OKPopup"));
    addAction(OKPopup, "NWholeOsn", QStringLiteral("Цялото количество - в основната дажба"),
              &TOsnKncForm::wholeToBase)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    addAction(OKPopup, "NWholeKnc", QStringLiteral("Цялото количество - в концентрата"),
              &TOsnKncForm::wholeToConcentrate)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    OKPopup->addSeparator();
    addAction(OKPopup, "NRestOsn", QStringLiteral("Остатъка - в основната дажба"),
              &TOsnKncForm::restToBase)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O));
    addAction(OKPopup, "NRestKnc", QStringLiteral("Остатъка - в концентрата"),
              &TOsnKncForm::restToConcentrate)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K));
    OKPopup->addSeparator();
    addAction(OKPopup, "NAutoRow", QStringLiteral("Автоматично разпределяне"),
              &TOsnKncForm::autoSplitRow)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    for (QAction *a : OKPopup->actions())
        OKGrid->addAction(a);
    OKGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(OKGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        popupShown();
        OKPopup->popup(OKGrid->viewport()->mapToGlobal(p));
    });

    auto *bottom = new QHBoxLayout;
    BSave = new QPushButton(QStringLiteral("Запис"), this);
    BSave->setObjectName(QStringLiteral("BSave"));
    BCancel = new QPushButton(QStringLiteral("Отказ"), this);
    BCancel->setObjectName(QStringLiteral("BCancel"));
    bottom->addStretch();
    bottom->addWidget(BSave);
    bottom->addWidget(BCancel);
    layout->addLayout(bottom);
    connect(BSave, &QPushButton::clicked, this, &TOsnKncForm::BSaveClick);
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);

    EOName->setText(split.proposeName(1, djbName, nameLength));
    EKName->setText(split.proposeName(2, djbName, nameLength));
    showRows();
    LOTotal->setText(m_split.totalText(0.0));
    LSaveFor->setText(m_split.totalText(0.0));
}

QAction *TOsnKncForm::addAction(QWidget *owner, const char *name, const QString &caption,
                                void (TOsnKncForm::*handler)())
{
    auto *a = new QAction(caption, owner);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, handler);
    owner->addAction(a);
    return a;
}

QAction *TOsnKncForm::item(const QString &objectName) const
{
    for (QAction *a : findChildren<QAction *>())
        if (a->objectName() == objectName)
            return a;
    return nullptr;
}

int TOsnKncForm::currentRow() const
{
    const int r = OKGrid->row() - 1;
    return r >= 0 && r < int(m_split.rows().size()) ? r : -1;
}

void TOsnKncForm::showRows()
{
    const auto &rows = m_split.rows();
    const int prec = m_split.KolPrec;
    OKGrid->setRowCount(int(rows.size()) + 1);
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto &r = rows[i];
        const int g = int(i) + 1;
        OKGrid->setCell(CName, g, r.name);
        OKGrid->setCell(CFull, g, RealToText(0, r.prec, false, r.fullKol));
        OKGrid->setCell(COsn, g, number(r.oKol, r.prec));
        OKGrid->setCell(CKnc, g, number(r.kKol, r.prec));
        OKGrid->setCell(CKg, g, number(r.kg, prec));
        OKGrid->setCell(CProc, g,
                        r.kg ? RealToText(0, 3, false, *r.kg * 100.0) + QStringLiteral(" %")
                             : QString());
        OKGrid->setCell(CRest, g, RealToText(0, prec, false, r.rest(prec)));
    }
}

void TOsnKncForm::showTotals()
{
    LOTotal->setText(m_split.totalText(m_split.OsnTotal));
    LKTotal->setText(m_split.totalText(m_split.KncTotal));
    LSaveFor->setText(m_split.saveForText());
    showRows();
}

void TOsnKncForm::cellEdited(int col, int row, const QString &text)
{
    const int r = row - 1;
    if ((col != COsn && col != CKnc) || r < 0 || r >= int(m_split.rows().size())) {
        showRows();
        return;
    }
    const auto &cur = m_split.rows()[size_t(r)];
    std::optional<double> o = cur.oKol, k = cur.kKol;
    std::optional<double> v;
    if (!text.trimmed().isEmpty()) {
        double x = 0.0;
        bool ok = false;
        // A part is a number, not negative; a typed text that is neither is
        // said and the part stays as it was.
        ReadReal(text.trimmed(), x, cur.prec, 1.0, 1.0, ok);
        if (!ok) {
            showRows();
            return;
        }
        v = x;
    }
    (col == COsn ? o : k) = v;
    if (m_split.setParts(r, o, k))
        showTotals();
    else
        showRows();
}

void TOsnKncForm::popupShown()
{
    const int r = currentRow();
    const bool rest =
        r >= 0 && !RealEqual(m_split.KolPrec, m_split.rows()[size_t(r)].rest(m_split.KolPrec), 0.0);
    item(QStringLiteral("NRestOsn"))->setEnabled(rest);
    item(QStringLiteral("NRestKnc"))->setEnabled(rest);
    const int vid = r >= 0 ? m_split.rows()[size_t(r)].vid : 0;
    item(QStringLiteral("NAutoRow"))->setEnabled(vid >= 3 && vid <= 5);
}

void TOsnKncForm::wholeToBase()
{
    if (currentRow() >= 0) {
        m_split.wholeToBase(currentRow());
        showTotals();
    }
}

void TOsnKncForm::wholeToConcentrate()
{
    if (currentRow() >= 0) {
        m_split.wholeToConcentrate(currentRow());
        showTotals();
    }
}

void TOsnKncForm::restToBase()
{
    if (currentRow() >= 0) {
        m_split.restToBase(currentRow());
        showTotals();
    }
}

void TOsnKncForm::restToConcentrate()
{
    if (currentRow() >= 0) {
        m_split.restToConcentrate(currentRow());
        showTotals();
    }
}

void TOsnKncForm::autoSplitRow()
{
    if (currentRow() >= 0) {
        m_split.autoSplit(currentRow());
        showTotals();
    }
}

void TOsnKncForm::autoSplitAll()
{
    m_split.autoSplitAll();
    showTotals();
}

void TOsnKncForm::noBase()
{
    m_split.noBase();
    showTotals();
}

void TOsnKncForm::noConcentrate()
{
    m_split.noConcentrate();
    showTotals();
}

bool TOsnKncForm::trySave()
{
    try {
        return m_split.save(EOName->text(), EKName->text());
    } catch (const db::DbError &e) {
        // Nothing of the split was stored.
        Dialogs::error(db::FailureText(e.message()));
        return false;
    }
}

void TOsnKncForm::BSaveClick()
{
    if (trySave())
        accept();
}

void TOsnKncForm::done(int result)
{
    if (m_split.SplitChanged) {
        switch (Dialogs::yesNoCancel(QStringLiteral("Запис на основна дажба и концентрат?"))) {
        case Dialogs::Answer::Yes:
            if (!trySave())
                return;
            break;
        case Dialogs::Answer::No:
            break;
        default:
            return;
        }
    }
    QDialog::done(result);
}
