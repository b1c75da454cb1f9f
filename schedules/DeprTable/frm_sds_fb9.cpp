/*
 * Lists the schedule 9 lines of ZOVO_2008FB9 for the current firm and year on three pages, chosen
 * by the first character of ZCLBDM, and lets the person add, change, delete and import lines.
 * FormShow copies the template, recalculates through CalcFb9 and loads the first page. Adding and
 * changing go through a modal TFrm_Fb9_Change that receives this form's markAdjustments. m_rows
 * runs parallel to the grid rows by index; the commands read each row's ZCID, JLLX, ZCLX and shown
 * values from it. Every command that writes reloads the page afterwards.
 */
#include "frm_sds_fb9.h"
#include "transaction.h"

#include "dmsds.h"
#include "frm_fb9_change.h"
#include "msgbox.h"
#include "savecompare.h"
#include "schedule9.h"
#include "sharedglobals.h"
#include "windowfit.h"

#include <QAction>
#include <QCursor>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Grid column order. It must follow the header labels set in the constructor, and ColumnCount
// sizes the grid.
enum Column { Category, Name, Book, Basis, BookLife, TaxLife, BookAmount, TaxAmount, Adjustment, ColumnCount };

// The stored columns a row shows after its category, and how a question names them.
const char *const kShownColumns[] = {"zcmc", "zzje", "jsjc", "kjzjtxnx", "sszjtxnx", "kjzjtxe", "sszjtxe", "nstze"};
// Parallel by index to kShownColumns. A delete uses these captions to name each compared field
// when it asks the person about a line that changed.
const char *const kShownCaptions[] = {"资产名称", "账载金额", "计税基础", "会计折旧、摊销年限", "税收折旧、摊销年限",
                                      "会计本期折旧、摊销额", "税收本期折旧、摊销额", "纳税调整额"};

// The first character of ZCLBDM that each page shows.
const char *const kPageFilter[] = {
    "substr(ZCLBDM, 1, 1) in ('1', '0')",
    "substr(ZCLBDM, 1, 1) in ('4', '0')",
    "substr(ZCLBDM, 1, 1) not in ('4', '1')",
};

// Index kind - 1 picks the start of the question, so kind 1 gives the fixed-asset text and kind 6
// the oil-and-gas development text. Any kind outside 1 to 6 gives an empty string.
QString deleteQuestion(int kind)
{
    static const char *const starts[] = {"确定要删除固定资产", "确定要删除生产性生物资产", "确定要删除无形资产",
                                         "确定要删除长期待摊费用", "确定要删除油气勘探投资", "确定要删除油气开发投资"};
    return kind >= 1 && kind <= 6 ? QString::fromUtf8(starts[kind - 1]) : QString();
}

// A non-numeric text also counts, because toInt gives 0 for it. This is how summary rows (no ZCID)
// and rows without an asset kind are recognised.
bool isEmptyOrBelow1(const QVariant &v)
{
    return v.isNull() || v.toString().isEmpty() || v.toInt() < 1;
}

} // namespace

