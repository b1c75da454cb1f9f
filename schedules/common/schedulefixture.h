#pragma once
// What the schedule editors' tests share: a year database with a firm logged
// in, reads of single values, and typing or choosing as a person would.

#include "corekit.h"
#include "testkit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>
#include <memory>

namespace schedulefixture {

inline void login()
{
    core::GISsnd = 2008;
    core::GVs_NsrID = 1;
}

// The 2008 year database with firm 1 logged in.
inline std::unique_ptr<testkit::Sandbox> openSandbox()
{
    auto sb = std::make_unique<testkit::Sandbox>();
    sb->openYearDb(2008);
    login();
    return sb;
}


inline void closeSandbox(std::unique_ptr<testkit::Sandbox> &sb)
{
    core::shutdownDataModule();
    sb.reset();
}

inline QSqlQuery exec(const QString &sql, const QVariantList &params = {})
{
    return core::DMSds->Conn->exec(sql, params);
}

inline QVariant value(const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q = exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

// Types a text into an editor as a person would, then leaves it.
inline void type(QLineEdit *e, const QString &text)
{
    e->setFocus();
    e->selectAll();
    if (text.toLatin1() == text.toUtf8()) {
        QTest::keyClicks(e, text);
    } else {
        // Key events carry only Latin-1 characters.
        e->setText(text);
        emit e->textEdited(text);
    }
    emit e->editingFinished();
}

// Chooses the entry whose data is `data`, as a click in the list would.
inline bool choose(QComboBox *box, const QVariant &data)
{
    const int i = box->findData(data);
    if (i < 0)
        return false;
    box->setCurrentIndex(i);
    emit box->activated(i);
    return true;
}

// Leaves a line dialog's line by `command`, as a person does: "下一条",
// "关闭", or Esc in the editor last typed into.
inline void leaveLine(const QString &command, QPushButton *next, QPushButton *close, QLineEdit *editor)
{
    if (command == QStringLiteral("下一条"))
        next->click();
    else if (command == QStringLiteral("关闭"))
        close->click();
    else
        QTest::keyClick(editor, Qt::Key_Escape);
}

} // namespace schedulefixture
