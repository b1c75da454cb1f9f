// Hand-computed firms that carry schedules 6, 9 and 11, entered as a person
// would: the firm's amounts through the workbench, the foreign lines through
// the line dialog of schedule 6, the investees through the line dialog of
// schedule 11 and the earlier losses through its supplement sheet, the assets
// as cards of the register, depreciated by the year's run and taken into
// schedule 9 by its import. After the settlement calculation every figure of
// the case file must stand in its table and in the editor that shows it, on
// 附表三 and the main table, and in its cell of the return's printed sheets,
// which must also print to PDF.
//
// A case file is a worked case of the settlement (firm, input and expect
// lines) with these records of its own:
//   line6 kind=<credit kind> country=<country> je<n>=<amount> ...   a schedule-6 line
//   line11 btzqy=<investee> je<n>=<amount> ...                       a schedule-11 line
//   loss11 nd=<year> dnjzje=<amount> [ymbje=<amount>]                a loss of the supplement
//   asset zcbm=... zcmc=... [zcdl=<class>] zcxl=<sub-class> rzsj=<date> <field>=<value> ...   a register card
//   depreciate                                                       the year's depreciation run
//   import9                                                          schedule 9's import
//   row <fb6|fb11|bczl|fb9> <line|sum> <column> <amount>             an expected figure of a schedule
// A row's line is the line the return prints: for schedule 6 the lines in the
// order direct, then indirect, each as entered; for schedule 11 the investees
// as entered; for the supplement its row (1 the first year); for schedule 9
// the form's line number.

#include "frm_sds_fb11.h"
#include "frm_sds_fb11add.h"
#include "frm_sds_fb6.h"
#include "frm_sds_fb6add.h"
#include "frm_sds_fb9.h"
#include "frm_sds_nssb.h"
#include "frm_sds_zcgl.h"
#include "frm_sds_zcql.h"
#include "frm_sds_zjtx.h"
#include "frm_zc_zcwh.h"
#include "reportviewer.h"
#include "returncells.h"
#include "schedulefixture.h"
#include "settlecalc.h"
#include "sheetcontrol.h"
#include "workedcase.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>
#include <functional>
#include <iterator>

using namespace core;
using namespace wbtest;
using namespace workedcase;

