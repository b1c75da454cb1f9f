/*
 * Dialog that lists the distinct taxpayer numbers and names stored in the prior-year database,
 * fills a combo box with the numbers and mirrors the matching name into a read-only field.
 * FormShow resets the answer, checks that the prior-year database is there, opens a connection to
 * it, reads the list into m_list, closes the connection and selects the first entry. The caller
 * reads is_Flag and is_nsrsbh after exec: okClick sets "1" and the combo's current text, while
 * cancelClick and every FormShow put the flag back to "0".
 */
#include "frm_loadqyxx.h"

#include "msgbox.h"
#include "prioryearfetch.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrm_loadqyxx::TFrm_loadqyxx(QWidget *parent) : TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("Frm_loadqyxx"));
    setWindowTitle(QStringLiteral("选择纳税人"));
    auto *heading = new QLabel(QStringLiteral("选择纳税人"), this);
    QFont hf = heading->font();
    hf.setPixelSize(16);
    hf.setBold(true);
    heading->setFont(hf);

    cb_nsrsbh = new QComboBox(this);
    cb_nsrsbh->setObjectName(QStringLiteral("cb_nsrsbh"));
    ed_nsrmc = new QLineEdit(this);
    ed_nsrmc->setObjectName(QStringLiteral("ed_nsrmc"));
    ed_nsrmc->setReadOnly(true);
    btn_ok = new QPushButton(QStringLiteral("确定"), this);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_cancel = new QPushButton(QStringLiteral("取消"), this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("纳税人识别号："), this), 0, 0, Qt::AlignRight);
    grid->addWidget(cb_nsrsbh, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("纳税人名称："), this), 1, 0, Qt::AlignRight);
    grid->addWidget(ed_nsrmc, 1, 1);
    grid->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_cancel);
    auto *main = new QVBoxLayout(this);
    main->addWidget(heading);
    main->addLayout(grid);
    main->addStretch();
    main->addLayout(buttons);
    resize(420, 170);

    // The index argument is dropped because currentChanged looks the name up by the combo's text;
    // it also runs when clear() resets the index, and then the empty text matches nothing and the
    // name field is cleared.
    connect(cb_nsrsbh, &QComboBox::currentIndexChanged, this, [this] { currentChanged(); });
    connect(btn_ok, &QPushButton::clicked, this, &TFrm_loadqyxx::okClick);
    connect(btn_cancel, &QPushButton::clicked, this, &TFrm_loadqyxx::cancelClick);
}

TFrm_loadqyxx::~TFrm_loadqyxx() = default;

void TFrm_loadqyxx::FormShow(QObject *sender)
{
    TFrm_Sds_Base::FormShow(sender);
    try {
        m_list.clear();
        cb_nsrsbh->clear();
        ed_nsrmc->clear();
        // Reset on every show, so that an early return below leaves the caller with no choice
        // made: flag "0" and an empty number.
        is_Flag = QStringLiteral("0");
        is_nsrsbh.clear();
        const QString name = GetSnSjkmc();
        const QString answer = CheckDataBase(name, QString());
        // CheckDataBase answers "1" when the prior-year database is there and "0" when it is not;
        // any other answer is shown as it stands.
        if (answer != QLatin1String("1")) {
            core::ShowMessageOK(answer == QLatin1String("0") ? QStringLiteral("无上年数据！") : answer);
            return;
        }
        const QString msg = GetConn(m_conn, name);
        // An empty message is taken as success, the same as "ok".
        if (msg != QLatin1String("ok") && !msg.isEmpty()) {
            core::ShowMessageOK(msg);
            return;
        }
        sqlsrv::Dataset q;
        ADO_Open(m_conn, q, QStringLiteral("select distinct nsrsbh,nsrmc from ZOVO_DJ_NSRXX order by nsrsbh"));
        for (q.first(); !q.eof(); q.next())
            m_list.append({q.asString(QStringLiteral("nsrsbh")), q.asString(QStringLiteral("nsrmc"))});
        m_conn.close();
        for (const auto &entry : std::as_const(m_list))
            cb_nsrsbh->addItem(entry.first);
        // With an empty list nothing is selected and the name stays empty; 确定 then answers an
        // empty number, which the firm form ignores.
        if (!m_list.isEmpty())
            cb_nsrsbh->setCurrentIndex(0);
        currentChanged();
        cb_nsrsbh->setFocus();
    } catch (const std::exception &e) {
        const auto *db = dynamic_cast<const sqlsrv::DbError *>(&e);
        core::ShowMessageOK(db ? db->message() : QString::fromUtf8(e.what()));
    }
}

// Linear search by number. The query is distinct over number and name together, so one number
// stored with two names appears twice in the combo, and both entries show the first name found.
void TFrm_loadqyxx::currentChanged()
{
    const QString number = cb_nsrsbh->currentText();
    for (const auto &entry : std::as_const(m_list)) {
        if (entry.first == number) {
            ed_nsrmc->setText(entry.second);
            return;
        }
    }
    ed_nsrmc->clear();
}

void TFrm_loadqyxx::okClick()
{
    is_Flag = QStringLiteral("1");
    is_nsrsbh = cb_nsrsbh->currentText();
    accept();
}

void TFrm_loadqyxx::cancelClick()
{
    is_Flag = QStringLiteral("0");
    reject();
}
