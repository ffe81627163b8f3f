#pragma once

// The ration chooser: the modal list of the stored full rations, base rations
// or concentrates of one category, from which the user opens one, asks for a
// new one or deletes stored ones. The caller restricts the header table of the
// kind to the category, opens it, prepares the form and reads the result:
// QDialog::Accepted (open the current row), ModalResultYes (a new ration) or
// anything else (cancelled), then DeletedSrvnCodes.

#include <QDialog>
#include <QStringList>

#include <memory>

class DBGrid;
class DBNavigator;
class QAction;
class QFrame;
class QMenu;
class QPushButton;
class TableDataLink;
namespace db {
class Table;
}

class TRcChoiseForm : public QDialog {
    Q_OBJECT
public:
    // The modal result of "new ration".
    static constexpr int ModalResultYes = 6;

    explicit TRcChoiseForm(QWidget *parent = nullptr);
    ~TRcChoiseForm() override;

    // 0 full rations, 1 base rations, 2 concentrates.
    quint8 ListKind = 0;
    // Ingredient codes (decimal text) of the deleted base rations and
    // concentrates that were also ingredients.
    QStringList DeletedSrvnCodes;

    // Shows the header table of ListKind (restricted and opened by the caller).
    void setHeaderTable(db::Table *table);
    void setColor(const QColor &color);
    db::Table *headerTable() const { return m_table; }

    DBGrid *AllRcpDBGrid = nullptr;
    QFrame *BPanel = nullptr;
    DBNavigator *AllRcpDBNavi = nullptr;
    QPushButton *BNew = nullptr;
    QPushButton *BIzbor = nullptr;
    QPushButton *BOtkaz = nullptr;
    QMenu *ChoisePopup = nullptr;
    QAction *NIzbor = nullptr;
    QAction *NDel = nullptr;
    QAction *PVid = nullptr;

    void NIzborClick();
    void NDelClick();
    void ChoisePopupPopup();
    void AllRcpDBGridTitleClick(int column);

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString prefix() const;
    void restoreState();
    db::Table *m_table = nullptr;
    std::unique_ptr<TableDataLink> m_link;
    QString m_rcpOrder;
    QString m_srvnFilter;
    bool m_srvnFiltered = false;
    bool m_srvnWasOpen = false;
    qint32 m_srvnCode = 0;
    bool m_restored = false;
};
