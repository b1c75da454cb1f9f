// Depreciation by method and the yearly run: amounts computed by hand for
// every method, entries during the year, a change, a partial disposal and
// workload assets, compared to the cent; the run's replacement of the year in
// one transaction, its cancellation and its refusals.

#include "assetfixture.h"
#include "depreciation.h"
#include "frm_sds_gzllr.h"
#include "frm_sds_zjtx.h"
#include "frm_zc_zcwh.h"
#include "sharedglobals.h"
#include "testkit.h"

#include <QComboBox>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <cmath>
#include <functional>

using namespace assetfixture;

namespace {
const int kFirm = 7;
const int kOtherFirm = 8;
const double kNoRow = -1;

using Months = QVector<double>;

Months same(double amount, int from = 1)
{
    Months m(12, kNoRow);
    for (int i = from; i <= 12; ++i)
        m[i - 1] = amount;
    return m;
}

Months with(Months m, std::initializer_list<std::pair<int, double>> months)
{
    for (const auto &[month, amount] : months)
        m[month - 1] = amount;
    return m;
}

// One worked case: how the asset is set up, and the amounts of months 1 to 12
// (kNoRow where the run writes no row), book and tax.
struct WorkedCase {
    const char *name;
    std::function<void()> setup;
    Months book;
    Months tax;
};

Side side(const char *method, double yz, double ljzj, double czl, double life, qint64 done)
{
    return Side{QString::fromLatin1(method), yz, ljzj, czl, life, done};
}

const QString kEarlier = QStringLiteral("2007-06-01");

std::vector<WorkedCase> workedCases()
{
    return {
        {"straight line both sides",
         [] { addAsset(kFirm, "A1", "1", kEarlier, 1, side("1", 100000, 0, 0.05, 5, 0), side("1", 100000, 0, 0.05, 5, 0)); },
         same(1583.33), same(1583.33)},
        {"declining balance first year, tax straight line",
         [] { addAsset(kFirm, "A2", "1", kEarlier, 1, side("2", 100000, 0, 0.05, 5, 0), side("1", 100000, 0, 0.05, 5, 0)); },
         same(3333.33), same(1583.33)},
        // 36000.00 after 30 declining months: months 1-6 (R 30 to 25) are the third year, 36000.00 x 2 / 60
        // = 1200.00; month 7 (R = 24) starts the last two years: the net value 100000.00 - 60000.00 - 7200.00
        // = 32800.00 less the salvage 5000.00 spread over 24 months, 27800.00 / 24 = 1158.33 a month.
        {"declining balance switches to the even spread in the year",
         [] { addAsset(kFirm, "A3", "1", kEarlier, 1, side("2", 100000, 60000, 0.05, 5, 30), side("1", 100000, 60000, 0.05, 5, 30)); },
         with(same(1200.00), {{7, 1158.33}, {8, 1158.33}, {9, 1158.33}, {10, 1158.33}, {11, 1158.33}, {12, 1158.33}}),
         same(1583.33)},
        // 36 of 60 months done (40000.00 + 24000.00 + 14400.00 = 78400.00): the net value 21600.00 less the
        // salvage 5000.00 over the 24 months left, 16600.00 / 24 = 691.67 a month, 8300.04 in the year; the
        // net value ends at 13299.96, above the salvage value (the whole life's 1583.33 a month would have
        // taken it to 4183.37 after eleven months). The tax side, straight line, stops as before once the
        // net value is below the salvage value: 10 x 1583.33 leaves 766.70 above it, month 11 takes the
        // full amount, month 12 nothing.
        {"declining balance last two years spread the net value evenly",
         [] { addAsset(kFirm, "A4", "1", kEarlier, 1, side("2", 100000, 78400, 0.05, 5, 36), side("1", 100000, 78400, 0.05, 5, 36)); },
         same(691.67), with(same(1583.33), {{12, 0}})},
        // The final year of that asset: 48 done, net 13299.96; (13299.96 - 5000.00) / 12 = 691.663 = 691.66 a
        // month, months 1-11 7608.26, month 12 the rest 8299.96 - 7608.26 = 691.70, down to exactly 5000.00.
        // Tax 10 years straight line: 95000.00 / 120 = 791.67 a month, 48 of 120 months done.
        {"declining balance last year ends at the salvage value",
         [] { addAsset(kFirm, "A4b", "1", kEarlier, 1, side("2", 100000, 86700.04, 0.05, 5, 48), side("1", 100000, 38000.16, 0.05, 10, 48)); },
         with(same(691.66), {{12, 691.70}}), same(791.67)},
        {"sum of the years' digits second year",
         [] { addAsset(kFirm, "A5", "1", kEarlier, 1, side("3", 100000, 19000, 0.05, 5, 12), side("1", 100000, 19000, 0.05, 5, 12)); },
         same(2111.11), same(1583.33)},
        {"last month takes the exact rest",
         [] { addAsset(kFirm, "A6", "1", kEarlier, 1, side("1", 12000, 11000, 0.05, 5, 58), side("1", 12000, 11020, 0.05, 5, 58)); },
         with(same(0), {{1, 190.00}, {2, 210.00}}), with(same(0), {{1, 190.00}, {2, 190.00}})},
        {"sum of the years' digits last month rest",
         [] { addAsset(kFirm, "A7", "1", kEarlier, 1, side("3", 100000, 94472.26, 0.05, 5, 59), side("1", 100000, 94472.26, 0.05, 5, 59)); },
         with(same(0), {{1, 527.74}}), with(same(0), {{1, 527.74}})},
        // A machine put to use on 15 March: depreciated from the month after (实施条例 art. 59), April to
        // December, 36000.00 x 95% / 36 = 950.00 a month, 8550.00 in the year.
        {"entered in March of the year",
         [] { addAsset(kFirm, "A8", "1", QStringLiteral("2008-03-15"), 1, side("1", 36000, 0, 0.05, 3, 0), side("1", 36000, 0, 0.05, 3, 0)); },
         same(950.00, 4), same(950.00, 4)},
        // Entered in December: its first month is January of the next year.
        {"fixed asset entered in December",
         [] { addAsset(kFirm, "A8b", "1", QStringLiteral("2008-12-01"), 1, side("1", 36000, 0, 0.05, 3, 0), side("1", 36000, 0, 0.05, 3, 0)); },
         Months(12, kNoRow), Months(12, kNoRow)},
        // A patent bought on 15 March is amortised from March (实施条例 art. 67; 应用指南: from the month it
        // arrives): 12000.00 / 120 = 100.00 a month, ten months.
        {"intangible entered in March",
         [] { addAsset(kFirm, "I1", "3", QStringLiteral("2008-03-15"), 1, side("1", 12000, 0, 0, 10, 0), side("1", 12000, 0, 0, 10, 0), QStringLiteral("302")); },
         same(100.00, 3), same(100.00, 3)},
        {"entered the next year",
         [] { addAsset(kFirm, "A9", "1", QStringLiteral("2009-01-10"), 1, side("1", 36000, 0, 0.05, 3, 0), side("1", 36000, 0, 0.05, 3, 0)); },
         Months(12, kNoRow), Months(12, kNoRow)},
        {"book workload, tax straight line",
         [] {
             const int z = addAsset(kFirm, "W1", "1", kEarlier, 1, side("4", 10000, 0, 0, 1000, 0), side("1", 10000, 0, 0, 5, 0));
             addWorkload(kFirm, z, QStringLiteral("2008-01-01"), 100, 0);
             addWorkload(kFirm, z, QStringLiteral("2008-03-01"), 250.5, 0);
         },
         with(same(0), {{1, 1000.00}, {3, 2505.00}}), same(166.67)},
        {"workload rounded apart on the two sides",
         [] {
             const int z = addAsset(kFirm, "W2", "1", kEarlier, 1, side("4", 10000, 0, 0, 1000, 0), side("2", 10000, 0, 0, 1000, 0));
             addWorkload(kFirm, z, QStringLiteral("2008-01-01"), 12.345, 12.345);
         },
         with(same(0), {{1, 123.45}}), with(same(0), {{1, 123.50}})},
        // A total workload is the figure the card holds: 10000.00 / 1000.5 x 100 = 999.50025, 999.50 (not
        // 10000.00 / 1001 x 100 = 999.00 of a total rounded to whole units).
        {"workload total with a fraction",
         [] {
             const int z = addAsset(kFirm, "W4", "1", kEarlier, 1, side("4", 10000, 0, 0, 1000.5, 0), side("1", 10000, 0, 0, 5, 0));
             addWorkload(kFirm, z, QStringLiteral("2008-01-01"), 100, 0);
         },
         with(same(0), {{1, 999.50}}), same(166.67)},
        // Units beyond 32 bits: 5,000,000,000 in all, 3,000,000,000 done; 100,000,000 in January on both
        // sides: 95000.00 / 5e9 x 1e8 = 1900.00.
        {"workload beyond 32 bits",
         [] {
             const int z = addAsset(kFirm, "W5", "1", kEarlier, 1, side("4", 100000, 0, 0.05, 5e9, 3000000000),
                                    side("2", 100000, 0, 0.05, 5e9, 3000000000));
             addWorkload(kFirm, z, QStringLiteral("2008-01-01"), 1e8, 1e8);
         },
         with(same(0), {{1, 1900.00}}), with(same(0), {{1, 1900.00}})},
        {"workload stops at the salvage value",
         [] {
             const int z = addAsset(kFirm, "W3", "1", kEarlier, 1, side("4", 10000, 8800, 0.1, 1000, 0), side("1", 10000, 8800, 0.1, 5, 0));
             addWorkload(kFirm, z, QStringLiteral("2008-01-01"), 50, 0);
             addWorkload(kFirm, z, QStringLiteral("2008-02-01"), 50, 0);
         },
         with(same(0), {{1, 450.00}}), with(same(0), {{1, 150.00}, {2, 150.00}})},
        // A fixed asset increased in a month is depreciated on the increase from the next month (应用指南):
        // 12000.00 / 120 = 100.00 a month to June, then 18000.00 / 120 = 150.00 from July.
        {"value raised by a change in June",
         [] {
             const int z = addAsset(kFirm, "C1", "1", QStringLiteral("2007-01-01"), 1, side("1", 12000, 0, 0, 10, 0), side("1", 12000, 0, 0, 10, 0));
             addRecord(z, QStringLiteral("2"), QStringLiteral("2008-06-15"), 0, QStringLiteral("101"),
                       side("1", 6000, 0, 0, 0, 0), side("1", 6000, 0, 0, 0, 0));
         },
         with(same(150.00), {{1, 100.00}, {2, 100.00}, {3, 100.00}, {4, 100.00}, {5, 100.00}, {6, 100.00}}),
         with(same(150.00), {{1, 100.00}, {2, 100.00}, {3, 100.00}, {4, 100.00}, {5, 100.00}, {6, 100.00}})},
        // Dated on 1 July, the change is still one made in July: 100.00 to July, 150.00 from August.
        {"value raised by a change on the first of July",
         [] {
             const int z = addAsset(kFirm, "C2", "1", QStringLiteral("2007-01-01"), 1, side("1", 12000, 0, 0, 10, 0), side("1", 12000, 0, 0, 10, 0));
             addRecord(z, QStringLiteral("2"), QStringLiteral("2008-07-01"), 0, QStringLiteral("101"),
                       side("1", 6000, 0, 0, 0, 0), side("1", 6000, 0, 0, 0, 0));
         },
         with(same(100.00), {{8, 150.00}, {9, 150.00}, {10, 150.00}, {11, 150.00}, {12, 150.00}}),
         with(same(100.00), {{8, 150.00}, {9, 150.00}, {10, 150.00}, {11, 150.00}, {12, 150.00}})},
        // A fixed asset reduced in a month is depreciated for that whole month: 9000.00 / 60 = 150.00 to
        // April, then the two units left 6000.00 / 60 = 100.00.
        {"one of three units disposed of in April",
         [] {
             const int z = addAsset(kFirm, "D1", "1", kEarlier, 3, side("1", 9000, 0, 0, 5, 0), side("1", 9000, 0, 0, 5, 0));
             addRecord(z, QStringLiteral("3"), QStringLiteral("2008-04-10"), -1, QStringLiteral("101"),
                       side("1", -3000, 0, 0, 0, 0), side("1", -3000, 0, 0, 0, 0));
         },
         with(same(100.00), {{1, 150.00}, {2, 150.00}, {3, 150.00}, {4, 150.00}}),
         with(same(100.00), {{1, 150.00}, {2, 150.00}, {3, 150.00}, {4, 150.00}})},
        // One of two units disposed of on 30 September: September still takes the whole 6000.00 / 60 =
        // 100.00, October on the unit left 50.00.
        {"one of two units disposed of on the last day of September",
         [] {
             const int z = addAsset(kFirm, "D3", "1", kEarlier, 2, side("1", 6000, 0, 0, 5, 0), side("1", 6000, 0, 0, 5, 0));
             addRecord(z, QStringLiteral("3"), QStringLiteral("2008-09-30"), -1, QStringLiteral("101"),
                       side("1", -3000, 0, 0, 0, 0), side("1", -3000, 0, 0, 0, 0));
         },
         with(same(100.00), {{10, 50.00}, {11, 50.00}, {12, 50.00}}),
         with(same(100.00), {{10, 50.00}, {11, 50.00}, {12, 50.00}})},
        // Disposed of wholly on 1 February: January and February at 6000.00 / 60 = 100.00, then nothing.
        {"whole asset disposed of",
         [] {
             const int z = addAsset(kFirm, "D2", "1", kEarlier, 2, side("1", 6000, 0, 0, 5, 0), side("1", 6000, 0, 0, 5, 0));
             addRecord(z, QStringLiteral("3"), QStringLiteral("2008-02-01"), -2, QStringLiteral("101"),
                       side("1", -6000, 0, 0, 0, 0), side("1", -6000, 0, 0, 0, 0));
         },
         with(same(0), {{1, 100.00}, {2, 100.00}}), with(same(0), {{1, 100.00}, {2, 100.00}})},
        // Three units, 36000.00, no salvage, 48 of 60 months done (28800.00): 600.00 a month. One unit
        // disposed of on 15 June (-12000.00, -9600.00): June is still the three units' 600.00; from July
        // the two units left take 24000.00 / 60 = 400.00 a month to the end of their life in December
        // (R = 1: 24000.00 - 19200.00 - their share of January-November, 3600.00 x 2/3 + 5 x 400.00 =
        // 4400.00, leaves 400.00). The year: 6 x 600.00 + 6 x 400.00 = 6000.00; the disposed unit's
        // share of January-June (6 x 200.00) left with it. (Counting all three units' January-June in
        // the two units' net value stopped them after October.)
        {"partial disposal: the units left go on to their full share",
         [] {
             const int z = addAsset(kFirm, "D4", "1", kEarlier, 3, side("1", 36000, 28800, 0, 5, 48), side("1", 36000, 28800, 0, 5, 48));
             addRecord(z, QStringLiteral("3"), QStringLiteral("2008-06-15"), -1, QStringLiteral("101"),
                       side("1", -12000, -9600, 0, 0, 48), side("1", -12000, -9600, 0, 0, 48));
         },
         with(same(400.00), {{1, 600.00}, {2, 600.00}, {3, 600.00}, {4, 600.00}, {5, 600.00}, {6, 600.00}}),
         with(same(400.00), {{1, 600.00}, {2, 600.00}, {3, 600.00}, {4, 600.00}, {5, 600.00}, {6, 600.00}})},
        {"unknown method and a life of 0",
         [] { addAsset(kFirm, "X1", "1", kEarlier, 1, side("7", 5000, 0, 0, 5, 0), side("1", 5000, 0, 0, 0, 0)); },
         same(0), same(0)},
        // Unknown method codes in the asset's last month (R = 1 in January): still 0, not the rest
        // 12000.00 - 11000.00 - 600.00 = 400.00.
        {"unknown method in the last month",
         [] { addAsset(kFirm, "X2", "1", kEarlier, 1, side("7", 12000, 11000, 0.05, 5, 59), side("3", 12000, 11000, 0.05, 5, 59)); },
         same(0), same(0)},
    };
}
} // namespace

