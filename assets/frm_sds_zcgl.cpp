#include "frm_sds_zcgl.h"

#include "assetguard.h"
#include "assetrecords.h"
#include "dmsds.h"
#include "frm_sds_zcql.h"
#include "frm_zc_zcwh.h"
#include "msgbox.h"
#include "savecompare.h"
#include "reportoutput.h"
#include "reportviewer.h"
#include "sharedglobals.h"
#include "windowfit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace {
// Kept while the package is loaded, as the card reads it for its navigation.
QString g_listFilter;
const int kFillerRows = 13;
}

QString TFrm_sds_zcgl::listFilter()
{
    return g_listFilter;
}

TFrm_sds_zcgl::TFrm_sds_zcgl(QWidget *parent) : core::TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("Frm_sds_zcgl"));
    setWindowTitle(QStringLiteral("资产管理"));
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    L_add = new QPushButton(QStringLiteral("增加"));
    L_add->setObjectName(QStringLiteral("L_add"));
    L_update = new QPushButton(QStringLiteral("修改"));
    L_update->setObjectName(QStringLiteral("L_update"));
    L_biandong = new QPushButton(QStringLiteral("删除"));
    L_biandong->setObjectName(QStringLiteral("L_biandong"));
    L_print = new QPushButton(QStringLiteral("打印"));
    L_print->setObjectName(QStringLiteral("L_print"));
    for (QPushButton *b : {L_add, L_update, L_biandong, L_print}) {
        b->setAutoDefault(false);
        b->setFlat(true);
        bar->addWidget(b);
    }
    bar->addStretch();
    L_close = new QPushButton(QStringLiteral("关闭"));
    L_close->setObjectName(QStringLiteral("L_close"));
    L_close->setAutoDefault(false);
    L_close->setFlat(true);
    bar->addWidget(L_close);
    layout->addLayout(bar);
    Grd_zcgl = new reporting::ReportViewer(this);
    Grd_zcgl->setObjectName(QStringLiteral("Grd_zcgl"));
    Grd_zcgl->setReport(&Grdreport_zcgl);
    layout->addWidget(Grd_zcgl, 1);
    runChild = [](core::TFrm_Sds_Base *form) { return form->exec(); };

    connect(L_add, &QPushButton::clicked, this, &TFrm_sds_zcgl::Button_addClick);
    connect(L_update, &QPushButton::clicked, this, &TFrm_sds_zcgl::Button_updateClick);
    connect(L_biandong, &QPushButton::clicked, this, &TFrm_sds_zcgl::Button_biandongClick);
    connect(L_print, &QPushButton::clicked, this, &TFrm_sds_zcgl::L_printClick);
    connect(L_close, &QPushButton::clicked, this, &QDialog::close);
    connect(Grd_zcgl, &reporting::ReportViewer::contentCellDoubleClicked, this, &TFrm_sds_zcgl::GRD_zcglDblClick);

    Grdreport_zcgl.setFetchHandler([](reporting::Report &r) {
        reporting::RecordSet &rs = r.records();
        int rows = 0;
        if (!g_listFilter.isEmpty()) {
            QSqlQuery q = core::DMSds->Conn->exec(
                QStringLiteral("select zcid, zcbm, zcmc, zcdldm, ggxh, jldw, rzsj, sl, yz, ljzj, yz_sf, ljzj_sf "
                               "from v_zc_jbxx ") + g_listFilter);
            rows = rs.appendFromQuery(q);
        }
        // Blank lines (asset 0), never written anywhere, fill a short list.
        for (; rows < kFillerRows; ++rows) {
            rs.append();
            rs.setValue(QStringLiteral("zcid"), 0);
            rs.post();
        }
    });
    Grdreport_zcgl.setDisplayTextHandler([](int, const QString &field, QString &text) {
        static const char *const classes[] = {"固定资产", "生物资产", "无形资产", "长期待摊费用"};
        if (field.compare(QLatin1String("zcdldm"), Qt::CaseInsensitive) == 0) {
            const int c = text.toInt();
            if (c >= 1 && c <= 4)
                text = QString::fromUtf8(classes[c - 1]);
        }
    });
}

