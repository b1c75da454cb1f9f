#include "frm_sds_fb9new.h"
#include "typedfigure.h"
#include "transaction.h"

#include "amounts.h"
#include "dmsds.h"
#include "msgbox.h"
#include "schedule9.h"
#include "sharedglobals.h"
#include "textutils.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Grid columns after "资产类别", in order.
const char *const kColumns[] = {"ZZJE", "JSJC", "KJZJTXNX", "SSZJTXNX", "KJZJTXE", "SSZJTXE", "NSTZE"};
constexpr int kAmountColumns = 7;
constexpr int kTaxAmount = 6;   // grid column of SSZJTXE
const QColor kShade(0xF4, 0xF9, 0xF9);

// The rolled-up rows and the rows each one sums.
struct RollUp {
    int hc;
    const char *rows;
};
const RollUp kRollUps[] = {
    {1, "HZJC = 1 and ZCLX = 1"},
    {7, "HZJC = 1 and ZCLX = 2"},
    {10, "HZJC = 1 and ZCLX = 4"},
    {18, "HZJC = 2"},
};

bool isLife(const QString &column)
{
    return column == QLatin1String("KJZJTXNX") || column == QLatin1String("SSZJTXNX");
}

} // namespace

bool TFrm_Sds_FB9new::isRolledUp(int hc)
{
    return hc == 1 || hc == 7 || hc == 10 || hc == 18;
}

TFrm_Sds_FB9new::TFrm_Sds_FB9new(QWidget *parent) : core::TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("Frm_Sds_FB9new"));
    setWindowTitle(QStringLiteral("资产折旧、摊销纳税调整明细表"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    DGzczj = new QTableWidget(0, 1 + kAmountColumns, this);
    DGzczj->setObjectName(QStringLiteral("DGzczj"));
    DGzczj->verticalHeader()->hide();
    DGzczj->setHorizontalHeaderLabels({QStringLiteral("资产类别"), QStringLiteral("资产原值\n账载金额\n1"),
                                       QStringLiteral("资产原值\n计税基础\n2"), QStringLiteral("折旧、摊销年限\n会计\n3"),
                                       QStringLiteral("折旧、摊销年限\n税收\n4"), QStringLiteral("本期折旧、摊销额\n会计\n5"),
                                       QStringLiteral("本期折旧、摊销额\n税收\n6"), QStringLiteral("纳税调整额")});
    DGzczj->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    layout->addWidget(DGzczj, 1);
    // The edit is written once its editor has closed: the grid is then
    // loaded anew while no editor is open on it.
    connect(DGzczj, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (!m_filling)
            QMetaObject::invokeMethod(this, [this, row, column] { cellEdited(row, column); }, Qt::QueuedConnection);
    });
    // Tab or Enter opens the next cell's editor at once: a reload the edit
    // asked for then waits until that editor closes too.
    connect(DGzczj->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        QMetaObject::invokeMethod(this, [this] {
            if (m_reloadPending && !schedules::editorOpen(DGzczj))
                loadRows();
        }, Qt::QueuedConnection);
    });
    DGzczj->installEventFilter(this);
}

void TFrm_Sds_FB9new::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    m_nsrid = core::GVs_NsrID;
    m_year = schedules::workingYear();
    core::Connection *conn = core::DMSds->Conn;
    try {
        sqlsrv::runInTransaction(*conn, [&] { yeardb::Fb9_copyTemplate(*conn, m_nsrid, m_year); });
    } catch (const sqlsrv::DbError &) {
        // Without rows the grid stays empty; the next opening tries again.
    }
    loadRows();
    if (DGzczj->rowCount() > 1)
        DGzczj->setCurrentCell(1, 1);
}

