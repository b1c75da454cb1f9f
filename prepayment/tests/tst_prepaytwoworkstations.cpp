// Two workstations on one year database, each a program of its own, saving
// the prepayment's windows of one firm: what the other workstation stored
// meanwhile survives a save that did not change it, a field both changed is
// asked about with both values (no lock held while the user decides), and
// each window shows afterwards what is stored.

#include "frm_jdyjqyxx.h"
#include "prepayfixture.h"

#include "messageservice.h"
#include "testkit.h"

#include <QLineEdit>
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
