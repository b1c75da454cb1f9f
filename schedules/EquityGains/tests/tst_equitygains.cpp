// Schedule 11: the amounts a line works out, the dialog's save with its limit
// and checks, the grid with its filler rows and sum row, the delete, and the
// loss supplement with its carry-over.

#include "frm_sds_fb11.h"
#include "frm_sds_fb11add.h"
#include "schedule11.h"
#include "schedulefixture.h"

#include <QLineEdit>
#include <QTableWidget>

using namespace core;
using namespace schedulefixture;

namespace {

void addLine(int id, const QString &name, double je7 = 0, double je8 = 0, double je14 = 0)
{
    exec(QStringLiteral("insert into ZOVO_2008FB11(ssnd, nsrid, id, xh, btzqy, je7, je8, je14, jllx) values (2008, 1, ?, ?, ?, ?, ?, ?, 0)"),
         {id, id, name, je7, je8, je14});
}

} // namespace

class TestEquityGains : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> sb;

    TFrm_Sds_Fb11Add *dialog(const QString &mode = QStringLiteral("ADD"), int id = 0)
    {
        auto *d = newForm<TFrm_Sds_Fb11Add>();
        d->mode = mode;
        d->lineId = id;
        d->markAdjustments = [](int, int) { return QStringLiteral("0"); };
        d->show();
        return d;
    }
    TFrm_Sds_Fb11 *form()
    {
        auto *f = newForm<TFrm_Sds_Fb11>();
        f->markAdjustments = [](int, int) { return QStringLiteral("0"); };
        f->show();
        return f;
    }

