// Two workstations on one year database, each a program of its own, on the
// schedule editors: this one's window is open on what it read when the
// other workstation saves through its own window; then this one's user
// types and saves. A figure both changed is named with both values and
// asked about (No preset): Yes stores this one's, No stores nothing of it
// and shows what the other stored. What only the other changed stays and the
// figures worked out follow both; the same value asks nothing. A line the
// other changed is asked about again before it is deleted.

#include "corekit.h"
#include "frm_fb9_change.h"
#include "frm_sds_fb11.h"
#include "frm_sds_fb11add.h"
#include "frm_sds_fb6.h"
#include "frm_sds_fb6add.h"
#include "frm_sds_fb9.h"
#include "frm_sds_fb9new.h"
#include "schedule9.h"
#include "schedulefixture.h"
#include "testkit.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QTextStream>
#include <QtTest>

using namespace core;
using namespace schedulefixture;

namespace {

// Schedule 6's line 1 (direct credit, per-country method), schedule 9's
// fixed asset 101 and schedule 11's investee 1, as earlier saves left them:
//   6:  je2 1,000.00, rate 25, je10 100.00: je9 = je11 = 250.00, je12 100.00, je13 150.00;
//   9:  cost 120,000.00, residual 5%, 10 years, 12 months: tax 950.00 a month,
//       11,400.00 in the year; book 30,000.00; adjustment 18,600.00;
//   11: je6 40, je7 40, je10 500, je11 300, je12 350: je13 200, je14 150,
//       je15 50, je5 240, je9 0.
void lines()
{
    exec(QStringLiteral("delete from ZOVO_2008FB6"));
    exec(QStringLiteral("delete from ZOVO_2008FB9"));
    exec(QStringLiteral("delete from ZOVO_2008FB11"));
    exec(QStringLiteral("delete from ZOVO_2008FB11_BCZL"));
    exec(QStringLiteral("insert into ZOVO_2008FB6(ssnd, nsrid, id, dmfs, gj_dm, DmFsMc, je1, je2, je3, je4, je5, je6, je7, je8, je9, je10, "
                        "je11, je12, je13, je14, je15, je16, je17, jllx) select 2008, 1, 1, 263, min(id), '直接抵免', 0, 1000, 0, 0, 1000, "
                        "0, 1000, 25, 250, 100, 250, 100, 150, 0, 0, 0, 0, 0 from ZOVO_DM_MX where LXID = 9 and yxbz = 1"));
    exec(QStringLiteral("insert into ZOVO_2008FB6(ssnd, nsrid, id, dmfs, gj_dm, DmFsMc, je1, je2, je3, je4, je5, je6, je7, je8, je9, je10, "
                        "je11, je12, je13, je14, je15, je16, je17, jllx) values (2008, 1, 2, 0, 0, '合计', 0, 1000, 0, 0, 1000, 0, 1000, "
                        "0, 250, 100, 250, 100, 150, 0, 0, 0, 0, 1)"));
    yeardb::Fb9_copyTemplate(*DMSds->Conn, 1, 2008);
    exec(QStringLiteral("insert into ZOVO_2008FB9(NSRID, SSND, HC, PX, ZCLB, XMMC, ZCLBDM, ZCMC, ZZJE, KJYZBDE, JSJC, KJCZL, SSCZL, "
                        "KJZJTXNX, SSZJTXNX, BQZJTXYS, KJZJTXE, SSZJTXE, NSTZE, ZCLX, ZCID, SJBZ, HZJC, JLLX) "
                        "select 1, 2008, t.HC, t.PX, m.MC, t.XMMC, m.DM, '数控车床', 120000, 0, 120000, 5, 5, 10, 10, 12, 30000, 11400, "
                        "18600, 1, 101, 0, 0, 0 from ZOVO_DM_MX m join ZOVO_2008FB9_JG t on t.ZCLBDM = m.DM and t.SSND = 2008 "
                        "where m.LXID = 6 and m.YXBZ = 1 order by m.XH limit 1"));
    yeardb::Fb9_sumRows(*DMSds->Conn, 1, 2008);
    exec(QStringLiteral("insert into ZOVO_2008FB11(ssnd, nsrid, id, xh, btzqy, je1, je2, je3, je4, je5, je6, je7, je8, je9, je10, je11, "
                        "je12, je13, je14, je15, jllx) values (2008, 1, 1, 1, '甲公司', 0, 0, 0, 0, 240, 40, 40, 0, 0, 500, 300, 350, "
                        "200, 150, 50, 0)"));
}

// The line dialog of a schedule ("6", "9", "11") open on its stored line.
schedules::LineDialog *openLine(const QString &schedule)
{
    schedules::LineDialog *d = nullptr;
    if (schedule == QLatin1String("6")) {
        auto *f = newForm<TFrm_Sds_FB6Add>();
        f->mode = QStringLiteral("UPDATE");
        f->method = 1;
        f->lineId = 1;
        d = f;
    } else if (schedule == QLatin1String("9")) {
        auto *f = newForm<TFrm_Fb9_Change>();
        f->kind = 1;
        f->lineId = 101;
        f->mode = QStringLiteral("Change");
        d = f;
    } else {
        auto *f = newForm<TFrm_Sds_Fb11Add>();
        f->mode = QStringLiteral("UPDATE");
        f->lineId = 1;
        d = f;
    }
    d->show();
    return d;
}

QLineEdit *editor(schedules::LineDialog *d, const QString &field)
{
    if (auto *f = qobject_cast<TFrm_Sds_FB6Add *>(d))
        return f->je[field.mid(2).toInt()];
    if (auto *f = qobject_cast<TFrm_Sds_Fb11Add *>(d))
        return f->je[field.mid(2).toInt()];
    auto *f = qobject_cast<TFrm_Fb9_Change *>(d);
    const TFrm_Fb9_Change::Page &p = f->editors();
    return field == QLatin1String("ZZJE") ? p.ZZJE : field == QLatin1String("KJZJTXE") ? p.KJZJTXE : p.SSZJTXE;
}

// What is stored of a schedule's line: the figures the cases look at.
QString storedLine(const QString &schedule)
{
    const QString sql = schedule == QLatin1String("6")    ? QStringLiteral("select je2, je10, je9, je12, je13 from ZOVO_2008FB6 where id = 1")
                        : schedule == QLatin1String("9") ? QStringLiteral("select ZZJE, JSJC, KJZJTXE, SSZJTXE, NSTZE from ZOVO_2008FB9 "
                                                                          "where ZCID = 101")
                                                         : QStringLiteral("select je10, je11, je13, je14, je5 from ZOVO_2008FB11 where id = 1");
    QSqlQuery q = exec(sql);
    if (!q.next())
        return QStringLiteral("(none)");
    QStringList parts;
    for (int i = 0; i < 5; ++i)
        parts << shortestDecimal(q.value(i).toDouble());
    return parts.join(QLatin1Char('/'));
}

// A list of a schedule ("6", "9", "11") with its line current.
core::TFrm_Sds_Base *openList(const QString &schedule, QPushButton **remove)
{
    if (schedule == QLatin1String("6")) {
        auto *f = newForm<TFrm_Sds_FB6>();
        f->show();
        f->DBGrid_FB6->setCurrentCell(0, 0);
        *remove = f->L_Delete;
        return f;
    }
    if (schedule == QLatin1String("9")) {
        auto *f = newForm<TFrm_Sds_FB9>();
        f->show();
        for (int r = 0; r < f->rows().size(); ++r)
            if (f->rows().at(r).zcid.toInt() == 101)
                f->DBGEh_ZOVO_2008FB9->setCurrentCell(r, 0);
        *remove = f->L_Delete;
        return f;
    }
    auto *f = newForm<TFrm_Sds_Fb11>();
    f->show();
    f->DBGrid_mx->setCurrentCell(0, 0);
    *remove = f->L_Delete;
    return f;
}

// Types into a grid cell as a person does: the first key opens its editor,
// Enter ends it.
void typeInCell(QTableWidget *grid, int row, int column, const QString &text)
{
    grid->setFocus();
    grid->setCurrentCell(row, column);
    QTest::keyClick(grid, text.at(0).toLatin1());
    QLineEdit *e = nullptr;
    for (QLineEdit *child : grid->viewport()->findChildren<QLineEdit *>())
        if (child->isVisible())
            e = child;
    if (!e)
        return;
    QTest::keyClicks(e, text.mid(1));
    QTest::keyClick(e, Qt::Key_Return);
    QTest::qWait(0);
    QCoreApplication::processEvents();
}

// The summary form of schedule 9 ("9") or the loss supplement of schedule
// 11 ("11") open; the grid to type into.
core::TFrm_Sds_Base *openFigures(const QString &window, QTableWidget **grid)
{
    if (window == QLatin1String("9")) {
        auto *f = newForm<TFrm_Sds_FB9new>();
        f->show();
        *grid = f->DGzczj;
        return f;
    }
    auto *f = newForm<TFrm_Sds_Fb11>();
    f->show();
    f->showSheet(1);
    *grid = f->DBGrid_bczl;
    return f;
}

// The grid row of a line: schedule 9's line number (HC), schedule 11's loss id.
int gridRow(core::TFrm_Sds_Base *f, int line)
{
    if (auto *summary = qobject_cast<TFrm_Sds_FB9new *>(f))
        return int(summary->lines().indexOf(line));
    return int(qobject_cast<TFrm_Sds_Fb11 *>(f)->lossRows().indexOf(line));
}

double storedFigure(const QString &window, int line, const QString &column)
{
    const QString sql = window == QLatin1String("9")
                            ? QStringLiteral("select %1 from ZOVO_2008FB9 where NSRID = 1 and SSND = 2008 and SJBZ <> 0 and HC = ?")
                            : QStringLiteral("select %1 from ZOVO_2008FB11_BCZL where nsrid = 1 and ssnd = 2008 and id = ?");
    return value(sql.arg(column), {line}).toDouble();
}

// The other workstation, logged in to the same year database as firm 1 of
// 2008. "line <schedule> <field> <text>" changes the line in its dialog and
// saves; "cell <window> <line> <column> <text>" types into a figure;
// "delete <schedule>" deletes the line on its list. It prints what it was
// told, after "told:".
int otherWorkstation(const QStringList &args)
{
    testkit::Sandbox sb;   // its own settings (with the test login) and scripted boxes
    sb.boxes.allowAny();
    resetLoginState();
    login();
    if (!testkit::otherWorkstationLogin(args))
        return 1;
    QTextStream out(stdout);
    const QString action = args.value(2);
    if (action == QLatin1String("line")) {
        schedules::LineDialog *d = openLine(args.value(3));
        type(editor(d, args.value(4)), args.value(5));
        d->save();
        freeForm(d);
    } else if (action == QLatin1String("cell")) {
        QTableWidget *grid = nullptr;
        core::TFrm_Sds_Base *f = openFigures(args.value(3), &grid);
        typeInCell(grid, gridRow(f, args.value(4).toInt()), args.value(5).toInt(), args.value(6));
        freeForm(f);
    } else if (action == QLatin1String("delete")) {
        QPushButton *remove = nullptr;
        core::TFrm_Sds_Base *f = openList(args.value(3), &remove);
        remove->click();
        freeForm(f);
    }
    out << "told:" << sb.boxes.texts().join(QLatin1Char('|')) << Qt::endl;
    return 0;
}

const QString kOverwrite = QStringLiteral("是否用本机的数据覆盖？\n选择“否”，本机的修改都不保存，窗口重新显示其他用户保存的");

} // namespace

