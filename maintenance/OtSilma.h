#pragma once

// The import window: the other feed product's indicators and raw materials
// beside this program's own, on two pages, where the user chooses what to add
// and what to update and saves. The rules live in OtSilmaModel; the window
// shows its lists and forwards the user's actions.

#include "maintenance/OtSilmaModel.h"

#include <QDialog>
#include <QSet>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class StringGrid;

class TOtSilmaForm : public QDialog {
    Q_OBJECT
public:
    explicit TOtSilmaForm(QWidget *parent = nullptr);

    OtSilmaModel Model;
    // The source folder (Model.CatalogFolder follows it when loading).
    QString CatalogFolder;
    // The ingredient tree's node texts, for the name of the new group.
    QStringList NodeTexts;
    QString SearchText;
    QSet<int> SearchColumns{1};
    // What the save filed under the new group (after the OK result).
    OtSilmaModel::SaveResult Saved;

    // Fills the four grids; false on any error (the caller shows one).
    bool LoadCatalogs();
    bool ConfirmCancelImport();
    void ShowAllPageTabs();
    void LayoutImportForm();

    QMenuBar *MainMenu = nullptr;
    QAction *YesAdd = nullptr, *YesOvr = nullptr, *NoAdd = nullptr, *NoOvr = nullptr;
    QAction *AddPkzt = nullptr, *OvrPkzt = nullptr, *NoAddPkzt = nullptr, *NoOvrPkzt = nullptr;
    QAction *AddSrvn = nullptr, *OvrSrvn = nullptr, *NoAddSrvn = nullptr, *NoOvrSrvn = nullptr;
    QWidget *FindPanel = nullptr, *SoPanel = nullptr, *TaPanel = nullptr;
    QLineEdit *ESoFind = nullptr, *ETaFind = nullptr;
    QPushButton *BSoFind = nullptr, *BTaFind = nullptr;
    QTabWidget *ArhPages = nullptr;
    QWidget *PkztSheet = nullptr, *SrvnSheet = nullptr;
    QSplitter *Splitter1 = nullptr, *Splitter2 = nullptr;
    StringGrid *SoPkGrid = nullptr, *TaPkGrid = nullptr, *SoSrGrid = nullptr, *TaSrGrid = nullptr;
    QWidget *ObnPanel = nullptr;
    QLabel *LObn = nullptr, *LHran = nullptr;
    QCheckBox *CIme = nullptr, *CCena = nullptr;
    QWidget *BtnPanel = nullptr;
    QPushButton *BAct = nullptr, *BOtkaz = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QMenu *SoPkPopup = nullptr, *TaPkPopup = nullptr, *SoSrPopup = nullptr, *TaSrPopup = nullptr;
    QAction *PAdd = nullptr, *POvr = nullptr, *PNotOvr = nullptr, *PDel = nullptr, *PRel = nullptr,
            *PNotRel = nullptr;
    QAction *SAdd = nullptr, *SOvr = nullptr, *SNotOvr = nullptr, *SDel = nullptr, *SRel = nullptr,
            *SNotRel = nullptr;

    // The save ("ЗАПИС"): writes the choices and closes with the OK result;
    // a failure is shown and the window stays open with nothing written.
    void BActClick();
    void BSoFindClick();
    void BTaFindClick();
    void ArhPagesChange();
    void EnableImportMenus();
    void DisableImportMenus();

    // The page family, for the indicator page (indicators) or the raw-
    // material page.
    void SourceDblClick(bool indicators);
    void AddAllClick(bool indicators);
    void SourcePopupPopup(bool indicators);
    void TargetPopupPopup(bool indicators);
    void OvrClick(bool indicators);
    void OvrAllClick(bool indicators);
    void NotOvrClick(bool indicators);
    void NotOvrAllClick(bool indicators);
    void DelClick(bool indicators);
    void DelAllClick(bool indicators);
    void RelClick(bool indicators);
    void NotRelClick(bool indicators);
    // Escape in a target grid: leaves relate mode.
    void TargetKeyEscape(bool indicators);

    // The family under the names of each page.
    void SoPkGridClick() { sourceMoved(true, SoPkGridRow()); }
    void SoSrGridClick() { sourceMoved(false, SoSrGridRow()); }
    void TaPkGridClick() { targetMoved(true, TaPkGridRow()); }
    void TaSrGridClick() { targetMoved(false, TaSrGridRow()); }
    void SoPkGridDblClick() { SourceDblClick(true); }
    void SoSrGridDblClick() { SourceDblClick(false); }
    void AddPkztClick() { AddAllClick(true); }
    void AddSrvnClick() { AddAllClick(false); }
    int AddIndicatorRow(int sourceRow) { return Model.Pkzt.addRow(sourceRow); }
    int AddRawMaterialRow(int sourceRow) { return Model.Srvn.addRow(sourceRow); }
    void SoPkPopupPopup() { SourcePopupPopup(true); }
    void SoSrPopupPopup() { SourcePopupPopup(false); }
    void TaPkPopupPopup() { TargetPopupPopup(true); }
    void TaSrPopupPopup() { TargetPopupPopup(false); }
    void TaPkGridKeyPress() { TargetKeyEscape(true); }
    void TaSrGridKeyPress() { TargetKeyEscape(false); }
    void POvrClick() { OvrClick(true); }
    void SOvrClick() { OvrClick(false); }
    void OvrPkztClick() { OvrAllClick(true); }
    void OvrSrvnClick() { OvrAllClick(false); }
    void PNotOvrClick() { NotOvrClick(true); }
    void SNotOvrClick() { NotOvrClick(false); }
    void NoOvrPkztClick() { NotOvrAllClick(true); }
    void NoOvrSrvnClick() { NotOvrAllClick(false); }
    void PDelClick() { DelClick(true); }
    void SDelClick() { DelClick(false); }
    void NoAddPkztClick() { DelAllClick(true); }
    void NoAddSrvnClick() { DelAllClick(false); }
    void PRelClick() { RelClick(true); }
    void SRelClick() { RelClick(false); }
    void PNotRelClick() { NotRelClick(true); }
    void SNotRelClick() { NotRelClick(false); }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ImportPage &page(bool indicators) { return indicators ? Model.Pkzt : Model.Srvn; }
    StringGrid *sourceGrid(bool indicators) const { return indicators ? SoPkGrid : SoSrGrid; }
    StringGrid *targetGrid(bool indicators) const { return indicators ? TaPkGrid : TaSrGrid; }
    void buildMenus();
    void buildPage(bool indicators);
    // Shows a page's lists and current rows in its grids.
    void showPage(bool indicators);
    void showCurrent(bool indicators);
    void sourceMoved(bool indicators, int gridRow);
    void targetMoved(bool indicators, int gridRow);
    void endRelate(bool indicators);
    int SoPkGridRow() const;
    int SoSrGridRow() const;
    int TaPkGridRow() const;
    int TaSrGridRow() const;

    bool m_syncing = false;
};
