// The related-party report into the client stand-in's database through the
// filing layer: the tables stored are written under one number, a report
// entered before is replaced only after the question, and every stop or
// failure leaves the client's database as it was.

#include "efilingfixture.h"
#include "frm_sds_dzsb.h"
#include "relatedtransfer.h"
#include "sheetcontrol.h"

#include <QPushButton>
#include <QRadioButton>

#include <QtTest>

using namespace efilingtest;
using efiling::RelatedPartyTransfer;

namespace {

void header(int table, const QString &v1, const QString &v20 = QString())
{
    exec(QStringLiteral("insert into Zovo_2008glywbb (nsrid, ssnd, bbid, sbbh, v1, v4, v5, v20) values (1, 2008, ?, 1, ?, "
                        "'20080101', '20081231', ?)"),
         {table, v1, v20.isNull() ? QVariant() : QVariant(v20)});
}

// A line of group 1; in table 609 that is the enterprise's own line, whose
// bookkeeping currency (v8) is chosen from the currency list.
void line(int table, int xh, const QString &v1, const QString &v29 = QString())
{
    exec(QStringLiteral("insert into Zovo_2008glywbbmx (nsrid, ssnd, bbid, sbbh, xh, v1, v8, v29, v30) "
                        "values (1, 2008, ?, 1, ?, ?, ?, ?, '1')"),
         {table, xh, v1, table == 609 ? QVariant(QStringLiteral("USD 美元")) : QVariant(), v29.isNull() ? QVariant() : QVariant(v29)});
}

// Tables 601 and 609 (two enterprises) of the firm.
void store()
{
    header(601, kTaxpayer);
    line(601, 1, QStringLiteral("张三"));
    header(609, QStringLiteral("O'Neil 投资"), QStringLiteral("A"));
    header(609, QStringLiteral("乙"), QStringLiteral("B"));
    line(609, 1, QStringLiteral("甲公司"), QStringLiteral("A"));
    line(609, 2, QStringLiteral("乙公司"), QStringLiteral("B"));
}

} // namespace

