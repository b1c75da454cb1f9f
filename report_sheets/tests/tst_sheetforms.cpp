// The report sheet, the import dialog and the format form, headless: a
// stored statement opened, corrected and saved; a template that does not open
// never saved over the stored statement; the import command; the formats kept,
// discarded and restored.
#include "sheetentryforms.h"
#include "sheetfixture.h"
#include "sheetcontrol.h"
#include "sheetview.h"
#include "statementimport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QtTest>

using namespace stest;

namespace {

TFrmZovoCell *openSheet(int bbid, const QString &ssqr = QStringLiteral("20081201"))
{
    auto *form = core::newForm<TFrmZovoCell>();
    form->setObjectName(QStringLiteral("FrmZovoCell"));
    form->ii_bbid = bbid;
    form->is_ssqr = ssqr;
    form->is_sszr = QStringLiteral("20081231");
    form->is_lbrq = QStringLiteral("200935");
    form->FormShow(form);
    return form;
}

// The row of the line numbered `line` in the column of the variable `hcName`.
int rowOfLine(gridsheet::SheetControl *cell, const QString &hcName, int line)
{
    const int col = cell->workbook().findName(hcName)->range.col1;
    for (int r = 1; r <= cell->workbook().sheet(0)->rowCount(); ++r)
        if (cell->workbook().value(0, col, r).text == QString::number(line))
            return r;
    return -1;
}

QString formats(int bbid)
{
    return rows(QStringLiteral("select id, yhValue from Zovo_dm_cwbbgs where bbid = ? order by id"), {bbid}).join(';');
}

} // namespace

