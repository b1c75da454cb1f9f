#include "lxzcforms.h"

#include "dmsds.h"
#include "savecompare.h"
#include "settlecalc.h"

#include "amounts.h"
#include "typedfigure.h"
#include "msgbox.h"
#include "queries.h"
#include "sharedglobals.h"
#include "clicklabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>

using namespace core;
using namespace settle;

namespace settle {

void deriveInterest(LxzcRow &row)
{
    row.jkbj = DRound(row.jkbj, 2);
    row.ssjkbj = DRound(row.ssjkbj, 2);
    row.tlnll = DRound(row.tlnll, 6);
    row.zzje = DRound(row.zzje, 2);
    double base = row.ssjkbj;
    if (row.glqy == 0) {
        row.ssjkbj = 0;
        base = row.jkbj;
    }
    row.ssje = DRound(static_cast<long double>(base) * row.tlnll * row.jkts / 360, 2);
}

} // namespace settle

namespace {

enum ListColumn { LId = 0, LJgmc, LGlqymc, LJkbj, LJkts, LZzje, LSsje, ListColumnCount };

QString groupedAmount(double v)
{
    if (v == 0)
        return QString();
    return fixedText(v, 2, QLocale(QLocale::English));
}


} // namespace

// ---------------------------------------------------------------- list

TFrmSdsFjrjgLxzc::TFrmSdsFjrjgLxzc(QWidget *parent) : TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("FrmSdsFjrjgLxzc"));
    setWindowFlags(Qt::Widget);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    DGLxzc = new QTableView(this);
    DGLxzc->setObjectName(QStringLiteral("DGLxzc"));
    CdsLxzc = new QStandardItemModel(0, ListColumnCount, this);
    const QStringList captions{QStringLiteral("id"), QStringLiteral("非金融机构名称"), QStringLiteral("是否关联企业"),
                               QStringLiteral("借款本金"), QStringLiteral("借款天数"), QStringLiteral("账载金额"),
                               QStringLiteral("同期银行利息额")};
    CdsLxzc->setHorizontalHeaderLabels(captions);
    DGLxzc->setModel(CdsLxzc);
    DGLxzc->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DGLxzc->setSelectionBehavior(QAbstractItemView::SelectRows);
    DGLxzc->setSelectionMode(QAbstractItemView::SingleSelection);
    DGLxzc->verticalHeader()->hide();
    DGLxzc->setColumnHidden(LId, true);
    const int widths[] = {0, 149, 84, 89, 69, 77, 95};
    for (int c = LJgmc; c < ListColumnCount; ++c)
        DGLxzc->horizontalHeader()->resizeSection(c, widths[c]);
    DGLxzc->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DGLxzc->horizontalHeader()->setMinimumHeight(3 * DGLxzc->fontMetrics().height() + 6);
    lay->addWidget(DGLxzc, 1);
    auto *commands = new QHBoxLayout;
    LQttzAdd = new ClickLabel(QStringLiteral("增加"), this);
    LQttzAdd->setObjectName(QStringLiteral("LQttzAdd"));
    LLxzcUpdate = new ClickLabel(QStringLiteral("修改"), this);
    LLxzcUpdate->setObjectName(QStringLiteral("LLxzcUpdate"));
    LLxzcDel = new ClickLabel(QStringLiteral("删除"), this);
    LLxzcDel->setObjectName(QStringLiteral("LLxzcDel"));
    commands->addWidget(LQttzAdd);
    commands->addWidget(LLxzcUpdate);
    commands->addWidget(LLxzcDel);
    commands->addStretch(1);
    lay->addLayout(commands);
    connect(LQttzAdd, &ClickLabel::clicked, this, &TFrmSdsFjrjgLxzc::LQttzAddClick);
    connect(LLxzcUpdate, &ClickLabel::clicked, this, &TFrmSdsFjrjgLxzc::LLxzcUpdateClick);
    connect(LLxzcDel, &ClickLabel::clicked, this, &TFrmSdsFjrjgLxzc::LLxzcDelClick);
    connect(DGLxzc->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { SetLxzcGrid(); });
    runChild = [](TFrm_Sds_Base *form) { return form->exec(); };
}

