// The working paper of an adjusted item: its lines of the year in order, each
// with the value of its bracket formula for the logged-in firm, formatted.

#include "frm_sds_tzxmdxxs.h"
#include "corekit.h"
#include "testkit.h"

#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>

using namespace core;

class TestItemLookup : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;
    static void exec(const QString &sql, const QVariantList &params = {}) { DMSds->Conn->exec(sql, params); }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        resetLoginState();
        sb = std::make_unique<testkit::Sandbox>();
        sb->openYearDb(2009);
        GISsnd = 2009;
        GVs_NsrID = 1;
        exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid, swzbid, zzje, ssje) values (1, 8801, 1234.5, 0.15), (2, 8801, 99, 0)"));
        exec(QStringLiteral("insert into ZOVO_DM_TZXMMX(id, tzxmid, DisMc, Cal, Datatype, DisFormat, ssnd, xh) values "
                            "(88003, 8801, '比例', '[8801,ssje]', 'FLOAT', '1/100', 2009, 2), "
                            "(88001, 8801, '账载金额', '[8801,zzje]*2', 'FLOAT', '#,##0.00', 2009, 1), "
                            "(88002, 8801, '上年的行', '[8801,zzje]', 'FLOAT', '', 2008, 1), "
                            "(88004, 8802, '别的项目', '1', 'FLOAT', '', 2009, 1)"));
    }
    void cleanup()
    {
        sb.reset();
        resetLoginState();
    }

    void linesOfTheItemWithTheirValues()
    {
        auto *paper = newForm<TFrm_Sds_TzXmDxXs>();
        paper->ii_ParamId = 8801;
        paper->show();
        QCOMPARE(paper->DGMx->rowCount(), 2);
        QCOMPARE(paper->DGMx->item(0, 0)->text(), QStringLiteral("账载金额"));
        QCOMPARE(paper->DGMx->item(0, 1)->text(), QStringLiteral("2,469.00"));
        QCOMPARE(paper->DGMx->item(1, 1)->text(), QStringLiteral("15.00%"));
        freeForm(paper);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    void formats_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("shown");
        QTest::newRow("grouped") << "1234567.891" << "FLOAT" << "#,##0.00" << "1,234,567.89";
        QTest::newRow("per mille") << "0.005" << "FLOAT" << "1/1000" << "5.00‰";
        QTest::newRow("plain decimals") << "3.14159" << "FLOAT" << "0.000" << "3.142";
        QTest::newRow("text line") << "甲" << "VARCHAR" << "" << "甲";
        // A value is read as a typed figure is: grouping and full-width
        // digits are taken, an exponent or infinity is named, never shown as a number.
        QTest::newRow("grouped value") << "1,234.5" << "FLOAT" << "#,##0.00" << "1,234.50";
        QTest::newRow("full-width value") << QStringLiteral("１２３４.５") << "NUMBER" << "0.00" << "1234.50";
        QTest::newRow("empty value") << "" << "FLOAT" << "#,##0.00" << "0.00";
        QTest::newRow("exponent") << "1e5" << "FLOAT" << "#,##0.00" << "“比例”填写的“1e5”不是数字，请重新输入！";
        QTest::newRow("infinity") << "inf" << "FLOAT" << "1/100" << "“比例”填写的“inf”不是数字，请重新输入！";
        QTest::newRow("wrong grouping") << "12,34" << "FLOAT" << ""
                                        << "“比例”填写的“12,34”不是有效的数字（千位分隔符“,”应每三位一个），请重新输入！";
    }
    void formats()
    {
        QFETCH(QString, value);
        QFETCH(QString, type);
        QFETCH(QString, format);
        QFETCH(QString, shown);
        QCOMPARE(TFrm_Sds_TzXmDxXs::formatValue(value, type, format, QStringLiteral("比例")), shown);
    }
};

QTEST_MAIN(TestItemLookup)
#include "tst_itemlookup.moc"
