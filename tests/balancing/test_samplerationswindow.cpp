// The sample rations on the real window, as a new user opens them: the
// category in the animal tree, "Пълна дажба", the chooser's only ration; each
// opens with nothing asked and nothing changed. With ZELTA_SCREENSHOT set to a
// file name the ration of the 650 kg lactating cow is pictured.

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "common/DialogScript.h"
#include "core/DMu.h"
#include "platform/db/Session.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationSession.h"
#include "ration/RcpChois.h"

#include <QDir>
#include <QFileInfo>

// A single test opens the stored ration of each animal category on a real window over a private
// copy of the shipped data. It copies the database and the ration files into a temporary folder,
// points the global folders there, then builds the session, the data module and the window, in
// that order, since each is needed by the next. A map of category names to ration codes, read by
// SQL, drives the loop and supplies the code expected after each opening. Messages are gathered
// over the whole loop and judged at the end; the globals are then put back in reverse order.
class TestSampleRationsWindow : public QObject {
    Q_OBJECT
private slots:
    void everySampleRationOpensOnTheWindow()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("deved.sqlite"));
        QVERIFY(QFile::copy(QStringLiteral(ZELTA_SHIPPED_DATABASE), file));
        // QFile::copy carries the permissions over, so a read-only source would give a read-only
        // copy; the owner's write right is set explicitly.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        const QDir rations(QFileInfo(QStringLiteral(ZELTA_SHIPPED_DATABASE)).absolutePath() +
                           QStringLiteral("/rations"));
        // The files of the rations folder land directly beside the database copy, not in a
        // subfolder of their own.
        for (const QString &name : rations.entryList(QDir::Files))
            QVERIFY(QFile::copy(rations.filePath(name), dir.filePath(name)));
        const QString oldData = DataFolder;
        const QString oldSettings = SettingsFolder;
        DataFolder = dir.path();
        // Grid layouts go to the test's own folder, never the working folder.
        SettingsFolder = dir.path();
        // The map holds one code per category name, so a second ration of the same category would
        // replace the first. Iteration follows the sorted names.
        QMap<QString, int> stored; // category -> ration code
        {
            // The block ends the statement and the local session variable before the window starts
            // to work on the same database.
            auto session = db::Session::open(file);
            db::Session::setCurrent(session);
            DM = new TDM;
            DM->setDatabase(session);
            db::Statement st(session.get(),
                             QStringLiteral("SELECT ANIMAL_NAME, ALLRCP_CODE FROM DAllrcp JOIN "
                                            "DAnimals ON ANIMAL_CODE = ALLRCP_ANMCODE"));
            while (st.step())
                stored.insert(st.value(0).toString(), st.value(1).toInt());
        }
        QVERIFY(stored.size() >= 10);
        Dialogs::setScripted(true);
        DMRestrGroups = {3, 4}; // as the window's start-up sets them
        auto *w = new TDAJBIFORM;
        DAJBIFORM = w;
        QVERIFY(w->OpenTreeTablesAndLoad());
        w->resize(1280, 900);
        w->show();
        QStringList messages;
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            // The search has to be recursive because findItems otherwise looks at top-level items
            // only. An exact match keeps a name that is part of a longer one from finding both,
            // and the count of 1 proves that the name is unique in the tree.
            const auto found =
                w->AnimalTree->findItems(it.key(), Qt::MatchExactly | Qt::MatchRecursive);
            QCOMPARE(found.size(), 1);
            w->AnimalTree->setCurrentItem(found.first());
            {
                // The cast gives null for any dialog but the ration chooser, so the chooser is
                // accepted as it opens and another dialog is rejected. The handler lives just for
                // this one trigger.
                Modal::ScopedHandler handler([](QDialog *d) {
                    return qobject_cast<TRcChoiseForm *>(d) ? int(QDialog::Accepted)
                                                            : int(QDialog::Rejected);
                });
                w->item(QStringLiteral("NFullDajba"))->trigger();
            }
            // Each text is prefixed with its category, so the comparison after the loop names
            // every category that spoke, not just the first.
            for (const auto &m : Dialogs::takeShown())
                messages << it.key() + QStringLiteral(": ") + m.text;
            Dialogs::takeUnexpected();
            QVERIFY2(w->rationViewShown(), qPrintable(it.key()));
            // Equality with the stored code shows that the sample itself was loaded and not a new,
            // empty ration.
            QCOMPARE(w->Session->DjbCode, it.value());
            QVERIFY(w->Session->RcSrvnTable.recordCount() >= 8);
            QCOMPARE(w->Session->RestrTable.recordCount(), 2);
            // Loading and recalculating must not mark the ration as changed.
            QVERIFY2(!w->Session->DjbChanged, qPrintable(it.key()));
            if (it.key() == QStringLiteral("Лактиращи крави 650 кг")) {
                const QByteArray shot = qgetenv("ZELTA_SCREENSHOT");
                // An unset variable and an empty one both read as an empty array, and no picture
                // is saved.
                if (!shot.isEmpty())
                    w->grab().save(QString::fromLocal8Bit(shot));
            }
        }
        QCOMPARE(messages, QStringList());
        // The window goes first, while the data module and the session it was built on still
        // exist.
        delete w;
        DAJBIFORM = nullptr;
        // The window goes without a word.
        const QStringList leaving = TakeMessages();
        QVERIFY2(leaving.isEmpty(), qPrintable(leaving.join(QStringLiteral(" | "))));
        Dialogs::setScripted(false);
        delete DM;
        DM = nullptr;
        db::Session::setCurrent(nullptr);
        DataFolder = oldData;
        SettingsFolder = oldSettings;
    }
};

QTEST_MAIN(TestSampleRationsWindow)
#include "test_samplerationswindow.moc"