TFrm_Sds_FB9::TFrm_Sds_FB9(QWidget *parent) : core::TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("Frm_Sds_FB9"));
    setWindowTitle(QStringLiteral("资产折旧、摊销纳税调整明细表"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *tabs = new QHBoxLayout;
    int tag = 0;
    for (auto [button, caption, name] : {std::tuple{&PRLTzzs1, "固定资产折旧", "PRLTzzs1"},
                                         std::tuple{&PRLTzzs2, "长期待摊费用", "PRLTzzs2"},
                                         std::tuple{&PRLTzzs3, "无形资产及其他", "PRLTzzs3"}}) {
        *button = new QPushButton(QString::fromUtf8(caption));
        (*button)->setObjectName(QLatin1String(name));
        (*button)->setCheckable(true);
        (*button)->setAutoDefault(false);
        // tag runs 0, 1, 2 in button order, and the lambda captures it by value, so each button
        // opens its own page.
        const int page = tag++;
        connect(*button, &QPushButton::clicked, this, [this, page] { choosePage(page); });
        tabs->addWidget(*button);
    }
    tabs->addStretch();
    layout->addLayout(tabs);

    DBGEh_ZOVO_2008FB9 = new QTableWidget(0, ColumnCount, this);
    DBGEh_ZOVO_2008FB9->setObjectName(QStringLiteral("DBGEh_ZOVO_2008FB9"));
    DBGEh_ZOVO_2008FB9->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGEh_ZOVO_2008FB9->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGEh_ZOVO_2008FB9->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGEh_ZOVO_2008FB9->verticalHeader()->hide();
    DBGEh_ZOVO_2008FB9->setHorizontalHeaderLabels(
        {QStringLiteral("资产类别"), QStringLiteral("资产名称"), QStringLiteral("资产原值\n账载金额"),
         QStringLiteral("资产原值\n计税基础"), QStringLiteral("折旧、摊销年限\n会计"), QStringLiteral("折旧、摊销年限\n税收"),
         QStringLiteral("本期折旧、摊销额\n会计"), QStringLiteral("本期折旧、摊销额\n税收"), QStringLiteral("纳税调整额")});
    schedules::fitColumns(DBGEh_ZOVO_2008FB9);
    layout->addWidget(DBGEh_ZOVO_2008FB9, 1);

    auto *commands = new QHBoxLayout;
    commands->addStretch();
    for (auto [button, caption, name] : {std::tuple{&L_New, "增加", "L_New"}, std::tuple{&L_Change, "修改", "L_Change"},
                                         std::tuple{&L_Delete, "删除", "L_Delete"}, std::tuple{&L_Import, "导入", "L_Import"},
                                         std::tuple{&L_Close, "关闭", "L_Close"}}) {
        *button = new QPushButton(QString::fromUtf8(caption));
        (*button)->setObjectName(QLatin1String(name));
        (*button)->setAutoDefault(false);
        commands->addWidget(*button);
    }
    layout->addLayout(commands);
    connect(L_New, &QPushButton::clicked, this, &TFrm_Sds_FB9::L_NewClick);
    connect(L_Change, &QPushButton::clicked, this, &TFrm_Sds_FB9::L_ChangeClick);
    connect(L_Delete, &QPushButton::clicked, this, &TFrm_Sds_FB9::L_DeleteClick);
    connect(L_Import, &QPushButton::clicked, this, &TFrm_Sds_FB9::L_ImportClick);
    connect(L_Close, &QPushButton::clicked, this, &QDialog::close);
    // A double-click on any cell acts as the change command on the current row.
    connect(DBGEh_ZOVO_2008FB9, &QTableWidget::cellDoubleClicked, this, &TFrm_Sds_FB9::L_ChangeClick);

    dxSBPM_Insert = new QMenu(this);
    dxSBPM_Insert->setObjectName(QStringLiteral("dxSBPM_Insert"));
    for (auto [caption, kind] : {std::pair{"无形资产", 3}, std::pair{"生物资产", 2}, std::pair{"油气勘探", 5},
                                 std::pair{"油气开发", 6}}) {
        // Copied into a plain int because C++17 lambdas cannot capture structured bindings. The
        // third page's menu offers kinds 3, 2, 5 and 6.
        const int k = kind;
        dxSBPM_Insert->addAction(QString::fromUtf8(caption), this, [this, k] { openNew(k); });
    }
    new schedules::EnterMovesFocus(this);
}

void TFrm_Sds_FB9::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    // Firm and year are read again at each show; every query and write of this form uses these
    // two.
    m_nsrid = core::GVs_NsrID;
    m_year = schedules::workingYear();
    try {
        // Counted and copied under the write lock: two workstations opening
        // the schedule at once copy the template once.
        sqlsrv::runInTransaction(*core::DMSds->Conn, [&] { yeardb::Fb9_copyTemplate(*core::DMSds->Conn, m_nsrid, m_year); });
    } catch (const sqlsrv::DbError &) {
        // The next opening tries again; the grid stays empty meanwhile.
    }
    m_page = 0;
    PRLTzzs1->setChecked(true);
    // Recalculates before loadPage, so the first grid shows figures that are up to date.
    CalcFb9();
    loadPage();
    L_Import->show();
    DBGEh_ZOVO_2008FB9->setFocus();
    // Opened from the asset menu as a window of its own: every column and
    // command in view, and a command to close it; as a workbench page the
    // workbench closes it.
    L_Close->setVisible(isWindow());
    core::sizeWindowOnFirstShow(this, [this] { return core::sizeShowingGrid(this, DBGEh_ZOVO_2008FB9); });
}

void TFrm_Sds_FB9::choosePage(int page)
{
    m_page = page;
    PRLTzzs1->setChecked(page == 0);
    PRLTzzs2->setChecked(page == 1);
    PRLTzzs3->setChecked(page == 2);
    loadPage();
    DBGEh_ZOVO_2008FB9->setFocus();
    // Page 0, 1 or 2 asks for help page 3, 4 or 5.
    schedules::sendPageHelp(3 + page);
}

