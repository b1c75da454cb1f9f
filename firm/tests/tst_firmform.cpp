// The firm record form: code lists, new-firm values, field help, keys and the
// validation before a save.

#include "corekit.h"
#include "firmfields.h"
#include "frm_sds_qyxx.h"
#include "serveradmin.h"
#include "testkit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QtTest>

using namespace core;

// Each test runs in a fresh sandbox with a 2009 year database that holds one seeded firm (NSRID
// 1). The form under test is kept in `form` so that cleanup can delete it even when a check stops
// a test midway.
class TestFirmForm : public QObject {
    Q_OBJECT

private:
    // The test's year databases and the message boxes it expects. Made in init and reset in
    // cleanup.
    std::unique_ptr<testkit::Sandbox> sb;
    TFrm_Sds_qyxx *form = nullptr;

    // Runs a statement on the year database's connection and discards its query.
    static void exec(const QString &sql, const QVariantList &params = {}) { DMSds->Conn->exec(sql, params); }
    // The mode goes into is_ParamStr before show, so it is in place when the form is shown. The
    // form is kept in `form` for cleanup.
    TFrm_Sds_qyxx *open(const QString &mode)
    {
        form = new TFrm_Sds_qyxx();
        form->is_ParamStr = mode;
        form->show();
        return form;
    }
    // Entries that pass every check in add mode.
    void fillValid()
    {
        form->dbedit_nsrbh->setText(QStringLiteral("110108000000001"));
        form->dbedit_nsrmc->setText(QStringLiteral("北京新企业有限公司"));
        // Amounts must be above zero and within 14 integer digits, and 1200 and 35 meet both. The
        // number has 15 characters and the name differs from the seeded firm's, while the lists
        // keep their defaults.
        form->dbedit_zcze->setValue(1200.0);
        form->dbedit_cyrs->setValue(35.0);
    }
    static void focusIn(QWidget *w)
    {
        // The event is sent straight to the widget, so any event filter on it sees the focus
        // change even when the window is not active.
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(w, &in);
    }
    static void focusOut(QWidget *w)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w, &out);
    }
    // The help row of a control in the firm module (Mkid 101), or an empty text when the catalogue
    // has none.
    static QString helpText(const QString &conname)
    {
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select sm from ZOVO_Dm_Sm where conname=? and Mkid=101"), {conname});
        return q.next() ? q.value(0).toString() : QString();
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        resetLoginState();
        sb = std::make_unique<testkit::Sandbox>();
        sb->openYearDb(2009);
        // Sets the current year to that of the database just opened. The prior-year test then
        // relies on this when it makes a 2008 database.
        GISsnd = 2009;
        // Seeds firm 1 with values unlike the new-firm defaults in most fields (industry 307,
        // standard 2, credit 266, bad debts 417, GDS 12, SfWlqy 1). The edit test can then tell
        // loaded values from defaults.
        exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID,NSRSBH,NSRMC,QYLX_DM,SYKJZD_DM,JWDKFF,Hzhsff_dm,ZCZE,CYRS,"
                            "GDS_DM,SfWlqy,SFGXQY,HZNSQY,KYRQ,ZGSWJG) values "
                            "(1,'110105000000001','北京甲有限公司',307,2,266,417,2500.5,120,12,1,0,1,'2005-06-01',"
                            "'北京市朝阳区国家税务局')"));
    }
    void cleanup()
    {
        delete form;
        form = nullptr;
        // Everything is put back before the verdict, so that one failure cannot spill into the next test.
        const QString problems = sb->boxes.problems();
        sb.reset();
        resetLoginState();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // Each list row shows its code, two blanks and its name, and carries the row's id as item
    // data. The id, not the code, is the value, so industry code C has data 7.
    void listsShowCodeAndNameAndStoreTheId()
    {
        open(QStringLiteral("ADD"));
        QComboBox *kjzd = form->DbCombox_kjzd;
        QCOMPARE(kjzd->count(), 2);
        QCOMPARE(kjzd->itemText(0), QStringLiteral("1  会计制度"));
        QCOMPARE(kjzd->itemData(0).toInt(), 1);
        QCOMPARE(kjzd->itemText(1), QStringLiteral("2  新会计准则"));
        QCOMPARE(kjzd->itemData(1).toInt(), 2);
        QVERIFY(form->DbCombox_jwdkff->findData(265) >= 0);
        QVERIFY(form->DbCombox_jwdkff->findData(266) >= 0);
        QCOMPARE(form->DbCombox_hzhsff->itemText(form->DbCombox_hzhsff->findData(416)), QStringLiteral("1  备抵法"));
        QCOMPARE(form->DbCombox_qylx->itemText(form->DbCombox_qylx->findData(7)), QStringLiteral("C  制造业"));
        // Every row of the list, active or not.
        exec(QStringLiteral("update ZOVO_DM_MX set yxbz=0 where id=417"));
        // Reopened so the lists are read again after row 417 is marked inactive (yxbz=0). That row
        // must still be offered.
        delete form;
        open(QStringLiteral("ADD"));
        QVERIFY(form->DbCombox_hzhsff->findData(417) >= 0);
    }

    // ADD mode starts from the same values that setNewFirmValues writes: industry 7, standard 1,
    // bad debts 416, credit 265, GDS 11 shown as RB_gs, and both flags 0. The number field is
    // editable and both amounts are zero.
    void newFirmStartsFromTheDefaults()
    {
        open(QStringLiteral("ADD"));
        QVERIFY(form->dbedit_nsrbh->text().isEmpty());
        QVERIFY(!form->dbedit_nsrbh->isReadOnly());
        QVERIFY(form->dbedit_nsrmc->text().isEmpty());
        QCOMPARE(form->DbCombox_qylx->currentData().toInt(), 7);
        QCOMPARE(form->DbCombox_kjzd->currentData().toInt(), 1);
        QCOMPARE(form->DbCombox_hzhsff->currentData().toInt(), 416);
        QCOMPARE(form->DbCombox_jwdkff->currentData().toInt(), 265);
        QCOMPARE(form->dbedit_zcze->value().toDouble(), 0.0);
        QCOMPARE(form->dbedit_cyrs->value().toDouble(), 0.0);
        QVERIFY(form->Rb_sfwlqy_N->isChecked());
        QVERIFY(form->Rb_sfgxqy_N->isChecked());
        QVERIFY(form->RB_gs->isChecked());
        QCOMPARE(form->windowTitle(), QStringLiteral("企业信息"));
    }

    void existingFirmLoadsIntoTheFields()
    {
        // GVs_NsrID picks the firm that UPDATE mode loads. In this mode the number field is
        // read-only and the prior-year command stays hidden.
        GVs_NsrID = 1;
        open(QStringLiteral("UPDATE"));
        QCOMPARE(form->dbedit_nsrbh->text(), QStringLiteral("110105000000001"));
        QVERIFY(form->dbedit_nsrbh->isReadOnly());
        QCOMPARE(form->dbedit_nsrmc->text(), QStringLiteral("北京甲有限公司"));
        QCOMPARE(form->DbCombox_qylx->currentData().toInt(), 307);
        QCOMPARE(form->DbCombox_kjzd->currentData().toInt(), 2);
        QCOMPARE(form->DbCombox_jwdkff->currentData().toInt(), 266);
        QCOMPARE(form->DbCombox_hzhsff->currentData().toInt(), 417);
        // While the field is not focused, an amount shows grouped with two decimals, so 2500.5
        // appears as 2,500.50.
        QCOMPARE(form->dbedit_zcze->text(), QStringLiteral("2,500.50"));
        QCOMPARE(form->dbedit_cyrs->text(), QStringLiteral("120"));
        QCOMPARE(form->dbedit_zgswjg->text(), QStringLiteral("北京市朝阳区国家税务局"));
        // SfWlqy 1 checks Y and SFGXQY 0 checks N. GDS_DM 12 checks RB_ds, while 11 is the
        // new-firm value shown as RB_gs.
        QVERIFY(form->Rb_sfwlqy_Y->isChecked());
        QVERIFY(form->Rb_sfgxqy_N->isChecked());
        QVERIFY(form->RB_ds->isChecked());
        QVERIFY(!form->L_TQ->isVisibleTo(form));
    }

    // A year database whose firm table lacks a column the form reads (here
    // 从业人数, dropped on the server): the form says which table of the
    // year database does not match the program and what to do, and does not
    // open, rather than open with fields left empty that 保存 then refuses
    // one by one. The stored record is left as it was.
    void aFirmTableWithoutAColumnRefusesTheForm_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("the firm's record") << "UPDATE";
        QTest::newRow("a new firm") << "ADD";
    }
    void aFirmTableWithoutAColumnRefusesTheForm()
    {
        QFETCH(QString, mode);
        // The column's name is given in lower case on the server and in upper case on the embedded
        // engine. The expected message names it in upper case either way.
        exec(testkit::onServer() ? QStringLiteral("alter table zovo_dj_nsrxx drop column cyrs")
                                 : QStringLiteral("alter table ZOVO_DJ_NSRXX drop column CYRS"));
        GVs_NsrID = 1;
        sb->boxes.expect(QStringLiteral("年度数据库的表 ZOVO_DJ_NSRXX 与本程序不符：缺少字段“CYRS”，这个窗口不能使用。"
                                        "请从备份恢复该年度的数据库"));
        open(mode);
        // The form may close only after show returns, so the check waits for it to disappear.
        QTRY_VERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Rejected));
        QVERIFY(sb->boxes.problems().isEmpty());
        QCOMPARE(sb->boxes.texts().size(), 1);
        // The stored row keeps its seeded name and industry 307, so the refusal wrote nothing.
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select NSRMC, QYLX_DM from ZOVO_DJ_NSRXX where NSRID=1"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("北京甲有限公司"));
        QCOMPARE(q.value(1).toInt(), 307);
    }

    // A year database the server keeps read-only: the form opens without a
    // word (nothing is being saved), and 保存 says what the person can do,
    // with the error's code; the record stays as stored.
    void aReadOnlyDatabaseOpensTheFormAndRefusesTheSaveWithItsCode()
    {
        if (!testkit::onServer())
            QSKIP("a database server's read-only database (the embedded engine's read-only files: tst_firmsave)");
        const QString text = DMSds->Conn->connectionText();
        // The database name is quoted through ServerAdmin and put into the statement, because
        // names cannot be bound as parameters.
        exec(QStringLiteral("alter database %1 set default_transaction_read_only = on")
                 .arg(sqlsrv::ServerAdmin::quoteName(DMSds->Conn->serverDatabaseName())));
        Init_DB(text);   // a session opened now is read-only
        QString msg;
        // The read-only session still connects and Check_DB_Conn answers "0", so only the save can
        // fail.
        Check_DB_Conn(msg);
        QCOMPARE(msg, QStringLiteral("0"));
        GVs_NsrID = 1;
        open(QStringLiteral("UPDATE"));
        QVERIFY(form->isVisible());
        QVERIFY(sb->boxes.texts().isEmpty());
        QCOMPARE(form->dbedit_nsrmc->text(), QStringLiteral("北京甲有限公司"));
        form->dbedit_nsrmc->setText(QStringLiteral("北京乙有限公司"));
        // The expected text carries the database's name and the error's code.
        sb->boxes.expect(QStringLiteral("保存失败:数据库“%1”只允许当前的数据库登录只读连接（只读事务 default_transaction_read_only），"
                                        "只能查看，不能保存修改（错误代码 25006）。")
                             .arg(DMSds->Conn->serverDatabaseName()));
        form->L_saveClick();
        QVERIFY(sb->boxes.problems().isEmpty());
        // The edited name was not written, so the row keeps the seeded name.
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select NSRMC from ZOVO_DJ_NSRXX where NSRID=1"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("北京甲有限公司"));
    }

    // AmountEdit shows grouped text when not focused and plain text while focused. Leaving the
    // field rounds it to two decimals, so 88.125 is shown and held as 88.13.
    void numberFieldsEditPlainAndShowGrouped()
    {
        open(QStringLiteral("ADD"));
        form->dbedit_zcze->setValue(1234567.5);
        QCOMPARE(form->dbedit_zcze->text(), QStringLiteral("1,234,567.50"));
        focusIn(form->dbedit_zcze);
        QCOMPARE(form->dbedit_zcze->text(), QStringLiteral("1234567.50"));
        form->dbedit_zcze->setText(QStringLiteral("88.125"));
        focusOut(form->dbedit_zcze);
        // Shown as stored: the save takes the amount to cents, as it shows.
        QCOMPARE(form->dbedit_zcze->text(), QStringLiteral("88.13"));
        QCOMPARE(form->dbedit_zcze->value().toDouble(), 88.13);
        focusIn(form->dbedit_cyrs);
        // Clearing the field leaves no value at all rather than zero. checkdata reports such a
        // field as empty.
        form->dbedit_cyrs->clear();
        focusOut(form->dbedit_cyrs);
        QVERIFY(form->dbedit_cyrs->isEmptyValue());
        QCOMPARE(form->dbedit_cyrs->text(), QString());
    }

    // Across the three opens, the prior-year command shows only in ADD mode when the year before
    // (2008 here) has a database.
    void priorYearCommandNeedsThePriorDatabase()
    {
        open(QStringLiteral("ADD"));
        // isVisibleTo checks the button's own visibility relative to the form, whether or not the
        // window is exposed.
        QVERIFY(!form->L_TQ->isVisibleTo(form));
        delete form;
        sb->makeYearDb(2008);
        open(QStringLiteral("ADD"));
        QVERIFY(form->L_TQ->isVisibleTo(form));
        QCOMPARE(form->L_TQ->toolTip(), QStringLiteral("提取上年度企业信息"));
        delete form;
        GVs_NsrID = 1;
        open(QStringLiteral("UPDATE"));
        QVERIFY(!form->L_TQ->isVisibleTo(form));
    }

    void fieldHelpFollowsTheFocusedControl_data()
    {
        QTest::addColumn<QString>("conname");
        QTest::addColumn<QString>("group");   // the group whose help comes first, if any
        for (const char *name : {"dbedit_nsrbh", "dbedit_nsrmc", "DbCombox_qylx", "dbedit_zcze", "DbCombox_kjzd",
                                 "dbedit_cyrs", "DbCombox_hzhsff", "DbCombox_jwdkff", "dbedit_zgswjg", "Group_SfWlqy",
                                 "Group_SFGXQY", "Group_gds"})
            QTest::newRow(name) << QString::fromLatin1(name) << QString();
        // A group box never takes the focus: its help shows with its buttons'.
        const QList<QPair<const char *, const char *>> buttons{
            {"Rb_sfwlqy_N", "Group_SfWlqy"}, {"Rb_sfwlqy_Y", "Group_SfWlqy"}, {"Rb_sfgxqy_N", "Group_SFGXQY"},
            {"Rb_sfgxqy_Y", "Group_SFGXQY"}, {"RB_gs", "Group_gds"},          {"RB_ds", "Group_gds"}};
        for (const auto &b : buttons)
            QTest::newRow(b.first) << QString::fromLatin1(b.first) << QString::fromLatin1(b.second);
    }
    // The help box shows 填写说明： followed by the control's help. For a radio button, its group's
    // help and a line break come before it. Focus leaving the control clears the box.
    void fieldHelpFollowsTheFocusedControl()
    {
        QFETCH(QString, conname);
        QFETCH(QString, group);
        open(QStringLiteral("ADD"));
        auto *control = form->findChild<QWidget *>(conname);
        QVERIFY2(control, qPrintable(conname));
        const QString help = helpText(conname);
        QVERIFY2(!help.isEmpty(), "the catalogue ships a help text for every control of the form");
        QString expected = QStringLiteral("填写说明：") + help;
        if (!group.isEmpty()) {
            QVERIFY2(!helpText(group).isEmpty(), qPrintable(group));
            // The check relies on the button's direct parent being the named group box.
            QCOMPARE(control->parentWidget()->objectName(), group);
            expected = QStringLiteral("填写说明：") + helpText(group) + QLatin1Char('\n') + help;
        }
        focusIn(control);
        QCOMPARE(form->RE_txsm->toPlainText(), expected);
        focusOut(control);
        QCOMPARE(form->RE_txsm->toPlainText(), QString());
    }

    // A real mouse click needs an active window. The click focuses the button, so the help holds
    // both the group's text and the button's text.
    void clickingARadioButtonShowsItsGroupsHelp()
    {
        open(QStringLiteral("ADD"));
        QApplication::setActiveWindow(form);
        QVERIFY(QTest::qWaitForWindowActive(form));
        QTest::mouseClick(form->Rb_sfgxqy_Y, Qt::LeftButton);
        QVERIFY(form->Rb_sfgxqy_Y->isChecked());
        QVERIFY(form->RE_txsm->toPlainText().contains(helpText(QStringLiteral("Group_SFGXQY"))));
        QVERIFY(form->RE_txsm->toPlainText().contains(helpText(QStringLiteral("Rb_sfgxqy_Y"))));
    }

    // Help rows of another module (Mkid 104 here) are not used. The moved row leaves the authority
    // field without help while the name's help still shows.
    void fieldHelpOnlyOfTheFirmModule()
    {
        exec(QStringLiteral("update ZOVO_Dm_Sm set Mkid=104 where conname='dbedit_zgswjg'"));
        open(QStringLiteral("ADD"));
        focusIn(form->dbedit_nsrmc);
        QVERIFY(!form->RE_txsm->toPlainText().isEmpty());
        focusOut(form->dbedit_nsrmc);
        focusIn(form->dbedit_zgswjg);
        QCOMPARE(form->RE_txsm->toPlainText(), QString());
    }

    // Return moves the focus to the next control in order, across edits and lists alike, from the
    // number down to the employees.
    void enterMovesToTheNextControl()
    {
        open(QStringLiteral("ADD"));
        const QList<QWidget *> chain{form->dbedit_nsrbh, form->dbedit_nsrmc, form->DbCombox_qylx, form->dbedit_zcze,
                                     form->DbCombox_kjzd, form->dbedit_cyrs};
        for (int i = 0; i + 1 < chain.size(); ++i) {
            chain[i]->setFocus();
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(chain[i], &enter);
            QCOMPARE(form->focusWidget(), chain[i + 1]);
        }
    }

    // Typed keys, an input-method commit and insert() are all filtered. Latin letters and digits
    // pass, while punctuation, blanks and Chinese characters are dropped.
    void taxpayerNumberTakesLettersAndDigitsOnly()
    {
        open(QStringLiteral("ADD"));
        QLineEdit *e = form->dbedit_nsrbh;
        e->setFocus();
        QTest::keyClicks(e, QStringLiteral("91110x"));
        QCOMPARE(e->text(), QStringLiteral("91110x"));
        QTest::keyClicks(e, QStringLiteral("-/ ."));
        QCOMPARE(e->text(), QStringLiteral("91110x"));
        QInputMethodEvent chinese;
        chinese.setCommitString(QStringLiteral("北京"));
        QApplication::sendEvent(e, &chinese);
        QCOMPARE(e->text(), QStringLiteral("91110x"));
        e->insert(QStringLiteral("号码"));
        QCOMPARE(e->text(), QStringLiteral("91110x"));
    }

    // Each row breaks one entry of otherwise valid data, or two entries to show which check comes
    // first. An empty or taken number leaves the focus on the save button, while a malformed one
    // moves it to the number field.
    void validationStopsAtTheFirstFailure_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const QString number = QStringLiteral("请输入正确纳税人识别号！");
        // Surrounding blanks are trimmed first. Three blanks count as empty, and 14 digits inside
        // blanks still count as 14.
        QTest::newRow("number empty") << "nsrbh" << "" << "纳税人识别号不能为空！" << "L_save";
        QTest::newRow("number blanks") << "nsrbh" << "   " << "纳税人识别号不能为空！" << "L_save";
        // 14 and 21 characters fail here, while 15, 18 and 20 pass in validNumbersPass.
        QTest::newRow("number 14") << "nsrbh" << "11010800000000" << number << "dbedit_nsrbh";
        QTest::newRow("number 21") << "nsrbh" << "110108000000000000001" << number << "dbedit_nsrbh";
        QTest::newRow("number 14 in blanks") << "nsrbh" << "  11010800000000  " << number << "dbedit_nsrbh";
        // The field refuses such characters as they are typed; a number set any other way is checked at save.
        QTest::newRow("number with a dash") << "nsrbh" << "110108-00000001" << number << "dbedit_nsrbh";
        QTest::newRow("number with a blank inside") << "nsrbh" << "1101080 0000001" << number << "dbedit_nsrbh";
        // Full-width digits are refused even though there are 15 of them.
        QTest::newRow("number in full-width digits") << "nsrbh" << "１１０１０８００００００００１" << number << "dbedit_nsrbh";
        QTest::newRow("number with NUL") << "nsrbh" << QStringLiteral("110108000000001") + QChar(0) + QStringLiteral("1")
                                         << number << "dbedit_nsrbh";
        // A NUL in the name or the authority gets its own message and moves the focus to that
        // field.
        QTest::newRow("name with NUL") << "nsrmc" << QStringLiteral("北京") + QChar(0) + QStringLiteral("公司")
                                       << "纳税人名称含有空字符，请重新输入！" << "dbedit_nsrmc";
        QTest::newRow("authority with NUL") << "zgswjg" << QStringLiteral("北京市") + QChar(0)
                                            << "主管税务机关含有空字符，请重新输入！" << "dbedit_zgswjg";
        // 100000000000000 has 15 integer digits and fails, while 99999999999999.99 passes in
        // amountsOfFourteenIntegerDigitsPass.
        QTest::newRow("assets of 15 digits") << "zcze" << "100000000000000" << "资产总额不能超过14位整数！"
                                             << "dbedit_zcze";
        QTest::newRow("employees of 15 digits") << "cyrs" << "123456789012345" << "从业人数不能超过14位整数！"
                                                << "dbedit_cyrs";
        // A name of one blank is empty after trimming.
        QTest::newRow("name empty") << "nsrmc" << " " << "纳税人名称不能为空！" << "dbedit_nsrmc";
        QTest::newRow("industry") << "qylx" << "" << "所属行业不能为空！" << "DbCombox_qylx";
        QTest::newRow("assets empty") << "zcze" << "" << "资产总额不能为空！" << "dbedit_zcze";
        // Zero and negative amounts give the same message, and an empty amount gets a separate
        // one.
        QTest::newRow("assets zero") << "zcze" << "0" << "资产总额必须大于0！" << "dbedit_zcze";
        QTest::newRow("assets negative") << "zcze" << "-3" << "资产总额必须大于0！" << "dbedit_zcze";
        QTest::newRow("employees empty") << "cyrs" << "" << "从业人数不能为空！" << "dbedit_cyrs";
        QTest::newRow("employees zero") << "cyrs" << "0" << "从业人数必须大于0！" << "dbedit_cyrs";
        // A list with no row chosen (index -1) is reported as empty.
        QTest::newRow("standard") << "kjzd" << "" << "适用会计制度不能为空！" << "DbCombox_kjzd";
        QTest::newRow("bad debts") << "hzhsff" << "" << "坏账核算方法不能为空！" << "DbCombox_hzhsff";
        QTest::newRow("foreign credit") << "jwdkff" << "" << "境外已缴纳所得税税款抵扣方法不能为空！" << "DbCombox_jwdkff";
        // The seeded firm's number and name are both taken. With both entered, the number's
        // message comes first and only that box shows.
        QTest::newRow("number taken") << "nsrbh" << "110105000000001" << "纳税人识别号重复,请重新输入！" << "L_save";
        QTest::newRow("name taken") << "nsrmc" << "北京甲有限公司" << "纳税人名称重复,请重新输入！" << "dbedit_nsrmc";
        QTest::newRow("number and name taken") << "both" << "" << "纳税人识别号重复,请重新输入！" << "L_save";
        // Letter case does not make another firm.
        QTest::newRow("number taken in other case") << "nsrbh" << "91110105ma01abcd2x" << "纳税人识别号重复,请重新输入！"
                                                    << "L_save";
        QTest::newRow("name taken in other case") << "nsrmc" << "BEIJING alpha 贸易有限公司"
                                                  << "纳税人名称重复,请重新输入！" << "dbedit_nsrmc";
        // With the name and industry both missing, the name's message wins, so the name is checked
        // before the industry.
        QTest::newRow("name and industry missing") << "nsrmc+qylx" << "" << "纳税人名称不能为空！" << "dbedit_nsrmc";
    }
    void validationStopsAtTheFirstFailure()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // Firm 2 gives the other-case duplicate rows something to match. With firm 1, the table
        // holds two rows before the save.
        exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID,NSRSBH,NSRMC) values "
                            "(2,'91110105MA01ABCD2X','Beijing Alpha 贸易有限公司')"));
        open(QStringLiteral("ADD"));
        fillValid();
        if (field == QLatin1String("nsrbh"))
            form->dbedit_nsrbh->setText(value);
        else if (field == QLatin1String("nsrmc"))
            form->dbedit_nsrmc->setText(value);
        else if (field == QLatin1String("zgswjg"))
            form->dbedit_zgswjg->setText(value);
        else if (field == QLatin1String("zcze"))
            form->dbedit_zcze->setValue(value.isEmpty() ? QVariant() : QVariant(value.toDouble()));
        else if (field == QLatin1String("cyrs"))
            form->dbedit_cyrs->setValue(value.isEmpty() ? QVariant() : QVariant(value.toDouble()));
        else if (field == QLatin1String("qylx"))
            form->DbCombox_qylx->setCurrentIndex(-1);
        else if (field == QLatin1String("kjzd"))
            form->DbCombox_kjzd->setCurrentIndex(-1);
        else if (field == QLatin1String("hzhsff"))
            form->DbCombox_hzhsff->setCurrentIndex(-1);
        else if (field == QLatin1String("jwdkff"))
            form->DbCombox_jwdkff->setCurrentIndex(-1);
        else if (field == QLatin1String("both")) {
            form->dbedit_nsrbh->setText(QStringLiteral("110105000000001"));
            form->dbedit_nsrmc->setText(QStringLiteral("北京甲有限公司"));
        } else if (field == QLatin1String("nsrmc+qylx")) {
            form->dbedit_nsrmc->clear();
            form->DbCombox_qylx->setCurrentIndex(-1);
        }
        sb->boxes.expect(message);
        form->L_saveClick();
        // A single box is shown for the failure, and it carries the row's text.
        QCOMPARE(sb->boxes.shown().size(), 1);
        QCOMPARE(sb->boxes.shown().first().request.text, message);
        QCOMPARE(form->focusWidget()->objectName(), focus);
        // Nothing was saved.
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select count(*) from ZOVO_DJ_NSRXX"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 2);
    }

    void validNumbersPass_data()
    {
        QTest::addColumn<QString>("number");
        QTest::newRow("15") << "110108000000001";
        QTest::newRow("20") << "11010819800101123401";
        QTest::newRow("18 in blanks") << "  91110108MA01ABCD2X  ";
    }
    // Cleanup fails the test if any box was shown that was not expected, so a passing number also
    // means no message appeared.
    void validNumbersPass()
    {
        QFETCH(QString, number);
        open(QStringLiteral("ADD"));
        fillValid();
        form->dbedit_nsrbh->setText(number);
        QVERIFY(form->checkdata());
    }

    // The largest values with 14 integer digits pass, which is the bound that 15 digits exceed in
    // the failure rows.
    void amountsOfFourteenIntegerDigitsPass()
    {
        open(QStringLiteral("ADD"));
        fillValid();
        form->dbedit_zcze->setValue(99999999999999.99);
        form->dbedit_cyrs->setValue(99999999999999.0);
        QVERIFY(form->checkdata());
    }

    // In UPDATE mode checkdata passes with the firm's own stored number and name, even though both
    // already exist in the table.
    void editingAFirmSkipsTheDuplicateTests()
    {
        exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID,NSRSBH,NSRMC) values (2,'110105000000002','北京乙有限公司')"));
        GVs_NsrID = 1;
        open(QStringLiteral("UPDATE"));
        QVERIFY(form->checkdata());
        // A number that is wrong is still refused, but the read-only field does not take the focus.
        form->dbedit_nsrbh->setText(QStringLiteral("12345"));
        form->dbedit_nsrmc->setFocus();
        sb->boxes.expect(QStringLiteral("请输入正确纳税人识别号！"));
        QVERIFY(!form->checkdata());
        QCOMPARE(form->focusWidget(), form->dbedit_nsrmc);
    }

    void newFirmValuesOfTheHiddenColumns()
    {
        sqlsrv::Dataset rec;
        // The condition 1=2 opens the table's columns with no rows, so append gives a blank record
        // of the right shape.
        ADO_Open(rec, QStringLiteral("select * from ZOVO_DJ_NSRXX where 1=2"));
        rec.append();
        // Fills the new firm's values without any form. SFHBZRKS is left null.
        firm::setNewFirmValues(rec);
        const QList<QPair<const char *, double>> expected{{"QYLX_DM", 7},   {"DWXZ_DM", 3},   {"ZCZB", 0},
                                                           {"ZFJGBZ_DM", 8}, {"HZNSQY", 0},    {"SYKJZD_DM", 1},
                                                           {"GDS_DM", 11},   {"Sysl", 25},     {"SfWlqy", 0},
                                                           {"SFGXQY", 0},    {"CYRS", 0},      {"ZCZE", 0},
                                                           {"SDSYJFS", 268}, {"JWDKFF", 265},  {"Szzcbl", 0},
                                                           {"Hzhsff_dm", 416}};
        for (const auto &e : expected) {
            QVERIFY2(!rec.isNull(QString::fromLatin1(e.first)), e.first);
            QCOMPARE(rec.asFloat(QString::fromLatin1(e.first)), e.second);
        }
        QVERIFY(rec.isNull(QStringLiteral("SFHBZRKS")));
    }

    // firmValueFromText turns text into a firm column's value by the column's type, and gives an
    // error text for input it cannot hold.
    void columnValuesFromText_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<bool>("valid");
        // Integers are trimmed and may be written as decimals with no fraction, so 268.0 gives 268
        // while 11.5 fails.
        QTest::newRow("integer") << "QYLX_DM" << " 307 " << QVariant(307LL) << true;
        QTest::newRow("integer written as decimal") << "SDSYJFS" << "268.0" << QVariant(268LL) << true;
        QTest::newRow("integer empty is null") << "QYLX_DM" << "" << QVariant() << true;
        QTest::newRow("integer not a number") << "QYLX_DM" << "abc" << QVariant() << false;
        QTest::newRow("integer with fraction") << "GDS_DM" << "11.5" << QVariant() << false;
        QTest::newRow("decimal") << "ZCZE" << "1500.25" << QVariant(1500.25) << true;
        QTest::newRow("decimal of 14 integer digits") << "ZCZB" << "-99999999999999.5" << QVariant(-99999999999999.5)
                                                      << true;
        // Decimals keep the 14 integer-digit bound whatever their sign.
        QTest::newRow("decimal of 15 integer digits") << "ZCZB" << "100000000000000" << QVariant() << false;
        QTest::newRow("text with NUL") << "ZCDZ" << QStringLiteral("朝阳区") + QChar(0) << QVariant() << false;
        // Text columns keep their blanks as given, but a NUL is refused.
        QTest::newRow("text keeps blanks") << "ZCDZ" << " 朝阳区 1号 " << QVariant(QStringLiteral(" 朝阳区 1号 ")) << true;
        QTest::newRow("date") << "KYRQ" << "2003-05-06" << QVariant(QStringLiteral("2003-05-06")) << true;
        // Dates must be real calendar dates, so month 13 with day 40 fails.
        QTest::newRow("date invalid") << "KYRQ" << "2003-13-40" << QVariant() << false;
        // A column the firm table does not have is an error.
        QTest::newRow("unknown column") << "NOPE" << "1" << QVariant() << false;
    }
    void columnValuesFromText()
    {
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(QVariant, expected);
        QFETCH(bool, valid);
        QString error;
        const QVariant v = firm::firmValueFromText(column, text, &error);
        // A valid result always comes with an empty error, and a failing one comes with an error
        // text.
        QCOMPARE(v.isValid(), valid);
        QCOMPARE(error.isEmpty(), valid);
        if (valid && expected.isValid())
            QCOMPARE(v, expected);
        // An empty integer text is valid but yields a null value.
        if (valid && !expected.isValid())
            QVERIFY(v.isNull());
    }
};

QTEST_MAIN(TestFirmForm)
#include "tst_firmform.moc"
