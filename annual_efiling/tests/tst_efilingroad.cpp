// The annual filing the way a person does it, from an empty year database to
// the e-filing client, through the program's own windows and packages and
// with nothing set behind the windows' backs: log in, add the firm with the
// firm form, type the year's figures into the workbench, open the return and
// close it, open 电子申报 from the home page, file the return as a file and
// then into the client's database. The figures are worked out by hand below
// and checked in the return, in the file and in the client's rows, which are
// read back through the client's ODBC data source as the client reads them.
//
// The firm (accounting standard as the firm form offers it first):
//   附表一 line 4   销售货物             8,000,000.00
//   附表二 line 3   销售货物成本         6,500,000.00
//   附表二 line 27  管理费用               700,000.00
// so
//   main 1  营业收入                     8,000,000.00   (附表一 line 2)
//   main 2  营业成本                     6,500,000.00   (附表二 line 2)
//   main 5  管理费用                       700,000.00
//   main 10 营业利润 = 8,000,000.00 - 6,500,000.00 - 700,000.00 = 800,000.00
//   main 13 利润总额 = 800,000.00 (nothing outside operations)
//   main 23 纳税调整后所得 = 800,000.00 (no adjustment), 25 应纳税所得额 = 800,000.00
//   main 27 应纳所得税额 = 800,000.00 x 25% = 200,000.00
//   main 30 应纳税额 = 200,000.00 (no relief: 800,000.00 is above the small
//           low-profit limit of 300,000.00, 实施条例 art. 92; no credit)
//   main 33 实际应纳所得税额 = 200,000.00 (no foreign income)
//   main 40 本年应补（退）的所得税额 = 200,000.00 - 0 prepaid = 200,000.00

#include "clientdb.h"
#include "corekit.h"
#include "filingdb.h"
#include "filingfixture.h"
#include "filingsettings.h"
#include "handoff.h"
#include "login.h"
#include "mainwindow.h"
#include "returncells.h"
#include "settingsstore.h"
#include "settlecalc.h"
#include "shellapp.h"
#include "sheetcontrol.h"
#include "shelltestkit.h"
#include "testkit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QToolButton>
#include <QXmlStreamReader>
#include <QtTest>
#include <optional>

using namespace core;
using namespace shelltest;

namespace {

const QString kTaxpayer = QStringLiteral("110108000000001");
const QString kFirmName = QStringLiteral("北京示例科技有限公司");

// The hand-computed main-table lines above.
const QList<QPair<int, double>> kMainLines{{1, 8000000.00}, {2, 6500000.00}, {5, 700000.00}, {10, 800000.00},
                                          {13, 800000.00}, {23, 800000.00}, {25, 800000.00}, {27, 200000.00},
                                          {30, 200000.00}, {33, 200000.00}, {40, 200000.00}};

// Clicks in the middle of a list item or a grid cell, as a mouse does.
void clickAt(QAbstractItemView *view, const QRect &rect)
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

void typeKeys(const QString &keys)
{
    for (const QChar ch : keys)
        QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// In the workbench: the page whose list entry carries `page`, then the
// amount typed into the line whose text starts with `line`, in the column
// headed `column`. Empty, or what went wrong.
QString typeIntoWorkbench(TFrm_Sds_Base *wb, const QString &page, const QString &line, const QString &column,
                          const QString &amount)
{
    auto *list = wb->findChild<QListWidget *>(QStringLiteral("DG"));
    auto *grid = wb->findChild<QTableView *>(QStringLiteral("DGSwzb"));
    if (!list || !grid)
        return QStringLiteral("no page list or grid");
    QListWidgetItem *entry = nullptr;
    for (int i = 0; i < list->count() && !entry; ++i)
        if (list->item(i)->text().contains(page))
            entry = list->item(i);
    if (!entry)
        return QStringLiteral("no page ") + page;
    list->scrollToItem(entry);
    clickAt(list, list->visualItemRect(entry));
    QAbstractItemModel *model = grid->model();
    int col = -1;
    for (int c = 0; c < model->columnCount() && col < 0; ++c)
        if (!grid->isColumnHidden(c) && model->headerData(c, Qt::Horizontal).toString().simplified() == column)
            col = c;
    int row = -1;
    for (int r = 0; r < model->rowCount() && row < 0; ++r)
        for (int c = 0; c < model->columnCount() && row < 0; ++c)
            if (model->index(r, c).data().toString().startsWith(line))
                row = r;
    if (col < 0 || row < 0) {
        QStringList seen;
        for (int c = 0; c < model->columnCount(); ++c)
            seen << model->headerData(c, Qt::Horizontal).toString() + (grid->isColumnHidden(c) ? "(h)" : "");
        for (int r = 0; r < qMin(3, model->rowCount()); ++r)
            for (int c = 0; c < model->columnCount(); ++c)
                seen << model->index(r, c).data().toString();
        for (int i = 0; i < list->count(); ++i)
            seen << list->item(i)->text();
        return QStringLiteral("no cell %1 / %2 on %3: %4").arg(line, column, page, seen.join(QLatin1Char('|')));
    }
    const QModelIndex cell = model->index(row, col);
    grid->scrollTo(cell);
    clickAt(grid, grid->visualRect(cell));
    typeKeys(amount);
    return {};
}

// Digits typed into a field the way the keyboard reaches it: the field gets
// the focus, the keys, and loses the focus again.
void typeIntoField(QLineEdit *field, const QString &digits)
{
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(field, &in);
    field->selectAll();
    QTest::keyClicks(field, digits);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &out);
}

// The amount of a printed cell: "1,234.50" reads as 1234.5.
double amountOf(const QString &text)
{
    return QString(text).remove(QLatin1Char(',')).trimmed().toDouble();
}

} // namespace

