// The related-party report entered as a person enters it, in the report's
// own sheets (codes picked from the drop-down lists, saved with "保存"), and
// then filed as a taxML file and into the e-filing client stand-in: the codes
// arrive as codes, a cell without one stops the filing with its place named,
// the summary agrees with the goods table after that table changed, and an
// invested enterprise without a tax year files an empty period.

#include "affiliatedeals.h"
#include "efilingfixture.h"
#include "frm_sds_dzsb.h"
#include "relatedtransfer.h"
#include "relatedxml.h"
#include "sheetcontrol.h"
#include "sheetview.h"
#include "taxml.h"
#include "xmllines.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QtTest>

using namespace efilingtest;

namespace {

// One table opened in the editor, as the table list opens it.
Tfrm_AffiliateDeals *openTable(int bbid, const QString &mode = QString())
{
    auto *form = core::newForm<Tfrm_AffiliateDeals>();
    form->FormCreate(form);
    form->ii_bbid = bbid;
    form->is_EditMode = mode;
    form->is_qysdsbblx = QStringLiteral("6");
    form->FormShow(form);
    return form;
}

// The row `n` of the band below a marker.
int bandRow(Tfrm_AffiliateDeals *f, const QString &marker, int n)
{
    int c = 0, r = 0, s = 0;
    f->cell()->GetCellVar(marker, c, r, s);
    return r + n;
}

// Picks the entry of a drop-down cell's list whose code is `code`, as the
// user picks it; false when the list does not offer it.
bool pick(Tfrm_AffiliateDeals *f, int col, int row, const QString &code)
{
    const QStringList items = f->cell()->workbook().format(0, col, row).items;
    for (const QString &item : items)
        if (item.section(u' ', 0, 0) == code)
            return f->cell()->view()->chooseDropItem(col, row, item);
    return false;
}

// Types into a cell ("#" before a number) as a finished edit.
void type(Tfrm_AffiliateDeals *f, int col, int row, const QString &text)
{
    gridsheet::SheetControl *c = f->cell();
    if (text.startsWith(u'#'))
        c->SetCellDouble(col, row, 0, text.mid(1).toDouble());
    else
        c->SetCellString(col, row, 0, text);
    emit c->OnChangeCell(col, row);
    emit c->OnEditFinish();
}

int named(Tfrm_AffiliateDeals *f, const QString &name, int *col)
{
    int r = 0, s = 0;
    f->cell()->GetCellVar(name, *col, r, s);
    return r;
}

void typeNamed(Tfrm_AffiliateDeals *f, const QString &name, const QString &text)
{
    int c = 0;
    const int r = named(f, name, &c);
    type(f, c, r, text);
}

// Saves the open table with "保存" and closes it.
void save(testkit::Sandbox &sb, Tfrm_AffiliateDeals *f)
{
    sb.boxes.expect(QStringLiteral("保存成功！"));
    QCOMPARE(f->LCommitClick(), 0);
    core::freeForm(f);
}


const QString kBody = QStringLiteral("taxML/sbbQysds2008NdGlywwlbgb/body/");

} // namespace