namespace {

QString scheduleCasesDir()
{
    return qEnvironmentVariable("TAXDESK_SOURCE_DIR") + QStringLiteral("/schedules/tests/cases");
}

// An expected figure of a schedule's table and printed sheet.
struct RowExpectation {
    int fileLine = 0;
    QString form;     // fb6, fb11, bczl, fb9
    QString line;     // the printed line number, or "sum"
    QString column;
    double amount = 0;
};

bool isScheduleRecord(const QString &kind)
{
    static const QStringList kinds{QStringLiteral("line6"), QStringLiteral("line11"), QStringLiteral("loss11"),
                                   QStringLiteral("asset"), QStringLiteral("dispose"), QStringLiteral("depreciate"),
                                   QStringLiteral("import9"),
                                   QStringLiteral("row")};
    return kinds.contains(kind);
}

QString valueOf(const QList<QPair<QString, QString>> &fields, const QString &key)
{
    for (const auto &[k, v] : fields)
        if (k == key)
            return v;
    return {};
}

// ---- the editors, driven as a person would ----

using Fields = QList<QPair<QString, QString>>;

// A line added through a schedule's add command and its line dialog, as a
// person would: `fillIn` makes the dialog's choices and types its texts, then
// the record's je<n> amounts are typed into the amount editors and the line
// saved. Empty, or what could not be done.
template <class List, class Dialog>
QString addThroughDialog(testkit::Sandbox &sb, const Fields &fields, const std::function<QString(Dialog *)> &fillIn)
{
    auto *list = newForm<List>();
    list->show();
    QString problem;
    list->runChild = [&](QDialog *d) {
        auto *dialog = static_cast<Dialog *>(d);
        dialog->show();
        problem = fillIn(dialog);
        for (const auto &[k, v] : fields) {
            if (!k.startsWith(QLatin1String("je")))
                continue;
            const int n = k.mid(2).toInt();
            QLineEdit *e = n > 0 && n < int(std::size(dialog->je)) ? dialog->je[n] : nullptr;
            if (!e || !e->isEnabled()) {
                problem = QStringLiteral("%1 cannot be typed").arg(k);
                continue;
            }
            schedulefixture::type(e, v);
        }
        sb.boxes.expect(QStringLiteral("保存成功！"));
        if (problem.isEmpty() && !dialog->save())
            problem = QStringLiteral("the line was not saved");
        return 0;
    };
    list->L_AddClick();
    freeForm(list);
    return problem;
}

// One line of schedule 6: its credit kind and country chosen from the lists.
QString addForeignLine(testkit::Sandbox &sb, const Fields &fields)
{
    return addThroughDialog<TFrm_Sds_FB6, TFrm_Sds_FB6Add>(sb, fields, [&fields](TFrm_Sds_FB6Add *dialog) {
        if (!schedulefixture::choose(dialog->cxDBLCB_dmfs, valueOf(fields, QStringLiteral("kind")).toInt()))
            return QStringLiteral("no credit kind ") + valueOf(fields, QStringLiteral("kind"));
        if (!schedulefixture::choose(dialog->cxDBLCB_gj, valueOf(fields, QStringLiteral("country")).toInt()))
            return QStringLiteral("no country ") + valueOf(fields, QStringLiteral("country"));
        return QString();
    });
}

// One investee of schedule 11: its name typed.
QString addInvestee(testkit::Sandbox &sb, const Fields &fields)
{
    return addThroughDialog<TFrm_Sds_Fb11, TFrm_Sds_Fb11Add>(sb, fields, [&fields](TFrm_Sds_Fb11Add *dialog) {
        schedulefixture::type(dialog->DBEdit_btzqy, valueOf(fields, QStringLiteral("btzqy")));
        return QString();
    });
}

// One loss year typed into the supplement sheet of schedule 11.
QString enterLoss(const QList<QPair<QString, QString>> &fields)
{
    auto *form = newForm<TFrm_Sds_Fb11>();
    form->show();
    form->Tab_bczl->click();
    const QString year = valueOf(fields, QStringLiteral("nd")) + QStringLiteral("年");
    QString problem = QStringLiteral("no supplement row for ") + year;
    for (int r = 0; r < form->DBGrid_bczl->rowCount(); ++r) {
        if (!form->DBGrid_bczl->item(r, 0) || form->DBGrid_bczl->item(r, 0)->text() != year)
            continue;
        problem.clear();
        const QStringList columns{QStringLiteral("dnjzje"), QStringLiteral("ymbje")};
        for (int c = 0; c < columns.size(); ++c) {
            const QString typed = valueOf(fields, columns.at(c));
            if (typed.isEmpty())
                continue;
            QTableWidgetItem *cell = form->DBGrid_bczl->item(r, c + 1);
            if (!(cell->flags() & Qt::ItemIsEditable)) {
                problem = columns.at(c) + QStringLiteral(" cannot be typed in ") + year;
                break;
            }
            cell->setText(typed);
            QCoreApplication::processEvents();   // the write runs once the cell's editor has closed
        }
        break;
    }
    freeForm(form);
    return problem;
}

// A card of the asset register typed in and saved.
QString addAsset(testkit::Sandbox &sb, const QList<QPair<QString, QString>> &fields)
{
    auto *card = newForm<TFrm_zc_zcwh>();
    card->is_Mode = QStringLiteral("Add");
    card->ii_Zcid = 0;
    card->is_ListFilter = QStringLiteral("where nsrid=%1  order by zcbm ").arg(GVs_NsrID);
    card->show();
    QString problem;
    auto typeField = [&](const QString &field, const QString &text) {
        QLineEdit *e = card->edit(field);
        if (!e) {
            problem = QStringLiteral("no field ") + field;
            return;
        }
        e->setText(text);
        emit e->editingFinished();
    };
    // In the order of the card: the book figures first, the tax side then
    // takes them over and the differing tax figures are typed over them.
    const QStringList first{QStringLiteral("zcbm"), QStringLiteral("zcmc"), QStringLiteral("sl")};
    for (const QString &f : first)
        typeField(f, valueOf(fields, f));
    // The class (1 fixed assets unless named) decides the sub-classes and methods offered.
    const QString assetClass = valueOf(fields, QStringLiteral("zcdl"));
    if (!assetClass.isEmpty()) {
        const int index = assetClass.toInt() - 1;
        card->Cmb_zcdl->setCurrentIndex(index);
        emit card->Cmb_zcdl->activated(index);
    }
    // The book method (straight line unless named), chosen from its list.
    const QString method = valueOf(fields, QStringLiteral("ljzjff"));
    if (!method.isEmpty()) {
        const int m = card->Cmb_zjff->findData(method);
        if (m < 0)
            problem = QStringLiteral("no book method ") + method;
        card->Cmb_zjff->setCurrentIndex(m);
        emit card->Cmb_zjff->activated(m);
    }
    const int sub = card->Cmb_zcxl->findData(valueOf(fields, QStringLiteral("zcxl")));
    if (sub < 0)
        problem = QStringLiteral("no sub-class ") + valueOf(fields, QStringLiteral("zcxl"));
    card->Cmb_zcxl->setCurrentIndex(sub);
    card->Date_rzsj->setDate(QDate::fromString(valueOf(fields, QStringLiteral("rzsj")), Qt::ISODate));
    for (const QString &f : {QStringLiteral("yz"), QStringLiteral("ljzj"), QStringLiteral("czl"), QStringLiteral("yjsynx"),
                             QStringLiteral("yzjqj")})
        if (!valueOf(fields, f).isEmpty())
            typeField(f, valueOf(fields, f));
    for (const auto &[k, v] : fields)
        if (k.endsWith(QLatin1String("_sf")))
            typeField(k, v);
    sb.boxes.expect(QStringLiteral("保存成功！"));
    card->LSave->click();
    freeForm(card);
    return problem;
}

// Part of an asset disposed of: the register in its disposal mode, the asset
// chosen by its code, "清理" and the disposal dialog filled and saved.
QString disposeAsset(testkit::Sandbox &sb, const QList<QPair<QString, QString>> &fields)
{
    auto *list = newForm<TFrm_sds_zcgl>();
    list->is_ParamStr = QStringLiteral("ql");
    QString problem;
    list->runChild = [&](core::TFrm_Sds_Base *child) {
        auto *dialog = qobject_cast<TFrm_Sds_zcql *>(child);
        if (!dialog) {
            problem = QStringLiteral("the disposal dialog did not open");
            return 0;
        }
        dialog->show();
        dialog->Date_bdrq->setDate(QDate::fromString(valueOf(fields, QStringLiteral("date")), Qt::ISODate));
        dialog->cxDBTe_sl->setText(valueOf(fields, QStringLiteral("sl")));
        emit dialog->cxDBTe_sl->editingFinished();
        sb.boxes.expect(QStringLiteral("清理完成！"));
        dialog->LSave->click();
        return 0;
    };
    list->show();
    const QString code = valueOf(fields, QStringLiteral("zcbm"));
    int row = -1;
    for (int r = 0; r < list->Grdreport_zcgl.records().count(); ++r)
        if (list->Grdreport_zcgl.records().valueAt(r, QStringLiteral("zcbm")).toString() == code)
            row = r;
    if (row < 0)
        problem = QStringLiteral("no asset ") + code + QStringLiteral(" in the register");
    else {
        list->Grd_zcgl->setSelectedRow(row);
        list->L_biandong->click();
    }
    freeForm(list);
    return problem;
}

void depreciate(testkit::Sandbox &sb)
{
    auto *run = newForm<TFrm_Sds_zjtx>();
    run->show();
    sb.boxes.expect(QStringLiteral("折旧摊销成功！"));
    run->Lsave->click();
    freeForm(run);
}

void importAssets(testkit::Sandbox &sb)
{
    auto *form = newForm<TFrm_Sds_FB9>();
    form->show();
    sb.boxes.expect(QStringLiteral("是否要导入数据？"), 1);
    form->L_Import->click();
    freeForm(form);
}

// ---- where a schedule's figure is kept and printed ----

struct ScheduleForm {
    int bbid;
    QString table, order, sumWhere;
    int sumXh;       // the printed line number of the total
    int firstXh;     // the printed line number of the first line (0: the table's own)
};

ScheduleForm scheduleForm(const QString &form)
{
    if (form == QLatin1String("fb6"))
        return {51111, QStringLiteral("ZOVO_2008FB6"), QStringLiteral("jllx = 0 order by dmfs, id"), QStringLiteral("jllx = 1"), 1000, 1};
    if (form == QLatin1String("fb11"))
        return {51116, QStringLiteral("ZOVO_2008FB11"), QStringLiteral("jllx = 0 order by xh"), QStringLiteral("jllx = 1"),
                999999999, 0};
    if (form == QLatin1String("bczl"))
        return {51116, QStringLiteral("ZOVO_2008FB11_BCZL"), QStringLiteral("id <> 999999999 order by id"),
                QStringLiteral("id = 999999999"), 1000000999, 1000000001};
    return {51114, QStringLiteral("ZOVO_2008FB9"), QStringLiteral("SJBZ <> 0 order by HC"), QString(), 0, 1};
}

// The stored value of a row expectation, and the line number the return stores it under.
bool storedValue(const RowExpectation &e, double *value, int *xh)
{
    const ScheduleForm f = scheduleForm(e.form);
    const QString firm = e.form == QLatin1String("fb9") ? QStringLiteral("NSRID = 1 and SSND = ?") : QStringLiteral("nsrid = 1 and ssnd = ?");
    QSqlQuery q;
    if (e.line == QLatin1String("sum")) {
        q = DMSds->Conn->exec(QStringLiteral("select %1 from %2 where %3 and %4").arg(e.column, f.table, firm, f.sumWhere), {GISsnd});
        *xh = f.sumXh;
        if (!q.next())
            return false;
        *value = q.value(0).toDouble();
        return true;
    }
    const int n = e.line.toInt();
    if (e.form == QLatin1String("fb9")) {
        q = DMSds->Conn->exec(QStringLiteral("select %1 from ZOVO_2008FB9 where %2 and SJBZ <> 0 and HC = ?").arg(e.column, firm),
                              {GISsnd, n});
        *xh = n;
    } else {
        q = DMSds->Conn->exec(QStringLiteral("select %1, %2 from %3 where %4 and %5 limit 1 offset ?")
                                  .arg(e.column, e.form == QLatin1String("fb11") ? QStringLiteral("xh") : QStringLiteral("0"),
                                       f.table, firm, f.order),
                              {GISsnd, n - 1});
        if (!q.next())
            return false;
        *value = q.value(0).toDouble();
        *xh = f.firstXh ? f.firstXh + n - 1 : q.value(1).toInt();
        return true;
    }
    if (!q.next())
        return false;
    *value = q.value(0).toDouble();
    return true;
}

// The value column (V1...) that a report's formulas fill from a schedule's column.
QString scheduleValueColumn(int bbid, const QString &source)
{
    return scalar(QStringLiteral("select COLNAME from ZOVO_DM_NSSB_FORMLARMX where BBID = ? and SSND = ? "
                                 "and COLNAME like 'V%' and (lower(QCOLNMAE) = lower(?) or lower(QCOLNMAE) like lower(?)) "
                                 "order by FORMLARNO limit 1"),
                  {bbid, GISsnd, source, source + QStringLiteral("#%")})
        .toString();
}

// The report and line of an expectation on 附表三 or the main table.
bool returnLineOf(const Expectation &e, int *bbid, int *line)
{
    const QString form = e.ref.section(QLatin1Char('.'), 0, 0);
    *line = e.ref.section(QLatin1Char('.'), 1).toInt();
    if (form == QLatin1String("main"))
        *bbid = 51101;
    else if (form == QLatin1String("fb3"))
        *bbid = 51108;
    else
        return false;
    return true;
}

// A figure as an editor's grid shows it ("1,234.50"; empty for 0).
double shownAmount(const QTableWidgetItem *item)
{
    return item ? QString(item->text()).remove(QLatin1Char(',')).toDouble() : 0.0;
}

// Where the schedule editors show a row expectation to the person filling
// them: schedule 6's list (抵免方式, 国家或地区, then je1 to je16), schedule 11's
// details (被投资企业, je1 to je6, the dividends je7 + je8 as one, je9, je13 to
// je15) and its supplement (年度, then the four amounts; the losses deducted
// this year below the grid). False for what the editor does not show.
bool editorShows(const RowExpectation &e, TFrm_Sds_FB6 *fb6, TFrm_Sds_Fb11 *fb11, double *shown)
{
    const int n = e.line == QLatin1String("sum") ? 0 : e.line.toInt();
    const int je = e.column.startsWith(QLatin1String("je")) ? e.column.mid(2).toInt() : 0;
    if (e.form == QLatin1String("fb6") && fb6 && je >= 1 && je <= 16) {
        QTableWidget *g = fb6->DBGrid_FB6;
        *shown = shownAmount(g->item(n ? n - 1 : g->rowCount() - 1, je + 1));
        return true;
    }
    if (e.form == QLatin1String("fb11") && fb11) {
        static const QHash<int, int> columns{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {9, 8}, {13, 9}, {14, 10}, {15, 11}};
        if (!columns.contains(je))
            return false;
        QTableWidget *g = fb11->DBGrid_mx;
        *shown = shownAmount(g->item(n ? n - 1 : g->rowCount() - 1, columns.value(je)));
        return true;
    }
    if (e.form == QLatin1String("bczl") && fb11) {
        if (!n) {
            if (e.column != QLatin1String("yhndmbje"))
                return false;
            *shown = QString(fb11->DBEdit_yhndmbje->text()).remove(QLatin1Char(',')).toDouble();
            return true;
        }
        const int c = QStringList{QStringLiteral("dnjzje"), QStringLiteral("ymbje"), QStringLiteral("bnmbje"),
                                  QStringLiteral("yhndmbje")}.indexOf(e.column);
        if (c < 0)
            return false;
        *shown = shownAmount(fb11->DBGrid_bczl->item(n - 1, c + 1));
        return true;
    }
    return false;
}

bool same(double a, double b)
{
    return qRound64(a * 100) == qRound64(b * 100);
}

} // namespace

