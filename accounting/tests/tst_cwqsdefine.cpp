// The fetch-formula editor: templates of one item under both standards,
// saved in one transaction, and the regeneration of the firm's fetch rows.
#include "bookfixture.h"
#include "bookimport.h"
#include "corekit.h"
#include "frm_sds_cwqs_define.h"
#include "testkit.h"

#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>
#include <QtTest>
#include <memory>

using namespace core;

// Each test opens the formula editor on item 3026 over a freshly imported set and checks the
// template table and the firm's fetch rows that result.
class TstCwqsDefine : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> m_box;

    // Runs sql with positional parameters and returns one string per row, with all columns as text
    // joined by single spaces.
    static QStringList list(const QString &sql, const QVariantList &params = {})
    {
        QStringList out;
        QSqlQuery q = DMSds->Conn->exec(sql, params);
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i).toString();
            out << row.join(QLatin1Char(' '));
        }
        return out;
    }
    static QStringList templates()
    {
        // Item 3026's templates of both standards, as "kjzd kmmc_1 kmmc_2 qsxm", ordered by
        // standard and id.
        return list(QStringLiteral("select kjzd, kmmc_1, kmmc_2, qsxm from ZOVO_DM_CWQSMX where ItemCode='3026' order by kjzd, id"));
    }
    static QStringList taken(const QString &item)
    {
        // Taken rows of item 3026 for firm 7 in any year.
        return list(QStringLiteral("select kmdm from ZOVO_YH_CWQSMX where nsrid=7 and ItemCode=? and zqd=2 order by kmdm"), {item});
    }
    std::unique_ptr<TFrm_Sds_Cwqs_Define> editor()
    {
        // The caller owns the editor. The item fields are set before FormShow loads the templates.
        auto f = std::unique_ptr<TFrm_Sds_Cwqs_Define>(newForm<TFrm_Sds_Cwqs_Define>());
        f->is_ParamStr = QStringLiteral("3026");
        f->is_ItemName = QStringLiteral("业务招待费支出");
        f->is_ColCaption = QStringLiteral("账载金额");
        f->FormShow(nullptr);
        return f;
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        m_box = bookfixture::importedSmallSet();
    }
    void cleanup()
    {
        const QString problems = bookfixture::finish(m_box);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void showsTheItemsTemplates()
    {
        auto f = editor();
        QCOMPARE(f->Edit_ItemCode->text(), QStringLiteral("3026"));
        QCOMPARE(f->Edit_Item->text(), QStringLiteral("业务招待费支出 - 账载金额"));
        // Each grid shows one template of item 3026, one grid per standard.
        QCOMPARE(f->DBGrid1->rowCount(), 1);
        QCOMPARE(f->DBGrid2->rowCount(), 1);
        QCOMPARE(f->DBGrid2->item(0, 1)->text(), QStringLiteral("业务招待费"));
    }

    void saveAndUpdateRegeneratesTheItemOnly()
    {
        // The revenue item's rows are kept to show that saving 3026 leaves other items alone.
        const QStringList revenue = taken(QStringLiteral("4104"));
        auto f = editor();
        // DBGrid2 holds standard 2's template, which is the one whose second name changes in the
        // table below.
        f->DBGrid2->item(0, 1)->setText(QStringLiteral("办公费"));
        // saveAndUpdate saves the templates and rebuilds 3026's taken rows. A result of 1 means
        // both went through.
        f->saveAndUpdate();
        QCOMPARE(f->result(), 1);
        // The shipped templates take the year's amount (5) of the expense.
        QCOMPARE(templates(), (QStringList{QStringLiteral("1 管理费用 业务招待费 5"), QStringLiteral("2 管理费用 办公费 5")}));
        // After regeneration, 660207 is the only taken account of 3026.
        QCOMPARE(taken(QStringLiteral("3026")), QStringList{QStringLiteral("660207")});
        QCOMPARE(taken(QStringLiteral("4104")), revenue);
        // The item's description for 2008 is stored as name and caption joined by " - ".
        QCOMPARE(list(QStringLiteral("select ItemDesc from ZOVO_DM_ItemDefine where ItemCode='3026' and ssnd=2008")),
                 QStringList{QStringLiteral("业务招待费支出 - 账载金额")});
    }

    void addAndDelete()
    {
        auto f = editor();
        // The new row appears at index 1 of DBGrid2. Saved, it has standard 2 and amount code 1.
        f->addRow(2);
        f->DBGrid2->item(1, 0)->setText(QStringLiteral("销售费用"));
        f->DBGrid2->item(1, 1)->setText(QStringLiteral("广告费"));
        QVERIFY(f->save());
        QCOMPARE(templates().size(), 3);
        QCOMPARE(templates().last(), QStringLiteral("2 销售费用 广告费 1"));
        // Making row 0 of DBGrid1 current and deleting in grid 1 removes standard 1's only
        // template, so no template starting with "1" remains.
        f->DBGrid1->setCurrentCell(0, 0);
        f->deleteRow(1);
        QVERIFY(f->save());
        QCOMPARE(templates().size(), 2);
        QVERIFY(!templates().first().startsWith(QLatin1Char('1')));
    }

    void badAmountCodeChangesNothing()
    {
        const QStringList before = templates();
        auto f = editor();
        // The edit to DBGrid1 must be rolled back along with the bad row, since the whole table is
        // compared afterwards.
        f->DBGrid1->item(0, 0)->setText(QStringLiteral("财务费用"));
        f->addRow(2);
        // Column 2 of the new row is its amount code, and only 1 to 5 is accepted.
        f->DBGrid2->item(1, 2)->setText(QStringLiteral("7"));
        m_box->boxes.expect(QStringLiteral("保存失败：取数项目只能是1、2、3、4或5"));
        QVERIFY(!f->save());
        QCOMPARE(templates(), before);
    }

    void updateAllRegeneratesEveryItem()
    {
        // Setting every row of firm 7 to zqd = 1 leaves nothing taken, so whatever is taken
        // afterwards comes from updateAll.
        DMSds->Conn->exec(QStringLiteral("update ZOVO_YH_CWQSMX set zqd = 1 where nsrid = 7"));
        auto f = editor();
        m_box->boxes.expect(QStringLiteral("生成完毕"));
        // updateAll rebuilds all items, 3026 and 4104 alike, and ends with the "生成完毕" box.
        f->updateAll();
        QCOMPARE(taken(QStringLiteral("3026")), QStringList{QStringLiteral("660205")});
        QCOMPARE(taken(QStringLiteral("4104")), QStringList{QStringLiteral("6001")});
    }
};

QTEST_MAIN(TstCwqsDefine)
#include "tst_cwqsdefine.moc"
