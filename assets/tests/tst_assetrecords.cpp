// The register's writes and their checks: the card's validation in its order,
// duplicate codes and names, a change's after values, the disposal share, the
// start of depreciation, and that each save is whole or not at all.

#include "assetfixture.h"
#include "assetrecords.h"
#include "sharedglobals.h"
#include "testkit.h"

#include <QtTest>

using namespace assetfixture;

namespace {
const int kFirm = 7;

// Applies "field=value;field=value" to a card and its figures.
void apply(const QString &changes, assets::AssetCard &card, assets::AssetFigures &f)
{
    for (const QString &pair : changes.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = pair.section(QLatin1Char('='), 0, 0);
        const QString value = pair.section(QLatin1Char('='), 1);
        const double n = value.toDouble();
        if (name == QLatin1String("zcbm")) card.zcbm = value;
        else if (name == QLatin1String("zcmc")) card.zcmc = value;
        else if (name == QLatin1String("zcdldm")) card.zcdldm = value;
        else if (name == QLatin1String("bz")) card.bz = value;
        else if (name == QLatin1String("zcxldm")) f.zcxldm = value;
        else if (name == QLatin1String("ljzjff")) f.ljzjff = value;
        else if (name == QLatin1String("ljzjff_sf")) f.ljzjff_sf = value;
        else if (name == QLatin1String("sl")) f.sl = n;
        else if (name == QLatin1String("yz")) f.yz = n;
        else if (name == QLatin1String("yz_sf")) f.yz_sf = n;
        else if (name == QLatin1String("ljzj")) f.ljzj = n;
        else if (name == QLatin1String("ljzj_sf")) f.ljzj_sf = n;
        else if (name == QLatin1String("czl")) f.czl = n;
        else if (name == QLatin1String("czl_sf")) f.czl_sf = n;
        else if (name == QLatin1String("yjsynx")) f.yjsynx = n;
        else if (name == QLatin1String("yjsynx_sf")) f.yjsynx_sf = n;
        else if (name == QLatin1String("yzjqj")) f.yzjqj = n;
        else if (name == QLatin1String("yzjqj_sf")) f.yzjqj_sf = n;
        else qFatal("unknown field %s", qPrintable(name));
    }
}

// A valid machine: class 1, sub-class 102 (minimum tax life 10 years).
void validMachine(assets::AssetCard &card, assets::AssetFigures &f)
{
    card = {};
    card.zcbm = QStringLiteral("M-01");
    card.zcmc = QStringLiteral("车床");
    card.rzsj = QDate(2008, 5, 20);
    f = {};
    f.zcxldm = QStringLiteral("102");
    f.sl = 1;
    f.yz = f.yz_sf = 100000;
    f.czl = f.czl_sf = 0.05;
    f.yjsynx = f.yjsynx_sf = 10;
}
} // namespace

class TestAssetRecords : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;
    core::Connection *conn() { return core::DMSds->Conn; }
    // The cards, their records and the number of workloads, as one text.
    static QString everything()
    {
        return rowsText(QStringLiteral("select zcid, zhbdid, kszjsj from Zovo_zc_jbxx order by zcid")) + QLatin1Char('/')
               + rowsText(QStringLiteral("select id, yz from Zovo_zc_bdxx order by id")) + QLatin1Char('/')
               + rowsText(QStringLiteral("select count(*) from Zovo_zc_gzl"));
    }

