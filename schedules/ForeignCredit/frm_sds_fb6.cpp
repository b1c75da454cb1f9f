/*
 * Lists the taxpayer's schedule 6 lines for the current year in a grid the user can't edit, with
 * blank rows padding it before a bold sum row. loadData reads the country names and the taxpayer's
 * credit method, then rebuilds the grid. It keeps m_rows in step with the grid rows, so a row
 * index gives that line's id, country, record type and stored values. Adding or changing a line
 * opens the line dialog with the method and the mark, then reloads the grid. Deleting asks first,
 * checks the line against what was listed, removes it, and rewrites a stored sum row.
 */
#include "frm_sds_fb6.h"

#include "dmsds.h"
#include "frm_sds_fb6add.h"
#include "msgbox.h"
#include "savecompare.h"
#include "schedulekit.h"
#include "schedule6.h"
#include "sharedglobals.h"

#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Captions of je1 to je16 in order, so kCaptions[i - 1] is je i's caption. The delete comparison
// uses them too.
const char *const kCaptions[] = {"境外所得", "境外所得换算含税所得", "弥补以前年度亏损", "免税所得", "弥补亏损前境外应税所得额",
                                 "可弥补境内亏损", "境外应纳税所得额", "税率%", "境外所得应纳税额", "境外所得可抵免税额",
                                 "境外所得税款抵免限额", "本年可抵免的境外所得税款", "未超过境外所得税款抵免限额的余额",
                                 "本年可抵免以前年度所得税额", "前五年境外所得已缴税款未抵免余额", "定率抵免"};
// Rows before the sum row. With 3 lines, 6 blank rows are added, and the sum row becomes the tenth
// row.
constexpr int kFillTo = 9;

} // namespace

TFrm_Sds_FB6::TFrm_Sds_FB6(QWidget *parent) : core::TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("Frm_Sds_FB6"));
    setWindowTitle(QStringLiteral("境外所得税抵免计算明细表"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    // 18 columns: the method, the country, then je1 to je16 in columns 2 to 17 (the column is i +
    // 1).
    DBGrid_FB6 = new QTableWidget(0, 18, this);
    DBGrid_FB6->setObjectName(QStringLiteral("DBGrid_FB6"));
    // The grid itself takes no edits; lines change only through the line dialog.
    DBGrid_FB6->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid_FB6->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid_FB6->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid_FB6->verticalHeader()->hide();
    QStringList headers{QStringLiteral("抵免方式"), QStringLiteral("国家或地区")};
    for (const char *c : kCaptions)
        headers << QString::fromUtf8(c);
    DBGrid_FB6->setHorizontalHeaderLabels(headers);
    schedules::fitColumns(DBGrid_FB6);
    layout->addWidget(DBGrid_FB6, 1);
    const schedules::ListCommands commands = schedules::addListCommands(layout);
    L_Add = commands.add;
    L_Change = commands.change;
    L_Delete = commands.remove;
    connect(L_Add, &QPushButton::clicked, this, &TFrm_Sds_FB6::L_AddClick);
    connect(L_Change, &QPushButton::clicked, this, &TFrm_Sds_FB6::L_ChangeClick);
    connect(L_Delete, &QPushButton::clicked, this, &TFrm_Sds_FB6::L_DeleteClick);
    connect(DBGrid_FB6, &QTableWidget::cellDoubleClicked, this, &TFrm_Sds_FB6::L_ChangeClick);
}

void TFrm_Sds_FB6::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    // The taxpayer and year are taken from the globals each time the form is shown, before the
    // grid loads.
    m_nsrid = core::GVs_NsrID;
    m_year = core::GISsnd;
    loadData();
}

