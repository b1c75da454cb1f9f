// The asset list in its three modes: which assets it shows, the blank lines
// that fill a short list, the commands on a blank line, the guard before each
// command, the card opened read-only when editing is refused, the disposal
// dialog given the quantity, and the delete with its question.

#include "assetfixture.h"
#include "frm_sds_zcgl.h"
#include "frm_sds_zcql.h"
#include "frm_sds_zjtx.h"
#include "frm_zc_zcwh.h"
#include "reportoutput.h"
#include "reportviewer.h"
#include "sharedglobals.h"
#include "testkit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace assetfixture;

namespace {
const int kFirm = 7;

int asset(const QString &code, const QString &assetClass, double quantity = 1)
{
    const Side s{QStringLiteral("1"), 1000, 0, 0, 5, 0};
    return addAsset(kFirm, code, assetClass, QStringLiteral("2008-01-10"), quantity, s, s);
}
} // namespace

class TestAssetList : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;
    struct Opened {
        QString form;
        QString mode;
        int zcid = 0;
        double quantity = 0;
    };
    QList<Opened> opened;

    TFrm_sds_zcgl *open(const QString &mode)
    {
        auto *list = core::newForm<TFrm_sds_zcgl>();
        list->is_ParamStr = mode;
        list->runChild = [this](core::TFrm_Sds_Base *child) {
            Opened o;
            o.form = child->objectName();
            if (auto *card = qobject_cast<TFrm_zc_zcwh *>(child)) {
                o.mode = card->is_Mode;
                o.zcid = card->ii_Zcid;
            } else if (auto *dialog = qobject_cast<TFrm_Sds_zcql *>(child)) {
                o.zcid = dialog->ii_Zcid;
                o.quantity = dialog->idb_Sl;
            }
            opened << o;
            return 0;
        };
        list->show();
        return list;
    }
    static QList<int> listed(TFrm_sds_zcgl *list)
    {
        QList<int> ids;
        const auto &rs = list->Grdreport_zcgl.records();
        for (int r = 0; r < rs.count(); ++r)
            ids << rs.valueAt(r, QStringLiteral("zcid")).toInt();
        return ids;
    }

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
        opened.clear();
        sb->boxes.clear();
    }

    void rowsShown_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("assets");        // of class 1, plus one of class 4
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("blankRows");
        QTest::newRow("empty register") << "zj" << 0 << 13 << 12;
        QTest::newRow("twelve in maintenance") << "zj" << 11 << 13 << 1;
        QTest::newRow("thirteen in maintenance") << "zj" << 12 << 13 << 0;
        QTest::newRow("fourteen") << "zj" << 13 << 14 << 0;
        QTest::newRow("changes leave expenses out") << "bd" << 12 << 13 << 1;
        QTest::newRow("disposals leave expenses out") << "ql" << 1 << 13 << 12;
        QTest::newRow("unknown mode lists nothing") << "xx" << 3 << 13 << 13;
    }
    void rowsShown()
    {
        QFETCH(QString, mode);
        QFETCH(int, assets);
        QFETCH(int, rows);
        QFETCH(int, blankRows);
        for (int i = 0; i < assets; ++i)
            asset(QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("1"));
        asset(QStringLiteral("Z"), QStringLiteral("4"));
        addAsset(kFirm + 1, QStringLiteral("B"), QStringLiteral("1"), QStringLiteral("2008-01-10"), 1, Side{}, Side{});
        auto *list = open(mode);
        const QList<int> ids = listed(list);
        QCOMPARE(int(ids.size()), rows);
        QCOMPARE(int(ids.count(0)), blankRows);
        QCOMPARE(list->L_add->isVisible(), mode == QLatin1String("zj"));
        core::freeForm(list);
    }

    void commandsOnABlankLine_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("box");
        QTest::newRow("modify") << "zj" << "update" << "没有要修改的资产，请重新选择！";
        QTest::newRow("delete") << "zj" << "third" << "没有要删除的资产，请重新选择！";
        QTest::newRow("change") << "bd" << "third" << "没有要变动的资产，请重新选择！";
        QTest::newRow("dispose") << "ql" << "third" << "没有要清理的资产，请重新选择！";
        QTest::newRow("view") << "zj" << "view" << "没有要查看的资产，请重新选择！";
    }
    void commandsOnABlankLine()
    {
        QFETCH(QString, mode);
        QFETCH(QString, command);
        QFETCH(QString, box);
        auto *list = open(mode);
        list->Grd_zcgl->setSelectedRow(0);
        sb->boxes.expect(box);
        if (command == QLatin1String("update"))
            list->Button_updateClick();
        else if (command == QLatin1String("third"))
            list->Button_biandongClick();
        else
            list->GRD_zcglDblClick();
        TESTKIT_VERIFY_BOXES(*sb);
        QVERIFY(opened.isEmpty());
        core::freeForm(list);
    }

    void commandsOpenTheirForm_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("depreciated");
        QTest::addColumn<QString>("box");           // the guard's refusal, or none
        QTest::addColumn<QString>("form");          // the form opened, or none
        QTest::addColumn<QString>("cardMode");
        QTest::newRow("modify") << "zj" << "update" << false << "" << "Frm_zc_zcwh" << "Update";
        QTest::newRow("modify refused opens the view") << "zj" << "update" << true << "该资产已经折旧，不能进行修改！请先在“折旧摊销”中点击“取消折旧”，修改后再重新折旧摊销。" << "Frm_zc_zcwh" << "ck";
        QTest::newRow("add refused") << "zj" << "add" << true << "该纳税人资产已经折旧，不能进行增加！请先在“折旧摊销”中点击“取消折旧”，增加资产后再重新折旧摊销。" << "" << "";
        QTest::newRow("add") << "zj" << "add" << false << "" << "Frm_zc_zcwh" << "Add";
        QTest::newRow("change") << "bd" << "third" << false << "" << "Frm_zc_zcwh" << "biandong";
        QTest::newRow("change refused") << "bd" << "third" << true << "该资产本年度已经折旧摊销，不能变动！请先在“折旧摊销”中点击“取消折旧”，变动后再重新折旧摊销。" << "" << "";
        QTest::newRow("dispose") << "ql" << "third" << false << "" << "Frm_Sds_zcql" << "";
        QTest::newRow("view") << "bd" << "view" << true << "" << "Frm_zc_zcwh" << "ck";
    }
    void commandsOpenTheirForm()
    {
        QFETCH(QString, mode);
        QFETCH(QString, command);
        QFETCH(bool, depreciated);
        QFETCH(QString, box);
        QFETCH(QString, form);
        QFETCH(QString, cardMode);
        asset(QStringLiteral("A"), QStringLiteral("1"));
        const int zcid = asset(QStringLiteral("B"), QStringLiteral("1"), 3);
        if (depreciated)
            addDepreciationMonth(kFirm, zcid, QStringLiteral("2008-01-31"));
        auto *list = open(mode);
        list->Grd_zcgl->setSelectedRow(1);
        if (!box.isEmpty())
            sb->boxes.expect(box);
        if (command == QLatin1String("update"))
            list->Button_updateClick();
        else if (command == QLatin1String("third"))
            list->Button_biandongClick();
        else if (command == QLatin1String("add"))
            list->Button_addClick();
        else
            list->GRD_zcglDblClick();
        TESTKIT_VERIFY_BOXES(*sb);
        if (form.isEmpty()) {
            QVERIFY(opened.isEmpty());
        } else {
            QCOMPARE(int(opened.size()), 1);
            QCOMPARE(opened[0].form, form);
            QCOMPARE(opened[0].mode, cardMode);
            QCOMPARE(opened[0].zcid, cardMode == QLatin1String("Add") ? 0 : zcid);
            if (form == QLatin1String("Frm_Sds_zcql"))
                QCOMPARE(opened[0].quantity, 3.0);
            // The selection stays on its line; an addition reloads from the top.
            if (command != QLatin1String("add"))
                QCOMPARE(list->Grd_zcgl->selectedRow(), 1);
        }
        core::freeForm(list);
    }

    // The road of a first change after the year was depreciated: a machine
    // entered on its card, the run, then 变动 in the list. Nothing was ever
    // changed, so the list says that the depreciation is to be cancelled
    // first ("不能再次变动" was shown); after 取消折旧 the change opens.
    void aChangeAfterTheRunSaysToCancelItFirst()
    {
        sb->boxes.expect(QStringLiteral("保存成功！"));
        enterOnCard(kFirm, {.code = QStringLiteral("C-1"), .name = QStringLiteral("车床"), .entry = QDate(2008, 3, 10)});
        auto *run = core::newForm<TFrm_Sds_zjtx>();
        run->show();
        sb->boxes.expect(QStringLiteral("折旧摊销成功！"));
        run->Lsave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        const int zcid = scalar(QStringLiteral("select zcid from Zovo_zc_jbxx where zcbm = 'C-1'")).toInt();

        auto *list = open(QStringLiteral("bd"));
        list->Grd_zcgl->setSelectedRow(0);
        sb->boxes.expect(QStringLiteral("该资产本年度已经折旧摊销，不能变动！请先在“折旧摊销”中点击“取消折旧”，变动后再重新折旧摊销。"));
        list->L_biandong->click();
        TESTKIT_VERIFY_BOXES(*sb);
        QVERIFY(opened.isEmpty());

        sb->boxes.expect(QStringLiteral("取消折旧摊销成功！"));
        run->Label2->click();
        TESTKIT_VERIFY_BOXES(*sb);
        list->L_biandong->click();
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(int(opened.size()), 1);
        QCOMPARE(opened[0].mode, QStringLiteral("biandong"));
        QCOMPARE(opened[0].zcid, zcid);
        core::freeForm(list);
        core::freeForm(run);
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<bool>("depreciated");
        QTest::addColumn<int>("answer");   // 0: no question expected
        QTest::addColumn<bool>("deleted");
        QTest::newRow("confirmed") << false << 1 << true;
        QTest::newRow("cancelled") << false << 2 << false;
        QTest::newRow("depreciated") << true << 0 << false;
    }
    void deleteAsksFirst()
    {
        QFETCH(bool, depreciated);
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        asset(QStringLiteral("A"), QStringLiteral("1"));
        const int zcid = asset(QStringLiteral("B-7"), QStringLiteral("1"));
        addWorkload(kFirm, zcid, QStringLiteral("2008-02-01"), 5, 5);
        if (depreciated)
            addDepreciationMonth(kFirm, zcid, QStringLiteral("2008-01-31"));
        auto *list = open(QStringLiteral("zj"));
        list->Grd_zcgl->setSelectedRow(1);
        if (answer)
            sb->boxes.expect(QStringLiteral("确定要删除资产编码为[B-7]的资产信息吗？"), answer);
        else
            sb->boxes.expect(QStringLiteral("该资产已经折旧，不能进行删除！请先在“折旧摊销”中点击“取消折旧”，删除后再重新折旧摊销。"));
        list->Button_biandongClick();
        TESTKIT_VERIFY_BOXES(*sb);
        const int left = deleted ? 0 : 1;
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_jbxx where zcid=?"), {zcid}).toInt(), left);
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_bdxx where zcid=?"), {zcid}).toInt(), left);
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_gzl where zcid=?"), {zcid}).toInt(), left);
        QCOMPARE(listed(list).contains(zcid), !deleted);
        core::freeForm(list);
    }

    // The list as printed: the template lays out the firm's assets on paper.
    void printsToPdf()
    {
        asset(QStringLiteral("P-1"), QStringLiteral("1"));
        auto *list = open(QStringLiteral("zj"));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("资产管理.pdf"));
        QString error;
        QVERIFY2(reporting::exportPdf(list->Grdreport_zcgl, pdf, &error), qPrintable(error));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(5) == "%PDF-");
        QVERIFY(f.size() > 1000);
        // A print dialog the user cancels prints nothing and says nothing.
        sb->fileDialogs.answerPrint(false);
        list->L_print->click();
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(sb->fileDialogs.requests().last(), QStringLiteral("print"));
        core::freeForm(list);
    }
};

QTEST_MAIN(TestAssetList)
#include "tst_assetlist.moc"
