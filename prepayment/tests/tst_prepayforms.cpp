// The prepayment forms, headless: the return sheet, the data entry with its
// detail, and the e-filing dialog.
#include "frm_jdyjqyxx.h"
#include "frm_yjdzsb.h"
#include "frm_yjmain.h"
#include "frm_yjsbb.h"
#include "prepayfixture.h"

#include "clock.h"
#include "sharedglobals.h"
#include "sheetcontrol.h"
#include "sheetrender.h"
#include "sheetview.h"
#include "testkit.h"

#include <QDateEdit>
#include <QCalendarWidget>
#include <QImage>
#include <QTimer>
#include <QPainter>

#include <QDir>
#include <QTextEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QInputMethodEvent>
#include <QtTest>
#include <memory>

using namespace prepay;

namespace {

using fixture::login;

// The firm's second quarter of 2010 logged in, its prepayment rows made.
Period secondQuarterMade(sqlsrv::SqlConnection &conn)
{
    fixture::addFirm(conn);
    const Period q2 = fixture::quarter(2010, 2);
    login(q2);
    CreatYjData(conn, q2);
    return q2;
}

template <class Form>
std::unique_ptr<Form> shownForm()
{
    std::unique_ptr<Form> f(core::newForm<Form>());
    f->show();
    return f;
}

// Keys as a person presses them: to the widget that has the keyboard focus
// in the window (the grid, or the amount's editor once typing began).
void press(QWidget *window, Qt::Key key)
{
    QWidget *target = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(target, key);
}

void typeIn(QWidget *window, const QString &digits)
{
    for (const QChar ch : digits) {
        QWidget *target = window->focusWidget() ? window->focusWidget() : window;
        QTest::keyClick(target, ch.toLatin1());
    }
}

void clickCell(QTableWidget *grid, int row, int column)
{
    const QPoint at = grid->visualItemRect(grid->item(row, column)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
}

QPushButton *button(QWidget *window, const QString &text)
{
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The dark pixels a cell's text leaves when painted into a rectangle of the
// given size (the renderer of the sheet view and of printing).
int ink(const gridsheet::Workbook &book, int col, int row, const QSize &size, const QFont &font)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        gridsheet::RenderOptions options;
        options.baseFont = font;
        options.gridLines = false;
        gridsheet::paintCell(p, QRectF(QPointF(0, 0), QSizeF(size)), book, 0, col, row, options);
    }
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++dark;
    return dark;
}

// The worked quarterly case, logged in for its second quarter, in a sandbox of its own.
struct QuarterlyCase {
    testkit::Sandbox sb;
    QuarterlyCase()
    {
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        login(fixture::quarterlyCase(conn));
    }
};

} // namespace

