// The ration editor's windows on a copy of the shipped database, as a new user
// works with the sample ration of the 650 kg lactating cow: what the matrix
// window, the indicator chooser and the dependency editor change is shown at
// once in the indicator grid.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "core/DMu.h"
#include "core/DclDjb.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Modal.h"
#include "platform/ui/TreeView.h"
#include "ration/MainDjb.h"
#include "ration/RationMatrix.h"
#include "ration/RationMatrixRules.h"
#include "ration/RationPanels.h"
#include "ration/RationSession.h"
#include "ration/RcpChois.h"
#include "ration/SPDjb.h"

class TestShippedWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_oldData;
    TDAJBIFORM *w = nullptr;

    static qint32 indicatorNamed(RationSession &s, const QString &name)
    {
        db::Table &t = s.RcPkztTable;
        for (t.first(); !t.eof(); t.next())
            if (t.field(QStringLiteral("RCPKZT_CalcNAME")).asString() == name)
                return t.field(QStringLiteral("RCPKZT_CODE")).asInteger();
        return 0;
    }
    static QVariant valueOf(RationSession &s, qint32 code, const char *field = "RCPKZT_STOIN")
    {
        if (!s.RcPkztTable.locate(QStringLiteral("RCPKZT_CODE"), code))
            return QVariant();
        return s.RcPkztTable.field(QLatin1String(field)).value();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString file = m_dir.filePath(QStringLiteral("deved.sqlite"));
        QVERIFY(QFile::copy(QStringLiteral(ZELTA_SHIPPED_DATABASE), file));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        const QDir rations(QFileInfo(QStringLiteral(ZELTA_SHIPPED_DATABASE)).absolutePath() +
                           QStringLiteral("/rations"));
        for (const QString &name : rations.entryList(QDir::Files))
            QVERIFY(QFile::copy(rations.filePath(name), m_dir.filePath(name)));
        m_oldData = DataFolder;
        DataFolder = m_dir.path();
        auto session = db::Session::open(file);
        db::Session::setCurrent(session);
        DM = new TDM;
        DM->setDatabase(session);
        // Every message is recorded and takes the safest answer.
        Dialogs::setScripted(true);
        DMRestrGroups = {3, 4};
    }
    void cleanupTestCase()
    {
        Dialogs::takeShown();
        Dialogs::takeUnexpected();
        Dialogs::setScripted(false);
        delete DM;
        DM = nullptr;
        db::Session::setCurrent(nullptr);
        DataFolder = m_oldData;
    }

    // The sample ration of the 650 kg cow, opened from the animal tree.
    void init()
    {
        w = new TDAJBIFORM;
        DAJBIFORM = w;
        QVERIFY(w->OpenTreeTablesAndLoad());
        w->resize(1280, 900);
        w->show();
        const auto found = w->AnimalTree->findItems(QStringLiteral("Лактиращи крави 650 кг"),
                                                    Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(found.size(), 1);
        w->AnimalTree->setCurrentItem(found.first());
        {
            Modal::ScopedHandler handler([](QDialog *d) {
                return qobject_cast<TRcChoiseForm *>(d) ? int(QDialog::Accepted)
                                                        : int(QDialog::Rejected);
            });
            w->item(QStringLiteral("NFullDajba"))->trigger();
        }
        QVERIFY(w->rationViewShown());
        QCOMPARE(Dialogs::takeShown().size(), 0);
        EstimParamCode = 0;
    }
    void cleanup()
    {
        delete w;
        w = nullptr;
        DAJBIFORM = nullptr;
        Dialogs::takeShown();
        Dialogs::takeUnexpected();
        EstimParamCode = 0;
    }

    // A value changed in the matrix window ("Хранителна стойност", then
    // "Изход"): the indicator values follow at once.
    void matrixEditIsRecomputed()
    {
        RationSession &s = *w->Session;
        const qint32 cp = indicatorNamed(s, QStringLiteral("СУРОВ ПРОТЕИН"));
        QVERIFY(cp > 0);
        const double before = valueOf(s, cp).toDouble();
        RationMatrix &m = *s.matrix();
        const int col = m.colOf(cp);
        QVERIFY(col > 0);
        // the first ingredient with a quantity and some crude protein
        int row = -1;
        double quantity = 0.0, cell = 0.0;
        for (s.RcSrvnTable.first(); !s.RcSrvnTable.eof() && row < 0; s.RcSrvnTable.next()) {
            const db::Field &q = s.RcSrvnTable.field(QStringLiteral("RCSRVN_KOLICH"));
            const int r = m.rowOf(s.RcSrvnTable.field(QStringLiteral("RCSRVN_CODE")).asInteger());
            if (!q.isNull() && q.asFloat() > 0 && r > 0 && m.value(col, r) > 0) {
                row = r;
                quantity = q.asFloat();
                cell = m.value(col, r);
            }
        }
        QVERIFY(row > 0);
        bool accepted = false;
        {
            Modal::ScopedHandler handler([&](QDialog *d) {
                auto *f = qobject_cast<TSPDjbForm *>(d);
                if (!f)
                    return int(QDialog::Rejected);
                const MatrixKeyColumns keys =
                    MatrixKeyColumnsOf(*f->matrix(), DM->SuhoCode, DM->WlagaCode);
                accepted = AcceptMatrixCell(*f->matrix(), col, row,
                                            QString::number(2 * cell, 'f', 1),
                                            f->matrix()->text(col, row), f->view(), keys);
                return int(QDialog::Accepted);
            });
            w->item(QStringLiteral("NDjbHrSt"))->trigger();
        }
        QVERIFY(accepted);
        QCOMPARE(Dialogs::takeShown().size(), 0);
        QVERIFY(s.DjbChanged);
        const double after = valueOf(s, cp).toDouble();
        QVERIFY2(after > before + 0.5 * cell * quantity * 0.001,
                 qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    }

    // Indicators added with the chooser have their values once its done
    // button closes it.
    void chooserDoneButtonGivesTheNewIndicatorsValues()
    {
        RationSession &s = *w->Session;
        w->item(QStringLiteral("NAddPkzt"))->trigger();
        db::Table &list = w->panels()->PListTable;
        QVERIFY(!list.isEmpty());
        list.first();
        const qint32 code = list.field(QStringLiteral("PKZT_CODE ID")).asInteger();
        w->PListDBGridDblClick();
        QVERIFY(s.RcPkztTable.locate(QStringLiteral("RCPKZT_CODE"), code));
        w->findChild<QToolButton *>(QStringLiteral("SBEdit"))->click();
        QCOMPARE(Dialogs::takeShown().size(), 0);
        QVERIFY(s.matrix()->colOf(code) > 0);
        QVERIFY(!valueOf(s, code).isNull());
    }

    // "ДА" in the dependency editor estimates "Дост.за" again for the limits
    // as they now stand.
    void dependencyEditorYesEstimatesSufficiency()
    {
        RationSession &s = *w->Session;
        const qint32 nel = indicatorNamed(s, QStringLiteral("НЕТНА ЕНЕРГИЯ ЗА ЛАКТАЦИЯ"));
        QVERIFY(nel > 0);
        auto estimates = [&] {
            int n = 0;
            db::Table &t = s.RcPkztTable;
            for (t.first(); !t.eof(); t.next())
                n += t.field(QStringLiteral("RCPKZT_DOST")).asString().isEmpty() ? 0 : 1;
            return n;
        };
        QCOMPARE(estimates(), 0);
        EstimParamCode = 2; // the daily milk yield
        QVERIFY(s.RcPkztTable.locate(QStringLiteral("RCPKZT_CODE"), nel));
        w->OpenDpndEditor(1);
        QVERIFY(w->panels()->dpnd.isOpen());
        w->findChild<QPushButton *>(QStringLiteral("BSave"))->click();
        QCOMPARE(Dialogs::takeShown().size(), 0);
        QVERIFY(estimates() > 0);
    }
};

QTEST_MAIN(TestShippedWindow)
#include "test_shippedwindow.moc"
