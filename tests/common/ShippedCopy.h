#pragma once

// A copy of the shipped database, with its per-ration files, in a temporary
// folder that becomes the data folder of the test; the data module on it and,
// on request, the main window opened on it as the program opens it.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "common/SqlRows.h"
#include "core/DMu.h"
#include "core/DclDjb.h"
#include "core/IZP.h"
#include "platform/db/Session.h"
#include "ration/MainDjb.h"

class ShippedCopy {
public:
    explicit ShippedCopy(const QString &shipped)
    {
        m_oldData = DataFolder;
        m_oldSettings = SettingsFolder;
        m_file = m_dir.filePath(QStringLiteral("deved.sqlite"));
        m_ok = QFile::copy(shipped, m_file);
        QFile::setPermissions(m_file, QFile::ReadOwner | QFile::WriteOwner);
        const QDir rations(QFileInfo(shipped).absolutePath() + QStringLiteral("/rations"));
        for (const QString &name : rations.entryList(QDir::Files))
            m_ok = m_ok && QFile::copy(rations.filePath(name), m_dir.filePath(name));
        QDir(m_dir.path()).mkpath(QStringLiteral("Settings"));
        DataFolder = m_dir.path();
        SettingsFolder = m_dir.filePath(QStringLiteral("Settings"));
        const auto session = db::Session::open(m_file);
        db::Session::setCurrent(session);
        DM = new TDM;
        DM->setDatabase(session);
        DMRestrGroups = {3, 4}; // as the window's start-up sets them
    }
    ~ShippedCopy()
    {
        delete m_window;
        DAJBIFORM = nullptr;
        delete DM;
        DM = nullptr;
        db::Session::setCurrent(nullptr);
        DataFolder = m_oldData;
        SettingsFolder = m_oldSettings;
    }
    ShippedCopy(const ShippedCopy &) = delete;
    ShippedCopy &operator=(const ShippedCopy &) = delete;

    bool ok() const { return m_ok; }
    QString file() const { return m_file; }
    db::Session &session() { return *DM->database(); }

    // The main window with its trees, shown at a desktop's size; owned here.
    TDAJBIFORM *window()
    {
        if (!m_window) {
            m_window = new TDAJBIFORM;
            DAJBIFORM = m_window;
            if (!m_window->OpenTreeTablesAndLoad())
                QTest::qFail("the main window did not load its trees", __FILE__, __LINE__);
            m_window->resize(1280, 740);
            m_window->show();
        }
        return m_window;
    }

    // The catalogue as a ration needs it open: the formula functions and
    // parameters, the moisture and dry-matter codes, and the trees' tables.
    void openCatalogue()
    {
        BuildFormulaFuncs();
        BuildFormulaParams();
        DM->WlagaAndSuho();
        DM->AnimalTable.open();
        DM->SrvnTable.open();
        DM->PokazTable.open();
        DM->ParamTable.open();
    }

    // The rows of a query, each as its values.
    QList<QVariantList> rows(const QString &query)
    {
        return queryValues(*DM->database(), query);
    }

    // A value of the database, as SQL reads it.
    QVariant sql(const QString &query, const QVariantList &args = {})
    {
        db::Statement st(DM->database().get(), query);
        st.bindAll(args);
        return st.step() ? st.value(0) : QVariant();
    }

private:
    QTemporaryDir m_dir;
    QString m_file;
    QString m_oldData, m_oldSettings;
    TDAJBIFORM *m_window = nullptr;
    bool m_ok = false;
};
