// The financial-statements wizard: its steps, the checks before an import,
// the import of the ticked statements, and the statement sheets and format
// form it opens by name from the SheetEntry package.
#include "frm_sds_cwbb.h"
#include "sheetfixture.h"

#include "loader.h"
#include "formregistry.h"
#include "sheetcontrol.h"
#include "sheetview.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace stest;

class TestFinStatement : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> m_box;

    static double line102(const QString &column, int line)
    {
        return scalar(QStringLiteral("select %1 from ZOVO_2008NSSBBMX where BBID = 102 and V2 = ?").arg(column),
                      {QString::number(line)})
            .toDouble();
    }

    // The sheet row of the income statement's line `line`.
    static int rowOf(gridsheet::SheetControl *cell, int line)
    {
        const int col = cell->workbook().findName(QStringLiteral("hc"))->range.col1;
        for (int r = 1; r <= cell->workbook().sheet(0)->rowCount(); ++r)
            if (cell->workbook().value(0, col, r).text == QString::number(line))
                return r;
        return -1;
    }

    // Types a figure into a cell as a person does, ending with Enter.
    static void typeInto(gridsheet::SheetControl *cell, int col, int row, const QString &text)
    {
        cell->MoveToCell(col, row);
        cell->view()->setFocus();
        if (cell->view()->beginEdit(QString(), true)) {
            cell->view()->editor()->setText(text);
            QTest::keyClick(cell->view()->editor(), Qt::Key_Return);
        }
    }

    // "查看" of the income statement in step 3: `look` runs on its sheet
    // (given the column of 本期数), then the sheet's "关闭" is clicked; a
    // sheet that stays open after that is closed by force and reported.
    void onTheSheet(TFrm_Sds_cwbb *form, const std::function<void(gridsheet::SheetControl *, int)> &look)
    {
        bool seen = false, stayed = false;
        QTimer::singleShot(0, form, [&] {
            auto *sheet = qobject_cast<core::TFrm_Sds_Base *>(QApplication::activeModalWidget());
            if (!sheet)
                return;
            seen = true;
            auto *cell = sheet->findChild<gridsheet::SheetControl *>(QStringLiteral("Cell"));
            if (cell)
                look(cell, cell->workbook().findName(QStringLiteral("bq"))->range.col1);
            sheet->findChild<QPushButton *>(QStringLiteral("B_Close"))->click();
            stayed = sheet->isVisible();
            if (stayed)
                sheet->done(0);
        });
        form->findChild<QPushButton *>(QStringLiteral("B_ck2"))->click();
        QVERIFY(seen);
        QVERIFY(!stayed);
    }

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
        TESTKIT_REQUIRE_ENGINE();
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
        else if (!stored.isEmpty())
            // The test files give line n the figure n*100 + 0.25 (+1 in the second
            // column), totals too, so no total is the sum of its lines: said once.
            m_box->boxes.expect(QStringLiteral("合计行与文件中其明细行之和不符，已按文件中的数字保存"));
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

    // An income statement file whose 营业利润 (line 18) is not the sum of its
    // lines, imported through the wizard and looked at with "查看":
    //   营业利润 = 主营业务利润 350 + 其他业务利润 20 - 营业费用 30 - 管理费用 100
    //              - 财务费用 10.50 = 229.50; the file says 239.50.
    //   利润总额 = 239.50 + 0 + 0 + 5 - 4.50 = 240.00, as the file says;
    //   净利润   = 240.00 - 60 = 180.00, as the file says.
    // The import names the line, the sheet shows the stored 239.50 and 240.00,
    // and closing asks only after the user changed a figure.
    void disagreeingTotalNamedAndShownAsStored()
    {
        core::GVs_Sykjzk = 1;
        TFrm_Sds_cwbb *form = wizard();
        form->fromFile()->setChecked(true);
        form->findChild<QPushButton *>(QStringLiteral("B_next1"))->click();
        form->tick(0)->setChecked(false);
        form->tick(2)->setChecked(false);
        form->fileBox(1)->setText(fixture(QStringLiteral("cwbb102_totals.xls")));
        m_box->boxes.expect(QStringLiteral("“三、营业利润（亏损以“－”号填列）”（行次18）本期数：文件中为239.50，明细行之和为229.50"));
        form->findChild<QPushButton *>(QStringLiteral("B_next2b"))->click();
        TESTKIT_VERIFY_BOXES(*m_box);
        QCOMPARE(form->step(), int(TFrm_Sds_cwbb::Step3));
        // Only that line is named (both columns carry the same figures).
        QCOMPARE(m_box->boxes.texts().last().count(QStringLiteral("明细行之和为")), 2);
        QCOMPARE(line102(QStringLiteral("V3"), 18), 239.5);

        // Looking: the stored figures; closing without a change asks nothing.
        double shownProfit = 0, shownTotal = 0, shownNet = 0;
        onTheSheet(form, [&](gridsheet::SheetControl *cell, int bq) {
            shownProfit = cell->GetCellDouble(bq, rowOf(cell, 18), 0);
            shownTotal = cell->GetCellDouble(bq, rowOf(cell, 27), 0);
            shownNet = cell->GetCellDouble(bq, rowOf(cell, 30), 0);
        });
        QCOMPARE(shownProfit, 239.5);
        QCOMPARE(shownTotal, 240.0);
        QCOMPARE(shownNet, 180.0);
        TESTKIT_VERIFY_BOXES(*m_box);

        // 管理费用 typed as 95: 营业利润 350 + 20 - 30 - 95 - 10.50 = 234.50,
        // 利润总额 234.50 + 5 - 4.50 = 235.00, 净利润 235.00 - 60 = 175.00.
        // Closing asks; "否" keeps the stored statement as it was.
        m_box->boxes.expect(QStringLiteral("数据已经发生改变，是否保存？"), 2);
        onTheSheet(form, [&](gridsheet::SheetControl *cell, int bq) {
            typeInto(cell, bq, rowOf(cell, 15), QStringLiteral("95"));
            shownProfit = cell->GetCellDouble(bq, rowOf(cell, 18), 0);
            shownTotal = cell->GetCellDouble(bq, rowOf(cell, 27), 0);
            shownNet = cell->GetCellDouble(bq, rowOf(cell, 30), 0);
        });
        QCOMPARE(shownProfit, 234.5);
        QCOMPARE(shownTotal, 235.0);
        QCOMPARE(shownNet, 175.0);
        TESTKIT_VERIFY_BOXES(*m_box);
        QCOMPARE(line102(QStringLiteral("V3"), 15), 100.0);
        QCOMPARE(line102(QStringLiteral("V3"), 18), 239.5);

        // The same change, "是" to the question: saved, the totals with it.
        m_box->boxes.expect(QStringLiteral("数据已经发生改变，是否保存？"), 1);
        m_box->boxes.expect(QStringLiteral("保存成功！"));
        onTheSheet(form, [&](gridsheet::SheetControl *cell, int bq) {
            typeInto(cell, bq, rowOf(cell, 15), QStringLiteral("95"));
        });
        TESTKIT_VERIFY_BOXES(*m_box);
        QCOMPARE(line102(QStringLiteral("V3"), 15), 95.0);
        QCOMPARE(line102(QStringLiteral("V3"), 18), 234.5);
        QCOMPARE(line102(QStringLiteral("V3"), 30), 175.0);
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
                                                    "where ConName = 'miCwbb' and lx = '9' and yxbz = 1"));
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
