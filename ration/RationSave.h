#pragma once

// Saving the open ration, without any widget: the header check, the copy of
// the working tables into the stored tables of the ration's kind, the
// per-ration files, and a base ration or concentrate stored as an ingredient
// of the catalogue (its row, nutritive values and dated price).
//
// One save is one transaction: the header, every row table of the ration and,
// when the ration already has its ingredient, the ingredient's row, values
// and price commit together or not at all. The per-ration files are written
// after the commit (to temporary names put in place). A failure leaves the
// stored tables as they were and the open ration open and unsaved: DjbCode,
// DjbSrvnCode and the date are given back, DjbChanged stays set, and the
// error is shown.
//
// What only the window knows (the header fields, the category path, the
// totals caption, the ingredient tree and the group-choice mode) it gives
// through a SaveHost; every member may be left empty.

#include "ration/RationSession.h"

#include <QDate>
#include <QString>

#include <functional>

struct SaveHost {
    // EName, PDate, ESrvn.
    std::function<QString()> rationName;
    std::function<QDate()> rationDate;
    std::function<void(const QDate &)> setRationDate;
    std::function<QString()> srvnName;
    std::function<void(const QString &)> setSrvnName;
    // The category path of the window's hint, and the caption of LKol.
    std::function<QString()> categoryPath;
    std::function<QString()> totalCaption;
    // The ration waits for the group of its new ingredient: the host shows
    // the group-choice mode; choosing a group calls RationSave::WriteInGroup,
    // Esc abandons the ingredient alone.
    std::function<void()> beginGroupChoice;
    // The ingredient tree after an ingredient was written: a new node under
    // the group, or the new name of the ingredient's node.
    std::function<void(qint32 group, qint32 code, const QString &name, int vid, bool me)>
        addSrvnNode;
    std::function<void(qint32 code, const QString &name)> renameSrvnNode;
};

class RationSave {
public:
    explicit RationSave(RationSession &session, SaveHost host = {});

    // Installs a saver on RationSession that saves with the given host.
    static void installSaver(std::function<SaveHost()> hostFactory);

    // Saves the open ration by its kind; asNew stores it as another ration of
    // the same category. True when the ration was stored.
    bool SaveDjb(bool asNew);
    bool SaveFullDjb(bool asNew) { return saveKind(RationSession::FullRation, asNew); }
    bool SaveOsnDjb(bool asNew) { return saveKind(RationSession::BaseRation, asNew); }
    bool SaveKncDjb(bool asNew) { return saveKind(RationSession::Concentrate, asNew); }

    // The header check over the category's headers of the open table; may
    // set DjbCode (and DjbSrvnCode) to 0. The messages are shown.
    bool CheckDjbHeader(bool asNew);
    bool CheckOsnHeader(bool asNew, bool asSrvn);
    bool CheckKncHeader(bool asNew, bool asSrvn);
    // True when no ingredient or group other than ownCode bears the name
    // (letter case ignored, blanks significant); else the error is shown.
    static bool CheckSrvnNameUnique(qint32 ownCode, const QString &name);

    // Whether to go on with the save and whether to store the ration also as
    // an ingredient; asks AskSaveAsSrvn unless the ingredient exists.
    void CheckSaveAsSrvn(bool asNew, qint32 srvnCode, bool &goOn, bool &asSrvn);
    void AskSaveAsSrvn(bool &goOn, bool &asSrvn);

    // The ration as an ingredient after its save (outside a save: its own
    // transaction): the quantity check, then the existing ingredient is
    // written or the group choice begins.
    void SaveDjbAsSrvn();
    // The group chosen in the group-choice mode: asks the premix question and
    // writes the new ingredient in one transaction. False when nothing was
    // written (the error is shown).
    bool WriteInGroup(qint32 groupCode);
    // Writes the ingredient row, its price and values and the ration's link
    // (no question; in the caller's transaction). A new ingredient goes into
    // groupCode and its code into srvnCode. premixOnly: vitamins and
    // micro-elements only from the premixes.
    void WriteDjbAsSrvn(qint32 rationCode, qint32 &srvnCode, qint32 groupCode, bool premixOnly);
    // The mean price per tonne of the ration.
    double srvnPrice() const;

    // ---- texts
    static QString premixQuestion();
    static QString noQuantities();
    static QString chooseGroupInfo();

private:
    struct TreeUpdate {
        bool add = false, rename = false;
        qint32 group = 0, code = 0;
        QString name;
        int vid = 0;
        bool me = false;
    };
    bool saveKind(quint8 kind, bool asNew);
    bool checkHeader(quint8 kind, bool asNew, bool asSrvn);
    void writeRation(quint8 kind, bool asNew);
    void writeIndicators(quint8 kind);
    void writeTerms(quint8 kind);
    void writeIngredients(quint8 kind);
    void writeComponents();
    void writeGroups(quint8 kind);
    void writeParams(quint8 kind);
    bool srvnExists(qint32 code) const;
    void applyTreeUpdate();
    void showError(const std::exception &e);

    QString name() const { return m_host.rationName ? m_host.rationName() : QString(); }
    QDate date() const { return m_host.rationDate ? m_host.rationDate() : QDate::currentDate(); }
    QString srvnName() const { return m_host.srvnName ? m_host.srvnName() : QString(); }

    RationSession &s;
    SaveHost m_host;
    TreeUpdate m_tree;
};