class TestPrepayForms : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void returnSheet()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        const Period q2 = fixture::quarterlyCase(conn);
        login(q2);
        auto form = shownForm<TFrm_YjSbb>();
        TESTKIT_VERIFY_BOXES(sb);
        auto *sheet = form->sheet();
        QCOMPARE(sheet->GetCellString(1, 2, 0), QStringLiteral("税款所属期间：2010年04月01日至2010年06月30日"));
        QCOMPARE(sheet->GetCellString(1, 3, 0), QStringLiteral("纳税人识别号：110108000000001"));
        QCOMPARE(sheet->GetCellDouble(4, 7, 0), 1225000.0);
        QCOMPARE(sheet->GetCellDouble(5, 14, 0), 27500.0);
        QCOMPARE(form->periods()->count(), 4);
        QCOMPARE(form->periods()->currentRow(), 1);
        // Another period shows its stored return; one never opened shows zeros.
        form->periods()->setCurrentRow(0);
        emit form->periods()->itemClicked(form->periods()->item(0));
        QCOMPARE(sheet->GetCellDouble(5, 14, 0), 30000.0);
        form->periods()->setCurrentRow(2);
        emit form->periods()->itemClicked(form->periods()->item(2));
        QCOMPARE(sheet->GetCellDouble(5, 14, 0), 0.0);
        QCOMPARE(sheet->GetCellString(1, 2, 0), QStringLiteral("税款所属期间：2010年07月01日至2010年09月30日"));

        const QString out = sb.root() + QStringLiteral("/q.xlsx");
        sb.fileDialogs.answerFile(out);
        sb.boxes.expect(QStringLiteral("导出成功!"));
        form->exportSheet();
        TESTKIT_VERIFY_BOXES(sb);
        QVERIFY(QFileInfo(out).size() > 0);
        QVERIFY(sb.fileDialogs.requests().last().contains(QStringLiteral("导出")));
    }

    // The printed return is the published 2008 form: its texts are the PDF's
    // text, with the unit line, the wording of line 16 and the signature and
    // stamp block; the lines of the methods not used print blank (line 13
    // no "0%"); A4 upright within the form's margins.
    void printedReturnIsTheForm()
    {
        if (!testkit::hasPdfTools())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QuarterlyCase worked;
        testkit::Sandbox &sb = worked.sb;
        auto form = shownForm<TFrm_YjSbb>();
        TESTKIT_VERIFY_BOXES(sb);
        const QString pdf = sb.root() + QStringLiteral("/return.pdf");
        sb.fileDialogs.answerPrintToPdf(pdf);
        button(form.get(), QStringLiteral("打印"))->click();
        TESTKIT_VERIFY_BOXES(sb);
        const QList<testkit::PdfPage> pages = testkit::pdfPages(pdf);
        QCOMPARE(pages.size(), 1);
        const testkit::PdfPage &page = pages.first();
        const QString text = page.text;
        for (const QString &caption :
             {QStringLiteral("中华人民共和国企业所得税月（季）度预缴纳税申报表（A类）"),
              QStringLiteral("税款所属期间：2010年04月01日至2010年06月30日"), QStringLiteral("纳税人识别号：110108000000001"),
              QStringLiteral("金额单位：人民币元（列至角分）"), QStringLiteral("行次项目本期金额累计金额"),
              QStringLiteral("实际利润额"), QStringLiteral("1,225,000.00"), QStringLiteral("本月（季）确定预缴的所得税额"),
              QStringLiteral("总机构应分摊的所得税额"), QStringLiteral("谨声明："), QStringLiteral("法定代表人（签字）："),
              QStringLiteral("纳税人公章："), QStringLiteral("会计主管："), QStringLiteral("填表日期："),
              QStringLiteral("代理申报中介机构公章："), QStringLiteral("经办人执业证件号码："), QStringLiteral("代理申报日期："),
              QStringLiteral("主管税务机关受理专用章："), QStringLiteral("受理人："), QStringLiteral("受理日期：")})
            QVERIFY2(text.contains(caption), qPrintable(caption + QStringLiteral(" not in: ") + text));
        QVERIFY(!text.contains(QStringLiteral("本月（季）应纳所得税额本月")));
        // Every "——" of the form (not to be filled) reads back as two dashes,
        // never as the look-alike "⸺" of a font's ligature.
        QVERIFY2(!text.contains(QChar(0x2E3A)) && !text.contains(QChar(0x2E3B)), qPrintable(text));
        int dashed = 0;
        for (int row = 1; row <= 40; ++row)
            for (int col = 1; col <= 5; ++col)
                dashed += form->sheet()->GetCellString(col, row, 0) == QStringLiteral("——") ? 1 : 0;
        QVERIFY(dashed >= 11);
        QCOMPARE(text.count(QChar(0x2014)), 2 * dashed);
        // Lines 10 to 22 hold no figure at all.
        const qsizetype from = text.indexOf(QStringLiteral("二、按照上一纳税年度"));
        const qsizetype to = text.indexOf(QStringLiteral("谨声明"));
        QVERIFY(from > 0 && to > from);
        const QString unused = text.mid(from, to - from);
        QVERIFY2(!unused.contains(QStringLiteral("0.00")) && !unused.contains(QRegularExpression(QStringLiteral("(?<![0-9])0%"))),
                 qPrintable(unused));
        for (int row = 15; row <= 27; ++row)
            for (int col = 4; col <= 5; ++col) {
                const QString shown = form->sheet()->GetCellString(col, row, 0);
                QVERIFY2(shown.isEmpty() || shown == QStringLiteral("——"), qPrintable(QStringLiteral("%1,%2: %3").arg(col).arg(row).arg(shown)));
            }
        constexpr double mm = 72.0 / 25.4;
        QVERIFY(qAbs(page.size.width() - 595.3) < 1 && qAbs(page.size.height() - 841.9) < 1);
        QVERIFY2(page.ink.left() >= 20 * mm - 0.5 && page.ink.top() >= 15 * mm - 0.5
                     && page.ink.right() <= page.size.width() - 15 * mm + 0.5 && page.ink.bottom() <= page.size.height() - 15 * mm + 0.5,
                 qPrintable(QStringLiteral("text from %1,%2 to %3,%4").arg(page.ink.left()).arg(page.ink.top())
                                .arg(page.ink.right()).arg(page.ink.bottom())));
    }

    // The export proposes a name with the year and the period, and the
    // workbook prints from a spreadsheet program as the form does.
    void exportedReturn()
    {
        QuarterlyCase worked;
        testkit::Sandbox &sb = worked.sb;
        auto form = shownForm<TFrm_YjSbb>();
        const QString out = sb.root() + QStringLiteral("/return.xlsx");
        sb.fileDialogs.answerFile(out);
        sb.boxes.expect(QStringLiteral("导出成功!"));
        button(form.get(), QStringLiteral("导出"))->click();
        TESTKIT_VERIFY_BOXES(sb);
        QCOMPARE(QFileInfo(sb.fileDialogs.proposed().value(0)).fileName(),
                 QStringLiteral("企业所得税季度申报表_2010年第2季度.xlsx"));
        const QString sheet = testkit::zipEntry(out, QStringLiteral("xl/worksheets/sheet1.xml"));
        const QString book = testkit::zipEntry(out, QStringLiteral("xl/workbook.xml"));
        QVERIFY2(sheet.contains(QStringLiteral("<pageSetUpPr fitToPage=\"1\"/>")), qPrintable(sheet.left(500)));
        const QString pageSetup = QRegularExpression(QStringLiteral("<pageSetup [^>]*>")).match(sheet).captured(0);
        for (const QString &attribute : {QStringLiteral("paperSize=\"9\""), QStringLiteral("orientation=\"portrait\""),
                                         QStringLiteral("fitToHeight=\"0\"")})
            QVERIFY2(pageSetup.contains(attribute), qPrintable(pageSetup));
        QVERIFY(book.contains(QStringLiteral("_xlnm.Print_Area")));
        QVERIFY(book.contains(QStringLiteral("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">'预缴申报表'!$5:$5</definedName>")));
        // 行次 2 (营业收入) is the number 2.
        QVERIFY(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"A7\" s=\"[0-9]+\"><v>2</v></c>"))));
    }

    // Printing to a file on a full disk says so, leaves no cut PDF, and keeps
    // the earlier print of that name as it was, saying it is not this one.
    void printOnAFullDisk()
    {
        const QString disk = testkit::smallDisk();
        if (disk.isEmpty())
            return testkit::runOnSmallDisk(2048);
        QuarterlyCase worked;
        testkit::Sandbox &sb = worked.sb;
        auto form = shownForm<TFrm_YjSbb>();
        const QString pdf = disk + QStringLiteral("/return.pdf");
        sb.fileDialogs.answerPrintToPdf(pdf);
        button(form.get(), QStringLiteral("打印"))->click();
        TESTKIT_VERIFY_BOXES(sb);
        QFile printed(pdf);
        QVERIFY(printed.open(QIODevice::ReadOnly));
        const QByteArray earlier = printed.readAll();
        printed.close();
        QVERIFY(earlier.startsWith("%PDF"));
        QVERIFY(testkit::fillDisk(disk));
        sb.fileDialogs.answerPrintToPdf(pdf);
        sb.boxes.expect(QStringLiteral("打印失败：磁盘空间不足，文件 ") + pdf);
        button(form.get(), QStringLiteral("打印"))->click();
        TESTKIT_VERIFY_BOXES(sb);
        QVERIFY(sb.boxes.texts().last().contains(QStringLiteral("原有的同名文件保持不变，它不是这次的结果")));
        QVERIFY(printed.open(QIODevice::ReadOnly));
        QCOMPARE(printed.readAll(), earlier);
        QStringList left = QDir(disk).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        QCOMPARE(left, (QStringList{QStringLiteral("filler"), QStringLiteral("return.pdf")}));
    }

    // A loss never gives negative tax, and what an earlier quarter actually
    // paid is carried as already paid. Each quarter is worked as a person
    // does: 预缴数据 (the profit typed, closed to save), then 预缴申报表.
    // Rate 25%; line 6 = max(0, profit × 25%) per column; line 8 = what the
    // earlier quarters paid (previous line 8 + line 9); line 9 = max(0, 6 − 7 − 8).
    void lossQuarters_data()
    {
        QTest::addColumn<QList<double>>("profits");   // 实际利润额 of Q1, Q2, Q3
        QTest::addColumn<QList<double>>("expected");  // per quarter: line 6 本期, line 6 累计, line 8, line 9
        // Q1 −100,000: tax 0 (not −25,000), nothing to pay.
        // Q2 +150,000: 本期 150,000 × 25% = 37,500; 累计 −100,000 + 150,000 = 50,000 → 12,500;
        //    paid 0 (Q1 paid nothing); to pay 12,500 − 0 − 0 = 12,500.
        // Q3 0: 累计 still 50,000 → 12,500; paid 0 + 12,500 = 12,500; to pay 0.
        QTest::newRow("loss then profit") << QList<double>{-100000, 150000, 0}
                                          << QList<double>{0, 0, 0, 0, 37500, 12500, 0, 12500, 0, 12500, 12500, 0};
        // Q1 +100,000: tax 25,000, paid in Q1.
        // Q2 −200,000: 本期 −50,000 → 0; 累计 −100,000 → 0; paid 25,000; 0 − 0 − 25,000 < 0 → 0 (no refund).
        // Q3 +300,000: 本期 75,000; 累计 200,000 → 50,000; paid 25,000 + 0 = 25,000; to pay 25,000.
        QTest::newRow("profit then loss") << QList<double>{100000, -200000, 300000}
                                          << QList<double>{25000, 25000, 0, 25000, 0, 0, 25000, 0, 75000, 50000, 25000, 25000};
    }
    void lossQuarters()
    {
        QFETCH(QList<double>, profits);
        QFETCH(QList<double>, expected);
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        for (int q = 1; q <= 3; ++q) {
            const Period p = fixture::quarter(2010, q);
            login(p);
            {
                auto data = shownForm<TFrm_YjMain>();
                QCOMPARE(data->items()->item(2, 0)->text(), QStringLiteral("实际利润额"));
                data->items()->item(2, 1)->setText(QString::number(profits[q - 1], 'f', 2));
                data->reject();
            }
            auto sheetForm = shownForm<TFrm_YjSbb>();
            TESTKIT_VERIFY_BOXES(sb);
            auto *sheet = sheetForm->sheet();
            const double *e = expected.constData() + (q - 1) * 4;
            QCOMPARE(sheet->GetCellDouble(4, 9, 0), profits[q - 1]);
            QCOMPARE(sheet->GetCellDouble(4, 11, 0), e[0]);
            QCOMPARE(sheet->GetCellDouble(5, 11, 0), e[1]);
            QCOMPARE(sheet->GetCellDouble(5, 13, 0), e[2]);
            QCOMPARE(sheet->GetCellDouble(5, 14, 0), e[3]);
            // What the main window shows as the tax payable of the period.
            QSqlQuery shown = conn.exec(QStringLiteral("select ljje from JDYJ_JDSBMX where xh=14 and nsrid=? and ssnd=? and jd=? "
                                                       "and substr(ssqr, 1, 10)=? and substr(sszr, 1, 10)=?"),
                                        {p.nsrid, p.year, p.quarter, p.start, p.end});
            QVERIFY(shown.next());
            QCOMPARE(shown.value(0).toDouble(), e[3]);
        }
    }

    void monthlyPeriods()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2008);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        login(fixture::month(2009, 2));
        auto form = shownForm<TFrm_YjSbb>();
        TESTKIT_VERIFY_BOXES(sb);
        QCOMPARE(form->periods()->count(), 12);
        QCOMPARE(form->periods()->item(1)->text(), QStringLiteral(" 2月份"));
        QCOMPARE(form->periods()->currentRow(), 1);
        QSqlQuery q = conn.exec(QStringLiteral("select count(*) from JDYJ_JDSBMX where nsrid = 5 and jd = 0 and ssqr = '2009-02-01'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 9);
    }

    // Data entry: the period's items appear by category; an amount that is no
    // number is refused and the amount kept; closing saves.
    void dataEntry()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        const Period q3 = fixture::quarter(2010, 3);
        login(q3);
        auto form = shownForm<TFrm_YjMain>();
        TESTKIT_VERIFY_BOXES(sb);
        QCOMPARE(form->categories()->count(), 2);
        QCOMPARE(form->items()->rowCount(), 3);
        QVERIFY(form->extractCommand()->isVisibleTo(form.get()));
        QCOMPARE(form->items()->item(2, 0)->text(), QStringLiteral("实际利润额"));
        form->items()->item(2, 1)->setText(QStringLiteral("12,345.6"));
        QCOMPARE(form->items()->item(2, 1)->text(), QStringLiteral("12,345.60"));
        sb.boxes.expect(QStringLiteral("“实际利润额”填写的“12a”不是数字，请重新输入！"));
        form->items()->item(2, 1)->setText(QStringLiteral("12a"));
        TESTKIT_VERIFY_BOXES(sb);
        QCOMPARE(form->items()->item(2, 1)->text(), QStringLiteral("12,345.60"));
        form->categories()->setCurrentRow(1);
        QVERIFY(!form->extractCommand()->isVisibleTo(form.get()));
        form->reject();
        QCOMPARE(fixture::itemOf(conn, q3, QStringLiteral("lrze")), 12345.6);

        // Extraction without imported figures changes nothing.
        auto again = shownForm<TFrm_YjMain>();
        sb.boxes.expect(QStringLiteral("提取数据将覆盖原有数据，是否继续？"), 1);
        sb.boxes.expect(QStringLiteral("请先导入财务数据！"));
        again->extract();
        TESTKIT_VERIFY_BOXES(sb);
    }

    // The revenue detail: saved amounts update the revenue item.
    void revenueDetail()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        const Period q2 = secondQuarterMade(conn);
        TFrm_Cwsjmx detail(q2, QStringLiteral("yysr"));
        QCOMPARE(detail.windowTitle(), QStringLiteral("收入明细"));
        QCOMPARE(detail.grid()->rowCount(), 6);
        QCOMPARE(detail.grid()->item(0, 0)->text(), QStringLiteral("4月"));
        detail.grid()->item(0, 2)->setText(QStringLiteral("400000"));
        detail.grid()->item(1, 2)->setText(QStringLiteral("10000"));
        QCOMPARE(detail.total()->text(), QStringLiteral("合计：410,000.00"));
        sb.boxes.expect(QStringLiteral("保存成功！"));
        QVERIFY(detail.save());
        TESTKIT_VERIFY_BOXES(sb);
        QCOMPARE(fixture::itemOf(conn, q2, QStringLiteral("yysr")), 410000.0);
    }

    // Amounts typed into the revenue detail as people type them: full-width
    // digits and thousands separators are read; a misplaced separator or a
    // value beyond an amount is refused naming the month and the account,
    // and the amount typed before stays (400,000 + 10,000 = 410,000).
    void revenueDetailReadsAmountsAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<double>("item");
        QTest::newRow("full-width") << QStringLiteral("１２３") << "" << 400123.0;
        QTest::newRow("grouped") << "1,234.5" << "" << 401234.5;
        QTest::newRow("misplaced separator") << "12,34" << "“4月其他业务收入”填写的“12,34”不是有效的数字" << 410000.0;
        QTest::newRow("1e308") << "1e308" << "“4月其他业务收入”填写的“1e308”不是数字" << 410000.0;
        QTest::newRow("sixteen digits") << "1000000000000000" << "整数部分不能超过14位" << 410000.0;
    }
    void revenueDetailReadsAmountsAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        QFETCH(double, item);
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        const Period q2 = secondQuarterMade(conn);
        TFrm_Cwsjmx detail(q2, QStringLiteral("yysr"));
        QCOMPARE(detail.grid()->item(1, 1)->text(), QStringLiteral("其他业务收入"));
        detail.grid()->item(0, 2)->setText(QStringLiteral("400000"));
        detail.grid()->item(1, 2)->setText(QStringLiteral("10000"));
        if (!refusal.isEmpty())
            sb.boxes.expect(refusal);
        detail.grid()->item(1, 2)->setText(typed);
        TESTKIT_VERIFY_BOXES(sb);
        sb.boxes.expect(QStringLiteral("保存成功！"));
        QVERIFY(detail.save());
        TESTKIT_VERIFY_BOXES(sb);
        QCOMPARE(fixture::itemOf(conn, q2, QStringLiteral("yysr")), item);
    }

    // The revenue detail and the revenue item are saved together: when the
    // item's calculation fails, the amounts typed are not stored either, and
    // the earlier amounts and item stand as they were.
    void revenueDetailSavedWithItsItem()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        const Period q2 = secondQuarterMade(conn);
        TFrm_Cwsjmx detail(q2, QStringLiteral("yysr"));
        QPushButton *saveButton = nullptr;
        for (QPushButton *b : detail.findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("保 存"))
                saveButton = b;
        QVERIFY(saveButton);
        // April: 400,000 main + 10,000 other = 410,000.
        detail.grid()->item(0, 2)->setText(QStringLiteral("400000"));
        detail.grid()->item(1, 2)->setText(QStringLiteral("10000"));
        sb.boxes.expect(QStringLiteral("保存成功！"));
        saveButton->click();
        TESTKIT_VERIFY_BOXES(sb);
        QCOMPARE(fixture::itemOf(conn, q2, QStringLiteral("yysr")), 410000.0);

        // The item can no longer be written (as when the database refuses it).
        testkit::refuseWrites(conn, QStringLiteral("item_refused"), QStringLiteral("update of je"),
                              QStringLiteral("JDYJ_DM_SjlbMx"), QString(), QStringLiteral("营业收入无法更新"));
        detail.grid()->item(0, 2)->setText(QStringLiteral("500000"));
        detail.grid()->item(2, 2)->setText(QStringLiteral("380000"));
        sb.boxes.expect(QStringLiteral("保存失败！"));
        saveButton->click();
        TESTKIT_VERIFY_BOXES(sb);
        QVERIFY(!conn.inTransaction());
        QSqlQuery q = conn.exec(QStringLiteral("select Kjqj, qskmid, Je from JDYJ_DM_Cwsjmx where Nsrid = 5 and Nd = 2010 "
                                               "and srcbbz = 'yysr' and Je <> 0 order by Kjqj, qskmid"));
        QStringList stored;
        while (q.next())
            stored << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|')
                    + QString::number(q.value(2).toDouble(), 'f', 2);
        QCOMPARE(stored, (QStringList{QStringLiteral("4|1|400000.00"), QStringLiteral("4|2|10000.00")}));
        q.finish();
        QCOMPARE(fixture::itemOf(conn, q2, QStringLiteral("yysr")), 410000.0);

        // Once the item can be written again, the same save stores both:
        // 500,000 + 10,000 + 380,000 = 890,000.
        testkit::allowWrites(conn, QStringLiteral("item_refused"), QStringLiteral("JDYJ_DM_SjlbMx"));
        sb.boxes.expect(QStringLiteral("保存成功！"));
        saveButton->click();
        TESTKIT_VERIFY_BOXES(sb);
        QCOMPARE(fixture::itemOf(conn, q2, QStringLiteral("yysr")), 890000.0);
    }

    void fileFilingDialog()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        login(fixture::quarterlyCase(conn));
        auto form = shownForm<TFrm_YjDzsb>();
        TESTKIT_VERIFY_BOXES(sb);
        QVERIFY(form->fileWay()->isChecked());
        sb.boxes.expect(QStringLiteral("请选择保存路径！"));
        form->confirm();
        const QString folder = sb.root() + QStringLiteral("/xml");
        QDir().mkpath(folder);
        form->folder()->setText(folder);
        sb.boxes.expect(QStringLiteral("软盘申报数据文件:") + QDir::toNativeSeparators(folder + QStringLiteral("/taxML_Qysds2008JdA_")));
        form->confirm();
        TESTKIT_VERIFY_BOXES(sb);
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
        // The two filings name their ways alike.
        QCOMPARE(form->networkWay()->text(), QStringLiteral("网上申报"));
        form->networkWay()->setChecked(true);
        QVERIFY(form->folder()->text().isEmpty());
        QVERIFY(!form->folder()->isEnabled());
        // The folder filed into comes back, on this form and the next.
        form->fileWay()->setChecked(true);
        QCOMPARE(form->folder()->text(), folder);
        auto again = shownForm<TFrm_YjDzsb>();
        QCOMPARE(again->folder()->text(), folder);
        // A folder no file could be written to (one under a regular file) is
        // not offered the next time; the last folder filed into still is.
        QFile plain(sb.root() + QStringLiteral("/plain.txt"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        again->folder()->setText(plain.fileName() + QStringLiteral("/xml"));
        sb.boxes.expect(QStringLiteral("生成xml文件失败"));
        again->confirm();
        TESTKIT_VERIFY_BOXES(sb);
        QCOMPARE(shownForm<TFrm_YjDzsb>()->folder()->text(), folder);
    }

    // The sheet's export proposes the user's documents folder: Enter in the
    // save dialog writes there, never into the folder the program was
    // started from (here the program folder).
    void exportProposesTheDocumentsFolder()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        login(fixture::quarterlyCase(conn));
        auto form = shownForm<TFrm_YjSbb>();
        const QString started = QDir::currentPath();
        QVERIFY(QDir::setCurrent(sb.programDir()));
        const QStringList before = QDir(sb.programDir()).entryList(QDir::Files);
        sb.fileDialogs.answerProposed();
        sb.boxes.expect(QStringLiteral("导出成功!"));
        form->exportSheet();
        QDir::setCurrent(started);
        TESTKIT_VERIFY_BOXES(sb);
        const QDir documents(sb.userDir() + QStringLiteral("/Documents"));
        const QStringList written = documents.entryList({QStringLiteral("企业所得税季度申报表_*.xlsx")}, QDir::Files);
        QCOMPARE(written.size(), 1);
        QVERIFY(QFileInfo(documents.filePath(written.first())).size() > 0);
        QCOMPARE(QDir(sb.programDir()).entryList(QDir::Files), before);
    }
    // The firm record: the checks in their order, and a save that writes only the prepayment copy.
    void firmRecord_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("assets");
        QTest::addColumn<QString>("staff");
        QTest::addColumn<QString>("message");
        QTest::newRow("14 characters") << "11010800000000" << "100" << "10" << "请输入正确纳税人识别号！";
        QTest::newRow("21 characters") << "110108000000000000001" << "100" << "10" << "请输入正确纳税人识别号！";
        QTest::newRow("no assets") << "110108000000001" << "0" << "10" << "资产总额必须大于0！";
        QTest::newRow("assets not a number") << "110108000000001" << "abc" << "10" << "“资产总额”填写的“abc”不是数字，请重新输入！";
        QTest::newRow("assets grouped wrongly") << "110108000000001" << "12,34" << "10" << "“资产总额”填写的“12,34”不是有效的数字";
        QTest::newRow("staff infinite") << "110108000000001" << "1000" << "inf" << "“从业人数”填写的“inf”不是数字，请重新输入！";
        QTest::newRow("no staff") << "110108000000001" << "100" << "" << "从业人数不能为空！";
        QTest::newRow("15 characters") << "110108000000001" << "100" << "10" << "保存成功！";
        QTest::newRow("20 characters") << "11010800000000000001" << "100" << "10" << "保存成功！";
    }
    void firmRecord()
    {
        QFETCH(QString, number);
        QFETCH(QString, assets);
        QFETCH(QString, staff);
        QFETCH(QString, message);
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        fixture::completeRecord(conn, QStringLiteral("GDS_DM = 13, NSRSBH = ?"), {number});
        core::GVs_NsrID = fixture::kFirm;
        auto form = shownForm<TFrm_Jdyj_qyxx>();
        form->findChild<QLineEdit *>(QStringLiteral("dbedit_zcze"))->setText(assets);
        form->findChild<QLineEdit *>(QStringLiteral("dbedit_cyrs"))->setText(staff);
        QVERIFY(form->findChild<QRadioButton *>(QStringLiteral("RB_ds"))->isChecked());
        sb.boxes.expect(message);
        form->save();
        TESTKIT_VERIFY_BOXES(sb);
        QSqlQuery q = conn.exec(QStringLiteral("select ZCZE, GDS_DM from JDYJ_Dj_Nsrxx where NSRID = 5"));
        QVERIFY(q.next());
        const bool saved = message == QStringLiteral("保存成功！");
        // Never saved, the assets stay empty (a server's driver reads an empty number as 0).
        QCOMPARE(q.isNull(0) ? QString() : q.value(0).toString(), saved ? assets : QString());
        QCOMPARE(q.value(1).toInt(), saved ? 12 : 13);
    }

    // The record's number fields store the figure read, never the text typed:
    // amounts and the rate as people type them, the head count whole.
    void firmRecordStoresTheFiguresRead_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal");   // empty: saved
        QTest::addColumn<double>("stored");
        QTest::newRow("assets, full-width") << "dbedit_zcze" << "ZCZE" << QStringLiteral("１２３４.５") << "" << 1234.5;
        QTest::newRow("assets, grouped") << "dbedit_zcze" << "ZCZE" << "1,234.5" << "" << 1234.5;
        QTest::newRow("assets, as shown") << "dbedit_zcze" << "ZCZE" << "1,234,567.80" << "" << 1234567.8;
        QTest::newRow("assets, exponent") << "dbedit_zcze" << "ZCZE" << "1e5" << "“资产总额”填写的“1e5”不是数字" << -1.0;
        QTest::newRow("staff, grouped") << "dbedit_cyrs" << "CYRS" << "1,234" << "" << 1234.0;
        QTest::newRow("staff, full-width") << "dbedit_cyrs" << "CYRS" << QStringLiteral("１２") << "" << 12.0;
        QTest::newRow("staff, a fraction") << "dbedit_cyrs" << "CYRS" << "1,234.5"
                                           << "“从业人数”填写的“1,234.5”不是整数，请填写不小于0的整数！" << -1.0;
        QTest::newRow("staff, full-width fraction") << "dbedit_cyrs" << "CYRS" << QStringLiteral("１２３４.５")
                                                    << "“从业人数”填写的“１２３４.５”不是整数" << -1.0;
        QTest::newRow("capital, grouped") << "dbedit_zczb" << "ZCZB" << "5,000" << "" << 5000.0;
        QTest::newRow("capital, wrong grouping") << "dbedit_zczb" << "ZCZB" << "50,00" << "“注册资金”填写的“50,00”不是有效的数字" << -1.0;
        // Registered capital is never below 0; amounts are stored to cents.
        QTest::newRow("capital, negative") << "dbedit_zczb" << "ZCZB" << "-5"
                                           << "“注册资金”填写的“-5”超出范围，请填写不小于0的数！" << -1.0;
        QTest::newRow("capital, minus sign") << "dbedit_zczb" << "ZCZB" << QStringLiteral("\u22125")
                                             << QStringLiteral("“注册资金”填写的“\u22125”超出范围，请填写不小于0的数！") << -1.0;
        QTest::newRow("capital, sub-cent") << "dbedit_zczb" << "ZCZB" << "1,234.565" << "" << 1234.57;
        QTest::newRow("capital, nothing") << "dbedit_zczb" << "ZCZB" << "0" << "" << 0.0;
        QTest::newRow("assets, sub-cent") << "dbedit_zcze" << "ZCZE" << "100.005" << "" << 100.01;
        QTest::newRow("assets, negative") << "dbedit_zcze" << "ZCZE" << "-5" << "资产总额必须大于0！" << -1.0;
        QTest::newRow("rate with its sign") << "dbedit_sysl" << "Sysl" << "20%" << "" << 20.0;
        QTest::newRow("rate, infinite") << "dbedit_sysl" << "Sysl" << "inf" << "“适用税率”填写的“inf”不是数字" << -1.0;
        // The rates the law allows run from 0 to 25 %: an exemption year, the
        // 2008 transition rate 18 %, a halved 12.5 %; beyond them the rate is
        // refused, and an empty one is never stored as nothing unseen.
        QTest::newRow("rate of an exemption year") << "dbedit_sysl" << "Sysl" << "0" << "" << 0.0;
        QTest::newRow("transition rate") << "dbedit_sysl" << "Sysl" << QStringLiteral("１８％") << "" << 18.0;
        QTest::newRow("halved rate") << "dbedit_sysl" << "Sysl" << "12.5" << "" << 12.5;
        QTest::newRow("rate beyond the law") << "dbedit_sysl" << "Sysl" << "1234.5"
                                             << "“适用税率”填写的“1234.5”超出范围，请填写0至25之间的税率（%）！" << -1.0;
        QTest::newRow("negative rate") << "dbedit_sysl" << "Sysl" << "-5"
                                       << "“适用税率”填写的“-5”超出范围，请填写0至25之间的税率（%）！" << -1.0;
        QTest::newRow("rate finer than kept") << "dbedit_sysl" << "Sysl" << "12.125"
                                              << "“适用税率”填写的“12.125”最多保留2位小数，请重新输入！" << -1.0;
        QTest::newRow("rate left empty") << "dbedit_sysl" << "Sysl" << " "
                                         << "“适用税率”不能为空，请填写0至25之间的税率（%）；企业所得税的法定税率为25%。" << -1.0;
    }
    void firmRecordStoresTheFiguresRead()
    {
        QFETCH(QString, field);
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        QFETCH(double, stored);
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        fixture::completeRecord(conn, QStringLiteral("ZCZE = 100, CYRS = 10, ZCZB = 50, Sysl = 25, NSRSBH = '110108000000001'"));
        core::GVs_NsrID = fixture::kFirm;
        auto form = shownForm<TFrm_Jdyj_qyxx>();
        // The record's figures show as the form formats them.
        QCOMPARE(form->findChild<QLineEdit *>(QStringLiteral("dbedit_zcze"))->text(), QStringLiteral("100.00"));
        QCOMPARE(form->findChild<QLineEdit *>(QStringLiteral("dbedit_cyrs"))->text(), QStringLiteral("10"));
        QLineEdit *edit = form->findChild<QLineEdit *>(field);
        QSqlQuery was = conn.exec(QStringLiteral("select %1 from JDYJ_Dj_Nsrxx where NSRID = 5").arg(column));
        QVERIFY(was.next());
        const double stored0 = was.value(0).toDouble();
        edit->setText(text);
        sb.boxes.expect(refusal.isEmpty() ? QStringLiteral("保存成功！") : refusal);
        form->save();
        TESTKIT_VERIFY_BOXES(sb);
        // The storage class of the value; a server's column holds its declared type only.
        const QString typeOf = conn.onServer() ? QStringLiteral("pg_typeof") : QStringLiteral("typeof");
        QSqlQuery q = conn.exec(QStringLiteral("select %1, cast(%2(%1) as text) from JDYJ_Dj_Nsrxx where NSRID = 5")
                                    .arg(column, typeOf));
        QVERIFY(q.next());
        if (stored >= 0) {
            QCOMPARE(q.value(0).toDouble(), stored);
            QVERIFY2(q.value(1).toString() != QLatin1String("text"), qPrintable(q.value(1).toString()));
        } else {
            QCOMPARE(form->focusWidget(), edit);
            // What was stored before stays: nothing of the refused save is written.
            QVERIFY(!q.isNull(0));
            QCOMPARE(q.value(0).toDouble(), stored0);
            QVERIFY(q.value(1).toString() != QLatin1String("text"));
        }
    }

    // An amount left shows what the save stores, as the firm form shows it:
    // "#,##0.00", a sub-cent figure rounded; a refused text stays as typed.
    void amountsShowAsStoredWhenLeft_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("capital, sub-cent") << "dbedit_zczb" << "1234.565" << "1,234.57";
        QTest::newRow("capital, full-width") << "dbedit_zczb" << QStringLiteral("５０") << "50.00";
        QTest::newRow("assets, half a cent") << "dbedit_zcze" << "0.005" << "0.01";
        QTest::newRow("capital, negative stays") << "dbedit_zczb" << "-5" << "-5";
        QTest::newRow("assets, no figure stays") << "dbedit_zcze" << "1e5" << "1e5";
    }
    void amountsShowAsStoredWhenLeft()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        fixture::completeRecord(conn, QStringLiteral("ZCZE = 100, CYRS = 10, ZCZB = 50, Sysl = 25, NSRSBH = '110108000000001'"));
        core::GVs_NsrID = fixture::kFirm;
        auto form = shownForm<TFrm_Jdyj_qyxx>();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QLineEdit *edit = form->findChild<QLineEdit *>(field);
        edit->setFocus();
        edit->selectAll();
        QInputMethodEvent typing;
        typing.setCommitString(typed);
        QCoreApplication::sendEvent(edit, &typing);
        form->findChild<QLineEdit *>(QStringLiteral("dbedit_nsrmc"))->setFocus();   // leaves the field
        QCOMPARE(edit->text(), shown);
        TESTKIT_VERIFY_BOXES(sb);
    }

    // A record copied without a rate shows the statutory 25 % and a save
    // stores it; the rate is never kept empty unseen.
    void aRecordWithoutARateShowsTheStatutoryRate()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        fixture::completeRecord(conn, QStringLiteral("ZCZE = 100, CYRS = 10, Sysl = NULL"));
        core::GVs_NsrID = fixture::kFirm;
        auto form = shownForm<TFrm_Jdyj_qyxx>();
        QCOMPARE(form->findChild<QLineEdit *>(QStringLiteral("dbedit_sysl"))->text(), QStringLiteral("25"));
        sb.boxes.expect(QStringLiteral("保存成功！"));
        button(form.get(), QStringLiteral("保存"))->click();
        TESTKIT_VERIFY_BOXES(sb);
        QSqlQuery q = conn.exec(QStringLiteral("select Sysl from JDYJ_Dj_Nsrxx where NSRID = 5"));
        QVERIFY(q.next());
        QVERIFY(!q.isNull(0));
        QCOMPARE(q.value(0).toDouble(), 25.0);
    }

    // The prepayment's firm record read from a table that lacks one of its
    // columns (dropped on the server, or a damaged upgrade): the form says
    // which table does not match the program and what to do, and does not
    // open; nothing is shown empty for a save to store.
    void aFirmRecordTableWithoutAColumnRefusesTheForm()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        fixture::completeRecord(conn, QStringLiteral("ZCZE = 100, CYRS = 10"));
        conn.exec(QStringLiteral("alter table JDYJ_Dj_Nsrxx drop column CYRS"));
        core::GVs_NsrID = fixture::kFirm;
        sb.boxes.expect(QStringLiteral("年度数据库的表 JDYJ_DJ_NSRXX 与本程序不符：缺少字段“CYRS”，这个窗口不能使用。"
                                       "请从备份恢复该年度的数据库"));
        auto form = shownForm<TFrm_Jdyj_qyxx>();
        QTRY_VERIFY(!form->isVisible());
        TESTKIT_VERIFY_BOXES(sb);
        QCOMPARE(sb.boxes.texts().size(), 1);
    }

    void firmRecordHelp()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        core::GVs_NsrID = fixture::kFirm;
        auto form = shownForm<TFrm_Jdyj_qyxx>();
        form->activateWindow();
        auto *name = form->findChild<QLineEdit *>(QStringLiteral("dbedit_nsrmc"));
        QFocusEvent in(QEvent::FocusIn);
        QCoreApplication::sendEvent(name, &in);
        QVERIFY(form->help()->toPlainText().startsWith(QStringLiteral("填写说明：")));
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(name, &out);
        QVERIFY(form->help()->toPlainText().isEmpty());
        QCoreApplication::sendEvent(form->findChild<QLineEdit *>(QStringLiteral("dbedit_zczb")), &in);
        QVERIFY(form->help()->toPlainText().isEmpty());
    }

    // The return is worked out and cannot be typed into: a key typed on a
    // line says so and where its figures are entered, by the caption of the
    // main window's command; the line keeps its figure.
    void returnSheetSaysWhereItsFiguresAreEntered()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        login(fixture::quarter(2010, 1));
        auto form = shownForm<TFrm_YjSbb>();
        TESTKIT_VERIFY_BOXES(sb);
        gridsheet::SheetControl *sheet = form->sheet();
        const QString before = sheet->GetCellString(4, 7, 0);
        sheet->MoveToCell(4, 7);
        sheet->view()->setFocus();
        sb.boxes.expect(QStringLiteral("预缴申报表由预缴数据计算生成，不能在表上修改。本期的数据请在主窗口点击“预缴数据”录入，再打开本表。"));
        QTest::keyClick(sheet->view(), Qt::Key_5);
        TESTKIT_VERIFY_BOXES(sb);
        QCOMPARE(sheet->GetCellString(4, 7, 0), before);
    }

    // The declaration under the return is shown whole: painted in its own
    // cell it leaves as much ink as painted in a cell of the same width and
    // ample height (a cut line leaves about two thirds of it).
    void returnSheetShowsTheWholeDeclaration()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        login(fixture::quarter(2010, 1));
        auto form = shownForm<TFrm_YjSbb>();
        TESTKIT_VERIFY_BOXES(sb);
        auto *sheet = form->sheet();
        QVERIFY(sheet->GetCellString(1, 29, 0).startsWith(QStringLiteral("谨声明：")));
        QVERIFY(sheet->GetCellString(1, 29, 0).endsWith(QStringLiteral("是真实的、可靠的、完整的。")));
        int width = 0;   // the merged cell A29:E29
        for (int c = 1; c <= 5; ++c)
            width += sheet->GetColWidth(c, 0);
        const int height = sheet->GetRowHeight(29, 0);
        const QFont font = sheet->view()->font();
        const int whole = ink(sheet->workbook(), 1, 29, QSize(width, 400), font);
        const int shown = ink(sheet->workbook(), 1, 29, QSize(width, height), font);
        QVERIFY(whole > 0);
        QVERIFY2(shown >= whole * 97 / 100, qPrintable(QStringLiteral("%1 of %2 dark pixels shown").arg(shown).arg(whole)));
    }

    // The monthly revenue detail of a quarter, typed as a person does: a click
    // on January's first amount, then each amount followed by Enter. Enter
    // posts the amount and moves down a row (from the last back to the
    // first); it never saves or closes the dialog. Typed amounts are shown
    // like the others.
    void detailTypedDownWithEnter()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        const Period q1 = fixture::quarter(2010, 1);
        login(q1);
        auto form = shownForm<TFrm_YjMain>();
        QCOMPARE(form->items()->item(0, 0)->text(), QStringLiteral("营业收入"));
        const QStringList typed{"2000000", "10000", "1800000", "5000", "2200000", "15000"};
        QStringList shown, months;
        int rowAfterLast = -1, rowAfterBareEnter = -1;
        bool openAfterEnter = false;
        QTimer::singleShot(0, this, [&] {
            auto *detail = form->findChild<TFrm_Cwsjmx *>();
            if (!detail)
                return;
            QTableWidget *grid = detail->grid();
            clickCell(grid, 0, 2);
            for (const QString &amount : typed) {
                typeIn(detail, amount);
                press(detail, Qt::Key_Return);
            }
            rowAfterLast = grid->currentRow();
            press(detail, Qt::Key_Enter);   // a bare Enter on the grid
            rowAfterBareEnter = grid->currentRow();
            openAfterEnter = detail->isVisible();
            for (int row = 0; row < grid->rowCount(); ++row) {
                months << grid->item(row, 0)->text();
                shown << grid->item(row, 2)->text();
            }
            sb.boxes.expect(QStringLiteral("保存成功！"));
            button(detail, QStringLiteral("保 存"))->click();
            button(detail, QStringLiteral("关 闭"))->click();
        });
        form->openDetail(0);
        TESTKIT_VERIFY_BOXES(sb);
        QCOMPARE(months, (QStringList{"1月", "1月", "2月", "2月", "3月", "3月"}));
        QCOMPARE(shown, (QStringList{"2,000,000.00", "10,000.00", "1,800,000.00", "5,000.00", "2,200,000.00", "15,000.00"}));
        QCOMPARE(rowAfterLast, 0);        // from the sixth row back to the first
        QCOMPARE(rowAfterBareEnter, 1);
        QVERIFY(openAfterEnter);
        // Stored per month and item (1 主营业务收入, 2 其他业务收入).
        QSqlQuery q = conn.exec(QStringLiteral("select Kjqj, qskmid, Je from JDYJ_DM_Cwsjmx where Nsrid = 5 and Nd = 2010 "
                                               "and srcbbz = 'yysr' order by Kjqj, qskmid"));
        QStringList stored;
        while (q.next())
            stored << QStringLiteral("%1|%2|%3").arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(q.value(2).toDouble(), 0, 'f', 2);
        QCOMPARE(stored, (QStringList{"1|1|2000000.00", "1|2|10000.00", "2|1|1800000.00", "2|2|5000.00",
                                      "3|1|2200000.00", "3|2|15000.00"}));
        q.finish();
        // 营业收入 = 2,000,000 + 10,000 + 1,800,000 + 5,000 + 2,200,000 + 15,000 = 6,030,000.
        QCOMPARE(fixture::itemOf(conn, q1, QStringLiteral("yysr")), 6030000.0);
        QCOMPARE(form->items()->item(0, 1)->text(), QStringLiteral("6,030,000.00"));
    }

    // Enter in the detail with nothing saved leaves the dialog open and
    // stores nothing; closing it drops what was typed.
    void detailEnterNeverSaves()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        const Period q2 = secondQuarterMade(conn);
        TFrm_Cwsjmx detail(q2, QStringLiteral("yycb"));
        detail.show();
        QTableWidget *grid = detail.grid();
        clickCell(grid, 5, 2);            // June's 其他业务成本, the last row
        typeIn(&detail, QStringLiteral("1234.5"));
        press(&detail, Qt::Key_Return);
        QCOMPARE(grid->currentRow(), 0);  // wrapped to April's first row
        QCOMPARE(grid->item(5, 2)->text(), QStringLiteral("1,234.50"));
        QCOMPARE(detail.total()->text(), QStringLiteral("合计：1,234.50"));
        press(&detail, Qt::Key_Return);
        press(&detail, Qt::Key_Enter);
        QCOMPARE(grid->currentRow(), 2);
        QVERIFY(detail.isVisible());
        TESTKIT_VERIFY_BOXES(sb);         // no "保存成功！"
        button(&detail, QStringLiteral("关 闭"))->click();
        QVERIFY(!detail.isVisible());
        QSqlQuery q = conn.exec(QStringLiteral("select count(*) from JDYJ_DM_Cwsjmx where Nsrid = 5 and Je <> 0"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    // The items of 预缴数据 are typed the same way: Enter moves down and wraps,
    // and does not close the form.
    void itemsTypedDownWithEnter()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        const Period q3 = fixture::quarter(2010, 3);
        login(q3);
        auto form = shownForm<TFrm_YjMain>();
        QTableWidget *grid = form->items();
        clickCell(grid, 2, 1);            // 实际利润额, the category's last item
        typeIn(form.get(), QStringLiteral("88000"));
        press(form.get(), Qt::Key_Return);
        QCOMPARE(grid->currentRow(), 0);
        QCOMPARE(grid->item(2, 1)->text(), QStringLiteral("88,000.00"));
        press(form.get(), Qt::Key_Return);
        QCOMPARE(grid->currentRow(), 1);
        QVERIFY(form->isVisible());
        TESTKIT_VERIFY_BOXES(sb);
        form->reject();
        QCOMPARE(fixture::itemOf(conn, q3, QStringLiteral("lrze")), 88000.0);
    }

    // The instructions of 减免所得税额 follow the relief of the prepayment year
    // (each year database serves the prepayment of the year after it):
    // 2009 the 20% rate, i.e. 实际利润额 × 5% (25% − 20%); from 2010 a firm whose
    // previous year's taxable income stayed under the limit counts half its
    // income at 20%, i.e. 实际利润额 × 15% (25% − 50% × 20%).
    void reliefInstructionsByYear_data()
    {
        QTest::addColumn<int>("database");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("2009") << 2008 << QStringList{"2009年度", "实际利润额×5%", "国税函〔2008〕251号"}
                              << QStringList{"15%", "3万元"};
        QTest::newRow("2010") << 2009
                              << QStringList{"2010年度", "不超过3万元", "减按50%计入应纳税所得额", "实际利润额×15%",
                                             "财税〔2009〕133号", "国税函〔2010〕185号", "实际利润额×5%"}
                              << QStringList{"6万元"};
        QTest::newRow("2011") << 2010 << QStringList{"2011年度", "不超过3万元", "实际利润额×15%", "财税〔2011〕4号"}
                              << QStringList{"133号"};
        QTest::newRow("2012") << 2011 << QStringList{"2012年度", "不超过6万元", "实际利润额×15%", "财税〔2011〕117号"}
                              << QStringList{"3万元"};
        QTest::newRow("2014") << 2013 << QStringList{"2014年度", "不超过10万元", "实际利润额×15%", "财税〔2014〕34号"}
                              << QStringList{"6万元"};
    }
    void reliefInstructionsByYear()
    {
        QFETCH(int, database);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        testkit::Sandbox sb;
        sb.openYearDb(database);
        fixture::addFirm(*core::DMSds->Conn);
        login(fixture::quarter(database + 1, 2));
        auto form = shownForm<TFrm_YjMain>();
        TESTKIT_VERIFY_BOXES(sb);
        form->categories()->setCurrentRow(1);
        QTableWidget *grid = form->items();
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("减免所得税额"));
        clickCell(grid, 1, 0);
        clickCell(grid, 0, 0);
        const QString help = form->instructions()->toPlainText();
        for (const QString &text : present)
            QVERIFY2(help.contains(text), qPrintable(text + QStringLiteral(" not in: ") + help));
        for (const QString &text : absent)
            QVERIFY2(!help.contains(text), qPrintable(text + QStringLiteral(" in: ") + help));
        form->reject();
    }

    // A firm record without an opening date shows none and saves none (not
    // today's date); one that has a date shows it; a date picked is saved.
    void firmRecordOpeningDate()
    {
        testkit::Sandbox sb;
        desk::FixedClock clock(QDateTime(QDate(2010, 5, 10), QTime(9, 0)));
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        fixture::completeRecord(conn, QStringLiteral("ZCZE = 100, CYRS = 10"));
        core::GVs_NsrID = fixture::kFirm;
        auto opened = [&] {
            QSqlQuery q = conn.exec(QStringLiteral("select KYRQ from JDYJ_Dj_Nsrxx where NSRID = 5"));
            return q.next() ? q.value(0) : QVariant(QStringLiteral("no record"));
        };
        {
            auto form = shownForm<TFrm_Jdyj_qyxx>();
            auto *date = form->findChild<QDateEdit *>(QStringLiteral("DTP_kyrq"));
            QVERIFY(date);
            QCOMPARE(date->text().trimmed(), QString());
            QVERIFY(!date->text().contains(QStringLiteral("2010-05-10")));
            sb.boxes.expect(QStringLiteral("保存成功！"));
            button(form.get(), QStringLiteral("保存"))->click();
            TESTKIT_VERIFY_BOXES(sb);
            QVERIFY(opened().isNull());
            QCOMPARE(date->text().trimmed(), QString());
            // The person opens the calendar (its arrow): it shows this month, not
            // a blank's stand-in year; the opening date is picked in it.
            QTest::mouseClick(date, Qt::LeftButton, {}, QPoint(date->width() - 6, date->height() / 2));
            QCalendarWidget *calendar = date->calendarWidget();
            QTRY_VERIFY(calendar->isVisible());
            QCOMPARE(calendar->yearShown(), 2010);
            QCOMPARE(calendar->monthShown(), 5);
            QCOMPARE(date->text().trimmed(), QString());
            calendar->setSelectedDate(QDate(2003, 5, 6));
            QTest::keyClick(calendar->focusWidget() ? calendar->focusWidget() : calendar, Qt::Key_Return);
            QCOMPARE(date->text(), QStringLiteral("2003-05-06"));
            sb.boxes.expect(QStringLiteral("保存成功！"));
            button(form.get(), QStringLiteral("保存"))->click();
            TESTKIT_VERIFY_BOXES(sb);
            QCOMPARE(opened().toString(), QStringLiteral("2003-05-06"));
        }
        auto again = shownForm<TFrm_Jdyj_qyxx>();
        QCOMPARE(again->findChild<QDateEdit *>(QStringLiteral("DTP_kyrq"))->text(), QStringLiteral("2003-05-06"));
    }
};

QTEST_MAIN(TestPrepayForms)
#include "tst_prepayforms.moc"
