// Two workstations on one year database: one runs the depreciation while the
// other edits, changes, disposes of, deletes or adds assets. The run reads the
// register under its write lock, and every writer asks the "already
// depreciated" guard again inside its own transaction, so no depreciation is
// written from a card that changed meanwhile and no card lands on an asset
// that was depreciated meanwhile.

#include "assetfixture.h"
#include "assetguard.h"
#include "assetrecords.h"
#include "dberror.h"
#include "frm_sds_zcgl.h"
#include "reportviewer.h"
#include "frm_sds_zcql.h"
#include "frm_sds_zjtx.h"
#include "frm_zc_zcwh.h"
#include "sharedglobals.h"
#include "sqlconnection.h"
#include "testkit.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

using namespace assetfixture;

namespace {
const int kFirm = 7;

Side side(const char *method, double yz, double ljzj, double czl, double life, int done)
{
    return Side{QString::fromLatin1(method), yz, ljzj, czl, life, done};
}

// The other workstation: its own connection to the same year database (on
// its server, or in its data folder), one that gives up quickly when this
// workstation holds the write lock.
struct OtherWorkstation {
    sqlsrv::SqlConnection conn;
    int oldTimeout = sqlsrv::SqlConnection::busyTimeout();
    explicit OtherWorkstation(const testkit::Sandbox &sb)
    {
        sqlsrv::SqlConnection::setBusyTimeout(200);
        conn.setConnectionText(core::Get_ConnStr(sb.server(), core::DMSds->Conn->databaseName()));
        conn.open();
    }
    ~OtherWorkstation() { sqlsrv::SqlConnection::setBusyTimeout(oldTimeout); }
    // The other workstation's depreciation run has written a month of the asset.
    void depreciate(int zcid)
    {
        conn.exec(QStringLiteral("insert into zovo_zc_zjxx (id, nsrid, zcid, zjrq, bqzj, bqzj_sf) "
                                 "select coalesce(max(id), 0) + 1, ?, ?, '2008-01-31', 100, 100 from zovo_zc_zjxx"),
                  {kFirm, zcid});
    }
};

// The other workstation as a program of its own (testkit::OtherProgram):
// logged in to the same year database, it runs the depreciation of the firm
// it was given through its window and prints what the run told. Given
// "edit", an asset, a field and a text after the firm, it opens that
// asset's card instead, types the text into the field and saves, and
// prints what the save told.
int otherWorkstation(const QStringList &args)
{
    testkit::Sandbox sb;   // its own settings (with the test login) and scripted boxes
    sb.boxes.allowAny();
    core::resetLoginState();
    core::GISsnd = 2008;
    core::GVs_NsrID = args.value(2).toInt();
    if (!testkit::otherWorkstationLogin(args))
        return 1;
    if (args.value(3) == QLatin1String("change")) {
        // The change card: each "field=text" typed into the change pages in
        // turn ("zjff_sf=2" chooses the tax method), then saved.
        TFrm_zc_zcwh *card = openCard(core::GVs_NsrID, QStringLiteral("biandong"), args.value(4).toInt());
        for (const QString &entry : args.mid(5)) {
            const QString field = entry.section(QLatin1Char('='), 0, 0);
            const QString text = entry.section(QLatin1Char('='), 1);
            if (field == QLatin1String("zjff_sf")) {
                card->Cmb_bd_zjff_sf->setCurrentIndex(card->Cmb_bd_zjff_sf->findData(text));
                emit card->Cmb_bd_zjff_sf->activated(card->Cmb_bd_zjff_sf->currentIndex());
            } else {
                type(card, field, text);
            }
        }
        card->LSave->click();
        QTextStream(stdout) << sb.boxes.texts().join(QLatin1Char('|')) << Qt::endl;
        core::freeForm(card);
        return 0;
    }
    if (args.value(3) == QLatin1String("dispose")) {
        // The disposal dialog as the list opens it, for the quantity typed.
        const int zcid = args.value(4).toInt();
        auto *dialog = core::newForm<TFrm_Sds_zcql>();
        dialog->ii_Zcid = zcid;
        dialog->idb_Sl = assets::currentState(core::DMSds->Conn, zcid)->sl;
        dialog->show();
        dialog->Date_bdrq->setDate(QDate(2008, 12, 31));
        dialog->cxDBTe_sl->setText(args.value(5));
        emit dialog->cxDBTe_sl->editingFinished();
        dialog->LSave->click();
        QTextStream(stdout) << sb.boxes.texts().join(QLatin1Char('|')) << Qt::endl;
        core::freeForm(dialog);
        return 0;
    }
    if (args.value(3) == QLatin1String("edit")) {
        TFrm_zc_zcwh *card = openCard(core::GVs_NsrID, QStringLiteral("Update"), args.value(4).toInt());
        type(card, args.value(5), args.value(6));
        card->LSave->click();
        QTextStream(stdout) << sb.boxes.texts().join(QLatin1Char('|')) << Qt::endl;
        core::freeForm(card);
        return 0;
    }
    auto *form = core::newForm<TFrm_Sds_zjtx>();
    form->show();
    form->Lsave->click();
    QTextStream(stdout) << sb.boxes.texts().join(QLatin1Char('|')) << Qt::endl;
    core::freeForm(form);
    return 0;
}

QString records(int zcid)
{
    return rowsText(QStringLiteral("select id, yz, sl from Zovo_zc_bdxx where zcid = ? order by id"), {zcid});
}
} // namespace

