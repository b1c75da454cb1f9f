// The six home boards, loaded from their packages as the main window loads them.

#include "corekit.h"
#include "boardkit.h"
#include "shelltestkit.h"
#include "testkit.h"

#include <QtTest>

using namespace core;
using namespace shelltest;

class TestBoards : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;
    QString savedBplPath;
    QPointer<TFrm_Sds_Base> board;

    TFrm_Sds_Base *openBoard(const QString &package, const QString &cls, const QString &kind)
    {
        QString msg;
        board = Load_bpl_form_base(package, cls, msg);
        if (msg != QLatin1String("0"))
            qFatal("%s", qPrintable(msg));
        board->is_ParamStr = kind;
        board->show();
        return board;
    }
    template <class T = QWidget>
    T *child(const QString &name) const
    {
        return board->findChild<T *>(name);
    }
    void setLinks(const QString &rows)
    {
        exec(QStringLiteral("delete from ZOVO_DM_MainFormCon1"));
        exec(QStringLiteral("insert into ZOVO_DM_MainFormCon1(id,lx,nd,yxbz,ConName,BplName,formName,IsParam,ParamValue,"
                            "MenuXlId,SwzbFlid,isMax,FormWidth,FormHeight) values ")
             + rows);
    }

private slots:
    void init()
    {
        resetLoginState();
        clearProbes();
        sb = std::make_unique<testkit::Sandbox>();
        sb->openYearDb(2009);
        savedBplPath = GVs_Bpl_Path;
        GVs_Bpl_Path = makePackageFolder(*sb);
        addFirm(1, QStringLiteral("110000000000001"), QStringLiteral("甲公司"), 2);
        // Revenue alone (附表一 销售货物): line 30 (应纳税额) = 352 × 25% = 88.00 as stored and as the calculation gives it again.
        exec(QStringLiteral("update ZOVO_SWZBVALUE set zzje = 352 where nsrid = 1 and swzbid = 4104"));
        exec(QStringLiteral("update ZOVO_SWZBVALUE set zzje = 88 where nsrid = 1 and swzbid = 2030"));
        logIn(0, 2009, 1, QStringLiteral("110000000000001"), 2);
    }
    void cleanup()
    {
        if (board)
            freeForm(board);
        unloadAll();
        GVs_Bpl_Path = savedBplPath;
        TESTKIT_VERIFY_BOXES(*sb);
        sb.reset();
        resetLoginState();
    }

    void everyBoardOnTheSamePattern_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("TaxHub") << "TaxHub" << "基础信息" << 3 << QStringList();
        QTest::newRow("TaxHub1") << "TaxHub1" << "账务数据" << 4
                                 << QStringList{"收入明细表（附表一）", "成本费用明细表（附表二）"};
        QTest::newRow("TaxHub2") << "TaxHub2" << "优惠及其他" << 4
                                 << QStringList{"税收优惠明细表（附表五）", "优惠综述", "弥补亏损明细表（附表四）",
                                                "境外所得税抵免明细表（附表六）"};
        QTest::newRow("TaxHub3") << "TaxHub3" << "纳税调整" << 6
                                 << QStringList{"调整事项明细表", "长期股权投资所得（损失）明细表（附表十一）",
                                                "资产折旧摊销明细表（附表九）", "公允价值计量资产调整表（附表七）",
                                                "纳税调整项目明细表（附表三）"};
        QTest::newRow("TaxHub4") << "TaxHub4" << "纳税申报" << 3
                                 << QStringList{"企业所得税年度申报表（主表）", "成本费用明细表（附表二）",
                                                "收入明细表（附表一）", "纳税调整项目明细表（附表三）"};
        QTest::newRow("TaxHub5") << "TaxHub5" << "资产管理" << 4
                                 << QStringList{"资产序时簿", "折旧摊销明细表（附表九）"};
    }
    void everyBoardOnTheSamePattern()
    {
        QFETCH(QString, package);
        QFETCH(QString, title);
        QFETCH(int, buttons);
        QFETCH(QStringList, links);
        openBoard(package + QStringLiteral(".bpl"), QStringLiteral("T") + QStringLiteral("Frm") + package, QStringLiteral("77"));
        QCOMPARE(board->objectName(), QStringLiteral("Frm") + package);
        QVERIFY(board->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(child<QLabel>(QStringLiteral("LTitle"))->text(), title);
        QVERIFY(child<QWidget>(QStringLiteral("PMain")));
        for (int k = 1; k <= buttons; ++k) {
            QVERIFY(child<QWidget>(QStringLiteral("PMainI%1").arg(k)));
            QVERIFY(!child<QWidget>(QStringLiteral("PMainI%1").arg(k) + QLatin1Char('1'))->isVisible());
        }
        QVERIFY(!child<QWidget>(QStringLiteral("PMainI%1").arg(buttons + 1)));
        QStringList shown;
        for (int k = 1; child<QLabel>(QStringLiteral("LLink%1").arg(k)); ++k)
            shown << child<QLabel>(QStringLiteral("LLink%1").arg(k))->text();
        QCOMPARE(shown, links);
        QCOMPARE(child<QLabel>(QStringLiteral("LDhtYnseValue"))->text(), QStringLiteral("88.00"));
        // Service links carry their content nodes.
        QCOMPARE(hub::tagOf(child<QLabel>(QStringLiteral("LFdsw"))), 29);
        QCOMPARE(hub::tagOf(child<QLabel>(QStringLiteral("LSswd"))), 30);
        QCOMPARE(hub::tagOf(child<QLabel>(QStringLiteral("LSsfg"))), 31);
    }

    void bindsTheActiveRowsOfItsKindAndYear()
    {
        setLinks(QStringLiteral(
            "(501,'11',2009,1,'PMainI11','ProbeHub.bpl','TFrmProbeLink',1,'first',0,0,0,0,0),"
            "(502,'11',2009,1,'PMainI11','ProbeHub.bpl','TFrmProbeLink',1,'second',7,0,0,0,0),"
            "(503,'11',2008,1,'PMainI21','ProbeHub.bpl','TFrmProbeLink',1,'last year',0,0,0,0,0),"
            "(504,'11',2009,0,'PMainI31','ProbeHub.bpl','TFrmProbeLink',1,'retired',0,0,0,0,0),"
            "(505,'12',2009,1,'PMainI31','ProbeHub.bpl','TFrmProbeLink',1,'other kind',0,0,0,0,0),"
            "(506,'9',2009,1,'PMainI31','ProbeHub.bpl','TFrmProbeLink',1,'main window',0,0,0,0,0)"));
        openBoard(QStringLiteral("TaxHub.bpl"), QStringLiteral("TFrmTaxHub"), QStringLiteral("11"));
        QCOMPARE(hub::tagOf(child(QStringLiteral("PMainI11"))), 502);
        QCOMPARE(hub::tagOf(child(QStringLiteral("PMainI21"))), 0);
        QCOMPARE(hub::tagOf(child(QStringLiteral("PMainI31"))), 0);

        exec(QStringLiteral("update ZOVO_DM_CSParam set nstz = 0 where nsrid = 1"));
        exec(QStringLiteral("update ZOVO_SWZBVALUE set zzje = 396 where nsrid = 1 and swzbid = 4104"));
        exec(QStringLiteral("update ZOVO_SWZBVALUE set zzje = 99 where nsrid = 1 and swzbid = 2030"));
        QVERIFY(QMetaObject::invokeMethod(child(QStringLiteral("PMainI11")), "clicked"));
        QCOMPARE(qApp->property("probe.linkParamStr").toString(), QStringLiteral("second"));
        QCOMPARE(qApp->property("probe.linkParamId").toInt(), 7);
        QCOMPARE(Check_bpl(QStringLiteral("ProbeHub.bpl")), -1);
        QCOMPARE(scalar(QStringLiteral("select nstz from ZOVO_DM_CSParam where nsrid=1")).toInt(), 1);
        QCOMPARE(child<QLabel>(QStringLiteral("LDhtYnseValue"))->text(), QStringLiteral("99.00"));

        for (const char *unbound : {"PMainI21", "PMainI31"}) {
            sb->boxes.expect(QStringLiteral("调用失败，未找到数据"));
            QVERIFY(QMetaObject::invokeMethod(child(QString::fromLatin1(unbound)), "clicked"));
        }
    }

    void aKindWithoutRowsFindsNothing()
    {
        openBoard(QStringLiteral("TaxHub4.bpl"), QStringLiteral("TFrmTaxHub4"), QStringLiteral("no such kind"));
        sb->boxes.expect(QStringLiteral("调用失败，未找到数据"));
        QVERIFY(QMetaObject::invokeMethod(child(QStringLiteral("LLink1")), "clicked"));
        sb->boxes.expect(QStringLiteral("调用失败，未找到数据"));
        QVERIFY(QMetaObject::invokeMethod(child(QStringLiteral("PMainI31")), "clicked"));
    }

    void serviceLinksOpenTheBrowser()
    {
        openBoard(QStringLiteral("TaxHub2.bpl"), QStringLiteral("TFrmTaxHub2"), QStringLiteral("13"));
        QVERIFY(QMetaObject::invokeMethod(child(QStringLiteral("LSswd")), "clicked"));
        QCOMPARE(qApp->property("probe.serviceNode").toInt(), 30);
        QCOMPARE(qApp->property("probe.serviceMode").toInt(), 1);
    }

    void hoveringShowsTheTwin()
    {
        openBoard(QStringLiteral("TaxHub1.bpl"), QStringLiteral("TFrmTaxHub1"), QStringLiteral("12"));
        auto *button = child(QStringLiteral("PMainI2"));
        auto *twin = child(QStringLiteral("PMainI21"));
        QVERIFY(QMetaObject::invokeMethod(button, "entered"));
        QVERIFY(twin->isVisible() && !button->isVisible());
        QCOMPARE(twin->pos(), button->pos());
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(child(QStringLiteral("PMain")), &move);
        QVERIFY(!twin->isVisible() && button->isVisible());
    }

    void adjustmentsBoardFollowsTheStandard_data()
    {
        QTest::addColumn<int>("standard");
        QTest::addColumn<bool>("fairValue");
        QTest::addColumn<int>("rightTop");
        QTest::addColumn<int>("arrowTop");
        QTest::addColumn<int>("bottomLine");
        QTest::addColumn<int>("verticalHeight");
        QTest::newRow("standard 1") << 1 << false << 140 << 160 << 255 << 177;
        QTest::newRow("standard 2") << 2 << true << 185 << 200 << 345 << 267;
    }
    void adjustmentsBoardFollowsTheStandard()
    {
        QFETCH(int, standard);
        QFETCH(bool, fairValue);
        QFETCH(int, rightTop);
        QFETCH(int, arrowTop);
        QFETCH(int, bottomLine);
        QFETCH(int, verticalHeight);
        // Starting from the other standard, so that every position moves.
        GVs_Sykjzk = 3 - standard;
        openBoard(QStringLiteral("TaxHub3.bpl"), QStringLiteral("TFrmTaxHub3"), QStringLiteral("14"));
        GVs_Sykjzk = standard;
        board->FormShow(nullptr);
        QCOMPARE(child(QStringLiteral("PMainI4"))->isVisible(), fairValue);
        QVERIFY(!child(QStringLiteral("PMainI41"))->isVisible());
        QCOMPARE(child(QStringLiteral("LLink4"))->isVisible(), fairValue);
        QCOMPARE(child(QStringLiteral("ILink4"))->isVisible(), fairValue);
        QCOMPARE(child(QStringLiteral("PMainI5"))->y(), rightTop);
        QCOMPARE(child(QStringLiteral("PMainI6"))->y(), rightTop);
        QCOMPARE(child(QStringLiteral("IArrow1"))->y(), arrowTop);
        QCOMPARE(child(QStringLiteral("IArrow2"))->y(), arrowTop);
        QCOMPARE(child(QStringLiteral("ShapeBottom"))->y(), bottomLine);
        QCOMPARE(child(QStringLiteral("ShapeBottom"))->height(), 1);
        QCOMPARE(child(QStringLiteral("ShapeV"))->height(), verticalHeight);
        QCOMPARE(child(QStringLiteral("ShapeV"))->width(), 1);
        // Moving over the panel brings the buttons back, but not button 4 under standard 1.
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(child(QStringLiteral("PMain")), &move);
        QCOMPARE(child(QStringLiteral("PMainI4"))->isVisible(), fairValue);
        QVERIFY(child(QStringLiteral("PMainI5"))->isVisible());
    }
};

QTEST_MAIN(TestBoards)
#include "tst_boards.moc"