class TestAssetDepreciation : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;

    static Months runAmounts(int zcid, const char *column)
    {
        Months m(12, kNoRow);
        QSqlQuery q = exec(QStringLiteral("select zjrq, %1 from zovo_zc_zjxx where zcid = ? order by zjrq").arg(QLatin1String(column)),
                           {zcid});
        while (q.next())
            m[QDate::fromString(q.value(0).toString(), QStringLiteral("yyyy-MM-dd")).month() - 1] = q.value(1).toDouble();
        return m;
    }
    static bool runYear(QString *message = nullptr)
    {
        assets::DepreciationRun run(*core::DMSds->Conn, kFirm, 2008);
        QString text;
        if (!run.compute(&text)) {
            if (message)
                *message = text;
            return false;
        }
        run.write();
        return true;
    }
    static void compareMonths(const Months &actual, const Months &expected, const char *sideName)
    {
        for (int i = 0; i < 12; ++i) {
            const bool ok = (expected[i] == kNoRow) ? actual[i] == kNoRow
                                                    : actual[i] != kNoRow && std::fabs(actual[i] - expected[i]) < 1e-6;
            QVERIFY2(ok, qPrintable(QStringLiteral("%1 side, month %2: %3 instead of %4")
                                        .arg(QLatin1String(sideName)).arg(i + 1).arg(actual[i], 0, 'f', 6)
                                        .arg(expected[i], 0, 'f', 2)));
        }
    }

