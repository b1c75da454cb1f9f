// Two workstations on one year database, each a program of its own, saving
// one financial statement through its report sheet: a figure the other
// workstation stored meanwhile survives a save that did not change it, a
// figure both changed is asked about naming the line and both values (no
// lock held while the user decides), and each sheet shows what is stored.
#include "sheetentryforms.h"
#include "sheetfixture.h"
#include "sheetcontrol.h"
#include "sheetview.h"
#include "statementimport.h"

#include "messageservice.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace stest;

namespace {

TFrmZovoCell *openSheet(int bbid)
{
    auto *form = core::newForm<TFrmZovoCell>();
    form->setObjectName(QStringLiteral("FrmZovoCell"));
    form->ii_bbid = bbid;
    form->is_ssqr = QStringLiteral("20081201");
    form->is_sszr = QStringLiteral("20081231");
    form->is_lbrq = QStringLiteral("200935");
    form->FormShow(form);
    form->show();
    return form;
}

// The row of the balance sheet's line `line` (its number in column zc_hc).
int rowOfLine(gridsheet::SheetControl *cell, int line)
{
    const int col = cell->workbook().findName(QStringLiteral("zc_hc"))->range.col1;
    for (int r = 1; r <= cell->workbook().sheet(0)->rowCount(); ++r)
        if (cell->workbook().value(0, col, r).text == QString::number(line))
            return r;
    return -1;
}

// Types a figure into the closing column (D) of a line as a person does:
// the cell chosen, the editor opened, the text typed, Enter.
void typeClosing(TFrmZovoCell *form, int line, const QString &text)
{
    gridsheet::SheetControl *cell = form->cell();
    cell->MoveToCell(4, rowOfLine(cell, line));
    cell->view()->setFocus();
    QVERIFY(cell->view()->beginEdit(QString(), true));
    cell->view()->editor()->setText(text);
    QTest::keyClick(cell->view()->editor(), Qt::Key_Return);
}

void save(TFrmZovoCell *form)
{
    form->findChild<QPushButton *>(QStringLiteral("B_Commit"))->click();
}

// The other workstation (testkit::OtherProgram): logged in to the same year
// database as firm 1, given a line and a figure, it opens the balance sheet,
// types the figure as the line's closing figure, saves and prints what it
// was told.
int otherWorkstation(const QStringList &args)
{
    testkit::Sandbox sb;   // its own settings (with the test login) and scripted boxes
    sb.boxes.allowAny();
    core::resetLoginState();
    if (!testkit::otherWorkstationLogin(args))
        return 1;
    core::GISsnd = 2008;
    loginAs(1);
    TFrmZovoCell *form = openSheet(101);
    typeClosing(form, args.value(2).toInt(), args.value(3));
    save(form);
    QTextStream(stdout) << sb.boxes.texts().join(QLatin1Char('|')) << Qt::endl;
    core::freeForm(form);
    return 0;
}

// Notes whether a box is shown while this workstation holds a write transaction.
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

double storedClosing(int line)
{
    return scalar(QStringLiteral("select V4 from ZOVO_2008NSSBBMX where BBID = 101 and V2 = ?"), {QString::number(line)})
        .toDouble();
}

} // namespace

class TestSheetTwoWorkstations : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> m_box;

