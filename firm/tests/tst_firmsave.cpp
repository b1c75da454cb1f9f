// The firm save: a new firm with its id, script and hand-over to the login;
// an edited firm with the foreign-credit and accounting-standard rules; one
// transaction throughout.

#include "corekit.h"
#include "frm_sds_qyxx.h"
#include "progressbar.h"
#include "firmfields.h"
#include "diagnostics.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <QPushButton>
#include <QSqlRecord>
#include "testkit.h"

#include <QComboBox>
#include <QInputMethodEvent>
#include <QLocale>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>
#include <functional>

using namespace core;

namespace {
// Runs an action once, when the window of that name is shown.
class OnShown : public QObject {
public:
    OnShown(const QString &window, std::function<void()> action) : m_window(window), m_action(std::move(action))
    {
        qApp->installEventFilter(this);
    }
    ~OnShown() override { qApp->removeEventFilter(this); }
    bool ran = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!ran && event->type() == QEvent::Show
            && watched->objectName().compare(m_window, Qt::CaseInsensitive) == 0) {
            ran = true;
            m_action();
        }
        return false;
    }

private:
    QString m_window;
    std::function<void()> m_action;
};

// A new firm's entries as a person types them.
void fillNewFirm(TFrm_Sds_qyxx *form, const QString &number, const QString &name)
{
    form->dbedit_nsrbh->setText(number);
    form->dbedit_nsrmc->setText(name);
    form->dbedit_zcze->setValue(800.0);
    form->dbedit_cyrs->setValue(25.0);
    form->dbedit_zgswjg->setText(QStringLiteral("北京市海淀区国家税务局"));
}

// The other workstation of the two-workstation tests, a program of its own
// (testkit::OtherProgram): logged in to the same year database, it saves a
// new firm for each number it was given through the firm form, as a person
// at another workstation does, and prints each number with what its save
// told. Given "edit", a firm id, a field ("cyrs" or "zcze") and a value, it
// opens that firm's form instead, enters the value and saves, and prints
// what the save told.
int otherWorkstation(const QStringList &args)
{
    testkit::Sandbox sb;   // its own settings (with the test login) and scripted boxes
    sb.boxes.allowAny();
    resetLoginState();
    GISsnd = 2009;
    if (!testkit::otherWorkstationLogin(args))
        return 1;
    QTextStream out(stdout);
    if (args.value(2) == QLatin1String("edit")) {
        GVs_NsrID = args.value(3).toInt();
        auto *form = new TFrm_Sds_qyxx();
        form->is_ParamStr = QStringLiteral("UPDATE");
        form->show();
        (args.value(4) == QLatin1String("cyrs") ? form->dbedit_cyrs : form->dbedit_zcze)->setValue(args.value(5).toDouble());
        form->L_saveClick();
        out << sb.boxes.texts().join(QLatin1Char('|')) << Qt::endl;
        delete form;
        return 0;
    }
    for (const QString &number : args.mid(2)) {
        auto *form = new TFrm_Sds_qyxx();
        form->is_ParamStr = QStringLiteral("ADD");
        form->show();
        fillNewFirm(form, number, QStringLiteral("公司") + number);
        form->L_saveClick();
        out << number << '\t' << sb.boxes.texts().join(QLatin1Char('|')) << Qt::endl;
        sb.boxes.clear();
        delete form;
    }
    return 0;
}

// A message service that runs `during` whenever a box is shown, then lets
// the test's scripted boxes answer it.
class WhileAsked : public desk::MessageService {
public:
    WhileAsked(desk::MessageService &answers, std::function<void()> during)
        : m_answers(answers), m_during(std::move(during))
    {
        desk::installMessageService(this);
    }
    ~WhileAsked() override { desk::installMessageService(&m_answers); }
    int show(const desk::BoxRequest &request) override
    {
        m_during();
        return m_answers.show(request);
    }

private:
    desk::MessageService &m_answers;
    std::function<void()> m_during;
};

// Indicators of the test: one per standard outside page 105, one of standard 2 on page 105.
const int kStd1 = 90001;
const int kStd2 = 90002;
const int kPage105 = 90003;
const int kStd0 = 90004;
}