private slots:
    void initTestCase() { sb = openSandbox(); }
    void cleanupTestCase() { closeSandbox(sb); }
    void init()
    {
        login();
        exec(QStringLiteral("delete from ZOVO_2008FB11"));
        exec(QStringLiteral("delete from ZOVO_2008FB11_BCZL"));
        sb->boxes.clear();
    }

    void aLineWorksOutItsResults()
    {
        double je[16] = {};
        je[10] = 500;
        je[11] = 300;
        je[12] = 350;
        je[6] = 40;
        je[7] = 40;
        TFrm_Sds_Fb11Add::calculate(je);
        QCOMPARE(je[13], 200.0);
        QCOMPARE(je[14], 150.0);
        QCOMPARE(je[15], 50.0);
        QCOMPARE(je[5], 240.0);
        QCOMPARE(je[9], 0.0);
    }

    void theDialogSavesALine()
    {
        exec(QStringLiteral("insert into ZOVO_2008FB11(ssnd, nsrid, id, xh, btzqy, jllx) values (2007, 9, 40, 40, 'x', 0)"));
        auto *d = dialog();
        type(d->DBEdit_btzqy, QStringLiteral("乙公司"));
        type(d->je[6], QStringLiteral("40"));
        type(d->je[10], QStringLiteral("500"));
        type(d->je[11], QStringLiteral("300"));
        type(d->je[12], QStringLiteral("350"));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        QVERIFY(d->save());
        QSqlQuery q = exec(QStringLiteral("select id, xh, je5, je13, je14, je15 from ZOVO_2008FB11 where nsrid = 1"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 41);
        QCOMPARE(q.value(1).toInt(), 41);
        QCOMPARE(q.value(2).toDouble(), 240.0);
        QCOMPARE(q.value(3).toDouble(), 200.0);
        QCOMPARE(q.value(4).toDouble(), 150.0);
        QCOMPARE(q.value(5).toDouble(), 50.0);
        // Without "保存后连续增加" the saved line stays, and a second save changes it.
        sb->boxes.expect(QStringLiteral("保存成功！"));
        QVERIFY(d->save());
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB11 where nsrid = 1")).toInt(), 1);
        freeForm(d);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    void savesThatAreRefused_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("markRefuses");
        QTest::addColumn<QString>("message");
        QTest::newRow("hundredth line") << 99 << "丙" << false << "错误：数据超出99条！";
        QTest::newRow("no investee") << 0 << "  " << false << "被投资企业不能为空！";
        QTest::newRow("recalculation mark refuses") << 0 << "丙" << true << "计算中";
    }
    void savesThatAreRefused()
    {
        QFETCH(int, lines);
        QFETCH(QString, name);
        QFETCH(bool, markRefuses);
        QFETCH(QString, message);
        for (int i = 1; i <= lines; ++i)
            addLine(i, QStringLiteral("企业%1").arg(i));
        auto *d = dialog();
        if (markRefuses)
            d->markAdjustments = [](int, int) { return QStringLiteral("计算中"); };
        d->DBEdit_btzqy->setText(name);
        sb->boxes.expect(message);
        QVERIFY(!d->save());
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB11")).toInt(), lines);
        freeForm(d);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    void theGridShowsTenRowsOrAll_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("rows");
        QTest::newRow("none") << 0 << 10;
        QTest::newRow("nine") << 9 << 10;
        QTest::newRow("twelve") << 12 << 13;
    }
    void theGridShowsTenRowsOrAll()
    {
        QFETCH(int, lines);
        QFETCH(int, rows);
        for (int i = 1; i <= lines; ++i)
            addLine(i, QStringLiteral("企业%1").arg(i), 10);
        auto *f = form();
        QCOMPARE(f->DBGrid_mx->rowCount(), rows);
        QCOMPARE(f->DBGrid_mx->item(rows - 1, 0)->text(), QStringLiteral("合计"));
        QCOMPARE(f->DBGrid_mx->item(rows - 1, 7)->text(), lines ? QStringLiteral("%1.00").arg(lines * 10) : QString());
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB11 where jllx = 1")).toInt(), 1);
        freeForm(f);
    }

    void deleteAsksAndRebuildsTheSum()
    {
        addLine(1, QStringLiteral("甲"), 10);
        addLine(2, QStringLiteral("乙"), 20);
        auto *f = form();
        f->DBGrid_mx->setCurrentCell(0, 0);
        sb->boxes.expect(QStringLiteral("确定要删除被投资企业 甲 的数据吗？"), 2);
        f->L_DeleteClick();
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB11 where jllx = 0")).toInt(), 2);
        sb->boxes.expect(QStringLiteral("确定要删除被投资企业 甲 的数据吗？"), 1);
        f->L_DeleteClick();
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB11 where jllx = 0")).toInt(), 1);
        QCOMPARE(value(QStringLiteral("select je7 from ZOVO_2008FB11 where jllx = 1")).toDouble(), 20.0);
        freeForm(f);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // The loss deducted this year (the supplement's total, which 附表三 line
    // 47 takes) follows the lines: a loss of 100.00 against dividends of
    // 90.00 + 20.00 = 110.00 is made up whole (100.00); with 甲 deleted only
    // 20.00 of income is left, so 20.00 is made up and 80.00 carried on.
    void theLossMadeUpFollowsTheLines()
    {
        addLine(1, QStringLiteral("甲"), 90);
        addLine(2, QStringLiteral("乙"), 20);
        auto *f = form();
        f->showSheet(1);
        f->DBGrid_bczl->item(1, 1)->setText(QStringLiteral("-100"));
        QCOMPARE(f->DBEdit_yhndmbje->text(), QStringLiteral("100.00"));
        f->showSheet(0);
        f->DBGrid_mx->setCurrentCell(0, 0);
        sb->boxes.expect(QStringLiteral("确定要删除被投资企业 甲 的数据吗？"), 1);
        f->L_DeleteClick();
        QCOMPARE(value(QStringLiteral("select yhndmbje from ZOVO_2008FB11_BCZL where id = 999999999")).toDouble(), 20.0);
        QCOMPARE(value(QStringLiteral("select yhndmbje from ZOVO_2008FB11_BCZL where id = 2")).toDouble(), 80.0);
        freeForm(f);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    void lossesAreCarried_data()
    {
        QTest::addColumn<double>("income");
        QTest::addColumn<QList<double>>("madeUp");
        QTest::addColumn<QList<double>>("later");
        QTest::addColumn<double>("total");
        QTest::newRow("income 90") << 90.0 << QList<double>{70, 20} << QList<double>{0, 30} << 90.0;
        QTest::newRow("no income") << 0.0 << QList<double>{0, 0} << QList<double>{70, 50} << 0.0;
    }
    void lossesAreCarried()
    {
        QFETCH(double, income);
        QFETCH(QList<double>, madeUp);
        QFETCH(QList<double>, later);
        QFETCH(double, total);
        addLine(1, QStringLiteral("甲"), income);
        yeardb::Fb11_rebuildSum(*DMSds->Conn, 1, 2008);
        yeardb::Fb11_supplementRows(*DMSds->Conn, 1, 2008);
        exec(QStringLiteral("update ZOVO_2008FB11_BCZL set dnjzje = -100, ymbje = 30 where id = 2"));
        exec(QStringLiteral("update ZOVO_2008FB11_BCZL set dnjzje = -50 where id = 4"));
        yeardb::Fb11_carryLosses(*DMSds->Conn, 1, 2008);
        QCOMPARE(value(QStringLiteral("select bnmbje from ZOVO_2008FB11_BCZL where id = 2")).toDouble(), madeUp[0]);
        QCOMPARE(value(QStringLiteral("select bnmbje from ZOVO_2008FB11_BCZL where id = 4")).toDouble(), madeUp[1]);
        QCOMPARE(value(QStringLiteral("select yhndmbje from ZOVO_2008FB11_BCZL where id = 2")).toDouble(), later[0]);
        QCOMPARE(value(QStringLiteral("select yhndmbje from ZOVO_2008FB11_BCZL where id = 4")).toDouble(), later[1]);
        QCOMPARE(value(QStringLiteral("select yhndmbje from ZOVO_2008FB11_BCZL where id = 999999999")).toDouble(), total);
    }

    void theSupplementSheet()
    {
        addLine(1, QStringLiteral("甲"), 90);
        auto *f = form();
        f->showSheet(1);
        QCOMPARE(f->DBGrid_bczl->rowCount(), 5);
        QCOMPARE(f->DBGrid_bczl->item(0, 0)->text(), QStringLiteral("2003年"));
        QCOMPARE(f->DBGrid_bczl->item(4, 0)->text(), QStringLiteral("2007年"));
        QVERIFY(!(f->DBGrid_bczl->item(4, 2)->flags() & Qt::ItemIsEditable));
        QVERIFY(f->DBGrid_bczl->item(1, 2)->flags() & Qt::ItemIsEditable);
        f->DBGrid_bczl->item(1, 1)->setText(QStringLiteral("-100"));
        QCOMPARE(value(QStringLiteral("select dnjzje from ZOVO_2008FB11_BCZL where id = 2")).toDouble(), -100.0);
        QCOMPARE(f->DBEdit_yhndmbje->text(), QStringLiteral("90.00"));
        sb->boxes.expect(QStringLiteral("“已弥补金额”不能为负数！"));
        f->DBGrid_bczl->item(1, 2)->setText(QStringLiteral("-5"));
        sb->boxes.expect(QStringLiteral("“当年结转金额”必须是数字！"));
        f->DBGrid_bczl->item(1, 1)->setText(QStringLiteral("abc"));
        QCOMPARE(value(QStringLiteral("select dnjzje from ZOVO_2008FB11_BCZL where id = 2")).toDouble(), -100.0);
        QCOMPARE(value(QStringLiteral("select ymbje from ZOVO_2008FB11_BCZL where id = 2")).toDouble(), 0.0);
        QCOMPARE(f->DBGrid_bczl->item(1, 1)->text(), QStringLiteral("-100.00"));
        freeForm(f);
        TESTKIT_VERIFY_BOXES(*sb);
    }
};

QTEST_MAIN(TestEquityGains)
#include "tst_equitygains.moc"
