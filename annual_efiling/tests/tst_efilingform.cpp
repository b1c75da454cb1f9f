// The e-filing form: the kinds by accounting standard, the picker over the
// stored reports, the refusals of the commit, file mode writing the annual
// return (and its error log), the folder picker, and database mode writing
// into the client stand-in and handing over only after success.

#include "efilingfixture.h"
#include "frm_sds_dzsb.h"
#include "apppaths.h"
#include "sheetcontrol.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace efilingtest;

namespace {

std::unique_ptr<TFrm_Sds_DZSB> openForm(const QString &kind = QString())
{
    std::unique_ptr<TFrm_Sds_DZSB> form(core::newForm<TFrm_Sds_DZSB>());
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->is_ParamStr = kind;
    form->show();
    return form;
}

QStringList kinds(QTreeWidget *tree)
{
    QStringList out;
    for (QTreeWidgetItem *i : tree->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive))
        out << i->data(0, Qt::UserRole).toString();
    return out;
}

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("(missing)");
}

} // namespace

class TestEfilingForm : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    // A standard that is not positive counts as 1: the kinds of standard 1
    // and of both are listed, those of standard 2 are not.
    void kindsByStandard_data()
    {
        QTest::addColumn<int>("standard");
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("absent");
        QTest::newRow("0") << 0 << QStringLiteral("1") << QStringLiteral("2");
        QTest::newRow("-1") << -1 << QStringLiteral("1") << QStringLiteral("2");
        QTest::newRow("2") << 2 << QStringLiteral("2") << QStringLiteral("1");
    }
    void kindsByStandard()
    {
        QFETCH(int, standard);
        QFETCH(QString, listed);
        QFETCH(QString, absent);
        Fixture fx;
        core::GVs_Sykjzk = standard;
        auto form = openForm();
        const QStringList shown = kinds(form->cxDBTL_DZSB);
        QVERIFY(shown.contains(QStringLiteral("511")));
        QVERIFY(shown.contains(listed));
        QVERIFY(!shown.contains(absent));
        QCOMPARE(form->kind(), QStringLiteral("511"));
        QVERIFY(!form->cxDBTL_DZSB->isEnabled());
        QVERIFY(form->cxRB_RpSb->isChecked());
    }

    // A picker workbook that is missing or unreadable: its message, and the
    // form is disabled.
    void pickerWorkbookProblems_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QByteArray() << QStringLiteral("读入纳税申报表模板文件出现错误，文件不存在；");
        QTest::newRow("not a workbook") << QByteArray("PK\x03\x04") << QStringLiteral("读入纳税申报表模板文件出现错误，文件格式错误；");
    }
    void pickerWorkbookProblems()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        Fixture fx;
        // The sandbox's own template folder in place of the link to the build's.
        const QString templates = fx.sb().programDir() + QStringLiteral("/Template");
        QVERIFY(QFileInfo(templates).isSymLink());
        QVERIFY(QFile::remove(templates));
        QVERIFY(QDir().mkpath(templates));
        if (!content.isEmpty())
            fx.sb().writeFile(QStringLiteral("program/Template/730211.dll"), content);
        fx.sb().boxes.expect(message);
        auto form = openForm();
        TESTKIT_VERIFY_BOXES(fx.sb());
        QVERIFY(!form->P_Main->isEnabled());
    }

    // Kind 511 lists the annual return and the related-party report, both
    // ticked; the period of the last row is the filing's.
    void pickerListsTheStoredReports()
    {
        Fixture fx;
        fx.storeReturn();
        fx.storeRelatedParty();
        auto form = openForm(QStringLiteral("511"));
        gridsheet::SheetControl *s = form->Cell_BB;
        QCOMPARE(form->pickerRows(), 2);
        QCOMPARE(s->GetCellDouble(1, 3, 0), 1.0);
        QCOMPARE(s->GetCellString(3, 3, 0), QStringLiteral("企业所得税年度纳税申报表（主表）"));
        QCOMPARE(s->GetCellString(5, 3, 0), QStringLiteral("2008-01-01"));
        QCOMPARE(s->GetCellString(9, 3, 0), QStringLiteral("51101"));
        QCOMPARE(s->GetCellString(10, 3, 0), QStringLiteral("7"));
        QCOMPARE(s->GetCellDouble(1, 5, 0), 1.0);
        QCOMPARE(s->GetCellString(3, 5, 0), QStringLiteral("企业年度关联业务往来报告表"));
        QCOMPARE(s->GetCellString(7, 5, 0), QStringLiteral("2008-12-31"));
        QCOMPARE(s->GetCellString(9, 5, 0), QStringLiteral("601"));
        QCOMPARE(s->GetRowHeight(5, 0), 22);
        QCOMPARE(form->base().ssqr, QStringLiteral("2008-01-01"));
        QCOMPARE(form->base().sszr, QStringLiteral("2008-12-31"));
    }

    // What the commit refuses, each with its message and nothing written.
    void commitRefusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        // The annual return is built when the form opens; the statements are not.
        QTest::newRow("nothing stored") << QStringLiteral("empty") << QStringLiteral("没有需要电子申报的申报数据！");
        QTest::newRow("nothing ticked") << QStringLiteral("untick") << QStringLiteral("没有选择申报数据！");
        QTest::newRow("no folder") << QStringLiteral("nofolder") << QStringLiteral("请输入软盘申报文件存储路径！");
        // Figures saved since the return was built, and the calculation
        // that would bring them current fails: nothing is filed.
        QTest::newRow("calculation fails") << QStringLiteral("calcfails") << QStringLiteral("纳税调整计算失败：计算步骤");
        QTest::newRow("no name pattern") << QStringLiteral("noname") << QStringLiteral("未设置软盘申报文件名称!");
    }
    void commitRefusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        Fixture fx;
        if (setup != QLatin1String("empty"))
            fx.storeReturn();
        if (setup == QLatin1String("calcfails")) {
            exec(QStringLiteral("insert into ZOVO_DM_CALSTEP (id, nd, xh, sykjzd, swzbid, ColName, Cal, source) values "
                                "((select max(id) + 1 from ZOVO_DM_CALSTEP), 2008, 9999, 0, (select min(id) from ZOVO_DM_SWZB), "
                                "'zzje', '[999999,zzje]', 'test')"));
            QCOMPARE(ZovoSetCalParamNstz(1, 2008, 0), QStringLiteral("0"));
        }
        if (setup == QLatin1String("noname"))
            exec(QStringLiteral("update ZOVO_DM_BBLX set xmlfilename = null where lxdm = '511'"));
        auto form = openForm(setup == QLatin1String("empty") ? QStringLiteral("财务报表") : QString());
        if (setup == QLatin1String("untick"))
            form->Cell_BB->SetCellDouble(1, 3, 0, 0);
        const QString folder = fx.sb().root() + QStringLiteral("/out");
        QDir().mkpath(folder);
        if (setup != QLatin1String("nofolder"))
            form->cxBE_Path->setText(folder);
        fx.sb().boxes.expect(message);
        form->LCommit->click();
        TESTKIT_VERIFY_BOXES(fx.sb());
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
    }

    // File mode writes the annual return under the pattern's name in the
    // folder, whether or not the folder ends with a separator.
    void fileModeWritesTheReturn_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("without separator") << QString();
        QTest::newRow("with separator") << QStringLiteral("/");
    }
    void fileModeWritesTheReturn()
    {
        QFETCH(QString, suffix);
        Fixture fx;
        fx.storeReturn(QStringLiteral("A&B <公司>"));
        auto form = openForm();
        const QString folder = fx.sb().root() + QStringLiteral("/out");
        QDir().mkpath(folder);
        form->cxBE_Path->setText(folder + suffix);
        const QString path = folder + QStringLiteral("/taxML_QysdsNdA_20080101_20081231_") + kTaxpayer + QStringLiteral("_v1.xml");
        fx.sb().boxes.expect(QStringLiteral("软盘申报数据文件:") + QDir::toNativeSeparators(path) + QStringLiteral("生成成功！"));
        form->ICommit->click();
        TESTKIT_VERIFY_BOXES(fx.sb());
        QCOMPARE(form->fileName(), path);
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(form->ICommit->isEnabled() && form->LCommit->isEnabled());
        QVERIFY(!form->P_Msg->isVisible());
    }

    // Both reports ticked: the annual return and the related-party report
    // are written side by side, and the related-party run log is kept.
    void fileModeWritesBothReports()
    {
        Fixture fx;
        fx.storeReturn();
        fx.storeRelatedParty();
        auto form = openForm();
        const QString folder = fx.sb().root() + QStringLiteral("/out");
        QDir().mkpath(folder);
        form->cxBE_Path->setText(folder);
        fx.sb().boxes.expect(QStringLiteral("taxML_QysdsNdA_20080101_20081231_") + kTaxpayer + QStringLiteral("_v1.xml生成成功！"));
        fx.sb().boxes.expect(QStringLiteral("taxML_QysdsGlqyNd_20080101_20081231_") + kTaxpayer + QStringLiteral("_v10.xml 生成成功！"));
        form->LCommit->click();
        TESTKIT_VERIFY_BOXES(fx.sb());
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
        const QString log = readAll(QDir(desk::userFolder()).filePath(QStringLiteral("glyw.log")));
        QVERIFY2(log.startsWith(QStringLiteral("表1无数据！")), qPrintable(log));
    }

    // A failed export shows its message and keeps the text built so far in
    // ErrorXml.Log; no file is written.
    void fileModeFailureLogsTheText()
    {
        Fixture fx;
        fx.storeReturn();
        exec(QStringLiteral("delete from ZOVO_2008NSSBBMX where BBID = 51101"));
        auto form = openForm();
        const QString folder = fx.sb().root() + QStringLiteral("/out");
        QDir().mkpath(folder);
        form->cxBE_Path->setText(folder);
        fx.sb().boxes.expect(QStringLiteral("年度申报表数据不存在，不能电子申报！"));
        form->LCommit->click();
        TESTKIT_VERIFY_BOXES(fx.sb());
        const QString log = readAll(QDir(desk::userFolder()).filePath(QStringLiteral("ErrorXml.Log")));
        QVERIFY2(log.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>")), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("<nsrsbh>") + kTaxpayer + QStringLiteral("</nsrsbh>")));
        QCOMPARE(form->Memo1->toPlainText(), log);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
    }

    // The folder can be typed, as the message asks; it comes back the next
    // time the form opens. A folder the file could not be written to (one
    // under a regular file) is not offered the next time: the last folder
    // written to is.
    void typedFolderIsRemembered()
    {
        Fixture fx;
        fx.storeReturn();
        auto form = openForm();
        QVERIFY(form->cxBE_Path->text().isEmpty());
        const QString folder = fx.sb().root() + QStringLiteral("/typed");
        QDir().mkpath(folder);
        form->cxBE_Path->setFocus();
        QTest::keyClicks(form->cxBE_Path, folder);
        fx.sb().boxes.expect(QStringLiteral("生成成功！"));
        QTest::mouseClick(form->LCommit, Qt::LeftButton);
        TESTKIT_VERIFY_BOXES(fx.sb());
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
        form.reset();
        auto again = openForm();
        QCOMPARE(again->cxBE_Path->text(), folder);

        QFile plain(fx.sb().root() + QStringLiteral("/plain.txt"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        const QString unwritable = plain.fileName() + QStringLiteral("/out");
        again->cxBE_Path->clear();
        again->cxBE_Path->setFocus();
        QTest::keyClicks(again->cxBE_Path, unwritable);
        fx.sb().boxes.expect(QStringLiteral("不能写入"));
        QTest::mouseClick(again->LCommit, Qt::LeftButton);
        TESTKIT_VERIFY_BOXES(fx.sb());
        again.reset();
        QCOMPARE(openForm()->cxBE_Path->text(), folder);
    }

    // Another person's client on the same machine (another runtime folder)
    // is neither raised nor taken for this user's: the filing starts this
    // user's client.
    void anotherUsersClientIsLeftAlone()
    {
        Fixture fx;
        fx.storeReturn();
        const QString program = fx.installClient();
        const QString other = fx.sb().root() + QStringLiteral("/other-client");
        QDir().mkpath(other + QStringLiteral("/bin"));
        QVERIFY(QFile::copy(qEnvironmentVariable("TAXDESK_PROGRAM_DIR") + QStringLiteral("/efileclient"),
                            other + QStringLiteral("/bin/dzsb")));
        const QString otherRun = fx.sb().root() + QStringLiteral("/other-run");
        QDir().mkpath(otherRun);
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRun);
        env.insert(QStringLiteral("TAXDESK_EFILECLIENT_LIFETIME"), QStringLiteral("60000"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        client.setProcessEnvironment(env);
        client.start(other + QStringLiteral("/bin/dzsb"), {});
        QVERIFY(client.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(readAll(other + QStringLiteral("/record.txt")).contains(QStringLiteral("activations=0")), 20000);
        QCOMPARE(filingdb::probeRunningClient(), filingdb::ClientProbe::NotRunning);

        auto form = openForm();
        form->cxRB_WsSb->setChecked(true);
        fx.sb().boxes.expect(QStringLiteral("网上申报成功：企业所得税年度纳税申报表（主表）已写入电子申报系统"));
        form->LCommit->click();
        TESTKIT_VERIFY_BOXES(fx.sb());
        QCOMPARE(fx.sb().launches.launches.size(), 1);
        QCOMPARE(fx.sb().launches.launches.first().target, program);
        QVERIFY(readAll(other + QStringLiteral("/record.txt")).contains(QStringLiteral("activations=0")));
        client.kill();
        client.waitForFinished(5000);
    }

    // The folder comes from the folder picker loaded by name.
    void folderPicker()
    {
        Fixture fx;
        auto form = openForm();
        const QString folder = fx.sb().root() + QStringLiteral("/picked");
        QDir().mkpath(folder);
        fx.sb().fileDialogs.answerFile(folder);
        form->cxBE_PathButton->click();
        QCOMPARE(QDir::cleanPath(form->cxBE_Path->text()), folder);
    }

    // Database mode: the annual return goes into the client's tables, the
    // client is handed the module code and started, and the status lines are
    // kept in WsSb.Log without the data source's password.
    void databaseModeFilesAndHandsOver()
    {
        PlainLocale plain;
        Fixture fx;
        fx.storeReturn(QStringLiteral("O'Neil 公司"));
        const QString program = fx.installClient();
        auto form = openForm();
        form->cxRB_WsSb->setChecked(true);
        form->Cell_BB->SetCellDouble(1, 5, 0, 0);
        fx.sb().boxes.expect(QStringLiteral("网上申报成功：企业所得税年度纳税申报表（主表）已写入电子申报系统"));
        form->LCommit->click();
        TESTKIT_VERIFY_BOXES(fx.sb());
        QCOMPARE(fx.client.rows(QStringLiteral("select sbbh, nsrsbh, sz, ssqr, sszr, ybse, sbzt from zs_jb")),
                 QStringList{QStringLiteral("1|") + kTaxpayer + QStringLiteral("|ND|2008-01-01|2008-12-31|0|4")});
        // The client reads the firm's name as it was filed.
        QCOMPARE(fx.client.odbcRows(QStringLiteral("select sbbh, bbid, bblx, v1, v2 from zs_bb order by bbid")),
                 (QStringList{QStringLiteral("1|51101|511|") + kTaxpayer + QStringLiteral("|O'Neil 公司"),
                              QStringLiteral("1|51106|511|") + kTaxpayer + QStringLiteral("|O'Neil 公司")}));
        QCOMPARE(fx.client.rows(QStringLiteral("select bbid, xh, v1 from zs_bbmx order by bbid, xh")),
                 (QStringList{QStringLiteral("51101|1|100000"), QStringLiteral("51101|2|2500.5"),
                              QStringLiteral("51106|1|100000"), QStringLiteral("51106|2|2500.5")}));
        QCOMPARE(fx.handedOff(QStringLiteral("dzsbmk")), QStringLiteral("51ZOVO"));
        QCOMPARE(fx.sb().launches.launches.size(), 1);
        QCOMPARE(fx.sb().launches.launches.first().target, program);
        const QString log = readAll(QDir(desk::userFolder()).filePath(QStringLiteral("WsSb.Log")));
        QVERIFY2(log.contains(QStringLiteral("Sbbh = 1")), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("Dzsb.DataTarget = DSN=")));
        QVERIFY(!log.contains(fx.client.source->password()));

        // Filed again: the earlier return of the period is replaced after the
        // question, under a new number.
        fx.sb().boxes.expect(QStringLiteral("企业所得税年度纳税申报表已录入，是否覆盖？"), 1);
        fx.sb().boxes.expect(QStringLiteral("网上申报成功："));
        form->LCommit->click();
        TESTKIT_VERIFY_BOXES(fx.sb());
        QCOMPARE(fx.client.rows(QStringLiteral("select distinct sbbh from zs_bbmx")), QStringList{QStringLiteral("2")});
        QCOMPARE(fx.client.scalar(QStringLiteral("select count(*) from zs_jb")).toInt(), 1);

        // Refused: the run ends with a word that nothing was written and the
        // client was not started, and the client keeps the earlier filing.
        const int launches = fx.sb().launches.launches.size();
        fx.sb().boxes.expect(QStringLiteral("企业所得税年度纳税申报表已录入，是否覆盖？"), 2);
        fx.sb().boxes.expect(QStringLiteral("网上申报没有完成：企业所得税年度纳税申报表（主表）没有写入电子申报系统，电子申报系统没有启动。"));
        form->LCommit->click();
        TESTKIT_VERIFY_BOXES(fx.sb());
        QCOMPARE(fx.client.rows(QStringLiteral("select distinct sbbh from zs_bbmx")), QStringList{QStringLiteral("2")});
        QCOMPARE(fx.sb().launches.launches.size(), launches);
    }

    // Each report goes to the client with its own period: the related-party
    // report, listed after the return, covers the whole year, and the return
    // of a firm that began in May must not take that period.
    void databaseModeFilesTheReturnForItsOwnPeriod()
    {
        Fixture fx;
        fx.storeReturn(QStringLiteral("北京示例科技有限公司"), QStringLiteral("2008-05-01"));
        fx.storeRelatedParty();
        fx.installClient();
        auto form = openForm();
        QCOMPARE(form->Cell_BB->GetCellString(9, 5, 0), QStringLiteral("601"));
        form->cxRB_WsSb->setChecked(true);
        form->Cell_BB->SetCellDouble(1, 5, 0, 0);
        fx.sb().boxes.expect(QStringLiteral("网上申报成功："));
        form->LCommit->click();
        TESTKIT_VERIFY_BOXES(fx.sb());
        QCOMPARE(fx.client.rows(QStringLiteral("select ssqr, sszr from zs_jb")), QStringList{QStringLiteral("2008-05-01|2008-12-31")});
    }

    // Figures saved since the return was built (a save marks it out of
    // date): the filing brings it current itself — calculation, rebuild —
    // and files the rebuilt return, never the old one.
    void outOfDateReturnIsRebuiltBeforeFiling()
    {
        Fixture fx;
        fx.storeReturn();
        QCOMPARE(ZovoSetCalParamNstz(1, 2008, 0), QStringLiteral("0"));
        auto form = openForm();
        // Already current when the picker is shown: the row is the rebuilt return.
        QCOMPARE(ZovoCheckIsCalNstz(1, 2008), 1);
        QCOMPARE(ZovoCheckIsCalSbb(1, 2008), 1);
        const QString number = scalar(QStringLiteral("select SBBH from ZOVO_2008NSSBB where NSRID = 1 and BBID = 51101")).toString();
        QVERIFY(number != QLatin1String("7"));
        QCOMPARE(form->Cell_BB->GetCellString(10, 3, 0), number);
        // The hand-stored lines are gone: the run wrote the empty firm's lines.
        QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_2008NSSBBMX where NSRID = 1 and V1 = '2500.5'")).toInt(), 0);
        QVERIFY(scalar(QStringLiteral("select count(*) from ZOVO_2008NSSBBMX where NSRID = 1 and BBID = 51101")).toInt() > 2);

        // Another save while the form is open: the commit rebuilds again.
        QCOMPARE(ZovoSetCalParamNstz(1, 2008, 0), QStringLiteral("0"));
        const QString folder = fx.sb().root() + QStringLiteral("/out");
        QDir().mkpath(folder);
        form->cxBE_Path->setText(folder);
        fx.sb().boxes.expect(QStringLiteral("生成成功！"));
        form->Cell_BB->SetCellDouble(1, 5, 0, 0);
        form->LCommit->click();
        TESTKIT_VERIFY_BOXES(fx.sb());
        QCOMPARE(ZovoCheckIsCalSbb(1, 2008), 1);
        const QString again = scalar(QStringLiteral("select SBBH from ZOVO_2008NSSBB where NSRID = 1 and BBID = 51101")).toString();
        QVERIFY(again != number);
        QCOMPARE(form->Cell_BB->GetCellString(10, 3, 0), again);
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
    }

    // A transfer that stops leaves the client's database as it was and does
    // not hand over.
    void databaseModeStopsBeforeTheHandOff_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("taxpayer");
        QTest::addColumn<QString>("message");
        QTest::newRow("old client") << QStringLiteral("4.6") << kTaxpayer
                                    << QStringLiteral("电子申报数据库版本过低，请使用4.7或4.7以上版本！");
        QTest::newRow("other taxpayer") << QStringLiteral("4.7") << QStringLiteral("110108000000009")
                                        << QStringLiteral("Autovel纳税人识别号110108000000001 与电子申报系统纳税人识别号110108000000009 不一致！");
    }
    void databaseModeStopsBeforeTheHandOff()
    {
        QFETCH(QString, version);
        QFETCH(QString, taxpayer);
        QFETCH(QString, message);
        efileclient::ClientContents contents;
        contents.version = version;
        contents.taxpayerNumber = taxpayer;
        Fixture fx(contents);
        fx.storeReturn();
        fx.installClient();
        auto form = openForm();
        form->cxRB_WsSb->setChecked(true);
        fx.sb().boxes.expect(message);
        fx.sb().boxes.expect(QStringLiteral("网上申报没有完成：企业所得税年度纳税申报表（主表）没有写入电子申报系统"));
        form->LCommit->click();
        TESTKIT_VERIFY_BOXES(fx.sb());
        QCOMPARE(fx.client.scalar(QStringLiteral("select count(*) from zs_sbbh")).toInt(), 0);
        QCOMPARE(fx.client.scalar(QStringLiteral("select count(*) from zs_bbmx")).toInt(), 0);
        QVERIFY(fx.sb().launches.launches.isEmpty());
        QCOMPARE(fx.handedOff(QStringLiteral("dzsbmk")), QString());
    }
};

QTEST_MAIN(TestEfilingForm)
#include "tst_efilingform.moc"
