// The return sheet: opening, rebuilding when out of date, filling the sheet,
// the template messages, drill-down into the workbench, export, printing and
// the guard around a run.

#include "frm_sds_nssb.h"
#include "returntemplate.h"
#include "settlecalc.h"
#include "sheetcontrol.h"
#include "sheetview.h"
#include "wholefile.h"

#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QPrinter>
#include <QtTest>

using namespace rtest;

namespace {

// Shows the form and waits for the work that follows its opening.
bool open(TFrm_Sds_NSSB &form)
{
    QSignalSpy done(&form, &TFrm_Sds_NSSB::startWorkDone);
    if (form.isVisible())
        form.hide();
    form.show();
    return done.wait(10000);
}

void storeLine(int xh, const QVariant &v1, const QVariant &v2 = {}, const QVariant &v3 = {}, const QVariant &v4 = {})
{
    exec(QStringLiteral("insert into ZOVO_2008NSSBBMX(NSRID, SSND, BBID, SBBH, BBLX, XH, V1, V2, V3, V4) "
                        "values (1, 2008, 51101, 5, '511', ?, ?, ?, ?, ?)"),
         {xh, v1, v2, v3, v4});
}

QString readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

int storedNumber(int bbid = 51102)
{
    return scalar(QStringLiteral("select SBBH from ZOVO_2008NSSBB where NSRID = 1 and BBID = ? and BBLX = '511'"), {bbid})
        .toInt();
}

// The settlement workbench as the drill-down sees it.
class FakeWorkbench : public core::TFrm_Sds_Base {
public:
    FakeWorkbench()
    {
        setObjectName(QStringLiteral("FrmZovoMain"));
        core::AddAppComponent(this);
    }
    void AUTORUN2(const QString &categoryId) override { calls << categoryId; }
    QStringList calls;
};

// The sheet as a form of its own (held by `own`) or in the host's page.
TFrm_Sds_NSSB *makeForm(bool hosted, QWidget &host, std::unique_ptr<TFrm_Sds_NSSB> &own)
{
    auto *form = new TFrm_Sds_NSSB(hosted ? &host : nullptr);
    if (hosted) {
        form->setWindowFlags(Qt::Widget);
        host.show();
    } else {
        own.reset(form);
    }
    return form;
}

// A save dialog that records what it was asked and answers a set file.
class RecordingDialogs final : public desk::DialogService {
public:
    RecordingDialogs() : m_previous(&desk::dialogs()) { desk::installDialogService(this); }
    ~RecordingDialogs() override { desk::installDialogService(m_previous); }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(QWidget *, const QString &caption, const QString &dir, const QString &filter) override
    {
        asked << caption << dir << filter;
        return answer;
    }
    QString existingDirectory(QWidget *, const QString &, const QString &) override { return {}; }
    // The print dialog: accepted with "print to file" when a file is queued, else cancelled.
    bool printSetup(QWidget *, QPrinter *printer) override
    {
        if (printToPdf.isEmpty())
            return false;
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(printToPdf.takeFirst());
        return true;
    }
    bool pageSetup(QWidget *, QPrinter *) override { return false; }
    QString answer;
    QStringList printToPdf;
    QStringList asked;

private:
    desk::DialogService *m_previous;
};

} // namespace