class TestRelatedFiling : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> fx;
    QString folder;

    // Files the report as a taxML file: its elements (none when no file).
    QStringList fileIt(const QString &message = QStringLiteral("生成成功！"))
    {
        QStringList out;
        exportFile(message, &out);
        return out;
    }
    void exportFile(const QString &message, QStringList *out)
    {
        QStringList log;
        efiling::RelatedPartyXml xml(1, 2008, log);
        fx->sb().boxes.expect(message);
        xml.GenGlywxml(folder);
        TESTKIT_VERIFY_BOXES(fx->sb());
        const QStringList files = QDir(folder).entryList(QDir::Files);
        if (files.isEmpty())
            return;
        QFile f(QDir(folder).filePath(files.first()));
        f.open(QIODevice::ReadOnly);
        *out = flatten(f.readAll());
    }

    // The cover, as the user enters table 601.
    void enterCover()
    {
        Tfrm_AffiliateDeals *f = openTable(601);
        typeNamed(f, QStringLiteral("fddbr"), QStringLiteral("王五"));
        save(fx->sb(), f);
    }

    // Table 604 with the related imports of purchases (line 13 of the summary).
    void enterGoods(double relatedImports)
    {
        Tfrm_AffiliateDeals *f = openTable(604);
        typeNamed(f, QStringLiteral("p4"), QStringLiteral("#") + QString::number(relatedImports, 'f', 0));
        save(fx->sb(), f);
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        fx = std::make_unique<Fixture>();
        fx->installClient();
        core::GVs_NsrSbh = kTaxpayer;
        core::GVs_NsrMc = QStringLiteral("北京示例科技有限公司");
        folder = fx->sb().root() + QStringLiteral("/out");
        QDir().mkpath(folder);
    }
    void cleanup()
    {
        TESTKIT_VERIFY_BOXES(fx->sb());
        fx.reset();
    }

    // A related party whose country is picked from the list files its code
    // and the list's name, in the file and (as the cell holds it) in the
    // client; a country typed as free text is refused when the table is
    // saved, and one that a table saved by an earlier version still holds
    // stops both, naming its place.
    void countryCodes_data()
    {
        QTest::addColumn<bool>("picked");
        QTest::newRow("picked from the list") << true;
        QTest::newRow("typed as text") << false;
    }
    void countryCodes()
    {
        QFETCH(bool, picked);
        enterCover();
        Tfrm_AffiliateDeals *f = openTable(602);
        const int row = bandRow(f, QStringLiteral("ba1"), 1);
        type(f, 1, row, QStringLiteral("香港宏达有限公司"));
        type(f, 2, row, QStringLiteral("HK001"));
        if (picked)
            QVERIFY(pick(f, 3, row, QStringLiteral("344")));
        else
            type(f, 3, row, QStringLiteral("香港"));
        type(f, 4, row, QStringLiteral("香港中环"));
        type(f, 5, row, QStringLiteral("陈大文"));
        f->binding()->applyRelationTypes(row, QStringLiteral("S01$A"));
        if (!picked) {
            fx->sb().boxes.expect(QStringLiteral("第1行数据，国家（地区）“香港”不是代码表中的代码，请从下拉列表中选择！"));
            QCOMPARE(f->LCommitClick(), -1);
            TESTKIT_VERIFY_BOXES(fx->sb());
            QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_2008glywbbmx where bbid = 602")).toInt(), 0);
            QVERIFY(pick(f, 3, row, QStringLiteral("344")));
        }
        save(fx->sb(), f);
        if (!picked)   // as an earlier version stored the typed text
            exec(QStringLiteral("update Zovo_2008glywbbmx set v3 = '香港' where bbid = 602"));

        const QString refused = QStringLiteral("表602《关联关系表》第1行“国家（地区）”“香港”不是国家（地区）代码表中的代码");
        const QStringList all = fileIt(picked ? QStringLiteral("生成成功！") : refused);
        if (picked) {
            QVERIFY(all.contains(kBody + QStringLiteral("fb1/fb1Mxxx/gjdqDm=344")));
            QVERIFY(all.contains(kBody + QStringLiteral("fb1/fb1Mxxx/gjdqMc=中国香港")));
        } else {
            QVERIFY(all.isEmpty());
        }

        if (!picked)
            fx->sb().boxes.expect(refused);
        QCOMPARE(efiling::RelatedPartyTransfer(1, 2008).MakeGlywDzsb(), picked ? QStringLiteral("0") : QStringLiteral("1"));
        TESTKIT_VERIFY_BOXES(fx->sb());
        QCOMPARE(fx->client.rows(QStringLiteral("select v3 from zs_bbmx where bbid = 602")),
                 picked ? QStringList{QStringLiteral("344 中国香港")} : QStringList());
    }

    // The goods table changed after the summary was saved: the summary
    // follows it, in the store, the file and the client.
    //   first save: related imports 6,000,000 -> summary line 13 total 6,000,000
    //   changed:    related imports 7,000,000 -> line 13 and total line 24 7,000,000
    void summaryFollowsTheGoodsTable()
    {
        enterCover();
        enterGoods(6000000);
        Tfrm_AffiliateDeals *f = openTable(603);
        QCOMPARE(f->cell()->GetCellDouble(2, 13, 0), 6000000.0);
        save(fx->sb(), f);
        enterGoods(7000000);
        QCOMPARE(scalar(QStringLiteral("select v2 from Zovo_2008glywbbmx where bbid = 603 and xh = 13")).toString(),
                 QStringLiteral("7000000"));

        const QStringList all = fileIt();
        QVERIFY(all.contains(kBody + QStringLiteral("fb2/clspgr/jyzje=7000000")));
        QVERIFY(all.contains(kBody + QStringLiteral("fb2/hj/jyzje=7000000")));
        QVERIFY(all.contains(kBody + QStringLiteral("fb3/zgx/clspgr/gljk=7000000")));

        QCOMPARE(efiling::RelatedPartyTransfer(1, 2008).MakeGlywDzsb(), QStringLiteral("0"));
        QCOMPARE(fx->client.rows(QStringLiteral("select xh, v2 from zs_bbmx where bbid = 603 and xh in ('13', '24') "
                                                "order by xh")),
                 (QStringList{QStringLiteral("13|7000000"), QStringLiteral("24|7000000")}));
    }

    // An invested enterprise saved without its tax year files an empty
    // period, never the dates "00101" and "01231" of the cells' stored "0".
    void emptyTaxYear()
    {
        enterCover();
        Tfrm_AffiliateDeals *f = openTable(609, QStringLiteral("ADD"));
        for (const auto &[col, row, text] : {std::tuple{7, 12, "US-7"}, {2, 12, "Acme"}, {2, 13, "NY"}, {7, 13, "Smith"},
                                             {2, 14, "LA"}, {7, 14, "2001-05-01"}, {2, 15, "NY"}, {2, 16, "Trade"}})
            type(f, col, row, QString::fromUtf8(text));
        QVERIFY(pick(f, 7, 15, QStringLiteral("USD")));
        const int g = bandRow(f, QStringLiteral("ba2"), 1);
        type(f, 1, g, QStringLiteral("#100"));
        QVERIFY(pick(f, 4, g, QStringLiteral("01")));
        const int h = bandRow(f, QStringLiteral("ba6"), 1);
        type(f, 1, h, QStringLiteral("股东甲"));
        QVERIFY(pick(f, 3, h, QStringLiteral("840")));
        QVERIFY(pick(f, 5, h, QStringLiteral("01")));
        type(f, 8, h, QStringLiteral("#1"));
        save(fx->sb(), f);

        const QStringList fb8 = fileIt().filter(kBody + QStringLiteral("fb8/btzWgqyxx/"));
        QVERIFY(fb8.contains(kBody + QStringLiteral("fb8/btzWgqyxx/nsndqz/rqQ=")));
        QVERIFY(fb8.contains(kBody + QStringLiteral("fb8/btzWgqyxx/nsndqz/rqZ=")));
        QVERIFY(fb8.contains(kBody + QStringLiteral("fb8/btzWgqyxx/jzbwhbDm=USD")));
        QVERIFY(fb8.contains(kBody + QStringLiteral("fb8/btzWgqyxx/qygfxx/cyBtzwgqyGfzl=01")));
    }

    // A newcomer enters the goods table but not the cover, by which the report
    // is filed: 电子申报 says what is missing and where it is done, and filing
    // without it is asked, not done unseen. Once the cover is saved the
    // report is offered with the return.
    void aReportWithoutItsCoverIsNamedWhereItIsFiled()
    {
        fx->storeReturn();
        enterGoods(500000);
        {
            std::unique_ptr<TFrm_Sds_DZSB> form(core::newForm<TFrm_Sds_DZSB>());
            form->setAttribute(Qt::WA_DeleteOnClose, false);
            form->is_ParamStr = QStringLiteral("511");
            form->show();
            QCOMPARE(form->pickerRows(), 1);   // the return alone
            QVERIFY(form->L_Missing->isVisible());
            const QString missing = form->L_Missing->text();
            QVERIFY2(missing.contains(QStringLiteral("“封面”还没有保存")), qPrintable(missing));
            QVERIFY2(missing.contains(QStringLiteral("菜单“报表”的“关联业务往来报告表”中打开“封面”")), qPrintable(missing));
            form->cxBE_Path->setText(folder);
            fx->sb().boxes.expect(QStringLiteral("本次申报不包括关联业务往来报告表，是否继续？"), 2);
            form->ICommitClick();
            TESTKIT_VERIFY_BOXES(fx->sb());
            QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());   // No: nothing filed
        }
        enterCover();
        std::unique_ptr<TFrm_Sds_DZSB> form(core::newForm<TFrm_Sds_DZSB>());
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->is_ParamStr = QStringLiteral("511");
        form->show();
        QCOMPARE(form->pickerRows(), 2);
        QCOMPARE(form->Cell_BB->GetCellString(9, 5, 0), QStringLiteral("601"));
        QVERIFY(form->L_Missing->isHidden());
    }
};

QTEST_MAIN(TestRelatedFiling)
#include "tst_relatedfiling.moc"
