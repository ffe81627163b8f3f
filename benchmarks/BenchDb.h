#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

#include <memory>

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "platform/db/Session.h"

// A data module over a new database in a temporary folder (the data folder), for a benchmark to
// fill. The derived fixture adds its rows in its own constructor.
struct BenchDb {
    QTemporaryDir dir;
    std::shared_ptr<db::Session> session;
    std::unique_ptr<TDM> dm;

    // With withSettings the settings folder is a (not yet created) subfolder "Settings".
    explicit BenchDb(bool withSettings)
    {
        DataFolder = dir.path();
        if (withSettings)
            SettingsFolder = dir.filePath(QStringLiteral("Settings"));
        const QString file = dir.filePath(QStringLiteral("deved.sqlite"));
        CreateDatabase(file);
        session = db::Session::open(file);
        dm = std::make_unique<TDM>();
        dm->setDatabase(session);
        DM = dm.get();
    }

    void exec(const QString &sql, const QVariantList &values)
    {
        db::Statement st(session.get(), sql);
        st.bindAll(values);
        st.exec();
    }

    // Indicators 1..count in order, 1 the moisture and 2 the dry matter, each shown with prec
    // decimals.
    void addIndicators(int count, int prec)
    {
        for (int i = 1; i <= count; ++i) {
            const QString name = i == 1   ? QStringLiteral("Влага")
                                 : i == 2 ? QStringLiteral("Сухо вещество")
                                          : QStringLiteral("Показател %1").arg(i);
            exec(QStringLiteral("INSERT INTO DPkzt (PKZT_NAME, PKZT_OZN, PKZT_ORDER, PKZT_DIM, "
                                "PKZT_DDIM, PKZT_PREC) VALUES (?, ?, ?, 1, 1, ?)"),
                 {name, QStringLiteral("P%1").arg(i), i, prec});
        }
    }

    // The data module finds its moisture and dry-matter indicators anew.
    void findMoistureAndDryMatter()
    {
        dm->WlagaCode = 0;
        dm->SuhoCode = 0;
        dm->WlagaAndSuho();
    }
};
