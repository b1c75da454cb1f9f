// The checks of the related-party tables on a small sheet laid out like the
// templates (fixed columns, bands between marker cells), and the declaration
// numbers the store hands out.
#include "affiliatechecks.h"
#include "affiliatestore.h"
#include "dmsds.h"
#include "sheetcontrol.h"
#include "testkit.h"

#include <QtTest>

using namespace affiliate;

namespace {

// Marker cells in column A ("name@row").
const char *markersFor(int bbid)
{
    switch (bbid) {
    case 602: return "ba1@3 ea1@7";
    case 604:
    case 605: return "ba2@11 ea2@14 ba3@15 ea3@18 ba4@19 ea4@22 ba5@23 ea5@26";
    case 608: return "be1@3 eb1@6 be4@8 eb4@11";
    case 609: return "ba2@19 ea2@22 ba6@24 ea6@28";
    default: return "";
    }
}

// A complete invested enterprise: the fixed cells, one shareholding, two
// shareholders of half each.
const char *kEnterprise =
    "7,12=US123;2,12=Acme Inc;2,13=NY;7,13=Smith;2,14=NY;7,14=2001-05-01;2,15=NY;7,15=USD;2,16=Trade;"
    "7,17=#20080101;8,17=#20081231;"
    "1,20=#1000;2,20=2008-01-01;3,20=2008-12-31;4,20=普通股;7,20=#400;8,20=#0.4;"
    "1,25=600;3,25=美国;4,25=US1;5,25=普通股;8,25=#0.5;"
    "1,26=400;3,26=中国;4,26=CN1;5,26=普通股;8,26=#0.5";

// "col,row=value" separated by ';'; a value "#n" is a number.
void fill(gridsheet::SheetControl &sheet, const QString &cells)
{
    for (const QString &item : cells.split(u';', Qt::SkipEmptyParts)) {
        const int eq = item.indexOf(u'=');
        const QStringList at = item.left(eq).split(u',');
        const QString value = item.mid(eq + 1);
        const int col = at.value(0).toInt(), row = at.value(1).toInt();
        if (value.startsWith(u'#'))
            sheet.SetCellDouble(col, row, 0, value.mid(1).toDouble());
        else
            sheet.SetCellString(col, row, 0, value);
    }
}

void layOut(gridsheet::SheetControl &sheet, const QString &markers)
{
    gridsheet::Workbook &book = sheet.workbook();
    book.clear();
    book.addSheet(QStringLiteral("表"), 16, 40);
    for (const QString &m : markers.split(u' ', Qt::SkipEmptyParts)) {
        const int row = m.section(u'@', 1).toInt();
        book.defineName(m.section(u'@', 0, 0), 0, gridsheet::CellRange{1, row, 1, row}, false);
    }
    sheet.SetCurSheet(0);
}

} // namespace

