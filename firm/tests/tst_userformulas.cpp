// Regenerating a firm's fetch formulas from the templates and its chart of accounts.

#include "corekit.h"
#include "testkit.h"
#include "userformulas.h"

#include <QtTest>

using namespace core;

class TestUserFormulas : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;

    static void exec(const QString &sql, const QVariantList &params = {}) { DMSds->Conn->exec(sql, params); }
    static void createFetchTables()
    {
        exec(QStringLiteral("create table if not exists ZOVO_DM_CWQSMX (id integer, ItemCode text, qsly text, kmmc_1 text, "
                            "kmmc_2 text, zy text, ysf text, qsxm text, ssnd integer, kjzd integer)"));
        exec(QStringLiteral("create table if not exists ZOVO_YH_CWQSMX (id integer, ItemCode text, ssnd integer, nsrid integer, "
                            "kmdm text, qsly text, qsxm integer, zqd integer, ysf text, pzz text, pzh real, je real, "
                            "pzid integer, pzflxh integer)"));
        exec(QStringLiteral("create table if not exists ZOVO_Kjkm (id integer, nsrid integer, ssnd integer, kmdm text, kmmc text, "
                            "parent text, kmjc integer)"));
    }
    static void account(const QString &code, const QString &name, const QString &parent, int level, int nsrid = 1)
    {
        exec(QStringLiteral("insert into ZOVO_Kjkm(nsrid,ssnd,kmdm,kmmc,parent,kmjc) values (?,2009,?,?,?,?)"),
             {nsrid, code, name, parent, level});
    }
    static void templ(const QString &item, const QString &name1, const QString &name2, int kjzd = 1,
                      const QString &source = QStringLiteral("科目余额表"), const QString &op = QStringLiteral("+"))
    {
        // The next id, as the fetch-formula editor gives it (a server fills none by itself).
        exec(QStringLiteral("insert into ZOVO_DM_CWQSMX(id,ItemCode,qsly,kmmc_1,kmmc_2,ysf,qsxm,ssnd,kjzd) "
                            "values ((select coalesce(max(id), 0) + 1 from ZOVO_DM_CWQSMX),?,?,?,?,?,'4',2009,?)"),
             {item, source, name1, name2, op, kjzd});
    }
    // kmdm:zqd of the firm's rows of an item, in id order.
    static QStringList rows(const QString &item, int nsrid = 1)
    {
        QStringList out;
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select kmdm, zqd from ZOVO_YH_CWQSMX where ItemCode=? and nsrid=? "
                                                       "and ssnd=2009 order by id"),
                                        {item, nsrid});
        while (q.next())
            out << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString();
        return out;
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        resetLoginState();
        sb = std::make_unique<testkit::Sandbox>();
        sb->openYearDb(2009);
        GISsnd = 2009;
        GVs_NsrID = 1;
        GVs_Sykjzk = 1;
    }
    void cleanup()
    {
        // Everything is put back before the verdict, so that one failure cannot spill into the next test.
        const QString problems = sb->boxes.problems();
        sb.reset();
        resetLoginState();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void withoutTheFetchTablesThereIsNothingToDo()
    {
        QCOMPARE(GenerateUserFormlar(), QStringLiteral("ok"));
    }

    void expandsTemplatesAndOffersNeighbours()
    {
        createFetchTables();
        account(QStringLiteral("6602"), QStringLiteral("管理费用"), QString(), 1);
        account(QStringLiteral("660201"), QStringLiteral("业务招待费"), QStringLiteral("6602"), 2);
        account(QStringLiteral("660202"), QStringLiteral("招待费-外地"), QStringLiteral("6602"), 2);
        account(QStringLiteral("660203"), QStringLiteral("办公费"), QStringLiteral("6602"), 2);
        account(QStringLiteral("6001"), QStringLiteral("主营业务收入"), QString(), 1);
        account(QStringLiteral("6601"), QStringLiteral("销售费用"), QString(), 1);
        account(QStringLiteral("660101"), QStringLiteral("广告费"), QStringLiteral("6601"), 2);
        account(QStringLiteral("6001"), QStringLiteral("主营业务收入"), QString(), 1, 2);   // another firm's chart
        templ(QStringLiteral("A"), QStringLiteral("管理费用"), QStringLiteral("招待"));
        templ(QStringLiteral("B"), QStringLiteral("主营业务收入/其他业务收入"), QString());
        templ(QStringLiteral("C"), QStringLiteral("销售费用"), QStringLiteral("宣传费"));
        templ(QStringLiteral("D"), QStringLiteral("管理费用"), QString(), 2);                 // other standard
        templ(QStringLiteral("E"), QStringLiteral("管理费用"), QString(), 1, QStringLiteral("凭证"));
        exec(QStringLiteral("insert into ZOVO_YH_CWQSMX(id,ItemCode,ssnd,nsrid,kmdm,qsly,zqd) values (40,'A',2009,1,'x','凭证',2)"));
        exec(QStringLiteral("insert into ZOVO_YH_CWQSMX(id,ItemCode,ssnd,nsrid,kmdm,qsly,zqd) values (41,'A',2009,2,'y','凭证',2)"));

        QCOMPARE(GenerateUserFormlar(), QStringLiteral("ok"));
        // Two level-2 matches ticked, then their parent and the other child unticked.
        QCOMPARE(rows(QStringLiteral("A")), (QStringList{"660201:2", "660202:2", "6602:1", "660203:1"}));
        QCOMPARE(rows(QStringLiteral("B")), QStringList{"6001:2"});
        // No level-2 match under the level-1 account: the account unticked, then its children.
        QCOMPARE(rows(QStringLiteral("C")), (QStringList{"6601:1", "660101:1"}));
        QVERIFY(rows(QStringLiteral("D")).isEmpty());
        QVERIFY(rows(QStringLiteral("E")).isEmpty());
        // Another firm's rows stay; ids continue after the largest one.
        QCOMPARE(rows(QStringLiteral("A"), 2), QStringList{"y:2"});
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select min(id) from ZOVO_YH_CWQSMX where nsrid=1"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 43);

        // Running it again gives the same rows.
        const QStringList before = rows(QStringLiteral("A")) + rows(QStringLiteral("B")) + rows(QStringLiteral("C"));
        GenerateUserFormlar();
        QCOMPARE(rows(QStringLiteral("A")) + rows(QStringLiteral("B")) + rows(QStringLiteral("C")), before);
    }

    // An account whose name holds the words of two lines of one form (items
    // 4218 and 4219 of 附表二) under the level-1 account both take their
    // sub-accounts from is taken by the first line in the form's order and
    // offered unticked on the other, whether every item is generated or the
    // second alone; a line of another form (3031 of 附表三) takes it as
    // before, as does a line of the same form under another level-1 account.
    // A "-" template (其他 takes the account less its named sub-accounts)
    // subtracts it once.
    void anAccountNamedByTwoLinesOfAFormGoesToTheFirst()
    {
        createFetchTables();
        // This test's templates alone.
        exec(QStringLiteral("delete from ZOVO_DM_CWQSMX"));
        account(QStringLiteral("6711"), QStringLiteral("营业外支出"), QString(), 1);
        account(QStringLiteral("671101"), QStringLiteral("处置固定资产及无形资产损失"), QStringLiteral("6711"), 2);
        account(QStringLiteral("671102"), QStringLiteral("出售无形资产损失"), QStringLiteral("6711"), 2);
        account(QStringLiteral("671103"), QStringLiteral("罚款及无形资产损失"), QStringLiteral("6711"), 2);
        account(QStringLiteral("6602"), QStringLiteral("管理费用"), QString(), 1);
        account(QStringLiteral("660201"), QStringLiteral("无形资产摊销"), QStringLiteral("6602"), 2);
        templ(QStringLiteral("4219"), QStringLiteral("营业外支出"), QStringLiteral("无形资产"));
        templ(QStringLiteral("4218"), QStringLiteral("营业外支出"), QStringLiteral("处置固定资产/固定资产处置"));
        templ(QStringLiteral("4221"), QStringLiteral("营业外支出"), QStringLiteral("罚款"));
        templ(QStringLiteral("4230"), QStringLiteral("管理费用"), QStringLiteral("无形资产"));
        templ(QStringLiteral("3031"), QStringLiteral("营业外支出"), QStringLiteral("罚款/无形资产"));
        templ(QStringLiteral("4224"), QStringLiteral("营业外支出"), QString());
        templ(QStringLiteral("4224"), QStringLiteral("营业外支出"), QStringLiteral("无形资产"), 1, QStringLiteral("科目余额表"),
              QStringLiteral("-"));
        templ(QStringLiteral("4224"), QStringLiteral("营业外支出"), QStringLiteral("处置固定资产"), 1, QStringLiteral("科目余额表"),
              QStringLiteral("-"));

        auto ticked = [](const QString &item) {
            QStringList out;
            for (const QString &r : rows(item))
                if (r.endsWith(QLatin1String(":2")))
                    out << r.section(QLatin1Char(':'), 0, 0);
            return out;
        };
        for (const bool oneByOne : {false, true}) {
            if (oneByOne) {
                for (const char *item : {"4219", "4218", "4221", "4230", "3031", "4224"})
                    QCOMPARE(GenerateUserFormlar(QString::fromLatin1(item)), QStringLiteral("ok"));
            } else {
                QCOMPARE(GenerateUserFormlar(), QStringLiteral("ok"));
            }
            // 671101 names 4218 and 4219: on 4218. 671103 names 4219 and
            // 4221: on 4219, the first of the two.
            QCOMPARE(ticked(QStringLiteral("4218")), QStringList{QStringLiteral("671101")});
            QCOMPARE(ticked(QStringLiteral("4219")), (QStringList{QStringLiteral("671102"), QStringLiteral("671103")}));
            QCOMPARE(ticked(QStringLiteral("4221")), QStringList());
            QVERIFY(rows(QStringLiteral("4219")).contains(QStringLiteral("671101:1")));
            QVERIFY(rows(QStringLiteral("4221")).contains(QStringLiteral("671103:1")));
            QCOMPARE(ticked(QStringLiteral("4230")), QStringList{QStringLiteral("660201")});
            QCOMPARE(ticked(QStringLiteral("3031")), (QStringList{QStringLiteral("671101"), QStringLiteral("671102"),
                                                                  QStringLiteral("671103")}));
            QCOMPARE(ticked(QStringLiteral("4224")), (QStringList{QStringLiteral("6711"), QStringLiteral("671101"),
                                                                  QStringLiteral("671102"), QStringLiteral("671103")}));
        }
        const QList<FetchLineChoice> choices = FetchLineChoices();
        QCOMPARE(choices.size(), 2);
        QCOMPARE(choices.at(0).kmdm, QStringLiteral("671101"));
        QCOMPARE(choices.at(0).item, QStringLiteral("4218"));
        QCOMPARE(choices.at(0).otherItems, QStringList{QStringLiteral("4219")});
        QCOMPARE(choices.at(1).kmdm, QStringLiteral("671103"));
        QCOMPARE(choices.at(1).item, QStringLiteral("4219"));
        QCOMPARE(choices.at(1).otherItems, QStringList{QStringLiteral("4221")});
    }
};

QTEST_MAIN(TestUserFormulas)
#include "tst_userformulas.moc"