void TFrmSdsFjrjgLxzc::FormShow(QObject *sender)
{
    TFrm_Sds_Base::FormShow(sender);
    if (!m_captionsBroken) {
        m_captionsBroken = true;
        for (int c = LJgmc; c < ListColumnCount; ++c)
            CdsLxzc->horizontalHeaderItem(c)->setText(QStringLiteral("\n") + CdsLxzc->horizontalHeaderItem(c)->text());
    }
    QueryLxzc();
    SetLxzcGrid();
}

void TFrmSdsFjrjgLxzc::QueryLxzc()
{
    DGLxzc->setUpdatesEnabled(false);
    CdsLxzc->removeRows(0, CdsLxzc->rowCount());
    m_listed.clear();
    double sumJkbj = 0, sumZzje = 0, sumSsje = 0;
    auto addLine = [this](int id, const QString &jgmc, const QString &glqymc, double jkbj, int jkts, double zzje, double ssje) {
        QList<QStandardItem *> items;
        items << new QStandardItem(QString::number(id)) << new QStandardItem(jgmc) << new QStandardItem(glqymc)
              << new QStandardItem(groupedAmount(jkbj)) << new QStandardItem(jkts == 0 ? QString() : QString::number(jkts))
              << new QStandardItem(groupedAmount(zzje)) << new QStandardItem(groupedAmount(ssje));
        for (int c = LJkbj; c < ListColumnCount; ++c)
            items[c]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (id == 0) {
            QFont f = font();
            f.setBold(true);
            for (QStandardItem *i : items)
                i->setFont(f);
        }
        CdsLxzc->appendRow(items);
    };
    try {
        Dataset q;
        ADO_Open(q, QStringLiteral("select * from ZOVO_LXZC where nsrid = ? and nd = ? order by id"), {GVs_NsrID, GISsnd});
        for (q.first(); !q.eof(); q.next()) {
            const double jkbj = q.asFloat(QStringLiteral("jkbj"));
            const double zzje = q.asFloat(QStringLiteral("zzje"));
            const double ssje = q.asFloat(QStringLiteral("ssje"));
            addLine(int(q.asInteger(QStringLiteral("id"))), q.asString(QStringLiteral("jgmc")),
                    q.asInteger(QStringLiteral("glqy")) != 0 ? QStringLiteral("是") : QStringLiteral("否"), jkbj,
                    int(q.asInteger(QStringLiteral("jkts"))), zzje, ssje);
            sumJkbj += jkbj;
            sumZzje += zzje;
            sumSsje += ssje;
            QVariantHash listed;
            for (const char *column : {"jgmc", "glqy", "jkbj", "jkts", "zzje", "ssje"})
                listed.insert(QLatin1String(column), q.value(QLatin1String(column)));
            m_listed.insert(int(q.asInteger(QStringLiteral("id"))), listed);
        }
    } catch (const std::exception &e) {
        ShowMessageOK(errorText(e));
    }
    while (CdsLxzc->rowCount() < 5)
        addLine(0, QString(), QString(), 0, 0, 0, 0);
    addLine(0, QStringLiteral("合计"), QString(), DRound(sumJkbj, 2), 0, DRound(sumZzje, 2), DRound(sumSsje, 2));
    DGLxzc->setCurrentIndex(CdsLxzc->index(0, LJgmc));
    DGLxzc->setUpdatesEnabled(true);
    SetLxzcGrid();
}

int TFrmSdsFjrjgLxzc::lineId(int line) const
{
    return line >= 0 && line < CdsLxzc->rowCount() ? CdsLxzc->item(line, LId)->text().toInt() : 0;
}

int TFrmSdsFjrjgLxzc::currentId() const
{
    return lineId(DGLxzc->currentIndex().row());
}

void TFrmSdsFjrjgLxzc::SetLxzcGrid()
{
    const bool stored = currentId() != 0;
    LLxzcUpdate->setEnabled(stored);
    LLxzcDel->setEnabled(stored);
}

