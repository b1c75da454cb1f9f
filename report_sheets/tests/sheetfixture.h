#pragma once
// What the report-sheet tests share: a 2008 year database with two firms, the
// logged-in firm 1 (standard 1), helpers to run SQL and to open a workbook
// from text.

#include "corekit.h"
#include "templatefile.h"
#include "testkit.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

namespace stest {

inline void exec(const QString &sql, const QVariantList &params = {})
{
    core::DMSds->Conn->exec(sql, params);
}

inline QVariant scalar(const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q = core::DMSds->Conn->exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

inline QStringList rows(const QString &sql, const QVariantList &params = {})
{
    QStringList out;
    QSqlQuery q = core::DMSds->Conn->exec(sql, params);
    while (q.next()) {
        QStringList cols;
        for (int i = 0; i < q.record().count(); ++i)
            cols << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
        out << cols.join(QLatin1Char('|'));
    }
    return out;
}

// The firms: 1 under 企业会计制度, 2 under 新会计准则 (a name with quotes).
inline void addFirms()
{
    exec(QStringLiteral("delete from ZOVO_DJ_NSRXX"));
    exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID, NSRSBH, NSRMC, SYKJZD_DM) values (1, '440100000000001', "
                        "'甲公司', 1)"));
    exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID, NSRSBH, NSRMC, SYKJZD_DM) values (2, '440100000000002', "
                        "'O''Neil \"乙\"公司', 2)"));
    core::GISsnd = 2008;
    core::GVs_NsrID = 1;
    core::GVs_NsrSbh = QStringLiteral("440100000000001");
    core::GVs_NsrMc = QStringLiteral("甲公司");
    core::GVs_Sykjzk = 1;
}

inline void loginAs(int firm)
{
    core::GVs_NsrID = firm;
    core::GVs_NsrSbh = scalar(QStringLiteral("select NSRSBH from ZOVO_DJ_NSRXX where NSRID = ?"), {firm}).toString();
    core::GVs_NsrMc = scalar(QStringLiteral("select NSRMC from ZOVO_DJ_NSRXX where NSRID = ?"), {firm}).toString();
    core::GVs_Sykjzk = scalar(QStringLiteral("select SYKJZD_DM from ZOVO_DJ_NSRXX where NSRID = ?"), {firm}).toInt();
}

inline bool loadBook(const QString &text, gridsheet::Workbook *book)
{
    QString reason;
    const int rc = gridsheet::parseTemplate(text.toUtf8(), QString(), book, &reason);
    if (rc != gridsheet::OpenOk)
        qWarning("template does not load: %s", qPrintable(reason));
    return rc == gridsheet::OpenOk;
}

inline QString shippedTemplate(int bbid)
{
    return testkit::sourceDir() + QStringLiteral("/appfiles/Template/cwbb%1.tpl").arg(bbid);
}

inline QString fixture(const QString &name)
{
    return testkit::sourceDir() + QStringLiteral("/report_sheets/tests/fixtures/") + name;
}

} // namespace stest
