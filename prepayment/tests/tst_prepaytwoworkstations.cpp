// Two workstations on one year database, each a program of its own, saving
// the prepayment's windows of one firm: what the other workstation stored
// meanwhile survives a save that did not change it, a field both changed is
// asked about with both values (no lock held while the user decides), and
// each window shows afterwards what is stored.

#include "frm_jdyjqyxx.h"
#include "frm_yjmain.h"
#include "prepayfixture.h"

#include "messageservice.h"
#include "testkit.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QPushButton>
#include <QtTest>

#include <functional>

namespace {

QPushButton *button(QWidget *form, const QString &text)
{
    for (QPushButton *b : form->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

QLineEdit *field(QWidget *form, const QString &name)
{
    return form->findChild<QLineEdit *>(name);
}

// The other workstation, a program of its own (testkit::OtherProgram):
// logged in to the same year database, given "qyxx", a field and a text,
// it opens the firm's 企业信息, types the text into that field, saves with
// "保存" and prints what it was told.
int otherWorkstation(const QStringList &args)
{
    testkit::Sandbox sb;   // its own settings (with the test login) and scripted boxes
    sb.boxes.allowAny();
    core::resetLoginState();
    core::GVs_NsrID = fixture::kFirm;
    if (!testkit::otherWorkstationLogin(args))
        return 1;
    QTextStream out(stdout);
    fixture::login(fixture::quarter(2010, 2));
    if (args.value(2) == QLatin1String("items")) {
        // 预缴数据: the amount typed into an item's row, then "关闭" (which saves).
        auto *form = core::newForm<TFrm_YjMain>();
        form->show();
        form->items()->item(args.value(3).toInt(), 1)->setText(args.value(4));
        form->reject();
        out << QStringLiteral("closed|") << sb.boxes.texts().join(QLatin1Char('|')) << Qt::endl;
        core::freeForm(form);
    } else if (args.value(2) == QLatin1String("detail")) {
        // 收入明细: the amount typed into a month's row, then "保 存".
        TFrm_Cwsjmx detail(fixture::quarter(2010, 2), QStringLiteral("yysr"));
        detail.show();
        detail.grid()->item(args.value(3).toInt(), 2)->setText(args.value(4));
        detail.save();
        out << sb.boxes.texts().join(QLatin1Char('|')) << Qt::endl;
    }
    if (args.value(2) == QLatin1String("qyxx")) {
        auto *form = core::newForm<TFrm_Jdyj_qyxx>();
        form->show();
        field(form, args.value(3))->setText(args.value(4));
        button(form, QStringLiteral("保存"))->click();
        out << sb.boxes.texts().join(QLatin1Char('|')) << Qt::endl;
        core::freeForm(form);
    }
    return 0;
}

// A message service that notes, whenever a box is shown, whether this
// workstation holds a write transaction, then lets the scripted boxes answer.
class WhileAsked : public desk::MessageService {
public:
    explicit WhileAsked(desk::MessageService &answers) : m_answers(answers) { desk::installMessageService(this); }
    ~WhileAsked() override { desk::installMessageService(&m_answers); }
    int show(const desk::BoxRequest &request) override
    {
        if (core::DMSds->Conn->inTransaction())
            heldLock = true;
        return m_answers.show(request);
    }
    bool heldLock = false;

private:
    desk::MessageService &m_answers;
};

} // namespace

class TestPrepayTwoWorkstations : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> sb;

    QVariant stored(const QString &column)
    {
        QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select %1 from JDYJ_Dj_Nsrxx where NSRID = ?").arg(column),
                                              {fixture::kFirm});
        return q.next() ? q.value(0) : QVariant();
    }

private slots:
    void initTestCase()
    {
        TESTKIT_REQUIRE_ENGINE();
        sb = std::make_unique<testkit::Sandbox>();
        sb->openYearDb(2009);
        fixture::addFirm(*core::DMSds->Conn);
    }
    void cleanupTestCase() { sb.reset(); }
    void init()
    {
        sb->boxes.clear();
        core::GVs_NsrID = fixture::kFirm;
        fixture::completeRecord(*core::DMSds->Conn,
                                QStringLiteral("ZCZE = 268, CYRS = 20, ZCZB = 50, Sysl = 25, ZGSWJG = NULL, GDS_DM = 11"));
        fixture::login(fixture::quarter(2010, 2));
        core::DMSds->Conn->exec(QStringLiteral("update JDYJ_DM_SjlbMx set je = 0 where nsrid = ?"), {fixture::kFirm});
        core::DMSds->Conn->exec(QStringLiteral("update JDYJ_DM_Cwsjmx set Je = 0 where Nsrid = ?"), {fixture::kFirm});
    }