void TFrm_Sds_FB9::loadPage()
{
    QTableWidget *grid = DBGEh_ZOVO_2008FB9;
    // Restores the position after the reload, clamped to the new row count. For example, row 7
    // with 5 rows left becomes row 4, and -1 (no current row) becomes row 0.
    const int keep = grid->currentRow();
    m_rows.clear();
    grid->setRowCount(0);
    try {
        // Fields 0 to 12 in this order; the field indices below depend on it. Rows with SJBZ 3 or
        // 4 get null lives and so show blank life cells.
        QSqlQuery q = core::DMSds->Conn->exec(
            QStringLiteral("select XMMC, ZCMC, ZZJE, JSJC, case when SJBZ in (3, 4) then null else KJZJTXNX end, "
                           "case when SJBZ in (3, 4) then null else SSZJTXNX end, KJZJTXE, SSZJTXE, NSTZE, "
                           "ZCID, JLLX, ZCLX, SJBZ from ZOVO_2008FB9 where NSRID = ? and SSND = ? and %1 "
                           "order by PX, HC, ZCID")
                .arg(QLatin1String(kPageFilter[m_page])),
            {m_nsrid, m_year});
        QString previousCategory;
        QFont bold = grid->font();
        bold.setBold(true);
        while (q.next()) {
            const int r = grid->rowCount();
            grid->insertRow(r);
            const QString category = q.value(0).toString();
            // A category repeated on consecutive rows is shown once.
            grid->setItem(r, Category, new QTableWidgetItem(category == previousCategory ? QString() : category));
            previousCategory = category;
            grid->setItem(r, Name, new QTableWidgetItem(q.value(1).toString()));
            for (int c : {Book, Basis, BookAmount, TaxAmount, Adjustment}) {
                // Maps a grid column to its query field: Book 2, Basis 3, BookAmount 6, TaxAmount
                // 7, Adjustment 8.
                const int field = c == Book ? 2 : c == Basis ? 3 : c == BookAmount ? 6 : c == TaxAmount ? 7 : 8;
                auto *item = new QTableWidgetItem(schedules::amountText(q.value(field)));
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                grid->setItem(r, c, item);
            }
            for (int c : {BookLife, TaxLife}) {
                const QVariant life = q.value(c == BookLife ? 4 : 5);
                auto *item = new QTableWidgetItem(life.isNull() ? QString() : schedules::editText(life.toDouble()));
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                grid->setItem(r, c, item);
            }
            // Rows with SJBZ 2 to 4 are emphasised. Every column already holds an item at this
            // point, so item() is never null here.
            const int level = q.value(12).toInt();
            if (level >= 2 && level <= 4)
                for (int c = 0; c < ColumnCount; ++c) {
                    grid->item(r, c)->setFont(bold);
                    grid->item(r, c)->setBackground(QColor(0xEC, 0xF7, 0xFF));
                }
            // Query fields 1 to 8 (ZCMC to NSTZE) stored under the lower-case names of
            // kShownColumns. A delete later compares these with what is stored now.
            QVariantHash values;
            for (int f = 1; f <= 8; ++f)
                values.insert(QLatin1String(kShownColumns[f - 1]), q.value(f));
            // Pushed once per inserted grid row, so m_rows[r] describes grid row r.
            m_rows.push_back({q.value(9), q.value(10), q.value(11), q.value(12), q.value(1).toString(), values});
        }
    } catch (const sqlsrv::DbError &e) {
        // Rows read before the error stay listed.
        core::ShowMessageOK(e.message());
    }
    if (grid->rowCount() > 0)
        grid->setCurrentCell(std::clamp(keep, 0, grid->rowCount() - 1), 0);
}

void TFrm_Sds_FB9::CalcFb9()
{
    // An empty answer means the recalculation raised no problem.
    const QString problem = yeardb::CalcFb9(*core::DMSds->Conn, m_nsrid, m_year, markAdjustments);
    if (!problem.isEmpty())
        core::ShowMessageOK(problem);
}

void TFrm_Sds_FB9::openEditor(int kind, int lineId, const QString &mode)
{
    auto *editor = core::newForm<TFrm_Fb9_Change>(this);
    editor->setObjectName(QStringLiteral("Frm_Fb9_Change"));
    editor->kind = kind;
    editor->lineId = lineId;
    editor->mode = mode;
    editor->markAdjustments = markAdjustments;
    // Runs the editor to completion before the form is freed and the page is reloaded.
    runChild(editor);
    core::freeForm(editor);
    // Each save of the editor brought the summary rows up to date with it.
    loadPage();
}

void TFrm_Sds_FB9::openNew(int kind)
{
    openEditor(kind, -1, QStringLiteral("New"));
}

void TFrm_Sds_FB9::L_NewClick()
{
    // Page 0 adds kind 1 and page 1 adds kind 4; the third page holds several kinds, so the menu
    // asks which one.
    if (m_page == 0)
        openNew(1);
    else if (m_page == 1)
        openNew(4);
    else
        dxSBPM_Insert->popup(QCursor::pos());
}