void TFrm_sds_zcgl::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    Grd_zcgl->stop();
    if (!Grdreport_zcgl.loadFromFile(QStringLiteral("report\\资产管理.grf"))) {
        core::ShowMessageOK(Grdreport_zcgl.errorString());
        return;
    }
    Grdreport_zcgl.setParameter(QStringLiteral("nsrmc"), core::GVs_NsrMc);
    const QString firm = QString::number(core::GVs_NsrID);
    const QString mode = is_ParamStr;
    L_add->setVisible(mode == QLatin1String("zj"));
    L_update->setVisible(mode == QLatin1String("zj"));
    L_biandong->setVisible(true);
    if (mode == QLatin1String("zj")) {
        L_biandong->setText(QStringLiteral("删除"));
        g_listFilter = QStringLiteral("where nsrid=") + firm + QStringLiteral("  order by zcbm ");
    } else if (mode == QLatin1String("bd") || mode == QLatin1String("ql")) {
        L_biandong->setText(mode == QLatin1String("bd") ? QStringLiteral("变动") : QStringLiteral("清理"));
        g_listFilter = QStringLiteral("where nsrid=") + firm + QStringLiteral(" and zcdldm <>'4' order by zcbm ");
    } else {
        // A mode no menu uses lists nothing rather than another firm's assets.
        L_biandong->setVisible(false);
        g_listFilter.clear();
    }
    open_report();
    // Opened from a menu as a window of its own: every column and command in
    // view, and a command to close it.
    L_close->setVisible(isWindow());
    core::sizeWindowOnFirstShow(this, [this] { return core::sizeShowingGrid(this, Grd_zcgl->grid(), kFillerRows); });
}

