// The ration menu's "Документация": the ration editor's side of the ration
// document (handlers of the main window).

#include "ration/MainDjb.h"

#include "core/DMu.h"
#include "documents/DocDsgn.h"
#include "documents/DocPrepare.h"
#include "documents/DocPrint.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Modal.h"
#include "platform/ui/StringGrid.h"
#include "platform/ui/TreeView.h"
#include "ration/RationSession.h"
#include "ration/SPDjb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

std::unique_ptr<TDocDsgnForm> TDAJBIFORM::PrepareDocDesign()
{
    auto d = std::make_unique<TDocDsgnForm>(this);
    const bool concentrate = DjbKind == RationSession::Concentrate;
    d->CSrvnPrint->setEnabled(d->LoadSectionGrid(QString::fromLatin1(SectionColumnFiles[0]),
                                                 QStringLiteral("RCSRVN_KOLICH"), *d->SrvnGrid,
                                                 RcSrvnDBGrid, {}));
    if (!concentrate) {
        d->CSumPrint->setEnabled(d->LoadSectionGrid(QString::fromLatin1(SectionColumnFiles[1]),
                                                    QString(), *d->SumGrid, RestrDBGrid, {}));
        d->CParamPrint->setEnabled(d->LoadSectionGrid(QString::fromLatin1(SectionColumnFiles[2]),
                                                      QStringLiteral("DPARAM_NEED"), *d->ParamGrid,
                                                      ParamDBGrid, {}));
    } else {
        d->CSumPrint->setEnabled(false);
        d->CParamPrint->setEnabled(false);
    }
    d->CPkztPrint->setEnabled(d->LoadSectionGrid(QString::fromLatin1(SectionColumnFiles[3]),
                                                 QStringLiteral("RCPKZT_PRINT"), *d->PkztGrid,
                                                 RcPkztDBGrid, DocIndicatorFields()));
    d->CPkztDetPrint->setEnabled(d->LoadSectionGrid(QString::fromLatin1(SectionColumnFiles[4]),
                                                    QString(), *d->PkztDetGrid, RcPkztDBGrid, {}));
    d->CHrStPrint->setEnabled(Session && Session->matrix() &&
                              d->LoadMatrixSection(*Session->matrix()));

    const int basis = SPDjbForm ? SPDjbForm->CSuhoAll->currentIndex() : 0;
    if (basis == 0)
        d->LFullSuho->setText(QStringLiteral("при естествена влажност"));
    else if (basis == 1)
        d->LFullSuho->setText(QStringLiteral("в сухото вещество (с изключение на влагата)"));

    QStringList path;
    for (QTreeWidgetItem *n = AnimalTree ? AnimalTree->currentItem() : nullptr; n; n = n->parent())
        path.prepend(n->text(0));
    const QString kind = DocAnimalKindText(path);
    d->EVidAnimal->setText(kind);
    d->SavedKindText = kind;
    d->EDName->setText(EName->text());
    d->SavedNameText = EName->text().left(255);
    d->PDDate->setDate(PDate->date());
    d->SavedDate = PDate->date();
    // The total at the precision the document prints the quantities at.
    const QString quantity = Session ? DocQuantityText(*Session, *DM) : QString();
    d->LDKol->setText(quantity.isEmpty() ? LKol->text() : quantity);
    d->LDCena->setText(LCena->text());
    const QString footer = DocFooterText(EName->text(), PDate->date(), kind);
    d->EFoother->setText(footer);
    d->SavedFooterText = footer.left(255);

    d->VisibleTabCount = 0;
    bool shown = false;
    for (int s = 0; s < TDocDsgnForm::SectionCount; ++s) {
        const bool on = d->sections[size_t(s)].Grid->colCount() > 1;
        d->setTabShown(s, on);
        if (on) {
            shown = true;
            ++d->VisibleTabCount;
        }
    }
    if (!shown)
        return nullptr;
    return d;
}

void TDAJBIFORM::MDokumClick()
{
    if (!Session || !DM)
        return;
    std::unique_ptr<TDocDsgnForm> designer = PrepareDocDesign();
    if (!designer)
        return;
    TDocPriForm window(designer.get(), this);
    FillDocumentModel(*Session, *DM, window.OsnKnc);
    const bool composites = window.OsnKnc.count() > 0;
    if (!composites)
        window.OsnKnc.Clear();
    designer->COsnKnc->setVisible(composites);
    designer->CFull->setVisible(composites);
    window.ShowPreview();
}
