// The related-party tables on their shipped templates and catalogue rows:
// every name the definition rows use is in its template, each table is
// written to the store and read back, the store's columns mean what the
// checks and the filing readers take them to mean, and the formulas, the
// drop-down rule, the yes/no pairs and the relation types of the picker.
#include "affiliatechecks.h"
#include "affiliatesheet.h"
#include "affiliatefixture.h"
#include "corekit.h"
#include "sheetcontrol.h"
#include "testkit.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace affiliate;

namespace {

using namespace afftest;

QString templateFile(int bbid)
{
    return testkit::sourceDir() + QStringLiteral("/appfiles/Template/glyw%1.tpl").arg(bbid);
}

// One table open on its template, as the editor holds it.
struct Table {
    explicit Table(int bbid, const QString &key = QString()) : investedKey(key)
    {
        block.bbid = bbid;
        block.nsrid = core::GVs_NsrID;
        block.ssqr = QStringLiteral("20080101");
        block.sszr = QStringLiteral("20081231");
        block.lbrq = QStringLiteral("20090315");
        block.nsrsbh = core::GVs_NsrSbh;
        block.nsrmc = core::GVs_NsrMc;
        block.qysdsbblx = QStringLiteral("6");
        opened = sheet.OpenFile(templateFile(bbid), QString());
        sheet.SetCurSheet(0);
        binding = std::make_unique<AffiliateSheet>(sheet, *core::DMSds->Conn, 2008, block, [this] { return investedKey; });
        binding->setMessageSink([this](const QString &m) { messages << m; });
    }
    int pos(const QString &name, int *col = nullptr) const
    {
        int c = 0, r = 0, s = 0;
        if (!sheet.GetCellVar(name, c, r, s))
            return -1;
        if (col)
            *col = c;
        return r;
    }
    // Row n (from 1) of the band that starts below the marker.
    int bandRow(const QString &marker, int n) const { return pos(marker) + n; }

    gridsheet::SheetControl sheet;
    sheetbind::ReportBlock block;
    QString investedKey;
    std::unique_ptr<AffiliateSheet> binding;
    QStringList messages;
    int opened = 0;
};

void fill(gridsheet::SheetControl &s, int col, int row, const QVariant &v)
{
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int)
        s.SetCellDouble(col, row, 0, v.toDouble());
    else
        s.SetCellString(col, row, 0, v.toString());
}

QString mx(int bbid, const QString &cols, const QString &where = QStringLiteral("1=1"))
{
    return rows(QStringLiteral("select %1 from Zovo_2008glywbbmx where nsrid = 1 and ssnd = 2008 and bbid = %2 and %3 "
                               "order by cast(v30 as integer), xh, v29").arg(cols).arg(bbid).arg(where))
        .join(QLatin1Char(';'));
}

} // namespace

class TstAffiliateBinding : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> m_box;

