// 预缴数据 and 财务数据明细.
#include "frm_yjmain.h"
#include "typedfigure.h"
#include "transaction.h"

#include "dmsds.h"
#include "msgbox.h"
#include "savecompare.h"
#include "amounts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Amounts show with two decimals in the C locale whatever the system's; resetting the options
// drops the C locale's default of omitting group separators, so thousands are grouped.
QString shown(double amount)
{
    QLocale c(QLocale::C);
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    return core::fixedText(amount, 2, c);
}

// An amount as typed (core::readFigure): refused with a message naming the field.
bool parseAmount(const QString &caption, const QString &text, double *value)
{
    QString problem;
    const std::optional<double> v = core::readFigure(caption, text, core::FigureKind::Amount, &problem);
    if (!v) {
        core::ShowMessageOK(problem);
        return false;
    }
    *value = *v;
    return true;
}

sqlsrv::SqlConnection &conn()
{
    return *core::DMSds->Conn;
}

// Return or keypad Enter with no other modifier; the keypad flag is masked off, so Shift+Enter or
// Ctrl+Enter is not taken.
bool isEnter(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Amounts are typed down a column: Enter posts the amount being typed and
// moves to the next row, from the last row back to the first. It never
// reaches the dialog, where it would press a button (save or close).
class EnterMovesDown : public QStyledItemDelegate {
public:
    // The delegate is owned by the grid as its parent. Any key typed starts editing, so an amount
    // is typed over a cell without double-clicking.
    EnterMovesDown(QTableWidget *grid, int column) : QStyledItemDelegate(grid), m_grid(grid), m_column(column)
    {
        grid->setItemDelegateForColumn(column, this);
        grid->installEventFilter(this);
        grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                              | QAbstractItemView::AnyKeyPressed);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Other events go on to the base filter, which handles the editor's own keys and focus.
        if (!isEnter(event))
            return QStyledItemDelegate::eventFilter(watched, event);
        if (watched != m_grid) {
            // The amount's editor (the view installs this filter on it).
            if (auto *editor = qobject_cast<QWidget *>(watched)) {
                // The editor's text is committed before it is closed, so cellChanged sees the
                // typed amount before the cursor moves.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            }
        }
        moveDown();
        // Returning true swallows the key, in the grid as in the editor.
        return true;
    }

private:
    void moveDown()
    {
        // From the last row back to the first: with 5 rows, row 4 goes to row 0; with no current
        // row, row 0. The column stays the one the delegate serves.
        const int rows = m_grid->rowCount();
        if (rows == 0)
            return;
        const int row = m_grid->currentRow();
        m_grid->setCurrentCell(row < 0 ? 0 : (row + 1) % rows, m_column);
        // Focus goes back to the grid so the next key starts an edit there.
        m_grid->setFocus();
    }

    QTableWidget *m_grid;
    int m_column;
};

} // namespace

