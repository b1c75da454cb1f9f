// The import of the profit figures from an account set, and its wizard.
#include "accountset.h"
#include "frm_lrbimport.h"
#include "prepayfixture.h"
#include "prepayimport.h"

#include "sharedglobals.h"
#include "sqlconnection.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>
#include <memory>

using namespace prepay;

namespace {

QStringList rows(sqlsrv::SqlConnection &conn, const QString &sql)
{
    QSqlQuery q = conn.exec(sql);
    QStringList out;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << q.value(i).toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

struct SetDb {
    explicit SetDb(const QString &server, const accountset::SetContents &set)
    {
        accountset::write(server, set);
        conn.setConnectionText(books::connectionText(server, set.database));
        conn.open();
    }
    sqlsrv::SqlConnection conn;
};

} // namespace

class TestPrepayImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    // A firm under standard 2 gets the accounts 6001/6051/6401/6402; no password is copied.
    void firstOpening()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        conn.exec(QStringLiteral("insert into ZOVO_DM_USERPARAM (nsrid, nd, PName, PValue, PSm, yxbz) values "
                                 "(5, 2009, 'IP', 'srv', '', 1), (5, 2009, 'password', 'secret', '', 1)"));
        getUSERPARAM(conn, 5, 2010);
        QCOMPARE(accounts(conn, 5, 2010), (QStringList{QStringLiteral("6001"), QStringLiteral("6051"),
                                                       QStringLiteral("6401"), QStringLiteral("6402")}));
        QCOMPARE(rows(conn, QStringLiteral("select PName, PValue from JDYJ_DM_USERPARAM where nsrid = 5 and nd = 2010")),
                 QStringList{QStringLiteral("IP|srv")});
        saveqskm(conn, 5, 2010, {QStringLiteral("6001"), QStringLiteral("6051"), QStringLiteral("6401"), QStringLiteral("1002")});
        getUSERPARAM(conn, 5, 2010);
        QCOMPARE(accounts(conn, 5, 2010).last(), QStringLiteral("1002"));
    }

    // 48 rows; revenue of the month, months without movement 0 with the year's total carried.
    void importsTheYear()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        getUSERPARAM(conn, 5, 2010);
        SetDb set(sb.root() + QStringLiteral("/books"), accountset::small(2, 2010));
        QCOMPARE(importlrb(books::BookSource(set.conn), conn, 5, 2010, 2), QStringLiteral("0"));
        QCOMPARE(rows(conn, QStringLiteral("select count(*), min(id), max(id) from JDYJ_DM_Lrb where nsrid = 5 and nd = 2010")),
                 QStringList{QStringLiteral("48|1001|12004")});
        QCOMPARE(rows(conn, QStringLiteral("select id, kmdm, kmmc, je, ljje, sykjzd from JDYJ_DM_Lrb where qskmid = 1 and kjqj <= 3 order by id")),
                 (QStringList{QStringLiteral("1001|6001|主营业务收入|1000|1000|2"), QStringLiteral("2001|6001|主营业务收入|0|1000|2"),
                              QStringLiteral("3001|6001|主营业务收入|2000|3000|2")}));
    }

    // A month's figures are the accounts' amounts of the month however the
    // books were closed: left open, closed every month to 本年利润 by the
    // usual debit to revenue, or closed every month in red ink (a negative
    // credit to revenue, a negative debit to cost). January: sales 1,000.00,
    // cost 600.00; February: sales 2,500.00, a return of 500.00 debited to
    // revenue, cost 1,500.00; March: nothing.
    void closedBooksGiveTheMonthsFigures_data()
    {
        QTest::addColumn<QString>("closing");
        QTest::newRow("open") << "open";
        QTest::newRow("monthly") << "monthly";
        QTest::newRow("monthly in red ink") << "red ink";
        // January's closing of the revenue also carries 1,000.00 of last
        // year's depreciation, found in January, from 以前年度损益调整 to
        // 利润分配: no revenue of the month.
        QTest::newRow("monthly, 以前年度损益调整 closed with the revenue") << "prior years";
    }
    void closedBooksGiveTheMonthsFigures()
    {
        QFETCH(QString, closing);
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        getUSERPARAM(conn, 5, 2010);
        accountset::SetContents book = accountset::small(2, 2010);
        book.vouchers.clear();
        using accountset::Line;
        auto add = [&](const QDate &date, const QList<Line> &lines) {
            accountset::Voucher v;
            v.date = date;
            v.number = int(book.vouchers.size()) + 1;
            v.lines = lines;
            book.vouchers << v;
        };
        auto line = [](const char *code, double debit, double credit) {
            return Line{QString::fromLatin1(code), QStringLiteral("摘要"), debit, credit};
        };
        add(QDate(2010, 1, 10), {line("1122", 1000, 0), line("6001", 0, 1000)});
        add(QDate(2010, 1, 20), {line("6401", 600, 0), line("1405", 0, 600)});
        add(QDate(2010, 2, 10), {line("1122", 2500, 0), line("6001", 0, 2500)});
        add(QDate(2010, 2, 15), {line("6001", 500, 0), line("1122", 0, 500)});
        add(QDate(2010, 2, 20), {line("6401", 1500, 0), line("1405", 0, 1500)});
        if (closing == QLatin1String("prior years")) {
            accountset::setAccount(book, {QStringLiteral("6901"), QStringLiteral("以前年度损益调整"), 1, QStringLiteral("损益"), 0});
            add(QDate(2010, 1, 25), {line("6901", 1000, 0), line("1602", 0, 1000)});
        }
        // Closing January (revenue 1,000.00, cost 600.00) and February
        // (revenue 2,000.00, cost 1,500.00).
        const QList<std::pair<QDate, std::pair<double, double>>> months{{QDate(2010, 1, 31), {1000, 600}},
                                                                        {QDate(2010, 2, 28), {2000, 1500}}};
        for (const auto &[date, amounts] : months) {
            const auto [revenue, cost] = amounts;
            if (closing == QLatin1String("monthly")) {
                add(date, {line("6001", revenue, 0), line("4103", 0, revenue)});
                add(date, {line("4103", cost, 0), line("6401", 0, cost)});
            } else if (closing == QLatin1String("prior years")) {
                QList<Line> income{line("6001", revenue, 0), line("4103", 0, revenue)};
                if (date.month() == 1)
                    income << line("4104", 1000, 0) << line("6901", 0, 1000);
                add(date, income);
                add(date, {line("4103", cost, 0), line("6401", 0, cost)});
            } else if (closing == QLatin1String("red ink")) {
                add(date, {line("6001", 0, -revenue), line("4103", 0, revenue)});
                add(date, {line("6401", -cost, 0), line("4103", cost, 0)});
            }
        }
        SetDb set(sb.root() + QStringLiteral("/books"), book);
        QCOMPARE(importlrb(books::BookSource(set.conn), conn, 5, 2010, 2), QStringLiteral("0"));
        QCOMPARE(rows(conn, QStringLiteral("select kjqj, qskmid, je, ljje from JDYJ_DM_Lrb where nsrid = 5 and nd = 2010 "
                                           "and kjqj <= 3 and qskmid in (1, 3) order by kjqj, qskmid")),
                 (QStringList{QStringLiteral("1|1|1000|1000"), QStringLiteral("1|3|600|600"), QStringLiteral("2|1|2000|3000"),
                              QStringLiteral("2|3|1500|2100"), QStringLiteral("3|1|0|3000"), QStringLiteral("3|3|0|2100")}));
    }

    // What the import refuses, leaving the earlier rows: an account the set
    // does not have, a set that begins after the year.
    void refused_data()
    {
        QTest::addColumn<int>("setYear");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("reason");
        QTest::newRow("account missing") << 2010 << "9999" << "账套中没有其他业务收入科目9999";
        QTest::newRow("year not opened") << 2011 << "6051" << "";
    }
    void refused()
    {
        QFETCH(int, setYear);
        QFETCH(QString, account);
        QFETCH(QString, reason);
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        conn.exec(QStringLiteral("insert into JDYJ_DM_Lrb values (1001, 5, 2010, 1, 1, '6001', '主营业务收入', 7, 7, 2)"));
        saveqskm(conn, 5, 2010, {QStringLiteral("6001"), account, QStringLiteral("6401"), QStringLiteral("6402")});
        SetDb set(sb.root() + QStringLiteral("/books"), accountset::small(2, setYear));
        const QString result = importlrb(books::BookSource(set.conn), conn, 5, 2010, 2);
        QVERIFY(result != QLatin1String("0"));
        if (!reason.isEmpty())
            QCOMPARE(result, reason);
        QCOMPARE(rows(conn, QStringLiteral("select count(*), sum(je) from JDYJ_DM_Lrb")), QStringList{QStringLiteral("1|7")});
    }

    // The wizard: server and set, the accounts preselected, the import's result.
    void wizard()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        core::GVs_NsrID = 5;
        core::GVs_Yj_nd = 2010;
        const QString server = sb.root() + QStringLiteral("/books");
        accountset::write(server, accountset::small(2, 2010));
        accountset::write(server, accountset::small(1, 2010));
        std::unique_ptr<TFrm_JDYJ_lrbimport> form(core::newForm<TFrm_JDYJ_lrbimport>());
        form->show();
        sb.boxes.expect(QStringLiteral("请输入服务器Ip地址！"));
        form->serverChanged();
        sb.boxes.expect(QStringLiteral("请输入服务器IP地址！"));
        form->next();
        form->server()->setText(server);
        form->serverChanged();
        QCOMPARE(form->accountSet()->count(), 2);
        form->accountSet()->setCurrentIndex(form->accountSet()->findText(QStringLiteral("测试账套1")));
        sb.boxes.expect(QStringLiteral("所选帐套会计制度与预缴会计制度不一致，是否继续？"), 2);
        form->next();
        QCOMPARE(form->page(), 0);
        form->accountSet()->setCurrentIndex(form->accountSet()->findText(QStringLiteral("测试账套2")));
        form->next();
        QCOMPARE(form->page(), 1);
        QCOMPARE(form->account(1)->currentData().toString(), QStringLiteral("6001"));
        form->next();
        TESTKIT_VERIFY_BOXES(sb);
        QCOMPARE(form->page(), 2);
        QCOMPARE(form->result()->text(), QStringLiteral("导入成功！"));
        QCOMPARE(rows(conn, QStringLiteral("select PName, PValue from JDYJ_DM_USERPARAM where nsrid = 5 and nd = 2010 and PName in ('IP', 'ztmc', 'password')")),
                 (QStringList{QStringLiteral("IP|") + server, QStringLiteral("password|"), QStringLiteral("ztmc|测试账套2")}));
    }
};

QTEST_MAIN(TestPrepayImport)
#include "tst_prepayimport.moc"