void TFrm_Sds_FB6::loadData()
{
    QTableWidget *grid = DBGrid_FB6;
    // Kept so the same row index can be selected again after the rebuild, clamped to the new row
    // count.
    const int keep = grid->currentRow();
    grid->setRowCount(0);
    m_rows.clear();
    core::Connection *conn = core::DMSds->Conn;
    try {
        QHash<int, QString> &countries = m_countries;
        countries.clear();
        QSqlQuery c = conn->exec(QStringLiteral("select id, mc from ZOVO_DM_MX where LXID = 9 and yxbz = 1"));
        while (c.next())
            countries.insert(c.value(0).toInt(), c.value(1).toString());
        QSqlQuery m = conn->exec(QStringLiteral("select JWDKFF from ZOVO_DJ_NSRXX where NSRID = ?"), {m_nsrid});
        // A missing taxpayer record or a null JWDKFF counts as kNoForeignMethod.
        const int jwdkff = m.next() && !m.value(0).isNull() ? m.value(0).toInt() : schedules::kNoForeignMethod;
        // Codes 265 and 266 give method 1. Every other code, kNoForeignMethod included, gives
        // method 2.
        m_method = jwdkff == 265 || jwdkff == 266 ? 1 : 2;

        QFont bold = grid->font();
        bold.setBold(true);
        // With no query, a row with jllx 1 gets only "合计" and any other row stays blank as filler
        // (jllx 2). Every cell gets an item, so later item(r, col) calls, such as the delete's
        // column 1, never return null.
        auto addRow = [&](const QSqlQuery *q, Row row) {
            const int r = grid->rowCount();
            grid->insertRow(r);
            if (row.jllx == 1 && !q) {
                grid->setItem(r, 0, new QTableWidgetItem(QStringLiteral("合计")));
            } else if (q) {
                grid->setItem(r, 0, new QTableWidgetItem(q->value(QStringLiteral("DmFsMc")).toString()));
                grid->setItem(r, 1, new QTableWidgetItem(countries.value(row.gj_dm)));
                for (int i = 1; i <= 16; ++i) {
                    auto *item = new QTableWidgetItem(schedules::amountText(q->value(QStringLiteral("je%1").arg(i))));
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                    grid->setItem(r, i + 1, item);
                }
            }
            for (int col = 0; col < 18; ++col) {
                if (!grid->item(r, col))
                    grid->setItem(r, col, new QTableWidgetItem);
                if (row.jllx == 1) {
                    grid->item(r, col)->setFont(bold);
                    grid->item(r, col)->setBackground(QColor(0xEC, 0xF7, 0xFF));
                }
            }
            // Every grid row, fillers included, has an entry in m_rows at the same index.
            m_rows.push_back(row);
        };
        // Ordering by jllx puts the lines (0) before any stored sum row (1).
        QSqlQuery q = conn->exec(QStringLiteral("select * from ZOVO_2008FB6 where ssnd = ? and nsrid = ? order by jllx, dmfs, id"),
                                 {m_year, m_nsrid});
        bool sumShown = false;
        while (q.next()) {
            Row row{q.value(QStringLiteral("id")).toInt(), q.value(QStringLiteral("gj_dm")).toInt(),
                    q.value(QStringLiteral("jllx")).toInt(), {}};
            const QSqlRecord fields = q.record();
            // Every column is kept under its lower-case name; the delete compares these values
            // with what is stored now.
            for (int i = 0; i < fields.count(); ++i)
                row.values.insert(fields.fieldName(i).toLower(), q.value(i));
            if (row.jllx == 1) {
                // The filler rows go in just before the stored sum row, so that row stays last.
                while (grid->rowCount() < kFillTo)
                    addRow(nullptr, {0, 0, 2, {}});
                sumShown = true;
            }
            addRow(&q, row);
        }
        // Without a stored sum row, the fillers and a "合计" row with no values are built only in
        // the grid.
        if (!sumShown) {
            while (grid->rowCount() < kFillTo)
                addRow(nullptr, {0, 0, 2, {}});
            addRow(nullptr, {0, 0, 1, {}});
        }
    } catch (const sqlsrv::DbError &e) {
        // After a database error the rows added so far stay, and the column hiding and row
        // selection below still run.
        core::ShowMessageOK(e.message());
    }
    // je10 to je15 belong to the per-country method, je16 to the fixed rate.
    for (int i = 10; i <= 15; ++i)
        grid->setColumnHidden(i + 1, m_method == 2);
    grid->setColumnHidden(17, m_method == 1);
    if (grid->rowCount() > 0)
        grid->setCurrentCell(std::clamp(keep, 0, grid->rowCount() - 1), 0);
}

