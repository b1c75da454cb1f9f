// The guard that keeps depreciated and later-changed history intact: which
// operation it refuses, with which message, and which it lets through.

#include "assetfixture.h"
#include "assetguard.h"
#include "sharedglobals.h"
#include "testkit.h"

#include <QtTest>

using namespace assetfixture;

namespace {
const int kFirm = 7;
const int kOtherFirm = 8;
}

class TestAssetGuard : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;

private slots:
    void initTestCase()
    {
        TESTKIT_REQUIRE_ENGINE();
        sb = openSandbox(kFirm);
    }
    void cleanupTestCase() { closeSandbox(sb); }
    void init() { clearAssets(); }

    void guard_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("changeDate");     // a change record of the asset on that date, or none
        QTest::addColumn<QString>("depreciated");    // "asset", "firm" (another asset of the firm), "other firm" or none
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("message");        // empty: allowed
        const QDate none = assets::guardNoDate();
        const QDate june30(2008, 6, 30), july1(2008, 7, 1);
        QTest::newRow("edit a fresh asset") << "update" << "" << "" << none << "";
        QTest::newRow("edit after a change") << "update" << "2008-07-01" << "" << none << "该资产已经存在变动记录，不能进行修改！";
        QTest::newRow("edit a depreciated asset") << "update" << "" << "asset" << none << "该资产已经折旧，不能进行修改！请先在“折旧摊销”中点击“取消折旧”，修改后再重新折旧摊销。";
        QTest::newRow("edit while another asset is depreciated") << "update" << "" << "firm" << none << "";
        QTest::newRow("change before a later change") << "biandong" << "2008-07-01" << "" << june30 << "该资产在此期间后已经变动，不能再次变动！";
        QTest::newRow("change on the day of a change") << "biandong" << "2008-07-01" << "" << july1 << "";
        QTest::newRow("change a depreciated asset") << "biandong" << "" << "asset" << none << "该资产本年度已经折旧摊销，不能变动！请先在“折旧摊销”中点击“取消折旧”，变动后再重新折旧摊销。";
        QTest::newRow("change a fresh asset") << "biandong" << "" << "" << none << "";
        // Dated before the asset entered (2008-01-10): nothing was changed yet, the date is wrong.
        QTest::newRow("change dated before the entry") << "biandong" << "" << "" << QDate(2008, 1, 9)
                                                       << "变动日期不能早于该资产的入账日期2008-01-10，请重新选择变动日期！";
        QTest::newRow("dispose dated before the entry") << "ql" << "" << "" << QDate(2007, 12, 31)
                                                        << "清理日期不能早于该资产的入账日期2008-01-10，请重新选择清理日期！";
        QTest::newRow("dispose before a later change") << "ql" << "2008-07-01" << "" << june30 << "该资产在此期间后已经变动，不能进行清理！";
        QTest::newRow("dispose of a depreciated asset") << "ql" << "" << "asset" << july1 << "该资产本年度已经折旧摊销，不能进行清理！请先在“折旧摊销”中点击“取消折旧”，清理后再重新折旧摊销。";
        QTest::newRow("dispose of a fresh asset") << "ql" << "" << "" << july1 << "";
        QTest::newRow("delete a depreciated asset") << "del" << "" << "asset" << none << "该资产已经折旧，不能进行删除！请先在“折旧摊销”中点击“取消折旧”，删除后再重新折旧摊销。";
        QTest::newRow("delete a changed asset") << "del" << "2008-07-01" << "" << none << "";
        QTest::newRow("add while the firm is depreciated") << "add" << "" << "firm" << none << "该纳税人资产已经折旧，不能进行增加！请先在“折旧摊销”中点击“取消折旧”，增加资产后再重新折旧摊销。";
        QTest::newRow("add while another firm is depreciated") << "add" << "" << "other firm" << none << "";
        QTest::newRow("unknown kind") << "Update" << "" << "asset" << none << "";
    }
    void guard()
    {
        QFETCH(QString, kind);
        QFETCH(QString, changeDate);
        QFETCH(QString, depreciated);
        QFETCH(QDate, date);
        QFETCH(QString, message);
        const Side s{QStringLiteral("1"), 1000, 0, 0, 5, 0};
        const int asset = addAsset(kFirm, QStringLiteral("G1"), QStringLiteral("1"), QStringLiteral("2008-01-10"), 1, s, s);
        const int sibling = addAsset(kFirm, QStringLiteral("G2"), QStringLiteral("1"), QStringLiteral("2008-01-10"), 1, s, s);
        const int stranger = addAsset(kOtherFirm, QStringLiteral("G3"), QStringLiteral("1"), QStringLiteral("2008-01-10"), 1, s, s);
        if (!changeDate.isEmpty())
            addRecord(asset, QStringLiteral("2"), changeDate, 0, QString(), Side{QStringLiteral("1")}, Side{QStringLiteral("1")});
        if (depreciated == QLatin1String("asset"))
            addDepreciationMonth(kFirm, asset, QStringLiteral("2008-01-31"));
        else if (depreciated == QLatin1String("firm"))
            addDepreciationMonth(kFirm, sibling, QStringLiteral("2008-01-31"));
        else if (depreciated == QLatin1String("other firm"))
            addDepreciationMonth(kOtherFirm, stranger, QStringLiteral("2008-01-31"));
        if (!message.isEmpty())
            sb->boxes.expect(message);
        const int id = kind == QLatin1String("add") ? kFirm : asset;
        QCOMPARE(assets::check_cz(core::DMSds->Conn, id, kind, date), message.isEmpty());
        TESTKIT_VERIFY_BOXES(*sb);
        sb->boxes.clear();
    }
};

QTEST_MAIN(TestAssetGuard)
#include "tst_assetguard.moc"