    double item(const QString &code)
    {
        return fixture::itemOf(*core::DMSds->Conn, fixture::quarter(2010, 2), code);
    }

    // 预缴数据 of the second quarter of 2010: this form is open, every item 0,
    // when the other workstation saves its amount through its own form; then
    // this form's user types 实际利润额 500,000.00 and closes it, which saves.
    // An item both changed is asked about with both amounts (No preset); No
    // saves nothing and leaves the form open on what is stored.
    void twoWorkstationsEnterThePrepaymentItems_data()
    {
        QTest::addColumn<int>("theirRow");
        QTest::addColumn<QString>("theirText");
        QTest::addColumn<int>("answer");        // to the question; 0: no question
        QTest::addColumn<double>("profit");     // 实际利润额 stored afterwards
        QTest::addColumn<double>("cost");       // 营业成本
        QTest::newRow("same item, overwrite") << 2 << "300000" << 1 << 500000.0 << 0.0;
        QTest::newRow("same item, keep theirs") << 2 << "300000" << 2 << 300000.0 << 0.0;
        QTest::newRow("same item, same amount") << 2 << "500000" << 0 << 500000.0 << 0.0;
        QTest::newRow("another item") << 1 << "80000" << 0 << 500000.0 << 80000.0;
    }
    void twoWorkstationsEnterThePrepaymentItems()
    {
        QFETCH(int, theirRow);
        QFETCH(QString, theirText);
        QFETCH(int, answer);
        QFETCH(double, profit);
        QFETCH(double, cost);
        auto *form = core::newForm<TFrm_YjMain>();
        form->show();
        QCOMPARE(form->items()->item(1, 0)->text(), QStringLiteral("营业成本"));
        QCOMPARE(form->items()->item(2, 0)->text(), QStringLiteral("实际利润额"));

        testkit::OtherProgram other(*sb, {QStringLiteral("items"), QString::number(theirRow), theirText});
        QVERIFY2(other.startProblem().isEmpty(), qPrintable(other.startProblem()));
        other.go();
        QString problem;
        const QStringList told = other.finish(&problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(told, QStringList{QStringLiteral("closed|")});

        const QString question = QStringLiteral("其他用户已修改了以下项目：\n实际利润额：其他用户保存的是 300,000.00，本机填写的是 500,000.00\n"
                                                "是否用本机的数据覆盖？\n选择“否”，本机的修改都不保存，窗口重新显示其他用户保存的预缴数据。");
        if (answer != 0)
            sb->boxes.expect(question, answer);
        if (answer == 2)
            sb->boxes.expect(QStringLiteral("数据没有保存，是否关闭？"), 2);
        form->items()->item(2, 1)->setText(QStringLiteral("500000"));
        {
            WhileAsked asked(sb->boxes);
            form->reject();
            QVERIFY2(!asked.heldLock, "a box was shown while the save held the write lock");
        }
        TESTKIT_VERIFY_BOXES(*sb);
        if (answer != 0)
            QCOMPARE(sb->boxes.shown().first().request.defaultButton, 2);
        QCOMPARE(item(QStringLiteral("lrze")), profit);
        QCOMPARE(item(QStringLiteral("yycb")), cost);
        // The form shows what is stored; after No it stays open.
        QCOMPARE(form->isVisible(), answer == 2);
        QCOMPARE(form->items()->item(2, 1)->text(), QLocale(QLocale::English).toString(profit, 'f', 2));
        QCOMPARE(form->items()->item(1, 1)->text(), QLocale(QLocale::English).toString(cost, 'f', 2));
        QVERIFY(!core::DMSds->Conn->inTransaction());
        core::freeForm(form);
    }

    // 收入明细 of the same quarter: this dialog is open, every month 0, when
    // the other workstation saves its amount through its own dialog; then
    // this dialog's user types 400,000.00 for 4月主营业务收入 and saves. The
    // revenue item is the detail's sum: 营业收入 = the six amounts added.
    void twoWorkstationsEnterTheRevenueDetail_data()
    {
        QTest::addColumn<int>("theirRow");
        QTest::addColumn<QString>("theirText");
        QTest::addColumn<int>("answer");        // to the question; 0: no question
        QTest::addColumn<double>("april");      // 4月主营业务收入 stored afterwards
        QTest::addColumn<double>("other");      // 4月其他业务收入
        QTest::newRow("same month, overwrite") << 0 << "300000" << 1 << 400000.0 << 0.0;
        QTest::newRow("same month, keep theirs") << 0 << "300000" << 2 << 300000.0 << 0.0;
        QTest::newRow("same month, same amount") << 0 << "400000" << 0 << 400000.0 << 0.0;
        QTest::newRow("another line") << 1 << "10000" << 0 << 400000.0 << 10000.0;
    }
    void twoWorkstationsEnterTheRevenueDetail()
    {
        QFETCH(int, theirRow);
        QFETCH(QString, theirText);
        QFETCH(int, answer);
        QFETCH(double, april);
        QFETCH(double, other);
        TFrm_Cwsjmx detail(fixture::quarter(2010, 2), QStringLiteral("yysr"));
        detail.show();
        QCOMPARE(detail.grid()->item(0, 0)->text() + detail.grid()->item(0, 1)->text(), QStringLiteral("4月主营业务收入"));
        QCOMPARE(detail.grid()->item(1, 0)->text() + detail.grid()->item(1, 1)->text(), QStringLiteral("4月其他业务收入"));

        testkit::OtherProgram program(*sb, {QStringLiteral("detail"), QString::number(theirRow), theirText});
        QVERIFY2(program.startProblem().isEmpty(), qPrintable(program.startProblem()));
        program.go();
        QString problem;
        const QStringList told = program.finish(&problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(told, QStringList{QStringLiteral("保存成功！")});

        const QString question = QStringLiteral("其他用户已修改了以下项目：\n4月主营业务收入：其他用户保存的是 300,000.00，本机填写的是 400,000.00\n"
                                                "是否用本机的数据覆盖？\n选择“否”，本机的修改都不保存，窗口重新显示其他用户保存的收入明细。");
        if (answer != 0)
            sb->boxes.expect(question, answer);
        if (answer != 2)
            sb->boxes.expect(QStringLiteral("保存成功！"));
        detail.grid()->item(0, 2)->setText(QStringLiteral("400000"));
        {
            WhileAsked asked(sb->boxes);
            QCOMPARE(detail.save(), answer != 2);
            QVERIFY2(!asked.heldLock, "a box was shown while the save held the write lock");
        }
        TESTKIT_VERIFY_BOXES(*sb);
        QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select Je from JDYJ_DM_Cwsjmx where Nsrid = ? and Nd = 2010 "
                                                             "and Kjqj = 4 and upper(srcbbz) = 'YYSR' order by xh"),
                                              {fixture::kFirm});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), april);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), other);
        // The item stands with the detail it is computed from.
        QCOMPARE(item(QStringLiteral("yysr")), april + other);
        // The dialog shows what is stored, and its sum.
        const QLocale grouped(QLocale::English);
        QCOMPARE(detail.grid()->item(0, 2)->text(), grouped.toString(april, 'f', 2));
        QCOMPARE(detail.grid()->item(1, 2)->text(), grouped.toString(other, 'f', 2));
        QCOMPARE(detail.total()->text(), QStringLiteral("合计：") + grouped.toString(april + other, 'f', 2));
        QVERIFY(!core::DMSds->Conn->inTransaction());
    }

    // 企业信息 of the prepayment: this form is open on 资产总额 268 and 从业人数
    // 20 when the other workstation saves its entry through its own form;
    // then this form's user enters 资产总额 500 (or nothing) and saves.
    void twoWorkstationsEditTheFirmRecord_data()
    {
        QTest::addColumn<QString>("theirField");
        QTest::addColumn<QString>("theirText");
        QTest::addColumn<QString>("mine");      // this form's 资产总额; empty: left as shown
        QTest::addColumn<int>("answer");        // to the question; 0: no question
        QTest::addColumn<double>("assets");     // stored afterwards
        QTest::addColumn<double>("staff");
        QTest::newRow("same field, overwrite") << "dbedit_zcze" << "300" << "500" << 1 << 500.0 << 20.0;
        QTest::newRow("same field, keep theirs") << "dbedit_zcze" << "300" << "500" << 2 << 300.0 << 20.0;
        QTest::newRow("same field, same value") << "dbedit_zcze" << "500" << "500" << 0 << 500.0 << 20.0;
        QTest::newRow("another field") << "dbedit_cyrs" << "25" << "500" << 0 << 500.0 << 25.0;
        QTest::newRow("nothing changed here") << "dbedit_zcze" << "500" << "" << 0 << 500.0 << 20.0;
    }
    void twoWorkstationsEditTheFirmRecord()
    {
        QFETCH(QString, theirField);
        QFETCH(QString, theirText);
        QFETCH(QString, mine);
        QFETCH(int, answer);
        QFETCH(double, assets);
        QFETCH(double, staff);
        auto *form = core::newForm<TFrm_Jdyj_qyxx>();
        form->show();
        QCOMPARE(field(form, QStringLiteral("dbedit_zcze"))->text(), QStringLiteral("268.00"));

        testkit::OtherProgram other(*sb, {QStringLiteral("qyxx"), theirField, theirText});
        QVERIFY2(other.startProblem().isEmpty(), qPrintable(other.startProblem()));
        other.go();
        QString problem;
        const QStringList told = other.finish(&problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(told, QStringList{QStringLiteral("保存成功！")});

        const QString question = QStringLiteral("其他用户已修改了以下项目：\n资产总额：其他用户保存的是 300.00，本机填写的是 500.00\n"
                                                "是否用本机的数据覆盖？\n选择“否”，本机的修改都不保存，窗口重新显示其他用户保存的企业信息。");
        if (answer != 0)
            sb->boxes.expect(question, answer);
        if (answer != 2)
            sb->boxes.expect(QStringLiteral("保存成功！"));
        if (!mine.isEmpty())
            field(form, QStringLiteral("dbedit_zcze"))->setText(mine);
        {
            WhileAsked asked(sb->boxes);
            button(form, QStringLiteral("保存"))->click();
            QVERIFY2(!asked.heldLock, "a box was shown while the save held the write lock");
        }
        TESTKIT_VERIFY_BOXES(*sb);
        if (answer != 0)
            QCOMPARE(sb->boxes.shown().first().request.defaultButton, 2);
        QCOMPARE(stored(QStringLiteral("ZCZE")).toDouble(), assets);
        QCOMPARE(stored(QStringLiteral("CYRS")).toDouble(), staff);
        // Fields neither changed stay as they were.
        QCOMPARE(stored(QStringLiteral("ZCZB")).toDouble(), 50.0);
        QCOMPARE(stored(QStringLiteral("GDS_DM")).toInt(), 11);
        // The form shows what is stored.
        QCOMPARE(field(form, QStringLiteral("dbedit_zcze"))->text(), QString::number(assets, 'f', 2));
        QCOMPARE(field(form, QStringLiteral("dbedit_cyrs"))->text(), QString::number(staff));
        QVERIFY(!core::DMSds->Conn->inTransaction());
        core::freeForm(form);
    }
};

TESTKIT_MAIN_WITH_OTHER_WORKSTATION(TestPrepayTwoWorkstations, otherWorkstation)
#include "tst_prepaytwoworkstations.moc"