void TFrm_Sds_FB6::openDialog(const QString &mode, int id)
{
    auto *dialog = core::newForm<TFrm_Sds_FB6Add>(this);
    dialog->setObjectName(QStringLiteral("Frm_Sds_FB6Add"));
    dialog->mode = mode;
    dialog->method = m_method;
    dialog->lineId = id;
    dialog->markAdjustments = markAdjustments;
    runChild(dialog);
    core::freeForm(dialog);
    // Reloads after the dialog is freed, so any save it made shows in the grid and the sum row.
    loadData();
}

void TFrm_Sds_FB6::L_AddClick()
{
    // Read fresh, not from m_method, because m_method folds kNoForeignMethod into method 2.
    QSqlQuery m = core::DMSds->Conn->exec(QStringLiteral("select JWDKFF from ZOVO_DJ_NSRXX where NSRID = ?"), {m_nsrid});
    const int jwdkff = m.next() && !m.value(0).isNull() ? m.value(0).toInt() : schedules::kNoForeignMethod;
    if (jwdkff == schedules::kNoForeignMethod) {
        core::ShowMessageOK(QStringLiteral("请在企业信息中设置境外抵扣方法!"));
        return;
    }
    openDialog(QStringLiteral("ADD"), 0);
}

void TFrm_Sds_FB6::L_ChangeClick()
{
    const int r = DBGrid_FB6->currentRow();
    // Filler rows (gj_dm 0) and the sum row are ignored without a message, unlike in
    // L_DeleteClick.
    if (r < 0 || r >= m_rows.size() || m_rows[r].gj_dm < 1 || m_rows[r].jllx != 0)
        return;
    openDialog(QStringLiteral("UPDATE"), m_rows[r].id);
}

void TFrm_Sds_FB6::L_DeleteClick()
{
    const int r = DBGrid_FB6->currentRow();
    if (r < 0 || r >= m_rows.size() || m_rows[r].gj_dm <= 0 || m_rows[r].jllx != 0) {
        core::ShowMessageOK(QStringLiteral("请选择要删除的记录"));
        return;
    }
    if (core::ShowMessageYESNO(QStringLiteral("确实要删除当前记录吗?"), 2) != 1)
        return;
    const Row &row = m_rows[r];
    const int id = row.id;
    // Against the line as listed: one another workstation changed since is asked about again.
    QList<core::EditedValue> shown{{QStringLiteral("dmfsmc"), QStringLiteral("抵免方式"), row.values.value(QStringLiteral("dmfsmc")), {}, {}},
                                   {QStringLiteral("gj_dm"), QStringLiteral("国家或地区"), row.values.value(QStringLiteral("gj_dm")), {}, {}}};
    // Only the amount columns shown for the current method go into the comparison, each under its
    // caption.
    for (int i = 1; i <= 16; ++i)
        if (!DBGrid_FB6->isColumnHidden(i + 1))
            shown.append({QStringLiteral("je%1").arg(i), QString::fromUtf8(kCaptions[i - 1]), row.values.value(QStringLiteral("je%1").arg(i)), {}, {}});
    schedules::deleteLineWithMark(
        markAdjustments, m_nsrid, m_year, shown, QStringLiteral("记录“") + DBGrid_FB6->item(r, 1)->text() + QStringLiteral("”"),
        QStringLiteral("select * from ZOVO_2008FB6 where id = ? and jllx = 0"), {id},
        [&](sqlsrv::SqlConnection &conn) {
            conn.exec(QStringLiteral("delete from ZOVO_2008FB6 where id = ?"), {id});
            // The sum is rewritten only when this taxpayer and year already have a stored sum row.
            if (conn.exec(QStringLiteral("select 1 from ZOVO_2008FB6 where nsrid = ? and ssnd = ? and jllx = 1"), {m_nsrid, m_year}).next())
                schedules::writeFb6Sum(conn, m_nsrid, m_year);
        },
        [this](const QString &key, const QVariant &v) {
            // The country code shows as its name, or as the raw code when it has no name.
            if (key == QLatin1String("gj_dm"))
                return m_countries.value(v.toInt(), v.toString());
            if (key == QLatin1String("dmfsmc"))
                return core::shownText(v);
            return core::shownFigure(v);
        },
        QStringLiteral("删除失败!"));
    // Reloads whether or not the delete went through.
    loadData();
}
