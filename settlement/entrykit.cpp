#include "entrykit.h"
#include "typedfigure.h"
#include "transaction.h"

#include "bracketformula.h"
#include "dmsds.h"
#include "msgbox.h"
#include "settlecalc.h"
#include "sharedglobals.h"
#include "clicklabel.h"
#include "amounts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <cmath>

namespace settle {

bool parseNumber(const QString &text, double *out)
{
    const std::optional<double> v = core::readFigure(QString(), text, core::FigureKind::Amount);
    if (!v)
        return false;
    *out = *v;
    return true;
}

QString editNumber(double value, int digits)
{
    if (value == 0.0)
        return QString();
    return core::fixedText(value, digits);
}

QString errorText(const std::exception &e)
{
    if (auto *f = dynamic_cast<const core::FormulaError *>(&e))
        return f->message();
    if (auto *d = dynamic_cast<const sqlsrv::DbError *>(&e))
        return d->message();
    return QString::fromUtf8(e.what());
}

QString writeWithMark(const std::function<void(sqlsrv::SqlConnection *)> &write)
{
    sqlsrv::SqlConnection *conn = core::DMSds ? core::DMSds->Conn : nullptr;
    if (!conn || !conn->isOpen())
        return QStringLiteral("没有打开的年度数据库");
    try {
        return sqlsrv::commitUnlessRefused(*conn, [&] {
            write(conn);
            const QString answer = ZovoSetCalParamNstz(core::GVs_NsrID, core::GISsnd, 0);
            return answer == QLatin1String("0") ? QString() : answer;
        });
    } catch (const std::exception &e) {
        return errorText(e);
    }
}

int nextTableId(sqlsrv::SqlConnection *conn, const QString &table)
{
    // The table name is one of the workbench's own, never typed text.
    QSqlQuery q = conn->exec(QStringLiteral("select coalesce(max(id), 0) + 1 from ") + table);
    return q.next() ? q.value(0).toInt() : 1;
}

int storedRowId(sqlsrv::SqlConnection *conn, const QString &table, int id)
{
    QSqlQuery exists = conn->exec(QStringLiteral("select count(*) from ") + table + QStringLiteral(" where id = ?"), {id});
    if (id != 0 && exists.next() && exists.value(0).toInt() > 0)
        return id;
    const int newId = nextTableId(conn, table);
    conn->exec(QStringLiteral("insert into ") + table + QStringLiteral("(id, nd, nsrid) values (?, ?, ?)"),
               {newId, core::GISsnd, core::GVs_NsrID});
    return newId;
}

EntryDialog::EntryDialog(const QString &caption, QWidget *parent) : core::TFrm_Sds_Base(parent)
{
    setWindowTitle(caption);
    auto *outer = new QVBoxLayout(this);
    auto *box = new QGroupBox(QStringLiteral("基本信息"), this);
    m_grid = new QGridLayout(box);
    outer->addWidget(box, 1);
    auto *commands = new QHBoxLayout;
    LPrior = new ClickLabel(QStringLiteral("上一条"), this);
    LPrior->setObjectName(QStringLiteral("LPrior"));
    LNext = new ClickLabel(QStringLiteral("下一条"), this);
    LNext->setObjectName(QStringLiteral("LNext"));
    CbAutoAdd = new QCheckBox(QStringLiteral("保存后自动增加"), this);
    CbAutoAdd->setObjectName(QStringLiteral("CbAutoAdd"));
    LSave = new ClickLabel(QStringLiteral("保存[&S]"), this);
    LSave->setObjectName(QStringLiteral("LSave"));
    LCLose = new ClickLabel(QStringLiteral("关闭[&C]"), this);
    LCLose->setObjectName(QStringLiteral("LCLose"));
    commands->addWidget(LPrior);
    commands->addWidget(LNext);
    commands->addStretch(1);
    commands->addWidget(CbAutoAdd);
    commands->addWidget(LSave);
    commands->addWidget(LCLose);
    outer->addLayout(commands);
    connect(LPrior, &ClickLabel::clicked, this, &EntryDialog::LPriorClick);
    connect(LNext, &ClickLabel::clicked, this, &EntryDialog::LNextClick);
    connect(LSave, &ClickLabel::clicked, this, &EntryDialog::LSaveClick);
    connect(LCLose, &ClickLabel::clicked, this, &EntryDialog::LCLoseClick);
    auto *saveKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    connect(saveKey, &QShortcut::activated, this, &EntryDialog::LSaveClick);
    auto *closeKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_C), this);
    connect(closeKey, &QShortcut::activated, this, &EntryDialog::LCLoseClick);
}

QPlainTextEdit *EntryDialog::newRemarkEditor()
{
    auto *memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("DBMSm"));
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return memo;
}

void EntryDialog::addField(const QString &caption, QWidget *editor, int row)
{
    auto *label = new QLabel(caption, this);
    label->setBuddy(editor);
    m_grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignTop);
    m_grid->addWidget(editor, row, 1);
}

void EntryDialog::selectOpeningRow(int openerId)
{
    m_cur = 0;
    if (rowSetSize() == 0 || openerId == 0)
        goToNewRow();
    for (int i = 0; i < rowSetSize(); ++i)
        if (rowId(i) == openerId) {
            m_cur = i;
            break;
        }
    showRow();
}

void EntryDialog::goToNewRow()
{
    if (rowSetSize() == 0 || rowId(rowSetSize() - 1) != 0)
        appendBlankRow();
    m_cur = rowSetSize() - 1;
    showRow();
}

bool EntryDialog::finishSave(const QString &failure, int &rowIdField, int storedId)
{
    // A failed save leaves nothing of the row stored, so it keeps the id it had.
    if (failure.isEmpty()) {
        rowIdField = storedId;
        core::ShowMessageOK(QStringLiteral("保存成功！"));
    } else {
        core::ShowMessageOK(QStringLiteral("保存失败：") + failure);
    }
    if (CbAutoAdd->isChecked())
        goToNewRow();
    return failure.isEmpty();
}

void EntryDialog::LPriorClick()
{
    // A typed value that is not a number stays on screen with its message.
    if (m_cur <= 0 || !takeEditors())
        return;
    --m_cur;
    showRow();
}

void EntryDialog::LNextClick()
{
    if (m_cur >= rowSetSize() - 1 || !takeEditors())
        return;
    ++m_cur;
    showRow();
}

void EntryDialog::LSaveClick()
{
    save();
}

void EntryDialog::LCLoseClick()
{
    close();
}

void EntryDialog::keyPressEvent(QKeyEvent *event)
{
    // Enter moves on like Tab; in the remark it still starts a new line.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        QWidget *w = focusWidget();
        if (!w || !w->inherits("QPlainTextEdit")) {
            focusNextChild();
            return;
        }
    }
    core::TFrm_Sds_Base::keyPressEvent(event);
}

} // namespace settle