// The category list on the left picks which items the grid shows; the grid holds each item's name
// and amount, with the help text of the current item below.
TFrm_YjMain::TFrm_YjMain(QWidget *parent)
    : core::TFrm_Sds_Base(parent),
      m_categories(new QListWidget(this)),
      m_caption(new QLabel(this)),
      m_items(new QTableWidget(0, 2, this)),
      m_help(new QTextEdit(this)),
      m_toggleHelp(new QPushButton(QStringLiteral("隐藏"), this)),
      m_extract(new QPushButton(QStringLiteral("提取数据"), this))
{
    setWindowTitle(QStringLiteral("预缴数据"));
    setObjectName(QStringLiteral("Frm_YjMain"));
    m_categories->setFixedWidth(200);
    m_items->setHorizontalHeaderLabels({QStringLiteral("项目名称"), QStringLiteral("金额")});
    m_items->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_items->verticalHeader()->hide();
    m_items->setColumnWidth(1, 160);
    m_help->setReadOnly(true);
    m_extract->setFlat(true);
    auto *helpBar = new QHBoxLayout;
    helpBar->addWidget(new QLabel(QStringLiteral("填写说明"), this));
    helpBar->addStretch();
    helpBar->addWidget(m_toggleHelp);
    auto *right = new QVBoxLayout;
    auto *top = new QHBoxLayout;
    top->addWidget(m_caption, 1);
    top->addWidget(m_extract);
    right->addLayout(top);
    right->addWidget(m_items, 3);
    right->addLayout(helpBar);
    right->addWidget(m_help, 1);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    // No button is the dialog's default, so Enter is left to the grid.
    close->setAutoDefault(false);
    m_toggleHelp->setAutoDefault(false);
    m_extract->setAutoDefault(false);
    new EnterMovesDown(m_items, 1);
    // Closing goes through reject, which saves first.
    connect(close, &QPushButton::clicked, this, &TFrm_YjMain::reject);
    auto *body = new QHBoxLayout;
    body->addWidget(m_categories);
    body->addLayout(right, 1);
    auto *all = new QVBoxLayout(this);
    all->addLayout(body, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    all->addLayout(bottom);
    connect(m_categories, &QListWidget::currentRowChanged, this, [this] { showCategory(); });
    connect(m_items, &QTableWidget::currentCellChanged, this, [this] { showHelp(); });
    connect(m_items, &QTableWidget::cellChanged, this, &TFrm_YjMain::amountEdited);
    connect(m_items, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { openDetail(row); });
    connect(m_toggleHelp, &QPushButton::clicked, this, [this] {
        m_help->setVisible(!m_help->isVisible());
        m_toggleHelp->setText(m_help->isVisible() ? QStringLiteral("隐藏") : QStringLiteral("显示"));
    });
    connect(m_extract, &QPushButton::clicked, this, &TFrm_YjMain::extract);
    resize(820, 560);
}

// Creates the period's data first, then lists the categories with signals blocked so no category
// is shown before initData has read the items. Selecting row 0 and calling showCategory directly
// also covers an empty list, which then shows no rows.
void TFrm_YjMain::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    m_period = prepay::loginPeriod();
    try {
        prepay::CreatYjData(conn(), m_period);
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
    m_categories->blockSignals(true);
    m_categories->clear();
    try {
        QSqlQuery q = conn().exec(QStringLiteral("select id, lbmc from JDYJ_DM_Sjlb where nd = ? order by xh"), {m_period.year});
        while (q.next()) {
            auto *it = new QListWidgetItem(q.value(1).toString(), m_categories);
            it->setData(Qt::UserRole, q.value(0).toInt());
        }
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
    m_categories->blockSignals(false);
    initData();
    try {
        // The quarter's detail rows are made sure of before any item can open them.
        prepay::ensureQuarterDetail(conn(), m_period);
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
    m_categories->setCurrentRow(0);
    showCategory();
}

void TFrm_YjMain::initData()
{
    // Every item of the period is read at once; amount starts equal to read, the stored amount a
    // save compares against. An item with no default row gets category 0 and an empty name from
    // the left join.
    m_all.clear();
    try {
        QSqlQuery q = conn().exec(QStringLiteral("select m.id, d.lbid, m.Xmdm, d.Xmmc, m.je, d.sm from JDYJ_DM_SjlbMx m "
                                                 "left join JDYJ_Dm_SjmxDeft d on d.id = m.id where m.nsrid = ? and m.ssnd = ? "
                                                 "and m.ssqr = ? and m.sszr = ? order by d.lbid, d.xh"),
                                  {m_period.nsrid, m_period.year, m_period.start, m_period.end});
        while (q.next())
            m_all << Item{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(), q.value(3).toString(),
                          q.value(4).toDouble(), q.value(4).toDouble(), q.value(5).toString()};
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
}

void TFrm_YjMain::showCategory()
{
    const QListWidgetItem *cat = m_categories->currentItem();
    const int lbid = cat ? cat->data(Qt::UserRole).toInt() : -1;
    m_caption->setText(cat ? cat->text() : QString());
    // 提取数据 is offered only for category 1.
    m_extract->setVisible(lbid == 1);
    // m_filling makes amountEdited ignore the cellChanged signals of the rows being built; m_shown
    // maps each grid row to its item's index in m_all.
    m_filling = true;
    m_items->setRowCount(0);
    m_shown.clear();
    for (int i = 0; i < m_all.size(); ++i) {
        if (m_all[i].lbid != lbid)
            continue;
        const int row = m_items->rowCount();
        m_items->insertRow(row);
        auto *name = new QTableWidgetItem(m_all[i].name);
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        // The two items that open a detail on double-click are underlined in blue.
        if (m_all[i].code == QLatin1String("yysr") || m_all[i].code == QLatin1String("yycb")) {
            QFont f = name->font();
            f.setUnderline(true);
            name->setFont(f);
            name->setForeground(QColor(0, 0, 200));
        }
        m_items->setItem(row, 0, name);
        auto *amount = new QTableWidgetItem(shown(m_all[i].amount));
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_items->setItem(row, 1, amount);
        m_shown << i;
    }
    m_filling = false;
    if (m_items->rowCount() > 0)
        m_items->setCurrentCell(0, 1);
    showHelp();
}

void TFrm_YjMain::showHelp()
{
    const int row = m_items->currentRow();
    // A row outside m_shown, as with no current row, shows no help.
    m_help->setPlainText(row >= 0 && row < m_shown.size() ? m_all[m_shown[row]].help : QString());
}

void TFrm_YjMain::amountEdited(int row, int column)
{
    // Also ignores edits made while filling and the name column.
    if (m_filling || column != 1 || row < 0 || row >= m_shown.size())
        return;
    Item &it = m_all[m_shown[row]];
    double value = 0;
    // Set before the setText below so the form's own rewrite of the cell is not taken as a new
    // edit.
    m_filling = true;
    // Stored to cents, as the cell shows it.
    if (parseAmount(it.name, m_items->item(row, 1)->text(), &value))
        it.amount = core::DRound(value, 2);
    // A text that is no figure is refused and the cell shows the amount held before. Example:
    // 12.346 is kept and shown as 12.35.
    m_items->item(row, 1)->setText(shown(it.amount));
    m_filling = false;
}

bool TFrm_YjMain::SaveData()
{
    // Moving the focus off an open editor posts the amount being typed.
    if (QWidget *w = QApplication::focusWidget(); w && w != m_items && m_items->isAncestorOf(w))
        m_items->setFocus();
    auto &c = conn();
    // Against the amounts as stored now: an item only another workstation
    // changed since this form read it keeps its amount, an item both changed
    // to different amounts is asked about, naming it with both amounts.
    QList<core::EditedValue> values;
    // Every item of the period is offered, not only those shown, each with the amount read and the
    // amount held.
    for (const Item &it : std::as_const(m_all))
        values.append({QString::number(it.id), it.name, it.read, it.amount, {}});
    try {
        const core::StoredSave saved = core::saveAgainstStored(
            c, values, QStringLiteral("预缴数据"),
            [this](sqlsrv::SqlConnection &conn) {
                core::StoredValues stored;
                QSqlQuery q = conn.exec(QStringLiteral("select id, je from JDYJ_DM_SjlbMx where nsrid = ? and ssnd = ? "
                                                       "and ssqr = ? and sszr = ?"),
                                        {m_period.nsrid, m_period.year, m_period.start, m_period.end});
                while (q.next())
                    stored.insert(q.value(0).toString(), q.value(1));
                return stored;
            },
            [this](sqlsrv::SqlConnection &conn, const core::StoredComparison &compared) {
                // Only the items changed here are written, each with its merged amount, and only
                // within the period.
                for (const QString &id : compared.changedHere)
                    conn.exec(QStringLiteral("update JDYJ_DM_SjlbMx set je = ? where id = ? and nsrid = ? and ssnd = ? "
                                             "and ssqr = ? and sszr = ?"),
                              {compared.merged.value(id), id.toInt(), m_period.nsrid, m_period.year, m_period.start,
                               m_period.end});
                // An empty text: nothing refuses this write.
                return QString();
            },
            [](const QString &, const QVariant &v) { return core::shownFigure(v); });
        if (saved.outcome == core::StoredSaveOutcome::Deleted)
            core::ShowMessageOK(QStringLiteral("该项目已被其他用户删除。"));
        // The form shows what is stored now.
        const int row = m_items->currentRow();
        // Every outcome without a database error rereads the form from the store, so amounts
        // another workstation kept show at once; only Saved counts as success for the callers.
        initData();
        showCategory();
        if (row >= 0 && row < m_items->rowCount())
            m_items->setCurrentCell(row, 1);
        return saved.outcome == core::StoredSaveOutcome::Saved;
    } catch (const sqlsrv::DbError &e) {
        // On a database error the form keeps what was typed and nothing is reread.
        core::ShowMessageOK(QStringLiteral("保存失败！\n") + e.message());
        return false;
    }
}

void TFrm_YjMain::reject()
{
    // A save that is not Saved asks before closing; yes closes and drops what was not stored.
    if (SaveData() || core::ShowMessageYESNO(QStringLiteral("数据没有保存，是否关闭？"), 2) == 1)
        core::TFrm_Sds_Base::reject();
}

void TFrm_YjMain::extract()
{
    // What is typed is saved first, so a refused or declined save stops the extraction before
    // anything is overwritten.
    if (!SaveData())
        return;
    if (core::ShowMessageYESNO(QStringLiteral("提取数据将覆盖原有数据，是否继续？"), 2) != 1)
        return;
    try {
        QSqlQuery q = conn().exec(QStringLiteral("select count(1) from JDYJ_DM_Lrb where nsrid = ? and nd = ?"),
                                  {m_period.nsrid, m_period.year});
        // Extraction needs imported 财务数据, rows in JDYJ_DM_Lrb for the taxpayer and year; the query
        // is finished before any message.
        const bool imported = q.next() && q.value(0).toInt() > 0;
        q.finish();
        if (!imported) {
            core::ShowMessageOK(QStringLiteral("请先导入财务数据！"));
            return;
        }
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
        return;
    }
    // Tqsj returns "0" when the figures were copied, else the reason, which is shown without
    // calculating.
    const QString copied = prepay::Tqsj(conn(), m_period);
    if (copied != QLatin1String("0")) {
        core::ShowMessageOK(copied);
    } else {
        auto &c = conn();
        QString failed;
        try {
            // The calculation runs inside commitUnlessRefused; an empty text counts as success,
            // any other text or a database error is reported as a failed calculation.
            failed = sqlsrv::commitUnlessRefused(c, [&] { return prepay::calcwsj(c, m_period, 0); });
        } catch (const sqlsrv::DbError &e) {
            failed = e.message();
        }
        // The detail is the user's; a calculation that failed is told, not passed off as done.
        core::ShowMessageOK(failed.isEmpty() ? QStringLiteral("提取成功！") : QStringLiteral("计算失败：") + failed);
    }
    // After any copy attempt the items are reread, so the grid shows what is stored.
    initData();
    showCategory();
}

void TFrm_YjMain::openDetail(int row)
{
    if (row < 0 || row >= m_shown.size())
        return;
    const QString code = m_all[m_shown[row]].code;
    // Only yysr and yycb have a monthly detail.
    if (code != QLatin1String("yysr") && code != QLatin1String("yycb"))
        return;
    // Saved first, so the detail's recalculation starts from stored item amounts and no typed
    // amount is lost when the items are reread.
    if (!SaveData())
        return;
    {
        // Scoped so the dialog is gone before the items are reread to show what its save computed.
        TFrm_Cwsjmx detail(m_period, code.toUpper(), this);
        detail.exec();
    }
    initData();
    showCategory();
}

// ---------------------------------------------------------------- 财务数据明细

TFrm_Cwsjmx::TFrm_Cwsjmx(const prepay::Period &period, const QString &kind, QWidget *parent)
    : QDialog(parent), m_period(period), m_kind(kind.toUpper()), m_grid(new QTableWidget(0, 3, this)), m_total(new QLabel(this))
{
    // m_kind is upper case here; YYSR is revenue and anything else is treated as cost, in the
    // title as in the sign passed to calcwsj.
    setWindowTitle(m_kind == QLatin1String("YYSR") ? QStringLiteral("收入明细") : QStringLiteral("成本明细"));
    setObjectName(QStringLiteral("Frm_Cwsjmx"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("期 间"), QStringLiteral("科目名称"), QStringLiteral("金 额")});
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_total->setAlignment(Qt::AlignRight);
    auto *saveButton = new QPushButton(QStringLiteral("保 存"), this);
    auto *close = new QPushButton(QStringLiteral("关 闭"), this);
    // Saving and closing are clicks: Enter belongs to the grid.
    saveButton->setAutoDefault(false);
    close->setAutoDefault(false);
    // Enter moves down the amount column, column 2.
    new EnterMovesDown(m_grid, 2);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_grid, &QTableWidget::cellChanged, this, &TFrm_Cwsjmx::amountEdited);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(close);
    auto *all = new QVBoxLayout(this);
    all->addWidget(m_grid, 1);
    all->addWidget(m_total);
    all->addLayout(buttons);
    resize(480, 360);
    // The dialog loads itself when it is built.
    load();
}

void TFrm_Cwsjmx::load()
{
    try {
        // The period's monthly rows are made sure of before they are read; a failure is shown and
        // loading goes on.
        prepay::ensureQuarterDetail(conn(), m_period);
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
    // Signals are blocked so filling the grid calls no amountEdited. m_ids, m_amounts and m_read
    // run parallel to the grid rows: row r's id, held amount and amount as read.
    m_grid->blockSignals(true);
    m_grid->setRowCount(0);
    m_ids.clear();
    m_amounts.clear();
    m_read.clear();
    try {
        // Only the months from the period's start to its end, with srcbbz matched in upper case so
        // its stored case does not matter.
        QSqlQuery q = conn().exec(QStringLiteral("select id, Kjqj, kmmc, Je from JDYJ_DM_Cwsjmx where Nsrid = ? and Nd = ? "
                                                 "and upper(srcbbz) = ? and Kjqj between ? and ? order by Kjqj, xh"),
                                  {m_period.nsrid, m_period.year, m_kind, prepay::monthOf(m_period.start),
                                   prepay::monthOf(m_period.end)});
        while (q.next()) {
            const int row = m_grid->rowCount();
            m_grid->insertRow(row);
            m_ids << q.value(0).toLongLong();
            m_amounts << q.value(3).toDouble();
            m_read << q.value(3).toDouble();
            auto *month = new QTableWidgetItem(q.value(1).toString() + QStringLiteral("月"));
            month->setFlags(month->flags() & ~Qt::ItemIsEditable);
            auto *name = new QTableWidgetItem(q.value(2).toString());
            name->setFlags(name->flags() & ~Qt::ItemIsEditable);
            auto *amount = new QTableWidgetItem(shown(q.value(3).toDouble()));
            amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_grid->setItem(row, 0, month);
            m_grid->setItem(row, 1, name);
            m_grid->setItem(row, 2, amount);
        }
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
    m_grid->blockSignals(false);
    sum();
}

// An amount typed is taken as a number and shown like the others
// ("#,##0.00"); a text that is no number is refused and the amount kept.
void TFrm_Cwsjmx::amountEdited(int row, int column)
{
    // Ignores other columns and rows outside the lists held.
    if (column != 2 || row < 0 || row >= m_amounts.size() || !m_grid->item(row, 2))
        return;
    const QString typed = m_grid->item(row, 2)->text();
    double value = 0;
    // The refusal names the field by the month as shown followed by the item name.
    const QString caption = m_grid->item(row, 0)->text() + m_grid->item(row, 1)->text();
    // Stored to cents, as the cell shows it.
    if (parseAmount(caption, typed, &value))
        m_amounts[row] = core::DRound(value, 2);
    // Blocks the cellChanged this rewrite would raise.
    const QSignalBlocker block(m_grid);
    m_grid->item(row, 2)->setText(shown(m_amounts[row]));
    sum();
}

// Adds the held amounts, not the cell texts, so a refused entry never counts.
void TFrm_Cwsjmx::sum()
{
    double total = 0;
    for (double v : std::as_const(m_amounts))
        total += v;
    m_total->setText(QStringLiteral("合计：") + shown(total));
}

bool TFrm_Cwsjmx::save()
{
    // An amount still being typed is posted first.
    if (QWidget *w = focusWidget(); w && w != m_grid && m_grid->isAncestorOf(w))
        m_grid->setFocus();
    auto &c = conn();
    // Against the amounts as stored now: a month only another workstation
    // changed since this dialog read it keeps its amount, one both changed to
    // different amounts is asked about, naming the month and the item with
    // both amounts. The amounts and the item they add up to are written in
    // one transaction: either both are stored or neither is, so an item
    // never stands out of date beside the detail it is computed from.
    QList<core::EditedValue> values;
    // Every row is offered with the amount read at load and the amount held now.
    for (int row = 0; row < m_amounts.size(); ++row)
        values.append({QString::number(m_ids[row]), m_grid->item(row, 0)->text() + m_grid->item(row, 1)->text(),
                       m_read[row], m_amounts[row], {}});
    QString failed;
    core::StoredSaveOutcome outcome = core::StoredSaveOutcome::Saved;
    try {
        const core::StoredSave saved = core::saveAgainstStored(
            c, values, windowTitle(),
            [this](sqlsrv::SqlConnection &conn) {
                core::StoredValues stored;
                QSqlQuery q = conn.exec(QStringLiteral("select id, Je from JDYJ_DM_Cwsjmx where Nsrid = ? and Nd = ? "
                                                       "and upper(srcbbz) = ? and Kjqj between ? and ?"),
                                        {m_period.nsrid, m_period.year, m_kind, prepay::monthOf(m_period.start),
                                         prepay::monthOf(m_period.end)});
                while (q.next())
                    stored.insert(q.value(0).toString(), q.value(1));
                return stored;
            },
            [this](sqlsrv::SqlConnection &conn, const core::StoredComparison &compared) {
                // Only months changed here are written, then the items are recomputed with 1 for
                // revenue and -1 for cost; a non-empty text from calcwsj is the refusal that
                // leaves the whole save unstored.
                for (const QString &id : compared.changedHere)
                    conn.exec(QStringLiteral("update JDYJ_DM_Cwsjmx set Je = ? where Nsrid = ? and id = ?"),
                              {compared.merged.value(id), m_period.nsrid, id.toLongLong()});
                return prepay::calcwsj(conn, m_period, m_kind == QLatin1String("YYSR") ? 1 : -1);
            },
            [](const QString &, const QVariant &v) { return core::shownFigure(v); });
        outcome = saved.outcome;
        failed = saved.refusal;
    } catch (const sqlsrv::DbError &e) {
        failed = e.message();
    }
    // A refusal or database error is shown and nothing is reread, so the typed amounts stay for
    // another try.
    if (!failed.isEmpty()) {
        core::ShowMessageOK(QStringLiteral("保存失败！") + failed);
        return false;
    }
    if (outcome == core::StoredSaveOutcome::Deleted)
        core::ShowMessageOK(QStringLiteral("该项目已被其他用户删除。"));
    // The dialog shows what is stored now.
    load();
    // Deleted and any other outcome short of Saved reload but count as not saved, with no success
    // message.
    if (outcome != core::StoredSaveOutcome::Saved)
        return false;
    core::ShowMessageOK(QStringLiteral("保存成功！"));
    return true;
}