void TFrmSdsFjrjgLxzc::openDialog(int id)
{
    auto *dialog = newForm<TFrmSdsFjrjgLxzcLr>();
    dialog->ii_ParamId = id;
    runChild(dialog);
    freeForm(dialog);
    QueryLxzc();
}

void TFrmSdsFjrjgLxzc::LQttzAddClick()
{
    openDialog(0);
}

void TFrmSdsFjrjgLxzc::LLxzcUpdateClick()
{
    if (currentId() != 0)
        openDialog(currentId());
}

void TFrmSdsFjrjgLxzc::LLxzcDelClick()
{
    const int id = currentId();
    if (id == 0)
        return;
    const QString name = CdsLxzc->item(DGLxzc->currentIndex().row(), LJgmc)->text();
    if (ShowMessageYESNO(QStringLiteral("确定要删除项目：") + name + QStringLiteral("吗?"), 2) != 1)
        return;
    // The delete and the out-of-date mark stand or fall together, against
    // the line as listed: one another workstation changed since is asked
    // about again with what it stored.
    const QVariantHash listed = m_listed.value(id);
    QList<EditedValue> shown;
    for (const auto &[column, caption] : {std::pair{"jgmc", "非金融机构名称"}, std::pair{"glqy", "是否关联企业"},
                                          std::pair{"jkbj", "借款本金"}, std::pair{"jkts", "借款天数"},
                                          std::pair{"zzje", "账载金额"}, std::pair{"ssje", "同期银行利息额"}})
        shown.append({QLatin1String(column), QString::fromUtf8(caption), listed.value(QLatin1String(column)), {}, {}});
    StoredSave deleted;
    try {
        deleted = deleteAgainstStored(
            *DMSds->Conn, shown, QStringLiteral("项目“") + name + QStringLiteral("”"),
            [id](sqlsrv::SqlConnection &conn) {
                StoredValues now;
                QSqlQuery q = conn.exec(QStringLiteral("select jgmc, glqy, jkbj, jkts, zzje, ssje from ZOVO_LXZC where id = ?"), {id});
                if (q.next())
                    for (int i = 0; i < 6; ++i)
                        now.insert(q.record().fieldName(i).toLower(), q.value(i));
                return now;
            },
            [id](sqlsrv::SqlConnection &conn) {
                conn.exec(QStringLiteral("delete from ZOVO_LXZC where id = ?"), {id});
                const QString answer = ZovoSetCalParamNstz(GVs_NsrID, GISsnd, 0);
                return answer == QLatin1String("0") ? QString() : answer;
            },
            [](const QString &key, const QVariant &v) {
                if (key == QLatin1String("jgmc"))
                    return shownText(v);
                if (key == QLatin1String("glqy"))
                    return v.toInt() != 0 ? QStringLiteral("是") : QStringLiteral("否");
                if (key == QLatin1String("jkts"))
                    return QString::number(v.toInt());
                return shownFigure(v);
            });
    } catch (const std::exception &e) {
        ShowMessageOK(QStringLiteral("删除失败：") + errorText(e));
        return;
    }
    if (deleted.outcome == StoredSaveOutcome::Refused) {
        ShowMessageOK(QStringLiteral("删除失败：") + deleted.refusal);
        return;
    }
    // Deleted, kept at the person's word, or gone already: the list shows what is stored.
    QueryLxzc();
}

// ---------------------------------------------------------------- dialog