class TestSheetForms : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> m_box;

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
        exec(QStringLiteral("update Zovo_dm_cwbbgs set yhValue = mrValue"));
        exec(QStringLiteral("update ZOVO_dm_bbdm set bbfilename = 'cwbb' || id || '.tpl'"));
        m_box->boxes.clear();
    }

    void cleanupTestCase()
    {
        core::shutdownDataModule();
        m_box.reset();
    }

    // The wizard's old report id opens the balance sheet; the stored statement
    // is found by its period, corrected and saved.
    void storedStatementCorrected()
    {
        sheetbind::StatementImport run(*core::DMSds->Conn, 2008, 1, 1, sheetbind::ImportVariant::Dialog);
        QCOMPARE(run.importFile(101, fixture(QStringLiteral("cwbb101.xls"))), QStringLiteral("0"));
        const int number = run.lastSbbh();
        TFrmZovoCell *form = openSheet(1020000);
        QCOMPARE(form->ii_bbid, 101);
        QCOMPARE(form->ii_nsrid, 1);
        QCOMPARE(form->ii_sbbh, number);
        QCOMPARE(form->windowTitle(), QStringLiteral("资产负债表"));
        gridsheet::SheetControl *cell = form->cell();
        const int r = rowOfLine(cell, QStringLiteral("zc_hc"), 1);
        QVERIFY(r > 0);
        QCOMPARE(cell->GetCellDouble(4, r, 0), 101.25);
        QCOMPARE(cell->GetCellString(2, 3, 0), QStringLiteral("甲公司"));
        // As the file has it, 流动资产合计 (line 31) shows the stored 3,101.25,
        // not the sum of its lines.
        const int total = rowOfLine(cell, QStringLiteral("zc_hc"), 31);
        QCOMPARE(cell->GetCellDouble(4, total, 0), 3101.25);
        // The closing figure of 货币资金 typed as 5000.
        form->show();
        cell->MoveToCell(4, r);
        cell->view()->setFocus();
        QVERIFY(cell->view()->beginEdit(QString(), true));
        cell->view()->editor()->setText(QStringLiteral("5000"));
        QTest::keyClick(cell->view()->editor(), Qt::Key_Return);
        QVERIFY(form->dataChanged());
        m_box->boxes.expect(QStringLiteral("保存成功！"));
        form->findChild<QPushButton *>(QStringLiteral("B_Commit"))->click();
        TESTKIT_VERIFY_BOXES(*m_box);
        QVERIFY(!form->dataChanged());
        QCOMPARE(rows(QStringLiteral("select SBBH from ZOVO_2008NSSBB where BBID = 101")), QStringList{QString::number(number)});
        QCOMPARE(scalar(QStringLiteral("select V4 from ZOVO_2008NSSBBMX where BBID = 101 and V2 = '1'")).toDouble(), 5000.0);
        // 流动资产合计 follows the corrected figure: the closing figures of its
        // lines 1-11, 21 and 24 are n*100 + 1.25, together 11,116.25; with
        // line 1 at 5000 instead of 101.25: 11,116.25 - 101.25 + 5000 = 16,015.00.
        QCOMPARE(cell->GetCellDouble(4, total, 0), 16015.0);
        QCOMPARE(scalar(QStringLiteral("select V4 from ZOVO_2008NSSBBMX where BBID = 101 and V2 = '31'")).toDouble(),
                 16015.0);
        core::freeForm(form);
    }

    void templateThatDoesNotOpen_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << "missing.tpl" << QByteArray();
        QTest::newRow("outside the folder") << "../cwbb101.tpl" << QByteArray();
        QTest::newRow("absolute") << "/etc/hostname" << QByteArray();
        QTest::newRow("the accounting package's format") << "cw_cwzcfzb_200812.cll" << QByteArray("\x01\x02CLL\x00", 6);
    }
    void templateThatDoesNotOpen()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        if (!content.isEmpty()) {
            // The sandbox's Template/ is the build's, linked: make it a folder of its own first.
            const QString folder = m_box->programDir() + QStringLiteral("/Template");
            const QFileInfo link(folder);
            if (link.isSymLink()) {
                const QString target = link.symLinkTarget();
                QVERIFY(QFile::remove(folder));
                QVERIFY(QDir().mkpath(folder));
                for (const QFileInfo &fi : QDir(target).entryInfoList(QDir::Files))
                    QFile::link(fi.absoluteFilePath(), folder + QLatin1Char('/') + fi.fileName());
            }
            m_box->writeFile(QStringLiteral("program/Template/") + file, content);
        }
        sheetbind::StatementImport run(*core::DMSds->Conn, 2008, 1, 1, sheetbind::ImportVariant::Dialog);
        QCOMPARE(run.importFile(101, fixture(QStringLiteral("cwbb101.xls"))), QStringLiteral("0"));
        const QStringList before = rows(QStringLiteral("select * from ZOVO_2008NSSBBMX order by XH"));
        exec(QStringLiteral("update ZOVO_dm_bbdm set bbfilename = ? where id = 101"), {file});
        m_box->boxes.expect(QStringLiteral("打开模版文件出错！"));
        TFrmZovoCell *form = openSheet(101);
        QVERIFY(!form->templateOpened());
        QCOMPARE(form->windowTitle(), QString());
        m_box->boxes.expect(QStringLiteral("不能保存"));
        QCOMPARE(form->B_CommitClick(), -1);
        m_box->boxes.expect(QStringLiteral("不能导入"));
        form->L_inputClick();
        TESTKIT_VERIFY_BOXES(*m_box);
        QCOMPARE(rows(QStringLiteral("select * from ZOVO_2008NSSBBMX order by XH")), before);
        QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_2008NSSBB")).toInt(), 1);
        core::freeForm(form);
    }

    // "导入" on an open sheet: the dialog imports the file, the sheet shows it.
    void importFromTheOpenSheet()
    {
        TFrmZovoCell *form = openSheet(102);
        QCOMPARE(form->windowTitle(), QStringLiteral("利润表"));
        const int r = rowOfLine(form->cell(), QStringLiteral("hc"), 1);
        QCOMPARE(form->cell()->GetCellDouble(3, r, 0), 0.0);
        bool seen = false;
        QTimer::singleShot(0, form, [&] {
            auto *dialog = qobject_cast<TFrm_cwbbinput *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            seen = true;
            QCOMPARE(dialog->windowTitle(), QStringLiteral("财务报表导入"));
            QCOMPARE(dialog->ii_bbid, 102);
            dialog->fileBox()->setText(fixture(QStringLiteral("cwbb102.xls")));
            // The file's line n holds n*100 + 0.25 this period, totals too:
            // 主营业务利润 (line 10) = 100.25 - 400.25 - 500.25 = -800.25 by its
            // lines, 1,000.25 in the file. Said with the success.
            m_box->boxes.expect(QStringLiteral("导入成功！"));
            dialog->findChild<QPushButton *>(QStringLiteral("L_ok"))->click();
        });
        form->L_inputClick();
        QVERIFY(seen);
        TESTKIT_VERIFY_BOXES(*m_box);
        QVERIFY(form->ii_sbbh > 0);
        QCOMPARE(form->ii_sbbh, scalar(QStringLiteral("select SBBH from ZOVO_2008NSSBB where BBID = 102")).toInt());
        QCOMPARE(form->cell()->GetCellDouble(3, r, 0), 100.25);
        QVERIFY(m_box->boxes.texts().last().contains(
            QStringLiteral("“二、主营业务利润（亏损以“－”号填列）”（行次10）本期数：文件中为1,000.25，明细行之和为-800.25")));
        // The sheet shows what is stored.
        QCOMPARE(form->cell()->GetCellDouble(3, rowOfLine(form->cell(), QStringLiteral("hc"), 10), 0), 1000.25);
        core::freeForm(form);
    }

    void importDialogRefuses_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("bbid");
        QTest::newRow("no file") << "" << "请选择报表路径！" << 101;
        QTest::newRow("missing file") << "/nowhere/x.xls" << "文件  /nowhere/x.xls 不存在" << 101;
        QTest::newRow("text amount") << fixture(QStringLiteral("cwbb101_text.xls")) << "报表101明细导入失败：数据类型错误" << 101;
        // 管理费用 and 财务费用 under each other's 行次: the row is named.
        QTest::newRow("行次 and name disagree")
            << fixture(QStringLiteral("cwbb102_swapped.xls"))
            << "报表102明细导入失败：文件第12行的项目“管理费用”与行次16不符（利润表中行次16是“财务费用”）" << 102;
        // A text formula whose STRING record is shorter than its own header
        // (it used to end the program): its cell is named.
        const QByteArray book = fixtureBytes(QStringLiteral("cwbb101_uncalculated.xls"));
        QTest::newRow("STRING record shorter than its header")
            << m_box->writeFile(QStringLiteral("made/short_string.xls"), withStringRecord(book, QByteArray::fromHex("05000d")))
            << "报表101明细导入失败：数据类型错误（第9行第4列：公式的计算结果为空" << 101;
        const QString cut = m_box->writeFile(QStringLiteral("made/cut.xls"), book.left(2000));
        QTest::newRow("cut short") << cut << "格式错误：文件 " + QDir::toNativeSeparators(cut) + " 无法导入：" << 101;
    }
    void importDialogRefuses()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        QFETCH(int, bbid);
        auto *dialog = core::newForm<TFrm_cwbbinput>();
        dialog->ii_bbid = bbid;
        dialog->fileBox()->setText(path);
        m_box->boxes.expect(message);
        dialog->L_okClick();
        TESTKIT_VERIFY_BOXES(*m_box);
        QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_2008NSSBB")).toInt(), 0);
        core::freeForm(dialog);
    }

    void formatPresentations_data()
    {
        QTest::addColumn<int>("bbid");
        QTest::addColumn<int>("standard");
        QTest::addColumn<QList<int>>("shown");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("closeText");
        QTest::newRow("one statement") << 201 << 1 << QList<int>{201} << "资产负债表" << "关闭[&C]";
        QTest::newRow("income") << 102 << 1 << QList<int>{102} << "利润表" << "关闭[&C]";
        QTest::newRow("three, standard 2") << 0 << 2 << QList<int>{201, 202, 203} << "" << "取消[&C]";
        QTest::newRow("three, standard 1") << 0 << 1 << QList<int>{101, 102, 103} << "" << "取消[&C]";
    }
    void formatPresentations()
    {
        QFETCH(int, bbid);
        QFETCH(int, standard);
        QFETCH(QList<int>, shown);
        QFETCH(QString, title);
        QFETCH(QString, closeText);
        core::GVs_Sykjzk = standard;
        auto *form = core::newForm<TFrm_Sds_CwbbGs>();
        form->ii_bbid = bbid;
        form->FormShow(form);
        QCOMPARE(form->statements(), shown);
        QCOMPARE(form->closeButton()->text(), closeText);
        if (shown.size() == 1) {
            QCOMPARE(form->title()->text(), title);
        } else {
            QCOMPARE(form->tabs()->count(), 3);
            QCOMPARE(form->tabs()->tabText(0), QStringLiteral("资产负债表"));
            QCOMPARE(form->tabs()->tabText(2), QStringLiteral("现金流量表"));
        }
        for (int i = 0; i < shown.size(); ++i) {
            form->showStatement(i);
            auto *model = qobject_cast<QStandardItemModel *>(form->grid()->model());
            QCOMPARE(model->rowCount(),
                     scalar(QStringLiteral("select count(*) from Zovo_dm_cwbbgs where bbid = ?"), {shown.at(i)}).toInt());
            QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("项目"));
            QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("值"));
            QCOMPARE(model->item(0, 0)->text(), QStringLiteral("表体开始行"));
        }
        core::freeForm(form);
    }

    // Edits are kept only when saved; restoring resets the statement shown,
    // or in the three-statement form every statement of both standards.
    void formatEdits_data()
    {
        QTest::addColumn<int>("bbid");
        QTest::addColumn<QString>("action");   // close, save, restore, restore-no
        QTest::addColumn<bool>("changed201");
        QTest::addColumn<bool>("changed101");
        QTest::newRow("closed without saving") << 201 << "close" << false << true;
        QTest::newRow("saved") << 201 << "save" << true << true;
        QTest::newRow("restored, one statement") << 201 << "restore" << false << true;
        QTest::newRow("restore declined") << 201 << "restore-no" << true << true;
        QTest::newRow("restored, three statements") << 0 << "restore" << false << false;
    }
    void formatEdits()
    {
        QFETCH(int, bbid);
        QFETCH(QString, action);
        QFETCH(bool, changed201);
        QFETCH(bool, changed101);
        core::GVs_Sykjzk = 2;
        exec(QStringLiteral("update Zovo_dm_cwbbgs set yhValue = yhValue + 5 where bbid = 101"));
        const QString defaults201 = formats(201);
        const QString changed101Text = formats(101);
        auto *form = core::newForm<TFrm_Sds_CwbbGs>();
        form->ii_bbid = bbid;
        form->FormShow(form);
        form->showStatement(0);
        auto *model = qobject_cast<QStandardItemModel *>(form->grid()->model());
        model->item(0, 1)->setData(9, Qt::EditRole);   // 201's first body row
        if (action != QLatin1String("close")) {
            m_box->boxes.expect(QStringLiteral("保存成功！"));
            form->L_saveClick();
        }
        if (action == QLatin1String("restore")) {
            m_box->boxes.expect(QStringLiteral("确定恢复默认值吗？"), 1);
            m_box->boxes.expect(QStringLiteral("恢复成功!"));
            form->L_hfmrClick();
        } else if (action == QLatin1String("restore-no")) {
            m_box->boxes.expect(QStringLiteral("确定恢复默认值吗？"), 2);
            form->L_hfmrClick();
        }
        form->L_cencelClick();
        TESTKIT_VERIFY_BOXES(*m_box);
        QCOMPARE(formats(201) != defaults201, changed201);
        QCOMPARE(formats(101) == changed101Text, changed101);
        if (changed201)
            QCOMPARE(scalar(QStringLiteral("select yhValue from Zovo_dm_cwbbgs where bbid = 201 and Dyxm = 'BODY_KSHC'")).toInt(), 9);
        core::freeForm(form);
    }

    // A changed format that starts the body a row late misses the file's
    // line 1: refused, naming it, and nothing is stored.
    void changedFormatMovesTheImport()
    {
        exec(QStringLiteral("update Zovo_dm_cwbbgs set yhValue = 7 where bbid = 102 and Dyxm = 'BODY_KSHC'"));
        auto *dialog = core::newForm<TFrm_cwbbinput>();
        dialog->ii_bbid = 102;
        dialog->fileBox()->setText(fixture(QStringLiteral("cwbb102.xls")));
        m_box->boxes.expect(QStringLiteral("报表102明细导入失败：文件第7行至第"));
        dialog->L_okClick();
        TESTKIT_VERIFY_BOXES(*m_box);
        QVERIFY(m_box->boxes.texts().last().contains(QStringLiteral("没有行次1“一、主营业务收入”的行")));
        QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_2008NSSBB")).toInt(), 0);
        core::freeForm(dialog);
    }

    // A statement file with one heading row more than the format expects,
    // imported from the open sheet: each line lands on its own line. The
    // file's 营业利润 (line 18) is 350 + 20 - 30 - 100 - 10.50 = 229.50 and
    // 净利润 (line 30) 230 - 60 = 170; its 主营业务收入 (line 1) 1,000.
    void extraHeadingRowImportedLineByLine()
    {
        TFrmZovoCell *form = openSheet(102);
        QTimer::singleShot(0, form, [&] {
            auto *dialog = qobject_cast<TFrm_cwbbinput *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->fileBox()->setText(fixture(QStringLiteral("cwbb102_heading.xls")));
            m_box->boxes.expect(QStringLiteral("导入成功！"));
            dialog->findChild<QPushButton *>(QStringLiteral("L_ok"))->click();
        });
        form->L_inputClick();
        TESTKIT_VERIFY_BOXES(*m_box);
        // Nothing named with the success: every total is the sum of its lines.
        QCOMPARE(m_box->boxes.texts().last(), QStringLiteral("导入成功！"));
        gridsheet::SheetControl *cell = form->cell();
        QCOMPARE(cell->GetCellDouble(3, rowOfLine(cell, QStringLiteral("hc"), 1), 0), 1000.0);
        QCOMPARE(cell->GetCellDouble(3, rowOfLine(cell, QStringLiteral("hc"), 18), 0), 229.5);
        QCOMPARE(cell->GetCellDouble(4, rowOfLine(cell, QStringLiteral("hc"), 30), 0), 170.0);
        QCOMPARE(cell->GetCellString(1, rowOfLine(cell, QStringLiteral("hc"), 30), 0),
                 QStringLiteral("五、净利润（净亏损以“－”号填列）"));
        core::freeForm(form);
    }

    // "导入" on a sheet with typing not saved asks first. "否" keeps the
    // sheet as typed and opens nothing; "是" opens the import, and closing it
    // without importing keeps the typing too; an import replaces it.
    // A statement's cells take a typed figure as every other window does and
    // store what they show; a text the program's reader refuses is named with
    // its line and column, stays in the cell to be put right, and neither 保存
    // nor closing passes over it. The balance sheet's 货币资金, closing figure.
    void typedFigures_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("full-width") << QStringLiteral("１２３４.５") << "1,234.50" << "1234.5" << "";
        QTest::newRow("grouped") << "1,234,567.8" << "1,234,567.80" << "1234567.8" << "";
        QTest::newRow("finer than a cent") << "5000.005" << "5,000.01" << "5000.01" << "";
        QTest::newRow("misplaced group") << "12,34" << "" << ""
                                         << QStringLiteral("“货币资金（期末数）”填写的“12,34”不是有效的数字（千位分隔符“,”应每三位一个），请重新输入！");
        QTest::newRow("exponent") << "1e308" << "" << "" << QStringLiteral("“货币资金（期末数）”填写的“1e308”不是数字，请重新输入！");
    }
    void typedFigures()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        QFETCH(QString, refusal);
        TFrmZovoCell *form = openSheet(101);
        form->show();
        gridsheet::SheetControl *cell = form->cell();
        const int r = rowOfLine(cell, QStringLiteral("zc_hc"), 1);
        QVERIFY(r > 0);
        cell->MoveToCell(4, r);
        cell->view()->setFocus();
        QVERIFY(cell->view()->beginEdit(QString(), true));
        cell->view()->editor()->setText(typed);
        if (!refusal.isEmpty())
            m_box->boxes.expect(refusal);
        QTest::keyClick(cell->view()->editor(), Qt::Key_Return);
        TESTKIT_VERIFY_BOXES(*m_box);
        if (!refusal.isEmpty()) {
            QVERIFY(cell->view()->isEditing());
            QCOMPARE(cell->view()->editor()->text(), typed);
            m_box->boxes.expect(refusal);
            form->findChild<QPushButton *>(QStringLiteral("B_Commit"))->click();
            TESTKIT_VERIFY_BOXES(*m_box);
            QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_2008NSSBB where BBID = 101")).toInt(), 0);
            m_box->boxes.expect(refusal);
            QVERIFY(!form->FormCloseQuery());
            TESTKIT_VERIFY_BOXES(*m_box);
            core::freeForm(form);
            return;
        }
        QCOMPARE(cell->GetCellString(4, r, 0), shown);
        m_box->boxes.expect(QStringLiteral("保存成功！"));
        form->findChild<QPushButton *>(QStringLiteral("B_Commit"))->click();
        TESTKIT_VERIFY_BOXES(*m_box);
        QCOMPARE(scalar(QStringLiteral("select V4 from ZOVO_2008NSSBBMX where BBID = 101 and V2 = '1'")).toString(), stored);
        core::freeForm(form);
    }

    void unsavedTypingBeforeImport_data()
    {
        QTest::addColumn<int>("answer");        // to the question: 1 是, 2 否
        QTest::addColumn<bool>("import");       // in the dialog: import, or close it
        QTest::addColumn<double>("line1");      // line 1's current figure afterwards
        QTest::newRow("no") << 2 << false << 5000.0;
        QTest::newRow("yes, dialog closed") << 1 << false << 5000.0;
        QTest::newRow("yes, imported") << 1 << true << 100.25;
    }
    void unsavedTypingBeforeImport()
    {
        QFETCH(int, answer);
        QFETCH(bool, import);
        QFETCH(double, line1);
        TFrmZovoCell *form = openSheet(102);
        form->show();
        gridsheet::SheetControl *cell = form->cell();
        const int r = rowOfLine(cell, QStringLiteral("hc"), 1);
        cell->MoveToCell(3, r);
        cell->view()->setFocus();
        QVERIFY(cell->view()->beginEdit(QString(), true));
        cell->view()->editor()->setText(QStringLiteral("5000"));
        QTest::keyClick(cell->view()->editor(), Qt::Key_Return);
        QVERIFY(form->dataChanged());
        m_box->boxes.expect(QStringLiteral("报表中有未保存的修改"), answer);
        bool opened = false;
        QTimer::singleShot(0, form, [&] {
            auto *dialog = qobject_cast<TFrm_cwbbinput *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            opened = true;
            if (!import) {
                dialog->findChild<QPushButton *>(QStringLiteral("L_close"))->click();
                return;
            }
            dialog->fileBox()->setText(fixture(QStringLiteral("cwbb102.xls")));
            m_box->boxes.expect(QStringLiteral("导入成功！"));
            dialog->findChild<QPushButton *>(QStringLiteral("L_ok"))->click();
        });
        form->findChild<QPushButton *>(QStringLiteral("L_input"))->click();
        TESTKIT_VERIFY_BOXES(*m_box);
        QCOMPARE(opened, answer == 1);
        QCOMPARE(cell->GetCellDouble(3, r, 0), line1);
        QCOMPARE(form->dataChanged(), !import);
        QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_2008NSSBB")).toInt(), import ? 1 : 0);
        core::freeForm(form);
    }
};

QTEST_MAIN(TestSheetForms)
#include "tst_sheetforms.moc"
