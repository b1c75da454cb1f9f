// The page of a tax-service item, the law list of a node, the portal address
// and the print bands, over a year database built from the catalogue.

#include "corekit.h"
#include "servicefixture.h"
#include "servicepage.h"
#include "taxservice.h"
#include "testkit.h"

#include <QSqlQuery>
#include <QtTest>

using namespace taxservice;

class TestServicePage : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;
    sqlsrv::SqlConnection &db() { return *core::DMSds->Conn; }
    void exec(const QString &sql, const QVariantList &params = {}) { db().exec(sql, params); }

private slots:
    void initTestCase()
    {
        TESTKIT_REQUIRE_ENGINE();
        sb = std::make_unique<testkit::Sandbox>();
        sb->openYearDb(2008);
    }
    void cleanupTestCase()
    {
        core::shutdownDataModule();
        sb.reset();
    }
    void init() { db().beginTrans(); }
    void cleanup()
    {
        db().rollbackTrans();
        QFile::remove(sb->programDir() + QStringLiteral("/url.ini"));
    }

    void contentLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("page");
        QTest::newRow("blanks") << "a b  c" << "a&nbsp;b&nbsp;&nbsp;c";
        QTest::newRow("carriage return") << "one\rtwo" << "one<br>two";
        QTest::newRow("markup stays text") << "x <b>1 & 2</b>" << "x&nbsp;&lt;b&gt;1&nbsp;&amp;&nbsp;2&lt;/b&gt;";
        QTest::newRow("entity stays text") << "&nbsp;" << "&amp;nbsp;";
        QTest::newRow("empty") << "" << "";
    }
    void contentLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, page);
        QCOMPARE(taxservice::contentLine(line), page);
    }

    // Cross-references become links around the same words; what names
    // nothing stays text.
    void contentLineLinks_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("page");
        QTest::newRow("a note") << "见\"业务招待费\"。" << "见&quot;<a href=\"ssfw:1003\">业务招待费</a>&quot;。";
        QTest::newRow("a name with a blank") << "见\"附表三 其他\""
                                             << "见&quot;<a href=\"ssfw:1022\">附表三&nbsp;其他</a>&quot;";
        QTest::newRow("a name with markup") << "见\"a<b>&\"" << "见&quot;<a href=\"ssfw:9001\">a&lt;b&gt;&amp;</a>&quot;";
        QTest::newRow("no such note") << "见\"别的\"" << "见&quot;别的&quot;";
        QTest::newRow("a name not after 见") << "\"业务招待费\"" << "&quot;业务招待费&quot;";
        QTest::newRow("a citation") << "依据：《某通知》（财税〔2009〕57号）。"
                                    << "依据：<a href=\"ssfw:3213\">《某通知》（财税〔2009〕57号）</a>。";
        QTest::newRow("an unknown number") << "《某通知》（财税〔2009〕1号）" << "《某通知》（财税〔2009〕1号）";
        // Words after the number inside the brackets: the law of the number.
        QTest::newRow("a citation with its date of effect")
            << "《某办法（试行）》（财税〔2009〕57号，自2008年1月1日起执行）第十一条"
            << "<a href=\"ssfw:3213\">《某办法（试行）》（财税〔2009〕57号，自2008年1月1日起执行）</a>第十一条";
        QTest::newRow("a citation with its article") << "《某通知》（财税〔2009〕57号第二条）"
                                                     << "<a href=\"ssfw:3213\">《某通知》（财税〔2009〕57号第二条）</a>";
        // A longer number is another document, not 57号 with words after it.
        QTest::newRow("a longer number") << "《某通知》（财税〔2009〕571号）" << "《某通知》（财税〔2009〕571号）";
        QTest::newRow("words before the number") << "《某通知》（见财税〔2009〕57号）" << "《某通知》（见财税〔2009〕57号）";
        QTest::newRow("two links") << "见\"业务招待费\"和《某通知》（财税〔2009〕57号）\r"
                                   << "见&quot;<a href=\"ssfw:1003\">业务招待费</a>&quot;和"
                                      "<a href=\"ssfw:3213\">《某通知》（财税〔2009〕57号）</a><br>";
    }
    void contentLineLinks()
    {
        QFETCH(QString, line);
        QFETCH(QString, page);
        taxservice::LinkTargets targets;
        targets.itemsByName = {{QStringLiteral("业务招待费"), 1003}, {QStringLiteral("附表三 其他"), 1022},
                               {QStringLiteral("a<b>&"), 9001}};
        targets.lawsByNumber = {{QStringLiteral("财税〔2009〕57号"), 3213}};
        QCOMPARE(taxservice::contentLine(line, targets), page);
        QCOMPARE(taxservice::linkedItem(QUrl(QStringLiteral("ssfw:3213"))), 3213);
        QCOMPARE(taxservice::linkedItem(QUrl(QStringLiteral("https://example.com/3213"))), 0);
    }

    // The targets come from the tree: active content nodes by name, laws by
    // number, the lowest id first.
    void linkTargetsOfTheTree()
    {
        exec(QStringLiteral("insert into ZOVO_SSFW(id, parentid, MC, xh, IsMx, lx, YXBZ, BT, ZH) values "
                            "(9901, 51, '同名', 9, 1, 2, 1, 'a', ''), (9902, 51, '同名', 10, 1, 2, 1, 'b', ''), "
                            "(9903, 51, '停用', 11, 1, 2, 0, 'c', ''), (9904, 51, '类别', 12, 0, 2, 1, 'd', ''), "
                            "(9905, 61, '法规', 13, 1, 3, 1, 'e', '财税〔2099〕1号'), (9906, 61, '法规二', 14, 1, 3, 1, 'f', '财税〔2099〕1号')"));
        const taxservice::LinkTargets targets = taxservice::readLinkTargets(db());
        QCOMPARE(targets.itemsByName.value(QStringLiteral("同名")), 9901);
        QVERIFY(!targets.itemsByName.contains(QStringLiteral("停用")));
        QVERIFY(!targets.itemsByName.contains(QStringLiteral("类别")));
        QCOMPARE(targets.lawsByNumber.value(QStringLiteral("财税〔2099〕1号")), 9905);
        QCOMPARE(targets.itemsByName.value(QStringLiteral("法规二")), 9906);
    }

    void contentJoinsLinesInOrder()
    {
        exec(QStringLiteral("insert into ZOVO_SSFWMX(id, xh, nr) values (9901, 2, 'b c'), (9901, 1, 'a<')"));
        QCOMPARE(readContent(db(), 9901), QStringLiteral("a&lt;\nb&nbsp;c"));
        QCOMPARE(readContent(db(), 9902), QString());   // an item without lines
    }

    void fillTemplate_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("page");
        const QString law = QStringLiteral("FG");
        QTest::newRow("law") << law << "text" << "<t>标题</t><n>国税发〔2008〕101号</n><h>10</h><c>text</c>";
        QTest::newRow("note") << "SW" << "text" << "<t>标题</t><n></n><h>0</h><c>text</c>";
        QTest::newRow("answer") << "WD" << "" << "<t>标题</t><n></n><h>0</h><c></c>";
        QTest::newRow("no kind") << "ERROR" << "x" << "<t>标题</t><n></n><h>0</h><c>x</c>";
        QTest::newRow("marks in content too") << "SW" << "a####b" << "<t>标题</t><n></n><h>0</h><c>a b</c>";
    }

    // Title and number are text like the content: markup in them is shown.
    void fillTemplateEscapesTitleAndNumber()
    {
        ItemInfo item;
        item.kind = QStringLiteral("FG");
        item.title = QStringLiteral("<b>A & B</b>");
        item.number = QStringLiteral("<i>财税〔2009〕1号</i>");
        const QString tpl = QStringLiteral("<t>[%title%]</t><n>[%fgzh%]</n><c>[%nr%]</c>");
        QCOMPARE(taxservice::fillTemplate(tpl, item, QStringLiteral("x")),
                 QStringLiteral("<t>&lt;b&gt;A &amp; B&lt;/b&gt;</t><n>&lt;i&gt;财税〔2009〕1号&lt;/i&gt;</n><c>x</c>"));
    }
    void fillTemplate()
    {
        QFETCH(QString, kind);
        QFETCH(QString, content);
        QFETCH(QString, page);
        ItemInfo item;
        item.kind = kind;
        item.title = QStringLiteral("标题");
        item.number = QStringLiteral("国税发〔2008〕101号");
        const QString tpl = QStringLiteral("<t>[%title%]</t><n>[%fgzh%]</n><h>[%height%]</h><c>[%nr%]</c>");
        QCOMPARE(taxservice::fillTemplate(tpl, item, content), page);
    }

    void readItemKinds_data()
    {
        QTest::addColumn<int>("lx");
        QTest::addColumn<QString>("kind");
        QTest::newRow("practice note") << 1 << "SW";
        QTest::newRow("answer") << 2 << "WD";
        QTest::newRow("law") << 3 << "FG";
        QTest::newRow("other") << 7 << "ERROR";
    }
    void readItemKinds()
    {
        QFETCH(int, lx);
        QFETCH(QString, kind);
        exec(QStringLiteral("insert into ZOVO_SSFW(id, parentid, MC, lx, IsMx, BT, ZH) values (9901, 0, 'n', ?, 1, 'T', 'Z')"),
             {lx});
        const ItemInfo info = readItem(db(), 9901);
        QCOMPARE(info.kind, kind);
        QCOMPARE(info.title, QStringLiteral("T"));
        QCOMPARE(info.number, QStringLiteral("Z"));
    }

    void readItemWithoutRowKeepsTitleAndNumber()
    {
        ItemInfo before;
        before.kind = QStringLiteral("FG");
        before.title = QStringLiteral("前");
        before.number = QStringLiteral("号");
        const ItemInfo info = readItem(db(), 2009, before);
        QCOMPARE(info.kind, QStringLiteral("ERROR"));
        QVERIFY(!info.found);
        QCOMPARE(info.title, QStringLiteral("前"));
        QCOMPARE(info.number, QStringLiteral("号"));
    }

    void shippedTemplateHasEveryPlaceholder()
    {
        bool found = false;
        const QString tpl = readTemplate(db(), &found);
        QVERIFY(found);
        for (const char *p : {"[%title%]", "[%nr%]", "[%fgzh%]", "[%height%]"})
            QVERIFY2(tpl.contains(QLatin1String(p)), p);
        exec(QStringLiteral("delete from ZOVO_DM_XTCX where PName = 'SSFWHTML'"));
        QCOMPARE(readTemplate(db(), &found), QString());
        QVERIFY(!found);
    }

    void renderPageWithoutTemplateShowsContentAndSaysSo()
    {
        exec(QStringLiteral("delete from ZOVO_DM_XTCX where PName = 'SSFWHTML'"));
        sb->boxes.expect(QStringLiteral("缺少涉税服务页面模板"));
        const QString page = renderPage(db(), 1003);
        TESTKIT_VERIFY_BOXES(*sb);
        QVERIFY(page.contains(QStringLiteral("业务招待费的扣除限额")));
        QVERIFY(page.contains(QStringLiteral("60%")));
    }

    // The catalogue's nodes the callers and the law lists rely on.
    void shippedNodes()
    {
        QSqlQuery q = db().exec(QStringLiteral("select count(*) from ZOVO_SSFW where id between 2007 and 2009"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);   // kept free for the year nodes
        for (const auto &[id, lx] : {std::pair{29, 1}, std::pair{30, 2}, std::pair{31, 3}}) {
            q = db().exec(QStringLiteral("select parentid, lx, IsMx from ZOVO_SSFW where id = ?"), {id});
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 0);
            QCOMPARE(q.value(1).toInt(), lx);
            QCOMPARE(q.value(2).toInt(), 0);
        }
        for (const QString &name : {QStringLiteral("税收法规"), QStringLiteral("国税法规"), QStringLiteral("地税法规")}) {
            q = db().exec(QStringLiteral("select count(*) from ZOVO_SSFW where MC = ? and lx = 3 and IsMx = 0"), {name});
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 1);
        }
        // Every item has content lines; law dates sort as dates.
        q = db().exec(QStringLiteral("select count(*) from ZOVO_SSFW s where IsMx = 1 and not exists "
                                     "(select 1 from ZOVO_SSFWMX m where m.id = s.id)"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        // A law's date is a date, or empty where only its year is known; the
        // year is that of its date. A few older circulars still governed the
        // 2008 returns (the equity-investment circular of 2000).
        q = db().exec(QStringLiteral("select FWRQ, nd from ZOVO_SSFW where lx = 3 and IsMx = 1"));
        while (q.next()) {
            const QString date = q.value(0).toString();
            QVERIFY(q.value(1).toInt() >= 2000);
            if (date.isEmpty())
                continue;
            QVERIFY2(QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid(), qPrintable(date));
            QCOMPARE(date.left(4).toInt(), q.value(1).toInt());
        }
    }

    void lawsBelowANode_data()
    {
        QTest::addColumn<int>("node");
        QTest::addColumn<QList<int>>("laws");
        QTest::newRow("one category") << 61 << QList<int>{3002, 3001};
        QTest::newRow("a law itself") << 3003 << QList<int>{3003};
        QTest::newRow("a category without laws") << 32 << QList<int>{};
        QTest::newRow("no such node") << 9999 << QList<int>{};
    }
    void lawsBelowANode()
    {
        servicefixture::load(db());
        QFETCH(int, node);
        QFETCH(QList<int>, laws);
        QList<int> got;
        for (const yeardb::ServiceLaw &law : yeardb::get_ssfw(db(), node))
            got << law.id;
        QCOMPARE(got, laws);
    }

    void lawsOfTheWholeTreeNewestFirstWithoutInactive()
    {
        servicefixture::load(db());
        // A sub-category two levels down, and an inactive law.
        exec(QStringLiteral("insert into ZOVO_SSFW(id, parentid, MC, lx, IsMx, FWRQ) values (9901, 63, 'sub', 3, 0, '')"));
        exec(QStringLiteral("insert into ZOVO_SSFW(id, parentid, MC, BT, lx, IsMx, FWRQ, ZH, FWDW) "
                            "values (9902, 9901, 'new', '新', 3, 1, '2010-01-05', 'Z1', 'D1')"));
        exec(QStringLiteral("insert into ZOVO_SSFW(id, parentid, MC, lx, IsMx, YXBZ, FWRQ) "
                            "values (9903, 9901, 'old', 3, 1, 0, '2011-01-01')"));
        const auto laws = yeardb::get_ssfw(db(), 31);
        QVERIFY(laws.size() >= 2);
        QCOMPARE(laws.front().id, 9902);
        QCOMPARE(laws.front().Bt, QStringLiteral("新"));
        QCOMPARE(laws.front().zh, QStringLiteral("Z1"));
        QCOMPARE(laws.front().FWRQ, QStringLiteral("2010-01-05"));
        QCOMPARE(laws.front().FWDW, QStringLiteral("D1"));
        for (size_t i = 1; i < laws.size(); ++i) {
            QVERIFY(laws[i - 1].FWRQ >= laws[i].FWRQ);
            QVERIFY(laws[i].id != 9903);
        }
    }

    void lawsOfACircleOfParentsEnd()
    {
        servicefixture::load(db());
        exec(QStringLiteral("insert into ZOVO_SSFW(id, parentid, MC, lx, IsMx) values (9901, 9902, 'a', 3, 0), "
                            "(9902, 9901, 'b', 3, 0), (9903, 9902, 'c', 3, 1)"));
        QCOMPARE(int(yeardb::get_ssfw(db(), 9901).size()), 1);
    }

    void portalAddress_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("flag");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        auto query = [](const char *flag) {
            return QStringLiteral("?nsrsbh=110%2F1&flag=") + QLatin1String(flag)
                   + QStringLiteral("&nsrmc=A%26B%20%23%2B%E5%85%AC%E5%8F%B8");
        };
        QTest::newRow("built-in") << QByteArray() << 1 << "https://ssfw.tallyra.cn/go.asp" + query("1") << "";
        QTest::newRow("tutoring") << QByteArray() << 2 << "https://ssfw.tallyra.cn/go.asp" + query("2") << "";
        QTest::newRow("set") << QByteArray("[xtzcurl]\nssfwgo=http://portal.example/x/go.asp\n") << 1
                             << "http://portal.example/x/go.asp" + query("1") << "";
        QTest::newRow("not a web address") << QByteArray("[xtzcurl]\nssfwgo=file:///etc/passwd\n") << 1 << ""
                                           << "服务网站地址不是http或https地址：file:///etc/passwd";
        QTest::newRow("no host") << QByteArray("[xtzcurl]\nssfwgo=go.asp\n") << 1 << ""
                                 << "服务网站地址不是http或https地址：go.asp";
    }
    void portalAddress()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, flag);
        QFETCH(QString, address);
        QFETCH(QString, error);
        if (!ini.isEmpty())
            sb->writeFile(QStringLiteral("program/url.ini"), ini);
        QString why;
        QCOMPARE(taxservice::portalAddress(QStringLiteral("110/1"), flag, QStringLiteral("A&B #+公司"), &why), address);
        QCOMPARE(why, error);
    }

    void expandPrintCodes_data()
    {
        QTest::addColumn<QString>("codes");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("centre");
        QTest::addColumn<QString>("right");
        QTest::newRow("header") << kHeaderCodes << "题目" << "" << "页码，2/5";
        QTest::newRow("footer") << kFooterCodes << "file:///p/welcome.htm" << "" << "2010-05-31";
        QTest::newRow("three parts") << "&w&b&p&b&P" << "题目" << "2" << "5";
        QTest::newRow("ampersand") << "a&&b" << "a&b" << "" << "";
        QTest::newRow("unknown code") << "&x" << "&x" << "" << "";
    }
    void expandPrintCodes()
    {
        QFETCH(QString, codes);
        QFETCH(QString, left);
        QFETCH(QString, centre);
        QFETCH(QString, right);
        desk::FixedClock clock(QDateTime(QDate(2010, 5, 31), QTime(9, 0)));
        const PrintBand band =
            taxservice::expandPrintCodes(codes, QStringLiteral("题目"), QStringLiteral("file:///p/welcome.htm"), 2, 5);
        QCOMPARE(band.left, left);
        QCOMPARE(band.centre, centre);
        QCOMPARE(band.right, right);
    }
};

QTEST_MAIN(TestServicePage)
#include "tst_servicepage.moc"
