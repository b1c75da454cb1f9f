// The financial-statements wizard: its steps, the checks before an import,
// the import of the ticked statements, and the statement sheets and format
// form it opens by name from the SheetEntry package.
#include "frm_sds_cwbb.h"
#include "sheetfixture.h"

#include "loader.h"
#include "formregistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

using namespace stest;

class TestFinStatement : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> m_box;

    TFrm_Sds_cwbb *wizard()
    {
        auto *form = core::newForm<TFrm_Sds_cwbb>();
        form->setObjectName(QStringLiteral("Frm_Sds_cwbb"));
        form->FormShow(form);
        return form;
    }

private slots:
    void initTestCase()
    {
        m_box = std::make_unique<testkit::Sandbox>();
        m_box->openYearDb(2008);
        addFirms();
    }

    void init()
    {
        loginAs(1);
        exec(QStringLiteral("delete from ZOVO_2008NSSBB"));
        exec(QStringLiteral("delete from ZOVO_2008NSSBBMX"));
        m_box->boxes.clear();
    }

    void cleanupTestCase()
    {
        core::unLoad_bpl(QStringLiteral("SheetEntry.bpl"));
        core::shutdownDataModule();
        m_box.reset();
    }

    void steps()
    {
        TFrm_Sds_cwbb *form = wizard();
        QCOMPARE(form->windowTitle(), QStringLiteral("财务报表填写"));
        QCOMPARE(form->step(), int(TFrm_Sds_cwbb::Step1));
        QVERIFY(form->byHand()->isChecked());
        form->nextFromStep1();
        QCOMPARE(form->step(), int(TFrm_Sds_cwbb::Step2a));
        form->back();
        form->fromFile()->setChecked(true);
        form->nextFromStep1();
        QCOMPARE(form->step(), int(TFrm_Sds_cwbb::Step2b));
        // No accounting link for the firm: the boxes stay empty.
        for (int k = 0; k < 3; ++k) {
            QVERIFY(form->tick(k)->isChecked());
            QVERIFY(form->fileBox(k)->text().isEmpty());
        }
        form->tick(1)->setChecked(false);
        QVERIFY(!form->fileBox(1)->isEnabled());
        QVERIFY(!form->browseButton(1)->isEnabled());
        QCOMPARE(form->getbbid(0), 101);
        QCOMPARE(form->getbbid(1), 0);
        core::freeForm(form);
    }

    void importChecks_data()
    {
        QTest::addColumn<int>("standard");
        QTest::addColumn<QList<bool>>("ticked");
        QTest::addColumn<QStringList>("files");   // fixture names; "" none; "/..." a path as is
        QTest::addColumn<QString>("message");     // "" for step 3
        QTest::addColumn<QList<int>>("stored");
        QTest::newRow("all unticked") << 1 << QList<bool>{false, false, false} << QStringList{"", "", ""} << ""
                                      << QList<int>{};
        QTest::newRow("empty box first") << 1 << QList<bool>{true, true, true}
                                         << QStringList{"", "cwbb102.xls", "cwbb103.xls"} << "请选择资产负债表路径！"
                                         << QList<int>{};
        QTest::newRow("empty income box") << 1 << QList<bool>{true, true, false}
                                          << QStringList{"cwbb101.xls", "", ""} << "请选择利润表路径！" << QList<int>{};
        QTest::newRow("missing file") << 1 << QList<bool>{false, false, true}
                                      << QStringList{"", "", "/nowhere/cash.xls"} << "文件  /nowhere/cash.xls 不存在"
                                      << QList<int>{};
        QTest::newRow("three, standard 1") << 1 << QList<bool>{true, true, true}
                                           << QStringList{"cwbb101.xls", "cwbb102.xls", "cwbb103.xls"} << ""
                                           << QList<int>{101, 102, 103};
        QTest::newRow("two, standard 2") << 2 << QList<bool>{true, false, true}
                                         << QStringList{"cwbb201.xls", "cwbb202.xls", "cwbb203.xls"} << ""
                                         << QList<int>{201, 203};
        QTest::newRow("one fails, the others stay") << 1 << QList<bool>{true, true, false}
                                                    << QStringList{"cwbb101_text.xls", "cwbb102.xls", ""}
                                                    << "报表101明细导入失败：数据类型错误" << QList<int>{102};
    }
    void importChecks()
    {
        QFETCH(int, standard);
        QFETCH(QList<bool>, ticked);
        QFETCH(QStringList, files);
        QFETCH(QString, message);
        QFETCH(QList<int>, stored);
        core::GVs_Sykjzk = standard;
        TFrm_Sds_cwbb *form = wizard();
        form->fromFile()->setChecked(true);
        form->nextFromStep1();
        for (int k = 0; k < 3; ++k) {
            form->tick(k)->setChecked(ticked.at(k));
            const QString f = files.at(k);
            form->fileBox(k)->setText(f.isEmpty() || f.startsWith('/') ? f : fixture(f));
        }
        if (!message.isEmpty())
            m_box->boxes.expect(message);
        form->importAndGoOn();
        TESTKIT_VERIFY_BOXES(*m_box);
        QCOMPARE(form->step(), int(message.isEmpty() ? TFrm_Sds_cwbb::Step3 : TFrm_Sds_cwbb::Step2b));
        QList<int> ids;
        for (const QVariant &v : [] {
                 QList<QVariant> out;
                 QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select BBID from ZOVO_2008NSSBB order by BBID"));
                 while (q.next())
                     out << q.value(0);
                 return out;
             }())
            ids << v.toInt();
        QCOMPARE(ids, stored);
        // The wizard's import stores an empty amount as empty, dated today.
        if (stored.contains(103))
            QCOMPARE(scalar(QStringLiteral("select V3 from ZOVO_2008NSSBBMX where BBID = 103 and XH = 9")).toString(),
                     QString());
        core::freeForm(form);
    }

    // "录入" and "查看" open the statement's sheet from SheetEntry, by the
    // firm's standard and the statement's period.
    void opensTheSheet_data()
    {
        QTest::addColumn<int>("standard");
        QTest::addColumn<int>("k");
        QTest::addColumn<int>("bbid");
        QTest::addColumn<QString>("ssqr");
        QTest::addColumn<QString>("caption");
        QTest::newRow("balance sheet") << 1 << 0 << 101 << "20081201" << "资产负债表";
        QTest::newRow("income, standard 2") << 2 << 1 << 202 << "20081201" << "利润表";
        QTest::newRow("cash flow") << 1 << 2 << 103 << "20080101" << "现金流量表";
    }
    void opensTheSheet()
    {
        QFETCH(int, standard);
        QFETCH(int, k);
        QFETCH(int, bbid);
        QFETCH(QString, ssqr);
        QFETCH(QString, caption);
        core::GVs_Sykjzk = standard;
        TFrm_Sds_cwbb *form = wizard();
        bool seen = false;
        QTimer::singleShot(0, form, [&] {
            auto *sheet = qobject_cast<core::TFrm_Sds_Base *>(QApplication::activeModalWidget());
            QVERIFY(sheet);
            seen = true;
            QCOMPARE(sheet->objectName(), QStringLiteral("FrmZovoCell"));
            QCOMPARE(sheet->ii_bbid, bbid);
            QCOMPARE(sheet->is_ssqr, ssqr);
            QCOMPARE(sheet->is_sszr, QStringLiteral("20081231"));
            QCOMPARE(sheet->windowTitle(), caption);
            QVERIFY(sheet->ii_sbbh > 0);   // nothing stored yet: a new number
            sheet->close();
        });
        form->showcwbb(k);
        QVERIFY(seen);
        TESTKIT_VERIFY_BOXES(*m_box);
        QVERIFY(core::Check_bpl(QStringLiteral("SheetEntry.bpl")) >= 0);   // left loaded
        QVERIFY(!core::FindAppForm(QStringLiteral("FrmZovoCell")));
        core::freeForm(form);
    }

    void opensTheFormats()
    {
        core::GVs_Sykjzk = 2;
        TFrm_Sds_cwbb *form = wizard();
        bool seen = false;
        QTimer::singleShot(0, form, [&] {
            auto *formats = qobject_cast<core::TFrm_Sds_Base *>(QApplication::activeModalWidget());
            QVERIFY(formats);
            seen = true;
            QCOMPARE(formats->windowTitle(), QStringLiteral("报表格式设置"));
            QCOMPARE(formats->ii_bbid, 0);
            auto *cancel = formats->findChild<QPushButton *>(QStringLiteral("L_cencel"));
            QVERIFY(cancel);
            QCOMPARE(cancel->text(), QStringLiteral("取消[&C]"));
            cancel->click();
        });
        form->openFormats();
        QVERIFY(seen);
        core::freeForm(form);
    }

    // The main window's "财务报表" row opens the wizard: its package by name.
    void theMenuRowOpensTheWizard()
    {
        const QStringList row = rows(QStringLiteral("select BplName, formName from ZOVO_DM_MainFormCon1 "
                                                    "where ConName = 'miCwbb' and lx = 9 and yxbz = 1"));
        QCOMPARE(row.size(), 1);
        QString message;
        core::TFrm_Sds_Base *form =
            core::Load_bpl_form_base(row.first().section('|', 0, 0), row.first().section('|', 1, 1), message);
        QCOMPARE(message, QStringLiteral("0"));
        QVERIFY(form);
        QCOMPARE(form->objectName(), QStringLiteral("Frm_Sds_cwbb"));
        core::freeForm(form);
        core::unLoad_bpl(QStringLiteral("FinStatement.bpl"));
        QVERIFY(!core::FormRegistry::instance().isRegistered(QStringLiteral("TFrm_Sds_cwbb")));
    }
};

QTEST_MAIN(TestFinStatement)
#include "tst_finstatement.moc"