TFrmSdsFjrjgLxzcLr::TFrmSdsFjrjgLxzcLr(QWidget *parent) : EntryDialog(QStringLiteral("非金融机构利息支出"), parent)
{
    setObjectName(QStringLiteral("FrmSdsFjrjgLxzcLr"));
    DBJgmc = new QLineEdit(this);
    DBJgmc->setObjectName(QStringLiteral("DBJgmc"));
    DBGlqy = new QComboBox(this);
    DBGlqy->setObjectName(QStringLiteral("DBGlqy"));
    auto numberEditor = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setAlignment(Qt::AlignRight);
        return e;
    };
    DBNll = numberEditor("DBNll");
    DBJkbj = numberEditor("DBJkbj");
    DBSsjkbj = numberEditor("DBSsjkbj");
    // The amounts are stored to cents: a field left shows what is stored.
    for (QLineEdit *e : {DBNll, DBJkbj, DBSsjkbj})
        connect(e, &QLineEdit::editingFinished, this, [e] { showAsStored(e, FigureKind::Amount, 2); });
    DBJkts = numberEditor("DBJkts");
    DBYhnll = numberEditor("DBYhnll");
    DBMSm = newRemarkEditor();
    addField(QStringLiteral("非金融机构名称"), DBJgmc, 0);
    addField(QStringLiteral("是否关联企业"), DBGlqy, 1);
    addField(QStringLiteral("账载利息金额"), DBNll, 2);
    addField(QStringLiteral("借款本金"), DBJkbj, 3);
    addField(QStringLiteral("其中：符合税收规定的借款本金"), DBSsjkbj, 4);
    addField(QStringLiteral("借款天数"), DBJkts, 5);
    addField(QStringLiteral("同期同类银行贷款年利率"), DBYhnll, 6);
    addField(QStringLiteral("备注"), DBMSm, 7);
    connect(DBGlqy, &QComboBox::currentIndexChanged, this, [this](int) {
        if (m_showing || CdsLxzc.isEmpty())
            return;
        // A choice is taken into the row at once.
        row().glqy = DBGlqy->currentIndex() < 0 ? -1 : DBGlqy->currentData().toInt();
        DBGlqyPropertiesChange();
    });
}

void TFrmSdsFjrjgLxzcLr::FormShow(QObject *sender)
{
    TFrm_Sds_Base::FormShow(sender);
    InitForm();
}

void TFrmSdsFjrjgLxzcLr::InitForm()
{
    m_showing = true;
    DBGlqy->clear();
    CdsLxzc.clear();
    m_read.clear();
    try {
        Dataset choices;
        ADO_Open(choices, QStringLiteral("select 1 as id, '是' as mc union all select 0 as id, '否' as mc"));
        for (choices.first(); !choices.eof(); choices.next())
            DBGlqy->addItem(choices.asString(QStringLiteral("mc")), int(choices.asInteger(QStringLiteral("id"))));
        Dataset q;
        ADO_Open(q, QStringLiteral("select * from ZOVO_LXZC where nsrid = ? and nd = ? order by id"), {GVs_NsrID, GISsnd});
        for (q.first(); !q.eof(); q.next()) {
            LxzcRow r;
            r.id = int(q.asInteger(QStringLiteral("id")));
            r.jgmc = q.asString(QStringLiteral("jgmc"));
            r.glqy = int(q.asInteger(QStringLiteral("glqy")));
            r.jkbj = q.asFloat(QStringLiteral("jkbj"));
            r.ssjkbj = q.asFloat(QStringLiteral("ssjkbj"));
            r.jkts = int(q.asInteger(QStringLiteral("jkts")));
            r.tlnll = q.asFloat(QStringLiteral("tlnll"));
            r.nll = q.asFloat(QStringLiteral("nll"));
            r.zzje = q.asFloat(QStringLiteral("zzje"));
            r.ssje = q.asFloat(QStringLiteral("ssje"));
            r.sm = q.asString(QStringLiteral("sm"));
            CdsLxzc << r;
            m_read.insert(r.id, r);
        }
    } catch (const std::exception &e) {
        ShowMessageOK(errorText(e));
    }
    m_showing = false;
    selectOpeningRow(ii_ParamId);
    DBJgmc->setFocus();
    CalLxzc();
}

void TFrmSdsFjrjgLxzcLr::InsCdsLxzc()
{
    goToNewRow();
    DBSsjkbj->setEnabled(false);
    DBJgmc->setFocus();
}