private slots:
    void initTestCase()
    {
        TESTKIT_REQUIRE_ENGINE();
        sb = openSandbox(kFirm);
    }
    void cleanupTestCase() { closeSandbox(sb); }
    void init() { clearAssets(); }

    void monthlyAmountByMethod_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("net");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("remaining");
        QTest::addColumn<double>("workload");
        QTest::addColumn<QString>("side");
        QTest::addColumn<double>("expected");
        const QString kj = QStringLiteral("kj"), sf = QStringLiteral("sf");
        QTest::newRow("book straight line") << 1 << 0.05 << 100000.0 << 100000.0 << 60 << 30 << 0.0 << kj << 1583.33;
        QTest::newRow("tax straight line") << 1 << 0.05 << 100000.0 << 100000.0 << 60 << 30 << 0.0 << sf << 1583.33;
        QTest::newRow("declining year 1 start") << 2 << 0.05 << 100000.0 << 100000.0 << 60 << 60 << 0.0 << kj << 3333.33;
        QTest::newRow("declining year 1 end") << 2 << 0.05 << 100000.0 << 70000.0 << 60 << 49 << 0.0 << kj << 3333.33;
        QTest::newRow("declining year 2 start") << 2 << 0.05 << 100000.0 << 60000.0 << 60 << 48 << 0.0 << kj << 2000.00;
        QTest::newRow("declining year 2 end") << 2 << 0.05 << 100000.0 << 40000.0 << 60 << 37 << 0.0 << kj << 2000.00;
        QTest::newRow("declining year 3") << 2 << 0.05 << 100000.0 << 30000.0 << 60 << 36 << 0.0 << kj << 1200.00;
        QTest::newRow("declining year 3 end") << 2 << 0.05 << 100000.0 << 30000.0 << 60 << 25 << 0.0 << kj << 1200.00;
        // The last two years spread the net value less the salvage value evenly: (21600.00 - 5000.00) / 24
        // = 691.67; (8000.00 - 5000.00) / 2 = 1500.00.
        QTest::newRow("declining last 24 months") << 2 << 0.05 << 100000.0 << 21600.0 << 60 << 24 << 0.0 << kj << 691.67;
        QTest::newRow("declining month before last") << 2 << 0.05 << 100000.0 << 8000.0 << 60 << 2 << 0.0 << kj << 1500.00;
        QTest::newRow("digits year 1") << 3 << 0.05 << 100000.0 << 100000.0 << 60 << 60 << 0.0 << kj << 2638.89;
        QTest::newRow("digits year 1 end") << 3 << 0.05 << 100000.0 << 80000.0 << 60 << 49 << 0.0 << kj << 2638.89;
        QTest::newRow("digits year 2") << 3 << 0.05 << 100000.0 << 60000.0 << 60 << 48 << 0.0 << kj << 2111.11;
        QTest::newRow("digits year 2 end") << 3 << 0.05 << 100000.0 << 60000.0 << 60 << 37 << 0.0 << kj << 2111.11;
        QTest::newRow("digits year 5") << 3 << 0.05 << 100000.0 << 8000.0 << 60 << 12 << 0.0 << kj << 527.78;
        QTest::newRow("digits year 5 end") << 3 << 0.05 << 100000.0 << 6000.0 << 60 << 2 << 0.0 << kj << 527.78;
        QTest::newRow("book workload unrounded") << 4 << 0.05 << 100000.0 << 100000.0 << 200000 << 1 << 1234.5 << kj << 586.3875;
        QTest::newRow("tax workload unrounded") << 2 << 0.05 << 100000.0 << 100000.0 << 200000 << 1 << 1234.5 << sf << 586.3875;
        QTest::newRow("book workload none this month") << 4 << 0.05 << 100000.0 << 100000.0 << 200000 << 1 << 0.0 << kj << 0.0;
        QTest::newRow("net value below salvage") << 1 << 0.05 << 100000.0 << 4999.99 << 60 << 30 << 0.0 << kj << 0.0;
        QTest::newRow("unknown book method") << 7 << 0.05 << 100000.0 << 100000.0 << 60 << 30 << 0.0 << kj << 0.0;
        QTest::newRow("tax has no declining balance") << 3 << 0.05 << 100000.0 << 100000.0 << 60 << 30 << 0.0 << sf << 0.0;
    }
    void monthlyAmountByMethod()
    {
        QFETCH(int, method);
        QFETCH(double, rate);
        QFETCH(double, value);
        QFETCH(double, net);
        QFETCH(int, total);
        QFETCH(int, remaining);
        QFETCH(double, workload);
        QFETCH(QString, side);
        QFETCH(double, expected);
        const double amount = assets::F_jtzj(method, rate, value, net, total, remaining, workload, side);
        QVERIFY2(std::fabs(amount - expected) < 1e-9, qPrintable(QString::number(amount, 'f', 8)));
    }

    void workedYear_data()
    {
        QTest::addColumn<int>("index");
        const auto cases = workedCases();
        for (int i = 0; i < int(cases.size()); ++i)
            QTest::newRow(cases[i].name) << i;
    }
    void workedYear()
    {
        QFETCH(int, index);
        const WorkedCase c = workedCases()[index];
        c.setup();
        // Another firm's asset must neither be depreciated with this firm's nor disturb it.
        const int other = addAsset(kOtherFirm, "O1", "1", kEarlier, 1, side("1", 1200, 0, 0, 1, 0), side("1", 1200, 0, 0, 1, 0));
        QVERIFY(runYear());
        const int zcid = scalar(QStringLiteral("select min(zcid) from Zovo_zc_jbxx where nsrid = ?"), {kFirm}).toInt();
        compareMonths(runAmounts(zcid, "bqzj"), c.book, "book");
        compareMonths(runAmounts(zcid, "bqzj_sf"), c.tax, "tax");
        QCOMPARE(runAmounts(other, "bqzj"), Months(12, kNoRow));
    }

    // The columns of a written month besides the amounts.
    void rowCarriesTheStateOfItsMonth()
    {
        const int z = addAsset(kFirm, "R1", "2", kEarlier, 1, side("1", 9000, 0, 0, 5, 0), side("1", 8000, 0, 0, 4, 0),
                               QStringLiteral("201"));
        addRecord(z, QStringLiteral("2"), QStringLiteral("2008-11-20"), 0, QString(), side("1", 1000, 0, 0, 1, 0),
                  side("1", 0, 0, 0, 0, 0));
        QVERIFY(runYear());
        QSqlQuery q = exec(QStringLiteral("select zjrq, yz, yz_sf, yjsynx, yjsynx_sf, zcdl, zczl from zovo_zc_zjxx "
                                          "where zcid = ? order by zjrq"), {z});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("2008-01-31"));
        QCOMPARE(q.value(1).toDouble(), 9000.0);
        QCOMPARE(q.value(2).toDouble(), 8000.0);
        QCOMPARE(q.value(3).toInt(), 5);
        QCOMPARE(q.value(4).toInt(), 4);
        QCOMPARE(q.value(5).toString(), QStringLiteral("2"));
        QCOMPARE(q.value(6).toString(), QStringLiteral("201"));
        // A biological asset changed on 20 November: November keeps the state at its start, the
        // change shows from December.
        for (int month = 2; month <= 11; ++month)
            QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("2008-11-30"));
        QCOMPARE(q.value(1).toDouble(), 9000.0);
        QCOMPARE(q.value(3).toInt(), 5);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("2008-12-31"));
        QCOMPARE(q.value(1).toDouble(), 10000.0);
        QCOMPARE(q.value(3).toInt(), 6);
        QCOMPARE(q.value(6).toString(), QStringLiteral("0"));   // the change carries no sub-class
    }

    void rerunReplacesTheYearAndCancelKeepsOtherFirms()
    {
        addAsset(kFirm, "A1", "1", kEarlier, 1, side("1", 12000, 0, 0, 5, 0), side("1", 12000, 0, 0, 5, 0));
        const int other = addAsset(kOtherFirm, "O1", "1", kEarlier, 1, side("1", 1200, 0, 0, 1, 0), side("1", 1200, 0, 0, 1, 0));
        addDepreciationMonth(kOtherFirm, other, QStringLiteral("2008-01-31"));
        QVERIFY(runYear());
        const int firstMax = scalar(QStringLiteral("select max(id) from zovo_zc_zjxx where nsrid = ?"), {kFirm}).toInt();
        const double firstSum = scalar(QStringLiteral("select sum(bqzj) from zovo_zc_zjxx where nsrid = ?"), {kFirm}).toDouble();
        QVERIFY(runYear());
        QCOMPARE(scalar(QStringLiteral("select count(*) from zovo_zc_zjxx where nsrid = ?"), {kFirm}).toInt(), 12);
        QCOMPARE(scalar(QStringLiteral("select sum(bqzj) from zovo_zc_zjxx where nsrid = ?"), {kFirm}).toDouble(), firstSum);
        QVERIFY(scalar(QStringLiteral("select min(id) from zovo_zc_zjxx where nsrid = ?"), {kFirm}).toInt() > firstMax);
        assets::cancelDepreciation(*core::DMSds->Conn, kFirm);
        QCOMPARE(scalar(QStringLiteral("select count(*) from zovo_zc_zjxx where nsrid = ?"), {kFirm}).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from zovo_zc_zjxx where nsrid = ?"), {kOtherFirm}).toInt(), 1);
    }

    // Through the form: a failed write, a workload asset without a total and
    // a cancel each say so, and what was written before stays as it was.
    void formKeepsEarlierDepreciation_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<QString>("message");
        QTest::newRow("write fails") << QStringLiteral("write") << QStringLiteral("折旧摊销失败！\n");
        QTest::newRow("workload total 0") << QStringLiteral("workload")
                                          << QStringLiteral("资产编码为[W0]的资产按工作量法折旧，但预计工作总量为0");
    }
    void formKeepsEarlierDepreciation()
    {
        QFETCH(QString, trouble);
        QFETCH(QString, message);
        addAsset(kFirm, "A1", "1", kEarlier, 1, side("1", 12000, 0, 0, 5, 0), side("1", 12000, 0, 0, 5, 0));
        QVERIFY(runYear());
        const QString before = rowsText(QStringLiteral("select id, bqzj from zovo_zc_zjxx order by id"));
        // A second asset that the next run cannot write or compute.
        const int z = addAsset(kFirm, trouble == QLatin1String("write") ? "B1" : "W0", "1", kEarlier, 1,
                               side(trouble == QLatin1String("write") ? "1" : "4", 5000, 0, 0, 0, 0), side("1", 5000, 0, 0, 5, 0));
        if (trouble == QLatin1String("write"))
            testkit::refuseWrites(*core::DMSds->Conn, QStringLiteral("refuse_b1"), QStringLiteral("insert"),
                                  QStringLiteral("zovo_zc_zjxx"), QStringLiteral("new.zcid = %1").arg(z),
                                  QStringLiteral("refused"));
        else
            addWorkload(kFirm, z, QStringLiteral("2008-02-01"), 10, 0);
        auto *form = core::newForm<TFrm_Sds_zjtx>();
        form->show();
        sb->boxes.expect(message);
        form->Lsave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(rowsText(QStringLiteral("select id, bqzj from zovo_zc_zjxx order by id")), before);
        QVERIFY(!core::DMSds->Conn->inTransaction());
        testkit::allowWrites(*core::DMSds->Conn, QStringLiteral("refuse_b1"), QStringLiteral("zovo_zc_zjxx"));
        core::freeForm(form);
    }

    // A machine whose life is counted in units of work beyond 32 bits, as a
    // person enters it: the card (typed grouped), an edit of its value, the
    // month's workloads, the run. Stored and read back whole at every step.
    // Hand calculation: (1 - 5%) x 120,000.00 / 5,000,000,000 units = 0.0000228
    // a unit; January 100,000,000 units 2,280.00, February 250,000,000 units
    // 5,700.00 (book); the tax side 100,000,000 in January, 2,280.00.
    void aWorkloadBeyond32BitsThroughTheWindows()
    {
        TFrm_zc_zcwh *card = openCard(kFirm, QStringLiteral("Add"));
        auto type = [&card](const char *field, const QString &text) { assetfixture::type(card, QLatin1String(field), text); };
        auto method = [](QComboBox *box, const char *code) {
            box->setCurrentIndex(box->findData(QLatin1String(code)));
            emit box->activated(box->currentIndex());
        };
        card->Chk_AutoAdd->setChecked(false);
        card->Date_rzsj->setDate(QDate(2007, 6, 1));
        card->Cmb_zcxl->setCurrentIndex(card->Cmb_zcxl->findData(QStringLiteral("102")));
        type("zcbm", QStringLiteral("W-5"));
        type("zcmc", QStringLiteral("挖掘机"));
        type("sl", QStringLiteral("1"));
        method(card->Cmb_zjff, "4");
        method(card->Cmb_zjff_sf, "2");
        type("yz", QStringLiteral("100,000"));
        type("czl", QStringLiteral("5"));
        type("yjsynx", QStringLiteral("5,000,000,000"));
        type("yzjqj", QStringLiteral("3,000,000,000"));
        type("gzldw", QStringLiteral("小时"));
        type("gzldw_sf", QStringLiteral("小时"));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        card->LSave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        core::freeForm(card);
        const int zcid = scalar(QStringLiteral("select zcid from Zovo_zc_jbxx where zcbm = 'W-5'")).toInt();
        const QString stateSql = QStringLiteral("select yjsynx, yjsynx_sf, yzjqj, yzjqj_sf, yz from v_zc_jbxx where zcid = ?");
        auto state = [&] {
            QSqlQuery q = exec(stateSql, {zcid});
            return q.next() ? QVariantList{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong(),
                                           q.value(3).toLongLong(), q.value(4).toDouble()}
                            : QVariantList();
        };
        QCOMPARE(state(), (QVariantList{5000000000LL, 5000000000LL, 3000000000LL, 3000000000LL, 100000.0}));

        // An edit of the value keeps the units done as they are.
        card = openCard(kFirm, QStringLiteral("Update"), zcid);
        type("yz", QStringLiteral("120,000"));
        type("yz_sf", QStringLiteral("120,000"));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        card->LSave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        core::freeForm(card);
        QCOMPARE(state(), (QVariantList{5000000000LL, 5000000000LL, 3000000000LL, 3000000000LL, 120000.0}));

        auto *entry = core::newForm<TFrm_sds_gzllr>();
        entry->show();
        QCOMPARE(entry->dxDBGrid_gzl->rowCount(), 12);
        entry->dxDBGrid_gzl->item(0, 2)->setText(QStringLiteral("100,000,000"));
        entry->dxDBGrid_gzl->item(0, 4)->setText(QStringLiteral("100,000,000"));
        entry->dxDBGrid_gzl->item(1, 2)->setText(QStringLiteral("250,000,000"));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        entry->INextClick();
        TESTKIT_VERIFY_BOXES(*sb);
        core::freeForm(entry);

        auto *run = core::newForm<TFrm_Sds_zjtx>();
        run->show();
        sb->boxes.expect(QStringLiteral("折旧摊销成功！"));
        run->Lsave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        compareMonths(runAmounts(zcid, "bqzj"), with(same(0), {{1, 2280.00}, {2, 5700.00}}), "book");
        compareMonths(runAmounts(zcid, "bqzj_sf"), with(same(0), {{1, 2280.00}}), "tax");
        QSqlQuery q = exec(QStringLiteral("select distinct yjsynx, yjsynx_sf from zovo_zc_zjxx where zcid = ?"), {zcid});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toLongLong(), 5000000000LL);
        QCOMPARE(q.value(1).toLongLong(), 5000000000LL);
        QVERIFY(!q.next());
        // The window shows the year: 7,980.00 on the book side, 2,280.00 on the tax side.
        QCOMPARE(run->Grid_zjxx->item(0, 3)->text(), QStringLiteral("7,980.00"));
        QCOMPARE(run->Grid_zjxx->item(0, 4)->text(), QStringLiteral("2,280.00"));
        core::freeForm(run);
    }

    // A run that gives no asset a month says so instead of "折旧摊销成功！"
    // over an empty list: a firm without assets, or one whose only asset is
    // a machine entered in December (from the month after it is put to use,
    // 实施条例 art. 59, so from January 2009). An intangible entered in
    // December is amortised from that month: 36000.00 over 10 years is
    // 300.00 in December.
    void aRunWithNothingToDepreciateSaysSo_data()
    {
        QTest::addColumn<int>("assetClass");   // 0: no asset entered
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("months");
        QTest::newRow("no asset") << 0 << QStringLiteral("没有需要折旧摊销的资产，请先在资产管理中录入资产！") << 0;
        QTest::newRow("machine entered in December")
            << 1
            << QStringLiteral("2008年度没有需要折旧摊销的资产，未生成折旧摊销数据。\n"
                              "固定资产和生产性生物资产从投入使用月份的次月起计提折旧：\n"
                              "资产编码为[D-1]的资产2008-12-15入账，从2009年1月起折旧。")
            << 0;
        QTest::newRow("intangible entered in December") << 3 << QStringLiteral("折旧摊销成功！") << 1;
    }
    void aRunWithNothingToDepreciateSaysSo()
    {
        QFETCH(int, assetClass);
        QFETCH(QString, box);
        QFETCH(int, months);
        if (assetClass) {
            sb->boxes.expect(QStringLiteral("保存成功！"));
            enterOnCard(kFirm, {.code = QStringLiteral("D-1"), .name = QStringLiteral("十二月入账"),
                                .entry = QDate(2008, 12, 15), .value = QStringLiteral("36,000"), .assetClass = assetClass});
            TESTKIT_VERIFY_BOXES(*sb);
        }
        auto *form = core::newForm<TFrm_Sds_zjtx>();
        form->show();
        sb->boxes.expect(box);
        form->Lsave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        QVERIFY(form->ProgressBar1->isHidden());
        QCOMPARE(scalar(QStringLiteral("select count(*) from zovo_zc_zjxx")).toInt(), months);
        QCOMPARE(form->Grid_zjxx->rowCount(), months ? 2 : 0);   // the asset and the 合计 line
        if (months) {
            QCOMPARE(scalar(QStringLiteral("select zjrq from zovo_zc_zjxx")).toString(), QStringLiteral("2008-12-31"));
            QCOMPARE(scalar(QStringLiteral("select bqzj from zovo_zc_zjxx")).toDouble(), 300.0);
            QCOMPARE(form->Grid_zjxx->item(0, 3)->text(), QStringLiteral("300.00"));
        }
        core::freeForm(form);
    }

    void formRunsAndCancels()
    {
        addAsset(kFirm, "A1", "1", kEarlier, 1, side("1", 12000, 0, 0, 5, 0), side("1", 12000, 0, 0, 5, 0));
        auto *form = core::newForm<TFrm_Sds_zjtx>();
        form->show();
        sb->boxes.expect(QStringLiteral("折旧摊销成功！"));
        form->Lsave->click();
        QVERIFY(form->ProgressBar1->isHidden());
        QCOMPARE(scalar(QStringLiteral("select count(*) from zovo_zc_zjxx")).toInt(), 12);
        // The form shows what the run wrote: A1, 12000.00 over 60 months, 200.00 a month on both
        // sides, 12 months, 2400.00 in the year; then the 合计 line.
        QTableWidget *grid = form->Grid_zjxx;
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("A1"));
        QCOMPARE(grid->item(0, 2)->text(), QStringLiteral("12"));
        QCOMPARE(grid->item(0, 3)->text(), QStringLiteral("2,400.00"));
        QCOMPARE(grid->item(0, 4)->text(), QStringLiteral("2,400.00"));
        QCOMPARE(grid->item(1, 0)->text(), QStringLiteral("合计"));
        QCOMPARE(grid->item(1, 3)->text(), QStringLiteral("2,400.00"));
        sb->boxes.expect(QStringLiteral("取消折旧摊销成功！"));
        form->Label2->click();
        QCOMPARE(scalar(QStringLiteral("select count(*) from zovo_zc_zjxx")).toInt(), 0);
        QCOMPARE(form->Grid_zjxx->rowCount(), 0);
        TESTKIT_VERIFY_BOXES(*sb);
        core::freeForm(form);
    }
};

QTEST_MAIN(TestAssetDepreciation)
#include "tst_assetdepreciation.moc"
