// A change of working tables run in one transaction: kept whole on success;
// after a failure nothing of it is stored, a table left in an edit drops it,
// every table shows its stored rows again and the caller gets the failure.

#include <QTest>

#include <stdexcept>

#include "common/TableFixture.h"
#include "platform/db/TableTransaction.h"

// Each test builds its own fixture and makes its session the current one before the transaction,
// as inTransaction is handed only the tables and the work to do.
class TestTableTransaction : public QObject {
    Q_OBJECT

    static void append(db::Table &t, const QString &name)
    {
        // Adds one row and posts it at once, so the row is written while the transaction is still
        // open.
        t.append();
        t.field(QStringLiteral("SRVN_NAME")).setAsString(name);
        t.post();
    }

private Q_SLOTS:
    void successKeepsTheWholeChange()
    {
        TableFixture f({{QStringLiteral("Ечемик"), 1, false}});
        db::Session::setCurrent(f.session);
        db::inTransaction({f.table.get()}, [&] {
            append(*f.table, QStringLiteral("Овес"));
            append(*f.table, QStringLiteral("Царевица"));
        });
        // Depth 0 shows that the transaction was closed, not left open around the stored rows.
        QCOMPARE(f.session->transactionDepth(), 0);
        QCOMPARE(f.storedNames(), (QStringList{QStringLiteral("Ечемик"), QStringLiteral("Овес"),
                                               QStringLiteral("Царевица")}));
    }

    // The failure comes either with the table at rest after a post or in the middle of an unposted
    // edit.
    void failureRestoresEveryTable_data()
    {
        QTest::addColumn<bool>("leftEditing");
        QTest::newRow("after a post") << false;
        QTest::newRow("in an edit") << true;
    }
    void failureRestoresEveryTable()
    {
        QFETCH(bool, leftEditing);
        TableFixture f({{QStringLiteral("Ечемик"), 1, false}});
        db::Session::setCurrent(f.session);
        auto other = f.openTable();
        bool thrown = false;
        try {
            db::inTransaction({f.table.get(), other.get()}, [&] {
                append(*f.table, QStringLiteral("Овес"));
                // The second table takes in the new row before the failure, 1 + 1 = 2, so it too
                // has something to give up afterwards. A mismatch in the check would leave only
                // the lambda, skip the throw and show up later as thrown being false.
                other->refresh();
                QCOMPARE(other->recordCount(), 2);
                if (leftEditing) {
                    f.table->edit();
                    f.table->field(QStringLiteral("SRVN_NAME")).setAsString(QStringLiteral("Х"));
                }
                throw std::runtime_error("disk full");
            });
        } catch (const std::runtime_error &e) {
            // Comparing the text shows that the original failure came through, not one raised by
            // the clean-up.
            thrown = QByteArray(e.what()) == "disk full";
        }
        QVERIFY(thrown);
        QCOMPARE(f.session->transactionDepth(), 0);
        QCOMPARE(f.storedNames(), QStringList{QStringLiteral("Ечемик")});
        for (db::Table *t : {f.table.get(), other.get()}) {
            QCOMPARE(t->state(), db::Table::State::Browse);
            QCOMPARE(t->recordCount(), 1);
            // Goes to the first row explicitly, as the position after a failure is not checked
            // here.
            t->first();
            QCOMPARE(t->field(QStringLiteral("SRVN_NAME")).asString(), QStringLiteral("Ечемик"));
        }
    }
};

// No widgets are used, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestTableTransaction)
#include "test_tabletransaction.moc"