void TFrmSdsFjrjgLxzcLr::showRow()
{
    if (CdsLxzc.isEmpty())
        return;
    m_showing = true;
    const LxzcRow &r = row();
    DBJgmc->setText(r.jgmc);
    DBGlqy->setCurrentIndex(DBGlqy->findData(r.glqy));
    DBNll->setText(editNumber(r.zzje, 2));
    DBJkbj->setText(editNumber(r.jkbj, 2));
    DBSsjkbj->setText(editNumber(r.ssjkbj, 2));
    DBJkts->setText(r.jkts == 0 ? QString() : QString::number(r.jkts));
    DBYhnll->setText(editNumber(r.tlnll, 6));
    DBMSm->setPlainText(r.sm);
    m_showing = false;
    DBSsjkbj->setEnabled(DBGlqy->currentText() == QStringLiteral("是"));
}

void TFrmSdsFjrjgLxzcLr::DBGlqyPropertiesChange()
{
    DBSsjkbj->setEnabled(DBGlqy->currentText() == QStringLiteral("是"));
    CalLxzc();
}

void TFrmSdsFjrjgLxzcLr::CalLxzc()
{
    if (CdsLxzc.isEmpty())
        return;
    LxzcRow &r = row();
    // The choice shown decides: "否" counts the whole principal.
    const int shown = DBGlqy->currentIndex() < 0 ? -1 : DBGlqy->currentData().toInt();
    const int stored = r.glqy;
    r.glqy = shown;
    deriveInterest(r);
    r.glqy = stored;
    if (shown == 0 && !DBSsjkbj->hasFocus()) {
        m_showing = true;
        DBSsjkbj->setText(QString());
        m_showing = false;
    }
}

bool TFrmSdsFjrjgLxzcLr::takeEditors()
{
    if (CdsLxzc.isEmpty())
        return true;
    auto refuse = [this](QWidget *editor, const QString &message) {
        ShowMessageOK(message);
        editor->setFocus();
        return false;
    };
    LxzcRow r = row();
    struct Amount {
        QLineEdit *editor;
        QString caption;
        double *target;
    };
    const Amount amounts[] = {{DBNll, QStringLiteral("账载利息金额"), &r.zzje},
                              {DBJkbj, QStringLiteral("借款本金"), &r.jkbj},
                              {DBSsjkbj, QStringLiteral("其中：符合税收规定的借款本金"), &r.ssjkbj}};
    for (const Amount &a : amounts) {
        double v = 0;
        if (!parseNumber(a.editor->text(), &v) || !amountFits(DRound(v, 2)))
            return refuse(a.editor, a.caption + QStringLiteral("“") + a.editor->text().trimmed() + QStringLiteral("”不是有效的金额！"));
        if (v < 0 && a.editor != DBNll)
            return refuse(a.editor, a.caption + QStringLiteral("不能为负数！"));
        *a.target = v;
    }
    double days = 0;
    if (!parseNumber(DBJkts->text(), &days) || days != std::floor(days) || qAbs(days) > 1e6)
        return refuse(DBJkts, QStringLiteral("借款天数“") + DBJkts->text().trimmed() + QStringLiteral("”不是有效的天数！"));
    if (days < 0)
        return refuse(DBJkts, QStringLiteral("借款天数不能为负数！"));
    r.jkts = int(days);
    double rate = 0;
    if (!parseNumber(DBYhnll->text(), &rate))
        return refuse(DBYhnll, QStringLiteral("同期同类银行贷款年利率“") + DBYhnll->text().trimmed() + QStringLiteral("”不是有效的数值！"));
    const QString rateText = DBYhnll->text().trimmed();
    const int dot = rateText.indexOf(QLatin1Char('.'));
    if (dot >= 0 && rateText.size() - dot - 1 > 6)
        return refuse(DBYhnll, QStringLiteral("同期同类银行贷款年利率最多六位小数！"));
    if (rate < 0)
        return refuse(DBYhnll, QStringLiteral("同期同类银行贷款年利率不能为负数！"));
    r.tlnll = rate;
    if (DBJgmc->text().size() > 100)
        return refuse(DBJgmc, QStringLiteral("非金融机构名称不能超过100个字符！"));
    r.jgmc = DBJgmc->text();
    r.sm = DBMSm->toPlainText();
    r.glqy = DBGlqy->currentIndex() < 0 ? -1 : DBGlqy->currentData().toInt();
    row() = r;
    return true;
}

