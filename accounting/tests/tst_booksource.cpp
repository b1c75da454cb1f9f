// The accounting package's source over account sets built by the set maker:
// the balance, ledger and period routines computed from the vouchers, the
// checks of a set, and that nothing is ever written to the package's files.
#include "accountset.h"
#include "booksource.h"
#include "sqlconnection.h"
#include "testkit.h"

#include <QFile>
#include <QSet>
#include <QSqlQuery>
#include <QtTest>
#include <memory>

using books::BookSource;
using sqlsrv::DbError;
using sqlsrv::SqlConnection;

class TstBookSource : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> m_box;
    QString folder() const { return m_box->root() + QStringLiteral("/books"); }

    std::unique_ptr<SqlConnection> open(const accountset::SetContents &contents)
    {
        accountset::write(folder(), contents);
        auto c = std::make_unique<SqlConnection>();
        c->setConnectionText(books::connectionText(folder(), contents.database));
        c->open();
        return c;
    }

    // Vouchers written "date code=amount …; date …": a positive amount a
    // debit, a negative one a credit; "code=d-300" a debit of -300.00 and
    // "code=c-300" a credit of -300.00 (red ink). `reversed` lists each
    // voucher's lines the other way round.
    static QList<accountset::Voucher> vouchersOf(const QString &text, bool reversed)
    {
        QList<accountset::Voucher> out;
        QHash<int, int> numbers;
        for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList words = part.simplified().split(QLatin1Char(' '));
            accountset::Voucher v;
            v.date = QDate::fromString(words.first(), QStringLiteral("yyyy-MM-dd"));
            v.number = ++numbers[v.date.month()];
            for (const QString &w : words.mid(1)) {
                const accountset::Line l = accountset::lineOf(w.section(QLatin1Char('='), 0, 0),
                                                              w.section(QLatin1Char('='), 1), QStringLiteral("摘要"));
                if (reversed)
                    v.lines.prepend(l);
                else
                    v.lines.append(l);
            }
            out << v;
        }
        return out;
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init() { m_box = std::make_unique<testkit::Sandbox>(); }
    void cleanup() { m_box.reset(); }

    void balances_data()
    {
        QTest::addColumn<int>("standard");
        QTest::addColumn<QString>("kmdm");
        QTest::addColumn<double>("opening");
        QTest::addColumn<double>("debit");
        QTest::addColumn<double>("credit");
        QTest::addColumn<double>("closing");
        QTest::addColumn<QString>("direction");
        // Small sets: sales 1000 and 2000, collection 600, entertainment 150.5,
        // wages 300; closed at the year's end, so revenue (3000) and expenses
        // (450.5) are carried to 本年利润 and stand level.
        QTest::newRow("bank leaf") << 2 << "100201" << 480000.0 << 600.0 << 150.5 << 480449.5 << "借";
        QTest::newRow("bank parent sums children") << 2 << "1002" << 580000.0 << 600.0 << 150.5 << 580449.5 << "借";
        QTest::newRow("revenue credit account") << 2 << "6001" << 0.0 << 3000.0 << 3000.0 << 0.0 << "平";
        QTest::newRow("receivable") << 2 << "1122" << 200000.0 << 3000.0 << 600.0 << 202400.0 << "借";
        QTest::newRow("expense parent") << 2 << "6602" << 0.0 << 450.5 << 450.5 << 0.0 << "平";
        QTest::newRow("untouched account is level") << 2 << "6711" << 0.0 << 0.0 << 0.0 << 0.0 << "平";
        QTest::newRow("older standard revenue") << 1 << "5101" << 0.0 << 3000.0 << 3000.0 << 0.0 << "平";
        // 本年利润 takes the revenue (3000) and the expenses (450.5), and its
        // balance, the year's profit of 2549.5, goes on to 利润分配.
        QTest::newRow("year's profit") << 2 << "4103" << 0.0 << 450.5 + 2549.5 << 3000.0 << 0.0 << "平";
        QTest::newRow("older standard wages payable") << 1 << "2151" << 0.0 << 0.0 << 300.0 << 300.0 << "贷";
    }
    void balances()
    {
        QFETCH(int, standard);
        QFETCH(QString, kmdm);
        QFETCH(double, opening);
        QFETCH(double, debit);
        QFETCH(double, credit);
        QFETCH(double, closing);
        QFETCH(QString, direction);
        auto c = open(accountset::small(standard, 2008));
        BookSource src(*c);
        const auto range = src.codeRange();
        const auto lines = src.kmyeb1(range.first, range.second, QDate(2008, 1, 1), QDate(2008, 12, 31));
        auto it = std::find_if(lines.cbegin(), lines.cend(), [&](const books::BalanceLine &l) { return l.kmdm == kmdm; });
        QVERIFY(it != lines.cend());
        QCOMPARE(it->ye_qc, opening);
        QCOMPARE(it->jf_lj, debit);
        QCOMPARE(it->df_lj, credit);
        QCOMPARE(it->ye, closing);
        QCOMPARE(it->yefx, direction);
        QCOMPARE(src.standard(), standard);
    }

    void periodTotals_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<double>("monthCredit");
        QTest::addColumn<double>("cumulativeCredit");
        QTest::newRow("january") << 1 << 1 << 1000.0 << 1000.0;
        QTest::newRow("february only") << 2 << 2 << 0.0 << 1000.0;
        QTest::newRow("first quarter") << 1 << 3 << 3000.0 << 3000.0;
        QTest::newRow("march") << 3 << 3 << 2000.0 << 3000.0;
    }
    void periodTotals()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(double, monthCredit);
        QFETCH(double, cumulativeCredit);
        auto c = open(accountset::small(2, 2008));
        const auto rows = BookSource(*c).qcyetNew(2008, first, last);
        auto it = std::find_if(rows.cbegin(), rows.cend(), [](const books::PeriodTotals &t) { return t.kmdm == QLatin1String("6001"); });
        QVERIFY(it != rows.cend());
        QCOMPARE(it->df_hj, monthCredit);
        QCOMPARE(it->df_lj, cumulativeCredit);
    }

    void ledger_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("summaries");
        QTest::addColumn<QList<double>>("balances");
        QTest::newRow("whole year")
            << QDate(2008, 1, 1) << QDate(2008, 12, 31)
            << "上年结转|收回货款|本月合计|本年累计|业务招待|本月合计|本年累计"
            << QList<double>{480000, 480600, 480600, 480600, 480449.5, 480449.5, 480449.5};
        QTest::newRow("from february: opening carries january")
            << QDate(2008, 2, 1) << QDate(2008, 12, 31) << "期初余额|业务招待|本月合计|本年累计"
            << QList<double>{480600, 480449.5, 480449.5, 480449.5};
    }
    void ledger()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, summaries);
        QFETCH(QList<double>, balances);
        auto c = open(accountset::small(2, 2008));
        const auto lines = BookSource(*c).mxz(QStringLiteral("100201"), QStringLiteral("100201"), from, to);
        QStringList got;
        QList<double> ye;
        for (const auto &l : lines) {
            got << l.zy;
            ye << l.ye;
            QCOMPARE(l.pzid > 0, l.lx == QLatin1String("20"));
        }
        QCOMPARE(got.join(QLatin1Char('|')), summaries);
        QCOMPARE(ye, balances);
        const auto entry = *std::find_if(lines.cbegin(), lines.cend(), [](const auto &l) { return l.lx == QLatin1String("20"); });
        QCOMPARE(entry.dfkm.isEmpty(), false);
        QVERIFY(entry.dfkm != entry.kmdm);
    }

    void ledgerOverTwoYearsRefused()
    {
        auto c = open(accountset::small(2, 2008));
        try {
            BookSource(*c).mxz(QStringLiteral("1002"), QStringLiteral("1002"), QDate(2008, 12, 1), QDate(2009, 1, 31));
            QFAIL("a range over two years was accepted");
        } catch (const DbError &e) {
            QCOMPARE(e.message(), QStringLiteral("起止日期必须是同一年度！"));
        }
    }

    void problems_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sound") << "" << "";
        QTest::newRow("set of a later year") << "later" << "账套启用于2009年";
        QTest::newRow("code of another length") << "length" << "科目代码长度不一致";
        QTest::newRow("child code not below its parent") << "orphan" << "科目代码长度不一致";
        QTest::newRow("voucher without lines") << "empty voucher" << "没有分录";
        QTest::newRow("unbalanced voucher") << "unbalanced voucher" << "借贷不平衡";
        QTest::newRow("unbalanced opening") << "opening" << "期初余额借贷不平衡";
    }
    void problems()
    {
        QFETCH(QString, fault);
        QFETCH(QString, expected);
        accountset::SetContents s = accountset::small(2, 2008);
        if (fault == QLatin1String("later"))
            s.startYear = 2009;
        else if (fault == QLatin1String("length"))
            s.accounts << accountset::Account{QStringLiteral("10021"), QStringLiteral("其他银行"), 1, QString(), 0};
        else if (fault == QLatin1String("orphan"))
            s.accounts << accountset::Account{QStringLiteral("990101"), QStringLiteral("无上级"), 1, QString(), 0};
        else if (fault == QLatin1String("empty voucher"))
            s.vouchers.last().lines.clear();
        else if (fault == QLatin1String("unbalanced voucher"))
            s.vouchers.first().lines.first().debit += 1;
        else if (fault == QLatin1String("opening"))
            s.accounts.first().opening += 10;
        auto c = open(s);
        const QStringList found = BookSource(*c).problems(2008);
        if (expected.isEmpty())
            QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
        else
            QVERIFY2(found.join(QLatin1Char('\n')).contains(expected), qPrintable(found.join(QLatin1Char('\n'))));
    }

    void missingObject_data()
    {
        QTest::addColumn<QString>("omitted");
        for (const char *t : {"zh_kjkm", "Sys_Cs", "dm_mx", "pz_main", "pz_mx", "sys_user", "v_kmdm"})
            QTest::newRow(t) << QString::fromLatin1(t);
    }
    void missingObject()
    {
        QFETCH(QString, omitted);
        accountset::SetContents s = accountset::small(2, 2008);
        s.omitTables << omitted;
        auto c = open(s);
        try {
            BookSource(*c).requireObjects();
            QFAIL("a set without one of its objects was accepted");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(omitted), qPrintable(e.message()));
        }
    }

    void neverWritten()
    {
        auto c = open(accountset::small(2, 2008));
        QVERIFY_THROWS_EXCEPTION(DbError, c->exec(QStringLiteral("delete from pz_mx")));
        QVERIFY(c->exec(QStringLiteral("select count(*) from pz_mx")).next());
    }

    void badSets_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no such set") << "" << "不存在" << "没有找到账套";
        QTest::newRow("database name leaves the folder") << "../other" << "坏账套" << "数据库名无效";
        QTest::newRow("database named after the admin database") << "KOVA_Admin" << "坏账套" << "数据库名无效";
        QTest::newRow("missing database") << "KOVA_GONE" << "坏账套" << "";
        QTest::newRow("empty database file") << "KOVA_EMPTY" << "坏账套" << "";
        QTest::newRow("not a database") << "KOVA_TEXT" << "坏账套" << "";
    }
    void badSets()
    {
        QFETCH(QString, setup);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        accountset::write(folder(), accountset::small(2, 2008));
        if (!setup.isEmpty()) {
            SqlConnection w;
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("adminwrite"));
            db.setDatabaseName(folder() + QStringLiteral("/KOVA_Admin.db"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("insert into Zt_Gl values ('X', '坏账套', '%1')").arg(setup)));
            q = QSqlQuery();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("adminwrite"));
        }
        if (setup == QLatin1String("KOVA_EMPTY"))
            QVERIFY(QFile(folder() + QStringLiteral("/KOVA_EMPTY.db")).open(QIODevice::WriteOnly));
        if (setup == QLatin1String("KOVA_TEXT")) {
            QFile f(folder() + QStringLiteral("/KOVA_TEXT.db"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a database at all, just some text that is long enough\n");
        }
        try {
            const books::AccountSet set = books::findSet(folder(), name);
            QVERIFY(expected.isEmpty());
            SqlConnection c;
            c.setConnectionText(books::connectionText(folder(), set.database));
            c.open();
            BookSource(c).requireObjects();
            QFAIL("a broken set was opened");
        } catch (const DbError &e) {
            QVERIFY2(!e.message().isEmpty(), "no reason given");
            if (!expected.isEmpty())
                QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        }
        QVERIFY(!QFile::exists(folder() + QStringLiteral("/KOVA_GONE.db")));
    }

    void missingServerFolder()
    {
        QVERIFY_THROWS_EXCEPTION(DbError, books::listSets(m_box->root() + QStringLiteral("/nowhere")));
    }

    void sampleSetsAreSound_data()
    {
        QTest::addColumn<int>("standard");
        QTest::newRow("企业会计制度") << 1;
        QTest::newRow("新会计准则") << 2;
    }
    void sampleSetsAreSound()
    {
        QFETCH(int, standard);
        auto c = open(accountset::sample(standard, 2008));
        BookSource src(*c);
        src.requireObjects();
        QCOMPARE(src.problems(2008), QStringList());
        QCOMPARE(src.standard(), standard);
        QCOMPARE(src.startDate(), QDate(2008, 1, 1));
        QVERIFY(src.voucherHeads().size() > 12 * 10);

        // The year is closed as real books are: every profit-and-loss
        // account, and 本年利润 after the profit went to 利润分配, ends at nil.
        const QString profit = standard == 1 ? QStringLiteral("3131") : QStringLiteral("4103");
        const auto range = src.codeRange();
        QSet<QString> incomeStatement;
        {
            QSqlQuery q = c->exec(QStringLiteral("select kmdm from zh_kjkm where kmlb = '损益'"));
            while (q.next())
                incomeStatement.insert(q.value(0).toString());
        }
        QVERIFY(!incomeStatement.isEmpty());
        for (const books::BalanceLine &l : src.kmyeb1(range.first, range.second, QDate(2008, 1, 1), QDate(2008, 12, 31)))
            if (incomeStatement.contains(l.kmdm) || l.kmdm == profit)
                QVERIFY2(qRound64(l.ye * 100) == 0, qPrintable(l.kmdm + QStringLiteral(" ends at ") + QString::number(l.ye)));
        // The year's amounts leave the closing entries out. 财务费用 each
        // month: fees 120.00 + interest 1,500.00 - interest income 260.00 =
        // 1,360.00, for the year 16,320.00. 主营业务收入: 250,000.00 x (1.05 +
        // 1.10 + 1.15 + 1.00) x 3 = 3,225,000.00.
        const QHash<QString, double> net = src.yearNet(2008);
        QCOMPARE(qRound64(net.value(standard == 1 ? QStringLiteral("5503") : QStringLiteral("6603")) * 100), qint64(1632000));
        QCOMPARE(qRound64(net.value(standard == 1 ? QStringLiteral("5101") : QStringLiteral("6001")) * 100), qint64(322500000));
    }

    // Closing entries are found by what they do, in either line order:
    // vouchers that close profit-and-loss accounts to 本年利润 or straight
    // to 利润分配, and also book other business. Each row gives the year's
    // amounts by hand, the books' profit before tax, and whether a voucher
    // is named as unclear.
    void closingVoucherShapes_data()
    {
        QTest::addColumn<int>("standard");
        QTest::addColumn<QString>("chart");      // changes to the chart: "code name direction category; …"
        QTest::addColumn<QString>("vouchers");
        QTest::addColumn<QString>("amounts");    // "code=amount …", the account's own direction
        QTest::addColumn<double>("profit");
        QTest::addColumn<int>("unclear");
        const QString sales = QStringLiteral("2008-05-10 100201=1000 6001=-1000;");
        const QString office = QStringLiteral("2008-07-10 660207=300 100201=-300;");
        // Sales 1,000.00, 营业外收入 25.00, office costs 300.00; the
        // closing voucher of the income also books the tax accrual (Dr
        // 所得税费用 25.00, Cr 应交所得税 25.00): 25.00 of tax, profit
        // 1,000 + 25 - 300 = 725.00.
        QTest::newRow("tax accrual in the closing voucher")
            << 2 << QString()
            << sales + QStringLiteral("2008-06-10 100201=25 6301=-25;") + office
                   + QStringLiteral("2008-12-31 6301=25 6801=25 222102=-25 6001=1000 4103=-1025;"
                                    "2008-12-31 4103=325 660207=-300 6801=-25")
            << "6001=1000 6301=25 6801=25 660207=300 6602=300" << 725.0 << 0;
        // 100.00 of the office costs moved to interest inside the closing
        // voucher: 管理费用 200.00, 财务费用 100.00, profit -300.00.
        QTest::newRow("reclassification in the closing voucher")
            << 2 << QString()
            << office + QStringLiteral("2008-12-31 660301=100 660207=-100 4103=300 660207=-200 660301=-100")
            << "660207=200 6602=200 660301=100 6603=100" << -300.0 << 0;
        // A reclassification alone is business.
        QTest::newRow("reclassification alone")
            << 2 << QString() << office + QStringLiteral("2008-09-30 660301=100 660207=-100")
            << "660207=200 660301=100" << -300.0 << 0;
        // No 本年利润: income and expenses closed to 利润分配.
        QTest::newRow("closed straight to 利润分配")
            << 2 << QString() << sales + office + QStringLiteral("2008-12-31 6001=1000 660207=-300 4104=-700")
            << "6001=1000 660207=300" << 700.0 << 0;
        // Monthly, in red ink: January's sales 1,000.00 and February's
        // 500.00 closed by a red credit to the income, the office costs by a
        // red debit to the expense.
        QTest::newRow("monthly in red ink")
            << 2 << QString()
            << QStringLiteral("2008-01-10 100201=1000 6001=-1000; 2008-01-31 6001=c-1000 4103=c1000;"
                              "2008-01-20 660207=300 100201=-300; 2008-01-31 660207=d-300 4103=d300;"
                              "2008-02-10 100201=500 6001=-500; 2008-02-29 6001=c-500 4103=c500")
            << "6001=1500 660207=300" << 1200.0 << 0;
        // The chart's own names: 本年利润 coded 3131 and called
        // 本年利润结转 under 新会计准则, the category read 损益类.
        QTest::newRow("本年利润结转 3131, category 损益类")
            << 2 << QStringLiteral("3131 本年利润结转 -1 所有者权益; 6001 主营业务收入 -1 损益类; 6602 管理费用 1 损益类;"
                                   "660207 办公费 1 损益类")
            << sales + office + QStringLiteral("2008-12-31 6001=1000 3131=-1000; 2008-12-31 3131=300 660207=-300")
            << "6001=1000 660207=300" << 700.0 << 0;
        // 补贴收入 under 企业会计制度, closed with the rest.
        QTest::newRow("补贴收入 under 企业会计制度")
            << 1 << QString()
            << QStringLiteral("2008-04-10 100201=20000 5203=-20000; 2008-04-12 100201=1000 5101=-1000;"
                              "2008-12-31 5203=20000 5101=1000 3131=-21000")
            << "5203=20000 5101=1000" << 21000.0 << 0;
        // The accrual (所得税费用 debited 25.00) and the closing of 25.00 of
        // interest income (利息收入 debited) both balance the tax payable:
        // the income tax's own side is its business. Profit 1,000 + 25 =
        // 1,025.00 before tax.
        QTest::newRow("tax accrual beside interest income closed by a debit")
            << 2 << QString()
            << sales + QStringLiteral("2008-06-21 100201=25 660302=-25;"
                                      "2008-12-31 6001=1000 660302=25 6801=25 222102=-25 4103=-1025")
            << "6001=1000 6801=25 660302=-25 6603=-25" << 1025.0 << 0;
        // 12,000.00 of last year's depreciation found this year (Dr
        // 以前年度损益调整, Cr 累计折旧) and carried to 利润分配 by the last
        // two lines of the closing voucher of the costs, beside the closing
        // of 25.00 of interest income by a debit; then the same pair in a
        // voucher of its own. Either way the pair is no business and no
        // profit of this year: 财务费用 -25.00, profit 1,000 + 25 - 300 =
        // 725.00, and 以前年度损益调整's own amount of the year 12,000.00.
        const QString priorYears = QStringLiteral("6901 以前年度损益调整 1 损益");
        const QString adjustment = sales + office + QStringLiteral("2008-06-21 100201=25 660302=-25;"
                                                                   "2008-03-10 6901=12000 1602=-12000;"
                                                                   "2008-12-31 6001=1000 4103=-1000;");
        QTest::newRow("以前年度损益调整 to 利润分配 inside the closing voucher")
            << 2 << priorYears << adjustment + QStringLiteral("2008-12-31 4103=275 660302=25 660207=-300 4104=12000 6901=-12000")
            << "6001=1000 660302=-25 6603=-25 660207=300 6901=12000" << 725.0 << 0;
        QTest::newRow("以前年度损益调整 to 利润分配 in a voucher of its own")
            << 2 << priorYears
            << adjustment + QStringLiteral("2008-12-31 4103=275 660302=25 660207=-300; 2008-12-31 4104=12000 6901=-12000")
            << "6001=1000 660302=-25 6603=-25 660207=300 6901=12000" << 725.0 << 0;
        // A gain of earlier years (5,000.00 credited to 以前年度损益调整)
        // carried to 利润分配 in the voucher that closes the income: profit
        // 1,000 - 300 = 700.00.
        QTest::newRow("以前年度损益调整 gain closed with the income")
            << 2 << priorYears
            << sales + office + QStringLiteral("2008-04-01 100201=5000 6901=-5000;"
                                               "2008-12-31 6001=1000 6901=5000 4103=-1000 4104=-5000;"
                                               "2008-12-31 4103=300 660207=-300")
            << "6001=1000 660207=300 6901=-5000" << 700.0 << 0;
        // The income tax of 100.00 and the prior-year pair both carried to
        // 利润分配 in the voucher that closes the costs to 本年利润: profit
        // before tax 1,000 - 300 = 700.00.
        QTest::newRow("所得税费用 and 以前年度损益调整 to 利润分配 inside the closing voucher")
            << 2 << priorYears
            << sales + office + QStringLiteral("2008-03-10 6901=12000 1602=-12000; 2008-12-20 6801=100 222102=-100;"
                                               "2008-12-31 6001=1000 4103=-1000;"
                                               "2008-12-31 4103=300 660207=-300 4104=12100 6901=-12000 6801=-100")
            << "6001=1000 660207=300 6801=100 6901=12000" << 700.0 << 0;
        // An office cost of 25.00 owed and the closing of 25.00 of interest
        // income balance the payable equally well: the voucher is named.
        // The books' profit does not depend on the reading: 1,000 + 25 - 25.
        QTest::newRow("two readings")
            << 2 << QString()
            << sales + QStringLiteral("2008-06-21 100201=25 660302=-25;"
                                      "2008-12-31 6001=1000 660302=25 660207=25 2241=-25 4103=-1025")
            << "6001=1000" << 1000.0 << 1;
    }
    void closingVoucherShapes()
    {
        QFETCH(int, standard);
        QFETCH(QString, chart);
        QFETCH(QString, vouchers);
        QFETCH(QString, amounts);
        QFETCH(double, profit);
        QFETCH(int, unclear);
        for (bool reversed : {false, true}) {
            accountset::SetContents contents = accountset::small(standard, 2008);
            for (const QString &a : chart.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const QStringList w = a.simplified().split(QLatin1Char(' '));
                accountset::setAccount(contents, {w.at(0), w.at(1), w.at(2).toInt(), w.at(3), 0});
            }
            contents.vouchers = vouchersOf(vouchers, reversed);
            auto c = open(contents);
            BookSource src(*c);
            QCOMPARE(src.problems(2008), QStringList());
            const books::YearAmounts year = src.yearAmounts(2008);
            for (const QString &pair : amounts.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const QString code = pair.section(QLatin1Char('='), 0, 0);
                const double expected = pair.section(QLatin1Char('='), 1).toDouble();
                QVERIFY2(qRound64(year.net.value(code) * 100) == qRound64(expected * 100),
                         qPrintable(QStringLiteral("%1 %2: %3, expected %4")
                                        .arg(reversed ? QStringLiteral("reversed") : QStringLiteral("in order"), code)
                                        .arg(year.net.value(code), 0, 'f', 2)
                                        .arg(expected, 0, 'f', 2)));
            }
            QCOMPARE(qRound64(year.profitBeforeTax * 100), qRound64(profit * 100));
            QCOMPARE(year.unclearVouchers.size(), unclear);
            if (unclear)
                QCOMPARE(year.unclearVouchers.first(), QStringLiteral("记-1号（2008-12-31）"));
        }
    }
};

QTEST_MAIN(TstBookSource)
#include "tst_booksource.moc"