class TstAffiliateChecks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        TESTKIT_REQUIRE_ENGINE();
    }

    void checks_data()
    {
        QTest::addColumn<int>("bbid");
        QTest::addColumn<QString>("markers"); // empty: the template's own
        QTest::addColumn<QString>("cells");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("col"); // where the cursor ends; 0: not checked
        QTest::addColumn<int>("row");

        const QString party = QStringLiteral("1,%1=甲公司;2,%1=US01;3,%1=美国;4,%1=纽约;5,%1=张三;6,%1=A|B");
        QTest::newRow("602 complete rows around a blank one pass")
            << 602 << QString() << party.arg(4) + u';' + party.arg(6) << QStringLiteral("0") << 1 << 4;
        QTest::newRow("602 the blank row still counts in the row number")
            << 602 << QString() << party.arg(4) + u';' + party.arg(6) + QStringLiteral(";5,6=")
            << QStringLiteral("第3行数据，法定代表人必须输入！") << 5 << 6;
        QTest::newRow("602 name first")
            << 602 << QString() << QStringLiteral("6,4=A") << QStringLiteral("第1行数据，关联方名称必须输入！") << 1 << 4;
        QTest::newRow("602 country")
            << 602 << QString() << QStringLiteral("1,5=乙;2,5=4401") << QStringLiteral("第2行数据，国家(地区)必须输入！") << 3 << 5;
        QTest::newRow("602 address")
            << 602 << QString() << QStringLiteral("1,4=乙;2,4=4401;3,4=中国") << QStringLiteral("第1行数据，地址必须输入！") << 4 << 4;
        QTest::newRow("602 taxpayer number")
            << 602 << QString() << QStringLiteral("1,4=乙;3,4=中国") << QStringLiteral("第1行数据，纳税人识别号必须输入！") << 2 << 4;
        QTest::newRow("602 relation type outside A to H")
            << 602 << QString() << party.arg(4) + QStringLiteral(";6,4=A|J")
            << QStringLiteral("第1行数据，关联关系类型只能是A至H！") << 6 << 4;
        QTest::newRow("602 relation type")
            << 602 << QString() << party.arg(4) + QStringLiteral(";6,4=")
            << QStringLiteral("第1行数据，关联关系类型必须输入！") << 6 << 4;
        QTest::newRow("602 without its end marker")
            << 602 << QStringLiteral("ba1@3") << party.arg(4) << QStringLiteral("报表参数错误！") << 0 << 0;

        const QString related = QStringLiteral("1,%1=甲;3,%1=美国;4,%1=#100;5,%1=%2");
        QTest::newRow("604 method 06 needs a remark")
            << 604 << QString() << related.arg(12).arg(QStringLiteral("06其他"))
            << QStringLiteral("三、占出口销售总额10%以上的境外销售对象及其交易第1行数据，备注必须输入！") << 7 << 12;
        QTest::newRow("604 method 01 needs none")
            << 604 << QString() << related.arg(12).arg(QStringLiteral("01可比")) << QStringLiteral("0") << 4 << 10;
        QTest::newRow("604 related amount")
            << 604 << QString() << QStringLiteral("1,21=甲;3,21=美国;5,21=01")
            << QStringLiteral("四、占进口采购总额10%以上的境外采购对象及其交易第2行数据，交易金额必须输入！") << 4 << 21;
        QTest::newRow("604 related pricing method")
            << 604 << QString() << QStringLiteral("1,20=甲;3,20=美国;4,20=#5")
            << QStringLiteral("四、占进口采购总额10%以上的境外采购对象及其交易第1行数据，定价方法必须输入！") << 5 << 20;
        QTest::newRow("604 non-related name")
            << 604 << QString() << QStringLiteral("4,17=#5")
            << QStringLiteral("三、占出口销售总额10%以上的境外销售对象及其交易第2行数据，非关联方名称必须输入！") << 1 << 17;
        QTest::newRow("605 non-related country")
            << 605 << QString() << QStringLiteral("1,24=丙")
            << QStringLiteral("三、境外劳务支出额占劳务支出总额10%以上的境外交易对象及其交易第1行数据，国家(地区)必须输入！") << 3 << 24;
        QTest::newRow("605 related name")
            << 605 << QString() << QStringLiteral("3,13=日本")
            << QStringLiteral("二、境外劳务收入额占劳务收入总额10%以上的境外交易对象及其交易第2行数据，关联方名称必须输入！") << 1 << 13;
        QTest::newRow("605 a missing band marker")
            << 605 << QStringLiteral("ba2@11 ea2@14 ba3@15 ea3@18 ba4@19 ea4@22 ba5@23") << QString()
            << QStringLiteral("报表参数错误！") << 0 << 0;

        QTest::newRow("608 borrowed and interest income, before the dates")
            << 608 << QString() << QStringLiteral("5,4=100;11,4=3;8,4=bad")
            << QStringLiteral("境外关联方定期融资 第1行 “融入金额”与“融出金额” 、“应计利息收入”不能在同一行填报！") << 5 << 4;
        QTest::newRow("608 lent and interest expense")
            << 608 << QString() << QStringLiteral("6,10=100;10,10=3")
            << QStringLiteral("境内关联方定期融资 第2行 “融出金额”与“融入金额” 、“应计利息支出”不能在同一行填报！") << 5 << 10;
        QTest::newRow("608 a month 13")
            << 608 << QString() << QStringLiteral("5,9=100;8,9=2008-13-01")
            << QStringLiteral("日期格式错误：“2008-13-01”不是格式为 yyyy-MM-dd 的有效日期") << 8 << 9;
        QTest::newRow("608 before 1970")
            << 608 << QString() << QStringLiteral("5,5=100;9,5=1969-12-31")
            << QStringLiteral("日期小于最小日期 1970-01-01！") << 9 << 5;
        QTest::newRow("608 end before start")
            << 608 << QString() << QStringLiteral("5,4=100;8,4=2008-06-01;9,4=2008-05-31")
            << QStringLiteral("止时间小于起时间！") << 9 << 4;
        QTest::newRow("608 sound rows pass")
            << 608 << QString() << QStringLiteral("5,4=100;10,4=3;8,4=2008-01-01;9,4=2008-12-31;6,9=50;11,9=1")
            << QStringLiteral("0") << 0 << 0;
        // Amount cells read back from the store hold 0 where nothing was entered.
        QTest::newRow("608 zero amounts are not entered")
            << 608 << QString() << QStringLiteral("5,4=#100;6,4=#0;10,4=#3;11,4=#0;5,9=#0;6,9=#50;10,9=#0;11,9=#1")
            << QStringLiteral("0") << 0 << 0;

        const QString e = QString::fromUtf8(kEnterprise);
        QTest::newRow("609 complete enterprise passes") << 609 << QString() << e << QStringLiteral("0") << 0 << 0;
        QTest::newRow("609 taxpayer number first")
            << 609 << QString() << e + QStringLiteral(";7,12=;2,16=")
            << QStringLiteral("被投资外国企业纳税人识别号必须输入！") << 7 << 12;
        QTest::newRow("609 business scope")
            << 609 << QString() << e + QStringLiteral(";2,16=") << QStringLiteral("被投资外国企业主营业务范围必须输入！") << 2 << 16;
        QTest::newRow("609 date of establishment")
            << 609 << QString() << e + QStringLiteral(";7,14=1960-01-01")
            << QStringLiteral("日期小于最小日期 1970-01-01！") << 7 << 14;
        QTest::newRow("609 tax year without end")
            << 609 << QString() << e + QStringLiteral(";8,17=") << QStringLiteral("纳税年度止时间不能为空！") << 8 << 17;
        QTest::newRow("609 tax year without start")
            << 609 << QString() << e + QStringLiteral(";7,17=") << QStringLiteral("纳税年度起不能为空！") << 7 << 17;
        QTest::newRow("609 tax year ends before it starts")
            << 609 << QString() << e + QStringLiteral(";8,17=#20071231")
            << QStringLiteral("纳税年度止不能小于纳税年度起！") << 8 << 17;
        QTest::newRow("609 no shareholding")
            << 609 << QString() << e + QStringLiteral(";1,20=#0;2,20=;3,20=;4,20=;7,20=#0;8,20=#0")
            << QStringLiteral("企业持有被投资外国企业股份信息至少输入一条数据！") << 0 << 0;
        QTest::newRow("609 share type")
            << 609 << QString() << e + QStringLiteral(";8,21=#0.1")
            << QStringLiteral("企业持有被投资外国企业股份信息第2行数据，股份种类必须输入！") << 4 << 21;
        QTest::newRow("609 holding period reversed")
            << 609 << QString() << e + QStringLiteral(";3,20=2007-12-31") << QStringLiteral("止时间不能小于起时间！") << 3 << 20;
        QTest::newRow("609 second holding period reversed")
            << 609 << QString() << e + QStringLiteral(";5,20=2008-03-01;6,20=2008-02-01")
            << QStringLiteral("止时间不能小于起时间！") << 6 << 20;
        QTest::newRow("609 more shares held than exist")
            << 609 << QString() << e + QStringLiteral(";7,20=#1001")
            << QStringLiteral("企业持有被投资外国企业股份信息第1行数据，持股分量不能大于总股份量！") << 7 << 20;
        QTest::newRow("609 shareholder total")
            << 609 << QString() << e + QStringLiteral(";1,26=")
            << QStringLiteral("被投资外国企业全部股东信息第2行数据，股份总量必须输入！") << 1 << 26;
        QTest::newRow("609 shareholder country")
            << 609 << QString() << e + QStringLiteral(";3,25=")
            << QStringLiteral("被投资外国企业全部股东信息第1行数据，国家（地区）必须输入！") << 3 << 25;
        QTest::newRow("609 shareholder share kind")
            << 609 << QString() << e + QStringLiteral(";5,25=")
            << QStringLiteral("被投资外国企业全部股东信息第1行数据，持股种类必须输入！") << 5 << 25;
        QTest::newRow("609 shareholder dates reversed")
            << 609 << QString() << e + QStringLiteral(";6,26=2008-02-01;7,26=2008-01-01")
            << QStringLiteral("止时间不能小于起时间！") << 7 << 26;
        QTest::newRow("609 no shareholder")
            << 609 << QString() << e + QStringLiteral(";1,25=;3,25=;4,25=;5,25=;8,25=#0;1,26=;3,26=;4,26=;5,26=;8,26=#0")
            << QStringLiteral("被投资外国企业全部股东信息至少输入一条数据！") << 0 << 0;
        QTest::newRow("609 proportions 0.3 three times")
            << 609 << QString() << e + QStringLiteral(";8,25=#0.3;8,26=#0.3;1,27=1;3,27=日本;5,27=优先股;8,27=#0.3")
            << QStringLiteral("被投资外国企业全部股东信息中的占全部股份比例合计应为100%！") << 0 << 0;
        QTest::newRow("609 proportions 0.7 0.2 0.1 make 100%")
            << 609 << QString() << e + QStringLiteral(";8,25=#0.7;8,26=#0.2;1,27=1;3,27=日本;5,27=优先股;8,27=#0.1")
            << QStringLiteral("0") << 0 << 0;
        QTest::newRow("609 without its shareholder markers")
            << 609 << QStringLiteral("ba2@19 ea2@22") << e << QStringLiteral("报表参数错误！") << 0 << 0;
        QTest::newRow("610 has no rules") << 610 << QString() << QStringLiteral("2,5=x") << QStringLiteral("0") << 0 << 0;
    }

    void checks()
    {
        QFETCH(int, bbid);
        QFETCH(QString, markers);
        QFETCH(QString, cells);
        QFETCH(QString, message);
        QFETCH(int, col);
        QFETCH(int, row);

        gridsheet::SheetControl sheet;
        layOut(sheet, markers.isEmpty() ? QString::fromUtf8(markersFor(bbid)) : markers);
        fill(sheet, cells);
        sheet.MoveToCell(15, 39);
        QCOMPARE(checkTable(sheet, bbid), message);
        if (col) {
            QCOMPARE(sheet.GetCurrentCol(), col);
            QCOMPARE(sheet.GetCurrentRow(), row);
        } else if (message == QStringLiteral("报表参数错误！")) {
            QCOMPARE(sheet.GetCurrentCol(), 15);
            QCOMPARE(sheet.GetCurrentRow(), 39);
        }
    }

    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("passes");
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("first allowed day") << QStringLiteral("1970-01-01") << true;
        QTest::newRow("leap day") << QStringLiteral("2008-02-29") << true;
        QTest::newRow("no leap day") << QStringLiteral("2009-02-29") << false;
        QTest::newRow("compact form") << QStringLiteral("20080101") << false;
        QTest::newRow("words") << QStringLiteral("明天") << false;
    }

    void dates()
    {
        QFETCH(QString, text);
        QFETCH(bool, passes);
        const QString message = checkDate(text);
        QCOMPARE(message.isEmpty(), passes);
        if (!passes)
            QVERIFY2(message.startsWith(QStringLiteral("日期格式错误：")) && message.contains(text), qPrintable(message));
    }

    void numbering_data()
    {
        // Stored headers "year:table:firm:number:start:end" separated by spaces.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("loginYear");
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("found"); // table 602 of firm 7 for 2008
        QTest::newRow("empty store") << QString() << 2008 << 1 << 0;
        QTest::newRow("only the login year") << QStringLiteral("2008:602:7:5:20080101:20081231") << 2008 << 1 << 5;
        QTest::newRow("earlier years count")
            << QStringLiteral("2006:601:3:4:20060101:20061231 2007:602:7:9:20070101:20071231 2008:602:7:12:20080101:20081231")
            << 2008 << 10 << 12;
        QTest::newRow("another firm's table is not ours")
            << QStringLiteral("2008:602:8:6:20080101:20081231") << 2009 << 7 << 0;
        QTest::newRow("another period is not ours")
            << QStringLiteral("2008:602:7:6:20080301:20081231") << 2008 << 1 << 0;
    }

    void numbering()
    {
        QFETCH(QString, stored);
        QFETCH(int, loginYear);
        QFETCH(int, next);
        QFETCH(int, found);
        testkit::Sandbox box;
        box.openYearDb(2008);
        sqlsrv::SqlConnection &conn = *core::DMSds->Conn;
        for (const QString &h : stored.split(u' ', Qt::SkipEmptyParts)) {
            const QStringList f = h.split(u':');
            conn.exec(QStringLiteral("insert into Zovo_2008glywbb (ssnd, bbid, nsrid, sbbh, v4, v5) values (?, ?, ?, ?, ?, ?)"),
                      {f[0].toInt(), f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4], f[5]});
        }
        QCOMPARE(nextSbbh(conn, loginYear), next);
        QCOMPARE(storedSbbh(conn, 602, 7, QStringLiteral("20080101"), QStringLiteral("20081231")), found);
    }
};

QTEST_MAIN(TstAffiliateChecks)
#include "tst_affiliatechecks.moc"