class TestScheduleWorked : public QObject {
    Q_OBJECT

    CaseSandbox cs;

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init() { cs.init(); }
    void cleanup() { cs.cleanup(); }

    void aFirmThroughTheScheduleEditors_data()
    {
        QTest::addColumn<QString>("path");
        const QDir dir(scheduleCasesDir());
        for (const char *f : {"foreign.txt", "foreignloss.txt", "equity.txt", "equityloss.txt", "equitylosspart.txt", "assets.txt", "assetsyear.txt"}) {
            QVERIFY2(dir.exists(QLatin1String(f)), qPrintable(dir.filePath(QLatin1String(f))));
            QTest::newRow(f) << dir.filePath(QLatin1String(f));
        }
    }
    void aFirmThroughTheScheduleEditors()
    {
        QFETCH(QString, path);
        const WorkedCase c = readCase(path);
        QVERIFY2(!c.expected.isEmpty(), qPrintable(path));

        // The firm and its amounts through the workbench; the schedules' records after them.
        WorkedCase amounts = c;
        amounts.records.clear();
        QList<QPair<int, QStringList>> schedule;
        QList<RowExpectation> rows;
        for (const auto &record : c.records) {
            const QString kind = record.second.first();
            if (kind == QLatin1String("row")) {
                QVERIFY2(record.second.size() == 5, qPrintable(QStringLiteral("line %1").arg(record.first)));
                rows.append({record.first, record.second.at(1), record.second.at(2), record.second.at(3),
                             record.second.at(4).toDouble()});
            } else if (isScheduleRecord(kind)) {
                schedule.append(record);
            } else {
                amounts.records.append(record);
            }
        }
        QVERIFY(!rows.isEmpty());
        const QString loaded = load(path, amounts);
        QVERIFY2(loaded.isEmpty(), qPrintable(loaded));

        testkit::Sandbox &sb = *cs.sb;
        for (const auto &[line, words] : schedule) {
            const QString kind = words.first();
            const auto fields = pairs(words.mid(1));
            QString problem;
            if (kind == QLatin1String("line6"))
                problem = addForeignLine(sb, fields);
            else if (kind == QLatin1String("line11"))
                problem = addInvestee(sb, fields);
            else if (kind == QLatin1String("loss11"))
                problem = enterLoss(fields);
            else if (kind == QLatin1String("asset"))
                problem = addAsset(sb, fields);
            else if (kind == QLatin1String("dispose"))
                problem = disposeAsset(sb, fields);
            else if (kind == QLatin1String("depreciate"))
                depreciate(sb);
            else if (kind == QLatin1String("import9"))
                importAssets(sb);
            QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("line %1: %2").arg(line).arg(problem)));
            TESTKIT_VERIFY_BOXES(sb);
        }

        QCOMPARE(ZovoCalAll(1, GISsnd), QStringLiteral("ok"));

        // The schedules' tables.
        QStringList wrong;
        QHash<int, QList<QPair<const RowExpectation *, int>>> printedRows;   // bbid -> expectation, stored line
        for (const RowExpectation &e : rows) {
            double stored = 0;
            int xh = 0;
            if (!storedValue(e, &stored, &xh)) {
                wrong << QStringLiteral("line %1: %2 %3 %4 not stored").arg(e.fileLine).arg(e.form, e.line, e.column);
                continue;
            }
            if (!same(stored, e.amount))
                wrong << QStringLiteral("line %1: %2 %3 %4 expected %5, stored %6")
                             .arg(e.fileLine).arg(e.form, e.line, e.column)
                             .arg(e.amount, 0, 'f', 2).arg(stored, 0, 'f', 2);
            printedRows[scheduleForm(e.form).bbid].append({&e, xh});
        }
        // The editors show the same figures.
        {
            auto *fb6 = newForm<TFrm_Sds_FB6>();
            fb6->show();
            auto *fb11 = newForm<TFrm_Sds_Fb11>();
            fb11->show();
            fb11->Tab_bczl->click();
            for (const RowExpectation &e : rows) {
                double shown = 0;
                if (editorShows(e, fb6, fb11, &shown) && !same(shown, e.amount))
                    wrong << QStringLiteral("line %1: %2 %3 %4 expected %5, the editor shows %6")
                                 .arg(e.fileLine).arg(e.form, e.line, e.column)
                                 .arg(e.amount, 0, 'f', 2).arg(shown, 0, 'f', 2);
            }
            // Nothing a person must read is cut: every line of every column
            // caption fits its column, and so does every category name of
            // schedule 9 ("2.飞机、火车…" and "4.飞机、火车…" must not look alike).
            auto fits = [&](QTableWidget *g, const QString &form, bool cells) {
                QCoreApplication::processEvents();
                const QFontMetrics header(g->horizontalHeader()->font());
                for (int col = 0; col < g->columnCount(); ++col) {
                    if (g->isColumnHidden(col) || !g->horizontalHeaderItem(col))
                        continue;
                    for (const QString &line : g->horizontalHeaderItem(col)->text().split(QLatin1Char('\n')))
                        if (header.horizontalAdvance(line) > g->columnWidth(col))
                            wrong << QStringLiteral("%1: the caption \"%2\" is cut").arg(form, line);
                    if (!cells)
                        continue;
                    const QFontMetrics body(g->font());
                    for (int r = 0; r < g->rowCount(); ++r)
                        if (g->item(r, col) && body.horizontalAdvance(g->item(r, col)->text()) > g->columnWidth(col))
                            wrong << QStringLiteral("%1: \"%2\" is cut").arg(form, g->item(r, col)->text());
                }
            };
            fits(fb6->DBGrid_FB6, QStringLiteral("附表六"), false);
            fits(fb11->DBGrid_mx, QStringLiteral("附表十一"), false);
            fits(fb11->DBGrid_bczl, QStringLiteral("附表十一补充资料"), false);
            auto *fb9 = newForm<TFrm_Sds_FB9>();
            fb9->show();
            fits(fb9->DBGEh_ZOVO_2008FB9, QStringLiteral("附表九"), true);
            freeForm(fb9);
            freeForm(fb11);
            freeForm(fb6);
        }
        // 附表三 and the main table.
        wrong << mismatches(c);
        QVERIFY2(listMismatches(path, wrong), "figures differ from the hand computation");

        // The printed sheets: every figure in its cell, and each sheet printed to PDF.
        TFrm_Sds_NSSB form;
        QHash<int, QList<const Expectation *>> byReport;
        for (const Expectation &e : c.expected) {
            int bbid = 0, line = 0;
            if (returnLineOf(e, &bbid, &line))
                byReport[bbid].append(&e);
        }
        QList<int> reports = printedRows.keys() + byReport.keys();
        std::sort(reports.begin(), reports.end());
        reports.erase(std::unique(reports.begin(), reports.end()), reports.end());
        QVERIFY(reports.contains(51101));
        QVERIFY(reports.contains(51108));
        for (int bbid : std::as_const(reports)) {
            QVERIFY(returncells::openReport(form, bbid));
            gridsheet::SheetControl *sheet = form.sheet();
            for (const auto &[e, xh] : std::as_const(printedRows[bbid])) {
                int s = 0, r = 0, col = 0;
                const int rank = e->line == QLatin1String("sum") ? 1 : e->line.toInt();
                if (!returncells::cellOf(bbid, xh, rank, scheduleValueColumn(bbid, e->column), &s, &r, &col)) {
                    wrong << QStringLiteral("line %1: %2 %3 %4 has no cell").arg(e->fileLine).arg(e->form, e->line, e->column);
                    continue;
                }
                const double shown = sheet->GetCellDouble(col, r, s);
                if (!same(shown, e->amount))
                    wrong << QStringLiteral("line %1: %2 %3 %4 (sheet %5, cell %6/%7) expected %8, shows %9")
                                 .arg(e->fileLine).arg(e->form, e->line, e->column).arg(s).arg(col).arg(r)
                                 .arg(e->amount, 0, 'f', 2).arg(shown, 0, 'f', 2);
            }
            for (const Expectation *e : std::as_const(byReport[bbid])) {
                int s = 0, r = 0, col = 0, line = 0, report = 0;
                returnLineOf(*e, &report, &line);
                if (!returncells::cellOf(bbid, line, 1, returncells::indicatorColumn(bbid, line, e->indicator, e->column), &s, &r, &col)) {
                    wrong << QStringLiteral("line %1: %2 %3 has no cell").arg(e->line).arg(e->ref, e->column);
                    continue;
                }
                const double shown = sheet->GetCellDouble(col, r, s);
                if (!same(shown, e->amount))
                    wrong << QStringLiteral("line %1: %2 %3 (sheet %4, cell %5/%6) expected %7, shows %8")
                                 .arg(e->line).arg(e->ref, e->column).arg(s).arg(col).arg(r)
                                 .arg(e->amount, 0, 'f', 2).arg(shown, 0, 'f', 2);
            }
            const QString pdf = cs.sb->root() + QStringLiteral("/report%1.pdf").arg(bbid);
            sheet->printer()->setOutputFormat(QPrinter::PdfFormat);
            sheet->printer()->setOutputFileName(pdf);
            sb.fileDialogs.answerPrint(true);
            form.findChild<QPushButton *>(QStringLiteral("B_Print"))->click();
            QVERIFY2(QFileInfo(pdf).size() > 0, qPrintable(pdf));
        }
        QVERIFY2(listMismatches(path, wrong), "printed figures differ from the hand computation");
    }
};

QTEST_MAIN(TestScheduleWorked)
#include "tst_scheduleworked.moc"
