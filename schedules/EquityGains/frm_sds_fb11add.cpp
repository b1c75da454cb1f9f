/*
 * Provides a modal dialog that adds or changes one investee line: a name and ten typed amounts.
 * calculate derives je5, je9 and je13 to je15 from them. FormShow reads the ids of the lines in
 * list order, then shows the chosen line in UPDATE mode or a blank one in ADD mode. save checks
 * the 99-line limit, the name and each typed figure. A change is then saved against the line as
 * read, with the derived figures worked out from the merged line; an add inserts a new id under
 * the write lock. Afterwards the dialog starts another blank line, when continuing is ticked in
 * ADD mode, or shows the saved line in UPDATE mode.
 */
#include "frm_sds_fb11add.h"

#include "amounts.h"
#include "dmsds.h"
#include "msgbox.h"
#include "sharedglobals.h"
#include "textutils.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// An add is refused once 99 lines are stored, the count > 98 tests.
constexpr int kMaxLines = 99;

// Each index is both the je column number and the slot in je[] and v[]. Slots 5, 9, 13, 14 and 15
// are missing because calculate fills them.
const std::pair<int, const char *> kTyped[] = {
    {1, "期初投资额："}, {2, "本年度增(减)投资额："}, {3, "初始投资成本："}, {4, "权益法核算对初始投资成本调整产生的收益："},
    {6, "会计投资损益："}, {7, "免税收入："}, {8, "全额征税收入："}, {10, "投资转让净收入："},
    {11, "会计投资转让成本："}, {12, "税法承认的投资转让成本："},
};

double R(double v) { return core::DRound(v, 2); }

} // namespace

TFrm_Sds_Fb11Add::TFrm_Sds_Fb11Add(QWidget *parent) : schedules::LineDialog(parent)
{
    setObjectName(QStringLiteral("Frm_Sds_Fb11Add"));
    m_help = new schedules::FieldHelp(102, this);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    DBEdit_btzqy = new QLineEdit;
    DBEdit_btzqy->setObjectName(QStringLiteral("DBEdit_btzqy"));
    m_help->watch(DBEdit_btzqy);
    form->addRow(QStringLiteral("被投资企业："), DBEdit_btzqy);
    for (auto [i, caption] : kTyped) {
        QLineEdit *e = je[i] = new QLineEdit;
        e->setObjectName(QStringLiteral("DBEdit_je%1").arg(i));
        m_help->watch(e);
        form->addRow(QString::fromUtf8(caption), e);
        // The caption without its trailing full-width colon names the figure in messages.
        schedules::watchFigure(e, QString::fromUtf8(caption).chopped(1), core::FigureKind::Amount);
    }
    layout->addLayout(form);
    cbContinue = new QCheckBox(QStringLiteral("保存后连续增加"));
    cbContinue->setObjectName(QStringLiteral("cbContinue"));
    // Ticking the box switches to ADD mode; unticking it leaves the mode as it was.
    connect(cbContinue, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            mode = QStringLiteral("ADD");
    });
    layout->addWidget(cbContinue);
    addFoot(layout, m_help);
    new schedules::EnterMovesFocus(this);
}

// Each input is rounded before use and each result after. Worked: v10 = 500, v11 = 300 and v12 =
// 350 give v13 = 200, v14 = 150 and v15 = 50. With v6 = 20, v5 = 20 + 500 − 300 = 220. With v7 = 5
// and v8 = 3, v9 = 12.
void TFrm_Sds_Fb11Add::calculate(double *v)
{
    v[13] = R(R(v[10]) - R(v[11]));
    v[14] = R(R(v[10]) - R(v[12]));
    v[15] = R(R(v[12]) - R(v[11]));
    v[5] = R(R(v[6]) + R(v[10]) - R(v[11]));
    v[9] = R(R(v[6]) - R(v[7]) - R(v[8]));
}

