#pragma once

// The ration document's preview: the header, the sections in the designer's
// order, the components of the ration's base rations and concentrates and a
// footer on every page, paged, zoomed, printed, sent to the RTF text window
// or to a spreadsheet. It is the generic preview with its own layout: it
// reads the designer afresh at every layout, so what the designer holds is
// what is shown.

#include "documents/OKDetail.h"
#include "documents/WdtPrint.h"

#include <array>

class TDocDsgnForm;
namespace office {
class Worksheet;
}

// The headings of the sections; the text export words section 1 apart.
QString DocSectionHeading(int section, bool textExport = false);

class TDocPriForm : public TWidthPrintForm {
    Q_OBJECT
public:
    TDocPriForm(TDocDsgnForm *designer, QWidget *parent = nullptr);
    ~TDocPriForm() override;

    TDocDsgnForm *designer() const { return m_designer; }

    // Per section and column (set at each layout): alignment 1 left,
    // 2 right, 3 centred, 4 decimal point; print 1 printed, 255 not.
    std::array<ArManyYesCols, 6> ColAlign;
    std::array<ArManyYesCols, 6> ColPrint;
    ArManyYesCols KncColAlign{2, 1, 4};
    ArManyYesCols KncColPrint{1, 1, 1};
    TOsnKnc OsnKnc;
    StringGrid *OsnKncGrid = nullptr;
    QAction *NDesign = nullptr;

    // The walk over the whole document; true when a table had columns
    // wider than the page.
    bool RenderRationDocument(PrintCanvas &canvas, const TPageGeometry &geometry, bool preview,
                              int scale, int &page, int from, int to);
    void RenderTables(PrintCanvas &canvas, const TPageGeometry &geometry, bool preview, int scale,
                      int &page, int from, int to, bool &wide) override;
    void PrepareContents() override;

    // A section is laid out and exported: its tab shown, its print switch
    // enabled and on.
    bool sectionPrinted(int section) const;
    // The header lines of the exports.
    QStringList HeaderLines() const;
    // The lines the RTF text window receives.
    QStringList DocumentTextLines();
    // The worksheet the spreadsheet receives.
    void FillWorksheet(office::Worksheet &sheet);

    void TextExport() override;
    bool ExcelExport() override;
    // "Дизайн на документа": the designer, then its result applied.
    void NDesignClick();
    // Applies a result of the designer (Accepted: also stored).
    void ApplyDesignResult(int result);

private:
    void rebuildColumns(int section);
    TDocDsgnForm *m_designer;
};