void TFrm_sds_zcgl::open_report()
{
    try {
        Grd_zcgl->stop();
        Grd_zcgl->start();
        Grd_zcgl->refresh();
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
}

int TFrm_sds_zcgl::selectedZcid() const
{
    const int row = Grd_zcgl->selectedRow();
    if (row < 0)
        return 0;
    return Grdreport_zcgl.records().valueAt(row, QStringLiteral("zcid")).toInt();
}

void TFrm_sds_zcgl::openCard(const QString &mode, int zcid, bool withFilter)
{
    auto *card = core::newForm<TFrm_zc_zcwh>();
    card->is_Mode = mode;
    card->ii_Zcid = zcid;
    if (withFilter)
        card->is_ListFilter = g_listFilter;
    runChild(card);
    core::freeForm(card);
}

void TFrm_sds_zcgl::Button_addClick()
{
    try {
        if (!assets::check_cz(core::DMSds->Conn, core::GVs_NsrID, QStringLiteral("add"), assets::guardNoDate()))
            return;
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
        return;
    }
    openCard(QStringLiteral("Add"), 0, true);
    open_report();
}

void TFrm_sds_zcgl::Button_updateClick()
{
    const int zcid = selectedZcid();
    if (zcid == 0) {
        core::ShowMessageOK(QStringLiteral("没有要修改的资产，请重新选择！"));
        return;
    }
    const int row = Grd_zcgl->selectedRow();
    bool allowed = false;
    try {
        allowed = assets::check_cz(core::DMSds->Conn, zcid, QStringLiteral("update"), assets::guardNoDate());
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
        return;
    }
    if (!allowed) {
        GRD_zcglDblClick();
        Grd_zcgl->setSelectedRow(row);
        return;
    }
    openCard(QStringLiteral("Update"), zcid, true);
    open_report();
    Grd_zcgl->setSelectedRow(row);
}

void TFrm_sds_zcgl::Button_biandongClick()
{
    const QString mode = is_ParamStr;
    const int zcid = selectedZcid();
    const int row = Grd_zcgl->selectedRow();
    core::Connection *conn = core::DMSds->Conn;
    try {
        if (mode == QLatin1String("bd")) {
            if (zcid == 0) {
                core::ShowMessageOK(QStringLiteral("没有要变动的资产，请重新选择！"));
                return;
            }
            if (!assets::check_cz(conn, zcid, QStringLiteral("biandong"), assets::guardNoDate()))
                return;
            openCard(QStringLiteral("biandong"), zcid, false);
            open_report();
            Grd_zcgl->setSelectedRow(row);
        } else if (mode == QLatin1String("ql")) {
            if (zcid == 0) {
                core::ShowMessageOK(QStringLiteral("没有要清理的资产，请重新选择！"));
                return;
            }
            if (!assets::check_cz(conn, zcid, QStringLiteral("ql"), assets::guardNoDate()))
                return;
            auto *dialog = core::newForm<TFrm_Sds_zcql>();
            dialog->ii_Zcid = zcid;
            dialog->idb_Sl = Grdreport_zcgl.records().valueAt(row, QStringLiteral("sl")).toInt();
            runChild(dialog);
            core::freeForm(dialog);
            open_report();
            Grd_zcgl->setSelectedRow(row);
        } else if (mode == QLatin1String("zj")) {
            if (zcid == 0) {
                core::ShowMessageOK(QStringLiteral("没有要删除的资产，请重新选择！"));
                return;
            }
            if (!assets::check_cz(conn, zcid, QStringLiteral("del"), assets::guardNoDate()))
                return;
            const QString code = Grdreport_zcgl.records().valueAt(row, QStringLiteral("zcbm")).toString();
            if (core::ShowMessageOKCANCEL(QStringLiteral("确定要删除资产编码为[") + code + QStringLiteral("]的资产信息吗？"), 1)
                != 2) {
                try {
                    // Against the asset as stored now: what another workstation
                    // changed since the list showed it is named before it goes.
                    static const QList<std::pair<const char *, const char *>> shown = {
                        {"zcbm", "资产编码"},     {"zcmc", "资产名称"},     {"sl", "数量"},
                        {"yz", "会计入账价值"}, {"ljzj", "会计累计折旧"}, {"yz_sf", "税法计税基础"},
                        {"ljzj_sf", "税法累计折旧"}};
                    QList<core::EditedValue> values;
                    for (const auto &[column, caption] : shown)
                        values.append({QLatin1String(column), QString::fromUtf8(caption),
                                       Grdreport_zcgl.records().valueAt(row, QLatin1String(column)), QVariant(), false});
                    core::deleteAgainstStored(
                        *conn, values, QStringLiteral("资产"),
                        [zcid](sqlsrv::SqlConnection &c) {
                            core::StoredValues stored;
                            QSqlQuery q = c.exec(QStringLiteral("select * from v_zc_jbxx where zcid = ?"), {zcid});
                            if (q.next())
                                for (const auto &[column, caption] : shown)
                                    stored.insert(QLatin1String(column), q.value(QLatin1String(column)));
                            return stored;
                        },
                        [zcid](sqlsrv::SqlConnection &c) {
                            assets::deleteAssetInTransaction(&c, zcid);
                            return QString();
                        },
                        [](const QString &column, const QVariant &v) {
                            return column == QLatin1String("zcbm") || column == QLatin1String("zcmc")
                                       ? core::shownText(v)
                                       : core::shownFigure(v, column == QLatin1String("sl") ? 0 : 2);
                        });
                } catch (const assets::GuardRefused &r) {
                    // Depreciated from another workstation while the question was open.
                    core::ShowMessageOK(r.message);
                    return;
                } catch (const sqlsrv::DbError &e) {
                    core::ShowMessageOK(QStringLiteral("保存失败！\n") + e.message());
                    return;
                }
            }
            open_report();
            Grd_zcgl->setSelectedRow(0);
        }
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
}

void TFrm_sds_zcgl::GRD_zcglDblClick()
{
    const int zcid = selectedZcid();
    if (zcid == 0) {
        core::ShowMessageOK(QStringLiteral("没有要查看的资产，请重新选择！"));
        return;
    }
    const int row = Grd_zcgl->selectedRow();
    openCard(QStringLiteral("ck"), zcid, true);
    Grd_zcgl->setSelectedRow(row);
}

void TFrm_sds_zcgl::L_printClick()
{
    QString error;
    if (!reporting::printReport(Grdreport_zcgl, this, true, nullptr, &error) && !error.isEmpty())
        core::ShowMessageOK(QStringLiteral("打印失败：") + error);
}