void TFrm_Sds_Fb11Add::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    m_nsrid = core::GVs_NsrID;
    m_year = core::GISsnd;
    const bool update = mode == QLatin1String("UPDATE");
    m_lines.clear();
    // The ids of the JLLX 0 lines in list order.
    QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select id from ZOVO_2008FB11 where nsrid = ? and ssnd = ? and jllx = 0 order by xh"),
                                          {m_nsrid, m_year});
    while (q.next())
        m_lines.push_back(q.value(0).toInt());
    L_Prior->setVisible(update);
    L_Next->setVisible(update);
    cbContinue->setVisible(!update);
    if (update) {
        setWindowTitle(QStringLiteral("长期股权投资所得（损失）明细-修改"));
        showLine(lineId);
    } else {
        setWindowTitle(QStringLiteral("长期股权投资所得（损失）明细-增加"));
        startNew();
    }
    DBEdit_btzqy->setFocus();
}

void TFrm_Sds_Fb11Add::startNew()
{
    // m_current 0 marks an add, and the empty m_read keeps save off the compare path.
    m_current = 0;
    m_read.clear();
    DBEdit_btzqy->clear();
    for (auto [i, caption] : kTyped)
        je[i]->clear();
    m_state.take(this);
}

void TFrm_Sds_Fb11Add::showLine(int id)
{
    QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select * from ZOVO_2008FB11 where id = ? and jllx = 0"), {id});
    if (!q.next()) {
        // A line that is no longer stored falls back to the first listed line. If there is none,
        // or the missing line was the first, a blank new line is started.
        if (!m_lines.isEmpty() && id != m_lines.first())
            showLine(m_lines.first());
        else
            startNew();
        return;
    }
    m_current = id;
    // The line as read is kept for save to compare with what another workstation stores meanwhile.
    m_read = schedules::storedLine(*core::DMSds->Conn, QStringLiteral("select * from ZOVO_2008FB11 where id = ? and jllx = 0"), {id});
    DBEdit_btzqy->setText(q.value(QStringLiteral("btzqy")).toString());
    for (auto [i, caption] : kTyped)
        je[i]->setText(schedules::editText(q.value(QStringLiteral("je%1").arg(i)).toDouble()));
    m_state.take(this);
}