bool TFrmSdsFjrjgLxzcLr::CheckLxzc()
{
    if (DBJgmc->text().trimmed().isEmpty()) {
        ShowMessageOK(QStringLiteral("非金融机构名称不能为空！"));
        DBJgmc->setFocus();
        return false;
    }
    if (DBGlqy->currentIndex() < 0) {
        ShowMessageOK(QStringLiteral("是否关联企业不能为空！"));
        DBGlqy->setFocus();
        return false;
    }
    return true;
}

bool TFrmSdsFjrjgLxzcLr::SaveLxzc()
{
    if (CdsLxzc.isEmpty() || !takeEditors())
        return false;
    DBJgmc->setFocus();
    CalLxzc();
    if (!CheckLxzc())
        return false;
    LxzcRow &r = row();
    if (m_read.contains(r.id)) {
        QString failure;
        if (!saveStoredRow(r, &failure) && failure.isEmpty())
            return false;   // the other workstation's entries kept and shown
        const int id = r.id;
        const bool saved = finishSave(failure, r.id, id);
        if (CbAutoAdd->isChecked())
            InsCdsLxzc();
        return saved;
    }
    int newId = r.id;
    const QString failure = writeWithMark([&](sqlsrv::SqlConnection *conn) {
        // The id is taken inside the save's transaction, so that two
        // workstations cannot give their new rows the same id.
        newId = storedRowId(conn, QStringLiteral("ZOVO_LXZC"), r.id);
        conn->exec(QStringLiteral("update ZOVO_LXZC set jgmc = ?, glqy = ?, jkbj = ?, ssjkbj = ?, jkts = ?, tlnll = ?, "
                                  "nll = ?, zzje = ?, ssje = ?, sm = ? where id = ?"),
                   {r.jgmc, r.glqy, r.jkbj, r.ssjkbj, r.jkts, r.tlnll, r.nll, r.zzje, r.ssje, r.sm, newId});
    });
    if (failure.isEmpty()) {
        LxzcRow stored = r;
        stored.id = newId;
        m_read.insert(newId, stored);
    }
    const bool saved = finishSave(failure, r.id, newId);
    if (CbAutoAdd->isChecked())
        InsCdsLxzc();
    return saved;
}

void TFrmSdsFjrjgLxzcLr::reloadRow()
{
    LxzcRow &r = row();
    try {
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select jgmc, glqy, jkbj, ssjkbj, jkts, tlnll, nll, zzje, ssje, sm "
                                                       "from ZOVO_LXZC where id = ?"),
                                        {r.id});
        if (q.next()) {
            r.jgmc = q.value(0).toString();
            r.glqy = q.value(1).toInt();
            r.jkbj = q.value(2).toDouble();
            r.ssjkbj = q.value(3).toDouble();
            r.jkts = q.value(4).toInt();
            r.tlnll = q.value(5).toDouble();
            r.nll = q.value(6).toDouble();
            r.zzje = q.value(7).toDouble();
            r.ssje = q.value(8).toDouble();
            r.sm = q.value(9).toString();
            m_read.insert(r.id, r);
        }
    } catch (const std::exception &e) {
        ShowMessageOK(errorText(e));
    }
    showRow();
}