void TFrm_Sds_FB9::L_ChangeClick()
{
    const int r = DBGEh_ZOVO_2008FB9->currentRow();
    if (r < 0 || r >= m_rows.size())
        return;
    const Row &row = m_rows[r];
    // On the third page the kind comes from the row's ZCLX. A row without one is ignored silently.
    int kind = m_page == 0 ? 1 : m_page == 1 ? 4 : 0;
    if (m_page == 2) {
        if (isEmptyOrBelow1(row.zclx))
            return;
        kind = row.zclx.toInt();
    }
    // Summary rows have no ZCID of 1 or more and cannot be edited.
    if (isEmptyOrBelow1(row.zcid)) {
        core::ShowMessageOK(QStringLiteral("汇总数据，不能修改！"));
        return;
    }
    // Only a line whose JLLX is exactly 0 may be changed; a null JLLX counts as imported.
    if (row.jllx.isNull() || row.jllx.toInt() != 0) {
        core::ShowMessageOK(QStringLiteral("导入的数据，不能修改！"));
        return;
    }
    openEditor(kind, row.zcid.toInt(), QStringLiteral("Change"));
}

void TFrm_Sds_FB9::L_DeleteClick()
{
    const int r = DBGEh_ZOVO_2008FB9->currentRow();
    if (r < 0 || r >= m_rows.size())
        return;
    // deleteLineWithMark's callbacks read this row's ZCID.
    const Row row = m_rows[r];
    if (isEmptyOrBelow1(row.zcid)) {
        core::ShowMessageOK(QStringLiteral("汇总数据，不能删除！"));
        return;
    }
    // The question comes from the row's ZCLX, so it names the line's asset kind even on a page
    // that holds several kinds.
    const QString start = deleteQuestion(row.zclx.toInt());
    const QString question = start.isEmpty() ? QString() : start + QLatin1Char('"') + row.zcmc + QStringLiteral("\"吗?");
    // Nothing is deleted unless the answer is 1.
    if (core::ShowMessageYESNO(question, 2) != 1)
        return;
    // The line, the summary rows and the mark go together or not at all,
    // against the line as listed: one another workstation changed since is
    // asked about again.
    QList<core::EditedValue> shown;
    // The eight values as listed, each with its caption. They are compared with the select below,
    // which reads the same columns in the same order.
    for (int f = 0; f < 8; ++f)
        shown.append({QLatin1String(kShownColumns[f]), QString::fromUtf8(kShownCaptions[f]), row.values.value(QLatin1String(kShownColumns[f])), {}, {}});
    schedules::deleteLineWithMark(
        markAdjustments, m_nsrid, m_year, shown, QStringLiteral("“") + row.zcmc + QStringLiteral("”"),
        QStringLiteral("select ZCMC, ZZJE, JSJC, KJZJTXNX, SSZJTXNX, KJZJTXE, SSZJTXE, NSTZE from ZOVO_2008FB9 "
                       "where NSRID = ? and SSND = ? and ZCID = ?"),
        {m_nsrid, m_year, row.zcid.toInt()},
        [&](sqlsrv::SqlConnection &c) {
            // The summary rows are summed again inside the same transaction, so they never show
            // the deleted line.
            c.exec(QStringLiteral("delete from ZOVO_2008FB9 where NSRID = ? and SSND = ? and ZCID = ?"), {m_nsrid, m_year, row.zcid.toInt()});
            yeardb::Fb9_sumRows(c, m_nsrid, m_year);
        },
        [](const QString &key, const QVariant &v) { return key == QLatin1String("zcmc") ? core::shownText(v) : core::shownFigure(v); },
        QStringLiteral("删除失败，失败原因："));
    loadPage();
}

void TFrm_Sds_FB9::L_ImportClick()
{
    if (core::ShowMessageYESNO(QStringLiteral("是否要导入数据？"), 2) != 1)
        return;
    // The imported lines, the summary rows and the mark go together or not at all.
    core::Connection *conn = core::DMSds->Conn;
    QString refusal;
    try {
        // A non-empty string from the lambda refuses the commit. That covers a problem reported by
        // the import and any answer of markAdjustments other than "0".
        refusal = sqlsrv::commitUnlessRefused(*conn, [&] {
            const QString problem = yeardb::Fb9_importLines(*conn, m_nsrid, m_year);
            if (!problem.isEmpty())
                return problem;
            yeardb::Fb9_sumRows(*conn, m_nsrid, m_year);
            const QString answer = markAdjustments(m_nsrid, m_year);
            return answer == QLatin1String("0") ? QString() : answer;
        });
    } catch (const sqlsrv::DbError &e) {
        // A database error is reported with its message, and the page is not reloaded.
        core::ShowMessageOK(QStringLiteral("导入资产数据失败，失败原因：") + e.message());
        return;
    }
    if (!refusal.isEmpty()) {
        core::ShowMessageOK(refusal);
        return;
    }
    // Reloads only after a committed import.
    loadPage();
}