class TestFirmSave : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;
    std::unique_ptr<desk::FixedClock> clock;
    TFrm_Sds_qyxx *form = nullptr;

    static void exec(const QString &sql, const QVariantList &params = {}) { DMSds->Conn->exec(sql, params); }
    static QVariant scalar(const QString &sql, const QVariantList &params = {})
    {
        QSqlQuery q = DMSds->Conn->exec(sql, params);
        return q.next() ? q.value(0) : QVariant();
    }
    static int count(const QString &sql, const QVariantList &params = {}) { return scalar(sql, params).toInt(); }

    TFrm_Sds_qyxx *open(const QString &mode)
    {
        form = new TFrm_Sds_qyxx();
        form->is_ParamStr = mode;
        form->show();
        return form;
    }
    void fillNew(const QString &number, const QString &name) { fillNewFirm(form, number, name); }
    static void select(QComboBox *box, int id) { box->setCurrentIndex(box->findData(id)); }
    static void setAmounts(int nsrid, int swzbid, double zzje, double je5 = 0)
    {
        exec(QStringLiteral("delete from ZOVO_SWZBVALUE where nsrid=? and swzbid=?"), {nsrid, swzbid});
        exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid,swzbid,zzje,ssje,tzje,tjje,je1,je2,je3,je4,je5) "
                            "values (?,?,?,?,?,?,?,?,?,?,?)"),
             {nsrid, swzbid, zzje, zzje, zzje, zzje, zzje, zzje, zzje, zzje, je5});
    }
    static double zzje(int nsrid, int swzbid)
    {
        return scalar(QStringLiteral("select zzje from ZOVO_SWZBVALUE where nsrid=? and swzbid=?"), {nsrid, swzbid}).toDouble();
    }
    static double je5(int nsrid, int swzbid)
    {
        return scalar(QStringLiteral("select je5 from ZOVO_SWZBVALUE where nsrid=? and swzbid=?"), {nsrid, swzbid}).toDouble();
    }
    // Firms 1 (standard `standard`, foreign method `jwdkff`) and 2, with schedule-6 lines and amounts.
    void twoFirms(int standard, int jwdkff)
    {
        exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID,NSRSBH,NSRMC,QYLX_DM,SYKJZD_DM,JWDKFF,Hzhsff_dm,ZCZE,CYRS,GDS_DM,"
                            "SfWlqy,SFGXQY,HZNSQY,KYRQ,Sysl,DWXZ_DM) values "
                            "(1,'110105000000001','北京甲有限公司',7,?,?,416,900,30,11,0,0,1,'2005-06-01',25,3),"
                            "(2,'110105000000002','北京乙有限公司',7,1,266,416,900,30,11,0,0,0,'2006-01-01',25,3)"),
             {standard, jwdkff});
        for (int nsrid : {1, 2})
            for (int line = 0; line < 2; ++line)
                exec(QStringLiteral("insert into ZOVO_2008FB6(nsrid,ssnd,id) values (?,2009,?)"), {nsrid, nsrid * 10 + line});
        GVs_NsrID = 1;
        GVs_NsrSbh = QStringLiteral("110105000000001");
        GVs_Sykjzk = standard;
    }
    int fb6(int nsrid) { return count(QStringLiteral("select count(*) from ZOVO_2008FB6 where nsrid=?"), {nsrid}); }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        resetLoginState();
        sb = std::make_unique<testkit::Sandbox>();
        sb->openYearDb(2009);
        clock = std::make_unique<desk::FixedClock>(QDateTime(QDate(2010, 3, 15), QTime(9, 30)));
        GISsnd = 2009;
        // The indicators the save clears or keeps.
        exec(QStringLiteral("delete from ZOVO_DM_SWZB where id in (?,?,?,?,743,841)"), {kStd1, kStd2, kPage105, kStd0});
        exec(QStringLiteral("insert into ZOVO_DM_SWZB(id,nd,SyKjzd) values (?,2009,1),(?,2009,2),(?,2009,2),"
                            "(?,2009,0),(743,2009,0),(841,2009,0)"),
             {kStd1, kStd2, kPage105, kStd0});
        exec(QStringLiteral("insert into ZOVO_DM_SWZBFLMX(id,flid,swzbid) select coalesce(max(id),0)+1, 105, ? "
                            "from ZOVO_DM_SWZBFLMX"),
             {kPage105});
    }
    void cleanup()
    {
        delete form;
        form = nullptr;
        // Everything is put back before the verdict, so that one failure cannot spill into the next test.
        const QString problems = sb->boxes.problems();
        clock.reset();
        sb.reset();
        resetLoginState();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void firstFirmOfAnEmptyDatabase()
    {
        open(QStringLiteral("ADD"));
        const QString name = QStringLiteral("华夏'&“测试”有限公司（北京），分公司");
        fillNew(QStringLiteral("110108000000777"), name);
        sb->boxes.expect(QStringLiteral("保存成功！"));
        form->L_saveClick();

        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_DJ_NSRXX")), 1);
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select * from ZOVO_DJ_NSRXX"));
        QVERIFY(q.next());
        const QSqlRecord r = q.record();
        QCOMPARE(r.value(QStringLiteral("NSRID")).toInt(), 1);
        QCOMPARE(r.value(QStringLiteral("NSRSBH")).toString(), QStringLiteral("110108000000777"));
        QCOMPARE(r.value(QStringLiteral("NSRMC")).toString(), name);
        // The form does not ask for the opening date: none is made up.
        QVERIFY(r.value(QStringLiteral("KYRQ")).isNull());
        const QList<QPair<const char *, double>> stored{{"DWXZ_DM", 3},  {"ZCZB", 0},     {"Sysl", 25},
                                                         {"SDSYJFS", 268}, {"ZFJGBZ_DM", 8}, {"HZNSQY", 0},
                                                         {"QYLX_DM", 7},  {"SYKJZD_DM", 1}, {"JWDKFF", 265},
                                                         {"Hzhsff_dm", 416}, {"GDS_DM", 11}, {"SfWlqy", 0},
                                                         {"SFGXQY", 0},  {"ZCZE", 800},   {"CYRS", 25}};
        for (const auto &s : stored)
            QCOMPARE(r.value(QString::fromLatin1(s.first)).toDouble(), s.second);
        QCOMPARE(r.value(QStringLiteral("ZGSWJG")).toString(), QStringLiteral("北京市海淀区国家税务局"));

        // The new-firm script seeded the firm's rows.
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_DM_CSParam where nsrid=1 and nstz=0 and sbb=0")), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_SWZBVALUE where nsrid=1")),
                 count(QStringLiteral("select count(*) from ZOVO_DM_SWZB")));
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_DJ_SSZB where nsrid=1")),
                 count(QStringLiteral("select count(*) from ZOVO_DM_SSZBMX where yxbz=1")));

        // No login form open: the login state takes the new firm.
        QCOMPARE(GVs_NsrID, 1);
        QCOMPARE(GVs_NsrSbh, QStringLiteral("110108000000777"));
        // The form now edits the new firm and shows the name as stored.
        QCOMPARE(form->mode(), QStringLiteral("UPDATE"));
        QCOMPARE(form->firmId(), 1);
        QVERIFY(form->dbedit_nsrbh->isReadOnly());
        QCOMPARE(form->dbedit_nsrmc->text(), name);
        QTRY_VERIFY(!FindAppComponent(QStringLiteral("Frm_ProgressBar")));

        // A second save updates that firm.
        form->dbedit_nsrmc->setText(QStringLiteral("华夏测试有限公司"));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        form->L_saveClick();
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_DJ_NSRXX")), 1);
        QCOMPARE(scalar(QStringLiteral("select NSRMC from ZOVO_DJ_NSRXX where NSRID=1")).toString(),
                 QStringLiteral("华夏测试有限公司"));
        QVERIFY(scalar(QStringLiteral("select KYRQ from ZOVO_DJ_NSRXX where NSRID=1")).isNull());
    }

    void newIdFollowsTheLargestAndScriptPlaceholdersAreFilled()
    {
        exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID,NSRSBH,NSRMC) values (7,'110105000000007','甲')"));
        exec(QStringLiteral("insert into ZOVO_DM_CSHDATA(ExeMod,xh,yxbz,sqltext) values "
                            "('newnsr',95,1,'insert into ZOVO_DM_USERPARAM(nsrid,nd,PName,PValue) values ([nsrid],[nd],''probe'',''[NSRID]'')'),"
                            "('newnsr',96,0,'insert into NoSuchTable values (1)'),"
                            "('other',97,1,'insert into NoSuchTable values (2)')"));
        // Leftovers of an earlier firm with the id the new firm gets.
        exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid,swzbid,zzje) values (8,?,99)"), {kStd1});
        open(QStringLiteral("ADD"));
        fillNew(QStringLiteral("110108000000008"), QStringLiteral("新公司"));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        form->L_saveClick();
        QCOMPARE(form->firmId(), 8);
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_DM_USERPARAM where nsrid=8 and nd=2009 "
                                      "and PName='probe' and PValue='8'")),
                 1);
        QCOMPARE(zzje(8, kStd1), 0.0);
    }

    void newFirmFromTheLoginOnlyReachesTheLogin()
    {
        TFrm_Sds_Base login;
        login.setObjectName(QStringLiteral("FrmSdsLogin"));
        AddAppComponent(&login);
        exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID,NSRSBH,NSRMC) values (4,'110105000000004','丁')"));
        GVs_NsrID = 4;
        GVs_NsrSbh = QStringLiteral("110105000000004");
        open(QStringLiteral("ADD"));
        fillNew(QStringLiteral("110108000000005"), QStringLiteral("戊公司"));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        form->L_saveClick();
        QCOMPARE(login.ii_SelNsrId, 5);
        QCOMPARE(GVs_NsrID, 4);
        QCOMPARE(GVs_NsrSbh, QStringLiteral("110105000000004"));
        QCOMPARE(form->firmId(), 5);
        QCOMPARE(form->dbedit_nsrmc->text(), QStringLiteral("戊公司"));
    }

    void failingScriptLeavesNoFirm()
    {
        TFrm_Sds_Base login;
        login.setObjectName(QStringLiteral("FrmSdsLogin"));
        AddAppComponent(&login);
        exec(QStringLiteral("insert into ZOVO_DM_CSHDATA(ExeMod,xh,yxbz,sqltext) values "
                            "('newnsr',95,1,'insert into NoSuchTable values ([nsrid])')"));
        GVs_NsrID = 3;
        GVs_NsrSbh = QStringLiteral("110105000000003");
        open(QStringLiteral("ADD"));
        fillNew(QStringLiteral("110108000000009"), QStringLiteral("己公司"));
        sb->boxes.expect(QStringLiteral("保存失败:"));
        form->L_saveClick();
        // The engine names the missing table (a server in lower case).
        QVERIFY(sb->boxes.texts().first().contains(QLatin1String("NoSuchTable"), Qt::CaseInsensitive));
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_DJ_NSRXX")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_DM_CSParam")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_SWZBVALUE")), 0);
        QCOMPARE(login.ii_SelNsrId, 0);
        QCOMPARE(GVs_NsrID, 3);
        QCOMPARE(GVs_NsrSbh, QStringLiteral("110105000000003"));
        QCOMPARE(form->mode(), QStringLiteral("ADD"));
        QCOMPARE(form->dbedit_nsrmc->text(), QStringLiteral("己公司"));
        QVERIFY(form->L_save->isEnabled());
        QTRY_VERIFY(!FindAppComponent(QStringLiteral("Frm_ProgressBar")));

        // Once the script is repaired the same entries save as one new firm.
        exec(QStringLiteral("delete from ZOVO_DM_CSHDATA where xh=95"));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        form->L_saveClick();
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_DJ_NSRXX where NSRMC='己公司'")), 1);
    }

    void aProblemAfterTheCommitIsNotAFailedSave()
    {
        // A script row that removes the new record again: the save commits, the reload finds nothing.
        exec(QStringLiteral("insert into ZOVO_DM_CSHDATA(ExeMod,xh,yxbz,sqltext) values "
                            "('newnsr',99,1,'delete from ZOVO_DJ_NSRXX where NSRID=[nsrid]')"));
        open(QStringLiteral("ADD"));
        fillNew(QStringLiteral("110108000000010"), QStringLiteral("庚公司"));
        sb->boxes.expect(QStringLiteral("企业信息已保存，但重新读取时出错："));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        form->L_saveClick();
        QVERIFY(!sb->boxes.texts().join(QLatin1Char('|')).contains(QLatin1String("保存失败")));
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_DM_CSParam where nsrid=1")), 1);
        QCOMPARE(GVs_NsrID, 1);
    }

    void foreignCreditMethodChange_data()
    {
        QTest::addColumn<int>("loaded");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("answer");   // 0: no question
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("linesLeft");
        QTest::newRow("from none chosen: no question") << 265 << 266 << 0 << 266 << 2;
        QTest::newRow("changed, yes") << 266 << 267 << 1 << 267 << 0;
        QTest::newRow("changed back to none, yes") << 266 << 265 << 1 << 265 << 0;
        QTest::newRow("changed, no") << 266 << 267 << 2 << 266 << 2;
        QTest::newRow("unchanged") << 266 << 266 << 0 << 266 << 2;
    }
    void foreignCreditMethodChange()
    {
        QFETCH(int, loaded);
        QFETCH(int, chosen);
        QFETCH(int, answer);
        QFETCH(int, stored);
        QFETCH(int, linesLeft);
        twoFirms(1, loaded);
        open(QStringLiteral("UPDATE"));
        select(form->DbCombox_jwdkff, chosen);
        if (answer)
            sb->boxes.expect(QStringLiteral("境外抵扣方法发生变化，需要清空境外抵扣数据，是否继续？"), answer);
        if (answer != 2)
            sb->boxes.expect(QStringLiteral("保存成功！"));
        form->L_saveClick();
        if (answer) {
            QCOMPARE(sb->boxes.shown().first().request.defaultButton, 2);
            QCOMPARE(int(sb->boxes.shown().first().request.buttons), int(desk::BoxButtons::YesNo));
        }
        QCOMPARE(scalar(QStringLiteral("select JWDKFF from ZOVO_DJ_NSRXX where NSRID=1")).toInt(), stored);
        QCOMPARE(fb6(1), linesLeft);
        QCOMPARE(fb6(2), 2);
        QCOMPARE(form->DbCombox_jwdkff->currentData().toInt(), chosen);
    }

    void accountingStandardChange_data()
    {
        QTest::addColumn<int>("loaded");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QString>("amounts");   // where the firm has amounts
        QTest::addColumn<int>("answer");        // 0: no question
        QTest::addColumn<bool>("saved");
        QTest::newRow("1 to 2 with amounts, yes") << 1 << 2 << "std1" << 1 << true;
        QTest::newRow("1 to 2 with amounts, no") << 1 << 2 << "std1" << 2 << false;
        QTest::newRow("amounts netting to zero still ask") << 1 << 2 << "net zero" << 2 << false;
        QTest::newRow("amounts only in 743 and 841") << 1 << 2 << "excluded" << 0 << true;
        QTest::newRow("2 to 1 without amounts") << 2 << 1 << "none" << 0 << true;
    }
    void accountingStandardChange()
    {
        QFETCH(int, loaded);
        QFETCH(int, chosen);
        QFETCH(QString, amounts);
        QFETCH(int, answer);
        QFETCH(bool, saved);
        twoFirms(loaded, 265);
        if (amounts == QLatin1String("std1")) {
            setAmounts(1, kStd1, 100, 7);
        } else if (amounts == QLatin1String("net zero")) {
            exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid,swzbid,zzje,ssje) values (1,?,50,-50)"), {kStd1});
        } else if (amounts == QLatin1String("excluded")) {
            setAmounts(1, 743, 10);
            setAmounts(1, 841, 10);
        }
        setAmounts(1, kStd2, amounts == QLatin1String("none") ? 0 : 0, 0);
        setAmounts(2, kStd1, 55);
        open(QStringLiteral("UPDATE"));
        select(form->DbCombox_kjzd, chosen);
        if (answer)
            sb->boxes.expect(QStringLiteral("适用会计制度发生变化，需要清空税务指标数据，是否继续？"), answer);
        if (saved)
            sb->boxes.expect(QStringLiteral("保存成功！"));
        form->L_saveClick();
        QCOMPARE(scalar(QStringLiteral("select SYKJZD_DM from ZOVO_DJ_NSRXX where NSRID=1")).toInt(),
                 saved ? chosen : loaded);
        QCOMPARE(GVs_Sykjzk, saved ? chosen : loaded);
        if (amounts == QLatin1String("std1")) {
            // The values of the other standard (now 1) are cleared, je5 stays.
            QCOMPARE(zzje(1, kStd1), saved ? 0.0 : 100.0);
            QCOMPARE(je5(1, kStd1), 7.0);
        }
        if (amounts == QLatin1String("net zero"))
            QCOMPARE(scalar(QStringLiteral("select ssje from ZOVO_SWZBVALUE where nsrid=1 and swzbid=?"), {kStd1}).toDouble(), -50.0);
        // Another firm's values are never touched.
        QCOMPARE(zzje(2, kStd1), 55.0);
        if (saved)
            QCOMPARE(count(QStringLiteral("select nstz from ZOVO_DM_CSParam where nsrid=1")), 0);
    }

    void savingOnStandardOneClearsPage105EveryTime()
    {
        twoFirms(1, 265);
        setAmounts(1, kPage105, 30, 4);
        setAmounts(1, kStd2, 20, 6);
        setAmounts(1, kStd1, 10, 2);
        setAmounts(1, kStd0, 5);
        setAmounts(2, kPage105, 30, 4);
        exec(QStringLiteral("delete from ZOVO_DM_CSParam where nsrid=1"));
        exec(QStringLiteral("insert into ZOVO_DM_CSParam(nsrid,nstz,sbb) values (1,1,1)"));
        open(QStringLiteral("UPDATE"));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        form->L_saveClick();
        QCOMPARE(zzje(1, kPage105), 0.0);
        QCOMPARE(je5(1, kPage105), 0.0);
        QCOMPARE(zzje(1, kStd2), 0.0);
        QCOMPARE(je5(1, kStd2), 6.0);
        QCOMPARE(zzje(1, kStd1), 10.0);
        QCOMPARE(zzje(1, kStd0), 5.0);
        QCOMPARE(zzje(2, kPage105), 30.0);
        // The settlement calculation was told that the firm's inputs changed.
        QCOMPARE(count(QStringLiteral("select nstz from ZOVO_DM_CSParam where nsrid=1")), 0);
    }

    void standardChangeRegeneratesFetchFormulasWhenTheFirmHasBalances()
    {
        exec(QStringLiteral("delete from ZOVO_DM_CWQSMX"));   // only this test's template
        exec(QStringLiteral("insert into ZOVO_Kjkm(nsrid,ssnd,kmdm,kmmc,parent,kmjc) values (1,2009,'6001','主营业务收入','',1)"));
        exec(QStringLiteral("insert into ZOVO_DM_CWQSMX(id,ItemCode,qsly,kmmc_1,ysf,qsxm,ssnd,kjzd) values "
                            "(1,'A','科目余额表','主营业务收入','+','2',2009,2)"));
        twoFirms(1, 265);
        open(QStringLiteral("UPDATE"));
        select(form->DbCombox_kjzd, 2);
        sb->boxes.expect(QStringLiteral("保存成功！"));
        form->L_saveClick();
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_YH_CWQSMX")), 0);   // no balances yet

        exec(QStringLiteral("insert into ZOVO_kmyeb(nsrid,ssnd,kmdm) values (1,2009,'6001')"));
        select(form->DbCombox_kjzd, 1);
        sb->boxes.expect(QStringLiteral("保存成功！"));
        form->L_saveClick();
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_YH_CWQSMX")), 0);   // templates of standard 2 only
        select(form->DbCombox_kjzd, 2);
        sb->boxes.expect(QStringLiteral("保存成功！"));
        form->L_saveClick();
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_YH_CWQSMX where nsrid=1 and kmdm='6001' and zqd=2")), 1);
    }

    void failedUpdateRollsEverythingBack()
    {
        twoFirms(1, 266);
        setAmounts(1, kStd2, 20);
        testkit::refuseWrites(*DMSds->Conn, QStringLiteral("refuse"), QStringLiteral("update"), QStringLiteral("ZOVO_DJ_NSRXX"),
                              QString(), QStringLiteral("写入被拒绝"));
        open(QStringLiteral("UPDATE"));
        select(form->DbCombox_jwdkff, 267);
        select(form->DbCombox_kjzd, 2);
        sb->boxes.expect(QStringLiteral("境外抵扣方法发生变化"), 1);
        sb->boxes.expect(QStringLiteral("适用会计制度发生变化"), 1);
        sb->boxes.expect(QStringLiteral("保存失败:"));
        form->L_saveClick();
        // The refusal's own words, as the engine passes them on.
        QVERIFY2(sb->boxes.texts().last().contains(QStringLiteral("写入被拒绝")), qPrintable(sb->boxes.texts().last()));
        QCOMPARE(fb6(1), 2);
        QCOMPARE(zzje(1, kStd2), 20.0);
        QCOMPARE(GVs_Sykjzk, 1);
        QCOMPARE(form->DbCombox_kjzd->currentData().toInt(), 2);
        QCOMPARE(form->DbCombox_jwdkff->currentData().toInt(), 267);
        QVERIFY(!DMSds->Conn->inTransaction());
    }

    // A save the year database cannot take is told in Chinese, also when it
    // is tried again; the driver's words go to the diagnostic log only.
    void aSaveTheYearDatabaseCannotTake_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("logged");
        QTest::newRow("read-only file") << "file" << "是只读的" << "readonly database";
        QTest::newRow("read-only folder") << "folder" << "权限" << "";
        // The same refusal of the engine where permissions do not bind (an
        // administrator): the file opened for reading only; on a server, the
        // session opened for reading only.
        if (testkit::onServer())
            QTest::newRow("opened for reading only") << "open" << "只读连接" << "code 25006";
        else
            QTest::newRow("opened for reading only") << "open" << "是只读的" << "readonly database";
        // The year database built again (as mkyeardb --replace does) while this workstation works.
        QTest::newRow("replaced database") << "replaced" << "已被替换" << "was replaced";
    }
    void aSaveTheYearDatabaseCannotTake()
    {
        QFETCH(QString, trouble);
        QFETCH(QString, told);
        QFETCH(QString, logged);
        if (testkit::onServer() && trouble != QLatin1String("open"))
            QSKIP("the file of the year database, its folder and its replacement are the embedded engine's: "
                  "a server keeps no file a workstation could make read-only or replace");
        // An administrator writes into read-only files and folders: those rows
        // then run again where the path is mounted read-only.
        if ((trouble == QLatin1String("file") || trouble == QLatin1String("folder"))
            && testkit::mayWriteReadOnly(QDir::tempPath()) && !testkit::inOwnMountNamespace())
            return testkit::runInOwnMountNamespace();
        twoFirms(1, 265);
        const QString file = DMSds->Conn->databaseFilePath();   // empty on a server
        const QString folder = file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
        // However the row ends, the sandbox is left writable for the rows after it.
        const auto writableAgain = qScopeGuard([file, folder, fileWas = QFile::permissions(file),
                                                folderWas = QFile::permissions(folder)] {
            if (file.isEmpty())
                return;   // a server's database: no file
            QFile::setPermissions(file, fileWas);
            QFile::setPermissions(folder, folderWas);
        });
        if (trouble == QLatin1String("file") || trouble == QLatin1String("folder")) {
            const QString target = trouble == QLatin1String("file") ? file : folder;
            QString why;
            QVERIFY2(testkit::readOnly(target, &why), qPrintable(why));
            QFile probe(trouble == QLatin1String("file") ? file : folder + QStringLiteral("/probe"));
            QVERIFY2(!probe.open(QIODevice::ReadWrite), "the read-only path took a write");
            // The workstation logs in to the database as it now is.
            QString msg;
            Check_DB_Conn(msg);
            QCOMPARE(msg, QStringLiteral("0"));
        } else if (trouble == QLatin1String("open")) {
            Init_DB(DMSds->Conn->connectionText() + QStringLiteral(";Mode=Read"));
            QString msg;
            Check_DB_Conn(msg);
            QCOMPARE(msg, QStringLiteral("0"));
        } else {
            sb->makeYearDb(2009);
        }
        QFile::remove(desk::diagnosticLogPath());
        open(QStringLiteral("UPDATE"));
        form->dbedit_nsrmc->setText(QStringLiteral("北京丙有限公司"));
        sb->boxes.expect(told);
        form->L_saveClick();
        sb->boxes.expect(told);   // tried again: told again
        form->L_saveClick();
        if (!file.isEmpty()) {
            QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        const QStringList texts = sb->boxes.texts();
        QCOMPARE(texts.size(), 2);
        for (const QString &t : texts) {
            QVERIFY2(t.contains(told), qPrintable(t));
            for (const char *raw : {"readonly", "attempt to", "unable to open", "database"})
                QVERIFY2(!t.contains(QLatin1String(raw), Qt::CaseInsensitive), qPrintable(t));
        }
        if (!logged.isEmpty()) {
            QFile log(desk::diagnosticLogPath());
            QVERIFY(log.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(log.readAll());
            QVERIFY2(text.contains(logged), qPrintable(text));
        }
        if (trouble == QLatin1String("open"))
            Init_DB(DMSds->Conn->connectionText().remove(QStringLiteral(";Mode=Read")));
        if (trouble != QLatin1String("replaced")) {
            QString msg;
            Check_DB_Conn(msg);
            QCOMPARE(msg, QStringLiteral("0"));
            QCOMPARE(scalar(QStringLiteral("select NSRMC from ZOVO_DJ_NSRXX where NSRID=1")).toString(),
                     QStringLiteral("北京甲有限公司"));
        } else {
            // Logged in again, the workstation works with the new database.
            QString msg;
            Check_DB_Conn(msg);
            QCOMPARE(msg, QStringLiteral("0"));
            QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_DJ_NSRXX where NSRID=1")), 0);
        }
    }

    void renamingOntoAnotherFirmIsRefused_data()
    {
        QTest::addColumn<QString>("other");   // the other firm's name
        QTest::addColumn<QString>("typed");
        QTest::newRow("same name") << "北京乙有限公司" << "北京乙有限公司";
        QTest::newRow("same name in other case") << "Beta Trading 有限公司" << "BETA trading 有限公司";
    }
    void renamingOntoAnotherFirmIsRefused()
    {
        QFETCH(QString, other);
        QFETCH(QString, typed);
        twoFirms(1, 265);
        exec(QStringLiteral("update ZOVO_DJ_NSRXX set NSRMC=? where NSRID=2"), {other});
        open(QStringLiteral("UPDATE"));
        form->dbedit_nsrmc->setText(typed);
        sb->boxes.expect(QStringLiteral("保存失败:纳税人名称重复,请重新输入！"));
        form->L_saveClick();
        QCOMPARE(scalar(QStringLiteral("select NSRMC from ZOVO_DJ_NSRXX where NSRID=1")).toString(),
                 QStringLiteral("北京甲有限公司"));
    }

    void aFirmSavedElsewhereMeanwhile_data()
    {
        QTest::addColumn<QString>("number");   // of the firm the other workstation saves
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("another firm") << "110105000000001" << "丙公司" << "保存成功！";
        QTest::newRow("same number in other case") << "91110108ma01xyzw3k" << "丙公司"
                                                   << "保存失败:纳税人识别号重复,请重新输入！";
        QTest::newRow("same name in other case") << "110105000000001" << "Alpha 贸易公司"
                                                 << "保存失败:纳税人名称重复,请重新输入！";
    }
    void aFirmSavedElsewhereMeanwhile()
    {
        QFETCH(QString, number);
        QFETCH(QString, name);
        QFETCH(QString, message);
        // Another workstation saves its firm after this form's checks, while
        // this save shows its progress line and has not written yet.
        sqlsrv::SqlConnection other;
        other.setConnectionText(Get_ConnStr(sb->server(), DMSds->Conn->databaseName()));
        other.open();
        OnShown hook(QStringLiteral("Frm_ProgressBar"), [&] {
            other.exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID,NSRSBH,NSRMC) values (1,?,?)"), {number, name});
        });
        open(QStringLiteral("ADD"));
        fillNew(QStringLiteral("91110108MA01XYZW3K"), QStringLiteral("ALPHA 贸易公司"));
        sb->boxes.expect(message);
        form->L_saveClick();
        QVERIFY(hook.ran);
        QCOMPARE(sb->boxes.texts(), QStringList{message});
        // The other firm keeps its id and its record.
        QCOMPARE(scalar(QStringLiteral("select NSRMC from ZOVO_DJ_NSRXX where NSRID=1")).toString(), name);
        const bool saved = message == QStringLiteral("保存成功！");
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_DJ_NSRXX")), saved ? 2 : 1);
        if (saved)
            QCOMPARE(form->firmId(), 2);
        QVERIFY(!DMSds->Conn->inTransaction());
    }

    // Two workstations, each a program of its own, save new firms at the
    // same moment, one after the other as fast as the form goes: every save
    // told 保存成功 is stored once, with an id of its own and its seeded
    // rows; a firm the other workstation saved first is told as a duplicate;
    // a save that waited too long for the other is told so in Chinese and
    // stores nothing.
    void twoWorkstationsSaveNewFirmsAtOnce_data()
    {
        QTest::addColumn<bool>("sameFirms");   // both enter the same firms
        QTest::newRow("each its own firms") << false;
        QTest::newRow("both the same firms") << true;
    }
    void twoWorkstationsSaveNewFirmsAtOnce()
    {
        QFETCH(bool, sameFirms);
        const int perWorkstation = 6;
        QStringList mine, theirs;
        for (int i = 0; i < perWorkstation; ++i) {
            mine << QStringLiteral("1101080000002%1").arg(i, 2, 10, QLatin1Char('0'));
            theirs << (sameFirms ? mine.last() : QStringLiteral("1101090000002%1").arg(i, 2, 10, QLatin1Char('0')));
        }
        testkit::OtherProgram other(*sb, theirs);
        QVERIFY2(other.startProblem().isEmpty(), qPrintable(other.startProblem()));
        other.go();

        QHash<QString, QStringList> told;   // number -> what each workstation was told
        sb->boxes.allowAny();
        for (const QString &number : std::as_const(mine)) {
            delete form;
            open(QStringLiteral("ADD"));
            fillNew(number, QStringLiteral("公司") + number);
            sb->boxes.clear();
            form->L_saveClick();
            told[number] << sb->boxes.texts().join(QLatin1Char('|'));
        }
        sb->boxes.clear();
        QString problem;
        const QStringList lines = other.finish(&problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(lines.size(), perWorkstation);
        for (const QString &line : lines)
            told[line.section(QLatin1Char('\t'), 0, 0)] << line.section(QLatin1Char('\t'), 1);

        const QString saved = QStringLiteral("保存成功！");
        const QString duplicate = QStringLiteral("纳税人识别号重复,请重新输入！");
        const QString busy = QStringLiteral("另一工作站正在保存数据");
        int savedCount = 0;
        for (auto it = told.cbegin(); it != told.cend(); ++it) {
            const int successes = int(it.value().count(saved));
            for (const QString &text : it.value())
                QVERIFY2(text == saved || (sameFirms && text.endsWith(duplicate)) || text.contains(busy),
                         qPrintable(it.key() + QStringLiteral(": ") + text));
            // Stored once when a workstation was told so, else not at all.
            QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_DJ_NSRXX where NSRSBH=?"), {it.key()}),
                     successes > 0 ? 1 : 0);
            QVERIFY2(successes <= 1, qPrintable(it.key()));
            // A duplicate is only ever told of a firm the other saved.
            if (it.value().join(QLatin1Char('|')).contains(duplicate))
                QCOMPARE(successes, 1);
            savedCount += successes;
        }
        QVERIFY(savedCount > 0);
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_DJ_NSRXX")), savedCount);
        QCOMPARE(count(QStringLiteral("select count(distinct NSRID) from ZOVO_DJ_NSRXX")), savedCount);
        // Each saved firm got the new-firm script's rows, none more.
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_DM_CSParam")), savedCount);
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_DM_CSParam c where not exists "
                                      "(select 1 from ZOVO_DJ_NSRXX f where f.NSRID = c.nsrid)")),
                 0);
        QVERIFY(!DMSds->Conn->inTransaction());
    }

    // Two workstations, each a program of its own, on one firm of 20
    // people and 900 (万元) of assets: this form is open, still showing 20,
    // when the other workstation saves its entry through its own form; then
    // this form's user enters 99 people and saves. A field the other
    // changed that this form changed too is named with both values and
    // asked about (No preset), with no lock held on the year database while
    // the user decides: Yes stores 99, No stores nothing of this form and
    // shows what is stored. A field only the other changed keeps its value.
    void twoWorkstationsEditOneFirm_data()
    {
        QTest::addColumn<QString>("theirField");
        QTest::addColumn<QString>("theirValue");
        QTest::addColumn<int>("answer");        // to the question; 0: no question
        QTest::addColumn<double>("staff");      // stored after this form's save
        QTest::addColumn<double>("assets");
        QTest::newRow("same field, overwrite") << "cyrs" << "25" << 1 << 99.0 << 900.0;
        QTest::newRow("same field, keep theirs") << "cyrs" << "25" << 2 << 25.0 << 900.0;
        QTest::newRow("same field, same value") << "cyrs" << "99" << 0 << 99.0 << 900.0;
        QTest::newRow("another field") << "zcze" << "1200" << 0 << 99.0 << 1200.0;
    }
    void twoWorkstationsEditOneFirm()
    {
        QFETCH(QString, theirField);
        QFETCH(QString, theirValue);
        QFETCH(int, answer);
        QFETCH(double, staff);
        QFETCH(double, assets);
        twoFirms(1, 265);
        exec(QStringLiteral("update ZOVO_DJ_NSRXX set CYRS=20 where NSRID=1"));
        open(QStringLiteral("UPDATE"));
        QCOMPARE(form->dbedit_cyrs->value().toDouble(), 20.0);

        testkit::OtherProgram other(*sb, {QStringLiteral("edit"), QStringLiteral("1"), theirField, theirValue});
        QVERIFY2(other.startProblem().isEmpty(), qPrintable(other.startProblem()));
        other.go();
        QString problem;
        const QStringList told = other.finish(&problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(told, QStringList{QStringLiteral("保存成功！")});

        // While the question is open a third workstation saves the firm's tax
        // office: it gets the write lock at once, and its entry stays.
        const int oldTimeout = sqlsrv::SqlConnection::busyTimeout();
        sqlsrv::SqlConnection::setBusyTimeout(200);
        sqlsrv::SqlConnection third;
        third.setConnectionText(Get_ConnStr(sb->server(), DMSds->Conn->databaseName()));
        third.open();
        sqlsrv::SqlConnection::setBusyTimeout(oldTimeout);
        QString thirdFailed = QStringLiteral("the third workstation never saved");
        WhileAsked asked(sb->boxes, [&] {
            if (sb->boxes.texts().isEmpty() && answer != 0) {
                try {
                    third.exec(QStringLiteral("update ZOVO_DJ_NSRXX set ZGSWJG=? where NSRID=1"),
                               {QStringLiteral("北京市朝阳区国家税务局")});
                    thirdFailed.clear();
                } catch (const sqlsrv::DbError &e) {
                    thirdFailed = e.message();
                }
            }
        });
        const QString question = QStringLiteral("其他用户已修改了以下项目：\n从业人数：其他用户保存的是 25，本机填写的是 99\n"
                                                "是否用本机的数据覆盖？\n选择“否”，本机的修改都不保存，窗口重新显示其他用户保存的企业信息。");
        if (answer != 0)
            sb->boxes.expect(question, answer);
        if (answer != 2)
            sb->boxes.expect(QStringLiteral("保存成功！"));
        form->dbedit_cyrs->setValue(99.0);
        form->L_saveClick();
        TESTKIT_VERIFY_BOXES(*sb);
        if (answer != 0) {
            QCOMPARE(sb->boxes.texts().first(), question);
            QCOMPARE(sb->boxes.shown().first().request.defaultButton, 2);
            QVERIFY2(thirdFailed.isEmpty(), qPrintable(thirdFailed));
        }
        QCOMPARE(scalar(QStringLiteral("select CYRS from ZOVO_DJ_NSRXX where NSRID=1")).toDouble(), staff);
        QCOMPARE(scalar(QStringLiteral("select ZCZE from ZOVO_DJ_NSRXX where NSRID=1")).toDouble(), assets);
        QCOMPARE(scalar(QStringLiteral("select ZGSWJG from ZOVO_DJ_NSRXX where NSRID=1")).toString(),
                 answer != 0 ? QStringLiteral("北京市朝阳区国家税务局") : QString());
        // The form shows what is stored: after No, the other workstation's entries.
        QCOMPARE(form->dbedit_cyrs->value().toDouble(), staff);
        QCOMPARE(form->dbedit_zcze->value().toDouble(), assets);
        QVERIFY(!DMSds->Conn->inTransaction());
    }

    // The database's own unique keys on the number and the name stand
    // behind the form's checks: a duplicate only they catch (here made by a
    // statement of the new-firm script) is told in the form's words on
    // either engine, and nothing of the save is kept.
    void aDuplicateTheDatabaseRefusesIsToldInTheFormsWords_data()
    {
        QTest::addColumn<QString>("copy");   // what the script's copy of the new firm keeps
        QTest::addColumn<QString>("message");
        QTest::newRow("number") << "NSRSBH, NSRMC || '分公司'" << "保存失败:纳税人识别号重复,请重新输入！";
        QTest::newRow("name") << "NSRSBH || '9', NSRMC" << "保存失败:纳税人名称重复,请重新输入！";
    }
    void aDuplicateTheDatabaseRefusesIsToldInTheFormsWords()
    {
        QFETCH(QString, copy);
        QFETCH(QString, message);
        exec(QStringLiteral("insert into ZOVO_DM_CSHDATA(ExeMod,xh,yxbz,sqltext) values ('newnsr',95,1,?)"),
             {QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID,NSRSBH,NSRMC) select NSRID + 100, %1 "
                             "from ZOVO_DJ_NSRXX where NSRID=[nsrid]").arg(copy)});
        open(QStringLiteral("ADD"));
        fillNew(QStringLiteral("110108000000011"), QStringLiteral("辛公司"));
        sb->boxes.expect(message);
        form->L_saveClick();
        QCOMPARE(sb->boxes.texts(), QStringList{message});
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_DJ_NSRXX")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_SWZBVALUE")), 0);
        QCOMPARE(form->mode(), QStringLiteral("ADD"));
        QVERIFY(!DMSds->Conn->inTransaction());
    }

    void theSaveRefusesWhatMustNotBeStored_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("result");
        QTest::newRow("number with a dash") << "NSRSBH" << QVariant(QStringLiteral("110108-00000001"))
                                            << "请输入正确纳税人识别号！";
        QTest::newRow("name with NUL") << "NSRMC" << QVariant(QStringLiteral("丙") + QChar(0) + QStringLiteral("公司"))
                                       << "企业信息的“NSRMC”含有空字符";
        QTest::newRow("address with NUL") << "ZCDZ" << QVariant(QStringLiteral("朝阳区") + QChar(0))
                                          << "企业信息的“ZCDZ”含有空字符";
        QTest::newRow("capital of 15 digits") << "ZCZB" << QVariant(1e14) << "企业信息的“ZCZB”超过14位整数";
        QTest::newRow("assets of 15 digits") << "ZCZE" << QVariant(-123456789012345.0) << "企业信息的“ZCZE”超过14位整数";
        // Texts put into the number fields: read as the form reads them, never stored as something else.
        QTest::newRow("assets typed with a wrong grouping")
            << "ZCZE typed" << QVariant(QStringLiteral("12,34"))
            << "“资产总额”填写的“12,34”不是有效的数字（千位分隔符“,”应每三位一个），请重新输入！";
        QTest::newRow("head count typed with a fraction") << "CYRS typed" << QVariant(QStringLiteral("12.5"))
                                                          << "“从业人数”填写的“12.5”不是整数，请填写不小于0的整数！";
    }
    void theSaveRefusesWhatMustNotBeStored()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, result);
        open(QStringLiteral("ADD"));
        fillNew(QStringLiteral("110108000000777"), QStringLiteral("丙公司"));
        // Put in as the form's own checks never see it: the save is a hook others call too.
        if (field == QLatin1String("NSRSBH"))
            form->dbedit_nsrbh->setText(value.toString());
        else if (field == QLatin1String("NSRMC"))
            form->dbedit_nsrmc->setText(value.toString());
        else if (field == QLatin1String("ZCZE"))
            form->dbedit_zcze->setValue(value);
        else if (field == QLatin1String("ZCZE typed"))
            form->dbedit_zcze->setText(value.toString());
        else if (field == QLatin1String("CYRS typed"))
            form->dbedit_cyrs->setText(value.toString());
        else
            form->record().setValue(field, value);
        QString answer;
        form->FSaveQyx(answer);
        QCOMPARE(answer, result);
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_DJ_NSRXX")), 0);
        QCOMPARE(form->mode(), QStringLiteral("ADD"));
    }

    // 资产总额 and 从业人数 typed as people type them, with real keys (full-width
    // ones committed by an input method): the save stores the figure read, a
    // head count whole. A text that is no figure of its kind is named with
    // the field, nothing is stored, and the text stays in the field to be put
    // right; put right, it is saved.
    void typedFiguresAreStoredAsRead_data()
    {
        QTest::addColumn<QString>("field");       // dbedit_zcze (万元) or dbedit_cyrs (人)
        QTest::addColumn<QString>("keys");        // typed key by key
        QTest::addColumn<QString>("committed");   // then committed by an input method
        QTest::addColumn<QString>("refusal");     // empty: saved
        QTest::addColumn<double>("stored");
        const QString assets = QStringLiteral("dbedit_zcze"), staff = QStringLiteral("dbedit_cyrs");
        const QString notAFigure = QStringLiteral("不是数字，请重新输入！");
        const QString grouping = QStringLiteral("不是有效的数字（千位分隔符“,”应每三位一个），请重新输入！");
        const QString notWhole = QStringLiteral("不是整数，请填写不小于0的整数！");
        QTest::newRow("assets") << assets << "1234.5" << "" << "" << 1234.5;
        QTest::newRow("assets grouped") << assets << "1,234.5" << "" << "" << 1234.5;
        QTest::newRow("assets in full-width digits") << assets << "" << QStringLiteral("１２３４.５") << "" << 1234.5;
        QTest::newRow("assets full-width, grouped") << assets << "" << QStringLiteral("１，２３４．５") << "" << 1234.5;
        QTest::newRow("assets, wrong grouping")
            << assets << "12,34" << "" << QStringLiteral("“资产总额”填写的“12,34”") + grouping << -1.0;
        QTest::newRow("assets, exponent") << assets << "1e5" << "" << QStringLiteral("“资产总额”填写的“1e5”") + notAFigure << -1.0;
        QTest::newRow("assets, inf") << assets << "inf" << "" << QStringLiteral("“资产总额”填写的“inf”") + notAFigure << -1.0;
        QTest::newRow("assets, ∞") << assets << "" << QStringLiteral("∞") << QStringLiteral("“资产总额”填写的“∞”") + notAFigure << -1.0;
        QTest::newRow("assets, NaN") << assets << "NaN" << "" << QStringLiteral("“资产总额”填写的“NaN”") + notAFigure << -1.0;
        QTest::newRow("assets of 15 whole digits")
            << assets << "123,456,789,012,345" << ""
            << QStringLiteral("“资产总额”填写的“123,456,789,012,345”超出允许的范围（整数部分不能超过14位），请重新输入！") << -1.0;
        QTest::newRow("head count grouped") << staff << "1,234" << "" << "" << 1234.0;
        QTest::newRow("head count in full-width digits") << staff << "" << QStringLiteral("１２") << "" << 12.0;
        QTest::newRow("head count, a fraction")
            << staff << "1,234.5" << "" << QStringLiteral("“从业人数”填写的“1,234.5”") + notWhole << -1.0;
        QTest::newRow("head count, a full-width fraction")
            << staff << "" << QStringLiteral("１２.５") << QStringLiteral("“从业人数”填写的“１２.５”") + notWhole << -1.0;
        QTest::newRow("head count, wrong grouping")
            << staff << "12,34" << "" << QStringLiteral("“从业人数”填写的“12,34”") + grouping << -1.0;
        QTest::newRow("head count, exponent") << staff << "1e3" << "" << QStringLiteral("“从业人数”填写的“1e3”") + notAFigure << -1.0;
        QTest::newRow("head count, NaN") << staff << "NaN" << "" << QStringLiteral("“从业人数”填写的“NaN”") + notAFigure << -1.0;
    }
    void typedFiguresAreStoredAsRead()
    {
        QFETCH(QString, field);
        QFETCH(QString, keys);
        QFETCH(QString, committed);
        QFETCH(QString, refusal);
        QFETCH(double, stored);
        open(QStringLiteral("ADD"));
        fillNew(QStringLiteral("110108000000777"), QStringLiteral("丙公司"));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        auto *edit = form->findChild<QLineEdit *>(field);
        auto typeInto = [edit](const QString &typed, const QString &byInputMethod) {
            QTest::mouseClick(edit, Qt::LeftButton);
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, typed);
            if (!byInputMethod.isEmpty()) {
                QInputMethodEvent typing;
                typing.setCommitString(byInputMethod);
                QApplication::sendEvent(edit, &typing);
            }
        };
        typeInto(keys, committed);
        QCOMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(edit->text(), keys + committed);
        sb->boxes.expect(refusal.isEmpty() ? QStringLiteral("保存成功！") : refusal);
        QTest::mouseClick(form->L_save, Qt::LeftButton);
        TESTKIT_VERIFY_BOXES(*sb);
        // The storage class of each value: a figure is never kept as text
        // (a server's column holds its declared type only).
        const QString typeOf = DMSds->Conn->onServer() ? QStringLiteral("pg_typeof") : QStringLiteral("typeof");
        const QString firm = QStringLiteral("select ZCZE, CYRS, cast(%1(ZCZE) as text), cast(%1(CYRS) as text) "
                                            "from ZOVO_DJ_NSRXX where NSRSBH = ?").arg(typeOf);
        if (stored < 0) {
            QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_DJ_NSRXX")), 0);
            QCOMPARE(QApplication::focusWidget(), edit);
            QCOMPARE(edit->text(), keys + committed);
            // Put right, the figure is saved.
            typeInto(QStringLiteral("1,234"), QString());
            sb->boxes.expect(QStringLiteral("保存成功！"));
            QTest::mouseClick(form->L_save, Qt::LeftButton);
            TESTKIT_VERIFY_BOXES(*sb);
            stored = 1234.0;
        }
        QSqlQuery q = DMSds->Conn->exec(firm, {QStringLiteral("110108000000777")});
        QVERIFY(q.next());
        const bool assets = field == QLatin1String("dbedit_zcze");
        QCOMPARE(q.value(0).toDouble(), assets ? stored : 800.0);
        QCOMPARE(q.value(1).toDouble(), assets ? 25.0 : stored);
        QVERIFY2(q.value(2).toString() != QLatin1String("text"), qPrintable(q.value(2).toString()));
        QVERIFY2(q.value(3).toString() != QLatin1String("text"), qPrintable(q.value(3).toString()));
        // The form shows what was stored, grouped.
        QCOMPARE(edit->text(), assets ? core::fixedText(stored, 2, QLocale::English) : core::fixedText(stored, 0, QLocale::English));
    }

    // A head count stored with a fraction by an earlier version shows it and
    // is named at the save, as the same count typed would be.
    void aHeadCountStoredWithAFractionIsNamed()
    {
        exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID,NSRSBH,NSRMC,QYLX_DM,SYKJZD_DM,JWDKFF,Hzhsff_dm,ZCZE,CYRS,GDS_DM,"
                            "SfWlqy,SFGXQY,HZNSQY,KYRQ,Sysl,DWXZ_DM) values "
                            "(1,'110105000000001','北京甲有限公司',7,1,265,416,900,35.5,11,0,0,0,'2005-06-01',25,3)"));
        GVs_NsrID = 1;
        GVs_Sykjzk = 1;
        open(QStringLiteral("UPDATE"));
        QCOMPARE(form->dbedit_cyrs->text(), QStringLiteral("35.50"));
        sb->boxes.expect(QStringLiteral("“从业人数”填写的“35.5”不是整数，请填写不小于0的整数！"));
        form->L_saveClick();
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(form->focusWidget(), form->dbedit_cyrs);
        QCOMPARE(scalar(QStringLiteral("select CYRS from ZOVO_DJ_NSRXX where NSRID = 1")).toDouble(), 35.5);
    }

    void theProgressLine()
    {
        QPointer<firm::TFrm_ProgressBar> w = firm::showSaveProgress();
        QVERIFY(w->isVisible());
        QCOMPARE(w->text(), QStringLiteral("正在保存数据请稍侯。。。。"));
        QCOMPARE(FindAppComponent(QStringLiteral("frm_progressbar")), w.data());
        w->close();
        QTRY_VERIFY(w.isNull());
    }
};

TESTKIT_MAIN_WITH_OTHER_WORKSTATION(TestFirmSave, otherWorkstation)
#include "tst_firmsave.moc"
