#include "frm_sds_gzllr.h"
#include "typedfigure.h"

#include "amounts.h"
#include "assetguard.h"
#include "dmsds.h"
#include "msgbox.h"
#include "queries.h"
#include "sharedglobals.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
enum Column { Date, Unit, Book, TaxUnit, Tax };

// Totals and remaining workloads, as the grid's footer shows them: thousands
// separated, two decimals.
QString amountText(double v)
{
    const QString text = core::Convert_StrFormat(core::shortestDecimal(core::DRound(v, 2)), 2);
    return text.isEmpty() ? QStringLiteral("0.00") : text;   // nothing left is shown, not left blank
}

QString cellText(double v)
{
    // A month without workload shows an empty cell.
    return v == 0 ? QString() : core::fixedText(v, 2);
}
} // namespace

TFrm_sds_gzllr::TFrm_sds_gzllr(QWidget *parent) : core::TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("Frm_sds_gzllr"));
    setWindowTitle(QStringLiteral("工作量录入"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("资产")));
    cxLookupCom_zc = new QComboBox;
    cxLookupCom_zc->setObjectName(QStringLiteral("cxLookupCom_zc"));
    top->addWidget(cxLookupCom_zc, 1);
    Label1 = new QPushButton(QStringLiteral("刷新"));
    Label1->setObjectName(QStringLiteral("Label1"));
    top->addWidget(Label1);
    layout->addLayout(top);
    dxDBGrid_gzl = new QTableWidget(0, 5, this);
    dxDBGrid_gzl->setObjectName(QStringLiteral("dxDBGrid_gzl"));
    dxDBGrid_gzl->setHorizontalHeaderLabels({QStringLiteral("日期"), QStringLiteral("工作量单位"),
                                             QStringLiteral("会计本期工作量"), QStringLiteral("工作量单位"),
                                             QStringLiteral("税法工作量")});
    dxDBGrid_gzl->verticalHeader()->hide();
    layout->addWidget(dxDBGrid_gzl, 1);
    auto *totals = new QGridLayout;
    auto field = [totals](int row, int col, const QString &caption, const QString &name) {
        auto *e = new QLineEdit;
        e->setObjectName(name);
        e->setReadOnly(true);
        totals->addWidget(new QLabel(caption), row, col);
        totals->addWidget(e, row, col + 1);
        return e;
    };
    cxDBTe_gzl = field(0, 0, QStringLiteral("会计总工作量"), QStringLiteral("cxDBTe_gzl"));
    cxTe_sygzl = field(0, 2, QStringLiteral("会计剩余工作量"), QStringLiteral("cxTe_sygzl"));
    cxDBTe_gzl_sf = field(1, 0, QStringLiteral("税法总工作量"), QStringLiteral("cxDBTe_gzl_sf"));
    cxTe_sygzl_sf = field(1, 2, QStringLiteral("税法剩余工作量"), QStringLiteral("cxTe_sygzl_sf"));
    cxTe_hj = field(0, 4, QStringLiteral("会计本期工作量合计"), QStringLiteral("cxTe_hj"));
    cxTe_hj_sf = field(1, 4, QStringLiteral("税法工作量合计"), QStringLiteral("cxTe_hj_sf"));
    layout->addLayout(totals);
    LNext = new QPushButton(QStringLiteral("保存"));
    LNext->setObjectName(QStringLiteral("LNext"));
    for (QPushButton *b : {Label1, LNext})
        b->setAutoDefault(false);
    layout->addWidget(LNext, 0, Qt::AlignRight);
    connect(Label1, &QPushButton::clicked, this, &TFrm_sds_gzllr::refresh_grid);
    connect(LNext, &QPushButton::clicked, this, &TFrm_sds_gzllr::INextClick);
    connect(dxDBGrid_gzl, &QTableWidget::itemChanged, this, [this] { cal_sygzl(); });
}

int TFrm_sds_gzllr::firstMonth(const QDate &entry, const QString &assetClass, int year)
{
    if (!entry.isValid() || entry.year() != year)
        return 1;
    const bool tangible = assetClass == QLatin1String("1") || assetClass == QLatin1String("2");
    return entry.month() + (tangible ? 1 : 0);
}

void TFrm_sds_gzllr::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    cxLookupCom_zc->clear();
    try {
        QSqlQuery q = core::DMSds->Conn->exec(
            QStringLiteral("select zcid, coalesce(zcbm,'') || ' ' || coalesce(zcmc,'') from v_zc_jbxx "
                           "where nsrid = ? and (ljzjff = '4' or ljzjff_sf = '2') order by zcbm"),
            {core::GVs_NsrID});
        while (q.next())
            cxLookupCom_zc->addItem(q.value(1).toString(), q.value(0).toInt());
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
        return;
    }
    if (cxLookupCom_zc->count() > 0) {
        cxLookupCom_zc->setCurrentIndex(0);
        refresh_grid();
    }
}

