// The query routines on a real year database.

#include "corekit.h"
#include "testkit.h"

#include <QtTest>

using namespace core;

// Runs the database helpers against a 2008 year database opened in a fresh Sandbox for each test.
// Each test gets table T with three rows, one of them with a null amount, and table U with a
// unique, not-null code. The tests cover single-value lookups, parameter binding, ADO_Open
// rebinding to DMSds->Conn, and all-or-nothing saves through ADO_Trans with their messages. They
// also cover refusal to nest in an open transaction and GetTranParam's split into a fixed-size
// array.
class TestQueries : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;

    // Runs a setup statement on a Dataset that is discarded afterwards.
    void exec(const QString &sql)
    {
        Dataset q;
        ADO_Exec(q, sql);
    }

private slots:
    // Checked once before any test and before the per-test database setup.
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        sb = std::make_unique<testkit::Sandbox>();
        sb->openYearDb(2008);
        exec(QStringLiteral("create table T (id integer primary key, name text, amount real)"));
        exec(QStringLiteral("create table U (code text not null unique, qty integer)"));
        // Ids 3, 5 and 4 are inserted out of order, and the row with id 5 has a null amount.
        exec(QStringLiteral("insert into T(id,name,amount) values (3,'甲',1.5),(5,'乙',null),(4,'丙',2)"));
    }
    void cleanup()
    {
        TESTKIT_VERIFY_BOXES(*sb);
        sb.reset();
    }

    void lookups_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("nextId");
        // With no condition the lookups see id 3 and a count of 3, and the next id is the maximum
        // 5 plus 1, which is 6. With no matching row the count is 0 and the next id starts at 1.
        QTest::newRow("no condition") << "id" << "" << "3" << 3.0 << 3 << 6;
        QTest::newRow("one row") << "name" << "id=4" << "丙" << 0.0 << 1 << 5;
        QTest::newRow("amount") << "amount" << "id=3" << "1.5" << 1.5 << 1 << 4;
        // A null reads as an empty string and as 0.0.
        QTest::newRow("null value") << "amount" << "id=5" << "" << 0.0 << 1 << 6;
        QTest::newRow("no row") << "name" << "id=99" << "" << 0.0 << 0 << 1;
    }
    void lookups()
    {
        QFETCH(QString, column);
        QFETCH(QString, condition);
        QFETCH(QString, text);
        QFETCH(double, number);
        QFETCH(int, count);
        QFETCH(int, nextId);
        QCOMPARE(Get_Str_Value(DMSds->Conn, QStringLiteral("T"), column, condition), text);
        QCOMPARE(Get_Dou_Value(DMSds->Conn, QStringLiteral("T"), column, condition), number);
        QCOMPARE(DB_Check_Exitsts(DMSds->Conn, QStringLiteral("T"), condition), count);
        // DB_Get_maxvalue returns one past the largest id matching the condition, for example 4 +
        // 1 = 5 for id=4.
        QCOMPARE(DB_Get_maxvalue(DMSds->Conn, QStringLiteral("T"), QStringLiteral("id"), condition), nextId);
    }

    void lookupsTakeParameters()
    {
        // A typed value with a quote goes in as a parameter, not as SQL text.
        const QString typed = QStringLiteral("x' or '1'='1");
        // The quoted text is compared as a literal name, so it matches no row instead of widening
        // the condition.
        QCOMPARE(DB_Check_Exitsts(DMSds->Conn, QStringLiteral("T"), QStringLiteral("name=?"), {typed}), 0);
        QCOMPARE(Get_Str_Value(DMSds->Conn, QStringLiteral("T"), QStringLiteral("id"), QStringLiteral("name=?"), {QStringLiteral("乙")}),
                 QStringLiteral("5"));
        // A missing table raises DbError rather than returning an empty string.
        QVERIFY_THROWS_EXCEPTION(DbError, Get_Str_Value(DMSds->Conn, QStringLiteral("NoTable"), QStringLiteral("x"), QString()));
    }

    void openRebindsToTheSharedConnection()
    {
        Dataset q;
        // A different connection set on purpose; ADO_Open must replace it with DMSds->Conn.
        sqlsrv::SqlConnection other;
        q.setConnection(&other);
        ADO_Open(q, QStringLiteral("select * from T order by id"));
        QCOMPARE(q.connection(), DMSds->Conn);
        QCOMPARE(q.recordCount(), 3);
        QCOMPARE(q.asFloat(QStringLiteral("AMOUNT")), 1.5);   // names found in any case
        // Three values are supplied but the count is 2, so only 4 and 5 are bound and two rows
        // match.
        ADO_Open_P(q, QStringLiteral("select name from T where id=? or id=?"), {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("3")}, 2);
        QCOMPARE(q.recordCount(), 2);
        QVERIFY_THROWS_EXCEPTION(DbError, ADO_Open(q, QStringLiteral("select nonsense from")));
    }

    // One save covers an edit and an insert in T plus two rows in U with the same code. The
    // duplicate fails the whole save and T's changes roll back. Both datasets keep their pending
    // changes, so correcting the second code lets a repeat save write everything.
    void transSavesEverythingOrNothing()
    {
        Dataset t;
        ADO_Open(t, QStringLiteral("select * from T order by id"));
        t.locate(QStringLiteral("id"), 4);
        t.setValue(QStringLiteral("amount"), 20.25);
        t.append();
        t.setValue(QStringLiteral("id"), 9);
        t.setValue(QStringLiteral("name"), QStringLiteral("丁"));
        Dataset u;
        ADO_Open(u, QStringLiteral("select * from U"));
        u.append();
        u.setValue(QStringLiteral("code"), QStringLiteral("A"));
        u.append();
        u.setValue(QStringLiteral("code"), QStringLiteral("A"));   // violates the unique code

        QString err;
        // The failure box starts with this prefix and a newline, followed by the error.
        sb->boxes.expect(QStringLiteral("保存失败！\n"));
        QVERIFY(!ADO_Trans(DMSds->Conn, {&t, &u}, QStringLiteral("保存成功"), true, 2, err));
        // The engine's words, or a server's duplicate told in Chinese with its key.
        if (DMSds->Conn->onServer())
            QVERIFY2(err.contains(QStringLiteral("重复")) && err.contains(QStringLiteral("code")), qPrintable(err));
        else
            QVERIFY2(err.contains(QStringLiteral("UNIQUE")), qPrintable(err));
        // The box text ends with the same error returned through err.
        QVERIFY(sb->boxes.shown().last().request.text.endsWith(err));
        // The first dataset's changes were rolled back with the second's…
        QCOMPARE(Get_Dou_Value(DMSds->Conn, QStringLiteral("T"), QStringLiteral("amount"), QStringLiteral("id=4")), 2.0);
        QCOMPARE(DB_Check_Exitsts(DMSds->Conn, QStringLiteral("T"), QStringLiteral("id=9")), 0);
        // No transaction is left open after the failure.
        QVERIFY(!DMSds->Conn->inTransaction());
        // …and both still hold them, so fixing the bad row and saving again works.
        QVERIFY(t.hasPendingChanges());
        u.setValue(QStringLiteral("code"), QStringLiteral("B"));
        sb->boxes.expect(QStringLiteral("保存成功"));
        QVERIFY(ADO_Trans(DMSds->Conn, {&t, &u}, QStringLiteral("保存成功"), true, 2, err));
        QCOMPARE(Get_Dou_Value(DMSds->Conn, QStringLiteral("T"), QStringLiteral("amount"), QStringLiteral("id=4")), 20.25);
        QCOMPARE(DB_Check_Exitsts(DMSds->Conn, QStringLiteral("U"), QString()), 2);
        QVERIFY(!t.hasPendingChanges() && !u.hasPendingChanges());
    }

    void transCountsAndQuietFailures()
    {
        QString err;
        // N = 0 commits an empty transaction.
        QVERIFY(ADO_Trans(DMSds->Conn, {}, QString(), true, 0, err));
        // Only the first N datasets are written.
        Dataset a;
        ADO_Open(a, QStringLiteral("select * from T"));
        a.first();
        a.deleteRow();
        Dataset b;
        ADO_Open(b, QStringLiteral("select * from U"));
        b.append();
        b.setValue(QStringLiteral("code"), QStringLiteral("Z"));
        // N is 1, so only the deletion in the first dataset is saved: T drops from 3 rows to 2 and
        // U stays empty.
        QVERIFY(ADO_Trans(DMSds->Conn, {&a, &b}, QString(), false, 1, err));
        QCOMPARE(DB_Check_Exitsts(DMSds->Conn, QStringLiteral("T"), QString()), 2);
        QCOMPARE(DB_Check_Exitsts(DMSds->Conn, QStringLiteral("U"), QString()), 0);
        // A failure without the show flag shows nothing, but says why; the
        // other variant's text is used when asked for.
        b.setValue(QStringLiteral("code"), QVariant());
        QVERIFY(!ADO_Trans(DMSds->Conn, {&b}, QString(), false, 1, err));
        // The engine's words, or a server's told in Chinese with the error's code.
        if (DMSds->Conn->onServer())
            QVERIFY2(err.contains(QStringLiteral("缺少必须填写的数据")) && err.contains(QStringLiteral("23502")), qPrintable(err));
        else
            QVERIFY2(err.contains(QStringLiteral("NOT NULL")), qPrintable(err));
        sb->boxes.expect(QStringLiteral("清理失败！\n"));
        // The last argument replaces the default failure prefix in the box text.
        QVERIFY(!ADO_Trans(DMSds->Conn, {&b}, QString(), true, 1, err, QStringLiteral("清理失败！")));
    }

    // With a transaction already begun by the caller, ADO_Trans fails instead of starting its own
    // and leaves the outer transaction open. Rolling that back then removes the row inserted
    // inside it.
    void transRefusesToNestInAnOpenTransaction()
    {
        DMSds->Conn->BeginTrans();
        exec(QStringLiteral("insert into T(id,name) values (50,'外层')"));
        Dataset t;
        ADO_Open(t, QStringLiteral("select * from T"));
        t.append();
        t.setValue(QStringLiteral("id"), 51);
        QString err;
        QVERIFY(!ADO_Trans(DMSds->Conn, {&t}, QString(), false, 1, err));
        // The caller's transaction is still its own to finish.
        QVERIFY(DMSds->Conn->inTransaction());
        DMSds->Conn->RollbackTrans();
        QCOMPARE(DB_Check_Exitsts(DMSds->Conn, QStringLiteral("T"), QStringLiteral("id=50")), 0);
    }

    // Fields are split on ';' into the array in order. Unused places stay empty, and fields beyond
    // the array's size are dropped.
    void tranParamSplits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("size");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("two separators") << "a;b;c" << 5 << QStringList{"a", "b", "c", "", ""};
        // A trailing separator gives an empty last field, and the array has no room left after it.
        QTest::newRow("trailing separator") << "a;b;" << 3 << QStringList{"a", "b", ""};
        QTest::newRow("no separator") << "abc" << 2 << QStringList{"abc", ""};
        QTest::newRow("more fields than room") << "1;2;3;4" << 2 << QStringList{"1", "2"};
    }
    void tranParamSplits()
    {
        QFETCH(QString, text);
        QFETCH(int, size);
        QFETCH(QStringList, fields);
        // The size, fixed before the call, decides how many fields are kept.
        QVector<QString> arr(size);
        GetTranParam(text, arr);
        QCOMPARE(QStringList(arr.begin(), arr.end()), fields);
    }
};

QTEST_MAIN(TestQueries)
#include "tst_queries.moc"
