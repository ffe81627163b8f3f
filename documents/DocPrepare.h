#pragma once

// Preparing the ration document from the open ration: the composites of the
// ration with their components and the detail list (the document model),
// and the texts of its header. Nothing of the ration is changed: its
// ingredient row, the components table's filter and the catalogue's current
// ingredient are as they were when the preparation ends, an error included.

#include <QDate>
#include <QString>
#include <QStringList>

class RationSession;
class TDM;
class TOsnKnc;

// Walks the ration's ingredients: composites with a positive quantity get
// their components (precision SRVN_KPREC in a concentrate, SRVN_PREC in a
// base ration) scaled to the quantity used; plain ingredients go into the
// detail list; then the components are added into the detail list. A model
// left without composites is cleared.
void FillDocumentModel(RationSession &session, TDM &dm, TOsnKnc &model);

// The ration's total quantity for the header, at the precision its
// quantities are printed at (the finest precision of its ingredients with a
// quantity), followed by " kg"; empty for zero. Empty without ingredients.
QString DocQuantityText(RationSession &session, TDM &dm);

// The nine indicator fields the nutritive-value section shows.
QStringList DocIndicatorFields();

// The animal kind: the texts of the node's ancestors below the top node,
// each followed by "/", then the node's text.
QString DocAnimalKindText(const QStringList &pathFromTop);

// The footer: "name / " (when there is a name), the date, " / ", the kind.
QString DocFooterText(const QString &name, const QDate &date, const QString &kind);
