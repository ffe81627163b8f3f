#pragma once

// Answers the folder chooser of the service commands while it lives.

#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include "maintenance/ChoisDir.h"
#include "platform/ui/Modal.h"

// Answers every folder chooser with a folder and OK; records how often it
// ran, its mode and the folder its list started in.
struct ChooseFolder {
    QString folder;
    int runs = 0;
    quint8 mode = 255;
    QString start;
    Modal::ScopedHandler handler{[this](QDialog *d) {
        auto *f = static_cast<TDirForm *>(d);
        ++runs;
        mode = f->Mode;
        start = f->Directory();
        f->EFolder->setText(folder);
        f->BIzbor->click();
        return f->result();
    }};
    explicit ChooseFolder(const QString &f) : folder(f) {}
};
