// The related-party forms, headless: each table opened in the editor with its
// caption, help and commands; saving runs the checks and stores the table in
// one transaction; the close question; a template that does not open is never
// saved over the stored table; the relation-type picker; export and PDF; the
// table list and the list of invested enterprises; the package as the main
// window's dispatch row reaches it; and one firm's report entered table by
// table and read back.
#include "affiliatedeals.h"
#include "affiliatefixture.h"
#include "corekit.h"
#include "dmsds.h"
#include "glywlists.h"
#include "sheetcontrol.h"
#include "sheetview.h"
#include "sqlconnection.h"
#include "testkit.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextEdit>
#include <QFontInfo>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QtTest>

namespace {

using namespace afftest;

Tfrm_AffiliateDeals *openTable(int bbid, const QString &mode = QString(), const QString &key = QString())
{
    auto *form = core::newForm<Tfrm_AffiliateDeals>();
    form->FormCreate(form);
    form->ii_bbid = bbid;
    form->is_EditMode = mode;
    form->is_btznsrsbh = key;
    form->is_qysdsbblx = QStringLiteral("6");
    form->FormShow(form);
    return form;
}

int pos(Tfrm_AffiliateDeals *f, const QString &name)
{
    int c = 0, r = 0, s = 0;
    return f->cell()->GetCellVar(name, c, r, s) ? r : -1;
}

QStringList visibleCommands(Tfrm_AffiliateDeals *f)
{
    QStringList out;
    for (const char *c : {"保存", "关闭", "插行", "删行", "重算", "导出", "打印"})
        if (!f->button(QString::fromUtf8(c))->isHidden())
            out << QString::fromUtf8(c);
    return out;
}

QStringList listTexts(QStandardItemModel *m, int col)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->item(r, col)->text();
    return out;
}


// Types values into a table through the editor and saves it: "col,row=value",
// "marker@n:col=value" (row n of the band below the marker) or "name=value"
// (a named cell); "#" before a number. "" when saved, else the boxes shown.
void typeInto(Tfrm_AffiliateDeals *f, const QString &cells)
{
    gridsheet::SheetControl *c = f->cell();
    for (const QString &item : cells.split(u';', Qt::SkipEmptyParts)) {
        const int eq = int(item.indexOf(u'='));
        const QString at = item.left(eq), text = item.mid(eq + 1);
        int col = 0, row = 0;
        if (at.contains(u'@')) {
            row = pos(f, at.section(u'@', 0, 0)) + at.section(u'@', 1).section(u':', 0, 0).toInt();
            col = at.section(u':', 1).toInt();
        } else if (at.contains(u',')) {
            col = at.section(u',', 0, 0).toInt();
            row = at.section(u',', 1).toInt();
        } else {
            int s = 0;
            c->GetCellVar(at, col, row, s);
        }
        if (text.startsWith(u'#'))
            c->SetCellDouble(col, row, 0, text.mid(1).toDouble());
        else
            c->SetCellString(col, row, 0, text);
        // As the sheet reports a finished edit by the user.
        emit c->OnChangeCell(col, row);
        emit c->OnEditFinish();
    }
}

QString enter(int bbid, const QString &cells, const QString &mode = QString(), const QString &key = QString())
{
    Tfrm_AffiliateDeals *f = openTable(bbid, mode, key);
    typeInto(f, cells);
    desk::ScriptedMessages boxes;
    boxes.allowAny(1);
    f->LCommitClick();
    core::freeForm(f);
    const QStringList shown = boxes.texts();
    return shown == QStringList{QStringLiteral("保存成功！")} ? QString() : shown.join(u'/');
}

// Types `text` into the cell at (col, row) as a person does: the cell
// clicked, its editor opened, the text put in as an input method puts it
// (full-width digits cannot be typed key by key in a test), Enter.
bool typeInCell(Tfrm_AffiliateDeals *f, int col, int row, const QString &text)
{
    gridsheet::SheetView *v = f->cell()->view();
    const QRect at = v->cellRect(col, row);
    if (at.isEmpty())
        return false;
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, at.center());
    if (v->currentColumn() != col || v->currentRow() != row)
        return false;
    QTest::keyClick(v, Qt::Key_F2);
    if (!v->isEditing())
        return false;
    v->editor()->selectAll();
    QInputMethodEvent typed;
    typed.setCommitString(text);
    QCoreApplication::sendEvent(v->editor(), &typed);
    QTest::keyClick(v->editor(), Qt::Key_Return);
    return true;
}

// A related party of table 602 in row n of its band.
QString party(int n, const QString &name)
{
    return QStringLiteral("ba1@%1:1=%2;ba1@%1:2=440100000000009;ba1@%1:3=156 中国;ba1@%1:4=广州;ba1@%1:5=张三;ba1@%1:6=A;"
                          "ba1@%1:7=01;")
        .arg(n)
        .arg(name);
}

// One invested enterprise of table 609, complete enough to pass the checks.
QString enterprise(const QString &key, const QString &address)
{
    return QStringLiteral("7,12=%1;2,12=Acme Holdings;2,13=%2;7,13=Smith;2,14=New York;7,14=2001-05-01;"
                          "2,15=New York;7,15=USD 美元;2,16=Trading;7,16=#6.8346;7,17=#20080101;8,17=#20081231;"
                          "ba2@1:1=#1000;ba2@1:4=01 普通股;ba2@1:7=#400;ba2@1:8=#0.4;ba6@1:1=Acme Corp;ba6@1:3=840 美国;"
                          "ba6@1:5=01 普通股;ba6@1:8=#1")
        .arg(key, address);
}

// Another workstation on the same year database: its forms work on a
// connection of their own, as on another machine.
class OtherWorkstation {
public:
    explicit OtherWorkstation(const testkit::Sandbox &box)
    {
        m_conn.setConnectionText(core::Get_ConnStr(box.server(), core::DMSds->Conn->databaseName()));
        m_conn.open();
    }
    template <class Work>
    void act(Work work)
    {
        core::Connection *mine = core::DMSds->Conn;
        core::DMSds->Conn = &m_conn;
        work();
        core::DMSds->Conn = mine;
    }

private:
    sqlsrv::SqlConnection m_conn;
};

// The other workstation as a program of its own (testkit::OtherProgram):
// logged in to the same year database as 甲公司, it enters the cells it was
// given into a table through its own editor, saves, and prints "saved" or
// the boxes it was shown.
int otherWorkstation(const QStringList &args)
{
    testkit::Sandbox sb;   // its own settings (with the test login) and scripted boxes
    desk::FixedClock clock(QDateTime(QDate(2009, 3, 15), QTime(9, 0)));
    core::resetLoginState();
    if (!testkit::otherWorkstationLogin(args))
        return 1;
    core::GISsnd = 2008;
    core::GVs_NsrID = 1;
    core::GVs_NsrSbh = QStringLiteral("440100000000001");
    core::GVs_NsrMc = QStringLiteral("甲公司");
    const QString told = enter(args.value(2).toInt(), args.value(3));
    QTextStream(stdout) << (told.isEmpty() ? QStringLiteral("saved") : told) << Qt::endl;
    return 0;
}

} // namespace

class TstAffiliateDeals : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> m_box;
    std::unique_ptr<desk::FixedClock> m_clock;

