// The dataset with pending changes over a real SQLite file.

#include "dataset.h"
#include "sqlconnection.h"
#include "testkit.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using namespace sqlsrv;

// Qt Test calls init() before and cleanup() after every test function and every data row, so each
// test starts from a fresh sandbox holding the same three item rows and three loose rows.
class TestDataset : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;
    // Reset before the sandbox in cleanup(), so the connection is closed before the sandbox goes
    // away.
    std::unique_ptr<SqlConnection> conn;

    // Reads the first column of the first row as an int; -1 when the query yields no row.
    int count(const QString &sql)
    {
        QSqlQuery q = conn->exec(sql);
        return q.next() ? q.value(0).toInt() : -1;
    }
    // Like count(), but answers the raw first value, or an invalid QVariant when there is no row.
    QVariant scalar(const QString &sql)
    {
        QSqlQuery q = conn->exec(sql);
        return q.next() ? q.value(0) : QVariant();
    }

private slots:
    void init()
    {
        // Builds the database file with the plain QtSql SQLite driver under its own connection
        // name "mk", apart from the SqlConnection the tests use.
        sb = std::make_unique<testkit::Sandbox>();
        {
            // The inner block ends the db and query handles before removeDatabase(); removing a
            // connection whose handles are still alive makes Qt warn.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mk"));
            db.setDatabaseName(sb->dataDir() + QStringLiteral("/D.db"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            q.exec(QStringLiteral("create table item (id integer primary key, name text not null, amount real, note text)"));
            q.exec(QStringLiteral("insert into item values (1,'一',10.5,null),(2,'二',20,'x'),(3,'三',30,null)"));
            // Duplicate ('b',2) rows make it impossible to pick one of them out by their values
            // alone.
            q.exec(QStringLiteral("create table loose (k text, v integer)"));   // no key: whole rows identify
            q.exec(QStringLiteral("insert into loose values ('a',1),('b',2),('b',2)"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("mk"));
        conn = std::make_unique<SqlConnection>();
        // Catalog D matches the base name of the D.db file just written; every test reads and
        // writes the data through this connection.
        conn->setConnectionText(QStringLiteral("Initial Catalog=D;Data Source=."));
        conn->open();
    }
    void cleanup()
    {
        conn.reset();
        sb.reset();
    }

    // The parameter 2 keeps ids 2 and 3; "ID" in upper case checks that field lookup ignores case.
    void readsAndMoves()
    {
        Dataset d;
        d.setConnection(conn.get());
        d.setSql(QStringLiteral("select id, name, amount, amount*2 as twice, note from item where id>=? order by id"));
        d.setParameters({2});
        d.open();
        QCOMPARE(d.recordCount(), 2);
        QCOMPARE(d.fieldNames(), QStringList({"id", "name", "amount", "twice", "note"}));
        QVERIFY(d.bof());
        QCOMPARE(d.asInteger(QStringLiteral("ID")), 2);
        // The stored real 20 reads back as text "20", without a decimal part.
        QCOMPARE(d.asString(QStringLiteral("amount")), QStringLiteral("20"));
        // twice is computed by the select (20 * 2), not a table column, yet it reads like any
        // other field.
        QCOMPARE(d.asFloat(QStringLiteral("twice")), 40.0);
        d.next();
        QVERIFY(d.isNull(QStringLiteral("note")));
        QCOMPARE(d.asString(QStringLiteral("note")), QString());
        d.next();
        QVERIFY(d.eof());
        // After the second next() the cursor is past the last row, so there is no current row to
        // read from.
        QVERIFY_THROWS_EXCEPTION(DbError, d.value(QStringLiteral("id")));
        QVERIFY(d.locate(QStringLiteral("name"), QStringLiteral("二")));
        // locate moves the cursor back from eof to the matching row, which is row 0 here.
        QCOMPARE(d.recNo(), 0);
        QVERIFY(!d.locate(QStringLiteral("name"), QStringLiteral("九")));
        QVERIFY_THROWS_EXCEPTION(DbError, d.value(QStringLiteral("nosuch")));
    }

    // One update, one delete and one insert are applied twice: first under a transaction that is
    // rolled back, then under one that commits.
    void writesPendingChangesInTheCallersTransaction()
    {
        Dataset d;
        d.setConnection(conn.get());
        d.setSql(QStringLiteral("select id, name, amount, amount*2 as twice from item order by id"));
        d.open();
        d.locate(QStringLiteral("id"), 2);
        d.setValue(QStringLiteral("amount"), 22.5);
        d.setValue(QStringLiteral("twice"), 0);      // not a column of the table: not written
        d.locate(QStringLiteral("id"), 3);
        d.deleteRow();
        d.append();
        d.setValue(QStringLiteral("name"), QStringLiteral("四"));   // id left to the table
        // Three pending changes: the modified row 2, the deleted row 3 and the appended row.
        QCOMPARE(d.pendingCount(), 3);

        conn->beginTrans();
        d.applyUpdates();
        conn->rollbackTrans();
        QCOMPARE(count(QStringLiteral("select count(*) from item")), 3);
        QCOMPARE(d.pendingCount(), 3);              // still pending after the rollback

        conn->beginTrans();
        // The same pending changes are written again from scratch after the rollback.
        d.applyUpdates();
        conn->commitTrans();
        // Only after this does the dataset treat what it wrote as its read state.
        d.commitUpdates();
        QCOMPARE(d.pendingCount(), 0);
        QCOMPARE(scalar(QStringLiteral("select amount from item where id=2")).toDouble(), 22.5);
        QCOMPARE(count(QStringLiteral("select count(*) from item where name='三'")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from item where name='四'")), 1);
        // The generated key came back, so the new row can be changed at once.
        d.locate(QStringLiteral("name"), QStringLiteral("四"));
        QVERIFY(d.asInteger(QStringLiteral("id")) > 0);
        // This update has to find the new row by its id, so it depends on the id read back from
        // the insert.
        d.setValue(QStringLiteral("amount"), 4.0);
        conn->beginTrans();
        d.applyUpdates();
        conn->commitTrans();
        QCOMPARE(scalar(QStringLiteral("select amount from item where name='四'")).toDouble(), 4.0);
    }

    // Rows that write different columns in one write, and the write again
    // after a refused one: each row lands as it was set.
    void rowsOfManyShapesInOneWrite()
    {
        // Row 1 writes amount, row 2 note, row 3 both; the three inserts write name only, name and
        // amount, and an explicitly assigned null name, so several statement shapes are used in
        // one write.
        Dataset d;
        d.setConnection(conn.get());
        d.setSql(QStringLiteral("select * from item order by id"));
        d.open();
        d.locate(QStringLiteral("id"), 1);
        d.setValue(QStringLiteral("amount"), 11.0);
        d.locate(QStringLiteral("id"), 2);
        d.setValue(QStringLiteral("note"), QStringLiteral("y"));
        d.locate(QStringLiteral("id"), 3);
        d.setValue(QStringLiteral("amount"), 33.0);
        d.setValue(QStringLiteral("note"), QStringLiteral("z"));
        for (int i = 0; i < 3; ++i) {
            d.append();
            d.setValue(QStringLiteral("name"), QStringLiteral("新%1").arg(i));
            if (i == 1)
                d.setValue(QStringLiteral("amount"), 7.5);
            if (i == 2)
                d.setValue(QStringLiteral("name"), QVariant());   // refused: the name is required
        }
        conn->beginTrans();
        QVERIFY_THROWS_EXCEPTION(DbError, d.applyUpdates());
        conn->rollbackTrans();
        // The rollback undoes the updates and inserts that succeeded before the refused row.
        QCOMPARE(count(QStringLiteral("select count(*) from item")), 3);
        // The refused row was appended last, so last() makes it current.
        d.last();
        d.setValue(QStringLiteral("name"), QStringLiteral("新2"));
        conn->beginTrans();
        // The retry writes all six changes again, including the ones rolled back before.
        d.applyUpdates();
        conn->commitTrans();
        d.commitUpdates();
        // Ids 4 to 6 follow append order; "-" shows that an amount or note never set was stored as
        // NULL.
        QCOMPARE(scalar(QStringLiteral("select group_concat(id || ':' || name || ':' || coalesce(amount, '-') || ':' || "
                                       "coalesce(note, '-'), '|') from (select * from item order by id)"))
                     .toString(),
                 QStringLiteral("1:一:11.0:-|2:二:20.0:y|3:三:33.0:z|4:新0:-:-|5:新1:7.5:-|6:新2:-:-"));
        // The next write of the same dataset.
        d.locate(QStringLiteral("name"), QStringLiteral("新1"));
        // Id 5 was generated by the committed insert, and this update finds the row by that id.
        d.setValue(QStringLiteral("amount"), 8.5);
        d.locate(QStringLiteral("id"), 1);
        // Row 1 was modified and then committed earlier; deleting it now must match its committed
        // values.
        d.deleteRow();
        conn->beginTrans();
        d.applyUpdates();
        conn->commitTrans();
        QCOMPARE(scalar(QStringLiteral("select amount from item where id = 5")).toDouble(), 8.5);
        QCOMPARE(count(QStringLiteral("select count(*) from item where id = 1")), 0);
    }

    // A value is stored as the database driver stores it when bound to a statement.
    void valuesAreStoredAsTheDriverStoresThem_data()
    {
        // The values cover each QVariant type the driver binds, plus the null and empty cases.
        QTest::addColumn<QVariant>("value");
        QTest::newRow("int") << QVariant(42);
        QTest::newRow("long") << QVariant(qint64(1) << 40);
        QTest::newRow("unsigned") << QVariant(7u);
        QTest::newRow("double") << QVariant(1234.125);
        QTest::newRow("bool") << QVariant(true);
        QTest::newRow("text") << QVariant(QStringLiteral("北京 'a'"));
        QTest::newRow("empty text") << QVariant(QStringLiteral(""));
        QTest::newRow("null text") << QVariant(QString());
        QTest::newRow("invalid") << QVariant();
        QTest::newRow("bytes") << QVariant(QByteArray("\x01\x02", 2));
        QTest::newRow("date") << QVariant(QDate(2009, 12, 31));
        QTest::newRow("date and time") << QVariant(QDateTime(QDate(2009, 12, 31), QTime(8, 5, 1, 20)));
        QTest::newRow("time") << QVariant(QTime(8, 5, 1, 20));
        QTest::newRow("null date") << QVariant(QDate());
    }
    void valuesAreStoredAsTheDriverStoresThem()
    {
        QFETCH(QVariant, value);
        // v has no declared type, so SQLite keeps whatever storage class the bound value brings.
        conn->exec(QStringLiteral("create table kinds (id integer primary key, v)"));
        QSqlQuery bound(conn->database());
        QVERIFY(bound.prepare(QStringLiteral("insert into kinds (id, v) values (1, ?)")));
        bound.addBindValue(value);
        // Row 1 is the reference: the value bound straight through QSqlQuery.
        QVERIFY(bound.exec());
        Dataset d;
        d.setConnection(conn.get());
        d.setSql(QStringLiteral("select * from kinds"));
        d.open();
        // Row 2 reaches the table through the dataset's insert; row 3 is inserted as text and
        // changed to the value by an update.
        d.append();
        d.setValue(QStringLiteral("id"), 2);
        d.setValue(QStringLiteral("v"), value);
        d.append();
        d.setValue(QStringLiteral("id"), 3);
        d.setValue(QStringLiteral("v"), QStringLiteral("before"));
        conn->beginTrans();
        d.applyUpdates();
        conn->commitTrans();
        d.commitUpdates();
        // An update binds the same way.
        d.locate(QStringLiteral("id"), 3);
        d.setValue(QStringLiteral("v"), value);
        conn->beginTrans();
        d.applyUpdates();
        conn->commitTrans();
        // typeof and quote together compare both the storage class and the exact stored value of
        // each row.
        const QString stored = QStringLiteral("select typeof(v) || ':' || quote(v) from kinds where id = %1");
        const QString byDriver = scalar(stored.arg(1)).toString();
        QCOMPARE(scalar(stored.arg(2)).toString(), byDriver);
        QCOMPARE(scalar(stored.arg(3)).toString(), byDriver);
    }

    // Each write below is expected to throw, and the caller rolls back.
    void detectsRowsChangedUnderneath()
    {
        Dataset d;
        d.setConnection(conn.get());
        d.setSql(QStringLiteral("select * from loose"));
        d.open();
        // Without a key the whole row identifies it; two equal rows cannot be told apart.
        d.locate(QStringLiteral("k"), QStringLiteral("b"));
        // The write is refused: with no key, the row's read values match both ('b',2) rows.
        d.setValue(QStringLiteral("v"), 5);
        conn->beginTrans();
        QVERIFY_THROWS_EXCEPTION(DbError, d.applyUpdates());
        conn->rollbackTrans();
        // Restores v so the next case starts from the rows as read.
        d.cancelUpdates();
        // A row deleted by someone else since it was read.
        d.locate(QStringLiteral("k"), QStringLiteral("a"));
        d.setValue(QStringLiteral("v"), 9);
        // The row is deleted outside the dataset, so the pending update finds no row that still
        // matches what was read.
        conn->exec(QStringLiteral("delete from loose where k='a'"));
        conn->beginTrans();
        QVERIFY_THROWS_EXCEPTION(DbError, d.applyUpdates());
        conn->rollbackTrans();
    }

    // A modify, a delete and an insert, all undone by one cancel.
    void cancelRestoresTheRowsAsRead()
    {
        Dataset d;
        d.setConnection(conn.get());
        d.setSql(QStringLiteral("select * from item order by id"));
        d.open();
        d.first();
        d.setValue(QStringLiteral("name"), QStringLiteral("改"));
        d.next();
        d.deleteRow();
        d.append();
        d.setValue(QStringLiteral("name"), QStringLiteral("新"));
        d.cancelUpdates();
        QCOMPARE(d.recordCount(), 3);
        QVERIFY(!d.hasPendingChanges());
        // Finding "一" shows the modified name was restored; finding "二" shows the deleted row came
        // back.
        QVERIFY(d.locate(QStringLiteral("name"), QStringLiteral("一")));
        QVERIFY(d.locate(QStringLiteral("name"), QStringLiteral("二")));
    }

    void updateTableMustBeKnown()
    {
        Dataset d;
        d.setConnection(conn.get());
        // A select over two tables gives no default update table, so the first write throws.
        d.setSql(QStringLiteral("select a.id, b.k from item a, loose b"));
        d.open();
        d.first();
        d.setValue(QStringLiteral("k"), QStringLiteral("z"));
        QVERIFY_THROWS_EXCEPTION(DbError, d.applyUpdates());
        d.setUpdateTable(QStringLiteral("loose"));
        // The named table is now known, but the key field is not one of the read fields, so the
        // write still throws.
        d.setKeyFields({QStringLiteral("nokey")});
        QVERIFY_THROWS_EXCEPTION(DbError, d.applyUpdates());
    }

    void closesWithItsConnection()
    {
        Dataset d;
        d.setConnection(conn.get());
        d.setSql(QStringLiteral("select * from item"));
        d.open();
        // The spy checks that closed is emitted exactly once when the connection closes.
        QSignalSpy closed(&d, &Dataset::closed);
        conn->close();
        QVERIFY(!d.isOpen());
        QCOMPARE(closed.size(), 1);
        // The dataset's connection is now closed, so opening again throws.
        QVERIFY_THROWS_EXCEPTION(DbError, d.open());
    }
};

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestDataset)
#include "tst_dataset.moc"