class TestReturnForm : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void fillingTheSheet()
    {
        Fixture fx;
        returnCatalogue(fx);
        ZovoSetCalParamSbb(1, 2008);   // current: the stored lines below stay
        storeLine(1, QStringLiteral("甲"), QStringLiteral("1234.5"), QStringLiteral("2008-03-05"));
        storeLine(2, {}, {}, {}, QStringLiteral("7"));
        storeLine(3, QStringLiteral("  "), QStringLiteral(" "), QStringLiteral(""), QStringLiteral("2.6"));
        storeLine(4, QStringLiteral("第四"));
        storeLine(5, QStringLiteral("第五"));
        storeLine(6, QStringLiteral("第六"));
        TFrm_Sds_NSSB form;
        form.is_ParamStr = QStringLiteral("51101");
        QVERIFY(open(form));
        gridsheet::SheetControl *cell = form.sheet();
        QCOMPARE(cell->GetCurSheet(), 0);

        struct Expect {
            int col, row;
            QString text;
        };
        const QList<Expect> expected{
            // Line 1: every type written; the locked cell, the empty and the unknown column left.
            {1, 4, "1"}, {2, 4, "甲"}, {3, 4, "1234.5"}, {4, 4, "锁"}, {5, 4, "2008-03-05"}, {6, 4, "空列"},
            {7, 4, "0"}, {8, 4, "别列"},
            // Line 2: null text, amount and date leave the template; an integer is written.
            {2, 5, "模板"}, {3, 5, "11"}, {5, 5, "无日期"}, {7, 5, "7"},
            // Line 3: blank counts as null; integers are whole numbers.
            {2, 6, "模板"}, {3, 6, "11"}, {5, 6, "无日期"}, {7, 6, "3"},
            {2, 7, "第四"}, {2, 8, "第五"},
            // Line 6 would pass the block's last row.
            {1, 9, ""}, {2, 9, "模板"},
            // Blocks without a select or without rows leave their rows.
            {2, 10, "跳过"}, {2, 12, "空块"},
            // The totals are recalculated.
            {3, 14, "1289.5"},
        };
        for (const Expect &e : expected)
            QVERIFY2(cell->GetCellString(e.col, e.row, 0) == e.text,
                     qPrintable(QStringLiteral("%1,%2: %3 instead of %4")
                                    .arg(e.col)
                                    .arg(e.row)
                                    .arg(cell->GetCellString(e.col, e.row, 0), e.text)));
        // A hidden row that gets a line is shown; the others keep their state.
        QCOMPARE(cell->IsRowHidden(6, 0), 0);
        QCOMPARE(cell->IsRowHidden(9, 0), 1);
        QCOMPARE(cell->IsRowHidden(12, 0), 1);
        // The stored return was current: it was shown as it was, not rebuilt.
        QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_2008NSSBBMX")).toInt(), 6);

        const QString log = readFile(TFrm_Sds_NSSB::traceFile());
        QCOMPARE(QFileInfo(TFrm_Sds_NSSB::traceFile()).fileName(), QStringLiteral("Cell.Log"));
        for (const QString &line : {QStringLiteral("Sql=select * from ZOVO_DM_NSSB_CELL"), QStringLiteral("DataRecord=6"),
                                    QStringLiteral("CellMxRecord=9"), QStringLiteral("Xh=5"), QStringLiteral("Null"),
                                    QStringLiteral("数据类型=4"), QStringLiteral("ddddd=4")})
            QVERIFY2(log.contains(line), qPrintable(line));
        QVERIFY(!log.contains(QStringLiteral("Xh=6")));
        TESTKIT_VERIFY_BOXES(*fx.sb);
    }

    void templateResults_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");   // empty: no box
        const QString head = QStringLiteral("读入纳税申报表模板文件出现错误，");
        QTest::newRow("opened") << QStringLiteral("file") << returnTemplate() << QString();
        QTest::newRow("missing") << QStringLiteral("missing") << QByteArray() << head + QStringLiteral("文件不存在；");
        QTest::newRow("not readable") << QStringLiteral("folder") << QByteArray() << head + QStringLiteral("文件操作错误；");
        QTest::newRow("other format") << QStringLiteral("file") << QByteArray("\xd0\xcf\x11\xe0\0\0CLL", 9) << head + QStringLiteral("文件格式错误；");
        QTest::newRow("password") << QStringLiteral("file") << QByteArray("gridsheet 1 password-sha256=00ff\nsheet cols=2 rows=2\n")
                                  << head + QStringLiteral("密码错误；");
        QTest::newRow("newer version") << QStringLiteral("file") << QByteArray("gridsheet 2\nsheet cols=2 rows=2\n")
                                       << head + QStringLiteral("不能打开高版本文件；");
        QTest::newRow("older version") << QStringLiteral("file") << QByteArray("gridsheet 0\nsheet cols=2 rows=2\n")
                                       << head + QStringLiteral("不能打开特定版本文件；");
    }

    void templateResults()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        Fixture fx;
        returnCatalogue(fx);
        const QString path = fx.templateDir() + QStringLiteral("/nssb.txt");
        QFile::remove(path);
        if (kind == QLatin1String("file"))
            fx.writeTemplate(QStringLiteral("nssb.txt"), content);
        else if (kind == QLatin1String("folder"))
            QDir().mkpath(path);
        if (!message.isEmpty())
            fx.sb->boxes.expect(message);

        TFrm_Sds_NSSB form;
        form.is_ParamStr = QStringLiteral("51102");
        QVERIFY(open(form));
        QWidget *content_ = form.findChild<QWidget *>(QStringLiteral("PContent"));
        QCOMPARE(content_->isEnabled(), message.isEmpty());
        // The opening goes on: the return is rebuilt and marked current.
        QVERIFY(storedNumber() > 0);
        QCOMPARE(ZovoCheckIsCalSbb(1, 2008), 1);
        TESTKIT_VERIFY_BOXES(*fx.sb);

        // A good template at the next opening brings the content back.
        QDir(path).removeRecursively();
        fx.writeTemplate(QStringLiteral("nssb.txt"), returnTemplate());
        QVERIFY(open(form));
        QVERIFY(content_->isEnabled());
        QCOMPARE(form.sheet()->GetCurSheet(), 1);
        TESTKIT_VERIFY_BOXES(*fx.sb);
    }

    void reportShown_data()
    {
        QTest::addColumn<QString>("param");
        QTest::addColumn<int>("gisSnd");
        QTest::addColumn<int>("sheet");
        QTest::addColumn<int>("bbid");
        QTest::newRow("no report asked") << QString() << 2008 << 0 << 51101;
        QTest::newRow("main table") << QStringLiteral("51101") << 2008 << 0 << 51101;
        QTest::newRow("schedule 11") << QStringLiteral("51116") << 2008 << 2 << 51116;
        QTest::newRow("unknown report") << QStringLiteral("99999") << 2008 << 0 << 51101;
        QTest::newRow("report of another type") << QStringLiteral("51190") << 2008 << 0 << 51101;
        QTest::newRow("year 0") << QStringLiteral("51102") << 0 << 1 << 51102;
        QTest::newRow("five-digit year") << QStringLiteral("51102") << 20081 << 1 << 51102;
        QTest::newRow("three-digit year") << QStringLiteral("51116") << 208 << 2 << 51116;
    }

    void reportShown()
    {
        QFETCH(QString, param);
        QFETCH(int, gisSnd);
        QFETCH(int, sheet);
        QFETCH(int, bbid);
        Fixture fx;
        returnCatalogue(fx);
        core::GISsnd = gisSnd;
        TFrm_Sds_NSSB form;
        form.is_ParamStr = param;
        QVERIFY(open(form));
        QCOMPARE(form.year(), 2008);
        QCOMPARE(form.nsrid(), 1);
        QCOMPARE(form.sheet()->GetCurSheet(), sheet);
        QVERIFY(form.currentReport());
        QCOMPARE(form.currentReport()->bbid, bbid);
        // The sheet of another enterprise type is hidden, the return's are not.
        QList<bool> visible;
        for (int s = 0; s < 4; ++s)
            visible << form.sheet()->workbook().sheet(s)->visible;
        QCOMPARE(visible, (QList<bool>{true, true, true, false}));
        QCOMPARE(form.sheet()->workbookReadonly(), true);
        TESTKIT_VERIFY_BOXES(*fx.sb);
    }

    void reopening()
    {
        Fixture fx;
        returnCatalogue(fx);
        TFrm_Sds_NSSB form;
        form.is_ParamStr = QStringLiteral("51102");

        // Out of date: rebuilt, marked current, then shown.
        QVERIFY(open(form));
        const int first = storedNumber();
        QVERIFY(first > 0);
        QCOMPARE(storedNumber(51101), first);
        QCOMPARE(ZovoCheckIsCalSbb(1, 2008), 1);
        QCOMPARE(form.sheet()->GetCellDouble(2, 3, 1), 1234.5);
        QCOMPARE(form.sheet()->GetCellDouble(3, 3, 1), double(first));

        // Current: the second opening only fills the sheet.
        indicatorValue(1, 900001, 2000);
        QVERIFY(open(form));
        QCOMPARE(storedNumber(), first);
        QCOMPARE(form.sheet()->GetCellDouble(2, 3, 1), 1234.5);

        // A changed figure puts the return out of date: rebuilt with a fresh number.
        QCOMPARE(ZovoSetCalParamNstz(1, 2008, 0), QStringLiteral("0"));
        QVERIFY(open(form));
        const int second = storedNumber();
        QVERIFY(second > first);
        QCOMPARE(form.sheet()->GetCellDouble(2, 3, 1), 2000.0);
        QCOMPARE(form.sheet()->GetCellDouble(3, 3, 1), double(second));
        QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_2008NSSBB")).toInt(), 2);
        QCOMPARE(ZovoCheckIsCalSbb(1, 2008), 1);
        TESTKIT_VERIFY_BOXES(*fx.sb);
    }

    // Bringing the return current is one commit, whether the figures are
    // calculated first or only the return is rebuilt and marked.
    void aRebuildCommitsOnce_data()
    {
        QTest::addColumn<bool>("figuresOutOfDate");
        QTest::newRow("figures and return") << true;
        QTest::newRow("return only") << false;
    }
    void aRebuildCommitsOnce()
    {
        QFETCH(bool, figuresOutOfDate);
        Fixture fx;
        returnCatalogue(fx);
        TFrm_Sds_NSSB form;
        form.setFirmAndYear(1, 2008);
        QCOMPARE(ZovoCalAll(1, 2008), QStringLiteral("ok"));
        if (figuresOutOfDate)
            QCOMPARE(ZovoSetCalParamNstz(1, 2008, 0), QStringLiteral("0"));
        const quint64 before = core::DMSds->Conn->commitCount();
        bool rebuilt = false;
        QVERIFY(form.bringReturnCurrent(&rebuilt));
        QVERIFY(rebuilt);
        QCOMPARE(core::DMSds->Conn->commitCount() - before, quint64(1));
        QVERIFY(storedNumber() > 0);
        QCOMPARE(ZovoCheckIsCalNstz(1, 2008), 1);
        QCOMPARE(ZovoCheckIsCalSbb(1, 2008), 1);
        QVERIFY(!core::DMSds->Conn->inTransaction());
        TESTKIT_VERIFY_BOXES(*fx.sb);
    }

    void aFailedRunKeepsThePreviousReturn()
    {
        Fixture fx;
        returnCatalogue(fx);
        TFrm_Sds_NSSB form;
        form.is_ParamStr = QStringLiteral("51102");
        QVERIFY(open(form));
        const int first = storedNumber();

        formula(51102, 2, QStringLiteral("no_such_table"), 1);
        columns(51102, 2, keyColumns(51102, QStringLiteral("1")));
        indicatorValue(1, 900001, 3000);
        QCOMPARE(ZovoSetCalParamNstz(1, 2008, 0), QStringLiteral("0"));
        fx.sb->boxes.expect(QStringLiteral("生成纳税申报表失败："));
        QVERIFY(open(form));
        TESTKIT_VERIFY_BOXES(*fx.sb);
        QVERIFY(fx.sb->boxes.texts().constLast().contains(QStringLiteral("no_such_table")));

        // The previous return stays, out of date, and the sheet is not filled.
        QCOMPARE(storedNumber(), first);
        QCOMPARE(storedNumber(51101), first);
        QCOMPARE(scalar(QStringLiteral("select V1 from ZOVO_2008NSSBB where BBID = 51102")).toString(),
                 QStringLiteral("1234.5"));
        QCOMPARE(ZovoCheckIsCalSbb(1, 2008), 0);
        QCOMPARE(form.sheet()->GetCellString(2, 3, 1), QString());
        QVERIFY(readFile(TFrm_Sds_NSSB::traceFile()).contains(QStringLiteral("error:")));
        QVERIFY(form.trace().constLast().startsWith(QStringLiteral("error:")));
        QVERIFY(!core::DMSds->Conn->inTransaction());
    }

    // A calculation that fails leaves the figures and the return out of
    // date: the user sees why, the previous return stays and is not shown as
    // if it were current.
    void aFailedCalculationLeavesTheReturnOutOfDate()
    {
        Fixture fx;
        returnCatalogue(fx);
        TFrm_Sds_NSSB form;
        form.is_ParamStr = QStringLiteral("51102");
        QVERIFY(open(form));
        const int first = storedNumber();
        QCOMPARE(ZovoCheckIsCalSbb(1, 2008), 1);

        exec(QStringLiteral("insert into ZOVO_DM_CALSTEP(id, nd, xh, sykjzd, swzbid, ColName, Cal) "
                            "values (999999, 2008, 999999, 0, 900002, 'zzje', '[0,select X from no_such_table]')"));
        indicatorValue(1, 900001, 3000);
        QCOMPARE(ZovoSetCalParamNstz(1, 2008, 0), QStringLiteral("0"));
        fx.sb->boxes.expect(QStringLiteral("no_such_table"));
        QVERIFY(open(form));
        TESTKIT_VERIFY_BOXES(*fx.sb);

        QCOMPARE(storedNumber(), first);
        QCOMPARE(ZovoCheckIsCalNstz(1, 2008), 0);
        QCOMPARE(ZovoCheckIsCalSbb(1, 2008), 0);
        QCOMPARE(form.sheet()->GetCellString(2, 3, 1), QString());
        QVERIFY(form.trace().constLast().startsWith(QStringLiteral("error:")));

        // Printing or exporting does not put the old return on paper either.
        fx.sb->boxes.expect(QStringLiteral("no_such_table"));
        fx.sb->boxes.expect(QStringLiteral("no_such_table"));
        form.findChild<QPushButton *>(QStringLiteral("B_Print"))->click();
        RecordingDialogs dialogs;
        form.findChild<QPushButton *>(QStringLiteral("B_Excel"))->click();
        TESTKIT_VERIFY_BOXES(*fx.sb);
        QVERIFY(fx.sb->fileDialogs.requests().isEmpty());
        QVERIFY(dialogs.asked.isEmpty());
        QCOMPARE(storedNumber(), first);
    }

    // The sheet has no frame of its own, on its own or in a host's page: its
    // close command closes it.
    void theCloseCommandClosesTheSheet_data()
    {
        QTest::addColumn<bool>("hosted");
        QTest::newRow("on its own") << false;
        QTest::newRow("in a host's page") << true;
    }

    void theCloseCommandClosesTheSheet()
    {
        QFETCH(bool, hosted);
        Fixture fx;
        returnCatalogue(fx);
        ZovoSetCalParamSbb(1, 2008);
        FakeWorkbench host;
        std::unique_ptr<TFrm_Sds_NSSB> own;
        TFrm_Sds_NSSB *form = makeForm(hosted, host, own);
        form->is_ParamStr = QStringLiteral("51101");
        QVERIFY(open(*form));
        QVERIFY(form->windowFlags() & Qt::FramelessWindowHint || hosted);
        auto *close = form->findChild<QPushButton *>(QStringLiteral("B_Close"));
        QVERIFY(close);
        QCOMPARE(close->text(), QStringLiteral("关闭"));
        QVERIFY(close->isVisible());

        close->click();

        QVERIFY(!form->isVisible());
        QVERIFY(host.calls.isEmpty());
        TESTKIT_VERIFY_BOXES(*fx.sb);
    }

    void theRunIsGuarded()
    {
        Fixture fx;
        returnCatalogue(fx);
        ZovoSetCalParamSbb(1, 2008);
        TFrm_Sds_NSSB form;
        form.is_ParamStr = QStringLiteral("51102");
        QVERIFY(open(form));
        QVERIFY(!core::FindAppComponent(QStringLiteral("Frm_Pro")));

        struct Seen {
            bool running = false;
            bool commands = true;
            bool closed = true;
            QString progress;
        } seen;
        QTimer::singleShot(0, &form, [&form, &seen] {
            seen.running = form.isRunning();
            seen.commands = form.findChild<QWidget *>(QStringLiteral("PBottom"))->isEnabled();
            if (auto *p = qobject_cast<core::ProgressWindow *>(core::FindAppComponent(QStringLiteral("Frm_Pro"))))
                seen.progress = p->isVisible() ? p->text() : QStringLiteral("hidden");
            seen.closed = form.close();
            form.reject();
            form.B_ExcelClick();
            form.B_PrintClick();
            form.B_PageSetClick();
            form.FormShow(nullptr);   // a host showing the form again
        });
        QSignalSpy reopened(&form, &TFrm_Sds_NSSB::startWorkDone);
        QVERIFY(form.CalcNssb());

        QVERIFY(seen.running);
        QVERIFY(!seen.commands);
        QVERIFY(!seen.closed);
        QCOMPARE(seen.progress, QStringLiteral("正在处理数据，请稍候 。。。"));
        QVERIFY(form.isVisible());
        QVERIFY(fx.sb->fileDialogs.requests().isEmpty());
        QVERIFY(!core::FindAppComponent(QStringLiteral("Frm_Pro")));
        QVERIFY(form.findChild<QWidget *>(QStringLiteral("PBottom"))->isEnabled());
        // The opening asked for during the run follows it.
        QVERIFY(reopened.wait(10000));
        QVERIFY(storedNumber() > 0);
        TESTKIT_VERIFY_BOXES(*fx.sb);
    }

    // A close asked for while the opening rebuilds the return (the window
    // system's close, a host's, a timer's) is kept and made once the work is
    // over: the window goes, and the return is whole and current, as a
    // rebuild without the close leaves it. Opened as a form of its own,
    // modally as a menu opens it, and in a host's page.
    void aCloseDuringTheRunIsKept_data()
    {
        QTest::addColumn<bool>("hosted");
        QTest::newRow("modal, on its own") << false;
        QTest::newRow("in a host's page") << true;
    }
    void aCloseDuringTheRunIsKept()
    {
        QFETCH(bool, hosted);
        Fixture fx;
        returnCatalogue(fx);
        FakeWorkbench host;
        std::unique_ptr<TFrm_Sds_NSSB> own;
        TFrm_Sds_NSSB *form = makeForm(hosted, host, own);
        form->is_ParamStr = QStringLiteral("51102");
        QSignalSpy worked(form, &TFrm_Sds_NSSB::startWorkDone);
        // Closed as soon as the rebuild has begun.
        bool askedWhileRunning = false;
        bool closedAtOnce = true;
        QTimer closer;
        closer.setInterval(0);
        connect(&closer, &QTimer::timeout, form, [&] {
            if (!form->isRunning())
                return;
            closer.stop();
            askedWhileRunning = true;
            closedAtOnce = form->close();
        });
        closer.start();
        if (hosted) {
            form->hide();   // shown with its host, before the report was named
            form->show();
            QVERIFY(worked.wait(10000));
            QTRY_VERIFY(!form->isVisible());
        } else {
            // A close that is lost would leave the form open: it is closed
            // after 20 s by another road, and the test fails on its answer.
            QTimer::singleShot(20000, form, [form] { form->accept(); });
            QCOMPARE(form->exec(), int(QDialog::Rejected));
        }
        QVERIFY(askedWhileRunning);
        QVERIFY(!closedAtOnce);   // not in the middle of the run
        QVERIFY(!form->isVisible());
        QCOMPARE(worked.count(), 1);
        // The whole return of one rebuild, marked current; its sheet was filled.
        const int number = storedNumber();
        QVERIFY(number > 0);
        QCOMPARE(storedNumber(51101), number);
        QCOMPARE(ZovoCheckIsCalSbb(1, 2008), 1);
        QVERIFY(!core::DMSds->Conn->inTransaction());
        QCOMPARE(form->sheet()->GetCellDouble(2, 3, 1), 1234.5);
        QCOMPARE(form->sheet()->GetCellDouble(3, 3, 1), double(number));
        // Shown again, it stays: the kept close was made once.
        QVERIFY(open(*form));
        QVERIFY(form->isVisible());
        if (!hosted)
            form->hide();
        TESTKIT_VERIFY_BOXES(*fx.sb);
    }

    void aFormFreedDuringARunTakesTheRunBack()
    {
        Fixture fx;
        returnCatalogue(fx);
        auto *form = new TFrm_Sds_NSSB;
        form->setFirmAndYear(1, 2008);
        QPointer<TFrm_Sds_NSSB> alive(form);
        QTimer::singleShot(0, form, [form] { delete form; });

        QVERIFY(!form->CalcNssb());

        QVERIFY(!alive);
        QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_2008NSSBB")).toInt(), 0);
        QVERIFY(!core::DMSds->Conn->inTransaction());
        QVERIFY(!core::FindAppComponent(QStringLiteral("Frm_Pro")));
        TESTKIT_VERIFY_BOXES(*fx.sb);
    }

    void aFillingErrorStopsTheFilling()
    {
        Fixture fx;
        returnCatalogue(fx);
        ZovoSetCalParamSbb(1, 2008);
        storeLine(1, QStringLiteral("甲"));
        storeLine(2, QStringLiteral("乙"), {}, QStringLiteral("不是日期"));
        storeLine(3, QStringLiteral("丙"));
        fx.sb->boxes.expect(QStringLiteral("错误:"));
        TFrm_Sds_NSSB form;
        form.is_ParamStr = QStringLiteral("51101");
        QVERIFY(open(form));
        TESTKIT_VERIFY_BOXES(*fx.sb);
        QVERIFY(fx.sb->boxes.texts().constLast().contains(QStringLiteral("不是日期")));
        QVERIFY(!form.findChild<QWidget *>(QStringLiteral("PContent"))->isEnabled());
        // What came before the error is written, nothing after it.
        QCOMPARE(form.sheet()->GetCellString(2, 4, 0), QStringLiteral("甲"));
        QCOMPARE(form.sheet()->GetCellString(2, 6, 0), QStringLiteral("模板"));
        QVERIFY(readFile(TFrm_Sds_NSSB::traceFile()).contains(QStringLiteral("Xh=2")));
    }

    void drillDown_data()
    {
        QTest::addColumn<bool>("workbench");
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("line with a category") << true << 5 << QStringList{"1081"};
        QTest::newRow("category 0") << true << 8 << QStringList{"0"};
        QTest::newRow("line without an entry") << true << 6 << QStringList{};
        QTest::newRow("negative category") << true << 7 << QStringList{};
        QTest::newRow("no workbench open") << false << 5 << QStringList{};
    }

    void drillDown()
    {
        QFETCH(bool, workbench);
        QFETCH(int, row);
        QFETCH(QStringList, calls);
        Fixture fx;
        returnCatalogue(fx);
        ZovoSetCalParamSbb(1, 2008);
        rtest::drillDown(0, 5, 1081);
        rtest::drillDown(0, 7, -1);
        rtest::drillDown(0, 8, 0);
        rtest::drillDown(1, 6, 1090);   // another sheet's row
        std::unique_ptr<FakeWorkbench> host;
        if (workbench)
            host = std::make_unique<FakeWorkbench>();
        TFrm_Sds_NSSB form;
        form.is_ParamStr = QStringLiteral("51101");
        QVERIFY(open(form));

        emit form.sheet()->OnMouseDClick(3, row);

        if (host)
            QCOMPARE(host->calls, calls);
        TESTKIT_VERIFY_BOXES(*fx.sb);
    }

    // A key typed on a line says where the line is entered, as a person
    // finds it: the tab of the main window, the caption of the button there
    // (the one that opens the line's own page or its tab), the window it
    // opens, and the page.
    void typingSaysWhereTheLineIsEntered_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("where");
        QTest::newRow("附表一, on 纳税申报") << 10092
                                        << "本行的数据请到主窗口“纳税申报”页，点击“应纳税额”打开“企业所得税年度纳税申报表（主表及附表一、附表二）”"
                                           "窗口，在“附表一 收入明细表”中录入。";
        QTest::newRow("附表三, its own button") << 33
                                           << "本行的数据请到主窗口“纳税调整”页，点击“一般调整项目”打开“纳税调整项目”窗口，"
                                              "在“附表三 纳税调整项目明细表”中录入。";
        QTest::newRow("a page under a tab, the tab's button")
            << 100421 << "本行的数据请到主窗口“账务数据”页，点击“负债”打开“账务数据”窗口，在“负债”下的“应付职工薪酬”中录入。";
    }
    void typingSaysWhereTheLineIsEntered()
    {
        QFETCH(int, category);
        QFETCH(QString, where);
        Fixture fx;
        returnCatalogue(fx);
        ZovoSetCalParamSbb(1, 2008);
        rtest::drillDown(0, 5, category);
        TFrm_Sds_NSSB form;
        form.is_ParamStr = QStringLiteral("51101");
        QVERIFY(open(form));
        fx.sb->boxes.expect(QStringLiteral("纳税申报表由录入的数据生成，不能在表上修改。") + where);
        // A key typed on the line, as a person types it.
        form.sheet()->MoveToCell(3, 5);
        form.sheet()->view()->setFocus();
        QTest::keyClick(form.sheet()->view(), Qt::Key_1);
        TESTKIT_VERIFY_BOXES(*fx.sb);
    }

    void drillDownReachesTheHostingWorkbench()
    {
        Fixture fx;
        returnCatalogue(fx);
        ZovoSetCalParamSbb(1, 2008);
        rtest::drillDown(0, 5, 1081);
        FakeWorkbench other;   // the application's component of that name
        FakeWorkbench host;
        auto *form = new TFrm_Sds_NSSB(&host);
        form->setWindowFlags(Qt::Widget);
        form->is_ParamStr = QStringLiteral("51101");
        host.show();
        QVERIFY(open(*form));
        emit form->sheet()->OnMouseDClick(1, 5);
        QCOMPARE(host.calls, QStringList{"1081"});
        QVERIFY(other.calls.isEmpty());
    }

    void exportToExcel_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }

    void exportToExcel()
    {
        QFETCH(bool, confirm);
        Fixture fx;
        returnCatalogue(fx);
        TFrm_Sds_NSSB form;
        form.is_ParamStr = QStringLiteral("51102");
        QVERIFY(open(form));
        const QString target = fx.sb->root() + QStringLiteral("/out/return.xlsx");
        QDir().mkpath(QFileInfo(target).absolutePath());
        RecordingDialogs dialogs;
        dialogs.answer = confirm ? target : QString();
        if (confirm)
            fx.sb->boxes.expect(QStringLiteral("导出成功!"));

        form.findChild<QPushButton *>(QStringLiteral("B_Excel"))->click();

        QCOMPARE(dialogs.asked.size(), 3);
        // The name of the report, made fit for a file name.
        QCOMPARE(QFileInfo(dialogs.asked[1]).fileName(), QStringLiteral("附表一 收入_支出明细.xlsx"));
        QCOMPARE(dialogs.asked[2], QStringLiteral("Excel文件(*.xlsx)|*.xlsx"));
        QCOMPARE(QFileInfo(target).exists(), confirm);
        if (confirm) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.size() > 0);
            QCOMPARE(f.read(2), QByteArray("PK"));
        }
        TESTKIT_VERIFY_BOXES(*fx.sb);
    }

    // Opening the return keeps its trace, and the export proposes its file, in
    // the user's own folders: nothing is written beside the program, which may
    // be read-only or shared by every user of it.
    void nothingIsWrittenBesideTheProgram()
    {
        Fixture fx;
        returnCatalogue(fx);
        const auto programEntries = [&] {
            return QDir(fx.sb->programDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        };
        const QStringList before = programEntries();
        TFrm_Sds_NSSB form;
        form.is_ParamStr = QStringLiteral("51102");
        QVERIFY(open(form));
        QVERIFY(QFileInfo(TFrm_Sds_NSSB::traceFile()).size() > 0);
        QVERIFY2(TFrm_Sds_NSSB::traceFile().startsWith(fx.sb->userDir() + QLatin1Char('/')),
                 qPrintable(TFrm_Sds_NSSB::traceFile()));
        RecordingDialogs dialogs;   // cancelled
        form.findChild<QPushButton *>(QStringLiteral("B_Excel"))->click();
        QCOMPARE(dialogs.asked.size(), 3);
        QVERIFY2(dialogs.asked[1].startsWith(fx.sb->userDir() + QLatin1Char('/')), qPrintable(dialogs.asked[1]));
        QVERIFY(QFileInfo(QFileInfo(dialogs.asked[1]).absolutePath()).isDir());
        QCOMPARE(programEntries(), before);
        TESTKIT_VERIFY_BOXES(*fx.sb);
    }

    // On a full disk the export and the print to a PDF file say so, naming the
    // file; the earlier file of that name stays as it was, and the message
    // says it is not this output, so nobody files an old return taking it for
    // the one just printed.
    void exportAndPrintOnAFullDisk()
    {
        const QString disk = testkit::smallDisk();
        if (disk.isEmpty())
            return testkit::runOnSmallDisk();
        Fixture fx;
        returnCatalogue(fx);
        TFrm_Sds_NSSB form;
        form.is_ParamStr = QStringLiteral("51102");
        QVERIFY(open(form));
        const QString xlsx = disk + QStringLiteral("/return.xlsx");
        const QString pdf = disk + QStringLiteral("/return.pdf");
        RecordingDialogs dialogs;
        dialogs.answer = xlsx;
        fx.sb->boxes.expect(QStringLiteral("导出成功!"));
        form.findChild<QPushButton *>(QStringLiteral("B_Excel"))->click();
        dialogs.printToPdf << pdf;
        form.findChild<QPushButton *>(QStringLiteral("B_Print"))->click();
        TESTKIT_VERIFY_BOXES(*fx.sb);
        const auto content = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray earlierXlsx = content(xlsx);
        const QByteArray earlierPdf = content(pdf);
        QVERIFY(earlierXlsx.startsWith("PK"));
        QVERIFY(earlierPdf.startsWith("%PDF") && earlierPdf.trimmed().endsWith("%%EOF"));

        QVERIFY(testkit::fillDisk(disk));
        fx.sb->boxes.expect(QStringLiteral("导出失败：") + desk::diskFullText(xlsx));
        form.findChild<QPushButton *>(QStringLiteral("B_Excel"))->click();
        dialogs.printToPdf << pdf;
        fx.sb->boxes.expect(QStringLiteral("打印失败：") + desk::diskFullText(pdf));
        form.findChild<QPushButton *>(QStringLiteral("B_Print"))->click();
        TESTKIT_VERIFY_BOXES(*fx.sb);
        for (const QString &told : fx.sb->boxes.texts())
            QVERIFY2(!told.contains(QStringLiteral("失败")) || told.contains(QStringLiteral("原有的同名文件保持不变，它不是这次的结果")),
                     qPrintable(told));
        QCOMPARE(content(xlsx), earlierXlsx);
        QCOMPARE(content(pdf), earlierPdf);
        QStringList left = QDir(disk).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        QCOMPARE(left, (QStringList{QStringLiteral("filler"), QStringLiteral("return.pdf"), QStringLiteral("return.xlsx")}));
    }

    void printing()
    {
        Fixture fx;
        returnCatalogue(fx);
        TFrm_Sds_NSSB form;
        form.is_ParamStr = QStringLiteral("51101");
        QVERIFY(open(form));
        const QString pdf = fx.sb->root() + QStringLiteral("/printed.pdf");
        QPrinter *printer = form.sheet()->printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);

        // A cancelled print set-up prints nothing; an accepted one prints the sheet.
        fx.sb->fileDialogs.answerPrint(false);
        form.findChild<QPushButton *>(QStringLiteral("B_Print"))->click();
        QVERIFY(!QFileInfo::exists(pdf));
        fx.sb->fileDialogs.answerPrint(true);
        form.findChild<QPushButton *>(QStringLiteral("B_Print"))->click();
        QVERIFY(QFileInfo(pdf).size() > 0);

        fx.sb->fileDialogs.answerPrint(true);
        form.findChild<QPushButton *>(QStringLiteral("B_PageSet"))->click();
        QCOMPARE(fx.sb->fileDialogs.requests(), (QStringList{"print", "print", "pagesetup"}));

        form.findChild<QPushButton *>(QStringLiteral("B_Priview"))->click();
        auto *preview = form.findChild<QPrintPreviewDialog *>(QStringLiteral("sheetPrintPreview"));
        QVERIFY(preview);
        QTRY_VERIFY(preview->isVisible());
        preview->close();
        TESTKIT_VERIFY_BOXES(*fx.sb);
    }
};

QTEST_MAIN(TestReturnForm)
#include "tst_returnform.moc"