private slots:
    void initTestCase()
    {
        TESTKIT_REQUIRE_ENGINE();
        m_box = std::make_unique<testkit::Sandbox>();
        m_box->openYearDb(2008);
        loginFirm(QStringLiteral("O'Neil 甲公司"));
    }

    void init()
    {
        exec(QStringLiteral("delete from Zovo_2008glywbb"));
        exec(QStringLiteral("delete from Zovo_2008glywbbmx"));
    }

    void cleanupTestCase()
    {
        core::shutdownDataModule();
        m_box.reset();
    }

    // Every name a definition row reads, writes or bands by is a cell or area
    // of the table's template, and the checks find their markers.
    void catalogueNamesAreInTemplates_data()
    {
        QTest::addColumn<int>("bbid");
        for (int id = 601; id <= 610; ++id)
            QTest::newRow(qPrintable(QString::number(id))) << id;
    }
    void catalogueNamesAreInTemplates()
    {
        QFETCH(int, bbid);
        Table t(bbid);
        QCOMPARE(t.opened, 1);
        QCOMPARE(scalar(QStringLiteral("select bbfilename from ZOVO_dm_bbdm where id = ? and bblx = 6"), {bbid}).toString(),
                 QStringLiteral("glyw%1.tpl").arg(bbid));
        QSqlQuery q = core::DMSds->Conn->exec(
            QStringLiteral("select QVar, Brow, Erow, IVarList from zovo_sys_bbbdy where nd = 2008 and bbid = ?"), {bbid});
        int definitions = 0;
        while (q.next()) {
            ++definitions;
            for (int i = 0; i < 4; ++i)
                for (const QString &name : sheetbind::listNames(q.value(i).toString())) {
                    if (name == QLatin1String("cellrow"))
                        continue;
                    QVERIFY2(t.sheet.GetVarType(name) != 0, qPrintable(QStringLiteral("%1 has no %2").arg(bbid).arg(name)));
                }
        }
        QVERIFY(definitions >= 2);
        // An empty table passes its checks: the markers are where the checks look.
        if (bbid != 609)
            QCOMPARE(checkTable(t.sheet, bbid), QStringLiteral("0"));
        else
            QCOMPARE(checkTable(t.sheet, bbid), QStringLiteral("被投资外国企业纳税人识别号必须输入！"));
    }

    // Each table written and read back on a fresh copy of its template; the
    // store holds the values in the columns the checks and the filing read.
    void roundTrip_data()
    {
        QTest::addColumn<int>("bbid");
        QTest::addColumn<QString>("key");
        // "name@n:col=value" (a band row n below the marker name) or "col,row=value"; "#" a number.
        QTest::addColumn<QString>("cells");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("stored");
        QTest::newRow("601 cover") << 601 << QString() << "2,9=张三;2,10=020-1234'5;2,11=20090320"
                                   << "xh,v1,v2,v30" << "1=1" << "1|张三|020-1234'5|0";
        QTest::newRow("602 relations") << 602 << QString()
                                       << "ba1@1:1=Acme Ltd;ba1@1:2=US001;ba1@1:3=美国;ba1@1:4=NY;ba1@1:5=Bob;ba1@1:6=A|C;"
                                          "ba1@1:7=01|03;ba1@2:1=乙公司;ba1@2:2=4401;ba1@2:3=中国;ba1@2:4=广州;"
                                          "ba1@2:5=李四;ba1@2:6=F;ba1@2:7=06"
                                       << "v1,v2,v3,v4,v5,v6,v7,v30" << "1=1"
                                       << "Acme Ltd|US001|美国|NY|Bob|A|C|01|03|0;乙公司|4401|中国|广州|李四|F|06|0";
        QTest::newRow("604 goods") << 604 << QString()
                                   << "4,6=#100;5,6=#300;7,6=#50;8,6=#250;4,10=#12.5;6,11=#0.00001;"
                                      "ba2@1:1=Acme;ba2@1:3=美国;ba2@1:4=#1000000000000000;ba2@1:5=06 其他方法;ba2@1:7=说明"
                                   << "v30,v1,v2,v3,v4,v5,v6,v7" << "v30 in ('0','1','2')"
                                   << "0|700|400|100|300|300|50|250;1|12.5|0|0|0.00001|NULL|NULL|NULL;"
                                      "2|Acme|美国|1000000000000000|06 其他方法|说明|NULL|NULL";
        QTest::newRow("608 financing") << 608 << QString()
                                       << "3,3=#0.5;be1@1:2=Acme;be1@1:3=美国;be1@1:4=USD;be1@1:5=#1000;be1@1:8=2008-01-01;"
                                          "be1@1:9=2008-12-31;be1@1:10=#60;be4@1:2=乙;be4@1:6=#500;be4@1:11=#20"
                                       << "v30,v2,v5,v6,v8,v9,v10,v11" << "v30 in ('1','3','4','6','7')"
                                       << "1|Acme|1000|0|2008-01-01|2008-12-31|60|0;3|0|0|NULL|NULL|NULL|NULL|NULL;4|乙|0|500|||0|20;"
                                          "6|500|0|NULL|NULL|NULL|NULL|NULL;7|500|0|NULL|NULL|NULL|NULL|NULL";
        QTest::newRow("609 invested") << 609 << "US-9"
                                      << "7,12=US-9;2,12=Acme Inc;2,13=NY;7,13=Smith;2,14=LA;7,14=2001-05-01;2,15=NY;"
                                         "7,15=USD 美元;2,16=Trade;7,16=#6.8346;7,17=#20080101;8,17=#20081231;"
                                         "ba2@1:1=#1000;ba2@1:4=普通股;ba2@1:7=#400;ba2@1:8=#0.4;"
                                         "ba6@1:1=Holder;ba6@1:3=美国;ba6@1:5=普通股;ba6@1:8=#0.7;"
                                         "y3=#1"
                                      << "v30,v1,v2,v7,v8,v10,v11,v29" << "v30 in ('1','2','3','6')"
                                      << "1|Acme Inc|US-9|NY|USD 美元|6.8346|20080101|US-9;2|1000||400|0.4|NULL|NULL|US-9;"
                                         "3|NULL|NULL|1|NULL|NULL|NULL|US-9;6|Holder|NULL||0.7|NULL|NULL|US-9";
        QTest::newRow("610 payments") << 610 << QString()
                                      << "3,10=#100;4,10=#80;5,10=#8;6,10=是;ba2@1:2=广告费;ba2@1:3=#30;ba2@1:6=否"
                                      << "xh,v30,v2,v3,v4,v5,v6,v1" << "(v30 = '1' and xh in (10, 28)) or v30 in ('2','3')"
                                      << "10|1|股息、红利|100|80|8|是|NULL;28|1|其他|30|0|0||NULL;"
                                         "31|2|广告费|30|0|0|否|NULL;32|3|80|8|NULL|NULL|NULL|130";
    }
    void roundTrip()
    {
        QFETCH(int, bbid);
        QFETCH(QString, key);
        QFETCH(QString, cells);
        QFETCH(QString, columns);
        QFETCH(QString, where);
        QFETCH(QString, stored);
        QList<std::tuple<QString, int, int, QVariant>> typed;   // marker, n / row, col, value
        {
            Table t(bbid, key);
            QCOMPARE(t.binding->read(), 0);
            for (const QString &item : cells.split(u';')) {
                const int eq = int(item.indexOf(u'='));
                const QString at = item.left(eq), text = item.mid(eq + 1);
                const QVariant value = text.startsWith(u'#') ? QVariant(text.mid(1).toDouble()) : QVariant(text);
                int col = 0, row = 0;
                QString marker;
                if (at.contains(u'@')) {
                    marker = at.section(u'@', 0, 0);
                    const int n = at.section(u'@', 1).section(u':', 0, 0).toInt();
                    col = at.section(u':', 1).toInt();
                    row = t.bandRow(marker, n);
                    typed << std::make_tuple(marker, n, col, value);
                } else if (!at.contains(u',')) {
                    row = t.pos(at, &col);
                    typed << std::make_tuple(at, 0, col, value);
                } else {
                    col = at.section(u',', 0, 0).toInt();
                    row = at.section(u',', 1).toInt();
                    typed << std::make_tuple(QString(), row, col, value);
                }
                fill(t.sheet, col, row, value);
            }
            QVERIFY2(t.binding->write() == 0, qPrintable(t.binding->lastError()));
            QVERIFY2(t.messages.isEmpty(), qPrintable(t.messages.join('\n')));
        }
        QCOMPARE(mx(bbid, columns, where), stored);
        QCOMPARE(rows(QStringLiteral("select sbbh, bblx, v1, v4, v5 from Zovo_2008glywbb where bbid = ?"), {bbid}),
                 QStringList{QStringLiteral("1|6|440100000000001|20080101|20081231")});
        // Read back on a fresh template: every typed value is where it was typed.
        Table again(bbid, key);
        QCOMPARE(again.binding->read(), 0);
        for (const auto &[marker, n, col, value] : typed) {
            const int row = marker.isEmpty() ? n : (n == 0 ? again.pos(marker) : again.bandRow(marker, n));
            if (value.typeId() == QMetaType::Double)
                QCOMPARE(again.sheet.GetCellDouble(col, row, 0), value.toDouble());
            else
                QCOMPARE(again.sheet.GetCellString(col, row, 0), value.toString());
        }
        // Saving what was read stores the same rows again.
        QCOMPARE(again.binding->write(), 0);
        QCOMPARE(mx(bbid, columns, where), stored);
    }

    // The header of 609 is keyed by the invested enterprise: saving one leaves the others.
    void investedEnterprisesKeptApart()
    {
        for (const QString &key : {QStringLiteral("A1"), QStringLiteral("B2")}) {
            Table t(609, key);
            QCOMPARE(t.binding->read(), 0);
            t.sheet.SetCellString(2, 12, 0, QStringLiteral("企业") + key);
            QCOMPARE(t.binding->write(), 0);
        }
        Table t(609, QStringLiteral("A1"));
        QCOMPARE(t.binding->read(), 0);
        QCOMPARE(t.sheet.GetCellString(2, 12, 0), QStringLiteral("企业A1"));
        QCOMPARE(t.binding->write(), 0);
        QCOMPARE(rows(QStringLiteral("select v20 from Zovo_2008glywbb where bbid = 609 order by v20")),
                 (QStringList{QStringLiteral("A1"), QStringLiteral("B2")}));
        QCOMPARE(mx(609, QStringLiteral("v29, v1"), QStringLiteral("v30 = '1'")), QStringLiteral("A1|企业A1;B2|企业B2"));
    }

    // A table without a stored number takes the next after the earlier years'.
    void numberFromEarlierYears()
    {
        exec(QStringLiteral("insert into Zovo_2008glywbb(nsrid, ssnd, bbid, sbbh, v1) values (9, 2007, 601, 7, 'x')"));
        exec(QStringLiteral("insert into Zovo_2008glywbb(nsrid, ssnd, bbid, sbbh, v1) values (9, 2008, 601, 30, 'x')"));
        Table t(602);
        QCOMPARE(t.binding->read(), 0);
        QCOMPARE(t.block.sbbh, 8);
        QCOMPARE(t.binding->write(), 0);
        QCOMPARE(scalar(QStringLiteral("select sbbh from Zovo_2008glywbb where nsrid = 1 and bbid = 602")).toInt(), 8);
    }

    void placeholders()
    {
        Table t(609, QStringLiteral("K'1"));
        sheetbind::CellReport &e = t.binding->engine();
        QCOMPARE(e.placeholder(QStringLiteral("Dssqr")).value_or(QString()), QStringLiteral("2008-01-01"));
        QCOMPARE(e.placeholder(QStringLiteral("Dsszr")).value_or(QString()), QStringLiteral("2008-12-31"));
        QCOMPARE(e.placeholder(QStringLiteral("btznsrsbh")).value_or(QString()), QStringLiteral("K'1"));
        t.block.ssqr = QStringLiteral("20070101");
        QCOMPARE(e.placeholder(QStringLiteral("ssnd")).value_or(QString()), QStringLiteral("2008"));
        QCOMPARE(t.binding->execSql(QStringLiteral("select '!btznsrsbh!' || '!Dssqr!'")), QStringLiteral("K'12007-01-01"));
    }

    // More stored lines than the band takes: one message, and the lines read stay.
    void bandLimits()
    {
        for (int i = 0; i < 502; ++i)
            exec(QStringLiteral("insert into Zovo_2008glywbbmx(nsrid, ssnd, bbid, sbbh, xh, v1, v30) values "
                                "(1, 2008, 602, 1, ?, ?, '0')"),
                 {i + 10, QStringLiteral("关联方%1").arg(i)});
        Table t(602);
        QCOMPARE(t.binding->read(), 0);
        QCOMPARE(t.messages, QStringList{QStringLiteral("超过最大行500")});
        QVERIFY(t.binding->readIncomplete());
        QCOMPARE(t.pos(QStringLiteral("ea1")) - t.pos(QStringLiteral("ba1")) - 1, 500);
        QCOMPARE(t.sheet.GetCellString(1, t.bandRow(QStringLiteral("ba1"), 500), 0), QStringLiteral("关联方499"));
        // Writing back the 500 shown would replace the 502 stored: refused.
        QCOMPARE(t.binding->write(), -1);
        QVERIFY(t.binding->lastError().contains(QStringLiteral("不能保存")));
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_2008glywbbmx where bbid = 602")).toInt(), 502);

        // At its least a band keeps its rows.
        Table small(602);
        QCOMPARE(small.binding->read(), 0);
        exec(QStringLiteral("delete from Zovo_2008glywbbmx"));
        Table empty(602);
        QCOMPARE(empty.binding->read(), 0);
        QVERIFY(!empty.binding->readIncomplete());
        QCOMPARE(empty.pos(QStringLiteral("ea1")) - empty.pos(QStringLiteral("ba1")) - 1, 5);
        empty.sheet.MoveToCell(1, empty.bandRow(QStringLiteral("ba1"), 2));
        empty.binding->deleteRow();
        QCOMPARE(empty.messages, QStringList{QStringLiteral("最少保留5行数据,不能删除!")});
        QCOMPARE(empty.binding->insertRow(), 0);
        QCOMPARE(empty.pos(QStringLiteral("ea1")) - empty.pos(QStringLiteral("ba1")) - 1, 6);
        empty.binding->deleteRow();
        QCOMPARE(empty.pos(QStringLiteral("ea1")) - empty.pos(QStringLiteral("ba1")) - 1, 5);
    }

    void ruleComparison_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("applies");
        QTest::newRow("texts, not numbers") << "9" << ">" << "10" << true;
        QTest::newRow("equal") << "CNY 人民币" << "=" << "CNY 人民币" << true;
        QTest::newRow("not equal") << "USD 美元" << "<>" << "CNY 人民币" << true;
        QTest::newRow("GBK order") << "啊" << "<" << "吧" << true;
        QTest::newRow("prefix is less") << "ab" << "<=" << "abc" << true;
        QTest::newRow("greater or equal") << "b" << ">=" << "a" << true;
        QTest::newRow("unknown operator") << "a" << "!=" << "b" << false;
    }
    void ruleComparison()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, op);
        QFETCH(QString, value);
        QFETCH(bool, applies);
        QCOMPARE(ruleApplies(chosen, op, value), applies);
    }

    void relationTypes_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("cells");   // letters + "/" + codes after the answer
        QTest::newRow("A and C") << "S01|03$A|C" << "A|C/01|03";
        QTest::newRow("nothing ticked empties both") << "S" << "/";
        QTest::newRow("closed changes nothing") << "" << "B/02";
    }
    void relationTypes()
    {
        QFETCH(QString, answer);
        QFETCH(QString, cells);
        Table t(602);
        QCOMPARE(t.binding->read(), 0);
        const int row = t.bandRow(QStringLiteral("ba1"), 1);
        t.sheet.SetCellString(6, row, 0, QStringLiteral("B"));
        t.sheet.SetCellString(7, row, 0, QStringLiteral("02"));
        t.binding->applyRelationTypes(row, answer);
        QCOMPARE(t.sheet.GetCellString(6, row, 0) + QLatin1Char('/') + t.sheet.GetCellString(7, row, 0), cells);
    }

    // The summary takes its amounts from the detail tables on open.
    void summaryFollowsDetailTables()
    {
        {
            Table goods(604);
            QCOMPARE(goods.binding->read(), 0);
            fill(goods.sheet, 4, 6, 100.0);   // imported, non-related
            fill(goods.sheet, 5, 6, 300.0);   // imported, related
            fill(goods.sheet, 8, 6, 250.0);   // domestic, related
            fill(goods.sheet, 7, 7, 40.0);    // domestic sales, non-related
            QCOMPARE(goods.binding->write(), 0);
            Table money(608);
            QCOMPARE(money.binding->read(), 0);
            fill(money.sheet, 11, money.bandRow(QStringLiteral("be1"), 1), 12.0);
            fill(money.sheet, 2, money.bandRow(QStringLiteral("be1"), 1), QStringLiteral("Acme"));
            QCOMPARE(money.binding->write(), 0);
        }
        Table t(603);
        QCOMPARE(t.binding->read(), 0);
        QVERIFY(t.binding->calRefresh());
        QVERIFY2(t.messages.isEmpty(), qPrintable(t.messages.join('\n')));
        QCOMPARE(t.sheet.GetCellDouble(2, 13, 0), 650.0);   // purchases in total
        QCOMPARE(t.sheet.GetCellDouble(3, 13, 0), 550.0);   // related = foreign + domestic
        QCOMPARE(t.sheet.GetCellDouble(5, 13, 0), 300.0);
        QCOMPARE(t.sheet.GetCellDouble(8, 13, 0), 250.0);
        QCOMPARE(t.sheet.GetCellDouble(4, 13, 0), 0.8462);  // share 550/650
        QCOMPARE(t.sheet.GetCellDouble(2, 14, 0), 40.0);
        QCOMPARE(t.sheet.GetCellDouble(5, 21, 0), 12.0);    // interest income abroad
        QCOMPARE(t.sheet.GetCellDouble(2, 24, 0), 690.0);   // total
        // An empty cell counts 0 in a formula.
        QCOMPARE(t.binding->cal(QStringLiteral("!c2,13!+!c3,30!")), QStringLiteral("650"));
        QCOMPARE(t.binding->cal(QStringLiteral("1 +")), QString());
    }

    // The switch of the automatic totals: off leaves them alone and opens them
    // for entry, on recalculates and locks them.
    void automaticTotals()
    {
        Table t(603);
        QCOMPARE(t.binding->read(), 0);
        int col = 0, row = 0;
        QVERIFY(t.binding->autoCalcCell(&col, &row));
        t.sheet.SetCellDouble(col, row, 0, 0);
        t.binding->checkCellChanged(col, row);
        QCOMPARE(t.sheet.GetCellInput(2, 24, 0), int(gridsheet::InputNumeric));
        t.sheet.SetCellDouble(2, 23, 0, 70);
        if (t.binding->autoCalcOn())
            t.binding->calAuto();
        QCOMPARE(t.sheet.GetCellDouble(2, 24, 0), 0.0);
        t.sheet.SetCellDouble(col, row, 0, 1);
        t.binding->checkCellChanged(col, row);
        QCOMPARE(t.sheet.GetCellDouble(2, 24, 0), 70.0);
        QCOMPARE(t.sheet.GetCellInput(2, 24, 0), int(gridsheet::InputLocked));
    }

    void yesNoPairs_data()
    {
        QTest::addColumn<int>("bbid");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("partner");
        QTest::newRow("603 no ticked") << 603 << 4 << 4 << 3;
        QTest::newRow("603 second yes") << 603 << 7 << 4 << 8;
        QTest::newRow("603 third no") << 603 << 12 << 4 << 11;
        QTest::newRow("609 yes") << 609 << 7 << 22 << 8;
        QTest::newRow("609 no") << 609 << 8 << 23 << 7;
    }
    void yesNoPairs()
    {
        QFETCH(int, bbid);
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(int, partner);
        Table t(bbid, QStringLiteral("K"));
        QCOMPARE(t.binding->read(), 0);
        t.sheet.SetCellDouble(col, row, 0, 1);
        t.binding->checkCellChanged(col, row);
        QCOMPARE(t.sheet.GetCellDouble(partner, row, 0), 0.0);
        t.sheet.SetCellDouble(col, row, 0, 0);
        t.binding->checkCellChanged(col, row);
        QCOMPARE(t.sheet.GetCellDouble(partner, row, 0), 1.0);
    }

    // Choosing the yuan as bookkeeping currency gives the rate 1 and locks it;
    // another currency opens it again with the stored rate.
    void currencyRule()
    {
        Table t(609, QStringLiteral("K"));
        QCOMPARE(t.binding->read(), 0);
        t.sheet.SetCellDouble(7, 16, 0, 7.5);
        t.sheet.SetCellString(7, 15, 0, QStringLiteral("CNY 人民币"));
        t.binding->dropCellSelected(7, 15);
        QCOMPARE(t.sheet.GetCellDouble(7, 16, 0), 1.0);
        QCOMPARE(t.sheet.GetCellInput(7, 16, 0), int(gridsheet::InputLocked));
        t.sheet.SetCellString(7, 15, 0, QStringLiteral("USD 美元"));
        t.binding->dropCellSelected(7, 15);
        QCOMPARE(t.sheet.GetCellDouble(7, 16, 0), 0.0);
        QCOMPARE(t.sheet.GetCellInput(7, 16, 0), int(gridsheet::InputNumeric));
    }
};

QTEST_MAIN(TstAffiliateBinding)
#include "tst_affiliatebinding.moc"