class TestEfilingRoad : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void aPersonFilesTheAnnualReturn()
    {
        resetLoginState();
        ClientFixture client;                 // the client's database behind its ODBC source
        testkit::Sandbox &sb = client.sandbox;
        desk::FixedClock clock(QDateTime(QDate(2009, 3, 20), QTime(10, 0)));
        sb.openYearDb(2008);
        shutdownDataModule();
        const QString savedPath = useBuiltPackages(sb);
        // The client's installation, as its installer leaves it.
        const QString clientFolder = sb.root() + QStringLiteral("/client");
        const QString program = filingdb::clientProgram(clientFolder);
        QDir().mkpath(QFileInfo(program).path());
        {
            QFile f(program);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n");
            f.close();
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        }
        settings::SettingsStore::global().writeString(settings::Root::LocalMachine, filingdb::kClientKey,
                                                      filingdb::kWorkPathValue, clientFolder);
        // The installation's database server, as an office names it ("." is the data folder).
        settings::SettingsStore::global().writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\TaxDesk\\Server"),
                                                      QStringLiteral("Data Source"), sb.server());
        const QString out = sb.root() + QStringLiteral("/申报文件");
        QDir().mkpath(out);

        sb.boxes.expect(QStringLiteral("保存成功！"));
        sb.boxes.expect(QStringLiteral("生成成功！"));
        sb.boxes.expect(QStringLiteral("网上申报成功：企业所得税年度纳税申报表（主表）已写入电子申报系统"));

        QStringList problems;
        auto problem = [&](const QString &p) {
            if (!p.isEmpty())
                problems << p;
        };
        QStringList returnCells;
        QHash<int, QString> storeLines;
        QString mainElement, amountElement;
        when([] { return visibleForm("FrmSdsLogin") != nullptr; }, [&] {
            auto *login = qobject_cast<shell::TFrmSdsLogin *>(visibleForm("FrmSdsLogin"));
            login->cxNd->setCurrentIndex(login->cxNd->findText(QStringLiteral("2008")));
            // The firm, added with the firm form from the login.
            when([] { return visibleForm("Frm_Sds_qyxx") != nullptr; }, [&] {
                TFrm_Sds_Base *firm = visibleForm("Frm_Sds_qyxx");
                firm->findChild<QLineEdit *>(QStringLiteral("dbedit_nsrbh"))->setText(kTaxpayer);
                firm->findChild<QLineEdit *>(QStringLiteral("dbedit_nsrmc"))->setText(kFirmName);
                typeIntoField(firm->findChild<QLineEdit *>(QStringLiteral("dbedit_zcze")), QStringLiteral("5000"));
                typeIntoField(firm->findChild<QLineEdit *>(QStringLiteral("dbedit_cyrs")), QStringLiteral("120"));
                firm->findChild<QPushButton *>(QStringLiteral("L_save"))->click();
                firm->findChild<QPushButton *>(QStringLiteral("L_close"))->click();
            });
            login->addFirmButton->click();
            if (login->cxNsr->currentText() != kFirmName)
                problems << QStringLiteral("the new firm is not chosen: ") + login->cxNsr->currentText();
            when([] { return visibleForm("Frm_QyTaxHub") != nullptr; }, [&] {
                auto *main = qobject_cast<shell::TFrm_QyTaxHub *>(visibleForm("Frm_QyTaxHub"));
                const auto controls = hub::ownedControls(main);
                // The year's figures, typed into the workbench of 应纳税额.
                when([] { return visibleForm("FrmZovoMain") != nullptr; }, [&] {
                    TFrm_Sds_Base *wb = visibleForm("FrmZovoMain");
                    wb->activateWindow();
                    QTest::qWaitForWindowActive(wb);
                    problem(typeIntoWorkbench(wb, QStringLiteral("附表一"), QStringLiteral("第4行"), QStringLiteral("金额"),
                                              QStringLiteral("8000000")));
                    problem(typeIntoWorkbench(wb, QStringLiteral("附表二"), QStringLiteral("第3行"), QStringLiteral("金额"),
                                              QStringLiteral("6500000")));
                    problem(typeIntoWorkbench(wb, QStringLiteral("附表二"), QStringLiteral("第27行"), QStringLiteral("金额"),
                                              QStringLiteral("700000")));
                    wb->close();
                });
                qobject_cast<QAction *>(controls.value(QStringLiteral("miynse")))->trigger();
                // The return's main table: looked at, then closed.
                auto sheet = [] {
                    TFrm_Sds_Base *f = visibleForm("Frm_Sds_NSSB");
                    return f ? f->findChild<gridsheet::SheetControl *>(QStringLiteral("Cell_NsSb")) : nullptr;
                };
                when([&] {
                    gridsheet::SheetControl *s = sheet();
                    return s && s->GetCellString(1, 3, s->GetCurSheet()).contains(kFirmName);
                }, [&] {
                    gridsheet::SheetControl *s = sheet();
                    for (const auto &[line, amount] : kMainLines) {
                        int sh = 0, row = 0, col = 0;
                        if (!returncells::cellOf(51101, line, 1, QStringLiteral("V1"), &sh, &row, &col)) {
                            returnCells << QStringLiteral("line %1 not printed").arg(line);
                            continue;
                        }
                        const QString text = s->GetCellString(col, row, sh);
                        if (qRound64(amountOf(text) * 100) != qRound64(amount * 100))
                            returnCells << QStringLiteral("line %1 shows %2").arg(line).arg(text);
                    }
                    visibleForm("Frm_Sds_NSSB")->close();
                });
                qobject_cast<QAction *>(controls.value(QStringLiteral("misbb")))->trigger();
                // 电子申报 from the home page's map: first as a file, then
                // into the client's database.
                main->switchTab(main->tabLabel(1));
                when([] { return visibleForm("Frm_Sds_DZSB") != nullptr; }, [&] {
                    TFrm_Sds_Base *ef = visibleForm("Frm_Sds_DZSB");
                    sb.fileDialogs.answerFile(out);
                    ef->findChild<QToolButton *>(QStringLiteral("cxBE_PathButton"))->click();
                    ef->findChild<QPushButton *>(QStringLiteral("LCommit"))->click();
                    ef->findChild<QRadioButton *>(QStringLiteral("cxRB_WsSb"))->click();
                    ef->findChild<QPushButton *>(QStringLiteral("LCommit"))->click();
                    // What the return holds now, and how the shipped templates
                    // name the main table and its amount column.
                    QSqlQuery stored = DMSds->Conn->exec(QStringLiteral("select XH, V1 from ZOVO_2008NSSBBMX where SSND = 2008 "
                                                                        "and BBID = 51101 and NSRID = (select NSRID from "
                                                                        "ZOVO_DJ_NSRXX where NSRSBH = ?)"),
                                                         {kTaxpayer});
                    while (stored.next())
                        storeLines.insert(stored.value(0).toInt(), stored.value(1).toString());
                    QSqlQuery l = DMSds->Conn->exec(QStringLiteral("select m.SjLx, m.ColName from ZOVO_DM_NSSB_XMLMX m join "
                                                                   "ZOVO_DM_NSSB_XML b on b.BBLX = m.BBLX and b.XH = m.Xh "
                                                                   "where b.BBLX = '511' and b.BBID = 51101 order by m.MxXh"));
                    while (l.next()) {
                        if (l.value(0).toInt() == 1 && mainElement.isEmpty())
                            mainElement = l.value(1).toString().mid(1).chopped(1);
                        // The block's first value after the line number carries V1.
                        else if (l.value(0).toInt() != 1 && l.value(1).toString() != QLatin1String("hc")
                                 && amountElement.isEmpty())
                            amountElement = l.value(1).toString();
                    }
                    ef->close();
                });
                QVERIFY(QMetaObject::invokeMethod(controls.value(QStringLiteral("idhtmaingn41")), "clicked"));
                // Whatever went wrong so far is kept, so that the program can
                // still be closed with its own question answered.
                if (!sb.boxes.problems().isEmpty())
                    problems << sb.boxes.problems();
                sb.boxes.clear();
                sb.boxes.expect(QStringLiteral("确定要退出本系统吗?"), 1);
                main->close();
            });
            login->okClicked();
        }, 60000);
        const int rc = shell::runTaxDesk(*qApp, {0});
        GVs_Bpl_Path = savedPath;
        QVERIFY2(!g_timedOut, qPrintable((problems + sb.boxes.texts()).join(QLatin1Char('\n'))));
        QCOMPARE(rc, 0);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QVERIFY2(returnCells.isEmpty(), qPrintable(returnCells.join(QLatin1Char('\n'))));
        TESTKIT_VERIFY_BOXES(sb);

        // The file: named for the firm and the year, declared in what it is
        // written in, and every hand-computed line in it.
        const QStringList files = QDir(out).entryList(QDir::Files);
        QCOMPARE(files, QStringList{QStringLiteral("taxML_QysdsNdA_20080101_20081231_") + kTaxpayer + QStringLiteral("_v1.xml")});
        QFile file(QDir(out).filePath(files.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Read as a parser reads it, by the file's own declaration.
        QXmlStreamReader xml(file.readAll());
        QVERIFY(!mainElement.isEmpty() && !amountElement.isEmpty());
        QHash<int, QString> fileLines;
        QString fileFirm;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("nsrmc") && fileFirm.isEmpty())
                fileFirm = xml.readElementText();
            if (xml.isStartElement() && xml.name() == mainElement) {
                // Each line of the table: its number (hc) and its amount.
                int depth = 1;
                QString hc, amount;
                while (depth > 0 && !xml.atEnd()) {
                    xml.readNext();
                    if (xml.isStartElement()) {
                        ++depth;
                        if (xml.name() == QLatin1String("hc")) {
                            hc = xml.readElementText();
                            --depth;
                        } else if (xml.name() == amountElement) {
                            amount = xml.readElementText();
                            --depth;
                        }
                    } else if (xml.isEndElement()) {
                        --depth;
                        if (!hc.isEmpty()) {
                            fileLines.insert(hc.toInt(), amount);
                            hc.clear();
                            amount.clear();
                        }
                    }
                }
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(fileFirm, kFirmName);

        // The client's rows, read through its ODBC data source.
        QHash<int, QString> clientLines;
        QString clientFirm, clientPeriod;
        {
            QSqlDatabase db = filingdb::addClientConnection(QStringLiteral("road-readback"));
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            std::optional<QSqlQuery> held(std::in_place, db);
            QSqlQuery &q = *held;
            QVERIFY(q.exec(QStringLiteral("select xh, v1 from zs_bbmx where bbid = 51101")));
            while (q.next())
                clientLines.insert(q.value(0).toInt(), q.value(1).toString());
            QVERIFY(q.exec(QStringLiteral("select v2 from zs_bb where bbid = 51101")));
            if (q.next())
                clientFirm = q.value(0).toString();
            QVERIFY(q.exec(QStringLiteral("select ssqr, sszr, ybse from zs_jb where sz = 'ND'")));
            if (q.next())
                clientPeriod = QStringLiteral("%1|%2|%3").arg(q.value(0).toString().left(10), q.value(1).toString().left(10))
                                   .arg(q.value(2).toDouble(), 0, 'f', 2);
            held.reset();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("road-readback"));
        QCOMPARE(clientFirm, kFirmName);
        QCOMPARE(clientPeriod, QStringLiteral("2008-01-01|2008-12-31|200000.00"));

        QStringList wrong;
        for (const auto &[line, amount] : kMainLines) {
            const QString inStore = storeLines.value(line, QStringLiteral("(none)"));
            for (const auto &[where, text] : {qMakePair(QStringLiteral("return"), inStore),
                                              qMakePair(QStringLiteral("file"), fileLines.value(line, QStringLiteral("(none)"))),
                                              qMakePair(QStringLiteral("client"), clientLines.value(line, QStringLiteral("(none)")))})
                if (qRound64(text.toDouble() * 100) != qRound64(amount * 100))
                    wrong << QStringLiteral("main line %1 in the %2: %3, worked out %4").arg(line).arg(where, text).arg(amount, 0, 'f', 2);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
        // The client was handed the filing and started.
        QCOMPARE(sb.launches.launches.size(), 1);
        QCOMPARE(sb.launches.launches.first().target, program);
        unloadAll();
        resetLoginState();
    }
};

QTEST_MAIN(TestEfilingRoad)
#include "tst_efilingroad.moc"
