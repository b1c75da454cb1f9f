// The import of an account set's chart and balances through the wizard:
// what a good set leaves in the year database, and that every refusal and
// every failure leaves the year database as it was, saying why.
#include "accountset.h"
#include "bookimport.h"
#include "corekit.h"
#include "diagnostics.h"
#include "frm_sds_cwimport.h"
#include "progresswindow.h"
#include "testkit.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>
#include <QtTest>
#include <memory>

using namespace core;

class TstBookImport : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> m_box;
    QString folder() const { return m_box->root() + QStringLiteral("/books"); }

    static QVariant scalar(const QString &sql, const QVariantList &params = {})
    {
        QSqlQuery q = DMSds->Conn->exec(sql, params);
        return q.next() ? q.value(0) : QVariant();
    }
    // A fingerprint of everything an import may touch, for "nothing changed".
    static QString snapshot()
    {
        QStringList out;
        for (const char *sql : {"select kmdm, ye_qc, ye from ZOVO_kmyeb", "select kmdm from ZOVO_Kjkm",
                                "select PName, PValue from ZOVO_DM_USERPARAM", "select ItemCode, kmdm, zqd from ZOVO_YH_CWQSMX",
                                "select swzbid, zzje from ZOVO_SWZBVALUE"}) {
            QStringList rows;
            QSqlQuery q = DMSds->Conn->exec(QString::fromLatin1(sql));
            while (q.next()) {
                QStringList row;
                for (int i = 0; i < q.record().count(); ++i)
                    row << q.value(i).toString();
                rows << row.join(QLatin1Char(':'));
            }
            rows.sort();
            out << rows.join(QLatin1Char(','));
        }
        return out.join(QLatin1Char('|'));
    }

    static double zzje(int swzbid)
    {
        return scalar(QStringLiteral("select zzje from ZOVO_SWZBVALUE where nsrid = 7 and swzbid = ?"), {swzbid}).toDouble();
    }
    // A voucher of two lines: debit one account, credit the other.
    static accountset::Voucher voucher(const QDate &date, int number, const QString &debit, const QString &credit,
                                       double amount)
    {
        accountset::Voucher v;
        v.date = date;
        v.number = number;
        v.lines = {accountset::Line{debit, QStringLiteral("摘要"), amount, 0},
                   accountset::Line{credit, QStringLiteral("摘要"), 0, amount}};
        return v;
    }

    std::unique_ptr<TFrm_Sds_CwImport> runImport(const QString &server, const QString &setName)
    {
        auto f = std::unique_ptr<TFrm_Sds_CwImport>(newForm<TFrm_Sds_CwImport>());
        f->cx_Fwq->setEditText(server);
        f->loadSets();
        const int i = f->cx_Ztmc->findText(setName);
        if (i >= 0)
            f->cx_Ztmc->setCurrentIndex(i);
        f->nextClick();
        return f;
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        resetLoginState();
        m_box = std::make_unique<testkit::Sandbox>();
        m_box->openYearDb(2008);
        GISsnd = 2008;
        GVs_NsrID = 7;
        GVs_Sykjzk = 2;
        for (int swzbid : {4104, 4227, 3022, 3026, 3027})
            DMSds->Conn->exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid, swzbid, zzje) values (7, ?, 1) "
                                             "on conflict (nsrid, swzbid) do update set zzje = excluded.zzje"),
                              {swzbid});
    }
    void cleanup()
    {
        const QString problems = m_box->boxes.problems();
        m_box.reset();
        resetLoginState();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void importsChartBalancesFormulasAndLink_data()
    {
        QTest::addColumn<int>("standard");
        QTest::addColumn<QString>("revenue");
        QTest::addColumn<QString>("entertainment");
        QTest::newRow("企业会计制度") << 1 << "5101" << "550205";
        QTest::newRow("新会计准则") << 2 << "6001" << "660205";
    }
    void importsChartBalancesFormulasAndLink()
    {
        QFETCH(int, standard);
        QFETCH(QString, revenue);
        QFETCH(QString, entertainment);
        GVs_Sykjzk = standard;
        const accountset::SetContents contents = accountset::small(standard, 2008);
        accountset::write(folder(), contents);
        // Another year's and another firm's rows are left alone.
        DMSds->Conn->exec(QStringLiteral("insert into ZOVO_kmyeb(nsrid, ssnd, kmdm, ye) values (7, 2007, '1001', 5), (8, 2008, '1001', 6)"));
        m_box->boxes.expect(QStringLiteral("导入成功！"));
        auto f = runImport(QStringLiteral("  ") + folder() + QStringLiteral(" "), contents.name);
        QVERIFY(f->imported());
        QVERIFY(!f->P_first->isVisibleTo(f.get()));
        QVERIFY(f->P_second->isVisibleTo(f.get()));

        QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_Kjkm where nsrid=7 and ssnd=2008")).toInt(),
                 int(contents.accounts.size()));
        QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_kmyeb where nsrid=7 and ssnd=2008")).toInt(),
                 int(contents.accounts.size()));
        QCOMPARE(scalar(QStringLiteral("select df_lj from ZOVO_kmyeb where nsrid=7 and ssnd=2008 and kmdm=?"), {revenue}).toDouble(), 3000.0);
        // Opening balance by direction: bank 100201 opened at 480000.
        QCOMPARE(scalar(QStringLiteral("select ye_qc from ZOVO_kmyeb where nsrid=7 and ssnd=2008 and kmdm='100201'")).toDouble(), 480000.0);
        QCOMPARE(scalar(QStringLiteral("select kmjc from ZOVO_kmyeb where nsrid=7 and ssnd=2008 and kmdm=?"), {entertainment}).toInt(), 2);
        QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_kmyeb where ssnd=2007 or nsrid=8")).toInt(), 2);

        // The fetch formulas of the firm's standard, and the book figures in the items.
        QCOMPARE(scalar(QStringLiteral("select zqd from ZOVO_YH_CWQSMX where nsrid=7 and ssnd=2008 and ItemCode='4104' and kmdm=?"), {revenue}).toInt(), 2);
        QCOMPARE(scalar(QStringLiteral("select zqd from ZOVO_YH_CWQSMX where nsrid=7 and ssnd=2008 and ItemCode='3026' and kmdm=?"), {entertainment}).toInt(), 2);
        QCOMPARE(scalar(QStringLiteral("select zzje from ZOVO_SWZBVALUE where nsrid=7 and swzbid=4104")).toDouble(), 3000.0);
        QCOMPARE(scalar(QStringLiteral("select zzje from ZOVO_SWZBVALUE where nsrid=7 and swzbid=3026")).toDouble(), 150.5);
        QCOMPARE(scalar(QStringLiteral("select zzje from ZOVO_SWZBVALUE where nsrid=7 and swzbid=3022")).toDouble(), 300.0);
        QCOMPARE(scalar(QStringLiteral("select zzje from ZOVO_SWZBVALUE where nsrid=7 and swzbid=4227")).toDouble(), 450.5);

        // The link, trimmed, without a password.
        QMap<QString, QString> link;
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select PName, PValue from ZOVO_DM_USERPARAM where nsrid=7 and nd=2008 "
                                                       "and yxbz=1"));
        while (q.next()) {
            QVERIFY2(!link.contains(q.value(0).toString()), qPrintable(q.value(0).toString()));
            link.insert(q.value(0).toString(), q.value(1).toString());
        }
        QCOMPARE(link.value(QStringLiteral("IP")), folder());
        QCOMPARE(link.value(QStringLiteral("ztdm")), contents.code);
        QCOMPARE(link.value(QStringLiteral("ztmc")), contents.name);
        QCOMPARE(link.value(QStringLiteral("sjkmc")), contents.database);
        QVERIFY(link.contains(QStringLiteral("password")));
        QCOMPARE(link.value(QStringLiteral("password")), QString());
        QVERIFY(!DMSds->ConnCw->isOpen());
        QCOMPARE(scalar(QStringLiteral("select nstz from ZOVO_DM_CSParam where nsrid=7")).toInt(), 0);
        // The shared accounting connection now reaches the new set, read-only.
        QVERIFY(init_CwDbConn());
        QCOMPARE(DMSds->ConnCw->databaseName(), contents.database);
        QVERIFY_THROWS_EXCEPTION(sqlsrv::DbError, DMSds->ConnCw->exec(QStringLiteral("delete from pz_mx")));
    }

    // Profit-and-loss items come in as the year's net amount, as the income
    // statement shows them, not as one side of the account.
    void profitAndLossItemsTakeTheYearsNetAmount_data()
    {
        QTest::addColumn<int>("standard");
        QTest::addColumn<QStringList>("codes");   // interest paid, interest income, investment income, investment
        QTest::newRow("会计制度") << 1 << QStringList{"550301", "550302", "5201", "1402"};
        QTest::newRow("新会计准则") << 2 << QStringList{"660301", "660302", "6111", "1511"};
    }
    void profitAndLossItemsTakeTheYearsNetAmount()
    {
        QFETCH(int, standard);
        QFETCH(QStringList, codes);
        GVs_Sykjzk = standard;
        accountset::SetContents contents = accountset::small(standard, 2008);
        const QString bank = QStringLiteral("100201");
        contents.vouchers << voucher(QDate(2008, 9, 20), 1, codes[0], bank, 18000)    // interest paid
                          << voucher(QDate(2008, 9, 21), 2, codes[0], bank, 1440)     // bank fees, booked as interest
                          << voucher(QDate(2008, 9, 22), 3, bank, codes[1], 3120)     // interest income credited
                          << voucher(QDate(2008, 6, 30), 1, bank, codes[2], 45000)    // dividend received
                          << voucher(QDate(2008, 10, 30), 1, codes[2], codes[3], 5000);   // loss on an investment
        accountset::write(folder(), contents);
        m_box->boxes.expect(QStringLiteral("导入成功！"));
        runImport(folder(), contents.name);
        // 财务费用 (附表二 line 28): 18,000.00 + 1,440.00 debited - 3,120.00
        // credited = 16,320.00 (the debit side alone is 19,440.00).
        QCOMPARE(zzje(4228), 16320.0);
        // 投资收益 (main line 9): 45,000.00 credited - 5,000.00 loss debited =
        // 40,000.00 (the credit side alone is 45,000.00).
        QCOMPARE(zzje(2009), 40000.0);
        // 利息支出 (附表三 line 29): the interest account alone, 18,000.00 + 1,440.00 = 19,440.00.
        QCOMPARE(zzje(3029), 19440.0);
    }

    // Books closed to 本年利润 at the year's end leave 财务费用 at a nil
    // balance; its year's figure is still its turnover less the closing
    // entries, whichever way the accountant closed: the usual two vouchers
    // (income to 本年利润, 本年利润 to the expenses), one voucher for both,
    // every month, or a closing voucher that also books other business (the
    // month's bank fee), whose other lines count. The same books open give
    // the same figure, and nothing is named as read at a nil balance.
    void closedBooksGiveTheYearsFigures_data()
    {
        QTest::addColumn<int>("standard");
        QTest::addColumn<QString>("closing");
        for (int standard : {1, 2})
            for (const char *closing : {"open", "two vouchers", "one voucher", "every month", "with other business"})
                QTest::addRow("%s %s", standard == 1 ? "会计制度" : "新会计准则", closing) << standard << QString::fromLatin1(closing);
    }
    void closedBooksGiveTheYearsFigures()
    {
        QFETCH(int, standard);
        QFETCH(QString, closing);
        GVs_Sykjzk = standard;
        // interest paid, interest income, bank fees, 本年利润, revenue, 投资收益
        const QStringList k = standard == 1 ? QStringList{"550301", "550302", "550303", "3131", "5101", "5201"}
                                            : QStringList{"660301", "660302", "660303", "4103", "6001", "6111"};
        const QString bank = QStringLiteral("100201");
        using accountset::Line;
        accountset::SetContents contents = accountset::small(standard, 2008);
        contents.vouchers.clear();
        auto add = [&](const QDate &date, const QList<Line> &lines) {
            accountset::Voucher v;
            v.date = date;
            v.number = int(contents.vouchers.size()) + 1;
            v.lines = lines;
            contents.vouchers << v;
        };
        auto line = [](const QString &code, double amount) {
            return Line{code, QStringLiteral("摘要"), amount > 0 ? amount : 0.0, amount < 0 ? -amount : 0.0};
        };
        // June: revenue 50,000.00, interest 18,000.00, interest income 3,120.00,
        // a fee of 240.00, an investment loss of 2,500.00 (a debit to 投资收益).
        // November: revenue 20,000.00, interest 6,000.00.
        add(QDate(2008, 6, 10), {line(bank, 50000), line(k[4], -50000)});
        add(QDate(2008, 6, 20), {line(k[0], 18000), line(bank, -18000)});
        add(QDate(2008, 6, 21), {line(bank, 3120), line(k[1], -3120)});
        add(QDate(2008, 6, 25), {line(k[5], 2500), line(bank, -2500)});
        if (closing != QLatin1String("with other business"))
            add(QDate(2008, 6, 28), {line(k[2], 240), line(bank, -240)});
        add(QDate(2008, 11, 10), {line(bank, 20000), line(k[4], -20000)});
        add(QDate(2008, 11, 20), {line(k[0], 6000), line(bank, -6000)});
        // The year: revenue 70,000.00; interest 24,000.00, interest income
        // 3,120.00, fee 240.00, so 财务费用 24,000 + 240 - 3,120 = 21,120.00;
        // 投资收益 -2,500.00 (a loss).
        if (closing == QLatin1String("two vouchers")) {
            add(QDate(2008, 12, 31), {line(k[4], 70000), line(k[3], -70000)});
            add(QDate(2008, 12, 31), {line(k[3], 26740 - 3120), line(k[1], 3120), line(k[0], -24000), line(k[2], -240),
                                      line(k[5], -2500)});
        } else if (closing == QLatin1String("one voucher")) {
            add(QDate(2008, 12, 31), {line(k[4], 70000), line(k[1], 3120), line(k[0], -24000), line(k[2], -240),
                                      line(k[5], -2500), line(k[3], -(70000 + 3120 - 24000 - 240 - 2500))});
        } else if (closing == QLatin1String("every month")) {
            add(QDate(2008, 6, 30), {line(k[4], 50000), line(k[3], -50000)});
            add(QDate(2008, 6, 30), {line(k[3], 20740 - 3120), line(k[1], 3120), line(k[0], -18000), line(k[2], -240),
                                     line(k[5], -2500)});
            add(QDate(2008, 11, 30), {line(k[4], 20000), line(k[3], -20000)});
            add(QDate(2008, 11, 30), {line(k[3], 6000), line(k[0], -6000)});
        } else if (closing == QLatin1String("with other business")) {
            // The closing voucher books the fee as well: 240.00 debited to
            // the fee account and paid from the bank.
            add(QDate(2008, 12, 31), {line(k[4], 70000), line(k[3], -70000)});
            add(QDate(2008, 12, 31), {line(k[2], 240), line(bank, -240), line(k[3], 26740 - 3120), line(k[1], 3120),
                                      line(k[0], -24000), line(k[2], -240), line(k[5], -2500)});
        }
        accountset::write(folder(), contents);
        m_box->boxes.expect(QStringLiteral("导入成功！"));
        runImport(folder(), contents.name);
        const QString box = m_box->boxes.texts().last();
        QVERIFY2(!box.contains(QStringLiteral("年末余额为零")), qPrintable(box));
        QVERIFY2(!box.contains(QStringLiteral("没有2008年度的凭证")), qPrintable(box));
        QCOMPARE(zzje(4104), 70000.0);    // 附表一 line 4
        QCOMPARE(zzje(4228), 21120.0);    // 附表二 line 28
        QCOMPARE(zzje(2009), -2500.0);    // main line 9: the loss, with its sign
        QCOMPARE(zzje(3029), 24000.0);    // 附表三 line 29, interest paid alone
        // The balance table keeps what the books say: a closed account at nil.
        const double revenueBalance =
            scalar(QStringLiteral("select ye from ZOVO_kmyeb where nsrid=7 and ssnd=2008 and kmdm=?"), {k[4]}).toDouble();
        QCOMPARE(revenueBalance, closing == QLatin1String("open") ? 70000.0 : 0.0);
    }

    // A set without vouchers of the year cannot give a year's amount: the
    // import says so, takes the closing balances, and names the accounts it
    // read at nil as before.
    void setWithoutVouchersSaysSo()
    {
        accountset::SetContents contents = accountset::small(2, 2008);
        contents.vouchers.clear();
        accountset::write(folder(), contents);
        m_box->boxes.expect(QStringLiteral("导入成功！"));
        runImport(folder(), contents.name);
        const QString box = m_box->boxes.texts().last();
        QVERIFY2(box.contains(QStringLiteral("账套中没有2008年度的凭证")), qPrintable(box));
        QVERIFY2(box.contains(QStringLiteral("按科目余额表的期末余额取数")), qPrintable(box));
        QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_kmyeb where nsrid=7 and ssnd=2008 and je_bn is not null")).toInt(), 0);
        QCOMPARE(zzje(4104), 0.0);
    }

    // The books have one donation account: the import puts it on the
    // public-welfare donations and says so in its closing box, asking the
    // user to move what is not public-welfare; without donations it says
    // nothing of them.
    void donationsAreToldInTheClosingBox_data()
    {
        QTest::addColumn<int>("standard");
        QTest::addColumn<double>("donated");
        QTest::addColumn<QString>("told");
        QTest::newRow("会计制度") << 1 << 12345.6 << "营业外支出中的捐赠支出12,345.60元已全部作为“公益性捐赠支出”导入";
        QTest::newRow("新会计准则") << 2 << 50000.0 << "营业外支出中的捐赠支出50,000.00元已全部作为“公益性捐赠支出”导入";
        QTest::newRow("none") << 2 << 0.0 << "";
    }
    void donationsAreToldInTheClosingBox()
    {
        QFETCH(int, standard);
        QFETCH(double, donated);
        QFETCH(QString, told);
        GVs_Sykjzk = standard;
        accountset::SetContents contents = accountset::small(standard, 2008);
        if (donated != 0)
            contents.vouchers << voucher(QDate(2008, 6, 30), 9, standard == 1 ? QStringLiteral("560101") : QStringLiteral("671101"),
                                         QStringLiteral("100201"), donated);
        accountset::closeYear(contents, 2008);
        accountset::write(folder(), contents);
        m_box->boxes.expect(QStringLiteral("导入成功！"));
        runImport(folder(), contents.name);
        const QString box = m_box->boxes.texts().last();
        if (told.isEmpty()) {
            QVERIFY2(!box.contains(QStringLiteral("捐赠")), qPrintable(box));
        } else {
            QVERIFY2(box.contains(told), qPrintable(box));
            QVERIFY2(box.contains(QStringLiteral("不属于公益性捐赠的部分移到“其他捐赠支出”")), qPrintable(box));
        }
        QCOMPARE(zzje(3101), donated);
    }

    // Every profit-and-loss account of a standard's chart (not the income
    // tax) reaches the line of the 2008 return its instructions name,
    // through the shipped fetch templates alone: books closed at the year's
    // end that give each account an amount of its own put each amount on its
    // line, reconcile with the books' profit, and the box says plain success.
    // 补贴收入 (企业会计制度) is 政府补助收入: "填报纳税人从政府无偿取得的货币
    // 性资产或非货币性资产，包括补贴收入" (附表一(1) 第24行); a sub-account of
    // 营业外支出 goes to the line of 附表二 its name names (非常损失 to line 22),
    // the rest to 第24行 其他.
    void everyProfitAndLossAccountReachesItsLine_data()
    {
        QTest::addColumn<int>("standard");
        QTest::addColumn<QStringList>("lines");   // "account=indicator"
        QTest::newRow("企业会计制度")
            << 1
            << QStringList{"5101=4104", "5102=4112", "5201=2009", "5203=4124", "5301=4126", "5401=4203", "5402=2003",
                           "5405=4211", "5501=4226", "5502=4227", "5503=4228", "560101=4223", "560102=4221",
                           "560103=4222", "560104=4224"};
        QTest::newRow("新会计准则")
            << 2
            << QStringList{"6001=4104", "6051=4112", "6101=2008", "6111=2009", "6301=4126", "6401=4203", "6402=4211",
                           "6403=2003", "6601=4226", "6602=4227", "6603=4228", "6701=2007", "671101=4223",
                           "671102=4221", "671103=4222", "671104=4224"};
    }
    void everyProfitAndLossAccountReachesItsLine()
    {
        QFETCH(int, standard);
        QFETCH(QStringList, lines);
        GVs_Sykjzk = standard;
        QHash<QString, int> lineOf;
        for (const QString &l : lines)
            lineOf.insert(l.section(QLatin1Char('='), 0, 0), l.section(QLatin1Char('='), 1).toInt());
        accountset::SetContents contents = accountset::sample(standard, 2008);
        contents.vouchers.clear();
        accountset::setAccount(contents, {standard == 1 ? QStringLiteral("560103") : QStringLiteral("671103"),
                                          QStringLiteral("非常损失"), 1, QStringLiteral("损益"), 0});
        accountset::setAccount(contents, {standard == 1 ? QStringLiteral("560104") : QStringLiteral("671104"),
                                          QStringLiteral("赔偿金"), 1, QStringLiteral("损益"), 0});
        QSet<QString> parents;
        for (const accountset::Account &a : contents.accounts)
            if (a.code.size() > 4)
                parents.insert(a.code.left(a.code.size() - 2));
        // Each leaf of the profit-and-loss accounts gets 100.00 x its place
        // plus its place in fen, on its own side; what each line must hold
        // is added up here, leaf by leaf.
        QMap<int, qint64> expected;   // indicator -> cents
        QStringList unplaced;
        int place = 0;
        for (const accountset::Account &a : std::as_const(contents.accounts)) {
            if (a.category != QStringLiteral("损益") || parents.contains(a.code) || a.name.contains(QStringLiteral("所得税")))
                continue;
            const int line = lineOf.value(a.code, lineOf.value(a.code.left(4)));
            if (line == 0) {
                unplaced << a.code + QLatin1Char(' ') + a.name;
                continue;
            }
            ++place;
            const qint64 cents = place * 10000 + place;
            expected[line] += cents;
            contents.vouchers << (a.direction == -1
                                      ? voucher(QDate(2008, 6, 1 + place % 28), place, QStringLiteral("100201"), a.code, cents / 100.0)
                                      : voucher(QDate(2008, 6, 1 + place % 28), place, a.code, QStringLiteral("100201"), cents / 100.0));
        }
        QVERIFY2(unplaced.isEmpty(), qPrintable(QStringLiteral("no line named for ") + unplaced.join(QStringLiteral(", "))));
        QCOMPARE(expected.size(), int(lineOf.size()));
        accountset::closeYear(contents, 2008);
        accountset::write(folder(), contents);
        m_box->boxes.expect(QStringLiteral("导入成功！"));
        runImport(folder(), contents.name);
        const QString box = m_box->boxes.texts().last();
        QVERIFY2(!box.contains(QStringLiteral("请在取数窗口中勾选")), qPrintable(box));
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(qRound64(zzje(it.key()) * 100) == it.value(),
                     qPrintable(QStringLiteral("line %1: %2, expected %3").arg(it.key()).arg(zzje(it.key()), 0, 'f', 2).arg(it.value() / 100.0, 0, 'f', 2)));
        QVERIFY(books::importNote(7, 2008).isEmpty());
    }

    // A voucher that closes the year and books other business where two
    // readings balance equally well (an office cost of 25.00 owed, or the
    // closing of 25.00 of interest income) is named in the closing box and
    // in the note the fetch panel shows, whose figures otherwise agree with
    // the books. The next import of books without it takes the note away.
    void anUnclearVoucherIsNamedUntilTheNextImport()
    {
        accountset::SetContents contents = accountset::small(2, 2008);
        contents.vouchers.clear();
        using accountset::Line;
        accountset::Voucher v;
        v.date = QDate(2008, 12, 31);
        v.number = 7;
        v.lines = {Line{QStringLiteral("6001"), QStringLiteral("结转"), 1000, 0}, Line{QStringLiteral("660302"), QStringLiteral("结转"), 25, 0},
                   Line{QStringLiteral("660207"), QStringLiteral("办公费"), 25, 0}, Line{QStringLiteral("2241"), QStringLiteral("办公费"), 0, 25},
                   Line{QStringLiteral("4103"), QStringLiteral("结转"), 0, 1025}};
        contents.vouchers << voucher(QDate(2008, 5, 10), 1, QStringLiteral("1122"), QStringLiteral("6001"), 1000)
                          << voucher(QDate(2008, 6, 21), 1, QStringLiteral("100201"), QStringLiteral("660302"), 25) << v;
        accountset::write(folder(), contents);
        m_box->boxes.expect(QStringLiteral("导入成功！"));
        runImport(folder(), contents.name);
        const QString box = m_box->boxes.texts().last();
        QVERIFY2(box.contains(QStringLiteral("以下凭证既结转损益又记录其他业务")), qPrintable(box));
        QVERIFY2(box.contains(QStringLiteral("记-7号（2008-12-31）")), qPrintable(box));
        QVERIFY2(!box.contains(QStringLiteral("相差")), qPrintable(box));
        const QString note = books::importNote(7, 2008);
        QVERIFY(note.contains(QStringLiteral("记-7号（2008-12-31）")));
        QVERIFY(box.contains(note));

        // The accountant splits the voucher: the cost owed on its own.
        contents.vouchers.removeLast();
        v.lines.removeAt(2);
        v.lines.removeAt(2);
        v.lines.last().credit = 1025;
        contents.vouchers << voucher(QDate(2008, 12, 30), 6, QStringLiteral("660207"), QStringLiteral("2241"), 25) << v;
        accountset::write(folder(), contents);
        m_box->boxes.expect(QStringLiteral("财务数据已经存在是否覆盖？"), 1);
        m_box->boxes.expect(QStringLiteral("导入成功！"));
        runImport(folder(), contents.name);
        QVERIFY2(!m_box->boxes.texts().last().contains(QStringLiteral("以下凭证")), qPrintable(m_box->boxes.texts().last()));
        QVERIFY(books::importNote(7, 2008).isEmpty());
        // 管理费用 25.00 owed; 财务费用: 25.00 of interest income, closed.
        QCOMPARE(zzje(4227), 25.0);
        QCOMPARE(zzje(4228), -25.0);
    }

    // A template's operator "-" takes its rows off the item's figure.
    void minusOperatorSubtracts()
    {
        // As a catalogue could ship it: 利息支出 net of the interest income,
        // the income's credit turnover taken off.
        DMSds->Conn->exec(QStringLiteral("insert into ZOVO_DM_CWQSMX(id, ItemCode, qsly, kmmc_1, kmmc_2, zy, ysf, qsxm, ssnd, kjzd) "
                                         "values (9001, '3029', '科目余额表', '财务费用', '利息收入', '', '-', '2', 2008, 2)"));
        accountset::SetContents contents = accountset::small(2, 2008);
        contents.vouchers << voucher(QDate(2008, 9, 20), 1, QStringLiteral("660301"), QStringLiteral("100201"), 18000)
                          << voucher(QDate(2008, 9, 22), 2, QStringLiteral("100201"), QStringLiteral("660302"), 3120);
        accountset::write(folder(), contents);
        m_box->boxes.expect(QStringLiteral("导入成功！"));
        runImport(folder(), contents.name);
        // 18,000.00 (利息支出, the year's amount) - 3,120.00 (利息收入, credit turnover) = 14,880.00
        QCOMPARE(zzje(3029), 14880.0);
    }

    // The firm keeps its books under one standard, the set under the other:
    // the user is asked before anything happens.
    void setOfTheOtherStandardAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("go on") << 1;
        QTest::newRow("stop") << 2;
    }
    void setOfTheOtherStandardAsksFirst()
    {
        QFETCH(int, answer);
        GVs_Sykjzk = 1;
        const accountset::SetContents contents = accountset::small(2, 2008);
        accountset::write(folder(), contents);
        const QString before = snapshot();
        m_box->boxes.expect(QStringLiteral("账套“测试账套2”按新会计准则核算，本企业执行会计制度；取数公式按会计制度的会计科目取数"),
                            answer);
        m_box->boxes.expect(answer == 1 ? QStringLiteral("导入成功！") : QStringLiteral("没有导入数据！"));
        auto f = runImport(folder(), contents.name);
        QCOMPARE(f->imported(), answer == 1);
        if (answer == 1)
            QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_kmyeb where nsrid=7 and ssnd=2008")).toInt(),
                     int(contents.accounts.size()));
        else
            QCOMPARE(snapshot(), before);
    }

    // A set with nothing in the year is not imported: it would only wipe
    // what the firm has.
    void setWithoutFiguresSaysSo_data()
    {
        QTest::addColumn<bool>("chart");
        QTest::newRow("chart without amounts") << true;
        QTest::newRow("no accounts") << false;
    }
    void setWithoutFiguresSaysSo()
    {
        QFETCH(bool, chart);
        accountset::SetContents good = accountset::small(2, 2008);
        accountset::write(folder(), good);
        m_box->boxes.expect(QStringLiteral("导入成功！"));
        runImport(folder(), good.name);
        const QString before = snapshot();

        accountset::SetContents empty = accountset::small(2, 2008);
        empty.code = QStringLiteral("E");
        empty.name = QStringLiteral("空账套");
        empty.database = QStringLiteral("KOVA_EMPTY");
        empty.vouchers.clear();
        if (chart) {
            for (accountset::Account &a : empty.accounts)
                a.opening = 0;
        } else {
            empty.accounts.clear();
        }
        accountset::write(folder(), empty);
        m_box->boxes.expect(QStringLiteral("账套“空账套”中没有2008年度的财务数据，没有导入数据！"));
        auto f = runImport(folder(), empty.name);
        QVERIFY(!f->imported());
        QVERIFY(f->P_first->isVisibleTo(f.get()));
        QCOMPARE(snapshot(), before);
    }

    // The progress window's picture turns while the import works.
    void progressTurnsWhileImporting()
    {
        const accountset::SetContents contents = accountset::sample(2, 2008);
        accountset::write(folder(), contents);
        QSet<int> frames;
        int shown = 0;
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<core::ProgressWindow *>(w); p && p->isVisible()) {
                    ++shown;
                    frames.insert(p->frame());
                }
        });
        watch.start();
        m_box->boxes.expect(QStringLiteral("导入成功！"));
        runImport(folder(), contents.name);
        watch.stop();
        QVERIFY(shown > 0);
        // Rows of the balances and the chart of about sixty accounts each, a
        // picture every twenty: it goes round at least once.
        QCOMPARE(frames.size(), 4);
    }

    void refusedSetsChangeNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("set of a later year") << "later" << "账套启用于2009年";
        QTest::newRow("unbalanced opening") << "opening" << "期初余额借贷不平衡";
        QTest::newRow("voucher without lines") << "empty voucher" << "没有分录";
        QTest::newRow("unbalanced voucher") << "unbalanced" << "借贷不平衡";
        QTest::newRow("code of another length") << "length" << "科目代码长度不一致";
        QTest::newRow("table missing") << "no pz_mx" << "pz_mx";
        QTest::newRow("database file missing") << "gone" << "";
        QTest::newRow("not a database") << "text" << "";
        QTest::newRow("chart table cannot be written") << "chart table cannot be written" << "";
    }
    void refusedSetsChangeNothing()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        // A first import that succeeded.
        accountset::SetContents good = accountset::small(2, 2008);
        accountset::write(folder(), good);
        m_box->boxes.expect(QStringLiteral("导入成功！"));
        runImport(folder(), good.name);
        const QString before = snapshot();

        accountset::SetContents bad = accountset::small(2, 2008);
        bad.code = QStringLiteral("B");
        bad.name = QStringLiteral("坏账套");
        bad.database = QStringLiteral("KOVA_BAD");
        if (fault == QLatin1String("later"))
            bad.startYear = 2009;
        else if (fault == QLatin1String("opening"))
            bad.accounts.first().opening += 1;
        else if (fault == QLatin1String("empty voucher"))
            bad.vouchers.first().lines.clear();
        else if (fault == QLatin1String("unbalanced"))
            bad.vouchers.last().lines.last().credit += 0.5;
        else if (fault == QLatin1String("length"))
            bad.accounts << accountset::Account{QStringLiteral("6602001"), QStringLiteral("杂费"), 1, QString(), 0};
        else if (fault == QLatin1String("no pz_mx"))
            bad.omitTables << QStringLiteral("pz_mx");
        accountset::write(folder(), bad);
        if (fault == QLatin1String("gone"))
            QVERIFY(QFile::remove(folder() + QStringLiteral("/KOVA_BAD.db")));
        if (fault == QLatin1String("text")) {
            QFile f(folder() + QStringLiteral("/KOVA_BAD.db"));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("plain text, no database here at all, long enough to be read\n");
        }
        if (fault == QLatin1String("chart table cannot be written")) {
            // Fails after the balances are written, inside the transaction: a
            // view no engine writes through (a server writes through a plain one).
            DMSds->Conn->exec(QStringLiteral("alter table ZOVO_Kjkm rename to ZOVO_Kjkm_away"));
            DMSds->Conn->exec(QStringLiteral("create view ZOVO_Kjkm as select distinct * from ZOVO_Kjkm_away"));
        }

        // A set that cannot serve is refused before the overwrite question;
        // a failure while writing comes after it.
        if (fault == QLatin1String("chart table cannot be written"))
            m_box->boxes.expect(QStringLiteral("财务数据已经存在是否覆盖？"), 1);
        m_box->boxes.expect(QStringLiteral("导入失败！"));
        auto f = runImport(folder(), bad.name);
        QVERIFY(!f->imported());
        QVERIFY(f->P_first->isVisibleTo(f.get()));
        const QString said = m_box->boxes.texts().last();
        QVERIFY2(said.startsWith(QStringLiteral("导入失败！")) && said.size() > 5 && said.contains(reason), qPrintable(said));
        if (fault == QLatin1String("chart table cannot be written")) {
            DMSds->Conn->exec(QStringLiteral("drop view ZOVO_Kjkm"));
            DMSds->Conn->exec(QStringLiteral("alter table ZOVO_Kjkm_away rename to ZOVO_Kjkm"));
        }
        QCOMPARE(snapshot(), before);
    }

    // The list of account sets damaged by another program while the wizard is
    // open: the import says so in Chinese; the engine's words go to the log.
    void aDamagedListOfSetsIsToldInChinese()
    {
        accountset::SetContents contents = accountset::small(2, 2008);
        accountset::write(folder(), contents);
        const QString before = snapshot();
        auto f = std::unique_ptr<TFrm_Sds_CwImport>(newForm<TFrm_Sds_CwImport>());
        f->cx_Fwq->setEditText(folder());
        f->loadSets();
        f->cx_Ztmc->setCurrentIndex(f->cx_Ztmc->findText(contents.name));
        QVERIFY(f->cx_Ztmc->currentIndex() >= 0);
        {
            QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
            admin.setDatabaseName(folder() + QStringLiteral("/KOVA_Admin.db"));
            QVERIFY(admin.open());
            QVERIFY(QSqlQuery(admin).exec(QStringLiteral("alter table Zt_Gl rename column ztdm to zt_code")));
            admin.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("damage"));
        QFile::remove(desk::diagnosticLogPath());
        m_box->boxes.expect(QStringLiteral("导入失败！财务软件的账套列表无法读取："));
        f->nextClick();
        QVERIFY(!f->imported());
        const QString said = m_box->boxes.texts().last();
        QVERIFY2(said.contains(QStringLiteral("缺少所需的表或列")) && !said.contains(QLatin1String("no such")),
                 qPrintable(said));
        QFile log(desk::diagnosticLogPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(QLatin1String("no such column: ztdm")));
        QCOMPARE(snapshot(), before);
    }

    void declinedOverwriteChangesNothing()
    {
        accountset::SetContents contents = accountset::small(2, 2008);
        accountset::write(folder(), contents);
        m_box->boxes.expect(QStringLiteral("导入成功！"));
        runImport(folder(), contents.name);
        contents.vouchers.first().lines[0].debit = contents.vouchers.first().lines[1].credit = 5000;
        accountset::write(folder(), contents);
        const QString before = snapshot();
        m_box->boxes.expect(QStringLiteral("财务数据已经存在是否覆盖？"), 2);
        m_box->boxes.expect(QStringLiteral("没有导入数据！"));
        auto f = runImport(folder(), contents.name);
        QVERIFY(!f->imported());
        QCOMPARE(snapshot(), before);
    }

    void stepOneChecks_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("empty server") << "  " << QStringList{QStringLiteral("请输入服务器Ip地址！"), QStringLiteral("请输入服务器IP地址！")};
        QTest::newRow("server folder missing")
            << "/nonexistent/books" << QStringList{QStringLiteral("服务器连接失败"), QStringLiteral("请重新录入可连接的服务器IP！")};
        QTest::newRow("server without sets") << "EMPTYFOLDER" << QStringList{QStringLiteral("服务器连接失败"), QStringLiteral("请重新录入可连接的服务器IP！")};
    }
    void stepOneChecks()
    {
        QFETCH(QString, server);
        QFETCH(QStringList, messages);
        if (server == QLatin1String("EMPTYFOLDER")) {
            QDir().mkpath(folder());
            server = folder();
        }
        for (const QString &m : messages)
            m_box->boxes.expect(m);
        const QString before = snapshot();
        auto f = runImport(server, QString());
        QVERIFY(!f->imported());
        QCOMPARE(snapshot(), before);
    }
};

QTEST_MAIN(TstBookImport)
#include "tst_bookimport.moc"