private slots:
    void initTestCase()
    {
        TESTKIT_REQUIRE_ENGINE();
        m_box = std::make_unique<testkit::Sandbox>();
        m_box->openYearDb(2008);
        addFirms();
        exec(QStringLiteral("update ZOVO_dm_bbdm set bbfilename = 'cwbb' || id || '.tpl'"));
    }
    void init()
    {
        loginAs(1);
        exec(QStringLiteral("delete from ZOVO_2008NSSBB"));
        exec(QStringLiteral("delete from ZOVO_2008NSSBBMX"));
        // The balance sheet as the firm's file gives it: the closing figure
        // of line n is n x 100 + 1.25.
        sheetbind::StatementImport run(*core::DMSds->Conn, 2008, 1, 1, sheetbind::ImportVariant::Dialog);
        QCOMPARE(run.importFile(101, fixture(QStringLiteral("cwbb101.xls"))), QStringLiteral("0"));
        m_box->boxes.clear();
    }
    void cleanupTestCase()
    {
        core::shutdownDataModule();
        m_box.reset();
    }

    // This sheet is open on 货币资金 (line 1) 101.25 and 短期投资 (line 2)
    // 201.25 when the other workstation saves its figure through its own
    // sheet; then this sheet's user types 5,000.00 for line 1 and saves.
    // 流动资产合计 (line 31) follows: the closing figures of lines 1-11, 21
    // and 24 add up to 11,116.25 as imported.
    void twoWorkstationsEditOneStatement_data()
    {
        QTest::addColumn<int>("theirLine");
        QTest::addColumn<QString>("theirText");
        QTest::addColumn<int>("answer");     // to the question; 0: no question
        QTest::addColumn<double>("line1");   // stored afterwards
        QTest::addColumn<double>("line2");
        QTest::addColumn<double>("total");
        // 11,116.25 - 101.25 + 5,000.00 = 16,015.00
        QTest::newRow("same line, overwrite") << 1 << "3000" << 1 << 5000.0 << 201.25 << 16015.0;
        // As the other stored it: 11,116.25 - 101.25 + 3,000.00 = 14,015.00
        QTest::newRow("same line, keep theirs") << 1 << "3000" << 2 << 3000.0 << 201.25 << 14015.0;
        QTest::newRow("same line, same figure") << 1 << "5000" << 0 << 5000.0 << 201.25 << 16015.0;
        // 16,015.00 - 201.25 + 777.00 = 16,590.75
        QTest::newRow("another line") << 2 << "777" << 0 << 5000.0 << 777.0 << 16590.75;
    }
    void twoWorkstationsEditOneStatement()
    {
        QFETCH(int, theirLine);
        QFETCH(QString, theirText);
        QFETCH(int, answer);
        QFETCH(double, line1);
        QFETCH(double, line2);
        QFETCH(double, total);
        TFrmZovoCell *form = openSheet(101);
        gridsheet::SheetControl *cell = form->cell();
        QCOMPARE(cell->GetCellDouble(4, rowOfLine(cell, 1), 0), 101.25);

        testkit::OtherProgram other(*m_box, {QString::number(theirLine), theirText});
        QVERIFY2(other.startProblem().isEmpty(), qPrintable(other.startProblem()));
        other.go();
        QString problem;
        const QStringList told = other.finish(&problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(told, QStringList{QStringLiteral("保存成功！")});

        const QString question = QStringLiteral("其他用户已修改了以下项目：\n货币资金 期末数（D%1）：其他用户保存的是 3,000.00，"
                                                "本机填写的是 5,000.00\n是否用本机的数据覆盖？\n"
                                                "选择“否”，本机的修改都不保存，窗口重新显示其他用户保存的资产负债表。")
                                     .arg(rowOfLine(cell, 1));
        if (answer != 0)
            m_box->boxes.expect(question, answer);
        if (answer != 2)
            m_box->boxes.expect(QStringLiteral("保存成功！"));
        typeClosing(form, 1, QStringLiteral("5000"));
        {
            WhileAsked asked(m_box->boxes);
            save(form);
            QVERIFY2(!asked.heldLock, "a box was shown while the save held the write lock");
        }
        TESTKIT_VERIFY_BOXES(*m_box);
        if (answer != 0)
            QCOMPARE(m_box->boxes.shown().first().request.defaultButton, 2);
        QCOMPARE(storedClosing(1), line1);
        QCOMPARE(storedClosing(2), line2);
        QCOMPARE(storedClosing(31), total);
        // Lines neither touched stay as imported.
        QCOMPARE(storedClosing(3), 301.25);
        // The sheet shows what is stored.
        QCOMPARE(cell->GetCellDouble(4, rowOfLine(cell, 1), 0), line1);
        QCOMPARE(cell->GetCellDouble(4, rowOfLine(cell, 2), 0), line2);
        QCOMPARE(cell->GetCellDouble(4, rowOfLine(cell, 31), 0), total);
        QVERIFY(!core::DMSds->Conn->inTransaction());
        core::freeForm(form);
    }
};

TESTKIT_MAIN_WITH_OTHER_WORKSTATION(TestSheetTwoWorkstations, otherWorkstation)
#include "tst_sheettwoworkstations.moc"