void TFrm_sds_gzllr::refresh_grid()
{
    if (cxLookupCom_zc->currentIndex() < 0)
        return;
    const int zcid = cxLookupCom_zc->currentData().toInt();
    core::Connection *conn = core::DMSds->Conn;
    try {
        QSqlQuery a = conn->exec(QStringLiteral("select ljzjff, rzsj, zcdldm, ljzjff_sf, gzldw, yjsynx, gzldw_sf, yjsynx_sf, "
                                                "yzjqj, yzjqj_sf from v_zc_jbxx where nsrid = ? and zcid = ?"),
                                 {core::GVs_NsrID, zcid});
        if (!a.next())
            return;
        m_zcid = zcid;
        m_bookMethod = a.value(0).toString();
        m_taxMethod = a.value(3).toString();
        m_total = a.value(5).toDouble();
        m_total_sf = a.value(7).toDouble();
        m_done = a.value(8).toDouble();
        m_done_sf = a.value(9).toDouble();
        const bool book = m_bookMethod == QLatin1String("4");
        const bool tax = m_taxMethod == QLatin1String("2");
        cxDBTe_gzl->setText(amountText(m_total));
        cxDBTe_gzl_sf->setText(amountText(m_total_sf));
        dxDBGrid_gzl->setColumnHidden(Unit, !book);
        dxDBGrid_gzl->setColumnHidden(Book, !book);
        dxDBGrid_gzl->setColumnHidden(TaxUnit, !tax);
        dxDBGrid_gzl->setColumnHidden(Tax, !tax);
        for (QLineEdit *e : {cxDBTe_gzl, cxTe_sygzl})
            e->setVisible(book);
        for (QLineEdit *e : {cxDBTe_gzl_sf, cxTe_sygzl_sf})
            e->setVisible(tax);

        m_months.clear();
        QVector<std::pair<double, double>> amounts;
        QSqlQuery g = conn->exec(QStringLiteral("select id, zjrq, gzl, gzl_sf from Zovo_zc_gzl where zcid = ? order by zjrq, id"),
                                 {zcid});
        while (g.next()) {
            m_months.push_back({g.value(0).toInt(), QDate::fromString(g.value(1).toString().left(10), QStringLiteral("yyyy-MM-dd"))});
            amounts.push_back({g.value(2).toDouble(), g.value(3).toDouble()});
        }
        if (m_months.isEmpty()) {
            const QDate entry = QDate::fromString(a.value(1).toString().left(10), QStringLiteral("yyyy-MM-dd"));
            for (int m = firstMonth(entry, a.value(2).toString(), core::GISsnd); m <= 12; ++m) {
                m_months.push_back({0, QDate(core::GISsnd, m, 1)});
                amounts.push_back({0, 0});
            }
        }
        m_locked = core::DB_Check_Exitsts(conn, QStringLiteral("zovo_zc_zjxx"), QStringLiteral("zcid=?"), {zcid}) > 0;
        const QSignalBlocker block(dxDBGrid_gzl);
        dxDBGrid_gzl->setRowCount(int(m_months.size()));
        for (int r = 0; r < m_months.size(); ++r) {
            auto fixed = [](const QString &t) {
                auto *item = new QTableWidgetItem(t);
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                return item;
            };
            dxDBGrid_gzl->setItem(r, Date, fixed(m_months[r].zjrq.toString(QStringLiteral("yyyy-MM-dd"))));
            dxDBGrid_gzl->setItem(r, Unit, fixed(a.value(4).toString()));
            dxDBGrid_gzl->setItem(r, TaxUnit, fixed(a.value(6).toString()));
            auto *bookItem = new QTableWidgetItem(cellText(amounts[r].first));
            auto *taxItem = new QTableWidgetItem(cellText(amounts[r].second));
            if (m_locked) {
                bookItem->setFlags(bookItem->flags() & ~Qt::ItemIsEditable);
                taxItem->setFlags(taxItem->flags() & ~Qt::ItemIsEditable);
            }
            dxDBGrid_gzl->setItem(r, Book, bookItem);
            dxDBGrid_gzl->setItem(r, Tax, taxItem);
        }
        if (m_locked)
            core::ShowMessageOK(QStringLiteral("该资产已经折旧，不能录入工作量！")
                                + assets::cancelDepreciationFirst(QStringLiteral("录入工作量")));
        cal_sygzl();
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
}

std::optional<double> TFrm_sds_gzllr::workload(int row, int column, QString *problem) const
{
    const QTableWidgetItem *item = dxDBGrid_gzl->item(row, column);
    const QString caption = QStringLiteral("%1的%2工作量")
                                .arg(m_months.value(row).zjrq.toString(QStringLiteral("yyyy-MM-dd")),
                                     column == Book ? QStringLiteral("会计") : QStringLiteral("税法"));
    return core::readFigure(caption, item ? item->text() : QString(), core::FigureKind::Amount, problem);
}

void TFrm_sds_gzllr::cal_sygzl()
{
    if (m_zcid != 0) {
        double book = 0, tax = 0;
        for (int r = 0; r < dxDBGrid_gzl->rowCount(); ++r) {
            book += workload(r, Book).value_or(0.0);
            tax += workload(r, Tax).value_or(0.0);
        }
        m_left = core::DRound(m_total - book - m_done, 2);
        m_left_sf = core::DRound(m_total_sf - tax - m_done_sf, 2);
        m_sum = book;
        m_sum_sf = tax;
    }
    cxTe_sygzl->setText(amountText(m_left));
    cxTe_sygzl_sf->setText(amountText(m_left_sf));
    cxTe_hj->setText(amountText(m_sum));
    cxTe_hj_sf->setText(amountText(m_sum_sf));
}

void TFrm_sds_gzllr::INextClick()
{
    cal_sygzl();
    // The grid's own asset is saved, whatever the list shows by now.
    if (m_zcid == 0 || m_locked)
        return;
    if (m_bookMethod == QLatin1String("4") && m_left < 0) {
        core::ShowMessageOK(QStringLiteral("会计本期工作量合计数不能大于会计预计总工作量，请重新录入！"));
        return;
    }
    if (m_taxMethod == QLatin1String("2") && m_left_sf < 0) {
        core::ShowMessageOK(QStringLiteral("税法本期工作量合计数不能大于税法预计总工作量，请重新录入！"));
        return;
    }
    // A typed workload that is not a number would be stored as 0 and the
    // month's depreciation lost without a word: refuse it, naming the month.
    for (int r = 0; r < m_months.size(); ++r) {
        for (const int column : {int(Book), int(Tax)}) {
            QString problem;
            if (!workload(r, column, &problem)) {
                core::ShowMessageOK(problem);
                return;
            }
        }
    }
    core::Connection *conn = core::DMSds->Conn;
    try {
        conn->BeginTrans();
        QSqlQuery next = conn->exec(QStringLiteral("select coalesce(max(id), 0) + 1 from Zovo_zc_gzl"));
        int id = next.next() ? next.value(0).toInt() : 1;
        QVector<int> assigned;
        for (int r = 0; r < m_months.size(); ++r) {
            const QString bookText = dxDBGrid_gzl->item(r, Book)->text().trimmed();
            const QString taxText = dxDBGrid_gzl->item(r, Tax)->text().trimmed();
            const QVariant gzl = bookText.isEmpty() ? QVariant() : QVariant(core::DRound(workload(r, Book).value_or(0.0), 10));
            const QVariant gzl_sf = taxText.isEmpty() ? QVariant() : QVariant(core::DRound(workload(r, Tax).value_or(0.0), 10));
            if (m_months[r].id == 0) {
                conn->exec(QStringLiteral("insert into Zovo_zc_gzl (id, nsrid, zcid, zjrq, gzl, gzl_sf) values (?,?,?,?,?,?)"),
                           {id, core::GVs_NsrID, m_zcid, m_months[r].zjrq.toString(QStringLiteral("yyyy-MM-dd")), gzl, gzl_sf});
                assigned.push_back(id++);
            } else {
                conn->exec(QStringLiteral("update Zovo_zc_gzl set gzl = ?, gzl_sf = ? where id = ?"), {gzl, gzl_sf, m_months[r].id});
                assigned.push_back(m_months[r].id);
            }
        }
        conn->CommitTrans();
        for (int r = 0; r < m_months.size(); ++r)
            m_months[r].id = assigned[r];
    } catch (const sqlsrv::DbError &e) {
        if (conn->inTransaction())
            conn->RollbackTrans();
        core::ShowMessageOK(QStringLiteral("保存失败！\n") + e.message());
        return;
    }
    core::ShowMessageOK(QStringLiteral("保存成功！"));
}
