// 电子申报.
#include "frm_yjdzsb.h"

#include "dmsds.h"
#include "filingdb.h"
#include "loader.h"
#include "msgbox.h"
#include "prepayfiling.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The folder chooser's plugin, loaded for each choice and unloaded after it.
const QString kChooser = QStringLiteral("PathChooser.bpl");
}

TFrm_YjDzsb::TFrm_YjDzsb(QWidget *parent)
    : core::TFrm_Sds_Base(parent),
      m_file(new QRadioButton(QStringLiteral("软盘申报"), this)),
      // Worded as the annual return's 电子申报 words it.
      m_network(new QRadioButton(QStringLiteral("网上申报"), this)),
      m_folder(new QLineEdit(this)),
      m_browse(new QPushButton(QStringLiteral("..."), this)),
      m_ok(new QPushButton(QStringLiteral("确定"), this)),
      m_close(new QPushButton(QStringLiteral("关闭"), this))
{
    setWindowTitle(QStringLiteral("电子申报"));
    setObjectName(QStringLiteral("Frm_YjDzsb"));
    m_file->setObjectName(QStringLiteral("rb_rpsb"));
    m_network->setObjectName(QStringLiteral("rb_wlsb"));
    m_folder->setObjectName(QStringLiteral("cxBE_Path"));
    auto *ways = new QHBoxLayout;
    ways->addWidget(m_file);
    ways->addWidget(m_network);
    ways->addStretch();
    auto *path = new QHBoxLayout;
    path->addWidget(new QLabel(QStringLiteral("保存路径："), this));
    path->addWidget(m_folder, 1);
    path->addWidget(m_browse);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_close);
    auto *all = new QVBoxLayout(this);
    all->addLayout(ways);
    all->addLayout(path);
    all->addStretch();
    all->addLayout(buttons);
    // Either button's toggle runs wayChanged, which works from the file button's checked state,
    // not from the signal's value.
    connect(m_file, &QRadioButton::toggled, this, [this] { wayChanged(); });
    connect(m_network, &QRadioButton::toggled, this, [this] { wayChanged(); });
    connect(m_browse, &QPushButton::clicked, this, &TFrm_YjDzsb::chooseFolder);
    connect(m_ok, &QPushButton::clicked, this, &TFrm_YjDzsb::confirm);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    resize(520, 200);
}

void TFrm_YjDzsb::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    // The return of the login period is read once here; a missing return is told and the form
    // stays open.
    m_period = prepay::loginPeriod();
    try {
        m_return = prepay::readReturn(*core::DMSds->Conn, m_period);
        if (!m_return.found)
            core::ShowMessageOK(QStringLiteral("申报表无数据，请先生成申报表！"));
    } catch (const std::exception &e) {
        core::ShowMessageOK(QStringLiteral("初始化失败:") + QString::fromUtf8(e.what()));
    }
    // The file way is the default at each showing.
    m_file->setChecked(true);
    wayChanged();
}

void TFrm_YjDzsb::wayChanged()
{
    // Leaving the file way empties the folder; coming back to it offers the remembered folder only
    // when the box is empty, so a folder typed or chosen is kept.
    const bool file = m_file->isChecked();
    if (!file)
        m_folder->clear();
    else if (m_folder->text().trimmed().isEmpty())
        m_folder->setText(filingdb::rememberedFileFolder());
    m_folder->setEnabled(file);
    m_browse->setEnabled(file);
}

void TFrm_YjDzsb::chooseFolder()
{
    QString message;
    core::TFrm_Sds_Base *chooser = core::Load_bpl_form(kChooser, QStringLiteral("Frm_FolderDialog"), message);
    // A message other than "0", or no form, means the chooser did not load; the message is shown.
    if (message != QLatin1String("0") || !chooser) {
        core::ShowMessageOK(message);
        return;
    }
    // The folder goes in and comes back through the Hint property; an answer of "isDir" leaves the
    // box as it was. The form is freed and the plugin unloaded only after the answer is read.
    chooser->setProperty("Hint", m_folder->text());
    chooser->exec();
    const QString chosen = chooser->property("Hint").toString();
    if (chosen != QLatin1String("isDir"))
        m_folder->setText(chosen);
    core::freeForm(chooser);
    core::unLoad_bpl(kChooser);
}

void TFrm_YjDzsb::confirm()
{
    if (!m_file->isChecked() && !m_network->isChecked()) {
        core::ShowMessageOK(QStringLiteral("请选择申报方式"));
        return;
    }
    if (m_file->isChecked() && m_folder->text().trimmed().isEmpty()) {
        core::ShowMessageOK(QStringLiteral("请选择保存路径！"));
        return;
    }
    // Both buttons are off while filing runs and come back on afterwards, also when filing throws,
    // since the exception is caught and shown.
    m_ok->setEnabled(false);
    m_close->setEnabled(false);
    try {
        if (m_file->isChecked()) {
            // Offered next time only once a file was written there.
            if (prepay::SavetoXml(m_return, m_folder->text().trimmed()))
                filingdb::rememberFileFolder(m_folder->text());
        } else {
            // The network way writes through the data module's connection and leaves its log in
            // m_log, which lastLog returns.
            prepay::MakeDzsb(*core::DMSds->Conn, m_period, m_log);
        }
    } catch (const std::exception &e) {
        core::ShowMessageOK(QString::fromUtf8(e.what()));
    }
    m_ok->setEnabled(true);
    m_close->setEnabled(true);
}