private slots:
    void initTestCase()
    {
        TESTKIT_REQUIRE_ENGINE();
        m_box = std::make_unique<testkit::Sandbox>();
        m_box->openYearDb(2008);
        m_clock = std::make_unique<desk::FixedClock>(QDateTime(QDate(2009, 3, 15), QTime(9, 0)));
        loginFirm(QStringLiteral("甲公司"));
    }

    void init()
    {
        exec(QStringLiteral("delete from Zovo_2008glywbb"));
        exec(QStringLiteral("delete from Zovo_2008glywbbmx"));
        exec(QStringLiteral("update ZOVO_dm_bbdm set bbfilename = 'glyw' || id || '.tpl' where bblx = 6"));
        m_box->boxes.clear();
    }

    void cleanupTestCase()
    {
        core::shutdownDataModule();
        m_clock.reset();
        m_box.reset();
    }

    void opening_data()
    {
        QTest::addColumn<int>("bbid");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("commands");
        QTest::newRow("601") << 601 << "封面" << "保存 导出 打印";
        QTest::newRow("602") << 602 << "关联关系表" << "保存 插行 删行 导出 打印";
        QTest::newRow("603") << 603 << "关联交易汇总表" << "保存 重算 导出 打印";
        QTest::newRow("604") << 604 << "购销表" << "保存 插行 删行 导出 打印";
        QTest::newRow("605") << 605 << "劳务表" << "保存 插行 删行 导出 打印";
        QTest::newRow("606") << 606 << "无形资产表" << "保存 导出 打印";
        QTest::newRow("607") << 607 << "固定资产表" << "保存 导出 打印";
        QTest::newRow("608") << 608 << "融通资金表" << "保存 插行 删行 导出 打印";
        QTest::newRow("609") << 609 << "对外投资情况表" << "保存 插行 删行 导出 打印";
        QTest::newRow("610") << 610 << "对外支付款项情况表" << "保存 插行 删行 导出 打印";
    }
    // Each table opens with its caption, help and commands; the summary counts
    // as changed at once and asks on closing, the others close silently; each
    // prints to PDF.
    void opening()
    {
        QFETCH(int, bbid);
        QFETCH(QString, caption);
        QFETCH(QString, commands);
        Tfrm_AffiliateDeals *f = openTable(bbid, QStringLiteral("ADD"));
        QVERIFY(f->templateOpened());
        QCOMPARE(f->windowTitle(), caption);
        QCOMPARE(f->captionLabel()->text(), caption);
        QVERIFY(!f->helpText()->toPlainText().isEmpty());
        QCOMPARE(visibleCommands(f).join(' '), commands);
        QCOMPARE(f->is_ssqr, QStringLiteral("20080101"));
        QCOMPARE(f->is_sszr, QStringLiteral("20081231"));
        QCOMPARE(f->is_lbrq, QStringLiteral("20090315"));
        QCOMPARE(f->ii_sbbh, 1);
        const QString pdf = m_box->root() + QStringLiteral("/t%1.pdf").arg(bbid);
        QCOMPARE(f->cell()->ExportPdfFile(pdf, 0), 1);
        QVERIFY(QFileInfo(pdf).size() > 1000);
        QCOMPARE(f->dataChanged(), bbid == 603);
        if (bbid == 603)
            m_box->boxes.expect(QStringLiteral("数据已经发生改变，是否保存？"), 2);
        QVERIFY(f->FormCloseQuery());
        TESTKIT_VERIFY_BOXES(*m_box);
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_2008glywbb")).toInt(), 0);
        core::freeForm(f);
    }

    // The caption stands three points above the base font also when the
    // base font is sized in pixels (a point size of -1 made it 2 points),
    // and the labels of 603's heading row fit the cells they stand in.
    void captionAndHeadingLabelsAreReadable()
    {
        const QFont saved = QApplication::font();
        QFont pixels = saved;
        pixels.setPixelSize(12);
        QApplication::setFont(pixels);
        Tfrm_AffiliateDeals *f = openTable(603);
        QApplication::setFont(saved);
        QVERIFY(QFontInfo(f->captionLabel()->font()).pointSizeF() >= QFontInfo(pixels).pointSizeF() + 2.5);
        gridsheet::SheetControl *c = f->cell();
        const QFontMetrics metrics(c->font());
        QStringList cut;
        for (int col = 1; col <= 12; ++col) {
            const QString text = c->GetCellString(col, 2, 0);
            if (!text.endsWith(QStringLiteral("：")))
                continue;
            int c1 = col, r1 = 2, c2 = col, r2 = 2;
            c->GetMergeRange(col, 2, c1, r1, c2, r2);
            int width = 0;
            for (int k = qMin(c1, col); k <= qMax(c2, col); ++k)
                width += c->GetColWidth(k, 0);
            // A few pixels of the cell's own margins.
            if (metrics.horizontalAdvance(text) + 6 > width)
                cut << QStringLiteral("%1 (%2 of %3 px)").arg(text).arg(metrics.horizontalAdvance(text)).arg(width);
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char(' '))));
    }

    // While the switch is on, a finished edit recalculates the automatic
    // totals; while it is off, typing leaves them and the next selection
    // change waits for the switch.
    void automaticTotalsFollowTyping()
    {
        Tfrm_AffiliateDeals *f = openTable(603);
        gridsheet::SheetControl *c = f->cell();
        QVERIFY(f->memo()->toPlainText().contains(QStringLiteral("select")));
        c->SetCellDouble(2, 23, 0, 70);
        emit c->OnChangeCell(2, 23);
        emit c->OnEditFinish();
        QCOMPARE(c->GetCellDouble(2, 24, 0), 70.0);
        int col = 0, row = 0, sheet = 0;
        QVERIFY(c->GetCellVar(QStringLiteral("aotucal"), col, row, sheet));
        c->SetCellDouble(col, row, 0, 0);
        emit c->OnCheckCellChanged(col, row);
        c->SetCellDouble(2, 23, 0, 90);
        emit c->OnChangeCell(2, 23);
        emit c->OnSelChanged();
        QCOMPARE(c->GetCellDouble(2, 24, 0), 70.0);
        c->SetCellDouble(col, row, 0, 1);
        emit c->OnCheckCellChanged(col, row);
        QCOMPARE(c->GetCellDouble(2, 24, 0), 90.0);
        m_box->boxes.allowAny(2);
        core::freeForm(f);
    }

    void helpPanelToggles()
    {
        Tfrm_AffiliateDeals *f = openTable(601);
        f->show();
        QVERIFY(f->helpPanel()->isVisible());
        f->toggleHelp();
        QVERIFY(!f->helpPanel()->isVisible());
        f->toggleHelp();
        QVERIFY(f->helpPanel()->isVisible());
        QVERIFY(f->memo()->isHidden());
        f->toggleMemo();
        QVERIFY(!f->memo()->isHidden());
        core::freeForm(f);
    }

    // A template that does not open: the message, nothing saved, no question.
    void templateThatDoesNotOpen()
    {
        exec(QStringLiteral("insert into Zovo_2008glywbb(nsrid, ssnd, bbid, sbbh, v1) values (1, 2008, 603, 1, 'x')"));
        exec(QStringLiteral("update ZOVO_dm_bbdm set bbfilename = 'missing.tpl' where id = 603"));
        m_box->boxes.expect(QStringLiteral("打开模版文件出错！"));
        Tfrm_AffiliateDeals *f = openTable(603);
        QVERIFY(!f->templateOpened());
        m_box->boxes.expect(QStringLiteral("不能保存"));
        QCOMPARE(f->LCommitClick(), -1);
        QVERIFY(f->FormCloseQuery());
        TESTKIT_VERIFY_BOXES(*m_box);
        QCOMPARE(rows(QStringLiteral("select v1 from Zovo_2008glywbb")), QStringList{QStringLiteral("x")});
        core::freeForm(f);
    }

    // More stored lines than the band takes: the one message on opening, and
    // the table is not saved over the lines it cannot show.
    void fullBandIsNotSavedOver()
    {
        for (int i = 0; i < 501; ++i)
            exec(QStringLiteral("insert into Zovo_2008glywbbmx(nsrid, ssnd, bbid, sbbh, xh, v1, v30) values "
                                "(1, 2008, 602, 1, ?, 'x', '0')"),
                 {i + 10});
        m_box->boxes.expect(QStringLiteral("超过最大行500"));
        Tfrm_AffiliateDeals *f = openTable(602);
        m_box->boxes.expect(QStringLiteral("不能保存"));
        QCOMPARE(f->LCommitClick(), -1);
        // The save routine itself refuses too, whoever calls it.
        m_box->boxes.expect(QStringLiteral("不能保存"));
        QCOMPARE(f->wf_write_data(), -1);
        TESTKIT_VERIFY_BOXES(*m_box);
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_2008glywbbmx")).toInt(), 501);
        core::freeForm(f);
    }

    // Both workstations open table 602 on the line 原有公司 in 广州; the other,
    // a program of its own, saves its entry through its own editor first, then this one saves its name 本机公司. A value
    // both changed is asked about naming the line, the column and both values
    // (No preset): Yes saves this sheet's entry, No saves nothing and the
    // sheet shows what the other saved. A value only the other changed stays.
    // A later save, nobody else having saved since, asks nothing.
    void aSaveOverAnotherWorkstationsSaveAsks_data()
    {
        QTest::addColumn<QString>("theirName");
        QTest::addColumn<QString>("theirCity");
        QTest::addColumn<int>("answer");   // 0: no question
        QTest::addColumn<QString>("name");  // stored afterwards
        QTest::addColumn<QString>("city");
        QTest::newRow("same value, overwrite") << "他机公司" << "广州" << 1 << "本机公司" << "广州";
        QTest::newRow("same value, keep theirs") << "他机公司" << "广州" << 2 << "他机公司" << "广州";
        QTest::newRow("both the same") << "本机公司" << "广州" << 0 << "本机公司" << "广州";
        QTest::newRow("another column") << "原有公司" << "佛山" << 0 << "本机公司" << "佛山";
    }
    void aSaveOverAnotherWorkstationsSaveAsks()
    {
        QFETCH(QString, theirName);
        QFETCH(QString, theirCity);
        QFETCH(int, answer);
        QFETCH(QString, name);
        QFETCH(QString, city);
        QCOMPARE(enter(602, party(1, QStringLiteral("原有公司"))), QString());
        Tfrm_AffiliateDeals *mine = openTable(602);
        typeInto(mine, party(1, QStringLiteral("本机公司")));
        testkit::OtherProgram other(*m_box, {QStringLiteral("602"),
                                             party(1, theirName).replace(QStringLiteral("广州"), theirCity)});
        QVERIFY2(other.startProblem().isEmpty(), qPrintable(other.startProblem()));
        other.go();
        QString problem;
        const QStringList told = other.finish(&problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(told, QStringList{QStringLiteral("saved")});
        const QString stored = QStringLiteral("select v1, v4 from Zovo_2008glywbbmx where bbid = 602");
        QCOMPARE(rows(stored), QStringList{theirName + QLatin1Char('|') + theirCity});

        const QString question = QStringLiteral("其他用户已修改了以下项目：\n第1行 关联方名称（A5）：其他用户保存的是 “他机公司”，"
                                                "本机填写的是 “本机公司”\n是否用本机的数据覆盖？\n"
                                                "选择“否”，本机的修改都不保存，窗口重新显示其他用户保存的关联关系表。");
        if (answer != 0)
            m_box->boxes.expect(question, answer);
        if (answer != 2)
            m_box->boxes.expect(QStringLiteral("保存成功！"));
        QCOMPARE(mine->LCommitClick(), answer != 2 ? 0 : -1);
        TESTKIT_VERIFY_BOXES(*m_box);
        if (answer != 0)
            QCOMPARE(m_box->boxes.shown().first().request.defaultButton, 2);
        QCOMPARE(rows(stored), QStringList{name + QLatin1Char('|') + city});
        // The sheet shows what is stored, nothing left unsaved.
        const int r = pos(mine, QStringLiteral("ba1")) + 1;
        QCOMPARE(mine->cell()->GetCellString(1, r, 0), name);
        QCOMPARE(mine->cell()->GetCellString(4, r, 0), city);
        QVERIFY(!mine->dataChanged());
        QVERIFY(mine->FormCloseQuery());
        // Nobody else saved since: the next save asks nothing.
        typeInto(mine, QStringLiteral("ba1@1:4=深圳"));
        m_box->boxes.expect(QStringLiteral("保存成功！"));
        QCOMPARE(mine->LCommitClick(), 0);
        TESTKIT_VERIFY_BOXES(*m_box);
        QCOMPARE(rows(stored), QStringList{name + QStringLiteral("|深圳")});
        QVERIFY(!core::DMSds->Conn->inTransaction());
        core::freeForm(mine);
    }

    // Table 609 holds one sheet per invested enterprise: another workstation
    // saving another enterprise does not make this one's save ask; saving the
    // same enterprise's address does, naming it with both values.
    void investedEnterprisesAreTablesOfTheirOwn_data()
    {
        QTest::addColumn<QString>("otherMode");
        QTest::addColumn<QString>("otherKey");
        QTest::addColumn<bool>("asks");
        QTest::newRow("another enterprise") << "ADD" << "US-8" << false;
        QTest::newRow("the same enterprise") << "UPDATE" << "US-9" << true;
    }
    void investedEnterprisesAreTablesOfTheirOwn()
    {
        QFETCH(QString, otherMode);
        QFETCH(QString, otherKey);
        QFETCH(bool, asks);
        QCOMPARE(enter(609, enterprise(QStringLiteral("US-9"), QStringLiteral("Delaware")), QStringLiteral("ADD")), QString());
        Tfrm_AffiliateDeals *mine = openTable(609, QStringLiteral("UPDATE"), QStringLiteral("US-9"));
        typeInto(mine, QStringLiteral("2,13=Boston"));
        OtherWorkstation other(*m_box);
        other.act([&] {
            QCOMPARE(enter(609, enterprise(otherKey, QStringLiteral("Chicago")), otherMode,
                           otherMode == QLatin1String("UPDATE") ? otherKey : QString()),
                     QString());
        });
        if (asks)
            m_box->boxes.expect(QStringLiteral("其他用户已修改了以下项目：\n注册地址（B13）：其他用户保存的是 “Chicago”，本机填写的是 “Boston”"), 1);
        m_box->boxes.expect(QStringLiteral("保存成功！"));
        QCOMPARE(mine->LCommitClick(), 0);
        TESTKIT_VERIFY_BOXES(*m_box);
        QCOMPARE(scalar(QStringLiteral("select v3 from Zovo_2008glywbbmx where bbid = 609 and v30 = '1' and v29 = 'US-9'")).toString(),
                 QStringLiteral("Boston"));
        core::freeForm(mine);
    }

    // A code cell (country, currency, share type) takes typed text as well as
    // the list's entries: saving refuses a text whose code is not on the
    // list, naming the row of the band and the column, puts the cursor on it
    // and stores nothing; a code typed alone is one of the list.
    void typedCodeCellsCheckedOnSave_data()
    {
        QTest::addColumn<int>("table");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("cells");
        QTest::addColumn<QString>("message");   // empty: saved
        QTest::addColumn<int>("col");
        const QString loan = QStringLiteral("be1@1:2=香港宏达有限公司;be1@1:3=344 中国香港;be1@1:4=%1;be1@1:5=#1000000;"
                                            "be1@1:7=#0.06;be1@1:8=2008-01-01;be1@1:9=2008-12-31;be1@1:10=#60000");
        QTest::newRow("602, a country not on the list in row 2")
            << 602 << QString() << party(1, QStringLiteral("甲公司")) + party(2, QStringLiteral("乙公司")).replace(
                   QStringLiteral("ba1@2:3=156 中国"), QStringLiteral("ba1@2:3=火星"))
            << QStringLiteral("第2行数据，国家（地区）“火星”不是代码表中的代码，请从下拉列表中选择！") << 3;
        QTest::newRow("602, a country name without its code")
            << 602 << QString() << party(1, QStringLiteral("甲公司")).replace(QStringLiteral("156 中国"), QStringLiteral("中国"))
            << QStringLiteral("第1行数据，国家（地区）“中国”不是代码表中的代码，请从下拉列表中选择！") << 3;
        QTest::newRow("602, the code typed alone")
            << 602 << QString() << party(1, QStringLiteral("甲公司")).replace(QStringLiteral("156 中国"), QStringLiteral("344"))
            << QString() << 0;
        QTest::newRow("608, a currency by its name") << 608 << QString() << loan.arg(QStringLiteral("港币"))
                                                      << QStringLiteral("第1行数据，币种“港币”不是代码表中的代码，请从下拉列表中选择！") << 4;
        QTest::newRow("608, a currency code typed") << 608 << QString() << loan.arg(QStringLiteral("HKD")) << QString() << 0;
        QTest::newRow("609, the reporting currency (no band)")
            << 609 << QStringLiteral("ADD")
            << enterprise(QStringLiteral("US-5"), QStringLiteral("Delaware")).replace(QStringLiteral("USD 美元"), QStringLiteral("美金"))
            << QStringLiteral("记账本位币“美金”不是代码表中的代码，请从下拉列表中选择！") << 7;
        QTest::newRow("609, a share type") << 609 << QStringLiteral("ADD")
                                           << enterprise(QStringLiteral("US-5"), QStringLiteral("Delaware"))
                                                  .replace(QStringLiteral("ba2@1:4=01 普通股"), QStringLiteral("ba2@1:4=普通"))
                                           << QStringLiteral("第1行数据，股份种类“普通”不是代码表中的代码，请从下拉列表中选择！") << 4;
    }
    void typedCodeCellsCheckedOnSave()
    {
        QFETCH(int, table);
        QFETCH(QString, mode);
        QFETCH(QString, cells);
        QFETCH(QString, message);
        QFETCH(int, col);
        Tfrm_AffiliateDeals *f = openTable(table, mode);
        typeInto(f, cells);
        if (message.isEmpty()) {
            m_box->boxes.expect(QStringLiteral("保存成功！"));
            QCOMPARE(f->LCommitClick(), 0);
        } else {
            m_box->boxes.expect(message);
            QCOMPARE(f->LCommitClick(), -1);
            QCOMPARE(f->cell()->GetCurrentCol(), col);
            // Closing asks, and Yes runs the same check: the form stays open.
            m_box->boxes.expect(QStringLiteral("数据已经发生改变，是否保存？"), 1);
            m_box->boxes.expect(message);
            QVERIFY(!f->FormCloseQuery());
        }
        TESTKIT_VERIFY_BOXES(*m_box);
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_2008glywbbmx where bbid = ?"), {table}).toInt() > 0,
                 message.isEmpty());
        core::freeForm(f);
    }

    // Saving runs the checks first; a failing table is not saved and the
    // cursor shows the cell; the close question's Yes saves, No discards.
    void saveRunsChecks()
    {
        Tfrm_AffiliateDeals *f = openTable(602);
        gridsheet::SheetControl *c = f->cell();
        const int r = pos(f, QStringLiteral("ba1")) + 1;
        c->SetCellString(1, r, 0, QStringLiteral("O'Hara 公司"));
        c->SetCellString(2, r, 0, QStringLiteral("US-77"));
        c->SetCellString(3, r, 0, QStringLiteral("840 美国"));
        emit c->OnChangeCell(1, r);
        QVERIFY(f->dataChanged());
        m_box->boxes.expect(QStringLiteral("第1行数据，地址必须输入！"));
        QCOMPARE(f->LCommitClick(), -1);
        QCOMPARE(c->GetCurrentCol(), 4);
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_2008glywbbmx")).toInt(), 0);
        c->SetCellString(4, r, 0, QStringLiteral("NY"));
        c->SetCellString(5, r, 0, QStringLiteral("Bob"));
        c->SetCellString(6, r, 0, QStringLiteral("A"));
        c->SetCellString(7, r, 0, QStringLiteral("01"));
        m_box->boxes.expect(QStringLiteral("数据已经发生改变，是否保存？"), 1);
        m_box->boxes.expect(QStringLiteral("保存成功！"));
        QVERIFY(f->FormCloseQuery());
        TESTKIT_VERIFY_BOXES(*m_box);
        QCOMPARE(rows(QStringLiteral("select v1, v4, v6, v7 from Zovo_2008glywbbmx where bbid = 602")),
                 QStringList{QStringLiteral("O'Hara 公司|NY|A|01")});
        core::freeForm(f);

        // No discards the edits.
        f = openTable(602);
        f->cell()->SetCellString(4, r, 0, QStringLiteral("LA"));
        emit f->cell()->OnChangeCell(4, r);
        m_box->boxes.expect(QStringLiteral("数据已经发生改变，是否保存？"), 2);
        QVERIFY(f->FormCloseQuery());
        TESTKIT_VERIFY_BOXES(*m_box);
        QCOMPARE(scalar(QStringLiteral("select v4 from Zovo_2008glywbbmx where bbid = 602")).toString(), QStringLiteral("NY"));
        core::freeForm(f);
    }

    // The button the help names ("关联关系类型点“选择”按钮") is there with its
    // caption on every row, also a row inserted with "插行", and within the
    // sheet beside the help pane at the editor's size where nothing maximises
    // it: no column of the table behind a scroll bar.
    void relationTypeButtonIsShownWithItsCaption()
    {
        Tfrm_AffiliateDeals *f = openTable(602);
        QVERIFY(f->helpPanel()->isVisibleTo(f));
        f->setWindowState(Qt::WindowNoState);
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        gridsheet::SheetControl *c = f->cell();
        int columns = 0;
        for (int col = 1; col < c->GetCols(0); ++col)
            columns += c->GetColWidth(col, 0);
        QVERIFY2(c->view()->viewport()->width() >= columns,
                 qPrintable(QStringLiteral("%1 of %2 (window %3, help %4)").arg(c->view()->viewport()->width()).arg(columns)
                                .arg(f->width()).arg(f->helpPanel()->width())));
        QCOMPARE(c->view()->horizontalScrollBar()->maximum(), 0);
        const int first = pos(f, QStringLiteral("ba1")) + 1;
        c->MoveToCell(1, first);
        f->insertRowClick();
        const int last = pos(f, QStringLiteral("ea1")) - 1;
        QVERIFY(last > first);
        for (int r = first; r <= last; ++r) {
            const gridsheet::CellFormat button = c->workbook().format(0, 8, r);
            QVERIFY2(button.kind == gridsheet::CellKind::Button && button.caption == QStringLiteral("选择"),
                     qPrintable(QString::number(r)));
        }
        core::freeForm(f);
    }

    // The button of a related party's row opens the picker with the row's
    // codes; saving it fills both cells, closing it changes nothing.
    void relationTypePicker()
    {
        Tfrm_AffiliateDeals *f = openTable(602);
        const int r = pos(f, QStringLiteral("ba1")) + 2;
        f->cell()->SetCellString(6, r, 0, QStringLiteral("B|D"));
        f->cell()->SetCellString(7, r, 0, QStringLiteral("02|04"));
        QStringList seen;
        bool save = true;
        f->runChild = [&](core::TFrm_Sds_Base *child) {
            auto *picker = qobject_cast<TFrm_glgxlx *>(child);
            QString ticked;
            for (int i = 0; i < 8; ++i)
                if (picker->box(i)->isChecked())
                    ticked += QChar('A' + i);
            seen << ticked;
            for (int i = 0; i < 8; ++i)
                picker->box(i)->setChecked(i == 0 || i == 2);
            if (save)
                picker->saveClick();
            else
                picker->closeClick();
            return 1;
        };
        emit f->cell()->OnButtonCellClicked(8, r);
        QCOMPARE(f->cell()->GetCellString(6, r, 0), QStringLiteral("A|C"));
        QCOMPARE(f->cell()->GetCellString(7, r, 0), QStringLiteral("01|03"));
        save = false;
        emit f->cell()->OnButtonCellClicked(8, r);
        QCOMPARE(f->cell()->GetCellString(6, r, 0), QStringLiteral("A|C"));
        QCOMPARE(seen, (QStringList{QStringLiteral("BD"), QStringLiteral("AC")}));
        QVERIFY(!core::FindAppForm(QStringLiteral("Frm_glgxlx")));
        m_box->boxes.allowAny(2);
        core::freeForm(f);
    }

    void pickerAnswer_data()
    {
        QTest::addColumn<QString>("codes");
        QTest::addColumn<QString>("answer");
        QTest::newRow("three codes") << "01|02|03" << "01|02|03$A|B|C";
        QTest::newRow("last code without bar") << "08" << "08$H";
        QTest::newRow("unknown codes tick nothing") << "09|xx" << "";
    }
    void pickerAnswer()
    {
        QFETCH(QString, codes);
        QFETCH(QString, answer);
        TFrm_glgxlx picker;
        picker.gen_dm(codes);
        QCOMPARE(picker.set_dm(), answer);
        picker.saveClick();
        QCOMPARE(picker.is_Glgxlx, QStringLiteral("S") + answer);
    }

    // 609: the key of an enterprise being updated cannot be edited; adding one
    // entered before is refused; once added it is updated.
    void investedEnterpriseKey()
    {
        Tfrm_AffiliateDeals *f = openTable(609, QStringLiteral("ADD"));
        gridsheet::SheetControl *c = f->cell();
        QCOMPARE(c->GetCellInput(7, 12, 0), 0);
        const QStringList fixed = {"7,12=US-1", "2,12=Acme", "2,13=NY", "7,13=Smith", "2,14=LA", "7,14=2001-05-01",
                                   "2,15=NY", "7,15=USD 美元", "2,16=Trade"};
        for (const QString &cellText : fixed)
            c->SetCellString(cellText.section(',', 0, 0).toInt(), cellText.section(',', 1).section('=', 0, 0).toInt(), 0,
                             cellText.section('=', 1));
        const int g = pos(f, QStringLiteral("ba2")) + 1;
        c->SetCellDouble(1, g, 0, 100);
        c->SetCellString(4, g, 0, QStringLiteral("01 普通股"));
        const int h = pos(f, QStringLiteral("ba6")) + 1;
        c->SetCellString(1, h, 0, QStringLiteral("股东甲"));
        c->SetCellString(3, h, 0, QStringLiteral("840 美国"));
        c->SetCellString(5, h, 0, QStringLiteral("01 普通股"));
        c->SetCellDouble(8, h, 0, 0.7);
        c->SetCellString(1, h + 1, 0, QStringLiteral("股东乙"));
        c->SetCellString(3, h + 1, 0, QStringLiteral("156 中国"));
        c->SetCellString(5, h + 1, 0, QStringLiteral("01 普通股"));
        c->SetCellDouble(8, h + 1, 0, 0.2);
        c->SetCellString(1, h + 2, 0, QStringLiteral("股东丙"));
        c->SetCellString(3, h + 2, 0, QStringLiteral("156 中国"));
        c->SetCellString(5, h + 2, 0, QStringLiteral("01 普通股"));
        c->SetCellDouble(8, h + 2, 0, 0.1);
        m_box->boxes.expect(QStringLiteral("保存成功！"));
        QCOMPARE(f->LCommitClick(), 0);
        QCOMPARE(f->is_EditMode, QStringLiteral("UPDATE"));
        QCOMPARE(c->GetCellInput(7, 12, 0), int(gridsheet::InputLocked));
        core::freeForm(f);

        f = openTable(609, QStringLiteral("ADD"));
        f->cell()->SetCellString(7, 12, 0, QStringLiteral("US-1"));
        m_box->boxes.expect(QStringLiteral("已经录入，不能重复增加"));
        QCOMPARE(f->wf_write_data(), -1);
        core::freeForm(f);

        f = openTable(609, QStringLiteral("UPDATE"), QStringLiteral("US-1"));
        QCOMPARE(f->cell()->GetCellString(2, 12, 0), QStringLiteral("Acme"));
        QCOMPARE(f->cell()->GetCellInput(7, 12, 0), int(gridsheet::InputLocked));
        TESTKIT_VERIFY_BOXES(*m_box);
        core::freeForm(f);
    }

    // The export proposes the caption as the file name in the user's
    // documents folder: Enter in the save dialog writes there, never into the
    // folder the program was started from (here the program folder).
    void exportProposesCaption()
    {
        Tfrm_AffiliateDeals *f = openTable(604);
        const QString started = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_box->programDir()));
        const QStringList before = QDir(m_box->programDir()).entryList(QDir::Files);
        m_box->fileDialogs.answerProposed();
        m_box->boxes.expect(QStringLiteral("导出成功!"));
        f->exportClick();
        QDir::setCurrent(started);
        TESTKIT_VERIFY_BOXES(*m_box);
        const QString file = m_box->userDir() + QStringLiteral("/Documents/购销表.xlsx");
        QCOMPARE(m_box->fileDialogs.proposals().last(), file);
        QVERIFY(QFileInfo(file).size() > 0);
        QCOMPARE(QDir(m_box->programDir()).entryList(QDir::Files), before);
        core::freeForm(f);
    }

    // The table prints with its captions as the PDF's text; on a full disk
    // the print says so and leaves the earlier PDF of that name as it was.
    void printedTableAndAFullDisk()
    {
        const QString disk = testkit::smallDisk();
        if (disk.isEmpty())
            return testkit::runOnSmallDisk(2048);
        Tfrm_AffiliateDeals *f = openTable(604);
        const QString pdf = disk + QStringLiteral("/table.pdf");
        m_box->fileDialogs.answerPrintToPdf(pdf);
        f->printClick();
        TESTKIT_VERIFY_BOXES(*m_box);
        QVERIFY(QFileInfo(pdf).size() > 0);
        if (testkit::hasPdfTools()) {
            const QString text = testkit::pdfText(pdf);
            QVERIFY2(text.startsWith(QStringLiteral("购销表纳税人识别号：")), qPrintable(text.left(300)));
            for (const QChar ch : text)
                QVERIFY2(ch.unicode() < 0x2E80 || ch.unicode() > 0x2FDF, qPrintable(text.left(300)));
        }
        QFile printed(pdf);
        QVERIFY(printed.open(QIODevice::ReadOnly));
        const QByteArray earlier = printed.readAll();
        printed.close();
        QVERIFY(testkit::fillDisk(disk));
        m_box->fileDialogs.answerPrintToPdf(pdf);
        m_box->boxes.expect(QStringLiteral("打印失败：磁盘空间不足，文件 ") + pdf);
        f->printClick();
        TESTKIT_VERIFY_BOXES(*m_box);
        QVERIFY(m_box->boxes.texts().last().contains(QStringLiteral("原有的同名文件保持不变")));
        QVERIFY(printed.open(QIODevice::ReadOnly));
        QCOMPARE(printed.readAll(), earlier);
        core::freeForm(f);
    }

    // The table list: the status of each table, "删除" only for entered ones,
    // 609 through the list of enterprises, deletes by firm, year and table.
    void tableList()
    {
        exec(QStringLiteral("insert into Zovo_2008glywbb(nsrid, ssnd, bbid, sbbh, v1) values (2, 2008, 602, 1, 'other')"));
        exec(QStringLiteral("insert into Zovo_2008glywbbmx(nsrid, ssnd, bbid, sbbh, xh, v1, v30) values (2, 2008, 602, 1, 5, 'other', '0')"));
        auto *list = core::newForm<TFrm_GlywMain>();
        QStringList opened;
        list->runChild = [&](core::TFrm_Sds_Base *child) -> int {
            if (auto *editor = qobject_cast<Tfrm_AffiliateDeals *>(child)) {
                opened << QString::number(editor->ii_bbid) + editor->is_EditMode;
                const int r = pos(editor, QStringLiteral("ba1")) + 1;
                if (editor->ii_bbid == 602) {
                    for (int col = 1; col <= 7; ++col)
                        editor->cell()->SetCellString(col, r, 0, col == 6   ? QStringLiteral("B")
                                                                 : col == 3 ? QStringLiteral("156 中国")
                                                                            : QStringLiteral("值%1").arg(col));
                    editor->LCommitClick();
                }
            } else if (auto *b8 = qobject_cast<TFrm_GlywB8 *>(child)) {
                opened << QStringLiteral("B8:") + listTexts(b8->model(), 1).join(',')
                              + (b8->updateButton()->isEnabled() || b8->deleteButton()->isEnabled() ? "+" : "-");
            }
            return 1;
        };
        list->FormShow(list);
        QCOMPARE(list->model()->rowCount(), 10);
        QCOMPARE(listTexts(list->model(), 1).join(',').count(QStringLiteral("未录入")), 10);
        QVERIFY(!list->deleteButton()->isEnabled());
        m_box->boxes.allowAny(1);
        list->setCurrentRow(1);
        list->inputClick();
        QCOMPARE(list->model()->item(1, 1)->text(), QStringLiteral("已录入"));
        QVERIFY(list->deleteButton()->isEnabled());
        list->setCurrentRow(8);
        list->inputClick();
        QCOMPARE(opened, (QStringList{QStringLiteral("602"), QStringLiteral("B8:-")}));
        m_box->boxes.clear();
        list->setCurrentRow(1);
        m_box->boxes.expect(QStringLiteral("删除后将不能恢复,确定要删除《关联关系表》报表吗？"), 2);
        list->deleteClick();
        QCOMPARE(list->model()->item(1, 1)->text(), QStringLiteral("已录入"));
        m_box->boxes.expect(QStringLiteral("删除后将不能恢复,确定要删除《关联关系表》报表吗？"), 1);
        list->deleteClick();
        TESTKIT_VERIFY_BOXES(*m_box);
        QCOMPARE(list->model()->item(1, 1)->text(), QStringLiteral("未录入"));
        QCOMPARE(rows(QStringLiteral("select nsrid, bbid from Zovo_2008glywbb union all select nsrid, bbid from Zovo_2008glywbbmx")),
                 (QStringList{QStringLiteral("2|602"), QStringLiteral("2|602")}));
        core::freeForm(list);
    }

    // The enterprises of 609: deleting one keeps the others; deleting the
    // table from the list asks twice and removes them all.
    void investedEnterpriseList()
    {
        for (const QString &key : {QStringLiteral("E1"), QStringLiteral("E2")}) {
            exec(QStringLiteral("insert into Zovo_2008glywbb(nsrid, ssnd, bbid, sbbh, v1, v20) values (1, 2008, 609, 1, 'x', ?)"), {key});
            exec(QStringLiteral("insert into Zovo_2008glywbbmx(nsrid, ssnd, bbid, sbbh, xh, v1, v2, v29, v30) values "
                                "(1, 2008, 609, 1, 12, ?, ?, ?, '1')"),
                 {QStringLiteral("企业") + key, key, key});
        }
        auto *b8 = core::newForm<TFrm_GlywB8>();
        QStringList opened;
        b8->runChild = [&](core::TFrm_Sds_Base *child) {
            auto *editor = qobject_cast<Tfrm_AffiliateDeals *>(child);
            opened << editor->is_EditMode + QLatin1Char(':') + editor->is_btznsrsbh + QLatin1Char(':')
                          + editor->cell()->GetCellString(2, 12, 0);
            return 1;
        };
        b8->FormShow(b8);
        QCOMPARE(listTexts(b8->model(), 1), (QStringList{QStringLiteral("E1"), QStringLiteral("E2")}));
        QVERIFY(b8->updateButton()->isEnabled());
        b8->setCurrentRow(1);
        b8->updateClick();
        b8->addClick();
        QCOMPARE(opened, (QStringList{QStringLiteral("UPDATE:E2:企业E2"), QStringLiteral("ADD::")}));
        b8->setCurrentRow(0);
        m_box->boxes.expect(QStringLiteral("确定要删除对外投资企业 企业E1 报表明细吗？"), 1);
        b8->deleteClick();
        TESTKIT_VERIFY_BOXES(*m_box);
        QCOMPARE(listTexts(b8->model(), 1), QStringList{QStringLiteral("E2")});
        QCOMPARE(rows(QStringLiteral("select v20 from Zovo_2008glywbb where bbid = 609")), QStringList{QStringLiteral("E2")});
        core::freeForm(b8);

        auto *list = core::newForm<TFrm_GlywMain>();
        list->FormShow(list);
        list->setCurrentRow(8);
        m_box->boxes.expect(QStringLiteral("删除后将不能恢复,确定要删除《对外投资情况表》报表吗？"), 1);
        m_box->boxes.expect(QStringLiteral("将会删除《对外投资情况表》所有明细，是否继续"), 1);
        list->deleteClick();
        TESTKIT_VERIFY_BOXES(*m_box);
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_2008glywbbmx where bbid = 609")).toInt(), 0);
        QCOMPARE(list->model()->item(8, 1)->text(), QStringLiteral("未录入"));
        core::freeForm(list);
    }

    // An enterprise added with blanks around its number is listed, opened
    // by "修改" and removed by "删除" under the one trimmed key; a "删除" of an
    // entry another workstation removed meanwhile says that nothing was deleted.
    void investedEnterpriseTrimmedKey()
    {
        auto *b8 = core::newForm<TFrm_GlywB8>();
        QStringList opened;
        b8->runChild = [&](core::TFrm_Sds_Base *child) {
            auto *f = qobject_cast<Tfrm_AffiliateDeals *>(child);
            gridsheet::SheetControl *c = f->cell();
            opened << f->is_EditMode + QLatin1Char(':') + c->GetCellString(2, 12, 0);
            if (f->is_EditMode == QLatin1String("ADD")) {
                for (const auto &[col, row, text] : {std::tuple{7, 12, " US-7 "}, {2, 12, "Acme"}, {2, 13, "NY"},
                                                     {7, 13, "Smith"}, {2, 14, "LA"}, {7, 14, "2001-05-01"},
                                                     {2, 15, "NY"}, {7, 15, "USD 美元"}, {2, 16, "Trade"}})
                    c->SetCellString(col, row, 0, QString::fromUtf8(text));
                const int g = pos(f, QStringLiteral("ba2")) + 1;
                c->SetCellDouble(1, g, 0, 100);
                c->SetCellString(4, g, 0, QStringLiteral("01 普通股"));
                const int h = pos(f, QStringLiteral("ba6")) + 1;
                c->SetCellString(1, h, 0, QStringLiteral("股东甲"));
                c->SetCellString(3, h, 0, QStringLiteral("840 美国"));
                c->SetCellString(5, h, 0, QStringLiteral("01 普通股"));
                c->SetCellDouble(8, h, 0, 1);
                m_box->boxes.expect(QStringLiteral("保存成功！"));
                f->LCommitClick();
            }
            return 1;
        };
        b8->FormShow(b8);
        b8->addClick();
        TESTKIT_VERIFY_BOXES(*m_box);
        QCOMPARE(listTexts(b8->model(), 1), QStringList{QStringLiteral("US-7")});
        QCOMPARE(listTexts(b8->model(), 0), QStringList{QStringLiteral("Acme")});
        b8->setCurrentRow(0);
        b8->updateClick();
        QCOMPARE(opened, (QStringList{QStringLiteral("ADD:"), QStringLiteral("UPDATE:Acme")}));
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_2008glywbb where bbid = 609")).toInt(), 1);
        QCOMPARE(rows(QStringLiteral("select distinct v29 from Zovo_2008glywbbmx where bbid = 609")),
                 QStringList{QStringLiteral("US-7")});
        QCOMPARE(scalar(QStringLiteral("select v2 from Zovo_2008glywbbmx where bbid = 609 and v30 = '1'")).toString(),
                 QStringLiteral("US-7"));
        m_box->boxes.expect(QStringLiteral("确定要删除对外投资企业 Acme 报表明细吗？"), 1);
        b8->deleteClick();
        TESTKIT_VERIFY_BOXES(*m_box);
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_2008glywbbmx where bbid = 609")).toInt(), 0);
        QCOMPARE(b8->model()->rowCount(), 0);

        // Listed here, removed at another workstation, then deleted here.
        exec(QStringLiteral("insert into Zovo_2008glywbb(nsrid, ssnd, bbid, sbbh, v1, v20) values (1, 2008, 609, 1, 'x', 'E9')"));
        b8->initform();
        exec(QStringLiteral("delete from Zovo_2008glywbb where bbid = 609"));
        b8->setCurrentRow(0);
        m_box->boxes.expect(QStringLiteral("确定要删除对外投资企业"), 1);
        m_box->boxes.expect(QStringLiteral("没有找到纳税人识别号为“E9”的被投资外国企业的报表明细，没有删除任何数据。"));
        b8->deleteClick();
        TESTKIT_VERIFY_BOXES(*m_box);
        core::freeForm(b8);
    }

    // One firm's report entered table by table and read back. The figures,
    // written down first:
    //   602  香港宏达有限公司 (A, F), 广州乙公司 (C), Acme Corp (H)
    //   604  purchases: imported 200,000 non-related + 500,000 related, domestic
    //        300,000 + 100,000 = 1,100,000; sales: exported 800,000 related,
    //        domestic 400,000 non-related = 1,200,000; the related buyer and seller
    //   605  service income: abroad 50,000 related, at home 150,000 non-related
    //   608  borrowed 1,000,000 from 香港宏达, interest 60,000
    //   609  Acme Holdings held 40%, its shareholders 70% and 30%
    //   603  purchases related 600,000 of 1,100,000 (0.5455), sales 800,000 of
    //        1,200,000 (0.6667), services 50,000 of 200,000 (0.25), interest
    //        60,000 of 60,000; in total 1,510,000 of 2,560,000 (0.5898)
    // Every table's cells take a typed figure as every other window does
    // (full-width digits, groups of three), keep it as the cell shows it and
    // store what is shown; a text the program's reader refuses is named with
    // its cell, stays to be put right, and 保存 stores nothing over it.
    // Table 608's first line abroad: 融入金额 (column 5), 利率 (column 7).
    void typedAmountsAsEveryWindowReadsThem_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("full-width") << 5 << QStringLiteral("１２３４.５") << "1,234.50" << "1234.5" << "";
        QTest::newRow("full-width with its zero") << 5 << QStringLiteral("３.５０") << "3.50" << "3.5" << "";
        QTest::newRow("grouped") << 5 << "1,234,567.8" << "1,234,567.80" << "1234567.8" << "";
        QTest::newRow("finer than a cent") << 5 << "123.456" << "123.46" << "123.46" << "";
        // A double holds 99,999,999,999,999.99 as …98: shown and stored alike.
        QTest::newRow("fourteen whole digits") << 5 << "99999999999999.99" << "99,999,999,999,999.98" << "99999999999999.98" << "";
        QTest::newRow("a rate to four places") << 7 << "0.05125" << "0.0513" << "0.0513" << "";
        const QString cell = QStringLiteral("“融入金额（第1行）”填写的“%1”");
        QTest::newRow("misplaced group") << 5 << "12,34" << "" << ""
                                         << cell.arg("12,34") + QStringLiteral("不是有效的数字（千位分隔符“,”应每三位一个），请重新输入！");
        QTest::newRow("exponent") << 5 << "1e308" << "" << "" << cell.arg("1e308") + QStringLiteral("不是数字，请重新输入！");
        QTest::newRow("fifteen whole digits") << 5 << "100000000000000" << "" << ""
                                              << cell.arg("100000000000000") + QStringLiteral("超出允许的范围（整数部分不能超过14位），请重新输入！");
        QTest::newRow("words") << 5 << "一千" << "" << "" << cell.arg("一千") + QStringLiteral("不是数字，请重新输入！");
        QTest::newRow("a rate in words") << 7 << "六厘" << "" << ""
                                         << QStringLiteral("“利率（第1行）”填写的“六厘”不是数字，请重新输入！");
    }
    void typedAmountsAsEveryWindowReadsThem()
    {
        QFETCH(int, col);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        QFETCH(QString, refusal);
        Tfrm_AffiliateDeals *f = openTable(608);
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        // The rest of the line as a loan needs it; the figure under test typed.
        typeInto(f, QStringLiteral("be1@1:2=香港宏达有限公司;be1@1:3=344 中国香港;be1@1:4=HKD;be1@1:8=2008-01-01;"
                                   "be1@1:9=2008-12-31;be1@1:10=#60000;")
                        + (col == 5 ? QStringLiteral("be1@1:7=#0.06") : QStringLiteral("be1@1:5=#1000000")));
        const int row = pos(f, QStringLiteral("be1")) + 1;
        const QString column = col == 5 ? QStringLiteral("v5") : QStringLiteral("v7");
        if (!refusal.isEmpty())
            m_box->boxes.expect(refusal);
        QVERIFY(typeInCell(f, col, row, typed));
        TESTKIT_VERIFY_BOXES(*m_box);
        gridsheet::SheetView *v = f->cell()->view();
        if (!refusal.isEmpty()) {
            // Named with its cell, and still in the cell's editor.
            QVERIFY(v->isEditing());
            QCOMPARE(v->editor()->text(), typed);
            QCOMPARE(v->currentRow(), row);
            // 保存 says it again and stores nothing.
            m_box->boxes.expect(refusal);
            f->button(QStringLiteral("保存"))->click();
            TESTKIT_VERIFY_BOXES(*m_box);
            QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_2008glywbbmx where bbid = 608")).toInt(), 0);
            // Closing says it too, and keeps the form open.
            m_box->boxes.expect(refusal);
            QVERIFY(!f->FormCloseQuery());
            TESTKIT_VERIFY_BOXES(*m_box);
            core::freeForm(f);
            return;
        }
        QCOMPARE(f->cell()->GetCellString(col, row, 0), shown);
        m_box->boxes.expect(QStringLiteral("保存成功！"));
        f->button(QStringLiteral("保存"))->click();
        TESTKIT_VERIFY_BOXES(*m_box);
        QCOMPARE(rows(QStringLiteral("select %1 from Zovo_2008glywbbmx where bbid = 608 and v30 = '1'").arg(column)),
                 QStringList{stored});
        core::freeForm(f);
        // Opened again, the sheet shows what was stored.
        f = openTable(608);
        QCOMPARE(f->cell()->GetCellString(col, row, 0), shown);
        core::freeForm(f);
    }

    // A cell outside the bands is named by its line and its column: table
    // 604's 材料（商品）购入, 其中：非关联方.
    void aRefusedFigureNamesItsCell()
    {
        Tfrm_AffiliateDeals *f = openTable(604);
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        int c = 0, r = 0, sheet = 0;
        QVERIFY(f->cell()->GetCellVar(QStringLiteral("p3"), c, r, sheet));
        const QString refusal =
            QStringLiteral("“材料（商品）购入（其中：非关联方）”填写的“12,34”不是有效的数字（千位分隔符“,”应每三位一个），请重新输入！");
        m_box->boxes.expect(refusal);
        QVERIFY(typeInCell(f, c, r, QStringLiteral("12,34")));
        TESTKIT_VERIFY_BOXES(*m_box);
        // Put right, with full-width digits: taken.
        f->cell()->view()->editor()->selectAll();
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("１２，３４０"));
        QCoreApplication::sendEvent(f->cell()->view()->editor(), &typed);
        QTest::keyClick(f->cell()->view()->editor(), Qt::Key_Return);
        QCOMPARE(f->cell()->GetCellDouble(c, r, 0), 12340.0);
        QCOMPARE(f->cell()->GetCellString(c, r, 0), QStringLiteral("12,340.00"));
        core::freeForm(f);
        TESTKIT_VERIFY_BOXES(*m_box);
    }

    void workedExample()
    {
        const QString party = QStringLiteral("ba1@%1:1=%2;ba1@%1:2=%3;ba1@%1:3=%4;ba1@%1:4=%5;ba1@%1:5=%6;ba1@%1:6=%7;ba1@%1:7=%8;");
        QCOMPARE(enter(601, QStringLiteral("fddbr=王五;lxdh=020-88886666;tbrq=20090320")), QString());
        QCOMPARE(enter(602, party.arg(1).arg("香港宏达有限公司", "HK001", "344 中国香港", "香港中环", "陈大文", "A|F", "01|06")
                                + party.arg(2).arg("广州乙公司", "440100000000002", "156 中国", "广州天河", "李四", "C", "03")
                                + party.arg(3).arg("Acme Corp", "US-123", "840 美国", "New York", "Smith", "H", "08")),
                 QString());
        QCOMPARE(enter(604, QStringLiteral("p3=#200000;p4=#500000;p6=#300000;p7=#100000;s4=#800000;s6=#400000;"
                                           "ba2@1:1=Acme Corp;ba2@1:3=840 美国;ba2@1:4=#800000;ba2@1:5=03 成本加成法;"
                                           "ba4@1:1=香港宏达有限公司;ba4@1:3=344 中国香港;ba4@1:4=#500000;ba4@1:5=06 其他方法;"
                                           "ba4@1:7=按合同价")),
                 QString());
        QCOMPARE(enter(605, QStringLiteral("p4=#50000;p6=#150000;ba2@1:1=香港宏达有限公司;ba2@1:3=344 中国香港;"
                                           "ba2@1:4=#50000;ba2@1:5=01 可比非受控价格法")),
                 QString());
        QCOMPARE(enter(608, QStringLiteral("be1@1:2=香港宏达有限公司;be1@1:3=344 中国香港;be1@1:4=HKD;be1@1:5=#1000000;"
                                           "be1@1:7=#0.06;be1@1:8=2008-01-01;be1@1:9=2008-12-31;be1@1:10=#60000")),
                 QString());
        QCOMPARE(enter(609, QStringLiteral("7,12=US-9;2,12=Acme Holdings;2,13=Delaware;7,13=Smith;2,14=New York;"
                                           "7,14=2001-05-01;2,15=New York;7,15=USD 美元;2,16=Trading;7,16=#6.8346;"
                                           "7,17=#20080101;8,17=#20081231;ba2@1:1=#1000;ba2@1:4=01 普通股;ba2@1:7=#400;"
                                           "ba2@1:8=#0.4;ba6@1:1=Acme Corp;ba6@1:3=840 美国;ba6@1:4=US-123;ba6@1:5=01 普通股;"
                                           "ba6@1:8=#0.7;ba6@2:1=甲公司;ba6@2:3=156 中国;ba6@2:4=440100000000001;"
                                           "ba6@2:5=01 普通股;ba6@2:8=#0.3"),
                       QStringLiteral("ADD")),
                 QString());
        // The summary: its amounts come from the tables above; the interest's
        // total and the answers are typed.
        QCOMPARE(enter(603, QStringLiteral("2,22=#60000;q1y=#1;q1n=#0")), QString());

        QCOMPARE(rows(QStringLiteral("select bbid, sbbh, v1, v4, v5 from Zovo_2008glywbb order by bbid")).join(';'),
                 QStringLiteral("601|1|440100000000001|20080101|20081231;602|1|440100000000001|20080101|20081231;"
                                "603|1|440100000000001|20080101|20081231;604|1|440100000000001|20080101|20081231;"
                                "605|1|440100000000001|20080101|20081231;608|1|440100000000001|20080101|20081231;"
                                "609|1|440100000000001|20080101|20081231"));
        QCOMPARE(scalar(QStringLiteral("select v6 from Zovo_2008glywbb where bbid = 601")).toString(), QStringLiteral("20090320"));
        QCOMPARE(scalar(QStringLiteral("select v9 from Zovo_2008glywbb where bbid = 603")).toString(), QStringLiteral("1"));
        QCOMPARE(rows(QStringLiteral("select v1, v6, v7 from Zovo_2008glywbbmx where bbid = 602 order by xh")).join(';'),
                 QStringLiteral("香港宏达有限公司|A|F|01|06;广州乙公司|C|03;Acme Corp|H|08"));
        QCOMPARE(rows(QStringLiteral("select xh, v2, v3, v4, v5, v7, v8, v10 from Zovo_2008glywbbmx where bbid = 603 "
                                     "and xh in (13, 14, 15, 22, 24) order by xh")).join(';'),
                 QStringLiteral("13|1100000|600000|0.5455|500000|0.8333|100000|0.1667;"
                                "14|1200000|800000|0.6667|800000|1|0|0;"
                                "15|200000|50000|0.25|50000|1|0|0;"
                                "22|60000|60000|1|60000|1|0|0;"
                                "24|2560000|1510000|0.5898|1410000|0.9338|100000|0.0662"));
        QCOMPARE(rows(QStringLiteral("select v2, v5, v7, v8, v10 from Zovo_2008glywbbmx where bbid = 608 and v30 = '1'")),
                 QStringList{QStringLiteral("香港宏达有限公司|1000000|0.06|2008-01-01|60000")});
        QCOMPARE(rows(QStringLiteral("select v1, v8 from Zovo_2008glywbbmx where bbid = 609 and v30 = '6' order by xh")).join(';'),
                 QStringLiteral("Acme Corp|0.7;甲公司|0.3"));

        // Read back: the summary reopened shows the same figures.
        Tfrm_AffiliateDeals *f = openTable(603);
        QCOMPARE(f->cell()->GetCellDouble(3, 24, 0), 1510000.0);
        QCOMPARE(f->cell()->GetCellDouble(4, 24, 0), 0.5898);
        QCOMPARE(f->cell()->GetCellDouble(3, 4, 0), 1.0);
        m_box->boxes.expect(QStringLiteral("数据已经发生改变，是否保存？"), 2);
        QVERIFY(f->FormCloseQuery());
        core::freeForm(f);
        auto *list = core::newForm<TFrm_GlywMain>();
        list->FormShow(list);
        QCOMPARE(listTexts(list->model(), 1).join(','),
                 QStringLiteral("已录入,已录入,已录入,已录入,已录入,未录入,未录入,已录入,已录入,未录入"));
        core::freeForm(list);
    }

    // The main window's dispatch row names the package and the table list.
    void dispatchRowOpensTheList()
    {
        QSqlQuery q = core::DMSds->Conn->exec(
            QStringLiteral("select BplName, formName from ZOVO_DM_MainFormCon1 where ConName = 'miGlyw'"));
        QVERIFY(q.next());
        QString msg;
        core::TFrm_Sds_Base *form = core::Load_bpl_form_base(q.value(0).toString(), q.value(1).toString(), msg);
        QCOMPARE(msg, QStringLiteral("0"));
        QVERIFY(form);
        QCOMPARE(QString::fromLatin1(form->metaObject()->className()), QStringLiteral("TFrm_GlywMain"));
        QCOMPARE(form->windowTitle(), QStringLiteral("企业年度关联业务往来报告表"));
        core::freeForm(form);
        core::unLoad_bpl(q.value(0).toString());
    }
};

// On a screen of an office's size: the editor is looked at at its own size.
int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--other-workstation") == 0) {
        QApplication app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        return otherWorkstation(app.arguments().mid(2));
    }
    TstAffiliateDeals test;
    return testkit::execOnOfficeScreen(&test, argc, argv);
}
#include "tst_affiliatedeals.moc"