void TFrm_Sds_FB9new::loadRows()
{
    m_reloadPending = false;
    m_filling = true;
    const int keepRow = DGzczj->currentRow(), keepColumn = DGzczj->currentColumn();
    DGzczj->setRowCount(0);
    m_lines.clear();
    m_read.clear();
    try {
        QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select HC, HZJC, ZCLB, ZZJE, JSJC, KJZJTXNX, SSZJTXNX, KJZJTXE, SSZJTXE, NSTZE "
                                                             "from ZOVO_2008FB9 where SJBZ <> 0 and NSRID = ? and SSND = ? order by HC"),
                                              {m_nsrid, m_year});
        QFont bold = DGzczj->font();
        bold.setBold(true);
        while (q.next()) {
            const int r = DGzczj->rowCount();
            const int hc = q.value(0).toInt();
            const bool rolled = isRolledUp(hc);
            DGzczj->insertRow(r);
            auto *category = new QTableWidgetItem(q.value(2).toString());
            category->setFlags(category->flags() & ~Qt::ItemIsEditable);
            category->setBackground(kShade);
            if (rolled || q.value(1).toInt() == 2 || q.value(1).toInt() == 3)
                category->setFont(bold);
            DGzczj->setItem(r, 0, category);
            for (int c = 1; c <= kAmountColumns; ++c) {
                const QString column = QLatin1String(kColumns[c - 1]);
                QString text = schedules::amountText(q.value(c + 2));
                if (rolled && isLife(column))
                    text = QStringLiteral("*");
                auto *item = new QTableWidgetItem(text);
                item->setTextAlignment((rolled && isLife(column) ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignVCenter);
                if (rolled || column == QLatin1String("NSTZE"))
                    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                if (rolled) {
                    item->setBackground(kShade);
                    item->setFont(bold);
                }
                DGzczj->setItem(r, c, item);
            }
            m_lines.push_back(hc);
            QVector<QVariant> read;
            for (int c = 1; c <= kAmountColumns; ++c)
                read << q.value(c + 2);
            m_read.push_back(read);
        }
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
    if (keepRow >= 0 && keepRow < DGzczj->rowCount())
        DGzczj->setCurrentCell(keepRow, keepColumn);
    m_filling = false;
}

void TFrm_Sds_FB9new::cellEdited(int row, int column)
{
    if (m_filling || row < 0 || row >= m_lines.size() || column < 1 || column > kAmountColumns - 1 || !DGzczj->item(row, column))
        return;
    const QString caption = cellCaption(row, column);
    QString problem;
    const std::optional<double> value = core::readFigure(caption, DGzczj->item(row, column)->text(), core::FigureKind::Amount, &problem);
    if (!value) {
        core::ShowMessageOK(problem);
        reloadWhenNoEditor();
        return;
    }
    savevalue(m_lines[row], QLatin1String(kColumns[column - 1]), *value);
    // Whatever the save did, the grid shows what is stored.
    reloadWhenNoEditor();
}

void TFrm_Sds_FB9new::reloadWhenNoEditor()
{
    if (schedules::editorOpen(DGzczj))
        m_reloadPending = true;
    else
        loadRows();
}

QString TFrm_Sds_FB9new::cellCaption(int row, int column) const
{
    return DGzczj->item(row, 0)->text() + QLatin1Char(' ')
           + DGzczj->horizontalHeaderItem(column)->text().section(QLatin1Char('\n'), 0, 1).replace(QLatin1Char('\n'), QString());
}