class TestSchedulesElsewhere : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> sb;

    // Runs the other workstation to its end; its told line.
    QString runOther(const QStringList &action)
    {
        testkit::OtherProgram other(*sb, action);
        if (!other.startProblem().isEmpty())
            return QStringLiteral("start: ") + other.startProblem();
        other.go();
        QString problem;
        const QStringList said = other.finish(&problem);
        if (!problem.isEmpty())
            return QStringLiteral("end: ") + problem;
        return said.value(0);
    }

private slots:
    void initTestCase()
    {
        TESTKIT_REQUIRE_ENGINE();
        sb = openSandbox();
        exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID, NSRSBH, NSRMC, SYKJZD_DM, JWDKFF) "
                            "values (1, '110105000000001', '北京甲有限公司', 1, 266)"));
    }
    void cleanupTestCase() { closeSandbox(sb); }
    void init()
    {
        sb->boxes.clear();
        lines();
    }

    // A line dialog open on the stored line when the other workstation
    // saves the line through its own dialog; then this one's user types a
    // figure and saves. The figures worked out are checked by hand:
    //   6:  je2 1,200: je9 = 1,200 x 25% = 300, je13 = 300 - 100 = 200;
    //       je2 2,000: je9 500, je13 400; je10 200 with je2 1,200: je12 200, je13 100;
    //   9:  cost 180,000: tax 0.95 x 180,000 / 120 = 1,425.00 a month, 17,100.00,
    //       adjustment 30,000 - 17,100 = 12,900; cost 240,000: 22,800.00 and 7,200;
    //       book 40,000 with cost 180,000: 40,000 - 17,100 = 22,900;
    //   11: je10 550: je13 550 - 300 = 250, je14 550 - 350 = 200, je5 40 + 550 - 300 = 290;
    //       je10 600: 300, 250, 340; je11 320 with je10 550: je13 230, je14 200, je5 270.
    void aLineSavedOnTwoWorkstations_data()
    {
        QTest::addColumn<QString>("schedule");
        QTest::addColumn<QString>("theirField");
        QTest::addColumn<QString>("theirText");
        QTest::addColumn<QString>("myField");
        QTest::addColumn<QString>("myText");
        QTest::addColumn<int>("answer");       // to the question; 0: none asked
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("stored");
        const QString q6 = QStringLiteral("境外所得换算含税所得：其他用户保存的是 2,000.00，本机填写的是 1,200.00\n") + kOverwrite
                           + QStringLiteral("境外所得税抵免明细。");
        QTest::newRow("6, same field, overwrite") << "6" << "je2" << "2000" << "je2" << "1200" << 1 << q6 << "1200/100/300/100/200";
        QTest::newRow("6, same field, keep theirs") << "6" << "je2" << "2000" << "je2" << "1200" << 2 << q6 << "2000/100/500/100/400";
        QTest::newRow("6, same field, same value") << "6" << "je2" << "1200" << "je2" << "1200" << 0 << "" << "1200/100/300/100/200";
        QTest::newRow("6, another field") << "6" << "je10" << "200" << "je2" << "1200" << 0 << "" << "1200/200/300/200/100";
        const QString q9 = QStringLiteral("账载金额：其他用户保存的是 240,000.00，本机填写的是 180,000.00\n") + kOverwrite
                           + QStringLiteral("固定资产明细。");
        QTest::newRow("9, same field, overwrite") << "9" << "ZZJE" << "240000" << "ZZJE" << "180000" << 1 << q9
                                                  << "180000/180000/30000/17100/12900";
        QTest::newRow("9, same field, keep theirs") << "9" << "ZZJE" << "240000" << "ZZJE" << "180000" << 2 << q9
                                                    << "240000/240000/30000/22800/7200";
        QTest::newRow("9, same field, same value") << "9" << "ZZJE" << "180000" << "ZZJE" << "180000" << 0 << ""
                                                   << "180000/180000/30000/17100/12900";
        QTest::newRow("9, another field") << "9" << "KJZJTXE" << "40000" << "ZZJE" << "180000" << 0 << ""
                                          << "180000/180000/40000/17100/22900";
        const QString q11 = QStringLiteral("投资转让净收入：其他用户保存的是 600.00，本机填写的是 550.00\n") + kOverwrite
                            + QStringLiteral("长期股权投资所得（损失）明细。");
        QTest::newRow("11, same field, overwrite") << "11" << "je10" << "600" << "je10" << "550" << 1 << q11 << "550/300/250/200/290";
        QTest::newRow("11, same field, keep theirs") << "11" << "je10" << "600" << "je10" << "550" << 2 << q11 << "600/300/300/250/340";
        QTest::newRow("11, same field, same value") << "11" << "je10" << "550" << "je10" << "550" << 0 << "" << "550/300/250/200/290";
        QTest::newRow("11, another field") << "11" << "je11" << "320" << "je10" << "550" << 0 << "" << "550/320/230/200/270";
    }
    void aLineSavedOnTwoWorkstations()
    {
        QFETCH(QString, schedule);
        QFETCH(QString, theirField);
        QFETCH(QString, theirText);
        QFETCH(QString, myField);
        QFETCH(QString, myText);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(QString, stored);
        schedules::LineDialog *d = openLine(schedule);

        QCOMPARE(runOther({QStringLiteral("line"), schedule, theirField, theirText}), QStringLiteral("told:保存成功！"));

        if (answer != 0)
            sb->boxes.expect(question, answer);
        if (answer != 2)
            sb->boxes.expect(QStringLiteral("保存成功！"));
        type(editor(d, myField), myText);
        QCOMPARE(d->save(), answer != 2);
        TESTKIT_VERIFY_BOXES(*sb);
        if (answer != 0) {
            QCOMPARE(sb->boxes.texts().first(), QStringLiteral("其他用户已修改了以下项目：\n") + question);
            QCOMPARE(sb->boxes.shown().first().request.defaultButton, 2);
        }
        QCOMPARE(storedLine(schedule), stored);
        // The dialog shows what is stored: both workstations' figures.
        const QStringList figures = stored.split(QLatin1Char('/'));
        QCOMPARE(editor(d, myField)->text(), figures[0]);
        if (theirField != myField)
            QCOMPARE(editor(d, theirField)->text(), figures[schedule == QLatin1String("9") ? 2 : 1]);
        QVERIFY(!DMSds->Conn->inTransaction());
        freeForm(d);
    }

    // Schedule 9's summary form (line 2, a fixed-asset category, and line
    // 3) or schedule 11's loss supplement (2003 and 2004) open when the
    // other workstation types a figure into its own; then this one's user
    // types one. Line 1 adds lines 2 and 3 (1,500 + 100 = 1,600), the total
    // line 18 the kind lines. A loss of 2003 with no income to make it up is
    // carried whole, less what was made up before (150 - 30 = 120).
    void aFigureSavedOnTwoWorkstations_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("theirLine");
        QTest::addColumn<int>("theirColumn");
        QTest::addColumn<QString>("theirText");
        QTest::addColumn<int>("myLine");
        QTest::addColumn<int>("myColumn");
        QTest::addColumn<QString>("myText");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("field");      // the column of my figure, and what it holds afterwards
        QTest::addColumn<double>("mine");
        QTest::addColumn<QString>("theirField");
        QTest::addColumn<double>("theirs");
        QTest::addColumn<int>("derivedLine");   // a figure worked out from both, and its value
        QTest::addColumn<QString>("derivedField");
        QTest::addColumn<double>("derived");
        QTest::newRow("9, same line, overwrite") << "9" << 2 << 1 << "1000" << 2 << 1 << "1500" << 1 << "ZZJE" << 1500.0 << "ZZJE"
                                                 << 1500.0 << 18 << "ZZJE" << 1500.0;
        QTest::newRow("9, same line, keep theirs") << "9" << 2 << 1 << "1000" << 2 << 1 << "1500" << 2 << "ZZJE" << 1000.0 << "ZZJE"
                                                   << 1000.0 << 18 << "ZZJE" << 1000.0;
        QTest::newRow("9, same line, same value") << "9" << 2 << 1 << "1500" << 2 << 1 << "1500" << 0 << "ZZJE" << 1500.0 << "ZZJE"
                                                  << 1500.0 << 18 << "ZZJE" << 1500.0;
        QTest::newRow("9, another line") << "9" << 3 << 1 << "100" << 2 << 1 << "1500" << 0 << "ZZJE" << 1500.0 << "ZZJE" << 100.0
                                         << 1 << "ZZJE" << 1600.0;
        QTest::newRow("11, same year, overwrite") << "11" << 1 << 1 << "-100" << 1 << 1 << "-150" << 1 << "dnjzje" << -150.0
                                                  << "dnjzje" << -150.0 << 1 << "yhndmbje" << 150.0;
        QTest::newRow("11, same year, keep theirs") << "11" << 1 << 1 << "-100" << 1 << 1 << "-150" << 2 << "dnjzje" << -100.0
                                                    << "dnjzje" << -100.0 << 1 << "yhndmbje" << 100.0;
        QTest::newRow("11, same year, same value") << "11" << 1 << 1 << "-150" << 1 << 1 << "-150" << 0 << "dnjzje" << -150.0
                                                   << "dnjzje" << -150.0 << 1 << "yhndmbje" << 150.0;
        QTest::newRow("11, another column") << "11" << 1 << 2 << "30" << 1 << 1 << "-150" << 0 << "dnjzje" << -150.0 << "ymbje"
                                            << 30.0 << 1 << "yhndmbje" << 120.0;
    }
    void aFigureSavedOnTwoWorkstations()
    {
        QFETCH(QString, window);
        QFETCH(int, theirLine);
        QFETCH(int, theirColumn);
        QFETCH(QString, theirText);
        QFETCH(int, myLine);
        QFETCH(int, myColumn);
        QFETCH(QString, myText);
        QFETCH(int, answer);
        QFETCH(QString, field);
        QFETCH(double, mine);
        QFETCH(QString, theirField);
        QFETCH(double, theirs);
        QFETCH(int, derivedLine);
        QFETCH(QString, derivedField);
        QFETCH(double, derived);
        // Figures typed on their own: no detail lines of schedule 9 summed
        // into them, no income of schedule 11 that would make up the losses.
        exec(QStringLiteral("delete from ZOVO_2008FB9 where SJBZ = 0"));
        yeardb::Fb9_sumRows(*DMSds->Conn, 1, 2008);
        exec(QStringLiteral("delete from ZOVO_2008FB11"));
        QTableWidget *grid = nullptr;
        core::TFrm_Sds_Base *f = openFigures(window, &grid);
        const int row = gridRow(f, myLine);
        QVERIFY(row >= 0);
        QCOMPARE(grid->item(row, myColumn)->text(), QString());

        QCOMPARE(runOther({QStringLiteral("cell"), window, QString::number(theirLine), QString::number(theirColumn), theirText}),
                 QStringLiteral("told:"));

        // The line as the window names it, and the column.
        const QString caption = window == QLatin1String("9") ? grid->item(row, 0)->text() + QStringLiteral(" 资产原值账载金额")
                                                             : QStringLiteral("2003年 当年结转金额");
        const QString question = caption + QStringLiteral("：其他用户保存的是 %1，本机填写的是 %2\n")
                                               .arg(shownFigure(theirText.toDouble()), shownFigure(myText.toDouble()))
                                 + kOverwrite
                                 + (window == QLatin1String("9") ? QStringLiteral("资产折旧、摊销纳税调整明细表。")
                                                                 : QStringLiteral("投资损失补充资料。"));
        if (answer != 0)
            sb->boxes.expect(question, answer);
        typeInCell(grid, row, myColumn, myText);
        TESTKIT_VERIFY_BOXES(*sb);
        if (answer != 0) {
            QCOMPARE(sb->boxes.texts(), QStringList{QStringLiteral("其他用户已修改了以下项目：\n") + question});
            QCOMPARE(sb->boxes.shown().first().request.defaultButton, 2);
        }
        QCOMPARE(storedFigure(window, myLine, field), mine);
        QCOMPARE(storedFigure(window, theirLine, theirField), theirs);
        QCOMPARE(storedFigure(window, derivedLine, derivedField), derived);
        // The grid shows what is stored.
        QCOMPARE(grid->item(row, myColumn)->text(), Convert_StrFormat(shortestDecimal(mine), 2));
        QCOMPARE(grid->item(gridRow(f, theirLine), theirColumn)->text(), Convert_StrFormat(shortestDecimal(theirs), 2));
        QVERIFY(!DMSds->Conn->inTransaction());
        freeForm(f);
    }

    // A schedule's list shows the line when the other workstation changes
    // it in its dialog (or deletes it on its list); then this one's user
    // deletes it, answering Yes to the list's own question.
    void aLineDeletedAfterTheOtherChangedIt_data()
    {
        QTest::addColumn<QString>("schedule");
        QTest::addColumn<QStringList>("theirs");
        QTest::addColumn<int>("answer");       // to the question about their change; 0: none
        QTest::addColumn<QString>("changed");  // the question's line
        QTest::addColumn<bool>("kept");
        const QString c6 = QStringLiteral("境外所得：其他用户保存的是 50.00，本机显示的是 0.00");
        const QString c9 = QStringLiteral("会计本期折旧、摊销额：其他用户保存的是 40,000.00，本机显示的是 30,000.00");
        const QString c11 = QStringLiteral("会计投资转让成本：其他用户保存的是 320.00，本机显示的是 300.00");
        for (const auto &[schedule, field, text, changed] :
             {std::tuple{"6", "je1", "50", c6}, std::tuple{"9", "KJZJTXE", "40000", c9}, std::tuple{"11", "je11", "320", c11}}) {
            const QString s = QString::fromLatin1(schedule);
            const QStringList line{QStringLiteral("line"), s, QString::fromLatin1(field), QString::fromLatin1(text)};
            QTest::addRow("%s, unchanged", schedule) << s << QStringList{} << 0 << QString() << false;
            QTest::addRow("%s, changed there, deleted all the same", schedule) << s << line << 1 << changed << false;
            QTest::addRow("%s, changed there, kept", schedule) << s << line << 2 << changed << true;
            QTest::addRow("%s, deleted there", schedule) << s << QStringList{QStringLiteral("delete"), s} << 0 << QString() << false;
        }
    }
    void aLineDeletedAfterTheOtherChangedIt()
    {
        QFETCH(QString, schedule);
        QFETCH(QStringList, theirs);
        QFETCH(int, answer);
        QFETCH(QString, changed);
        QFETCH(bool, kept);
        QPushButton *remove = nullptr;
        core::TFrm_Sds_Base *f = openList(schedule, &remove);
        const QString before = storedLine(schedule);
        if (!theirs.isEmpty())
            QVERIFY(runOther(theirs).startsWith(QStringLiteral("told:")));
        const QString afterTheirs = storedLine(schedule);

        const QString listQuestion = schedule == QLatin1String("6")   ? QStringLiteral("确实要删除当前记录吗?")
                                     : schedule == QLatin1String("9") ? QStringLiteral("确定要删除固定资产\"数控车床\"吗?")
                                                                      : QStringLiteral("确定要删除被投资企业 甲公司 的数据吗？");
        sb->boxes.expect(listQuestion, 1);
        if (answer != 0)
            sb->boxes.expect(changed, answer);
        remove->click();
        TESTKIT_VERIFY_BOXES(*sb);
        if (answer != 0) {
            const QString asked = sb->boxes.texts().last();
            QVERIFY2(asked.startsWith(QStringLiteral("其他用户已修改了要删除的")) && asked.endsWith(QStringLiteral("\n是否仍然删除？")),
                     qPrintable(asked));
            QCOMPARE(sb->boxes.shown().last().request.defaultButton, 2);
        }
        QCOMPARE(storedLine(schedule), kept ? afterTheirs : QStringLiteral("(none)"));
        QVERIFY(before != QLatin1String("(none)"));
        QVERIFY(!DMSds->Conn->inTransaction());
        freeForm(f);
    }
};

TESTKIT_MAIN_WITH_OTHER_WORKSTATION(TestSchedulesElsewhere, otherWorkstation)
#include "tst_scheduleselsewhere.moc"
