// Taking a firm's record over from the prior year's database: the picker and
// the take-over into the firm form.

#include "corekit.h"
#include "firmfields.h"
#include "frm_loadqyxx.h"
#include "frm_sds_qyxx.h"
#include "prioryearfetch.h"
#include "testkit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

using namespace core;

// Each test gets a fresh sandbox and fixed clock from init and loses them in cleanup. The form
// opened by openAdd is owned here and deleted in cleanup.
class TestPriorYear : public QObject {
    Q_OBJECT

private:
    // Tests register each message box they expect with sb->boxes.expect; cleanup reads
    // sb->boxes.problems() and fails the test when it is not empty.
    std::unique_ptr<testkit::Sandbox> sb;
    std::unique_ptr<desk::FixedClock> clock;
    // Set only by openAdd. Tests that never open a form leave it null, and cleanup's delete of
    // null does nothing.
    TFrm_Sds_qyxx *form = nullptr;

    // Reads the first column of the first row from the open year's connection, or returns an
    // invalid QVariant when the query yields no row.
    static QVariant scalar(const QString &sql, const QVariantList &params = {})
    {
        QSqlQuery q = DMSds->Conn->exec(sql, params);
        return q.next() ? q.value(0) : QVariant();
    }
    // The 2008 database with two firms, and the 2009 database open.
    void priorYearWithTwoFirms()
    {
        // The two firms are written into the earlier year's database through a separate
        // connection, which is closed before the current year's database is opened.
        sb->makeYearDb(2008);
        sqlsrv::SqlConnection prior;
        prior.setConnectionText(Get_ConnStr(sb->server(), QStringLiteral("KOVA_ZOVO")));
        prior.open();
        // Firm 5 has '&' and '$' in its name and blanks inside and around its address, since
        // take-over texts use '$' and '&' as separators. Firm 2 differs in every code, so a mix-up
        // of the two firms shows.
        prior.exec(QStringLiteral(
            "insert into ZOVO_DJ_NSRXX(NSRID,NSRSBH,NSRMC,QYLX_DM,SYKJZD_DM,JWDKFF,Hzhsff_dm,ZCZE,CYRS,GDS_DM,SfWlqy,SFGXQY,"
            "HZNSQY,KYRQ,ZGSWJG,ZCDZ,Sysl,DWXZ_DM,SDSYJFS,ZFJGBZ_DM) values "
            "(5,'110105000000005','北京A&B$C贸易有限公司',307,2,266,417,1800.25,60,12,1,1,1,'2001-02-03',"
            "'北京市朝阳区地方税务局',' 北京市 朝阳区 建国路 8号 ',15,4,269,401),"
            "(2,'110105000000002','北京乙有限公司',7,1,265,416,300,12,11,0,0,0,'2004-04-04','北京市海淀区国家税务局',"
            "'海淀区',25,3,268,8)"));
        prior.close();
        sb->openYearDb(2009);
        // The current-year global is set to match the database just opened.
        GISsnd = 2009;
    }
    TFrm_Sds_qyxx *openAdd()
    {
        // Add mode is chosen through is_ParamStr before show. Keeping the pointer in the field
        // lets cleanup delete the form.
        form = new TFrm_Sds_qyxx();
        form->is_ParamStr = QStringLiteral("ADD");
        form->show();
        return form;
    }
    // Answers the picker the firm form is about to show: choose that number and confirm, or cancel.
    static void answerPicker(const QString &number, QString *listed = nullptr)
    {
        // L_TQClick blocks in the picker's modal loop, so the answer must come from a zero-delay
        // timer that fires inside that loop. Called directly, it would find no active modal
        // widget.
        QTimer::singleShot(0, [number, listed] {
            auto *picker = qobject_cast<TFrm_loadqyxx *>(QApplication::activeModalWidget());
            // If no picker is modal when the timer fires, nothing is answered.
            if (!picker)
                return;
            // Captures the list as comma-joined text, for example
            // "110105000000002,110105000000005" for the two seeded firms.
            if (listed) {
                QStringList items;
                for (int i = 0; i < picker->cb_nsrsbh->count(); ++i)
                    items << picker->cb_nsrsbh->itemText(i);
                *listed = items.join(QLatin1Char(','));
            }
            if (number.isEmpty()) {
                picker->cancelClick();
                return;
            }
            // findText gives -1 for a number that is not listed, which clears the selection before
            // confirming.
            picker->cb_nsrsbh->setCurrentIndex(picker->cb_nsrsbh->findText(number));
            picker->okClick();
        });
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        // Login globals are reset both here and in cleanup.
        resetLoginState();
        sb = std::make_unique<testkit::Sandbox>();
        clock = std::make_unique<desk::FixedClock>(QDateTime(QDate(2010, 4, 1), QTime(8, 0)));
    }
    void cleanup()
    {
        // The form is deleted before the sandbox is reset.
        delete form;
        form = nullptr;
        // Everything is put back before the verdict, so that one failure cannot spill into the next test.
        const QString problems = sb->boxes.problems();
        clock.reset();
        sb.reset();
        resetLoginState();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void pickerListsThePriorYearsTaxpayers()
    {
        priorYearWithTwoFirms();
        TFrm_loadqyxx picker;
        picker.show();
        QCOMPARE(picker.windowTitle(), QStringLiteral("选择纳税人"));
        QCOMPARE(picker.cb_nsrsbh->count(), 2);
        // Firm 5 was inserted first, yet ...002 is at index 0, so the list does not follow
        // insertion order.
        QCOMPARE(picker.cb_nsrsbh->currentText(), QStringLiteral("110105000000002"));
        QCOMPARE(picker.ed_nsrmc->text(), QStringLiteral("北京乙有限公司"));
        QVERIFY(picker.ed_nsrmc->isReadOnly());
        QCOMPARE(picker.focusWidget(), picker.cb_nsrsbh);
        // Changing the selection refills the read-only name field with that firm's name.
        picker.cb_nsrsbh->setCurrentIndex(1);
        QCOMPARE(picker.ed_nsrmc->text(), QStringLiteral("北京A&B$C贸易有限公司"));
        // is_Flag stays "0" until okClick sets it to "1" and stores the chosen number in
        // is_nsrsbh.
        QCOMPARE(picker.is_Flag, QStringLiteral("0"));
        picker.okClick();
        QCOMPARE(picker.is_Flag, QStringLiteral("1"));
        QCOMPARE(picker.is_nsrsbh, QStringLiteral("110105000000005"));
        QCOMPARE(picker.result(), int(QDialog::Accepted));
    }

    void pickerWithoutAPriorYear()
    {
        // Only the current year exists here. The picker still opens, with an empty list, after
        // showing the expected message.
        sb->openYearDb(2009);
        GISsnd = 2009;
        // The expectation is registered before the picker is built and shown.
        sb->boxes.expect(QStringLiteral("无上年数据！"));
        TFrm_loadqyxx picker;
        picker.show();
        QVERIFY(picker.isVisible());
        QCOMPARE(picker.cb_nsrsbh->count(), 0);
        picker.cancelClick();
        QCOMPARE(picker.is_Flag, QStringLiteral("0"));
    }

    void takeOverFillsTheNewFirm()
    {
        priorYearWithTwoFirms();
        openAdd();
        // In add mode the take-over link is shown.
        QVERIFY(form->L_TQ->isVisibleTo(form));
        QString listed;
        // The answer is scheduled before L_TQClick, because that call opens the picker modally and
        // returns only after it closes.
        answerPicker(QStringLiteral("110105000000005"), &listed);
        form->L_TQClick();
        QCOMPARE(listed, QStringLiteral("110105000000002,110105000000005"));
        QCOMPARE(form->dbedit_nsrbh->text(), QStringLiteral("110105000000005"));
        QCOMPARE(form->dbedit_nsrmc->text(), QStringLiteral("北京A&B$C贸易有限公司"));
        // The combo codes come straight from firm 5's row: 307, 2, 266 and 417.
        QCOMPARE(form->DbCombox_qylx->currentData().toInt(), 307);
        QCOMPARE(form->DbCombox_kjzd->currentData().toInt(), 2);
        QCOMPARE(form->DbCombox_jwdkff->currentData().toInt(), 266);
        QCOMPARE(form->DbCombox_hzhsff->currentData().toInt(), 417);
        QCOMPARE(form->dbedit_zcze->value().toDouble(), 1800.25);
        QCOMPARE(form->dbedit_cyrs->value().toDouble(), 60.0);
        QCOMPARE(form->dbedit_zgswjg->text(), QStringLiteral("北京市朝阳区地方税务局"));
        QVERIFY(form->Rb_sfwlqy_Y->isChecked());
        QVERIFY(form->Rb_sfgxqy_Y->isChecked());
        QVERIFY(form->RB_ds->isChecked());
        // The address reaches the form's record with its blanks intact, not trimmed.
        QCOMPARE(form->record().asString(QStringLiteral("ZCDZ")), QStringLiteral(" 北京市 朝阳区 建国路 8号 "));

        // Nothing is written until the user saves; the save keeps the opening
        // date the earlier year held (2001-02-03), not the day the form opened.
        QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_DJ_NSRXX")).toInt(), 0);
        // Saving raises a success box, which must be expected beforehand.
        sb->boxes.expect(QStringLiteral("保存成功！"));
        form->L_saveClick();
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select NSRID,NSRMC,ZCDZ,KYRQ,HZNSQY,Sysl,DWXZ_DM,SDSYJFS,ZFJGBZ_DM "
                                                       "from ZOVO_DJ_NSRXX"));
        QVERIFY(q.next());
        // The saved row gets NSRID 1 rather than the earlier year's 5.
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(q.value(1).toString(), QStringLiteral("北京A&B$C贸易有限公司"));
        QCOMPARE(q.value(2).toString(), QStringLiteral(" 北京市 朝阳区 建国路 8号 "));
        QCOMPARE(q.value(3).toString(), QStringLiteral("2001-02-03"));
        // Columns the form has no checked field for (HZNSQY, Sysl, DWXZ_DM, SDSYJFS, ZFJGBZ_DM)
        // still reach the saved row with firm 5's values: 1, 15, 4, 269 and 401.
        QCOMPARE(q.value(4).toInt(), 1);
        QCOMPARE(q.value(5).toDouble(), 15.0);
        QCOMPARE(q.value(6).toInt(), 4);
        QCOMPARE(q.value(7).toInt(), 269);
        QCOMPARE(q.value(8).toInt(), 401);
    }

    void cancellingThePickerChangesNothing()
    {
        priorYearWithTwoFirms();
        openAdd();
        form->dbedit_nsrmc->setText(QStringLiteral("已录入的名称"));
        // An empty number makes the scheduled answer cancel the picker.
        answerPicker(QString());
        form->L_TQClick();
        QCOMPARE(form->dbedit_nsrmc->text(), QStringLiteral("已录入的名称"));
        QCOMPARE(form->dbedit_nsrbh->text(), QString());
        // The firm type still reads 7, so cancelling applied no code from either firm.
        QCOMPARE(form->DbCombox_qylx->currentData().toInt(), 7);
    }

    void aSecondTakeOverReplacesWhatItCarries()
    {
        priorYearWithTwoFirms();
        openAdd();
        // takeOver receives a number and a text of COLUMN$value pairs joined by '&'. RetTqxx
        // builds that text from the earlier year for the given number.
        QVERIFY(form->takeOver(QStringLiteral("110105000000005"),
                               RetTqxx(QStringLiteral("110105000000005"), QStringLiteral("qyxx"))));
        // An empty ZGSWJG value clears the field, and SfWlqy$0 moves the radio button to N.
        QVERIFY(form->takeOver(QStringLiteral("110105000000002"),
                               QStringLiteral("NSRMC$北京乙有限公司&QYLX_DM$7&ZGSWJG$&SfWlqy$0&")));
        QCOMPARE(form->dbedit_nsrbh->text(), QStringLiteral("110105000000002"));
        QCOMPARE(form->dbedit_nsrmc->text(), QStringLiteral("北京乙有限公司"));
        QCOMPARE(form->DbCombox_qylx->currentData().toInt(), 7);
        QCOMPARE(form->dbedit_zgswjg->text(), QString());
        QVERIFY(form->Rb_sfwlqy_N->isChecked());
        // Columns the second text does not carry keep the first firm's values.
        QCOMPARE(form->DbCombox_kjzd->currentData().toInt(), 2);
        QCOMPARE(form->dbedit_zcze->value().toDouble(), 1800.25);
        QVERIFY(form->Rb_sfgxqy_Y->isChecked());
    }

    void aTextThatDoesNotFitChangesNothing_data()
    {
        // Each row gives the number passed to takeOver, the text, and the one message box it must
        // raise.
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString good = QStringLiteral("110105000000009");
        QTest::newRow("unknown column") << good << "NSRMC$新名称&NOPE$1" << "企业信息中没有“NOPE”列";
        QTest::newRow("not a number") << good << "NSRMC$新名称&QYLX_DM$制造业" << "“QYLX_DM”列的值“制造业”无效";
        // The NUL is appended with QChar(0) because a C string literal would end at it.
        QTest::newRow("text with NUL") << good << QStringLiteral("NSRMC$新名称&ZCDZ$朝阳") + QChar(0)
                                       << QStringLiteral("“ZCDZ”列的值“朝阳") + QChar(0) + QStringLiteral("”无效");
        QTest::newRow("amount of 15 digits") << good << "NSRMC$新名称&ZCZE$100000000000000"
                                             << "“ZCZE”列的值“100000000000000”无效";
        // Earlier years may hold numbers this year refuses.
        QTest::newRow("number with a dash") << "110105-00000009" << "NSRMC$新名称"
                                            << "上年度纳税人识别号“110105-00000009”不是15至20位字母或数字，不能提取！";
        QTest::newRow("number too short") << "1101050009" << "NSRMC$新名称"
                                          << "上年度纳税人识别号“1101050009”不是15至20位字母或数字，不能提取！";
        QTest::newRow("text's number with a blank") << good << "NSRSBH$110105 000000009&NSRMC$新名称"
                                                    << "上年度纳税人识别号“110105 000000009”不是15至20位字母或数字，不能提取！";
    }
    void aTextThatDoesNotFitChangesNothing()
    {
        QFETCH(QString, number);
        QFETCH(QString, text);
        QFETCH(QString, message);
        // No earlier year is needed, since each text is passed directly.
        sb->openYearDb(2009);
        GISsnd = 2009;
        openAdd();
        form->dbedit_nsrmc->setText(QStringLiteral("原名称"));
        sb->boxes.expect(message);
        // NSRMC comes before the bad pair in each text, yet the name stays unchanged, so a
        // rejected text applies none of its pairs.
        QVERIFY(!form->takeOver(number, text));
        QCOMPARE(form->dbedit_nsrmc->text(), QStringLiteral("原名称"));
        QCOMPARE(form->dbedit_nsrbh->text(), QString());
    }
};

QTEST_MAIN(TestPriorYear)
#include "tst_prioryear.moc"