class TestAssetTwoWorkstations : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> sb;

private slots:
    void initTestCase()
    {
        TESTKIT_REQUIRE_ENGINE();
        sb = openSandbox(kFirm);
    }
    void cleanupTestCase() { closeSandbox(sb); }
    void init()
    {
        clearAssets();
        sb->boxes.clear();
    }

    // The card was opened while the asset (or, for a new asset, the firm) had
    // no depreciation; the other workstation runs the depreciation before the
    // save. The save refuses with the guard's message and writes nothing.
    void aCardSavedAfterTheOtherRanDepreciation_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("message");
        QTest::newRow("edit") << "Update" << "该资产已经折旧，不能进行修改！请先在“折旧摊销”中点击“取消折旧”，修改后再重新折旧摊销。";
        QTest::newRow("change") << "biandong" << "该资产本年度已经折旧摊销，不能变动！请先在“折旧摊销”中点击“取消折旧”，变动后再重新折旧摊销。";
        QTest::newRow("add") << "Add" << "该纳税人资产已经折旧，不能进行增加！请先在“折旧摊销”中点击“取消折旧”，增加资产后再重新折旧摊销。";
    }
    void aCardSavedAfterTheOtherRanDepreciation()
    {
        QFETCH(QString, mode);
        QFETCH(QString, message);
        const int z = addAsset(kFirm, "A1", "1", QStringLiteral("2007-06-01"), 1, side("1", 12000, 0, 0, 10, 0),
                               side("1", 12000, 0, 0, 10, 0), QStringLiteral("102"));
        const QString before = records(z);
        const int cards = scalar(QStringLiteral("select count(*) from Zovo_zc_jbxx")).toInt();
        TFrm_zc_zcwh *card = openCard(kFirm, mode, mode == QLatin1String("Add") ? 0 : z);
        auto type = [&](const char *field, const QString &text) { assetfixture::type(card, QLatin1String(field), text); };
        if (mode == QLatin1String("Add")) {
            type("zcbm", QStringLiteral("A2"));
            type("zcmc", QStringLiteral("铣床"));
            type("sl", QStringLiteral("1"));
            type("yz", QStringLiteral("5000"));
            type("yjsynx", QStringLiteral("20"));   // the first sub-class, 房屋、建筑物, has a minimum of 20
        } else if (mode == QLatin1String("Update")) {
            type("yz", QStringLiteral("15000"));
            type("yz_sf", QStringLiteral("15000"));
        } else {
            type("bd_yz", QStringLiteral("3000"));
        }
        OtherWorkstation other(*sb);
        other.depreciate(z);
        sb->boxes.expect(message);
        card->LSave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(records(z), before);
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_jbxx")).toInt(), cards);
        QVERIFY(!core::DMSds->Conn->inTransaction());
        core::freeForm(card);
    }

    // The disposal dialog, opened before the other workstation's run.
    void aDisposalAfterTheOtherRanDepreciation()
    {
        const int z = addAsset(kFirm, "A1", "1", QStringLiteral("2007-06-01"), 3, side("1", 9000, 0, 0, 10, 0),
                               side("1", 9000, 0, 0, 10, 0), QStringLiteral("102"));
        const QString before = records(z);
        auto *dialog = core::newForm<TFrm_Sds_zcql>();
        dialog->ii_Zcid = z;
        dialog->idb_Sl = 3;
        dialog->show();
        dialog->Date_bdrq->setDate(QDate(2008, 6, 15));
        dialog->cxDBTe_sl->setText(QStringLiteral("1"));
        emit dialog->cxDBTe_sl->editingFinished();
        OtherWorkstation other(*sb);
        other.depreciate(z);
        sb->boxes.expect(QStringLiteral("该资产本年度已经折旧摊销，不能进行清理！请先在“折旧摊销”中点击“取消折旧”，清理后再重新折旧摊销。"));
        dialog->LSave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(records(z), before);
        core::freeForm(dialog);
    }

    // The writers themselves, when the other workstation's run lands between
    // the form's question and the write: each refuses inside its transaction
    // with the guard's message and leaves the register as it was.
    void theWritersAskTheGuardAgain_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("message");
        QTest::newRow("delete") << "delete" << "该资产已经折旧，不能进行删除！请先在“折旧摊销”中点击“取消折旧”，删除后再重新折旧摊销。";
        QTest::newRow("change") << "change" << "该资产本年度已经折旧摊销，不能变动！请先在“折旧摊销”中点击“取消折旧”，变动后再重新折旧摊销。";
        QTest::newRow("disposal") << "disposal" << "该资产本年度已经折旧摊销，不能进行清理！请先在“折旧摊销”中点击“取消折旧”，清理后再重新折旧摊销。";
    }
    void theWritersAskTheGuardAgain()
    {
        QFETCH(QString, writer);
        QFETCH(QString, message);
        const int z = addAsset(kFirm, "A1", "1", QStringLiteral("2007-06-01"), 3, side("1", 9000, 0, 0, 10, 0),
                               side("1", 9000, 0, 0, 10, 0), QStringLiteral("102"));
        const QString before = records(z);
        OtherWorkstation other(*sb);
        other.depreciate(z);
        core::Connection *conn = core::DMSds->Conn;
        QString refusal;
        try {
            if (writer == QLatin1String("delete"))
                assets::deleteAsset(conn, z);
            else if (writer == QLatin1String("change"))
                assets::saveChange(conn, z, QDate(2008, 6, 15), QString(), assets::AssetFigures(), QStringLiteral("1"),
                                   QString(), QString());
            else
                assets::saveDisposal(conn, z, QDate(2008, 6, 15), QString(), 3, 1);
        } catch (const assets::GuardRefused &r) {
            refusal = r.message;
        }
        QCOMPARE(refusal, message);
        QCOMPARE(records(z), before);
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_jbxx where zcid = ?"), {z}).toInt(), 1);
        QVERIFY(!conn->inTransaction());
    }

    // The other workstation, a program of its own, runs the depreciation
    // while this one edits the asset's value again and again on its card.
    // Whatever the order, the year written is the one of the register as it
    // was stored: an edit told 保存成功 came before the run, every edit after
    // it is refused with the guard's words, and the months written are those
    // of the last value saved. Straight line over 10 years: a value of
    // 12000.00 + 1200.00 x k depreciates 100.00 + 10.00 x k a month,
    // 1200.00 + 120.00 x k in the year.
    void theDepreciationAgainstACardEditInTwoPrograms()
    {
        const int z = addAsset(kFirm, "A1", "1", QStringLiteral("2007-06-01"), 1, side("1", 12000, 0, 0, 10, 0),
                               side("1", 12000, 0, 0, 10, 0), QStringLiteral("102"));
        testkit::OtherProgram other(*sb, {QString::number(kFirm)});
        QVERIFY2(other.startProblem().isEmpty(), qPrintable(other.startProblem()));
        other.go();

        const QString saved = QStringLiteral("保存成功！");
        const QString refused = QStringLiteral("该资产已经折旧，不能进行修改！请先在“折旧摊销”中点击“取消折旧”，修改后再重新折旧摊销。");
        const QString busy = QStringLiteral("另一工作站正在保存数据");
        sb->boxes.allowAny();
        double lastSaved = 12000;
        bool refusedOnce = false;
        for (int k = 1; k <= 8; ++k) {
            const double value = 12000 + 1200.0 * k;
            sb->boxes.clear();
            TFrm_zc_zcwh *card = openCard(kFirm, QStringLiteral("Update"), z);
            const QString opened = sb->boxes.texts().join(QLatin1Char('|'));
            if (card->isVisible()) {
                type(card, QStringLiteral("yz"), QString::number(value, 'f', 2));
                type(card, QStringLiteral("yz_sf"), QString::number(value, 'f', 2));
                card->LSave->click();
            }
            const QString text = sb->boxes.texts().join(QLatin1Char('|'));
            core::freeForm(card);
            if (text == saved) {
                QVERIFY2(!refusedOnce, "an edit was saved after the asset was depreciated");
                lastSaved = value;
                continue;
            }
            QVERIFY2(text.contains(refused) || text.contains(busy), qPrintable(QStringLiteral("%1 (%2)").arg(text, opened)));
            refusedOnce = refusedOnce || text.contains(refused);
        }
        sb->boxes.clear();
        QString problem;
        const QString run = other.finish(&problem).join(QLatin1Char('|')).trimmed();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY2(run == QStringLiteral("折旧摊销成功！") || run.contains(busy), qPrintable(run));

        QCOMPARE(scalar(QStringLiteral("select yz from v_zc_jbxx where zcid = ?"), {z}).toDouble(), lastSaved);
        if (run.contains(busy)) {
            QCOMPARE(scalar(QStringLiteral("select count(*) from zovo_zc_zjxx where zcid = ?"), {z}).toInt(), 0);
        } else {
            const double monthly = lastSaved / 120;
            QCOMPARE(scalar(QStringLiteral("select count(*) from zovo_zc_zjxx where zcid = ?"), {z}).toInt(), 12);
            QCOMPARE(scalar(QStringLiteral("select count(*) from zovo_zc_zjxx where zcid = ? and bqzj = ? and bqzj_sf = ?"),
                            {z, monthly, monthly})
                         .toInt(),
                     12);
            QCOMPARE(scalar(QStringLiteral("select sum(bqzj) from zovo_zc_zjxx where zcid = ?"), {z}).toDouble(),
                     lastSaved / 10);
        }
        QVERIFY(!core::DMSds->Conn->inTransaction());
    }

    // Two workstations on one asset's card, each a program of its own: this
    // card is open, still showing a value of 12,000.00, when the other
    // workstation saves its entry through its own card; then this card's
    // user enters a value of 18,000.00 and saves. A field both changed is
    // named with both values and asked about (No preset): Yes stores
    // 18,000.00, No stores nothing of this card and shows what is stored. A
    // field only the other changed keeps its entry, and the start of
    // depreciation follows it: entered on 2007-06-01 with 10 months already
    // depreciated, the asset starts on 2006-08-01.
    void twoWorkstationsEditOneCard_data()
    {
        QTest::addColumn<QString>("theirField");
        QTest::addColumn<QString>("theirText");
        QTest::addColumn<int>("answer");       // to the question; 0: no question
        QTest::addColumn<double>("value");     // stored after this card's save
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("months");       // already depreciated, book and tax
        QTest::addColumn<QString>("start");
        QTest::newRow("same field, overwrite") << "yz" << "15000" << 1 << 18000.0 << "" << 0 << "2007-06-01";
        QTest::newRow("same field, keep theirs") << "yz" << "15000" << 2 << 15000.0 << "" << 0 << "2007-06-01";
        QTest::newRow("same field, same value") << "yz" << "18000" << 0 << 18000.0 << "" << 0 << "2007-06-01";
        QTest::newRow("another field") << "ggxh" << "X200" << 0 << 18000.0 << "X200" << 0 << "2007-06-01";
        QTest::newRow("months depreciated") << "yzjqj" << "10" << 0 << 18000.0 << "" << 10 << "2006-08-01";
    }
    void twoWorkstationsEditOneCard()
    {
        QFETCH(QString, theirField);
        QFETCH(QString, theirText);
        QFETCH(int, answer);
        QFETCH(double, value);
        QFETCH(QString, model);
        QFETCH(int, months);
        QFETCH(QString, start);
        const int z = addAsset(kFirm, "A1", "1", QStringLiteral("2007-06-01"), 1, side("1", 12000, 0, 0, 10, 0),
                               side("1", 12000, 0, 0, 10, 0), QStringLiteral("102"));
        TFrm_zc_zcwh *card = openCard(kFirm, QStringLiteral("Update"), z);

        testkit::OtherProgram other(*sb, {QString::number(kFirm), QStringLiteral("edit"), QString::number(z), theirField,
                                          theirText});
        QVERIFY2(other.startProblem().isEmpty(), qPrintable(other.startProblem()));
        other.go();
        QString problem;
        const QStringList told = other.finish(&problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(told, QStringList{QStringLiteral("保存成功！")});

        const QString question = QStringLiteral("其他用户已修改了以下项目：\n会计入账价值：其他用户保存的是 15000.00，"
                                                "本机填写的是 18000.00\n是否用本机的数据覆盖？\n"
                                                "选择“否”，本机的修改都不保存，窗口重新显示其他用户保存的资产信息。");
        if (answer != 0)
            sb->boxes.expect(question, answer);
        if (answer != 2)
            sb->boxes.expect(QStringLiteral("保存成功！"));
        type(card, QStringLiteral("yz"), QStringLiteral("18000"));
        card->LSave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        if (answer != 0) {
            QCOMPARE(sb->boxes.texts().first(), question);
            QCOMPARE(sb->boxes.shown().first().request.defaultButton, 2);
        }
        QCOMPARE(scalar(QStringLiteral("select yz from Zovo_zc_bdxx where zcid = ?"), {z}).toDouble(), value);
        QCOMPARE(scalar(QStringLiteral("select yz_sf from Zovo_zc_bdxx where zcid = ?"), {z}).toDouble(), 12000.0);
        QCOMPARE(scalar(QStringLiteral("select ggxh from Zovo_zc_jbxx where zcid = ?"), {z}).toString(), model);
        QCOMPARE(rowsText(QStringLiteral("select yzjqj, yzjqj_sf from Zovo_zc_bdxx where zcid = ?"), {z}),
                 QStringLiteral("%1:%1").arg(months));
        QCOMPARE(scalar(QStringLiteral("select kszjsj from Zovo_zc_jbxx where zcid = ?"), {z}).toString().left(10), start);
        // The card shows what is stored: after No, the other workstation's value.
        if (answer == 2) {
            QVERIFY(card->isVisible());
            QCOMPARE(card->edit(QStringLiteral("yz"))->text(), QStringLiteral("15000.00"));
        }
        QVERIFY(!core::DMSds->Conn->inTransaction());
        core::freeForm(card);
    }

    // Two workstations enter a change of one asset, each a program of its
    // own: this card is open on the state 100,000.00 / 20,000.00 (book
    // value / accumulated depreciation, both sides, 10 years) when the other
    // workstation saves its change through its own card; then this card's
    // user types a book-value difference of 5,000.00 (after: 105,000.00) and
    // saves. The card stores what it shows after the change: a field only
    // the other changed keeps its change, a field both changed to different
    // after values is asked about (No preset), the same after value is not
    // stored twice. The card then shows what is stored.
    void twoWorkstationsChangeOneAsset_data()
    {
        QTest::addColumn<QStringList>("theirs");
        QTest::addColumn<int>("answer");       // to the question; 0: no question
        QTest::addColumn<double>("yz");        // the state stored afterwards
        QTest::addColumn<double>("ljzj");
        QTest::addColumn<QString>("taxMethod");
        QTest::addColumn<QString>("taxUnit");
        QTest::addColumn<int>("records");      // addition, theirs and (unless No) this card's
        // 100,000 + 3,000 = 103,000 stored; this card shows 105,000.
        QTest::newRow("same field, overwrite") << QStringList{QStringLiteral("bd_yz=3000")} << 1 << 105000.0 << 20000.0
                                               << "1" << "" << 3;
        QTest::newRow("same field, keep theirs") << QStringList{QStringLiteral("bd_yz=3000")} << 2 << 103000.0 << 20000.0
                                                 << "1" << "" << 2;
        // Both entered 5,000: 105,000, not 110,000.
        QTest::newRow("same field, same value") << QStringList{QStringLiteral("bd_yz=5000")} << 0 << 105000.0 << 20000.0
                                                << "1" << "" << 3;
        // 20,000 + 1,000 = 21,000 kept beside this card's 105,000.
        QTest::newRow("another field") << QStringList{QStringLiteral("bd_ljzj=1000")} << 0 << 105000.0 << 21000.0 << "1"
                                       << "" << 3;
        // Their switch to the workload method (10,000 hours in all) stays:
        // this card left the tax method as it read it.
        QTest::newRow("their tax method") << QStringList{QStringLiteral("zjff_sf=2"), QStringLiteral("bd_yjsynx_sf=9990"),
                                                         QStringLiteral("bd_gzldw_sf=小时")}
                                          << 0 << 105000.0 << 20000.0 << "2" << QStringLiteral("小时") << 3;
    }
    void twoWorkstationsChangeOneAsset()
    {
        QFETCH(QStringList, theirs);
        QFETCH(int, answer);
        QFETCH(double, yz);
        QFETCH(double, ljzj);
        QFETCH(QString, taxMethod);
        QFETCH(QString, taxUnit);
        QFETCH(int, records);
        const int z = addAsset(kFirm, "A1", "1", QStringLiteral("2007-06-01"), 1, side("1", 100000, 20000, 0, 10, 0),
                               side("1", 100000, 20000, 0, 10, 0), QStringLiteral("102"));
        TFrm_zc_zcwh *card = openCard(kFirm, QStringLiteral("biandong"), z);
        QCOMPARE(card->edit(QStringLiteral("after_yz"))->text(), QStringLiteral("100000.00"));

        testkit::OtherProgram other(*sb, QStringList{QString::number(kFirm), QStringLiteral("change"), QString::number(z)}
                                             + theirs);
        QVERIFY2(other.startProblem().isEmpty(), qPrintable(other.startProblem()));
        other.go();
        QString problem;
        const QStringList told = other.finish(&problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(told, QStringList{QStringLiteral("保存成功！")});

        const QString question = QStringLiteral("其他用户已修改了以下项目：\n变动后会计入账价值：其他用户保存的是 103000.00，"
                                                "本机填写的是 105000.00\n是否用本机的数据覆盖？\n"
                                                "选择“否”，本机的修改都不保存，窗口重新显示其他用户保存的资产信息。");
        if (answer != 0)
            sb->boxes.expect(question, answer);
        if (answer != 2)
            sb->boxes.expect(QStringLiteral("保存成功！"));
        type(card, QStringLiteral("bd_yz"), QStringLiteral("5000"));
        QCOMPARE(card->edit(QStringLiteral("after_yz"))->text(), QStringLiteral("105000.00"));
        card->LSave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        if (answer != 0)
            QCOMPARE(sb->boxes.shown().first().request.defaultButton, 2);
        const auto state = assets::currentState(core::DMSds->Conn, z);
        QVERIFY(state);
        QCOMPARE(state->yz, yz);
        QCOMPARE(state->ljzj, ljzj);
        QCOMPARE(state->yz_sf, 100000.0);
        QCOMPARE(state->ljzjff_sf, taxMethod);
        QCOMPARE(state->gzldw_sf, taxUnit);
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_bdxx where zcid = ?"), {z}).toInt(), records);
        // The card shows what is stored, ready for a further change.
        QVERIFY(card->isVisible());
        QCOMPARE(card->edit(QStringLiteral("after_yz"))->text(), QString::number(yz, 'f', 2));
        QCOMPARE(card->edit(QStringLiteral("after_ljzj"))->text(), QString::number(ljzj, 'f', 2));
        QVERIFY(!core::DMSds->Conn->inTransaction());
        core::freeForm(card);
    }

    // Two workstations dispose of one asset of 5 units, book value 1,000.00,
    // each through its own disposal dialog: this dialog shows 5 when the
    // other workstation saves its disposal (or change); then this dialog's
    // user disposes of 2 (3 left) and saves. Each disposal takes its share
    // of the state stored when it is written: value ÷ units held × units
    // disposed, to cents.
    void twoWorkstationsDisposeOfOneAsset_data()
    {
        QTest::addColumn<QStringList>("theirs");
        QTest::addColumn<int>("answer");       // to the question; 0: no question
        QTest::addColumn<QString>("message");  // told this dialog's user at the end
        QTest::addColumn<double>("units");     // the state stored afterwards
        QTest::addColumn<double>("yz");
        QTest::addColumn<int>("records");
        const QString done = QStringLiteral("清理完成！");
        // Theirs: 1 of 5, 1000 ÷ 5 × 1 = 200.00 off, 4 and 800.00 left.
        // Overwritten: 3 left as this dialog said, 1 more of 4: 800 ÷ 4 = 200.00 off, 600.00.
        QTest::newRow("same field, overwrite") << QStringList{QStringLiteral("dispose"), QStringLiteral("1")} << 1 << done
                                               << 3.0 << 600.0 << 3;
        QTest::newRow("same field, keep theirs") << QStringList{QStringLiteral("dispose"), QStringLiteral("1")} << 2
                                                 << "" << 4.0 << 800.0 << 2;
        // Theirs: 2 of 5, 400.00 off: 3 and 600.00 left, as this dialog says; nothing more.
        QTest::newRow("same field, same value") << QStringList{QStringLiteral("dispose"), QStringLiteral("2")} << 0 << done
                                                << 3.0 << 600.0 << 2;
        // Theirs: 3 of 5, 2 left: fewer than this dialog would leave.
        QTest::newRow("fewer left elsewhere") << QStringList{QStringLiteral("dispose"), QStringLiteral("3")} << 0
                                              << QStringLiteral("其他用户已清理该资产，现有数量为2，请重新输入！") << 2.0 << 400.0 << 2;
        // Theirs: a change of +500.00 to 1,500.00; this disposal of 2 of 5
        // takes 1500 ÷ 5 × 2 = 600.00 of it: 900.00 left.
        QTest::newRow("another field") << QStringList{QStringLiteral("change"), QStringLiteral("bd_yz=500")} << 0 << done
                                       << 3.0 << 900.0 << 3;
    }
    void twoWorkstationsDisposeOfOneAsset()
    {
        QFETCH(QStringList, theirs);
        QFETCH(int, answer);
        QFETCH(QString, message);
        QFETCH(double, units);
        QFETCH(double, yz);
        QFETCH(int, records);
        const int z = addAsset(kFirm, "A1", "1", QStringLiteral("2007-06-01"), 5, side("1", 1000, 0, 0, 10, 0),
                               side("1", 1000, 0, 0, 10, 0), QStringLiteral("102"));
        auto *dialog = core::newForm<TFrm_Sds_zcql>();
        dialog->ii_Zcid = z;
        dialog->idb_Sl = 5;
        dialog->show();
        dialog->Date_bdrq->setDate(QDate(2008, 12, 31));
        QCOMPARE(dialog->cxTe_sl->text(), QStringLiteral("5"));

        testkit::OtherProgram other(*sb, QStringList{QString::number(kFirm), theirs.first(), QString::number(z)}
                                             + theirs.mid(1));
        QVERIFY2(other.startProblem().isEmpty(), qPrintable(other.startProblem()));
        other.go();
        QString problem;
        const QStringList told = other.finish(&problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(told, QStringList{theirs.first() == QLatin1String("dispose") ? QStringLiteral("清理完成！")
                                                                               : QStringLiteral("保存成功！")});

        const QString question = QStringLiteral("其他用户已修改了以下项目：\n清理后数量：其他用户保存的是 4，本机填写的是 3\n"
                                                "是否用本机的数据覆盖？\n"
                                                "选择“否”，本机的修改都不保存，窗口重新显示其他用户保存的资产信息。");
        if (answer != 0)
            sb->boxes.expect(question, answer);
        if (!message.isEmpty())
            sb->boxes.expect(message);
        dialog->cxDBTe_sl->setText(QStringLiteral("2"));
        emit dialog->cxDBTe_sl->editingFinished();
        QCOMPARE(dialog->cxTe_sl->text(), QStringLiteral("3"));
        dialog->LSave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        if (answer != 0)
            QCOMPARE(sb->boxes.shown().first().request.defaultButton, 2);
        const auto state = assets::currentState(core::DMSds->Conn, z);
        QVERIFY(state);
        QCOMPARE(state->sl, units);
        QCOMPARE(state->yz, yz);
        QCOMPARE(state->yz_sf, theirs.first() == QLatin1String("change") ? 1000.0 * units / 5 : yz);
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_bdxx where zcid = ?"), {z}).toInt(), records);
        // Not saved: the dialog stays open on what is stored.
        QCOMPARE(dialog->isVisible(), message != QStringLiteral("清理完成！"));
        if (dialog->isVisible())
            QCOMPARE(dialog->cxTe_sl->text(), QString::number(units));
        QVERIFY(!core::DMSds->Conn->inTransaction());
        core::freeForm(dialog);
    }

    // The asset list shows A1 at 12,000.00 when the other workstation, a
    // program of its own, saves its card; then this list's user deletes A1.
    // A value the other changed since the list showed it is named first with
    // both values (No preset): Yes deletes, No keeps the asset as the other
    // saved it. The list then shows what is stored.
    void aDeleteOfAnAssetAnotherWorkstationChanged_data()
    {
        QTest::addColumn<QString>("theirField");
        QTest::addColumn<QString>("theirText");
        QTest::addColumn<int>("answer");     // to the question; 0: no question
        QTest::addColumn<bool>("deleted");
        QTest::newRow("changed, deleted all the same") << "yz" << "15000" << 1 << true;
        QTest::newRow("changed, kept") << "yz" << "15000" << 2 << false;
        QTest::newRow("a field the list does not show") << "ggxh" << "X200" << 0 << true;
    }
    void aDeleteOfAnAssetAnotherWorkstationChanged()
    {
        QFETCH(QString, theirField);
        QFETCH(QString, theirText);
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        const int z = addAsset(kFirm, "A1", "1", QStringLiteral("2007-06-01"), 1, side("1", 12000, 0, 0, 10, 0),
                               side("1", 12000, 0, 0, 10, 0), QStringLiteral("102"));
        auto *list = core::newForm<TFrm_sds_zcgl>();
        list->is_ParamStr = QStringLiteral("zj");
        list->show();
        list->Grd_zcgl->setSelectedRow(0);
        QCOMPARE(list->Grdreport_zcgl.records().valueAt(0, QStringLiteral("zcid")).toInt(), z);

        testkit::OtherProgram other(*sb, {QString::number(kFirm), QStringLiteral("edit"), QString::number(z), theirField,
                                          theirText});
        QVERIFY2(other.startProblem().isEmpty(), qPrintable(other.startProblem()));
        other.go();
        QString problem;
        const QStringList told = other.finish(&problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(told, QStringList{QStringLiteral("保存成功！")});

        sb->boxes.expect(QStringLiteral("确定要删除资产编码为[A1]的资产信息吗？"), 1);
        if (answer != 0)
            sb->boxes.expect(QStringLiteral("其他用户已修改了要删除的资产：\n会计入账价值：其他用户保存的是 15,000.00，"
                                            "本机显示的是 12,000.00\n是否仍然删除？"),
                             answer);
        list->L_biandong->click();
        TESTKIT_VERIFY_BOXES(*sb);
        if (answer != 0)
            QCOMPARE(sb->boxes.shown().at(1).request.defaultButton, 2);
        const int left = deleted ? 0 : 1;
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_jbxx where zcid = ?"), {z}).toInt(), left);
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_bdxx where zcid = ?"), {z}).toInt(), left);
        // The list shows what is stored: the asset as the other saved it, or none.
        const auto &rows = list->Grdreport_zcgl.records();
        int shownAt = -1;
        for (int r = 0; r < rows.count(); ++r)
            if (rows.valueAt(r, QStringLiteral("zcid")).toInt() == z)
                shownAt = r;
        QCOMPARE(shownAt >= 0, !deleted);
        if (!deleted)
            QCOMPARE(rows.valueAt(shownAt, QStringLiteral("yz")).toDouble(), 15000.0);
        QVERIFY(!core::DMSds->Conn->inTransaction());
        core::freeForm(list);
    }

    // While the run computes, the other workstation tries to save a change of
    // the asset: it waits for the run's write lock (here it gives up), so the
    // months written are those of the register as it stands. 12000.00 over
    // 10 years: 100.00 a month, 1200.00 in the year.
    void theRunReadsUnderItsWriteLock()
    {
        const int z = addAsset(kFirm, "A1", "1", QStringLiteral("2007-06-01"), 1, side("1", 12000, 0, 0, 10, 0),
                               side("1", 12000, 0, 0, 10, 0), QStringLiteral("102"));
        OtherWorkstation other(*sb);
        auto *form = core::newForm<TFrm_Sds_zjtx>();
        form->show();
        bool tried = false, otherSaved = false;
        connect(form->ProgressBar1, &QProgressBar::valueChanged, form, [&](int value) {
            if (tried || value <= 0)
                return;
            tried = true;
            try {
                other.conn.exec(QStringLiteral("update Zovo_zc_bdxx set yz = 18000, yz_sf = 18000 where zcid = ?"), {z});
                otherSaved = true;
            } catch (const sqlsrv::DbError &) {
            }
        });
        sb->boxes.expect(QStringLiteral("折旧摊销成功！"));
        form->Lsave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        QVERIFY(tried);
        QVERIFY2(!otherSaved, "the other workstation changed the asset while the run was reading it");
        QCOMPARE(scalar(QStringLiteral("select sum(bqzj) from zovo_zc_zjxx where zcid = ?"), {z}).toDouble(), 1200.0);
        QCOMPARE(scalar(QStringLiteral("select yz from Zovo_zc_bdxx where zcid = ?"), {z}).toDouble(), 12000.0);
        core::freeForm(form);
    }
};

TESTKIT_MAIN_WITH_OTHER_WORKSTATION(TestAssetTwoWorkstations, otherWorkstation)
#include "tst_assettwoworkstations.moc"
