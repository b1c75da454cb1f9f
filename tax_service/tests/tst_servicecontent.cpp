// The shipped tax-service content in a year database built from the
// catalogue: a note for every table of the annual return, every common
// adjustment, every relief and the prepayment; the answers; the law list
// behind them; the nodes the callers open; and every page as the browser
// shows it.

#include "corekit.h"
#include "frm_ssfwmx.h"
#include "frm_ssfwpopu.h"
#include "pageclicks.h"
#include "servicepage.h"
#include "testkit.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextBrowser>
#include <QTreeView>
#include <QtTest>

namespace {

struct Node {
    int id = 0;
    int parentid = 0;
    QString MC;
    QString BT;
    QString ZH;
    int IsMx = 0;
    int lx = 0;
};

} // namespace

class TestServiceContent : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;
    QHash<int, Node> nodes;

    sqlsrv::SqlConnection &db() { return *core::DMSds->Conn; }

    // The item ids below a node (at any depth).
    QList<int> itemsBelow(int root) const
    {
        QList<int> out;
        for (const Node &n : nodes) {
            if (!n.IsMx)
                continue;
            for (int p = n.parentid, guard = 0; p != 0 && guard < 20; p = nodes.value(p).parentid, ++guard)
                if (p == root) {
                    out << n.id;
                    break;
                }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    QString content(int id)
    {
        QSqlQuery q = db().exec(QStringLiteral("select nr from ZOVO_SSFWMX where id = ? order by xh"), {id});
        QStringList lines;
        while (q.next())
            lines << q.value(0).toString();
        return lines.join(QString());
    }
    // The note below `root` whose tree text starts with `name`.
    int noteNamed(int root, const QString &name) const
    {
        for (int id : itemsBelow(root))
            if (nodes.value(id).MC.startsWith(name))
                return id;
        return 0;
    }

private slots:
    void initTestCase()
    {
        TESTKIT_REQUIRE_ENGINE();
        sb = std::make_unique<testkit::Sandbox>();
        sb->openYearDb(2008);
        QSqlQuery q = db().exec(QStringLiteral("select id, parentid, MC, BT, ZH, IsMx, lx from ZOVO_SSFW where YXBZ = 1"));
        while (q.next()) {
            Node n;
            n.id = q.value(0).toInt();
            n.parentid = q.value(1).toInt();
            n.MC = q.value(2).toString();
            n.BT = q.value(3).toString();
            n.ZH = q.value(4).toString();
            n.IsMx = q.value(5).toInt();
            n.lx = q.value(6).toInt();
            nodes.insert(n.id, n);
        }
    }
    void cleanupTestCase()
    {
        core::shutdownDataModule();
        sb.reset();
    }

    void noSampleIsLeft()
    {
        QSqlQuery q = db().exec(QStringLiteral("select count(*) from ZOVO_SSFWMX where nr like '%示例%'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    void everyTableAndTopicHasItsNote_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mustSay");   // a fact the note must state
        // The main table and the eleven schedules of the 2008 annual return.
        QTest::newRow("主表") << "主表" << "第25行";
        const QStringList schedules{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
                                    QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("七"), QStringLiteral("八"),
                                    QStringLiteral("九"), QStringLiteral("十"), QStringLiteral("十一")};
        for (const QString &n : schedules) {
            const QString name = QStringLiteral("附表") + n + QLatin1Char(' ');
            QTest::newRow(qPrintable(name.trimmed())) << name << QString();
        }
        // The common adjustments, with the limit each must give.
        QTest::newRow("业务招待费") << "业务招待费" << "5‰";
        QTest::newRow("广告费和业务宣传费") << "广告费和业务宣传费" << "15%";
        QTest::newRow("三项经费") << "职工福利费、工会经费和职工教育经费" << "2.5%";
        QTest::newRow("工资薪金") << "工资薪金" << "合理";
        QTest::newRow("公益性捐赠") << "公益性捐赠" << "12%";
        QTest::newRow("利息支出") << "利息支出" << "2:1";
        QTest::newRow("罚款罚金和滞纳金") << "罚款、罚金和滞纳金" << "税收滞纳金";
        QTest::newRow("赞助支出") << "赞助支出" << "非广告性质";
        QTest::newRow("资产减值准备") << "资产减值准备" << "未经核定";
        QTest::newRow("固定资产折旧") << "固定资产折旧和最低年限" << "电子设备，3年";
        QTest::newRow("长期待摊费用") << "长期待摊费用" << "3年";
        QTest::newRow("无形资产摊销") << "无形资产摊销" << "10年";
        QTest::newRow("视同销售") << "视同销售" << "第二十五条";
        QTest::newRow("不征税收入和免税收入") << "不征税收入和免税收入" << "国债利息";
        QTest::newRow("研发费用加计扣除") << "研发费用加计扣除" << "50%";
        QTest::newRow("安置残疾人员工资") << "安置残疾人员工资加计扣除" << "100%";
        QTest::newRow("亏损弥补") << "亏损弥补" << "五年";
        QTest::newRow("境外所得抵免") << "境外所得抵免" << "抵免限额";
        QTest::newRow("长期股权投资") << "长期股权投资" << "附表十一";
        QTest::newRow("资产损失") << "资产损失" << "附表三第42行";
        QTest::newRow("资产损失的认定") << "资产损失的认定" << "财税〔2009〕57号";
        // The reliefs the return carries.
        QTest::newRow("小型微利企业") << "小型微利企业" << "30万元";
        QTest::newRow("高新技术企业") << "高新技术企业" << "15%";
        QTest::newRow("过渡期优惠") << "过渡期优惠" << "18%";
        QTest::newRow("民族自治地方") << "民族自治地方" << "地方分享";
        QTest::newRow("专用设备投资抵免") << "专用设备投资抵免" << "10%";
        QTest::newRow("创业投资") << "创业投资" << "70%";
        // The quarterly prepayment.
        QTest::newRow("预缴") << "月（季）度预缴申报表" << "实际利润额";
    }
    void everyTableAndTopicHasItsNote()
    {
        QFETCH(QString, name);
        QFETCH(QString, mustSay);
        const int id = noteNamed(29, name);
        QVERIFY2(id > 0, qPrintable(name));
        QCOMPARE(nodes.value(id).lx, 1);
        const QString text = content(id);
        QVERIFY2(text.size() > 100, qPrintable(name));
        if (!mustSay.isEmpty())
            QVERIFY2(text.contains(mustSay), qPrintable(name + QStringLiteral(": ") + mustSay));
        // Every note names its sources at its end.
        QVERIFY2(text.trimmed().section(QLatin1Char('\r'), -1).startsWith(QStringLiteral("依据：")), qPrintable(name));
    }

    // Each year of the small low-profit firms' relief says what applies.
    void smallFirmNoteCoversEveryYear()
    {
        const QString text = content(noteNamed(29, QStringLiteral("小型微利企业")));
        for (const char *year : {"2008", "2009", "2010", "2011", "2012", "2013"})
            QVERIFY2(text.contains(QLatin1String(year)), year);
        for (const char *doc : {"财税〔2009〕133号", "财税〔2011〕4号", "财税〔2011〕117号"})
            QVERIFY2(text.contains(QString::fromUtf8(doc)), doc);
    }

    // A fact each page must state, with the document it rests on: named on
    // the page (its sources line included), or the law's own number.
    void factsCarryTheirDocuments_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("fact");
        QTest::addColumn<QString>("document");
        const auto row = [](const char *tag, int id, const char *fact, const char *document) {
            QTest::newRow(tag) << id << QString::fromUtf8(fact) << QString::fromUtf8(document);
        };
        // The small firms' ceiling by year: 6万元 for 2012 and 2013 only.
        row("2130 2012-2013", 2130, "2012年、2013年，年应纳税所得额不超过6万元", "财税〔2011〕117号");
        row("2130 2014", 2130, "2014年为10万元", "财税〔2014〕34号");
        row("2130 2015", 2130, "2015年为20万元", "财税〔2015〕34号");
        row("2130 2015-10", 2130, "2015年10月1日起为30万元", "财税〔2015〕99号");
        row("1007 2014", 1007, "2014年为10万元", "财税〔2014〕34号");
        row("3303 raised", 3303, "2014年起为10万元", "财税〔2014〕34号");
        row("3312", 3312, "低于10万元（含10万元）", "财税〔2014〕34号");
        row("3313", 3313, "低于20万元（含20万元）", "财税〔2015〕34号");
        row("3314", 3314, "20万元到30万元（含30万元）", "财税〔2015〕99号");
        // The tests a small firm meets from 2008.
        row("3304 industry", 3304, "工业企业，年度应纳税所得额不超过30万元、从业人数不超过100人、资产总额不超过3000万元", "财税〔2009〕69号");
        row("3304 other", 3304, "其他企业，年度应纳税所得额不超过30万元、从业人数不超过80人、资产总额不超过1000万元", "财税〔2009〕69号");
        row("1007 from 2008", 1007, "三项条件自2008年度起适用", "财税〔2009〕69号");
        row("2128 from 2008", 2128, "这些条件自2008年度起适用", "财税〔2009〕69号");
        // The reliefs of the software and chip industries.
        row("3305 new software firm", 3305, "境内新办软件生产企业经认定后，自获利年度起，企业所得税两免三减半", "财税〔2008〕1号");
        row("3305 key software firm", 3305, "减按10%的税率征收", "财税〔2008〕1号");
        row("3305 chip producer", 3305, "线宽小于0.25μm的集成电路生产企业，可以减按15%的税率", "财税〔2008〕1号");
        // The transition of 2008.
        row("1219 fixed assets", 1219, "已按原税法预计净残值并计提的折旧不做调整", "国税函〔2009〕98号");
        row("1219 welfare balance", 1219, "先冲减这个余额", "国税函〔2009〕98号");
        row("1219 wage reserve", 1219, "工资储备基金余额", "国税函〔2009〕98号");
        row("1219 start-up costs", 1219, "一经选定不得改变", "国税函〔2009〕98号");
        row("3107", 3107, "开（筹）办费", "国税函〔2009〕98号");
        // Limits and lines of the return.
        row("1216 5%", 1216, "分别在不超过职工工资总额5%标准内的部分准予扣除", "财税〔2009〕27号");
        row("1216 line", 1216, "附表三第35行", "财税〔2009〕27号");
        row("1217 other firms", 1217, "所签订服务协议或合同确认的收入金额的5%", "财税〔2009〕29号");
        row("1217 line", 1217, "第40行", "财税〔2009〕29号");
        row("1218 line 42", 1218, "附表三第42行", "国税发〔2009〕88号");
        row("1022 line 35", 1022, "第35行补充养老保险、补充医疗保险", "财税〔2009〕27号");
        row("1022 line 42", 1022, "第42行财产损失", "国税发〔2009〕88号");
        row("1022 line 30", 1022, "第30行住房公积金", "中华人民共和国国务院令第512号");
        row("1001 lines 35-37", 1001, "第35～37行只由跨地区汇总纳税的总机构填写", "国税函〔2008〕44号");
        row("1001 lines 38-39", 1001, "第38、39行只由合并纳税（母子体制）的成员企业填写", "国税发〔2008〕101号");
        row("1001 cross-region", 1001, "统一计算、分级管理、就地预缴、汇总清算、财政调库", "国税发〔2008〕28号");
        row("3108", 3108, "统一计算、分级管理、就地预缴、汇总清算、财政调库", "国税发〔2008〕28号");
        // The small firm's staff and assets in 2008: monthly averages, staff
        // counting the workers a labour agency sends.
        row("1007 staff", 1007, "从业人数包括与企业建立劳动关系的职工人数和企业接受的劳务派遣用工人数", "财税〔2009〕69号");
        row("1007 monthly", 1007, "全年月平均值＝全年各月平均值之和÷12", "财税〔2009〕69号");
        // 60, 60, 80, 100 × 7, 80, 60 = 1040 over twelve months ≈ 86.67 > 80,
        // where the year's first and last day would give (60 + 60) ÷ 2 = 60.
        row("1007 example", 1007, "1040÷12≈86.67人，超过80人，不符合条件", "财税〔2009〕69号");
        // 财税〔2015〕34号 raised the ceiling only; the quarterly averages are
        // later (财税〔2019〕13号 第二条), never the 2008 rule.
        row("1007 34号 kept the averaging", 1007, "财税〔2015〕34号只提高了减半计入应纳税所得额的所得额限额，没有改变这一算法", "财税〔2015〕34号");
        row("1007 quarterly later", 1007, "按全年季度平均值确定这两项指标是以后的文件规定的", "财税〔2019〕13号");
        row("2128 staff", 2128, "企业接受的劳务派遣用工人数", "财税〔2009〕69号");
        row("2128 monthly", 2128, "全年月平均值＝全年各月平均值之和÷12", "财税〔2009〕69号");
        row("3304 monthly", 3304, "从业人数和资产总额按企业全年月平均值确定", "财税〔2009〕69号");
        row("3304 part year", 3304, "以实际经营期作为一个纳税年度确定上述指标", "财税〔2009〕69号");
        row("3304 halving", 3304, "减半后按9%缴纳", "财税〔2009〕69号");
        row("3104 replaced", 3104, "这一算法已被取代", "财税〔2009〕69号");
        row("3313 what it raised", 3313, "本通知提高的是减半计入应纳税所得额的所得额限额，没有规定从业人数和资产总额的算法", "财税〔2015〕34号");
        row("3313 quarterly later", 3313, "是以后的文件规定的（如财税〔2019〕13号第二条）", "财税〔2015〕34号");
        row("3304 34号 kept the averaging", 3304, "财税〔2015〕34号只提高了减半计入应纳税所得额的所得额限额，没有改变这一算法", "财税〔2009〕69号");
        row("3317 quarterly", 3317, "全年季度平均值＝全年各季度平均值之和÷4", "财税〔2019〕13号");
        row("3317 not 2008", 3317, "这是2019年度起的规定，不适用于2008年度", "财税〔2019〕13号");
        // A firm taxed on a fixed basis has no 20% rate (69号 第八条).
        row("3304 art 8", 3304, "第八条：企业所得税法第二十八条规定的小型微利企业待遇，适用于具备建账核算自身应纳税所得额条件的企业", "财税〔2009〕69号");
        row("1007 fixed basis", 1007, "暂不适用小型微利企业20%的税率（财税〔2009〕69号第八条", "财税〔2009〕69号");
        row("2108 fixed basis", 2108, "暂不适用小型微利企业20%的税率（财税〔2009〕69号第八条", "财税〔2009〕69号");
        row("2128 fixed basis", 2128, "暂不适用小型微利企业的税率（财税〔2009〕69号第八条）", "财税〔2009〕69号");
        row("1015 lines 45-46", 1015, "两项都取全年月平均值", "财税〔2009〕69号");
        // Halving in the transition at the applicable rate (18% → 9%).
        row("1301 applicable rate", 1301, "可以按照企业适用税率计算的应纳税额减半征税", "财税〔2009〕69号");
        row("2133 applicable rate", 2133, "按企业适用税率计算的应纳税额减半", "财税〔2009〕69号");
        // 18% × 1,000,000 = 180,000, halved 90,000; 250,000 − 90,000 = 160,000.
        row("2133 example", 2133, "附表五第37行填25－9＝16万元", "财税〔2008〕21号");
        // Cosmetics, pharmaceuticals and beverages, 2008–2010; its second rule
        // is the beverage franchise, a related firms' sharing agreement came
        // only in 2011.
        row("3203 period", 3203, "执行期为2008年1月1日至2010年12月31日", "财税〔2009〕72号");
        row("3203 franchise", 3203, "采取特许经营模式的饮料制造企业", "财税〔2009〕72号");
        row("1004 period", 1004, "2008年1月1日至2010年12月31日，化妆品制造", "财税〔2009〕72号");
        row("1004 franchise", 1004, "饮料品牌持有方或管理方", "财税〔2009〕72号");
        row("1004 sharing from 2011", 1004, "签订分摊协议的关联企业可以按协议归集扣除", "财税〔2012〕48号");
        row("2116 period", 2116, "2008年至2010年，化妆品制造", "财税〔2009〕72号");
        row("1018 period", 1018, "财税〔2009〕72号，2008年至2010年", "财税〔2009〕72号");
        row("3106 supplements", 3106, "国税发〔2008〕101号的补充通知", "国税函〔2008〕1081号");
        // The equity-transfer loss cap behind schedule 11's supplement.
        row("1021 cap", 1021, "每一纳税年度扣除的不得超过当年实现的股权投资收益和投资转让所得", "国税发〔2000〕118号");
        row("1021 from 2010", 1021, "在经确认的损失发生年度一次性扣除", "国家税务总局公告2010年第6号");
        row("1215 cap", 1215, "超过部分结转以后年度扣除", "国税发〔2000〕118号");
        row("3211", 3211, "不得超过当年实现的股权投资收益和投资转让所得", "国税发〔2000〕118号");
        row("3212", 3212, "一次性扣除", "国家税务总局公告2010年第6号");
        // Lines of 附表三 that had no guidance.
        row("1022 line 4", 1022, "第4行不符合税收规定的销售折扣和折让", "国税发〔2008〕101号");
        row("1022 lines 8-9", 1022, "第8行特殊重组、第9行一般重组", "财税〔2009〕59号");
        // Line 11: a grant taken to income over years is taxed in the year
        // received (151号 第一条). 100万元 over five years: 20 a year in the
        // books; 2008 100 − 20 = 80 added, 2009–2012 20 taken off each, 4 × 20 = 80.
        row("1022 line 11", 1022, "均应计入企业当年收入总额（财税〔2008〕151号第一条）", "财税〔2008〕151号");
        row("1022 line 11 received", 1022, "2008年账载金额20万元，税收金额100万元，调增80万元", "财税〔2008〕151号");
        row("1022 line 11 later", 1022, "2009年至2012年每年账载金额20万元，税收金额0，各调减20万元", "财税〔2008〕151号");
        row("1022 line 11 wording", 1022, "填报说明对本行的原文这里没有核对到", "国税发〔2008〕101号");
        row("1022 line 36", 1022, "第36行与未实现融资收益相关在当期确认的财务费用", "国税发〔2008〕101号");
        row("1022 line 52", 1022, "地级市城区和郊区10%", "国税发〔2009〕31号");
        row("1022 other lines", 1022, "第19行、第50行、第54行\"其他\"", "国税发〔2008〕101号");
        row("3603", 3603, "一般性税务处理和特殊性税务处理", "财税〔2009〕59号");
        row("3604", 3604, "先按预计计税毛利率分季（或月）计算出预计毛利额", "国税发〔2009〕31号");
        // The income-side reliefs of 附表五.
        row("1305 farming", 1305, "减半征收企业所得税（附表五第26～28行", "中华人民共和国国务院令第512号");
        row("1305 infrastructure", 1305, "第一年至第三年免征，第四年至第六年减半征收", "中华人民共和国国务院令第512号");
        // 800万元: 500 exempt, 300 halved: 500 + 150 = 650.
        row("1305 technology", 1305, "减免的所得额＝500＋300×50%＝650万元", "中华人民共和国国务院令第512号");
        // 200万元 counted at 90%: 180 in income, 20 on line 7.
        row("1305 resources", 1305, "计入收入总额180万元，附表五第7行填减计的20万元", "中华人民共和国国务院令第512号");
        // The software and chip reliefs: the tax they relieve is on lines
        // 33–38 (37 or 38 as the tax office reads it), their deductions and
        // lives elsewhere.
        row("1305 software relief lines", 1305, "都是减免税额，填在附表五第33～38行", "财税〔2008〕1号");
        row("1305 software 37 or 38", 1305, "填第37行还是第38行，请以主管税务机关的口径为准", "财税〔2008〕1号");
        row("1305 software refund", 1305, "不作为企业所得税应税收入", "财税〔2008〕1号");
        row("1305 software lives", 1305, "折旧或摊销年限最短可为2年", "财税〔2008〕1号");
        // Grants and other fiscal funds.
        row("1220 conditions", 1220, "企业对该资金以及以该资金发生的支出单独进行核算", "财税〔2009〕87号");
        row("1220 fiscal funds", 1220, "即征即退、先征后退、先征后返的各种税收", "财税〔2008〕151号");
        row("3602 period", 3602, "2008年1月1日至2010年12月31日", "财税〔2009〕87号");
        // What 151号 leaves out of income, and 87号's sixty months: a fund
        // received in 2008 is year one, so its sixth year is 2008 + 5 = 2013.
        row("1220 exclusions", 1220, "除属于国家投资和资金使用后要求归还本金的以外，均应计入企业当年收入总额", "财税〔2008〕151号");
        row("1220 export refunds", 1220, "但不包括企业按规定取得的出口退税款", "财税〔2008〕151号");
        row("1220 sixty months", 1220, "在5年（60个月）内未发生支出且未缴回财政或其他拨付资金的政府部门的部分，应重新计入取得该资金第六年的收入总额", "财税〔2009〕87号");
        row("1220 sixth year", 1220, "计入取得资金的第六年即2013年的收入总额", "财税〔2009〕87号");
        row("3601 exclusions", 3601, "除属于国家投资和资金使用后要求归还本金的以外", "财税〔2008〕151号");
        row("3602 sixty months", 3602, "应重新计入取得该资金第六年的收入总额", "财税〔2009〕87号");
        // High-tech firms.
        row("1008 staff", 1008, "其中研发人员占10%以上", "国科发火〔2008〕172号");
        row("1008 from the certificate year", 1008, "自认定（复审）批准的有效期当年开始", "国税函〔2009〕203号");
        // High-tech in a transition's halving: one or the other, in 2008 by
        // 39号 art. 3 (its scope 69号 art. 2); 157号 of April 2010 later.
        row("1008 no stacking in 2008", 1008, "过渡优惠与企业所得税法规定的减低税率类优惠不得叠加享受", "国发〔2007〕39号");
        row("1008 scope", 1008, "范围见财税〔2009〕69号第二条", "财税〔2009〕69号");
        row("1008 not 15% halved", 1008, "但不能就15%的税率再减半", "国发〔2007〕39号");
        row("3311 after 2008", 3311, "本通知是2010年4月21日发布的，晚于2008年度汇算清缴的期限（2009年5月31日）", "国税函〔2010〕157号");
        row("3316 filing", 3316, "企业年度研究开发费用结构明细表", "国税函〔2009〕203号");
        // The related-party report the program prepares.
        row("1023 attached", 1023, "应当附送企业年度关联业务往来报告表", "国税发〔2008〕114号");
        row("1023 nine tables", 1023, "对外支付款项情况表（表九）", "国税发〔2008〕114号");
        row("3502 art 11", 3502, "第十一条", "国税发〔2009〕2号");
        // The entertainment base of an equity-investment firm came in
        // February 2010, after the 2008 settlement was due.
        row("1003 issued after 2008", 1003, "这个文件是2010年2月22日发布的，晚于2008年度汇算清缴的期限（2009年5月31日）", "国税函〔2010〕79号");
        row("1003 2008 base", 1003, "2008年度的基数就是附表一第1行", "国税函〔2010〕79号");
        row("2110 issued after 2008", 2110, "这个文件是2010年2月22日发布的，晚于2008年度汇算清缴的期限（2009年5月31日）", "国税函〔2010〕79号");
        row("2110 2008 base", 2110, "2008年度的基数就是附表一第1行", "国税函〔2010〕79号");
        row("3205 art 8", 3205, "第八条：从事股权投资业务的企业", "国税函〔2010〕79号");
        row("1215 dividends in 2008", 1215, "股息、红利按被投资方作出利润分配决定的日期确认收入（实施条例第十七条，2008年度起适用", "中华人民共和国国务院令第512号");
        // The asset losses of 2008: 57号's conditions, 88号's procedure
        // (2008–2010), 2011年第25号 from 2011.
        row("3213 from 2008", 3213, "自2008年1月1日起执行", "财税〔2009〕57号");
        row("3213 bad debts", 3213, "债务人逾期3年以上未清偿，且有确凿证据证明已无力清偿债务的", "财税〔2009〕57号");
        row("3213 inventory vat", 3213, "不得从增值税销项税额中抵扣的进项税额，可以与存货损失一起扣除", "财税〔2009〕57号");
        row("3213 foreign", 3213, "境外营业机构由于发生资产损失而产生的亏损，不得在计算境内应纳税所得额时扣除", "财税〔2009〕57号");
        row("3206 years", 3206, "2008年至2010年度的资产损失按它申报扣除", "国税发〔2009〕88号");
        row("3206 in its year", 3206, "不得提前或延后扣除", "国税发〔2009〕88号");
        row("3214 two ways", 3214, "分为清单申报和专项申报两种申报形式", "国家税务总局公告2011年第25号");
        row("1221 bad debts", 1221, "债务人逾期3年以上未清偿，且有确凿证据证明已无力清偿债务的", "财税〔2009〕57号");
        row("1221 equity", 1221, "投资期限届满或者投资期限已超过10年", "财税〔2009〕57号");
        row("1221 inventory vat", 1221, "可以与存货损失一起扣除（第十条）", "财税〔2009〕57号");
        // Stolen stock: cost 10 + input VAT 1.7 − insurance 3 − the person
        // responsible 1 = 7.7.
        row("1221 stolen stock", 1221, "可以扣除的损失＝10＋1.7－3－1＝7.7万元", "财税〔2009〕57号");
        row("1221 foreign", 1221, "企业境内、境外营业机构发生的资产损失应分开核算", "财税〔2009〕57号");
        row("1221 bad debts 2008-2010", 1221, "2008年至2010年度，坏账损失不在国税发〔2009〕88号列举的企业自行计算扣除的损失之内，须经税务机关审批后才能扣除", "国税发〔2009〕88号");
        row("1221 bad debts from 2011", 1221, "2011年度起按国家税务总局公告2011年第25号专项申报", "国家税务总局公告2011年第25号");
        row("1218 conditions", 1218, "2008年度起按财税〔2009〕57号认定", "财税〔2009〕57号");
        row("1218 procedure by year", 1218, "2008年至2010年度按国税发〔2009〕88号", "国税发〔2009〕88号");
        row("2120 conditions", 2120, "2008年度起按财税〔2009〕57号第四条的条件认定", "财税〔2009〕57号");
        row("2120 procedure", 2120, "2008年至2010年度按国税发〔2009〕88号，坏账损失须经税务机关审批后才能扣除", "国税发〔2009〕88号");
    }
    void factsCarryTheirDocuments()
    {
        QFETCH(int, id);
        QFETCH(QString, fact);
        QFETCH(QString, document);
        QVERIFY2(nodes.contains(id) && nodes.value(id).IsMx, qPrintable(QString::number(id)));
        const QString text = content(id);
        QVERIFY2(text.contains(fact), qPrintable(QStringLiteral("%1: %2").arg(id).arg(fact)));
        QVERIFY2(text.contains(document) || nodes.value(id).ZH == document,
                 qPrintable(QStringLiteral("%1: %2").arg(id).arg(document)));
    }

    // The note and the answer on the small firms give the same ceilings.
    void smallFirmCeilingsAgree()
    {
        for (int id : {1007, 2130}) {
            const QString text = content(id);
            QVERIFY2(!text.contains(QStringLiteral("2012年至2015年")), qPrintable(QString::number(id)));
            QVERIFY2(text.contains(QStringLiteral("2012年、2013年")), qPrintable(QString::number(id)));
            for (const char *ceiling : {"6万元", "10万元", "20万元", "30万元"})
                QVERIFY2(text.contains(QString::fromUtf8(ceiling)), qPrintable(QStringLiteral("%1: %2").arg(id).arg(QString::fromUtf8(ceiling))));
        }
    }

    // The small firm's averaging is the same rule wherever a page or a field
    // help states it, and the year-start and year-end averaging of 2008's
    // prepayment circular is never given as current.
    void smallFirmAveragingAgrees_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("staff");   // the text is about the head count
        // A law's page names it by its document number above the text.
        for (int id : {1007, 2128, 3104, 3304})
            QTest::newRow(qPrintable(QString::number(id))) << nodes.value(id).ZH + content(id) << true;
        const auto value = [this](const QString &sql, int id) {
            QSqlQuery q = db().exec(sql, {id});
            return q.next() ? q.value(0).toString() : QString();
        };
        // 附表五 lines 45 and 46, and the firm record's two fields they take.
        const QString indicatorHelp = QStringLiteral("select sm from ZOVO_DM_SWZB where id = ? and nd = 2008");
        QTest::newRow("line 45") << value(indicatorHelp, 4545) << true;
        QTest::newRow("line 46") << value(indicatorHelp, 4546) << false;
        const QString fieldHelp = QStringLiteral("select sm from ZOVO_Dm_Sm where id = ?");
        QTest::newRow("firm staff") << value(fieldHelp, 106) << true;
        QTest::newRow("firm assets") << value(fieldHelp, 104) << false;
    }
    void smallFirmAveragingAgrees()
    {
        QFETCH(QString, text);
        QFETCH(bool, staff);
        QVERIFY(!text.isEmpty());
        for (const char *rule : {"财税〔2009〕69号", "全年月平均值", "（月初值＋月末值）÷2", "全年各月平均值之和÷12"})
            QVERIFY2(text.contains(QString::fromUtf8(rule)), rule);
        if (staff)
            QVERIFY(text.contains(QStringLiteral("劳务派遣用工人数")));
    }
    void supersededAveragingIsNeverCurrent()
    {
        // Every sentence of every page or help that speaks of averaging the
        // year's first and last day marks it as replaced or as a mistake.
        static const QRegularExpression yearEnds(QStringLiteral("年初.{0,2}[和、].{0,2}年末"));
        static const QRegularExpression marked(QStringLiteral("曾|取代|为准|不能|仍按"));
        QStringList texts;
        for (const Node &n : std::as_const(nodes))
            if (n.IsMx)
                texts << content(n.id);
        for (const QString &sql : {QStringLiteral("select sm from ZOVO_DM_SWZB where sm is not null"),
                                   QStringLiteral("select sm from ZOVO_Dm_Sm where sm is not null")}) {
            QSqlQuery q = db().exec(sql);
            while (q.next())
                texts << q.value(0).toString();
        }
        int found = 0;
        for (const QString &text : std::as_const(texts))
            for (const QString &sentence : text.split(QRegularExpression(QStringLiteral("[。\r\n]")))) {
                if (!sentence.contains(yearEnds))
                    continue;
                ++found;
                QVERIFY2(sentence.contains(marked), qPrintable(sentence));
            }
        QVERIFY(found >= 6);   // 1007, 2128, 3104, 3304, line 46, the firm's assets
    }

    // The small firm's quarterly averages are never given as the rule of
    // 2015 (财税〔2015〕34号 raised the income ceiling only): every sentence
    // that speaks of them names the 2019 notice that sets them, and none
    // cites 34号 as their source.
    void quarterlyAveragesAreLater()
    {
        int found = 0;
        for (const Node &n : std::as_const(nodes)) {
            if (!n.IsMx)
                continue;
            for (const QString &sentence : content(n.id).split(QRegularExpression(QStringLiteral("[。\r\n]")))) {
                if (!sentence.contains(QStringLiteral("季度平均值")))
                    continue;
                ++found;
                const QString what = QStringLiteral("%1: %2").arg(n.id).arg(sentence);
                QVERIFY2(sentence.contains(QStringLiteral("财税〔2019〕13号")) || n.ZH == QStringLiteral("财税〔2019〕13号"),
                         qPrintable(what));
                QVERIFY2(!sentence.contains(QStringLiteral("（财税〔2015〕34号）")), qPrintable(what));
                QVERIFY2(!sentence.contains(QStringLiteral("2015年起")), qPrintable(what));
            }
        }
        QVERIFY(found >= 4);   // 1007, 3304, 3313, 3317
    }

    // A notice issued after the 2008 settlement was due (31 May 2009) says
    // so wherever a page leans on it, since every year's database carries
    // the same pages; where 2008 had the rule from earlier documents, the
    // page names them.
    void laterNoticeSaysItsDate_data()
    {
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("issued");
        QTest::addColumn<QStringList>("earlier");   // what 2008 rests on instead
        QTest::addColumn<int>("least");             // pages that lean on it
        QTest::newRow("79号, the entertainment base") << "国税函〔2010〕79号" << "2010年2月22日发布" << QStringList() << 4;   // 1003, 1215, 2110, 3205
        QTest::newRow("157号, high-tech in a transition")
            << "国税函〔2010〕157号" << "2010年4月21日发布"
            << QStringList{QStringLiteral("国发〔2007〕39号第三条"), QStringLiteral("财税〔2009〕69号第二条")} << 2;   // 1008, 3311
    }
    void laterNoticeSaysItsDate()
    {
        QFETCH(QString, notice);
        QFETCH(QString, issued);
        QFETCH(QStringList, earlier);
        QFETCH(int, least);
        int pages = 0;
        for (const Node &n : std::as_const(nodes)) {
            if (!n.IsMx)
                continue;
            // The page without its sources line.
            QString body = content(n.id);
            body = body.left(body.lastIndexOf(QStringLiteral("依据：")) >= 0 ? body.lastIndexOf(QStringLiteral("依据："))
                                                                              : body.size());
            if (!body.contains(notice) && n.ZH != notice)
                continue;
            ++pages;
            const QString what = QStringLiteral("%1 on %2").arg(n.id).arg(notice);
            QVERIFY2(body.contains(issued), qPrintable(what));
            QVERIFY2(body.contains(QStringLiteral("2009年5月31日")), qPrintable(what));
            for (const QString &document : earlier)
                QVERIFY2(body.contains(document), qPrintable(what + QStringLiteral(" without ") + document));
        }
        QVERIFY2(pages >= least, qPrintable(QString::number(pages)));
    }

    // Every citation 《title》（number…） on a page is a link to the law of
    // that number, also where the brackets go on after the number.
    void everyCitationLinksItsLaw()
    {
        QHash<QString, int> laws;   // a number shared by two rows leads to the first
        for (const Node &n : std::as_const(nodes))
            if (n.lx == 3 && n.IsMx && !n.ZH.isEmpty() && (!laws.contains(n.ZH) || laws.value(n.ZH) > n.id))
                laws.insert(n.ZH, n.id);
        static const QRegularExpression citation(QStringLiteral("《[^《》\r]+》（([^（）\r]+)）"));
        int cited = 0, worded = 0;
        for (const Node &n : std::as_const(nodes)) {
            if (!n.IsMx)
                continue;
            const QString raw = content(n.id);
            const QString page = taxservice::readContent(db(), n.id);
            for (auto m = citation.globalMatch(raw); m.hasNext();) {
                const QRegularExpressionMatch c = m.next();
                int law = 0;
                for (auto it = laws.cbegin(); it != laws.cend(); ++it)
                    if (c.captured(1).startsWith(it.key()) && (!law || it.key().size() > laws.key(law).size()))
                        law = it.value();
                QVERIFY2(law, qPrintable(c.captured(0)));
                const QString link = QStringLiteral("<a href=\"ssfw:%1\">%2</a>")
                                         .arg(law)
                                         .arg(c.captured(0).toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;")));
                QVERIFY2(page.contains(link), qPrintable(QStringLiteral("%1: %2").arg(n.id).arg(c.captured(0))));
                ++cited;
                worded += c.captured(1) != laws.key(law) ? 1 : 0;
            }
        }
        QVERIFY(cited > 50);
        QVERIFY(worded >= 1);   // 1023's 国税发〔2009〕2号, with its date of effect
    }

    // A person on the related-party note clicks the citation of the special
    // adjustment rules, which names its date of effect inside its brackets,
    // and reads the law in the detail window.
    void relatedPartyNoteLinksTheAdjustmentRules()
    {
        auto *form = core::newForm<TFrm_SsfwPopu>();
        form->ii_ParamId = 29;
        form->ii_Mode = 1;
        QStringList detail;   // caption and page of each detail window opened
        form->runChild = [&detail](core::TFrm_Sds_Base *child) {
            child->show();
            detail << child->windowTitle()
                   << child->findChild<QTextBrowser *>(QStringLiteral("WebBrowser1"))->toPlainText();
            child->reject();
            return 0;
        };
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QVERIFY(pageclicks::clickTreeNode(form, 1023));
        QCOMPARE(form->currentNode(), 1023);
        const QString words = QStringLiteral("《特别纳税调整实施办法（试行）》（国税发〔2009〕2号，自2008年1月1日起执行）");
        QCOMPARE(pageclicks::linkOf(form->WebBrowser1, words), QStringLiteral("ssfw:3502"));
        QVERIFY(pageclicks::clickLink(form->WebBrowser1, words));
        QCOMPARE(detail.size(), 2);
        QCOMPARE(detail.at(0), nodes.value(3502).BT);
        QVERIFY(detail.at(1).contains(QStringLiteral("国税发〔2009〕2号")));
        QCOMPARE(form->currentNode(), 1023);   // the browser stays where it was
        TESTKIT_VERIFY_BOXES(*sb);
        core::freeForm(form);
    }

    // A person reading the bad-debt answer reaches the 2008 asset-loss
    // rules: the browser opened on the answers, 2120 clicked in the tree,
    // the note named on its page clicked, then the law in its sources.
    void badDebtAnswerLeadsToTheAssetLossRules()
    {
        auto *form = core::newForm<TFrm_SsfwPopu>();
        form->ii_ParamId = 30;
        form->ii_Mode = 1;
        QStringList detail;   // caption and page of each detail window opened
        form->runChild = [&detail](core::TFrm_Sds_Base *child) {
            child->show();
            detail << child->windowTitle()
                   << child->findChild<QTextBrowser *>(QStringLiteral("WebBrowser1"))->toPlainText();
            child->reject();
            return 0;
        };
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));

        QVERIFY(pageclicks::clickTreeNode(form, 2120));
        QCOMPARE(form->currentNode(), 2120);
        // The page with its links still shows each stored line as it is.
        const QString shown = form->WebBrowser1->toPlainText().replace(QChar(0x00A0), QLatin1Char(' '));
        QVERIFY(shown.contains(nodes.value(2120).BT));
        for (const QString &line : content(2120).split(QLatin1Char('\r'), Qt::SkipEmptyParts))
            QVERIFY2(shown.contains(line), qPrintable(line));

        // 见"资产损失的认定": the note of 财税〔2009〕57号.
        QVERIFY(pageclicks::clickLink(form->WebBrowser1, QStringLiteral("资产损失的认定")));
        QCOMPARE(form->currentNode(), 1221);
        QCOMPARE(form->cxPage->currentIndex(), 1);
        QString page = form->WebBrowser1->toPlainText();
        QVERIFY(page.contains(nodes.value(1221).BT));
        QVERIFY(page.contains(QStringLiteral("债务人逾期3年以上未清偿，且有确凿证据证明已无力清偿债务的")));
        QCOMPARE(form->Panel3->text(), taxservice::kReferenceNote);

        // Back on 2120, 见"资产损失": the note with 88号's procedure.
        QVERIFY(pageclicks::clickTreeNode(form, 2120));
        QVERIFY(pageclicks::clickLink(form->WebBrowser1, QStringLiteral("资产损失")));
        QCOMPARE(form->currentNode(), 1218);
        QVERIFY(form->WebBrowser1->toPlainText().contains(QStringLiteral("2008年至2010年度按国税发〔2009〕88号")));

        // The law itself, from 2120's sources, in the detail window.
        QVERIFY(pageclicks::clickTreeNode(form, 2120));
        QVERIFY(pageclicks::clickLink(form->WebBrowser1, QStringLiteral("《关于企业资产损失税前扣除政策的通知》（财税〔2009〕57号）")));
        QCOMPARE(detail.size(), 2);
        QCOMPARE(detail.at(0), QStringLiteral("关于企业资产损失税前扣除政策的通知"));
        QVERIFY(detail.at(1).contains(QStringLiteral("财税〔2009〕57号")));
        QVERIFY(detail.at(1).contains(QStringLiteral("自2008年1月1日起执行")));
        QCOMPARE(form->currentNode(), 2120);   // the browser stays where it was
        TESTKIT_VERIFY_BOXES(*sb);
        core::freeForm(form);
    }

    void atLeastThirtyAnswers()
    {
        const QList<int> answers = itemsBelow(30);
        QVERIFY2(answers.size() >= 30, qPrintable(QString::number(answers.size())));
        for (int id : answers) {
            QCOMPARE(nodes.value(id).lx, 2);
            QVERIFY2(nodes.value(id).BT.endsWith(QStringLiteral("？")), qPrintable(nodes.value(id).BT));
            QVERIFY2(content(id).contains(QStringLiteral("依据：")), qPrintable(QString::number(id)));
        }
    }

    // Every document number a page names is a law of the list.
    void everyCitedLawIsInTheList()
    {
        QSet<QString> numbers;
        QSet<QString> titles;
        for (const Node &n : nodes)
            if (n.lx == 3 && n.IsMx) {
                QVERIFY2(!n.ZH.isEmpty(), qPrintable(n.BT));
                numbers << n.ZH;
                // Cited as 《title》, a quoted title inside taking 〈〉.
                titles << QString(n.BT).replace(QStringLiteral("《"), QStringLiteral("〈")).replace(QStringLiteral("》"), QStringLiteral("〉"));
            }
        static const QRegularExpression docNumber(
            QStringLiteral("(?:国税发|国税函|财税|国发|国科发火|财综|国家税务总局公告)〔\\d{4}〕(?:第)?\\d+号|国务院令第\\d+号|主席令第\\d+号"));
        static const QRegularExpression citation(QStringLiteral("《([^《》]+)》（([^（）]+)）"));
        int cited = 0;
        for (const Node &n : nodes) {
            if (!n.IsMx)
                continue;
            const QString text = content(n.id);
            for (auto m = docNumber.globalMatch(text); m.hasNext();) {
                const QString number = m.next().captured(0);
                bool listed = false;
                for (const QString &z : numbers)
                    listed = listed || z.endsWith(number);
                QVERIFY2(listed, qPrintable(QStringLiteral("%1 cites %2").arg(n.id).arg(number)));
                ++cited;
            }
            // The sources line: each 《title》（number） is a law of the list.
            const QString sources = text.trimmed().section(QLatin1Char('\r'), -1);
            if (sources.startsWith(QStringLiteral("依据："))) {
                for (auto m = citation.globalMatch(sources); m.hasNext();) {
                    const auto c = m.next();
                    QVERIFY2(titles.contains(c.captured(1)), qPrintable(c.captured(1)));
                    QVERIFY2(numbers.contains(c.captured(2)), qPrintable(c.captured(2)));
                }
            }
        }
        QVERIFY(cited > 50);
    }

    void lawsHaveTheirParticulars()
    {
        QSqlQuery q = db().exec(QStringLiteral("select id, BT, ZH, FWRQ, FWDW, nd, GdsBZ, parentid from ZOVO_SSFW "
                                               "where lx = 3 and IsMx = 1"));
        int laws = 0;
        static const QRegularExpression yearOfNumber(QStringLiteral("〔(\\d{4})〕"));
        while (q.next()) {
            ++laws;
            const QString what = q.value(0).toString();
            QVERIFY2(!q.value(1).toString().isEmpty() && !q.value(4).toString().isEmpty(), qPrintable(what));
            QVERIFY2(q.value(6).toInt() >= 1 && q.value(6).toInt() <= 3, qPrintable(what));
            // The national and local lists show laws filed one level below 31.
            QCOMPARE(nodes.value(q.value(7).toInt()).parentid, 31);
            const auto m = yearOfNumber.match(q.value(2).toString());
            if (m.hasMatch())
                QCOMPARE(q.value(5).toInt(), m.captured(1).toInt());
            QVERIFY2(content(q.value(0).toInt()).size() > 40, qPrintable(what));   // a summary
        }
        QVERIFY(laws >= 20);
        // The income-tax law and its regulations head the list.
        for (const QString &number : {QStringLiteral("中华人民共和国主席令第63号"), QStringLiteral("中华人民共和国国务院令第512号"),
                                      QStringLiteral("国税发〔2008〕101号"), QStringLiteral("国税函〔2008〕44号")}) {
            q = db().exec(QStringLiteral("select count(*) from ZOVO_SSFW where lx = 3 and IsMx = 1 and ZH = ?"), {number});
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 1);
        }
    }

    // The nodes the shell, the home boards and the service board open.
    void everyOpenedNodeLeadsToContent()
    {
        QList<int> opened{29, 30, 31};   // the main window's and the boards' 涉税服务 links
        QSqlQuery q = db().exec(QStringLiteral("select id, ConName from ZOVO_SSFWMain"));
        while (q.next()) {
            const QString name = q.value(1).toString();
            if (name == QLatin1String("LFgT4") || name == QLatin1String("LFgT5"))
                continue;   // years, not nodes
            opened << q.value(0).toInt();
        }
        QVERIFY(opened.size() > 20);
        for (int id : std::as_const(opened)) {
            QVERIFY2(nodes.contains(id), qPrintable(QString::number(id)));
            if (nodes.value(id).IsMx)
                QVERIFY2(!content(id).isEmpty(), qPrintable(QString::number(id)));
            else
                QVERIFY2(itemsBelow(id).size() >= 10, qPrintable(QString::number(id)));
        }
    }

    // Every item as the browser shows it: opened on its root, the item
    // clicked in the tree; the page holds its title, its lines, and for a
    // law its document number, with nothing of the template left over.
    void everyPageRenders_data()
    {
        QTest::addColumn<int>("root");
        QTest::newRow("notes") << 29;
        QTest::newRow("answers") << 30;
        QTest::newRow("laws") << 31;
    }
    void everyPageRenders()
    {
        QFETCH(int, root);
        auto *form = core::newForm<TFrm_SsfwPopu>();
        form->ii_ParamId = root;
        form->ii_Mode = 1;
        form->show();
        int pages = 0;
        auto pageText = [](QTextBrowser *browser) {
            // Blanks of the lines are kept as no-break spaces.
            return browser->toPlainText().replace(QChar(0x00A0), QLatin1Char(' '));
        };
        if (root == 31) {
            // Laws are listed in the grid of their category; a double click
            // opens the law's page in the detail window.
            QString expectTitle, expectNumber;
            form->runChild = [&](core::TFrm_Sds_Base *child) {
                child->show();
                const QString text = pageText(child->findChild<QTextBrowser *>(QStringLiteral("WebBrowser1")));
                [&] {
                    QVERIFY2(text.contains(expectTitle), qPrintable(expectTitle));
                    QVERIFY2(text.contains(expectNumber), qPrintable(expectNumber));
                    QVERIFY(!text.contains(QStringLiteral("[%")));
                }();
                ++pages;
                child->reject();
                return 0;
            };
            for (const Node &category : nodes) {
                if (category.parentid != 31)
                    continue;
                const QModelIndexList hits = form->treeModel->match(form->treeModel->index(0, 0), Qt::UserRole + 1,
                                                                    category.id, 1, Qt::MatchExactly | Qt::MatchRecursive);
                QVERIFY(!hits.isEmpty());
                form->dxDBTree->setCurrentIndex(hits.first());
                form->dxDBTreeClick();
                QCOMPARE(form->cxPage->currentIndex(), 0);
                if (category.MC == QStringLiteral("国税法规") || category.MC == QStringLiteral("地税法规"))
                    continue;   // the same laws again
                for (int r = 0; r < form->gridModel->rowCount(); ++r) {
                    const int id = form->gridModel->index(r, 0).data(Qt::UserRole + 1).toInt();
                    expectTitle = nodes.value(id).BT;
                    expectNumber = nodes.value(id).ZH;
                    form->DBGrid->setCurrentIndex(form->gridModel->index(r, 0));
                    form->DBGridDblClick();
                }
            }
            QCOMPARE(pages, int(itemsBelow(31).size()));
        }
        for (int id : root == 31 ? QList<int>{} : itemsBelow(root)) {
            const Node n = nodes.value(id);
            const QModelIndexList hits = form->treeModel->match(form->treeModel->index(0, 0), Qt::UserRole + 1, id, 1,
                                                                Qt::MatchExactly | Qt::MatchRecursive);
            QVERIFY2(!hits.isEmpty(), qPrintable(n.MC));
            form->dxDBTree->setCurrentIndex(hits.first());
            form->dxDBTreeClick();
            QCOMPARE(form->cxPage->currentIndex(), 1);
            const QString text = pageText(form->WebBrowser1);
            QVERIFY2(text.contains(n.BT), qPrintable(n.BT));
            QVERIFY(!text.contains(QStringLiteral("[%")));
            // Each line of the item stands on a line of the page.
            const QStringList shown = text.split(QRegularExpression(QStringLiteral("[\\n\\x{2028}\\x{2029}]")));
            QSqlQuery q = db().exec(QStringLiteral("select nr from ZOVO_SSFWMX where id = ? order by xh"), {id});
            while (q.next()) {
                const QString line = q.value(0).toString().trimmed();
                if (line.isEmpty())
                    continue;
                bool own = false;
                for (const QString &s : shown)
                    own = own || s.trimmed() == line;
                QVERIFY2(own, qPrintable(line));
            }
            QCOMPARE(form->Panel3->text(), taxservice::kReferenceNote);
            ++pages;
        }
        QVERIFY(pages >= 20);
        core::freeForm(form);
    }

    // A page printed from either window is text a person can search and copy:
    // pdftotext finds the page's own characters (no radical look-alikes such
    // as ⼈ ⺠ ⼯ ⾦), and header, page and footer keep the paper's 15 mm
    // margins on A4.
    void printedPagesAreTextWithinTheMargins_data()
    {
        QTest::addColumn<int>("root");
        QTest::addColumn<int>("item");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("a question, from the browser")
            << 30 << 2103 << QStringList{QStringLiteral("职工福利费、工会经费和职工教育经费怎样扣除？"), QStringLiteral("工资薪金总额14%"),
                                         QStringLiteral("国税函〔2009〕3号"), QStringLiteral("页码，1/1")};
        QTest::newRow("a law, from the detail window")
            << 31 << 3002 << QStringList{QStringLiteral("中华人民共和国企业所得税法实施条例"), QStringLiteral("中华人民共和国国务院令第512号"),
                                         QStringLiteral("扣除：工资薪金（第三十四条）"), QStringLiteral("页码，1/1")};
    }
    void printedPagesAreTextWithinTheMargins()
    {
        QFETCH(int, root);
        QFETCH(int, item);
        QFETCH(QStringList, words);
        if (!testkit::hasPdfTools())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const QString pdf = sb->root() + QStringLiteral("/%1.pdf").arg(item);
        sb->fileDialogs.answerPrintToPdf(pdf);
        if (root == 31) {
            auto *mx = core::newForm<TFrm_SsfwMx>();
            mx->ii_ParamId = item;
            mx->show();
            mx->L_PrintClick();
            core::freeForm(mx);
        } else {
            auto *form = core::newForm<TFrm_SsfwPopu>();
            form->ii_ParamId = root;
            form->ii_Mode = 1;
            form->show();
            const QModelIndexList hits = form->treeModel->match(form->treeModel->index(0, 0), Qt::UserRole + 1, item, 1,
                                                                Qt::MatchExactly | Qt::MatchRecursive);
            QVERIFY(!hits.isEmpty());
            form->dxDBTree->setCurrentIndex(hits.first());
            form->dxDBTreeClick();
            form->L_PrintClick();
            core::freeForm(form);
        }
        TESTKIT_VERIFY_BOXES(*sb);
        const QList<testkit::PdfPage> pages = testkit::pdfPages(pdf);
        QCOMPARE(pages.size(), 1);
        const testkit::PdfPage &page = pages.first();
        for (const QString &word : std::as_const(words))
            QVERIFY2(page.text.contains(QString(word).remove(QLatin1Char(' '))), qPrintable(word + QStringLiteral(" not in ") + page.text));
        for (const QChar ch : page.text)
            QVERIFY2(ch.unicode() < 0x2E80 || ch.unicode() > 0x2FDF,
                     qPrintable(QStringLiteral("U+%1 in %2").arg(ch.unicode(), 4, 16, QLatin1Char('0')).arg(page.text)));
        constexpr double mm = 72.0 / 25.4;
        QVERIFY2(qAbs(page.size.width() - 595.3) < 1 && qAbs(page.size.height() - 841.9) < 1,
                 qPrintable(QStringLiteral("%1 x %2 points").arg(page.size.width()).arg(page.size.height())));
        const QRectF ink = page.ink;
        QVERIFY2(ink.left() >= 15 * mm - 0.5 && ink.top() >= 15 * mm - 0.5 && ink.right() <= page.size.width() - 15 * mm + 0.5
                     && ink.bottom() <= page.size.height() - 15 * mm + 0.5,
                 qPrintable(QStringLiteral("text from %1,%2 to %3,%4 mm").arg(ink.left() / mm).arg(ink.top() / mm)
                                .arg(ink.right() / mm).arg(ink.bottom() / mm)));
    }
};

QTEST_MAIN(TestServiceContent)
#include "tst_servicecontent.moc"