class TestRelatedTransfer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    // Tables 601 and 609: their headers and lines under one number; the
    // other tables add nothing.
    void writesTheStoredTables()
    {
        Fixture fx;
        fx.installClient();
        store();
        QCOMPARE(RelatedPartyTransfer(1, 2008).MakeGlywDzsb(), QStringLiteral("0"));
        TESTKIT_VERIFY_BOXES(fx.sb());
        QCOMPARE(fx.client.rows(QStringLiteral("select sbbh, bbid, bblx, v1, v4, v5, v7, v20 from zs_bb order by bbid, v20")),
                 (QStringList{QStringLiteral("100001|601|6|") + kTaxpayer + QStringLiteral("|20080101|20081231|1|"),
                              QStringLiteral("100001|609|6|O'Neil 投资|20080101|20081231|1|A"),
                              QStringLiteral("100001|609|6|乙|20080101|20081231|1|B")}));
        QCOMPARE(fx.client.rows(QStringLiteral("select sbbh, bbid, xh, v1, v29, v30 from zs_bbmx order by bbid, xh")),
                 (QStringList{QStringLiteral("100001|601|1|张三||1"), QStringLiteral("100001|609|1|甲公司|A|1"),
                              QStringLiteral("100001|609|2|乙公司|B|1")}));
        QCOMPARE(fx.client.rows(QStringLiteral("select sbbh, sz from zs_sbbh")), QStringList{QStringLiteral("100001|GL")});
    }

    // A report already entered: No writes nothing and says so (the client
    // keeps the old report); Yes replaces it under the same number.
    void reportAlreadyEntered_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("cover");
        QTest::newRow("No") << 2 << filingdb::kDeclined << QStringLiteral("旧");
        QTest::newRow("Yes") << 1 << QStringLiteral("0") << kTaxpayer;
    }
    void reportAlreadyEntered()
    {
        QFETCH(int, answer);
        QFETCH(QString, result);
        QFETCH(QString, cover);
        Fixture fx;
        fx.installClient();
        store();
        fx.client.exec(QStringLiteral("insert into zs_bb (sbbh, bbid, bblx, v1, v4, v5) values (100001, 601, 6, '旧', '20080101', '20081231')"));
        fx.client.exec(QStringLiteral("insert into zs_sbbh (sbbh, sz, ssqr, sszr) values (100001, 'GL', '2008-01-01 00:00:00', '2008-12-31 00:00:00')"));
        fx.sb().boxes.expect(QStringLiteral("关联企业往来报告表已录入，是否覆盖？"), answer);
        QCOMPARE(RelatedPartyTransfer(1, 2008).MakeGlywDzsb(), result);
        TESTKIT_VERIFY_BOXES(fx.sb());
        QCOMPARE(fx.client.rows(QStringLiteral("select v1 from zs_bb where bbid = 601")), QStringList{cover});
        QCOMPARE(fx.client.scalar(QStringLiteral("select count(distinct sbbh) from zs_bb")).toInt(), 1);
    }

    // What stops the transfer before anything is written, and a table that
    // fails while being written: the client's database stays as it was.
    void stopsLeaveTheClientUnchanged_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::newRow("no client folder") << QStringLiteral("nofolder") << QStringLiteral("未找到电子申报路径！");
        QTest::newRow("no cover") << QStringLiteral("nocover") << QStringLiteral("无申报数据！");
        QTest::newRow("taxpayer with a trailing blank") << QStringLiteral("blank")
                                                        << QStringLiteral("Autovel纳税人识别号110108000000001  与电子申报系统纳税人识别号110108000000001 不一致！");
        QTest::newRow("old client") << QStringLiteral("old") << QStringLiteral("电子申报数据库版本过低，请使用4.7或4.7以上版本！");
        QTest::newRow("a table refused") << QStringLiteral("refused") << QStringLiteral("生成电子申报失败：");
        QTest::newRow("too many enterprises") << QStringLiteral("many") << QStringLiteral("关联业务往来报告表609的表头超过100行，不能网上申报！");
    }
    void stopsLeaveTheClientUnchanged()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        efileclient::ClientContents contents;
        if (setup == QLatin1String("old"))
            contents.version = QStringLiteral("4.10");
        Fixture fx(contents);
        if (setup != QLatin1String("nofolder"))
            fx.installClient();
        if (setup == QLatin1String("blank"))
            header(601, kTaxpayer + QLatin1Char(' '));
        else if (setup != QLatin1String("nocover"))
            store();
        if (setup == QLatin1String("many"))
            for (int i = 0; i < 100; ++i)
                header(609, QStringLiteral("企业%1").arg(i), QStringLiteral("K%1").arg(i));
        if (setup == QLatin1String("refused"))
            fx.client.exec(QStringLiteral("create trigger refuse before insert on zs_bbmx when new.bbid = 609 "
                                          "begin select raise(abort, 'refused'); end"));
        fx.sb().boxes.expect(message);
        QCOMPARE(RelatedPartyTransfer(1, 2008).MakeGlywDzsb(), QStringLiteral("1"));
        TESTKIT_VERIFY_BOXES(fx.sb());
        QCOMPARE(fx.client.scalar(QStringLiteral("select count(*) from zs_bb")).toInt(), 0);
        QCOMPARE(fx.client.scalar(QStringLiteral("select count(*) from zs_bbmx")).toInt(), 0);
        QCOMPARE(fx.client.scalar(QStringLiteral("select count(*) from zs_sbbh")).toInt(), 0);
    }

    // The form in database mode: both reports filed, or the related-party
    // report alone, then the hand-off with the module code.
    void formHandsOverWithTheModuleCode_data()
    {
        QTest::addColumn<bool>("annual");
        QTest::addColumn<QString>("code");
        QTest::newRow("both") << true << QStringLiteral("51ZOVO");
        QTest::newRow("related party alone") << false << QStringLiteral("GLHSQJ");
    }
    void formHandsOverWithTheModuleCode()
    {
        QFETCH(bool, annual);
        QFETCH(QString, code);
        Fixture fx;
        const QString program = fx.installClient();
        fx.storeReturn();
        store();
        std::unique_ptr<TFrm_Sds_DZSB> form(core::newForm<TFrm_Sds_DZSB>());
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->show();
        QCOMPARE(form->pickerRows(), 2);
        if (!annual)
            form->Cell_BB->SetCellDouble(1, 3, 0, 0);
        form->cxRB_WsSb->setChecked(true);
        // The run ends naming what is in the client now.
        fx.sb().boxes.expect(QStringLiteral("网上申报成功：")
                             + (annual ? QStringLiteral("企业所得税年度纳税申报表（主表）、") : QString())
                             + QStringLiteral("企业年度关联业务往来报告表已写入电子申报系统"));
        form->LCommit->click();
        TESTKIT_VERIFY_BOXES(fx.sb());
        QCOMPARE(fx.client.scalar(QStringLiteral("select count(*) from zs_bb where bblx = 511")).toInt(), annual ? 2 : 0);
        QCOMPARE(fx.client.scalar(QStringLiteral("select count(*) from zs_bb where bblx = 6")).toInt(), 3);
        QCOMPARE(fx.handedOff(QStringLiteral("dzsbmk")), code);
        QCOMPARE(fx.sb().launches.launches.size(), 1);
        QCOMPARE(fx.sb().launches.launches.first().target, program);
    }

    // A related-party report already in the client and the question answered
    // No: the run says what was written and what was not, and the client
    // keeps its older report; the filing still goes on to the client.
    void formNamesAReportNotReplaced_data()
    {
        QTest::addColumn<bool>("annual");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        QTest::newRow("both ticked")
            << true
            << QStringLiteral("网上申报成功：企业所得税年度纳税申报表（主表）已写入电子申报系统；企业年度关联业务往来报告表没有覆盖，"
                              "没有写入电子申报系统，电子申报系统中仍是以前录入的数据，请在电子申报系统中继续申报。")
            << QStringLiteral("51ZOVO");
        QTest::newRow("related party alone")
            << false
            << QStringLiteral("网上申报没有写入任何数据：企业年度关联业务往来报告表没有覆盖，没有写入电子申报系统，"
                              "电子申报系统中仍是以前录入的数据。")
            << QStringLiteral("GLHSQJ");
    }
    void formNamesAReportNotReplaced()
    {
        QFETCH(bool, annual);
        QFETCH(QString, message);
        QFETCH(QString, code);
        Fixture fx;
        fx.installClient();
        fx.storeReturn();
        store();
        fx.client.exec(QStringLiteral("insert into zs_bb (sbbh, bbid, bblx, v1, v4, v5) values (100001, 601, 6, '旧', '20080101', '20081231')"));
        fx.client.exec(QStringLiteral("insert into zs_sbbh (sbbh, sz, ssqr, sszr) values (100001, 'GL', '2008-01-01 00:00:00', '2008-12-31 00:00:00')"));
        std::unique_ptr<TFrm_Sds_DZSB> form(core::newForm<TFrm_Sds_DZSB>());
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->show();
        if (!annual)
            form->Cell_BB->SetCellDouble(1, 3, 0, 0);
        form->cxRB_WsSb->setChecked(true);
        fx.sb().boxes.expect(QStringLiteral("关联企业往来报告表已录入，是否覆盖？"), 2);
        fx.sb().boxes.expect(message);
        QTest::mouseClick(form->LCommit, Qt::LeftButton);
        TESTKIT_VERIFY_BOXES(fx.sb());
        QCOMPARE(fx.client.rows(QStringLiteral("select v1 from zs_bb where bblx = 6")), QStringList{QStringLiteral("旧")});
        QCOMPARE(fx.client.scalar(QStringLiteral("select count(*) from zs_bb where bblx = 511")).toInt(), annual ? 2 : 0);
        QCOMPARE(fx.handedOff(QStringLiteral("dzsbmk")), code);
        QCOMPARE(fx.sb().launches.launches.size(), 1);
    }
};

QTEST_MAIN(TestRelatedTransfer)
#include "tst_relatedtransfer.moc"
