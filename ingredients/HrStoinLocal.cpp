#include "ingredients/HrStoinLocal.h"

#include "core/DMu.h"
#include "ingredients/Hrstoin.h"
#include "platform/db/Session.h"
#include "platform/ui/Modal.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLayout>
#include <QPushButton>
#include <QTableWidget>

namespace {

QString designation(qint32 code)
{
    if (!DM || !DM->database())
        return QString::number(code);
    db::Statement q(DM->database().get(),
                    QStringLiteral("SELECT PKZT_OZN FROM DPkzt WHERE \"PKZT_CODE ID\" = ?"));
    q.bind(1, code);
    return q.step() ? q.text(0) : QString::number(code);
}

} // namespace

bool EditLocalHrSt(QWidget *parent, qint32 srvnCode, const QString &caption, int view,
                   QList<LocalHrStRow> &rows, int &dialogView)
{
    THrStoinForm form(parent);
    form.SrvnCode = srvnCode;
    form.EditMode = 0;
    form.setWindowTitle(caption);
    if (form.CSuhoAll->count() == 0)
        form.CSuhoAll->addItems(
            {QStringLiteral("При естествена влажност"), QStringLiteral("В сухото вещество")});
    form.CSuhoAll->setCurrentIndex(view == 1 ? 1 : 0);

    auto *grid = new QTableWidget(int(rows.size()), 2, &form);
    grid->setObjectName(QStringLiteral("SrpkztGrid"));
    grid->setHorizontalHeaderLabels({QStringLiteral("Озн."), QStringLiteral("Стойн.")});
    grid->horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < rows.size(); ++i) {
        auto *name = new QTableWidgetItem(designation(rows[i].code));
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        grid->setItem(i, 0, name);
        grid->setItem(i, 1, new QTableWidgetItem(rows[i].value));
    }
    auto *save = new QPushButton(QStringLiteral("Запис"), &form);
    save->setObjectName(QStringLiteral("BSave"));
    QObject::connect(save, &QPushButton::clicked, &form, [&form] {
        form.EditMode = 1;
        form.accept();
    });
    if (QLayout *l = form.layout()) {
        l->addWidget(grid);
        l->addWidget(save);
    }
    form.TableReady = true;
    Modal::run(&form);
    form.TableReady = false;
    if (form.EditMode != 1)
        return false;
    for (int i = 0; i < rows.size(); ++i)
        if (QTableWidgetItem *it = grid->item(i, 1))
            rows[i].value = it->text().trimmed();
    dialogView = form.CSuhoAll->currentIndex() == 1 ? 1 : 0;
    return true;
}