bool TFrm_Sds_FB9new::savevalue(int hc, const QString &column, double value)
{
    core::Connection *conn = core::DMSds->Conn;
    const int row = int(m_lines.indexOf(hc));
    int gridColumn = 0;
    for (int c = 0; c < kAmountColumns; ++c)
        if (column == QLatin1String(kColumns[c]))
            gridColumn = c + 1;
    if (row < 0 || gridColumn == 0
        || !conn->exec(QStringLiteral("select 1 from ZOVO_2008FB9 where SJBZ <> 0 and NSRID = ? and SSND = ? and HC = ?"),
                       {m_nsrid, m_year, hc})
                .next()) {
        core::ShowMessageOK(QStringLiteral("无法定位"));
        return false;
    }
    // Against the amount as the grid was loaded with: one another
    // workstation stored since that the person typed over is asked about
    // (no lock held meanwhile); one left as shown keeps what is stored.
    const QString key = column.toLower();   // as storedLine names the columns
    const QList<core::EditedValue> edited{{key, cellCaption(row, gridColumn), m_read.value(row).value(gridColumn - 1),
                                           core::DRound(value, 2), std::nullopt}};
    try {
        const core::StoredSave saved = core::saveAgainstStored(
            *conn, edited, QStringLiteral("资产折旧、摊销纳税调整明细表"),
            [&](sqlsrv::SqlConnection &c) {
                return schedules::storedLine(c,
                                             QStringLiteral("select %1 from ZOVO_2008FB9 where SJBZ <> 0 and NSRID = ? and SSND = ? and HC = ?")
                                                 .arg(column),
                                             {m_nsrid, m_year, hc});
            },
            [&](sqlsrv::SqlConnection &c, const core::StoredComparison &merged) -> QString {
                if (merged.changedHere.contains(key))
                    c.exec(QStringLiteral("update ZOVO_2008FB9 set %1 = ? where SJBZ <> 0 and NSRID = ? and SSND = ? and HC = ?").arg(column),
                           {core::DRound(value, 2), m_nsrid, m_year, hc});
                // The kind rows first, then the total over them.
                for (const RollUp &u : kRollUps) {
                    const QString sum = isLife(column) ? QStringLiteral("0")
                                                       : QStringLiteral("(select coalesce(round(sum(%1), 2), 0) from ZOVO_2008FB9 d "
                                                                        "where d.NSRID = ? and d.SSND = ? and d.SJBZ <> 0 and d.%2)")
                                                             .arg(column, QLatin1String(u.rows));
                    QVariantList params;
                    if (!isLife(column))
                        params << m_nsrid << m_year;
                    params << m_nsrid << m_year << u.hc;
                    c.exec(QStringLiteral("update ZOVO_2008FB9 set %1 = %2 where SJBZ <> 0 and NSRID = ? and SSND = ? and HC = ?").arg(column, sum),
                           params);
                }
                c.exec(QStringLiteral("update ZOVO_2008FB9 set NSTZE = round(coalesce(KJZJTXE, 0) - coalesce(SSZJTXE, 0), 2) "
                                      "where SJBZ <> 0 and NSRID = ? and SSND = ?"),
                       {m_nsrid, m_year});
                const QString answer = markAdjustments(m_nsrid, m_year);
                return answer == QLatin1String("0") ? QString() : answer;
            },
            [](const QString &, const QVariant &v) { return core::shownFigure(v); });
        switch (saved.outcome) {
        case core::StoredSaveOutcome::Saved:
            return true;
        case core::StoredSaveOutcome::Declined:
            return false;   // the grid is loaded anew with what is stored
        case core::StoredSaveOutcome::Refused:
            core::ShowMessageOK(QStringLiteral("保存失败：") + saved.refusal);
            return false;
        case core::StoredSaveOutcome::Deleted:
            core::ShowMessageOK(QStringLiteral("无法定位"));
            return false;
        }
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
    return false;
}

bool TFrm_Sds_FB9new::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DGzczj && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // While a cell is being edited its keys go to the editor, not here.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && DGzczj->currentColumn() == kTaxAmount) {
            // On to the next row that is typed in, back to the second row after the total.
            int r = DGzczj->currentRow() + 1;
            while (r < m_lines.size() && isRolledUp(m_lines[r]) && m_lines[r] != 18)
                ++r;
            if (r >= m_lines.size() || m_lines[r] == 18)
                r = 1;
            DGzczj->setCurrentCell(r, 1);
            return true;
        }
    }
    return core::TFrm_Sds_Base::eventFilter(watched, event);
}