bool TFrmSdsFjrjgLxzcLr::saveStoredRow(LxzcRow &r, QString *failure)
{
    const LxzcRow read = m_read.value(r.id);
    // The interest at the bank rate is worked out, never an entry; so is the
    // principal that meets the tax rules of a lender that is not related.
    const std::optional<bool> derived = false;
    const QList<EditedValue> values{
        {QStringLiteral("jgmc"), QStringLiteral("非金融机构名称"), read.jgmc, r.jgmc, std::nullopt},
        {QStringLiteral("glqy"), QStringLiteral("是否关联企业"), read.glqy, r.glqy, std::nullopt},
        {QStringLiteral("zzje"), QStringLiteral("账载利息金额"), read.zzje, r.zzje, std::nullopt},
        {QStringLiteral("jkbj"), QStringLiteral("借款本金"), read.jkbj, r.jkbj, std::nullopt},
        {QStringLiteral("ssjkbj"), QStringLiteral("其中：符合税收规定的借款本金"), read.ssjkbj, r.ssjkbj,
         r.glqy == 0 ? derived : std::nullopt},
        {QStringLiteral("jkts"), QStringLiteral("借款天数"), read.jkts, r.jkts, std::nullopt},
        {QStringLiteral("tlnll"), QStringLiteral("同期同类银行贷款年利率"), read.tlnll, r.tlnll, std::nullopt},
        {QStringLiteral("sm"), QStringLiteral("备注"), read.sm, r.sm, std::nullopt},
    };
    auto shown = [](const QString &key, const QVariant &v) {
        if (key == QLatin1String("jgmc") || key == QLatin1String("sm"))
            return shownText(v);
        if (key == QLatin1String("glqy"))
            return v.toInt() == 1 ? QStringLiteral("是") : v.toInt() == 0 ? QStringLiteral("否") : QStringLiteral("（空）");
        if (key == QLatin1String("jkts"))
            return QString::number(v.toInt());
        return shownFigure(v, key == QLatin1String("tlnll") ? 6 : 2);
    };
    LxzcRow merged = r;
    auto readStored = [&r](sqlsrv::SqlConnection &conn) {
        StoredValues now;
        QSqlQuery q = conn.exec(QStringLiteral("select jgmc, glqy, zzje, jkbj, ssjkbj, jkts, tlnll, sm, nll from ZOVO_LXZC where id = ?"),
                                {r.id});
        if (q.next())
            for (int i = 0; i < 9; ++i)
                now.insert(q.record().fieldName(i).toLower(), q.value(i));
        return now;
    };
    auto write = [&](sqlsrv::SqlConnection &conn, const StoredComparison &c) -> QString {
        if (!c.gone.isEmpty())
            return QStringLiteral("该项目已被其他用户删除。");
        merged.jgmc = c.merged.value(QStringLiteral("jgmc")).toString();
        merged.glqy = c.merged.value(QStringLiteral("glqy")).toInt();
        merged.zzje = c.merged.value(QStringLiteral("zzje")).toDouble();
        merged.jkbj = c.merged.value(QStringLiteral("jkbj")).toDouble();
        merged.ssjkbj = c.merged.value(QStringLiteral("ssjkbj")).toDouble();
        merged.jkts = c.merged.value(QStringLiteral("jkts")).toInt();
        merged.tlnll = c.merged.value(QStringLiteral("tlnll")).toDouble();
        merged.sm = c.merged.value(QStringLiteral("sm")).toString();
        deriveInterest(merged);
        conn.exec(QStringLiteral("update ZOVO_LXZC set jgmc = ?, glqy = ?, jkbj = ?, ssjkbj = ?, jkts = ?, tlnll = ?, "
                                 "zzje = ?, ssje = ?, sm = ? where id = ?"),
                  {merged.jgmc, merged.glqy, merged.jkbj, merged.ssjkbj, merged.jkts, merged.tlnll, merged.zzje, merged.ssje,
                   merged.sm, r.id});
        const QString answer = ZovoSetCalParamNstz(GVs_NsrID, GISsnd, 0);
        return answer == QLatin1String("0") ? QString() : answer;
    };
    StoredSave saved;
    try {
        saved = saveAgainstStored(*DMSds->Conn, values, QStringLiteral("非金融机构利息支出"), readStored, write, shown);
    } catch (const std::exception &e) {
        *failure = errorText(e);
        return false;
    }
    // Saved, the row shows what is stored: another workstation's entries kept with this one's.
    return settleLineSave(
        saved, failure,
        [&] {
            r = merged;
            m_read.insert(r.id, r);
            showRow();
        },
        [&] { reloadRow(); });
}