private slots:
    void initTestCase()
    {
        TESTKIT_REQUIRE_ENGINE();
        sb = openSandbox(kFirm);
    }
    void cleanupTestCase() { closeSandbox(sb); }
    void init() { clearAssets(); }

    void cardChecks_data()
    {
        QTest::addColumn<QString>("changes");
        QTest::addColumn<QString>("message");   // empty: the card passes
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("field");
        QTest::newRow("valid") << "" << "" << 0 << "";
        QTest::newRow("blank code") << "zcbm=   " << "资产编码不能为空，请重新填写！" << 1 << "zcbm";
        QTest::newRow("empty name") << "zcmc=" << "资产名称不能为空，请重新填写！" << 1 << "zcmc";
        QTest::newRow("no quantity") << "sl=0" << "数量不能小于等于0，请重新输入！" << 1 << "sl";
        QTest::newRow("deferred expense without quantity") << "zcdldm=4;zcxldm=404;sl=0" << "" << 0 << "";
        QTest::newRow("negative value") << "yz=-5" << "会计入账价值不能小于等于0，请重新输入！" << 2 << "yz";
        QTest::newRow("negative depreciation") << "ljzj=-1" << "会计累计折旧不能小于0，请重新输入！" << 2 << "ljzj";
        QTest::newRow("negative periods") << "yzjqj=-1" << "会计已折旧期间数不能小于0，请重新输入！" << 2 << "yzjqj";
        QTest::newRow("negative workload done") << "ljzjff=4;yzjqj=-1" << "会计已折旧工作量不能小于0，请重新输入！" << 2 << "yzjqj";
        QTest::newRow("rate above 100%") << "czl=1.01" << "会计残值率不能小于0或大于100，请重新输入！" << 2 << "czl";
        QTest::newRow("rate below 0") << "czl=-0.01" << "会计残值率不能小于0或大于100，请重新输入！" << 2 << "czl";
        QTest::newRow("no life") << "yjsynx=0" << "会计预计使用年限不能小于等于0，请重新输入！" << 2 << "yjsynx";
        QTest::newRow("no total workload") << "ljzjff=4;yjsynx=0" << "会计预计工作总量不能小于等于0，请重新输入！" << 2 << "yjsynx";
        QTest::newRow("no tax basis") << "yz_sf=0" << "税法计税基础不能小于等于0，请重新输入！" << 2 << "yz_sf";
        QTest::newRow("negative tax depreciation") << "ljzj_sf=-1" << "税法累计折旧不能小于0，请重新输入！" << 2 << "ljzj_sf";
        QTest::newRow("negative tax periods") << "yzjqj_sf=-1" << "税法已折旧期间数不能小于0，请重新输入！" << 2 << "yzjqj_sf";
        QTest::newRow("tax rate above 100%") << "czl_sf=1.5" << "税法残值率不能小于0或大于100，请重新输入！" << 2 << "czl_sf";
        QTest::newRow("no tax total workload") << "ljzjff_sf=2;yjsynx_sf=0" << "税法预计总工作量不能小于等于0，请重新输入！" << 2 << "yjsynx_sf";
        QTest::newRow("infinite value") << "yz=inf;yz_sf=inf" << "数值超出允许的范围（整数部分不能超过14位），请重新输入！" << 2 << "yz";
        QTest::newRow("fifteen-digit tax basis") << "yz_sf=100000000000000" << "数值超出允许的范围（整数部分不能超过14位），请重新输入！" << 2 << "yz_sf";
        QTest::newRow("depreciation above value") << "ljzj=100000.01" << "会计累计折旧不能大于入账价值，请重新输入！" << 2 << "ljzj";
        QTest::newRow("all periods done") << "yjsynx=5;yzjqj=60" << "" << 0 << "";
        QTest::newRow("more periods than life") << "yjsynx=5;yzjqj=61" << "会计已折旧期间数不能大于预计使用年限，请重新输入！" << 2 << "yzjqj";
        QTest::newRow("more workload than total") << "ljzjff=4;yjsynx=100;yzjqj=101" << "会计已折旧工作量不能大于预计总工作量，请重新输入！" << 2 << "yzjqj";
        QTest::newRow("tax depreciation above basis") << "ljzj_sf=100001" << "税法累计折旧不能大于入账价值，请重新输入！" << 2 << "ljzj_sf";
        QTest::newRow("more tax periods than life") << "yzjqj_sf=121" << "税法已折旧期间数不能大于预计使用年限，请重新输入！" << 2 << "yzjqj_sf";
        QTest::newRow("tax life below the minimum") << "yjsynx_sf=8" << "税法预计使用年限不能小于10,请重新输入！" << 2 << "yjsynx_sf";
        QTest::newRow("tax life below the minimum of electronics") << "zcxldm=105;yjsynx_sf=2" << "税法预计使用年限不能小于3,请重新输入！" << 2 << "yjsynx_sf";
        QTest::newRow("tax life at the minimum") << "yjsynx_sf=10" << "" << 0 << "";
        QTest::newRow("tax workload has no minimum") << "ljzjff_sf=2;yjsynx_sf=8" << "" << 0 << "";
        // The 2008 minima hold for every class on the tax side (实施条例 art. 64: 林木类 10 years,
        // 畜类 3; art. 67: intangibles 10; art. 70: other long-term deferred expenses 3), with the
        // class-1 message; a lease's fitting-out (402) has no fixed minimum.
        QTest::newRow("biological timber below its minimum") << "zcdldm=2;zcxldm=201;yjsynx_sf=2" << "税法预计使用年限不能小于10,请重新输入！" << 2 << "yjsynx_sf";
        QTest::newRow("biological livestock at its minimum") << "zcdldm=2;zcxldm=202;yjsynx_sf=3" << "" << 0 << "";
        QTest::newRow("biological tax workload has no minimum") << "zcdldm=2;zcxldm=201;ljzjff_sf=2;yjsynx_sf=2" << "" << 0 << "";
        // An intangible under its minimum is asked about (a life fixed by law or contract, art. 67),
        // unless its remark records that reason for that life.
        QTest::newRow("intangible below its minimum") << "zcdldm=3;zcxldm=304;yjsynx=5;yjsynx_sf=5" << "无形资产的税法摊销年限5年短于10年" << 2 << "yjsynx_sf";
        QTest::newRow("intangible with its contract life recorded") << QStringLiteral("zcdldm=3;zcxldm=304;yjsynx=5;yjsynx_sf=5;bz=") + assets::contractLifeNote(5) << "" << 0 << "";
        QTest::newRow("intangible with another life recorded") << QStringLiteral("zcdldm=3;zcxldm=304;yjsynx=4;yjsynx_sf=4;bz=") + assets::contractLifeNote(5) << "无形资产的税法摊销年限4年短于10年" << 2 << "yjsynx_sf";
        QTest::newRow("intangible at its minimum") << "zcdldm=3;zcxldm=304;yjsynx=5;yjsynx_sf=10" << "" << 0 << "";
        QTest::newRow("other deferred expense below its minimum") << "zcdldm=4;zcxldm=404;yjsynx=2;yjsynx_sf=2" << "税法预计使用年限不能小于3,请重新输入！" << 2 << "yjsynx_sf";
        QTest::newRow("lease fitting-out has no minimum") << "zcdldm=4;zcxldm=402;yjsynx=1;yjsynx_sf=1" << "" << 0 << "";
    }
    void cardChecks()
    {
        QFETCH(QString, changes);
        QFETCH(QString, message);
        QFETCH(int, page);
        QFETCH(QString, field);
        assets::AssetCard card;
        assets::AssetFigures f;
        validMachine(card, f);
        apply(changes, card, f);
        const auto failure = assets::checkCard(card, f, assets::minimumTaxLife(conn(), card.zcdldm, f.zcxldm));
        if (message.isEmpty()) {
            QVERIFY2(!failure, failure ? qPrintable(failure->message) : "");
            return;
        }
        QVERIFY(failure);
        QVERIFY2(failure->message.startsWith(message), qPrintable(failure->message));
        QCOMPARE(failure->question, message.startsWith(QStringLiteral("无形资产")));
        QCOMPARE(failure->page, page);
        QCOMPARE(failure->field, field);
    }

    void duplicates_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("sameAsset");
        QTest::addColumn<bool>("codeTaken");
        QTest::addColumn<bool>("nameTaken");
        QTest::newRow("same code other case and blanks") << " m-01 " << "铣床" << false << true << false;
        QTest::newRow("other code, same name") << "M-02" << " 车床" << false << false << true;
        QTest::newRow("the asset itself") << "M-01" << "车床" << true << false << false;
        QTest::newRow("code of another firm") << "X-01" << "刨床" << false << false << false;
    }
    void duplicates()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(bool, sameAsset);
        QFETCH(bool, codeTaken);
        QFETCH(bool, nameTaken);
        assets::AssetCard card;
        assets::AssetFigures f;
        validMachine(card, f);
        const int mine = assets::saveNewAsset(conn(), kFirm, card, f);
        card.zcbm = QStringLiteral("X-01");
        card.zcmc = QStringLiteral("刨床");
        assets::saveNewAsset(conn(), kFirm + 1, card, f);
        QCOMPARE(assets::codeTaken(conn(), kFirm, code, sameAsset ? mine : 0), codeTaken);
        QCOMPARE(assets::nameTaken(conn(), kFirm, name, sameAsset ? mine : 0), nameTaken);
    }

    void changeChecks_data()
    {
        QTest::addColumn<QString>("differences");
        QTest::addColumn<QString>("taxMethod");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("page");
        QTest::newRow("value raised") << "yz=5000;yjsynx=2" << "1" << "" << 0;
        QTest::newRow("value below 0") << "yz=-120000" << "1" << "会计变动后入账原值不能小于0,请重新输入！" << 3;
        QTest::newRow("value to 0") << "yz=-100000;ljzj=-20000" << "1" << "" << 0;
        QTest::newRow("depreciation below 0") << "ljzj=-20000.01" << "1" << "会计变动后累计折旧不能小于0，请重新输入！" << 3;
        QTest::newRow("depreciation above value") << "ljzj=80000.01" << "1" << "变动后的累计折旧不能大于变动后的入账价值，请重新输入！" << 3;
        QTest::newRow("rate above 1") << "czl=0.96" << "1" << "会计变动后的残值率不能小于0或者大于100，请重新输入！" << 3;
        QTest::newRow("life below 0") << "yjsynx=-11" << "1" << "会计变动后的使用年限不能小于0，请重新输入！" << 3;
        QTest::newRow("life to 0") << "yjsynx=-10" << "1" << "" << 0;
        QTest::newRow("tax basis below 0") << "yz_sf=-100000.01" << "1" << "税法变动后入账原值不能小于0,请重新输入！" << 4;
        QTest::newRow("tax depreciation below 0") << "ljzj_sf=-1" << "1" << "税法变动后累计折旧不能小于0，请重新输入！" << 4;
        QTest::newRow("tax depreciation above basis") << "ljzj_sf=100000.01" << "1" << "变动后的累计折旧不能大于变动后的入账价值，请重新输入！" << 4;
        QTest::newRow("tax rate below 0") << "czl_sf=-0.06" << "1" << "税法变动后的残值率不能小于0或者大于100，请重新输入！" << 4;
        QTest::newRow("tax total workload below 0") << "yjsynx_sf=-11" << "2" << "税法变动后的总工作量不能小于0，请重新输入！" << 4;
    }
    void changeChecks()
    {
        QFETCH(QString, differences);
        QFETCH(QString, taxMethod);
        QFETCH(QString, message);
        QFETCH(int, page);
        assets::AssetCard card;
        assets::AssetFigures state;
        validMachine(card, state);
        state.ljzj = 20000;
        assets::AssetFigures diff;
        assets::AssetCard unused;
        apply(differences, unused, diff);
        const auto failure = assets::checkChange(state, diff, taxMethod);
        if (message.isEmpty()) {
            QVERIFY2(!failure, failure ? qPrintable(failure->message) : "");
            return;
        }
        QVERIFY(failure);
        QVERIFY2(failure->message.startsWith(message), qPrintable(failure->message));
        QCOMPARE(failure->question, message.startsWith(QStringLiteral("无形资产")));
        QCOMPARE(failure->page, page);
    }

    void depreciationStart_data()
    {
        QTest::addColumn<QDate>("entry");
        QTest::addColumn<QString>("method");
        QTest::addColumn<double>("done");
        QTest::addColumn<QDate>("start");
        QTest::newRow("ten months") << QDate(2008, 5, 20) << "1" << 10.0 << QDate(2007, 7, 20);
        QTest::newRow("month end clamps") << QDate(2008, 3, 31) << "1" << 1.0 << QDate(2008, 2, 29);
        QTest::newRow("nothing done") << QDate(2008, 3, 31) << "2" << 0.0 << QDate(2008, 3, 31);
        QTest::newRow("workload done is no months") << QDate(2008, 3, 31) << "4" << 5000.0 << QDate(2008, 3, 31);
    }
    void depreciationStart()
    {
        QFETCH(QDate, entry);
        QFETCH(QString, method);
        QFETCH(double, done);
        QFETCH(QDate, start);
        assets::AssetCard card;
        assets::AssetFigures f;
        validMachine(card, f);
        card.rzsj = entry;
        f.ljzjff = method;
        f.yjsynx = 10000;
        f.yzjqj = done;
        const int zcid = assets::saveNewAsset(conn(), kFirm, card, f);
        QCOMPARE(scalar(QStringLiteral("select kszjsj from Zovo_zc_jbxx where zcid=?"), {zcid}).toString(),
                 start.toString(QStringLiteral("yyyy-MM-dd")));
    }

    // Disposals in turn: the share of each and the state left.
    void disposals_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<QList<int>>("disposed");
        QTest::addColumn<QList<double>>("shares");
        QTest::addColumn<double>("valueLeft");
        QTest::newRow("one of three") << 1000.0 << 3 << QList<int>{1} << QList<double>{-333.33} << 666.67;
        QTest::newRow("one then another") << 100.0 << 3 << QList<int>{1, 1} << QList<double>{-33.33, -33.34} << 33.33;
        QTest::newRow("all at once") << 1000.0 << 3 << QList<int>{3} << QList<double>{-1000.0} << 0.0;
        QTest::newRow("two of seven") << 100000.0 << 7 << QList<int>{2} << QList<double>{-28571.43} << 71428.57;
    }
    void disposals()
    {
        QFETCH(double, value);
        QFETCH(int, quantity);
        QFETCH(QList<int>, disposed);
        QFETCH(QList<double>, shares);
        QFETCH(double, valueLeft);
        assets::AssetCard card;
        assets::AssetFigures f;
        validMachine(card, f);
        f.sl = quantity;
        f.yz = f.yz_sf = value;
        const int zcid = assets::saveNewAsset(conn(), kFirm, card, f);
        int held = quantity;
        for (int i = 0; i < disposed.size(); ++i) {
            const int id = assets::saveDisposal(conn(), zcid, QDate(2008, 6, 1), QStringLiteral("报废"), held, disposed[i]);
            QCOMPARE(scalar(QStringLiteral("select yz from Zovo_zc_bdxx where id=?"), {id}).toDouble(), shares[i]);
            QCOMPARE(scalar(QStringLiteral("select zhbdid from Zovo_zc_jbxx where zcid=?"), {zcid}).toInt(), id);
            QSqlQuery r = exec(QStringLiteral("select czl, yjsynx, ljzjff, Bdfsdm from Zovo_zc_bdxx where id=?"), {id});
            QVERIFY(r.next());
            QCOMPARE(r.value(0).toDouble(), 0.0);
            QCOMPARE(r.value(1).toDouble(), 0.0);
            QCOMPARE(r.value(2).toString(), QStringLiteral("1"));
            QCOMPARE(r.value(3).toString(), QStringLiteral("3"));
            QVERIFY(!r.value(0).isNull() && !r.value(1).isNull());
            held -= disposed[i];
        }
        const auto state = assets::currentState(conn(), zcid);
        QVERIFY(state);
        QCOMPARE(state->sl, double(held));
        QCOMPARE(state->yz, valueLeft);
        QCOMPARE(state->yz_sf, valueLeft);
    }

    void changeAddsDifferences()
    {
        assets::AssetCard card;
        assets::AssetFigures f;
        validMachine(card, f);
        f.ljzj = 20000;
        const int zcid = assets::saveNewAsset(conn(), kFirm, card, f);
        assets::AssetFigures diff;
        diff.yz = 5000;
        diff.yjsynx = 2;
        diff.yjsynx_sf = 0.4;   // a whole number of years under straight line
        assets::saveChange(conn(), zcid, QDate(2008, 7, 1), QStringLiteral("改良"), diff, QStringLiteral("2"),
                           QString(), QStringLiteral("小时"));
        const auto state = assets::currentState(conn(), zcid);
        QCOMPARE(state->yz, 105000.0);
        QCOMPARE(state->ljzj, 20000.0);
        QCOMPARE(state->yjsynx, 12.0);
        QCOMPARE(state->yjsynx_sf, 10.4);   // a total workload is kept as entered
        QCOMPARE(state->ljzjff_sf, QStringLiteral("2"));
        QCOMPARE(state->gzldw_sf, QStringLiteral("小时"));
        QCOMPARE(state->sl, 1.0);
    }

    // A statement that fails half-way leaves nothing of the save behind.
    void savesAreWholeOrNothing_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("event");   // the write refused
        QTest::addColumn<QString>("table");
        QTest::newRow("new asset") << "new" << "insert" << "Zovo_zc_bdxx";
        QTest::newRow("change") << "change" << "insert" << "Zovo_zc_bdxx";
        QTest::newRow("disposal") << "disposal" << "insert" << "Zovo_zc_bdxx";
        QTest::newRow("delete") << "delete" << "delete" << "Zovo_zc_gzl";
    }
    void savesAreWholeOrNothing()
    {
        QFETCH(QString, operation);
        QFETCH(QString, event);
        QFETCH(QString, table);
        assets::AssetCard card;
        assets::AssetFigures f;
        validMachine(card, f);
        f.sl = 2;
        const int zcid = assets::saveNewAsset(conn(), kFirm, card, f);
        addWorkload(kFirm, zcid, QStringLiteral("2008-01-01"), 1, 1);
        const QString before = everything();
        testkit::refuseWrites(*conn(), QStringLiteral("refuse"), event, table, QString(), QStringLiteral("refused"));
        bool thrown = false;
        try {
            card.zcbm = QStringLiteral("M-02");
            if (operation == QLatin1String("new"))
                assets::saveNewAsset(conn(), kFirm, card, f);
            else if (operation == QLatin1String("change"))
                assets::saveChange(conn(), zcid, QDate(2008, 7, 1), QString(), assets::AssetFigures{}, QStringLiteral("1"), {}, {});
            else if (operation == QLatin1String("disposal"))
                assets::saveDisposal(conn(), zcid, QDate(2008, 7, 1), QString(), 2, 1);
            else
                assets::deleteAsset(conn(), zcid);
        } catch (const sqlsrv::DbError &) {
            thrown = true;
        }
        testkit::allowWrites(*conn(), QStringLiteral("refuse"), table);
        QVERIFY(thrown);
        QVERIFY(!conn()->inTransaction());
        QCOMPARE(everything(), before);
    }

    void deleteRemovesRecordsCardAndWorkloads()
    {
        assets::AssetCard card;
        assets::AssetFigures f;
        validMachine(card, f);
        const int zcid = assets::saveNewAsset(conn(), kFirm, card, f);
        assets::saveDisposal(conn(), zcid, QDate(2008, 6, 1), QString(), 1, 1);
        addWorkload(kFirm, zcid, QStringLiteral("2008-01-01"), 1, 1);
        card.zcbm = QStringLiteral("K-1");
        const int kept = assets::saveNewAsset(conn(), kFirm, card, f);
        assets::deleteAsset(conn(), zcid);
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_bdxx where zcid=?"), {zcid}).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_jbxx where zcid=?"), {zcid}).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_gzl where zcid=?"), {zcid}).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_bdxx where zcid=?"), {kept}).toInt(), 1);
    }

    void defaultDate_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("year");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("ordinary day") << QDate(2012, 7, 15) << 2009 << QDate(2009, 7, 15);
        QTest::newRow("29 February in a leap year") << QDate(2012, 2, 29) << 2008 << QDate(2008, 2, 29);
        QTest::newRow("29 February in a common year") << QDate(2012, 2, 29) << 2009 << QDate(2009, 2, 28);
    }
    void defaultDate()
    {
        QFETCH(QDate, today);
        QFETCH(int, year);
        QFETCH(QDate, expected);
        desk::FixedClock clock(QDateTime(today, QTime(9, 0)));
        QCOMPARE(assets::defaultDateInYear(year), expected);
    }
};

QTEST_MAIN(TestAssetRecords)
#include "tst_assetrecords.moc"
