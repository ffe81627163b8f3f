#pragma once

#include <QDialog>

class QAction;

// The indicator catalogue window, shown modally from the main window. This
// is its frame: the caller sets the mode and the synchronisation item, shows
// it and reads its font afterwards.
class TGreenPokazForm : public QDialog {
    Q_OBJECT
public:
    explicit TGreenPokazForm(QWidget *parent = nullptr);

    // True only when opened from the catalogue view.
    bool CatalogMode = false;
    QAction *NSinh = nullptr;
};