bool TFrm_Sds_Fb11Add::save()
{
    schedules::finishTyping(this);
    core::Connection *conn = core::DMSds->Conn;
    const bool adding = m_current <= 0;
    if (adding) {
        QSqlQuery n = conn->exec(QStringLiteral("select count(*) from ZOVO_2008FB11 where nsrid = ? and ssnd = ? and jllx = 0"),
                                 {m_nsrid, m_year});
        // A first check before the figures are read; it is repeated under the write lock below.
        if (n.next() && n.value(0).toInt() > kMaxLines - 1) {
            core::ShowMessageOK(QStringLiteral("错误：数据超出99条！"));
            return false;
        }
    }
    const QString name = DBEdit_btzqy->text().trimmed();
    if (name.isEmpty()) {
        core::ShowMessageOK(QStringLiteral("被投资企业不能为空！"));
        DBEdit_btzqy->setFocus();
        return false;
    }
    double v[16] = {};
    for (auto [i, caption] : kTyped) {
        // A figure that takeTyped does not accept stops the save; the rest are rounded to two
        // decimals before calculate.
        if (!schedules::takeTyped(je[i], QString::fromUtf8(caption).chopped(1), core::FigureKind::Amount, m_state, &v[i]))
            return false;
        v[i] = R(v[i]);
    }
    calculate(v);
    int id = m_current;
    // A change whose line was never read skips the compare and is written by the plain write
    // below, matched by id.
    if (!adding && !m_read.isEmpty()) {
        // Against the line as shown: what another workstation stored since
        // in a field this one left alone stays, a field both changed is
        // asked about, and the results are worked out from the line as merged.
        QList<core::EditedValue> values{{QStringLiteral("btzqy"), QStringLiteral("被投资企业"), m_read.value(QStringLiteral("btzqy")), name, std::nullopt}};
        for (auto [i, caption] : kTyped)
            values.append({QStringLiteral("je%1").arg(i), QString::fromUtf8(caption).chopped(1), m_read.value(QStringLiteral("je%1").arg(i)),
                           v[i], std::nullopt});
        // The derived figures are recomputed from the merged line, so they agree with fields
        // another workstation stored. All of je1 to je15 are written.
        auto write = [&](sqlsrv::SqlConnection &c, const core::StoredComparison &merged) -> QString {
            double m[16] = {};
            for (auto [i, caption] : kTyped)
                m[i] = R(merged.merged.value(QStringLiteral("je%1").arg(i)).toDouble());
            calculate(m);
            QVariantList params{merged.merged.value(QStringLiteral("btzqy"))};
            QString sets;
            for (int i = 1; i <= 15; ++i) {
                sets += QStringLiteral(", je%1 = ?").arg(i);
                params << m[i];
            }
            params << id;
            c.exec(QStringLiteral("update ZOVO_2008FB11 set btzqy = ?%1 where id = ? and jllx = 0").arg(sets), params);
            return QString();
        };
        const core::StoredSaveOutcome outcome = schedules::saveLineWithMark(
            markAdjustments, m_nsrid, m_year, values, QStringLiteral("长期股权投资所得（损失）明细"),
            QStringLiteral("select * from ZOVO_2008FB11 where id = ? and jllx = 0"), {id}, write,
            [](const QString &key, const QVariant &value) {
                return key == QLatin1String("btzqy") ? core::shownText(value) : core::shownFigure(value);
            },
            QStringLiteral("保存失败！该被投资企业的数据已被其他用户删除。"));
        // When showStoredLine returns false, the save stops there.
        if (!schedules::showStoredLine(outcome, [&] { showLine(id); }))
            return false;
        core::ShowMessageOK(QStringLiteral("保存成功！"));
        return true;
    }
    const bool saved = schedules::saveWithMark(markAdjustments, m_nsrid, m_year, [&](sqlsrv::SqlConnection &c) {
        if (adding) {
            // Counted again under the write lock: another workstation may have added lines since.
            QSqlQuery n = c.exec(QStringLiteral("select count(*) from ZOVO_2008FB11 where nsrid = ? and ssnd = ? and jllx = 0"),
                                 {m_nsrid, m_year});
            if (n.next() && n.value(0).toInt() > kMaxLines - 1)
                return QStringLiteral("错误：数据超出99条！");
            // The new id is one above the highest in the whole table and is used as xh too, so in
            // xh order the line follows those with a lower xh.
            QSqlQuery q = c.exec(QStringLiteral("select coalesce(max(id), 0) + 1 from ZOVO_2008FB11"));
            id = q.next() ? q.value(0).toInt() : 1;
            c.exec(QStringLiteral("insert into ZOVO_2008FB11(ssnd, nsrid, id, xh, jllx) values (?, ?, ?, ?, 0)"),
                   {m_year, m_nsrid, id, id});
        }
        QVariantList params{name};
        QString sets;
        for (int i = 1; i <= 15; ++i) {
            sets += QStringLiteral(", je%1 = ?").arg(i);
            params << v[i];
        }
        params << id;
        c.exec(QStringLiteral("update ZOVO_2008FB11 set btzqy = ?%1 where id = ?").arg(sets), params);
        return QString();
    });
    if (!saved)
        return false;
    // The saved id joins the list of lines if it is new.
    m_current = id;
    if (!m_lines.contains(id))
        m_lines.push_back(id);
    core::ShowMessageOK(QStringLiteral("保存成功！"));
    // Only an add with continuing ticked starts another blank line; otherwise the dialog turns to
    // UPDATE mode on the saved line.
    if (mode == QLatin1String("ADD") && cbContinue->isChecked()) {
        startNew();
    } else {
        mode = QStringLiteral("UPDATE");
        showLine(m_current);
    }
    return true;
}
